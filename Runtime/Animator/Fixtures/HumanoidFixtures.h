#pragma once
// A small humanoid built in code for the pose, IK and clip tests: node 0 the
// avatar root, nodes 1-24 the 24 human bones in bone order (node = bone + 1),
// nodes 25-39 and 40-54 the fingers of the left and right hand, in a T-pose
// facing +z with the left side at -x. The Human, its Hands and axes come from
// CreateHuman, CreateHand and the axes set-up. Options leave optional bones
// unmapped (their nodes stay in the skeleton). Threading: plain values.
#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/Human.h"
#include "Runtime/Math/Vector3.h"

struct HumanoidFixtureOptions
{
    bool chest = true;
    bool neck = true;
    bool shoulders = true;
    bool eyes = true;
    bool hands = true;
};

struct HumanoidFixture
{
    Skeleton* skeleton = nullptr;
    // The reference local pose (the human's m_SkeletonPose) and its globals.
    SkeletonPose* defaultPose = nullptr;
    SkeletonPose* defaultGlobal = nullptr;
    Hand* leftHand = nullptr;
    Hand* rightHand = nullptr;
    Human* human = nullptr;
};

constexpr UInt32 kHumanoidFixtureNodeCount = 55;

HumanoidFixture MakeFixtureHumanoid(RuntimeAllocator& allocator, const HumanoidFixtureOptions& options = {});
void DestroyFixtureHumanoid(HumanoidFixture& fixture, RuntimeAllocator& allocator);

// Where body bone `bone` (a human:: bone index) sits from its parent bone in
// the rough T-pose the transform-hierarchy tests build: up the spine, down
// the legs, out along the arms.
Vector3f FixtureBodyBoneOffset(int bone);
