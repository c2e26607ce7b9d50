#include "Runtime/Animation/binding/AnimationSetClipSampler.h"

#include <new>

#include "Runtime/Animation/AnimationHooks.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animator/Runtime/HumanPoseOperations.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"

struct director::AnimationClipBinding
{
    const ClipMuscleConstant* muscle = nullptr;
    const AnimationSetClip* setClip = nullptr;
    ClipMemory* memory = nullptr;
    ClipOutput* curves = nullptr;
    // The slots the clip animates, and scratch for its start and stop values.
    ValueArrayMask* animated = nullptr;
    ValueArray* start = nullptr;
    ValueArray* stop = nullptr;
    // Stands in for absent default values.
    ValueArray* initial = nullptr;
};

namespace
{
template<class Flags>
void MarkAnimated(Flags& flags, const SInt16* indices)
{
    for (UInt32 i = 0; i < flags.size(); ++i)
        flags[i] = indices != nullptr && indices[i] != -1;
}

bool HasLoopPose(const ClipMuscleConstant& muscle) { return muscle.m_LoopTime && muscle.m_LoopBlend; }

// The root motion and, in a human's graph, the human pose of the clip at the
// sample's times. Runs after the current time's curves are sampled: the
// human pose reads them.
void SampleMotionAndPose(const ClipMuscleConstant& muscle, ClipMemory& memory, const ClipOutput& curves,
                         const director::AnimationClipSample& sample, const director::AnimationEvaluationContext& context,
                         const director::AnimationEvaluationInput& input, director::AnimationNodeOutput& output)
{
    MotionOutput& motion = *output.motion;
    MotionOutputReset(motion);
    HumanPose* pose = context.isHuman ? output.humanPose : nullptr;
    if (pose != nullptr)
        HumanPoseInitialize(*pose);
    if (auto evaluate = GetAnimationHooks().evaluateClipMotion)
        evaluate(memory, muscle, sample, curves.m_Values, motion, pose);
    // An additive clip adds its pose relative to the reference its delta pose
    // gives, and moves nothing.
    if (input.additive)
    {
        if (pose != nullptr)
        {
            HumanPose reference;
            HumanPoseCopy(reference, muscle.m_DeltaPose);
            if (muscle.m_Mirror)
                HumanPoseMirror(reference);
            HumanPoseSub(*pose, *pose, reference);
            for (HumanGoal& goal : pose->m_GoalArray)
                goal.m_X = math::xform();
        }
        MotionOutputReset(motion);
    }
    if (pose != nullptr && output.humanPoseSecond != nullptr)
        HumanPoseCopy(*output.humanPoseSecond, *pose);
    // Unless the graph blends velocities, its nodes sum the frame's deltas,
    // which the animator turns back into velocities over its own step.
    if (!input.linearVelocityBlending)
    {
        motion.m_Velocity = motion.m_Velocity * motion.m_DeltaTime;
        motion.m_AngularVelocity = motion.m_AngularVelocity * motion.m_DeltaTime;
    }
}
} // namespace

director::AnimationClipBinding* AnimationSetClipSampler::BindClip(const void* clip, RuntimeAllocator& allocator) const
{
    if (clip == nullptr || m_Set.m_ValueArrayConstant == nullptr)
        return nullptr;
    for (UInt32 i = 0; i < m_Set.m_ClipCount; ++i)
    {
        const AnimationSetClip& record = m_Set.m_ClipConstant[i];
        if (record.m_Clip != clip)
            continue;
        const ClipMuscleConstant* muscle = record.m_Clip->GetMuscleClip();
        if (muscle == nullptr || muscle->m_Clip.IsNull())
            return nullptr;
        auto* binding = new (allocator.Allocate(sizeof(director::AnimationClipBinding), alignof(director::AnimationClipBinding)))
            director::AnimationClipBinding();
        binding->muscle = muscle;
        binding->setClip = &record;
        const UInt32 count = m_UseNeededCounts ? record.m_NeededCurveCount : ClipTotalCurveCount(*muscle);
        binding->memory = CreateClipMemory(*muscle->m_Clip, count, allocator);
        binding->curves = CreateClipOutput(*muscle->m_Clip, allocator);
        const ValueArrayConstant& constant = *m_Set.m_ValueArrayConstant;
        binding->animated = CreateValueArrayMask(constant, allocator);
        ValueArrayMaskFill(*binding->animated, false);
        MarkAnimated(binding->animated->m_PositionValues, record.m_PositionIndex);
        MarkAnimated(binding->animated->m_QuaternionValues, record.m_RotationIndex);
        MarkAnimated(binding->animated->m_ScaleValues, record.m_ScaleIndex);
        MarkAnimated(binding->animated->m_FloatValues, record.m_FloatIndex);
        MarkAnimated(binding->animated->m_IntValues, record.m_IntIndex);
        binding->start = CreateValueArray(constant, allocator);
        binding->stop = CreateValueArray(constant, allocator);
        binding->initial = CreateValueArray(constant, allocator);
        return binding;
    }
    return nullptr;
}

void AnimationSetClipSampler::ReleaseClip(director::AnimationClipBinding* binding, RuntimeAllocator& allocator) const
{
    if (binding == nullptr)
        return;
    DestroyClipMemory(binding->memory, allocator);
    DestroyClipOutput(binding->curves, allocator);
    DestroyValueArrayMask(binding->animated, allocator);
    DestroyValueArray(binding->start, allocator);
    DestroyValueArray(binding->stop, allocator);
    DestroyValueArray(binding->initial, allocator);
    binding->~AnimationClipBinding();
    allocator.Deallocate(binding);
}

void AnimationSetClipSampler::SampleClip(director::AnimationClipBinding& binding, const director::AnimationClipSample& sample,
                                         const director::AnimationEvaluationContext& context,
                                         const director::AnimationEvaluationInput& input, director::AnimationNodeOutput& output) const
{
    const ClipMuscleConstant& muscle = *binding.muscle;
    ::SampleClip(*muscle.m_Clip, sample.clipTime, *binding.memory, *binding.curves);

    // Slots the clip leaves alone take the defaults, or the kept values when
    // the state keeps what was there.
    const bool keep = !sample.writeDefaultValues && input.keepValues != nullptr;
    const ValueArray* fallback = keep ? input.keepValues : context.defaultValues;
    const ValueArray& defaults = fallback != nullptr ? *fallback : *binding.initial;
    ValueArrayFromCurves(defaults, *binding.curves, *binding.setClip, m_Set.m_ObjectReferenceElementSize, *output.values, *output.mask,
                         !sample.writeDefaultValues);
    for (UInt32 i = 0; i < output.mask->m_BoolValues.size(); ++i)
        output.mask->m_BoolValues[i] = !sample.writeDefaultValues;
    if (context.HasMotion() && output.motion != nullptr)
        SampleMotionAndPose(muscle, *binding.memory, *binding.curves, sample, context, input, output);

    const bool loopPose = HasLoopPose(muscle);
    if (!input.additive && !loopPose)
        return;
    const ValueArrayMask& animated = *binding.animated;
    ValueArrayCopy(*binding.initial, *binding.start);
    ValueArrayCopy(*binding.initial, *binding.stop);
    ValueArrayFromClipDeltas(muscle, *binding.setClip, animated, *binding.start, *binding.stop);
    if (input.additive)
        ValueArraySub(*binding.start, *output.values, animated);
    // The loop pose closes the gap between the clip's ends, more of it the
    // further the clip has played.
    if (loopPose)
        ValueArrayAddDelta(*binding.start, *binding.stop, *output.values, sample.position, animated);
}
