#pragma once
// IAnimation: the animation module's interface for other subsystems, found
// with GetIAnimation (null when the module is absent). The module's set-up
// installs it and its clean-up removes it. Skinning asks it to map bones
// onto an animator's avatar skeleton, which answers false until animators
// exist; custom property bindings go to the generic binding cache; a clip's
// events are reached through it. Main thread only.
#include <cstdint>

#include "Runtime/Animation/clip/AnimationClip.h"

class Animator;
class CustomPropertyBinding;

class IAnimation
{
public:
    // outIndices[i]: the avatar skeleton node of boneHashes[i].
    virtual bool GetBoneSkeletonIndices(Animator* animator, const uint32_t* boneHashes, int count, uint16_t* outIndices) = 0;
    virtual void RegisterCustomBinding(int classID, int customType, CustomPropertyBinding* binding) = 0;
    // The clip's events, or null without a clip.
    virtual const AnimationClip::Events* GetClipEvents(AnimationClip* clip) = 0;
    virtual ~IAnimation() = default;
};

// The module's set-up and clean-up of the interface.
void InstallAnimationInterface();
void UninstallAnimationInterface();
