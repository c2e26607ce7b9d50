#include "Runtime/Core/Threads/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

TEST(MutexLock, ReentrantForOwnerExclusiveForOthers)
{
    Mutex mutex;
    mutex.Lock();
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());

    bool otherGotIt = true;
    std::thread([&] { otherGotIt = mutex.TryLock(); }).join();
    EXPECT_FALSE(otherGotIt);

    mutex.Unlock();
    mutex.Unlock();
    std::thread([&] { otherGotIt = mutex.TryLock(); }).join();
    EXPECT_FALSE(otherGotIt) << "still held once";

    mutex.Unlock();
    std::thread([&] {
        otherGotIt = mutex.TryLock();
        if (otherGotIt)
            mutex.Unlock();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(MutexLock, ExcludesConcurrentIncrements)
{
    // All threads start together and each holds the lock across a read, a
    // pause and a write of plain variables, so a lock that lets two in at
    // once loses increments and is seen inside by another holder.
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    Mutex mutex;
    volatile long counter = 0;
    volatile bool inside = false;
    int overlaps = 0;
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < kRounds; ++i)
            {
                Mutex::AutoLock lock(mutex);
                if (inside)
                    ++overlaps;
                inside = true;
                const long seen = counter;
                for (int pause = 0; pause < 20; ++pause)
                    std::atomic_signal_fence(std::memory_order_seq_cst); // kept by the compiler
                counter = seen + 1;
                inside = false;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, long(kThreads) * kRounds);
    EXPECT_EQ(overlaps, 0);
}
