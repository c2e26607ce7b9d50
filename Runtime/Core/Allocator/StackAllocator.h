#pragma once
// Temporary memory. A StackAllocator serves one thread only: a system block
// handed out by pointer bumps, freed in any order (space comes back when
// everything above it is freed), overflowing into another allocator (the
// kMemTempJobAlloc allocator by default) when full and growing its block at
// the next idle frame maintenance. The TLSAllocator is the single front for
// all threads' stack allocators: each call acts on the calling thread's own,
// and answers null/false when the thread has none.
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"

// Hidden: these classes never cross a library boundary, which lets the
// compiler inline their internals in position-independent builds.
#pragma GCC visibility push(hidden)
class StackAllocator final : public BaseAllocator
{
public:
    // overflow: where requests that do not fit go; null means the
    // kMemTempJobAlloc allocator of the memory manager.
    StackAllocator(size_t blockSize, const char* name, BaseAllocator* overflow = nullptr);
    ~StackAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    void FrameMaintenance(bool cleanup) override;
    // One header per live block (kept as a count, off the allocation path).
    size_t GetBookKeepingMemorySize() const override { return static_cast<size_t>(m_NumAllocations) * sizeof(Header); }
    // The peak is raised when blocks are freed, so the current figure counts too.
    size_t GetPeakAllocatedMemorySize() const override
    {
        return m_TotalRequestedBytes > m_PeakRequestedBytes ? m_TotalRequestedBytes : m_PeakRequestedBytes;
    }

    // Changes the block size; only while nothing is allocated.
    bool Resize(size_t size);

    size_t GetBlockSize() const { return m_BlockSize; }
    const void* GetLastAllocation() const { return m_LastAlloc; }
    uint64_t GetOverflowBytesInUse() const { return m_OverflowInUse; }
    uint64_t GetOverflowPeak() const { return m_OverflowPeak; }

private:
    struct Header
    {
        uint32_t prevOffset; // offset of the previous allocation from the block start; 0 = none
        uint32_t sizeFreed;  // size * 2 | freed bit
    };
    static Header* HeaderOf(const void* p)
    {
        return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(Header));
    }
    static size_t SizeOf(const void* p) { return HeaderOf(p)->sizeFreed >> 1; }
    bool InBlock(const void* p) const;
    // The scratch pattern's two steps: a 16-aligned block at the top (null
    // when it does not fit) and the free of the newest block.
    void* AllocateAtTop(size_t size);
    void DeallocateNewest(void* p);
    void* AllocateSlow(size_t size, size_t alignment);
    // Keeps m_Free at the 16-aligned top after the top moved.
    void SyncFree();
    void RaisePeak()
    {
        if (m_TotalRequestedBytes > m_PeakRequestedBytes)
            m_PeakRequestedBytes = m_TotalRequestedBytes;
    }
    friend class TLSAllocator;
    char* Top() const;
    char* Previous(const void* p) const;
    BaseAllocator* Overflow() const;

    char* m_Block = nullptr;
    size_t m_BlockSize = 0;
    char* m_LastAlloc = nullptr;
    char* m_Free = nullptr; // the top rounded up to 16
    char* m_End = nullptr;  // the block's end
    uint64_t m_OverflowInUse = 0;
    uint64_t m_OverflowPeak = 0;
    BaseAllocator* m_Overflow;
};

class TLSAllocator final : public BaseAllocator
{
public:
    static constexpr int kMaxThreads = 128;

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool IsAssigned() const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override;

    // Binds a StackAllocator (allocated under kMemManager) to the calling thread.
    void ThreadInitialize(BaseAllocator* allocator) override;
    // Destroys the calling thread's StackAllocator.
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    StackAllocator* GetCurrentAllocator() const;

    // The entry points' kMemTempAlloc requests: the calling thread's stack
    // allocator serves the common cases without the manager's dispatch and
    // passes everything else on to the manager (a thread has a stack
    // allocator only while the manager is active).
    // The request's remaining arguments travel by reference, which leaves the
    // fast path enough scratch registers to need no frame.
    struct TempRequest
    {
        MemLabelId label;
        int allocateOptions;
        const char* file;
        int line;
    };
    static void* AllocateTemp(size_t size, size_t alignment, const TempRequest& request);
    static void DeallocateTemp(void* p, MemLabelId label);

private:
    StackAllocator* m_Registry[kMaxThreads];
};

#pragma GCC visibility pop
