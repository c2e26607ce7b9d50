#pragma once
// The animation playables a state machine plays its states with, to the
// shape the state machine needs: inputs with weights, connection and
// disconnection, subtree destruction through the allocator that made them,
// a clip playable's per-frame state and message mask, and the held-pose
// playable's capture flag. Their evaluation into poses comes with the
// playable graph. Threading: the thread that runs the owning controller.
#include <vector>

#include "Runtime/Animator/Runtime/StateMachine/BlendTree.h"

struct StateMachineMemory;

// A state-machine behaviour message mask with no message.
constexpr SInt32 kNoStateMessage = 128;

class AnimationPlayable
{
public:
    enum Kind
    {
        kMixerPlayable,
        kClipPlayable,
        kHeldPosePlayable
    };

    explicit AnimationPlayable(Kind kind) : m_Kind(kind) {}
    virtual ~AnimationPlayable() = default;
    AnimationPlayable(const AnimationPlayable&) = delete;
    AnimationPlayable& operator=(const AnimationPlayable&) = delete;

    Kind GetKind() const { return m_Kind; }
    UInt32 GetInputCount() const { return UInt32(m_Inputs.size()); }
    // Null for an empty input or a bad index.
    AnimationPlayable* GetInput(int index) const
    {
        return index >= 0 && size_t(index) < m_Inputs.size() ? m_Inputs[index].playable : nullptr;
    }
    // -1 for a bad index.
    float GetInputWeight(int index) const { return index >= 0 && size_t(index) < m_Inputs.size() ? m_Inputs[index].weight : -1.0f; }
    // Ignores a bad index and a negative weight.
    void SetInputWeight(int index, float weight)
    {
        if (index >= 0 && size_t(index) < m_Inputs.size() && weight >= 0)
            m_Inputs[index].weight = weight;
    }
    // source becomes input destinationPort of destination (-1 appends; the
    // inputs grow to reach the port). False for a null playable.
    static bool Connect(AnimationPlayable* source, AnimationPlayable* destination, int sourcePort, int destinationPort);
    // Empties input index (the count stays).
    void Disconnect(int index);
    // Destroys the inputs recursively, then playable, giving each back to allocator.
    static void DestroySubtree(AnimationPlayable* playable, BlobAllocator& allocator);

    template<class T>
    static T* Create(BlobAllocator& allocator)
    {
        return new (allocator.Allocate(sizeof(T), alignof(T))) T();
    }

private:
    struct Input
    {
        AnimationPlayable* playable;
        float weight;
    };
    Kind m_Kind;
    std::vector<Input> m_Inputs;
};

class AnimationMixerPlayable final : public AnimationPlayable
{
public:
    AnimationMixerPlayable() : AnimationPlayable(kMixerPlayable) {}
    // The input playing blend-tree leaf i (-1: the leaf has no clip).
    SInt32 GetLeafInput(SInt32 leaf) const { return leaf >= 0 && size_t(leaf) < m_LeafInputs.size() ? m_LeafInputs[leaf] : -1; }
    void SetLeafInputs(std::vector<SInt32> inputs) { m_LeafInputs = std::move(inputs); }

private:
    std::vector<SInt32> m_LeafInputs;
};

class AnimationClipPlayable final : public AnimationPlayable
{
public:
    AnimationClipPlayable() : AnimationPlayable(kClipPlayable) {}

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

// Stands where a state has no motion: while the capture flag is set its next
// evaluation keeps the pose it is given and clears the flag.
class AnimationHeldPosePlayable final : public AnimationPlayable
{
public:
    AnimationHeldPosePlayable() : AnimationPlayable(kHeldPosePlayable) {}
    bool m_Capture = false;
};
