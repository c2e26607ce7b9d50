/*
 * Sends small requests to the bucket allocator and others to a heap chosen by thread: the main
 * heap on the main thread, a private worker heap where those are enabled, otherwise the shared
 * thread heap. A free goes back to the heap that holds the block, whichever thread makes it.
 * Main-heap blocks freed elsewhere wait in a queue that the main thread empties, and worker-heap
 * blocks freed elsewhere go onto that heap's atomic stack, which its owner drains at a later heap
 * allocation. Worker heaps outlive their threads and can be taken over by later ones.
 */
#include "Runtime/Core/Allocator/DualThreadAllocator.h"

#include "Runtime/Core/Allocator/AllocatorPoison.h"
#include "Runtime/Core/Allocator/AllocatorThread.h"
#include "Runtime/Core/Allocator/BucketAllocator.h"
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/SmallBlockAllocator.h"
#include "Runtime/Core/Allocator/SystemAlloc.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

#include <atomic>
#include <new>

// Queue of main-heap blocks freed on other threads. The array lives in the thread heap because Add
// runs off the main thread.
class DelayedPointerDeletionManager
{
public:
    DelayedPointerDeletionManager(DynamicHeapAllocator* mainHeap, DynamicHeapAllocator* threadHeap)
        : m_MainAllocator(mainHeap), m_ThreadAllocator(threadHeap)
    {
    }

    bool HasPending() const { return m_HasPending.load(std::memory_order_acquire); }

    void Add(void* p)
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_Count == m_Capacity)
        {
            size_t capacity = m_Capacity * 2 > 128 ? m_Capacity * 2 : 128;
            void** grown = static_cast<void**>(m_ThreadAllocator->Reallocate(m_Pointers, capacity * sizeof(void*), 16));
            if (grown == nullptr)
                return; // the block stays allocated rather than being freed off-thread
            m_Pointers = grown;
            m_Capacity = capacity;
        }
        m_Pointers[m_Count++] = p;
        m_HasPending.store(true, std::memory_order_release);
    }

    void Flush()
    {
        Mutex::AutoLock lock(m_Mutex);
        m_HasPending.store(false, std::memory_order_release);
        for (size_t i = 0; i < m_Count; ++i)
            m_MainAllocator->Deallocate(m_Pointers[i]);
        m_Count = 0;
    }

    // Forgets queued pointers without freeing their blocks, so Flush has to run first.
    void FreeArray()
    {
        Mutex::AutoLock lock(m_Mutex);
        m_ThreadAllocator->Deallocate(m_Pointers);
        m_Pointers = nullptr;
        m_Count = 0;
        m_Capacity = 0;
    }

    size_t GetCount() const
    {
        Mutex::AutoLock lock(m_Mutex);
        return m_Count;
    }

private:
    void** m_Pointers = nullptr;
    size_t m_Count = 0;
    size_t m_Capacity = 0;
    std::atomic<bool> m_HasPending{false};
    DynamicHeapAllocator* m_MainAllocator;
    DynamicHeapAllocator* m_ThreadAllocator;
    mutable Mutex m_Mutex;
};

struct DualThreadAllocator::WorkerHeap
{
    WorkerHeap(size_t blockSize, size_t threshold, const char* name) : heap(blockSize, threshold, true, nullptr, name) {}

    // Frees what other threads queued here.
    void Drain()
    {
        AtomicNode* n = remote.PopAll();
        while (n)
        {
            // The link lies inside the block, so it is read before the block is freed.
            AtomicNode* following = n->Next();
            heap.Deallocate(n);
            n = following;
        }
    }

    // A free from a thread that does not own the heap.
    void FreeRemote(void* p)
    {
        if (owned.load(std::memory_order_acquire))
        {
            remote.Push(static_cast<AtomicNode*>(p));
            // The owner may have given the heap up meanwhile: then nobody
            // else drains until the heap is taken over.
            if (owned.load(std::memory_order_acquire))
                return;
            Drain();
            return;
        }
        heap.Deallocate(p);
    }

    DynamicHeapAllocator heap;
    AtomicStack remote;
    std::atomic<bool> owned{true};
    WorkerHeap* next = nullptr;
};

namespace
{
// The calling thread's worker heap per dual allocator slot; constant-initialised.
thread_local DualThreadAllocator::WorkerHeap* t_WorkerHeaps[DualThreadAllocator::kMaxWorkerSlots] = {};

// Its destructor gives up a thread's worker heaps when the thread ends
// without a ThreadCleanup.
struct WorkerHeapRelease
{
    // Nothing reads the value; writing it makes the thread register this object's destructor.
    bool armed = false;
    ~WorkerHeapRelease()
    {
        for (DualThreadAllocator::WorkerHeap*& w : t_WorkerHeaps)
        {
            if (w == nullptr)
                continue;
            ReleaseWorkerHeap(w);
            // Cleared so that an allocation later in thread exit does not use a heap that another
            // thread may have taken over.
            w = nullptr;
        }
    }
    static void ReleaseWorkerHeap(DualThreadAllocator::WorkerHeap* w);
};
thread_local WorkerHeapRelease t_WorkerHeapRelease;

Mutex& WorkerHeapLock()
{
    alignas(Mutex) static char storage[sizeof(Mutex)];
    static Mutex* lock = new (storage) Mutex();
    return *lock;
}

Mutex& DelayedDeletionCreationLock()
{
    // Built on first use, never destroyed: frees may arrive during exit.
    alignas(Mutex) static char storage[sizeof(Mutex)];
    static Mutex* lock = new (storage) Mutex();
    return *lock;
}
}

// The base interface has no size limit to ask for, so the overloads below pass the bucket
// allocator's own. Without a bucket allocator the limit is 0.
DualThreadAllocator::DualThreadAllocator(const char* name, BaseAllocator* bucket, size_t maxBucketSize, DynamicHeapAllocator* mainHeap,
                                         DynamicHeapAllocator* threadHeap)
    : BaseAllocator(name)
    , m_BucketAllocator(bucket)
    , m_BucketMaxSize(bucket ? maxBucketSize : 0)
    , m_MainAllocator(mainHeap)
    , m_ThreadAllocator(threadHeap)
{
}

DualThreadAllocator::DualThreadAllocator(const char* name, BucketAllocator* bucket, DynamicHeapAllocator* mainHeap,
                                         DynamicHeapAllocator* threadHeap)
    : DualThreadAllocator(name, bucket, bucket ? bucket->GetMaxBucketSize() : 0, mainHeap, threadHeap)
{
}

DualThreadAllocator::DualThreadAllocator(const char* name, SmallBlockAllocator* bucket, DynamicHeapAllocator* mainHeap,
                                         DynamicHeapAllocator* threadHeap)
    : DualThreadAllocator(name, bucket, bucket ? bucket->GetMaxBucketSize() : 0, mainHeap, threadHeap)
{
}

void WorkerHeapRelease::ReleaseWorkerHeap(DualThreadAllocator::WorkerHeap* w)
{
    // Ownership is dropped before the drain. In the other order, a block pushed between the two
    // steps would find the heap still owned and then wait for the next thread to take the heap
    // over.
    w->owned.store(false, std::memory_order_release);
    w->Drain();
}

// Threads must have given up their worker heaps by now, since their thread-local pointers are not
// cleared here. The bucket allocator and the main and thread heaps are used but not destroyed.
DualThreadAllocator::~DualThreadAllocator()
{
    for (WorkerHeap* w = m_WorkerHeaps.load(); w;)
    {
        WorkerHeap* next = w->next;
        w->Drain();
        w->~WorkerHeap();
        SystemAlignedFree(w, sizeof(WorkerHeap));
        w = next;
    }
    if (m_DelayedDeletion)
    {
        m_DelayedDeletion->Flush();
        m_DelayedDeletion->FreeArray();
        m_DelayedDeletion->~DelayedPointerDeletionManager();
        free_alloc_internal(m_DelayedDeletion, kMemManager);
    }
}

DynamicHeapAllocator* DualThreadAllocator::HeapOfCaller() const
{
    if (AllocatorOnMainThread())
        return m_MainAllocator;
    WorkerHeap* w = CallerWorkerHeap();
    return w ? &w->heap : m_ThreadAllocator;
}

// The slot picks the thread-local entry, so two dual allocators must not share one: a thread would
// then allocate from the other's worker heap. A slot out of range leaves the settings as they
// were.
void DualThreadAllocator::EnableWorkerHeaps(int slot, size_t blockSize, size_t smallPoolThreshold)
{
    if (slot < 0 || slot >= kMaxWorkerSlots)
        return;
    m_WorkerBlockSize = blockSize;
    m_WorkerThreshold = smallPoolThreshold;
    m_WorkerSlot = slot;
}

DualThreadAllocator::WorkerHeap* DualThreadAllocator::CallerWorkerHeap() const
{
    return m_WorkerSlot >= 0 ? t_WorkerHeaps[m_WorkerSlot] : nullptr;
}

DynamicHeapAllocator* DualThreadAllocator::GetWorkerHeap() const
{
    WorkerHeap* w = CallerWorkerHeap();
    return w ? &w->heap : nullptr;
}

int DualThreadAllocator::GetWorkerHeapCount() const { return m_WorkerHeapCount.load(std::memory_order_relaxed); }

// Gives the calling thread a heap, preferring one that another thread has given up over building a
// new one. Returns null when the system has no memory, and Allocate then uses the shared thread
// heap.
__attribute__((noinline)) DualThreadAllocator::WorkerHeap* DualThreadAllocator::AcquireWorkerHeap()
{
    t_WorkerHeapRelease.armed = true; // registers the release at exit
    WorkerHeap* w = nullptr;
    {
        Mutex::AutoLock lock(WorkerHeapLock());
        for (WorkerHeap* h = m_WorkerHeaps.load(std::memory_order_acquire); h; h = h->next)
        {
            if (!h->owned.load(std::memory_order_acquire))
            {
                h->owned.store(true, std::memory_order_release);
                w = h;
                break;
            }
        }
        if (w == nullptr)
        {
            // From the system: the heap object must not come from this allocator.
            void* mem = SystemAlignedAlloc(sizeof(WorkerHeap), alignof(WorkerHeap));
            if (mem == nullptr)
                return nullptr;
            w = new (mem) WorkerHeap(m_WorkerBlockSize, m_WorkerThreshold, m_ThreadAllocator->GetName());
            w->next = m_WorkerHeaps.load(std::memory_order_relaxed);
            // The link is set before the heap is published, since FindWorkerHeap and the
            // statistics walk the list without the lock. Heaps are not unlinked before the
            // destructor, which keeps such a walk valid.
            m_WorkerHeaps.store(w, std::memory_order_release);
            m_WorkerHeapCount.fetch_add(1, std::memory_order_relaxed);
        }
    }
    // A heap taken over may still have blocks on its stack from frees made in between.
    w->Drain();
    t_WorkerHeaps[m_WorkerSlot] = w;
    return w;
}

DualThreadAllocator::WorkerHeap* DualThreadAllocator::FindWorkerHeap(const void* p) const
{
    for (WorkerHeap* w = m_WorkerHeaps.load(std::memory_order_acquire); w; w = w->next)
        if (w->heap.Contains(p))
            return w;
    return nullptr;
}

DynamicHeapAllocator* DualThreadAllocator::OwnerHeap(const void* p) const
{
    if (m_MainAllocator->Contains(p))
        return m_MainAllocator;
    if (m_ThreadAllocator->Contains(p))
        return m_ThreadAllocator;
    WorkerHeap* w = FindWorkerHeap(p);
    return w ? &w->heap : nullptr;
}

bool DualThreadAllocator::HasPendingDeletions() const
{
    DelayedPointerDeletionManager* d = __atomic_load_n(&m_DelayedDeletion, __ATOMIC_ACQUIRE);
    return d != nullptr && d->HasPending();
}

void* DualThreadAllocator::Allocate(size_t size, int alignment)
{
    if (m_BucketAllocator && size <= m_BucketMaxSize && alignment <= 16)
    {
        if (void* p = m_BucketAllocator->Allocate(size, alignment))
            return p;
    }
    if (AllocatorOnMainThread())
    {
        // Flushing first lets this allocation reuse the memory that other threads gave back.
        if (HasPendingDeletions())
            FlushDelayedDeletions();
        return m_MainAllocator->Allocate(size, alignment);
    }
    if (m_WorkerSlot >= 0)
    {
        WorkerHeap* w = t_WorkerHeaps[m_WorkerSlot];
        if (w == nullptr)
            w = AcquireWorkerHeap();
        if (w)
        {
            // Blocks freed by other threads stay allocated in this heap until they are drained, so
            // a worker that stops allocating holds on to them.
            if (!w->remote.IsEmpty())
                w->Drain();
            return w->heap.Allocate(size, alignment);
        }
    }
    return m_ThreadAllocator->Allocate(size, alignment);
}

void DualThreadAllocator::QueueForMainThread(void* p)
{
    // Double-checked creation: the release store publishes a fully built queue to the acquire
    // loads, and the second look under the lock keeps two threads from each building one.
    DelayedPointerDeletionManager* d = __atomic_load_n(&m_DelayedDeletion, __ATOMIC_ACQUIRE);
    if (d == nullptr)
    {
        Mutex::AutoLock lock(DelayedDeletionCreationLock());
        d = m_DelayedDeletion;
        if (d == nullptr)
        {
            void* mem = malloc_internal(sizeof(DelayedPointerDeletionManager), 16, kMemManager, kAllocateOptionNone, __FILE__, __LINE__);
            if (mem == nullptr)
                return;
            d = new (mem) DelayedPointerDeletionManager(m_MainAllocator, m_ThreadAllocator);
            __atomic_store_n(&m_DelayedDeletion, d, __ATOMIC_RELEASE);
        }
    }
    d->Add(p);
}

// Answers false only on the main thread, for a block that none of these allocators holds; other
// threads pass such a block to the memory manager and report true. Null counts as freed.
bool DualThreadAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    if (m_BucketAllocator && m_BucketAllocator->TryDeallocate(p))
        return true;
    if (AllocatorOnMainThread())
    {
        if (m_MainAllocator->TryDeallocate(p) || m_ThreadAllocator->TryDeallocate(p))
            return true;
        if (WorkerHeap* owner = FindWorkerHeap(p))
        {
            owner->FreeRemote(p);
            return true;
        }
        return false;
    }
    WorkerHeap* mine = CallerWorkerHeap();
    if (mine && mine->heap.TryDeallocate(p))
        return true;
    if (m_ThreadAllocator->TryDeallocate(p))
        return true;
    if (WorkerHeap* owner = FindWorkerHeap(p))
    {
        owner->FreeRemote(p);
        return true;
    }
    if (m_MainAllocator->Contains(p))
    {
        QueueForMainThread(p);
        return true;
    }
    // Not ours at all: queuing it would drop it on the main thread.
    GetMemoryManager().DeallocateWithOwner(p);
    return true;
}

void DualThreadAllocator::Deallocate(void* p) { TryDeallocate(p); }

bool DualThreadAllocator::Contains(const void* p) const
{
    if (m_BucketAllocator && m_BucketAllocator->Contains(p))
        return true;
    DynamicHeapAllocator* mine = HeapOfCaller();
    if (mine->Contains(p))
        return true;
    return OwnerHeap(p) != nullptr;
}

size_t DualThreadAllocator::GetPtrSize(const void* p) const
{
    if (m_BucketAllocator && m_BucketAllocator->Contains(p))
        return m_BucketAllocator->GetPtrSize(p);
    DynamicHeapAllocator* owner = OwnerHeap(p);
    return (owner ? owner : m_ThreadAllocator)->GetPtrSize(p);
}

// Resizes through the bucket allocator or the caller's own heap where the block lies there; a
// block of another heap moves to the caller's heap. When the new block cannot be had, the old one
// is kept.
void* DualThreadAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(p);
        return nullptr;
    }
    if (m_BucketAllocator && m_BucketAllocator->Contains(p))
    {
        // In place while it fits a small block, else moved to the heaps.
        if (size <= m_BucketMaxSize && alignment <= 16)
            if (void* q = m_BucketAllocator->Reallocate(p, size, alignment))
                return q;
        void* q = Allocate(size, alignment);
        if (q == nullptr)
            return nullptr;
        // The old size is that of the full small block. Growing a 64-byte block to 1000 bytes
        // copies 64, while moving it to 20 bytes for an alignment of 32 copies 20.
        size_t old = m_BucketAllocator->GetPtrSize(p);
        CopyBlockForMove(q, p, old < size ? old : size);
        m_BucketAllocator->Deallocate(p);
        return q;
    }
    // HeapOfCaller does not create a worker heap, so it is made here; otherwise a worker whose
    // first call is a reallocation would get its block from the shared heap.
    if (!AllocatorOnMainThread() && m_WorkerSlot >= 0 && t_WorkerHeaps[m_WorkerSlot] == nullptr)
        AcquireWorkerHeap();
    DynamicHeapAllocator* mine = HeapOfCaller();
    if (mine->Contains(p))
        return mine->Reallocate(p, size, alignment);
    // For instance, a worker that resizes a main-heap block gets a copy in its own heap, and
    // Deallocate queues the old block for the main thread.
    DynamicHeapAllocator* other = OwnerHeap(p);
    size_t old = other ? other->GetPtrSize(p) : 0;
    void* q = mine->Allocate(size, alignment);
    if (q == nullptr)
        return nullptr;
    CopyBlockForMove(q, p, old < size ? old : size);
    Deallocate(p);
    return q;
}

// To be called on the main thread, as the queued blocks are freed straight into the main heap.
void DualThreadAllocator::FlushDelayedDeletions()
{
    if (DelayedPointerDeletionManager* d = __atomic_load_n(&m_DelayedDeletion, __ATOMIC_ACQUIRE))
        d->Flush();
}

size_t DualThreadAllocator::GetDelayedDeletionCount() const
{
    DelayedPointerDeletionManager* d = __atomic_load_n(&m_DelayedDeletion, __ATOMIC_ACQUIRE);
    return d ? d->GetCount() : 0;
}

bool DualThreadAllocator::CheckIntegrity()
{
    bool ok = m_ThreadAllocator->CheckIntegrity();
    // Each check stands before the && so that it runs even when an earlier one has failed. The
    // main heap is checked on its own thread only.
    if (WorkerHeap* w = CallerWorkerHeap())
        ok = w->heap.CheckIntegrity() && ok;
    if (AllocatorOnMainThread())
        ok = m_MainAllocator->CheckIntegrity() && ok;
    return ok;
}

// Leaves out the bucket allocator, and still counts blocks that wait in the queue or on a remote
// stack.
size_t DualThreadAllocator::GetAllocatedMemorySize() const
{
    size_t total = m_MainAllocator->GetAllocatedMemorySize() + m_ThreadAllocator->GetAllocatedMemorySize();
    for (WorkerHeap* w = m_WorkerHeaps.load(std::memory_order_acquire); w; w = w->next)
        total += w->heap.GetAllocatedMemorySize();
    return total;
}

size_t DualThreadAllocator::GetReservedMemorySize() const
{
    size_t total = m_MainAllocator->GetReservedMemorySize() + m_ThreadAllocator->GetReservedMemorySize();
    for (WorkerHeap* w = m_WorkerHeaps.load(std::memory_order_acquire); w; w = w->next)
        total += w->heap.GetReservedMemorySize();
    return total;
}

size_t DualThreadAllocator::GetBookKeepingMemorySize() const
{
    size_t total = m_MainAllocator->GetBookKeepingMemorySize() + m_ThreadAllocator->GetBookKeepingMemorySize();
    for (WorkerHeap* w = m_WorkerHeaps.load(std::memory_order_acquire); w; w = w->next)
        total += w->heap.GetBookKeepingMemorySize();
    return total;
}

// Without a queue nothing is done, even with cleanup set. With one, cleanup also removes the queue
// itself through ThreadCleanup when this runs on the main thread.
void DualThreadAllocator::FrameMaintenance(bool cleanup)
{
    if (m_DelayedDeletion == nullptr)
        return;
    m_DelayedDeletion->Flush();
    if (cleanup)
    {
        m_DelayedDeletion->FreeArray();
        ThreadCleanup();
    }
}

// On a worker thread the heap is given up with its live blocks intact, and the thread's next heap
// allocation acquires one again. On the main thread the queue is emptied and destroyed; a later
// free of a main-heap block from another thread builds a new one.
void DualThreadAllocator::ThreadCleanup()
{
    if (!AllocatorOnMainThread())
    {
        if (m_WorkerSlot >= 0 && t_WorkerHeaps[m_WorkerSlot])
        {
            WorkerHeapRelease::ReleaseWorkerHeap(t_WorkerHeaps[m_WorkerSlot]);
            t_WorkerHeaps[m_WorkerSlot] = nullptr;
        }
        return;
    }
    if (m_DelayedDeletion == nullptr)
        return;
    DelayedPointerDeletionManager* d = m_DelayedDeletion;
    d->Flush();
    d->FreeArray();
    m_DelayedDeletion = nullptr;
    d->~DelayedPointerDeletionManager();
    free_alloc_internal(d, kMemManager);
}
