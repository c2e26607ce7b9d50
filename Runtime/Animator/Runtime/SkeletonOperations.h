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
