#pragma once
// The lock of one controller playable's parameters: recursive for its
// owner, any thread may take it, lock and unlock on the same thread. Taken
// once per state-machine step and per parameter call, nearly always
// uncontended: then it costs one compare-exchange and one store, where a
// pthread mutex costs two library calls. A waiter spins briefly, then yields
// until the owner lets go (the holds are short: a step lets go while a
// behaviour's script runs).
#include <atomic>
#include <cstdint>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

class ParameterLock
{
public:
    static constexpr int kSpinCount = 200;

    ParameterLock() = default;
    ParameterLock(const ParameterLock&) = delete;
    ParameterLock& operator=(const ParameterLock&) = delete;

    void Lock()
    {
        const uintptr_t self = Self();
        if (m_Owner.load(std::memory_order_relaxed) == self)
        {
            ++m_Depth;
            return;
        }
        for (int spins = 0;; ++spins)
        {
            uintptr_t expected = 0;
            if (m_Owner.load(std::memory_order_relaxed) == 0 &&
                m_Owner.compare_exchange_weak(expected, self, std::memory_order_acquire, std::memory_order_relaxed))
                break;
            if (spins < kSpinCount)
                Pause();
            else
                std::this_thread::yield();
        }
        m_Depth = 1;
    }

    void Unlock()
    {
        if (--m_Depth == 0)
            m_Owner.store(0, std::memory_order_release);
    }

    class AutoLock
    {
    public:
        explicit AutoLock(ParameterLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
        ~AutoLock() { m_Lock.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        ParameterLock& m_Lock;
    };

private:
    // A thread's own address: unique among the living threads, never 0.
    static uintptr_t Self()
    {
        static thread_local const char marker = 0;
        return reinterpret_cast<uintptr_t>(&marker);
    }
    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }

    std::atomic<uintptr_t> m_Owner{0};
    // Only the owner reads or writes it.
    int m_Depth = 0;
};
