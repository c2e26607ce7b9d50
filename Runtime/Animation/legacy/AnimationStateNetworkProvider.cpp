/*
 * Lets code that knows only the interface copy an Animation's playback out to flat records and
 * back in. Records are matched to states purely by position, so both ends need the same state
 * order. The install function places the one instance in labelled memory and publishes it through
 * the module interface, and the uninstall function takes it down again.
 */
#include "Runtime/Animation/legacy/AnimationStateNetworkProvider.h"

#include <new>

#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

// A named namespace: the unity build joins this file with the others.
namespace animationnetwork
{
const MemLabelId kLabel = MemLabelId(MemLabelIdentifier::kMemAnimation);

class AnimationStateNetworkProvider final : public IAnimationStateNetworkProvider
{
public:
    int GetStateCount(Animation& animation) override
    {
        animation.BuildAnimationStates();
        return int(animation.GetStates().size());
    }
    void GetStates(Animation& animation, AnimationStateNetworkRecord* records, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            // The states are built and the size is read again on every pass, so the index is
            // always tested against the current list. When the list is shorter than count, the
            // remaining records keep what the caller put there.
            animation.BuildAnimationStates();
            if (size_t(i) >= animation.GetStates().size())
                return;
            const AnimationState& state = *animation.GetStates()[size_t(i)];
            records[i] = AnimationStateNetworkRecord{state.GetEnabled(), state.GetWeight(), float(state.GetTime())};
        }
    }
    void SetStates(Animation& animation, const AnimationStateNetworkRecord* records, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            animation.BuildAnimationStates();
            if (size_t(i) >= animation.GetStates().size())
                return;
            AnimationState& state = *animation.GetStates()[size_t(i)];
            state.SetEnabled(records[i].enabled);
            state.SetWeightDirect(records[i].weight);
            state.SetTime(records[i].time);
        }
    }
};
} // namespace animationnetwork

void InstallAnimationStateNetworkProvider()
{
    // Any earlier instance is destroyed first, so installing twice leaves one instance and leaks
    // none.
    UninstallAnimationStateNetworkProvider();
    void* memory = VELKA_MALLOC(animationnetwork::kLabel, sizeof(animationnetwork::AnimationStateNetworkProvider));
    SetIAnimationStateNetworkProvider(new (memory) animationnetwork::AnimationStateNetworkProvider());
}

void UninstallAnimationStateNetworkProvider()
{
    if (IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider())
    {
        // The object was made by placement new, so its destructor is called by hand through the
        // virtual base and the memory goes back under the label it was allocated with.
        provider->~IAnimationStateNetworkProvider();
        VELKA_FREE(animationnetwork::kLabel, provider);
    }
    SetIAnimationStateNetworkProvider(nullptr);
}
