/*
 * Checks that the animation module hands its director callbacks to the player loop through a
 * replaceable hook, and that the callbacks drive a director state. RecordSlot stores them in
 * s_Slots and the test calls them itself, so no player loop has to run.
 */
#include <gtest/gtest.h>

#include <map>

#include "Runtime/Animation/AnimationHooks.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animator/director/DirectorManager.h"

namespace
{
std::map<PlayerLoopSlot, void (*)()> s_Slots;
void RecordSlot(PlayerLoopSlot slot, void (*callback)()) { s_Slots[slot] = callback; }

class PreparedPlayable : public director::Playable
{
public:
    int prepares = 0;
    void PrepareFrame(director::FrameData&, director::Playable*) override { ++prepares; }
};

class QuietPlayer : public director::DirectorPlayerClient
{
public:
    void GetPhaseCallbacks(std::vector<PhaseCallback>&) override {}
};
} // namespace

TEST(DirectorSlots, TheModuleWritesTheDirectorSlotsWithTheDirectorPhases)
{
    const AnimationHooks saved = GetAnimationHooks();
    AnimationHooks hooks = saved;
    hooks.setPlayerLoopSlot = &RecordSlot;
    SetAnimationHooks(hooks);
    s_Slots.clear();
    WriteDirectorPlayerLoopSlots();
    // The saved hooks go back before the first ASSERT, because a failing one returns at once and
    // would leave RecordSlot installed.
    SetAnimationHooks(saved);
    ASSERT_EQ(s_Slots.size(), 9u);
    // The map is ordered by slot value, so its first and last keys pin both ends of the range
    // written.
    EXPECT_EQ(s_Slots.begin()->first, PlayerLoopSlot::DirectorPhase2);
    EXPECT_EQ(s_Slots.rbegin()->first, PlayerLoopSlot::DirectorFixedTime);

    // The update-time slot advances a frame-time state (no time manager: by
    // 0); the phase-2 slot runs phase 2, which prepares its graph.
    PreparedPlayable root;
    QuietPlayer player;
    auto* state = new director::DirectorPlayerState();
    state->Bind(&root, &player, -1, nullptr);
    state->Start();
    s_Slots[PlayerLoopSlot::DirectorUpdateTime]();
    EXPECT_EQ(state->frame.updateId, 1u);
    const int before = root.prepares;
    s_Slots[PlayerLoopSlot::DirectorPhase2]();
    EXPECT_EQ(root.prepares, before + 1);
    s_Slots[PlayerLoopSlot::DirectorPhase3]();
    // Still one prepare: phase 3 must not prepare the graph again.
    EXPECT_EQ(root.prepares, before + 1);
    state->Release();
    s_Slots[PlayerLoopSlot::DirectorPhase2]();
    EXPECT_TRUE(director::GetDirectorManager().GetUpdateTimeList().empty());
}
