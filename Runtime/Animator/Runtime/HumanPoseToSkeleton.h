#pragma once
// Writing a muscle-space HumanPose into a skeleton pose of the human's
// skeleton: muscles to local bone rotations through the bones' Axes (with
// the muscles of missing optional bones folded onto their neighbours), the
// body placed so its centre of mass and orientation meet the pose's root,
// the translation degrees of freedom, and the goals in avatar space. Plus
// the goal helpers of the IK set-up. Caller-owned memory; any thread, one
// avatar instance per thread; nothing allocates, nothing is reported. A
// muscle value that is not a finite number acts as 0.
#include "Runtime/Animator/Runtime/Human.h"
#include "Runtime/Animator/Runtime/HumanPose.h"

// finalPose may be null. work receives the pose in avatar space, local the
// local skeleton pose; global is working space (not current on return).
void HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* finalPose, const math::xform& rootX,
                             HumanPose& work, SkeletonPose& local, SkeletonPose& global);
void MusclesToSkeletonPose(const Human& human, const HumanPose& pose, SkeletonPose& local);
void FoldMissingBoneMuscles(const Human& human, HumanPose& pose);
void ApplyTranslationDoF(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global);
// goal 0 left foot, 1 right foot, 2 left hand, 3 right hand.
math::float4 GetHintPosition(const Human& human, const SkeletonPose& global, int goal);
math::float4 GoalRotationOffset(int goal);
