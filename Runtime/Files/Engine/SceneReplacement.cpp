/*
 * Replaces the running scenes with a freshly loaded one. IntegrateSingleScene drives the sequence:
 * it puts the don't-save flag on the objects that must survive, lets UnloadTime destroy the
 * unflagged game objects, takes the flag off again, then registers and wakes the new objects.
 * PostLoadSceneCleanup follows the awakening, and only then is everyone told about the new scene.
 * The flag is the only link between marking and unloading, so their order matters.
 */
#include "Runtime/Files/Engine/SceneReplacement.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Time/HighResolutionTimer.h"
#include "Runtime/Files/Engine/EngineHooksInternal.h"
#include "Runtime/Files/Engine/EngineInitialization.h"
#include "Runtime/Files/Loading/LoadOperations.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/SceneManagement/SceneManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/VelkaScene.h"
#include "Runtime/Serialize/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/Interfaces/IPersistentManager.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
// In memory, or read from its file.
Object* FindOrLoad(int instanceID)
{
    // Memory is tried first, so a file is read only for an object that isn't loaded. The result is
    // null when there is no persistent manager, and callers must check for it.
    if (Object* object = Object::IDToPointer(instanceID))
        return object;
    IPersistentManager* persistent = GetIPersistentManager();
    return persistent != nullptr ? persistent->ReadObject(instanceID) : nullptr;
}

// Game objects that are neither assets nor marked don't-save, in the
// object model's order.
ObjectArray<int> CollectUnloadableGameObjects()
{
    ObjectArray<int> instanceIDs;
    if (InstanceIdToObjectPtrHashMap* map = Object::GetIDToPointerMapInternal())
        for (const auto& entry : *map)
        {
            const Object& object = *entry.second;
            if (object.GetClassID() == CLASS_ID(GameObject) && !object.IsPersistent() && !object.TestHideFlag(kHideFlagDontSave))
                instanceIDs.push_back(entry.first);
        }
    return instanceIDs;
}
}

// Drops the scene manager's scenes first, then destroys game objects from a list of IDs taken
// once. Level managers go after the game objects, and didUnloadScene fires when both are gone.
void UnloadTime()
{
    const uint64_t start = GetHighResolutionTicks();
    GetSceneManager().UnloadAllScenesWithoutDestroyingGameObjects();
    ObjectArray<int> unloadable = CollectUnloadableGameObjects();
    // Roots first, each taking its hierarchy along; then what is left (game
    // objects under a surviving root that carry no mark themselves).
    for (int instanceID : unloadable)
    {
        // A root destroyed earlier in the loop may have taken this object along, in which case the
        // lookup gives null. The class is checked again because the cast below relies on it.
        Object* object = Object::IDToPointer(instanceID);
        if (object == nullptr || object->GetClassID() != CLASS_ID(GameObject))
            continue;
        const Transform* transform = static_cast<Velka::GameObject*>(object)->QueryComponentTransform();
        // If a don't-save root has an unmarked child, only the child is in the list. It has a
        // parent, so it is passed over here and destroyed by the second loop.
        if (transform != nullptr && transform->GetParent() == nullptr)
            DestroyObjectHighLevel(object);
    }
    for (int instanceID : unloadable)
        if (Object* object = Object::IDToPointer(instanceID))
            DestroyObjectHighLevel(object);
    // Swapping with an empty temporary releases the list's storage now instead of at the end of
    // the function.
    ObjectArray<int>().swap(unloadable);
    if (auto destroyLevelManagers = GetLoadingHooks().destroyLevelGameManagers)
        destroyLevelManagers();
    GlobalCallbacks::Get().didUnloadScene.Invoke();
    // Nanoseconds to seconds to milliseconds: 2,500,000 ns becomes 0.0025 s, then 2.5 ms.
    const float milliseconds = float(double(TicksToNanoseconds(GetElapsedTicks(start))) * 1e-9 * 1000.0);
    printf_console("UnloadTime: %f ms\n", milliseconds);
}

void PostLoadSceneCleanup()
{
    const EngineDataHooks& hooks = GetEngineDataHooks();
    const LoadingHooks& loading = GetLoadingHooks();
    GlobalCallbacks::Get().postLoadScene.Invoke();
    GlobalCallbacks::Get().sceneIntegrationCleanup.Invoke();
    RunHook(hooks.collectFreeRenderTextures);
    // Without graphics there is no device to reset, so the check has to come before GetGfxDevice.
    if (IsGfxDeviceCreated())
        GetGfxDevice().InvalidateState();
    RunHook(hooks.clearLoggedOnceMessages);
    RunHook(hooks.collectScriptingGarbage);
    RunHook(loading.updateAllRenderers);
    if (Object* physics = GetManagerPtrFromContext(ManagerContext::kPhysicsManager))
        physics->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (loading.runDelayedCalls != nullptr)
        loading.runDelayedCalls(16);
    RunHook(loading.applyQualitySettingsForFirstScene);
}

void IntegrateSingleScene(LoadSceneOperation&, AwakeFromLoadQueue& queue, VelkaScene& scene)
{
    RuntimeSceneManager& sceneManager = GetSceneManager();
    InstanceIDSet surviving;
    sceneManager.CollectDontDestroyOnLoadObjects(surviving);
    // The mark shields the survivors from UnloadTime; those that carried it
    // before keep it afterwards.
    InstanceIDSet marked;
    for (int instanceID : surviving)
    {
        Object* object = FindOrLoad(instanceID);
        // Objects already flagged stay out of the marked set, so the clearing loop leaves them
        // alone. Flags of 1 become 5 and return to 1, while flags of 4 remain 4 throughout.
        if (object == nullptr || object->TestHideFlag(kHideFlagDontSave))
            continue;
        marked.insert(instanceID);
        object->SetHideFlagsObjectOnly(object->GetHideFlags() | kHideFlagDontSave);
    }
    RunHook(GetEngineDataHooks().audioSceneChange);
    UnloadTime();
    // Looked up again by ID, because pointers from before UnloadTime may no longer be valid.
    for (int instanceID : marked)
        if (Object* object = FindOrLoad(instanceID))
            object->SetHideFlagsObjectOnly(object->GetHideFlags() & ~kHideFlagDontSave);

    // Set before the new objects wake, so code that runs during awakening already sees the new
    // level index.
    sceneManager.SetLoadedLevel(scene.buildIndex);
    const LoadingHooks& loading = GetLoadingHooks();
    RunHook(loading.resetInput);
    // Must stay after UnloadTime: once registered, the new game objects can be found by ID, and
    // its collection would pick them up for destruction.
    queue.RegisterObjectInstanceIDs();
    PersistentManager::CheckLoadedObjects(queue);
    // Runs before the awakening, so that waking objects find the managers that came with the new
    // scene.
    if (loading.updateManagerContextFromLoadedObjects != nullptr)
        loading.updateManagerContextFromLoadedObjects(queue);
    LoadSceneOperation::AwakeSceneObjects(scene.handle, queue, kSceneLoadSingle);
    PostLoadSceneCleanup();

    MessageData data;
    data.SetInt(scene.buildIndex);
    // Sent after the cleanup and to every object, so survivors of the old scenes hear of the new
    // build index too.
    SendMessageToEveryone(kSceneWasLoaded, data);
    GlobalCallbacks::Get().didLoadScene.Invoke();
    if (TimeManager* time = GetTimeManagerPtr())
        time->DidFinishLoadingLevel();
}
