#pragma once
// Muscle-space pose algebra on caller-owned HumanPose records: reset, copy
// with and without a mask, add, subtract, scale, weighted accumulation,
// blends and the left-right mirror. Nothing allocates; any thread, one pose
// per thread. Outputs may be one of the inputs.
#include <cstdint>

#include "Runtime/Animator/Runtime/HumanPose.h"

// 66 bits: 0 root, 1-52 body muscles, 53-56 goals, 57/58 left/right hand,
// 59-65 translation degrees of freedom. Bits above 65 test false.
struct HumanPoseMask
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;

    bool test(int bit) const
    {
        if (bit < 0 || bit >= 66)
            return false;
        const uint32_t word = bit < 32 ? word0 : bit < 64 ? word1 : word2;
        return (word >> (bit % 32)) & 1u;
    }
    void set(int bit, bool value = true);
};

namespace human
{
constexpr int kMaskRootIndex = 0;
constexpr int kMaskDoFStartIndex = 1;
constexpr int kMaskGoalStartIndex = kMaskDoFStartIndex + kBodyDoFCount;
constexpr int kMaskLeftHand = kMaskGoalStartIndex + kLastGoal;
constexpr int kMaskRightHand = kMaskLeftHand + 1;
constexpr int kMaskTDoFStartIndex = kMaskRightHand + 1;
constexpr int kMaskBitCount = kMaskTDoFStartIndex + kTDoFCount;
static_assert(kMaskBitCount == 66);
} // namespace human

void HandPoseInitialize(HandPose& pose);
void HumanPoseInitialize(HumanPose& pose);
void HandPoseCopyValues(HandPose& dst, const HandPose& src);

void HumanPoseClear(HumanPose& pose);
void HumanPoseZero(HumanPose& pose);
void HumanPoseCopy(HumanPose& dst, const HumanPose& src, bool valuesOnly = false);
void HumanPoseMaskAll(HumanPoseMask& mask);
bool HumanPoseMaskIsFull(const HumanPoseMask& mask);
bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask);
bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask);
void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask);
void HumanPoseMaskedCopy(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask);
void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b);
void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b);
void HumanPoseScale(HumanPose& out, const HumanPose& in, float weight);
// Rotations add with in's sign matched to acc's and stay unnormalised.
void HumanPoseWeightedAdd(HumanPose& acc, const HumanPose& in, float weight);
void HumanPoseBlend(HumanPose& pose, const HumanPose& in, float weight, const HumanPoseMask& mask);
void HumanPoseAdditiveBlend(HumanPose& pose, const HumanPose& in, float weight, const HumanPoseMask& mask);
void HumanPoseFillRotationWeight(HumanPose& pose, float weight);
void HumanPoseMirror(HumanPose& pose);
