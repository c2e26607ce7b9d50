#pragma once
// Lock-free allocator of small blocks (at most granularity x bucket count
// bytes, alignment at most 16) carved from 16 KB pages of a few large system
// blocks. Any thread may allocate and free. A bucket that cannot get another
// page stops growing for good and answers null; callers then use a heap.
// With thread caches enabled, each thread keeps a few free blocks per bucket
// in private lists in front of the shared lock-free ones (no atomic
// read-modify-write on its common path); the lists go back to the shared
// ones at ThreadCleanup or thread exit, and the statistics fold every
// thread's counts in when asked. The allocator must outlive the threads
// that use it, or be destroyed only after they have stopped using it.
#include "Runtime/Core/Allocator/AllocatorPoison.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/ThreadCacheRegistry.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Core/Threads/Mutex.h"

// Hidden: these classes never cross a library boundary, which lets the
// compiler inline their internals in position-independent builds.
#pragma GCC visibility push(hidden)
class BucketAllocator final : public BaseAllocator
{
public:
    static constexpr size_t kPageSize = 16 * 1024;
    // A thread takes this many blocks at a time from a shared list and keeps
    // at most twice as many of one bucket before returning half.
    static constexpr int kThreadCacheBatch = 16;
    static constexpr int kMaxCachedBuckets = 16;
    struct ThreadCache;
    struct CacheTraits;

    BucketAllocator(const char* name, size_t granularity, int bucketCount, size_t largeBlockSize, int maxLargeBlocks);
    ~BucketAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override { return 0; }
    int GetNumberOfAllocations() const override;

    size_t GetMaxBucketSize() const { return m_MaxBucketSize; }
    // Reallocates one of these blocks for the heap that fronts this
    // allocator: in place while it fits a bucket, else moved to owner.
    template<class Owner>
    void* ReallocateForOwner(Owner& owner, void* p, size_t size, int alignment)
    {
        if (size <= m_MaxBucketSize && alignment <= 16)
        {
            if (void* q = Reallocate(p, size, alignment))
                return q;
        }
        void* q = owner.Allocate(size, alignment);
        if (q == nullptr)
            return nullptr;
        size_t old = GetPtrSize(p);
        CopyBlockForMove(q, p, old < size ? old : size);
        Deallocate(p);
        return q;
    }
    int GetBucketPageCount(int bucketIndex) const;
    bool CanBucketGrow(int bucketIndex) const;

    // Lets threads cache blocks of this allocator (one allocator per thread:
    // a thread caches for the first such allocator it allocates from).
    void EnableThreadCaches();
    // Returns the calling thread's cached blocks; the thread then uses the
    // shared lists only.
    void ThreadCleanup() override;
    // Free blocks of one bucket held by the calling thread.
    int GetThreadCachedBlockCount(int bucketIndex) const;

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

    void* AllocateShared(Bucket* bucket, size_t size);
    AtomicNode* PopShared(Bucket* bucket);
    void DeallocateShared(Bucket* bucket, void* p);
    bool BindThreadCache(ThreadCache& cache);
    bool RefillThreadCache(ThreadCache& cache, int index);
    void TrimThreadCache(ThreadCache& cache, int index, int keep);
    void FoldThreadCounts(ThreadCache& cache, int index);
    void FlushThreadCache(ThreadCache& cache);
    int UsedBlocks(int index, bool peak) const;

    bool AddLargeBlock();
    bool GrowBucket(Bucket* bucket);
    Bucket* BucketFor(const void* p) const;

    [[maybe_unused]] size_t m_Granularity;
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
    bool m_UseThreadCaches = false;
    // The threads' caches bound here, for the statistics.
    ThreadCacheRegistry<ThreadCache, CacheTraits> m_Caches;
};

#pragma GCC visibility pop
