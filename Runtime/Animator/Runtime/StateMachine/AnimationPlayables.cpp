#include "Runtime/Animator/Runtime/StateMachine/AnimationPlayables.h"

bool AnimationPlayable::Connect(AnimationPlayable* source, AnimationPlayable* destination, int, int destinationPort)
{
    if (source == nullptr || destination == nullptr)
        return false;
    std::vector<Input>& inputs = destination->m_Inputs;
    if (destinationPort < 0)
        destinationPort = int(inputs.size());
    if (size_t(destinationPort) >= inputs.size())
        inputs.resize(size_t(destinationPort) + 1, Input{nullptr, 0.0f});
    inputs[destinationPort].playable = source;
    return true;
}

void AnimationPlayable::Disconnect(int index)
{
    if (index >= 0 && size_t(index) < m_Inputs.size())
        m_Inputs[index].playable = nullptr;
}

void AnimationPlayable::DestroySubtree(AnimationPlayable* playable, BlobAllocator& allocator)
{
    if (playable == nullptr)
        return;
    for (Input& input : playable->m_Inputs)
        DestroySubtree(input.playable, allocator);
    playable->~AnimationPlayable();
    allocator.Deallocate(playable);
}
