// The animator's own one-off clip sampling: one clip posed onto the
// hierarchy at one time, through bindings and avatar data of its own that
// live only for the call, so the evaluation's are left as they are.
#include <algorithm>
#include <new>

#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/binding/AnimationSet.h"
#include "Runtime/Animation/binding/AnimationSetClipSampler.h"
#include "Runtime/Animation/binding/AnimatorBindings.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/clip/ClipMuscle.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/blobs/AvatarConstant.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

bool Animator::SampleClipPose(AnimationClip& clip, float time)
{
    if (clip.IsLegacy() || m_Controller.IsNull() || GetGameObjectPtr() == nullptr)
        return false;
    const ClipMuscleConstant* muscle = clip.GetMuscleClip();
    Transform* root = GetAvatarRoot();
    const Avatar* avatar = m_Avatar;
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    // Human poses and the optimised hierarchy's skeleton are the
    // evaluation's to make; this sampling writes generic values only.
    if (muscle == nullptr || root == nullptr || !m_HasTransformHierarchy || (constant != nullptr && constant->IsHuman()))
        return false;

    RuntimeAllocator allocator;
    AvatarConstant* own = nullptr;
    if (constant == nullptr)
    {
        own = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, math::xform(), allocator);
        constant = own;
    }
    const BindingSetClip entry = BindingSetClipOf(clip);
    ControllerBindingSet* set = CreateClipBindingSet(&entry, 1, allocator);
    AnimatorValueBinding* binding = CreateAnimatorValueBinding(*set, *root, constant, nullptr, false, allocator);
    const AnimatorDefaultValues& defaults = *binding->m_Defaults;
    ValueArray* values = CreateValueArray(*defaults.m_ValueArrayConstant, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(*defaults.m_ValueArrayConstant, allocator);
    ValueArrayCopy(*defaults.m_Values, *values);

    bool sampled = false;
    {
        const AnimationSetClipSampler sampler(*set->m_AnimationSet, true);
        if (director::AnimationClipBinding* clipBinding = sampler.BindClip(&clip, allocator))
        {
            director::AnimationClipSample sample;
            sample.clipTime = time;
            const float length = muscle->m_StopTime - muscle->m_StartTime;
            sample.position = length > 0 ? std::clamp((time - muscle->m_StartTime) / length, 0.0f, 1.0f) : 0.0f;
            director::AnimationEvaluationContext context;
            context.valueConstant = defaults.m_ValueArrayConstant;
            context.defaultValues = defaults.m_Values;
            context.clipSampler = &sampler;
            director::AnimationNodeOutput output;
            output.values = values;
            output.mask = mask;
            sampler.SampleClip(*clipBinding, sample, context, director::AnimationEvaluationInput(), output);
            sampler.ReleaseClip(clipBinding, allocator);
            sampled = true;
        }
    }
    if (sampled)
    {
        // The animator's own transform is the root motion's, which a sample leaves alone.
        WriteTransformValues(*binding, *values, GetGameObject().QueryComponentTransform());
        WriteFloatValues(*binding, *values);
        WriteObjectReferenceValues(*binding, *values);
    }

    DestroyValueArrayMask(mask, allocator);
    DestroyValueArray(values, allocator);
    DestroyAnimatorValueBinding(binding, allocator);
    DestroyControllerBindingSet(set, allocator);
    if (own != nullptr)
        DestroyAvatarConstant(own, allocator);
    return sampled;
}
