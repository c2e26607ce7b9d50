#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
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

// Not thread-safe as a node: its graph goes to the main-thread table. It
// notes whether a prepare ever ran on another thread than the main one.
class UnsafeCountingPlayable : public CountingPlayable
{
public:
    std::thread::id mainThread;
    std::atomic<bool> offMain{false};
    bool IsThreadSafe() const override { return false; }
    void PrepareFrame(FrameData& frame, Playable* parent) override
    {
        CountingPlayable::PrepareFrame(frame, parent);
        if (std::this_thread::get_id() != mainThread)
            offMain.store(true, std::memory_order_relaxed);
    }
};

// Vouches for its graph's walk or not; its graph changes are noted with the
// thread they arrive on and the frame's flag.
class VouchingPlayer : public DirectorPlayerClient
{
public:
    bool vouches = false;
    std::thread::id mainThread;
    int graphChanges = 0;
    bool changesOnMain = true;
    bool flagSet = true;
    void GetPhaseCallbacks(std::vector<PhaseCallback>&) override {}
    bool CanPrepareInJob(const Playable*) const override { return vouches; }
    // Prepares the graph itself: the phase must leave it out of its walk.
    bool itself = false;
    bool PreparesGraphItself(const Playable*) const override { return itself; }
    void OnGraphChanged(FrameData& frame, Playable*, int) override
    {
        ++graphChanges;
        changesOnMain &= std::this_thread::get_id() == mainThread;
        flagSet &= (frame.flags & kFrameTopologyChanged) != 0;
    }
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

// Main-thread graphs whose player vouches for the walk are prepared in the
// jobs; the others stay on the main thread. Graph changes of both reach the
// player on the main thread, once, with the frame flagged. Graphs whose
// player prepares them itself are not walked and their frame says so,
// unless another player shares the state.
TEST_F(DirectorThreads, VouchedMainThreadGraphsArePreparedInJobsAndTheirChangesComeOnTheMainThread)
{
    constexpr int kGraphs = 64;
    struct UnsafeGraph
    {
        UnsafeCountingPlayable root;
        CountingPlayable input;
        CountingPlayable spare;
        VouchingPlayer player;
        DirectorPlayerState* state = nullptr;
    };
    std::vector<std::unique_ptr<UnsafeGraph>> graphs;
    for (int i = 0; i < kGraphs; ++i)
    {
        auto graph = std::make_unique<UnsafeGraph>();
        graph->root.mainThread = graph->player.mainThread = std::this_thread::get_id();
        graph->player.vouches = i % 2 == 0;
        graph->player.itself = i % 4 == 1;
        ASSERT_TRUE(Playable::Connect(&graph->input, &graph->root, -1, -1));
        graph->state = new DirectorPlayerState();
        graph->state->phase = 2;
        graph->state->Bind(&graph->root, &graph->player, -1, nullptr);
        ASSERT_EQ(graph->state->frame.threadSafe, 0);
        graph->state->Start();
        graphs.push_back(std::move(graph));
    }
    UnsafeGraph shared;
    VouchingPlayer second;
    shared.player.itself = second.itself = true;
    shared.state = new DirectorPlayerState();
    shared.state->phase = 2;
    shared.state->Bind(&shared.root, &shared.player, -1, nullptr);
    shared.state->Bind(&shared.root, &second, -1, nullptr);
    shared.state->Start();
    DirectorManager& manager = GetDirectorManager();
    ASSERT_EQ(manager.GetMainThreadPhase(2).size(), size_t(kGraphs + 2));
    const DirectorTimeSnapshot time{0.25, 0.25, 0.125, 1.0f};
    constexpr int kFrames = 6;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        // Halfway, every third graph gains an input.
        if (frame == kFrames / 2)
        {
            for (int i = 0; i < kGraphs; i += 3)
                ASSERT_TRUE(Playable::Connect(&graphs[size_t(i)]->spare, &graphs[size_t(i)]->root, -1, -1));
        }
        manager.AdvanceUpdateTime(time);
        manager.RunPhase(2);
    }
    for (int i = 0; i < kGraphs; ++i)
    {
        SCOPED_TRACE(i);
        const UnsafeGraph& graph = *graphs[size_t(i)];
        const bool itself = graph.player.itself;
        // The bind walks the graph once.
        EXPECT_EQ(graph.root.prepares.load(), itself ? 1 : kFrames + 1);
        EXPECT_EQ(graph.input.prepares.load(), itself ? 1 : kFrames + 1);
        EXPECT_EQ((graph.state->frame.flags & kFramePreparedByPlayer) != 0, itself);
        if (!graph.player.vouches)
        {
            EXPECT_FALSE(graph.root.offMain.load());
        }
        EXPECT_EQ(graph.player.graphChanges, i % 3 == 0 && !itself ? 1 : 0);
        EXPECT_TRUE(graph.player.changesOnMain);
        EXPECT_TRUE(graph.player.flagSet);
    }
    // Each of the shared state's two bindings is walked every frame.
    EXPECT_EQ(shared.root.prepares.load(), 2 * (kFrames + 1));
    EXPECT_EQ(shared.state->frame.flags & kFramePreparedByPlayer, 0u);
    shared.state->Release();
    for (const auto& graph : graphs)
        graph->state->Release();
    manager.RunPhase(2);
    EXPECT_TRUE(manager.GetMainThreadPhase(2).empty());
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
