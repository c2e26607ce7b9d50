/*
 * Runs the Thread wrapper on real kernel threads and checks start, join, quit signal, name,
 * priority, ids and sleep conversion. Many tests share a Probe with the thread: ProbeBody stores
 * its id first, then the rest of what it sees, and stays alive until it is released, told to quit
 * or out of time. A non-zero idInside therefore shows only that the body has begun, and the name
 * and nice value are read after WaitForExit. A Probe and its Thread have to outlive the thread
 * that uses them.
 */
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/ThreadState.h"
#include "TestSupport/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Signal 0 makes the kernel do its checks without sending anything. Only ESRCH says that there is
// no such thread, so any other error counts as alive.
bool ThreadIdAlive(Thread::ThreadID id) { return syscall(SYS_tgkill, getpid(), id, 0) == 0 || errno != ESRCH; }

int CurrentNice()
{
    // -1 is a possible nice value as well as the error result, so errno has to be cleared for the
    // two to be told apart.
    errno = 0;
    // Linux keeps the nice value per thread, and PRIO_PROCESS accepts a thread id to address just
    // that one.
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// The starting values cannot pass for results: wasMainThread begins as true and nice as -100,
// outside the kernel's range of -20 to 19. name is a plain string, so it may be read only once the
// thread has been joined.
struct Probe
{
    // May be null, and then the body ends on release alone.
    Thread* self = nullptr;
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> sawQuit{false};
    std::atomic<Thread::ThreadID> idInside{0};
    std::atomic<bool> wasMainThread{true};
    std::atomic<int> nice{-100};
    std::string name;
};

// Waits (bounded) for release or quit; records what it saw.
void* ProbeBody(void* data)
{
    Probe* p = static_cast<Probe*>(data);
    p->idInside = Thread::GetCurrentThreadID();
    p->wasMainThread = Thread::CurrentThreadIsMainThread();
    p->nice = CurrentNice();
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    p->name = name;
    WaitUntil([&] { return p->release.load() || (p->self && p->self->IsQuitSignaled()); });
    // Asked again here because the wait can end through release, through quit or by its time
    // limit.
    p->sawQuit = p->self && p->self->IsQuitSignaled();
    // Stored last, so whoever sees it set can rely on sawQuit.
    p->finished = true;
    return nullptr;
}

}

TEST(ThreadLifecycle, RunGivesIdAndDataAndCanRunAgainAfterJoin)
{
    for (int round = 0; round < 2; ++round)
    {
        Probe probe;
        Thread thread;
        probe.self = &thread;
        EXPECT_FALSE(thread.IsRunning());
        thread.Run(&ProbeBody, &probe);
        EXPECT_TRUE(thread.IsRunning());
        ASSERT_NE(thread.GetThreadId(), 0u);
        EXPECT_NE(thread.GetThreadId(), Thread::GetCurrentThreadID());
        // The id is known to the Thread when Run returns, but the body may not have stored its own
        // yet.
        ASSERT_TRUE(WaitUntil([&] { return probe.idInside.load() != 0; }));
        EXPECT_EQ(probe.idInside.load(), thread.GetThreadId());
        probe.release = true;
        thread.WaitForExit();
        EXPECT_TRUE(probe.finished);
        EXPECT_FALSE(thread.IsRunning());
    }
}

TEST(ThreadLifecycle, WaitForExitSignalsQuitOnlyWhenAsked)
{
    {
        Probe probe;
        Thread thread;
        probe.self = &thread;
        thread.Run(&ProbeBody, &probe);
        // release stays false here, so it is the quit signal that lets the body end.
        thread.WaitForExit(true);
        EXPECT_TRUE(probe.finished);
        EXPECT_TRUE(probe.sawQuit);
    }
    {
        // Without quit the join waits until the body finishes on its own:
        // the body is released only once the join is asleep.
        Probe probe;
        Thread thread;
        probe.self = &thread;
        thread.Run(&ProbeBody, &probe);
        // Taken on the test's own thread, which is the one that will block in the join. Inside the
        // releaser it would name the wrong thread.
        const pid_t joiner = CurrentThreadKernelId();
        std::atomic<bool> releasedWhileJoining{false};
        std::thread releaser([&] {
            releasedWhileJoining = WaitUntilThreadBlocksInFutex(joiner);
            probe.release = true;
        });
        thread.WaitForExit(false);
        EXPECT_TRUE(probe.finished);
        EXPECT_FALSE(probe.sawQuit);
        EXPECT_FALSE(thread.IsQuitSignaled());
        releaser.join();
        // False would mean that the join was not seen asleep before the release, and then the test
        // would not have shown that it waits.
        EXPECT_TRUE(releasedWhileJoining);
    }
}

namespace
{
// Set by a thread-local's destructor, which runs when the thread's start
// routine has returned: everything the wrapper does (its exit hook too) has
// happened before a reader sees it. A detached thread cannot be joined; this
// is its join.
std::atomic<bool> s_DetachedThreadDone{false};
struct ThreadExitSignal
{
    // Pairs with the acquire load in the test, which makes the thread's earlier writes visible to
    // it.
    ~ThreadExitSignal() { s_DetachedThreadDone.store(true, std::memory_order_release); }
};

void* ProbeBodySignallingExit(void* data)
{
    // A thread-local inside a function is built, and its destructor registered, when the thread
    // first gets here, so this has to come before the body runs.
    static thread_local ThreadExitSignal signal;
    (void)&signal;
    return ProbeBody(data);
}
}

TEST(ThreadLifecycle, EarlySetRunningFalseMakesWaitForExitReturnWithoutWaiting)
{
    // The thread writes to its Thread after the body returns, which nothing
    // here waits for but its exit: keep both out of reused stack memory.
    static Probe probe;
    static Thread thread;
    probe.self = nullptr; // the body only stops on release
    // The objects are static and keep their values if the test is repeated in one process, so the
    // flags are set back before each run.
    probe.release = false;
    probe.finished = false;
    s_DetachedThreadDone = false;
    thread.Run(&ProbeBodySignallingExit, &probe);
    const Thread::ThreadID id = thread.GetThreadId();
    thread.ExternalEarlySetRunningFalse();
    thread.WaitForExit(false);
    EXPECT_FALSE(probe.finished); // it cannot finish before release
    probe.release = true;
    EXPECT_TRUE(WaitUntil([&] { return probe.finished.load(); }));
    // The wrapper still touches the Thread (and reads process-wide state)
    // after the body returns: the test ends only when the thread has.
    EXPECT_TRUE(WaitUntil([] { return s_DetachedThreadDone.load(std::memory_order_acquire); }));
    // The thread-local's destructor still runs on the living thread, so the test also waits until
    // the kernel no longer knows the id.
    EXPECT_TRUE(WaitUntil([&] { return !ThreadIdAlive(id); }));
}

TEST(ThreadLifecycle, JoiningItselfLogsAndReturns)
{
    struct SelfJoin
    {
        Thread thread;
        std::atomic<bool> returned{false};
    } self;
    std::vector<LogCapture::Entry> logged;
    LogCapture log;
    self.thread.SetName("SelfJoiner");
    self.thread.Run(
        [](void* data) -> void* {
            SelfJoin* s = static_cast<SelfJoin*>(data);
            s->thread.WaitForExit(false);
            s->returned = true;
            return nullptr;
        },
        &self);
    ASSERT_TRUE(WaitUntil([&] { return self.returned.load(); }));
    // The refused self-join did not use up the real one. It is made here, before self goes out of
    // scope.
    self.thread.WaitForExit();
    logged = log.Entries();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].type, LogType_Error);
    EXPECT_EQ(logged[0].text, "***Thread 'SelfJoiner' tried to join itself!***\n\n");
}

TEST(ThreadLifecycle, CreationFailureLeavesNothingToJoin)
{
    Probe probe;
    Thread thread;
    // More stack than the address space holds.
    thread.Run(&ProbeBody, &probe, size_t(1) << 50);
    // After a failed start the Thread has to look as if Run had not been called: WaitForExit
    // returns at once, and the id of 0 shows that the body did not run.
    EXPECT_FALSE(thread.IsRunning());
    thread.WaitForExit();
    EXPECT_EQ(probe.idInside.load(), 0u);
}

TEST(ThreadAttributes, NameIsCutTo15Bytes)
{
    // Linux keeps 15 bytes and a terminator: "BatchDeleteObjects" has 18 and loses "cts", while a
    // name of exactly 15 stays whole.
    const struct
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"VelkaWorker", "VelkaWorker"},
        {"BatchDeleteObjects", "BatchDeleteObje"},
        {"123456789012345", "123456789012345"},
    };
    for (const auto& c : cases)
    {
        Probe probe;
        Thread thread;
        probe.self = &thread;
        thread.SetName(c.name);
        thread.Run(&ProbeBody, &probe);
        ASSERT_TRUE(WaitUntil([&] { return probe.idInside.load() != 0; }));
        probe.release = true;
        thread.WaitForExit();
        EXPECT_EQ(probe.name, c.expected) << c.name;
    }
}

TEST(ThreadAttributes, PriorityAppliedAtStartAndWhileRunning)
{
    // A new thread inherits its creator's nice value, so this is what normal priority has to show.
    const int creatorNice = CurrentNice();
    {
        // Normal priority leaves the inherited nice value alone.
        Probe probe;
        Thread thread;
        probe.self = &thread;
        thread.SetPriority(kNormalPriority);
        thread.Run(&ProbeBody, &probe);
        ASSERT_TRUE(WaitUntil([&] { return probe.idInside.load() != 0; }));
        probe.release = true;
        thread.WaitForExit();
        EXPECT_EQ(probe.nice.load(), creatorNice);
    }
    {
        Probe probe;
        Thread thread;
        probe.self = &thread;
        thread.SetPriority(kLowPriority);
        EXPECT_EQ(thread.GetPriority(), kLowPriority);
        thread.Run(&ProbeBody, &probe);
        ASSERT_TRUE(WaitUntil([&] { return probe.idInside.load() != 0; }));
        probe.release = true;
        thread.WaitForExit();
        EXPECT_GE(probe.nice.load(), 10); // the lowest priority's nice value
    }
    {
        Probe probe;
        Thread thread;
        probe.self = &thread;
        thread.Run(&ProbeBody, &probe);
        thread.SetPriority(kBelowNormalPriority);
        errno = 0;
        // The kernel is asked from outside, because the body recorded its nice value only once and
        // perhaps before the change. The thread must still be there, hence the release afterwards.
        // A failed call gives -1, which the check rejects.
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread.GetThreadId()));
        probe.release = true;
        thread.WaitForExit();
        EXPECT_GE(nice, 5); // below normal
    }
}

TEST(ThreadAttributes, MainThreadIsOnlyTheRecordedOne)
{
    // The recorded id is shared by the whole process, so it is put back at the end for the tests
    // that follow.
    const Thread::ThreadID saved = Thread::mainThreadId;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
    EXPECT_TRUE(Thread::EqualsCurrentThreadID(Thread::mainThreadId));

    Probe probe;
    Thread thread;
    probe.self = &thread;
    thread.Run(&ProbeBody, &probe);
    ASSERT_TRUE(WaitUntil([&] { return probe.idInside.load() != 0; }));
    probe.release = true;
    thread.WaitForExit();
    EXPECT_FALSE(probe.wasMainThread);
    Thread::mainThreadId = saved;
}

TEST(ThreadAttributes, RunningTimeOfBusyThreadAndUnknownIds)
{
    std::atomic<bool> stop{false};
    std::atomic<Thread::ThreadID> id{0};
    std::thread busy([&] {
        id = Thread::GetCurrentThreadID();
        // volatile keeps the compiler from removing the loop that uses up processor time.
        volatile uint64_t x = 0;
        while (!stop)
            x = x + 1;
    });
    ASSERT_TRUE(WaitUntil([&] { return id.load() != 0; }));
    EXPECT_TRUE(WaitUntil([&] { return Thread::GetThreadRunningTime(id) > 0.0; }));
    // Read before stop is set, while the id still belongs to a living thread.
    const double t = Thread::GetThreadRunningTime(id);
    stop = true;
    busy.join();
    // Catches a wrong unit: counted in nanoseconds, 3600 would be passed after 4 microseconds.
    EXPECT_LT(t, 3600.0);
    EXPECT_EQ(Thread::GetThreadRunningTime(0), 0.0);
    // Far above 4194304, the highest thread id limit Linux allows, so it belongs to no thread.
    EXPECT_EQ(Thread::GetThreadRunningTime(0x3FFFFFF0u), 0.0);
}

TEST(ThreadSleep, SecondsTruncateToWholeMilliseconds)
{
    // The fraction is cut, not rounded: 0.0019 s is 1.9 ms and gives 1, 0.0005 s gives 0. Negative
    // values and NaN give 0 too; NaN needs its own handling, since converting it to an integer is
    // undefined.
    const struct
    {
        double seconds;
        long milliseconds;
    } cases[] = {
        {0.0005, 0}, {0.0, 0}, {-1.0, 0}, {NAN, 0}, {0.001, 1}, {0.0019, 1}, {0.25, 250}, {2.0, 2000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Thread::SleepMilliseconds(c.seconds), c.milliseconds) << c.seconds;
    Thread::Sleep(0.0005); // a yield: returns
}
