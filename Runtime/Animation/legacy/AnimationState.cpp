/*
 * Advances the play time of a clip, maps it into the clip's range by wrap mode and moves the blend
 * weight toward its target. UpdateAnimation drives one step: the difference in global time moves
 * the time first and the fade second, because the end fade-out is measured from the new time. The
 * setters and the step share one flag word, so a new time, speed or weight also resets the fade or
 * event-cursor bits that depended on the old value. The link into the clip's list lets a changed
 * or departing clip reach its states.
 */
#include "Runtime/Animation/legacy/AnimationState.h"

#include <cmath>
#include <limits>

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"

// A named namespace: the unity build joins this file with the others.
namespace legacystate
{
const MemLabelId kStateLabel = MemLabelId(MemLabelIdentifier::kMemAnimation);
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Zero has a sign of its own, so in SetSpeed going from 1 to 0 counts as a change of direction
// just as going from 1 to -1 does.
int SignOf(float value) { return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0); }

// The per-update helpers are forced inline: in the unity build the
// compiler's growth limits would otherwise leave each a call per state.
[[gnu::always_inline]] inline double RepeatDouble(double time, double start, double stop)
{
    const double length = stop - start;
    // The negated test also catches a NaN length, which a plain "length <= 0" would let through to
    // the division.
    if (!(length > 0.0))
        return start;
    const double x = time - start;
    return start + x - std::floor(x / length) * length;
}

[[gnu::always_inline]] inline bool ReachedTarget(float fadeSpeed, float weight, float target)
{
    // The comparison is strict: a weight landing exactly on its target has not reached it yet, and
    // the fade ends on a later step that passes it.
    return (fadeSpeed > 0.0f && weight > target) || (fadeSpeed <= 0.0f && weight < target);
}
} // namespace legacystate

float WrapRepeat(float time, float start, float stop)
{
    const float length = stop - start;
    if (!(length > 0.0f))
        return start;
    const float x = time - start;
    // Flooring rather than truncating keeps times before the start in range: for 0 to 2, time -0.5
    // gives floor(-0.25) = -1 and so 1.5.
    return start + x - std::floor(x / length) * length;
}

float WrapPingPong(float time, float start, float stop)
{
    const float length = stop - start;
    if (!(length > 0.0f))
        return start;
    const float twice = 2.0f * length;
    float x = time - start;
    // Reduces the time to one forward and backward round trip. For a range of 0 to 2, time 5
    // becomes 1 on the way forward, while time 3 stays 3 and the next line folds it to 2 - |3 - 2|
    // = 1 on the way back.
    x = x - std::floor(x / twice) * twice;
    return start + length - std::fabs(x - length);
}

float WrapTime(float time, float clipStart, float clipStop, int wrapMode)
{
    // The stop itself counts as outside the range, so a loop sampled exactly at the stop returns
    // the start. Default and unknown modes fall through and return the time unchanged.
    if (time >= clipStop)
    {
        if (wrapMode == kWrapOnce || wrapMode == kWrapClampForever)
            return clipStop;
        if (wrapMode == kWrapLoop)
            return WrapRepeat(time, clipStart, clipStop);
    }
    else if (time < clipStart)
    {
        if (wrapMode == kWrapOnce || wrapMode == kWrapClampForever)
            return clipStart;
        if (wrapMode == kWrapLoop)
            return WrapRepeat(time, clipStart, clipStop);
    }
    else
        return time;
    return wrapMode == kWrapPingPong ? WrapPingPong(time, clipStart, clipStop) : time;
}

// The back pointer is how OnLegacyClipModified gets from a list element to its state.
AnimationState::AnimationState() { m_ClipLink.owner = this; }

void AnimationState::LeaveClipList()
{
    std::lock_guard<std::recursive_mutex> lock(AnimationClip::GetAnimationStateListMutex());
    m_ClipLink.RemoveFromList();
}

AnimationState::~AnimationState()
{
    // The state must be out of the clip's list before its memory goes, or the clip's next walk
    // would follow a dead link.
    LeaveClipList();
    ReleaseCurves();
}

void AnimationState::Init(const VelkaStr& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone)
{
    m_Flags = isClone ? (m_Flags | kIsClone) : (m_Flags & ~kIsClone);
    m_Flags &= ~kHasEvents;
    m_Clip = clip;
    if (clip != nullptr)
    {
        // The range has to be read before the wrapped time and stop time below are derived from
        // it. A null clip leaves range, list and name as they were.
        const std::pair<float, float> range = clip->GetRange();
        m_ClipStart = range.first;
        m_ClipStop = range.second;
        {
            std::lock_guard<std::recursive_mutex> lock(AnimationClip::GetAnimationStateListMutex());
            clip->GetAnimationStateList().push_back(m_ClipLink);
        }
        m_Name = name;
        if (!clip->GetEvents().empty())
            m_Flags |= kHasEvents;
    }
    m_BlendMode = 0;
    m_Layer = 0;
    m_Time = 0;
    m_LastGlobalTime = globalTime;
    m_Weight = 0;
    m_FadeOutLength = 0;
    m_WrappedTime = 0;
    m_EventIndex = -1;
    m_Speed = 1;
    m_EffectiveSpeed = 1;
    m_Flags &= ~(kFading | kEnabled | kStopWhenFaded | kRemoveOnStopIfEnabled | kAutoFadeOutBegun | kMarkedForRemoval | kNoEventAhead);
    // Index -1 is only a placeholder; this flag marks the event cursor as not yet placed for the
    // current time.
    m_Flags |= kEventSeekNeeded;
    m_WrapMode = wrapMode;
    m_WrappedTime = WrapTime(0.0f, m_ClipStart, m_ClipStop, wrapMode);
    // The speed was just set to 1, so this is the forward case of UpdateStopTime.
    m_StopTime = (wrapMode == kWrapDefault || wrapMode == kWrapOnce) ? m_ClipStop : legacystate::kInfinity;
    m_Dirty = kRebuildBindings | kResortStates;
}

void AnimationState::CleanUp()
{
    LeaveClipList();
    m_MixingTransforms.clear();
    ReleaseCurves();
    m_Name = VelkaStr();
    m_ParentName = VelkaStr();
    if (m_ManagedHandle != 0)
    {
        ReleaseAnimationStateWrapper(m_ManagedHandle);
        // Zeroing the handle keeps a second CleanUp from releasing the same wrapper again.
        m_ManagedHandle = 0;
    }
}

void AnimationState::UpdateStopTime()
{
    // Played backward, a clip ends at its start. A speed of zero counts as forward, and the
    // repeating and clamp-forever modes get an infinite stop time in the direction of play.
    const bool forward = m_Speed >= 0.0f;
    if (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce)
        m_StopTime = forward ? m_ClipStop : m_ClipStart;
    else
        m_StopTime = forward ? legacystate::kInfinity : -legacystate::kInfinity;
}

void AnimationState::SetEnabled(bool enabled)
{
    // Restarts the clock on the change from disabled to enabled, so the first update does not jump
    // over the time spent disabled. Enabling an enabled state leaves the clock alone, since
    // resetting it would lose the time since the last update.
    if (enabled && !GetEnabled())
        if (TimeManager* time = GetTimeManagerPtr())
            m_LastGlobalTime = time->GetCurTime();
    m_Flags = enabled ? (m_Flags | kEnabled) : (m_Flags & ~kEnabled);
}

void AnimationState::SetWeight(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    m_Flags &= ~(kFading | kAutoFadeOutBegun | kStopWhenFaded);
    if (stopWhenFaded)
        m_Flags |= kStopWhenFaded;
}

void AnimationState::SetWeightTarget(float target, float length, bool stopWhenFaded)
{
    // Speed is weight per second: from 0.2 to 1 in 0.4 seconds gives 2. Lengths up to a
    // millisecond avoid the division and use a very steep slope instead.
    const float speed = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    // Of two fades toward one target the faster stays in force.
    const bool keep = IsFading() && std::fabs(m_TargetWeight - target) < 0.0001f && std::fabs(m_FadeSpeed) > std::fabs(speed);
    if (!keep)
        m_FadeSpeed = speed;
    // A speed near zero, as when the weight already equals the target, would never carry the
    // weight past it and the fade would never finish. The large speed makes it finish on the next
    // step with a positive delta.
    if (std::fabs(m_FadeSpeed) <= 0.0001f)
        m_FadeSpeed = 100000.0f;
    m_TargetWeight = target;
    m_Flags &= ~(kStopWhenFaded | kAutoFadeOutBegun);
    if (stopWhenFaded)
        m_Flags |= kStopWhenFaded;
    m_Flags |= kFading;
}

void AnimationState::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime(float(m_Time), m_ClipStart, m_ClipStop, mode);
    UpdateStopTime();
}

void AnimationState::SetTime(double time)
{
    m_Time = time;
    // The event cursor belonged to the old time, so the flags below drop what was known about it
    // and ask for a new seek.
    m_WrappedTime = WrapTime(float(time), m_ClipStart, m_ClipStop, m_WrapMode);
    m_Flags &= ~kNoEventAhead;
    m_Flags |= kEventSeekNeeded;
}

void AnimationState::SetSpeed(float speed)
{
    constexpr int kPaused = kEventSeekNeeded | kNoEventAhead;
    // Both bits together mark a cursor that is parked, so a nonzero speed moves it one event on in
    // the new direction instead of seeking again.
    if ((m_Flags & kPaused) == kPaused && speed != 0.0f)
    {
        int direction = speed > 0.0f ? 1 : -1;
        if (m_WrapMode == kWrapPingPong)
        {
            // On odd passes ping-pong runs the clip against the sign of the speed. With a range of
            // 0 to 2 and time 3, floor(1.5) = 1 is odd, so a positive speed moves the cursor back.
            // An empty range divides by zero, hence the finite check before the integer cast.
            const double cycles = std::floor((m_Time - m_ClipStart) / double(m_ClipStop - m_ClipStart));
            if (std::isfinite(cycles) && (static_cast<long long>(cycles) & 1) != 0)
                direction = -direction;
        }
        m_Flags &= ~kPaused;
        m_EventIndex += direction;
    }
    else if (legacystate::SignOf(speed) != legacystate::SignOf(m_Speed))
    {
        m_Flags &= ~kNoEventAhead;
        m_Flags |= kEventSeekNeeded;
    }
    m_Speed = speed;
    m_EffectiveSpeed = speed;
    // Must follow the assignment of the speed, whose sign picks the end of the clip to stop at.
    UpdateStopTime();
}

void AnimationState::SetLayer(int layer)
{
    m_Layer = layer;
    m_Dirty |= kResortStates;
}

void AnimationState::Stop()
{
    // Tested before the enabled bit is cleared below: a state that was not playing is not marked
    // for removal. The weight is left as it is.
    if (GetEnabled() && (m_Flags & kRemoveOnStopIfEnabled))
        m_Flags |= kMarkedForRemoval;
    m_Flags &= ~kEnabled;
    m_Time = 0;
    m_WrappedTime = WrapTime(0.0f, m_ClipStart, m_ClipStop, m_WrapMode);
    m_Flags &= ~(kFading | kStopWhenFaded | kNoEventAhead);
    m_Flags |= kEventSeekNeeded;
}

// The end fade-out of the clamping modes, once the time is within its length
// of the stop time; true when it ends the state at once.
bool AnimationState::StepEndFadeOut()
{
    // How far the time is past the point where the fade-out begins. With stop time 2, length 0.5
    // and time 1.6 this is 0.1; a weight of 1 then gets speed -2 and is moved to 0.8 here.
    // Backward play mirrors the sum around the clip's start.
    const float over =
        m_Speed >= 0.0f ? float(m_Time - double(m_StopTime - m_FadeOutLength)) : float(double(m_StopTime + m_FadeOutLength) - m_Time);
    if (!(over > 0.0f))
        return false;
    SetWeightTarget(0.0f, m_FadeOutLength, true);
    // Set after SetWeightTarget, which clears this bit. While it is set, StepFading does not start
    // the end fade-out again.
    m_Flags |= kAutoFadeOutBegun;
    m_Weight += m_FadeSpeed * over;
    if (m_FadeOutLength == 0.0f || legacystate::ReachedTarget(m_FadeSpeed, m_Weight, m_TargetWeight))
    {
        m_Weight = m_TargetWeight;
        m_Flags &= ~(kFading | kAutoFadeOutBegun);
        if (m_Flags & kStopWhenFaded)
        {
            m_StoppedTime = m_WrappedTime;
            Stop();
            return true;
        }
    }
    return false;
}

bool AnimationState::FinishFade()
{
    m_Weight = m_TargetWeight;
    m_Flags &= ~(kFading | kAutoFadeOutBegun);
    if (!(m_Flags & kStopWhenFaded))
        return false;
    // Stop rewinds the wrapped time, so the time reached is kept first for BeginStoppedSample.
    m_StoppedTime = m_WrappedTime;
    Stop();
    return true;
}

// The common step stays small and inline; the rare parts are calls, so the
// update of a state needs no stack frame.
[[gnu::always_inline]] inline bool AnimationState::StepFading(float delta)
{
    bool stopped = false;
    if (!(m_Flags & kAutoFadeOutBegun) && (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce))
        stopped = StepEndFadeOut();
    // Returns the result of the end fade-out, since Stop has cleared the fading bit when that
    // ended the state.
    if (!(m_Flags & kFading))
        return stopped;
    m_Weight += m_FadeSpeed * delta;
    if (!legacystate::ReachedTarget(m_FadeSpeed, m_Weight, m_TargetWeight))
        return false;
    return FinishFade();
}

bool AnimationState::UpdateFading(float delta) { return StepFading(delta); }

void AnimationState::StepTime(double newTime, float dt, Animation* component)
{
    const double oldTime = m_Time;
    // Stored before the events are fired, so the state already holds the new play time when they
    // run.
    m_Time = newTime;
    const float provisional = m_WrappedTime + dt;
    float wrapped = provisional;
    switch (m_WrapMode)
    {
    case kWrapLoop:
        // The wrapped time is recomputed from the full play time only on leaving the range. For 0
        // to 2, a step from 3.9 to 4.1 takes the provisional time to 2.1 and the result to 0.1.
        if (provisional >= m_ClipStop || provisional < m_ClipStart)
            wrapped = float(legacystate::RepeatDouble(newTime, m_ClipStart, m_ClipStop));
        break;
    case kWrapOnce:
    case kWrapClampForever: wrapped = float(std::fmin(std::fmax(newTime, double(m_ClipStart)), double(m_ClipStop))); break;
    case kWrapDefault: break;
    // Derived from the play time because a wrapped time alone does not tell the forward pass from
    // the backward one.
    case kWrapPingPong: wrapped = WrapPingPong(float(newTime), m_ClipStart, m_ClipStop); break;
    default: ErrorString("Unknown wrapMode"); break;
    }
    if (component != nullptr && (m_Flags & kHasEvents) && m_Clip != nullptr)
        FireStepEvents(oldTime, newTime, provisional, wrapped, *component);
    else
        m_WrappedTime = wrapped;
}

bool AnimationState::UpdateAnimation(double globalTime, Animation* component)
{
    const float delta = float(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    // The effective speed scales the play time only; the fade below takes the unscaled delta. At
    // speed 2 and delta 0.1 the time moves 0.2 and the fade 0.1, and at speed 0 a fade still runs.
    const float dt = m_EffectiveSpeed * delta;
    if (dt != 0.0f)
    {
        const double newTime = m_Time + double(dt);
        const float provisional = m_WrappedTime + dt;
        // A loop inside its range without events to fire: the usual step.
        if (m_WrapMode == kWrapLoop && !(provisional >= m_ClipStop || provisional < m_ClipStart) &&
            (component == nullptr || !(m_Flags & kHasEvents) || m_Clip == nullptr))
        {
            m_Time = newTime;
            m_WrappedTime = provisional;
        }
        else
            StepTime(newTime, dt, component);
    }
    return StepFading(delta);
}

void AnimationState::BeginStoppedSample()
{
    // The swap parks the current wrapped time in m_StoppedTime, and EndStoppedSample swaps it
    // back. Calls must come in pairs: a second begin would overwrite the saved weight.
    std::swap(m_WrappedTime, m_StoppedTime);
    m_Flags |= kEnabled;
    m_SavedWeight = m_Weight;
    // Just above the blending threshold, so the state is sampled once more.
    m_Weight = 0.0001001f;
}

void AnimationState::EndStoppedSample()
{
    std::swap(m_WrappedTime, m_StoppedTime);
    m_Flags &= ~kEnabled;
    m_Weight = m_SavedWeight;
}

void AnimationState::AddMixingTransform(Transform& transform, bool recursive)
{
    // Keyed by instance ID, so no pointer to the transform is held. Adding a transform again keeps
    // the recursive setting of the first call, as emplace does not replace an entry.
    m_MixingTransforms.emplace(transform.GetInstanceID(), recursive);
    m_Dirty |= kRebuildBindings;
}

void AnimationState::RemoveMixingTransform(Transform& transform)
{
    if (m_MixingTransforms.erase(transform.GetInstanceID()) == 0)
        ErrorStringObject(Format("RemoveMixingTransform couldn't find transform '%s' in a list of mixing transforms. You can only remove "
                                 "transforms that have been added through AddMixingTransform",
                                 transform.GetName())
                              .c_str(),
                          transform.GetInstanceID());
    m_Dirty |= kRebuildBindings;
}

bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    // No entries means no restriction: every transform is mixed.
    if (m_MixingTransforms.empty())
        return true;
    for (const auto& [instanceID, recursive] : m_MixingTransforms)
    {
        if (recursive)
        {
            Object* mixing = Object::IDToPointer(instanceID);
            // An ID that no longer resolves to a Transform is skipped, and the other entries still
            // count.
            if (mixing != nullptr && mixing->IsDerivedFrom(CLASS_ID(Transform)) &&
                IsChildOrSameTransform(transform, static_cast<Transform&>(*mixing)))
                return true;
        }
        else if (transform.GetInstanceID() == instanceID)
            return true;
    }
    return false;
}

void AnimationState::AllocateCurves(size_t count)
{
    ReleaseCurves();
    // Must come after ReleaseCurves, which clears this bit. The array has at least one slot even
    // for a count of zero, and its slots are nulled because the allocation is uninitialized.
    m_Flags |= kOwnsCurves;
    m_Curves = static_cast<AnimationCurve**>(VELKA_MALLOC(legacystate::kStateLabel, (count > 0 ? count : 1) * sizeof(AnimationCurve*)));
    for (size_t i = 0; i < count; ++i)
        m_Curves[i] = nullptr;
}

void AnimationState::ReleaseCurves()
{
    // Frees only the pointer array, not the curves it points to, and a shared array is merely
    // forgotten.
    if ((m_Flags & kOwnsCurves) && m_Curves != nullptr)
        VELKA_FREE(legacystate::kStateLabel, m_Curves);
    m_Curves = nullptr;
    m_Flags &= ~kOwnsCurves;
}

void AnimationState::ShareCurves(AnimationState& other)
{
    ReleaseCurves();
    // The ownership bit stays clear, so the array must outlive its use here and is freed by its
    // owner.
    m_Curves = other.m_Curves;
}

void AnimationState::OnLegacyClipModified(AnimationClip* clip, ListElementRoot& states)
{
    for (ListElement* e = states.begin(); e != states.end(); e = e->GetNext())
    {
        AnimationState& state = *static_cast<ClipLink*>(e)->owner;
        if (clip != nullptr)
        {
            const std::pair<float, float> range = clip->GetRange();
            state.m_ClipStart = range.first;
            state.m_ClipStop = range.second;
            state.m_Flags = clip->GetEvents().empty() ? (state.m_Flags & ~kHasEvents) : (state.m_Flags | kHasEvents);
        }
        else
        {
            state.m_Flags &= ~kHasEvents;
            state.m_Clip = nullptr;
        }
        state.m_Dirty |= kRebuildBindings;
    }
    // Unlinking waits until the walk is over, because removing an element inside it would disturb
    // the link that GetNext follows.
    if (clip == nullptr)
        while (!states.empty())
            states.begin()->RemoveFromList();
}
