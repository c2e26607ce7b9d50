#pragma once
// One frame of a clip's root motion, and for a humanoid clip its pose with
// goals relative to that motion, the feet for foot speeds and the match
// target. Honours the clip's loop, mirror, cycle-offset, loop-blend and
// keep-original settings. Caller-owned records, read-only clip; one
// ClipMemory per caller; nothing allocates.
#include "Runtime/Animator/Runtime/Clip/MuscleClipAccess.h"
#include "Runtime/Animator/Runtime/MotionOutput.h"

namespace director
{
struct AnimationClipSample;
}

// The motion from prev to cur when cycles whole cycle boundaries lie
// between them: the rest of the previous cycle, cycles - 1 whole cycles,
// the beginning of the current one.
math::xform ComputeLoopDelta(const math::xform& cur, const math::xform& prev, const math::xform& start, const math::xform& stop,
                             int cycles);

// m_PrevMotionX, m_PrevRootX and both feet at the input's previous time.
void EvaluateClipPrevX(ClipMemory& memory, const ClipMuscleConstant& clip, const ClipInput& input, MotionOutput& output);
// Root motion of a generic clip; a clip without motion or root curves only
// clears the velocities and m_MotionX.
void EvaluateClipRootMotion(ClipMemory& memory, const ClipMuscleConstant& clip, const ClipInput& input, MotionOutput& output);
// output must hold EvaluateClipPrevX's result for the same input; values
// are the clip sampled at the current time.
void EvaluateHumanClip(const ClipMuscleConstant& clip, const ClipInput& input, const float* values, MotionOutput& output, HumanPose& pose,
                       ClipMemory& memory);
// A clip node's sample: the human path (previous root, then the pose) with
// a pose and a humanoid clip, else the generic root motion. values are the
// clip sampled at the current time.
void EvaluateClipSampleMotion(ClipMemory& memory, const ClipMuscleConstant& clip, const director::AnimationClipSample& sample,
                              const float* values, MotionOutput& motion, HumanPose* pose);
