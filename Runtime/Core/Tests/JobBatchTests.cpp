/*
 * Checks how JobBatchDispatcher gathers scheduled jobs and when it hands them to the job queue: on
 * a full batch, on an explicit kick, on a wait for a fence, or on destruction. The tests with no
 * workers run jobs on the test thread, which makes the counts exact at every step. Those with
 * three workers check ordering, through a dependency and through a chain of groups reserved for
 * the main thread.
 */
#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/Core/Tests/JobTestSupport.h"

TEST(JobBatchDispatcher, BatchSizeFollowsWorkerCount)
{
    struct Case
    {
        int workers;
        int requested;
        int expected;
    };
    // The automatic size equals the worker count but never drops below 1, as the row with 0
    // workers shows. An explicit 5 stays 5 even with 3 workers, and kNoAutoKick is kept unchanged.
    const Case cases[] = {{0, JobBatchDispatcher::kBatchSizeWorkerCount, 1},
                          {3, JobBatchDispatcher::kBatchSizeWorkerCount, 3},
                          {3, 5, 5},
                          {3, JobBatchDispatcher::kNoAutoKick, JobBatchDispatcher::kNoAutoKick}};
    for (const Case& c : cases)
    {
        // Declared before the dispatcher so that it is destroyed after it: the dispatcher's
        // destructor may still kick jobs and needs the queue.
        jobtest::QueueScope scope(c.workers);
        JobBatchDispatcher dispatcher(0, c.requested);
        EXPECT_EQ(dispatcher.GetBatchSize(), c.expected) << c.workers << " workers, " << c.requested;
    }
}

TEST(JobBatchDispatcher, KicksWhenTheBatchIsFull)
{
    jobtest::QueueScope scope(0);
    JobQueue* queue = GetJobQueue();
    std::atomic<int> ran{0};
    // One fence per job, because scheduling onto a fence already in use would first wait for its
    // earlier job and upset the pending count.
    JobFence fences[3];
    JobBatchDispatcher dispatcher(0, 3);
    dispatcher.ScheduleJob(fences[0], &jobtest::Add, &ran);
    dispatcher.ScheduleJob(fences[1], &jobtest::Add, &ran);
    EXPECT_EQ(dispatcher.GetPendingJobCount(), 2);
    EXPECT_FALSE(queue->ExecuteOneJob()) << "nothing scheduled before the batch is full";
    EXPECT_FALSE(JobQueue::HasJobGroupCompleted(fences[0].id));
    dispatcher.ScheduleJob(fences[2], &jobtest::Add, &ran);
    EXPECT_EQ(dispatcher.GetPendingJobCount(), 0);
    // With no workers, nothing runs until this thread takes it. The loop ends when the queue
    // reports no job left.
    while (queue->ExecuteOneJob())
    {
    }
    EXPECT_EQ(ran.load(), 3);
    for (JobFence& f : fences)
        EXPECT_TRUE(JobQueue::HasJobGroupCompleted(f.id));
}

TEST(JobBatchDispatcher, UnkickedJobsRunWhenWaitedForAndExactlyOnce)
{
    jobtest::QueueScope scope(0);
    JobQueue* queue = GetJobQueue();
    std::atomic<int> ran{0};
    JobFence a, b;
    {
        JobBatchDispatcher dispatcher(kJobFlagNoDependency, JobBatchDispatcher::kNoAutoKick);
        // The fence is reused, so call n first completes job n - 1, although nothing was kicked by
        // hand. After ten calls nine jobs have run and the tenth is pending.
        for (int i = 0; i < 10; ++i)
            dispatcher.ScheduleJob(a, &jobtest::Add, &ran); // each call syncs the previous job
        EXPECT_EQ(ran.load(), 9);
        SyncFence(a);
        EXPECT_EQ(ran.load(), 10);
        dispatcher.ScheduleJob(b, &jobtest::Add, &ran);
        dispatcher.KickJobs();
        EXPECT_EQ(dispatcher.GetPendingJobCount(), 0);
        // Reusing b waits for its kicked job, making 11 runs. This last one makes 12.
        dispatcher.ScheduleJob(b, &jobtest::Add, &ran);
        // Left pending: the destructor kicks it.
    }
    while (queue->ExecuteOneJob())
    {
    }
    EXPECT_EQ(ran.load(), 12);
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(b.id));
}

TEST(JobBatchDispatcher, DependencyHoldsBackABatchedJob)
{
    jobtest::QueueScope scope(3);
    jobtest::Watchdog dog("batched dependency");
    // The initial -1 in seen tells a job that never ran from one that ran too early and saw 0.
    struct State
    {
        std::atomic<int> first{0};
        std::atomic<int> seen{-1};
    } s;
    JobFence dep;
    ScheduleJobForEachWithFence(
        dep,
        [](void* d, unsigned) {
            // Slows the six jobs down, so that a dependent job starting too soon would probably
            // read less than 6.
            for (int i = 0; i < 2000; ++i)
                __builtin_ia32_pause();
            static_cast<State*>(d)->first.fetch_add(1);
        },
        &s, 6, nullptr);
    JobFence f;
    {
        // The inner scope ends before the fence is waited on, so the dispatcher's destructor has
        // already kicked the job.
        JobBatchDispatcher dispatcher;
        dispatcher.ScheduleJob(
            f,
            [](void* d) {
                State* st = static_cast<State*>(d);
                st->seen.store(st->first.load());
            },
            &s, dep.id);
    }
    SyncFence(f);
    EXPECT_EQ(s.seen.load(), 6);
    // The six jobs hold a pointer to s, which lives on this stack, so they must be finished before
    // the test returns.
    SyncFence(dep);
}

TEST(JobBatchDispatcher, ChainOnTheMainThreadQueueRunsOneGroupPerCall)
{
    jobtest::QueueScope scope(3);
    JobQueue* queue = GetJobQueue();
    jobtest::Watchdog dog("main-thread chain");
    struct Seen
    {
        std::atomic<int> ran{0};
        std::atomic<int> offMain{0};
    } seen;
    // Captures nothing, so that it can serve as a plain job function; its state arrives through
    // the data pointer.
    JobFunc record = [](void* d) {
        Seen* s = static_cast<Seen*>(d);
        if (!Thread::CurrentThreadIsMainThread())
            s->offMain.fetch_add(1);
        s->ran.fetch_add(1);
    };
    JobGroup* first = queue->CreateJobBatch(record, &seen, JobGroupID(), nullptr);
    JobGroup* second = queue->CreateJobBatch(record, &seen, JobGroupID(), first);
    // The ids are taken before the groups are queued, since a group record can be recycled once
    // its jobs complete.
    JobGroupID firstId = JobQueue::GetGroupID(first);
    JobGroupID secondId = JobQueue::GetGroupID(second);
    queue->MainEnqueueAll(first, second);

    // Workers are idle and free, yet the chain waits for the main thread.
    std::atomic<int> other{0};
    // An ordinary job that finishes while the chain stays untouched.
    JobGroupID plain = queue->ScheduleJob(&jobtest::Add, &other, JobGroupID());
    queue->WaitForJobGroup(plain, false);
    EXPECT_EQ(seen.ran.load(), 0);

    EXPECT_TRUE(queue->ExecuteOneJobOnMainThread());
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(firstId));
    EXPECT_FALSE(JobQueue::HasJobGroupCompleted(secondId));
    // Waiting on the main thread runs the remaining group right here, which is why offMain stays
    // 0.
    queue->WaitForJobGroup(secondId, false);
    EXPECT_EQ(seen.ran.load(), 2);
    EXPECT_EQ(seen.offMain.load(), 0);
    EXPECT_FALSE(queue->ExecuteOneJobOnMainThread());
}
