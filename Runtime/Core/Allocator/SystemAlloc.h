#pragma once
// Large blocks from the platform's aligned heap, with a process-wide count of
// the system bytes in use. Any thread. Failure returns null.
//
// Tests can make these calls fail (the out-of-memory paths of every allocator
// are reached through here): SetSystemAllocFailure makes every request of the
// calling thread of at least minSize bytes fail, or only its request that is
// the failAfterCalls-th from now when that is non-zero. Other threads' requests
// are not affected.
#include <cstddef>
#include <cstdint>

void* SystemAlignedAlloc(size_t size, size_t alignment);
void* SystemAlignedRealloc(void* ptr, size_t oldSize, size_t newSize, size_t alignment);
void SystemAlignedFree(void* ptr, size_t size);
size_t GetSystemMemoryInUse();

// Address space without access (null on failure), made usable in pieces by
// SystemCommit, which the failure rule applies to and which counts as memory
// in use. SystemRelease returns the whole range and its committed bytes.
void* SystemReserve(size_t size, size_t alignment);
bool SystemCommit(void* p, size_t size);
void SystemRelease(void* p, size_t size, size_t committed);

struct SystemAllocFailure
{
    size_t minSize = 0;          // 0: no size rule
    uint32_t failAfterCalls = 0; // 0: no call-count rule; 1: the next call fails
};
void SetSystemAllocFailure(const SystemAllocFailure& rule);
void ClearSystemAllocFailure();
