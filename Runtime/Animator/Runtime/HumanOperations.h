#pragma once
// Building and measuring a Human and its Hands: creation with the defaults,
// folding the masses of unmapped bones, the axes and collider set-up from a
// global pose of the human skeleton, reference points, centre of mass and
// body orientation, the finger rotations of a hand pose, and the load-time
// check of indices that come from data. Only create and destroy allocate.
// Caller-owned blobs; one thread per blob.
#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/Human.h"
#include "Runtime/Animator/Runtime/HumanPose.h"

Human* CreateHuman(Skeleton* skeleton, SkeletonPose* skeletonPose, UInt32 handleCount, UInt32 colliderCount, RuntimeAllocator& allocator);
void DestroyHuman(Human* human, RuntimeAllocator& allocator);
Hand* CreateHand(RuntimeAllocator& allocator);
void DestroyHand(Hand* hand, RuntimeAllocator& allocator);

void FoldMissingBoneMass(Human& human);
void SetupHumanAxes(Human& human, const SkeletonPose& globalPose);
void SetupHumanColliders(Human& human, const SkeletonPose& globalPose);
// The bone's Axes, or the neutral Axes (type 3, length 1) when unmapped.
Axes GetHumanBoneAxes(const Human& human, int bone);
float GetFootBottomHeight(const Human& human, bool left);
math::float4 GetHumanReferencePoint(const Human& human, const SkeletonPose& globalPose, int bone);
// The hips' position when the masses are not numbers or add up to 0.
math::float4 ComputeCenterOfMass(const Human& human, const SkeletonPose& globalPose);
math::float4 ComputeBodyOrientation(const Human& human, const SkeletonPose& globalPose);
int HumanTDoFBone(int slot);
// normalize(q (x) m_PostQ) and normalize(q (x) conj(m_PostQ)) of the Axes of
// the human skeleton's node; q itself when the node has no axes.
math::float4 RotateWithPostQ(const Human& human, int node, const math::float4& q);
math::float4 RotateWithInversePostQ(const Human& human, int node, const math::float4& q);

void SetupHandAxes(Hand& hand, const SkeletonPose& globalPose, Skeleton& skeleton, bool left);
void HandPoseToSkeletonPose(const Hand& hand, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& localPose);

// Bone, finger and collider indices and handle parents from data that point
// outside the skeleton or the tables become -1 (handles: all bits set), with
// one warning for the human; false when anything changed.
bool ValidateHumanIndices(Human& human);
