#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/Core/Tests/JobTestSupport.h"

#include <chrono>
#include <thread>
#include <vector>

namespace
{
void AddIndex(void* data, unsigned index) { static_cast<std::atomic<int>*>(data)->fetch_add(static_cast<int>(index) + 1); }

// Checks, when it runs, that the job before it has finished.
struct Ordered
{
    std::atomic<int> first{0};
    std::atomic<int> secondSawFirst{-1};
};
}

class JobFenceWorkers : public ::testing::TestWithParam<int>
{
};

INSTANTIATE_TEST_SUITE_P(Counts, JobFenceWorkers, ::testing::Values(0, 3));

TEST_P(JobFenceWorkers, ScheduleSyncsWhatTheFenceHeld)
{
    jobtest::QueueScope scope(GetParam());
    jobtest::Watchdog dog("fence");
    std::atomic<int> a{0}, b{0};
    JobFence fence;
    ScheduleJobWithFence(fence, &jobtest::Add, &a);
    EXPECT_FALSE(fence.IsEmpty());
    ScheduleJobForEachWithFence(fence, &AddIndex, &b, 4, nullptr);
    // The first job is complete once the second schedule returned.
    EXPECT_EQ(a.load(), 1);
    SyncFence(fence);
    EXPECT_EQ(b.load(), 1 + 2 + 3 + 4);
    EXPECT_TRUE(fence.IsEmpty());
    SyncFence(fence); // empty: nothing to do

    // A dependency given explicitly is honoured.
    Ordered o;
    JobFence f1, f2;
    ScheduleJobForEachWithFence(
        f1,
        [](void* d, unsigned) {
            for (int i = 0; i < 2000; ++i)
                __builtin_ia32_pause();
            static_cast<Ordered*>(d)->first.fetch_add(1);
        },
        &o, 8, nullptr);
    ScheduleJobDependsWithFence(
        f2,
        [](void* d) {
            Ordered* ordered = static_cast<Ordered*>(d);
            ordered->secondSawFirst.store(ordered->first.load());
        },
        &o, f1.id);
    SyncFence(f2);
    EXPECT_EQ(o.secondSawFirst.load(), 8);
    SyncFence(f1);
}

TEST_P(JobFenceWorkers, DifferentJobsEachRunWithTheirOwnData)
{
    jobtest::QueueScope scope(GetParam());
    jobtest::Watchdog dog("different jobs");
    std::atomic<int> counters[3] = {{0}, {0}, {0}};
    JobDescription jobs[3] = {{&jobtest::Add, &counters[0]}, {&jobtest::Add, &counters[1]}, {&jobtest::Add, &counters[2]}};
    JobFence fence;
    ScheduleDifferentJobsWithFence(fence, jobs, 3, kJobFlagNoDependency);
    JobGroupID held = fence.id;
    EXPECT_FALSE(held.IsNull());
    // Count 0 leaves the fence alone.
    ScheduleDifferentJobsWithFence(fence, jobs, 0);
    EXPECT_EQ(fence.id, held);
    SyncFence(fence);
    for (auto& c : counters)
        EXPECT_EQ(c.load(), 1);

    ScheduleDifferentJobsDependsWithFence(fence, jobs, 2, JobGroupID(), JobQueue::kHighJobPriority);
    SyncFence(fence);
    EXPECT_EQ(counters[0].load(), 2);
    EXPECT_EQ(counters[1].load(), 2);
    EXPECT_EQ(counters[2].load(), 1);
}

TEST_P(JobFenceWorkers, MainThreadFlagKeepsTheJobOnTheMainThread)
{
    jobtest::QueueScope scope(GetParam());
    jobtest::Watchdog dog("main-thread fence");
    struct Seen
    {
        std::atomic<int> ran{0};
        std::atomic<int> onMain{0};
    } seen;
    JobFence fence;
    ScheduleJobWithFence(
        fence,
        [](void* d) {
            Seen* s = static_cast<Seen*>(d);
            s->onMain.fetch_add(Thread::CurrentThreadIsMainThread() ? 1 : 0);
            s->ran.fetch_add(1);
        },
        &seen, static_cast<int>(JobQueue::kMainThreadPriority) | kJobFlagNoDependency);
    EXPECT_TRUE(GetJobQueue()->ExecuteOneJobOnMainThread());
    EXPECT_EQ(seen.ran.load(), 1);
    EXPECT_EQ(seen.onMain.load(), 1);
    SyncFence(fence);
}

TEST_P(JobFenceWorkers, CombinedFenceWaitsForEveryAddedGroup)
{
    jobtest::QueueScope scope(GetParam());
    jobtest::Watchdog dog("combined fence");
    std::atomic<int> sums[5] = {{0}, {0}, {0}, {0}, {0}};
    JobFence fence;
    ScheduleJobWithFence(fence, &jobtest::Add, &sums[0]);
    BeginCombinedFence(fence, 2);
    EXPECT_EQ(sums[0].load(), 1) << "Begin syncs the fence";
    // More groups than the capacity given.
    for (int i = 0; i < 5; ++i)
        AddJobForEachToCombinedFence(fence, &AddIndex, &sums[i], 10, JobGroupID(), nullptr);
    AddJobForEachToCombinedFence(fence, &AddIndex, &sums[0], 0, JobGroupID(), nullptr);
    EndCombinedFence(fence);
    EXPECT_FALSE(fence.id.IsNull());
    SyncFence(fence);
    EXPECT_EQ(sums[0].load(), 1 + 55);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(sums[i].load(), 55) << i;

    // A fence synced while its list is still open waits for the listed groups.
    std::atomic<int> open{0};
    BeginCombinedFence(fence, 1);
    AddJobForEachToCombinedFence(fence, &AddIndex, &open, 4, JobGroupID(), nullptr);
    SyncFence(fence);
    EXPECT_EQ(open.load(), 10);
    EXPECT_TRUE(fence.IsEmpty());
}

TEST_P(JobFenceWorkers, RunsVisitEveryIndexOnceRoundAfterRound)
{
    jobtest::QueueScope scope(GetParam());
    jobtest::Watchdog dog("runs");
    // No items, fewer items than runs, a few per run, many per run; the same
    // record scheduled again must start with no run taken.
    JobRuns runs;
    for (const int count : {0, 1, 5, 17, 1000, 5000})
        for (int round = 0; round < 3; ++round)
        {
            std::vector<std::atomic<int>> visits(static_cast<size_t>(count));
            JobFence fence;
            ScheduleJobForEachInRunsWithFence(
                fence, runs, [](void* d, unsigned index) { (*static_cast<std::vector<std::atomic<int>>*>(d))[index].fetch_add(1); },
                &visits, count);
            SyncFence(fence);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(visits[static_cast<size_t>(i)].load(), 1) << "count " << count << " round " << round << " index " << i;
        }
}

// A thread held up in the middle of its run (as one descheduled on a busy
// machine is) holds back only the indices it has taken: the others finish
// the rest of its run. Index 0 waits, up to a deadline, for every other.
TEST(JobRuns, ARunHeldUpByItsThreadIsFinishedByTheOthers)
{
    jobtest::QueueScope scope(3);
    jobtest::Watchdog dog("held run");
    constexpr int kCount = 64;
    struct Items
    {
        std::atomic<int> done{0};
        std::atomic<bool> sawAllOthers{false};
    } items;
    JobRuns runs;
    JobFence fence;
    ScheduleJobForEachInRunsWithFence(
        fence, runs,
        [](void* data, unsigned index) {
            Items& it = *static_cast<Items*>(data);
            if (index == 0)
            {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
                while (it.done.load() < kCount - 1 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
                it.sawAllOthers = it.done.load() == kCount - 1;
            }
            it.done.fetch_add(1);
        },
        &items, kCount);
    SyncFence(fence);
    EXPECT_TRUE(items.sawAllOthers.load());
    EXPECT_EQ(items.done.load(), kCount);
}
