/*
 * Turns a transform hierarchy and a HumanDescription into an AvatarConstant and hands it to an
 * Avatar. BuildAvatar first validates and collects the transforms, and any error ends the build
 * before the avatar is touched. After that the position k in the entry list is the common key:
 * entry k, skeleton node k, pose transform k and name ID k all mean the same transform. Humanoid
 * builds add a reduced human skeleton with bone maps, axes and limits, while other builds may add
 * a root motion chain. BuildParts owns all the pieces until SetAsset has packed its own copy.
 */
#include "Runtime/Animator/avatar/AvatarBuilder.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/HumanOperations.h"
#include "Runtime/Animator/Runtime/HumanTrait.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

namespace
{
// One collected transform. The pointer is borrowed, so the hierarchy must not change while the
// list is in use.
struct AvatarTransformEntry
{
    VelkaStr m_Name;
    VelkaStr m_Path;
    Transform* m_Transform;
};
using EntryList = std::vector<AvatarTransformEntry>;

// The text belongs to the game object and is valid only as long as its name; a transform without a
// game object counts as having an empty name.
const char* NameOf(const Transform& t) { return t.GetGameObjectPtr() != nullptr ? t.GetGameObject().GetName() : ""; }

// Depth first, each transform's children in order; a filter keeps only the
// named transforms but their children are visited either way. Iterative, so
// a deep hierarchy cannot exhaust the stack.
EntryList CollectTransforms(Transform& root, const std::unordered_set<std::string>& filter)
{
    EntryList entries;
    std::vector<std::pair<Transform*, VelkaStr>> stack;
    stack.emplace_back(&root, CalculateTransformPath(root, &root.GetRoot()));
    while (!stack.empty())
    {
        // Moved out before the pop, because the pushes below may reallocate the stack and would
        // invalidate a reference into it.
        auto [transform, path] = std::move(stack.back());
        stack.pop_back();
        const char* name = NameOf(*transform);
        if (filter.empty() || filter.count(name) != 0)
            entries.push_back({VelkaStr(name), path, transform});
        // Pushed last to first so that child 0 is popped next and its whole subtree comes before
        // child 1. A parent therefore always stands before its descendants in the list, which
        // BuildHuman relies on when it looks up parents.
        for (int i = transform->GetChildrenCount() - 1; i >= 0; --i)
        {
            Transform& child = transform->GetChild(i);
            VelkaStr childPath = path;
            // No slash after an empty path: below "" the child "Hips" gets the path "Hips", not
            // "/Hips". The path is extended through filtered-out transforms too, so a kept
            // descendant still has its full path.
            if (!childPath.empty())
                childPath += '/';
            childPath += NameOf(child);
            stack.emplace_back(&child, std::move(childPath));
        }
    }
    return entries;
}

// First entry of each name, in collection order.
std::unordered_map<std::string, int> IndexByName(const EntryList& entries)
{
    std::unordered_map<std::string, int> index;
    index.reserve(entries.size());
    for (size_t k = 0; k < entries.size(); ++k)
        index.emplace(std::string(entries[k].m_Name.data(), entries[k].m_Name.size()), int(k));
    return index;
}

// Exact byte comparison, first match wins, null when there is none. The size test comes first so
// that memcmp does not read past the shorter name. The result points into d.
const HumanBoneMapping* FindMapping(const HumanDescription& d, const std::string& bone)
{
    for (const HumanBoneMapping& m : d.m_HumanBoneMappings)
        if (m.m_HumanBoneName.size() == bone.size() && memcmp(m.m_HumanBoneName.data(), bone.data(), bone.size()) == 0)
            return &m;
    return nullptr;
}

std::string Str(const VelkaStr& s) { return std::string(s.data(), s.size()); }

struct BoneTransforms
{
    // Per human bone (0-53), the entry carrying it, or -1.
    int entry[human::kBoneCount];
};

// Both a bone without a mapping and a mapping whose transform was not collected give -1. The
// numbers index the list that byName was built from, so they must not be used with another one.
BoneTransforms FindHumanBoneTransforms(const HumanDescription& d, const EntryList& entries,
                                       const std::unordered_map<std::string, int>& byName)
{
    BoneTransforms result;
    const std::vector<std::string>& names = GetHumanBoneNames();
    for (int b = 0; b < human::kBoneCount; ++b)
    {
        result.entry[b] = -1;
        const HumanBoneMapping* m = FindMapping(d, names[b]);
        if (m == nullptr)
            continue;
        auto it = byName.find(Str(m->m_TransformName));
        if (it != byName.end())
            result.entry[b] = it->second;
    }
    (void)entries;
    return result;
}

// Checks the description by itself, before any transform is looked at: required bones need a
// mapping, and neither a human bone nor a transform may be used twice. The duplicate searches
// compare pairs, which suits the small number of mappings a skeleton has.
bool ValidateHumanDescription(const HumanDescription& d, VelkaStr& error)
{
    const std::vector<std::string>& names = GetHumanBoneNames();
    for (int b = 0; b < human::kLastBone; ++b)
        if (HumanTrait::RequiredBone(b) && FindMapping(d, names[b]) == nullptr)
        {
            error = Format("Required human bone '%s' not found", names[b].c_str());
            return false;
        }
    const std::vector<HumanBoneMapping>& maps = d.m_HumanBoneMappings;
    for (size_t j = 0; j < maps.size(); ++j)
    {
        if (maps[j].m_TransformName.empty())
            continue;
        for (size_t k = j + 1; k < maps.size(); ++k)
            if (maps[k].m_HumanBoneName == maps[j].m_HumanBoneName)
            {
                error = Format("Found duplicate human bone '%s' with transform '%s' and '%s'", maps[j].m_HumanBoneName.c_str(),
                               maps[k].m_TransformName.c_str(), maps[j].m_TransformName.c_str());
                return false;
            }
    }
    for (size_t j = 0; j < maps.size(); ++j)
    {
        // Unassigned mappings share the empty transform name and would be reported as duplicates
        // of each other without this test.
        if (maps[j].m_TransformName.empty())
            continue;
        for (size_t k = j + 1; k < maps.size(); ++k)
            if (maps[k].m_TransformName == maps[j].m_TransformName)
            {
                error = Format("Found duplicate transform '%s' for human bone '%s' and '%s'", maps[j].m_TransformName.c_str(),
                               maps[k].m_HumanBoneName.c_str(), maps[j].m_HumanBoneName.c_str());
                return false;
            }
    }
    return true;
}

// Checks the collected entries against the mappings in four steps: required bones are present, the
// hips have a collected parent, mapped bones lie below their nearest required ancestor, and no
// collected transform has lost its parent to the filter. The first failure fills error and ends
// the check.
bool ValidateHumanSkeleton(const HumanDescription& d, const EntryList& entries, const Transform& root, VelkaStr& error)
{
    const std::vector<std::string>& names = GetHumanBoneNames();
    const std::unordered_map<std::string, int> byName = IndexByName(entries);
    for (int b = 0; b < human::kLastBone; ++b)
    {
        if (!HumanTrait::RequiredBone(b))
            continue;
        const HumanBoneMapping* m = FindMapping(d, names[b]);
        if (m == nullptr)
        {
            error = Format("Required human bone '%s' not found", names[b].c_str());
            return false;
        }
        if (byName.count(Str(m->m_TransformName)) == 0)
        {
            error = Format("Transform '%s' for human bone '%s' not found", m->m_TransformName.c_str(), names[b].c_str());
            return false;
        }
    }
    const BoneTransforms bones = FindHumanBoneTransforms(d, entries, byName);
    const int hips = bones.entry[human::kHips];
    if (hips != -1)
    {
        // BuildHuman gives node 0 of the human skeleton the ID of the hips' parent, so that parent
        // has to exist and be among the entries.
        const Transform* parent = entries[hips].m_Transform->GetParent();
        if (parent == nullptr)
        {
            error = Format("Hips bone '%s' must have a parent", entries[hips].m_Name.c_str());
            return false;
        }
        if (byName.count(NameOf(*parent)) == 0)
        {
            error = Format("Hips bone parent '%s' must be included in the HumanDescription Skeleton", NameOf(*parent));
            return false;
        }
    }
    for (int i = 0; i < human::kBoneCount; ++i)
    {
        if (bones.entry[i] == -1)
            continue;
        const Transform& t = *entries[bones.entry[i]].m_Transform;
        // Climbs the bone table past optional bones to the nearest required one, so the test does
        // not depend on which optional bones were mapped. Reaching the top, or an ancestor without
        // a transform, leaves nothing to compare.
        int j = HumanTrait::GetParentBone(i);
        // The parent table is acyclic; the bound only guards a damaged one.
        for (int steps = 0; j != -1 && !HumanTrait::RequiredBone(j) && steps < human::kBoneCount; ++steps)
            j = HumanTrait::GetParentBone(j);
        if (j < 0 || bones.entry[j] == -1)
            continue;
        const AvatarTransformEntry& ancestor = entries[bones.entry[j]];
        if (!IsChildOrSameTransform(t, *ancestor.m_Transform))
        {
            error = Format("Transform '%s' is not an ancestor of '%s'", ancestor.m_Name.c_str(), NameOf(t));
            return false;
        }
    }
    std::unordered_set<const Transform*> collected;
    collected.reserve(entries.size());
    for (const AvatarTransformEntry& e : entries)
        collected.insert(e.m_Transform);
    for (const AvatarTransformEntry& e : entries)
    {
        const Transform* parent = e.m_Transform->GetParent();
        // The root, its direct children and a transform without a parent are exempt. The root
        // itself can thus be left out by the filter; BuildAvatar then gives its children the
        // parent index -1.
        if (e.m_Transform == &root || parent == &root || parent == nullptr)
            continue;
        if (collected.count(parent) == 0)
        {
            error =
                Format("Transform '%s' parent '%s' must be included in the HumanDescription Skeleton", e.m_Name.c_str(), NameOf(*parent));
            return false;
        }
    }
    return true;
}

// Collects the whole hierarchy first, so that a hips or root motion name is looked up among all
// transforms, and applies the filter afterwards. Returns false with error set on any failure;
// entries may already be filled by then.
bool ValidateAndCollectTransforms(Transform& root, const HumanDescription& d, AvatarType type, bool filterOption, EntryList& entries,
                                  VelkaStr& error)
{
    const bool human = type == kHumanoid;
    if (human && !ValidateHumanDescription(d, error))
        return false;
    EntryList all = CollectTransforms(root, {});
    if (human)
    {
        const HumanBoneMapping* hips = FindMapping(d, "Hips");
        bool found = false;
        for (const AvatarTransformEntry& e : all)
            found = found || (hips != nullptr && e.m_Name == hips->m_TransformName);
        if (!found)
        {
            error = Format("Transform '%s' for human bone '%s' not found", hips != nullptr ? hips->m_TransformName.c_str() : "", "Hips");
            return false;
        }
    }
    else if (!d.m_RootMotionTransformName.empty())
    {
        bool found = false;
        for (const AvatarTransformEntry& e : all)
            found = found || e.m_Name == d.m_RootMotionTransformName;
        if (!found)
        {
            error = Format("Cannot find root motion transform '%s'", d.m_RootMotionTransformName.c_str());
            return false;
        }
    }
    std::unordered_set<std::string> filter;
    if (filterOption)
        for (const SkeletonTransformPose& p : d.m_SkeletonPoses)
            filter.insert(Str(p.m_TransformName));
    // An empty filter means everything, so asking for filtering with no skeleton poses keeps all
    // transforms.
    entries = filter.empty() ? std::move(all) : CollectTransforms(root, filter);
    return !human || ValidateHumanSkeleton(d, entries, root, error);
}

// The fourth components repeat the xform defaults, 0 for the translation and 1 for the scale.
math::xform LocalPose(const Transform& t)
{
    math::xform x;
    const Vector3f& p = t.GetLocalPosition();
    const Quaternionf& q = t.GetLocalRotation();
    const Vector3f& s = t.GetLocalScale();
    x.t = math::float4(p.x, p.y, p.z, 0);
    x.q = math::float4(q.x, q.y, q.z, q.w);
    x.s = math::float4(s.x, s.y, s.z, 1);
    return x;
}

math::xform PoseOf(const SkeletonTransformPose& p)
{
    math::xform x;
    x.t = math::float4(p.m_Position.x, p.m_Position.y, p.m_Position.z, 0);
    x.q = math::float4(p.m_Rotation.x, p.m_Rotation.y, p.m_Rotation.z, p.m_Rotation.w);
    x.s = math::float4(p.m_Scale.x, p.m_Scale.y, p.m_Scale.z, 1);
    return x;
}

// A NaN limit keeps the bone's own value.
float LimitOr(float degrees, float current) { return std::isnan(degrees) ? current : degrees * 0.017453292f; }

// Replaces the limits of the node's axes, turning degrees into radians for each component: a
// minimum of (90, NaN, 0) sets x to about 1.5708 and z to 0 and leaves y as it was. A bone that
// has no node, or a node without axes, is passed over.
void ApplyLimit(Skeleton& skeleton, SInt32 node, const HumanBoneLimit& limit)
{
    if (node < 0 || UInt32(node) >= skeleton.m_Count)
        return;
    const SInt32 a = skeleton.m_Node.Get()[node].m_AxesId;
    if (a < 0 || UInt32(a) >= skeleton.m_AxesCount)
        return;
    Limit& l = skeleton.m_AxesArray.Get()[a].m_Limit;
    l.m_Min = math::float4(LimitOr(limit.m_Min.x, l.m_Min.x), LimitOr(limit.m_Min.y, l.m_Min.y), LimitOr(limit.m_Min.z, l.m_Min.z), 0);
    l.m_Max = math::float4(LimitOr(limit.m_Max.x, l.m_Max.x), LimitOr(limit.m_Max.y, l.m_Max.y), LimitOr(limit.m_Max.z, l.m_Max.z), 0);
}

// Everything one build makes, freed at the end of the call.
struct BuildParts
{
    // Held by reference, so the allocator must outlive this object.
    RuntimeAllocator& allocator;
    Skeleton* skeleton = nullptr;
    SkeletonPose* pose = nullptr;
    SkeletonPose* global = nullptr;
    SkeletonPose* defaultPose = nullptr;
    UInt32* nameIDs = nullptr;
    Skeleton* humanSkeleton = nullptr;
    SkeletonPose* humanPose = nullptr;
    SkeletonPose* setupPose = nullptr;
    Human* human = nullptr;
    Hand* hands[2] = {nullptr, nullptr};
    Skeleton* rootMotionSkeleton = nullptr;
    AvatarConstant* constant = nullptr;

    explicit BuildParts(RuntimeAllocator& a) : allocator(a) {}
    // Each piece is released here through its own pointer, so the constant and the human must not
    // free what they point to. A generic build leaves the human pieces null and an early exit may
    // leave more, which the destroy functions have to accept.
    ~BuildParts()
    {
        DestroyAvatarConstant(constant, allocator);
        DestroySkeleton(rootMotionSkeleton, allocator);
        DestroyHand(hands[0], allocator);
        DestroyHand(hands[1], allocator);
        DestroyHuman(human, allocator);
        DestroySkeletonPose(setupPose, allocator);
        DestroySkeletonPose(humanPose, allocator);
        DestroySkeleton(humanSkeleton, allocator);
        if (nameIDs != nullptr)
            allocator.Deallocate(nameIDs);
        DestroySkeletonPose(defaultPose, allocator);
        DestroySkeletonPose(global, allocator);
        DestroySkeletonPose(pose, allocator);
        DestroySkeleton(skeleton, allocator);
    }
};

// Needs parts.skeleton and parts.global to be complete. It marks which entries carry bones,
// selects the nodes for the human skeleton, builds that skeleton, maps bones to its nodes, and
// then derives axes, colliders and limits from the global pose.
void BuildHuman(BuildParts& parts, const HumanDescription& d, const EntryList& entries)
{
    const UInt32 count = UInt32(entries.size());
    const Skeleton& avatar = *parts.skeleton;
    // For entry k these hold the body bone, or the finger bone of one hand, that it carries, with
    // -1 for none.
    std::vector<int> body(count, -1), fingers[2] = {std::vector<int>(count, -1), std::vector<int>(count, -1)};
    std::unordered_map<std::string, std::vector<int>> entriesByName;
    for (UInt32 k = 0; k < count; ++k)
        entriesByName[Str(entries[k].m_Name)].push_back(int(k));
    // Gives value to all entries with the mapped transform's name and tells whether there was one.
    // An unmapped bone or an uncollected transform changes nothing.
    auto mapBone = [&](const std::string& boneName, std::vector<int>& values, int value) {
        const HumanBoneMapping* m = FindMapping(d, boneName);
        if (m == nullptr)
            return false;
        auto it = entriesByName.find(Str(m->m_TransformName));
        if (it == entriesByName.end())
            return false;
        for (int k : it->second)
            values[k] = value;
        return true;
    };
    for (int b = 0; b < human::kLastBone; ++b)
        mapBone(human::kBodyBoneName[b], body, b);
    bool handPresent[2] = {false, false};
    // The call stands to the left of || on purpose: with the flag first, the search would stop
    // after a hand's first finger and leave the others unmarked.
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < hand::kBoneCount; ++i)
            handPresent[side] = mapBone(GetFingerBoneName(i, side == 0), fingers[side], i) || handPresent[side];

    // The human skeleton: every mapped node and its chain up to the hips,
    // below one node carrying the hips' parent.
    SInt32 hipsNode = -1;
    for (UInt32 k = 0; k < count; ++k)
        if (body[k] == human::kHips)
            hipsNode = SInt32(k);
    std::vector<char> selected(count, 0);
    UInt32 axesCount = 0;
    for (UInt32 k = 0; k < count; ++k)
    {
        if (body[k] == -1 && fingers[0][k] == -1 && fingers[1][k] == -1)
            continue;
        // Counts mapped entries only; nodes selected below just to connect them get no axes.
        ++axesCount;
        // Climbs from a mapped node towards the hips. A node that is already selected had its own
        // chain selected before, so the climb can end there, and stopping at the hips keeps
        // everything above them out.
        for (SInt32 n = SInt32(k); n >= 0 && !selected[n]; n = avatar.m_Node.Get()[n].m_ParentId)
        {
            selected[n] = 1;
            if (n == hipsNode)
                break;
        }
    }
    UInt32 selectedCount = 0;
    for (char s : selected)
        selectedCount += s ? 1 : 0;
    // The extra node is the one for the hips' parent. Take entries 0 to 3 in a single chain with 1
    // as the hips, 2 unmapped and 3 mapped: 1, 2 and 3 are selected, which makes four nodes and
    // two sets of axes.
    Skeleton* hs = CreateSkeleton(selectedCount + 1, axesCount, parts.allocator);
    parts.humanSkeleton = hs;
    const UInt32* ids = avatar.m_ID.Get();
    const SInt32 hipsParent = hipsNode >= 0 ? avatar.m_Node.Get()[hipsNode].m_ParentId : -1;
    hs->m_ID.Get()[0] = hipsParent >= 0 ? ids[hipsParent] : 0;
    hs->m_Node.Get()[0].m_ParentId = -1;
    hs->m_Node.Get()[0].m_AxesId = -1;
    std::unordered_map<UInt32, SInt32> humanNodeByID;
    // Entered before the loop so that the hips find node 0 when they look up their parent's ID.
    humanNodeByID.emplace(hs->m_ID.Get()[0], 0);
    UInt32 next = 1;
    SInt32 nextAxes = 0;
    for (UInt32 k = 0; k < count; ++k)
    {
        if (!selected[k])
            continue;
        // Entry order puts parents first, so a selected parent already has its human node. In the
        // same chain the hips become node 1 with parent 0 and axes 0, entry 2 becomes node 2 with
        // parent 1 and axes -1, and entry 3 becomes node 3 with parent 2 and axes 1.
        const SInt32 parent = avatar.m_Node.Get()[k].m_ParentId;
        auto it = parent >= 0 ? humanNodeByID.find(ids[parent]) : humanNodeByID.end();
        hs->m_ID.Get()[next] = ids[k];
        hs->m_Node.Get()[next].m_ParentId = it != humanNodeByID.end() ? it->second : -1;
        // Must be the same condition that counted axesCount, or nextAxes would run past the axes
        // array or leave part of it unused.
        const bool valued = body[k] != -1 || fingers[0][k] != -1 || fingers[1][k] != -1;
        hs->m_Node.Get()[next].m_AxesId = valued ? nextAxes++ : -1;
        humanNodeByID.emplace(ids[k], SInt32(next));
        ++next;
    }
    parts.humanPose = CreateSkeletonPose(*hs, parts.allocator);
    Human* h = CreateHuman(hs, parts.humanPose, 0, axesCount, parts.allocator);
    parts.human = h;
    // A hand is made only if at least one of its fingers was found; otherwise its pointer stays
    // null and the loops below skip that side.
    for (int side = 0; side < 2; ++side)
        if (handPresent[side])
        {
            parts.hands[side] = CreateHand(parts.allocator);
            (side == 0 ? h->m_LeftHand : h->m_RightHand).Set(parts.hands[side]);
            (side == 0 ? h->m_HasLeftHand : h->m_HasRightHand) = true;
        }
    for (UInt32 k = 0; k < count; ++k)
    {
        // Translates from avatar node to human node through the path ID, since the two skeletons
        // number their nodes differently.
        auto it = humanNodeByID.find(ids[k]);
        const SInt32 node = it != humanNodeByID.end() ? it->second : -1;
        if (body[k] != -1)
            h->m_HumanBoneIndex[body[k]] = node;
        for (int side = 0; side < 2; ++side)
            if (fingers[side][k] != -1 && parts.hands[side] != nullptr)
                parts.hands[side]->m_HandBoneIndex[fingers[side][k]] = node;
    }
    h->m_ArmTwist = d.m_ArmTwist;
    h->m_ForeArmTwist = d.m_ForeArmTwist;
    h->m_UpperLegTwist = d.m_UpperLegTwist;
    h->m_LegTwist = d.m_LegTwist;
    h->m_ArmStretch = d.m_ArmStretch;
    h->m_LegStretch = d.m_LegStretch;
    h->m_FeetSpacing = d.m_FeetSpacing;
    h->m_HasTDoF = d.m_HasTDoF;

    parts.setupPose = CreateSkeletonPose(*hs, parts.allocator);
    CopyPoseByID(avatar, *parts.global, *hs, *parts.setupPose);
    // The copy has just filled node 0 with the global transform of the hips' parent. It is
    // replaced by the identity afterwards, so the setup functions do not see that transform; doing
    // this before the copy would have no effect.
    parts.setupPose->m_X.Get()[0] = math::xform();
    FoldMissingBoneMass(*h);
    SetupHumanAxes(*h, *parts.setupPose);
    SetupHumanColliders(*h, *parts.setupPose);
    for (int side = 0; side < 2; ++side)
        if (parts.hands[side] != nullptr)
            SetupHandAxes(*parts.hands[side], *parts.setupPose, *hs, side == 0);

    // Custom limits come after the axis setup, so the setup cannot overwrite them and a NaN
    // component falls back on the value that stands after it. The finger loop below follows the
    // same order.
    for (int b = 0; b < human::kLastBone; ++b)
    {
        const HumanBoneMapping* m = FindMapping(d, human::kBodyBoneName[b]);
        if (m != nullptr && m->m_Limit.m_CustomLimit)
            ApplyLimit(*hs, h->m_HumanBoneIndex[b], m->m_Limit);
    }
    for (int side = 0; side < 2; ++side)
        if (parts.hands[side] != nullptr)
            for (int i = 0; i < hand::kBoneCount; ++i)
            {
                const HumanBoneMapping* m = FindMapping(d, GetFingerBoneName(i, side == 0));
                if (m != nullptr && m->m_Limit.m_CustomLimit)
                    ApplyLimit(*hs, parts.hands[side]->m_HandBoneIndex[i], m->m_Limit);
            }
}

// Builds a skeleton of just node r and its ancestors, top first. If the parents run 5, 2, 0, the
// chain is collected as {5, 2, 0} and written as nodes 0, 2, 5 with parents -1, 0, 1, so the root
// motion node is the last one. The size test ends the walk even if the parent links form a loop.
Skeleton* BuildRootMotionSkeleton(const Skeleton& avatar, SInt32 r, RuntimeAllocator& allocator)
{
    std::vector<SInt32> chain;
    for (SInt32 n = r; n >= 0 && chain.size() <= avatar.m_Count; n = avatar.m_Node.Get()[n].m_ParentId)
        chain.push_back(n);
    Skeleton* skeleton = CreateSkeleton(UInt32(chain.size()), 0, allocator);
    for (size_t i = 0; i < chain.size(); ++i)
    {
        const SInt32 node = chain[chain.size() - 1 - i];
        skeleton->m_ID.Get()[i] = avatar.m_ID.Get()[node];
        skeleton->m_Node.Get()[i].m_ParentId = SInt32(i) - 1;
    }
    return skeleton;
}
} // namespace

namespace AvatarBuilder
{
// Returns an empty string on success and a message naming the object on failure, in which case the
// avatar keeps what it had.
VelkaStr BuildAvatar(Avatar& avatar, Velka::GameObject& rootObject, const HumanDescription& d, AvatarType type, bool readPose, bool filter)
{
    Transform* root = rootObject.QueryComponentTransform();
    EntryList entries;
    VelkaStr error;
    if (root == nullptr)
        error = "has no transform";
    else
        ValidateAndCollectTransforms(*root, d, type, filter, entries, error);
    // The validator's return value is not needed, because each path on which it fails also writes
    // a message into error.
    if (!error.empty())
        return Format("AvatarBuilder '%s': %s", rootObject.GetName(), error.c_str()).c_str();

    // Declared before parts, so it is destroyed after them and is still there when their
    // destructor frees the pieces.
    RuntimeAllocator allocator;
    BuildParts parts(allocator);
    TOSVector tos;
    const UInt32 count = UInt32(entries.size());
    parts.skeleton = CreateSkeleton(count, 0, allocator);
    std::unordered_map<const Transform*, SInt32> nodeOf;
    nodeOf.reserve(count);
    for (UInt32 k = 0; k < count; ++k)
        nodeOf.emplace(entries[k].m_Transform, SInt32(k));
    for (UInt32 k = 0; k < count; ++k)
    {
        // The root's parent is not collected, and with a filter others may be missing as well;
        // such nodes get -1 and become tops of the skeleton.
        auto it = nodeOf.find(entries[k].m_Transform->GetParent());
        parts.skeleton->m_Node.Get()[k].m_ParentId = it != nodeOf.end() ? it->second : -1;
        parts.skeleton->m_ID.Get()[k] = AddToTOS(tos, entries[k].m_Path);
    }
    parts.pose = CreateSkeletonPose(*parts.skeleton, allocator);
    parts.global = CreateSkeletonPose(*parts.skeleton, allocator);
    // With no entries the pointer stays null, and BuildParts then has nothing to free for it.
    if (count != 0)
        parts.nameIDs = static_cast<UInt32*>(allocator.Allocate(sizeof(UInt32) * count, 4));
    // Hashes only the last path segment, whereas m_ID hashes the whole path: for "Root/Hips" the
    // name ID comes from "Hips". A path without a slash is hashed as a whole.
    for (UInt32 k = 0; k < count; ++k)
    {
        const VelkaStr& path = entries[k].m_Path;
        const size_t slash = path.rfind('/');
        const char* leaf = slash == VelkaStr::npos ? path.c_str() : path.c_str() + slash + 1;
        parts.nameIDs[k] = ComputeCRC32(leaf);
    }
    math::xform* local = parts.pose->m_X.Get();
    // Without readPose the transforms keep what CreateSkeletonPose gave them, until a stored pose
    // below replaces them.
    if (readPose)
        for (UInt32 k = 0; k < count; ++k)
            local[k] = LocalPose(*entries[k].m_Transform);
    // The first stored pose is tried on entry 0 alone and the others on the entries after it, so a
    // lower transform with the root's name cannot take over the root's pose.
    if (!d.m_SkeletonPoses.empty() && count != 0)
    {
        if (d.m_SkeletonPoses[0].m_TransformName == entries[0].m_Name)
            local[0] = PoseOf(d.m_SkeletonPoses[0]);
        std::unordered_map<std::string, int> afterRoot;
        // Runs from the last entry down to 1, so the lowest position is written last and wins: a
        // name at entries 3 and 7 ends up as 3. With count 4 it visits 3, 2, 1 and leaves out 0.
        for (UInt32 k = count; k-- > 1;)
            afterRoot[Str(entries[k].m_Name)] = int(k);
        for (size_t i = 1; i < d.m_SkeletonPoses.size(); ++i)
        {
            // Names that match no entry are ignored, and of several poses with the same name the
            // last one stays.
            auto it = afterRoot.find(Str(d.m_SkeletonPoses[i].m_TransformName));
            if (it != afterRoot.end())
                local[it->second] = PoseOf(d.m_SkeletonPoses[i]);
        }
    }
    // Has to follow all changes to the local pose, since both BuildHuman and the root motion
    // transform below read the global one.
    SkeletonPoseComputeGlobal(*parts.skeleton, *parts.pose, *parts.global);
    // Takes the transforms as they stand in the hierarchy, whatever readPose and the stored poses
    // did to the other pose.
    parts.defaultPose = CreateSkeletonPose(*parts.skeleton, allocator);
    for (UInt32 k = 0; k < count; ++k)
        parts.defaultPose->m_X.Get()[k] = LocalPose(*entries[k].m_Transform);

    SInt32 rootMotion = -1;
    math::xform rootMotionX;
    if (type == kHumanoid)
        BuildHuman(parts, d, entries);
    else
    {
        // The first entry with the name is used. Humanoid builds keep -1, the value for which
        // Avatar::HasRootMotion answers false.
        for (UInt32 k = 0; k < count && rootMotion == -1; ++k)
            if (entries[k].m_Name == d.m_RootMotionTransformName)
                rootMotion = SInt32(k);
        if (rootMotion != -1)
        {
            rootMotionX = parts.global->m_X.Get()[rootMotion];
            parts.rootMotionSkeleton = BuildRootMotionSkeleton(*parts.skeleton, rootMotion, allocator);
        }
    }
    parts.constant = CreateAvatarConstant(parts.skeleton, parts.pose, parts.defaultPose, parts.human, parts.rootMotionSkeleton, rootMotion,
                                          rootMotionX, allocator);
    // The constant merely points to the IDs, which parts still owns, so they have to be attached
    // before SetAsset packs the constant.
    parts.constant->m_SkeletonNameIDCount = count;
    parts.constant->m_SkeletonNameIDArray.Set(parts.nameIDs);
    // Packs a copy, copies tos and notifies the users before it returns, so parts can be freed
    // right afterwards.
    avatar.SetAsset(parts.constant, tos);
    return VelkaStr();
}
} // namespace AvatarBuilder
