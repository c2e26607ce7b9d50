/*
 * Builds small skeletons, poses and value arrays from simple formulas and writes each as blob
 * streams. The three Make functions return objects owned by the caller's allocator.
 * MakeAnimatorBlobStreams passes them, together with default-constructed empty ones, to
 * AddStreams, which adds four streams per object. Objects built for a stream are released once
 * their bytes are written, so the result does not depend on the local allocator.
 */
#include "Runtime/Animator/Fixtures/AnimatorBlobFixtures.h"

#include <string>

#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/Runtime/ValueArray.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"

Skeleton* MakeFixtureSkeleton(UInt32 nodeCount, RuntimeAllocator& allocator)
{
    // Rounds up so that nodes 0, 3, 6 and so on each find an entry: 3 nodes need 5 / 3 = 1, 12
    // nodes need 14 / 3 = 4, where node 9 takes the last index, 3.
    const UInt32 axesCount = (nodeCount + 2) / 3;
    Skeleton* skeleton = CreateSkeleton(nodeCount, axesCount, allocator);
    for (UInt32 i = 0; i < nodeCount; ++i)
    {
        Node& node = skeleton->m_Node.Get()[i];
        node.m_ParentId = i == 0 ? -1 : SInt32((i - 1) / 2);
        node.m_AxesId = i % 3 == 0 ? SInt32(i / 3) : -1;
        skeleton->m_ID.Get()[i] = 100 + i;
    }
    for (UInt32 a = 0; a < axesCount; ++a)
    {
        Axes& axes = skeleton->m_AxesArray.Get()[a];
        // Starts at 1 so that the first axes entry already has a real range: a = 0 gives limits of
        // -0.5 to 0.5 in the first component.
        const float f = float(a + 1);
        axes.m_PreQ = math::QuatNormalize(math::float4(0.1f * f, 0.2f, 0.3f, 1));
        axes.m_PostQ = math::QuatNormalize(math::float4(0, 0.1f * f, 0, 1));
        axes.m_Sgn = math::float4(a % 2 ? -1.0f : 1.0f, 1, -1, 1);
        axes.m_Limit.m_Min = math::float4(-0.5f * f, -0.25f, -1, 0);
        axes.m_Limit.m_Max = math::float4(0.5f * f, 0.25f, 1, 0);
        axes.m_Length = 0.5f + f;
        axes.m_Type = a % 4;
    }
    return skeleton;
}

SkeletonPose* MakeFixturePose(const Skeleton& skeleton, RuntimeAllocator& allocator)
{
    SkeletonPose* pose = CreateSkeletonPose(skeleton, allocator);
    for (UInt32 i = 0; i < pose->m_Count; ++i)
    {
        math::xform& x = pose->m_X.Get()[i];
        const float f = float(i);
        x.t = math::float4(f, 1 - f, 0.5f * f, 0);
        // The raw value has w = 1 beside other nonzero parts, so it is longer than 1 and must be
        // normalized to be a rotation.
        x.q = math::QuatNormalize(math::float4(0.1f * f, 0, 0.2f, 1));
        x.s = math::float4(1 + 0.1f * f, 1, 2, 1);
    }
    return pose;
}

ValueArrayConstant* MakeFixtureValueArrayConstant(RuntimeAllocator& allocator)
{
    // Runs parallel to indices below; entry i of both describes value i, so a new kind needs a
    // slot in each and a larger count in the call and the loop.
    const UInt32 kinds[] = {kFloatType, kInt32Type, kBoolType, kPositionType, kQuaternionType, kScaleType, kTriggerType, 10};
    // Bools and triggers share the bool slots.
    const UInt32 indices[] = {0, 0, 0, 0, 0, 0, 1, 0};
    ValueArrayConstant* constant = CreateValueArrayConstant(kFloatType, 8, allocator);
    for (UInt32 i = 0; i < 8; ++i)
    {
        ValueConstant& value = constant->m_ValueArray[i];
        value.m_ID = ComputeCRC32(("Value" + std::to_string(i)).c_str());
        value.m_TypeID = 1000 + i;
        value.m_Type = kinds[i];
        value.m_Index = indices[i];
    }
    return constant;
}

namespace
{
template<class T>
void AddStreams(std::vector<AnimatorBlobStream>& streams, const char* name, AnimatorBlobKind kind, T& value)
{
    // Four streams per value, in a fixed order: unswapped with tree, unswapped plain, swapped with
    // tree, swapped plain.
    for (bool swap : {false, true})
        for (bool withTree : {true, false})
        {
            AnimatorBlobStream stream;
            stream.name = FixtureFormName(name, swap, withTree);
            stream.kind = kind;
            stream.withTypeTree = withTree;
            MakeFixtureInForm(value, stream.fixture, swap, withTree);
            streams.push_back(std::move(stream));
        }
}
} // namespace

std::vector<AnimatorBlobStream> MakeAnimatorBlobStreams()
{
    std::vector<AnimatorBlobStream> streams;
    RuntimeAllocator allocator;
    Skeleton empty;
    AddStreams(streams, "SkeletonEmpty", kAnimatorBlobSkeleton, empty);
    for (UInt32 count : {3u, 12u})
    {
        Skeleton* skeleton = MakeFixtureSkeleton(count, allocator);
        SkeletonPose* pose = MakeFixturePose(*skeleton, allocator);
        const std::string suffix = std::to_string(count);
        AddStreams(streams, ("Skeleton" + suffix).c_str(), kAnimatorBlobSkeleton, *skeleton);
        AddStreams(streams, ("SkeletonPose" + suffix).c_str(), kAnimatorBlobSkeletonPose, *pose);
        // The pose was made from the skeleton, so it goes first.
        DestroySkeletonPose(pose, allocator);
        DestroySkeleton(skeleton, allocator);
    }
    SkeletonPose emptyPose;
    AddStreams(streams, "SkeletonPoseEmpty", kAnimatorBlobSkeletonPose, emptyPose);
    ValueArrayConstant emptyValues;
    AddStreams(streams, "ValueArrayConstantEmpty", kAnimatorBlobValueArrayConstant, emptyValues);
    ValueArrayConstant* values = MakeFixtureValueArrayConstant(allocator);
    AddStreams(streams, "ValueArrayConstantAllKinds", kAnimatorBlobValueArrayConstant, *values);
    DestroyValueArrayConstant(values, allocator);
    return streams;
}
