/*
 * Wires clip nodes into a state machine's playable graph and turns a clip node's time into sampled
 * values and event records. The time is advanced by PrepareFrame or set from outside through
 * SetTime, and Evaluate and CollectAnimationEvents both map it onto the clip with ComputeClipTime.
 * Both also need the binding that AllocateEvaluation makes: without it Evaluate writes only
 * fallback values and the node records no events of its own. ReleaseEvaluation drops the binding
 * so that the next allocation can bind again.
 */
#include "Runtime/Animator/Runtime/StateMachine/AnimationPlayables.h"

#include "Runtime/Animator/Runtime/ClipTime.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"

bool ConnectStatePlayable(director::AnimationPlayable* source, director::AnimationPlayable* destination, int destinationPort)
{
    if (source == nullptr || destination == nullptr)
        return false;
    // A negative port becomes the current input count, so the loop below has just one input to
    // add.
    if (destinationPort < 0)
        destinationPort = destination->GetInputCount();
    // With 1 input and port 3, inputs 1, 2 and 3 are added, each by connecting a null source. They
    // start at weight 0.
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

// The release has to happen in this destructor: once the base destructor runs, a virtual call no
// longer reaches this class's FreeEvaluationMemory.
AnimationClipPlayable::~AnimationClipPlayable() { FreeEvaluationMemory(); }

void AnimationClipPlayable::PrepareFrame(director::FrameData& frame, director::Playable* /*parent*/)
{
    if (m_DrivenByStateMachine || GetPlayState() == 0 || frame.updateId == m_LastUpdateId)
        return;
    // The old time is kept because CollectAnimationEvents reports the span from m_PreviousTime to
    // m_Time. A frame of 0.25 s at speed 2 moves m_Time by 0.5.
    m_PreviousTime = m_Time;
    m_Time += float(frame.time.seconds - frame.previousTime.seconds) * m_PlaybackSpeed;
    m_LastUpdateId = frame.updateId;
}

void AnimationClipPlayable::SetTime(double time)
{
    // Setting the same time twice collapses the event span, as both fields then hold it.
    m_PreviousTime = m_Time;
    m_Time = float(time);
}

void AnimationClipPlayable::AllocateEvaluation(const director::AnimationEvaluationContext& context)
{
    if (m_Allocated)
        return;
    if (context.clipSampler != nullptr && PlaysAnimationClip())
    {
        m_Sampler = context.clipSampler;
        m_Binding = m_Sampler->BindClip(m_Clip->clip, Allocator());
    }
    // Set even when nothing was bound, so a clip that cannot be sampled is not tried again before
    // ReleaseEvaluation.
    m_Allocated = true;
}

void AnimationClipPlayable::CollectEvaluationMemory(director::MemoryLines& lines) const
{
    lines.Add(this, sizeof(AnimationClipPlayable));
    const director::PortRecord* ports = GetPortRecord();
    lines.Add(ports, sizeof(director::PortRecord));
    lines.Add(m_Clip, sizeof(ControllerClipEntry));
    lines.Add(m_Binding, 64);
}

void AnimationClipPlayable::FreeEvaluationMemory()
{
    if (m_Sampler != nullptr)
        m_Sampler->ReleaseClip(m_Binding, Allocator());
    m_Binding = nullptr;
    m_Sampler = nullptr;
}

void AnimationClipPlayable::ReleaseEvaluation()
{
    FreeEvaluationMemory();
    m_Allocated = false;
}

float AnimationClipPlayable::ComputeClipTime(float n, bool reverse, float& position) const
{
    if (m_Clip == nullptr)
    {
        position = 0;
        return 0;
    }
    float cycles = 0;
    // The leading :: picks the free function over this member of the same name. The clip's and the
    // node's cycle offsets add up, and the cycle count is dropped.
    return ::ComputeClipTime(n, m_Clip->startTime, m_Clip->stopTime, m_Clip->cycleOffset + m_CycleOffset, m_Clip->loopTime, m_Speed,
                             position, cycles, reverse);
}

void AnimationClipPlayable::Evaluate(const director::AnimationEvaluationContext& context, const director::AnimationEvaluationInput& input,
                                     director::AnimationNodeOutput& output)
{
    if (m_Binding == nullptr || m_Sampler == nullptr)
    {
        // A clip that is not in the set, or has no muscle data, writes nothing
        // but what the defaults or the kept values say.
        if (m_WriteDefaultValues || input.keepValues == nullptr)
            ValueArrayMaskFill(*output.mask, !m_WriteDefaultValues);
        else
        {
            ValueArrayMaskFill(*output.mask, true);
            ValueArrayCopy(*input.keepValues, *output.values);
        }
        director::ResetNodeMotionAndPoses(context, output);
        return;
    }
    // m_Clip is read without a null check because a binding is made only for a set clip, so the
    // clip must not be cleared while bound. A time of 3 s in a 2 s clip gives n = 1.5, and a
    // negative n asks for reverse.
    const float length = m_Clip->length;
    const float n = length != 0 ? m_Time / length : 0.0f;
    director::AnimationClipSample sample;
    sample.clipTime = ComputeClipTime(n, n < 0, sample.position);
    sample.writeDefaultValues = m_WriteDefaultValues;
    sample.normalizedTime = n;
    sample.previousNormalizedTime = length != 0 ? m_PreviousTime / length : 0.0f;
    sample.speed = m_Speed;
    sample.mirror = m_Mirror;
    sample.cycleOffset = m_CycleOffset;
    m_Sampler->SampleClip(*m_Binding, sample, context, input, output);
}

void AnimationClipPlayable::CollectAnimationClips(std::vector<AnimationClip*>& clips)
{
    if (AnimationClip* clip = GetAnimationClip())
        clips.push_back(clip);
    AnimationPlayable::CollectAnimationClips(clips);
}

AnimationClip* AnimationClipPlayable::GetAnimationClip() const
{
    // Clip entries of class 74 hold the animation clip itself.
    return PlaysAnimationClip() ? static_cast<AnimationClip*>(const_cast<void*>(m_Clip->clip)) : nullptr;
}

AnimatorStateInfo AnimationClipPlayable::GetStateInfo() const
{
    AnimatorStateInfo info;
    info.nameHash = SInt32(m_StateNameID);
    info.pathHash = SInt32(m_StatePathID);
    info.fullPathHash = SInt32(m_StateFullPathID);
    info.normalizedTime = m_NormalizedTime;
    info.length = m_StateLength;
    info.speed = m_StateSpeed;
    info.speedMultiplier = m_StateSpeedMultiplier;
    info.tagHash = SInt32(m_StateTagID);
    info.loop = m_StateLoop ? 1 : 0;
    return info;
}

void AnimationClipPlayable::CollectAnimationEvents(float weight, std::vector<director::AnimationClipEventRecord>& events)
{
    // kNoStateMessage, 128, has neither of these bits. A state being entered or left reports its
    // events even at weight 0.
    const bool entering = (m_MessageMask & 1) != 0;
    const bool leaving = (m_MessageMask & 2) != 0;
    if (PlaysAnimationClip() && m_Clip->hasEvents && m_Binding != nullptr && (weight > 0 || entering || leaving))
    {
        director::AnimationClipEventRecord record;
        record.clip = GetAnimationClip();
        // A zero length is replaced by 1 so that the divisions below hold. Both ends of the span
        // use the direction of the current time.
        const float length = m_Clip->length != 0 ? m_Clip->length : 1.0f;
        const bool reverse = m_Time < 0;
        float position = 0;
        record.time = ComputeClipTime(m_Time / length, reverse, position);
        record.previousTime = ComputeClipTime(m_PreviousTime / length, reverse, position);
        record.stateInfo = GetStateInfo();
        record.clipInstanceID = m_Clip->instanceID;
        record.weight = weight;
        record.speed = m_StateSpeedMultiplier * m_Speed;
        // On the frame a state is entered, events at either end of the range
        // must fire: the range is opened just past it.
        if (entering)
        {
            // An event at exactly 0 then lies inside the span starting at -0.000001, and one at
            // exactly 1 inside the span running down from 1.000001.
            if (record.time == 0 || record.previousTime == 0)
                record.previousTime = -1e-6f;
            else if (record.time == 1.0f || record.previousTime == 1.0f)
                record.previousTime = 1.000001f;
        }
        events.push_back(record);
    }
    AnimationPlayable::CollectAnimationEvents(weight, events);
}
