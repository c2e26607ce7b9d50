#pragma once
// The humanoid blobs of an avatar: Human (the human skeleton and its pose,
// the 24 human bones' nodes, masses and colliders, handles and the tuning
// values of the description) and Hand (the 15 finger bones' nodes). Read and
// packed like the skeleton blobs; a stored staticvector longer than its
// capacity keeps the first entries and the rest are read and dropped.
// Blob structures: never copied member by member; one thread per blob.
#include <algorithm>
#include <type_traits>

#include "Runtime/Animator/Runtime/HumanTrait.h"
#include "Runtime/Animator/Runtime/StaticVector.h"

struct Hand
{
    Hand() { std::fill(m_HandBoneIndex.begin(), m_HandBoneIndex.end(), -1); }
    Hand(const Hand&) = delete;
    Hand& operator=(const Hand&) = delete;

    staticvector<SInt32, hand::kBoneCount> m_HandBoneIndex;

    static const char* GetTypeString() { return "Hand"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_HandBoneIndex);
    }
};

struct alignas(16) Handle
{
    math::xform m_X;
    UInt32 m_ParentHumanIndex = ~0u;
    UInt32 m_ID = ~0u;

    static const char* GetTypeString() { return "Handle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_X);
        TRANSFER(m_ParentHumanIndex);
        TRANSFER(m_ID);
    }
};

// In the human namespace: the physics module's Collider is a global class
// with a Transfer template of its own, and two classes of one name break
// the one-definition rule (the linker keeps one Transfer for both).
namespace human
{
struct alignas(16) Collider
{
    math::xform m_X;
    UInt32 m_Type = 1;
    UInt32 m_XMotionType = 0;
    UInt32 m_YMotionType = 0;
    UInt32 m_ZMotionType = 0;
    float m_MinLimitX = 0;
    float m_MaxLimitX = 0;
    float m_MaxLimitY = 0;
    float m_MaxLimitZ = 0;

    static const char* GetTypeString() { return "Collider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_X);
        TRANSFER(m_Type);
        TRANSFER(m_XMotionType);
        TRANSFER(m_YMotionType);
        TRANSFER(m_ZMotionType);
        TRANSFER(m_MinLimitX);
        TRANSFER(m_MaxLimitX);
        TRANSFER(m_MaxLimitY);
        TRANSFER(m_MaxLimitZ);
    }
};
} // namespace human
using HumanCollider = human::Collider;

// The table masses of the 24 human bones; they add up to 82.5.
extern const float kHumanBoneDefaultMass[human::kLastBone];

struct alignas(16) Human
{
    Human();
    Human(const Human&) = delete;
    Human& operator=(const Human&) = delete;

    math::xform m_RootX;
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    UInt32 m_HandlesCount = 0;
    OffsetPtr<Handle> m_Handles;
    UInt32 m_ColliderCount = 0;
    OffsetPtr<HumanCollider> m_ColliderArray;
    staticvector<SInt32, human::kLastBone> m_HumanBoneIndex;
    staticvector<float, human::kLastBone> m_HumanBoneMass;
    staticvector<SInt32, human::kLastBone> m_ColliderIndex;
    float m_Scale = 1.0f;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    bool m_HasTDoF = false;

    static const char* GetTypeString() { return "Human"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_RootX);
        TRANSFER(m_Skeleton);
        TRANSFER(m_SkeletonPose);
        TRANSFER(m_LeftHand);
        TRANSFER(m_RightHand);
        if constexpr (std::is_same_v<TransferFunction, BlobWrite>)
        {
            transfer.TransferBasicData(m_HandlesCount);
            transfer.TransferOffsetPtrArray(m_Handles, m_HandlesCount);
            transfer.TransferBasicData(m_ColliderCount);
            transfer.TransferOffsetPtrArray(m_ColliderArray, m_ColliderCount);
        }
        else
        {
            SeparateCountArray<Handle> handles{m_Handles, m_HandlesCount};
            transfer.Transfer(handles, "m_Handles");
            SeparateCountArray<HumanCollider> colliders{m_ColliderArray, m_ColliderCount};
            transfer.Transfer(colliders, "m_ColliderArray");
        }
        TRANSFER(m_HumanBoneIndex);
        TRANSFER(m_HumanBoneMass);
        TRANSFER(m_ColliderIndex);
        TRANSFER(m_Scale);
        TRANSFER(m_ArmTwist);
        TRANSFER(m_ForeArmTwist);
        TRANSFER(m_UpperLegTwist);
        TRANSFER(m_LegTwist);
        TRANSFER(m_ArmStretch);
        TRANSFER(m_LegStretch);
        TRANSFER(m_FeetSpacing);
        TRANSFER(m_HasLeftHand);
        TRANSFER(m_HasRightHand);
        TRANSFER(m_HasTDoF);
        transfer.Align();
    }
};
