#pragma once
// Frame-lived memory handed between threads: allocations bump a fill counter
// in the current 1 MB block (lock-free); a block is reused as soon as its last
// allocation is freed. When no block is free and the maximum count is reached,
// requests spill to kMemTempOverflow. Any thread may allocate and free.
// Each allocation has a 12-byte header: size, placement word, guard.
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>

// Hidden: these classes never cross a library boundary, which lets the
// compiler inline their internals in position-independent builds.
#pragma GCC visibility push(hidden)
class TempJobAllocator : public BaseAllocator
{
public:
    static constexpr uint32_t kGuardLive = 0xCACEF00D;
    static constexpr uint32_t kGuardFreed = 0xCDCDCDCD;

    TempJobAllocator(size_t blockSize, int maxBlocks, const char* name);
    ~TempJobAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;

    int GetBlockCount() const { return m_BlockCount.load(); }
    int GetCurrentBlock() const { return m_CurrentBlock.load(); }
    size_t GetBlockFill(int index) const { return m_Blocks[index].used.load(); }
    int GetBlockLiveCount(int index) const { return m_Blocks[index].live.load(); }
    int GetOverflowCount() const { return m_OverflowCount.load(); }

#if VELKA_ASSERTS
    // Test builds only: called while a block is being recycled, between the
    // check that it is unused and its reset, so stress tests can widen the
    // window. Null by default.
    using RecycleHook = void (*)();
    static void SetRecycleHookForTests(RecycleHook hook);
#endif

private:
    struct BlockRecord
    {
        char* memory;
        std::atomic<size_t> used;
        std::atomic<int> live;
    };

    bool NextBlock();
    bool TryRecycle(int index);
    void ReleaseLive(int index);
    void* AllocateOverflow(size_t size, size_t alignment, size_t raw);

    BlockRecord* m_Blocks = nullptr;
    std::atomic<int> m_CurrentBlock{-1};
    std::atomic<int> m_BlockCount{0};
    std::atomic<int> m_OverflowCount{0};
    size_t m_BlockSize;
    int m_MaxBlocks;
    Mutex m_Lock;
};

#pragma GCC visibility pop
