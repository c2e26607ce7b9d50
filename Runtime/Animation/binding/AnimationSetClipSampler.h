#pragma once
// The clip sampler of an animation set: binds a clip node to its clip's
// record in the set (the clip's muscle data, its value slots and a sampling
// memory of its own) and samples it into a node's values. The set and the
// default values must outlive every binding made from it.
// Threading: bind and release on the thread that hands out the evaluation
// context; a binding samples on one thread at a time (the animator's job).
#include "Runtime/Animation/binding/AnimationSet.h"
#include "Runtime/Animator/playables/AnimationPlayables.h"

struct AnimatorDefaultValues;
struct AvatarConstant;

class AnimationSetClipSampler final : public director::AnimationClipSampler
{
public:
    // With useNeededCounts (the binding set's constants match the clips) a
    // clip's memory covers only the curves the set needs.
    AnimationSetClipSampler(const AnimationSet& set, bool useNeededCounts) : m_Set(set), m_UseNeededCounts(useNeededCounts) {}
    virtual ~AnimationSetClipSampler() = default;

    director::AnimationClipBinding* BindClip(const void* clip, RuntimeAllocator& allocator) const override;
    void ReleaseClip(director::AnimationClipBinding* binding, RuntimeAllocator& allocator) const override;
    void SampleClip(director::AnimationClipBinding& binding, const director::AnimationClipSample& sample,
                    const director::AnimationEvaluationContext& context, const director::AnimationEvaluationInput& input,
                    director::AnimationNodeOutput& output) const override;
    // A generic avatar with a root-motion bone and the value slots of its
    // nodes (as long as the sampler; null: none): a clip's root motion is
    // taken out of the chain from the avatar's root to that bone.
    void SetRootMotionAvatar(const AvatarConstant* avatar, const AnimatorDefaultValues* defaults)
    {
        m_Avatar = avatar;
        m_Defaults = defaults;
    }

private:
    const AnimationSet& m_Set;
    bool m_UseNeededCounts;
    const AvatarConstant* m_Avatar = nullptr;
    const AnimatorDefaultValues* m_Defaults = nullptr;
};
