#pragma once
// Per-step scratch of one world: a 100 KiB buffer handed out back to back,
// with requests that do not fit moved to the heap. Strictly last in, first
// out, at most 32 live blocks; both are checked in every build and a breach
// is fatal. Main thread only.
// The heap part is one spare block kept from step to step: once every block
// is freed, a spare smaller than the heap part's peak is replaced by one of
// half again the peak, so a step like the last takes nothing from the heap
// and its scratch lies where it lay, whatever the heap did meanwhile. The
// spare goes back to the heap in the destructor.
#include <cstdint>

inline constexpr int32_t b2_stackSize = 100 * 1024;
inline constexpr int32_t b2_maxStackEntries = 32;

struct b2StackEntry
{
    char* data;
    int32_t size;
    // Outside the buffer: in the spare or a block of its own.
    bool usedMalloc;
    bool inSpare;
};

class b2StackAllocator
{
public:
    b2StackAllocator();
    ~b2StackAllocator();
    b2StackAllocator(const b2StackAllocator&) = delete;
    b2StackAllocator& operator=(const b2StackAllocator&) = delete;

    void* Allocate(int32_t size);
    void Free(void* p);

    int32_t GetIndex() const { return m_index; }
    int32_t GetAllocation() const { return m_allocation; }
    int32_t GetMaxAllocation() const { return m_maxAllocation; }
    int32_t GetEntryCount() const { return m_entryCount; }
    const b2StackEntry& GetEntry(int32_t i) const { return m_entries[i]; }
    int32_t GetSpareSize() const { return m_spareSize; }

private:
    char m_data[b2_stackSize];
    int32_t m_index;
    int32_t m_allocation;
    int32_t m_maxAllocation;
    b2StackEntry m_entries[b2_maxStackEntries];
    int32_t m_entryCount;
    // The spare, its used front, and the bytes outside the buffer (spare or
    // not, each in 16-byte steps) now and at most since the last empty stack.
    char* m_spare;
    int32_t m_spareSize;
    int32_t m_spareIndex;
    int32_t m_heapAllocation;
    int32_t m_heapPeak;
};
