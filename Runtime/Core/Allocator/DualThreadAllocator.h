#pragma once
// Pairs an unlocked heap for the main thread with a locked heap for every
// other thread, with a shared bucket allocator in front for small blocks.
// A worker that frees a main-heap block does not touch that heap: the pointer
// is queued and freed on the main thread at its next allocation here or at
// frame maintenance. A block that neither heap nor the bucket owns is freed
// through its real owner.
// With worker heaps enabled (the memory manager's dual allocators), each
// other thread allocates from a heap of its own instead of the shared thread
// heap; a block freed by a thread that does not own its heap is queued on a
// lock-free stack that the owner drains at its next allocation. A thread's
// heap is given up at ThreadCleanup or thread exit (its queue drained) and
// taken over by the next thread that needs one; frees into a heap without an
// owner go straight to it (worker heaps lock, uncontended in the common case).
#include "Runtime/Core/Allocator/BaseAllocator.h"

// Hidden: these classes never cross a library boundary, which lets the
// compiler inline their internals in position-independent builds.
#pragma GCC visibility push(hidden)
class BucketAllocator;
class DynamicHeapAllocator;
class SmallBlockAllocator;
class DelayedPointerDeletionManager;

class DualThreadAllocator final : public BaseAllocator
{
public:
    DualThreadAllocator(const char* name, BucketAllocator* bucket, DynamicHeapAllocator* mainHeap, DynamicHeapAllocator* threadHeap);
    DualThreadAllocator(const char* name, SmallBlockAllocator* bucket, DynamicHeapAllocator* mainHeap, DynamicHeapAllocator* threadHeap);
    ~DualThreadAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool CheckIntegrity() override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override;

    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    DynamicHeapAllocator* GetMainHeap() const { return m_MainAllocator; }
    DynamicHeapAllocator* GetThreadHeap() const { return m_ThreadAllocator; }
    // Frees (main thread) the pointers queued by workers.
    void FlushDelayedDeletions();
    // Gives each other thread a heap of its own (slot: this allocator's index
    // in the calling threads' heap table, below kMaxWorkerSlots).
    void EnableWorkerHeaps(int slot, size_t blockSize, size_t smallPoolThreshold);
    // The calling thread's worker heap, if it has one.
    DynamicHeapAllocator* GetWorkerHeap() const;
    int GetWorkerHeapCount() const;
    static constexpr int kMaxWorkerSlots = 16;
    struct WorkerHeap;
    size_t GetDelayedDeletionCount() const;

private:
    DualThreadAllocator(const char* name, BaseAllocator* bucket, size_t maxBucketSize, DynamicHeapAllocator* mainHeap,
                        DynamicHeapAllocator* threadHeap);
    DynamicHeapAllocator* HeapOfCaller() const;
    bool HasPendingDeletions() const;
    void QueueForMainThread(void* p);
    WorkerHeap* CallerWorkerHeap() const;
    WorkerHeap* AcquireWorkerHeap();
    WorkerHeap* FindWorkerHeap(const void* p) const;
    DynamicHeapAllocator* OwnerHeap(const void* p) const;

    BaseAllocator* m_BucketAllocator; // small blocks up to m_BucketMaxSize
    size_t m_BucketMaxSize;
    DynamicHeapAllocator* m_MainAllocator;
    DynamicHeapAllocator* m_ThreadAllocator;
    DelayedPointerDeletionManager* m_DelayedDeletion = nullptr;
    int m_WorkerSlot = -1;
    size_t m_WorkerBlockSize = 0;
    size_t m_WorkerThreshold = 0;
    std::atomic<WorkerHeap*> m_WorkerHeaps{nullptr}; // push-only list
    std::atomic<int> m_WorkerHeapCount{0};
};

#pragma GCC visibility pop
