/*
 * Rounds a request up to a bucket and pops a free block, first from the calling thread's list and
 * then from the bucket's shared list. An empty shared list grows by a page claimed from the
 * current large block through an atomic cursor; a new large block is added when that one is used
 * up. A free finds its bucket from the header at the start of the block's page. Usage counts are
 * split between shared counters and per-thread deltas, which the registry's lock keeps consistent
 * for queries.
 */
#include "Runtime/Core/Allocator/BucketAllocator.h"

#include "Runtime/Core/Allocator/AllocatorPoison.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/SystemAlloc.h"

#include <new>

namespace
{
// The page cursor packs two values into one int so that a single fetch_add claims a page: the
// large block's index in the low 8 bits and a byte offset, a multiple of 16 KB, above them. Block
// 2 at offset 0x4000 is 0x4002. The index field limits an allocator to 256 large blocks.
constexpr int kCursorStep = 0x4000;
constexpr int kCursorIndexMask = 0xFF;
constexpr size_t kPageHeader = 16;
// A free block's first word is its free-list link, which racing pops may read.
constexpr size_t kLinkBytes = sizeof(void*);
}

// One per thread, constant-initialised so the fast paths need no guard.
// Counters read by other threads' statistics queries are atomics written
// only by the owner (plain stores, never read-modify-write).
struct BucketAllocator::ThreadCache
{
    struct List
    {
        AtomicNode* head;
        std::atomic<int> count;    // free blocks held here
        std::atomic<int> live;     // blocks handed out minus blocks taken back since the last fold
        std::atomic<int> peakLive; // highest live since the last fold
    };
    BucketAllocator* owner;
    ThreadCache* prev;
    ThreadCache* next;
    bool retired; // flushed for good: this thread uses the shared lists
    List lists[kMaxCachedBuckets];
};

namespace
{
constinit thread_local BucketAllocator::ThreadCache t_BucketCache{};

inline void StoreRelaxed(std::atomic<int>& a, int v) { a.store(v, std::memory_order_relaxed); }
inline int LoadRelaxed(const std::atomic<int>& a) { return a.load(std::memory_order_relaxed); }
inline void RaisePeak(std::atomic<int>& peak, int value)
{
    int cur = peak.load(std::memory_order_relaxed);
    while (value > cur && !peak.compare_exchange_weak(cur, value, std::memory_order_relaxed))
    {
    }
}
}

struct BucketAllocator::CacheTraits
{
    static ThreadCache& Local() { return t_BucketCache; }
    static void Flush(ThreadCache& c) { c.owner->FlushThreadCache(c); }
};

// The granularity must be a power of two, since sizes map to buckets by a shift, and at least 8
// bytes, so that a block can hold its free-list link.
BucketAllocator::BucketAllocator(const char* name, size_t granularity, int bucketCount, size_t largeBlockSize, int maxLargeBlocks)
    : BaseAllocator(name)
    , m_Granularity(granularity)
    , m_GranularityLog2(63 - __builtin_clzll(granularity))
    , m_MaxBucketSize(granularity * bucketCount)
    , m_BucketCount(bucketCount)
    , m_LargeBlockSize(largeBlockSize)
    , m_MaxLargeBlocks(maxLargeBlocks)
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
    m_LargeBlocks = static_cast<LargeBlock*>(
        malloc_internal(sizeof(LargeBlock) * maxLargeBlocks, 16, kMemDefault, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_LargeBlocks == nullptr || !AddLargeBlock())
    {
        // Without a first large block there is nothing to carve, so every bucket is closed and
        // PopShared answers null instead of trying to grow.
        for (int i = 0; i < bucketCount; ++i)
            m_Buckets[i].canGrow.store(0);
    }
}

BucketAllocator::~BucketAllocator()
{
    // Caches of threads that never flushed: their blocks go with the memory.
    m_Caches.DetachAll([](ThreadCache& c) {
        for (ThreadCache::List& l : c.lists)
        {
            l.head = nullptr;
            StoreRelaxed(l.count, 0);
            StoreRelaxed(l.live, 0);
            StoreRelaxed(l.peakLive, 0);
        }
    });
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
    // Page starts are rounded up to 16 KB because BucketFor masks a block address to reach the
    // header; the system block itself is only asked to be 16-byte aligned.
    uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kPageSize - 1) & ~(uintptr_t(kPageSize) - 1);
    // The entry is complete before the count rises, because Contains reads entries without a lock
    // up to that count.
    m_LargeBlocks[count] = LargeBlock{block, block + m_LargeBlockSize, reinterpret_cast<char*>(first)};
    m_PageCursor.store(count | kCursorStep);
    m_LargeBlockCount.fetch_add(1);
    return true;
}

// Returns true when a retry is worthwhile, not only when this call added a page: after a new large
// block arrives, the caller must come round again to claim from it. PopShared holds the bucket's
// lock here, so m_Lock is taken second.
bool BucketAllocator::GrowBucket(Bucket* bucket)
{
    int old = m_PageCursor.fetch_add(kCursorStep);
    // The strict comparison leaves room for the rounding of firstPage. In a 64 KB block, offsets
    // 0x4000 and 0x8000 pass, while 0xC000 + 0x4000 reaches the size and fails, so the last page
    // ends at most 0xC000 + 0x3FFF bytes into the block.
    if (static_cast<size_t>(old + kCursorStep) < m_LargeBlockSize)
    {
        char* page = m_LargeBlocks[old & kCursorIndexMask].firstPage + (old & ~kCursorIndexMask);
        VELKA_UNPOISON_MEMORY(page, kPageHeader);
        *reinterpret_cast<uint32_t*>(page) = static_cast<uint32_t>(bucket->blockSize);
        AtomicNode* first = nullptr;
        AtomicNode* last = nullptr;
        // The last block needs room for its blockSize only, not for the full stride. With 48-byte
        // blocks, (16384 - 16) / 48 gives 341 blocks to a page.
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

// A thread cache has a fixed array of 16 lists, so an allocator with more buckets stays on the
// shared lists.
void BucketAllocator::EnableThreadCaches() { m_UseThreadCaches = m_BucketCount <= kMaxCachedBuckets; }

__attribute__((noinline)) bool BucketAllocator::BindThreadCache(ThreadCache& c) { return m_UseThreadCaches && m_Caches.Bind(c, this); }

void BucketAllocator::FoldThreadCounts(ThreadCache& c, int index)
{
    ThreadCache::List& l = c.lists[index];
    Bucket* bucket = &m_Buckets[index];
    // Under the registry lock, so a query never counts these blocks twice.
    // Every thread's high mark since its last fold is kept before the shared
    // count moves (exact for one thread; an upper bound when threads overlap).
    Mutex::AutoLock lock(m_Caches.GetLock());
    int used = bucket->usedBlockCount.load(std::memory_order_relaxed);
    // For example, with a shared count of 100 and thread highs of 5 and 3, the candidate peak is
    // 108. If this thread has 4 blocks live, the shared count then becomes 104 and its own counts
    // restart at 0.
    int peak = used;
    m_Caches.ForEachLocked([&](const ThreadCache& other) { peak += LoadRelaxed(other.lists[index].peakLive); });
    RaisePeak(bucket->peakUsed, peak);
    bucket->usedBlockCount.fetch_add(LoadRelaxed(l.live), std::memory_order_relaxed);
    StoreRelaxed(l.live, 0);
    StoreRelaxed(l.peakLive, 0);
}

AtomicNode* BucketAllocator::PopShared(Bucket* bucket)
{
    for (;;)
    {
        if (AtomicNode* n = bucket->freeList.Pop())
            return n;
        if (bucket->canGrow.load() == 0)
            return nullptr;
        // The page count is sampled before waiting for the lock. If it has changed afterwards, or
        // blocks have come back, another thread has already refilled the list and this one just
        // pops again; otherwise each waiting thread would carve a page of its own.
        int pages = bucket->pageCount.load();
        Mutex::AutoLock lock(bucket->lock);
        if (pages == bucket->pageCount.load() && bucket->freeList.IsEmpty() && !GrowBucket(bucket))
            return nullptr;
    }
}

__attribute__((noinline)) bool BucketAllocator::RefillThreadCache(ThreadCache& c, int index)
{
    Bucket* bucket = &m_Buckets[index];
    ThreadCache::List& l = c.lists[index];
    int taken = 0;
    while (taken < kThreadCacheBatch)
    {
        AtomicNode* n = PopShared(bucket);
        if (n == nullptr)
            break;
        n->SetNext(l.head);
        l.head = n;
        ++taken;
    }
    if (taken == 0)
        return false;
    // Moving free blocks between lists changes no statistic; the fold keeps
    // the shared counts current at each such step.
    StoreRelaxed(l.count, LoadRelaxed(l.count) + taken);
    FoldThreadCounts(c, index);
    return true;
}

// Returns the front of the list and keeps the rest. With 33 cached blocks and keep at 16, 17
// blocks move: last steps 16 links on from first, and the node after it becomes the new head.
__attribute__((noinline)) void BucketAllocator::TrimThreadCache(ThreadCache& c, int index, int keep)
{
    ThreadCache::List& l = c.lists[index];
    int count = LoadRelaxed(l.count);
    if (count <= keep)
        return;
    AtomicNode* first = l.head;
    AtomicNode* last = first;
    for (int i = 1; i < count - keep; ++i)
        last = last->Next();
    l.head = last->Next();
    StoreRelaxed(l.count, keep);
    m_Buckets[index].freeList.PushAll(first, last);
    FoldThreadCounts(c, index);
}

void BucketAllocator::FlushThreadCache(ThreadCache& c)
{
    for (int i = 0; i < m_BucketCount; ++i)
    {
        // The trim returns early when the list is empty, so the extra fold is what saves the live
        // count of a thread that has blocks out but none cached.
        TrimThreadCache(c, i, 0);
        FoldThreadCounts(c, i);
    }
    m_Caches.Unbind(c);
}

void BucketAllocator::ThreadCleanup() { m_Caches.Retire(t_BucketCache, this); }

int BucketAllocator::GetThreadCachedBlockCount(int bucketIndex) const
{
    const ThreadCache& c = t_BucketCache;
    return c.owner == this ? LoadRelaxed(c.lists[bucketIndex].count) : 0;
}

__attribute__((noinline)) void* BucketAllocator::AllocateShared(Bucket* bucket, size_t size)
{
    AtomicNode* n = PopShared(bucket);
    if (n == nullptr)
        return nullptr;
    int used = bucket->usedBlockCount.fetch_add(1, std::memory_order_relaxed) + 1;
    RaisePeak(bucket->peakUsed, used);
    char* p = reinterpret_cast<char*>(n);
    size_t live = size < kLinkBytes ? kLinkBytes : size;
    VELKA_UNPOISON_MEMORY(p, live);
    VELKA_POISON_MEMORY(p + live, bucket->blockSize - live);
    return p;
}

void* BucketAllocator::Allocate(size_t size, int alignment)
{
    if (size > m_MaxBucketSize || alignment > 16)
        return nullptr;
    // Sizes round up to a bucket. With a granularity of 16, sizes 1 to 16 give index 0 and 17
    // gives 1; zero is handled apart because size - 1 would wrap.
    int index = size == 0 ? 0 : static_cast<int>((size - 1) >> m_GranularityLog2);
    Bucket* bucket = &m_Buckets[index];
    ThreadCache& c = t_BucketCache;
    if (__builtin_expect(c.owner == this, 1) || BindThreadCache(c))
    {
        ThreadCache::List& l = c.lists[index];
        AtomicNode* n = l.head;
        if (__builtin_expect(n == nullptr, 0))
        {
            if (!RefillThreadCache(c, index))
                return nullptr;
            n = l.head;
        }
        l.head = n->Next();
        StoreRelaxed(l.count, LoadRelaxed(l.count) - 1);
        int live = LoadRelaxed(l.live) + 1;
        StoreRelaxed(l.live, live);
        if (live > LoadRelaxed(l.peakLive))
            StoreRelaxed(l.peakLive, live);
        char* p = reinterpret_cast<char*>(n);
        size_t used = size < kLinkBytes ? kLinkBytes : size;
        VELKA_UNPOISON_MEMORY(p, used);
        VELKA_POISON_MEMORY(p + used, bucket->blockSize - used);
        return p;
    }
    return AllocateShared(bucket, size);
}

// Valid only for a block of this allocator, since it reads the page header without asking
// Contains. For 0x12345670 the page starts at 0x12344000; a header of 48 with a granularity of 16
// gives bucket 48 / 16 - 1 = 2.
BucketAllocator::Bucket* BucketAllocator::BucketFor(const void* p) const
{
    uintptr_t page = reinterpret_cast<uintptr_t>(p) & ~(uintptr_t(kPageSize) - 1);
    uint32_t blockSize = *reinterpret_cast<const uint32_t*>(page);
    return &m_Buckets[(blockSize >> m_GranularityLog2) - 1];
}

__attribute__((noinline)) void BucketAllocator::DeallocateShared(Bucket* bucket, void* p)
{
    bucket->freeList.Push(static_cast<AtomicNode*>(p));
    bucket->usedBlockCount.fetch_sub(1, std::memory_order_relaxed);
}

// Puts the block in the caller's cache, whichever thread allocated it, so a thread's live count
// can go negative. p must be a non-null block of this allocator.
void BucketAllocator::Deallocate(void* p)
{
    Bucket* bucket = BucketFor(p);
    // Poisoning has to come before the block enters a list: once it is on a shared list another
    // thread may be handed it, and late poisoning would cover live data.
    VELKA_POISON_MEMORY(static_cast<char*>(p) + kLinkBytes, bucket->blockSize - kLinkBytes);
    ThreadCache& c = t_BucketCache;
    if (__builtin_expect(c.owner != this, 0) && !BindThreadCache(c))
    {
        DeallocateShared(bucket, p);
        return;
    }
    int index = static_cast<int>(bucket - m_Buckets);
    ThreadCache::List& l = c.lists[index];
    AtomicNode* n = static_cast<AtomicNode*>(p);
    n->SetNext(l.head);
    l.head = n;
    int count = LoadRelaxed(l.count) + 1;
    StoreRelaxed(l.count, count);
    StoreRelaxed(l.live, LoadRelaxed(l.live) - 1);
    if (__builtin_expect(count > 2 * kThreadCacheBatch, 0))
        TrimThreadCache(c, index, kThreadCacheBatch);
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

size_t BucketAllocator::GetPtrSize(const void* p) const { return Contains(p) ? BucketFor(p)->blockSize : 0; }

// A smaller size keeps the block, even where a lower bucket would do. When no larger block can be
// had, the null leaves p allocated and unchanged.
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
    // The requested size is not recorded, so the whole old block is copied; it fits, as the new
    // size is larger.
    CopyBlockForMove(q, p, old);
    Deallocate(p);
    return q;
}

// Call with the registry's lock held, so that no fold moves counts between a thread and the shared
// total during the sum.
int BucketAllocator::UsedBlocks(int index, bool peak) const
{
    // Each thread's live count, and its highest since the last fold: the sum
    // of those highs bounds the peak from above when several threads ran.
    int used = m_Buckets[index].usedBlockCount.load(std::memory_order_relaxed);
    m_Caches.ForEachLocked([&](const ThreadCache& c) { used += LoadRelaxed(peak ? c.lists[index].peakLive : c.lists[index].live); });
    if (peak)
    {
        int stored = m_Buckets[index].peakUsed.load(std::memory_order_relaxed);
        return stored > used ? stored : used;
    }
    return used;
}

size_t BucketAllocator::GetAllocatedMemorySize() const
{
    Mutex::AutoLock lock(m_Caches.GetLock());
    size_t total = 0;
    for (int i = 0; i < m_BucketCount; ++i)
        total += static_cast<size_t>(UsedBlocks(i, false)) * m_Buckets[i].blockSize;
    return total;
}

size_t BucketAllocator::GetReservedMemorySize() const { return static_cast<size_t>(m_LargeBlockCount.load()) * m_LargeBlockSize; }

// Adds up each bucket's own peak. These may date from different moments, so the sum can exceed
// what was ever in use at once.
size_t BucketAllocator::GetPeakAllocatedMemorySize() const
{
    Mutex::AutoLock lock(m_Caches.GetLock());
    size_t total = 0;
    for (int i = 0; i < m_BucketCount; ++i)
        total += static_cast<size_t>(UsedBlocks(i, true)) * m_Buckets[i].blockSize;
    return total;
}

int BucketAllocator::GetNumberOfAllocations() const
{
    Mutex::AutoLock lock(m_Caches.GetLock());
    int total = 0;
    for (int i = 0; i < m_BucketCount; ++i)
        total += UsedBlocks(i, false);
    return total;
}

int BucketAllocator::GetBucketPageCount(int bucketIndex) const { return m_Buckets[bucketIndex].pageCount.load(); }

bool BucketAllocator::CanBucketGrow(int bucketIndex) const { return m_Buckets[bucketIndex].canGrow.load() != 0; }
