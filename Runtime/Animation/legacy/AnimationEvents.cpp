/*
 * Delivers clip events to scripts and walks a legacy state through the events that one time step
 * passes. FireStepEvents splits the step at a loop or ping-pong boundary and hands FireEvents one
 * stretch of clip time at a time; FireEvents moves m_EventIndex along the clip's event list, which
 * must be sorted by time, and sends events through FireAnimationEvent to the object's behaviours.
 * A called method may stop, retime or remove the state in mid-walk, so the walk checks the state
 * again after an event, and a false result tells FireStepEvents to leave the state alone.
 */
#include "Runtime/Animation/legacy/AnimationEvents.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Animation/legacy/AnimationState.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"

// A named namespace: the unity build joins this file with the others.
namespace animationevents
{
// Null means no observer; FireAnimationEvent tests it on each call.
AnimationEventObserver s_Observer = nullptr;
// The runtime's element-type code of float.
constexpr int kFloatTypeCode = 0x0c;

// Copies sizeof(T) raw bytes to the field's offset from the start of the object. Nothing compares
// T with the managed field's type, so the two must match in size and layout. A field the class
// lacks is skipped silently.
template<class T>
void SetField(MonoObject* record, MonoClass* klass, const char* name, const T& value)
{
    if (MonoClassField* field = scripting_class_get_field_from_name(klass, name))
        std::memcpy(reinterpret_cast<char*>(record) + scripting_field_get_offset(field), &value, sizeof(T));
}

// References go through the runtime's store call and not through SetField's raw copy, so that the
// collector learns of the new reference.
void SetReference(MonoObject* record, MonoClass* klass, const char* name, MonoObject* value)
{
    if (MonoClassField* field = scripting_class_get_field_from_name(klass, name))
        scripting_gc_store_object(reinterpret_cast<char*>(record) + scripting_field_get_offset(field), value);
}

// The managed record handed to scripts.
MonoObject* MakeManagedEvent(const AnimationEvent& event, AnimationState* state, const AnimatorStateInfoRecord* stateInfo,
                             const AnimatorClipInfoRecord* clipInfo)
{
    MonoClass* klass = GetBuiltinMonoClass("AnimationEvent", "VelkaEngine", true);
    MonoObject* record = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (record == nullptr)
        return nullptr;
    SetField(record, klass, "m_Time", event.time);
    SetReference(record, klass, "m_FunctionName", reinterpret_cast<MonoObject*>(scripting_string_new(event.functionName.c_str())));
    SetReference(record, klass, "m_StringParameter", reinterpret_cast<MonoObject*>(scripting_string_new(event.data.c_str())));
    SetReference(record, klass, "m_ObjectReferenceParameter",
                 Scripting::ScriptingWrapperForInstanceID(event.objectReferenceParameter.GetInstanceID()));
    SetField(record, klass, "m_FloatParameter", event.floatParameter);
    SetField(record, klass, "m_IntParameter", event.intParameter);
    SetField(record, klass, "m_MessageOptions", event.messageOptions);
    // A state takes precedence over clip info: 1 with a state, 2 with clip info alone, 0 with
    // neither.
    const int source = state != nullptr ? 1 : (clipInfo != nullptr ? 2 : 0);
    SetField(record, klass, "m_Source", source);
    SetReference(record, klass, "m_StateSender", state != nullptr ? AnimationStateWrapperFor(*state) : nullptr);
    SetField(record, klass, "m_AnimatorStateInfo", stateInfo != nullptr ? *stateInfo : AnimatorStateInfoRecord());
    SetField(record, klass, "m_AnimatorClipInfo", clipInfo != nullptr ? *clipInfo : AnimatorClipInfoRecord());
    return record;
}

// An exact match on the full name: a method declared to return the generic enumerator or a class
// implementing the interface does not qualify.
bool IsEnumeratorType(MonoType* type)
{
    return type != nullptr && strcmp(scripting_type_get_name(type).c_str(), "System.Collections.IEnumerator") == 0;
}

// Fills the argument for a method of at most one parameter; false when its
// parameter is of no supported form.
bool AddAnimationEventArgument(ScriptingMethodMono method, const AnimationEvent& event, MonoObject* record, ScriptingArguments& arguments)
{
    const int count = scripting_method_get_param_count(method);
    if (count == 0)
        return true;
    if (count > 1)
        return false;
    MonoType* type = scripting_method_get_nth_param_type(method, 0);
    MonoClass* parameterClass = scripting_class_from_type(type);
    const int code = scripting_type_get_type(type);
    if (code == kFloatTypeCode)
        return arguments.AddFloat(event.floatParameter);
    if (code == kScriptingTypeI4)
        return arguments.AddInt(event.intParameter);
    if (code == kScriptingTypeString)
        return arguments.AddString(event.data);
    // Tested before the object reference, so a method taking the record gets it whatever object
    // the event refers to.
    MonoClass* eventClass = GetBuiltinMonoClass("AnimationEvent", "VelkaEngine", true);
    if (eventClass != nullptr && parameterClass == eventClass)
        return arguments.AddObject(record);
    // A reference may be set while its object no longer exists; the pointer is then null and the
    // last test below rejects the call.
    Object* referenced =
        event.objectReferenceParameter.GetInstanceID() != 0 ? Object::IDToPointer(event.objectReferenceParameter.GetInstanceID()) : nullptr;
    MonoObject* wrapper = referenced != nullptr ? Scripting::ScriptingWrapperFor(referenced) : nullptr;
    if (wrapper != nullptr && parameterClass != nullptr &&
        scripting_class_is_subclass_of(scripting_object_get_class(wrapper), parameterClass))
        return arguments.AddObject(wrapper);
    if (parameterClass != nullptr && scripting_class_is_enum(parameterClass))
        return arguments.AddEnum(event.intParameter);
    // With no reference set, null is passed. A set reference that is gone or of the wrong class
    // falls through to false, and the caller logs the error.
    if (event.objectReferenceParameter.GetInstanceID() == 0)
        return arguments.AddObject(nullptr);
    return false;
}
} // namespace animationevents

// With neither state nor clip info the record's source is 0 and its sender null.
MonoObject* AnimationEventToScripting(const AnimationEvent& event)
{
    return animationevents::MakeManagedEvent(event, nullptr, nullptr, nullptr);
}

void SetAnimationEventObserverForTests(AnimationEventObserver observer) { animationevents::s_Observer = observer; }

// False means that the behaviour has no instance or no such method. True means that the method was
// found, even when its signature was rejected or it threw.
bool InvokeAnimationEvent(AnimationEvent& event, MonoBehaviour& behaviour, AnimationState* state, const AnimatorStateInfoRecord* stateInfo,
                          const AnimatorClipInfoRecord* clipInfo)
{
    MonoObject* instance = behaviour.GetInstance();
    if (instance == nullptr)
        return false;
    ScriptingMethodMono method = behaviour.FindMethod(event.functionName.c_str());
    if (method.IsNull())
        return false;
    MonoObject* record = animationevents::MakeManagedEvent(event, state, stateInfo, clipInfo);
    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.objectInstanceIDContextForException = behaviour.GetInstanceID();
    if (!animationevents::AddAnimationEventArgument(method, event, record, invocation.Arguments()))
    {
        ErrorStringObject(Format("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the "
                                 "parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                                 scripting_method_get_name(method), behaviour.GetScriptClassName().c_str())
                              .c_str(),
                          behaviour.GetInstanceID());
        return true;
    }
    // The old setting is kept because calls nest: when a method fires a further event, the inner
    // call finds destruction already disabled and must leave it so for the outer one.
    const bool wasDisabled = GetDisableImmediateDestruction();
    SetDisableImmediateDestruction(true);
    MonoObject* thrown = nullptr;
    MonoObject* result = invocation.Invoke(&thrown);
    if (!wasDisabled)
        SetDisableImmediateDestruction(false);
    // A method returning an enumerator has not run its body yet; the enumerator has to be started
    // as a coroutine. After an exception there is nothing to start.
    if (result != nullptr && thrown == nullptr && animationevents::IsEnumeratorType(scripting_method_get_return_type(method)))
        StartCoroutineFromEnumerator(behaviour, result, method);
    return true;
}

bool FireAnimationEvent(AnimationEvent& event, Velka::Component& component, AnimationState* state, const AnimatorStateInfoRecord* stateInfo,
                        const AnimatorClipInfoRecord* clipInfo)
{
    Velka::GameObject* go = component.GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return false;
    if (animationevents::s_Observer != nullptr)
    {
        const bool wasDisabled = GetDisableImmediateDestruction();
        SetDisableImmediateDestruction(true);
        animationevents::s_Observer(event, state);
        if (!wasDisabled)
            SetDisableImmediateDestruction(false);
    }
    // The method may add or remove components: walk by instance ID.
    std::vector<int> behaviours;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (go->GetComponentClassIDAtIndex(i) == CLASS_ID(MonoBehaviour))
            behaviours.push_back(go->GetComponentAtIndex(i).GetInstanceID());
    // Behaviours added by a method are not in the list and miss this event. Those destroyed
    // meanwhile no longer resolve and are passed over.
    for (int id : behaviours)
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && object->GetClassID() == CLASS_ID(MonoBehaviour))
            InvokeAnimationEvent(event, static_cast<MonoBehaviour&>(*object), state, stateInfo, clipInfo);
    }
    return true;
}

// ------------------------------------------------------------ the walk

bool AnimationState::FireEvents(float target, bool forward, Animation& component, float c, double d, bool e)
{
    // A NaN time (a script's NaN speed) passes no event.
    if (m_Clip == nullptr || std::isnan(target) || std::isnan(m_WrappedTime))
        return true;
    // The two flags together mean that the walk is paused; seek-needed without the other asks for
    // the index to be found again from m_WrappedTime.
    constexpr int kPaused = kEventSeekNeeded | kNoEventAhead;
    if ((m_Flags & kPaused) == kEventSeekNeeded)
    {
        const AnimationClip::Events& events = m_Clip->GetEvents();
        const float at = m_WrappedTime;
        int found = -1;
        if (forward)
        {
            // First event at or after the current time. With events at 0.2, 0.5, 0.5 and 0.9 and a
            // time of 0.5 this gives index 1.
            auto it = std::lower_bound(events.begin(), events.end(), at, [](const AnimationEvent& ev, float t) { return ev.time < t; });
            if (it != events.end())
                found = int(it - events.begin());
        }
        else
        {
            // Last event at or before the current time; in the same list 0.5 gives index 2, so
            // both events at 0.5 are still passed going backward.
            auto it = std::upper_bound(events.begin(), events.end(), at, [](float t, const AnimationEvent& ev) { return t < ev.time; });
            if (it != events.begin())
                found = int(it - events.begin()) - 1;
        }
        m_Flags &= ~kPaused;
        if (found >= 0)
            m_EventIndex = found;
        else
            m_Flags |= kNoEventAhead;
    }
    if ((m_Flags & kPaused) == kPaused)
        return true;
    // Kept to tell, after a method has run, whether it changed the direction or the time.
    const float entrySpeed = m_EffectiveSpeed;
    const float entryWrapped = m_WrappedTime;
    // Clip and list size are read anew on each round, since a method may replace either.
    while (m_Clip != nullptr && m_EventIndex >= 0 && m_EventIndex < int(m_Clip->GetEvents().size()))
    {
        // A copy: the method may change the clip's event list.
        AnimationEvent event = m_Clip->GetEvents()[size_t(m_EventIndex)];
        const float t = event.time;
        // An event exactly at the target still fires. The index then stands beyond it, so the next
        // step does not fire it again.
        if (forward ? t > target : t < target)
            break;
        FireAnimationEvent(event, component, this, nullptr, nullptr);
        // Must come before any member is read: the method may have removed this state.
        if (component.IsStateGone(*this))
            return false;
        if ((m_Flags & kPaused) == kEventSeekNeeded)
        {
            // Zero counts as a sign of its own, so a change from 1 to 0 is not the same sign. If
            // the sign is unchanged or the time was moved, the method's own settings stand and the
            // step is dropped.
            const bool sameSign = (m_EffectiveSpeed > 0) == (entrySpeed > 0) && (m_EffectiveSpeed < 0) == (entrySpeed < 0);
            if (sameSign || m_WrappedTime != entryWrapped)
                return false;
            // The state stops at the event rather than at the step's end. In a loop from 0 to 1
            // with a new time of 3.4, c is 0 and d is 3.0, so an event at 0.3 sets m_Time to 3.3.
            const double x = double(t) - double(c);
            m_Time = e ? d - x : d + x;
            m_WrappedTime = t;
            if (m_EffectiveSpeed == 0.0f)
                m_Flags |= kPaused;
            else
            {
                m_Flags &= ~kPaused;
                // Steps back over the event just fired, so that the reversed walk does not fire it
                // again.
                m_EventIndex += forward ? -1 : 1;
            }
            return false;
        }
        m_EventIndex += forward ? 1 : -1;
    }
    return true;
}

// The state must have a clip. p is the position before wrapping, which shows whether the loop's
// end was crossed; w is the wrapped position to arrive at.
void AnimationState::FireStepEvents(double oldTime, double newTime, float p, float w, Animation& component)
{
    const float start = m_ClipStart, stop = m_ClipStop, len = stop - start;
    const bool fwd = m_EffectiveSpeed >= 0.0f;
    const int n = int(m_Clip->GetEvents().size());
    bool complete = true;
    switch (m_WrapMode)
    {
    case kWrapLoop:
        if (p >= start && p < stop)
            complete = FireEvents(w, fwd, component, start, newTime - double(w - start), false);
        else if (p >= stop)
        {
            // The unwrapped time at which the ending loop began. With a range of 0 to 1, a new
            // time of 3.1 and w at 0.1 it is 2.0, so an event at 0.9 maps to 2.9.
            const double d1 = newTime - double(w - start) - double(len);
            complete = FireEvents(stop, fwd, component, start, d1, false);
            if (complete)
            {
                // The next stretch begins at the first event, so the index is set directly and no
                // seek may override it.
                m_Flags &= ~(kEventSeekNeeded | kNoEventAhead);
                m_EventIndex = 0;
                complete = FireEvents(w, fwd, component, start, d1 + double(len), false);
            }
        }
        else
        {
            // Going backward over the start: a new time of 1.9 with w at 0.9 gives 2.0, so an
            // event at 0.05 maps to 2.05.
            const double d1 = double(stop - w) + newTime;
            complete = FireEvents(start, fwd, component, start, d1, false);
            if (complete)
            {
                m_Flags &= ~(kEventSeekNeeded | kNoEventAhead);
                m_EventIndex = n - 1;
                complete = FireEvents(w, fwd, component, start, d1 - double(len), false);
            }
        }
        break;
    case kWrapOnce:
    // With c and d both the start, an event's clip time is also its unwrapped time.
    case kWrapClampForever: complete = FireEvents(float(newTime), fwd, component, start, double(start), false); break;
    case kWrapDefault: complete = FireEvents(p, fwd, component, start, double(start), false); break;
    case kWrapPingPong:
    {
        // Also false for a NaN length. The cycle division needs a positive one; without it no
        // event fires and w is still taken.
        if (!(len > 0.0f))
            break;
        const double oldCycle = std::floor((oldTime - start) / len);
        const double newCycle = std::floor((newTime - start) / len);
        if (oldCycle == newCycle)
        {
            bool dir = fwd;
            // Odd cycles run from stop to start, so the walk goes against the speed's sign.
            if (std::fmod(std::fabs(newCycle), 2.0) == 1.0)
                dir = !dir;
            complete = FireEvents(w, dir, component, start, newTime - double(w - start), false);
            break;
        }
        // The boundary crossed starts cycle b: after an even cycle it is the
        // stop, after an odd one the start.
        const double b = std::max(oldCycle, newCycle);
        const bool atStop = std::fmod(std::fabs(b), 2.0) == 1.0;
        if (!atStop)
        {
            const double d = fwd ? newTime - double(w - start) : double(w - start) + newTime;
            complete = FireEvents(start, false, component, start, d, fwd);
            if (complete)
            {
                m_Flags &= ~(kEventSeekNeeded | kNoEventAhead);
                // An event exactly on the start has already fired in the stretch that ended there,
                // so the walk back begins after it.
                m_EventIndex = (n > 0 && m_Clip->GetEvents()[0].time == start) ? 1 : 0;
                complete = FireEvents(w, true, component, stop, d, !fwd);
            }
        }
        else
        {
            const double d = fwd ? newTime - double(stop - w) : double(stop - w) + newTime;
            complete = FireEvents(stop, true, component, stop, d, !fwd);
            if (complete)
            {
                m_Flags &= ~(kEventSeekNeeded | kNoEventAhead);
                // The same at the stop. With a single event lying on it this gives -1, and the
                // next walk ends at once.
                m_EventIndex = (n > 0 && m_Clip->GetEvents()[size_t(n - 1)].time == stop) ? n - 2 : n - 1;
                complete = FireEvents(w, false, component, start, d, fwd);
            }
        }
        break;
    }
    default: break;
    }
    if (complete)
        m_WrappedTime = w;
}
