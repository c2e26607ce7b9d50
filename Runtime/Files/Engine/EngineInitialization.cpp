/*
 * Brings the engine's data side up in two stages and takes it down again, with the host's hooks
 * filling the steps it doesn't own. The stage without graphics runs first, since the later one
 * builds on its classes, message identifiers and manager slots. Each step reads the hook table as
 * it runs, so a hook must be set before its step. Two flags record what the graphics stage
 * completed, and shutdown undoes that part only when they are set. Object passes work from
 * instance IDs, because destroying one object may take others along.
 */
#include "Runtime/Files/Engine/EngineInitialization.h"

#include <set>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/Engine/EngineHooksInternal.h"
#include "Runtime/Files/Engine/SceneReplacement.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/Scene/ComponentRequirement.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/ResourceManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/SceneManagement/ClassRegistration.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Scene/SceneManagement/SceneManager.h"
#include "Runtime/Scene/UnusedAssetCollection.h"
#include "Runtime/Serialize/BaseClasses/BatchDelete.h"
#include "Runtime/Serialize/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/IPersistentManager.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/BuiltinTimeValues.h"

namespace
{
EngineDataHooks s_Hooks;
bool s_GraphicsInitialized = false;
bool s_ExitPlayModeRegistered = false;

constexpr const char* kEngineVersion = "5.2.4f1 (751053c7ce19)";

// Registers class ID 0 only if no type information exists for it yet, so running the callback
// again, or after another registration, does nothing.
void RegisterObjectClass()
{
    if (Object::ClassIDToRTTI(0) == nullptr)
        Object::RegisterClass();
}

}

void RegisterCoreEngineClasses()
{
    Object::StaticInitializeRegistry();
    RegisterInitializeClassCallback(0, &RegisterObjectClass, nullptr, nullptr, nullptr);
    RegisterAllClasses();
}

namespace
{
// Looks the hook up at call time, so a table set after registration still takes effect. Its fixed
// address is also what CleanupEngine passes to Unregister.
void ClearSceneIntermediateRenderersThunk() { RunHook(s_Hooks.clearSceneIntermediateRenderers); }

// Copies the keys out because destroying objects changes the map, which must not happen while it
// is being iterated. Without a map the list is empty and the passes do nothing.
std::vector<int> LiveInstanceIDs()
{
    std::vector<int> instanceIDs;
    if (InstanceIdToObjectPtrHashMap* map = Object::GetIDToPointerMapInternal())
    {
        instanceIDs.reserve(map->size());
        for (const auto& entry : *map)
            instanceIDs.push_back(entry.first);
    }
    return instanceIDs;
}

// The first four come in pairs: the first of a pair spares don't-save objects, the second takes
// them as well. Running them in that order destroys ordinary objects while the don't-save ones
// still exist.
enum class PassFilter
{
    kGameObjectsNotPersistentNotDontSave,
    kGameObjectsNotPersistent,
    kNotGameManagerNotDontSave,
    kNotGameManager,
    kEverything,
};

bool Matches(const Object& object, PassFilter filter)
{
    const bool dontSave = object.TestHideFlag(kHideFlagDontSave);
    switch (filter)
    {
    case PassFilter::kGameObjectsNotPersistentNotDontSave:
        return object.IsDerivedFrom(CLASS_ID(GameObject)) && !object.IsPersistent() && !dontSave;
    case PassFilter::kGameObjectsNotPersistent: return object.IsDerivedFrom(CLASS_ID(GameObject)) && !object.IsPersistent();
    case PassFilter::kNotGameManagerNotDontSave: return !object.IsDerivedFrom(CLASS_ID(GameManager)) && !dontSave;
    case PassFilter::kNotGameManager: return !object.IsDerivedFrom(CLASS_ID(GameManager));
    case PassFilter::kEverything: return true;
    }
    return false;
}

// One pass: the IDs of everything alive now, each looked up again (earlier
// deletions of the pass may have taken it) without loading anything.
void DestroyPass(PassFilter filter)
{
    for (int instanceID : LiveInstanceIDs())
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr && Matches(*object, filter))
            DestroyObjectHighLevel(object, true);
    }
}

// Works like DestroyPass but deletes directly. CleanupAllObjects calls it only between
// LockObjectCreation and UnlockObjectCreation, and new callers must hold that lock too.
void DeletePass(PassFilter filter)
{
    for (int instanceID : LiveInstanceIDs())
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr && Matches(*object, filter))
            DeleteObjectUnlocked(object);
    }
}
}

void SetEngineDataHooks(const EngineDataHooks& hooks) { s_Hooks = hooks; }
const EngineDataHooks& GetEngineDataHooks() { return s_Hooks; }
bool IsEngineGraphicsInitialized() { return s_GraphicsInitialized; }

bool InitializeEngineNoGraphics()
{
    // Whichever thread calls this becomes the main thread, so it has to be the one that runs the
    // engine afterwards.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    StartBatchDeleteThread();
    // Unlike the other hooks, a set one replaces the default step, so it must register the core
    // classes itself, for instance by calling RegisterCoreEngineClasses.
    if (s_Hooks.registerAllClasses != nullptr)
        s_Hooks.registerAllClasses();
    else
        RegisterCoreEngineClasses();
    Object::InitializeAllClasses();
    CreateAsyncReadManager();
    InitializeMessageIdentifierRegistry();
    Velka::GameObject::InitializeMessageIdentifiers();
    InitializeManagerContext();
    RunHook(s_Hooks.createRenderTexturePool);
    ModuleManager::Get().InvokeSetup();
    // Shutdown frees the scene manager with the objects its records name.
    GetSceneManager();
    RunHook(s_Hooks.createScreenManager);
    RunHook(s_Hooks.enumerateDisplayDevices);
    // Comes last, so class initializers can already use the manager context, the modules and the
    // scene manager.
    Object::CallInitializeClass();
    return true;
}

bool InitializeEngineGraphics()
{
    if (s_GraphicsInitialized)
        return true;
    printf_console("Initialize engine version: %s\n", kEngineVersion);
    if (!InitializeGfxDevice())
    {
        // Undo what the failed selection set up, so that a later call starts
        // over.
        DestroyGfxDevice();
        return false;
    }
    GlobalCallbacks::Get().initializedGfxDevice.Invoke();
    // A queue that already exists is kept, so a host may create its own before this stage.
    if (GetJobQueue() == nullptr)
        CreateJobQueue();
    // Shaders see the time and colour-space vectors from the first draw on.
    Corvex::SetBuiltinTimeAndColorSpaceValues(-1.0f);
    RunHook(s_Hooks.initializeShaderTables);
    Object::CallPostInitializeClass();
    Velka::GameObject::InitializeMessageHandlers();
    InitializeBuiltinResources();
    RunHook(s_Hooks.loadErrorShader);
    // The slot may still be empty, as the global managers are loaded separately; the warm-up is
    // then skipped.
    if (Object* graphicsSettings = GetManagerPtrFromContext(ManagerContext::kGraphicsSettings))
        if (s_Hooks.warmUpPreloadedShaders != nullptr)
            s_Hooks.warmUpPreloadedShaders(*graphicsSettings);
    // Guards against registering the thunk twice and tells CleanupEngine whether there is anything
    // to unregister.
    if (!s_ExitPlayModeRegistered)
    {
        s_ExitPlayModeRegistered = GlobalCallbacks::Get().exitPlayMode.Register(&ClearSceneIntermediateRenderersThunk, "exitPlayMode");
    }
    // Set before the callback, so a listener that asks sees graphics as ready, and one that calls
    // this function again returns at once.
    s_GraphicsInitialized = true;
    GlobalCallbacks::Get().initializedEngineGraphics.Invoke();
    return true;
}

// Game objects go first through the regular destruction path, before the lock is taken. Everything
// else is then deleted directly under the lock, with non-managers ahead of managers so that the
// managers outlive the objects that may use them.
void CleanupAllObjects()
{
    GlobalCallbacks::Get().beforeEngineCleanup.Invoke();
    DestroyPass(PassFilter::kGameObjectsNotPersistentNotDontSave);
    DestroyPass(PassFilter::kGameObjectsNotPersistent);

    LockObjectCreation();
    RunHook(s_Hooks.cleanupTextRendering);
    RunHook(s_Hooks.destroyPooledRenderTextures);
    RunHook(s_Hooks.forgetGrabPassTextures);
    DeletePass(PassFilter::kNotGameManagerNotDontSave);
    DeletePass(PassFilter::kNotGameManager);
    IPersistentManager* persistent = GetIPersistentManager();
    // Walks from the highest slot down to 1; with four slots it would visit 3, 2, 1. Slot 0 is
    // left for the final pass over everything.
    for (int slot = ManagerContext::kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerPtrFromContext(slot);
        if (manager == nullptr)
            continue;
        // Detached from its file while the manager is still alive to give its instance ID.
        if (persistent != nullptr)
            persistent->MakeObjectUnpersistent(manager->GetInstanceID(), kDontDestroyFromFile);
        DeleteObjectUnlocked(manager);
        // Cleared right after each deletion, so code run by later deletions finds null here
        // instead of a freed manager.
        SetManagerPtrInContext(slot, nullptr);
    }
    DeletePass(PassFilter::kEverything);
    // The last pass took the slot-0 manager too: no slot may point at it.
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        SetManagerPtrInContext(slot, nullptr);
    RunHook(s_Hooks.clearMaterialProperties);
    RunHook(s_Hooks.waitForScreenshotWriter);
    UnlockObjectCreation();
}

void CleanupEngine()
{
    // Asked once, so the notification before the objects go and the buffer deletion after them
    // follow the same answer.
    const bool hasDevice = IsGfxDeviceCreated();
    if (hasDevice)
        RunHook(s_Hooks.gfxDeviceShutdownNotification);
    CleanupAllObjects();
    DestroySceneManager();
    // Class cleanup needs the registered classes, so the registry is torn down after it, and both
    // wait until no object is left.
    Object::CleanupAllClasses();
    Object::StaticCleanupRegistry();
    ModuleManager::Get().InvokeCleanupAllModules();
    if (hasDevice)
        RunHook(s_Hooks.deleteSharedVertexBuffers);
    RunHook(s_Hooks.destroyRenderTexturePool);
    // Skipped when the graphics stage never ran or failed, since the error shader and built-in
    // resources are set up only after a device exists.
    if (s_GraphicsInitialized)
    {
        RunHook(s_Hooks.releaseErrorShader);
        GetBuiltinResourceManager().DestroyAllResources();
        CleanupBuiltinResourceManager();
        if (s_ExitPlayModeRegistered)
        {
            GlobalCallbacks::Get().exitPlayMode.Unregister(&ClearSceneIntermediateRenderersThunk);
            s_ExitPlayModeRegistered = false;
        }
        // Without this reset, a later InitializeEngineGraphics would return true without doing
        // anything.
        s_GraphicsInitialized = false;
    }
    StopBatchDeleteThread();
    DestroyJobQueue();
    RunHook(s_Hooks.destroyCursors);
    RunHook(s_Hooks.destroyScreenManager);
    // What InitializeEngineNoGraphics made, so that a later start-up in the
    // same process begins from nothing.
    DestroyAsyncReadManager();
    CleanupComponentRequirementTables();
    CleanupMessageIdentifierRegistry();
    CleanupLogCallbacks();
}

namespace
{
constexpr HookRow kFilesEngineHookRows[] = {
    VELKA_HOOK_ROW(LoadingHooks, collectUnusedAssets, &CollectUnusedAssets),
    VELKA_HOOK_ROW(LoadingHooks, integrateSingleScene, &IntegrateSingleScene),
};
} // namespace

std::span<const HookRow> FilesEngineHookRows() { return HookRows(kFilesEngineHookRows); }

void UnloadAllObjectsOfFile(const VelkaStr& path)
{
    PersistentManager* persistent = GetPersistentManagerPtr();
    if (persistent == nullptr)
        return;
    std::set<int> instanceIDs;
    // The IDs are gathered before anything is deleted, and the path's records are removed only at
    // the end, once this query no longer needs them.
    persistent->GetLoadedInstanceIDsAtPath(path.c_str(), instanceIDs);
    LockObjectCreation();
    for (int instanceID : instanceIDs)
        DeleteObjectUnlocked(Object::IDToPointer(instanceID));
    UnlockObjectCreation();
    persistent->RemoveInstanceIDsOfPath(path.c_str());
}
