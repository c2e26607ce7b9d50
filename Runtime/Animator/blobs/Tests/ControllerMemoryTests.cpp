/*
 * Tests the life of a controller's memory: creation from a constant, stepping, cloning and
 * destruction, plus the renames that let old layer names load. ControllerRun evaluates the state
 * machines of a constant against a memory it is given, using a workspace and playable nodes it
 * creates itself. Snapshot flattens the evolving state into floats so that two memories can be
 * compared after each step. The clone test relies on both: equal memories driven by separate runs
 * must stay equal.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animator/Fixtures/ControllerFixtures.h"
#include "Runtime/Animator/blobs/ControllerMemory.h"
#include "Runtime/Animator/controller/ControllerBuilders.h"
#include "Runtime/Animator/controller/ControllerRenames.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"

namespace
{
// The controller's per-frame steps of its state machines, with nodes of their own.
struct ControllerRun
{
    const ControllerConstant& constant;
    // Not owned: the destructor leaves it alone, so one memory can be driven by several runs in
    // turn, and the caller destroys it.
    ControllerMemory* memory;
    ControllerWorkspace* workspace;
    RuntimeAllocator& allocator;
    std::vector<ControllerClipEntry> clips;
    // One list per state machine. The workspace outputs hold raw pointers into these lists, so a
    // list must not grow once its pointer has been handed over.
    std::vector<std::vector<director::AnimationPlayable*>> nodes;
    std::vector<GotoStateInfo> gotos;

    // Members are initialised in declaration order, so the workspace is created before the
    // allocator member is bound; it therefore uses the parameters c and a.
    ControllerRun(const ControllerConstant& c, ControllerMemory* m, RuntimeAllocator& a)
        : constant(c), memory(m), workspace(CreateControllerWorkspace(c, a)), allocator(a)
    {
        // Just the address matters, as a non-null clip pointer. All 16 entries share it and differ
        // by length, from 1.0 to 2.5; being static, it outlives the run.
        static int clipObject;
        for (int i = 0; i < 16; ++i)
        {
            ControllerClipEntry entry;
            entry.clip = &clipObject;
            entry.length = entry.muscleLength = 1.0f + 0.1f * float(i);
            clips.push_back(entry);
        }
        // One entry per layer, since Step picks the entry by layer index.
        gotos.resize(c.m_LayerArray.size());
        for (UInt32 s = 0; s < workspace->m_StateMachineCount; ++s)
        {
            nodes.emplace_back();
            for (UInt32 i = 0; i < c.m_StateMachineArray[s]->m_MotionSetCount; ++i)
                nodes.back().push_back(director::AnimationPlayable::Create<director::AnimationMixerPlayable>(a));
            // Taken after the inner list is filled, because push_back could move its storage.
            // Later growth of the outer vector moves the inner vectors but keeps their storage, so
            // the pointer stays valid.
            workspace->m_StateMachineOutput[s]->motionSetNodes = nodes.back().data();
            workspace->m_StateMachineOutput[s]->motionSetCount = UInt32(nodes.back().size());
        }
    }
    ~ControllerRun()
    {
        for (auto& list : nodes)
            for (director::AnimationPlayable* node : list)
                DestroyStatePlayable(node, allocator);
        DestroyControllerWorkspace(workspace, allocator);
    }
    void Step(float dt)
    {
        // The first step with a non-zero delta is evaluated with mode 1, and the end of that step
        // raises it to 2. Deltas of 0, 1/60 and 1/60 are thus evaluated with modes 0, 1 and 2; a
        // paused start stays at 0.
        if (memory->m_FirstEval == 0 && dt != 0)
            memory->m_FirstEval = 1;
        for (UInt32 s = 0; s < workspace->m_StateMachineCount; ++s)
        {
            // Motion set 0 weighs 1; a synced layer its weight when it affects timing.
            for (UInt32 i = 0; i < workspace->m_MotionSetCount; ++i)
                workspace->m_MotionSetWeights[i] = i == 0 ? 1.0f : 0.0f;
            // Becomes the lowest-numbered layer that uses this state machine and stays -1 if there
            // is none.
            SInt32 layer = -1;
            for (UInt32 l = 0; l < constant.m_LayerArray.size(); ++l)
            {
                const LayerConstant& lc = *constant.m_LayerArray[l];
                if (lc.m_StateMachineIndex != s)
                    continue;
                if (layer < 0)
                    layer = SInt32(l);
                // Motion set 0 keeps weight 1 whatever its layer weight is. Other sets stay at 0
                // unless their layer affects timing. The array is shared by all machines, hence
                // the refill at the top of the loop.
                if (lc.m_StateMachineMotionSetIndex != 0 && lc.m_SyncedLayerAffectsTiming)
                    workspace->m_MotionSetWeights[lc.m_StateMachineMotionSetIndex] = memory->m_LayerWeights.Get()[l];
            }
            StateMachineInput input;
            input.deltaTime = dt;
            input.clipTable = {clips.data(), UInt32(clips.size())};
            // Points into the memory itself, so a parameter a test writes between steps is seen by
            // the next step.
            input.values = memory->m_Values.Get();
            input.motionSetWeights = workspace->m_MotionSetWeights;
            // A machine without a layer falls back to entry 0, which requires the controller to
            // have at least one layer.
            input.gotoInfo = &gotos[layer < 0 ? 0 : layer];
            input.evaluationMode = memory->m_FirstEval;
            input.layerIndex = layer;
            input.allocator = &allocator;
            EvaluateStateMachine(*constant.m_StateMachineArray[s], input, *workspace->m_StateMachineOutput[s], memory->StateMachine(s),
                                 *workspace->m_StateMachineWorkspace[s]);
        }
        // Called after the loop, so a trigger consumed by one machine is not reset by this call
        // until the remaining machines have been evaluated.
        ResetConsumedTriggers(*constant.m_Values, *memory->m_Values, workspace->m_ConsumedTriggers, workspace->m_ConsumedTriggerCount);
        if (memory->m_FirstEval == 1)
            memory->m_FirstEval = 2;
    }
};

// Writes eight floats per state machine, then the layer weights, the jump value and m_FirstEval.
// The fixture with two machines and three layers gives 16 + 3 + 2 = 21 floats. Each machine needs
// at least one motion set, because auto weight 0 is read unconditionally.
std::vector<float> Snapshot(const ControllerMemory& memory)
{
    std::vector<float> out;
    for (UInt32 s = 0; s < memory.m_StateMachineCount; ++s)
    {
        const StateMachineMemory& m = memory.StateMachine(s);
        out.insert(out.end(),
                   {float(m.m_CurrentStateIndex), float(m.m_NextStateIndex), float(m.m_InTransition), m.m_CurrentStatePreviousTime,
                    m.m_NextStatePreviousTime, m.m_CurrentStateDuration, m.m_TransitionTime, m.m_MotionSetAutoWeightArray.Get()[0]});
    }
    for (UInt32 l = 0; l < memory.m_LayerCount; ++l)
        out.push_back(memory.m_LayerWeights.Get()[l]);
    out.push_back(float(memory.m_Values->m_BoolValues[fixture::kJumpSlot]));
    out.push_back(float(memory.m_FirstEval));
    return out;
}
} // namespace

TEST(ControllerMemory, CreatedFromTheConstant)
{
    RuntimeAllocator allocator;
    // A constant without layers or machines must yield null arrays, and both destroy functions
    // must cope with them.
    ControllerConstant empty;
    ControllerMemory* none = CreateControllerMemory(empty, allocator);
    EXPECT_EQ(none->m_StateMachineCount, 0u);
    EXPECT_EQ(none->m_LayerCount, 0u);
    EXPECT_TRUE(none->m_LayerWeights.IsNull());
    EXPECT_TRUE(none->m_StateMachineMemory.IsNull());
    ControllerWorkspace* noWork = CreateControllerWorkspace(empty, allocator);
    EXPECT_EQ(noWork->m_MotionSetWeights, nullptr);
    EXPECT_EQ(noWork->m_ConsumedTriggers, nullptr);
    DestroyControllerWorkspace(noWork, allocator);
    DestroyControllerMemory(none, allocator);
    DestroyControllerMemory(nullptr, allocator);

    ChainedBlobAllocator store;
    // The constant lives in store and is not destroyed separately, so store has to outlive the
    // memory and workspace use below.
    ControllerConstant* constant = MakeFixtureController(3, store);
    ControllerMemory* memory = CreateControllerMemory(*constant, allocator);
    // An ASSERT rather than an EXPECT, because the lines below index layers up to 2.
    ASSERT_EQ(memory->m_LayerCount, 3u);
    EXPECT_FLOAT_EQ(memory->m_LayerWeights.Get()[0], 1.0f);
    EXPECT_FLOAT_EQ(memory->m_LayerWeights.Get()[1], 0.25f);
    EXPECT_FLOAT_EQ(memory->m_LayerWeights.Get()[2], 0.5f);
    EXPECT_EQ(memory->m_FirstEval, 0u);
    EXPECT_FALSE(memory->m_InPlayback);
    EXPECT_TRUE(memory->m_Values->m_BoolValues[fixture::kGroundedSlot]);
    ASSERT_EQ(memory->m_StateMachineCount, 2u);
    EXPECT_EQ(memory->StateMachine(0).m_MotionSetCount, 2u);
    EXPECT_EQ(memory->StateMachine(0).m_TransitionIndex, -1);
    ControllerWorkspace* workspace = CreateControllerWorkspace(*constant, allocator);
    EXPECT_EQ(workspace->m_MotionSetCount, 2u);
    EXPECT_EQ(workspace->m_ConsumedTriggerCount, 2u);
    EXPECT_EQ(workspace->m_StateMachineWorkspace[0]->blendTreeWorkspaces[0]->m_NodeCount, 9u);
    EXPECT_EQ(workspace->m_StateMachineWorkspace[1]->blendTreeWorkspaces[0]->m_NodeCount, 1u);
    ControllerInput* input = CreateControllerInput(*constant, allocator);
    EXPECT_FLOAT_EQ(input->m_Speed, 1.0f);
    EXPECT_EQ(input->m_LayerCount, 3u);
    EXPECT_EQ(input->m_GotoStateInfo[2].stateID, 0u);
    DestroyControllerInput(input, allocator);
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerMemory(memory, allocator);
}

TEST(ControllerMemory, ClonesEvaluateLikeTheirSource)
{
    RuntimeAllocator allocator;
    ChainedBlobAllocator store;
    ControllerConstant* constant = MakeFixtureController(3, store);
    ControllerMemory* source = CreateControllerMemory(*constant, allocator);
    source->m_Values->m_FloatValues[fixture::kSpeedSlot] = 0.6f;
    size_t size = 0;
    ControllerMemory* clone = nullptr;
    {
        ControllerRun run(*constant, source, allocator);
        for (int i = 0; i < 45; ++i)
            run.Step(1.0f / 60.0f);
        // The runs created below start with new nodes instead of those this run has been driving,
        // so the copy is taken when machine 0 has no swap pending.
        ASSERT_FALSE(source->StateMachine(0).m_SwapPending);
        clone = CloneControllerMemory(*source, allocator, size);
        EXPECT_GT(size, sizeof(ControllerMemory));
        EXPECT_EQ(Snapshot(*clone), Snapshot(*source));
        ControllerRun copy(*constant, clone, allocator);
        // Rebuilt playables: both sides start from the same memory.
        ControllerRun fresh(*constant, source, allocator);
        for (int i = 0; i < 60; ++i)
        {
            // Set on both sides before step 10, leaving 50 steps, about 0.83 seconds, for the jump
            // to play out.
            if (i == 10)
                source->m_Values->m_BoolValues[fixture::kJumpSlot] = clone->m_Values->m_BoolValues[fixture::kJumpSlot] = true;
            fresh.Step(1.0f / 60.0f);
            copy.Step(1.0f / 60.0f);
            // Compared after each step, so a failure reports the first step at which the two
            // diverge.
            ASSERT_EQ(Snapshot(*clone), Snapshot(*source)) << i;
        }
        // Shows that a state change really happened, so the comparison was not between two idle
        // machines.
        EXPECT_EQ(source->StateMachine(0).m_CurrentStateIndex, fixture::kJump);
    }
    DestroyControllerMemory(source, allocator);
    // The clone is self-contained.
    EXPECT_EQ(clone->m_LayerCount, 3u);
    // Read after the source is gone: a clone still pointing into the source's arrays would be
    // reading freed memory here.
    EXPECT_FLOAT_EQ(clone->m_LayerWeights.Get()[1], 0.25f);
    EXPECT_EQ(clone->StateMachine(0).m_CurrentStateIndex, fixture::kJump);
    // The clone is a single block, so one Deallocate releases it, unlike the source, which goes
    // through DestroyControllerMemory.
    allocator.Deallocate(clone);
}

TEST(ControllerMemory, OldLayerNamesAreRegistered)
{
    // The rename table is global state. Clearing it first means the lookups below can succeed only
    // through the two registrations that follow, and clearing it at the end keeps them out of
    // other tests.
    CleanupAllowNameConversions();
    RegisterControllerConstantRenames();
    RegisterStateConstantRename();
    const AllowNameConversions* table = GetAllowNameConversions();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->IsAllowed("ControllerConstant", "m_LayerArray", "m_HumanLayerArray"));
    EXPECT_TRUE(table->IsAllowed("ControllerConstant", "m_LayerCount", "m_HumanLayerCount"));
    EXPECT_TRUE(table->IsAllowed("StateConstant", "m_PathID", "m_ID"));
    // rfind with position 0 matches only at the start of the name, so this selects the streams
    // with that prefix.
    for (const ControllerBlobStream& s : MakeControllerBlobStreams())
        if (s.name.rfind("ControllerOldLayerNames", 0) == 0)
        {
            ChainedBlobAllocator store;
            ControllerConstant value;
            SafeReadFixture(value, s.fixture, table, &store);
            // The layers were stored under the old name, so finding three of them in m_LayerArray
            // shows the table was applied during the read.
            EXPECT_EQ(value.m_LayerArray.size(), 3u) << s.name;
        }
    CleanupAllowNameConversions();
}
