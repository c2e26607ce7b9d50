/*
 * Checks that both semaphores keep their count within the limit and that a signal releases as many
 * waiters as it should. To prove that a thread is really asleep before it is signalled, the
 * Semaphore tests publish its kernel thread id and poll its state, while the LightweightSemaphore
 * tests watch the count go negative. Polling has a time limit, and several tests send extra
 * signals after a failure so that the threads can still be joined.
 */
#include "Runtime/Core/Threads/Semaphore.h"
#include "TestSupport/ThreadState.h"
#include "TestSupport/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <vector>

TEST(SemaphoreCount, SignalsBeyondTheMaximumAreDropped)
{
    // One at a time, all at once, and a batch that crosses the maximum.
    for (const std::vector<int>& batches : {std::vector<int>(300, 1), std::vector<int>{300}, std::vector<int>{200, 0, -3, 100}})
    {
        // A new semaphore for each list, so its count starts at zero.
        Semaphore sem;
        for (int n : batches)
            sem.Signal(n);
        // The lists signal about 300 times in total, so kMaxCount has to stay below that for the
        // cap to be reached at all.
        EXPECT_EQ(sem.GetCount(), Semaphore::kMaxCount);
        // The reported count must also be real: exactly that many waits succeed without blocking,
        // and the next one fails.
        for (int i = 0; i < Semaphore::kMaxCount; ++i)
            ASSERT_TRUE(sem.WaitForSignal(0)) << i;
        EXPECT_FALSE(sem.WaitForSignal(0));
    }
    Semaphore sem;
    EXPECT_FALSE(sem.WaitForSignal(5)); // times out
}

TEST(SemaphoreCount, MaximumHoldsUnderConcurrentSignals)
{
    Semaphore sem;
    std::vector<std::thread> threads;
    // 1600 signals race for the last free places, so a check and an increment done as separate
    // steps could overshoot the maximum.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                sem.Signal();
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(sem.GetCount(), Semaphore::kMaxCount);
}

TEST(SemaphoreWait, BlockedWaitersAreWokenOnePerSignal)
{
    Semaphore sem;
    std::atomic<int> woken{0};
    // Zero means the thread has not reported yet; no running thread has that id.
    std::atomic<pid_t> ids[3] = {};
    std::vector<std::thread> waiters;
    for (int t = 0; t < 3; ++t)
        waiters.emplace_back([&, t] {
            ids[t] = CurrentThreadKernelId();
            sem.WaitForSignal();
            ++woken;
        });
    // Every waiter is asleep in the kernel before the first signal.
    bool allBlocked = true;
    for (std::atomic<pid_t>& id : ids)
    {
        // The id has to arrive first, or the next call would look up thread 0.
        allBlocked &= WaitUntil([&] { return id.load() != 0; });
        allBlocked &= WaitUntilThreadBlocksInFutex(id.load());
    }
    EXPECT_TRUE(allBlocked);
    EXPECT_EQ(woken.load(), 0);
    sem.Signal();
    EXPECT_TRUE(WaitUntil([&] { return woken.load() == 1; }));
    sem.Signal();
    sem.Signal();
    bool all = WaitUntil([&] { return woken.load() == 3; });
    for (int i = woken.load(); i < 3; ++i)
        sem.Signal(); // let a faulty run finish instead of hanging
    for (auto& t : waiters)
        t.join();
    EXPECT_TRUE(all);
    // Three signals met three waits, so nothing is left over.
    EXPECT_EQ(sem.GetCount(), 0);
}

namespace
{
// The signal handler is a plain function pointer and cannot capture a local, so the count lives
// here.
std::atomic<int> s_Interruptions{0};
}

TEST(SemaphoreWait, InterruptedWaitKeepsWaiting)
{
    static_assert(std::atomic<int>::is_always_lock_free, "counted from a signal handler");
    struct sigaction action = {}, saved = {};
    action.sa_handler = [](int) { s_Interruptions.fetch_add(1); };
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: the wait sees the interruption
    sigaction(SIGUSR1, &action, &saved);
    // Reset because the loop below compares the count with exact values, also when the test is
    // repeated in one process.
    s_Interruptions = 0;

    Semaphore sem;
    std::atomic<pid_t> id{0};
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        id = CurrentThreadKernelId();
        sem.WaitForSignal();
        returned = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return id.load() != 0; }));
    // Each interruption lands while the waiter sleeps in the kernel wait,
    // and the waiter goes back to sleep there instead of returning.
    constexpr int kInterruptions = 5;
    int delivered = 0;
    for (int i = 0; i < kInterruptions; ++i)
    {
        // Leaves the loop rather than the test, so the waiter is still signalled and joined below.
        if (!WaitUntilThreadBlocksInFutex(id.load()))
            break;
        pthread_kill(waiter.native_handle(), SIGUSR1);
        // The next signal waits until this one is handled, because pending signals of the same
        // kind are merged and one would go uncounted.
        if (!WaitUntil([&] { return s_Interruptions.load() == i + 1; }))
            break;
        ++delivered;
    }
    bool blockedAgain = WaitUntilThreadBlocksInFutex(id.load());
    EXPECT_EQ(delivered, kInterruptions);
    EXPECT_TRUE(blockedAgain);
    EXPECT_FALSE(returned) << "an interruption is not a signal";
    sem.Signal();
    EXPECT_TRUE(WaitUntil([&] { return returned.load(); }));
    waiter.join();
    sigaction(SIGUSR1, &saved, nullptr);
}

TEST(SemaphoreWait, TimedWaitReturnsOnSignalFromAnotherThread)
{
    Semaphore sem;
    // Taken here, since inside the lambda the call would give the signaller's own id.
    const pid_t self = CurrentThreadKernelId();
    std::atomic<bool> signalledWhileBlocked{false};
    std::thread signaller([&] {
        // The signal comes while the timed wait sleeps, not before it.
        signalledWhileBlocked = WaitUntilThreadBlocksInFutex(self);
        // Sent even if the block was not observed, so the wait below ends early and the flag
        // reports the failure.
        sem.Signal();
    });
    EXPECT_TRUE(sem.WaitForSignal(10000));
    signaller.join();
    EXPECT_TRUE(signalledWhileBlocked);
}

TEST(LightweightSemaphoreCount, CapHoldsAndFifthWaitBlocks)
{
    LightweightSemaphore sem(4);
    for (int i = 0; i < 10; ++i)
        sem.Signal();
    EXPECT_EQ(sem.GetCount(), 4);
    for (int i = 0; i < 4; ++i)
        sem.WaitForSignal();
    EXPECT_EQ(sem.GetCount(), 0);

    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        sem.WaitForSignal();
        passed = true;
    });
    // The waiter has registered itself (count −1) and is blocked.
    bool blocked = WaitUntil([&] { return sem.GetCount() == -1; });
    EXPECT_FALSE(passed);
    sem.Signal();
    EXPECT_TRUE(WaitUntil([&] { return passed.load(); }));
    waiter.join();
    EXPECT_TRUE(blocked);
    EXPECT_EQ(sem.GetCount(), 0);
}

TEST(LightweightSemaphoreWait, EverySignalReachesOneWaiter)
{
    // The producers may run ahead of the consumers, so the default limit must hold up to 40000
    // unclaimed signals; a lower one would drop some and leave consumers waiting.
    LightweightSemaphore sem;
    constexpr int kPerConsumer = 20000;
    std::atomic<int> consumed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kPerConsumer; ++i)
            {
                sem.WaitForSignal();
                ++consumed;
            }
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kPerConsumer; ++i)
                sem.Signal();
        });
    bool done = WaitUntil([&] { return consumed.load() == 2 * kPerConsumer; });
    while (consumed.load() < 2 * kPerConsumer) // a lost wake-up: release the rest
    {
        sem.Signal();
        std::this_thread::yield();
    }
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(sem.GetCount(), 0);
}

TEST(LightweightSemaphoreWait, OneSignalOfManyReleasesThatManyWaiters)
{
    LightweightSemaphore sem(4);
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int t = 0; t < 3; ++t)
        waiters.emplace_back([&] {
            sem.WaitForSignal();
            ++passed;
        });
    // All three must be registered first; otherwise a late thread could take a signal without
    // blocking.
    bool blocked = WaitUntil([&] { return sem.GetCount() == -3; });
    sem.Signal(2);
    bool two = WaitUntil([&] { return passed.load() == 2; });
    // −3 plus 2 leaves −1: one thread still waits.
    EXPECT_EQ(sem.GetCount(), -1);
    // The last waiter and the cap: what is left over stays counted up to it.
    sem.Signal(9);
    bool three = WaitUntil([&] { return passed.load() == 3; });
    for (auto& t : waiters)
        t.join();
    EXPECT_TRUE(blocked);
    EXPECT_TRUE(two);
    EXPECT_TRUE(three);
    EXPECT_EQ(sem.GetCount(), 4);
}
