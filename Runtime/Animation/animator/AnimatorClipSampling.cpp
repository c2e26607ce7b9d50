// The animator's own one-off clip sampling: one clip posed onto the
// hierarchy at one time, through bindings and avatar data of its own that
// live only for the call, so the evaluation's are left as they are.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/animator/AnimatorTransforms.h"
#include "Runtime/Animation/binding/AnimationSet.h"
#include "Runtime/Animation/binding/AnimationSetClipSampler.h"
#include "Runtime/Animation/binding/AnimatorBindings.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/clip/ClipMuscle.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/HumanPoseOperations.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/blobs/AvatarConstant.h"
#include "Runtime/Animator/blobs/AvatarRuntime.h"
#include "Runtime/Animator/blobs/AvatarSteps.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

// A humanoid sample's own avatar records, so the evaluation's stay as they are.
struct Animator::HumanSample
{
    // The four records stay null until Create runs, which it does for a humanoid avatar alone, so
    // Destroy can be called on a sample that never got any.
    AvatarInput* input = nullptr;
    AvatarMemory* memory = nullptr;
    AvatarWorkspace* workspace = nullptr;
    AvatarOutput* output = nullptr;

    // rootX becomes the avatar's place in the new memory record, so the pose steps put the body
    // where the animator's transform stands and not at the origin.
    void Create(const AvatarConstant& constant, const math::xform& rootX, RuntimeAllocator& allocator)
    {
        input = CreateAvatarInput(allocator);
        memory = CreateAvatarMemory(allocator);
        memory->m_AvatarX = rootX;
        workspace = CreateAvatarWorkspace(constant, allocator);
        output = CreateAvatarOutput(constant, true, false, allocator);
    }
    // The sampled human pose as the avatar skeleton's local pose, by the
    // evaluation's steps for one layer: the clip's pose is the pose, the
    // body placed by its mass centre, no goals.
    bool Pose(const AvatarConstant& constant)
    {
        // The caller has to check the result: on false no step has run, and m_SkeletonPose, if
        // there is one, holds no sampled pose.
        if (output == nullptr || output->m_SkeletonPose == nullptr || output->m_HumanPose == nullptr ||
            output->m_EvaluatedHumanPose == nullptr)
            return false;
        // SampleClip was given m_EvaluatedHumanPose alone as its human output. The two pose
        // records must agree before the steps below, which take the whole output.
        HumanPoseCopy(*output->m_HumanPose, *output->m_EvaluatedHumanPose);
        // The order is fixed: prepare, solve, then convert. It is the order HumanPoseJob and IKJob
        // keep, and the last step leaves a local pose, not a global one, in
        // output->m_SkeletonPose.
        AvatarPrepareHumanPose(constant, *input, *output, *memory, *workspace, false);
        AvatarSolveIK(constant, *input, *output, *memory, *workspace, true);
        AvatarHumanToSkeletonPose(constant, *input, *output, *memory, *workspace);
        return true;
    }
    // Frees in the reverse order of Create and then resets the pointers, so a second call finds
    // nothing to free.
    void Destroy(RuntimeAllocator& allocator)
    {
        if (output != nullptr)
            DestroyAvatarOutput(output, allocator);
        if (workspace != nullptr)
            DestroyAvatarWorkspace(workspace, allocator);
        if (memory != nullptr)
            DestroyAvatarMemory(memory, allocator);
        if (input != nullptr)
            DestroyAvatarInput(input, allocator);
        *this = HumanSample();
    }
};

// Returns true once the clip was bound, sampled and handed to the writers. A false from the checks
// ahead of the allocator comes before anything is created; a later false still passes through the
// clean-up at the end.
bool Animator::SampleClipPose(AnimationClip& clip, float time)
{
    if (clip.IsLegacy() || m_Controller.IsNull() || GetGameObjectPtr() == nullptr)
        return false;
    const ClipMuscleConstant* muscle = clip.GetMuscleClip();
    Transform* root = GetAvatarRoot();
    const Avatar* avatar = m_Avatar;
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    if (root == nullptr)
        return false;
    // Without its hierarchy the clip poses the avatar's skeleton, which the
    // exposed transforms and the skinning read.
    const bool optimised = !m_HasTransformHierarchy;
    if (muscle == nullptr)
    {
        // Nothing to bind: the curves one by one, onto the skeleton here and
        // onto whatever transforms are left by the caller's plain binding.
        if (optimised)
            PoseSkeletonFromCurves(clip, time);
        return false;
    }
    // True only with a constant, so the branches guarded by human may dereference it without a
    // check of their own.
    const bool human = constant != nullptr && constant->IsHuman();
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    const SkeletonPose* fallback = constant != nullptr ? constant->m_AvatarSkeletonPose.Get() : nullptr;
    // A skeleton is required just where one gets posed: without a hierarchy, or for a humanoid. A
    // generic animator with its hierarchy goes on even with no avatar. This is the last early
    // return; one added further down would skip the Destroy calls.
    if ((optimised || human) && (skeleton == nullptr || fallback == nullptr || skeleton->m_Count == 0))
        return false;

    RuntimeAllocator allocator;
    AvatarConstant* own = nullptr;
    // Stands in an empty constant for a missing avatar. human, skeleton and fallback were read
    // before this, so they stay false and null, and own marks that the constant must be freed
    // here.
    if (constant == nullptr)
    {
        own = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, math::xform(), allocator);
        constant = own;
    }
    const BindingSetClip entry = BindingSetClipOf(clip);
    ControllerBindingSet* set = CreateClipBindingSet(&entry, 1, allocator);
    // Three cases: the exposed transforms without a hierarchy, the avatar's bones for a humanoid
    // with one, and null for a generic animator with one, whose transforms are written from the
    // values alone.
    SkeletonBinding* skeletonBinding = optimised ? CreateExposedSkeletonBinding(*root, *constant, allocator)
                                                 : (human ? CreateSkeletonBinding(*root, *constant, allocator) : nullptr);
    HumanSample humanSample;
    if (human)
        humanSample.Create(*constant, animatorcomponent::TransformX(*GetGameObject().QueryComponentTransform()), allocator);
    AnimatorValueBinding* binding =
        optimised ? CreateExposedAnimatorValueBinding(*set, *root, *constant, nullptr, *skeletonBinding, false, allocator)
                  : CreateAnimatorValueBinding(*set, *root, constant, nullptr, false, allocator);
    // The value array, the mask and the sampling context all use what defaults points to, so
    // binding has to outlive the sampling and the writes.
    const AnimatorDefaultValues& defaults = *binding->m_Defaults;
    ValueArray* values = CreateValueArray(*defaults.m_ValueArrayConstant, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(*defaults.m_ValueArrayConstant, allocator);
    // The writers below are not given the mask, so they cannot tell a slot the clip left alone.
    // Starting from the defaults gives such a slot a sensible value to write.
    ValueArrayCopy(*defaults.m_Values, *values);

    bool sampled = false;
    {
        // The inner block ends the sampler before the set it was built from is destroyed.
        const AnimationSetClipSampler sampler(*set->m_AnimationSet, true);
        // With no binding for the clip, sampled stays false and all the writing below is skipped.
        if (director::AnimationClipBinding* clipBinding = sampler.BindClip(&clip, allocator))
        {
            director::AnimationClipSample sample;
            sample.clipTime = time;
            const float length = muscle->m_StopTime - muscle->m_StartTime;
            // Clamped, not wrapped, even for a looping clip. With start 0.5 and stop 2.5, time 1.5
            // gives 0.5, and time 3 gives 1.25, held to 1. A clip of no length gives 0 and avoids
            // the division. clipTime keeps the time as it was passed in.
            sample.position = length > 0 ? std::clamp((time - muscle->m_StartTime) / length, 0.0f, 1.0f) : 0.0f;
            // The human pose reads the clip's normalized time; a sample has no step.
            sample.normalizedTime = sample.position;
            sample.previousNormalizedTime = sample.position;
            director::AnimationEvaluationContext context;
            context.valueConstant = defaults.m_ValueArrayConstant;
            context.defaultValues = defaults.m_Values;
            context.clipSampler = &sampler;
            director::AnimationNodeOutput output;
            output.values = values;
            output.mask = mask;
            if (human)
            {
                context.isHuman = true;
                context.hasLeftHand = constant->m_Human->m_HasLeftHand;
                context.hasRightHand = constant->m_Human->m_HasRightHand;
                // Only one human pose is handed out here. With this false, the evaluation also
                // supplies a second one for the base layer, as EvaluateJob does.
                context.layersAffectMassCenter = true;
                output.motion = humanSample.output->m_MotionOutput;
                output.humanPose = humanSample.output->m_EvaluatedHumanPose;
            }
            sampler.SampleClip(*clipBinding, sample, context, director::AnimationEvaluationInput(), output);
            sampler.ReleaseClip(clipBinding, allocator);
            sampled = true;
        }
    }
    if (sampled && optimised)
    {
        // humanLocal borrows the sample's own record, so it is valid only until
        // humanSample.Destroy.
        const SkeletonPose* humanLocal = human && humanSample.Pose(*constant) ? humanSample.output->m_SkeletonPose : nullptr;
        if (!human || humanLocal != nullptr)
            PoseSampledSkeleton(*skeleton, *fallback, *binding, *skeletonBinding, *values, humanLocal, allocator);
        // On the skeleton path a humanoid whose pose could not be made counts as not sampled,
        // which also holds back the floats and object references.
        sampled = !human || humanLocal != nullptr;
    }
    else if (sampled)
    {
        // The muscles through the avatar's own steps onto the bones; the
        // root stays, as the root motion is the evaluation's.
        if (human && humanSample.Pose(*constant))
            WriteSkeletonPose(*skeletonBinding, *humanSample.output->m_SkeletonPose, true);
        // The animator's own transform is the root motion's, which a sample leaves alone.
        WriteTransformValues(*binding, *values, GetGameObject().QueryComponentTransform());
    }
    // Both paths meet here. Floats go before object references, as in the evaluation's second
    // pass.
    if (sampled)
    {
        WriteFloatValues(*binding, *values);
        WriteObjectReferenceValues(*binding, *values);
    }

    DestroyValueArrayMask(mask, allocator);
    DestroyValueArray(values, allocator);
    DestroyAnimatorValueBinding(binding, allocator);
    DestroySkeletonBinding(skeletonBinding, allocator);
    humanSample.Destroy(allocator);
    DestroyControllerBindingSet(set, allocator);
    if (own != nullptr)
        DestroyAvatarConstant(own, allocator);
    return sampled;
}

void Animator::PoseSampledSkeleton(const Skeleton& skeleton, const SkeletonPose& fallback, const AnimatorValueBinding& binding,
                                   const SkeletonBinding& skeletonBinding, const ValueArray& values, const SkeletonPose* humanLocal,
                                   RuntimeAllocator& allocator)
{
    const AnimatorDefaultValues& defaults = *binding.m_Defaults;
    // The node index arrays are read below by skeleton node, so a differing count would run past
    // them or leave nodes out.
    if (defaults.m_SkeletonNodeCount != skeleton.m_Count)
        return;
    // Gathers the three index arrays into one entry per node. They index this sample's values, so
    // the animator's m_NodeSlots, which belong to the evaluation's values, cannot be used instead.
    std::vector<SkeletonNodeValueSlots> slots(skeleton.m_Count);
    for (UInt32 i = 0; i < skeleton.m_Count; ++i)
        slots[i] = SkeletonNodeValueSlots{defaults.m_NodePositionIndex[i], defaults.m_NodeRotationIndex[i], defaults.m_NodeScaleIndex[i]};
    SkeletonPose* local = CreateSkeletonPose(skeleton, allocator);
    SkeletonPose* global = CreateSkeletonPose(skeleton, allocator);
    if (humanLocal != nullptr)
    {
        // The human steps placed the root where the animator's transform is.
        CopyPose(*humanLocal, *local);
        // m_Avatar needs no check: humanLocal is non-null only when the caller found a human
        // constant through it.
        const AvatarConstant& constant = *m_Avatar->GetAsset();
        animatorcomponent::HumanLocalPoseToGlobal(skeleton, fallback, values, slots.data(), constant.m_HumanSkeletonReverseIndexArray.Get(),
                                                  *local, *global);
    }
    else
    {
        ValueArrayToSkeletonPose(skeleton, fallback, values, slots.data(), *local, nullptr, false);
        // The root node stands where the animator's transform does.
        local->m_X.Get()[0] = animatorcomponent::TransformX(*GetGameObject().QueryComponentTransform());
        // The root has to be in place before this call, since the nodes under it get their global
        // places from it.
        SkeletonPoseComputeGlobal(skeleton, *local, *global);
    }
    WriteExposedTransforms(skeletonBinding, &binding, *global);
    KeepSampledPose(*local, *global);
    DestroySkeletonPose(global, allocator);
    DestroySkeletonPose(local, allocator);
}

// The one place where a sample reaches the evaluation's records: it copies both poses, so the
// caller may destroy its own afterwards.
void Animator::KeepSampledPose(const SkeletonPose& local, const SkeletonPose& global)
{
    // An animator not initialized, or one whose output has another node count, keeps nothing; the
    // exposed transforms have been written by then all the same.
    if (!IsInitialized() || m_AvatarOutput->m_SkeletonPose == nullptr || m_AvatarOutput->m_SkeletonPose->m_Count != global.m_Count)
        return;
    CopyPose(global, *m_AvatarOutput->m_SkeletonPose);
    if (m_LocalSkeletonPose != nullptr && m_LocalSkeletonPose->m_Count == local.m_Count)
        CopyPose(local, *m_LocalSkeletonPose);
    // Marks the stored pose as current, which lets the next PoseSkeletonFromCurves start from it.
    // SetUpEvaluation clears the mark before the next evaluation.
    m_AvatarMemory->m_SkeletonPoseOutputReady = true;
}

void Animator::PoseSkeletonFromCurves(AnimationClip& clip, float time)
{
    const Avatar* avatar = m_Avatar;
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    const SkeletonPose* defaults = constant != nullptr ? constant->m_DefaultPose.Get() : nullptr;
    Transform* root = GetAvatarRoot();
    if (skeleton == nullptr || defaults == nullptr || skeleton->m_Count == 0 || defaults->m_Count != skeleton->m_Count || root == nullptr)
        return;
    RuntimeAllocator allocator;
    SkeletonPose* local = CreateSkeletonPose(*skeleton, allocator);
    // The curves change their nodes only, as they would their transforms:
    // the rest keep the last evaluated pose, else the default one.
    const bool evaluated = IsInitialized() && m_LocalSkeletonPose != nullptr && m_AvatarMemory->m_SkeletonPoseOutputReady &&
                           m_LocalSkeletonPose->m_Count == skeleton->m_Count;
    // Samples can build on each other, because KeepSampledPose stores the result. If one clip
    // moves node 3 and the next only node 5, node 3 stays where the first clip put it.
    CopyPose(evaluated ? *m_LocalSkeletonPose : *defaults, *local);
    math::xform* x = local->m_X.Get();
    x[0] = animatorcomponent::TransformX(*GetGameObject().QueryComponentTransform());
    // Node 0 is the animator's own transform, which a sample leaves alone.
    auto node = [skeleton](const VelkaStr& path) {
        // Nodes are looked up by the CRC32 of the curve's path. Index 4 comes back as 4, while 0
        // and a failed lookup both become -1, the one value the loops test for.
        const SInt32 n = FindSkeletonNode(*skeleton, ComputeCRC32(path.c_str()));
        return n > 0 ? n : -1;
    };
    // A curve with no keys is skipped, so its node keeps the starting pose. Of two curves with the
    // same path, the later one wins.
    for (QuaternionCurve& c : clip.GetRotationCurves())
        if (const SInt32 n = node(c.path); n != -1 && c.curve.GetKeyCount() > 0)
        {
            const Quaternionf q = c.curve.EvaluateClamp(time);
            // Interpolated keys need not give a unit quaternion. (0, 0, 0, 2) has length 2 and
            // becomes (0, 0, 0, 1); a length near zero gives the identity instead of a division by
            // almost nothing.
            const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            x[n].q = length < 0.00001f ? math::float4(0, 0, 0, 1) : math::float4(q.x / length, q.y / length, q.z / length, q.w / length);
        }
    // One loop serves both kinds of curve, positions first. The fourth component is 0 for a
    // translation and 1 for a scale.
    for (bool scale : {false, true})
        for (Vector3Curve& c : scale ? clip.GetScaleCurves() : clip.GetPositionCurves())
            if (const SInt32 n = node(c.path); n != -1 && c.curve.GetKeyCount() > 0)
            {
                const Vector3f v = c.curve.EvaluateClamp(time);
                (scale ? x[n].s : x[n].t) = math::float4(v.x, v.y, v.z, scale ? 1.0f : 0.0f);
            }
    SkeletonPose* global = CreateSkeletonPose(*skeleton, allocator);
    SkeletonPoseComputeGlobal(*skeleton, *local, *global);
    SkeletonBinding* binding = m_SkeletonBinding;
    // Makes a binding only when the animator has none. own stays null otherwise, so the clean-up
    // below never frees the animator's.
    SkeletonBinding* own = binding == nullptr ? CreateExposedSkeletonBinding(*root, *constant, allocator) : nullptr;
    WriteExposedTransforms(own != nullptr ? *own : *binding, m_ValueBinding, *global);
    KeepSampledPose(*local, *global);
    DestroySkeletonBinding(own, allocator);
    DestroySkeletonPose(global, allocator);
    DestroySkeletonPose(local, allocator);
}
