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

// Plays one clip: keeps its own time (advanced by PrepareFrame at speed
// while playing, or set by the state machine that drives it), maps it onto
// the clip, samples the clip through the context's sampler and collects the
// clip's events. m_Speed is the state machine's time scale (a negative one
// plays the clip backward); m_MessageMask holds the event flags (1 entered
// this frame, 2 being left). A clip playable made by a script derives from
// it to hold its managed object.
class AnimationClipPlayable : public director::AnimationPlayable
{
public:
    AnimationClipPlayable() : AnimationPlayable(kClipPlayable) {}
    explicit AnimationClipPlayable(BlobAllocator& allocator) : AnimationPlayable(allocator, kClipPlayable) {}
    ~AnimationClipPlayable() override;

    void SetClip(const ControllerClipEntry* clip) { m_Clip = clip; }
    const ControllerClipEntry* GetClip() const { return m_Clip; }
    // Called once the clip is set by the state machine: starts at time 0
    // with no message, and PrepareFrame leaves its time to the state machine.
    void Initialize()
    {
        m_Time = m_PreviousTime = 0;
        m_MessageMask = kNoStateMessage;
        m_DrivenByStateMachine = true;
        SetPlayState(0);
    }
    bool PlaysAnimationClip() const { return m_Clip != nullptr && m_Clip->classID == 74; }

    // Two calls with one updateId advance once.
    void PrepareFrame(director::FrameData& frame, director::Playable* parent) override;
    void SetTime(double time) override;
    double GetTime() const override { return m_Time; }
    float GetPlaybackSpeed() const { return m_PlaybackSpeed; }
    void SetPlaybackSpeed(float speed) { m_PlaybackSpeed = speed; }

    // Binds the clip through the context's sampler, once until released.
    void AllocateEvaluation(const director::AnimationEvaluationContext& context) override;
    void Evaluate(const director::AnimationEvaluationContext& context, const director::AnimationEvaluationInput& input,
                  director::AnimationNodeOutput& output) override;
    void ReleaseEvaluation() override;
    bool IsBound() const { return m_Binding != nullptr; }
    // The node, its ports and the head of its clip entry and binding.
    void CollectEvaluationMemory(director::MemoryLines& lines) const override;

    void CollectAnimationClips(std::vector<AnimationClip*>& clips) override;
    void CollectAnimationEvents(float weight, std::vector<director::AnimationClipEventRecord>& events) override;
    void SetEventFlags(SInt32 flags) override { m_MessageMask = flags; }
    // Written only when it changes: most steps leave most masks as they are.
    void SetMessageMask(SInt32 mask)
    {
        if (m_MessageMask != mask)
            m_MessageMask = mask;
    }
    AnimationClip* GetAnimationClip() const override;

    // The clip time (seconds of the clip) of normalized time n, and the clip
    // position in 0 ... 1; reverse marks a time before the clip's start.
    float ComputeClipTime(float n, bool reverse, float& position) const;
    AnimatorStateInfo GetStateInfo() const;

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

protected:
    void FreeEvaluationMemory() override;

private:
    const ControllerClipEntry* m_Clip = nullptr;
    // The playback speed of a script-played clip.
    float m_PlaybackSpeed = 1;
    UInt32 m_LastUpdateId = ~0u;
    bool m_DrivenByStateMachine = false;
    const director::AnimationClipSampler* m_Sampler = nullptr;
    director::AnimationClipBinding* m_Binding = nullptr;
};
