/*
 * Drives the job queue through scheduling, waiting, dependencies, priorities, shutdown and inline
 * runs, and judges it by what the jobs themselves record. A job gets a pointer to a record of
 * atomics, mostly on the test's stack, so the work has to be finished or the queue shut down
 * before that record leaves scope. Plain fields in the records are written before scheduling and
 * only read by jobs. Tests that depend on who runs a job either hold the workers first or use a
 * queue with no workers, where scheduled work stays put until the test's own thread runs it.
 */
#include "Runtime/Core/Tests/JobTestSupport.h"
#include "TestSupport/ThreadState.h"

#include <pthread.h>

#include <cstring>
#include <vector>

namespace
{
// Shared by the ten jobs of one group and its completion. ranBeforeCompletion starts at -1, so a
// completion that did not run differs from one that ran after zero jobs.
struct ForEachRecord
{
    // Has no initialiser, so the test stores 0 in each element before it schedules the group.
    std::atomic<int> calls[10];
    std::atomic<int> ran{0};
    std::atomic<int> completions{0};
    std::atomic<int> ranBeforeCompletion{-1};
};

void RecordIndex(void* data, unsigned index)
{
    ForEachRecord* r = static_cast<ForEachRecord*>(data);
    // An index past the array is not written, but still counts in ran: a stray index 10 would
    // raise ran to 11 and leave calls as it was.
    if (index < 10)
        r->calls[index].fetch_add(1);
    r->ran.fetch_add(1);
}

void RecordCompletion(void* data)
{
    ForEachRecord* r = static_cast<ForEachRecord*>(data);
    // Copies the count of finished jobs as the completion starts. A completion that came after
    // only nine jobs would leave 9 here.
    r->ranBeforeCompletion.store(r->ran.load());
    r->completions.fetch_add(1);
}

void Increment(void* data) { static_cast<std::atomic<int>*>(data)->fetch_add(1); }

// Counts jobs and, separately, those that ran on a thread other than expected. Set expected before
// scheduling, as jobs read it without synchronisation of their own.
struct ThreadRecord
{
    std::atomic<int> ran{0};
    std::atomic<int> offThread{0};
    Thread::ThreadID expected = 0;
};

void RecordThread(void* data, unsigned)
{
    ThreadRecord* r = static_cast<ThreadRecord*>(data);
    if (Thread::GetCurrentThreadID() != r->expected)
        r->offThread.fetch_add(1);
    r->ran.fetch_add(1);
}
}

// The parameter is the number of workers the queue is created with.
class JobQueueWorkers : public ::testing::TestWithParam<int>
{
};

// With 0 workers the waiting thread has to run the jobs itself; 16 gives more workers than the ten
// jobs of the first test.
INSTANTIATE_TEST_SUITE_P(Counts, JobQueueWorkers, ::testing::Values(0, 1, 3, 16));

TEST_P(JobQueueWorkers, ForEachRunsEveryIndexOnceAndCompletionAfterTheLast)
{
    jobtest::QueueScope scope(GetParam());
    JobQueue* queue = GetJobQueue();
    // Stops here if the queue did not get the requested workers, as the rest would then test
    // another configuration.
    ASSERT_EQ(queue->GetThreadCount(), static_cast<uint32_t>(GetParam()));
    jobtest::Watchdog dog("for-each");
    for (int round = 0; round < 50; ++round)
    {
        // A new record each round, on the stack: the wait below must cover all ten jobs and the
        // completion, or a late one would write into a dead or reused record.
        ForEachRecord r;
        for (auto& c : r.calls)
            c.store(0);
        JobGroupID id = queue->ScheduleJobsForEach(&RecordIndex, &r, 10, &RecordCompletion, JobGroupID());
        queue->WaitForJobGroup(id, false);
        EXPECT_TRUE(JobQueue::HasJobGroupCompleted(id));
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(r.calls[i].load(), 1) << "index " << i << " round " << round;
        ASSERT_EQ(r.completions.load(), 1);
        // Ten means that the last job had already counted itself when the completion began.
        ASSERT_EQ(r.ranBeforeCompletion.load(), 10);
    }
}

// With the workers held by the blocker, the waiting thread is the one left to run the 25 jobs, so
// a single job on another thread fails the test.
TEST_P(JobQueueWorkers, WaitingThreadRunsTheGroupWhileWorkersAreBusy)
{
    jobtest::QueueScope scope(GetParam());
    JobQueue* queue = GetJobQueue();
    jobtest::Watchdog dog("waiter runs jobs");
    jobtest::WorkerBlocker blocker(queue);
    // The jobs must not be scheduled before the workers are held, or a free worker could take some
    // of them and raise offThread.
    ASSERT_TRUE(blocker.AllStarted());

    ThreadRecord r;
    r.expected = Thread::GetCurrentThreadID();
    JobGroupID id = queue->ScheduleJobsForEach(&RecordThread, &r, 25, nullptr, JobGroupID());
    queue->WaitForJobGroup(id, false);
    EXPECT_EQ(r.ran.load(), 25);
    EXPECT_EQ(r.offThread.load(), 0);
    // The workers stay held until the counts have been checked.
    blocker.Release();
}

namespace
{
// Shared by two groups, the second depending on the first. firstCount is the number of first-stage
// jobs that second-stage jobs expect to find done.
struct DependencyRecord
{
    std::atomic<int> firstDone{0};
    std::atomic<int> violations{0};
    std::atomic<int> secondDone{0};
    std::atomic<int> firstOffThread{0};
    Thread::ThreadID waiter = 0;
    int firstCount = 0;
};

void FirstStage(void* data, unsigned)
{
    DependencyRecord* r = static_cast<DependencyRecord*>(data);
    // A waiter left at 0 switches this check off, so the first stage may then run on any thread.
    if (r->waiter != 0 && Thread::GetCurrentThreadID() != r->waiter)
        r->firstOffThread.fetch_add(1);
    // Widen the window in which a too-early second stage would show.
    for (int i = 0; i < 200; ++i)
        __builtin_ia32_pause();
    // Counted last, after the pause, so a second-stage job that starts while this one is still
    // busy reads too low a number.
    r->firstDone.fetch_add(1);
}

void SecondStage(void* data, unsigned)
{
    DependencyRecord* r = static_cast<DependencyRecord*>(data);
    // With firstCount 12, a second-stage job that reads 11 has started too early and is recorded
    // as a violation.
    if (r->firstDone.load() != r->firstCount)
        r->violations.fetch_add(1);
    r->secondDone.fetch_add(1);
}
}

TEST_P(JobQueueWorkers, DependentGroupStartsOnlyAfterItsDependencyCompleted)
{
    jobtest::QueueScope scope(GetParam());
    JobQueue* queue = GetJobQueue();
    jobtest::Watchdog dog("dependency order");
    for (int round = 0; round < 100; ++round)
    {
        DependencyRecord r;
        r.firstCount = 12;
        JobGroupID first = queue->ScheduleJobsForEach(&FirstStage, &r, 12, nullptr, JobGroupID());
        // Odd rounds give the dependent group high priority, which must not let it overtake the
        // group it depends on.
        JobGroupID second = queue->ScheduleJobsForEach(&SecondStage, &r, 6, nullptr, first,
                                                       round % 2 ? JobQueue::kHighJobPriority : JobQueue::kNormalJobPriority);
        // Only the second group is awaited. The first must be complete by then because of the
        // dependency, which is also what allows the record to go away at the end of the round.
        queue->WaitForJobGroup(second, false);
        ASSERT_EQ(r.secondDone.load(), 6);
        ASSERT_EQ(r.violations.load(), 0) << "round " << round;
        EXPECT_TRUE(JobQueue::HasJobGroupCompleted(first));
    }
}

// The workers are held and the test waits only for the second group, so the waiting thread has to
// run the five jobs of the first group before the three it asked for.
TEST_P(JobQueueWorkers, ThreadThatWouldRunADependentGroupRunsItsDependency)
{
    jobtest::QueueScope scope(GetParam());
    JobQueue* queue = GetJobQueue();
    jobtest::Watchdog dog("dependency on waiter");
    jobtest::WorkerBlocker blocker(queue);
    ASSERT_TRUE(blocker.AllStarted());

    DependencyRecord r;
    r.firstCount = 5;
    // Turns on the thread check in FirstStage, so a first-stage job run elsewhere is counted.
    r.waiter = Thread::GetCurrentThreadID();
    JobGroupID first = queue->ScheduleJobsForEach(&FirstStage, &r, 5, nullptr, JobGroupID());
    JobGroupID second = queue->ScheduleJobsForEach(&SecondStage, &r, 3, nullptr, first);
    queue->WaitForJobGroup(second, false);
    EXPECT_EQ(r.secondDone.load(), 3);
    EXPECT_EQ(r.violations.load(), 0);
    EXPECT_EQ(r.firstOffThread.load(), 0);
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(first));
    blocker.Release();
}

TEST_P(JobQueueWorkers, MainThreadGroupsRunOnlyOnTheMainThread)
{
    jobtest::QueueScope scope(GetParam());
    JobQueue* queue = GetJobQueue();
    jobtest::Watchdog dog("main-thread queue");

    // One record per group, so the test can tell which of the two has run after each call.
    ThreadRecord a, b;
    a.expected = b.expected = Thread::GetCurrentThreadID();
    JobGroupID ida = queue->ScheduleJobsForEach(&RecordThread, &a, 1, nullptr, JobGroupID(), JobQueue::kMainThreadPriority);
    JobGroupID idb = queue->ScheduleJobsForEach(&RecordThread, &b, 1, nullptr, JobGroupID(), JobQueue::kMainThreadPriority);

    // Other work goes through the workers and waiters meanwhile; none of it
    // may take the main-thread groups.
    std::atomic<int> other{0};
    JobGroupID plain = queue->ScheduleJobsForEach([](void* d, unsigned) { static_cast<std::atomic<int>*>(d)->fetch_add(1); }, &other, 40,
                                                  nullptr, JobGroupID());
    queue->WaitForJobGroup(plain, false);
    EXPECT_EQ(other.load(), 40);
    // Waiting for an ordinary group on the main thread must not pick up a main-thread group on the
    // way, even though this thread would be allowed to run it.
    EXPECT_EQ(a.ran.load(), 0);
    EXPECT_FALSE(JobQueue::HasJobGroupCompleted(ida));

    // One group per call, in order.
    EXPECT_TRUE(queue->ExecuteOneJobOnMainThread());
    EXPECT_EQ(a.ran.load(), 1);
    EXPECT_EQ(b.ran.load(), 0);
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(ida));

    // A waiter on another thread spins until the main thread runs the group.
    std::atomic<bool> waited{false};
    std::thread other_thread([&] {
        queue->WaitForJobGroup(idb, false);
        waited.store(true);
    });
    // The condition does work as well as test: each poll tries to run one main-thread group, and
    // polling ends once it has run one or the waiter has returned. The join follows because the
    // waiter may not have noticed the completion yet.
    EXPECT_TRUE(WaitUntil([&] { return waited.load() || queue->ExecuteOneJobOnMainThread(); }, 20));
    other_thread.join();
    EXPECT_EQ(b.ran.load(), 1);
    EXPECT_EQ(b.offThread.load(), 0);
    // False means the main-thread queue is empty, so the group run above was not left queued.
    EXPECT_FALSE(queue->ExecuteOneJobOnMainThread());

    // The main thread waiting for such a group runs it itself.
    ThreadRecord c;
    c.expected = Thread::GetCurrentThreadID();
    JobGroupID idc = queue->ScheduleJobsForEach(&RecordThread, &c, 3, nullptr, JobGroupID(), JobQueue::kMainThreadPriority);
    // No explicit ExecuteOneJobOnMainThread call is made here: the wait alone has to run all three
    // jobs.
    queue->WaitForJobGroup(idc, false);
    EXPECT_EQ(c.ran.load(), 3);
    EXPECT_EQ(c.offThread.load(), 0);
}

// None of the groups is waited for, so Shutdown has to finish them: 50 groups of 20 jobs make the
// 1000 expected, plus one main-thread job.
TEST_P(JobQueueWorkers, ShutdownFinishingWorkRunsEverythingLeftQueued)
{
    // Declared outside the inner block so that the counters outlive the queue whose jobs point at
    // them.
    std::atomic<int> ran{0};
    std::atomic<int> mainThreadRan{0};
    {
        jobtest::QueueScope scope(GetParam());
        JobQueue* queue = GetJobQueue();
        jobtest::Watchdog dog("shutdown drain");
        // Every third group, 17 of the 50, gets high priority, so both kinds of queued work are
        // left for the shutdown to finish.
        for (int i = 0; i < 50; ++i)
            queue->ScheduleJobsForEach([](void* d, unsigned) { static_cast<std::atomic<int>*>(d)->fetch_add(1); }, &ran, 20, nullptr,
                                       JobGroupID(), i % 3 == 0 ? JobQueue::kHighJobPriority : JobQueue::kNormalJobPriority);
        queue->ScheduleJob(&Increment, &mainThreadRan, JobGroupID(), JobQueue::kMainThreadPriority);
        queue->Shutdown(JobQueue::kShutdownWaitForAllJobs);
        EXPECT_EQ(ran.load(), 1000);
        EXPECT_EQ(mainThreadRan.load(), 1);
    }
}

TEST_P(JobQueueWorkers, ShutdownNowLeavesNoRecordBehindAndRunsMainThreadGroups)
{
    // Records still queued are freed (the leak checker of the sanitizer build
    // sees any left); main-thread groups still run.
    std::atomic<int> mainThreadRan{0};
    // Not checked at the end: how many of the 100 ordinary jobs run before an immediate shutdown
    // is left open.
    std::atomic<int> ran{0};
    {
        jobtest::QueueScope scope(GetParam());
        JobQueue* queue = GetJobQueue();
        jobtest::Watchdog dog("shutdown now");
        jobtest::WorkerBlocker blocker(queue);
        // The workers must be held before the groups are queued, so that records are still waiting
        // when shutdown begins.
        ASSERT_TRUE(blocker.AllStarted());
        for (int i = 0; i < 20; ++i)
            queue->ScheduleJobsForEach([](void* d, unsigned) { static_cast<std::atomic<int>*>(d)->fetch_add(1); }, &ran, 5, nullptr,
                                       JobGroupID(), i % 2 ? JobQueue::kHighJobPriority : JobQueue::kNormalJobPriority);
        queue->ScheduleJob(&Increment, &mainThreadRan, JobGroupID(), JobQueue::kMainThreadPriority);
        // The blockers end only once shutdown has set its mode: it has then
        // gone on to join the workers, asleep until they finish.
        const pid_t self = CurrentThreadKernelId();
        const uint32_t workers = queue->GetThreadCount();
        std::atomic<bool> shuttingDown{false};
        std::atomic<bool> unblockedDuringJoin{false};
        // Frees the workers only after this thread has gone to sleep inside Shutdown. Freed
        // sooner, they could drain the queued groups before the shutdown mode was set, and nothing
        // would be left to discard. With 0 workers there is no join to sleep in, so that step is
        // skipped.
        std::thread releaser([&] {
            WaitUntil([&] { return shuttingDown.load(); });
            if (workers > 0)
                unblockedDuringJoin = WaitUntilThreadBlocksInFutex(self);
            blocker.Unblock();
        });
        // Set before the call, because Shutdown waits for workers that only the releaser lets go.
        shuttingDown = true;
        queue->Shutdown(JobQueue::kShutdownImmediate);
        releaser.join();
        EXPECT_EQ(mainThreadRan.load(), 1);
        EXPECT_TRUE(workers == 0 || unblockedDuringJoin.load());
    }
}

// With no workers nothing runs until this thread waits, so the checks for an incomplete group
// right after scheduling cannot race.
TEST(JobQueue, RecycledGroupLeavesEarlierIdComplete)
{
    jobtest::QueueScope scope(0);
    JobQueue* queue = GetJobQueue();
    std::atomic<int> ran{0};
    JobGroupID first = queue->ScheduleJob(&Increment, &ran, JobGroupID());
    EXPECT_FALSE(JobQueue::HasJobGroupCompleted(first));
    queue->WaitForJobGroup(first, false);
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(first));

    JobGroupID second = queue->ScheduleJob(&Increment, &ran, JobGroupID());
    ASSERT_EQ(second.group, first.group) << "the pool hands back the last freed group";
    // An ID pairs a group with a tag. The group is reused here, so the changed tag is all that
    // keeps the first ID complete while the second is still pending.
    EXPECT_NE(second.tag, first.tag);
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(first));
    EXPECT_FALSE(JobQueue::HasJobGroupCompleted(second));
    queue->WaitForJobGroup(first, false); // stale: returns at once, runs nothing
    EXPECT_EQ(ran.load(), 1);
    queue->WaitForJobGroup(second, false);
    EXPECT_EQ(ran.load(), 2);

    // A default ID counts as complete; it is also what the tests pass for a group with no
    // dependency.
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(JobGroupID()));
    // The "any" ID is the opposite case: it does not count as complete, yet waiting for it returns
    // when there is no work left.
    EXPECT_FALSE(JobQueue::HasJobGroupCompleted(queue->GetAnyJobGroupID()));
    queue->WaitForJobGroup(queue->GetAnyJobGroupID(), false);
    // Zero jobs give a null ID. The null data pointer is harmless only because RecordIndex, which
    // dereferences it, is not called.
    EXPECT_TRUE(queue->ScheduleJobsForEach(&RecordIndex, nullptr, 0, nullptr, JobGroupID()).IsNull());
}

// Uses no workers, so each ExecuteOneJob call runs one job on this thread and the order can be
// read from the counters.
TEST(JobQueue, HighPriorityJobsRunBeforeQueuedGroups)
{
    jobtest::QueueScope scope(0);
    JobQueue* queue = GetJobQueue();
    std::atomic<int> normal{0}, high{0};
    JobGroupID n = queue->ScheduleJob(&Increment, &normal, JobGroupID());
    JobGroupID h = queue->ScheduleJob(&Increment, &high, JobGroupID(), JobQueue::kHighJobPriority);
    // Straight onto the stack: running, not pending.
    EXPECT_FALSE(JobQueue::HasJobGroupCompleted(h));
    // The first call must pick the high-priority job although the normal one was scheduled
    // earlier; the second runs the normal one and the third finds nothing.
    EXPECT_TRUE(queue->ExecuteOneJob());
    EXPECT_EQ(high.load(), 1);
    EXPECT_EQ(normal.load(), 0);
    EXPECT_TRUE(queue->ExecuteOneJob());
    EXPECT_EQ(normal.load(), 1);
    EXPECT_FALSE(queue->ExecuteOneJob());
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(n));
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(h));
}

TEST(JobQueue, SingleCoreWaitMovesAQueuedGroupOntoTheStack)
{
    jobtest::QueueScope scope(0);
    JobQueue* queue = GetJobQueue();
    std::atomic<int> a{0}, b{0};
    // Scheduled first, so this is the oldest queued group when the wait for the other one starts.
    JobGroupID ida = queue->ScheduleJobsForEach([](void* d, unsigned) { static_cast<std::atomic<int>*>(d)->fetch_add(1); }, &a, 3, nullptr,
                                                JobGroupID());
    JobGroupID idb = queue->ScheduleJob(&Increment, &b, JobGroupID());
    queue->WaitForJobGroup(idb, false);
    EXPECT_EQ(b.load(), 1);
    // The wait took the oldest queued group and put its jobs on the stack,
    // where a waiter finds them.
    EXPECT_EQ(a.load(), 0);
    EXPECT_FALSE(JobQueue::HasJobGroupCompleted(ida));
    // Finds the three jobs on the stack, where the previous wait left them, and runs them.
    queue->WaitForJobGroup(ida, false);
    EXPECT_EQ(a.load(), 3);
}

TEST(JobQueue, WorkersAreNamedAndAreNotTheMainThread)
{
    jobtest::QueueScope scope(3);
    JobQueue* queue = GetJobQueue();
    struct Seen
    {
        // Sixteen bytes, terminator included, is the Linux limit for a thread name.
        char name[16] = {};
        // Starts at -1, so a job that did not run cannot pass for one that ran off the main
        // thread.
        std::atomic<int> main{-1};
    } seen;
    JobGroupID id = queue->ScheduleJob(
        [](void* d) {
            Seen* s = static_cast<Seen*>(d);
            // Asked inside the job, as pthread_self must name the thread that runs it.
            pthread_getname_np(pthread_self(), s->name, sizeof(s->name));
            s->main.store(Thread::CurrentThreadIsMainThread() ? 1 : 0);
        },
        &seen, JobGroupID());
    // Not waited for: a worker has to run it.
    ASSERT_TRUE(WaitUntil([&] { return JobQueue::HasJobGroupCompleted(id); }, 20));
    EXPECT_STREQ(seen.name, "VelkaWorker");
    EXPECT_EQ(seen.main.load(), 0);
}

// The expected count is one less than the cores, not below 0 and at most 128: 8 cores give 7, 0
// cores give 0 and 400 cores give 128.
TEST(JobQueue, WorkerCountFollowsPhysicalCores)
{
    struct Case
    {
        int cores;
        uint32_t workers;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {8, 7}, {129, 128}, {400, 128}};
    for (const Case& c : cases)
        EXPECT_EQ(CalculateJobWorkerCount(c.cores), c.workers) << c.cores << " cores";

    // The upper limit also holds for a count passed directly: asking for 500 gives kMaxWorkers.
    jobtest::QueueScope scope(500);
    EXPECT_EQ(GetJobQueue()->GetThreadCount(), JobQueue::kMaxWorkers);
}

namespace
{
// One link of a dependency chain. previous points to the stage before it, or is null for the
// first, and expected is the sum that a finished stage holds.
struct StressStage
{
    std::atomic<int64_t> sum{0};
    std::atomic<int> violations{0};
    int64_t expected = 0;
    StressStage* previous = nullptr;
};

void StressAdd(void* data, unsigned index)
{
    StressStage* s = static_cast<StressStage*>(data);
    // Every job adds a positive number, so the earlier stage matches its expected sum only once
    // all its jobs have added theirs.
    if (s->previous && s->previous->sum.load() != s->previous->expected)
        s->violations.fetch_add(1);
    // Adds index + 1 so that index 0 counts too: a group of 9 sums to 45, and leaving out its
    // first job would give 44.
    s->sum.fetch_add(index + 1);
}
}

// Four threads schedule into the same queue at once, each building 150 chains of four stages with
// mixed sizes and priorities.
TEST_P(JobQueueWorkers, StressManySchedulersWithDependencyChains)
{
    jobtest::QueueScope scope(GetParam());
    JobQueue* queue = GetJobQueue();
    jobtest::Watchdog dog("stress", 100);
    const int kThreads = 4, kRounds = 150, kStages = 4;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
            {
                StressStage stages[kStages];
                JobGroupID previous;
                for (int s = 0; s < kStages; ++s)
                {
                    // Gives 1 to 9 jobs: round 7, stage 1, thread 0 leads to 8 % 9 = 8, so 9 jobs
                    // and an expected sum of 9 × 10 / 2 = 45.
                    unsigned count = 1 + static_cast<unsigned>((round + s + t) % 9);
                    stages[s].expected = static_cast<int64_t>(count) * (count + 1) / 2;
                    stages[s].previous = s ? &stages[s - 1] : nullptr;
                    int priority = (round + s) % 3 == 0 ? JobQueue::kHighJobPriority : JobQueue::kNormalJobPriority;
                    // The old ID goes in as the dependency and the new one replaces it, which
                    // links the stages. The first stage passes a null ID and can start at once.
                    previous = queue->ScheduleJobsForEach(&StressAdd, &stages[s], count, nullptr, previous, priority);
                }
                // Waiting for the last stage covers the earlier ones through the chain. The stages
                // array ends with the round, so no job may still be running after this.
                queue->WaitForJobGroup(previous, false);
                for (int s = 0; s < kStages; ++s)
                {
                    // Counted once per bad stage, so a round adds at most four. The total is
                    // checked after the threads have been joined.
                    if (stages[s].sum.load() != stages[s].expected || stages[s].violations.load() != 0)
                        failures.fetch_add(1);
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}

// The main thread waits only for the dependent group, so this wait has to run the main-thread
// group first; no worker may take it, even to unblock its own work.
TEST_P(JobQueueWorkers, DependencyOnAMainThreadGroupIsNeverRunElsewhere)
{
    jobtest::QueueScope scope(GetParam());
    JobQueue* queue = GetJobQueue();
    jobtest::Watchdog dog("main-thread dependency");
    // early counts dependent jobs that started before the main-thread job had run.
    struct After
    {
        ThreadRecord* mainGroup;
        std::atomic<int> ran{0};
        std::atomic<int> early{0};
    };
    for (int round = 0; round < 20; ++round)
    {
        ThreadRecord mainGroup;
        mainGroup.expected = Thread::GetCurrentThreadID();
        After after;
        after.mainGroup = &mainGroup;
        JobGroupID m = queue->ScheduleJobsForEach(&RecordThread, &mainGroup, 1, nullptr, JobGroupID(), JobQueue::kMainThreadPriority);
        JobGroupID dependent = queue->ScheduleJobsForEach(
            [](void* d, unsigned) {
                After* a = static_cast<After*>(d);
                if (a->mainGroup->ran.load() != 1)
                    a->early.fetch_add(1);
                a->ran.fetch_add(1);
            },
            &after, 4, nullptr, m);
        queue->WaitForJobGroup(dependent, true);
        ASSERT_EQ(mainGroup.ran.load(), 1);
        ASSERT_EQ(mainGroup.offThread.load(), 0) << "round " << round;
        ASSERT_EQ(after.ran.load(), 4);
        ASSERT_EQ(after.early.load(), 0);
    }
}

namespace
{
// Each job writes a value made from its index and notes its thread; with a
// gate, jobs hold until it opens (or time runs out, which is noted).
struct SizedRecord
{
    // One slot per index and no bounds check in SizedJob, so a group using this record can have at
    // most 16 jobs. Tests clear the slots first.
    std::atomic<uint64_t> values[16];
    std::atomic<int> ran{0};
    std::atomic<int> offScheduler{0};
    std::atomic<int> completions{0};
    // Open by default, so a test that does not use the gate has its jobs run straight through.
    std::atomic<bool> gateOpen{true};
    std::atomic<int> gateTimedOut{0};
    // Jobs hold until this many have run somewhere other than the scheduler.
    int needOffScheduler = 0;
    // Must be set before scheduling, as jobs compare their own thread with it.
    Thread::ThreadID scheduler = 0;
};

void SizedJob(void* data, unsigned index)
{
    SizedRecord* r = static_cast<SizedRecord*>(data);
    if (!WaitUntil([r] { return r->gateOpen.load(); }, 20))
        r->gateTimedOut.fetch_add(1);
    if (Thread::GetCurrentThreadID() != r->scheduler)
        r->offScheduler.fetch_add(1);
    // The job has already counted itself above. Were it to wait first, no job would raise the
    // count and all would sit here until the time limit.
    if (r->needOffScheduler > 0 && !WaitUntil([r] { return r->offScheduler.load() >= r->needOffScheduler; }, 20))
        r->gateTimedOut.fetch_add(1);
    // The added 7 keeps index 0 apart from a cleared slot: it stores 7, not 0.
    r->values[index].store(uint64_t(index) * 2654435761u + 7);
    r->ran.fetch_add(1);
}

void SizedCompletion(void* data) { static_cast<SizedRecord*>(data)->completions.fetch_add(1); }

// Does not open anything: it occupies its thread until the test sets the flag or the limit of 20
// runs out.
void OpenGate(void* data)
{
    WaitUntil([data] { return static_cast<std::atomic<bool>*>(data)->load(); }, 20);
}
} // namespace

// A group runs on the scheduling thread before ScheduleJobsForEach returns
// exactly when its estimate is known and below the limit, its dependency is
// complete and it is not a main-thread group; either way every index runs
// once and the completion once, with the same values.
TEST_P(JobQueueWorkers, SmallGroupsRunInlineByTheSizeRule)
{
    jobtest::QueueScope scope(GetParam());
    JobQueue* queue = GetJobQueue();
    jobtest::Watchdog dog("inline groups");
    // Half the limit is clearly below it. The row "at the limit" shows that the limit itself is no
    // longer small enough.
    constexpr uint32_t kSmall = JobQueue::kInlineWorkLimit / 2;
    const struct
    {
        const char* name;
        uint32_t work;
        int priority;
        bool dependencyRunning;
        bool dependencyDone;
        bool runsInline;
    } rows[] = {
        {"small", kSmall, JobQueue::kNormalJobPriority, false, false, true},
        {"small, high priority", kSmall, JobQueue::kHighJobPriority, false, false, true},
        {"small, its dependency complete", kSmall, JobQueue::kNormalJobPriority, false, true, true},
        {"small, its dependency still running", kSmall, JobQueue::kNormalJobPriority, true, false, false},
        {"small, a main-thread group", kSmall, JobQueue::kMainThreadPriority, false, false, false},
        {"at the limit", JobQueue::kInlineWorkLimit, JobQueue::kNormalJobPriority, false, false, false},
        {"unknown", JobQueue::kUnknownWork, JobQueue::kNormalJobPriority, false, false, false},
    };
    for (const auto& row : rows)
    {
        SizedRecord r;
        for (auto& v : r.values)
            v.store(0);
        r.scheduler = Thread::GetCurrentThreadID();
        // A group that may not run inline holds until the test has looked.
        r.gateOpen.store(row.runsInline);
        // Closed only in the row with a running dependency. In the row with a complete one it is
        // open, so OpenGate returns at once.
        std::atomic<bool> dependencyGate{!row.dependencyRunning};
        JobGroupID dependency;
        if (row.dependencyRunning || row.dependencyDone)
        {
            dependency = queue->ScheduleJob(&OpenGate, &dependencyGate, JobGroupID());
            // Finishes the dependency before the group is scheduled; otherwise this row would be
            // the same case as the running one.
            if (row.dependencyDone)
                queue->WaitForJobGroup(dependency, false);
        }
        // For an inline row the gate is already open, since the jobs run on this very thread and
        // it could not open the gate during the call.
        const JobGroupID id = queue->ScheduleJobsForEach(&SizedJob, &r, 16, row.work, &SizedCompletion, dependency, row.priority);
        if (row.runsInline)
        {
            EXPECT_TRUE(JobQueue::HasJobGroupCompleted(id)) << row.name;
            EXPECT_EQ(r.ran.load(), 16) << row.name;
            EXPECT_EQ(r.completions.load(), 1) << row.name;
            EXPECT_EQ(r.offScheduler.load(), 0) << row.name;
        }
        else
        {
            // Cannot race: the jobs hold at the closed gate, or behind the dependency, until the
            // stores below.
            EXPECT_FALSE(JobQueue::HasJobGroupCompleted(id)) << row.name;
            EXPECT_EQ(r.completions.load(), 0) << row.name;
        }
        // Both gates open before the wait, because this thread may take the held jobs itself and
        // would then sit in them until their time limit.
        r.gateOpen.store(true);
        dependencyGate.store(true);
        queue->WaitForJobGroup(id, true);
        EXPECT_TRUE(JobQueue::HasJobGroupCompleted(id)) << row.name;
        EXPECT_EQ(r.gateTimedOut.load(), 0) << row.name;
        EXPECT_EQ(r.ran.load(), 16) << row.name;
        EXPECT_EQ(r.completions.load(), 1) << row.name;
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(r.values[i].load(), uint64_t(i) * 2654435761u + 7) << row.name << " index " << i;
        // The dependency job reads dependencyGate, a local of this round, so it must have finished
        // before the round ends.
        if (!dependency.IsNull())
            queue->WaitForJobGroup(dependency, false);
    }
}

// A group estimated above the limit still goes to the workers: its jobs
// hold until two of them have run off the scheduling thread, which only
// workers can do. The values match those of the same group run inline.
TEST(JobQueue, LargeGroupsStillSpreadOverWorkers)
{
    jobtest::QueueScope scope(3);
    JobQueue* queue = GetJobQueue();
    jobtest::Watchdog dog("large groups spread");
    SizedRecord spread;
    SizedRecord inlined;
    for (SizedRecord* r : {&spread, &inlined})
    {
        for (auto& v : r->values)
            v.store(0);
        r->scheduler = Thread::GetCurrentThreadID();
    }
    // Two of the three workers must each take a job. This thread may take one while it waits, but
    // that job holds and does not count towards the two.
    spread.needOffScheduler = 2;
    const JobGroupID large =
        queue->ScheduleJobsForEach(&SizedJob, &spread, 16, JobQueue::kInlineWorkLimit * 4, &SizedCompletion, JobGroupID(), 0);
    queue->WaitForJobGroup(large, false);
    // An estimate of 1 is below the limit, so the group is complete on return and the check that
    // follows needs no wait.
    const JobGroupID small = queue->ScheduleJobsForEach(&SizedJob, &inlined, 16, 1, &SizedCompletion, JobGroupID(), 0);
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(small));
    EXPECT_EQ(spread.gateTimedOut.load(), 0);
    EXPECT_GE(spread.offScheduler.load(), 2);
    EXPECT_EQ(inlined.offScheduler.load(), 0);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(spread.values[i].load(), inlined.values[i].load()) << "index " << i;
    EXPECT_EQ(spread.completions.load(), 1);
    EXPECT_EQ(inlined.completions.load(), 1);
}

namespace
{
// Handshake with one running job: the job sets started, the test sets release.
struct HeldJob
{
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
};

void RunHeld(void* data)
{
    HeldJob* gate = static_cast<HeldJob*>(data);
    gate->started.store(true);
    WaitUntil([gate] { return gate->release.load(); }, 60);
}
}

// A thread waiting for a group whose jobs are all taken (or, having taken a
// dependent group, for its running dependency) sleeps in the kernel rather
// than keep taking the cores from the thread it waits for, and returns once
// that group completes.
TEST(JobQueue, WaiterWithNothingToTakeSleepsUntilTheGroupCompletes)
{
    for (bool throughDependency : {false, true})
    {
        SCOPED_TRACE(throughDependency ? "through a dependency" : "the group itself");
        jobtest::QueueScope scope(1);
        JobQueue* queue = GetJobQueue();
        jobtest::Watchdog dog("sleeping waiter");
        HeldJob gate;
        const JobGroupID running = queue->ScheduleJob(&RunHeld, &gate, JobGroupID());
        // The worker must own the job before the waiter starts, or the waiter could take it and
        // run it instead of sleeping.
        ASSERT_TRUE(WaitUntil([&] { return gate.started.load(); }));
        // The only worker is held, so the dependent group waits for the waiter.
        std::atomic<int> dependentRuns{0};
        // In the first pass this is the held group itself and dependentRuns stays 0; in the second
        // it is a new group behind the held one and runs once.
        const JobGroupID awaited = throughDependency ? queue->ScheduleJob(&jobtest::Add, &dependentRuns, running) : running;
        std::atomic<pid_t> waiterId{0};
        std::thread waiter([&] {
            // Published from inside the new thread, where its kernel ID can be read; 0 means that
            // it has not started yet.
            waiterId.store(CurrentThreadKernelId());
            queue->WaitForJobGroup(awaited, false);
        });
        EXPECT_TRUE(WaitUntil([&] { return waiterId.load() != 0; }));
        EXPECT_TRUE(WaitUntilThreadBlocksInFutex(waiterId.load()));
        EXPECT_FALSE(JobQueue::HasJobGroupCompleted(awaited));
        // Comes after the checks above, since the awaited group can complete as soon as the held
        // job ends, and before the join, which depends on it.
        gate.release.store(true);
        waiter.join();
        EXPECT_TRUE(JobQueue::HasJobGroupCompleted(awaited));
        EXPECT_EQ(dependentRuns.load(), throughDependency ? 1 : 0);
    }
}
