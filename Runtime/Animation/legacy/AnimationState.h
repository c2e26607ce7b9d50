#pragma once
// The playback state of one clip inside one legacy Animation component: its
// time and wrapped time, speed, wrap mode, weight and fade, layer, blend
// mode, the transforms it is restricted to, and the cursor of its event
// walk. The component owns its states, advances them once per update with
// the global time and blends them through each state's curve array (one
// slot per bound target of the component).
//
// Threading: main thread only.
// Ownership: a state joins its clip's list of legacy states while it plays
// the clip; the clip's clean-up drops the clip from its states. The curves
// array is owned unless shared from another state (queued clones).
// Errors: an invalid wrap mode logs "Unknown wrapMode" in every update and
// leaves the time unwrapped; removing a mixing transform never added logs.
#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Serialize/BaseClasses/ListElement.h"

class Animation;
class AnimationClip;
class Transform;

// Shared by clips, legacy states and clip sampling.
enum AnimationWrapMode : int
{
    kWrapDefault = 0,
    kWrapOnce = 1,
    kWrapLoop = 2,
    kWrapPingPong = 4,
    kWrapClampForever = 8,
};

// start + the repeat of (t - start) into the range; start for an empty range.
float WrapRepeat(float time, float start, float stop);
// Forward and backward alternately over the range; start for an empty range.
float WrapPingPong(float time, float start, float stop);
// The sampled time of a play time by wrap mode.
float WrapTime(float time, float clipStart, float clipStop, int wrapMode);

class alignas(64) AnimationState
{
public:
    enum Flags : int
    {
        kFading = 0x1,
        kEnabled = 0x2,
        kStopWhenFaded = 0x4,
        kRemoveOnStopIfEnabled = 0x8,
        kOwnsCurves = 0x10,
        kAutoFadeOutBegun = 0x20,
        kMarkedForRemoval = 0x40,
        kHasEvents = 0x80,
        kIsClone = 0x100,
        kEventSeekNeeded = 0x200,
        kNoEventAhead = 0x400,
    };
    enum DirtyBits : int
    {
        kRebuildBindings = 1,
        kResortStates = 2,
    };

    struct ClipLink : ListElement
    {
        AnimationState* owner = nullptr;
    };

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const VelkaStr& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone);
    // Releases the clip link, the mixing set, the curves, the names and the
    // managed wrapper (its native pointer cleared, its handle freed).
    void CleanUp();

    void SetEnabled(bool enabled);
    bool GetEnabled() const { return (m_Flags & kEnabled) != 0; }
    // Ends any fade and the end fade-out.
    void SetWeight(float weight, bool stopWhenFaded);
    float GetWeight() const { return m_Weight; }
    // The managed setter: the weight alone, a running fade goes on.
    void SetWeightDirect(float weight) { m_Weight = weight; }
    void SetWeightTarget(float target, float length, bool stopWhenFaded);
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    float GetFadeOutLength() const { return m_FadeOutLength; }
    void SetWrapMode(int mode);
    int GetWrapMode() const { return m_WrapMode; }
    void SetTime(double time);
    double GetTime() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    // clipStop * value, whatever the clip's start.
    void SetNormalizedTime(float value) { SetTime(double(m_ClipStop * value)); }
    float GetNormalizedTime() const { return float(m_Time / m_ClipStop); }
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed; }
    float GetEffectiveSpeed() const { return m_EffectiveSpeed; }
    void SetEffectiveSpeed(float speed) { m_EffectiveSpeed = speed; }
    void SetNormalizedSpeed(float value) { m_Speed = m_EffectiveSpeed = m_ClipStop * value; }
    float GetNormalizedSpeed() const { return m_Speed / m_ClipStop; }
    float GetLength() const { return m_ClipStop; }
    void SetLayer(int layer);
    int GetLayer() const { return m_Layer; }
    void SetBlendMode(int mode) { m_BlendMode = mode; }
    int GetBlendMode() const { return m_BlendMode; }
    void SetName(const VelkaStr& name) { m_Name = name; }
    const VelkaStr& GetName() const { return m_Name; }
    void SetParentName(const VelkaStr& name) { m_ParentName = name; }
    const VelkaStr& GetParentName() const { return m_ParentName; }
    float GetTargetWeight() const { return m_TargetWeight; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    float GetStopTime() const { return m_StopTime; }
    float GetStoppedTime() const { return m_StoppedTime; }
    float GetClipStart() const { return m_ClipStart; }
    float GetClipStop() const { return m_ClipStop; }
    AnimationClip* GetClip() const { return m_Clip; }
    int GetFlags() const { return m_Flags; }
    int GetEventIndex() const { return m_EventIndex; }
    int GetDirty() const { return m_Dirty; }
    void ClearDirty() { m_Dirty = 0; }
    bool IsFading() const { return (m_Flags & kFading) != 0; }

    void Stop();
    // True when the state stopped at the end of a fade-out in this update.
    // With a component, the events the step passes fire to its scripts.
    bool UpdateAnimation(double globalTime, Animation* component = nullptr);
    // Walks the event cursor toward target; false when an event method
    // changed this state's time, speed direction or stopped it (or removed
    // the state), which ends the walk.
    bool FireEvents(float target, bool forward, Animation& component, float c, double d, bool e);
    // Queued clones go when stopped while playing.
    void SetRemoveOnStop() { m_Flags |= kRemoveOnStopIfEnabled; }
    // The component's next update deletes it.
    void MarkForRemoval() { m_Flags |= kMarkedForRemoval; }
    bool UpdateFading(float delta);
    // Sampling once more at the time the state stopped.
    void BeginStoppedSample();
    void EndStoppedSample();

    void AddMixingTransform(Transform& transform, bool recursive);
    void RemoveMixingTransform(Transform& transform);
    bool ShouldMixTransform(Transform& transform) const;
    const std::map<int, bool>& GetMixingTransforms() const { return m_MixingTransforms; }

    void AllocateCurves(size_t count);
    void ReleaseCurves();
    void ShareCurves(AnimationState& other);
    AnimationCurve** GetCurves() const { return m_Curves; }

    uint32_t GetManagedHandle() const { return m_ManagedHandle; }
    void SetManagedHandle(uint32_t handle) { m_ManagedHandle = handle; }

    // The clip hook of the legacy states: with a clip, its range and events
    // are taken again; without one (the clip goes), every state drops it.
    static void OnLegacyClipModified(AnimationClip* clip, ListElementRoot& states);

private:
    void UpdateStopTime();
    // UpdateFading's body, inlined into the update step.
    bool StepFading(float delta);
    [[gnu::noinline]] bool StepEndFadeOut();
    [[gnu::noinline]] bool FinishFade();
    // The time step of every mode, with its events.
    [[gnu::noinline]] void StepTime(double newTime, float dt, Animation* component);
    // The event calls of one step, by wrap mode.
    void FireStepEvents(double oldTime, double newTime, float provisional, float wrapped, Animation& component);

    // What every update reads fills the first cache line of the state (the
    // class is aligned to it): an update of many states reads one line each.
    double m_Time = 0;
    double m_LastGlobalTime = 0;
    float m_Weight = 0;
    float m_WrappedTime = 0;
    float m_EffectiveSpeed = 0;
    float m_ClipStart = 0;
    float m_ClipStop = 0;
    int m_Flags = 0;
    int m_WrapMode = 0;
    float m_Speed = 0;
    float m_StopTime = 0;
    float m_FadeOutLength = 0;
    float m_TargetWeight = 0;
    float m_FadeSpeed = 0;
    AnimationCurve** m_Curves = nullptr;
    AnimationClip* m_Clip = nullptr;
    int m_BlendMode = 0;
    int m_Dirty = 0;
    int m_Layer = 0;
    int m_EventIndex = 0;
    float m_StoppedTime = 0;
    float m_SavedWeight = 0;
    uint32_t m_ManagedHandle = 0;
    // Leaves its clip's list of states under the lists' lock.
    void LeaveClipList();
    ClipLink m_ClipLink;
    VelkaStr m_Name;
    VelkaStr m_ParentName;
    std::map<int, bool> m_MixingTransforms;
};

// The managed wrapper of a state (made on first use, kept by a handle), and
// its release: the wrapper's native pointer is cleared, the handle freed.
struct MonoObject;
MonoObject* AnimationStateWrapperFor(AnimationState& state);
void ReleaseAnimationStateWrapper(uint32_t handle);
