#include "Runtime/Animator/Runtime/StateMachine/AnimationPlayables.h"

bool ConnectStatePlayable(director::AnimationPlayable* source, director::AnimationPlayable* destination, int destinationPort)
{
    if (source == nullptr || destination == nullptr)
        return false;
    if (destinationPort < 0)
        destinationPort = destination->GetInputCount();
    while (destination->GetInputCount() <= destinationPort)
    {
        director::Playable::Connect(nullptr, destination, 0, -1);
        destination->SetInputWeight(destination->GetInputCount() - 1, 0.0f);
    }
    return director::Playable::Connect(source, destination, 0, destinationPort);
}

void DestroyStatePlayable(director::AnimationPlayable* playable, BlobAllocator& allocator)
{
    if (playable != nullptr)
        playable->DestroyGraph(allocator);
}
