/*
 * Switches an animated character between a full tree of bone transforms and a reduced one, and
 * computes skin matrices straight from the animator's skeleton pose while the tree is reduced. The
 * animator's transform-hierarchy flag ties the two halves together: optimising clears it last,
 * restoring sets it last, and the renderer's search accepts only animators where it is clear.
 * Nodes, bones and transforms are matched through CRC32 hashes of paths relative to the avatar
 * root. For skinning, a renderer's mesh hashes become node indices, which go into a task that can
 * run inline or as a job.
 */
#include "Runtime/Animation/legacy/AnimatorUtility.h"

#include <string_view>
#include <unordered_set>
#include <vector>

#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/Skeleton.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/blobs/AvatarConstant.h"
#include "Runtime/Animator/blobs/AvatarRuntime.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/GameObjectUtility.h"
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

const Skeleton* AvatarSkeleton(const Animator& animator)
{
    const Avatar* avatar = animator.GetAvatar();
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    return constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
}

// The downcast holds because the query asks for exactly this class ID.
std::vector<SkinnedMeshRenderer*> SkinnedRenderersBelow(Velka::GameObject& root)
{
    ComponentList list;
    GetComponentsInChildren(root, true, CLASS_ID(SkinnedMeshRenderer), list);
    std::vector<SkinnedMeshRenderer*> renderers;
    for (Velka::Component* component : list)
        renderers.push_back(static_cast<SkinnedMeshRenderer*>(component));
    return renderers;
}

// A transform belongs to the skeleton when the hash of its path from the avatar root is one of the
// node IDs. The walk goes deeper only through skeleton nodes: with Hips in the skeleton and
// Hips/Sword not, Sword is collected and nothing below it is visited.
void CollectNonSkeletonTransforms(const Skeleton& skeleton, Transform& avatarRoot, Transform& transform,
                                  std::unordered_set<Transform*>& collected)
{
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        const VelkaStr path = CalculateTransformPath(child, &avatarRoot);
        if (FindSkeletonNode(skeleton, ComputeCRC32(path.c_str())) != -1)
            CollectNonSkeletonTransforms(skeleton, avatarRoot, child, collected);
        else
            collected.insert(&child);
    }
}

// Moves every uncollected transform below the given one directly under root, so A/B/C ends as
// three siblings. A collected child is skipped with all that hangs below it and so travels with
// its parent.
void FlattenBelow(Transform& root, Transform& transform, const std::unordered_set<Transform*>& collected)
{
    // The children are copied first because SetParent changes the list being walked.
    std::vector<Transform*> children;
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        children.push_back(&transform.GetChild(i));
    for (Transform* child : children)
    {
        if (collected.count(child) != 0)
            continue;
        child->SetParent(&root, Transform::kWorldPositionStays);
        FlattenBelow(root, *child, collected);
    }
}

// The root's direct children already sit where the others are moved to, so the walk starts below
// them.
void FlattenTransformHierarchy(Transform& root, const std::unordered_set<Transform*>& collected)
{
    std::vector<Transform*> children;
    for (int i = 0; i < root.GetChildrenCount(); ++i)
        children.push_back(&root.GetChild(i));
    for (Transform* child : children)
        FlattenBelow(root, *child, collected);
}

// Parents are listed before their children. RemoveUnnecessaryTransforms depends on this order for
// both of its backward walks.
void ListDepthFirst(Transform& transform, std::vector<Transform*>& out)
{
    out.push_back(&transform);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        ListDepthFirst(transform.GetChild(i), out);
}

// Keeps transforms that carry something, the exposed ones and all ancestors of either up to the
// top; the rest are destroyed. The top survives because its object carries the Animator beside its
// Transform.
void RemoveUnnecessaryTransforms(Velka::GameObject& gameObject, const std::vector<VelkaStr>& exposed)
{
    Transform& top = *gameObject.QueryComponentTransform();
    std::vector<Transform*> all;
    ListDepthFirst(top, all);
    std::unordered_set<Transform*> keep;
    // The Transform itself counts as a component, so more than one means the object has another
    // purpose.
    for (Transform* t : all)
        if (t->GetGameObject().GetComponentCount() > 1)
            keep.insert(t);
    // Each name is resolved as a path of one part, so it matches a direct child of the top, which
    // is where flattening below it has put the bones. Names that match nothing are ignored.
    for (const VelkaStr& name : exposed)
        if (Transform* t = FindRelativeTransformWithPath(top, name.c_str()))
            keep.insert(t);
    // Going backwards visits a child before its parent, so one pass marks whole chains: for A/B/C
    // with C kept, C marks B and then B marks A.
    for (size_t i = all.size(); i-- > 0;)
        if (all[i] != &top && keep.count(all[i]) != 0 && all[i]->GetParent() != nullptr)
            keep.insert(all[i]->GetParent());
    // Children come after their parents: the walk back destroys leaves first.
    for (size_t i = all.size(); i-- > 0;)
        if (keep.count(all[i]) == 0)
            DestroyObjectHighLevel(all[i]->GetGameObjectPtr());
}

// Tests the transform itself first, then its subtree in child order, so among duplicate names the
// first in depth-first order wins.
Transform* FindByNameDepthFirst(Transform& transform, const VelkaStr& name)
{
    if (name == transform.GetName())
        return &transform;
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* found = FindByNameDepthFirst(transform.GetChild(i), name))
            return found;
    return nullptr;
}

void SetTransformLocalXform(Transform& transform, const math::xform& x)
{
    transform.SetLocalPosition(Vector3f(x.t.x, x.t.y, x.t.z));
    transform.SetLocalRotation(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w));
    transform.SetLocalScale(Vector3f(x.s.x, x.s.y, x.s.z));
}
} // namespace animatorutility

Transform* FindAvatarRootByNames(const Skeleton& skeleton, const UInt32* nameHashes, Transform& root, bool hierarchical)
{
    std::vector<Transform*> all;
    all.reserve(size_t(skeleton.m_Count) * 2);
    animatorutility::ListDepthFirst(root, all);
    Transform* best = nullptr;
    int bestScore = 0;
    for (size_t i = 0; i < all.size(); ++i)
    {
        Transform& candidate = *all[i];
        int score = 0;
        // Without the hierarchical mode, the score counts pairs of a direct child and a node with
        // equal name hashes, so a name that occurs twice counts twice. With null nameHashes every
        // score stays 0 and the result is null.
        if (hierarchical)
            score = CountMatchingSkeletonNodes(candidate, skeleton, 0, 0xFFFFFFFFu);
        else if (nameHashes != nullptr)
            for (int c = 0; c < candidate.GetChildrenCount(); ++c)
            {
                const UInt32 hash = ComputeCRC32(candidate.GetChild(c).GetName());
                for (UInt32 j = 0; j < skeleton.m_Count; ++j)
                    score += nameHashes[j] == hash ? 1 : 0;
            }
        // The comparison is strict: on a tie the earlier transform in depth-first order stays, and
        // a score of 0 never wins.
        if (score > bestScore)
        {
            best = &candidate;
            bestScore = score;
        }
        // No transform after this one can hold more names than are left.
        if (size_t(bestScore) >= all.size() - i - 1)
            break;
    }
    return best;
}

// The order of steps matters. Renderers let go of their bones before any bone is destroyed,
// attachments are collected while paths still match the skeleton, and only then is the tree
// flattened and pruned.
void OptimizeTransformHierarchy(Velka::GameObject& gameObject, const char* const* exposedTransformPaths, int count)
{
    Animator* animator = gameObject.QueryComponent<Animator>();
    if (animator == nullptr || !animator->IsOptimizable() || !animator->GetHasTransformHierarchy())
        return;
    const Skeleton* skeleton = animatorutility::AvatarSkeleton(*animator);
    Transform* avatarRoot = animator->GetAvatarRoot();
    if (skeleton == nullptr || avatarRoot == nullptr)
        return;
    for (SkinnedMeshRenderer* renderer : animatorutility::SkinnedRenderersBelow(avatarRoot->GetGameObject()))
    {
        // Skin matrices are later computed relative to the root bone's node, so the renderer's own
        // transform takes over the root bone's world placement while that bone can still be asked
        // for it.
        if (Transform* rootBone = renderer->GetRootBone())
        {
            Vector3f position;
            Quaternionf rotation;
            rootBone->GetPositionAndRotation(position, rotation);
            renderer->GetGameObject().QueryComponentTransform()->SetPositionAndRotation(position, rotation);
        }
        renderer->SetRootBone(nullptr);
        renderer->SetBones(dynamic_array<PPtr<Transform>>());
    }
    std::unordered_set<Transform*> collected;
    // This must run before flattening, which changes the paths that the skeleton lookup hashes.
    animatorutility::CollectNonSkeletonTransforms(*skeleton, *avatarRoot, *avatarRoot, collected);
    animatorutility::FlattenTransformHierarchy(*avatarRoot, collected);
    // Only the last path part is kept, since flattening removes the parents: "Hips/Spine/Head" is
    // looked up as "Head". Null entries are skipped.
    std::vector<VelkaStr> exposed;
    for (int i = 0; i < count; ++i)
        if (exposedTransformPaths[i] != nullptr)
            exposed.push_back(GetLastPathNameComponent(std::string_view(exposedTransformPaths[i])));
    animatorutility::RemoveUnnecessaryTransforms(gameObject, exposed);
    animator->SetHasTransformHierarchy(false);
}

// Works in two passes: first the transforms are found or created and placed node by node, then the
// renderers are pointed at them, which needs the finished tree.
void DeoptimizeTransformHierarchy(Velka::GameObject& gameObject)
{
    Animator* animator = gameObject.QueryComponent<Animator>();
    if (animator == nullptr || !animator->IsOptimizable() || animator->GetHasTransformHierarchy())
        return;
    const Avatar& avatar = *animator->GetAvatar();
    const AvatarConstant* constant = avatar.GetAsset();
    const Skeleton* skeleton = constant->m_AvatarSkeleton.Get();
    const SkeletonPose* pose = constant->m_DefaultPose.Get();
    Transform* root = animator->GetAvatarRoot();
    if (skeleton == nullptr || pose == nullptr || root == nullptr)
        return;
    const UInt32 nodes = skeleton->m_Count;
    // A node whose ID is missing from the avatar's table keeps an empty path, and the loops below
    // pass over it.
    std::vector<VelkaStr> paths(nodes);
    for (UInt32 i = 0; i < nodes; ++i)
    {
        const auto it = avatar.GetTOS().find(skeleton->m_ID.Get()[i]);
        if (it != avatar.GetTOS().end())
            paths[i] = it->second;
    }
    // Node 0 stands for the avatar root, which already exists. A node's parent is looked up by
    // path, so it must have been placed in an earlier pass; if it is not found, the node goes
    // directly under the root.
    for (UInt32 i = 1; i < nodes; ++i)
    {
        if (paths[i].empty())
            continue;
        const VelkaStr name = GetLastPathNameComponent(std::string_view(paths[i].c_str()));
        // The search goes by name through the whole subtree, so an exposed bone that flattening
        // moved under the root is found and put back in its place.
        Transform* transform = animatorutility::FindByNameDepthFirst(*root, name);
        if (transform == nullptr)
            transform = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr)->QueryComponentTransform();
        // For "Hips/Spine" the name is "Spine" and the parent path "Hips"; a path of one part has
        // an empty parent path and goes under the root.
        const VelkaStr parentPath = DeleteLastPathNameComponent(std::string_view(paths[i].c_str()));
        Transform* parent = parentPath.empty() ? root : FindRelativeTransformWithPath(*root, parentPath.c_str());
        transform->SetParent(parent != nullptr ? parent : root, Transform::kWorldPositionStays);
        // Overwrites the local position, rotation and scale, so the world placement kept by
        // SetParent does not outlast this line.
        animatorutility::SetTransformLocalXform(*transform, pose->m_X.Get()[i]);
        transform->RecalculateTransformType();
    }
    // Resolves a mesh's bone hash through the node's path in the rebuilt tree. Hash 0, an unknown
    // hash and a node without a path all give null.
    auto transformOfNode = [&](UInt32 hash) -> Transform* {
        const SInt32 node = hash != 0 ? FindSkeletonNode(*skeleton, hash) : -1;
        return node >= 0 && !paths[size_t(node)].empty() ? FindRelativeTransformWithPath(*root, paths[size_t(node)].c_str()) : nullptr;
    };
    for (SkinnedMeshRenderer* renderer : animatorutility::SkinnedRenderersBelow(root->GetGameObject()))
    {
        const Mesh* mesh = renderer->GetMesh();
        Transform* rootBone = mesh != nullptr ? transformOfNode(mesh->GetRootBonePathHash()) : nullptr;
        // A renderer is not made its own root bone; in that case the previous value is left alone.
        if (rootBone != renderer->GetGameObject().QueryComponentTransform())
            renderer->SetRootBone(rootBone);
        if (mesh == nullptr)
            continue;
        dynamic_array<PPtr<Transform>> bones;
        for (uint32_t hash : mesh->GetBoneNameHashes())
        {
            Transform* bone = transformOfNode(hash);
            // An unresolved bone still takes a slot, with instance ID 0, so the list keeps the
            // order and length of the mesh's bone hashes.
            bones.push_back(PPtr<Transform>(bone != nullptr ? bone->GetInstanceID() : 0));
        }
        renderer->SetBones(bones);
    }
    animator->SetHasTransformHierarchy(true);
}

// All checks that can fail come before the first write to output, so a false result leaves the
// caller's matrices untouched. A boneCount of 0 needs neither output nor indices and can still
// return true.
bool CalculateAnimatorSkinMatrices(const CalculateSkinMatricesTask& task)
{
    if (task.animatorSource == nullptr || task.boneCount < 0 ||
        (task.boneCount > 0 && (task.output == nullptr || task.boneIndices == nullptr)))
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
    // The indices are unsigned, so testing the upper bound is enough. One bad index rejects the
    // whole task.
    for (int i = 0; i < task.boneCount; ++i)
        if (int(task.boneIndices[i]) >= nodes)
            return false;

    // This frame's pose when the write-pose job left one, else the default
    // pose placed at the root.
    RuntimeAllocator temp{MemLabelId(MemLabelIdentifier::kMemTempAlloc)};
    SkeletonPose* made = nullptr;
    const SkeletonPose* pose = nullptr;
    // A pose taken from the output must already be global, because it is used below exactly like
    // the one computed in the other branch.
    if (memory->m_SkeletonPoseOutputReady && output != nullptr && output->m_SkeletonPose != nullptr)
        pose = output->m_SkeletonPose;
    else
    {
        const SkeletonPose* defaults = constant->m_DefaultPose.Get();
        if (defaults == nullptr)
            return false;
        made = CreateSkeletonPose(*skeleton, temp);
        CopyPose(*defaults, *made);
        // Node 0 takes the avatar's current placement before the global pass, so every node below
        // inherits it.
        made->m_X.Get()[0] = memory->m_AvatarX;
        SkeletonPoseComputeGlobal(*skeleton, *made, *made);
        pose = made;
    }
    const math::xform* x = pose->m_X.Get();
    Matrix4x4f root;
    // Inverting the root bone's matrix makes the results relative to that bone instead of the
    // world.
    Matrix4x4f::Invert_Full(animatorutility::XformMatrix(x[task.rootBoneIndex]), root);
    for (int i = 0; i < task.boneCount; ++i)
    {
        // With plain translations, a root bone at x = 2 and a bone at x = 5 give an offset of 3; a
        // bindpose of -3 then yields the identity, so a mesh in its bind pose is not deformed.
        task.output[i] = root * animatorutility::XformMatrix(x[task.boneIndices[i]]);
        if (task.bindposes != nullptr)
            task.output[i] = task.output[i] * task.bindposes[i];
    }
    // Reached on both branches, so made is null here when the output's pose was used.
    DestroySkeletonPose(made, temp);
    return true;
}

namespace animatorutility
{
// Lives until the last task's job is done; the completion frees it.
struct SkinMatricesBatch
{
    // Both pointers are borrowed from the caller; freeing the batch does not free them.
    const CalculateSkinMatricesTask* tasks;
    bool* results;
};

// Each index writes only its own result, so the jobs need no lock among themselves.
void SkinMatricesJob(void* userData, unsigned index)
{
    const auto& batch = *static_cast<const SkinMatricesBatch*>(userData);
    batch.results[index] = CalculateAnimatorSkinMatrices(batch.tasks[index]);
}

void SkinMatricesDone(void* userData) { delete static_cast<SkinMatricesBatch*>(userData); }
} // namespace animatorutility

void ScheduleAnimatorSkinMatrices(JobFence& fence, const CalculateSkinMatricesTask* tasks, bool* results, int count)
{
    if (count <= 0)
        return;
    // On this path the results are complete on return and the fence is left untouched.
    if (GetJobQueue() == nullptr)
    {
        for (int i = 0; i < count; ++i)
            results[i] = CalculateAnimatorSkinMatrices(tasks[i]);
        return;
    }
    // The batch is on the heap because the jobs outlive this call.
    auto* batch = new animatorutility::SkinMatricesBatch{tasks, results};
    ScheduleJobForEachWithFence(fence, &animatorutility::SkinMatricesJob, batch, count, &animatorutility::SkinMatricesDone);
}

// An animator that still has its transform hierarchy does not end the search; the walk goes on to
// its ancestors.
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

// Runs the mapping and the matrices in one call. With count 0 the matrix step reads no indices and
// writes nothing, so out may be null and the answer tells only whether the animator is ready.
bool CalculateRendererAnimatorSkinMatrices(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int count)
{
    Animator* animator = FindSkinAnimator(renderer);
    const Mesh* mesh = renderer.GetMesh();
    IAnimation* animation = GetIAnimation();
    if (animator == nullptr || mesh == nullptr || animation == nullptr || count < 0)
        return false;
    const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    // The mesh may have more bones than count, but not fewer: both arrays are read up to count.
    if (int(hashes.size()) < count || int(mesh->GetBindposeCount()) < count)
        return false;
    // The extra element gives data() real storage even when count is 0.
    std::vector<uint16_t> indices(size_t(count) + 1);
    if (!animation->GetBoneSkeletonIndices(animator, hashes.data(), count, indices.data()))
        return false;
    // The root bone's node; a mesh without one is relative to the skeleton root.
    const AvatarConstant* constant = animator->GetAvatarConstant();
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    const SInt32 rootNode =
        skeleton != nullptr && mesh->GetRootBonePathHash() != 0 ? FindSkeletonNode(*skeleton, mesh->GetRootBonePathHash()) : 0;
    CalculateSkinMatricesTask task;
    task.animatorSource = animator;
    task.boneIndices = indices.data();
    // A root bone hash that the skeleton does not know falls back to node 0, the same as a mesh
    // without one.
    task.rootBoneIndex = rootNode < 0 ? 0 : int(rootNode);
    task.boneCount = count;
    task.bindposes = mesh->GetBindposes();
    task.output = out;
    return CalculateAnimatorSkinMatrices(task);
}
