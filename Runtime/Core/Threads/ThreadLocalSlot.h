#pragma once
// One pointer-sized value per thread, kept in a pthread key. The object is
// constant-initialised and the key made on first use, so a slot works from the
// first static initialiser onward and, after its own exit-time destructor, from
// later destructors too (on a fresh key). Any thread may call.
#include <atomic>
#include <cstdint>
#include <pthread.h>

class ThreadLocalSlot
{
public:
    constexpr ThreadLocalSlot() = default;
    ~ThreadLocalSlot()
    {
        unsigned k = m_Key.exchange(kNoKey, std::memory_order_acq_rel);
        if (k != kNoKey)
            pthread_key_delete(static_cast<pthread_key_t>(k));
    }
    ThreadLocalSlot(const ThreadLocalSlot&) = delete;
    ThreadLocalSlot& operator=(const ThreadLocalSlot&) = delete;

    void* GetValue() { return pthread_getspecific(Key()); }
    void SetValue(void* value) { pthread_setspecific(Key(), value); }
    intptr_t GetInt() { return reinterpret_cast<intptr_t>(GetValue()); }
    void SetInt(intptr_t value) { SetValue(reinterpret_cast<void*>(value)); }

private:
    static constexpr unsigned kNoKey = ~0u;
    static_assert(sizeof(pthread_key_t) <= sizeof(unsigned));

    pthread_key_t Key()
    {
        unsigned k = m_Key.load(std::memory_order_acquire);
        if (k != kNoKey)
            return static_cast<pthread_key_t>(k);
        pthread_key_t created;
        pthread_key_create(&created, nullptr);
        unsigned expected = kNoKey;
        if (m_Key.compare_exchange_strong(expected, static_cast<unsigned>(created), std::memory_order_acq_rel))
            return created;
        pthread_key_delete(created); // another thread won the race
        return static_cast<pthread_key_t>(expected);
    }

    std::atomic<unsigned> m_Key{kNoKey};
};
