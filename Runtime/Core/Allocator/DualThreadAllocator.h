#pragma once
// Pairs an unlocked heap for the main thread with a locked heap for every
// other thread, with a shared bucket allocator in front for small blocks.
// A worker that frees a main-heap block does not touch that heap: the pointer
// is queued and freed on the main thread at its next allocation here or at
// frame maintenance. A block that neither heap nor the bucket owns is freed
// through its real owner.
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
    size_t GetDelayedDeletionCount() const;

private:
    DualThreadAllocator(const char* name, BaseAllocator* bucket, size_t maxBucketSize, DynamicHeapAllocator* mainHeap, DynamicHeapAllocator* threadHeap);
    DynamicHeapAllocator* HeapOfCaller() const;
    bool HasPendingDeletions() const;
    void QueueForMainThread(void* p);

    BaseAllocator* m_BucketAllocator; // small blocks up to m_BucketMaxSize
    size_t m_BucketMaxSize;
    DynamicHeapAllocator* m_MainAllocator;
    DynamicHeapAllocator* m_ThreadAllocator;
    DelayedPointerDeletionManager* m_DelayedDeletion = nullptr;
};

#pragma GCC visibility pop
