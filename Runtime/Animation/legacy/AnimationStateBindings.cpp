// The internal calls of the scripts' AnimationState. The managed object
// keeps the native state's address; a state that is gone leaves it null, and
// every accessor then raises the null-reference exception.
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/legacy/AnimationState.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/Transform.h"

// A named namespace: the unity build joins this file with the others.
namespace statebindings
{
// Treats the pointer-sized field right behind the managed object header as the native address, so
// the scripts' class must keep that pointer as its first field. It returns a reference, so the
// same helper serves reads in State and writes when a wrapper is made or released. It does not
// test self; callers do that.
AnimationState*& NativeSlot(MonoObject* self)
{
    return *reinterpret_cast<AnimationState**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize);
}

// Used by every accessor below to get from the managed object to the state. A null self and an
// emptied slot end in the same exception, and the raise must not return, because the dereference
// follows it directly.
AnimationState& State(MonoObject* self)
{
    AnimationState* state = self != nullptr ? NativeSlot(self) : nullptr;
    if (state == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *state;
}

// The lookup has to raise for an object without a native transform, since its result is
// dereferenced untested.
Transform& TransformOf(MonoObject* transform)
{
    auto* native = Scripting::GetNativeOrRaise<Transform>(transform);
    return *native;
}

// Each accessor resolves self anew and keeps no pointer between calls, so a wrapper whose slot was
// cleared in the meantime raises on its next use instead of reaching a dead state.
bool GetEnabled(MonoObject* self) { return State(self).GetEnabled(); }
void SetEnabled(MonoObject* self, bool value) { State(self).SetEnabled(value); }
float GetWeight(MonoObject* self) { return State(self).GetWeight(); }
void SetWeight(MonoObject* self, float value) { State(self).SetWeightDirect(value); }
int GetWrapMode(MonoObject* self) { return State(self).GetWrapMode(); }
void SetWrapMode(MonoObject* self, int value) { State(self).SetWrapMode(value); }
// The time is narrowed to float for the scripts. From 16384 on, neighbouring floats are about
// 0.002 apart, so a value read here and written back through SetTime can differ slightly from the
// one the state held.
float GetTime(MonoObject* self) { return float(State(self).GetTime()); }
void SetTime(MonoObject* self, float value) { State(self).SetTime(value); }
float GetNormalizedTime(MonoObject* self) { return State(self).GetNormalizedTime(); }
void SetNormalizedTime(MonoObject* self, float value) { State(self).SetNormalizedTime(value); }
float GetSpeed(MonoObject* self) { return State(self).GetSpeed(); }
void SetSpeed(MonoObject* self, float value) { State(self).SetSpeed(value); }
float GetNormalizedSpeed(MonoObject* self) { return State(self).GetNormalizedSpeed(); }
void SetNormalizedSpeed(MonoObject* self, float value) { State(self).SetNormalizedSpeed(value); }
float GetLength(MonoObject* self) { return State(self).GetLength(); }
int GetLayer(MonoObject* self) { return State(self).GetLayer(); }
void SetLayer(MonoObject* self, int value) { State(self).SetLayer(value); }
MonoObject* GetClip(MonoObject* self) { return Scripting::ScriptingWrapperFor(State(self).GetClip()); }
MonoString* GetName(MonoObject* self) { return scripting_string_from_engine_string(State(self).GetName()); }
void SetName(MonoObject* self, MonoString* value) { State(self).SetName(scripting_cpp_string_for(value)); }
int GetBlendMode(MonoObject* self) { return State(self).GetBlendMode(); }
void SetBlendMode(MonoObject* self, int value) { State(self).SetBlendMode(value); }
// Both the state and the transform are resolved before the native call, so a raise for either one
// leaves the state's mixing transforms as they were.
void AddMixingTransform(MonoObject* self, MonoObject* transform, bool recursive)
{
    State(self).AddMixingTransform(TransformOf(transform), recursive);
}
void RemoveMixingTransform(MonoObject* self, MonoObject* transform) { State(self).RemoveMixingTransform(TransformOf(transform)); }
} // namespace statebindings

// Gives a state one wrapper for as long as its handle is set: the first call makes it, later calls
// return the handle's target, so scripts comparing two references to one state see the same
// object.
MonoObject* AnimationStateWrapperFor(AnimationState& state)
{
    // A handle of 0 means no wrapper has been made yet.
    if (state.GetManagedHandle() != 0)
        return scripting_gchandle_get_target(state.GetManagedHandle());
    MonoManager* manager = GetMonoManagerPtr();
    // Without a manager, class or new object the function returns null and leaves the handle at 0,
    // so a later call tries again.
    MonoClass* klass = manager != nullptr ? manager->GetBuiltinMonoClass("AnimationState", true) : nullptr;
    MonoObject* wrapper = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (wrapper == nullptr)
        return nullptr;
    // The slot is filled before the handle is stored on the state, so a wrapper found through the
    // handle already points at its state.
    statebindings::NativeSlot(wrapper) = &state;
    state.SetManagedHandle(scripting_gchandle_new(wrapper));
    return wrapper;
}

// Takes only the handle, so the state's own copy of it is not reset here. A state that lives on
// must drop that value, or AnimationStateWrapperFor would look up a freed handle.
void ReleaseAnimationStateWrapper(uint32_t handle)
{
    // The slot is cleared while the handle can still be resolved; scripts may hold the object
    // longer than the state exists. With no target left, only the handle is freed.
    if (MonoObject* wrapper = scripting_gchandle_get_target(handle))
        statebindings::NativeSlot(wrapper) = nullptr;
    scripting_gchandle_free(handle);
}

// Each string must match the managed method's full name, and each function its parameters and
// return type, so a change on either side has to be made on both. Length and clip have getters
// only.
void RegisterAnimationStateInternalCalls()
{
    using namespace statebindings;
    RegisterInternalCall("VelkaEngine.AnimationState::get_enabled", &GetEnabled);
    RegisterInternalCall("VelkaEngine.AnimationState::set_enabled", &SetEnabled);
    RegisterInternalCall("VelkaEngine.AnimationState::get_weight", &GetWeight);
    RegisterInternalCall("VelkaEngine.AnimationState::set_weight", &SetWeight);
    RegisterInternalCall("VelkaEngine.AnimationState::get_wrapMode", &GetWrapMode);
    RegisterInternalCall("VelkaEngine.AnimationState::set_wrapMode", &SetWrapMode);
    RegisterInternalCall("VelkaEngine.AnimationState::get_time", &GetTime);
    RegisterInternalCall("VelkaEngine.AnimationState::set_time", &SetTime);
    RegisterInternalCall("VelkaEngine.AnimationState::get_normalizedTime", &GetNormalizedTime);
    RegisterInternalCall("VelkaEngine.AnimationState::set_normalizedTime", &SetNormalizedTime);
    RegisterInternalCall("VelkaEngine.AnimationState::get_speed", &GetSpeed);
    RegisterInternalCall("VelkaEngine.AnimationState::set_speed", &SetSpeed);
    RegisterInternalCall("VelkaEngine.AnimationState::get_normalizedSpeed", &GetNormalizedSpeed);
    RegisterInternalCall("VelkaEngine.AnimationState::set_normalizedSpeed", &SetNormalizedSpeed);
    RegisterInternalCall("VelkaEngine.AnimationState::get_length", &GetLength);
    RegisterInternalCall("VelkaEngine.AnimationState::get_layer", &GetLayer);
    RegisterInternalCall("VelkaEngine.AnimationState::set_layer", &SetLayer);
    RegisterInternalCall("VelkaEngine.AnimationState::get_clip", &GetClip);
    RegisterInternalCall("VelkaEngine.AnimationState::get_name", &GetName);
    RegisterInternalCall("VelkaEngine.AnimationState::set_name", &SetName);
    RegisterInternalCall("VelkaEngine.AnimationState::get_blendMode", &GetBlendMode);
    RegisterInternalCall("VelkaEngine.AnimationState::set_blendMode", &SetBlendMode);
    RegisterInternalCall("VelkaEngine.AnimationState::AddMixingTransform", &AddMixingTransform);
    RegisterInternalCall("VelkaEngine.AnimationState::RemoveMixingTransform", &RemoveMixingTransform);
}
