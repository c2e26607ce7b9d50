#pragma once
// The avatar steps around the core evaluation: moving values between value
// arrays and skeleton poses, moving the avatar's root and keeping the feet
// planted (root motion, the feet pivot and the foot goals with their
// stabilisation). Slots of -1 and rows of -1 are skipped; a slot beyond its
// array's count is the caller's to avoid. A paused frame (delta time 0) skips
// everything measured per second (foot speeds, the pivot update, foot
// stabilisation) and keeps the previous pivot. Steps that need a human do
// nothing for a generic avatar. Job threads, one animator's blobs per job;
// nothing allocates.
#include "Runtime/Animator/blobs/AvatarRuntime.h"

// The motion output's root delta: translation a * w, rotation about b by |b| * w.
math::xform MotionOutputRootDelta(const MotionOutput& output);

void AvatarApplyRootMotion(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                           AvatarWorkspace& workspace);
void AvatarFeetPivot(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarWorkspace& workspace,
                     AvatarOutput& output);
// The human skeleton and goals in world space from the evaluated pose; goal
// weights cleared, then the foot goals when the input enables them. With
// keepEvaluatedPose the output's human pose is kept as the evaluated one.
void AvatarPrepareHumanPose(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                            AvatarWorkspace& workspace, bool keepEvaluatedPose);
// IK of the human pose when a goal or the look-at has weight; the first pass
// also takes the goal hints from the current pose. The solved foot goals are
// remembered and every weight is cleared.
void AvatarSolveIK(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                   AvatarWorkspace& workspace, bool ikFirstPass);
// The twisted human pose onto the avatar skeleton pose below the avatar root.
void AvatarHumanToSkeletonPose(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                               AvatarWorkspace& workspace);
// Goal 0 for the left foot, 1 for the right.
void AvatarFootGoal(bool left, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarWorkspace& workspace,
                    AvatarOutput& output);

// The value slots of one skeleton node; -1 where that part is not animated.
struct SkeletonNodeValueSlots
{
    SInt32 m_Position = -1;
    SInt32 m_Rotation = -1;
    SInt32 m_Scale = -1;
};

// Nodes from 1 with skipRoot, else from 0; a human node (reverse index not
// -1) is left for the human steps. A part without a slot takes the fallback
// pose's. slots has one row per skeleton node.
void ValueArrayToSkeletonPose(const Skeleton& skeleton, const SkeletonPose& fallback, const ValueArray& values,
                              const SkeletonNodeValueSlots* slots, SkeletonPose& pose, const SInt32* humanReverseIndex, bool skipRoot);
// node and its ancestors below stop (-1: up to the root), parents first;
// rows maps a node to its row of slots (-1: none).
void ValueArrayToSkeletonPoseChain(const Skeleton& skeleton, const SkeletonPose& fallback, const ValueArray& values,
                                   const SkeletonNodeValueSlots* slots, const SInt32* rows, SkeletonPose& pose, SInt32 node, SInt32 stop);
void SkeletonPoseToValueArray(UInt32 nodeCount, const SkeletonPose& pose, const SkeletonNodeValueSlots* slots, ValueArray& values);
void SkeletonPoseToValueArrayChain(const Skeleton& skeleton, const SkeletonPose& pose, const SkeletonNodeValueSlots* slots,
                                   const SInt32* rows, ValueArray& values, SInt32 node, SInt32 stop);
