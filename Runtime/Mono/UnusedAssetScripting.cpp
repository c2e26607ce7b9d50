#include "Runtime/Mono/UnusedAssetScripting.h"

#include <vector>

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Mono/MonoStandIns.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingLiveness.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/UnusedAssetCollection.h"
#include "Runtime/Serialize/BaseClasses/InstanceIDMap.h"

namespace
{
// Class ID 0: the managed base of every engine object's wrapper.
constexpr int kManagedObjectClassID = 0;

void MarkReported(void** objects, int count, void* userData)
{
    GarbageCollectorThreadState& state = *static_cast<GarbageCollectorThreadState*>(userData);
    for (int i = 0; i < count; ++i)
        state.MarkInstanceID(Scripting::GetInstanceIDFromScriptingWrapper(static_cast<MonoObject*>(objects[i])));
}

// The collection needs no other thread held: it runs with the loader
// parked, and the record is taken while the collector stops the world.
void WorldUnchanged() {}

void ScriptImages(std::vector<MonoImage*>& images)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return;
    for (int i = 0; i < manager->GetAssemblyCount(); ++i)
        if (MonoAssembly* assembly = manager->GetAssembly(i))
            images.push_back(monoapi::mono_assembly_get_image(assembly));
}

// Without a record of the heap, every wrapper still bound to its object
// counts as held.
void EveryLiveWrapper(ScriptingLiveObjectVisitor visit, void* context)
{
    InstanceIdToObjectPtrHashMap* map = Object::GetIDToPointerMapInternal();
    if (map == nullptr)
        return;
    for (const auto& pair : *map)
        if (MonoObject* wrapper = pair.second->GetCachedScriptingObject())
            visit(wrapper, context);
}
} // namespace

void MarkManagedScriptingRoots(GarbageCollectorThreadState& state)
{
    if (!IsMonoRuntimeLoaded() || !IsRootDomainRunning())
        return;
    MonoClass* filter = Scripting::ClassIDToScriptingClass(kManagedObjectClassID);
    if (filter == nullptr)
        return;
    LivenessState* liveness =
        scripting_liveness_calculation_begin(filter, state.GetCollectableCount(), &MarkReported, &state, &WorldUnchanged, &WorldUnchanged);
    state.SetLivenessState(liveness);
    scripting_liveness_calculation_from_statics(liveness);
}

void MarkScriptObjectReferences(Object& object, GarbageCollectorThreadState& state)
{
    MonoBehaviour* behaviour = ToMonoBehaviour(&object);
    LivenessState* liveness = state.GetLivenessState();
    if (behaviour == nullptr || liveness == nullptr)
    {
        state.MarkReferencesByTransfer(object);
        return;
    }
    state.MarkInstanceID(behaviour->GetScript().GetInstanceID());
    if (MonoObject* instance = behaviour->GetInstance())
        scripting_liveness_calculation_from_root(instance, liveness);
    for (Coroutine* coroutine = behaviour->GetCoroutineList().first; coroutine != nullptr; coroutine = coroutine->next)
        if (coroutine->enumerator != nullptr)
            scripting_liveness_calculation_from_root(coroutine->enumerator, liveness);
}

void EndManagedScriptingWalk(GarbageCollectorThreadState& state)
{
    if (LivenessState* liveness = state.GetLivenessState())
    {
        state.SetLivenessState(nullptr);
        scripting_liveness_calculation_end(liveness);
    }
}

void WillUnloadScriptObject(Object& object)
{
    if (MonoBehaviour* behaviour = ToMonoBehaviour(&object))
        behaviour->WillUnloadAsAssetScript();
}

void PointLivenessAtScripts()
{
    SetLivenessStaticImageSource(&ScriptImages);
    SetScriptingLiveObjectSource(&EveryLiveWrapper);
}

void ForgetLivenessScriptSources()
{
    if (GetLivenessStaticImageSource() == &ScriptImages)
        SetLivenessStaticImageSource(nullptr);
    if (GetScriptingLiveObjectSource() == &EveryLiveWrapper)
        SetScriptingLiveObjectSource(nullptr);
}
