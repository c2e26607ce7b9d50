/*
 * Checks the state machine from its parts up to whole runs: fresh records and lookups, single
 * transitions and conditions, then stepped machines. The stepped tests set parameters on a
 * MachineHarness, call Step and compare the memory, the output messages and the weights in the
 * node tree. On a motion set's node, input 0 is the current state's side and input 1 the next
 * state's. Most machines come from the locomotion fixture; the others are put together in a
 * chained store, which has to be declared before the harness that uses it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/StateMachine/Tests/StateMachineTestSupport.h"
#include "Runtime/Animator/controller/ControllerBuilders.h"

namespace
{
struct RecordingTarget final : StateMachineBehaviourTarget
{
    bool valid = true;
    // Turns the target invalid from inside the message call, the moment at which behaviour code
    // could destroy its controller.
    bool invalidateOnMessage = false;
    std::vector<std::array<UInt32, 3>> messages;
    bool IsValid() const override { return valid; }
    void SendStateMachineMessage(UInt32 fullPathID, SInt32 layerIndex, SInt32 mask) override
    {
        messages.push_back({fullPathID, UInt32(layerIndex), UInt32(mask)});
        if (invalidateOnMessage)
            valid = false;
    }
};

const StateConstant& StateOf(const StateMachineConstant& machine, UInt32 i) { return *machine.m_StateConstantArray[i]; }

// The record and its one-element condition array live in the store, so nothing is freed singly.
// With a null condition the transition has no conditions at all; fields not set here keep their
// defaults, and tests change them before the machine is built.
TransitionConstant* NewTransition(ChainedBlobAllocator& store, UInt32 destination, ConditionConstant* condition)
{
    TransitionConstant* t = new (store.Allocate(sizeof(TransitionConstant), 8)) TransitionConstant();
    t->m_DestinationState = destination;
    if (condition != nullptr)
    {
        auto* slot = new (store.Allocate(sizeof(OffsetPtr<ConditionConstant>), 8)) OffsetPtr<ConditionConstant>();
        slot->Set(condition);
        t->m_ConditionConstantArray.Set(slot, 1);
    }
    return t;
}

ConditionConstant* NewCondition(ChainedBlobAllocator& store, UInt32 mode, UInt32 id, float threshold)
{
    ConditionConstant* c = new (store.Allocate(sizeof(ConditionConstant), 4)) ConditionConstant();
    c->m_ConditionMode = mode;
    c->m_EventID = id;
    c->m_EventThreshold = threshold;
    return c;
}

// Two states of one clip each, A -> B and B -> A on conditions.
StateMachineConstant* TwoStates(ChainedBlobAllocator& store, TransitionConstant* aToB, TransitionConstant* bToA,
                                TransitionConstant* any = nullptr)
{
    // The trees play clips 0 and 1 of the harness table. A null transition is passed with a count
    // of 0, so the address of the null pointer is never used as an array. All three IDs of a state
    // are equal, 11 for the first and 22 for the second.
    BlendTreeConstant* a = CreateSingleClipBlendTree(0, store);
    BlendTreeConstant* b = CreateSingleClipBlendTree(1, store);
    StateConstant* states[] = {
        CreateStateConstant(&aToB, aToB ? 1 : 0, 1, 0, true, true, false, 0, 0, 0, &a, 1, 11, 11, 11, 0, true, store),
        CreateStateConstant(&bToA, bToA ? 1 : 0, 1, 0, true, true, false, 0, 0, 0, &b, 1, 22, 22, 22, 0, true, store)};
    return CreateStateMachineConstant(states, 2, 0, &any, any ? 1 : 0, nullptr, 0, 1, store);
}
} // namespace

TEST(StateMachineRecords, NewRecordsAndLookups)
{
    MachineHarness h;
    // -1 marks that no transition and no source state is set. Later tests wait for the source
    // index to return to -1 to see that a transition has ended.
    EXPECT_EQ(h.memory->m_TransitionIndex, -1);
    EXPECT_EQ(h.memory->m_TransitionSourceStateIndex, -1);
    EXPECT_EQ(h.memory->m_TransitionType, 1u);
    EXPECT_EQ(h.memory->m_CurrentStateIndex, fixture::kIdle);
    EXPECT_EQ(h.memory->m_MotionSetCount, 1u);
    EXPECT_EQ(h.memory->m_MotionSetAutoWeightArray.Get()[0], 0.0f);
    EXPECT_EQ(h.memory->m_CurrentStateDuration + h.memory->m_CurrentStateSpeedModifier + h.memory->m_TransitionTime, 0.0f);
    EXPECT_EQ(h.output->currentMessages, kNoStateMessage);
    EXPECT_EQ(h.output->nextMessages, kNoStateMessage);
    EXPECT_EQ(GetLargestBlendTreeNodeCount(*h.constant), 9u);
    EXPECT_EQ(h.workspace->blendTreeWorkspaces[0]->m_NodeCount, 9u);

    // No blend trees at all: workspaces for zero nodes.
    ChainedBlobAllocator store;
    // ID 7 is the last of this state's three IDs and the first of the next state's, so the lookup
    // of 7 below has two candidates.
    StateConstant* bare = CreateStateConstant(nullptr, 0, 1, 0, true, true, false, 0, 0, 0, nullptr, 1, 5, 6, 7, 0, false, store);
    StateConstant* named = CreateStateConstant(nullptr, 0, 1, 0, true, true, false, 0, 0, 0, nullptr, 1, 7, 8, 9, 0, false, store);
    StateConstant* states[] = {bare, named};
    StateMachineConstant* empty = CreateStateMachineConstant(states, 2, 0, nullptr, 0, nullptr, 0, 1, store);
    RuntimeAllocator allocator;
    StateMachineWorkspace* workspace = CreateStateMachineWorkspace(*empty, 0, allocator);
    EXPECT_EQ(workspace->blendTreeWorkspaces[0]->m_NodeCount, 0u);
    EXPECT_EQ(workspace->blendTreeWorkspaces[0]->m_BlendArray, nullptr);
    DestroyStateMachineWorkspace(workspace, allocator);
    // The full path of an earlier state wins over a later state's name.
    EXPECT_EQ(FindStateIndex(*empty, 7), 0);
    EXPECT_EQ(FindStateIndex(*empty, 8), 1);
    EXPECT_EQ(FindStateIndex(*empty, 99), -1);
    EXPECT_EQ(GetStateBlendTree(*bare, 0), nullptr);
    // A motion set index beyond the state's trees gives null, just like a set without a tree.
    EXPECT_EQ(GetStateBlendTree(*bare, 5), nullptr);

    // Mixers: one clip playable per leaf with a clip; overrides replace by instance ID.
    const StateConstant& idle = StateOf(*h.constant, fixture::kIdle);
    // A leaf without a clip gets no playable, so leaf and input indices drift apart: leaf 1 maps
    // to -1 and leaf 2 to input 1. Weights for leaves have to go through GetLeafInput.
    h.clips[1].clip = nullptr;
    ControllerClipEntry replacement = h.clips[0];
    replacement.length = 7;
    // An override is matched by the instance ID of the table's entry, not that of the replacement.
    // One with a null replacement changes nothing, so leaf 0 keeps its own entry.
    const ClipOverride overrides[] = {{h.clips[2].instanceID, &replacement}, {h.clips[0].instanceID, nullptr}};
    director::AnimationMixerPlayable* mixer = CreateStateMixer(idle, 0, overrides, 2, {h.clips.data(), 16}, h.allocator);
    ASSERT_EQ(mixer->GetInputCount(), 2u);
    EXPECT_EQ(static_cast<AnimationClipPlayable*>(mixer->GetAnimationInput(0))->GetClip(), &h.clips[0]);
    EXPECT_EQ(static_cast<AnimationClipPlayable*>(mixer->GetAnimationInput(1))->GetClip(), &replacement);
    EXPECT_EQ(mixer->GetLeafInput(1), -1);
    EXPECT_EQ(mixer->GetLeafInput(2), 1);
    DestroyStatePlayable(mixer, h.allocator);
    // A state with no tree still gets a mixer, only without inputs, so callers need no null check
    // for it.
    director::AnimationMixerPlayable* none = CreateStateMixer(*bare, 0, nullptr, 0, {h.clips.data(), 16}, h.allocator);
    EXPECT_EQ(none->GetInputCount(), 0u);
    DestroyStatePlayable(none, h.allocator);

    // Messages on the next side stop at the first node without one.
    director::AnimationPlayable* node = h.nodes[0];
    ConnectStatePlayable(CreateStateMixer(idle, 0, nullptr, 0, {h.clips.data(), 16}, h.allocator), node, 0);
    // The last argument picks the side: false is the next state's. Nothing is connected there, so
    // the clip on the current side must keep its empty mask.
    SetStateMessages(25, *h.memory, *h.output, false);
    auto* clip = static_cast<AnimationClipPlayable*>(node->GetAnimationInput(0)->GetAnimationInput(0));
    EXPECT_EQ(clip->m_MessageMask, kNoStateMessage);
    // Needs a weight above 0 before the second call, because clips without weight are given no
    // message.
    node->GetAnimationInput(0)->SetInputWeight(0, 0.5f);
    SetStateMessages(25, *h.memory, *h.output, true);
    EXPECT_EQ(clip->m_MessageMask, 25);
    // Playable weights ignore bad indices and negative values.
    EXPECT_EQ(node->GetInputWeight(3), -1.0f);
    node->SetInputWeight(0, -2);
    EXPECT_EQ(node->GetInputWeight(0), 0.0f);
}

TEST(StateMachineEvaluation, ExitTimesAndConditions)
{
    ChainedBlobAllocator store;
    ValueArrayConstant* constant = MakeFixtureControllerValues(store);
    ValueArray* values = MakeFixtureControllerDefaults(store);
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        bool hasExit;
        float exit;
        // The interval is open at the start and closed at the end: 0.2 to 0.5 reaches an exit time
        // of 0.5, while 0.5 to 0.7 does not. An exit time below 1 repeats every cycle, so 0.75 is
        // met at 1.75 between 1.7 and 2.1, with an overshoot of 0.35. One above 1 is met once: 2.5
        // fires from 2.4 to 2.6 but not from 3.4 to 3.6.
        float before, now;
        bool fires;
        float overshoot;
    } times[] = {
        {true, 0.9f, 0.85f, 1.05f, true, 0.15f}, {true, 0.9f, 0.95f, 1.05f, false, 0}, {true, 0.75f, 1.7f, 2.1f, true, 0.35f},
        {true, 2.5f, 2.4f, 2.6f, true, 0.1f},    {true, 2.5f, 3.4f, 3.6f, false, 0},   {true, 0.5f, 0.2f, 0.5f, true, 0},
        {true, 0.5f, 0.5f, 0.7f, false, 0},      {true, inf, 0.5f, 1e9f, false, 0},    {true, 0.5f, NAN, NAN, false, 0},
        {false, 0.9f, 0.0f, 5.0f, false, 0},
    };
    for (const auto& c : times)
    {
        // Has no conditions, so the time alone decides. The last row has no exit time either, and
        // such a transition never fires.
        TransitionConstant t;
        t.m_HasExitTime = c.hasExit;
        t.m_ExitTime = c.exit;
        float overshoot = -1;
        EXPECT_EQ(EvaluateTransition(t, {c.before, c.now}, constant, values, overshoot), c.fires)
            << c.exit << " " << c.before << " " << c.now;
        if (c.fires)
        {
            EXPECT_NEAR(overshoot, c.overshoot, 1e-5f);
        }
    }

    const struct
    {
        UInt32 mode;
        UInt32 id;
        float threshold;
        float floatValue;
        SInt32 intValue;
        // Comparisons are strict, so 5 is not greater than 5, and a NaN parameter satisfies
        // neither Greater nor Less. Equals on a float parameter fails even for 5 and 5, If fails
        // on a float, and an unknown mode or parameter ID makes the condition false instead of
        // stopping the evaluation.
        bool holds;
    } conditions[] = {
        {kConditionGreater, fixture::kModeID, 5, 0, 5, false},
        {kConditionGreater, fixture::kModeID, 5, 0, 6, true},
        {kConditionEquals, fixture::kModeID, 5, 0, 5, true},
        {kConditionEquals, fixture::kSpeedID, 5, 5, 0, false},
        {kConditionNotEqual, fixture::kModeID, 5, 0, 4, true},
        {kConditionLess, fixture::kSpeedID, 1, 0.5f, 0, true},
        {kConditionGreater, fixture::kSpeedID, 0, NAN, 0, false},
        {kConditionLess, fixture::kSpeedID, 0, NAN, 0, false},
        {kConditionIf, fixture::kGroundedID, 0, 0, 0, true},
        {kConditionIfNot, fixture::kGroundedID, 0, 0, 0, false},
        {kConditionIf, fixture::kSpeedID, 0, 1, 0, false},
        {5, fixture::kModeID, 0, 0, 0, false},
        {kConditionIf, 12345, 0, 0, 0, false},
    };
    for (const auto& c : conditions)
    {
        ConditionConstant condition;
        condition.m_ConditionMode = c.mode;
        condition.m_EventID = c.id;
        condition.m_EventThreshold = c.threshold;
        // Both slots are written for each row, so no value is carried over from the row before.
        // Grounded keeps its default of true.
        values->m_FloatValues[fixture::kSpeedSlot] = c.floatValue;
        values->m_IntValues[fixture::kModeSlot] = c.intValue;
        EXPECT_EQ(EvaluateCondition(condition, constant, values), c.holds) << c.mode << " " << c.threshold;
    }
    // A condition on an exit-time transition is tested after the time.
    TransitionConstant t;
    t.m_HasExitTime = true;
    auto* slot = new (store.Allocate(sizeof(OffsetPtr<ConditionConstant>), 8)) OffsetPtr<ConditionConstant>();
    // Grounded is true, so this condition fails and the transition must not fire, whatever the
    // exit time says.
    slot->Set(NewCondition(store, kConditionIfNot, fixture::kGroundedID, 0));
    t.m_ConditionConstantArray.Set(slot, 1);
    float overshoot;
    EXPECT_FALSE(EvaluateTransition(t, {0.85f, 0.95f}, constant, values, overshoot));
    // A selector transition without conditions holds, unlike a state transition with neither
    // conditions nor an exit time. That is how a selector can have a default way out.
    SelectorTransitionConstant always;
    EXPECT_TRUE(EvaluateSelectorConditions(always, constant, values));
}

// Idle -> Walk by Speed, Walk -> Jump by the trigger, Jump -> Idle at exit
// time, every transition over 0.27 of its source and none interruptible:
// the rules computed here step by step, compared with the evaluation.
TEST(StateMachineEvaluation, ScriptedThreeStateRun)
{
    MachineHarness h;
    // The clips last 1 s and the speed is 1, so normalized time equals seconds. One step adds
    // 1/60, and a transition of 0.27 needs 17 steps after the one that starts it.
    const float dt = 1.0f / 60.0f;
    struct
    {
        // The expected state, kept apart from the machine. The run goes to Walk at step 10 and to
        // Jump at step 50; the way back to Idle starts near step 104 and is still under way when
        // the loop ends.
        UInt32 current = fixture::kIdle, next = 0;
        float time = 0, nextTime = 0, transition = 0;
        bool inTransition = false;
    } model;
    int transitionsSeen = 0;
    bool visited[3] = {false, false, false};
    for (int step = 0; step < 120; ++step)
    {
        SCOPED_TRACE(step);
        const float speedParam = step < 10 ? 0.0f : 0.5f;
        h.Float(fixture::kSpeedSlot) = speedParam;
        if (step == 50)
            h.Bool(fixture::kJumpSlot) = true;
        // The first step uses mode 1, which reports the state as entered (25); the later ones
        // report an update (28).
        const UInt32 mode = step == 0 ? 1 : 2;

        // The rules.
        const float before = model.time;
        model.time += dt;
        SInt32 currentMessages = mode == 1 ? 25 : 28, nextMessages = 128;
        bool started = false, completed = false;
        float overshoot = 0;
        // Tested only while no transition runs, because none of the fixture's transitions may be
        // interrupted here. The order of the branches is the order of priority: in Walk, a low
        // Speed beats the trigger.
        if (!model.inTransition)
        {
            SInt32 destination = -1;
            if (model.current == fixture::kIdle && speedParam > 0.1f)
                destination = fixture::kWalk;
            else if (model.current == fixture::kWalk && speedParam < 0.1f)
                destination = fixture::kIdle;
            else if (model.current == fixture::kWalk && h.Bool(fixture::kJumpSlot))
                destination = fixture::kJump;
            else if (model.current == fixture::kJump)
            {
                // Comparing fractions is enough for this run: a step is 1/60, so the time cannot
                // jump from below 0.9 past 1 and wrap before the test sees it.
                const float f = before - std::trunc(before), g = model.time - std::trunc(model.time);
                if (f < 0.9f && 0.9f <= g)
                    destination = fixture::kIdle, overshoot = g - 0.9f;
            }
            if (destination >= 0)
            {
                started = model.inTransition = true;
                model.next = UInt32(destination);
                model.transition = 0;
                nextMessages = 25;
                ++transitionsSeen;
            }
        }
        float w0 = 1, w1 = 0;
        if (model.inTransition)
        {
            if (started)
            {
                // On its first step a transition advances only by what ran past the exit time, and
                // the next state starts at that same overshoot. For a transition fired by a
                // condition both are 0.
                model.transition += (1.0f * overshoot + 0.0f) / 0.27f;
                model.nextTime = overshoot;
            }
            else
            {
                model.transition += (1.0f * 0.0f + dt) / 0.27f;
                model.nextTime += dt;
                nextMessages = 28;
            }
            // The progress can run past 1: after 17 steps it is 17/60/0.27, about 1.05. The
            // weights must still add up to 1.
            const float w = std::clamp(model.transition, 0.0f, 1.0f);
            w0 = 1 - w;
            w1 = w;
            if (model.transition >= 1)
            {
                // The next state takes over with the time it has already played. The step still
                // reports 26 for the state being left and keeps weights 0 and 1, so the swap shows
                // in the memory first and in the messages on the next step.
                completed = true;
                currentMessages = 26;
                model.current = model.next;
                model.time = model.nextTime;
                model.transition = 0;
                model.inTransition = false;
            }
        }
        visited[model.current] = true;

        h.Step(dt, mode);
        EXPECT_EQ(h.memory->m_CurrentStateIndex, model.current);
        EXPECT_EQ(h.memory->m_InTransition, model.inTransition);
        // After a step, the memory's previous time is the time that step reached, the start of the
        // next step's interval.
        EXPECT_NEAR(h.memory->m_CurrentStatePreviousTime, model.time, 1e-4f);
        EXPECT_NEAR(h.memory->m_TransitionTime, model.transition, 1e-4f);
        if (model.inTransition)
        {
            EXPECT_EQ(h.memory->m_NextStateIndex, model.next);
            EXPECT_NEAR(h.memory->m_NextStatePreviousTime, model.nextTime, 1e-4f);
        }
        EXPECT_EQ(h.output->currentMessages, currentMessages);
        EXPECT_EQ(h.output->nextMessages, nextMessages);
        EXPECT_NEAR(h.nodes[0]->GetInputWeight(0), w0, 1e-4f);
        // Input 1 means something only while a next state exists or has just taken over, so it is
        // not compared otherwise.
        if (model.inTransition || completed)
        {
            EXPECT_NEAR(h.nodes[0]->GetInputWeight(1), w1, 1e-4f);
        }
        // The jump trigger is consumed by its transition and reset after the step.
        if (step == 50)
        {
            EXPECT_FALSE(h.Bool(fixture::kJumpSlot));
        }
    }
    EXPECT_EQ(transitionsSeen, 3);
    EXPECT_TRUE(visited[0] && visited[1] && visited[2]);
}

TEST(StateMachineEvaluation, DurationsMessagesAndSpeeds)
{
    // Motion sets of 1 s and 3 s, the synced one weighted 0.5: 2 s.
    ChainedBlobAllocator store;
    BlendTreeConstant* trees[] = {CreateSingleClipBlendTree(0, store), CreateSingleClipBlendTree(1, store)};
    StateConstant* state = CreateStateConstant(nullptr, 0, 1, 0, true, true, false, 0, 0, 0, trees, 2, 1, 1, 1, 0, true, store);
    StateMachineConstant* machine = CreateStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 2, store);
    {
        MachineHarness h(machine);
        // The synced set pulls the length toward its own by its weight: 1 + (3 - 1) * 0.5 = 2 s. A
        // step of 0.1 s then adds 0.05 of normalized time.
        h.clips[1].length = h.clips[1].muscleLength = 3;
        h.motionSetWeights[1] = 0.5f;
        h.Step(0.1f, 1);
        EXPECT_FLOAT_EQ(h.memory->m_CurrentStateDuration, 2.0f);
        EXPECT_NEAR(h.memory->m_CurrentStatePreviousTime, 0.05f, 1e-6f);
        EXPECT_EQ(h.output->currentMessages, 25);
        auto* clip = static_cast<AnimationClipPlayable*>(h.nodes[0]->GetAnimationInput(0)->GetAnimationInput(0));
        EXPECT_EQ(clip->m_MessageMask, 25);
        EXPECT_NEAR(clip->m_Time, 0.05f, 1e-6f);
        EXPECT_FLOAT_EQ(h.memory->m_MotionSetAutoWeightArray.Get()[0], 1.0f);
        h.Step(0.1f, 2);
        EXPECT_EQ(h.output->currentMessages, 28);
        EXPECT_EQ(clip->m_MessageMask, 28);
        // Speed 0: infinite duration, the time stands still.
        h.speed = 0;
        h.Step(0.1f, 2);
        EXPECT_TRUE(std::isinf(h.memory->m_CurrentStateDuration));
        EXPECT_NEAR(h.memory->m_CurrentStatePreviousTime, 0.1f, 1e-6f);
        // A NaN speed stops the state too instead of spreading.
        h.speed = NAN;
        h.Step(0.1f, 2);
        EXPECT_NEAR(h.memory->m_CurrentStatePreviousTime, 0.1f, 1e-6f);
    }
    {
        // Mode 0 tests no transition and sends update messages.
        MachineHarness h;
        // Enough to start Idle to Walk. Mode 0 must leave that alone, and the following step in
        // mode 1 takes it with the parameter unchanged.
        h.Float(fixture::kSpeedSlot) = 1;
        h.Step(0.1f, 0);
        EXPECT_FALSE(h.memory->m_InTransition);
        EXPECT_EQ(h.output->currentMessages, 28);
        h.Step(0.1f, 1);
        EXPECT_TRUE(h.memory->m_InTransition);
        EXPECT_EQ(h.memory->m_NextStateIndex, fixture::kWalk);
        // Masks left from an earlier frame are cleared on both sides: each
        // clip then holds the step's message where weighted, none elsewhere.
        const auto forEachClip = [&h](auto visit) {
            for (int side = 0; side < 2; ++side)
                if (director::AnimationPlayable* mixer = h.nodes[0]->GetAnimationInput(side))
                    for (int k = 0; k < mixer->GetInputCount(); ++k)
                        visit(*static_cast<AnimationClipPlayable*>(mixer->GetAnimationInput(k)), mixer->GetInputWeight(k), side);
        };
        int clips = 0;
        forEachClip([&clips](AnimationClipPlayable& clip, float, int side) {
            clip.m_MessageMask = 26;
            // Adds 0 for the current side and 1 for the next, so the check below proves that the
            // next state had clips to clear.
            clips += side;
        });
        EXPECT_GT(clips, 0);
        h.Step(0.1f, 2);
        ASSERT_TRUE(h.memory->m_InTransition);
        forEachClip([](AnimationClipPlayable& clip, float weight, int side) {
            SCOPED_TRACE(side);
            EXPECT_EQ(clip.m_MessageMask, weight > 0 ? 28 : kNoStateMessage);
        });
    }
    {
        // Within one state the masks follow the weights from step to step:
        // a clip whose weight drops to zero loses its message, one that
        // gains weight takes the step's.
        MachineHarness h;
        struct
        {
            float speed;
            UInt32 mode;
            // Both speeds lie below the 0.1 that would start Walk, so the machine stays in Idle
            // and only its blend shifts: 0.02 weights clips 0 and 1, 0.08 weights clips 1 and 2.
            std::array<bool, 3> weighted;
            SInt32 message;
        } const steps[] = {{0.02f, 1, {true, true, false}, 25}, {0.08f, 2, {false, true, true}, 28}, {0.02f, 2, {true, true, false}, 28}};
        for (const auto& step : steps)
        {
            SCOPED_TRACE(step.speed);
            h.Float(fixture::kSpeedSlot) = step.speed;
            h.Step(0.1f, step.mode);
            ASSERT_FALSE(h.memory->m_InTransition);
            director::AnimationPlayable* mixer = h.nodes[0]->GetAnimationInput(0);
            ASSERT_EQ(mixer->GetInputCount(), 3);
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_EQ(mixer->GetInputWeight(k) > 0, step.weighted[size_t(k)]);
                EXPECT_EQ(static_cast<AnimationClipPlayable*>(mixer->GetAnimationInput(k))->m_MessageMask,
                          step.weighted[size_t(k)] ? step.message : kNoStateMessage);
            }
        }
    }
    {
        // A negative speed parameter runs the time backwards.
        StateConstant* backwards =
            CreateStateConstant(nullptr, 0, -1, fixture::kDirectionID, true, true, false, 0, 0, 0, trees, 1, 1, 1, 1, 0, true, store);
        MachineHarness h(CreateStateMachineConstant(&backwards, 1, 0, nullptr, 0, nullptr, 0, 1, store));
        // The parameter takes the place of the state's own speed of -1; multiplied, the two would
        // give +2 and run forward. The duration uses the magnitude, 1 / 2 = 0.5 s, and the time
        // moves by -0.1 / 0.5 = -0.2.
        h.Float(fixture::kDirectionSlot) = -2;
        h.Step(0.1f, 1);
        EXPECT_NEAR(h.memory->m_CurrentStatePreviousTime, -0.2f, 1e-6f);
        EXPECT_FLOAT_EQ(h.memory->m_CurrentStateSpeedModifier, -2.0f);
        EXPECT_FLOAT_EQ(h.memory->m_CurrentStateDuration, 0.5f);
    }
}

TEST(StateMachineEvaluation, InterruptionsSelectorsAndGotos)
{
    {
        // Source 0: a running transition is not interrupted, not even from any state.
        MachineHarness h;
        h.Float(fixture::kSpeedSlot) = 1;
        h.Step(0.01f, 1);
        ASSERT_TRUE(h.memory->m_InTransition);
        // From here on the any-state transition is ready to fire, but it has to wait until the
        // running transition has ended.
        h.Int(fixture::kModeSlot) = 3;
        h.Step(0.01f);
        EXPECT_EQ(h.memory->m_NextStateIndex, fixture::kWalk);
        EXPECT_FALSE(h.output->interrupted);
        // Then Mode 3 fires the any-state transition into the entry
        // selector every step; it lasts no time, and Grounded picks Walk.
        for (int i = 0; i < 40 && h.memory->m_TransitionSourceStateIndex != -1; ++i)
            h.Step(0.01f);
        ASSERT_EQ(h.memory->m_CurrentStateIndex, fixture::kWalk);
        RecordingTarget target;
        h.target = &target;
        // Sends the entry selector to Idle instead of Walk. The transition lasts no time, so one
        // step both starts and completes it: the machine is out of the transition, yet the message
        // is 26 for the state it left.
        h.Bool(fixture::kGroundedSlot) = false;
        h.Step(0.01f);
        EXPECT_EQ(h.memory->m_CurrentStateIndex, fixture::kIdle);
        EXPECT_FALSE(h.memory->m_InTransition);
        EXPECT_EQ(h.memory->m_TransitionType, 1u | 2u);
        EXPECT_EQ(h.output->currentMessages, 26);
        ASSERT_EQ(target.messages.size(), 1u);
        EXPECT_EQ(target.messages[0], (std::array<UInt32, 3>{ComputeCRC32("Base Layer.Ground"), 0, 32}));
        // Behaviour code that destroys the controller ends the step at once.
        target.invalidateOnMessage = true;
        h.Step(0.01f);
        // Had the step gone on, this instant transition would have completed as before. It stays
        // open instead, which shows that nothing more was done after the message.
        EXPECT_TRUE(h.memory->m_InTransition);
        EXPECT_EQ(h.memory->m_NextStateIndex, 0u);
        // The target is declared after the harness and is destroyed first, so the pointer is
        // cleared while it is still valid.
        h.target = nullptr;
    }
    {
        // Ordered interruption with source 1: any state and the current
        // state's earlier transitions may interrupt.
        ChainedBlobAllocator store;
        ConditionConstant* grounded = NewCondition(store, kConditionIf, fixture::kGroundedID, 0);
        ConditionConstant* jump = NewCondition(store, kConditionIf, fixture::kJumpID, 0);
        // Position in the list is priority. Jump is not set at first and Grounded is, so the first
        // step takes index 1, and only index 0 counts as earlier than that.
        TransitionConstant* first = NewTransition(store, 1, jump);
        TransitionConstant* second = NewTransition(store, 1, grounded);
        second->m_TransitionDuration = 1;
        // Set on the running transition, since its setting decides what may interrupt it. `first`
        // keeps the default, so once it runs, the grounded transition cannot take over although
        // its condition still holds.
        second->m_InterruptionSource = kInterruptSource;
        first->m_TransitionDuration = 1;
        TransitionConstant* list[] = {first, second};
        BlendTreeConstant* a = CreateSingleClipBlendTree(0, store);
        BlendTreeConstant* b = CreateSingleClipBlendTree(1, store);
        StateConstant* states[] = {CreateStateConstant(list, 2, 1, 0, true, true, false, 0, 0, 0, &a, 1, 11, 11, 11, 0, true, store),
                                   CreateStateConstant(nullptr, 0, 1, 0, true, true, false, 0, 0, 0, &b, 1, 22, 22, 22, 0, true, store)};
        MachineHarness h(CreateStateMachineConstant(states, 2, 0, nullptr, 0, nullptr, 0, 1, store));
        h.Step(0.1f, 1);
        ASSERT_EQ(h.memory->m_TransitionIndex, 1);
        // The earlier transition interrupts; the source side becomes a held pose.
        h.Bool(fixture::kJumpSlot) = true;
        h.Step(0.1f);
        EXPECT_TRUE(h.output->interrupted);
        EXPECT_EQ(h.memory->m_TransitionIndex, 0);
        EXPECT_TRUE(h.memory->m_InInterruptedTransition);
        ASSERT_NE(h.nodes[0]->GetAnimationInput(0), nullptr);
        // Two blends cannot both feed the current side, so the mix shown so far is replaced by a
        // snapshot. Its capture is pending because Step evaluates the state machine but never the
        // nodes.
        EXPECT_EQ(h.nodes[0]->GetAnimationInput(0)->GetKind(), director::AnimationPlayable::kPoseSnapshotPlayable);
        EXPECT_TRUE(static_cast<director::AnimationPoseSnapshotPlayable*>(h.nodes[0]->GetAnimationInput(0))->IsCapturePending());
        EXPECT_FALSE(h.Bool(fixture::kJumpSlot));
        // The later one cannot interrupt the earlier one... it is no longer earlier.
        h.Step(0.1f);
        EXPECT_FALSE(h.output->interrupted);
    }
    {
        // Gotos: an unknown ID stays pending; a known one starts a dynamic transition.
        MachineHarness h;
        h.gotoInfo.stateID = 999;
        // The request is raised by hand. It remains set after the unknown ID, so the second step
        // needs only new goto data, not a new request.
        h.memory->m_ActiveGotoState = true;
        h.Step(0.1f, 1);
        EXPECT_TRUE(h.memory->m_ActiveGotoState);
        EXPECT_FALSE(h.memory->m_InTransition);
        h.gotoInfo = GotoStateInfo{ComputeCRC32("Base Layer.Jump"), 0.5f, 0.0f, 0.0f, 0.0f, true};
        h.Step(0.1f);
        EXPECT_FALSE(h.memory->m_ActiveGotoState);
        EXPECT_EQ(h.memory->m_CurrentStateIndex, fixture::kJump);
        EXPECT_EQ(h.output->currentMessages, 26);
        // Exactly the requested 0.5, not 0.5 plus the step's 0.1: the entered state does not
        // advance on the step that starts it.
        EXPECT_NEAR(h.memory->m_CurrentStatePreviousTime, 0.5f, 1e-5f);
    }
}

TEST(StateMachineEvaluation, InstantCyclesTakeOneTransitionPerStep)
{
    ChainedBlobAllocator store;
    ConditionConstant* always = NewCondition(store, kConditionIf, fixture::kGroundedID, 0);
    TransitionConstant* aToB = NewTransition(store, 1, always);
    TransitionConstant* bToA = NewTransition(store, 0, always);
    MachineHarness h(TwoStates(store, aToB, bToA));
    // Grounded is true by default, so both ways are open at all times and neither takes any time.
    // Taking more than one per step would never end; with one per step the machine is in the
    // second state after even steps and in the first after odd ones.
    for (int step = 0; step < 6; ++step)
    {
        h.Step(0.1f, step == 0 ? 1 : 2);
        EXPECT_EQ(h.memory->m_CurrentStateIndex, step % 2 == 0 ? 1u : 0u) << step;
        EXPECT_FALSE(h.memory->m_InTransition);
    }
    // A trigger that no taken transition tests stays set.
    h.Bool(fixture::kJumpSlot) = true;
    h.Step(0.1f);
    EXPECT_TRUE(h.Bool(fixture::kJumpSlot));

    // A selector that leads back to itself ends at state 0 instead of looping.
    SelectorTransitionConstant* loop = new (store.Allocate(sizeof(SelectorTransitionConstant), 8)) SelectorTransitionConstant();
    // State indices from kSelectorStateBase upward mean selectors, and the base itself is selector
    // 0, so this unconditional transition leads to its own selector.
    loop->m_Destination = kSelectorStateBase;
    auto* slot = new (store.Allocate(sizeof(OffsetPtr<SelectorTransitionConstant>), 8)) OffsetPtr<SelectorTransitionConstant>();
    slot->Set(loop);
    SelectorStateConstant* selector = new (store.Allocate(sizeof(SelectorStateConstant), 8)) SelectorStateConstant();
    selector->m_TransitionConstantArray.Set(slot, 1);
    TransitionConstant* any = NewTransition(store, kSelectorStateBase, always);
    StateMachineConstant* machine = TwoStates(store, nullptr, nullptr, any);
    auto* selectorSlot = new (store.Allocate(sizeof(OffsetPtr<SelectorStateConstant>), 8)) OffsetPtr<SelectorStateConstant>();
    selectorSlot->Set(selector);
    // Attached before the harness is built, because the any-state transition already points at
    // selector 0.
    machine->m_SelectorStateConstantArray.Set(selectorSlot, 1);
    MachineHarness looping(machine);
    // Starts away from state 0, so that ending there is a real change and not just the default
    // state.
    looping.memory->m_CurrentStateIndex = 1;
    looping.Step(0.1f, 1);
    EXPECT_EQ(looping.memory->m_CurrentStateIndex, 0u);
    EXPECT_EQ(looping.memory->m_TransitionType, 1u | 4u);
}

TEST(StateMachineEvaluation, SteadyStepsAllocateNothing)
{
    MachineHarness h;
    h.Float(fixture::kSpeedSlot) = 1;
    // Lets everything that allocates happen first: 40 steps cover the 17 or so of the transition
    // into Walk, and one more step follows in the settled state before the count is taken.
    for (int i = 0; i < 40; ++i)
        h.Step(1.0f / 60.0f, i == 0 ? 1 : 2);
    ASSERT_EQ(h.memory->m_CurrentStateIndex, fixture::kWalk);
    ASSERT_FALSE(h.memory->m_InTransition);
    h.Step(1.0f / 60.0f);
    const int before = h.allocator.allocations;
    for (int i = 0; i < 200; ++i)
    {
        // Moves the blend through -1 ... 1 about three times, so the weights change on each step
        // and still nothing may be allocated. Speed stays at 1, which keeps the machine in Walk.
        h.Float(fixture::kDirectionSlot) = std::sin(float(i) * 0.1f);
        h.Step(1.0f / 60.0f);
    }
    EXPECT_EQ(h.allocator.allocations, before);
}

TEST(StateMachineEvaluation, StatesWithoutMotionHoldThePose)
{
    const struct
    {
        bool writeDefaults;
        // Without write-defaults the state must keep what was shown before, so its mixer gets one
        // snapshot as input. With write-defaults the mixer stays empty.
        bool held;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases)
    {
        ChainedBlobAllocator store;
        StateConstant* empty =
            CreateStateConstant(nullptr, 0, 1, 0, true, c.writeDefaults, false, 0, 0, 0, nullptr, 1, 1, 1, 1, 0, true, store);
        MachineHarness h(CreateStateMachineConstant(&empty, 1, 0, nullptr, 0, nullptr, 0, 1, store));
        h.Step(0.1f, 1);
        // The second step shows that the snapshot is neither dropped nor added again while the
        // state goes on.
        h.Step(0.1f, 2);
        director::AnimationPlayable* mixer = h.nodes[0]->GetAnimationInput(0);
        ASSERT_NE(mixer, nullptr);
        EXPECT_EQ(mixer->GetKind(), director::AnimationPlayable::kMixerPlayable);
        ASSERT_EQ(mixer->GetInputCount(), c.held ? 1u : 0u) << c.writeDefaults;
        if (c.held)
        {
            ASSERT_EQ(mixer->GetAnimationInput(0)->GetKind(), director::AnimationPlayable::kPoseSnapshotPlayable);
            EXPECT_TRUE(static_cast<director::AnimationPoseSnapshotPlayable*>(mixer->GetAnimationInput(0))->IsCapturePending());
        }
        // No motion lasts 1 s.
        EXPECT_FLOAT_EQ(h.memory->m_CurrentStateDuration, 1.0f);
        // Time runs on without a motion: two steps of 0.1 s over a duration of 1 s, so exit times
        // still work in such a state.
        EXPECT_NEAR(h.memory->m_CurrentStatePreviousTime, 0.2f, 1e-6f);
    }
}
