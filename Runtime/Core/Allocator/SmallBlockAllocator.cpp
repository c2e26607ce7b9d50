#include "Runtime/Core/Allocator/SmallBlockAllocator.h"

#include "Runtime/Core/Allocator/AllocatorPoison.h"
#include "Runtime/Core/Allocator/SystemAlloc.h"

#include <cstring>

using small_block::FreeBlock;
using small_block::kClassCount;
using small_block::kClassSize;
using small_block::ThreadCache;

namespace small_block
{
__thread ThreadCache t_Cache __attribute__((tls_model("initial-exec")));
uint64_t g_Labels[2];
uintptr_t g_RangeBase;
uintptr_t g_RangeSize;
uint8_t g_PageClass[kPageCount];
}

namespace
{
// Page-table mark of the pages that hold batch nodes.
constexpr uint8_t kNodePage = 0xFF;
}

struct SmallBlockAllocator::CacheTraits
{
    static ThreadCache& Local() { return small_block::t_Cache; }
    static void Flush(ThreadCache& c) { static_cast<SmallBlockAllocator*>(c.owner)->Unbind(c); }
};

SmallBlockAllocator::SmallBlockAllocator(const char* name) : BaseAllocator(name)
{
    if (__atomic_load_n(&small_block::g_RangeSize, __ATOMIC_ACQUIRE) != 0)
        return; // another instance owns the range
    m_Base = static_cast<char*>(SystemReserve(small_block::kReserveSize, small_block::kPageSize));
    if (m_Base == nullptr)
        return;
    m_Active = true;
#if defined(VELKA_ADDRESS_SANITIZER)
    // Not the sanitizer's heap: the leak checker scans it only as a root.
    __lsan_register_root_region(m_Base, small_block::kReserveSize);
#endif
    __atomic_store_n(&small_block::g_RangeBase, reinterpret_cast<uintptr_t>(m_Base), __ATOMIC_RELAXED);
    __atomic_store_n(&small_block::g_RangeSize, small_block::kReserveSize, __ATOMIC_RELEASE);
}

SmallBlockAllocator::~SmallBlockAllocator()
{
    if (!m_Active)
        return;
    ClearRoutes();
    __atomic_store_n(&small_block::g_RangeSize, 0, __ATOMIC_RELEASE);
    // Lists of threads that never returned them: their blocks go with the range.
    m_Caches.DetachAll([](ThreadCache& c) {
        for (ThreadCache::List& l : c.lists)
        {
            l.head = nullptr;
            small_block::StoreCount(l.count, 0);
            l.limit = 0;
        }
    });
#if defined(VELKA_ADDRESS_SANITIZER)
    __lsan_unregister_root_region(m_Base, small_block::kReserveSize);
#endif
    SystemRelease(m_Base, small_block::kReserveSize, m_Committed.load());
    memset(small_block::g_PageClass, 0, sizeof(small_block::g_PageClass));
}

void SmallBlockAllocator::RouteLabel(uint32_t label)
{
    if (m_Active && label < 128)
        __atomic_fetch_or(&small_block::g_Labels[label >> 6], uint64_t(1) << (label & 63), __ATOMIC_RELAXED);
}

void SmallBlockAllocator::ClearRoutes()
{
    __atomic_store_n(&small_block::g_Labels[0], 0, __ATOMIC_RELAXED);
    __atomic_store_n(&small_block::g_Labels[1], 0, __ATOMIC_RELAXED);
}

int SmallBlockAllocator::BatchSize(int cls)
{
    // About 8 KB per batch, between 16 and 64 blocks.
    int n = static_cast<int>(8192 / kClassSize[cls]);
    return n < 16 ? 16 : n > 64 ? 64 : n;
}

// ---- shared stacks ----------------------------------------------------------

// Under m_GrowLock: makes the next unused page usable (committing the next
// chunk when the page lies past what is committed); false when the range is
// used up or the system refuses.
bool SmallBlockAllocator::CommitNextPage()
{
    if (m_NextPage >= small_block::kPageCount)
        return false;
    size_t end = (m_NextPage + 1) * small_block::kPageSize;
    size_t committed = m_Committed.load(std::memory_order_relaxed);
    if (end > committed)
    {
        if (!SystemCommit(m_Base + committed, kChunkSize))
            return false;
        VELKA_POISON_MEMORY(m_Base + committed, kChunkSize);
        m_Committed.store(committed + kChunkSize, std::memory_order_release);
    }
    return true;
}

bool SmallBlockAllocator::AddNodePage()
{
    Mutex::AutoLock lock(m_GrowLock);
    if (!m_FreeNodes.IsEmpty())
        return true;
    if (!CommitNextPage())
        return false;
    auto* nodes = reinterpret_cast<AtomicNode*>(m_Base + m_NextPage * small_block::kPageSize);
    small_block::g_PageClass[m_NextPage] = kNodePage;
    ++m_NextPage;
    constexpr size_t kNodes = small_block::kPageSize / sizeof(AtomicNode);
    VELKA_UNPOISON_MEMORY(nodes, small_block::kPageSize);
    for (size_t i = 0; i + 1 < kNodes; ++i)
        nodes[i].SetNext(&nodes[i + 1]);
    nodes[kNodes - 1].SetNext(nullptr);
    m_FreeNodes.PushAll(&nodes[0], &nodes[kNodes - 1]);
    return true;
}

bool SmallBlockAllocator::PushBatch(int cls, FreeBlock* first, int count)
{
    AtomicNode* node = m_FreeNodes.Pop();
    if (node == nullptr && AddNodePage())
        node = m_FreeNodes.Pop();
    if (node == nullptr)
        return false;
    node->data[0] = first;
    node->data[1] = reinterpret_cast<void*>(static_cast<uintptr_t>(count));
    m_Classes[cls].batches.Push(node);
    return true;
}

FreeBlock* SmallBlockAllocator::PopBatch(int cls, int& count)
{
    AtomicNode* node = m_Classes[cls].batches.Pop();
    if (node == nullptr)
        return nullptr;
    auto* first = static_cast<FreeBlock*>(node->data[0]);
    count = static_cast<int>(reinterpret_cast<uintptr_t>(node->data[1]));
    m_FreeNodes.Push(node);
    return first;
}

bool SmallBlockAllocator::NewPage(SharedClass& s, int cls)
{
    Mutex::AutoLock lock(m_GrowLock);
    if (!CommitNextPage())
        return false;
    small_block::g_PageClass[m_NextPage] = static_cast<uint8_t>(cls);
    s.carve = m_Base + m_NextPage * small_block::kPageSize;
    s.carveEnd = s.carve + small_block::kPageSize - small_block::kPageSize % kClassSize[cls];
    ++m_NextPage;
    return true;
}

FreeBlock* SmallBlockAllocator::Carve(int cls, int want, int& count)
{
    SharedClass& s = m_Classes[cls];
    Mutex::AutoLock lock(s.lock);
    FreeBlock* first = nullptr;
    FreeBlock** link = &first;
    count = 0;
    while (count < want)
    {
        if (s.carve == s.carveEnd && !NewPage(s, cls))
            break;
        auto* b = reinterpret_cast<FreeBlock*>(s.carve);
        s.carve += kClassSize[cls];
        VELKA_UNPOISON_MEMORY(b, sizeof(FreeBlock));
        *link = b;
        link = &b->next;
        ++count;
    }
    *link = nullptr;
    return first;
}

// ---- threads' lists ---------------------------------------------------------

bool SmallBlockAllocator::Bind(ThreadCache& c)
{
    return m_Active && m_Caches.Bind(c, this, [&c] {
        for (int i = 0; i < kClassCount; ++i)
            c.lists[i].limit = 2 * BatchSize(i);
    });
}

void SmallBlockAllocator::Unbind(ThreadCache& c)
{
    for (int i = 0; i < kClassCount; ++i)
    {
        c.lists[i].limit = 0;
        Trim(c.lists[i], i, 0);
    }
    m_Caches.Unbind(c);
}

void SmallBlockAllocator::MoveUsed(int cls, int blocks)
{
    m_UsedBlocks.fetch_add(blocks, std::memory_order_relaxed);
    int64_t bytes = m_UsedBytes.fetch_add(int64_t(blocks) * kClassSize[cls], std::memory_order_relaxed) + int64_t(blocks) * kClassSize[cls];
    if (blocks > 0)
    {
        int64_t peak = m_PeakBytes.load(std::memory_order_relaxed);
        while (bytes > peak && !m_PeakBytes.compare_exchange_weak(peak, bytes, std::memory_order_relaxed))
        {
        }
    }
}

bool SmallBlockAllocator::Refill(ThreadCache::List& l, int cls)
{
    int count = 0;
    FreeBlock* chain = PopBatch(cls, count);
    if (chain == nullptr)
        chain = Carve(cls, BatchSize(cls), count);
    if (chain == nullptr)
        return false;
    // The list is empty when a refill is needed.
    l.head = chain;
    small_block::StoreCount(l.count, count);
    MoveUsed(cls, count);
    return true;
}

void SmallBlockAllocator::Trim(ThreadCache::List& l, int cls, int keep)
{
    int count = small_block::LoadCount(l.count);
    while (count > keep)
    {
        int n = count - keep;
        int batch = BatchSize(cls);
        if (n > batch)
            n = batch;
        FreeBlock* first = l.head;
        FreeBlock* last = first;
        for (int i = 1; i < n; ++i)
            last = last->next;
        FreeBlock* rest = last->next;
        __atomic_store_n(&last->next, nullptr, __ATOMIC_RELAXED);
        if (!PushBatch(cls, first, n))
        {
            // No batch node to be had: the blocks stay in the list.
            __atomic_store_n(&last->next, rest, __ATOMIC_RELAXED);
            return;
        }
        l.head = rest;
        count -= n;
        small_block::StoreCount(l.count, count);
        MoveUsed(cls, -n);
    }
}

void SmallBlockAllocator::ThreadCleanup() { m_Caches.Retire(small_block::t_Cache, this); }

int SmallBlockAllocator::GetThreadCachedBlockCount(int cls) const
{
    const ThreadCache& c = small_block::t_Cache;
    return c.owner == this ? small_block::LoadCount(c.lists[cls].count) : 0;
}

// ---- allocation -------------------------------------------------------------

void* SmallBlockAllocator::AllocateUnbound(int cls, size_t size)
{
    int count = 0;
    FreeBlock* chain = PopBatch(cls, count);
    if (chain == nullptr)
        chain = Carve(cls, 1, count);
    if (chain == nullptr)
        return nullptr;
    // Without a batch node the rest stays out of circulation, counted as in use.
    bool rest = count > 1 && !PushBatch(cls, chain->next, count - 1);
    MoveUsed(cls, rest ? count : 1);
    ThreadCache::List one{chain, 1, 0};
    return small_block::PopBlock(one, cls, size);
}

void SmallBlockAllocator::FreeUnbound(int cls, void* p)
{
    VELKA_UNPOISON_MEMORY(p, sizeof(FreeBlock));
    VELKA_POISON_MEMORY(static_cast<char*>(p) + sizeof(FreeBlock), kClassSize[cls] - sizeof(FreeBlock));
    auto* b = static_cast<FreeBlock*>(p);
    __atomic_store_n(&b->next, nullptr, __ATOMIC_RELAXED);
    if (PushBatch(cls, b, 1))
        MoveUsed(cls, -1);
}

void* SmallBlockAllocator::Allocate(size_t size, int alignment)
{
    if (size > small_block::kMaxSize || alignment > 16 || !m_Active)
        return nullptr;
    int cls = small_block::ClassOfSize(size);
    ThreadCache& c = small_block::t_Cache;
    if (c.owner != this && !Bind(c))
        return AllocateUnbound(cls, size);
    ThreadCache::List& l = c.lists[cls];
    if (l.head == nullptr && !Refill(l, cls))
        return nullptr;
    return small_block::PopBlock(l, cls, size);
}

void SmallBlockAllocator::Deallocate(void* p)
{
    int cls = small_block::ClassOfBlock(p);
    ThreadCache& c = small_block::t_Cache;
    if (c.owner != this && !Bind(c))
    {
        FreeUnbound(cls, p);
        return;
    }
    ThreadCache::List& l = c.lists[cls];
    if (small_block::LoadCount(l.count) >= l.limit)
        Trim(l, cls, l.limit - BatchSize(cls));
    small_block::PushBlock(l, cls, p);
}

bool SmallBlockAllocator::Contains(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    return m_Active && c >= m_Base && c < m_Base + m_Committed.load(std::memory_order_acquire);
}

size_t SmallBlockAllocator::GetPtrSize(const void* p) const
{
    int cls = Contains(p) ? small_block::ClassOfBlock(p) : kClassCount;
    return cls < kClassCount ? kClassSize[cls] : 0;
}

void* SmallBlockAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    size_t old = kClassSize[small_block::ClassOfBlock(p)];
    if (size <= old && alignment <= 16)
    {
        VELKA_UNPOISON_MEMORY(p, size);
        VELKA_POISON_MEMORY(static_cast<char*>(p) + size, old - size);
        return p;
    }
    void* q = Allocate(size, alignment);
    if (q == nullptr)
        return nullptr;
    CopyBlockForMove(q, p, old < size ? old : size);
    Deallocate(p);
    return q;
}

// ---- statistics -------------------------------------------------------------

int64_t SmallBlockAllocator::HeldBlocks(int64_t* bytes) const
{
    int64_t blocks = 0;
    int64_t held = 0;
    m_Caches.ForEachLocked([&](const ThreadCache& c) {
        for (int i = 0; i < kClassCount; ++i)
        {
            int32_t n = small_block::LoadCount(c.lists[i].count);
            blocks += n;
            held += int64_t(n) * kClassSize[i];
        }
    });
    *bytes = held;
    return blocks;
}

size_t SmallBlockAllocator::GetAllocatedMemorySize() const
{
    Mutex::AutoLock lock(m_Caches.GetLock());
    int64_t held = 0;
    HeldBlocks(&held);
    int64_t used = m_UsedBytes.load(std::memory_order_relaxed) - held;
    int64_t peak = m_PeakBytes.load(std::memory_order_relaxed);
    while (used > peak && !m_PeakBytes.compare_exchange_weak(peak, used, std::memory_order_relaxed))
    {
    }
    return used > 0 ? static_cast<size_t>(used) : 0;
}

size_t SmallBlockAllocator::GetPeakAllocatedMemorySize() const
{
    GetAllocatedMemorySize();
    return static_cast<size_t>(m_PeakBytes.load(std::memory_order_relaxed));
}

int SmallBlockAllocator::GetNumberOfAllocations() const
{
    Mutex::AutoLock lock(m_Caches.GetLock());
    int64_t held = 0;
    int64_t blocks = m_UsedBlocks.load(std::memory_order_relaxed) - HeldBlocks(&held);
    return blocks > 0 ? static_cast<int>(blocks) : 0;
}

size_t SmallBlockAllocator::GetReservedMemorySize() const { return m_Committed.load(std::memory_order_relaxed); }
