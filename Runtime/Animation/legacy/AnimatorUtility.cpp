#include "Runtime/Animation/legacy/AnimatorUtility.h"

#include <vector>

#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animator/Runtime/Skeleton.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/blobs/AvatarConstant.h"
#include "Runtime/Animator/blobs/AvatarRuntime.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderersHooks.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

namespace animatorutility
{
Matrix4x4f XformMatrix(const math::xform& x)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), Vector3f(x.s.x, x.s.y, x.s.z));
    return m;
}
} // namespace animatorutility

bool CalculateAnimatorSkinMatrices(const CalculateSkinMatricesTask& task)
{
    if (task.animatorSource == nullptr || task.output == nullptr || task.boneIndices == nullptr || task.boneCount < 0)
        return false;
    const Animator& animator = *task.animatorSource;
    const AvatarConstant* constant = animator.GetAvatarConstant();
    const AvatarMemory* memory = animator.GetAvatarMemory();
    const AvatarOutput* output = animator.GetAvatarOutput();
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (!animator.IsInitialized() || skeleton == nullptr || memory == nullptr)
        return false;
    const int nodes = int(skeleton->m_Count);
    if (task.rootBoneIndex < 0 || task.rootBoneIndex >= nodes)
        return false;
    for (int i = 0; i < task.boneCount; ++i)
        if (int(task.boneIndices[i]) >= nodes)
            return false;

    // This frame's pose when the write-pose job left one, else the default
    // pose placed at the root.
    RuntimeAllocator temp(MemLabelId(MemLabelIdentifier::kMemTempAlloc));
    SkeletonPose* made = nullptr;
    const SkeletonPose* pose = nullptr;
    if (memory->m_SkeletonPoseOutputReady && output != nullptr && output->m_SkeletonPose != nullptr)
        pose = output->m_SkeletonPose;
    else
    {
        const SkeletonPose* defaults = constant->m_DefaultPose.Get();
        if (defaults == nullptr)
            return false;
        made = CreateSkeletonPose(*skeleton, temp);
        CopyPose(*defaults, *made);
        made->m_X.Get()[0] = memory->m_AvatarX;
        SkeletonPoseComputeGlobal(*skeleton, *made, *made);
        pose = made;
    }
    const math::xform* x = pose->m_X.Get();
    Matrix4x4f root;
    Matrix4x4f::Invert_Full(animatorutility::XformMatrix(x[task.rootBoneIndex]), root);
    for (int i = 0; i < task.boneCount; ++i)
    {
        task.output[i] = root * animatorutility::XformMatrix(x[task.boneIndices[i]]);
        if (task.bindposes != nullptr)
            task.output[i] = task.output[i] * task.bindposes[i];
    }
    DestroySkeletonPose(made, temp);
    return true;
}

Animator* FindSkinAnimator(SkinnedMeshRenderer& renderer)
{
    if (renderer.GetGameObjectPtr() == nullptr)
        return nullptr;
    for (Transform* t = renderer.GetGameObject().QueryComponentTransform(); t != nullptr; t = t->GetParent())
    {
        Velka::GameObject* go = t->GetGameObjectPtr();
        Animator* animator = go != nullptr ? go->QueryComponent<Animator>() : nullptr;
        if (animator != nullptr && !animator->GetHasTransformHierarchy())
            return animator;
    }
    return nullptr;
}

bool CalculateRendererAnimatorSkinMatrices(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int count)
{
    Animator* animator = FindSkinAnimator(renderer);
    const Mesh* mesh = renderer.GetMesh();
    IAnimation* animation = GetIAnimation();
    if (animator == nullptr || mesh == nullptr || animation == nullptr || count < 0)
        return false;
    const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    if (int(hashes.size()) < count || int(mesh->GetBindposeCount()) < count)
        return false;
    std::vector<uint16_t> indices(size_t(count) + 1);
    if (!animation->GetBoneSkeletonIndices(animator, hashes.data(), count, indices.data()))
        return false;
    // The root bone's node; a mesh without one is relative to the skeleton root.
    const AvatarConstant* constant = animator->GetAvatarConstant();
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    const SInt32 rootNode = skeleton != nullptr && mesh->GetRootBonePathHash() != 0 ? FindSkeletonNode(*skeleton, mesh->GetRootBonePathHash()) : 0;
    CalculateSkinMatricesTask task;
    task.animatorSource = animator;
    task.boneIndices = indices.data();
    task.rootBoneIndex = rootNode < 0 ? 0 : int(rootNode);
    task.boneCount = count;
    task.bindposes = mesh->GetBindposes();
    task.output = out;
    return CalculateAnimatorSkinMatrices(task);
}

void InstallAnimatorSkinningHooks()
{
    MeshRenderersHooks hooks = GetMeshRenderersHooks();
    hooks.calculateAnimatorSkinMatrices = &CalculateRendererAnimatorSkinMatrices;
    SetMeshRenderersHooks(hooks);
}

void UninstallAnimatorSkinningHooks()
{
    MeshRenderersHooks hooks = GetMeshRenderersHooks();
    hooks.calculateAnimatorSkinMatrices = nullptr;
    SetMeshRenderersHooks(hooks);
}
