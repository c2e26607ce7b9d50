/*
 * Implements IAnimation on top of the animator, avatar and clip classes and installs it as the
 * shared instance. Bone lookups go from the animator through its avatar to the skeleton, and
 * custom bindings are passed on to the generic binding cache. Install and uninstall own the
 * instance, so callers only borrow it.
 */
#include "Runtime/Animation/AnimationInterface.h"

#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/binding/GenericPropertyBinding.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/blobs/AvatarConstant.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

namespace
{
class AnimationModuleInterface final : public IAnimation
{
public:
    bool GetBoneSkeletonIndices(Animator* animator, const uint32_t* boneHashes, int count, uint16_t* outIndices) override
    {
        // An animator that keeps its hierarchy has its bones as transforms.
        if (animator == nullptr || animator->GetHasTransformHierarchy())
            return false;
        Avatar* avatar = animator->GetAvatar();
        // Each link may be missing: an animator without an avatar, or an avatar without data,
        // gives false with no error logged.
        const AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
        const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
        if (skeleton == nullptr)
            return false;
        for (int i = 0; i < count; ++i)
        {
            const SInt32 node = FindSkeletonNode(*skeleton, boneHashes[i]);
            // Tested before the cast below, which would turn -1 into the plausible index 65535.
            if (node == -1)
            {
                ErrorStringObject(
                    Format("The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated "
                           "in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.",
                           avatar->GetName())
                        .c_str(),
                    avatar->GetInstanceID());
                // Entries before the missing bone are already written, so outIndices is meaningful
                // only when the result is true.
                return false;
            }
            outIndices[i] = uint16_t(node);
        }
        return true;
    }
    void RegisterCustomBinding(int classID, int customType, CustomPropertyBinding* binding) override
    {
        // Without a cache the binding is dropped silently, so this must run after
        // SetupAnimationBindings.
        if (GenericBindingCache* cache = GetGenericBindingCache())
            cache->RegisterCustomBinding(classID, customType, binding);
    }
    const AnimationClip::Events* GetClipEvents(AnimationClip* clip) override { return clip != nullptr ? &clip->GetEvents() : nullptr; }
};
} // namespace

void InstallAnimationInterface()
{
    // A second call keeps the first instance, which would otherwise leak.
    if (GetIAnimation() == nullptr)
        SetIAnimation(new AnimationModuleInterface());
}

void UninstallAnimationInterface()
{
    delete GetIAnimation();
    // Clears the pointer so that callers see no module and a later install works again.
    SetIAnimation(nullptr);
}
