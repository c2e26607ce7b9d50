/*
 * Exercises the director manager directly, with plain states, playables and clients that log their
 * calls. Play binds and starts a state, the tests advance time or run phases by hand, and the
 * expected logs pin down the order of prepares and batches. The manager is shared by all tests in
 * the process, so each test must release its states and run one more phase to drain them before
 * its local playables and players go away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animator/director/DirectorManager.h"
#include "TestSupport/LogCapture.h"

namespace director
{
namespace
{
// Points at the running test's log and is null between tests, because batches left in the manager
// can still be called then.
std::vector<std::string>* s_Calls = nullptr;

class PhasePlayable : public Playable
{
public:
    explicit PhasePlayable(std::string name, bool threadSafe = true) : m_Name(std::move(name)), m_ThreadSafe(threadSafe) {}
    // Decides the table the graph is filed in: true puts it in the threadable one, false in the
    // main-thread one.
    bool IsThreadSafe() const override { return m_ThreadSafe; }
    void PrepareFrame(FrameData&, Playable*) override
    {
        if (s_Calls != nullptr)
            s_Calls->push_back("prepare " + m_Name);
    }

private:
    std::string m_Name;
    bool m_ThreadSafe;
};

// Batches stay registered after their test: they record only while one runs.
void BatchA(const std::vector<PlayerBindingEntry>& entries)
{
    if (s_Calls != nullptr)
        s_Calls->push_back("batch A x" + std::to_string(entries.size()));
}
void BatchB(const std::vector<PlayerBindingEntry>& entries)
{
    if (s_Calls != nullptr)
        s_Calls->push_back("batch B x" + std::to_string(entries.size()));
}

// A player whose batches run in the phases it names.
class TestPlayer : public DirectorPlayerClient
{
public:
    std::vector<PhaseCallback> callbacks;
    int graphChanges = 0;
    // Appends, as the list belongs to the caller and may already hold entries.
    void GetPhaseCallbacks(std::vector<PhaseCallback>& out) override { out.insert(out.end(), callbacks.begin(), callbacks.end()); }
    void OnGraphChanged(FrameData&, Playable*, int) override { ++graphChanges; }
};

// Plays one playable with a fresh state the manager owns.
DirectorPlayerState* Play(Playable& playable, TestPlayer& player, int phase, int timeMode = kTimeModeGameTime)
{
    // The caller must call Release once and must not delete the state. Time mode and phase are set
    // before Start, because registration picks the lists from them.
    DirectorPlayerState* state = new DirectorPlayerState();
    state->timeMode = timeMode;
    state->phase = phase;
    state->Bind(&playable, &player, -1, nullptr);
    state->Start();
    return state;
}

class DirectorManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { s_Calls = &calls; }
    void TearDown() override
    {
        for (DirectorPlayerState* state : states)
            state->Release();
        // Any phase drains the release queue, whatever phase the states were in. After this the
        // state pointers are dangling.
        GetDirectorManager().RunPhase(0);
        s_Calls = nullptr;
        EXPECT_TRUE(GetDirectorManager().GetUpdateTimeList().empty());
        EXPECT_TRUE(GetDirectorManager().GetFixedTimeList().empty());
    }
    std::vector<std::string> calls;
    std::vector<DirectorPlayerState*> states;
};
} // namespace

TEST(DirectorIds, IdsStartAtOneAndNeverRepeat)
{
    // Other tests of the process may have taken IDs already.
    const int first = GenerateUniqueId();
    EXPECT_GE(first, 1);
    EXPECT_EQ(GenerateUniqueId(), first + 1);
    EXPECT_EQ(GenerateUniqueId(), first + 2);
}

TEST_F(DirectorManagerTest, BindingMessagesAndManualModeStaysUnregistered)
{
    LogCapture log;
    PhasePlayable root("root");
    TestPlayer player;
    DirectorPlayerState* state = new DirectorPlayerState();
    // Each refused bind logs one error and adds no binding, so the same state can still be bound
    // properly further down.
    state->Bind(nullptr, &player, -1, nullptr);
    state->Bind(&root, nullptr, -1, nullptr);
    EXPECT_TRUE(state->playables.empty());
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"The playable you are trying to bind is null.", "The player you are trying to bind is null."}));
    state->timeMode = kTimeModeManual;
    // An output index of -1 resolves to a real port, here 0, as the next two checks show.
    state->Bind(&root, &player, -1, nullptr);
    EXPECT_EQ(root.GetOutputTarget(0), PlayerOutput());
    EXPECT_EQ(state->portIndices, (std::vector<int32_t>{0}));
    EXPECT_EQ(state->frame.threadSafe, 1);
    // Starting a manual state marks it started but puts it in no time list.
    state->Start();
    EXPECT_TRUE(state->started);
    EXPECT_TRUE(GetDirectorManager().GetUpdateTimeList().empty());
    states.push_back(state);
}

TEST_F(DirectorManagerTest, StatesGoToTheirTimeListsAndBatchesToTheirOwnPhases)
{
    PhasePlayable fixedRoot("fixed"), frameRoot("frame", false);
    TestPlayer fixedPlayer, framePlayer;
    fixedPlayer.callbacks = {{&BatchA, 0}, {&BatchB, 1}};
    // Phase 3 state with batches in phases 3 and 4.
    framePlayer.callbacks = {{&BatchA, 3}, {&BatchA, 4}};
    // Phase 0 lands in the fixed-time list and phase 3 in the update list, although both states
    // use the same time mode.
    states.push_back(Play(fixedRoot, fixedPlayer, 0));
    states.push_back(Play(frameRoot, framePlayer, 3));
    DirectorManager& manager = GetDirectorManager();
    EXPECT_EQ(manager.GetFixedTimeList(), (std::vector<DirectorPlayerState*>{states[0]}));
    EXPECT_EQ(manager.GetUpdateTimeList(), (std::vector<DirectorPlayerState*>{states[1]}));
    EXPECT_EQ(manager.GetThreadablePhase(0).size(), 1u);
    EXPECT_EQ(manager.GetMainThreadPhase(3).size(), 1u);
    // The second state is walked in phase 3, but its batch for phase 4 is filed there with an
    // entry of its own.
    ASSERT_EQ(manager.GetPhaseBatches(4).size(), 1u);
    EXPECT_EQ(manager.GetPhaseBatches(4)[0].entries.size(), 1u);
    // Binding prepared each graph once.
    EXPECT_EQ(calls, (std::vector<std::string>{"prepare fixed", "prepare frame"}));
    calls.clear();

    for (int phase = 0; phase < kDirectorPhaseCount; ++phase)
    {
        calls.push_back("phase " + std::to_string(phase));
        manager.RunPhase(phase);
    }
    // Within a phase the prepares come before the batches. Phases 1 and 4 show a batch without a
    // prepare, as no state is walked there.
    EXPECT_EQ(calls, (std::vector<std::string>{"phase 0", "prepare fixed", "batch A x1", "phase 1", "batch B x1", "phase 2", "phase 3",
                                               "prepare frame", "batch A x1", "phase 4", "batch A x1", "phase 5", "phase 6"}));

    // Unregistering removes the entries but keeps the empty batches.
    manager.UnregisterState(*states[0]);
    EXPECT_TRUE(manager.GetFixedTimeList().empty());
    EXPECT_TRUE(manager.GetThreadablePhase(0).empty());
    ASSERT_EQ(manager.GetPhaseBatches(1).size(), 1u);
    EXPECT_TRUE(manager.GetPhaseBatches(1)[0].entries.empty());
    // A second time, and a state never registered: nothing changes.
    manager.UnregisterState(*states[0]);
    // It was never started, so it lives on the stack and is not handed to the manager to free.
    DirectorPlayerState stranger;
    manager.UnregisterState(stranger);
    EXPECT_EQ(manager.GetUpdateTimeList().size(), 1u);
}

TEST_F(DirectorManagerTest, TopologyChangesAreSeenOnlyWhenTheInputsChange)
{
    PhasePlayable root("root"), child("child");
    TestPlayer player;
    states.push_back(Play(root, player, 2));
    DirectorManager& manager = GetDirectorManager();
    // The first run after binding must count as unchanged, otherwise each newly played graph would
    // report a change.
    manager.AdvanceUpdateTime(DirectorTimeSnapshot{0.5, 0.5, 0.02, 1.0f});
    manager.RunPhase(2);
    EXPECT_EQ(player.graphChanges, 0);
    EXPECT_EQ(states[0]->frame.flags & kFrameTopologyChanged, 0u);

    ASSERT_TRUE(Playable::Connect(&child, &root, -1, -1));
    manager.RunPhase(2);
    EXPECT_EQ(player.graphChanges, 1);
    // The flag outlasts the phase that raised it, so later phases of the same frame can still read
    // it.
    EXPECT_NE(states[0]->frame.flags & kFrameTopologyChanged, 0u);
    // The next advance clears the flag; the unchanged graph raises nothing.
    manager.AdvanceUpdateTime(DirectorTimeSnapshot{0.5, 0.5, 0.02, 1.0f});
    manager.RunPhase(2);
    EXPECT_EQ(player.graphChanges, 1);
    EXPECT_EQ(states[0]->frame.flags, 0u);
}

TEST_F(DirectorManagerTest, TimeModesPickTheirDelta)
{
    PhasePlayable a("a"), b("b"), c("c");
    TestPlayer player;
    states.push_back(Play(a, player, 2, kTimeModeGameTime));
    states.push_back(Play(b, player, 2, kTimeModeUnscaledGameTime));
    states.push_back(Play(c, player, 0, kTimeModeGameTimeAlt));
    DirectorManager& manager = GetDirectorManager();
    // Game delta 0.25, unscaled delta 0.5, fixed delta 0.125, time scale 0.5. Two update advances
    // give 2 * 0.25 = 0.5 and 2 * 0.5 = 1.0; the single fixed advance gives 0.125. The deltas are
    // added as given: the scale is stored in the frame but not multiplied in.
    const DirectorTimeSnapshot time{0.25, 0.5, 0.125, 0.5f};
    manager.AdvanceUpdateTime(time);
    manager.AdvanceUpdateTime(time);
    manager.AdvanceFixedTime(time);
    EXPECT_DOUBLE_EQ(states[0]->frame.time.seconds, 0.5);
    EXPECT_DOUBLE_EQ(states[0]->frame.previousTime.seconds, 0.25);
    EXPECT_EQ(states[0]->frame.updateId, 2u);
    EXPECT_EQ(states[0]->frame.timeScale, 0.5f);
    EXPECT_DOUBLE_EQ(states[1]->frame.time.seconds, 1.0);
    // Fixed-step states advance by the fixed delta, and only in the
    // fixed-time advance.
    EXPECT_DOUBLE_EQ(states[2]->frame.time.seconds, 0.125);
    EXPECT_EQ(states[2]->frame.updateId, 1u);
}

namespace
{
DirectorPlayerState* s_ToRelease = nullptr;
void ReleasingBatch(const std::vector<PlayerBindingEntry>& entries)
{
    if (s_Calls != nullptr)
        s_Calls->push_back("batch x" + std::to_string(entries.size()));
    // Cleared after use so that the later runs of this batch do not release the same state again.
    if (s_ToRelease != nullptr)
    {
        s_ToRelease->Release();
        s_ToRelease = nullptr;
    }
}
} // namespace

TEST_F(DirectorManagerTest, AStateReleasedFromACallbackLeavesAtTheNextPhase)
{
    PhasePlayable a("a"), b("b");
    TestPlayer player;
    player.callbacks = {{&ReleasingBatch, 2}};
    states.push_back(Play(a, player, 2));
    // Kept out of the states list, because the batch releases it and TearDown would otherwise do
    // so a second time.
    DirectorPlayerState* released = Play(b, player, 2);
    DirectorManager& manager = GetDirectorManager();
    s_ToRelease = released;
    calls.clear();
    manager.RunPhase(2);
    // Still listed until the next phase runner drains the queue.
    EXPECT_EQ(manager.GetUpdateTimeList().size(), 2u);
    manager.RunPhase(2);
    manager.RunPhase(2);
    EXPECT_EQ(manager.GetUpdateTimeList().size(), 1u);
    // The first run still sees both states, even though the release happens inside its batch. The
    // second run drains the queue before it walks, so b is already gone from the prepares and the
    // batch.
    EXPECT_EQ(calls, (std::vector<std::string>{"prepare a", "prepare b", "batch x2", "prepare a", "batch x1", "prepare a", "batch x1"}));
}

TEST_F(DirectorManagerTest, RemovePlayerUnregistersItsSingleBindingStates)
{
    PhasePlayable a("a"), b("b");
    TestPlayer mine, other;
    states.push_back(Play(a, mine, 2));
    states.push_back(Play(b, other, 2));
    // This unregisters the state but does not free it, so TearDown still releases it like the
    // others.
    GetDirectorManager().RemovePlayer(mine);
    EXPECT_EQ(GetDirectorManager().GetUpdateTimeList(), (std::vector<DirectorPlayerState*>{states[1]}));
}

TEST(DirectorLoopSlots, SlotsRunTheirPhases)
{
    std::vector<std::string> calls;
    // No fixture here, so the test sets the log pointer itself and must clear it before the local
    // vector is destroyed.
    s_Calls = &calls;
    PhasePlayable roots[7] = {PhasePlayable("0"), PhasePlayable("1"), PhasePlayable("2"), PhasePlayable("3"),
                              PhasePlayable("4"), PhasePlayable("5"), PhasePlayable("6")};
    TestPlayer player;
    std::vector<DirectorPlayerState*> states;
    for (int phase = 0; phase < kDirectorPhaseCount; ++phase)
        states.push_back(Play(roots[phase], player, phase));
    const auto callback = [](PlayerLoopSlot slot) {
        for (const DirectorLoopSlot& row : GetDirectorLoopSlots())
            if (row.slot == slot)
                return row.callback;
        // ADD_FAILURE does not leave the lambda, so an empty function is returned to keep the
        // caller's call valid. The plus turns it into a function pointer, which gives both returns
        // the same type.
        ADD_FAILURE() << PlayerLoopSlotName(slot) << " is not the director's";
        return +[] {};
    };
    // Seven phases plus the update-time and fixed-time advances.
    EXPECT_EQ(GetDirectorLoopSlots().size(), 9u);
    // Slot → the phase whose playable it prepares.
    const std::pair<PlayerLoopSlot, const char*> cases[] = {
        {PlayerLoopSlot::DirectorPhase2, "prepare 2"}, {PlayerLoopSlot::DirectorPhase5, "prepare 5"},
        {PlayerLoopSlot::DirectorPhase0, "prepare 0"}, {PlayerLoopSlot::DirectorPhase3, "prepare 3"},
        {PlayerLoopSlot::DirectorPhase4, "prepare 4"}, {PlayerLoopSlot::DirectorPhase1, "prepare 1"},
        {PlayerLoopSlot::DirectorPhase6, "prepare 6"}};
    for (const auto& [slot, expected] : cases)
    {
        calls.clear();
        callback(slot)();
        // Earlier tests' batches stay, empty, in their phases.
        std::erase_if(calls, [](const std::string& call) { return call.starts_with("batch") && call.ends_with(" x0"); });
        EXPECT_EQ(calls, (std::vector<std::string>{expected}));
    }
    SetDirectorTimeSource([] { return DirectorTimeSnapshot{0.5, 0.5, 0.25, 1.0f}; });
    callback(PlayerLoopSlot::DirectorUpdateTime)();
    callback(PlayerLoopSlot::DirectorFixedTime)();
    // Removes the test's time source so that its constant deltas do not reach later tests.
    SetDirectorTimeSource(nullptr);
    // The phase 2 state takes the game delta 0.5 and the phase 0 state the fixed delta 0.25, so
    // each time slot advanced its own list once.
    EXPECT_DOUBLE_EQ(states[2]->frame.time.seconds, 0.5);
    EXPECT_DOUBLE_EQ(states[0]->frame.time.seconds, 0.25);
    for (DirectorPlayerState* state : states)
        state->Release();
    // Drains all seven releases, not just that of the phase 2 state, while the playables they
    // refer to still exist.
    callback(PlayerLoopSlot::DirectorPhase2)();
    s_Calls = nullptr;
    EXPECT_TRUE(GetDirectorManager().GetUpdateTimeList().empty());
}
} // namespace director
