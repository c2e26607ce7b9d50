/*
 * Builds, converts, checks and frees AvatarConstant blobs. CreateAvatarConstant links skeletons,
 * poses and a human supplied by the caller and allocates the index maps between them;
 * DestroyAvatarConstant is its counterpart. The two conversion methods run at the end of a safe
 * read of older data, when the fields they derive from have been filled. ValidateAvatarConstant
 * then gives the bounds that the maps, the root-motion bone and the poses must keep. In the maps,
 * -1 stands for a node with no partner.
 */
#include "Runtime/Animator/blobs/AvatarConstant.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "Runtime/Serialize/Transfer/AllowNameConversion.h"

namespace
{
// Gives null for a count of 0, so callers test the pointer before filling it. The entries start at
// 0, which is a real node index and not "unmapped"; callers must therefore write each one.
SInt32* NewIndexArray(BlobAllocator& allocator, UInt32 count)
{
    if (count == 0)
        return nullptr;
    auto* indices = static_cast<SInt32*>(allocator.Allocate(sizeof(SInt32) * count, 4));
    std::memset(indices, 0, sizeof(SInt32) * count);
    return indices;
}

// Clears the reference after freeing, so a second call on the same array does nothing.
void FreeIndexArray(BlobAllocator& allocator, OffsetPtr<SInt32>& indices)
{
    if (!indices.IsNull())
        allocator.Deallocate(indices.Get());
    indices.Set(nullptr);
}

// Allocates count objects in a row, aligned to at least 4: a type aligned to 1 gets 4, one aligned
// to 16 keeps 16. A count of 0 is not handled here; callers skip the call.
template<class T>
T* NewBlobs(BlobAllocator& allocator, size_t count)
{
    auto* first = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T) < 4 ? 4 : alignof(T)));
    // The allocator returns raw storage, so each element is constructed in place to get its
    // default values before anything reads or links it.
    for (size_t i = 0; i < count; ++i)
        new (first + i) T();
    return first;
}

UInt32 NodeCount(const OffsetPtr<Skeleton>& skeleton) { return skeleton.IsNull() ? 0 : skeleton->m_Count; }
} // namespace

// Gives the root motion a full copy of the avatar skeleton and its pose instead of pointing at the
// originals. Without a root-motion bone or an avatar skeleton there is nothing to derive and the
// constant stays as read.
void AvatarConstant::ConvertVersion1RootMotion(BlobAllocator& allocator)
{
    if (m_RootMotionBoneIndex == -1 || m_AvatarSkeleton.IsNull())
        return;
    const Skeleton& avatar = *m_AvatarSkeleton;
    Skeleton* copy = NewBlobs<Skeleton>(allocator, 1);
    copy->m_Count = avatar.m_Count;
    copy->m_AxesCount = avatar.m_AxesCount;
    // The arrays must be attached and the counts set before CopySkeleton runs, since it fills the
    // storage it is given.
    if (avatar.m_Count != 0)
    {
        Node* nodes = NewBlobs<Node>(allocator, avatar.m_Count);
        auto* ids = NewBlobs<UInt32>(allocator, avatar.m_Count);
        copy->m_Node.Set(nodes);
        copy->m_ID.Set(ids);
    }
    if (avatar.m_AxesCount != 0)
        copy->m_AxesArray.Set(NewBlobs<Axes>(allocator, avatar.m_AxesCount));
    CopySkeleton(avatar, *copy);
    m_RootMotionSkeleton.Set(copy);

    SkeletonPose* pose = NewBlobs<SkeletonPose>(allocator, 1);
    pose->m_Count = avatar.m_Count;
    if (avatar.m_Count != 0)
        pose->m_X.Set(NewBlobs<math::xform>(allocator, avatar.m_Count));
    // Without a stored pose, the transforms keep the values they were constructed with.
    if (!m_AvatarSkeletonPose.IsNull())
        CopyPose(*m_AvatarSkeletonPose, *pose);
    m_RootMotionSkeletonPose.Set(pose);

    m_RootMotionSkeletonIndexCount = avatar.m_Count;
    SInt32* indices = NewIndexArray(allocator, avatar.m_Count);
    // The copy has the avatar's nodes in the same order, so the map is the identity: three nodes
    // give 0, 1, 2. For an empty skeleton indices is null and the loop does not run.
    for (UInt32 i = 0; i < avatar.m_Count; ++i)
        indices[i] = SInt32(i);
    m_RootMotionSkeletonIndexArray.Set(indices);
}

// Derives the avatar-to-human map from the stored human-to-avatar map. Version 1 data passes
// through here as well, after ConvertVersion1RootMotion, because the caller's test is "2 or
// smaller".
void AvatarConstant::RebuildHumanReverseIndex(BlobAllocator& allocator)
{
    if (!IsHuman())
        return;
    const UInt32 avatarCount = NodeCount(m_AvatarSkeleton);
    // The map has one entry per avatar node, not per human node; ValidateAvatarConstant refuses
    // any other count except 0.
    m_HumanSkeletonReverseIndexCount = avatarCount;
    SInt32* reverse = NewIndexArray(allocator, avatarCount);
    m_HumanSkeletonReverseIndexArray.Set(reverse);
    // Inverts the forward map: where forward[2] is 5, reverse[5] is to be 2.
    if (reverse != nullptr)
        BuildReverseIndexMap(reverse, m_HumanSkeletonIndexArray.Get(), m_HumanSkeletonIndexCount, avatarCount);
}

// The skeletons, poses and human are linked, not copied, so they must outlive the constant. The
// name ID array and the root-motion pose are not set here.
AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose, Human* human,
                                     Skeleton* rootMotionSkeleton, SInt32 rootMotionBoneIndex, const math::xform& rootMotionBoneX,
                                     BlobAllocator& allocator)
{
    auto* constant = new (allocator.Allocate(sizeof(AvatarConstant), 16)) AvatarConstant();
    constant->m_AvatarSkeleton.Set(skeleton);
    constant->m_AvatarSkeletonPose.Set(skeletonPose);
    constant->m_DefaultPose.Set(defaultPose);
    constant->m_Human.Set(human);
    constant->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    constant->m_RootMotionBoneIndex = rootMotionBoneIndex;
    constant->m_RootMotionBoneX = rootMotionBoneX;
    const UInt32 avatarCount = skeleton == nullptr ? 0 : skeleton->m_Count;
    // The human case comes first: a constant with a human gets no root-motion index array, even
    // when it has a root-motion bone.
    if (human != nullptr)
    {
        const UInt32 humanCount = human->m_Skeleton.IsNull() ? 0 : human->m_Skeleton->m_Count;
        constant->m_HumanSkeletonIndexCount = humanCount;
        SInt32* forward = NewIndexArray(allocator, humanCount);
        constant->m_HumanSkeletonIndexArray.Set(forward);
        if (forward != nullptr)
        {
            // With no avatar skeleton the entries must become -1. The zeros from NewIndexArray
            // would fail validation, where 0 is already outside a skeleton of 0 nodes.
            if (skeleton != nullptr)
                BuildSkeletonIndexMap(forward, *human->m_Skeleton, *skeleton);
            else
                std::fill(forward, forward + humanCount, -1);
        }
        constant->m_HumanSkeletonReverseIndexCount = avatarCount;
        SInt32* reverse = NewIndexArray(allocator, avatarCount);
        constant->m_HumanSkeletonReverseIndexArray.Set(reverse);
        if (reverse != nullptr)
            BuildReverseIndexMap(reverse, forward, humanCount, avatarCount);
    }
    else if (rootMotionBoneIndex != -1 && rootMotionSkeleton != nullptr)
    {
        const UInt32 count = rootMotionSkeleton->m_Count;
        constant->m_RootMotionSkeletonIndexCount = count;
        SInt32* indices = NewIndexArray(allocator, count);
        constant->m_RootMotionSkeletonIndexArray.Set(indices);
        if (indices != nullptr)
        {
            if (skeleton != nullptr)
                BuildSkeletonIndexMap(indices, *rootMotionSkeleton, *skeleton);
            else
                std::fill(indices, indices + count, -1);
        }
    }
    return constant;
}

void DestroyAvatarConstant(AvatarConstant* constant, BlobAllocator& allocator)
{
    if (constant == nullptr)
        return;
    // The references to the arrays lie inside the constant, so the arrays have to go before it
    // does.
    FreeIndexArray(allocator, constant->m_HumanSkeletonIndexArray);
    FreeIndexArray(allocator, constant->m_HumanSkeletonReverseIndexArray);
    FreeIndexArray(allocator, constant->m_RootMotionSkeletonIndexArray);
    allocator.Deallocate(constant);
}

// Stops at the first violation and writes error only then; on success the string keeps what it
// held.
bool ValidateAvatarConstant(const AvatarConstant& constant, std::string& error)
{
    const UInt32 avatarCount = NodeCount(constant.m_AvatarSkeleton);
    const UInt32 humanCount = constant.m_Human.IsNull() ? 0 : NodeCount(constant.m_Human->m_Skeleton);
    const SInt32* forward = constant.m_HumanSkeletonIndexArray.Get();
    // The count is cast to signed on purpose. Compared as unsigned, -1 would become 4294967295 and
    // be refused. With 3 avatar nodes, -1 to 2 pass and 3 fails.
    for (UInt32 i = 0; i < constant.m_HumanSkeletonIndexCount; ++i)
        if (forward[i] < -1 || forward[i] >= SInt32(avatarCount))
        {
            error = "human skeleton index " + std::to_string(forward[i]) + " is outside the avatar skeleton";
            return false;
        }
    const SInt32* reverse = constant.m_HumanSkeletonReverseIndexArray.Get();
    // A count of 0 passes, since a constant without a human has no reverse map.
    if (constant.m_HumanSkeletonReverseIndexCount != 0 && constant.m_HumanSkeletonReverseIndexCount != avatarCount)
    {
        error = "the reverse human index does not cover the avatar skeleton";
        return false;
    }
    // This map runs the other way, so its values are bounded by the human skeleton.
    for (UInt32 i = 0; i < constant.m_HumanSkeletonReverseIndexCount; ++i)
        if (reverse[i] < -1 || reverse[i] >= SInt32(humanCount))
        {
            error = "reverse human index " + std::to_string(reverse[i]) + " is outside the human skeleton";
            return false;
        }
    if (constant.m_RootMotionBoneIndex < -1 || constant.m_RootMotionBoneIndex >= SInt32(avatarCount))
    {
        error = "root motion bone " + std::to_string(constant.m_RootMotionBoneIndex) + " is outside the avatar skeleton";
        return false;
    }
    // The evaluation steps read a transform of both poses for every node.
    const std::pair<const OffsetPtr<SkeletonPose>*, const char*> poses[] = {{&constant.m_AvatarSkeletonPose, "skeleton pose"},
                                                                            {&constant.m_DefaultPose, "default pose"}};
    for (const auto& [pose, name] : poses)
    {
        // The condition covers both null tests: a missing pose, or one without a transform array,
        // counts as 0 whatever its m_Count says. With no avatar skeleton, 0 equals 0 and passes; 2
        // transforms for 3 nodes do not.
        const UInt32 count = pose->IsNull() || (*pose)->m_X.IsNull() ? 0 : (*pose)->m_Count;
        if (count != avatarCount)
        {
            error = std::string("the ") + name + " holds " + std::to_string(count) + " transforms for " + std::to_string(avatarCount) +
                    " skeleton nodes";
            return false;
        }
    }
    // Entries are nodes of the root-motion skeleton, but their values point into the avatar
    // skeleton.
    const SInt32* rootIndices = constant.m_RootMotionSkeletonIndexArray.Get();
    for (UInt32 i = 0; i < constant.m_RootMotionSkeletonIndexCount; ++i)
        if (rootIndices[i] < -1 || rootIndices[i] >= SInt32(avatarCount))
        {
            error = "root motion skeleton index " + std::to_string(rootIndices[i]) + " is outside the avatar skeleton";
            return false;
        }
    return true;
}

// Each pair is the old name followed by the current one. The overload below registers the same
// pairs without a given table, so a new rename belongs in both.
void RegisterAvatarConstantRenames(AllowNameConversions& table)
{
    RegisterAllowNameConversion(table, "AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterAllowNameConversion(table, "AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}

void RegisterAvatarConstantRenames()
{
    RegisterAllowNameConversion("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterAllowNameConversion("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}
