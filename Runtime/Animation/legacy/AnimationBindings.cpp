// The internal calls of the scripts' Animation and of the clip editing calls
// of AnimationClip. Each raises the null-reference exception when the
// managed object has no native object.
#include <cstring>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/clip/AnimationClipEditing.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Animation/legacy/AnimationEvents.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// A named namespace: the unity build joins this file with the others.
namespace animationbindings
{
Animation& Self(MonoObject* self) { return *Scripting::GetNativeOrRaise<Animation>(self); }
VelkaStr Str(MonoString* s) { return scripting_cpp_string_for(s); }

MonoObject* GetClip(MonoObject* self) { return Scripting::ScriptingWrapperFor(Self(self).GetClip()); }
void SetClip(MonoObject* self, MonoObject* clip)
{
    Animation& a = Self(self);
    Object* native = clip != nullptr ? Object::IDToPointer(Scripting::GetInstanceIDFromScriptingWrapper(clip)) : nullptr;
    a.SetClip(native != nullptr && native->IsDerivedFrom(CLASS_ID(AnimationClip)) ? static_cast<AnimationClip*>(native) : nullptr);
}
bool GetPlayAutomatically(MonoObject* self) { return Self(self).GetPlayAutomatically(); }
void SetPlayAutomatically(MonoObject* self, bool value) { Self(self).SetPlayAutomatically(value); }
int GetWrapMode(MonoObject* self) { return Self(self).GetWrapMode(); }
void SetWrapMode(MonoObject* self, int value) { Self(self).SetWrapMode(value); }
void StopAll(MonoObject* self) { Self(self).Stop(); }
void StopByName(MonoObject* self, MonoString* name) { Self(self).Stop(Str(name).c_str()); }
void RewindAll(MonoObject* self) { Self(self).Rewind(); }
void RewindByName(MonoObject* self, MonoString* name) { Self(self).Rewind(Str(name).c_str()); }
void Sample(MonoObject* self) { Self(self).Sample(); }
bool GetIsPlaying(MonoObject* self) { return Self(self).IsPlaying(); }
bool IsPlaying(MonoObject* self, MonoString* name) { return Self(self).IsPlaying(Str(name).c_str()); }
bool Play(MonoObject* self, MonoString* name, int mode) { return Self(self).Play(Str(name).c_str(), mode); }
void CrossFade(MonoObject* self, MonoString* name, float fade, int mode) { Self(self).CrossFade(Str(name).c_str(), fade, mode); }
void Blend(MonoObject* self, MonoString* name, float weight, float fade) { Self(self).Blend(Str(name).c_str(), weight, fade); }
MonoObject* Wrap(AnimationState* state) { return state != nullptr ? AnimationStateWrapperFor(*state) : nullptr; }
MonoObject* CrossFadeQueued(MonoObject* self, MonoString* name, float fade, int queue, int mode)
{
    return Wrap(Self(self).CrossFadeQueued(Str(name).c_str(), fade, queue, mode));
}
MonoObject* PlayQueued(MonoObject* self, MonoString* name, int queue, int mode)
{
    return Wrap(Self(self).CrossFadeQueued(Str(name).c_str(), 0.0f, queue, mode));
}
void AddClip(MonoObject* self, MonoObject* clip, MonoString* name, int first, int last, bool loop)
{
    Animation& a = Self(self);
    auto* native = Scripting::GetNativeOrRaise<AnimationClip>(clip);
    a.AddClip(*native, Str(name), first, last, loop);
}
void RemoveClip(MonoObject* self, MonoObject* clip)
{
    Animation& a = Self(self);
    a.RemoveClip(*Scripting::GetNativeOrRaise<AnimationClip>(clip));
}
void RemoveClipByName(MonoObject* self, MonoString* name) { Self(self).RemoveClip(Str(name).c_str()); }
int GetClipCount(MonoObject* self) { return int(Self(self).GetClips().size()); }
bool PlayDefault(MonoObject* self, int mode) { return Self(self).PlayDefaultAnimation(mode); }
void SyncLayer(MonoObject* self, int layer) { Self(self).SyncLayer(layer); }
MonoObject* GetState(MonoObject* self, MonoString* name) { return Wrap(Self(self).GetState(Str(name).c_str())); }
MonoObject* GetStateAtIndex(MonoObject* self, int index)
{
    Animation& a = Self(self);
    a.BuildAnimationStates();
    if (index < 0 || size_t(index) >= a.GetStates().size())
        Scripting::RaiseMonoException("Animation State out of bounds!");
    return Wrap(a.GetStates()[size_t(index)]);
}
int GetStateCount(MonoObject* self)
{
    Animation& a = Self(self);
    a.BuildAnimationStates();
    return int(a.GetStates().size());
}
bool GetAnimatePhysics(MonoObject* self) { return Self(self).GetAnimatePhysics(); }
void SetAnimatePhysics(MonoObject* self, bool value) { Self(self).SetAnimatePhysics(value); }
bool GetAnimateOnlyIfVisible(MonoObject* self) { return Self(self).GetCullingType() == kCullingBasedOnRenderers; }
void SetAnimateOnlyIfVisible(MonoObject* self, bool value) { Self(self).SetCullingType(value ? 1 : 0); }
int GetCullingType(MonoObject* self) { return Self(self).GetCullingType(); }
void SetCullingType(MonoObject* self, int value) { Self(self).SetCullingType(value); }
void GetLocalBounds(MonoObject* self, AABB* out)
{
    Self(self);
    *out = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}
void SetLocalBounds(MonoObject* self, const AABB*) { Self(self); }

// ---- AnimationClip editing
AnimationClip& Clip(MonoObject* self) { return *Scripting::GetNativeOrRaise<AnimationClip>(self); }

AnimationCurve* NativeCurve(MonoObject* curve)
{
    return curve != nullptr ? *reinterpret_cast<AnimationCurve**>(reinterpret_cast<char*>(curve) + kMonoObjectHeaderSize) : nullptr;
}

int NearestEngineClassID(MonoClass* klass)
{
    ScriptingManager* manager = GetScriptingManager();
    for (MonoClass* c = klass; c != nullptr && manager != nullptr; c = scripting_class_get_parent(c))
    {
        const int id = manager->ClassIDForScriptingClass(c);
        if (id != -1)
            return Object::IsDerivedFromClassID(id, CLASS_ID(Component)) ? id : -1;
    }
    return -1;
}

void SetCurve(MonoObject* self, MonoString* path, MonoObject* type, MonoString* property, MonoObject* curve)
{
    AnimationClip& clip = Clip(self);
    if (type == nullptr)
        Scripting::RaiseNullException("(null)");
    MonoClass* klass = scripting_class_from_systemtype(type);
    const int classID = NearestEngineClassID(klass);
    MonoScript* script = nullptr;
    if (classID == CLASS_ID(MonoBehaviour))
    {
        ScriptingManager* manager = GetScriptingManager();
        script = manager != nullptr ? manager->GetMonoScriptManager().FindRuntimeScript(klass) : nullptr;
        if (script == nullptr)
        {
            ErrorString("The script class couldn't be found");
            return;
        }
    }
    SetClipCurve(clip, Str(path).c_str(), classID, script, Str(property).c_str(), NativeCurve(curve));
}
void ClearCurves(MonoObject* self) { ClearClipCurves(Clip(self)); }

template<class T>
T FieldOf(MonoObject* record, MonoClass* klass, const char* name)
{
    T value{};
    if (MonoClassField* field = scripting_class_get_field_from_name(klass, name))
        std::memcpy(&value, reinterpret_cast<char*>(record) + scripting_field_get_offset(field), sizeof(T));
    return value;
}

// The native record of a managed AnimationEvent.
AnimationEvent ToNativeEvent(MonoObject* managed)
{
    AnimationEvent event;
    MonoClass* klass = scripting_object_get_class(managed);
    event.time = FieldOf<float>(managed, klass, "m_Time");
    event.functionName = Str(FieldOf<MonoString*>(managed, klass, "m_FunctionName"));
    event.data = Str(FieldOf<MonoString*>(managed, klass, "m_StringParameter"));
    MonoObject* object = FieldOf<MonoObject*>(managed, klass, "m_ObjectReferenceParameter");
    event.objectReferenceParameter = PPtr<Object>(object != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(object) : 0);
    event.floatParameter = FieldOf<float>(managed, klass, "m_FloatParameter");
    event.intParameter = FieldOf<int>(managed, klass, "m_IntParameter");
    event.messageOptions = FieldOf<int>(managed, klass, "m_MessageOptions");
    return event;
}

void AddEvent(MonoObject* self, MonoObject* managed)
{
    AnimationClip& clip = Clip(self);
    if (managed == nullptr)
        Scripting::RaiseNullException("(null)");
    AddClipEvent(clip, ToNativeEvent(managed));
}

void SetEvents(MonoObject* self, MonoArray* managed)
{
    AnimationClip& clip = Clip(self);
    // Every element is converted before the clip changes, so a null one
    // leaves the clip's events as they were.
    std::vector<AnimationEvent> events;
    const int count = managed != nullptr ? scripting_array_length(managed) : 0;
    events.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        MonoObject* element = scripting_array_get_object(managed, i);
        if (element == nullptr)
            Scripting::RaiseNullException("Element %d is null", i);
        events.push_back(ToNativeEvent(element));
    }
    SetClipEvents(clip, events.data(), events.size());
}

MonoArray* GetEvents(MonoObject* self)
{
    AnimationClip& clip = Clip(self);
    MonoClass* klass = GetBuiltinMonoClass("AnimationEvent", true);
    if (klass == nullptr)
        return nullptr;
    std::vector<MonoObject*> records;
    for (const AnimationEvent& event : clip.GetEvents())
        records.push_back(AnimationEventToScripting(event));
    return scripting_array_from_objects(records.data(), int(records.size()), klass);
}
void EnsureQuaternionContinuity(MonoObject* self) { EnsureClipQuaternionContinuity(Clip(self)); }
} // namespace animationbindings

void RegisterAnimationInternalCalls()
{
    using namespace animationbindings;
    const char* const p = "VelkaEngine.Animation::";
    auto reg = [p](const char* name, auto function) { RegisterInternalCall((std::string(p) + name).c_str(), function); };
    reg("get_clip", &GetClip);
    reg("set_clip", &SetClip);
    reg("get_playAutomatically", &GetPlayAutomatically);
    reg("set_playAutomatically", &SetPlayAutomatically);
    reg("get_wrapMode", &GetWrapMode);
    reg("set_wrapMode", &SetWrapMode);
    reg("INTERNAL_CALL_Stop", &StopAll);
    reg("Internal_StopByName", &StopByName);
    reg("INTERNAL_CALL_Rewind", &RewindAll);
    reg("Internal_RewindByName", &RewindByName);
    reg("INTERNAL_CALL_Sample", &Sample);
    reg("get_isPlaying", &GetIsPlaying);
    reg("IsPlaying", &IsPlaying);
    reg("Play", &Play);
    reg("CrossFade", &CrossFade);
    reg("Blend", &Blend);
    reg("CrossFadeQueued", &CrossFadeQueued);
    reg("PlayQueued", &PlayQueued);
    reg("AddClip", &AddClip);
    reg("RemoveClip", &RemoveClip);
    reg("RemoveClip2", &RemoveClipByName);
    reg("GetClipCount", &GetClipCount);
    reg("PlayDefaultAnimation", &PlayDefault);
    reg("INTERNAL_CALL_SyncLayer", &SyncLayer);
    reg("GetState", &GetState);
    reg("GetStateAtIndex", &GetStateAtIndex);
    reg("GetStateCount", &GetStateCount);
    reg("get_animatePhysics", &GetAnimatePhysics);
    reg("set_animatePhysics", &SetAnimatePhysics);
    reg("get_animateOnlyIfVisible", &GetAnimateOnlyIfVisible);
    reg("set_animateOnlyIfVisible", &SetAnimateOnlyIfVisible);
    reg("get_cullingType", &GetCullingType);
    reg("set_cullingType", &SetCullingType);
    reg("INTERNAL_get_localBounds", &GetLocalBounds);
    reg("INTERNAL_set_localBounds", &SetLocalBounds);
    RegisterInternalCall("VelkaEngine.AnimationClip::SetCurve", &SetCurve);
    RegisterInternalCall("VelkaEngine.AnimationClip::INTERNAL_CALL_ClearCurves", &ClearCurves);
    RegisterInternalCall("VelkaEngine.AnimationClip::INTERNAL_CALL_EnsureQuaternionContinuity", &EnsureQuaternionContinuity);
    RegisterInternalCall("VelkaEngine.AnimationClip::AddEventInternal", &AddEvent);
    RegisterInternalCall("VelkaEngine.AnimationClip::SetEventsInternal", &SetEvents);
    RegisterInternalCall("VelkaEngine.AnimationClip::GetEventsInternal", &GetEvents);
}
