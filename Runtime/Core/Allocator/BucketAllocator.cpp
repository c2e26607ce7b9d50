#include "Runtime/Core/Allocator/BucketAllocator.h"

#include "Runtime/Core/Allocator/AllocatorPoison.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/SystemAlloc.h"

#include <new>

namespace
{
constexpr int kCursorStep = 0x4000;
constexpr int kCursorIndexMask = 0xFF;
constexpr size_t kPageHeader = 16;
// A free block's first word is its free-list link, which racing pops may read.
constexpr size_t kLinkBytes = sizeof(void*);
}

BucketAllocator::BucketAllocator(const char* name, size_t granularity, int bucketCount, size_t largeBlockSize, int maxLargeBlocks)
    : BaseAllocator(name), m_Granularity(granularity), m_GranularityLog2(63 - __builtin_clzll(granularity)),
      m_MaxBucketSize(granularity * bucketCount), m_BucketCount(bucketCount), m_LargeBlockSize(largeBlockSize),
      m_MaxLargeBlocks(maxLargeBlocks)
{
    m_Buckets = static_cast<Bucket*>(malloc_internal(sizeof(Bucket) * bucketCount, alignof(Bucket), kMemDefault,
                                                     kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Buckets == nullptr)
    {
        m_BucketCount = 0;
        m_MaxBucketSize = 0;
        return;
    }
    for (int i = 0; i < bucketCount; ++i)
    {
        Bucket* b = new (&m_Buckets[i]) Bucket();
        b->blockSize = granularity * (i + 1);
        b->stride = (b->blockSize + 15) & ~size_t(15);
    }
    m_LargeBlocks = static_cast<LargeBlock*>(malloc_internal(sizeof(LargeBlock) * maxLargeBlocks, 16, kMemDefault,
                                                             kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_LargeBlocks == nullptr || !AddLargeBlock())
    {
        for (int i = 0; i < bucketCount; ++i)
            m_Buckets[i].canGrow.store(0);
    }
}

BucketAllocator::~BucketAllocator()
{
    for (int i = 0; i < m_BucketCount; ++i)
        m_Buckets[i].~Bucket();
    for (int i = 0; i < m_LargeBlockCount.load(); ++i)
        SystemAlignedFree(m_LargeBlocks[i].begin, m_LargeBlockSize);
    free_alloc_internal(m_LargeBlocks, kMemDefault);
    free_alloc_internal(m_Buckets, kMemDefault);
}

bool BucketAllocator::AddLargeBlock()
{
    int count = m_LargeBlockCount.load();
    if (count >= m_MaxLargeBlocks)
        return false;
    char* block = static_cast<char*>(SystemAlignedAlloc(m_LargeBlockSize, 16));
    if (block == nullptr)
        return false;
    VELKA_POISON_MEMORY(block, m_LargeBlockSize);
    uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kPageSize - 1) & ~(uintptr_t(kPageSize) - 1);
    m_LargeBlocks[count] = LargeBlock{block, block + m_LargeBlockSize, reinterpret_cast<char*>(first)};
    m_PageCursor.store(count | kCursorStep);
    m_LargeBlockCount.fetch_add(1);
    return true;
}

bool BucketAllocator::GrowBucket(Bucket* bucket)
{
    int old = m_PageCursor.fetch_add(kCursorStep);
    if (static_cast<size_t>(old + kCursorStep) < m_LargeBlockSize)
    {
        char* page = m_LargeBlocks[old & kCursorIndexMask].firstPage + (old & ~kCursorIndexMask);
        VELKA_UNPOISON_MEMORY(page, kPageHeader);
        *reinterpret_cast<uint32_t*>(page) = static_cast<uint32_t>(bucket->blockSize);
        AtomicNode* first = nullptr;
        AtomicNode* last = nullptr;
        for (char* p = page + kPageHeader; p + bucket->blockSize <= page + kPageSize; p += bucket->stride)
        {
            VELKA_UNPOISON_MEMORY(p, kLinkBytes);
            AtomicNode* n = reinterpret_cast<AtomicNode*>(p);
            n->SetNext(nullptr);
            if (last)
                last->SetNext(n);
            else
                first = n;
            last = n;
        }
        bucket->pageCount.fetch_add(1);
        bucket->freeList.PushAll(first, last);
        return true;
    }

    Mutex::AutoLock lock(m_Lock);
    if ((m_PageCursor.load() & kCursorIndexMask) != (old & kCursorIndexMask))
        return true; // another thread added a block meanwhile
    if (AddLargeBlock())
        return true;
    int expected = 1;
    bucket->canGrow.compare_exchange_strong(expected, 0);
    return false;
}

void* BucketAllocator::Allocate(size_t size, int alignment)
{
    if (size > m_MaxBucketSize || alignment > 16)
        return nullptr;
    Bucket* bucket = &m_Buckets[size == 0 ? 0 : (size - 1) >> m_GranularityLog2];
    for (;;)
    {
        if (AtomicNode* n = bucket->freeList.Pop())
        {
            int used = bucket->usedBlockCount.fetch_add(1, std::memory_order_relaxed) + 1;
            int peak = bucket->peakUsed.load(std::memory_order_relaxed);
            while (used > peak && !bucket->peakUsed.compare_exchange_weak(peak, used, std::memory_order_relaxed))
            {
            }
            char* p = reinterpret_cast<char*>(n);
            size_t live = size < kLinkBytes ? kLinkBytes : size;
            VELKA_UNPOISON_MEMORY(p, live);
            VELKA_POISON_MEMORY(p + live, bucket->blockSize - live);
            return p;
        }
        if (bucket->canGrow.load() == 0)
            return nullptr;
        int pages = bucket->pageCount.load();
        Mutex::AutoLock lock(bucket->lock);
        if (pages == bucket->pageCount.load() && bucket->freeList.IsEmpty() && !GrowBucket(bucket))
            return nullptr;
    }
}

BucketAllocator::Bucket* BucketAllocator::BucketFor(const void* p) const
{
    uintptr_t page = reinterpret_cast<uintptr_t>(p) & ~(uintptr_t(kPageSize) - 1);
    uint32_t blockSize = *reinterpret_cast<const uint32_t*>(page);
    return &m_Buckets[(blockSize >> m_GranularityLog2) - 1];
}

void BucketAllocator::Deallocate(void* p)
{
    Bucket* bucket = BucketFor(p);
    VELKA_POISON_MEMORY(static_cast<char*>(p) + kLinkBytes, bucket->blockSize - kLinkBytes);
    bucket->freeList.Push(static_cast<AtomicNode*>(p));
    bucket->usedBlockCount.fetch_sub(1, std::memory_order_relaxed);
}

bool BucketAllocator::TryDeallocate(void* p)
{
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}

bool BucketAllocator::Contains(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    int count = m_LargeBlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (c >= m_LargeBlocks[i].begin && c < m_LargeBlocks[i].end)
            return true;
    return false;
}

size_t BucketAllocator::GetPtrSize(const void* p) const
{
    return Contains(p) ? BucketFor(p)->blockSize : 0;
}

void* BucketAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    size_t old = BucketFor(p)->blockSize;
    if (size <= old)
    {
        size_t live = size < kLinkBytes ? kLinkBytes : size;
        VELKA_UNPOISON_MEMORY(p, live);
        VELKA_POISON_MEMORY(static_cast<char*>(p) + live, old - live);
        return p;
    }
    void* q = Allocate(size, alignment);
    if (q == nullptr)
        return nullptr;
    CopyBlockForMove(q, p, old);
    Deallocate(p);
    return q;
}

size_t BucketAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    for (int i = 0; i < m_BucketCount; ++i)
        total += m_Buckets[i].usedBlockCount.load(std::memory_order_relaxed) * m_Buckets[i].blockSize;
    return total;
}

size_t BucketAllocator::GetReservedMemorySize() const
{
    return static_cast<size_t>(m_LargeBlockCount.load()) * m_LargeBlockSize;
}

size_t BucketAllocator::GetPeakAllocatedMemorySize() const
{
    size_t total = 0;
    for (int i = 0; i < m_BucketCount; ++i)
        total += m_Buckets[i].peakUsed.load(std::memory_order_relaxed) * m_Buckets[i].blockSize;
    return total;
}

int BucketAllocator::GetNumberOfAllocations() const
{
    int total = 0;
    for (int i = 0; i < m_BucketCount; ++i)
        total += m_Buckets[i].usedBlockCount.load(std::memory_order_relaxed);
    return total;
}

int BucketAllocator::GetBucketPageCount(int bucketIndex) const
{
    return m_Buckets[bucketIndex].pageCount.load();
}

bool BucketAllocator::CanBucketGrow(int bucketIndex) const
{
    return m_Buckets[bucketIndex].canGrow.load() != 0;
}
