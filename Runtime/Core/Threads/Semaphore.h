#pragma once
// Platform semaphore (initial count 0, maximum 256) and the lightweight
// semaphore that enters the kernel only to block or to wake a blocked waiter.
// Both may be signalled and waited on from any thread; neither allocates.
#include <atomic>
#include <climits>

class Semaphore
{
public:
    static constexpr int kMaxCount = 256;

    Semaphore() = default;
    ~Semaphore() = default;
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Releases the semaphore count times (once by default), waking as many
    // sleepers in one call; signals that would exceed the maximum count are
    // dropped.
    void Signal(int count = 1);
    // Waits without time-out; an interrupted wait sleeps 1 ms and waits again.
    void WaitForSignal();
    // Waits at most timeoutMs (monotonic clock); true when signalled.
    bool WaitForSignal(int timeoutMs);
    int GetCount();

private:
    bool TryTake();
    bool SpinTake();

    std::atomic<int> m_Count{0};
    std::atomic<int> m_Waiters{0}; // threads inside the kernel wait, so Signal can skip the wake
};

class LightweightSemaphore
{
public:
    static constexpr int kMinCount = INT_MIN + 1; // 0x80000001: no more waiters fit

    explicit LightweightSemaphore(int cap = INT_MAX) : m_Count(0), m_Cap(cap) {}

    // Releases count times (capped), waking the blocked waiters it releases at once.
    void Signal(int count = 1);
    void WaitForSignal();
    int GetCount() const { return m_Count.load(std::memory_order_relaxed); }

private:
    std::atomic<int> m_Count; // negative: number of blocked waiters
    int m_Cap;
    Semaphore m_Semaphore;
};
