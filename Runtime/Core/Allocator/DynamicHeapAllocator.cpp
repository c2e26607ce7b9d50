/*
 * Serves a request from ever costlier sources: the optional bucket, a kept freed block of the
 * exact size, a TLSF pool, and last a system block of its own. Frees find their source by address,
 * asking the bucket, then the pool ranges, then the list of large blocks. With use-locking the
 * entry points hold m_Lock while the helpers take it again around list changes, so the code
 * depends on a mutex that one thread can enter twice. Without use-locking those inner locks are
 * what protects queries from other threads.
 */
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"

#include "Runtime/Core/Allocator/AllocatorPoison.h"
#include "Runtime/Core/Allocator/AllocatorThread.h"
#include "Runtime/Core/Allocator/BucketAllocator.h"
#include "Runtime/Core/Allocator/SystemAlloc.h"
#include "Runtime/Core/Allocator/TLSF.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"

#include <cstring>

namespace
{
// Must hold a whole PoolNode and stay a multiple of 16, so that the TLSF control placed behind it
// keeps the alignment of the system block.
constexpr size_t kNodeSpace = 64; // pool node at the start of a pool's system block
constexpr size_t kLargeHeader = sizeof(size_t);
constexpr int kLargeAttempts = 5;

// Lets one code path serve both kinds of heap. The choice is stored at construction, so the
// destructor unlocks exactly when the constructor locked.
class OptionalLock
{
public:
    OptionalLock(Mutex& m, bool lock) : m_Mutex(m), m_Locked(lock)
    {
        if (m_Locked)
            m_Mutex.Lock();
    }
    ~OptionalLock()
    {
        if (m_Locked)
            m_Mutex.Unlock();
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;
private:
    Mutex& m_Mutex;
    bool m_Locked;
};

// Works on any node whose first two fields are prev and next, in that order, so PoolNode must keep
// them there. The list sentinel guarantees that both neighbours exist. The node's own links are
// left as they were.
void Unlink(void* nodeP)
{
    struct Links
    {
        Links* prev;
        Links* next;
    };
    Links* n = static_cast<Links*>(nodeP);
    n->prev->next = n->next;
    n->next->prev = n->prev;
}
}

DynamicHeapAllocator::DynamicHeapAllocator(size_t blockSize, size_t smallPoolThreshold, bool useLocking, BucketAllocator* bucket,
                                           const char* name)
    : BaseAllocator(name)
    , m_BucketAllocator(bucket)
    , m_SmallPoolThreshold(smallPoolThreshold)
    , m_UseLocking(useLocking)
    , m_BlockSize(blockSize)
{
    // An empty list is a sentinel linked to itself, so inserting and unlinking need no null
    // checks. These self-pointers tie the heap to its address.
    m_SmallPools = PoolNode{&m_SmallPools, &m_SmallPools, nullptr, nullptr, 0, 0, 0};
    m_LargePools = PoolNode{&m_LargePools, &m_LargePools, nullptr, nullptr, 0, 0, 0};
}

DynamicHeapAllocator::~DynamicHeapAllocator()
{
    Mutex::AutoLock lock(m_Lock);
    for (PoolNode* list : {&m_SmallPools, &m_LargePools})
    {
        while (list->next != list)
        {
            PoolNode* pool = list->next;
            // The node lives inside the memory being freed, so it has to leave the list first.
            Unlink(pool);
            SystemAlignedFree(pool->memory, pool->size);
        }
    }
}

// Rounds up to the alignment, a power of two, then to a step between 1/64 and 1/32 of the size,
// which lets near sizes share blocks. For 5000 bytes at alignment 16, r becomes 5008, r / 32 is
// 156, the step is 128 and the result is 5120. The test for more than 32 also keeps zero away from
// __builtin_clzll, where it is undefined.
size_t DynamicHeapAllocator::RoundedSize(size_t size, size_t alignment)
{
    size_t r = (size + alignment - 1) & ~(alignment - 1);
    if (r > 32)
    {
        size_t g = size_t(1) << (63 - __builtin_clzll(r / 32));
        r = (r + g - 1) & ~(g - 1);
    }
    return r;
}

bool DynamicHeapAllocator::NeedsQueryLock() const { return m_UseLocking || !AllocatorOnMainThread(); }

// Returns null when the request should get a system block of its own. The unrounded size decides
// that, while the rounded size is what the pool is asked for.
void* DynamicHeapAllocator::AllocateFromPools(PoolNode* list, size_t size, size_t rounded, size_t alignment)
{
    if (size >= m_BlockSize)
        return nullptr;
    if (list->next != list)
    {
        PoolNode* front = list->next;
        if (void* p = tlsf::AllocateAligned(front->tlsf, rounded, alignment))
        {
            ++front->liveCount;
            return p;
        }
    }
    // A request of a quarter block or more gets only the front pool tried. It neither searches the
    // other pools nor opens a new one, which it would largely fill.
    if (size >= m_BlockSize / 4)
        return nullptr;

    // Searches from the back. The pool that succeeds moves to the front, where the next request
    // looks first.
    for (PoolNode* pool = list->prev; pool != list; pool = pool->prev)
    {
        if (void* p = tlsf::AllocateAligned(pool->tlsf, rounded, alignment))
        {
            ++pool->liveCount;
            // The search needs no lock here, since only the allocating thread changes the lists,
            // but relinking does: another thread may be walking them in a query.
            Mutex::AutoLock lock(m_Lock);
            Unlink(pool);
            pool->next = list->next;
            pool->prev = list;
            list->next->prev = pool;
            list->next = pool;
            return p;
        }
    }

    size_t poolSize = m_BlockSize;
    char* memory = nullptr;
    for (;;)
    {
        memory = static_cast<char*>(SystemAlignedAlloc(poolSize, 16));
        // Halves the pool while the system refuses, but keeps it above twice the request. With
        // 1024 KB blocks and a 100 KB request it tries 1024, 512 and 256 KB, then gives up because
        // 128 is not above 200.
        if (memory != nullptr || poolSize / 2 <= 2 * size)
            break;
        poolSize /= 2;
    }
    if (memory == nullptr)
        return nullptr;
    tlsf::Control* control = tlsf::Create(memory + kNodeSpace, poolSize - kNodeSpace);
    if (control == nullptr)
    {
        SystemAlignedFree(memory, poolSize);
        return nullptr;
    }
    m_TotalReservedBytes += poolSize;
    PoolNode* node = reinterpret_cast<PoolNode*>(memory);
    *node = PoolNode{list, list->next, control, memory, poolSize, 0, 0};
    {
        // The node is filled in before it is linked, so a query on another thread never meets a
        // half-written pool.
        Mutex::AutoLock lock(m_Lock);
        list->next->prev = node;
        list->next = node;
    }
    void* p = tlsf::AllocateAligned(control, rounded, alignment);
    if (p)
        ++node->liveCount;
    return p;
}

// Gives the request its own system block, with the list node in front and a size word directly
// before the user pointer.
void* DynamicHeapAllocator::AllocateLarge(size_t size, size_t alignment)
{
    // [node][pad of 0xAA][pad word][size header][user block]
    size_t systemSize = sizeof(LargeNode) + size + alignment + kLargeHeader;
    char* system = nullptr;
    for (int attempt = 1; attempt <= kLargeAttempts; ++attempt)
    {
        system = static_cast<char*>(SystemAlignedAlloc(systemSize, 16));
        if (system)
            break;
        if (attempt < kLargeAttempts)
        {
            printf_console("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n", attempt,
                           static_cast<unsigned long long>(size));
            // The wait grows with each attempt (0.05, 0.1, 0.15, 0.2), giving other threads time
            // to release memory before the fifth and last try.
            Thread::Sleep(attempt * 0.05);
        }
        else
        {
            printf_console("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                           static_cast<unsigned long long>(size));
            return nullptr;
        }
    }

    char* area = system + sizeof(LargeNode);
    uintptr_t a = reinterpret_cast<uintptr_t>(area);
    // Chooses the pad so that the address after pad and header is aligned. If area is 40 past a
    // multiple of 64 and alignment is 64, the pad is 63 - 47 = 16, and 40 + 16 + 8 = 64. The pad
    // is at most alignment - 1, which systemSize allows for.
    size_t pad = alignment - 1 - ((a + kLargeHeader - 1) % alignment);
    memset(area, 0xAA, pad);
    char* user = area + pad + kLargeHeader;
    // The low bit tells whether there is a pad and the rest is the size: 1000 bytes with a pad
    // store 2001, and a shift right by one gives 1000 back.
    size_t header = size * 2 | (pad != 0 ? 1 : 0);
    memcpy(user - kLargeHeader, &header, kLargeHeader);
    // A shorter pad has no room for this word, which would then reach back into the node's space.
    if (pad >= sizeof(uint32_t))
    {
        uint32_t pad32 = static_cast<uint32_t>(pad);
        memcpy(user - kLargeHeader - sizeof(uint32_t), &pad32, sizeof(uint32_t));
    }

    LargeNode* node = reinterpret_cast<LargeNode*>(system);
    *node = LargeNode{nullptr, system, user, systemSize, size};
    {
        Mutex::AutoLock lock(m_Lock);
        node->next = m_LargeAllocations;
        m_LargeAllocations = node;
    }
    // Only the requested bytes count as reserved and the remainder is registered as overhead.
    // FreeLocked must subtract the same two amounts.
    m_TotalReservedBytes += size;
    RegisterAllocation(size, systemSize - size);
    // The size word between the two poisoned ranges stays readable, because GetPtrSize and
    // Reallocate load it.
    VELKA_POISON_MEMORY(area, (user - kLargeHeader) - area);
    VELKA_POISON_MEMORY(user + size, system + systemSize - (user + size));
    return user;
}

void* DynamicHeapAllocator::Allocate(size_t size, int alignmentIn)
{
    size_t alignment = static_cast<size_t>(alignmentIn);
    if (m_BucketAllocator && size <= m_BucketAllocator->GetMaxBucketSize() && alignment <= 16)
    {
        if (void* p = m_BucketAllocator->Allocate(size, alignmentIn))
            return p;
    }

    size_t rounded = RoundedSize(size, alignment);
    OptionalLock lock(m_Lock, m_UseLocking);
    if (rounded <= kKeptMaxSize && alignment <= 16)
    {
        // The pools' blocks are whole multiples of 16 bytes, at least 16.
        int cls = rounded <= 16 ? 0 : static_cast<int>((rounded - 1) / 16);
        // Only the exact class is tried: 100 bytes round to 112, class 6, whose blocks are 112
        // bytes. The pool's liveCount stays unchanged, as it already includes kept blocks.
        if (KeptBlock* k = m_Kept[cls])
        {
            m_Kept[cls] = k->next;
            --m_KeptCount[cls];
            --k->pool->keptCount;
            size_t blockSize = static_cast<size_t>(cls + 1) * 16; // kept per exact block size
            RegisterAllocation(blockSize, 0);
            VELKA_UNPOISON_MEMORY(k, blockSize);
            VELKA_POISON_MEMORY(reinterpret_cast<char*>(k) + size, blockSize - size);
            return k;
        }
    }
    if (void* p = AllocateFromPools(ListFor(rounded), size, rounded, alignment))
    {
        // Statistics use the real block size, not the request, because that is the only size known
        // again when the block is freed.
        size_t blockSize = tlsf::BlockSize(p);
        RegisterAllocation(blockSize, 0);
        VELKA_POISON_MEMORY(static_cast<char*>(p) + size, blockSize - size);
        return p;
    }
    return AllocateLarge(size, alignment);
}

// A pure address range test, so it also finds a pool for blocks already freed. The cost grows with
// the number of pools.
DynamicHeapAllocator::PoolNode* DynamicHeapAllocator::FindPool(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    for (const PoolNode* list : {&m_SmallPools, &m_LargePools})
        for (PoolNode* pool = list->next; pool != list; pool = pool->next)
            if (c >= pool->memory && c < pool->memory + pool->size)
                return pool;
    return nullptr;
}

// With use-locking the caller must hold m_Lock. Returns false, changing nothing, when p is in no
// pool and is not the start of a large block.
bool DynamicHeapAllocator::FreeLocked(void* p)
{
    if (PoolNode* pool = FindPool(p))
    {
        size_t blockSize = tlsf::BlockSize(p);
        RegisterDeallocation(blockSize, 0);
        // Keeps the block only if another one in the pool is still in use. With liveCount 5 and
        // keptCount 3, freeing one of the two used blocks may keep it. Freeing the last goes to
        // TLSF, leaving 4 live and 4 kept, so the kept ones are dropped and the pool is released.
        if (blockSize <= kKeptMaxSize && pool->liveCount - pool->keptCount > 1)
        {
            int cls = static_cast<int>(blockSize / 16) - 1;
            if (m_KeptCount[cls] < kKeptPerClass)
            {
                VELKA_UNPOISON_MEMORY(p, sizeof(KeptBlock)); // may have been slack of a tiny block
                KeptBlock* k = static_cast<KeptBlock*>(p);
                k->next = m_Kept[cls];
                k->pool = pool;
                m_Kept[cls] = k;
                ++m_KeptCount[cls];
                ++pool->keptCount;
                VELKA_POISON_MEMORY(static_cast<char*>(p) + sizeof(KeptBlock), blockSize - sizeof(KeptBlock));
                return true;
            }
        }
        tlsf::Free(pool->tlsf, p);
        --pool->liveCount;
        if (pool->keptCount != 0 && pool->liveCount == pool->keptCount)
            DropKeptBlocks(pool);
        if (pool->liveCount == 0)
        {
            {
                // Unlinking under the lock ensures that no query is still walking this node when
                // its memory goes back to the system.
                Mutex::AutoLock lock(m_Lock);
                Unlink(pool);
            }
            m_TotalReservedBytes -= pool->size;
            SystemAlignedFree(pool->memory, pool->size);
        }
        return true;
    }
    Mutex::AutoLock lock(m_Lock);
    LargeNode** link = &m_LargeAllocations;
    while (*link && (*link)->user != p)
        link = &(*link)->next;
    if (*link == nullptr)
        return false;
    LargeNode* n = *link;
    *link = n->next;
    m_TotalReservedBytes -= n->requested;
    RegisterDeallocation(n->requested, n->systemSize - n->requested);
    SystemAlignedFree(n->system, n->systemSize);
    return true;
}

// Gives the pool's kept blocks back to its TLSF instance.
void DynamicHeapAllocator::DropKeptBlocks(PoolNode* pool)
{
    for (int cls = 0; cls < kKeptClasses; ++cls)
    {
        KeptBlock** link = &m_Kept[cls];
        while (*link)
        {
            // Only this pool's blocks are taken out, and each is unlinked before TLSF gets its
            // memory back, since the link is stored in the block itself. Statistics stay
            // untouched: these blocks were registered as freed when they were kept.
            KeptBlock* k = *link;
            if (k->pool != pool)
            {
                link = &k->next;
                continue;
            }
            *link = k->next;
            --m_KeptCount[cls];
            --pool->keptCount;
            --pool->liveCount;
            tlsf::Free(pool->tlsf, k);
        }
    }
}

bool DynamicHeapAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    // The bucket is asked before the heap's lock is taken, so freeing a small block does not
    // contend for it.
    if (m_BucketAllocator && m_BucketAllocator->TryDeallocate(p))
        return true;
    OptionalLock lock(m_Lock, m_UseLocking);
    return FreeLocked(p);
}

void DynamicHeapAllocator::Deallocate(void* p) { TryDeallocate(p); }

bool DynamicHeapAllocator::Contains(const void* p) const
{
    if (m_BucketAllocator && m_BucketAllocator->Contains(p))
        return true;
    OptionalLock lock(m_Lock, NeedsQueryLock());
    if (FindPool(p) != nullptr)
        return true;
    // Anywhere inside a large block: allocators that carve their own headers
    // into a block from here (the temp-job overflow) ask with inner pointers.
    const char* c = static_cast<const char*>(p);
    for (LargeNode* n = m_LargeAllocations; n; n = n->next)
        if (c >= static_cast<const char*>(n->user) && c < static_cast<const char*>(n->user) + n->requested)
            return true;
    return false;
}

// Expects the start of a block owned by this heap. A pool block reports its full block size, which
// may exceed the request, while a large block reports exactly what was requested.
size_t DynamicHeapAllocator::GetPtrSize(const void* p) const
{
    if (m_BucketAllocator && m_BucketAllocator->Contains(p))
        return m_BucketAllocator->GetPtrSize(p);
    OptionalLock lock(m_Lock, NeedsQueryLock());
    if (FindPool(p))
        return tlsf::BlockSize(p);
    size_t header;
    memcpy(&header, static_cast<const char*>(p) - kLargeHeader, kLargeHeader);
    return header >> 1;
}

void* DynamicHeapAllocator::Reallocate(void* p, size_t size, int alignmentIn)
{
    if (p == nullptr)
        return Allocate(size, alignmentIn);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    size_t alignment = static_cast<size_t>(alignmentIn);
    if (m_BucketAllocator && m_BucketAllocator->Contains(p))
        return m_BucketAllocator->ReallocateForOwner(*this, p, size, alignmentIn);

    size_t oldSize;
    {
        OptionalLock lock(m_Lock, m_UseLocking);
        PoolNode* pool = FindPool(p);
        if (pool)
        {
            oldSize = tlsf::BlockSize(p);
            // Resizing in place cannot move the block, so it is tried only if p already meets the
            // requested alignment. Large blocks always move.
            if ((reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0 &&
                tlsf::ReallocateInPlace(pool->tlsf, p, (size + alignment - 1) & ~(alignment - 1)))
            {
                size_t newSize = tlsf::BlockSize(p);
                RegisterDeallocation(oldSize, 0);
                RegisterAllocation(newSize, 0);
                VELKA_POISON_MEMORY(static_cast<char*>(p) + size, newSize - size);
                return p;
            }
        }
        else
        {
            size_t header;
            memcpy(&header, static_cast<char*>(p) - kLargeHeader, kLargeHeader);
            oldSize = header >> 1;
        }
    }
    // The lock is released by now, as Allocate and Deallocate take it themselves. If the
    // allocation fails, the old block stays valid and still belongs to the caller.
    void* q = Allocate(size, alignmentIn);
    if (q == nullptr)
        return nullptr;
    // Copies the smaller of the two sizes: growing a 112-byte block to 500 copies 112 bytes,
    // shrinking it to 40 copies 40.
    CopyBlockForMove(q, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return q;
}

bool DynamicHeapAllocator::CheckIntegrity()
{
    // Locks whatever the heap's mode, so the lists cannot change during the walk.
    OptionalLock lock(m_Lock, true);
    for (PoolNode* list : {&m_SmallPools, &m_LargePools})
    {
        for (PoolNode* pool = list->next; pool != list; pool = pool->next)
        {
            if (!tlsf::Check(pool->tlsf))
                return false;
            struct Count
            {
                int used;
            } count{0};
            tlsf::WalkPool(
                pool->tlsf, [](void*, size_t, bool used, void* u) { static_cast<Count*>(u)->used += used ? 1 : 0; }, &count);
            // Kept blocks are still in use as far as TLSF knows, so its used count must match
            // liveCount with them included.
            if (count.used != pool->liveCount)
                return false;
        }
    }
    return true;
}

int DynamicHeapAllocator::GetPoolCount(bool small) const
{
    Mutex::AutoLock lock(m_Lock);
    const PoolNode* list = small ? &m_SmallPools : &m_LargePools;
    int n = 0;
    for (PoolNode* pool = list->next; pool != list; pool = pool->next)
        ++n;
    return n;
}

size_t DynamicHeapAllocator::GetLargeAllocationCount() const
{
    Mutex::AutoLock lock(m_Lock);
    size_t n = 0;
    for (LargeNode* node = m_LargeAllocations; node; node = node->next)
        ++n;
    return n;
}
