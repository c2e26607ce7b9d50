/*
 * Allocates, copies and frees the working data an avatar needs while it is evaluated: input,
 * memory, workspace and the outputs. The constant's contents and the caller's flags decide which
 * optional parts are allocated, and the copy function tests for a part on both sides before using
 * it. What a Create function returns must go to the matching Destroy function with the same
 * allocator, because the blocks do not record where they came from.
 */
#include "Runtime/Animator/blobs/AvatarRuntime.h"

#include <cstring>
#include <new>

#include "Runtime/Animator/Runtime/HumanPoseOperations.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"

namespace
{
// Constructs the object in the allocated block, so the optional parts a Create function skips
// still have their default values when the Destroy function looks at them.
template<class T>
T* NewOne(RuntimeAllocator& allocator)
{
    return new (allocator.Allocate(sizeof(T), alignof(T) < 4 ? 4 : alignof(T))) T();
}

// Accepts null for parts that were not made. It hands back the memory without running a
// destructor.
void Free(RuntimeAllocator& allocator, void* p)
{
    if (p != nullptr)
        allocator.Deallocate(p);
}
} // namespace

AvatarInput* CreateAvatarInput(RuntimeAllocator& allocator) { return NewOne<AvatarInput>(allocator); }
void DestroyAvatarInput(AvatarInput* input, RuntimeAllocator& allocator) { Free(allocator, input); }
AvatarMemory* CreateAvatarMemory(RuntimeAllocator& allocator) { return NewOne<AvatarMemory>(allocator); }
void DestroyAvatarMemory(AvatarMemory* memory, RuntimeAllocator& allocator) { Free(allocator, memory); }

// Writes the memory as one packed blob and copies that into a single block, with the root object
// at its start. One Deallocate therefore frees the whole clone, and size tells the caller how many
// bytes it spans.
AvatarMemory* CloneAvatarMemory(const AvatarMemory& memory, RuntimeAllocator& allocator, size_t& size)
{
    SerializeByteArray packed;
    BlobWrite blob(packed, 0, kBuildNoTargetPlatform);
    blob.SetReduceCopy(false);
    blob.TransferRoot(const_cast<AvatarMemory&>(memory));
    size = packed.size();
    void* block = allocator.Allocate(size, 16);
    // packed is gone when the function returns, so the clone has to be moved to allocator memory;
    // references inside the blob stay good because they do not depend on its address.
    std::memcpy(block, packed.data(), size);
    return static_cast<AvatarMemory*>(block);
}

// The three poses have the size of the human skeleton, not of the avatar's. A generic avatar gets
// a workspace without them.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, RuntimeAllocator& allocator)
{
    AvatarWorkspace* workspace = NewOne<AvatarWorkspace>(allocator);
    if (!constant.m_AvatarSkeleton.IsNull() && constant.IsHuman())
    {
        const Skeleton& human = *constant.m_Human->m_Skeleton;
        workspace->m_HumanLocalPose = CreateSkeletonPose(human, allocator);
        workspace->m_HumanGlobalPose = CreateSkeletonPose(human, allocator);
        workspace->m_HumanScratchPose = CreateSkeletonPose(human, allocator);
    }
    return workspace;
}

void DestroyAvatarWorkspace(AvatarWorkspace* workspace, RuntimeAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    DestroySkeletonPose(workspace->m_HumanLocalPose, allocator);
    DestroySkeletonPose(workspace->m_HumanGlobalPose, allocator);
    DestroySkeletonPose(workspace->m_HumanScratchPose, allocator);
    allocator.Deallocate(workspace);
}

// A human output gets every part allocated here, provided the avatar skeleton has nodes. A generic
// avatar with a transform hierarchy, no root-motion bone and applyRootMotion false gets none of
// them.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool hasTransformHierarchy, bool applyRootMotion,
                                 RuntimeAllocator& allocator)
{
    AvatarOutput* output = NewOne<AvatarOutput>(allocator);
    const bool human = constant.IsHuman();
    // A human needs the skeleton pose even with a transform hierarchy; a generic avatar needs it
    // just when there is none.
    if ((!hasTransformHierarchy || human) && !constant.m_AvatarSkeleton.IsNull() && constant.m_AvatarSkeleton->m_Count > 0)
        output->m_SkeletonPose = CreateSkeletonPose(*constant.m_AvatarSkeleton, allocator);
    // Any one of the three, a human, a root-motion bone or applied root motion, is enough to
    // require a motion output.
    if (!human && constant.m_RootMotionBoneIndex == -1 && !applyRootMotion)
        return output;
    output->m_MotionOutput = NewOne<MotionOutput>(allocator);
    if (human)
    {
        output->m_EvaluatedHumanPose = NewOne<HumanPose>(allocator);
        output->m_HumanPose = NewOne<HumanPose>(allocator);
    }
    return output;
}

void DestroyAvatarOutput(AvatarOutput* output, RuntimeAllocator& allocator)
{
    if (output == nullptr)
        return;
    // CreateAvatarOutput does not make the values or their mask, yet they are freed here. Whoever
    // attaches them gives up ownership and must have used this allocator.
    if (output->m_Values != nullptr)
        DestroyValueArray(output->m_Values, allocator);
    if (output->m_ValueMask != nullptr)
        DestroyValueArrayMask(output->m_ValueMask, allocator);
    DestroySkeletonPose(output->m_SkeletonPose, allocator);
    Free(allocator, output->m_MotionOutput);
    Free(allocator, output->m_EvaluatedHumanPose);
    Free(allocator, output->m_HumanPose);
    allocator.Deallocate(output);
}

AnimationNodeOutput* CreateAnimationNodeOutput(const ValueArrayConstant& constant, const AnimationNodeOutputParts& parts,
                                               RuntimeAllocator& allocator)
{
    AnimationNodeOutput* output = NewOne<AnimationNodeOutput>(allocator);
    output->m_Values = CreateValueArray(constant, allocator);
    output->m_ValueMask = CreateValueArrayMask(constant, allocator);
    // A human node gets a motion output even when hasMotion is false.
    if (parts.hasMotion || parts.isHuman)
        output->m_MotionOutput = NewOne<MotionOutput>(allocator);
    if (parts.isHuman)
    {
        output->m_HumanPose = NewOne<HumanPose>(allocator);
        // With singleHumanPose the second pose stays unset, which CopyAnimationNodeOutput and the
        // Destroy function both allow for.
        if (!parts.singleHumanPose)
            output->m_HumanPoseSecond = NewOne<HumanPose>(allocator);
    }
    return output;
}

void DestroyAnimationNodeOutput(AnimationNodeOutput* output, RuntimeAllocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyValueArrayMask(output->m_ValueMask, allocator);
    DestroyValueArray(output->m_Values, allocator);
    Free(allocator, output->m_MotionOutput);
    Free(allocator, output->m_HumanPose);
    Free(allocator, output->m_HumanPoseSecond);
    allocator.Deallocate(output);
}

// Copies the parts that both outputs have; a part missing on either side is skipped, so the
// destination may keep older content there.
void CopyAnimationNodeOutput(const AnimationNodeOutput& src, AnimationNodeOutput& dst, bool copyMotion, bool isHuman,
                             const HumanPoseMask& mask)
{
    // Mind the argument order: ValueArrayCopy takes the source first, the other copy functions
    // here take the destination first.
    if (src.m_Values != nullptr && dst.m_Values != nullptr)
        ValueArrayCopy(*src.m_Values, *dst.m_Values);
    if (src.m_ValueMask != nullptr && dst.m_ValueMask != nullptr)
        ValueArrayMaskCopy(*dst.m_ValueMask, *src.m_ValueMask);
    if (src.m_MotionOutput != nullptr && dst.m_MotionOutput != nullptr)
        MotionOutputCopy(*dst.m_MotionOutput, *src.m_MotionOutput, copyMotion, isHuman, mask);
    // Human poses are copied through the mask and for human avatars alone; the motion copy above
    // has already received isHuman and the mask.
    if (!isHuman)
        return;
    if (src.m_HumanPose != nullptr && dst.m_HumanPose != nullptr)
        HumanPoseMaskedCopy(*dst.m_HumanPose, *src.m_HumanPose, mask);
    if (src.m_HumanPoseSecond != nullptr && dst.m_HumanPoseSecond != nullptr)
        HumanPoseMaskedCopy(*dst.m_HumanPoseSecond, *src.m_HumanPoseSecond, mask);
}
