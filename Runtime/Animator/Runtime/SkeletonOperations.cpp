/*
 * Skeletons and poses are made as a header block plus one block per array, reached through offset
 * pointers. Whole-pose conversions sweep the node array once, while the chain conversions follow
 * m_ParentId along one branch. The sweep to globals relies on the rule ValidateSkeleton checks,
 * that a parent's index is below its child's. SetupAxes turns a global pose and a bone's defaults
 * into Axes, through which the last two functions pass between rotations and muscle values.
 */
#include "Runtime/Animator/Runtime/SkeletonOperations.h"

#include <cmath>
#include <new>

#include "Runtime/Animator/Runtime/MuscleSpace.h"

namespace
{
// Builds each element with T(), so plain numbers start at 0. A count of 0 gives null, which
// FreeArray accepts.
template<class T>
T* AllocateArray(UInt32 count, size_t alignment, RuntimeAllocator& allocator)
{
    if (count == 0)
        return nullptr;
    T* first = static_cast<T*>(allocator.Allocate(sizeof(T) * size_t(count), alignment));
    for (UInt32 i = 0; i < count; ++i)
        new (first + i) T();
    return first;
}

// Frees the block without running element destructors, so T must own nothing. The pointer is
// nulled so that a second call does nothing.
template<class T>
void FreeArray(OffsetPtr<T>& data, RuntimeAllocator& allocator)
{
    if (!data.IsNull())
        allocator.Deallocate(data.Get());
    data.Set(nullptr);
}

SInt32 ParentOf(const Skeleton& skeleton, SInt32 node) { return skeleton.m_Node.Get()[node].m_ParentId; }
math::float4 Cross3(const math::float4& a, const math::float4& b)
{
    return math::float4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
} // namespace

Skeleton* CreateSkeleton(UInt32 nodeCount, UInt32 axesCount, RuntimeAllocator& allocator)
{
    Skeleton* skeleton = new (allocator.Allocate(sizeof(Skeleton), alignof(Skeleton))) Skeleton();
    skeleton->m_Count = nodeCount;
    skeleton->m_Node.Set(AllocateArray<Node>(nodeCount, alignof(Node), allocator));
    skeleton->m_ID.Set(AllocateArray<UInt32>(nodeCount, alignof(UInt32), allocator));
    skeleton->m_AxesCount = axesCount;
    skeleton->m_AxesArray.Set(AllocateArray<Axes>(axesCount, 16, allocator));
    return skeleton;
}

void DestroySkeleton(Skeleton* skeleton, RuntimeAllocator& allocator)
{
    if (skeleton == nullptr)
        return;
    FreeArray(skeleton->m_Node, allocator);
    FreeArray(skeleton->m_ID, allocator);
    FreeArray(skeleton->m_AxesArray, allocator);
    skeleton->~Skeleton();
    allocator.Deallocate(skeleton);
}

// Elements go into the blocks dst already has. A larger dst keeps its blocks but reports src's
// smaller counts afterwards.
void CopySkeleton(const Skeleton& src, Skeleton& dst)
{
    dst.m_Count = src.m_Count;
    for (UInt32 i = 0; i < src.m_Count; ++i)
    {
        dst.m_Node.Get()[i] = src.m_Node.Get()[i];
        dst.m_ID.Get()[i] = src.m_ID.Get()[i];
    }
    dst.m_AxesCount = src.m_AxesCount;
    for (UInt32 i = 0; i < src.m_AxesCount; ++i)
        dst.m_AxesArray.Get()[i] = src.m_AxesArray.Get()[i];
}

bool ValidateSkeleton(const Skeleton& skeleton, std::string& error)
{
    if (skeleton.m_Count != 0 && (skeleton.m_Node.IsNull() || skeleton.m_ID.IsNull()))
    {
        error = "skeleton has " + std::to_string(skeleton.m_Count) + " nodes but no node array";
        return false;
    }
    if (skeleton.m_AxesCount != 0 && skeleton.m_AxesArray.IsNull())
    {
        error = "skeleton has " + std::to_string(skeleton.m_AxesCount) + " axes but no axes array";
        return false;
    }
    for (UInt32 i = 0; i < skeleton.m_Count; ++i)
    {
        const Node& node = skeleton.m_Node.Get()[i];
        // Node 0 may only have -1, node 3 may have -1, 0, 1 or 2. This order lets
        // SkeletonPoseComputeGlobal find the parent's global already done, and it rules out
        // cycles, on which the chain functions might not end.
        if (node.m_ParentId >= SInt32(i) || node.m_ParentId < -1)
        {
            error =
                "skeleton node " + std::to_string(i) + " has parent " + std::to_string(node.m_ParentId) + ", which is not an earlier node";
            return false;
        }
        // The sign is tested before the cast, since -1 as UInt32 would be 4294967295. With 2 axes
        // the accepted values are -1, 0 and 1.
        if (node.m_AxesId < -1 || (node.m_AxesId >= 0 && UInt32(node.m_AxesId) >= skeleton.m_AxesCount))
        {
            error = "skeleton node " + std::to_string(i) + " has axes " + std::to_string(node.m_AxesId) + " of " +
                    std::to_string(skeleton.m_AxesCount);
            return false;
        }
    }
    for (UInt32 i = 0; i < skeleton.m_AxesCount; ++i)
    {
        const Limit& limit = skeleton.m_AxesArray.Get()[i].m_Limit;
        const float values[] = {limit.m_Min.x, limit.m_Min.y, limit.m_Min.z, limit.m_Max.x, limit.m_Max.y, limit.m_Max.z};
        for (float value : values)
            if (std::isnan(value))
            {
                error = "skeleton axes " + std::to_string(i) + " have a limit that is not a number";
                return false;
            }
    }
    return true;
}

SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, RuntimeAllocator& allocator)
{
    SkeletonPose* pose = new (allocator.Allocate(sizeof(SkeletonPose), alignof(SkeletonPose))) SkeletonPose();
    pose->m_Count = skeleton.m_Count;
    pose->m_X.Set(AllocateArray<math::xform>(skeleton.m_Count, 16, allocator));
    return pose;
}

void DestroySkeletonPose(SkeletonPose* pose, RuntimeAllocator& allocator)
{
    if (pose == nullptr)
        return;
    FreeArray(pose->m_X, allocator);
    pose->~SkeletonPose();
    allocator.Deallocate(pose);
}

void CopyPose(const SkeletonPose& src, SkeletonPose& dst)
{
    const UInt32 count = std::min(src.m_Count, dst.m_Count);
    for (UInt32 i = 0; i < count; ++i)
        dst.m_X.Get()[i] = src.m_X.Get()[i];
}

// src is packed: its transform i lands on dst node indices[i]. An index of -1 is not skipped, so a
// map with unmatched nodes must be filtered first. With a repeated index the last transform wins.
void ScatterPose(const SkeletonPose& src, SkeletonPose& dst, UInt32 count, const SInt32* indices)
{
    for (UInt32 i = 0; i < count; ++i)
        dst.m_X.Get()[indices[i]] = src.m_X.Get()[i];
}

// Destination nodes whose ID has no source keep their transform. Each source node costs a linear
// search of the destination.
void CopyPoseByID(const Skeleton& srcSkeleton, const SkeletonPose& srcPose, const Skeleton& dstSkeleton, SkeletonPose& dstPose)
{
    for (UInt32 i = 0; i < srcSkeleton.m_Count; ++i)
    {
        const SInt32 j = FindSkeletonNode(dstSkeleton, srcSkeleton.m_ID.Get()[i]);
        if (j != -1)
            dstPose.m_X.Get()[j] = srcPose.m_X.Get()[i];
    }
}

SInt32 FindSkeletonNode(const Skeleton& skeleton, UInt32 id)
{
    for (UInt32 i = 0; i < skeleton.m_Count; ++i)
        if (skeleton.m_ID.Get()[i] == id)
            return SInt32(i);
    return -1;
}

void BuildSkeletonIndexMap(SInt32* map, const Skeleton& from, const Skeleton& to)
{
    for (UInt32 i = 0; i < from.m_Count; ++i)
        map[i] = FindSkeletonNode(to, from.m_ID.Get()[i]);
}

// Inverts a map: forward {1, -1, 2} with targetCount 4 gives reverse {-1, 0, 2, -1}. Entries
// outside the target are ignored, and when two point at one target the later index stays.
void BuildReverseIndexMap(SInt32* reverse, const SInt32* forward, UInt32 forwardCount, UInt32 targetCount)
{
    for (UInt32 i = 0; i < targetCount; ++i)
        reverse[i] = -1;
    for (UInt32 i = 0; i < forwardCount; ++i)
        if (forward[i] >= 0 && UInt32(forward[i]) < targetCount)
            reverse[forward[i]] = SInt32(i);
}

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    // An empty skeleton (a valid blob) has no root to copy.
    if (skeleton.m_Count == 0)
        return;
    const math::xform* l = local.m_X.Get();
    math::xform* g = global.m_X.Get();
    g[0] = l[0];
    // A later node without parent (as a new skeleton's nodes are) is a root too.
    for (UInt32 i = 1; i < skeleton.m_Count; ++i)
    {
        const SInt32 parent = ParentOf(skeleton, SInt32(i));
        g[i] = parent < 0 ? l[i] : math::xformMul(g[parent], l[i]);
    }
}

void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    if (skeleton.m_Count == 0)
        return;
    const math::xform* g = global.m_X.Get();
    math::xform* l = local.m_X.Get();
    // Runs from the last node down to 1, so 3 nodes visit 2 and 1. Children go before parents so
    // that both poses may be the same one: g[parent] must still be global when a child reads it.
    for (UInt32 i = skeleton.m_Count; i-- > 1;)
    {
        const SInt32 parent = ParentOf(skeleton, SInt32(i));
        l[i] = parent < 0 ? g[i] : math::xformInvMul(g[parent], g[i]);
    }
    l[0] = g[0];
}

// Recurses up to stop and multiplies on the way back, so a parent's global is ready before its
// child's. On a chain 1, 2, 3 with node 3 and stop 2, it reads the global of 1 and writes 2, then
// 3. A stop off the branch, such as -1, recomputes from the root.
void ComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, SInt32 node, SInt32 stop)
{
    const SInt32 parent = ParentOf(skeleton, node);
    if (parent == -1)
    {
        global.m_X.Get()[node] = local.m_X.Get()[node];
        return;
    }
    if (node != stop)
        ComputeGlobalChain(skeleton, local, global, parent, stop);
    global.m_X.Get()[node] = math::xformMul(global.m_X.Get()[parent], local.m_X.Get()[node]);
}

// Works as ComputeGlobalChain does, but reads and writes only q, so the rest of each global
// transform stays as it was. Each product is normalised so that rounding error does not build up
// along the chain.
void ComputeGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, SInt32 node, SInt32 stop)
{
    const SInt32 parent = ParentOf(skeleton, node);
    if (parent == -1)
    {
        global.m_X.Get()[node].q = local.m_X.Get()[node].q;
        return;
    }
    if (node != stop)
        ComputeGlobalRotationChain(skeleton, local, global, parent, stop);
    global.m_X.Get()[node].q = math::QuatNormalize(math::QuatMul(global.m_X.Get()[parent].q, local.m_X.Get()[node].q));
}

void ComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, SInt32 node, SInt32 stop)
{
    // A plain loop is enough here: each local depends only on two globals, not on another local.
    for (;;)
    {
        const SInt32 parent = ParentOf(skeleton, node);
        if (parent == -1)
        {
            local.m_X.Get()[node] = global.m_X.Get()[node];
            return;
        }
        local.m_X.Get()[node] = math::xformInvMul(global.m_X.Get()[parent], global.m_X.Get()[node]);
        if (node == stop)
            return;
        node = parent;
    }
}

void ComputeLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, SInt32 node, SInt32 stop)
{
    for (;;)
    {
        const SInt32 parent = ParentOf(skeleton, node);
        if (parent == -1)
        {
            local.m_X.Get()[node].q = global.m_X.Get()[node].q;
            return;
        }
        // The conjugate serves as the inverse, which holds only for unit quaternions, so the
        // parent's global rotation must be normalised.
        local.m_X.Get()[node].q =
            math::QuatNormalize(math::QuatMul(math::QuatConjugate(global.m_X.Get()[parent].q), global.m_X.Get()[node].q));
        if (node == stop)
            return;
        node = parent;
    }
}

// globalPose must already hold the globals of node, child and parent. The bone's frame is stored
// twice, relative to the node in m_PostQ and to the parent in m_PreQ.
void SetupAxes(Skeleton& skeleton, const SkeletonPose& globalPose, const BoneAxesDefaults& defaults, SInt32 node, SInt32 child,
               bool leftSide, float lengthFactor)
{
    using namespace math;
    const SInt32 axesId = skeleton.m_Node.Get()[node].m_AxesId;
    if (axesId == -1)
        return;
    Axes& axes = skeleton.m_AxesArray.Get()[axesId];
    constexpr float kDegToRad = 0.017453292f;
    axes.m_Limit.m_Min = defaults.minDegrees * kDegToRad;
    axes.m_Limit.m_Min.w = 0.0f;
    axes.m_Limit.m_Max = defaults.maxDegrees * kDegToRad;
    axes.m_Limit.m_Max.w = 0.0f;
    // The right side flips x and z but keeps y: signs (1, 1, 1) become (-1, 1, -1). The w of -1 in
    // q0 inverts the pre-rotation, as (x, y, z, -1) and (-x, -y, -z, 1) are one rotation.
    const float4 mirror = leftSide ? float4(1, 1, 1, 1) : float4(-1, 1, -1, -1);
    axes.m_Sgn = float4(defaults.signs.x, defaults.signs.y, defaults.signs.z, 1.0f) * mirror;
    // Used unnormalised, as the defaults give it.
    const float4 q0(defaults.preQ.x, defaults.preQ.y, defaults.preQ.z, leftSide ? 1.0f : -1.0f);
    axes.m_Type = UInt32(defaults.type);
    axes.m_Length = 1.0f;

    const float4 r = defaults.mainAxis;
    float4 x(1, 0, 0, 0), y(0, 1, 0, 0), z(0, 0, 1, 0);
    // With r = +z and x = +x, y comes out as +y and z as +z. r must not be parallel to the axis,
    // or the cross product is zero and y has no direction.
    auto frameFrom = [&](const float4& axis) {
        x = axis;
        y = QuatNormalize(Cross3(r, x));
        z = Cross3(x, y);
    };
    if (child != -1)
    {
        const float4 d = globalPose.m_X.Get()[child].t - globalPose.m_X.Get()[node].t;
        // Normalising drops the size of lengthFactor but keeps its sign, so a negative factor aims
        // x away from the child.
        frameFrom(QuatNormalize(d * lengthFactor));
        axes.m_Length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w);
    }
    if (defaults.axisRule != 0)
    {
        switch (defaults.axisRule)
        {
        case 1: frameFrom(float4(1, 0, 0, 0)); break;
        case 2: frameFrom(float4(0, 1, 0, 0)); break;
        case 3: frameFrom(float4(0, 0, 1, 0)); break;
        case -1: frameFrom(float4(-1, 0, 0, 0)); break;
        case -2: frameFrom(float4(0, -1, 0, 0)); break;
        default: frameFrom(float4(0, 0, -1, 0)); break;
        }
    }
    axes.m_Length = std::fabs(lengthFactor) * axes.m_Length;
    const float4 frame = QuatFromAxes(x, y, z);
    axes.m_PostQ = QuatNormalize(QuatMul(QuatConjugate(globalPose.m_X.Get()[node].q), frame));
    const SInt32 parent = skeleton.m_Node.Get()[node].m_ParentId;
    const float4 parentQ = parent >= 0 ? globalPose.m_X.Get()[parent].q : float4(0, 0, 0, 1);
    // With q0 at identity, m_PreQ times the conjugate of m_PostQ gives back the node's local
    // rotation in globalPose, since the frame cancels out.
    axes.m_PreQ = QuatNormalize(QuatMul(QuatMul(QuatConjugate(parentQ), q0), frame));
}

math::float4 NodeRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& pose, SInt32 node)
{
    const SInt32 axesId = skeleton.m_Node.Get()[node].m_AxesId;
    if (axesId < 0)
        return math::QuatTangent(pose.m_X.Get()[node].q);
    return math::RotationToMuscles(skeleton.m_AxesArray.Get()[axesId], pose.m_X.Get()[node].q);
}

// Takes the same route on m_AxesId as NodeRotationToMuscles, so values must return through the
// axes they were taken with. Only q changes.
void MusclesToNodeRotation(const Skeleton& skeleton, SkeletonPose& pose, const math::float4& muscles, SInt32 node)
{
    const SInt32 axesId = skeleton.m_Node.Get()[node].m_AxesId;
    pose.m_X.Get()[node].q =
        axesId < 0 ? math::QuatFromTangent(muscles) : math::MusclesToRotation(skeleton.m_AxesArray.Get()[axesId], muscles);
}
