#pragma once
// Test data for the animation runtime's blobs: skeletons, skeleton poses and
// value-array constants built from code, and every one written as a
// standalone blob stream in both byte orders, with and without its type
// tree. Controller and avatar blobs will carry the same structures. Used by
// the runtime tests and the blob fuzz seeds. Threading: plain values.
#include <string>
#include <vector>

#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/Skeleton.h"
#include "Runtime/Animator/Runtime/ValueArrayConstant.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

enum AnimatorBlobKind
{
    kAnimatorBlobSkeleton = 0,
    kAnimatorBlobSkeletonPose = 1,
    kAnimatorBlobValueArrayConstant = 2,
    kAnimatorBlobKindCount = 3
};

// Nodes parents first with IDs 100 + index; node i > 0 hangs below node
// (i - 1) / 2 and every third node has axes of its own values.
Skeleton* MakeFixtureSkeleton(UInt32 nodeCount, RuntimeAllocator& allocator);
// A local pose of skeleton with distinct values per node.
SkeletonPose* MakeFixturePose(const Skeleton& skeleton, RuntimeAllocator& allocator);
// One value of every kind (float, int, bool, position, rotation, scale,
// trigger and a kind without storage), IDs the CRC-32 of "Value<n>".
ValueArrayConstant* MakeFixtureValueArrayConstant(RuntimeAllocator& allocator);

struct AnimatorBlobStream
{
    std::string name;
    AnimatorBlobKind kind;
    bool withTypeTree;
    // The bytes and their byte order; the tree only when withTypeTree.
    SerializedFixture fixture;
};

// Every row (empty and filled blobs of each kind) in both byte orders, with
// and without type tree.
std::vector<AnimatorBlobStream> MakeAnimatorBlobStreams();
