#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/Jobs.h"

namespace director
{
namespace
{
constexpr int kPlayers = 200;
constexpr int kWorkers = 8;

// Counts its prepares; a native node, so its graph is prepared in jobs.
class CountingPlayable : public Playable
{
public:
    std::atomic<int> prepares{0};
    void PrepareFrame(FrameData&, Playable*) override { prepares.fetch_add(1, std::memory_order_relaxed); }
};

class SilentPlayer : public DirectorPlayerClient
{
public:
    void GetPhaseCallbacks(std::vector<PhaseCallback>&) override {}
};

struct Graph
{
    CountingPlayable root;
    CountingPlayable inputs[3];
};

class DirectorThreads : public ::testing::Test
{
protected:
    void SetUp() override { CreateJobQueue(kWorkers); }
    void TearDown() override { DestroyJobQueue(); }
};
} // namespace

TEST_F(DirectorThreads, TwoHundredPlayersAdvanceAndPrepareOnEightWorkers)
{
    std::vector<std::unique_ptr<Graph>> graphs;
    std::vector<DirectorPlayerState*> states;
    SilentPlayer player;
    for (int i = 0; i < kPlayers; ++i)
    {
        graphs.push_back(std::make_unique<Graph>());
        for (CountingPlayable& input : graphs.back()->inputs)
            ASSERT_TRUE(Playable::Connect(&input, &graphs.back()->root, -1, -1));
        DirectorPlayerState* state = new DirectorPlayerState();
        state->phase = i % 2 == 0 ? 2 : 0;
        state->Bind(&graphs.back()->root, &player, -1, nullptr);
        ASSERT_EQ(state->frame.threadSafe, 1);
        state->Start();
        states.push_back(state);
    }
    DirectorManager& manager = GetDirectorManager();
    ASSERT_EQ(manager.GetThreadablePhase(2).size(), size_t(kPlayers / 2));
    constexpr int kFrames = 20;
    const DirectorTimeSnapshot time{0.25, 0.5, 0.125, 1.0f};
    for (int frame = 0; frame < kFrames; ++frame)
    {
        manager.AdvanceUpdateTime(time);
        manager.AdvanceFixedTime(time);
        manager.RunPhase(0);
        manager.RunPhase(2);
    }
    for (int i = 0; i < kPlayers; ++i)
    {
        const DirectorPlayerState& state = *states[size_t(i)];
        EXPECT_EQ(state.frame.updateId, unsigned(kFrames));
        EXPECT_DOUBLE_EQ(state.frame.time.seconds, (i % 2 == 0 ? 0.25 : 0.125) * kFrames);
        // Once at binding, then once per frame, for the root and each input.
        EXPECT_EQ(graphs[size_t(i)]->root.prepares.load(), kFrames + 1);
        EXPECT_EQ(graphs[size_t(i)]->inputs[2].prepares.load(), kFrames + 1);
    }

    // Releases pushed from workers are drained by the next phase.
    JobFence fence;
    ScheduleJobForEachWithFence(
        fence, [](void* userData, unsigned index) { (*static_cast<std::vector<DirectorPlayerState*>*>(userData))[index]->Release(); },
        &states, kPlayers, nullptr);
    SyncFence(fence);
    EXPECT_EQ(manager.GetUpdateTimeList().size() + manager.GetFixedTimeList().size(), size_t(kPlayers));
    manager.RunPhase(2);
    EXPECT_TRUE(manager.GetUpdateTimeList().empty());
    EXPECT_TRUE(manager.GetFixedTimeList().empty());
    EXPECT_TRUE(manager.GetThreadablePhase(0).empty());
}

TEST_F(DirectorThreads, PortRecordsAcquiredAndReleasedFromWorkers)
{
    PortRecordPool pool;
    struct Work
    {
        PortRecordPool* pool;
    } work{&pool};
    JobFence fence;
    ScheduleJobForEachWithFence(
        fence,
        [](void* userData, unsigned index) {
            PortRecordPool& p = *static_cast<Work*>(userData)->pool;
            for (int i = 0; i < 50; ++i)
            {
                PortRecord* record = p.Acquire(int(index % kPortSizeClassCount));
                record->inputs[record->inputCount++] = PlayableInput{1.0f, nullptr};
                p.Release(record);
            }
        },
        &work, 64, nullptr);
    SyncFence(fence);
    for (int c = 0; c < kPortSizeClassCount; ++c)
    {
        EXPECT_EQ(pool.GetInUseCount(c), 0);
        EXPECT_GE(pool.GetAllocatedCount(c), 1);
    }
    EXPECT_TRUE(pool.RanDry());
    const int before = pool.GetAllocatedCount(0);
    pool.Refill();
    // Class 0 has records on its stack, so the refill leaves it alone.
    EXPECT_EQ(pool.GetAllocatedCount(0), before);
    EXPECT_FALSE(pool.RanDry());
}
} // namespace director
