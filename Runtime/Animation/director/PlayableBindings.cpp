// The internal calls of the scripts' "VelkaEngine.Experimental.Director.
// Playable", and the camera table's playableFromScript entry. Every call on
// a node raises the null-reference exception "GetRef" when the managed
// object has none (never made, or released).
#include <span>
#include <vector>

#include "Runtime/Animation/director/ScriptPlayable.h"
#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"

namespace playablebindings
{
director::Playable& Native(MonoObject* self)
{
    director::Playable* playable = NativePlayableOf(self);
    if (playable == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *playable;
}

MonoObject* ManagedOf(director::Playable* playable)
{
    return playable != nullptr && playable != director::PlayerOutput() ? static_cast<MonoObject*>(playable->GetScriptObject()) : nullptr;
}

void InstantiateEnginePlayable(MonoObject* managed)
{
    if (managed == nullptr)
        Scripting::RaiseNullException("GetRef");
    ScriptPlayable::Create(managed);
}

void ReleaseEnginePlayable(MonoObject* self)
{
    director::Playable& playable = Native(self);
    director::GetDirectorManager().QueueScriptPlayableRelease(playable);
}

int GenerateUniqueId() { return director::GenerateUniqueId(); }
void* GetUniqueIDInternal(MonoObject* self) { return &Native(self); }
double GetTime(MonoObject* self) { return Native(self).GetTime(); }
void SetTime(MonoObject* self, double time) { Native(self).SetTime(time); }
int GetState(MonoObject* self) { return Native(self).GetPlayState(); }
void SetState(MonoObject* self, int state) { Native(self).SetPlayState(state); }

bool SetInputWeightInternal(MonoObject* self, int index, float weight)
{
    // A bad index or a negative weight is ignored.
    Native(self).SetInputWeight(index, weight);
    return true;
}
float GetInputWeightInternal(MonoObject* self, int index) { return Native(self).GetInputWeight(index); }

bool ConnectInternal(MonoObject* source, MonoObject* target, int sourceOutputPort, int targetInputPort)
{
    director::Playable* from = source != nullptr ? &Native(source) : nullptr;
    director::Playable* to = target != nullptr ? &Native(target) : nullptr;
    return director::Playable::Connect(from, to, sourceOutputPort, targetInputPort);
}
void DisconnectInternal(MonoObject* self, int index) { director::Playable::Disconnect(&Native(self), index); }
void ClearInputs(MonoObject* self) { director::Playable::ClearInputs(&Native(self)); }

MonoObject* GetInput(MonoObject* self, int index) { return ManagedOf(Native(self).GetInput(index)); }
MonoObject* GetOutput(MonoObject* self, int index) { return ManagedOf(Native(self).GetOutputTarget(index)); }
int GetInputCount(MonoObject* self) { return Native(self).GetInputCount(); }
int GetOutputCount(MonoObject* self) { return Native(self).GetOutputCount(); }

MonoArray* ManagedArray(const std::vector<MonoObject*>& objects)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoClass* klass = common != nullptr ? common->Playable : nullptr;
    return klass != nullptr ? scripting_array_from_objects(objects.data(), int(objects.size()), klass) : nullptr;
}
MonoArray* GetInputs(MonoObject* self)
{
    director::Playable& playable = Native(self);
    std::vector<MonoObject*> inputs;
    for (int i = 0; i < playable.GetInputCount(); ++i)
        inputs.push_back(ManagedOf(playable.GetInput(i)));
    return ManagedArray(inputs);
}
MonoArray* GetOutputs(MonoObject* self)
{
    director::Playable& playable = Native(self);
    std::vector<MonoObject*> outputs;
    for (int i = 0; i < playable.GetOutputCount(); ++i)
        outputs.push_back(ManagedOf(playable.GetOutputTarget(i)));
    return ManagedArray(outputs);
}

// Fills results with the managed objects, replacing what it held.
void FillManagedList(MonoObject* results, const std::vector<MonoObject*>& objects)
{
    if (results == nullptr)
        Scripting::RaiseArgumentException("The results list cannot be null");
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (MonoClass* klass = common != nullptr ? common->Playable : nullptr)
        scripting_list_fill(results, klass, objects.data(), int(objects.size()));
}
void GetInputsInternal(MonoObject* self, MonoObject* results)
{
    director::Playable& playable = Native(self);
    std::vector<MonoObject*> inputs;
    for (int i = 0; i < playable.GetInputCount(); ++i)
        inputs.push_back(ManagedOf(playable.GetInput(i)));
    FillManagedList(results, inputs);
}
void GetOutputsInternal(MonoObject* self, MonoObject* results)
{
    director::Playable& playable = Native(self);
    std::vector<MonoObject*> outputs;
    for (int i = 0; i < playable.GetOutputCount(); ++i)
        outputs.push_back(ManagedOf(playable.GetOutputTarget(i)));
    FillManagedList(results, outputs);
}

Playable* PlayableFromScript(ScriptingObject* playable) { return NativePlayableOf(reinterpret_cast<MonoObject*>(playable)); }

constexpr HookRow kAnimationDirectorHookRows[] = {
    VELKA_HOOK_ROW(CameraHooks, director.playableFromScript, &PlayableFromScript),
};
} // namespace playablebindings

std::span<const HookRow> AnimationDirectorHookRows() { return HookRows(playablebindings::kAnimationDirectorHookRows); }

void RegisterPlayableInternalCalls()
{
    using namespace playablebindings;
#define VELKA_PLAYABLE_CALL(name, function) RegisterInternalCall("VelkaEngine.Experimental.Director.Playable::" name, function)
    VELKA_PLAYABLE_CALL("InstantiateEnginePlayable", &InstantiateEnginePlayable);
    VELKA_PLAYABLE_CALL("ReleaseEnginePlayable", &ReleaseEnginePlayable);
    VELKA_PLAYABLE_CALL("GenerateUniqueId", &GenerateUniqueId);
    VELKA_PLAYABLE_CALL("GetUniqueIDInternal", &GetUniqueIDInternal);
    VELKA_PLAYABLE_CALL("get_time", &GetTime);
    VELKA_PLAYABLE_CALL("set_time", &SetTime);
    VELKA_PLAYABLE_CALL("get_state", &GetState);
    VELKA_PLAYABLE_CALL("set_state", &SetState);
    VELKA_PLAYABLE_CALL("SetInputWeightInternal", &SetInputWeightInternal);
    VELKA_PLAYABLE_CALL("GetInputWeightInternal", &GetInputWeightInternal);
    VELKA_PLAYABLE_CALL("ConnectInternal", &ConnectInternal);
    VELKA_PLAYABLE_CALL("DisconnectInternal", &DisconnectInternal);
    VELKA_PLAYABLE_CALL("ClearInputs", &ClearInputs);
    VELKA_PLAYABLE_CALL("GetInput", &GetInput);
    VELKA_PLAYABLE_CALL("GetOutput", &GetOutput);
    VELKA_PLAYABLE_CALL("GetInputs", &GetInputs);
    VELKA_PLAYABLE_CALL("GetOutputs", &GetOutputs);
    VELKA_PLAYABLE_CALL("GetInputsInternal", &GetInputsInternal);
    VELKA_PLAYABLE_CALL("GetOutputsInternal", &GetOutputsInternal);
    VELKA_PLAYABLE_CALL("get_inputCount", &GetInputCount);
    VELKA_PLAYABLE_CALL("get_outputCount", &GetOutputCount);
#undef VELKA_PLAYABLE_CALL
}
