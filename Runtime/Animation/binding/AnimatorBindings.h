#pragma once
// The skeleton binding of an animator that keeps its hierarchy: which
// transform below the animator's root drives or receives each node of the
// avatar skeleton (for a humanoid the human bones and the chain above the
// first one; nothing for a generic avatar), the bound transforms' local
// pose at bind time, and the write of an evaluated pose back to them
// without notifications, followed by one notification pass from the root.
// A bound transform that is destroyed takes itself out of the binding.
// Main thread; the pose write may run where the animator writes its
// results, one binding per thread. Destroy accepts null.
#include "Runtime/Animator/Runtime/BlobAllocators.h"

class Transform;
struct AvatarConstant;
struct SkeletonPose;

struct SkeletonBinding
{
    UInt32 m_NodeCount = 0;
    // One per avatar skeleton node; null where nothing is bound.
    Transform** m_NodeTransforms = nullptr;
    // 3 when a node got a transform, else 0.
    UInt32 m_BoundFlags = 0;
    SkeletonPose* m_Pose = nullptr;
};

SkeletonBinding* CreateSkeletonBinding(Transform& root, const AvatarConstant& constant, RuntimeAllocator& allocator);
void DestroySkeletonBinding(SkeletonBinding* binding, RuntimeAllocator& allocator);
// Local positions and rotations (normalised) of the bound nodes, node 0
// too unless skipRootNode; the caller then calls SendTransformChanged.
void WriteSkeletonPose(const SkeletonBinding& binding, const SkeletonPose& pose, bool skipRootNode);
void SendTransformChanged(Transform& root);
