#pragma once
// The humanoid IK of a skeleton pose (look-at of body, head and eyes; limb
// goals with stretch, two-bone solve and hints; goal rotations) and the
// sharing of limb twist with the next bone. Deterministic arithmetic on
// caller-owned poses of the human's skeleton: nothing allocates, no locks,
// nothing is reported; one avatar instance per thread. Weights act clamped
// to [0, 1]; a goal, hint or look-at position that is not finite acts as
// weight 0.
#include "Runtime/Animator/Runtime/Human.h"
#include "Runtime/Animator/Runtime/HumanPose.h"

// The interior angle between sides a and b, opposite c (polynomial arc sine).
float TriangleAngle(float a, float b, float c);
// Lengthens middle and end of the limb when target is nearly out of reach.
void StretchLimb(const Skeleton& skeleton, SInt32 top, SInt32 middle, SInt32 end, const math::float4& target, float stretch,
                 SkeletonPose& local, const SkeletonPose& global);
void TwoBoneIK(const Skeleton& skeleton, SInt32 top, SInt32 middle, SInt32 end, const math::float4& goal, float weight, SkeletonPose& local,
               SkeletonPose& global);
void HintIK(const Skeleton& skeleton, SInt32 top, SInt32 middle, SInt32 end, const math::float4& hint, float weight, SkeletonPose& local,
            SkeletonPose& global, float fraction);
void KeepBoneDirection(const Skeleton& skeleton, const math::float4& reference, math::float4& rotation, SInt32 node);
// Human bone indices; the end bone keeps its orientation.
void MoveEndTwistToMid(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int middleBone, int endBone, float toleranceDegrees,
                       int iterations);
void SetGoalRotation(const Human& human, const math::float4& rotation, int goal, SkeletonPose& local, SkeletonPose& global,
                     SkeletonPose& scratch);
// global must be the global form of local on entry. On return local holds
// the solved pose; rebuild globals from it.
void HumanSolveIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch);
void HumanFixTwist(const Human& human, SkeletonPose& local, SkeletonPose& scratch);
