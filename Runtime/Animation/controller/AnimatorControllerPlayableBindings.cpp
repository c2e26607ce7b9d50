// The internal calls of the scripts' AnimatorControllerPlayable. The managed
// object keeps the native playable in its first field; a script-made
// playable holds its managed object until "ReleaseEnginePlayable". Every
// call but the creation raises the null-reference exception "GetRef" when
// the native playable is missing. Parameter failures are reported as the
// animator reports them.
#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animation/controller/AnimatorControllerPlayable.h"
#include "Runtime/Animation/controller/AnimatorControllerPlayableBindings.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace controllerplayablebindings
{
// Gives a reference to the pointer slot, so the same helper reads it in "Native" and writes it in
// "InstantiateEnginePlayable". The slot is taken to lie right after the object header, so the
// native pointer has to stay the first instance field of the managed class. The object itself is
// not checked here; both callers test for null first.
director::Playable*& NativeField(MonoObject* self)
{
    return *reinterpret_cast<director::Playable**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize);
}

// The managed class is the controller playable's, so its node is one.
AnimatorControllerPlayable& Native(MonoObject* self)
{
    // A null managed object and an object whose field was never filled end in the same null
    // pointer, so one test below covers both.
    director::Playable* playable = self != nullptr ? NativeField(self) : nullptr;
    if (playable == nullptr)
        Scripting::RaiseNullException("GetRef");
    // The static cast checks nothing at run time. It holds because "InstantiateEnginePlayable"
    // stores an AnimatorControllerPlayable in this field.
    return *static_cast<AnimatorControllerPlayable*>(playable);
}

// A null name hashes to 0 instead of raising, so by-name calls go on to the playable with ID 0 and
// come back with whatever status it gives. The converted string is a temporary that lives until
// the whole expression ends, long enough for the hash to read it.
UInt32 NameHash(MonoString* name) { return name != nullptr ? ComputeCRC32(scripting_cpp_string_for(name).c_str()) : 0; }

// Creates the native half of a managed playable and links the two. It can't use "Native" because
// the field is still empty at this point, so it tests the managed object itself.
void InstantiateEnginePlayable(MonoObject* self, MonoObject* controller)
{
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    AnimatorControllerPlayable* playable = AnimatorControllerPlayable::CreateScriptPlayable(self);
    // Linked before the controller is looked at: should the lookup below raise, the managed object
    // already refers to its playable and the new playable is not lost.
    NativeField(self) = playable;
    // A null controller is accepted and passed on as no controller. Only a non-null managed object
    // goes through the lookup that can raise.
    Object* native = controller != nullptr ? Scripting::GetNativeOrRaise<Object>(controller) : nullptr;
    // The object was fetched as a plain Object, so its class is tested before the downcast. An
    // object of another class counts as no controller and raises nothing.
    auto* runtime = native != nullptr && native->IsDerivedFrom(CLASS_ID(RuntimeAnimatorController))
                        ? static_cast<RuntimeAnimatorController*>(native)
                        : nullptr;
    playable->SetAnimatorController(runtime);
}

// Gives the script the managed wrapper of the controller, not the playable's own pointer.
MonoObject* GetAnimatorController(MonoObject* self) { return Scripting::ScriptingWrapperFor(Native(self).GetAnimatorController()); }

// Takes no managed object, so it works without a playable. The unsigned hash is handed out as a
// signed int with the same bits: 0x80000000 reaches the script as -2147483648, and the UInt32
// casts in the by-ID calls turn it back into 0x80000000. Since the by-name calls use the same
// "NameHash", both forms address the same parameter.
int StringToHash(MonoString* name) { return int(NameHash(name)); }
int GetLayerCount(MonoObject* self) { return Native(self).GetLayerCount(); }
// The layer index goes through as the script gave it; this binding checks no range. The managed
// string is made from the text before the temporary ends.
MonoString* GetLayerName(MonoObject* self, int layer) { return scripting_string_new(Native(self).GetLayerName(layer).c_str()); }
int GetLayerIndex(MonoObject* self, MonoString* name)
{
    // The playable is fetched before the name is converted, so a missing playable raises whatever
    // the name is.
    AnimatorControllerPlayable& playable = Native(self);
    // A null name is searched for as an empty string, so the playable never gets a null pointer
    // here.
    return playable.GetLayerIndex(name != nullptr ? scripting_cpp_string_for(name).c_str() : "");
}
float GetLayerWeight(MonoObject* self, int layer) { return Native(self).GetLayerWeight(layer); }
void SetLayerWeight(MonoObject* self, int layer, float weight)
{
    // Fetched ahead of the finite check, so a missing playable raises even when the weight would
    // be dropped. The parameter setters below keep the same order.
    AnimatorControllerPlayable& playable = Native(self);
    // A NaN or infinite weight leaves the layer's weight as it was, and the script gets no
    // exception.
    if (AnimationScriptValuesFinite({weight}))
        playable.SetLayerWeight(layer, weight);
}

AnimatorStateInfo GetCurrentStateInfo(MonoObject* self, int layer)
{
    // Starts from a default record, because the call below returns its answer through the
    // reference and its result is not looked at here.
    AnimatorStateInfo info{};
    // The second argument picks the state: 0 for the current one here, 1 for the next one in
    // "GetNextStateInfo". That is the only difference between the two calls.
    Native(self).GetAnimatorStateInfo(layer, 0, info);
    return info;
}
AnimatorStateInfo GetNextStateInfo(MonoObject* self, int layer)
{
    AnimatorStateInfo info{};
    // Index 1 asks for the state being entered, where "GetCurrentStateInfo" passes 0.
    Native(self).GetAnimatorStateInfo(layer, 1, info);
    return info;
}
AnimatorTransitionInfo GetTransitionInfo(MonoObject* self, int layer)
{
    AnimatorTransitionInfo info{};
    Native(self).GetAnimatorTransitionInfo(layer, info);
    return info;
}

MonoString* ResolveHash(MonoObject* self, int hash)
{
    // The names belong to the controller, so a playable without one answers every hash with an
    // empty string. The cast undoes the one in "StringToHash".
    RuntimeAnimatorController* controller = Native(self).GetAnimatorController();
    return scripting_string_new(controller != nullptr ? controller->StringFromID(UInt32(hash)).c_str() : "");
}
bool IsInTransition(MonoObject* self, int layer) { return Native(self).IsInTransition(layer); }
// The state ID is a hash the script holds as a signed int; the cast restores the unsigned value
// without changing its bits.
bool HasState(MonoObject* self, int layer, int stateID) { return Native(self).HasState(layer, UInt32(stateID)); }

// The four state changes below differ in two ways: the time is in fixed time or normalized, and
// the duration is the script's or 0.
void CrossFadeInFixedTime(MonoObject* self, int state, float duration, int layer, float fixedTime)
{
    // The argument order changes here. The script gives state, duration, layer, time, while the
    // playable takes layer, state, time, duration. Time and duration are both floats, so swapping
    // them would still compile.
    Native(self).GotoStateFixed(layer, UInt32(state), fixedTime, duration, 0);
}
void CrossFade(MonoObject* self, int state, float duration, int layer, float normalizedTime)
{
    // Same reordering as in "CrossFadeInFixedTime", with the start time given as normalized time.
    Native(self).GotoStateNormalized(layer, UInt32(state), normalizedTime, duration, 0);
}
void PlayInFixedTime(MonoObject* self, int state, int layer, float fixedTime)
{
    // Playing a state is a cross-fade of duration 0, so it shares the playable's code path with
    // "CrossFadeInFixedTime".
    Native(self).GotoStateFixed(layer, UInt32(state), fixedTime, 0, 0);
}
void Play(MonoObject* self, int state, int layer, float normalizedTime)
{
    // The normalized counterpart of "PlayInFixedTime", again with duration 0.
    Native(self).GotoStateNormalized(layer, UInt32(state), normalizedTime, 0, 0);
}

// A failed status names the parameter as the script gave it.
void Report(const AnimatorControllerPlayable& playable, int status, MonoString* name, UInt32 id)
{
    // The common case leaves before any string is built, so a successful set or get does not pay
    // for the parameter's name.
    if (status == kParameterDone)
        return;
    // Calls by ID pass a null name, and the text is then looked up from the hash. A by-name call
    // with a null name takes the same path with ID 0, which is also the hash "NameHash" gave for
    // it. The local string keeps the text alive during the report.
    const VelkaStr text = name != nullptr ? scripting_cpp_string_for(name) : AnimatorControllerPlayable::ParameterHashName(id);
    playable.ReportParameterStatus(status, text.c_str());
}

// For a float this plain function wins over the template below, so only floats are tested.
bool FiniteValue(float value) { return AnimationScriptValuesFinite({value}); }
// Takes bool and SInt32, which are an exact match here and would need a conversion to use the
// float version. Both overloads must stand above "SetByName" and "SetByID": for built-in types, a
// template finds only the overloads declared before it.
template<class Value>
bool FiniteValue(Value)
{
    return true;
}
// The setter is a template argument, not a run-time one, so each instance is an ordinary function
// whose address can go into the call table.
template<class Value, int (AnimatorControllerPlayable::*Set)(UInt32, Value)>
void SetByName(MonoObject* self, MonoString* name, Value value)
{
    AnimatorControllerPlayable& playable = Native(self);
    // A value that is not finite skips both the set and the report, so the parameter keeps its
    // value and no parameter failure is raised. The ID of 0 is used for the text only when the
    // name is null.
    if (FiniteValue(value))
        Report(playable, (playable.*Set)(NameHash(name), value), name, 0);
}
// The by-ID twin of "SetByName": the hash comes from the script, often from "StringToHash", and no
// string is converted unless the call fails.
template<class Value, int (AnimatorControllerPlayable::*Set)(UInt32, Value)>
void SetByID(MonoObject* self, int id, Value value)
{
    AnimatorControllerPlayable& playable = Native(self);
    if (FiniteValue(value))
        Report(playable, (playable.*Set)(UInt32(id), value), nullptr, UInt32(id));
}
// The getter returns a status and writes the value through its reference. The status goes to
// "Report", the value to the script.
template<class Value, int (AnimatorControllerPlayable::*Get)(UInt32, Value&) const>
Value GetByName(MonoObject* self, MonoString* name)
{
    AnimatorControllerPlayable& playable = Native(self);
    // Set to 0 or false first, so a getter that fails without writing gives the script that value
    // and not an undefined one.
    Value value{};
    Report(playable, (playable.*Get)(NameHash(name), value), name, 0);
    return value;
}
template<class Value, int (AnimatorControllerPlayable::*Get)(UInt32, Value&) const>
Value GetByID(MonoObject* self, int id)
{
    AnimatorControllerPlayable& playable = Native(self);
    Value value{};
    // The null name makes "Report" name the parameter from its hash.
    Report(playable, (playable.*Get)(UInt32(id), value), nullptr, UInt32(id));
    return value;
}
// Triggers have no setter of their own here: setting one is "SetBool" with true and resetting one
// is "SetBool" with false. The template argument picks which, so one body serves both table
// entries.
template<bool kValue>
void TriggerByName(MonoObject* self, MonoString* name)
{
    AnimatorControllerPlayable& playable = Native(self);
    Report(playable, playable.SetBool(NameHash(name), kValue), name, 0);
}
template<bool kValue>
void TriggerByID(MonoObject* self, int id)
{
    AnimatorControllerPlayable& playable = Native(self);
    // The status is treated as for any other parameter, with the name taken from the ID on
    // failure.
    Report(playable, playable.SetBool(UInt32(id), kValue), nullptr, UInt32(id));
}
// Turns a status into the yes or no answer scripts expect, for both the by-name and the by-ID
// query.
bool CurveStatus(const AnimatorControllerPlayable& playable, int status, MonoString* name, UInt32 id)
{
    // Being driven by a curve is an ordinary answer to this question, so it must be caught before
    // "Report", which would pass it on as a failure.
    if (status == kParameterControlledByCurve)
        return true;
    // Reached with kParameterDone, which "Report" ignores, or with a real failure, which it
    // reports. Both answer false.
    Report(playable, status, name, id);
    return false;
}
bool ControlledByCurveByName(MonoObject* self, MonoString* name)
{
    AnimatorControllerPlayable& playable = Native(self);
    // The query runs first and its status is passed in, so "CurveStatus" needs the name only for
    // the failure text.
    return CurveStatus(playable, playable.IsParameterControlledByCurve(NameHash(name)), name, 0);
}
bool ControlledByCurveByID(MonoObject* self, int id)
{
    AnimatorControllerPlayable& playable = Native(self);
    return CurveStatus(playable, playable.IsParameterControlledByCurve(UInt32(id)), nullptr, UInt32(id));
}
// Counts the same list "GetParameterRecords" converts, so the count matches the length of the
// array whenever that array could be made.
int GetParameterCount(MonoObject* self) { return int(Native(self).GetParameters().size()); }

MonoClassField* FieldOf(MonoClass* klass, const char* name)
{
    // Passes a missing class on as a missing field. That lets "AnimatorParametersToScripting" look
    // up all its fields before it tests the class.
    return klass != nullptr ? scripting_class_get_field_from_name(klass, name) : nullptr;
}

// Copies the raw bytes of a plain value into a managed object. The native type must have the size
// of the managed field, since sizeof(T) bytes are written. References must not go this way,
// because the garbage collector would not be told of the store.
template<class T>
void StoreValue(MonoObject* object, MonoClassField* field, const T& value)
{
    // A field the managed class does not have is left out, and the rest of the record is still
    // filled.
    if (field != nullptr)
        std::memcpy(reinterpret_cast<char*>(object) + scripting_field_get_offset(field), &value, sizeof(T));
}

MonoArray* GetParameterRecords(MonoObject* self) { return AnimatorParametersToScripting(Native(self).GetParameters()); }

// The clips of the layer's current or next motion, as AnimatorClipInfo values.
MonoArray* ClipInfos(MonoObject* self, int layer, bool current)
{
    std::vector<std::pair<int, float>> clips;
    // The flag picks the current or the next motion. When no clips are added, the script gets an
    // array of length 0, not null.
    Native(self).GetAnimatorClipInfo(layer, current, clips);
    return AnimatorClipInfosToScripting(clips);
}
MonoArray* GetCurrentClipInfo(MonoObject* self, int layer) { return ClipInfos(self, layer, true); }
MonoArray* GetNextClipInfo(MonoObject* self, int layer) { return ClipInfos(self, layer, false); }
} // namespace controllerplayablebindings

MonoArray* AnimatorParametersToScripting(const std::vector<AnimatorControllerParameter>& parameters)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoClass* klass = common != nullptr ? common->AnimatorControllerParameter : nullptr;
    MonoClassField* name = controllerplayablebindings::FieldOf(klass, "m_Name");
    MonoClassField* type = controllerplayablebindings::FieldOf(klass, "m_Type");
    MonoClassField* defaultFloat = controllerplayablebindings::FieldOf(klass, "m_DefaultFloat");
    MonoClassField* defaultInt = controllerplayablebindings::FieldOf(klass, "m_DefaultInt");
    MonoClassField* defaultBool = controllerplayablebindings::FieldOf(klass, "m_DefaultBool");
    // Only the class and the name field are required. The name's offset is used below without a
    // test, while the other four fields go through "StoreValue", which skips a missing one.
    if (klass == nullptr || name == nullptr)
        return nullptr;
    std::vector<MonoObject*> records;
    for (const AnimatorControllerParameter& parameter : parameters)
    {
        MonoObject* record = scripting_object_new(klass);
        // One failed allocation gives up the whole result, so a script never sees an array shorter
        // than the parameter list.
        if (record == nullptr)
            return nullptr;
        // The name is a managed reference, so it is stored through the garbage collector's
        // function and not by a plain memory copy like the values after it.
        scripting_gc_store_object(reinterpret_cast<char*>(record) + scripting_field_get_offset(name),
                                  reinterpret_cast<MonoObject*>(scripting_string_new(parameter.name.c_str())));
        controllerplayablebindings::StoreValue(record, type, parameter.type);
        controllerplayablebindings::StoreValue(record, defaultFloat, parameter.defaultFloat);
        controllerplayablebindings::StoreValue(record, defaultInt, parameter.defaultInt);
        controllerplayablebindings::StoreValue(record, defaultBool, parameter.defaultBool);
        records.push_back(record);
    }
    // The array keeps the order of the parameters, so index i in the script is parameter i of the
    // playable.
    return scripting_array_from_objects(records.data(), int(records.size()), klass);
}

// The managed record is the clip's instance ID and the weight, 8 bytes.
MonoArray* AnimatorClipInfosToScripting(const std::vector<std::pair<int, float>>& clips)
{
    // Mirrors the managed value type byte for byte: the ID at offset 0, the weight at offset 4. A
    // change of field order or size has to be made on both sides.
    struct ClipInfoRecord
    {
        SInt32 clipInstanceID;
        float weight;
    };
    static_assert(sizeof(ClipInfoRecord) == 8);
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoClass* klass = common != nullptr ? common->AnimatorClipInfo : nullptr;
    // The static assertion checks the native side when compiling; this checks the managed side
    // when running. If the managed type had 12-byte elements, copying 8-byte records would put
    // every clip after the first in the wrong place, so null is returned instead.
    if (klass == nullptr || scripting_class_array_element_size(klass) != int(sizeof(ClipInfoRecord)))
        return nullptr;
    // The records are gathered first, so the array is made in one step.
    std::vector<ClipInfoRecord> records;
    records.reserve(clips.size());
    for (const auto& [instanceID, weight] : clips)
        records.push_back({instanceID, weight});
    MonoArray* array = scripting_array_new(klass, sizeof(ClipInfoRecord), int(records.size()));
    // A failed allocation skips the loop and returns null. The records hold no managed references,
    // so a plain copy is enough. Each takes 8 bytes: the record at index 2 starts 16 bytes into
    // the array's data.
    for (size_t i = 0; array != nullptr && i < records.size(); ++i)
        std::memcpy(scripting_array_element_ptr(array, int(i), sizeof(ClipInfoRecord)), &records[i], sizeof(ClipInfoRecord));
    return array;
}

// In the managed API's order.
#define VELKA_CONTROLLER_PLAYABLE_BINDINGS_LIST(X)                                                                                       \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::InstantiateEnginePlayable",                                         \
      controllerplayablebindings::InstantiateEnginePlayable)                                                                             \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::get_animatorController",                                            \
      controllerplayablebindings::GetAnimatorController)                                                                                 \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::get_layerCount", controllerplayablebindings::GetLayerCount)         \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::GetLayerName", controllerplayablebindings::GetLayerName)            \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::GetLayerIndex", controllerplayablebindings::GetLayerIndex)          \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::GetLayerWeight", controllerplayablebindings::GetLayerWeight)        \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::SetLayerWeight", controllerplayablebindings::SetLayerWeight)        \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::GetCurrentAnimatorStateInfo",                                       \
      controllerplayablebindings::GetCurrentStateInfo)                                                                                   \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::GetNextAnimatorStateInfo",                                          \
      controllerplayablebindings::GetNextStateInfo)                                                                                      \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::GetAnimatorTransitionInfo",                                         \
      controllerplayablebindings::GetTransitionInfo)                                                                                     \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::GetCurrentAnimatorClipInfo",                                        \
      controllerplayablebindings::GetCurrentClipInfo)                                                                                    \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::GetNextAnimatorClipInfo",                                           \
      controllerplayablebindings::GetNextClipInfo)                                                                                       \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::ResolveHash", controllerplayablebindings::ResolveHash)              \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::IsInTransition", controllerplayablebindings::IsInTransition)        \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::get_parameterCount", controllerplayablebindings::GetParameterCount) \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::get_parameters", controllerplayablebindings::GetParameterRecords)   \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::StringToHash", controllerplayablebindings::StringToHash)            \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::CrossFadeInFixedTime",                                              \
      controllerplayablebindings::CrossFadeInFixedTime)                                                                                  \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::CrossFade", controllerplayablebindings::CrossFade)                  \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::PlayInFixedTime", controllerplayablebindings::PlayInFixedTime)      \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::Play", controllerplayablebindings::Play)                            \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::HasState", controllerplayablebindings::HasState)                    \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::SetFloatString",                                                    \
      (controllerplayablebindings::SetByName<float, &AnimatorControllerPlayable::SetFloat>))                                             \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::SetFloatID",                                                        \
      (controllerplayablebindings::SetByID<float, &AnimatorControllerPlayable::SetFloat>))                                               \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::GetFloatString",                                                    \
      (controllerplayablebindings::GetByName<float, &AnimatorControllerPlayable::GetFloat>))                                             \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::GetFloatID",                                                        \
      (controllerplayablebindings::GetByID<float, &AnimatorControllerPlayable::GetFloat>))                                               \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::SetBoolString",                                                     \
      (controllerplayablebindings::SetByName<bool, &AnimatorControllerPlayable::SetBool>))                                               \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::SetBoolID",                                                         \
      (controllerplayablebindings::SetByID<bool, &AnimatorControllerPlayable::SetBool>))                                                 \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::GetBoolString",                                                     \
      (controllerplayablebindings::GetByName<bool, &AnimatorControllerPlayable::GetBool>))                                               \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::GetBoolID",                                                         \
      (controllerplayablebindings::GetByID<bool, &AnimatorControllerPlayable::GetBool>))                                                 \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::SetIntegerString",                                                  \
      (controllerplayablebindings::SetByName<SInt32, &AnimatorControllerPlayable::SetInteger>))                                          \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::SetIntegerID",                                                      \
      (controllerplayablebindings::SetByID<SInt32, &AnimatorControllerPlayable::SetInteger>))                                            \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::GetIntegerString",                                                  \
      (controllerplayablebindings::GetByName<SInt32, &AnimatorControllerPlayable::GetInteger>))                                          \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::GetIntegerID",                                                      \
      (controllerplayablebindings::GetByID<SInt32, &AnimatorControllerPlayable::GetInteger>))                                            \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::SetTriggerString", controllerplayablebindings::TriggerByName<true>) \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::SetTriggerID", controllerplayablebindings::TriggerByID<true>)       \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::ResetTriggerString",                                                \
      controllerplayablebindings::TriggerByName<false>)                                                                                  \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::ResetTriggerID", controllerplayablebindings::TriggerByID<false>)    \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::IsParameterControlledByCurveString",                                \
      controllerplayablebindings::ControlledByCurveByName)                                                                               \
    X("VelkaEngine.Experimental.Director.AnimatorControllerPlayable::IsParameterControlledByCurveID",                                    \
      controllerplayablebindings::ControlledByCurveByID)
// Expands the list above into the table that is registered below. Entries with two template
// arguments are wrapped in parentheses there, because the preprocessor would otherwise split them
// at the comma. Each handler's parameters have to match the managed declaration of the name beside
// it.
VELKA_INTERNAL_CALL_TABLE(kAnimatorControllerPlayableInternalCalls, VELKA_CONTROLLER_PLAYABLE_BINDINGS_LIST)
#undef VELKA_CONTROLLER_PLAYABLE_BINDINGS_LIST

void RegisterAnimatorControllerPlayableInternalCalls() { RegisterInternalCallTable(kAnimatorControllerPlayableInternalCalls); }
