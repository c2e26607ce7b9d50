/*
 * Wraps the platform heap and page mapping with a shared byte count and a per-thread failure rule
 * that is checked before memory is taken. Callers pass sizes back when freeing, and the count
 * balances only if these match what was allocated or committed.
 */
#include "Runtime/Core/Allocator/SystemAlloc.h"
#include "Runtime/Core/Allocator/AllocatorPoison.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace
{
std::atomic<size_t> s_SystemBytes{0};
// The failure rule is the setting thread's own: its requests fail, while
// other threads (workers of the job queue, the loading threads) go on.
thread_local size_t t_FailMinSize = 0;
thread_local uint32_t t_FailCountdown = 0;

bool ShouldFail(size_t size)
{
    if (t_FailMinSize != 0 && size >= t_FailMinSize)
        return true;
    // With a countdown of 3, two requests pass, the third reaches 0 and fails, and the rule is
    // then off. Requests failed by the size rule do not use up the countdown.
    if (t_FailCountdown != 0)
        return --t_FailCountdown == 0;
    return false;
}
}

void* SystemAlignedAlloc(size_t size, size_t alignment)
{
    if (ShouldFail(size))
        return nullptr;
    // posix_memalign rejects alignments smaller than a pointer.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size ? size : 1) != 0)
        return nullptr;
    s_SystemBytes.fetch_add(size, std::memory_order_relaxed);
    return p;
}

void* SystemAlignedRealloc(void* ptr, size_t oldSize, size_t newSize, size_t alignment)
{
    if (ptr == nullptr)
        return SystemAlignedAlloc(newSize, alignment);
    // The old block is freed only after the copy, so failure leaves it intact, but both blocks
    // exist for a moment.
    void* p = SystemAlignedAlloc(newSize, alignment);
    if (p == nullptr)
        return nullptr;
    CopyBlockForMove(p, ptr, oldSize < newSize ? oldSize : newSize);
    SystemAlignedFree(ptr, oldSize);
    return p;
}

void SystemAlignedFree(void* ptr, size_t size)
{
    if (ptr == nullptr)
        return;
    // Blocks go back to the platform heap whole; its own checks take over.
    VELKA_UNPOISON_MEMORY(ptr, size);
    s_SystemBytes.fetch_sub(size, std::memory_order_relaxed);
    free(ptr);
}

size_t GetSystemMemoryInUse() { return s_SystemBytes.load(std::memory_order_relaxed); }

void* SystemReserve(size_t size, size_t alignment)
{
    // The extra span guarantees an aligned start. With size and alignment 0x10000 and a mapping at
    // 0x11000, the range starts at 0x20000, and 0xF000 bytes below and 0x1000 above are unmapped.
    size_t span = size + alignment;
    void* p = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    uintptr_t begin = reinterpret_cast<uintptr_t>(p);
    uintptr_t aligned = (begin + alignment - 1) & ~(uintptr_t(alignment) - 1);
    if (aligned > begin)
        munmap(p, aligned - begin);
    if (aligned + size < begin + span)
        munmap(reinterpret_cast<void*>(aligned + size), begin + span - aligned - size);
    return reinterpret_cast<void*>(aligned);
}

bool SystemCommit(void* p, size_t size)
{
    if (ShouldFail(size) || mprotect(p, size, PROT_READ | PROT_WRITE) != 0)
        return false;
    s_SystemBytes.fetch_add(size, std::memory_order_relaxed);
    return true;
}

void SystemRelease(void* p, size_t size, size_t committed)
{
    if (p == nullptr)
        return;
    // The committed bytes are taken to lie together at the start of the range.
    VELKA_UNPOISON_MEMORY(p, committed);
    munmap(p, size);
    s_SystemBytes.fetch_sub(committed, std::memory_order_relaxed);
}

void SetSystemAllocFailure(const SystemAllocFailure& rule)
{
    t_FailMinSize = rule.minSize;
    t_FailCountdown = rule.failAfterCalls;
}

void ClearSystemAllocFailure() { SetSystemAllocFailure(SystemAllocFailure{}); }

void CopyBlockForMove(void* dst, const void* src, size_t size)
{
    // Returning early allows null pointers with size 0.
    if (size == 0)
        return;
    VELKA_UNPOISON_MEMORY(const_cast<void*>(src), size);
    memcpy(dst, src, size);
}
