// A waiter that sees the awaited group running and then takes a job off the
// job stack must take only a job of that use of the group. Group records are
// recycled: if the use completes in between, the record may already carry a
// later use whose jobs sit on the stack. Running such a job inside the wait
// can deadlock, because the later use may depend (through its chain) on a job
// the waiting thread itself holds. The pop window is widened deterministically
// with the queue's test hook; no worker threads take part.
#include "Runtime/Core/Tests/JobTestSupport.h"

#include <thread>

namespace
{
struct Gate
{
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
};

void WaitAtGate(void* data, unsigned)
{
    Gate* gate = static_cast<Gate*>(data);
    gate->entered.store(true);
    while (!gate->open.load())
        std::this_thread::yield();
}

struct Step
{
    std::atomic<int>* clock;
    std::atomic<int> at{-1};
    std::atomic<int> runs{0};
};

void RecordStep(void* data, unsigned)
{
    Step* step = static_cast<Step*>(data);
    step->at.store(step->clock->fetch_add(1));
    step->runs.fetch_add(1);
}

// What the hook does inside the window, the first time it is called: let the
// awaited use finish and be recycled, then schedule a later use, which takes
// the same record from the pool.
struct Window
{
    JobQueue* queue = nullptr;
    Gate* gate = nullptr;
    std::thread* runner = nullptr;
    Step* later = nullptr;
    JobGroupID awaited;
    JobGroupID laterId;
    int calls = 0;
};
Window* s_Window = nullptr;

// Lets a runner still held at the gate go when a case stops early.
struct RunnerGuard
{
    Gate& gate;
    std::thread& runner;
    ~RunnerGuard()
    {
        gate.open.store(true);
        if (runner.joinable())
            runner.join();
    }
};

void CompleteAwaitedAndReuseItsRecord(JobGroupID awaited)
{
    Window* w = s_Window;
    if (w == nullptr || !(awaited == w->awaited) || w->calls++ != 0)
        return;
    w->gate->open.store(true);
    w->runner->join();
    w->laterId = w->queue->ScheduleJobsForEach(&RecordStep, w->later, 1, nullptr, JobGroupID(), JobQueue::kHighJobPriority);
}
}

TEST(JobQueueHang, WaiterRunsNoJobOfALaterUseOfTheAwaitedRecord)
{
    enum Waiter
    {
        kDependentJob,
        kWaitForJobGroup
    };
    struct Case
    {
        Waiter waiter;
        const char* name;
    };
    const Case cases[] = {
        {kDependentJob, "a job resolving its dependency"},
        {kWaitForJobGroup, "WaitForJobGroup"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        jobtest::QueueScope scope(0);
        JobQueue* queue = GetJobQueue();
        jobtest::Watchdog dog("pop window", 30);

        std::atomic<int> clock{0};
        Step dependent{&clock};
        Step later{&clock};
        Gate gate;
        // The awaited use's only job is held, running, by another thread.
        JobGroupID awaited = queue->ScheduleJobsForEach(&WaitAtGate, &gate, 1, nullptr, JobGroupID(), JobQueue::kHighJobPriority);
        std::thread runner([queue] { queue->ExecuteOneJob(); });
        RunnerGuard guard{gate, runner};
        ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }));

        JobGroupID dependentId;
        if (c.waiter == kDependentJob)
            dependentId = queue->ScheduleJobsForEach(&RecordStep, &dependent, 1, nullptr, awaited, JobQueue::kHighJobPriority);

        Window window;
        window.queue = queue;
        window.gate = &gate;
        window.runner = &runner;
        window.later = &later;
        window.awaited = awaited;
        s_Window = &window;
        JobQueue::SetPopWindowHookForTests(&CompleteAwaitedAndReuseItsRecord);
        if (c.waiter == kDependentJob)
            EXPECT_TRUE(queue->ExecuteOneJob());
        else
            queue->WaitForJobGroup(awaited, false);
        JobQueue::SetPopWindowHookForTests(nullptr);
        s_Window = nullptr;

        ASSERT_EQ(window.calls, 1);
        ASSERT_FALSE(runner.joinable());
        // Otherwise the window held nothing to mistake.
        ASSERT_EQ(window.laterId.group, awaited.group);
        EXPECT_TRUE(JobQueue::HasJobGroupCompleted(awaited));
        EXPECT_FALSE(JobQueue::HasJobGroupCompleted(window.laterId));
        EXPECT_EQ(later.runs.load(), 0) << "the later use's job ran inside the wait";

        if (c.waiter == kDependentJob)
        {
            EXPECT_TRUE(JobQueue::HasJobGroupCompleted(dependentId));
            EXPECT_EQ(dependent.runs.load(), 1);
            EXPECT_EQ(dependent.at.load(), 0);
        }
        queue->WaitForJobGroup(window.laterId, false);
        EXPECT_EQ(later.runs.load(), 1);
        EXPECT_TRUE(JobQueue::HasJobGroupCompleted(window.laterId));
    }
}
