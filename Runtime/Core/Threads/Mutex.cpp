/*
 * Wraps a recursive pthread mutex whose Lock polls with trylock before it blocks.
 */
#include "Runtime/Core/Threads/Mutex.h"

#include <immintrin.h>

Mutex::Mutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &attr);
    // The initialised mutex no longer depends on the attribute object.
    pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex() { pthread_mutex_destroy(&m_Mutex); }

void Mutex::Lock()
{
    // Spin a little first: most critical sections are a few instructions long.
    for (int i = 0; i < kSpinCount; ++i)
    {
        if (pthread_mutex_trylock(&m_Mutex) == 0)
            return;
        _mm_pause();
    }
    pthread_mutex_lock(&m_Mutex);
}

void Mutex::Unlock() { pthread_mutex_unlock(&m_Mutex); }

// Also succeeds when the caller already owns the mutex; each success needs its own Unlock.
bool Mutex::TryLock() { return pthread_mutex_trylock(&m_Mutex) == 0; }
