#include "Runtime/Core/Threads/Semaphore.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

Semaphore::Semaphore()
{
    sem_init(&m_Semaphore, 0, 0);
}

Semaphore::~Semaphore()
{
    sem_destroy(&m_Semaphore);
}

void Semaphore::Signal()
{
    int value = 0;
    sem_getvalue(&m_Semaphore, &value);
    if (value >= kMaxCount)
        return;
    sem_post(&m_Semaphore);
}

void Semaphore::WaitForSignal()
{
    while (sem_wait(&m_Semaphore) != 0)
    {
        if (errno != EINTR)
            return;
        usleep(1000);
    }
}

bool Semaphore::WaitForSignal(int timeoutMs)
{
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;)
    {
        if (sem_timedwait(&m_Semaphore, &deadline) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

int Semaphore::GetCount()
{
    int value = 0;
    sem_getvalue(&m_Semaphore, &value);
    return value;
}

void LightweightSemaphore::Signal()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    int count = m_Count.load(std::memory_order_relaxed);
    for (;;)
    {
        if (count == m_Cap)
            return;
        if (m_Count.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            break;
    }
    if (count < 0)
        m_Semaphore.Signal();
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
