/*
 * Connects clips to a transform hierarchy and writes evaluated values back to it.
 * CreateControllerBindingSet merges the bindings of all clips into one ordered list with a slot
 * per value, and CreateValueBinding then looks up that list in a hierarchy, by path hash, and
 * reads the default values from it. The value binding keeps pointers to the set, so the set must
 * live as long. Destroyed objects are dropped from the bindings through event listeners, which the
 * destroy functions remove again. The transform writers change local values silently, so a change
 * message to the root has to follow them.
 */
#include "Runtime/Animation/binding/AnimatorBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animation/binding/AnimationSet.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Animator/blobs/AvatarConstant.h"
#include "Runtime/Animator/controller/ControllerConstant.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
// One transform met by WalkHierarchy: the hash of its path below the root (0 for the root itself)
// and the skeleton node with that ID, or -1.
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
    // The stack carries each path as text, because a child's hash is taken over its whole path and
    // can't be derived here from the parent's hash.
    std::vector<Pending> stack{{&root, std::string()}};
    while (!stack.empty())
    {
        Pending at = std::move(stack.back());
        stack.pop_back();
        const UInt32 hash = at.transform == &root ? 0u : ComputeCRC32(at.path.c_str());
        records.push_back({hash, at.transform, skeleton != nullptr ? FindNodeByID(*skeleton, hash) : -1});
        // Children are pushed last to first so that they are popped in order: for A and B, B is
        // pushed first, and A with all its descendants is recorded before B.
        for (int i = at.transform->GetChildrenCount() - 1; i >= 0; --i)
        {
            Transform& child = at.transform->GetChild(i);
            const char* name = child.GetGameObject().GetName();
            // The root's own name is left out, so renaming the root changes no hash: a child is
            // "Hips", its child "Hips/Spine". Siblings of the same name share a hash, and the
            // lookups in this code then take the one recorded first.
            stack.push_back({&child, at.path.empty() ? std::string(name) : at.path + "/" + name});
        }
    }
    return records;
}

// Clears the pointers to a transform that is about to be destroyed. The pose writers skip null
// entries, and DestroySkeletonBinding doesn't try to remove its listener from an object that is
// gone.
void ForgetDestroyedTransform(void* userData, Object* sender, int eventCode)
{
    if (eventCode != kWillDestroyEvent)
        return;
    auto* binding = static_cast<SkeletonBinding*>(userData);
    for (UInt32 i = 0; i < binding->m_NodeCount; ++i)
        if (binding->m_NodeTransforms[i] == sender)
            binding->m_NodeTransforms[i] = nullptr;
    for (UInt32 i = 0; i < binding->m_ExposedCount; ++i)
        if (binding->m_Exposed[i].transform == sender)
            binding->m_Exposed[i].transform = nullptr;
}

SInt32 FindIndex(const UInt32* ids, UInt32 count, UInt32 id)
{
    for (UInt32 i = 0; ids != nullptr && i < count; ++i)
        if (ids[i] == id)
            return SInt32(i);
    return -1;
}
} // namespace

// Ties skeleton nodes to scene transforms and takes the current local position and rotation of
// each bound node into m_Pose. An avatar without a skeleton gives an empty binding rather than
// null, so the result can be used and destroyed in the same way.
SkeletonBinding* CreateSkeletonBinding(Transform& root, const AvatarConstant& constant, RuntimeAllocator& allocator)
{
    auto* binding = new (allocator.Allocate(sizeof(SkeletonBinding), alignof(SkeletonBinding))) SkeletonBinding();
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    if (skeleton == nullptr || skeleton->m_Count == 0)
        return binding;
    const UInt32 count = skeleton->m_Count;
    binding->m_NodeCount = count;
    binding->m_NodeTransforms = static_cast<Transform**>(allocator.Allocate(sizeof(Transform*) * count, alignof(Transform*)));
    // The memory comes raw from the allocator, and the loop over the hierarchy below reads a
    // non-null entry as a node already taken.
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
        // Marks the first human node and its ancestors. If node 5 has parent 1 and node 1 has
        // parent 0, then 5, 1 and 0 become wanted. The step count ends the walk should the parent
        // links form a cycle.
        for (SInt32 at = human[0]; at >= 0 && UInt32(at) < count && steps <= count; at = nodes[at].m_ParentId, ++steps)
            wanted[at] = true;
        // Marks just the listed nodes, without their ancestors; the chain up to the root was
        // covered by the walk above.
        for (UInt32 i = 0; i < constant.m_HumanSkeletonIndexCount; ++i)
            if (human[i] >= 0 && UInt32(human[i]) < count)
                wanted[human[i]] = true;
    }
    for (const HierarchyBinding& record : WalkHierarchy(root, skeleton))
    {
        const SInt32 node = record.skeletonIndex;
        // The first transform in walk order takes a node; a later one with the same path hash is
        // left unbound.
        if (node < 0 || !wanted[node] || binding->m_NodeTransforms[node] != nullptr)
            continue;
        binding->m_NodeTransforms[node] = record.transform;
        binding->m_BoundFlags = 3;
        const Vector3f& p = record.transform->GetLocalPosition();
        const Quaternionf& q = record.transform->GetLocalRotation();
        math::xform& x = binding->m_Pose->m_X.Get()[node];
        x.t = math::float4(p.x, p.y, p.z, 0);
        x.q = math::float4(q.x, q.y, q.z, q.w);
        // The binding is the listener's user data, so several bindings can listen to one
        // transform, while each registers with it once.
        if (!record.transform->HasEvent(&ForgetDestroyedTransform, binding))
            record.transform->AddEvent(&ForgetDestroyedTransform, binding);
    }
    return binding;
}

// Listeners are removed before anything is freed, since a later destroy event would otherwise
// reach a binding that no longer exists. Entries nulled by ForgetDestroyedTransform need no
// removal.
void DestroySkeletonBinding(SkeletonBinding* binding, RuntimeAllocator& allocator)
{
    if (binding == nullptr)
        return;
    for (UInt32 i = 0; i < binding->m_NodeCount; ++i)
        if (Transform* transform = binding->m_NodeTransforms[i])
            transform->RemoveEvent(&ForgetDestroyedTransform, binding);
    for (UInt32 i = 0; i < binding->m_ExposedCount; ++i)
        if (Transform* transform = binding->m_Exposed[i].transform)
            transform->RemoveEvent(&ForgetDestroyedTransform, binding);
    if (binding->m_Exposed != nullptr)
        allocator.Deallocate(binding->m_Exposed);
    DestroySkeletonPose(binding->m_Pose, allocator);
    if (binding->m_NodeTransforms != nullptr)
        allocator.Deallocate(binding->m_NodeTransforms);
    binding->~SkeletonBinding();
    allocator.Deallocate(binding);
}

// Writes local position and rotation and leaves the scale as it is. The loop covers the shorter of
// the binding and the pose, and skipRootNode starts it at node 1. No change message is sent, so
// SendTransformChanged has to follow once the batch is written.
void WriteSkeletonPose(const SkeletonBinding& binding, const SkeletonPose& pose, bool skipRootNode)
{
    const UInt32 count = binding.m_NodeCount < pose.m_Count ? binding.m_NodeCount : pose.m_Count;
    const math::xform* x = pose.m_X.Get();
    for (UInt32 i = skipRootNode ? 1 : 0; i < count; ++i)
    {
        Transform* transform = binding.m_NodeTransforms[i];
        if (transform == nullptr)
            continue;
        // Rotations that come out of blending need not have unit length, and a transform's
        // rotation must be a unit quaternion.
        const math::float4 q = math::QuatNormalize(x[i].q);
        transform->SetLocalPositionWithoutNotification(Vector3f(x[i].t.x, x[i].t.y, x[i].t.z));
        transform->SetLocalRotationWithoutNotification(Quaternionf(q.x, q.y, q.z, q.w));
    }
}

// One pass that reports all the silent writes below the root, so it belongs after the last of them
// rather than after each.
void SendTransformChanged(Transform& root) { root.SendTransformChangedToModifiedTransforms(); }

// Binds the direct children of the root, which are what an optimised hierarchy still has as
// transforms. Each is tied to the node of its own name or, for a skinned mesh, to the mesh's root
// bone.
SkeletonBinding* CreateExposedSkeletonBinding(Transform& root, const AvatarConstant& constant, RuntimeAllocator& allocator)
{
    auto* binding = new (allocator.Allocate(sizeof(SkeletonBinding), alignof(SkeletonBinding))) SkeletonBinding();
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    const UInt32* nameIDs = constant.m_SkeletonNameIDArray.Get();
    std::vector<SkeletonBinding::Exposed> exposed;
    // No skeleton is passed, so the records' skeletonIndex stays -1; the node is found through the
    // avatar's name IDs instead.
    for (const HierarchyBinding& record : WalkHierarchy(root, nullptr))
    {
        if (record.transform->GetParent() != &root)
            continue;
        SkeletonBinding::Exposed entry;
        entry.transform = record.transform;
        // For a direct child of the root the path is just its name, so the path hash can be looked
        // up among the name IDs.
        entry.skeletonIndex = FindIndex(nameIDs, constant.m_SkeletonNameIDCount, record.pathHash);
        // The two indices can differ. A skinned child whose name matches no node, with a mesh root
        // bone at node 3, gets skeletonIndex -1 and rootBoneIndex 3 and is kept. Later,
        // rootBoneIndex chooses the pose that moves it and skeletonIndex decides which curves
        // address it.
        entry.rootBoneIndex = entry.skeletonIndex;
        const auto* skin = record.transform->GetGameObject().QueryComponent<SkinnedMeshRenderer>();
        if (skin != nullptr && skin->GetMesh() != nullptr && skeleton != nullptr)
        {
            const SInt32 rootBone = FindNodeByID(*skeleton, skin->GetMesh()->GetRootBonePathHash());
            if (rootBone >= 0)
                entry.rootBoneIndex = rootBone;
        }
        // Children that match neither a node nor a root bone are dropped and left to the scene.
        if (entry.rootBoneIndex >= 0 && (skeleton == nullptr || UInt32(entry.rootBoneIndex) < skeleton->m_Count))
            exposed.push_back(entry);
    }
    binding->m_ExposedCount = UInt32(exposed.size());
    if (!exposed.empty())
    {
        binding->m_Exposed = static_cast<SkeletonBinding::Exposed*>(
            allocator.Allocate(sizeof(SkeletonBinding::Exposed) * exposed.size(), alignof(SkeletonBinding::Exposed)));
        for (size_t i = 0; i < exposed.size(); ++i)
        {
            new (binding->m_Exposed + i) SkeletonBinding::Exposed(exposed[i]);
            if (!exposed[i].transform->HasEvent(&ForgetDestroyedTransform, binding))
                exposed[i].transform->AddEvent(&ForgetDestroyedTransform, binding);
        }
    }
    return binding;
}

// Expects a pose in global space, since it sets world position and rotation. The scale flags in
// values run parallel to m_Exposed, so values must have been made from this same skeleton binding.
void WriteExposedTransforms(const SkeletonBinding& binding, const AnimatorValueBinding* values, const SkeletonPose& globalPose)
{
    const math::xform* x = globalPose.m_X.Get();
    for (UInt32 i = 0; i < binding.m_ExposedCount; ++i)
    {
        const SkeletonBinding::Exposed& exposed = binding.m_Exposed[i];
        // The transform is null once its object was destroyed. The upper bound is checked against
        // this pose, which may have fewer nodes than the avatar's skeleton.
        if (exposed.transform == nullptr || exposed.rootBoneIndex < 0 || UInt32(exposed.rootBoneIndex) >= globalPose.m_Count)
            continue;
        const math::xform& node = x[exposed.rootBoneIndex];
        const math::float4 q = math::QuatNormalize(node.q);
        exposed.transform->SetPositionAndRotationSafe(Vector3f(node.t.x, node.t.y, node.t.z), Quaternionf(q.x, q.y, q.z, q.w));
        if (values == nullptr || values->m_ExposedNeedsScale == nullptr || values->m_ExposedNeedsScale[i] == 0)
            continue;
        const Transform* father = exposed.transform->GetParent();
        const Vector3f fatherScale = father != nullptr ? father->GetLocalScale() : Vector3f(1, 1, 1);
        // Divides the father's local scale out of the node's scale: a node scale of 2 under a
        // father of 4 gives a local scale of 0.5. The reciprocal is formed in double and narrowed
        // before the product, so a plain float division may differ in the last bit.
        exposed.transform->SetLocalScale(Vector3f(node.s.x * float(1.0 / double(fatherScale.x)),
                                                  node.s.y * float(1.0 / double(fatherScale.y)),
                                                  node.s.z * float(1.0 / double(fatherScale.z))));
    }
}

namespace
{
// These are compared with numbers stored in the clips' bindings, so they have to stay as the
// stored data has them.
constexpr int kTransformClassID = 4;
constexpr int kAnimatorClassID = 95;
constexpr int kMuscleCustomType = 8;
constexpr int kGameObjectClassID = 1;

bool IsTransformBinding(const GenericBinding& b) { return b.classID == kTransformClassID; }

// How many neighbouring curves a binding takes up. A running sum of these counts gives each
// binding's first curve: a position, a rotation and a float begin at curves 0, 3 and 7. A
// transform attribute outside 1 to 3 still takes one curve, although it gets no value slot.
UInt32 BindingValueCount(const GenericBinding& b)
{
    if (!IsTransformBinding(b))
        return 1;
    return b.attribute == 2 ? 4 : (b.attribute == 1 || b.attribute == 3 ? 3 : 1);
}

// The sort order of the union, which also decides the slot numbers. Transform bindings come first,
// by attribute and then path; their other fields are ignored, so bindings that differ just there
// count as one. FindUnion treats two bindings as equal when neither is less, so a new field that
// tells bindings apart has to be compared here too.
bool BindingLess(const GenericBinding& a, const GenericBinding& b)
{
    const bool ta = IsTransformBinding(a), tb = IsTransformBinding(b);
    if (ta != tb)
        return ta;
    if (ta)
        return a.attribute != b.attribute ? a.attribute < b.attribute : a.path < b.path;
    if (a.classID != b.classID)
        return a.classID < b.classID;
    if (a.isPPtrCurve != b.isPPtrCurve)
        return a.isPPtrCurve < b.isPPtrCurve;
    if (a.customType != b.customType)
        return a.customType < b.customType;
    if (a.path != b.path)
        return a.path < b.path;
    if (a.script.GetInstanceID() != b.script.GetInstanceID())
        return a.script.GetInstanceID() < b.script.GetInstanceID();
    return a.attribute < b.attribute;
}

// The value type a binding fills, 0 for none.
UInt32 BindingValueType(const GenericBinding& b)
{
    if (IsTransformBinding(b))
        return b.attribute == 1 ? kPositionType : (b.attribute == 2 ? kQuaternionType : (b.attribute == 3 ? UInt32(kScaleType) : 0u));
    if (b.isPPtrCurve)
        return kInt32Type;
    // Muscle curves feed the human pose and fill no value slot, but they still count as curves
    // when positions are summed up.
    if (b.classID == kAnimatorClassID && b.customType == kMuscleCustomType)
        return 0;
    return kFloatType;
}

// One distinct binding over all clips. The first pass sets animated and constants; type and slot
// are filled in once the final order is known, and slot stays -1 for a binding without a value
// type.
struct UnionEntry
{
    GenericBinding binding;
    bool animated = false;
    // The value found by the first clip that holds this binding as a constant; later clips are
    // compared with it. A rotation uses all four, positions and scales the first three.
    float constants[4] = {};
    UInt32 type = 0;
    SInt32 slot = -1;
};

// Makes an array with every element a copy of fill, or null for a count of zero. FreeArray
// releases it without running destructors.
template<class T>
T* AllocArray(RuntimeAllocator& allocator, UInt32 count, T fill)
{
    if (count == 0)
        return nullptr;
    T* items = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T) < 4 ? 4 : alignof(T)));
    for (UInt32 i = 0; i < count; ++i)
        new (items + i) T(fill);
    return items;
}

void FreeArray(RuntimeAllocator& allocator, void* p)
{
    if (p != nullptr)
        allocator.Deallocate(p);
}

// Binary search, so entries must be sorted by BindingLess. Gives -1 when the binding isn't there.
SInt32 FindUnion(const std::vector<UnionEntry>& entries, const GenericBinding& b)
{
    auto it = std::lower_bound(entries.begin(), entries.end(), b,
                               [](const UnionEntry& e, const GenericBinding& key) { return BindingLess(e.binding, key); });
    return it != entries.end() && !BindingLess(b, it->binding) ? SInt32(it - entries.begin()) : -1;
}
} // namespace

// Copies nothing: the bindings and the reference table point into the clip. The binding set keeps
// the table pointer in its record, so the clip must stay loaded and unchanged for as long as the
// set is used.
BindingSetClip BindingSetClipOf(const AnimationClip& clip)
{
    BindingSetClip input;
    input.clip = &clip;
    input.muscle = clip.GetMuscleClip();
    const AnimationClipBindingConstant& constant = clip.GetBindingConstant();
    input.bindings = constant.genericBindings.data();
    input.bindingCount = UInt32(constant.genericBindings.size());
    static_assert(sizeof(PPtr<Object>) == 4, "the reference table holds 4-byte instance IDs");
    input.objectReferenceTable = constant.pptrCurveMapping.data();
    input.objectReferenceCount = UInt32(constant.pptrCurveMapping.size());
    return input;
}

// Works in passes over the same clips: merge their bindings into a sorted union, order it with
// animated entries first, number the slots by type, write out the binding lists and the value
// layout, and last record for each clip which curve fills which slot. The passes must skip the
// same clips and count curves alike, or slots and curves no longer match.
ControllerBindingSet* CreateControllerBindingSet(const BindingSetClip* clips, UInt32 clipCount, UInt32 layerCount,
                                                 const ValueArrayConstant* parameters, RuntimeAllocator& allocator)
{
    const UInt32 parameterCount = parameters != nullptr ? UInt32(parameters->m_ValueArray.size()) : 0;
    auto* set = new (allocator.Allocate(sizeof(ControllerBindingSet), alignof(ControllerBindingSet))) ControllerBindingSet();
    AnimationSet* animationSet = CreateAnimationSet(clipCount, layerCount, parameterCount, allocator);
    set->m_AnimationSet = animationSet;
    // Matches the 4-byte table entries that BindingSetClipOf asserts; ValueArrayFromCurves uses it
    // as the stride.
    animationSet->m_ObjectReferenceElementSize = 4;

    // The ordered union, with constant detection on transform curves.
    std::vector<UnionEntry> entries;
    for (UInt32 c = 0; c < clipCount; ++c)
    {
        const BindingSetClip& clip = clips[c];
        const Clip* curves = clip.muscle != nullptr ? clip.muscle->m_Clip.Get() : nullptr;
        // A clip without curves keeps its empty record, so the numbering of the clips is
        // unchanged.
        if (curves == nullptr)
            continue;
        AnimationSetClip& record = animationSet->m_ClipConstant[c];
        record.m_Clip = clip.clip;
        record.m_ObjectReferenceTable = clip.objectReferenceTable;
        record.m_ObjectReferenceCount = clip.objectReferenceCount;
        animationSet->m_HasRootMotion |= ClipHasRootMotionCurves(*clip.muscle);
        // Curves are numbered streamed first, then dense, then constant. With 6 streamed and 4
        // dense curves the constants begin at curve 10, and curve 13 is entry 3 of the constant
        // data.
        const UInt32 firstConstant = curves->m_StreamedClip.curveCount + curves->m_DenseClip.m_CurveCount;
        const UInt32 total = curves->GetCurveCount();
        UInt32 curve = 0;
        // The curve position advances in the loop header so that the continue statements in the
        // body can't leave it behind.
        for (UInt32 i = 0; i < clip.bindingCount; curve += BindingValueCount(clip.bindings[i]), ++i)
        {
            const GenericBinding& b = clip.bindings[i];
            const UInt32 count = BindingValueCount(b);
            SInt32 at = FindUnion(entries, b);
            const bool isNew = at < 0;
            if (isNew)
            {
                // Inserting at the lower bound keeps the union sorted, which the next FindUnion
                // relies on. An insert may move the entries, so the reference to the entry is
                // taken after it.
                auto it = std::lower_bound(entries.begin(), entries.end(), b,
                                           [](const UnionEntry& e, const GenericBinding& key) { return BindingLess(e.binding, key); });
                at = SInt32(it - entries.begin());
                entries.insert(it, UnionEntry{b});
            }
            UnionEntry& entry = entries[at];
            const bool fromConstants = curve >= firstConstant && curve + count <= total;
            // A binding can stay constant just when it is a transform value and all its curves lie
            // in the constant part. Other bindings count as animated even if their curves never
            // change.
            if (!IsTransformBinding(b) || !fromConstants)
            {
                entry.animated = true;
                continue;
            }
            const float* values = &curves->m_ConstantClip.data[curve - firstConstant];
            if (isNew)
            {
                std::memcpy(entry.constants, values, sizeof(float) * count);
                continue;
            }
            // The entry stays constant while every clip that has it stores the same bits. If one
            // clip holds (1, 2, 3) and the next (1, 2, 4), it becomes animated, and no later clip
            // turns it back. The comparison is bitwise, so 0 and -0 differ.
            if (!entry.animated && std::memcmp(entry.constants, values, sizeof(float) * count) != 0)
                entry.animated = true;
        }
    }

    // Animated entries in set order, then the constant ones.
    std::vector<UnionEntry*> order;
    // The pointers lead into entries, which must not grow or be sorted again from here on. With
    // the constants last, they form the tail of the transform list, and a value binding can leave
    // them out by stopping early.
    for (UnionEntry& e : entries)
        if (e.animated)
            order.push_back(&e);
    for (UnionEntry& e : entries)
        if (!e.animated)
            order.push_back(&e);
    UInt32 counts[kLastType] = {};
    UInt32 transformCount = 0, constantValueCount = 0, animatedTransformCount = 0;
    for (UnionEntry* e : order)
    {
        e->type = BindingValueType(e->binding);
        if (e->type == 0)
            continue;
        // Slots are counted separately for each type, so the first position and the first rotation
        // both get slot 0.
        e->slot = SInt32(counts[e->type]++);
        if (IsTransformBinding(e->binding))
        {
            ++transformCount;
            // Animated entries come first, so the running count at the last animated transform is
            // their total. An animated position and rotation followed by a constant scale give 3
            // transforms, 2 of them animated, and 3 constant floats.
            if (e->animated)
                animatedTransformCount = transformCount;
            else
                constantValueCount += BindingValueCount(e->binding);
        }
    }
    set->m_FloatBindingCount = counts[kFloatType];
    set->m_ObjectReferenceBindingCount = counts[kInt32Type];
    set->m_TransformBindingCount = transformCount;
    set->m_AnimatedTransformCount = animatedTransformCount;
    set->m_ConstantValueCount = constantValueCount;
    set->m_FloatBindings = AllocArray(allocator, counts[kFloatType], GenericBinding());
    set->m_ObjectReferenceBindings = AllocArray(allocator, counts[kInt32Type], GenericBinding());
    set->m_TransformBindings = AllocArray(allocator, transformCount, TransformBindingEntry());
    set->m_ConstantValues = AllocArray(allocator, constantValueCount, 0.0f);
    // The layout lists floats, then object references, then transforms. Having the transforms last
    // lets CreateValueBinding cut off unneeded constants by cloning fewer entries.
    ValueArrayConstant* constant =
        CreateValueArrayConstant(kFloatType, counts[kFloatType] + counts[kInt32Type] + transformCount, allocator);
    animationSet->m_ValueArrayConstant = constant;
    UInt32 floats = 0, references = 0, transforms = 0, constants = 0;
    for (UnionEntry* e : order)
    {
        if (e->type == 0)
            continue;
        ValueConstant value;
        value.m_Type = e->type;
        // m_Index is the slot within the value's own type, not its position in this list.
        value.m_Index = UInt32(e->slot);
        if (e->type == kFloatType)
        {
            // Floats are identified by their attribute and transforms by their path. The search
            // for the gravity weight and the layer masks compare against these IDs.
            value.m_ID = e->binding.attribute;
            set->m_FloatBindings[floats] = e->binding;
            constant->m_ValueArray[floats++] = value;
        }
        else if (e->type == kInt32Type)
        {
            value.m_ID = e->binding.attribute;
            set->m_ObjectReferenceBindings[references] = e->binding;
            constant->m_ValueArray[counts[kFloatType] + references++] = value;
        }
        else
        {
            value.m_ID = e->binding.path;
            set->m_TransformBindings[transforms] = {e->binding.path, e->binding.attribute};
            constant->m_ValueArray[counts[kFloatType] + counts[kInt32Type] + transforms++] = value;
            // The constants are packed without gaps, four floats for a rotation and three
            // otherwise, in the order of the transform list. CreateValueBinding walks them with
            // the same widths.
            if (!e->animated)
                for (UInt32 k = 0; k < BindingValueCount(e->binding); ++k)
                    set->m_ConstantValues[constants++] = e->constants[k];
        }
    }

    // Per clip: value slot -> the clip's curve.
    for (UInt32 c = 0; c < clipCount; ++c)
    {
        const BindingSetClip& clip = clips[c];
        AnimationSetClip& record = animationSet->m_ClipConstant[c];
        // Tests the curves as well as the clip pointer, because a record can have curves while the
        // clip pointer it was given is null.
        if (record.m_Clip == nullptr && (clip.muscle == nullptr || clip.muscle->m_Clip.Get() == nullptr))
            continue;
        // Maps a value type to the record's array for it, so the loop below can store a curve
        // without a case for each type.
        SInt16** arrays[kLastType] = {};
        arrays[kPositionType] = &record.m_PositionIndex;
        arrays[kQuaternionType] = &record.m_RotationIndex;
        arrays[kScaleType] = &record.m_ScaleIndex;
        arrays[kFloatType] = &record.m_FloatIndex;
        arrays[kInt32Type] = &record.m_IntIndex;
        for (UInt32 type : {kPositionType, kQuaternionType, kScaleType, kFloatType, kInt32Type})
            *arrays[type] = AllocArray<SInt16>(allocator, counts[type], -1);
        UInt32 curve = 0, needed = 0;
        for (UInt32 i = 0; i < clip.bindingCount; ++i)
        {
            const GenericBinding& b = clip.bindings[i];
            // The lookup can't fail: the first pass added every binding of every clip that reaches
            // this point.
            const UnionEntry& entry = entries[FindUnion(entries, b)];
            const UInt32 end = curve + BindingValueCount(b);
            // An SInt16 holds curve numbers up to 32767. A binding that starts beyond that keeps
            // -1, so its slot takes the default value.
            if (entry.type != 0 && curve <= 0x7fff)
                (*arrays[entry.type])[entry.slot] = SInt16(curve);
            // Needed curves form a run from curve 0, so this is the end of the last animated
            // binding, not a count of animated ones. If the animated bindings end at curve 7 and a
            // constant position follows, 7 curves are needed; a constant that lies before an
            // animated binding is included.
            if (entry.animated)
                needed = end;
            curve = end;
        }
        // Motion and muscle curves are read through m_IndexArray rather than through the slots, so
        // the run has to reach them too: index 52 requires 53 curves.
        for (int g = 0; g < kGenericValueCount; ++g)
            if (clip.muscle->m_IndexArray[g] >= 0 && UInt32(clip.muscle->m_IndexArray[g]) + 1 > needed)
                needed = UInt32(clip.muscle->m_IndexArray[g]) + 1;
        record.m_NeededCurveCount = needed;
    }

    if (parameters != nullptr)
        for (UInt32 f = 0; f < set->m_FloatBindingCount; ++f)
        {
            if (set->m_FloatBindings[f].classID != kAnimatorClassID)
                continue;
            // Links a controller parameter to the float slot of an animator curve whose attribute
            // equals the parameter's ID. If several slots match, the last one stays. Float
            // bindings are stored in slot order, so f is the slot.
            for (UInt32 p = 0; p < parameterCount; ++p)
                if (parameters->m_ValueArray[p].m_ID == set->m_FloatBindings[f].attribute)
                    animationSet->m_ParameterMap[p] = SInt32(f);
        }
    const SInt32 gravity = FindValueIndex(constant, ComputeCRC32("GravityWeight"));
    // FindValueIndex gives a position in the layout, while the index kept here is the float slot.
    // The type is checked because a transform's ID is a path hash from the same number range.
    if (gravity >= 0 && constant->m_ValueArray[gravity].m_Type == kFloatType)
        animationSet->m_GravityWeightIndex = SInt32(constant->m_ValueArray[gravity].m_Index);
    return set;
}

// Builds the set with the controller's layer count and parameters, then one mask per layer that
// says which value slots the layer may write.
ControllerBindingSet* CreateControllerBindingSetForController(const ControllerConstant& controller, const BindingSetClip* clips,
                                                              UInt32 clipCount, RuntimeAllocator& allocator)
{
    const UInt32 layerCount = UInt32(controller.m_LayerArray.size());
    ControllerBindingSet* set = CreateControllerBindingSet(clips, clipCount, layerCount, controller.m_Values.Get(), allocator);
    AnimationSet& animationSet = *set->m_AnimationSet;
    const ValueArrayConstant& constant = *animationSet.m_ValueArrayConstant;
    for (UInt32 l = 0; l < layerCount; ++l)
    {
        ValueArrayMask* mask = CreateValueArrayMask(constant, allocator);
        animationSet.m_LayerMasks[l] = mask;
        const LayerConstant* layer = controller.m_LayerArray[l].Get();
        const SkeletonMask* skeletonMask = layer != nullptr ? layer->m_SkeletonMask.Get() : nullptr;
        // A layer without a mask, or with an empty one, affects every slot.
        if (skeletonMask == nullptr || skeletonMask->m_Data.size() == 0)
        {
            ValueArrayMaskFill(*mask, true);
            continue;
        }
        for (const ValueConstant& value : constant.m_ValueArray)
        {
            // Floats pass in every layer, whatever the skeleton mask says. The other types need a
            // mask element of positive weight with their ID; an ID of 0, the root's path, passes
            // as soon as any element has positive weight.
            bool on = value.m_Type == kFloatType;
            if (!on)
                for (const SkeletonMaskElement& element : skeletonMask->m_Data)
                    if (element.m_Weight > 0 && (element.m_PathHash == value.m_ID || value.m_ID == 0))
                        on = true;
            switch (value.m_Type)
            {
            case kFloatType: mask->m_FloatValues[value.m_Index] = on; break;
            case kInt32Type: mask->m_IntValues[value.m_Index] = on; break;
            case kPositionType: mask->m_PositionValues[value.m_Index] = on; break;
            case kQuaternionType: mask->m_QuaternionValues[value.m_Index] = on; break;
            case kScaleType: mask->m_ScaleValues[value.m_Index] = on; break;
            default: break;
            }
        }
    }
    return set;
}

ControllerBindingSet* CreateControllerBindingSetFromClipReferences(const ControllerConstant& controller, const SInt32* clipInstanceIDs,
                                                                   UInt32 clipCount, RuntimeAllocator& allocator)
{
    std::vector<BindingSetClip> clips(clipCount);
    // A reference that doesn't resolve leaves an empty entry instead of shifting the rest, so the
    // clip numbers still agree with the given IDs. The vector may go away afterwards: the set
    // keeps the clip and table pointers, not this array.
    for (UInt32 i = 0; i < clipCount; ++i)
        if (const AnimationClip* clip = PPtr<AnimationClip>(clipInstanceIDs[i]))
            clips[i] = BindingSetClipOf(*clip);
    return CreateControllerBindingSetForController(controller, clips.data(), clipCount, allocator);
}

// A set for clips played without a controller: one layer, no parameter map entries, and a layer
// mask that stays null.
ControllerBindingSet* CreateClipBindingSet(const BindingSetClip* clips, UInt32 clipCount, RuntimeAllocator& allocator)
{
    return CreateControllerBindingSet(clips, clipCount, 1, nullptr, allocator);
}

// Value bindings made from the set point at its animation set, so they must be out of use before
// this runs.
void DestroyControllerBindingSet(ControllerBindingSet* set, RuntimeAllocator& allocator)
{
    if (set == nullptr)
        return;
    DestroyAnimationSet(set->m_AnimationSet, allocator);
    FreeArray(allocator, set->m_FloatBindings);
    FreeArray(allocator, set->m_ObjectReferenceBindings);
    FreeArray(allocator, set->m_TransformBindings);
    FreeArray(allocator, set->m_ConstantValues);
    set->~ControllerBindingSet();
    allocator.Deallocate(set);
}

namespace
{
// Resets every bound value that aims at the dying object. The array entries stay, since their
// positions are the value slots; the writers then pass over them.
void ClearDestroyedTarget(void* userData, Object* sender, int eventCode)
{
    if (eventCode != kWillDestroyEvent)
        return;
    auto* binding = static_cast<AnimatorValueBinding*>(userData);
    auto clear = [sender](GenericBoundValue* values, UInt32 count) {
        for (UInt32 i = 0; i < count; ++i)
            if (values[i].targetObject == sender)
                values[i] = GenericBoundValue();
    };
    clear(binding->m_Transforms, binding->m_TransformCount);
    clear(binding->m_Floats, binding->m_FloatCount);
    clear(binding->m_ObjectReferences, binding->m_ObjectReferenceCount);
}

// Many bound values can share a target, so the check keeps it to one listener for each target and
// binding.
void ListenTo(Object* target, AnimatorValueBinding& binding)
{
    if (target != nullptr && !target->HasEvent(&ClearDestroyedTarget, &binding))
        target->AddEvent(&ClearDestroyedTarget, &binding);
}

// Visits bound values, not distinct objects: a transform with bound position and rotation is
// passed to f twice, so f has to tolerate repeats.
template<class F>
void ForEachTarget(const AnimatorValueBinding& binding, F&& f)
{
    for (const auto& [values, count] :
         {std::pair{binding.m_Transforms, binding.m_TransformCount}, std::pair{binding.m_Floats, binding.m_FloatCount},
          std::pair{binding.m_ObjectReferences, binding.m_ObjectReferenceCount}})
        for (UInt32 i = 0; i < count; ++i)
            if (values[i].targetObject != nullptr)
                f(values[i].targetObject);
}

// Takes the first record in walk order, which settles the choice between transforms of the same
// path.
const HierarchyBinding* FindRecord(const std::vector<HierarchyBinding>& records, UInt32 pathHash)
{
    for (const HierarchyBinding& record : records)
        if (record.pathHash == pathHash)
            return &record;
    return nullptr;
}

// Fills w as ValueArrayFromCurves does, 0 for a position and 1 for a scale, so defaults and
// sampled values have the same form. An attribute other than 1 or 2 is read as scale.
math::float4 LocalValue(const Transform& t, UInt32 attribute)
{
    if (attribute == 1)
    {
        const Vector3f& p = t.GetLocalPosition();
        return math::float4(p.x, p.y, p.z, 0);
    }
    if (attribute == 2)
    {
        const Quaternionf& q = t.GetLocalRotation();
        return math::float4(q.x, q.y, q.z, q.w);
    }
    const Vector3f& s = t.GetLocalScale();
    return math::float4(s.x, s.y, s.z, 1);
}

bool IsRectTransform(const Object& o) { return o.IsDerivedFrom(CLASS_ID(RectTransform)); }
} // namespace

namespace
{
// exposed is the skeleton binding of an optimised hierarchy, else null.
AnimatorValueBinding* CreateValueBinding(const ControllerBindingSet& set, Transform& root, const AvatarConstant* avatar,
                                         const ControllerConstant* controller, const SkeletonBinding* exposed, bool skipMatchingConstants,
                                         RuntimeAllocator& allocator)
{
    // Built in this order: match the transform bindings, decide how many constants have to be
    // written, bind the transforms, bind floats and references, read the defaults, and register
    // the listeners last.
    auto* binding = new (allocator.Allocate(sizeof(AnimatorValueBinding), alignof(AnimatorValueBinding))) AnimatorValueBinding();
    const Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    const std::vector<HierarchyBinding> records = WalkHierarchy(root, skeleton);
    const SkeletonPose* storedPose = avatar != nullptr ? avatar->m_AvatarSkeletonPose.Get() : nullptr;
    const AnimationSet& animationSet = *set.m_AnimationSet;
    const UInt32 nodeCount = skeleton != nullptr ? skeleton->m_Count : 0;

    // Match transform bindings; human bones go through the skeleton pose.
    std::vector<const HierarchyBinding*> matches(set.m_TransformBindingCount, nullptr);
    std::vector<SInt32> nodes(set.m_TransformBindingCount, -1);
    // Reads a node's value from the avatar's stored pose, which stands in for the scene where an
    // optimised hierarchy has no transform for the node. Gives false, and leaves out untouched,
    // when there is no pose or no such node.
    auto storedValue = [&](SInt32 node, UInt32 attribute, math::float4& out) {
        if (storedPose == nullptr || node < 0 || UInt32(node) >= storedPose->m_Count)
            return false;
        const math::xform& x = storedPose->m_X.Get()[node];
        out = attribute == 1 ? math::float4(x.t.x, x.t.y, x.t.z, 0) : attribute == 2 ? x.q : math::float4(x.s.x, x.s.y, x.s.z, 1);
        return true;
    };
    for (UInt32 i = 0; i < set.m_TransformBindingCount; ++i)
    {
        const HierarchyBinding* record = FindRecord(records, set.m_TransformBindings[i].pathHash);
        // A node with an entry in the human reverse index is driven by the human pose. Dropping
        // the record leaves its transform binding without a target, so the two can't write the
        // same bone.
        if (record != nullptr && avatar != nullptr && record->skeletonIndex >= 0 &&
            UInt32(record->skeletonIndex) < avatar->m_HumanSkeletonReverseIndexCount &&
            avatar->m_HumanSkeletonReverseIndexArray.Get()[record->skeletonIndex] != -1)
            record = nullptr;
        matches[i] = exposed != nullptr ? nullptr : record;
        // An optimised hierarchy reaches its transforms through the skeleton.
        nodes[i] = exposed != nullptr ? (skeleton != nullptr ? FindNodeByID(*skeleton, set.m_TransformBindings[i].pathHash) : -1)
                                      : (record != nullptr ? record->skeletonIndex : -1);
    }

    // The number of leading transform bindings that get slots. It stays a prefix of the set's
    // list, so constants can be left out just from the end.
    UInt32 written = set.m_TransformBindingCount;
    if (skipMatchingConstants)
    {
        written = set.m_AnimatedTransformCount;
        UInt32 at = 0;
        for (UInt32 i = set.m_AnimatedTransformCount; i < set.m_TransformBindingCount; ++i)
        {
            const UInt32 attribute = set.m_TransformBindings[i].attribute;
            const UInt32 count = attribute == 2 ? 4 : 3;
            const float* stored = set.m_ConstantValues + at;
            // Advances before the continue below, so a skipped binding can't shift the constants
            // of those after it.
            at += count;
            math::float4 current;
            // A constant with nothing to compare against, no target or no stored value, never
            // forces itself to be written.
            if (exposed != nullptr ? !storedValue(nodes[i], attribute, current) : matches[i] == nullptr)
                continue;
            if (exposed == nullptr)
                current = LocalValue(*matches[i]->transform, attribute);
            const float components[4] = {current.x, current.y, current.z, current.w};
            // The last differing constant decides. With 4 animated bindings and a difference at
            // index 6 alone, written becomes 7, and the matching constants at 4 and 5 are written
            // as well. The negated <= makes a NaN count as a difference.
            for (UInt32 k = 0; k < count; ++k)
                if (!(std::fabs(components[k] - stored[k]) <= 1e-5f))
                    written = i + 1;
        }
        binding->m_ConstantsMatch = written == set.m_AnimatedTransformCount;
    }

    // Transform bound values, in the set's order with per-type slots.
    std::vector<SInt32> slots(written, -1);
    // An optimised hierarchy binds no transforms of its own here; its values go into the skeleton
    // pose through the node slot arrays below.
    const UInt32 bound = exposed != nullptr ? 0 : written;
    binding->m_TransformCount = bound;
    binding->m_Transforms = AllocArray(allocator, bound, GenericBoundValue());
    binding->m_TransformValueIndex = AllocArray<SInt32>(allocator, bound, -1);
    // Also set by any bound RectTransform further down. It makes all transform writes of this
    // binding go through the setters that compare first.
    binding->m_UsesRectTransform = IsRectTransform(root);
    AnimatorDefaultValues* defaults =
        new (allocator.Allocate(sizeof(AnimatorDefaultValues), alignof(AnimatorDefaultValues))) AnimatorDefaultValues();
    binding->m_Defaults = defaults;
    // The avatar, controller and animation set are borrowed: DestroyAnimatorValueBinding doesn't
    // free them, so they must outlive the binding.
    defaults->m_Avatar = avatar;
    defaults->m_Controller = controller;
    defaults->m_AnimationSet = &animationSet;
    defaults->m_SkeletonNodeCount = nodeCount;
    defaults->m_NodePositionIndex = AllocArray<SInt32>(allocator, nodeCount, -1);
    defaults->m_NodeRotationIndex = AllocArray<SInt32>(allocator, nodeCount, -1);
    defaults->m_NodeScaleIndex = AllocArray<SInt32>(allocator, nodeCount, -1);
    UInt32 typeCounts[4] = {};
    for (UInt32 i = 0; i < written; ++i)
    {
        const UInt32 attribute = set.m_TransformBindings[i].attribute;
        // Counting again by attribute in set order gives the same slots as
        // CreateControllerBindingSet did, because the bindings used are a prefix of its list. The
        // clips' index arrays depend on this. The attributes here are 1 to 3, so entry 0 stays
        // unused.
        const SInt32 slot = SInt32(typeCounts[attribute]++);
        slots[i] = slot;
        const SInt32 node = nodes[i];
        // Records the slot for each skeleton node, so that code working on nodes, such as the
        // sampler's root-motion chain, can find a node's values.
        if (node >= 0 && UInt32(node) < nodeCount && (exposed != nullptr || matches[i] != nullptr))
            (attribute == 1   ? defaults->m_NodePositionIndex
             : attribute == 2 ? defaults->m_NodeRotationIndex
                              : defaults->m_NodeScaleIndex)[node] = slot;
        if (exposed != nullptr)
            continue;
        binding->m_TransformValueIndex[i] = slot;
        GenericBoundValue& value = binding->m_Transforms[i];
        // The attribute number serves as the bound kind, so the transform kinds that
        // WriteTransformValue compares with must have the same numbers.
        value.kind = SInt32(attribute);
        const HierarchyBinding* match = matches[i];
        // A binding without a transform keeps its slot and a null target, so the numbering of the
        // rest isn't disturbed.
        if (match == nullptr)
            continue;
        value.targetObject = match->transform;
        binding->m_TransformChangedMask |= attribute == 3 ? 3u | 8u : 3u;
        binding->m_UsesRectTransform |= IsRectTransform(*match->transform);
        // The root's slots are also kept apart, so that WriteRootTransformValues can write them on
        // their own while WriteTransformValues leaves the root out.
        if (match->transform == &root)
            (attribute == 1   ? binding->m_RootPositionIndex
             : attribute == 2 ? binding->m_RootRotationIndex
                              : binding->m_RootScaleIndex) = slot;
    }

    // Floats and object references on the transform their path names.
    GenericBindingCache* cache = GetGenericBindingCache();
    // Output entry i belongs to binding i whether or not the bind succeeds, since i is also the
    // value slot. Entries that find no target stay unbound.
    auto bindOthers = [&](const GenericBinding* bindings, UInt32 count, GenericBoundValue*& out, bool references) {
        out = AllocArray(allocator, count, GenericBoundValue());
        for (UInt32 i = 0; i < count; ++i)
        {
            const GenericBinding& b = bindings[i];
            Transform* target = nullptr;
            if (exposed == nullptr)
            {
                const HierarchyBinding* record = FindRecord(records, b.path);
                target = record != nullptr ? record->transform : nullptr;
            }
            else if (skeleton != nullptr)
            {
                const SInt32 node = FindNodeByID(*skeleton, b.path);
                // In an optimised hierarchy just the exposed transforms exist as objects, so a
                // curve on any other node finds no target.
                for (UInt32 e = 0; node >= 0 && e < exposed->m_ExposedCount && target == nullptr; ++e)
                    if (exposed->m_Exposed[e].skeletonIndex == node)
                        target = exposed->m_Exposed[e].transform;
            }
            // The root's own active flag would switch the animator off.
            if (target == nullptr || cache == nullptr || (b.path == 0 && b.classID == kGameObjectClassID))
                continue;
            if (references)
                cache->BindObjectReference(b, *target, out[i]);
            else
                cache->BindValue(b, *target, out[i]);
            // Clears whatever a failed bind left in the entry, so no listener is put on a target
            // that won't be written.
            if (out[i].kind == kBoundUnbound)
                out[i] = GenericBoundValue();
        }
    };
    binding->m_FloatCount = set.m_FloatBindingCount;
    bindOthers(set.m_FloatBindings, set.m_FloatBindingCount, binding->m_Floats, false);
    binding->m_ObjectReferenceCount = set.m_ObjectReferenceBindingCount;
    bindOthers(set.m_ObjectReferenceBindings, set.m_ObjectReferenceBindingCount, binding->m_ObjectReferences, true);

    // Defaults: the constant without the skipped constants, read from the scene.
    const ValueArrayConstant& full = *animationSet.m_ValueArrayConstant;
    // Floats and references come first in the layout and the skipped constants last, so cloning a
    // shorter run drops exactly those constants: 2 floats, 1 reference and 3 of 5 transforms make
    // 6 entries.
    defaults->m_ValueArrayConstant =
        CloneValueArrayConstant(full, set.m_FloatBindingCount + set.m_ObjectReferenceBindingCount + written, allocator);
    defaults->m_Values = CreateValueArray(*defaults->m_ValueArrayConstant, allocator);
    ValueArray& values = *defaults->m_Values;
    for (UInt32 i = 0; i < written; ++i)
    {
        const UInt32 attribute = set.m_TransformBindings[i].attribute;
        math::float4 v;
        if (exposed != nullptr)
        {
            // Without a stored value the slot keeps what CreateValueArray put there.
            if (!storedValue(nodes[i], attribute, v))
                continue;
        }
        else if (auto* t = static_cast<Transform*>(binding->m_Transforms[i].targetObject))
            v = LocalValue(*t, attribute);
        else
            continue;
        (attribute == 1 ? values.m_PositionValues : attribute == 2 ? values.m_QuaternionValues : values.m_ScaleValues)[slots[i]] = v;
    }
    for (UInt32 i = 0; i < binding->m_FloatCount; ++i)
        if (binding->m_Floats[i].kind != kBoundUnbound)
            values.m_FloatValues[i] = GetBoundFloat(binding->m_Floats[i]);
    for (UInt32 i = 0; i < binding->m_ObjectReferenceCount; ++i)
        if (binding->m_ObjectReferences[i].kind != kBoundUnbound)
            values.m_IntValues[i] = GetBoundObjectReference(binding->m_ObjectReferences[i]);

    if (controller != nullptr)
    {
        const UInt32 layerCount = UInt32(controller->m_LayerArray.size());
        defaults->m_LayerCount = layerCount;
        defaults->m_LayerPassesRootMotion = AllocArray(allocator, layerCount, false);
        // Without a root-motion bone the ID stays 0, the path hash of the root, so the layer masks
        // are asked about the root instead.
        UInt32 rootMotionID = 0;
        if (avatar != nullptr && skeleton != nullptr && avatar->m_RootMotionBoneIndex >= 0 &&
            UInt32(avatar->m_RootMotionBoneIndex) < skeleton->m_Count)
            rootMotionID = skeleton->m_ID.Get()[avatar->m_RootMotionBoneIndex];
        for (UInt32 l = 0; l < layerCount; ++l)
        {
            const LayerConstant* layer = controller->m_LayerArray[l].Get();
            const SkeletonMask* mask = layer != nullptr ? layer->m_SkeletonMask.Get() : nullptr;
            // Root motion passes through a layer with no mask or an empty one, or where the mask
            // has an element of positive weight for the root-motion node.
            bool passes = mask == nullptr || mask->m_Data.size() == 0;
            if (!passes)
                for (const SkeletonMaskElement& element : mask->m_Data)
                    if (element.m_PathHash == rootMotionID && element.m_Weight > 0)
                        passes = true;
            defaults->m_LayerPassesRootMotion[l] = passes;
        }
        // A parameter a curve drives starts from the parameter's own default.
        const ValueArrayConstant* parameters = controller->m_Values.Get();
        const ValueArray* parameterDefaults = controller->m_DefaultValues.Get();
        if (parameters != nullptr && parameterDefaults != nullptr)
            for (UInt32 p = 0; p < animationSet.m_ParameterCount && p < parameters->m_ValueArray.size(); ++p)
            {
                // Runs after the floats were read from the scene, because it replaces some of
                // them. If the map gives 5 for a float parameter whose own index is 1, float slot
                // 5 starts from the controller's default 1.
                const SInt32 f = animationSet.m_ParameterMap[p];
                const ValueConstant& parameter = parameters->m_ValueArray[p];
                if (f >= 0 && UInt32(f) < values.m_FloatValues.size() && parameter.m_Type == kFloatType &&
                    parameter.m_Index < parameterDefaults->m_FloatValues.size())
                    values.m_FloatValues[f] = parameterDefaults->m_FloatValues[parameter.m_Index];
            }
    }

    // A node needs its scale written when a scale curve names it or its
    // parent needs it; human bones never do.
    if (exposed != nullptr && exposed->m_ExposedCount > 0)
    {
        std::vector<UInt8> named(nodeCount, 0);
        for (UInt32 i = 0; i < written; ++i)
            if (set.m_TransformBindings[i].attribute == 3 && nodes[i] >= 0 && UInt32(nodes[i]) < nodeCount)
                named[nodes[i]] = 1;
        // At each step the human test comes before the named test, so a human ancestor ends the
        // search even if a scale curve names it. The avatar can't be null here, since an exposed
        // binding is made with a reference to one.
        auto needsScale = [&](SInt32 node) {
            // Up the parent chain, at most nodeCount steps.
            for (UInt32 steps = 0; node >= 0 && UInt32(node) < nodeCount && steps <= nodeCount; ++steps)
            {
                if (UInt32(node) < avatar->m_HumanSkeletonReverseIndexCount && avatar->m_HumanSkeletonReverseIndexArray.Get()[node] != -1)
                    return false;
                if (named[node])
                    return true;
                node = skeleton->m_Node.Get()[node].m_ParentId;
            }
            return false;
        };
        // Runs parallel to the skeleton binding's m_Exposed; WriteExposedTransforms reads both
        // with the same index.
        binding->m_ExposedNeedsScale = AllocArray<UInt8>(allocator, exposed->m_ExposedCount, 0);
        for (UInt32 e = 0; e < exposed->m_ExposedCount; ++e)
            binding->m_ExposedNeedsScale[e] = needsScale(exposed->m_Exposed[e].skeletonIndex) ? 1 : 0;
    }

    // Comes last, when no bound value is reset any more, so each listener belongs to a target the
    // binding really holds.
    ForEachTarget(*binding, [binding](Object* target) { ListenTo(target, *binding); });
    return binding;
}
} // namespace

// For a full hierarchy, where every target is a transform in the scene. The avatar may be null,
// and then no human bones are held back.
AnimatorValueBinding* CreateAnimatorValueBinding(const ControllerBindingSet& set, Transform& root, const AvatarConstant* avatar,
                                                 const ControllerConstant* controller, bool skipMatchingConstants,
                                                 RuntimeAllocator& allocator)
{
    return CreateValueBinding(set, root, avatar, controller, nullptr, skipMatchingConstants, allocator);
}

// For an optimised hierarchy. The skeleton binding supplies the exposed transforms, and the
// avatar's stored pose the transform defaults.
AnimatorValueBinding* CreateExposedAnimatorValueBinding(const ControllerBindingSet& set, Transform& root, const AvatarConstant& avatar,
                                                        const ControllerConstant* controller, const SkeletonBinding& skeleton,
                                                        bool skipMatchingConstants, RuntimeAllocator& allocator)
{
    return CreateValueBinding(set, root, &avatar, controller, &skeleton, skipMatchingConstants, allocator);
}

// Removes the listeners first, while the target pointers are still there. Targets destroyed
// earlier were already reset by ClearDestroyedTarget, so no call goes to a dead object.
void DestroyAnimatorValueBinding(AnimatorValueBinding* binding, RuntimeAllocator& allocator)
{
    if (binding == nullptr)
        return;
    ForEachTarget(*binding, [binding](Object* target) { target->RemoveEvent(&ClearDestroyedTarget, binding); });
    if (AnimatorDefaultValues* defaults = binding->m_Defaults)
    {
        DestroyValueArray(defaults->m_Values, allocator);
        DestroyValueArrayConstant(defaults->m_ValueArrayConstant, allocator);
        for (void* p : {static_cast<void*>(defaults->m_NodePositionIndex), static_cast<void*>(defaults->m_NodeRotationIndex),
                        static_cast<void*>(defaults->m_NodeScaleIndex), static_cast<void*>(defaults->m_LayerPassesRootMotion)})
            FreeArray(allocator, p);
        defaults->~AnimatorDefaultValues();
        allocator.Deallocate(defaults);
    }
    for (void* p : {static_cast<void*>(binding->m_Transforms), static_cast<void*>(binding->m_TransformValueIndex),
                    static_cast<void*>(binding->m_ExposedNeedsScale), static_cast<void*>(binding->m_Floats),
                    static_cast<void*>(binding->m_ObjectReferences)})
        FreeArray(allocator, p);
    binding->~AnimatorValueBinding();
    allocator.Deallocate(binding);
}

namespace
{
// Sets one local value without a change message; the caller sends that for the whole batch.
// Rotations are normalised because blended ones may not have unit length. A kind other than the
// three writes nothing.
void WriteTransformValue(Transform& t, int kind, const math::float4& v, bool onCompare)
{
    if (kind == kBoundTransformPosition)
    {
        const Vector3f p(v.x, v.y, v.z);
        onCompare ? t.SetLocalPositionOnCompareWithoutNotification(p) : t.SetLocalPositionWithoutNotification(p);
    }
    else if (kind == kBoundTransformRotation)
    {
        const math::float4 q = math::QuatNormalize(v);
        const Quaternionf r(q.x, q.y, q.z, q.w);
        onCompare ? t.SetLocalRotationOnCompareWithoutNotification(r) : t.SetLocalRotationWithoutNotification(r);
    }
    else if (kind == kBoundTransformScale)
    {
        const Vector3f s(v.x, v.y, v.z);
        onCompare ? t.SetLocalScaleOnCompareWithoutNotification(s) : t.SetLocalScaleWithoutNotification(s);
    }
}

const math::float4& TransformValue(const ValueArray& values, int kind, SInt32 slot)
{
    return kind == kBoundTransformPosition   ? values.m_PositionValues[slot]
           : kind == kBoundTransformRotation ? values.m_QuaternionValues[slot]
                                             : values.m_ScaleValues[slot];
}
} // namespace

// Passing a root leaves that transform out, to be written by WriteRootTransformValues; passing
// null writes it along with the others, because a null target is skipped anyway.
void WriteTransformValues(const AnimatorValueBinding& binding, const ValueArray& values, const Transform* root)
{
    for (UInt32 i = 0; i < binding.m_TransformCount; ++i)
    {
        const GenericBoundValue& bound = binding.m_Transforms[i];
        auto* t = static_cast<Transform*>(bound.targetObject);
        if (t == nullptr || t == root)
            continue;
        WriteTransformValue(*t, bound.kind, TransformValue(values, bound.kind, binding.m_TransformValueIndex[i]),
                            binding.m_UsesRectTransform);
    }
}

// Tells whether WriteRootTransformValues would set anything for the same flag, so the two
// conditions have to change together.
bool HasRootTransformValues(const AnimatorValueBinding& binding, bool skipPositionAndRotation)
{
    return binding.m_RootScaleIndex != -1 ||
           (!skipPositionAndRotation && (binding.m_RootPositionIndex != -1 || binding.m_RootRotationIndex != -1));
}

void WriteRootTransformValues(const AnimatorValueBinding& binding, const ValueArray& values, Transform& root, bool skipPositionAndRotation)
{
    if (!skipPositionAndRotation)
    {
        if (binding.m_RootPositionIndex != -1)
            WriteTransformValue(root, kBoundTransformPosition, values.m_PositionValues[binding.m_RootPositionIndex],
                                binding.m_UsesRectTransform);
        if (binding.m_RootRotationIndex != -1)
            WriteTransformValue(root, kBoundTransformRotation, values.m_QuaternionValues[binding.m_RootRotationIndex],
                                binding.m_UsesRectTransform);
    }
    if (binding.m_RootScaleIndex != -1)
        WriteTransformValue(root, kBoundTransformScale, values.m_ScaleValues[binding.m_RootScaleIndex], binding.m_UsesRectTransform);
    // Reports every modified transform below the root, not just the root, and does so even when no
    // root value was set. Calling it after WriteTransformValues lets one pass cover both.
    root.SendTransformChangedToModifiedTransforms();
}

namespace
{
// Notifies each target once per run of consecutive bindings on it that changed something.
template<class Set>
void WriteBoundValues(const GenericBoundValue* bounds, UInt32 count, Set&& set)
{
    Object* pending = nullptr;
    for (UInt32 i = 0; i < count; ++i)
    {
        const GenericBoundValue& bound = bounds[i];
        if (bound.kind == kBoundUnbound)
            continue;
        // A run ends when the next bound value has another target, and the notice goes out before
        // that value is set. Changes on targets A, A, B, A give three notices: A, B, A. Unbound
        // entries don't end a run.
        if (pending != nullptr && pending != bound.targetObject)
        {
            NotifyBoundTargetWritten(*pending);
            pending = nullptr;
        }
        if (set(bound, i) && bound.targetObject != nullptr)
            pending = bound.targetObject;
    }
    // Nothing follows the last run to end it inside the loop, so it is notified here.
    if (pending != nullptr)
        NotifyBoundTargetWritten(*pending);
}
} // namespace

void WriteFloatValues(const AnimatorValueBinding& binding, const ValueArray& values)
{
    WriteBoundValues(binding.m_Floats, binding.m_FloatCount, [&values](const GenericBoundValue& bound, UInt32 i) {
        const bool changed = SetBoundFloat(bound, values.m_FloatValues[i]);
        // Float properties of a RectTransform, such as its anchors, can move it, so its position
        // is marked for recomputing before the run's notice is sent.
        if (changed && bound.targetObject != nullptr && IsRectTransform(*bound.targetObject))
            static_cast<Transform*>(bound.targetObject)->DirtyPositionMaskWithoutNotification();
        return changed;
    });
}

// The integer slots hold the instance IDs that ValueArrayFromCurves took from the clip's table, or
// the default reference. Slot i belongs to object-reference binding i.
void WriteObjectReferenceValues(const AnimatorValueBinding& binding, const ValueArray& values)
{
    WriteBoundValues(binding.m_ObjectReferences, binding.m_ObjectReferenceCount,
                     [&values](const GenericBoundValue& bound, UInt32 i) { return SetBoundObjectReference(bound, values.m_IntValues[i]); });
}
