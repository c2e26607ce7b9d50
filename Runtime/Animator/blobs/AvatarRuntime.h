#pragma once
// The run-time blobs of one animator's avatar: AvatarInput (settings and
// per-frame inputs), AvatarMemory (state kept from frame to frame, cloned
// by packing it into one block), AvatarWorkspace (scratch human poses and
// the IK pass flags), AvatarOutput (what one evaluation produces) and the
// AnimationNodeOutput of one animation playable. The creating code owns
// each and destroys it with the same allocator; destroys accept null.
// Threading: one thread at a time per blob.
#include "Runtime/Animator/Runtime/MotionOutput.h"
#include "Runtime/Animator/Runtime/ValueArray.h"
#include "Runtime/Animator/blobs/AvatarConstant.h"

struct AvatarInput
{
    float m_DeltaTime = 0;
    SInt32 m_TargetIndex = -1;
    float m_TargetNormalizedTime = 1.0f;
    float m_FeetPivotActive = 1.0f;
    bool m_StabilizeFeet = false;
    bool m_LayersAffectMassCenter = false;
    bool m_LinearVelocityBlending = false;
    bool m_FootGoalsEnabled = false;
};

struct alignas(16) AvatarMemory
{
    AvatarMemory() = default;
    AvatarMemory(const AvatarMemory&) = delete;
    AvatarMemory& operator=(const AvatarMemory&) = delete;

    math::xform m_AvatarX;
    math::xform m_LeftFootX;
    math::xform m_RightFootX;
    math::float4 m_Pivot = math::float4(0, 0, 0, 0);
    // 0 on the left foot, 1 on the right.
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;

    static const char* GetTypeString() { return "AvatarMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_AvatarX);
        TRANSFER(m_LeftFootX);
        TRANSFER(m_RightFootX);
        TRANSFER(m_Pivot);
        TRANSFER(m_PivotWeight);
        TRANSFER(m_FirstEval);
        TRANSFER(m_SkeletonPoseOutputReady);
    }
};

struct alignas(16) AvatarWorkspace
{
    // Poses of the human skeleton; null for a generic avatar.
    SkeletonPose* m_HumanLocalPose = nullptr;
    SkeletonPose* m_HumanGlobalPose = nullptr;
    SkeletonPose* m_HumanScratchPose = nullptr;
    math::xform m_RootX;
    bool m_IKFirstPass = false;
    bool m_IKRequested = false;
    bool m_PoseToWrite = false;
};

struct AvatarOutput
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_ValueMask = nullptr;
    SkeletonPose* m_SkeletonPose = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    HumanPose* m_EvaluatedHumanPose = nullptr;
    HumanPose* m_HumanPose = nullptr;
};

struct AnimationNodeOutput
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_ValueMask = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    HumanPose* m_HumanPose = nullptr;
    HumanPose* m_HumanPoseSecond = nullptr;
};

AvatarInput* CreateAvatarInput(RuntimeAllocator& allocator);
void DestroyAvatarInput(AvatarInput* input, RuntimeAllocator& allocator);
AvatarMemory* CreateAvatarMemory(RuntimeAllocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, RuntimeAllocator& allocator);
// A self-contained copy in one 16-byte aligned block of allocator (free it
// with Deallocate); size is its byte size.
AvatarMemory* CloneAvatarMemory(const AvatarMemory& memory, RuntimeAllocator& allocator, size_t& size);

AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, RuntimeAllocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, RuntimeAllocator& allocator);

// A skeleton pose when there is no transform hierarchy or the avatar is
// human (and its skeleton has nodes); a motion output for a human, a
// root-motion bone or applyRootMotion; two human poses for a human.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool hasTransformHierarchy, bool applyRootMotion,
                                 RuntimeAllocator& allocator);
void DestroyAvatarOutput(AvatarOutput* output, RuntimeAllocator& allocator);

// What a node output holds besides its values and mask: a motion output for
// hasMotion or a human, a human pose for a human, and a second one unless
// singleHumanPose.
struct AnimationNodeOutputParts
{
    bool hasMotion;
    bool isHuman;
    bool singleHumanPose;
};
AnimationNodeOutput* CreateAnimationNodeOutput(const ValueArrayConstant& constant, const AnimationNodeOutputParts& parts,
                                               RuntimeAllocator& allocator);
void DestroyAnimationNodeOutput(AnimationNodeOutput* output, RuntimeAllocator& allocator);
// Values and mask; the motion as MotionOutputCopy; for a human the human
// pose (and the second one where both have it) under mask.
void CopyAnimationNodeOutput(const AnimationNodeOutput& src, AnimationNodeOutput& dst, bool copyMotion, bool isHuman,
                             const HumanPoseMask& mask);
