#include "Runtime/Animation/AnimationInterface.h"

#include "Runtime/Animation/binding/GenericPropertyBinding.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

namespace
{
class AnimationModuleInterface final : public IAnimation
{
public:
    bool GetBoneSkeletonIndices(Animator*, const uint32_t*, int, uint16_t*) override { return false; }
    void RegisterCustomBinding(int classID, int customType, CustomPropertyBinding* binding) override
    {
        if (GenericBindingCache* cache = GetGenericBindingCache())
            cache->RegisterCustomBinding(classID, customType, binding);
    }
    const AnimationClip::Events* GetClipEvents(AnimationClip* clip) override { return clip != nullptr ? &clip->GetEvents() : nullptr; }
};
} // namespace

void InstallAnimationInterface()
{
    if (GetIAnimation() == nullptr)
        SetIAnimation(new AnimationModuleInterface());
}

void UninstallAnimationInterface()
{
    delete GetIAnimation();
    SetIAnimation(nullptr);
}
