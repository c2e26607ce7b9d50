#pragma once
// The humanoid pose records of animation blobs: goals, hand poses and the
// whole pose a muscle clip stores as its delta pose. Laid out and stored in
// the order below; like every blob type they are not copied member by member.
// Plain values; any thread.
#include "Runtime/Animator/Runtime/BlobMath.h"
#include "Runtime/Animator/Runtime/StaticVector.h"

namespace human
{
constexpr int kLastGoal = 4;
constexpr int kHandDoFCount = 20;
constexpr int kBodyDoFCount = 52;
constexpr int kTDoFCount = 7;
} // namespace human

struct HumanGoal
{
    HumanGoal() = default;
    HumanGoal(const HumanGoal&) = delete;
    HumanGoal& operator=(const HumanGoal&) = delete;

    math::xform m_X;
    float m_WeightT = 0;
    float m_WeightR = 0;
    math::float4 m_HintT;
    float m_HintWeightT = 0;

    static const char* GetTypeString() { return "HumanGoal"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_X);
        TRANSFER(m_WeightT);
        TRANSFER(m_WeightR);
        TRANSFER(m_HintT);
        TRANSFER(m_HintWeightT);
    }
};

struct HandPose
{
    HandPose() = default;
    HandPose(const HandPose&) = delete;
    HandPose& operator=(const HandPose&) = delete;

    math::xform m_GrabX;
    staticvector<float, human::kHandDoFCount> m_DoFArray;
    float m_Override = 0;
    float m_CloseOpen = 0;
    float m_InOut = 0;
    float m_Grab = 0;

    static const char* GetTypeString() { return "HandPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_GrabX);
        TRANSFER(m_DoFArray);
        TRANSFER(m_Override);
        TRANSFER(m_CloseOpen);
        TRANSFER(m_InOut);
        TRANSFER(m_Grab);
    }
};

struct HumanPose
{
    HumanPose() = default;
    HumanPose(const HumanPose&) = delete;
    HumanPose& operator=(const HumanPose&) = delete;

    math::xform m_RootX;
    math::float4 m_LookAtPosition;
    math::float4 m_LookAtWeight;
    staticvector<HumanGoal, human::kLastGoal> m_GoalArray;
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    staticvector<float, human::kBodyDoFCount> m_DoFArray;
    staticvector<math::float4, human::kTDoFCount> m_TDoFArray;

    static const char* GetTypeString() { return "HumanPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_RootX);
        TRANSFER(m_LookAtPosition);
        TRANSFER(m_LookAtWeight);
        TRANSFER(m_GoalArray);
        TRANSFER(m_LeftHandPose);
        TRANSFER(m_RightHandPose);
        TRANSFER(m_DoFArray);
        TRANSFER(m_TDoFArray);
    }
};
