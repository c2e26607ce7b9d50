#include "Runtime/Animation/binding/AnimatorBindings.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/blobs/AvatarConstant.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
struct HierarchyBinding
{
    UInt32 pathHash;
    Transform* transform;
    SInt32 skeletonIndex;
};

SInt32 FindNodeByID(const Skeleton& skeleton, UInt32 id)
{
    const UInt32* ids = skeleton.m_ID.Get();
    for (UInt32 i = 0; i < skeleton.m_Count; ++i)
        if (ids[i] == id)
            return SInt32(i);
    return -1;
}

// Depth first, each transform before its children, children in order,
// without recursion so that deep hierarchies cannot exhaust the stack.
std::vector<HierarchyBinding> WalkHierarchy(Transform& root, const Skeleton* skeleton)
{
    std::vector<HierarchyBinding> records;
    struct Pending
    {
        Transform* transform;
        std::string path;
    };
    std::vector<Pending> stack{{&root, std::string()}};
    while (!stack.empty())
    {
        Pending at = std::move(stack.back());
        stack.pop_back();
        const UInt32 hash = at.transform == &root ? 0u : ComputeCRC32(at.path.c_str());
        records.push_back({hash, at.transform, skeleton != nullptr ? FindNodeByID(*skeleton, hash) : -1});
        for (int i = at.transform->GetChildrenCount() - 1; i >= 0; --i)
        {
            Transform& child = at.transform->GetChild(i);
            const char* name = child.GetGameObject().GetName();
            stack.push_back({&child, at.path.empty() ? std::string(name) : at.path + "/" + name});
        }
    }
    return records;
}

void ForgetDestroyedTransform(void* userData, Object* sender, int eventCode)
{
    if (eventCode != kWillDestroyEvent)
        return;
    auto* binding = static_cast<SkeletonBinding*>(userData);
    for (UInt32 i = 0; i < binding->m_NodeCount; ++i)
        if (binding->m_NodeTransforms[i] == sender)
            binding->m_NodeTransforms[i] = nullptr;
}
} // namespace

SkeletonBinding* CreateSkeletonBinding(Transform& root, const AvatarConstant& constant, RuntimeAllocator& allocator)
{
    auto* binding = new (allocator.Allocate(sizeof(SkeletonBinding), alignof(SkeletonBinding))) SkeletonBinding();
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    if (skeleton == nullptr || skeleton->m_Count == 0)
        return binding;
    const UInt32 count = skeleton->m_Count;
    binding->m_NodeCount = count;
    binding->m_NodeTransforms = static_cast<Transform**>(allocator.Allocate(sizeof(Transform*) * count, alignof(Transform*)));
    for (UInt32 i = 0; i < count; ++i)
        binding->m_NodeTransforms[i] = nullptr;
    binding->m_Pose = CreateSkeletonPose(*skeleton, allocator);

    // Only the human skeleton and its chain up to the root are driven through
    // the skeleton; a generic avatar binds nothing here.
    std::vector<bool> wanted(count, false);
    const SInt32* human = constant.m_HumanSkeletonIndexArray.Get();
    if (constant.m_HumanSkeletonIndexCount > 0 && human != nullptr)
    {
        const Node* nodes = skeleton->m_Node.Get();
        UInt32 steps = 0;
        for (SInt32 at = human[0]; at >= 0 && UInt32(at) < count && steps <= count; at = nodes[at].m_ParentId, ++steps)
            wanted[at] = true;
        for (UInt32 i = 0; i < constant.m_HumanSkeletonIndexCount; ++i)
            if (human[i] >= 0 && UInt32(human[i]) < count)
                wanted[human[i]] = true;
    }
    for (const HierarchyBinding& record : WalkHierarchy(root, skeleton))
    {
        const SInt32 node = record.skeletonIndex;
        if (node < 0 || !wanted[node] || binding->m_NodeTransforms[node] != nullptr)
            continue;
        binding->m_NodeTransforms[node] = record.transform;
        binding->m_BoundFlags = 3;
        const Vector3f& p = record.transform->GetLocalPosition();
        const Quaternionf& q = record.transform->GetLocalRotation();
        math::xform& x = binding->m_Pose->m_X.Get()[node];
        x.t = math::float4(p.x, p.y, p.z, 0);
        x.q = math::float4(q.x, q.y, q.z, q.w);
        if (!record.transform->HasEvent(&ForgetDestroyedTransform, binding))
            record.transform->AddEvent(&ForgetDestroyedTransform, binding);
    }
    return binding;
}

void DestroySkeletonBinding(SkeletonBinding* binding, RuntimeAllocator& allocator)
{
    if (binding == nullptr)
        return;
    for (UInt32 i = 0; i < binding->m_NodeCount; ++i)
        if (Transform* transform = binding->m_NodeTransforms[i])
            transform->RemoveEvent(&ForgetDestroyedTransform, binding);
    DestroySkeletonPose(binding->m_Pose, allocator);
    if (binding->m_NodeTransforms != nullptr)
        allocator.Deallocate(binding->m_NodeTransforms);
    binding->~SkeletonBinding();
    allocator.Deallocate(binding);
}

void WriteSkeletonPose(const SkeletonBinding& binding, const SkeletonPose& pose, bool skipRootNode)
{
    const UInt32 count = binding.m_NodeCount < pose.m_Count ? binding.m_NodeCount : pose.m_Count;
    const math::xform* x = pose.m_X.Get();
    for (UInt32 i = skipRootNode ? 1 : 0; i < count; ++i)
    {
        Transform* transform = binding.m_NodeTransforms[i];
        if (transform == nullptr)
            continue;
        const math::float4 q = math::QuatNormalize(x[i].q);
        transform->SetLocalPositionWithoutNotification(Vector3f(x[i].t.x, x[i].t.y, x[i].t.z));
        transform->SetLocalRotationWithoutNotification(Quaternionf(q.x, q.y, q.z, q.w));
    }
}

void SendTransformChanged(Transform& root) { root.SendTransformChangedToModifiedTransforms(); }
