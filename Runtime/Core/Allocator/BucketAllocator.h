#pragma once
// Lock-free allocator of small blocks (at most granularity x bucket count
// bytes, alignment at most 16) carved from 16 KB pages of a few large system
// blocks. Any thread may allocate and free. A bucket that cannot get another
// page stops growing for good and answers null; callers then use a heap.
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Core/Threads/Mutex.h"

// Hidden: these classes never cross a library boundary, which lets the
// compiler inline their internals in position-independent builds.
#pragma GCC visibility push(hidden)
class BucketAllocator : public BaseAllocator
{
public:
    static constexpr size_t kPageSize = 16 * 1024;

    BucketAllocator(const char* name, size_t granularity, int bucketCount, size_t largeBlockSize, int maxLargeBlocks);
    ~BucketAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override { return 0; }
    int GetNumberOfAllocations() const override;

    size_t GetMaxBucketSize() const { return m_MaxBucketSize; }
    int GetBucketPageCount(int bucketIndex) const;
    bool CanBucketGrow(int bucketIndex) const;

private:
    struct Bucket
    {
        AtomicStack freeList;
        std::atomic<int> usedBlockCount{0};
        std::atomic<int> pageCount{0};
        std::atomic<int> peakUsed{0};
        std::atomic<int> canGrow{1};
        size_t blockSize = 0;
        size_t stride = 0;
        Mutex lock;
    };
    struct LargeBlock
    {
        char* begin;
        char* end;
        char* firstPage;
    };

    bool AddLargeBlock();
    bool GrowBucket(Bucket* bucket);
    Bucket* BucketFor(const void* p) const;

    size_t m_Granularity;
    int m_GranularityLog2;
    size_t m_MaxBucketSize;
    int m_BucketCount;
    size_t m_LargeBlockSize;
    int m_MaxLargeBlocks;
    std::atomic<int> m_LargeBlockCount{0};
    LargeBlock* m_LargeBlocks = nullptr;
    std::atomic<int> m_PageCursor{0};
    Bucket* m_Buckets = nullptr;
    Mutex m_Lock;
};

#pragma GCC visibility pop
