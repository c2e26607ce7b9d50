#pragma once
// The registry under the small-block allocators' per-thread caches: binding
// the calling thread's cache to one allocator (a thread caches for one
// allocator of a kind; a retired cache is never bound again), the list of
// bound caches that the statistics walk, the flush at thread exit for
// threads that end without ThreadCleanup, and the detaching of every cache
// when the allocator goes.
//
// Cache: plain data with `owner` (a pointer, null while unbound), `prev` and
// `next` (Cache*) and `bool retired`, so that a constant-initialised
// thread-local instance needs no guard on the fast paths.
// Traits: `static Cache& Local()`, the calling thread's cache, and
// `static void Flush(Cache& c)`, which returns c's blocks to c's owner and
// calls the owner's registry Unbind(c).
//
// Threading: Bind, Unbind and Retire on the thread whose cache it is; the
// list is walked only under GetLock(). The allocator must outlive the threads
// that use it, or be destroyed only after they have stopped using it.
#include "Runtime/Core/Threads/Mutex.h"

#pragma GCC visibility push(hidden)
template<class Traits>
class ThreadCacheExitFlush
{
public:
    // Registers the calling thread's exit flush (its first call on a thread
    // registers the destructor below).
    static void Arm() { t_Guard.armed = true; }

private:
    struct Guard
    {
        bool armed = false;
        ~Guard()
        {
            auto& c = Traits::Local();
            if (c.owner)
                Traits::Flush(c);
            c.retired = true;
        }
    };
    static inline thread_local Guard t_Guard;
};

template<class Cache, class Traits>
class ThreadCacheRegistry
{
public:
    // Binds c, the calling thread's cache, to owner and lists it, running
    // onBind under the registry lock first; false when c is bound already or
    // retired.
    template<class Owner, class OnBind>
    bool Bind(Cache& c, Owner* owner, OnBind&& onBind)
    {
        if (c.owner != nullptr || c.retired)
            return false;
        // Before the lock: registering the exit flush may allocate.
        ThreadCacheExitFlush<Traits>::Arm();
        Mutex::AutoLock lock(m_Lock);
        onBind();
        c.owner = owner;
        c.prev = nullptr;
        c.next = m_Head;
        if (m_Head)
            m_Head->prev = &c;
        m_Head = &c;
        return true;
    }
    template<class Owner>
    bool Bind(Cache& c, Owner* owner)
    {
        return Bind(c, owner, [] {});
    }

    // Unlists c and clears its owner (after its blocks went back).
    void Unbind(Cache& c)
    {
        Mutex::AutoLock lock(m_Lock);
        if (c.prev)
            c.prev->next = c.next;
        else
            m_Head = c.next;
        if (c.next)
            c.next->prev = c.prev;
        c.owner = nullptr;
        c.prev = c.next = nullptr;
    }

    // ThreadCleanup of owner: flushes the calling thread's cache when it is
    // bound there; the thread then uses the shared lists only.
    void Retire(Cache& c, const void* owner)
    {
        if (c.owner != owner)
            return;
        Traits::Flush(c);
        c.retired = true;
    }

    // The allocator's destructor: every cache still bound (its thread never
    // flushed) is reset, its blocks going with the allocator's memory, and
    // left unbound.
    template<class Reset>
    void DetachAll(Reset&& reset)
    {
        Mutex::AutoLock lock(m_Lock);
        for (Cache* c = m_Head; c;)
        {
            Cache* next = c->next;
            reset(*c);
            c->owner = nullptr;
            c->prev = c->next = nullptr;
            c = next;
        }
        m_Head = nullptr;
    }

    // Calls f(const Cache&) for every bound cache; the caller holds GetLock().
    template<class F>
    void ForEachLocked(F&& f) const
    {
        for (const Cache* c = m_Head; c; c = c->next)
            f(*c);
    }

    Mutex& GetLock() const { return m_Lock; }

private:
    mutable Mutex m_Lock;
    Cache* m_Head = nullptr;
};
#pragma GCC visibility pop
