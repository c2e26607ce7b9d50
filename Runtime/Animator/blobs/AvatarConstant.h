#pragma once
// The compiled, read-only description of an avatar: its whole skeleton with
// two poses and node name IDs, the optional Human with the index maps
// between the human skeleton and the avatar skeleton, and the root-motion
// bone with its own skeleton. Stored at version 3; older data is converted
// on the safe read (see Transfer). Blob structure: never copied member by
// member; one thread per blob.
#include <string>
#include <type_traits>

#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/Human.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Serialize/Transfer/SafeBinaryRead.h"

class AllowNameConversions;

struct alignas(16) AvatarConstant
{
    AvatarConstant() = default;
    AvatarConstant(const AvatarConstant&) = delete;
    AvatarConstant& operator=(const AvatarConstant&) = delete;

    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    UInt32 m_SkeletonNameIDCount = 0;
    OffsetPtr<UInt32> m_SkeletonNameIDArray;
    OffsetPtr<Human> m_Human;
    UInt32 m_HumanSkeletonIndexCount = 0;
    OffsetPtr<SInt32> m_HumanSkeletonIndexArray;
    UInt32 m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<SInt32> m_HumanSkeletonReverseIndexArray;
    SInt32 m_RootMotionBoneIndex = -1;
    math::xform m_RootMotionBoneX;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    UInt32 m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<SInt32> m_RootMotionSkeletonIndexArray;

    // Set, with a human skeleton of at least one node.
    bool IsHuman() const { return !m_Human.IsNull() && !m_Human->m_Skeleton.IsNull() && m_Human->m_Skeleton->m_Count > 0; }

    static const char* GetTypeString() { return "AvatarConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        TRANSFER(m_AvatarSkeleton);
        TRANSFER(m_AvatarSkeletonPose);
        TRANSFER(m_DefaultPose);
        TransferArray(transfer, m_SkeletonNameIDArray, m_SkeletonNameIDCount, "m_SkeletonNameIDArray");
        TRANSFER(m_Human);
        TransferArray(transfer, m_HumanSkeletonIndexArray, m_HumanSkeletonIndexCount, "m_HumanSkeletonIndexArray");
        TransferArray(transfer, m_HumanSkeletonReverseIndexArray, m_HumanSkeletonReverseIndexCount, "m_HumanSkeletonReverseIndexArray");
        TRANSFER(m_RootMotionBoneIndex);
        TRANSFER(m_RootMotionBoneX);
        TRANSFER(m_RootMotionSkeleton);
        TRANSFER(m_RootMotionSkeletonPose);
        TransferArray(transfer, m_RootMotionSkeletonIndexArray, m_RootMotionSkeletonIndexCount, "m_RootMotionSkeletonIndexArray");
        transfer.Align();
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            auto* allocator = static_cast<BlobAllocator*>(transfer.GetUserData());
            if (allocator != nullptr)
            {
                if (transfer.IsVersionSmallerOrEqual(1))
                    ConvertVersion1RootMotion(*allocator);
                if (transfer.IsVersionSmallerOrEqual(2))
                    RebuildHumanReverseIndex(*allocator);
            }
        }
    }

private:
    template<class T, class TransferFunction>
    static void TransferArray(TransferFunction& transfer, OffsetPtr<T>& data, UInt32& count, const char* name)
    {
        if constexpr (std::is_same_v<TransferFunction, BlobWrite>)
        {
            transfer.TransferBasicData(count);
            transfer.TransferOffsetPtrArray(data, count);
        }
        else
        {
            SeparateCountArray<T> array{data, count};
            transfer.Transfer(array, name);
        }
    }
    // Version 1 had no root-motion skeleton: it was the avatar skeleton.
    void ConvertVersion1RootMotion(BlobAllocator& allocator);
    // Version 2 stored no reverse human index.
    void RebuildHumanReverseIndex(BlobAllocator& allocator);
};

// Any reference may be null. With a human, both human index arrays are made
// from the skeletons' IDs; otherwise, with a root-motion bone, the
// root-motion index array. The skeletons, poses and human stay the caller's.
AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose, Human* human,
                                     Skeleton* rootMotionSkeleton, SInt32 rootMotionBoneIndex, const math::xform& rootMotionBoneX,
                                     BlobAllocator& allocator);
// Frees the index arrays the constant owns and the constant; accepts null.
void DestroyAvatarConstant(AvatarConstant* constant, BlobAllocator& allocator);

// False with a message when a stored index points outside its skeleton:
// the human index (entries beyond the avatar skeleton), the reverse index
// (beyond the human skeleton, or a count that is not the avatar's node
// count), the root-motion bone, or the root-motion index array; also when
// the skeleton pose or the default pose does not hold one transform per
// avatar skeleton node (a missing pose holds none).
bool ValidateAvatarConstant(const AvatarConstant& constant, std::string& error);

// Old field names of the avatar skeleton and its pose ("m_Skeleton",
// "m_SkeletonPose"); registered once from the animator's class
// initialisation after the controller's; the table overload serves tests.
void RegisterAvatarConstantRenames(AllowNameConversions& table);
void RegisterAvatarConstantRenames();
