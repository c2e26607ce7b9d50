#include "Runtime/Animation/binding/AnimationSetClipSampler.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "Runtime/Animation/AnimationHooks.h"
#include "Runtime/Animation/binding/AnimatorBindings.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animator/Runtime/HumanPoseOperations.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Animator/blobs/AvatarConstant.h"

struct director::AnimationClipBinding
{
    const ClipMuscleConstant* muscle = nullptr;
    const AnimationSetClip* setClip = nullptr;
    ClipMemory* memory = nullptr;
    // The clip's curve count, for the sampled curves' scratch.
    UInt32 curveCount = 0;
    // The slots the clip animates, and scratch for its start and stop values.
    ValueArrayMask* animated = nullptr;
    ValueArray* start = nullptr;
    ValueArray* stop = nullptr;
    // Stands in for absent default values.
    ValueArray* initial = nullptr;
    // The root-motion chain's global transforms, bone first.
    std::vector<math::xform> chain;
    std::vector<SInt32> chainNodes;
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

// How much of gravity the root motion takes: the gravity-weight value where
// the node wrote it, else all of it for a generic avatar without a
// root-motion bone, and for the others only when the clip's loop pose keeps
// the height.
float ClipGravityWeight(const AnimationSet& set, const ClipMuscleConstant& muscle, const director::AnimationEvaluationContext& context,
                        const director::AnimationNodeOutput& output)
{
    const SInt32 slot = set.m_GravityWeightIndex;
    if (slot >= 0 && UInt32(slot) < output.values->m_FloatValues.size() && UInt32(slot) < output.mask->m_FloatValues.size() &&
        output.mask->m_FloatValues[UInt32(slot)])
        return output.values->m_FloatValues[UInt32(slot)];
    if (!context.isHuman && context.rootMotionBoneIndex == -1)
        return 1.0f;
    return muscle.m_LoopBlendPositionY ? 1.0f : 0.0f;
}

// The avatar's root-motion bone and what a clip node needs of it.
struct RootMotionChain
{
    const AvatarConstant* avatar = nullptr;
    const AnimatorDefaultValues* defaults = nullptr;
    ValueArray* start = nullptr;
    ValueArray* stop = nullptr;
};

// The chain from the avatar's root to its root-motion bone, rebuilt from
// values with the root's transform replaced by motionX and made local
// again: the bone's transform becomes relative to the clip's motion, and
// the root stands at the identity.
void TakeMotionOutOfChain(const AvatarConstant& avatar, const AnimatorDefaultValues& defaults, const math::xform& motionX,
                          ValueArray& values, director::AnimationClipBinding& binding)
{
    const Skeleton* skeleton = avatar.m_RootMotionSkeleton.Get();
    const SInt32* map = avatar.m_RootMotionSkeletonIndexArray.Get();
    if (skeleton == nullptr || map == nullptr || skeleton->m_Count == 0 || avatar.m_RootMotionSkeletonIndexCount < skeleton->m_Count)
        return;
    SInt32 bone = -1;
    for (UInt32 i = 0; i < skeleton->m_Count && bone == -1; ++i)
        if (map[i] == avatar.m_RootMotionBoneIndex)
            bone = SInt32(i);
    if (bone == -1)
        return;
    std::vector<SInt32>& nodes = binding.chainNodes;
    nodes.clear();
    // A parent outside the skeleton ends the chain; a cycle ends after every node.
    for (SInt32 n = bone; n >= 0 && UInt32(n) < skeleton->m_Count && nodes.size() < skeleton->m_Count;
         n = skeleton->m_Node.Get()[n].m_ParentId)
        nodes.push_back(n);
    const SkeletonPose* fallback = avatar.m_AvatarSkeletonPose.Get();
    struct Slots
    {
        SInt32 t = -1, q = -1, s = -1;
    };
    auto slotsOf = [&defaults](SInt32 avatarNode) {
        Slots slots;
        if (avatarNode >= 0 && UInt32(avatarNode) < defaults.m_SkeletonNodeCount)
            slots = Slots{defaults.m_NodePositionIndex[avatarNode], defaults.m_NodeRotationIndex[avatarNode],
                          defaults.m_NodeScaleIndex[avatarNode]};
        return slots;
    };
    auto has = [](SInt32 slot, const BlobArray<math::float4>& part) { return slot >= 0 && UInt32(slot) < part.size(); };
    auto read = [&](SInt32 avatarNode) {
        math::xform x;
        if (fallback != nullptr && avatarNode >= 0 && UInt32(avatarNode) < fallback->m_Count)
            x = fallback->m_X.Get()[avatarNode];
        const Slots slots = slotsOf(avatarNode);
        if (has(slots.t, values.m_PositionValues))
            x.t = values.m_PositionValues[UInt32(slots.t)];
        if (has(slots.q, values.m_QuaternionValues))
            x.q = values.m_QuaternionValues[UInt32(slots.q)];
        if (has(slots.s, values.m_ScaleValues))
            x.s = values.m_ScaleValues[UInt32(slots.s)];
        return x;
    };
    auto write = [&](SInt32 avatarNode, const math::xform& x) {
        const Slots slots = slotsOf(avatarNode);
        if (has(slots.t, values.m_PositionValues))
            values.m_PositionValues[UInt32(slots.t)] = x.t;
        if (has(slots.q, values.m_QuaternionValues))
            values.m_QuaternionValues[UInt32(slots.q)] = x.q;
        if (has(slots.s, values.m_ScaleValues))
            values.m_ScaleValues[UInt32(slots.s)] = x.s;
    };
    // Globals from the root (the last of nodes) down to the bone.
    std::vector<math::xform>& chain = binding.chain;
    chain.resize(nodes.size());
    for (size_t k = nodes.size(); k-- > 0;)
    {
        const math::xform local = read(map[nodes[k]]);
        chain[k] = k + 1 < nodes.size() ? math::xformMul(chain[k + 1], local) : local;
    }
    chain.back() = motionX;
    for (size_t k = 0; k + 1 < nodes.size(); ++k)
        write(map[nodes[k]], math::xformInvMul(chain[k + 1], chain[k]));
    write(map[nodes.back()], math::xform());
}

// The root motion and, in a human's graph, the human pose of the clip at the
// sample's times. Runs after the current time's curves are sampled: the
// human pose reads them.
void SampleMotionAndPose(const AnimationSet& set, const RootMotionChain& rootMotion, director::AnimationClipBinding& binding,
                         const ClipOutput& curves, const director::AnimationClipSample& sample,
                         const director::AnimationEvaluationContext& context, const director::AnimationEvaluationInput& input,
                         director::AnimationNodeOutput& output)
{
    const ClipMuscleConstant& muscle = *binding.muscle;
    ClipMemory& memory = *binding.memory;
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
    // A generic bone that carries the root motion moves with it, not on top of it.
    if (!context.isHuman && context.hasRootMotion && !input.additive && rootMotion.avatar != nullptr && rootMotion.defaults != nullptr &&
        rootMotion.avatar->m_RootMotionBoneIndex != -1)
    {
        TakeMotionOutOfChain(*rootMotion.avatar, *rootMotion.defaults, motion.m_MotionX, *output.values, binding);
        if (rootMotion.start != nullptr)
            TakeMotionOutOfChain(*rootMotion.avatar, *rootMotion.defaults, motion.m_MotionStartX, *rootMotion.start, binding);
        if (rootMotion.stop != nullptr)
            TakeMotionOutOfChain(*rootMotion.avatar, *rootMotion.defaults, motion.m_MotionStopX, *rootMotion.stop, binding);
    }
    motion.m_GravityWeight = ClipGravityWeight(set, muscle, context, output);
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
        const Clip& sampled = *muscle->m_Clip;
        const UInt64 curves =
            UInt64(sampled.m_StreamedClip.curveCount) + sampled.m_DenseClip.m_CurveCount + sampled.m_ConstantClip.data.size();
        binding->curveCount = UInt32(std::min<UInt64>(curves, std::numeric_limits<UInt32>::max()));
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
    // The sampled curves live only through this call: scratch of the thread
    // rather than of every animator's binding, so a frame writes no lines of
    // its own for them.
    constexpr UInt32 kStackCurves = 256;
    float stackCurves[kStackCurves];
    ClipOutput curves{stackCurves};
    if (binding.curveCount > kStackCurves)
    {
        // Declared here so that narrow clips skip the thread-local guard.
        thread_local std::vector<float> heapCurves;
        if (heapCurves.size() < binding.curveCount)
            heapCurves.resize(binding.curveCount);
        curves.m_Values = heapCurves.data();
    }
    ::SampleClip(*muscle.m_Clip, sample.clipTime, *binding.memory, curves);
    // Constant curves past the binding's needed count are not sampled: they
    // read as zero, as in a fresh output.
    const Clip& clip = *muscle.m_Clip;
    const UInt32 sampled = clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount +
                           std::min<UInt32>(binding.memory->m_ConstantCount, UInt32(clip.m_ConstantClip.data.size()));
    if (sampled < binding.curveCount)
        std::fill(curves.m_Values + sampled, curves.m_Values + binding.curveCount, 0.0f);

    // Slots the clip leaves alone take the defaults, or the kept values when
    // the state keeps what was there.
    const bool keep = !sample.writeDefaultValues && input.keepValues != nullptr;
    const ValueArray* fallback = keep ? input.keepValues : context.defaultValues;
    const ValueArray& defaults = fallback != nullptr ? *fallback : *binding.initial;
    ValueArrayFromCurves(defaults, curves, *binding.setClip, m_Set.m_ObjectReferenceElementSize, *output.values, *output.mask,
                         !sample.writeDefaultValues);
    for (UInt32 i = 0; i < output.mask->m_BoolValues.size(); ++i)
        output.mask->m_BoolValues[i] = !sample.writeDefaultValues;

    // The start and stop values come first: the root motion re-roots them too.
    const bool loopPose = HasLoopPose(muscle);
    const bool deltas = input.additive || loopPose;
    const ValueArrayMask& animated = *binding.animated;
    if (deltas)
    {
        ValueArrayCopy(*binding.initial, *binding.start);
        ValueArrayCopy(*binding.initial, *binding.stop);
        ValueArrayFromClipDeltas(muscle, *binding.setClip, animated, *binding.start, *binding.stop);
    }
    if (context.HasMotion() && output.motion != nullptr)
    {
        RootMotionChain rootMotion;
        rootMotion.avatar = m_Avatar;
        rootMotion.defaults = m_Defaults;
        rootMotion.start = loopPose ? binding.start : nullptr;
        rootMotion.stop = loopPose ? binding.stop : nullptr;
        SampleMotionAndPose(m_Set, rootMotion, binding, curves, sample, context, input, output);
    }
    if (!deltas)
        return;
    if (input.additive)
        ValueArraySub(*binding.start, *output.values, animated);
    // The loop pose closes the gap between the clip's ends, more of it the
    // further the clip has played.
    if (loopPose)
        ValueArrayAddDelta(*binding.start, *binding.stop, *output.values, sample.position, animated);
}
