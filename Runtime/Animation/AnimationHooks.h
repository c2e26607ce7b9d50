#pragma once
// What the animation library asks of the player above it: writing its
// per-frame update into the player loop's slots, and the clip evaluation
// above it (root motion and human poses of a sampled clip). Null entries do
// nothing (no player loop: tests drive the manager themselves; no clip
// evaluation: clip nodes give no motion and the default pose).
// Threading: set on the main thread at start-up and shutdown; read on the
// main thread.
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Core/Utilities/PlayerLoopSlots.h"

struct ClipMemory;
struct ClipMuscleConstant;
struct HumanPose;
struct MotionOutput;
namespace director
{
struct AnimationClipSample;
}

struct AnimationHooks
{
    // Writes a slot of the player loop's callbacks (the shell owns them).
    void (*setPlayerLoopSlot)(PlayerLoopSlot slot, void (*callback)()) = nullptr;
    // The clip's motion over the sample's times into motion and, with a pose
    // and a humanoid clip, its human pose; values are the clip's curves at
    // the current time. Called from evaluation jobs: must be thread-safe.
    void (*evaluateClipMotion)(ClipMemory& memory, const ClipMuscleConstant& clip, const director::AnimationClipSample& sample,
                               const float* values, MotionOutput& motion, HumanPose* pose) = nullptr;
};

inline constexpr HookEntry kAnimationHookEntries[] = {
    VELKA_HOOK(AnimationHooks, setPlayerLoopSlot),
    VELKA_HOOK(AnimationHooks, evaluateClipMotion),
};
static_assert(HookEntriesCoverTable(kAnimationHookEntries, sizeof(AnimationHooks)));

const AnimationHooks& GetAnimationHooks();
void SetAnimationHooks(const AnimationHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(AnimationHooks, GetAnimationHooks, SetAnimationHooks);

// The legacy animation's player-loop slots: the frame calls only the second.
inline constexpr PlayerLoopSlot kLegacyAnimationSlots[] = {PlayerLoopSlot::LegacyAnimationUncalled, PlayerLoopSlot::LegacyAnimationUpdate};
