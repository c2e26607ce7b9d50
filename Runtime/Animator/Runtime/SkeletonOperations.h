#pragma once
// Creating, copying and converting skeletons and their poses. Poses convert
// with global = parent o local over nodes stored parents first. Only create
// and destroy allocate; destroy accepts null. Node indices are the caller's
// to keep below the count. Threading: caller-owned blobs, no state.
#include <string>

#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/Skeleton.h"

// Nodes with no parent and no axes, IDs 0, default axes.
Skeleton* CreateSkeleton(UInt32 nodeCount, UInt32 axesCount, RuntimeAllocator& allocator);
void DestroySkeleton(Skeleton* skeleton, RuntimeAllocator& allocator);
// dst's arrays must hold at least src's counts.
void CopySkeleton(const Skeleton& src, Skeleton& dst);
// False with a message when a node's parent is not before it or its axes
// index is beyond the axes count, or when an axes limit is NaN: such a
// skeleton is refused at load.
bool ValidateSkeleton(const Skeleton& skeleton, std::string& error);

// One identity xform per node of skeleton.
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, RuntimeAllocator& allocator);
void DestroySkeletonPose(SkeletonPose* pose, RuntimeAllocator& allocator);
// The first min(src, dst) transforms.
void CopyPose(const SkeletonPose& src, SkeletonPose& dst);
void ScatterPose(const SkeletonPose& src, SkeletonPose& dst, UInt32 count, const SInt32* indices);
// Each source node's transform into the first destination node of its ID.
void CopyPoseByID(const Skeleton& srcSkeleton, const SkeletonPose& srcPose, const Skeleton& dstSkeleton, SkeletonPose& dstPose);

SInt32 FindSkeletonNode(const Skeleton& skeleton, UInt32 id);
// map[i] = the node of `to` with the ID of node i of `from`, or -1.
void BuildSkeletonIndexMap(SInt32* map, const Skeleton& from, const Skeleton& to);
void BuildReverseIndexMap(SInt32* reverse, const SInt32* forward, UInt32 forwardCount, UInt32 targetCount);

// Node 0 is the root whatever its parent says.
void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
// The globals of node and its ancestors up to and including stop, from the
// local pose and the global above stop.
void ComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, SInt32 node, SInt32 stop);
void ComputeGlobalRotationChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, SInt32 node, SInt32 stop);
// The locals of node and its ancestors up to and including stop.
void ComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, SInt32 node, SInt32 stop);
void ComputeLocalRotationChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, SInt32 node, SInt32 stop);

// A bone's default axes: pre-rotation as half-angle tangents (x, y, z, 1),
// the reference axis the frame's Y is built from, limits in degrees, the
// muscle signs, the Axes type and the fixed-axis rule (0: toward the child;
// 1, 2, 3 and -1, -2: +x, +y, +z, -x, -y; other values -z).
struct BoneAxesDefaults
{
    math::float4 preQ = math::float4(0, 0, 0, 1);
    math::float4 mainAxis = math::float4(0, 0, 1, 0);
    math::float4 minDegrees;
    math::float4 maxDegrees;
    math::float4 signs = math::float4(1, 1, 1, 1);
    SInt32 type = 1;
    SInt32 axisRule = 0;
};

// Builds the Axes of node from defaults and the global pose; child -1 for a
// bone with no child to aim at. A node without axes is left alone. The
// right side mirrors the signs and the pre-rotation.
void SetupAxes(Skeleton& skeleton, const SkeletonPose& globalPose, const BoneAxesDefaults& defaults, SInt32 node, SInt32 child,
               bool leftSide, float lengthFactor);
// Through the node's Axes, or the plain half-angle tangent without axes.
math::float4 NodeRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& pose, SInt32 node);
void MusclesToNodeRotation(const Skeleton& skeleton, SkeletonPose& pose, const math::float4& muscles, SInt32 node);
