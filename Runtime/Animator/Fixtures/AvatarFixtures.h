#pragma once
// Avatar constants for the avatar tests and fuzz seeds: generic, generic
// with a root-motion bone, humanoid with and without hands, each written
// at the current version in both byte orders with and without type tree,
// plus the older stored forms (version 1 root motion, version 2 human
// without reverse index, the old skeleton field names), written with their
// trees only. Threading: plain values.
#include <string>
#include <vector>

#include "Runtime/Animator/Fixtures/HumanoidFixtures.h"
#include "Runtime/Animator/blobs/AvatarConstant.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

// The parts a fixture constant points at; all from one allocator.
struct AvatarFixture
{
    Skeleton* skeleton = nullptr;
    SkeletonPose* pose = nullptr;
    HumanoidFixture humanoid;
    AvatarConstant* constant = nullptr;
};

// A 7-node generic avatar; rootMotionBone -1 for none (then it has no
// root-motion skeleton), else the root-motion skeleton is the avatar's own.
AvatarFixture MakeFixtureGenericAvatar(SInt32 rootMotionBone, RuntimeAllocator& allocator);
// The humanoid fixture as an avatar; its avatar skeleton lists the human's
// nodes in reverse order below an extra top node, so the index maps are not
// the identity.
AvatarFixture MakeFixtureHumanAvatar(bool hands, RuntimeAllocator& allocator);
void DestroyFixtureAvatar(AvatarFixture& fixture, RuntimeAllocator& allocator);

struct AvatarBlobStream
{
    std::string name;
    // Stored version of the constant.
    int version;
    bool human;
    bool rootMotion;
    bool withTypeTree;
    SerializedFixture fixture;
};
std::vector<AvatarBlobStream> MakeAvatarBlobStreams();

// Damaged stored forms of the 7-node generic avatar (no root motion) whose
// poses, as read, do not hold a transform for every skeleton node: whole
// streams with the skeleton pose cut to 3 transforms or an empty default
// pose, and streams cut just after a stored array size of -1 or 0x7fffffff,
// the skeleton pose's or the skeleton axes'. Both byte orders, with the
// constant's own tree and without.
std::vector<AvatarBlobStream> MakeDamagedAvatarBlobStreams();
