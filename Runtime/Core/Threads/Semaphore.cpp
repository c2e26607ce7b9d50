#include "Runtime/Core/Threads/Semaphore.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <immintrin.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

// The count itself is the futex word: a waiter sleeps only while it reads 0,
// and the kernel re-checks that under its own lock, so a Signal that lands
// between our check and the sleep is never lost.
namespace
{
static_assert(sizeof(std::atomic<int>) == sizeof(int));

int* FutexWord(std::atomic<int>& a) { return reinterpret_cast<int*>(&a); }

long FutexWait(std::atomic<int>& word, int expected, const timespec* relative)
{
    return syscall(SYS_futex, FutexWord(word), FUTEX_WAIT_PRIVATE, expected, relative, nullptr, 0);
}

void FutexWake(std::atomic<int>& word, int count) { syscall(SYS_futex, FutexWord(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0); }

// A signal often follows within a few hundred cycles (ping-pong between two
// threads); polling that long is far cheaper than a sleep and a wake-up.
constexpr int kSpinCount = 200;

int64_t MonotonicNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
}

bool Semaphore::SpinTake()
{
    for (int i = 0; i < kSpinCount; ++i)
    {
        if (TryTake())
            return true;
        _mm_pause();
    }
    return false;
}

bool Semaphore::TryTake()
{
    int count = m_Count.load(std::memory_order_relaxed);
    while (count > 0)
    {
        if (m_Count.compare_exchange_weak(count, count - 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void Semaphore::Signal(int signals)
{
    if (signals <= 0)
        return;
    int count = m_Count.load(std::memory_order_relaxed);
    int added = 0;
    do
    {
        if (count >= kMaxCount)
            return;
        added = std::min(signals, kMaxCount - count);
    } while (!m_Count.compare_exchange_weak(count, count + added, std::memory_order_seq_cst, std::memory_order_relaxed));
    if (m_Waiters.load(std::memory_order_seq_cst) > 0)
        FutexWake(m_Count, added);
}

void Semaphore::WaitForSignal()
{
    if (SpinTake())
        return;
    while (!TryTake())
    {
        m_Waiters.fetch_add(1, std::memory_order_seq_cst);
        long r = FutexWait(m_Count, 0, nullptr);
        int error = errno;
        m_Waiters.fetch_sub(1, std::memory_order_relaxed);
        if (r != 0 && error == EINTR)
            usleep(1000);
    }
}

bool Semaphore::WaitForSignal(int timeoutMs)
{
    if (TryTake() || (timeoutMs > 0 && SpinTake()))
        return true;
    const int64_t deadline = MonotonicNanoseconds() + static_cast<int64_t>(timeoutMs < 0 ? 0 : timeoutMs) * 1000000LL;
    while (!TryTake())
    {
        int64_t left = deadline - MonotonicNanoseconds();
        if (left <= 0)
            return false;
        timespec relative{static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
        m_Waiters.fetch_add(1, std::memory_order_seq_cst);
        FutexWait(m_Count, 0, &relative);
        m_Waiters.fetch_sub(1, std::memory_order_relaxed);
    }
    return true;
}

int Semaphore::GetCount() { return m_Count.load(std::memory_order_relaxed); }

void LightweightSemaphore::Signal(int signals)
{
    if (signals <= 0)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    int count = m_Count.load(std::memory_order_relaxed);
    int next = count;
    for (;;)
    {
        if (count >= m_Cap)
            return;
        // Wide: the room below a cap of INT_MAX overflows an int while waiters are counted.
        next = static_cast<int>(count + std::min<int64_t>(signals, int64_t(m_Cap) - count));
        if (m_Count.compare_exchange_weak(count, next, std::memory_order_acq_rel, std::memory_order_relaxed))
            break;
    }
    // Only the waiters blocked below zero need the inner semaphore.
    if (count < 0)
        m_Semaphore.Signal(std::min(next, 0) - count);
}

void LightweightSemaphore::WaitForSignal()
{
    int count = m_Count.load(std::memory_order_relaxed);
    for (;;)
    {
        if (count == kMinCount)
            return;
        if (m_Count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            break;
    }
    if (count - 1 < 0)
        m_Semaphore.WaitForSignal();
    std::atomic_thread_fence(std::memory_order_seq_cst);
}
