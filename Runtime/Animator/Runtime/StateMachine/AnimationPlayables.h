#pragma once
// What a state machine adds to the director's animation nodes: the clip
// playable with its per-frame state and message mask, and the wiring a
// state machine does (a state's mixer over its clips, a pose snapshot where
// a state has no motion). Threading: the thread that runs the owning controller.
#include "Runtime/Animator/Runtime/StateMachine/BlendTree.h"
#include "Runtime/Animator/playables/AnimationPlayables.h"

struct StateMachineMemory;

// A state-machine behaviour message mask with no message.
constexpr SInt32 kNoStateMessage = 128;

// Connects source to input destinationPort of destination (-1 appends; the
// inputs grow to reach the port, new inputs at weight 0). False for a null
// playable or a refused connection.
bool ConnectStatePlayable(director::AnimationPlayable* source, director::AnimationPlayable* destination, int destinationPort);
// Destroys playable and everything under it with allocator; null does nothing.
void DestroyStatePlayable(director::AnimationPlayable* playable, BlobAllocator& allocator);

class AnimationClipPlayable final : public director::AnimationPlayable
{
public:
    AnimationClipPlayable() = default;
    explicit AnimationClipPlayable(BlobAllocator& allocator) : AnimationPlayable(allocator) {}
    Kind GetKind() const override { return kClipPlayable; }

    void SetClip(const ControllerClipEntry* clip) { m_Clip = clip; }
    const ControllerClipEntry* GetClip() const { return m_Clip; }
    // Called once the clip is set: starts at time 0 with no message.
    void Initialize()
    {
        m_Time = m_PreviousTime = 0;
        m_MessageMask = kNoStateMessage;
    }
    bool PlaysAnimationClip() const { return m_Clip != nullptr && m_Clip->classID == 74; }

    SInt32 m_MessageMask = kNoStateMessage;
    float m_Time = 0;
    float m_PreviousTime = 0;
    float m_Speed = 1;
    bool m_Mirror = false;
    float m_CycleOffset = 0;
    const StateMachineMemory* m_Memory = nullptr;
    bool m_WriteDefaultValues = true;
    float m_NormalizedTime = 0;
    float m_StateLength = 0;
    float m_StateSpeed = 1;
    float m_StateSpeedMultiplier = 1;
    UInt32 m_StateNameID = 0;
    UInt32 m_StatePathID = 0;
    UInt32 m_StateFullPathID = 0;
    UInt32 m_StateTagID = 0;
    bool m_StateLoop = false;

private:
    const ControllerClipEntry* m_Clip = nullptr;
};
