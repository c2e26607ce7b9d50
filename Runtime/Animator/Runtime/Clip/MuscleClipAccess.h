#pragma once
// Reading a compiled clip through its humanoid index map: the clip time of a
// playback time, the motion, root and goal transforms at a time or at the
// clip's ends, and the humanoid pose of a sampled value array. Curves the
// map leaves at -1 read as their defaults (0, and 1 for a rotation's w).
// Threading: the clip is read-only; a ClipMemory belongs to one caller.
// Nothing allocates. A time that is not finite reads as the start time.
#include "Runtime/Animation/clip/ClipSampling.h"
#include "Runtime/Animator/Runtime/ClipTime.h"
#include "Runtime/Animator/Runtime/HumanPose.h"

struct ClipInput
{
    float m_Time = 0;
    float m_PreviousTime = 0;
    SInt32 m_TargetIndex = 0;
    float m_TargetTime = 1;
    float m_Speed = 1;
    bool m_Mirror = false;
    float m_CycleOffset = 0;
};

namespace clipaccess
{
constexpr int kMotionIndex = 0;
constexpr int kRootIndex = 7;
constexpr int kGoalIndex = 14;
constexpr int kDoFIndex = 42;
constexpr int kLeftHandIndex = 94;
constexpr int kRightHandIndex = 114;
constexpr int kTDoFIndex = 134;
} // namespace clipaccess

math::xform GetMotionX(const ClipMuscleConstant& clip, ClipMemory& memory, float clipTime);
math::xform GetRootX(const ClipMuscleConstant& clip, ClipMemory& memory, float clipTime);
// goal 0 left foot, 1 right foot, 2 left hand, 3 right hand.
math::xform GetGoalX(const ClipMuscleConstant& clip, ClipMemory& memory, float clipTime, int goal);
math::xform GetMotionStartX(const ClipMuscleConstant& clip);
math::xform GetMotionStopX(const ClipMuscleConstant& clip);
math::xform GetRootStartX(const ClipMuscleConstant& clip);
math::xform GetRootStopX(const ClipMuscleConstant& clip);
// The motion transform at two times (sampled in that order) and the clip's
// start and stop motion transforms, each as the calls above give them: a
// step reads all four, and the curves are looked up once for them.
void GetMotionXPair(const ClipMuscleConstant& clip, ClipMemory& memory, float firstTime, float secondTime, math::xform& first,
                    math::xform& second);
void GetMotionStartStopX(const ClipMuscleConstant& clip, math::xform& start, math::xform& stop);
bool HasMotionCurves(const ClipMuscleConstant& clip);
bool HasRootCurves(const ClipMuscleConstant& clip);

// values: one float per clip curve, as SampleClip writes them. Only the
// root, goal transforms, muscles, finger muscles and translations change.
void GetHumanPose(const ClipMuscleConstant& clip, const float* values, HumanPose& pose);
void GetHumanPoseStart(const ClipMuscleConstant& clip, HumanPose& pose);
