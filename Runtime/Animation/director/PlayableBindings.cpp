// The internal calls of the scripts' "VelkaEngine.Experimental.Director.
// Playable", and the camera table's playableFromScript entry. Every call on
// a node raises the null-reference exception "GetRef" when the managed
// object has none (never made, or released); the five that make, release,
// number, connect and disconnect nodes do not.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "Runtime/Animation/controller/AnimatorControllerPlayable.h"
#include "Runtime/Animation/director/ScriptPlayable.h"
#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"

namespace playablebindings
{
// The core list's slot of the playable table.
constexpr int kPlayableCoreSlot = 42;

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

// InstantiateEnginePlayable, ReleaseEnginePlayable, GenerateUniqueId,
// ConnectInternal and DisconnectInternal take a missing node without raising.
void InstantiateEnginePlayable(MonoObject* managed)
{
    if (managed != nullptr)
        ScriptPlayable::Create(managed);
}

void ReleaseEnginePlayable(MonoObject* self)
{
    // The node clears the managed field before it is queued, so the script
    // sees it released at once; the director frees it at its next phase.
    // A controller playable also lets go of its controller at once, so it
    // sends no further state messages in the pass that released it.
    if (director::Playable* playable = NativePlayableOf(self))
    {
        if (auto* controller = dynamic_cast<AnimatorControllerPlayable*>(playable))
            controller->ReleaseScriptPlayable();
        else
            director::GetDirectorManager().QueueScriptPlayableRelease(*playable);
    }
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
    return director::Playable::Connect(NativePlayableOf(source), NativePlayableOf(target), sourceOutputPort, targetInputPort);
}
void DisconnectInternal(MonoObject* self, int index)
{
    if (director::Playable* playable = NativePlayableOf(self))
        director::Playable::Disconnect(playable, index);
}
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

// Stores the objects from index 0 of the list's array, replacing the array
// only when it is shorter; the elements past the count keep what they held.
// The array is read once and measured, so a script thread that swaps or
// shrinks the list meanwhile never makes this write past it.
void FillManagedList(MonoObject* results, const std::vector<MonoObject*>& objects)
{
    const ScriptingListLayout& layout = GetScriptingListLayout();
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoClass* klass = common != nullptr ? common->Playable : nullptr;
    if (klass == nullptr || layout.itemsOffset < 0 || layout.sizeOffset < 0 || layout.versionOffset < 0)
        return;
    char* base = reinterpret_cast<char*>(results);
    const int count = int(objects.size());
    MonoArray* items = nullptr;
    std::memcpy(&items, base + layout.itemsOffset, sizeof(items));
    const int length = items != nullptr ? scripting_array_length(items) : 0;
    if (items == nullptr || length < count)
    {
        items = scripting_array_new(klass, sizeof(MonoObject*), count);
        monoapi::mono_gc_wbarrier_generic_store(base + layout.itemsOffset, reinterpret_cast<MonoObject*>(items));
    }
    const int writable = std::min(count, scripting_array_length(items));
    for (int i = 0; i < writable; ++i)
        scripting_array_set_object(items, i, objects[size_t(i)]);
    const int32_t size = writable;
    std::memcpy(base + layout.sizeOffset, &size, sizeof(size));
    int32_t version = 0;
    std::memcpy(&version, base + layout.versionOffset, sizeof(version));
    ++version;
    std::memcpy(base + layout.versionOffset, &version, sizeof(version));
}

// A null list raises before the node is looked at.
MonoObject* ResultsList(MonoObject* results)
{
    if (results == nullptr)
        Scripting::RaiseArgumentException("The results list cannot be null");
    return results;
}
void GetInputsInternal(MonoObject* self, MonoObject* results)
{
    ResultsList(results);
    director::Playable& playable = Native(self);
    std::vector<MonoObject*> inputs;
    for (int i = 0; i < playable.GetInputCount(); ++i)
        inputs.push_back(ManagedOf(playable.GetInput(i)));
    FillManagedList(results, inputs);
}
void GetOutputsInternal(MonoObject* self, MonoObject* results)
{
    ResultsList(results);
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

// In the order of the scripts' declarations.
#define VELKA_PLAYABLE_BINDINGS_LIST(X)                                                                                     \
    X("VelkaEngine.Experimental.Director.Playable::GetUniqueIDInternal", playablebindings::GetUniqueIDInternal)             \
    X("VelkaEngine.Experimental.Director.Playable::ReleaseEnginePlayable", playablebindings::ReleaseEnginePlayable)         \
    X("VelkaEngine.Experimental.Director.Playable::InstantiateEnginePlayable", playablebindings::InstantiateEnginePlayable) \
    X("VelkaEngine.Experimental.Director.Playable::GenerateUniqueId", playablebindings::GenerateUniqueId)                   \
    X("VelkaEngine.Experimental.Director.Playable::SetInputWeightInternal", playablebindings::SetInputWeightInternal)       \
    X("VelkaEngine.Experimental.Director.Playable::GetInputWeightInternal", playablebindings::GetInputWeightInternal)       \
    X("VelkaEngine.Experimental.Director.Playable::get_time", playablebindings::GetTime)                                    \
    X("VelkaEngine.Experimental.Director.Playable::set_time", playablebindings::SetTime)                                    \
    X("VelkaEngine.Experimental.Director.Playable::get_state", playablebindings::GetState)                                  \
    X("VelkaEngine.Experimental.Director.Playable::set_state", playablebindings::SetState)                                  \
    X("VelkaEngine.Experimental.Director.Playable::ConnectInternal", playablebindings::ConnectInternal)                     \
    X("VelkaEngine.Experimental.Director.Playable::DisconnectInternal", playablebindings::DisconnectInternal)               \
    X("VelkaEngine.Experimental.Director.Playable::GetInput", playablebindings::GetInput)                                   \
    X("VelkaEngine.Experimental.Director.Playable::GetInputs", playablebindings::GetInputs)                                 \
    X("VelkaEngine.Experimental.Director.Playable::get_inputCount", playablebindings::GetInputCount)                        \
    X("VelkaEngine.Experimental.Director.Playable::get_outputCount", playablebindings::GetOutputCount)                      \
    X("VelkaEngine.Experimental.Director.Playable::ClearInputs", playablebindings::ClearInputs)                             \
    X("VelkaEngine.Experimental.Director.Playable::GetOutput", playablebindings::GetOutput)                                 \
    X("VelkaEngine.Experimental.Director.Playable::GetOutputs", playablebindings::GetOutputs)                               \
    X("VelkaEngine.Experimental.Director.Playable::GetInputsInternal", playablebindings::GetInputsInternal)                 \
    X("VelkaEngine.Experimental.Director.Playable::GetOutputsInternal", playablebindings::GetOutputsInternal)
VELKA_INTERNAL_CALL_TABLE(kPlayableBindings, VELKA_PLAYABLE_BINDINGS_LIST)
#undef VELKA_PLAYABLE_BINDINGS_LIST

void RegisterPlayableInternalCalls()
{
    // The module registers after the core slots, so the table is added to
    // its slot (for the slot's listing) and registered here.
    AddCoreInternalCallTable(playablebindings::kPlayableCoreSlot, &kPlayableBindings);
    RegisterInternalCallTable(kPlayableBindings);
}
