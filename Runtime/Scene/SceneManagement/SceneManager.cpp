/*
 * Follows each scene from the request to load it until its record is freed. A request creates a
 * record and queues an operation; the Begin and End integration calls then mark the record loaded,
 * which is the state a normal unload needs. Unloading earlier moves the record to a waiting list,
 * and the matching End call finishes the job. Resolving a name tries asset bundles before the
 * build settings and remembers a bundle scene's name until SetLoadedLevel takes it over. One
 * global manager holds this state, without locks, because its callers stay on the main thread.
 */
#include "Runtime/Scene/SceneManagement/SceneManager.h"

#include "Runtime/Files/Loading/AssetBundles/AssetBundleManager.h"

#include <algorithm>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Loading/LoadOperations.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
// The owning pointer, apart from the one the constructor publishes through SetSceneManager.
// Shutdown has to clear both.
RuntimeSceneManager* s_SceneManager = nullptr;
// Held outside the manager, so registered callbacks don't depend on when the manager is created or
// destroyed.
CallbackArray1<const int> s_SceneUnloadedCallbacks;
AssetBundleScenePathLookup s_BundleScenePathLookup = &GetAssetBundleScenePath;

#define ASSERT_SCENE_MANAGER_THREAD() AssertMsg(Thread::CurrentThreadIsMainThread(), "The scene manager is used from the main thread only")

// Created by the ordered start-up at order 0, like the other globals.
// RegisterAllInternalCalls joins the scripting runtime's registrations here:
// this library is the one that links both.
void InitializeSceneManagement(void*)
{
    // Called for its side effect: the first call creates the manager.
    GetSceneManager();
    AddRegisterAllInternalCallsToScriptingRuntime();
}

void CleanupSceneManagement(void*) { DestroySceneManager(); }

// The constructor of this static object registers the two functions above; nothing else here
// refers to the variable.
InitAndCleanupRegistration s_SceneManagerRegistration(ProcessStatic::SceneManager, InitializeSceneManagement, CleanupSceneManagement);

// True for an object in memory or one the persistent manager can still supply. Memory is asked
// first because an object made at run time need not have a file behind it. Without a persistent
// manager only memory counts.
bool IsObjectLoadable(int instanceID)
{
    if (Object::IDToPointer(instanceID) != nullptr)
        return true;
    PersistentManager* persistent = GetPersistentManagerPtr();
    return persistent != nullptr && persistent->IsObjectAvailable(instanceID);
}
} // namespace

RuntimeSceneManager::RuntimeSceneManager() { SetSceneManager(this); }

RuntimeSceneManager::~RuntimeSceneManager()
{
    // A manager constructed later has registered itself instead; destroying this one must not
    // clear that registration.
    if (GetSceneManagerPtr() == this)
        SetSceneManager(nullptr);
    // Shutdown stops the preload thread first, so no operation points here.
    for (VelkaScene* scene : m_Scenes)
        DeleteScene(scene);
    // UnloadScene takes a record off m_Scenes before adding it here, so no record is deleted
    // twice. Only records are freed: no roots are destroyed and no unload callbacks run.
    for (VelkaScene* scene : m_ScenesToUnload)
        DeleteScene(scene);
}

// ---------------------------------------------------------------- loading

AsyncOperation* RuntimeSceneManager::LoadSceneAsync(const VelkaStr& path, const VelkaStr& sharedAssetsPath, int buildIndex,
                                                    LoadingMode mode, bool mustCompleteNextFrame, VelkaScene*& outScene)
{
    ASSERT_SCENE_MANAGER_THREAD();
    VelkaScene* scene = VELKA_NEW(VelkaScene, kMemSceneManager)();
    // The first record gets 100, the next 101. A stale handle therefore finds nothing rather than
    // a newer scene.
    scene->handle = m_NextSceneHandle++;
    scene->path = path;
    scene->sharedAssetsPath = sharedAssetsPath;
    scene->buildIndex = buildIndex;
    // Listed before the load is queued, so lookups by path or handle also find scenes whose loaded
    // flag is still false.
    m_Scenes.push_back(scene);
    outScene = scene;
    return LoadSceneAsyncInto(*scene, path, mode, mustCompleteNextFrame);
}

AsyncOperation* RuntimeSceneManager::LoadSceneAsyncInto(VelkaScene& scene, const VelkaStr& path, LoadingMode mode,
                                                        bool mustCompleteNextFrame)
{
    ASSERT_SCENE_MANAGER_THREAD();
    // Set before queuing, because the loading thread may read the path from then on. After
    // LoadSceneAsync this stores the same value again; it matters when a caller passes an existing
    // record.
    scene.path = path;
    // Operations delete themselves with their last reference (plain delete).
    LoadSceneOperation* operation = new LoadSceneOperation(scene, mode, mustCompleteNextFrame);
    PreloadManager& preload = GetPreloadManager();
    preload.AddToQueue(operation);
    // Behind the load, the unused-asset pass can see what the new scene refers to and keep assets
    // that it shares with the old one.
    if (mode == kSceneLoadSingle)
    {
        UnloadUnusedAssetsOperation* unload = new UnloadUnusedAssetsOperation(true);
        preload.AddToQueue(unload);
        // Nobody gets this operation back, so the creation reference is dropped and the queue's
        // own keeps it alive. The load's reference goes to the caller instead.
        unload->Release();
    }
    return operation;
}

VelkaScene* RuntimeSceneManager::LoadScene(const VelkaStr& path, const VelkaStr& sharedAssetsPath, int buildIndex, LoadingMode mode)
{
    ASSERT_SCENE_MANAGER_THREAD();
    VelkaScene* scene = nullptr;
    AsyncOperation* operation = LoadSceneAsync(path, sharedAssetsPath, buildIndex, mode, true, scene);
    // Copied now because the wait may delete the record. After it the scene pointer may dangle, so
    // only the handle is used.
    const int handle = scene->handle;
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    operation->Release();
    // Unloaded while it integrated: the record is gone.
    return GetScene(handle);
}

// ---------------------------------------------------------------- resolving

bool RuntimeSceneManager::IsSceneAvailableFromAssetBundle(const VelkaStr& name) const
{
    if (s_BundleScenePathLookup == nullptr)
        return false;
    // A bundle's answer counts only if the persistent manager also knows the path. Otherwise the
    // name is treated as not found in a bundle and the build settings are tried.
    const VelkaStr path = s_BundleScenePathLookup(name);
    PersistentManager* persistent = GetPersistentManagerPtr();
    return !path.empty() && persistent != nullptr && persistent->IsPathRegistered(path.c_str());
}

bool RuntimeSceneManager::GetSceneAndSharedAssetPath(const VelkaStr& name, int buildIndex, VelkaStr& path, VelkaStr& sharedAssetsPath,
                                                     int& outBuildIndex)
{
    ASSERT_SCENE_MANAGER_THREAD();
    // Cleared first, so a failed call leaves empty paths and index -1 instead of the caller's old
    // values.
    path.clear();
    sharedAssetsPath.clear();
    outBuildIndex = -1;
    BuildSettings* build = GetBuildSettingsPtr();
    int index = buildIndex;
    VelkaStr levelPath;
    // An explicit index skips the bundles, and the name then serves only the error text.
    if (buildIndex != -1)
    {
        if (build != nullptr)
            levelPath = build->GetLevelPathName(buildIndex);
    }
    else
    {
        // A scene in a loaded bundle wins over one of the same name in the build settings.
        if (IsSceneAvailableFromAssetBundle(name))
        {
            path = s_BundleScenePathLookup(name);
            sharedAssetsPath = path + ".sharedAssets";
            // outBuildIndex stays -1 on this route. That negative index later makes SetLoadedLevel
            // take the name kept here; resolving another bundle scene before then replaces it.
            m_PendingBundleSceneName = name;
            return true;
        }
        index = build != nullptr ? build->GetSceneIndex(name) : -1;
        if (build != nullptr)
            levelPath = build->GetLevelPathName(index);
    }
    // The one failure test for both routes. The path also stays empty when there are no build
    // settings at all.
    if (levelPath.empty())
    {
        VELKA_ERROR_FORMAT_RETURN(false,
                                  "Scene '%s' (%d) couldn't be loaded because it has not been added to the build settings or the "
                                  "asset bundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build "
                                  "Settings...",
                                  name.c_str(), index);
    }
    path = levelPath;
    outBuildIndex = index;
    // The file name follows from the index: build index 3 gives sharedassets3.assets.
    sharedAssetsPath = FormatTempString("sharedassets%d.assets", index).c_str();
    return true;
}

// The first match in request order wins, so of two loads of one path the older is returned.
// Records waiting for their unload are not searched.
VelkaScene* RuntimeSceneManager::FindSceneByPath(const VelkaStr& path) const
{
    for (VelkaScene* scene : m_Scenes)
        if (scene->path == path)
            return scene;
    return nullptr;
}

VelkaScene* RuntimeSceneManager::GetScene(int handle) const
{
    for (VelkaScene* scene : m_Scenes)
        if (scene->handle == handle)
            return scene;
    return nullptr;
}

// ---------------------------------------------------------------- unloading

void RuntimeSceneManager::DestroyRoots(VelkaScene& scene)
{
    // Emptying the list first keeps this loop's array stable if code run by the destruction
    // touches the scene's roots.
    ObjectArray<int> roots;
    roots.swap(scene.roots);
    for (int instanceID : roots)
    {
        if (instanceID == 0)
            continue;
        // Looked up one at a time, since destroying an earlier root can take this object with it.
        // The ID then gives null where a stored pointer would dangle.
        Object* object = InstanceIDToObjectUnchecked(instanceID);
        if (object == nullptr)
            continue;
        // Destroying a root component alone would leave its game object behind, so the owner is
        // destroyed instead. A component without an owner is destroyed itself.
        if (object->IsDerivedFrom(CLASS_ID(Component)))
        {
            Velka::GameObject* gameObject = static_cast<Velka::Component*>(object)->GetGameObjectPtr();
            if (gameObject != nullptr)
                object = gameObject;
        }
        DestroyObjectHighLevel(object);
    }
}

// The memory label has to match the one used for the allocation in LoadSceneAsync.
void RuntimeSceneManager::DeleteScene(VelkaScene* scene) { VELKA_DELETE(scene, kMemSceneManager); }

bool RuntimeSceneManager::IsMarkedForUnload(const VelkaScene* scene) const
{
    return std::find(m_ScenesToUnload.begin(), m_ScenesToUnload.end(), scene) != m_ScenesToUnload.end();
}

bool RuntimeSceneManager::UnloadSceneWithoutRemove(VelkaScene& scene, bool destroyGameObjects)
{
    ASSERT_SCENE_MANAGER_THREAD();
    // A record that is not loaded counts as success, with no callbacks and nothing destroyed.
    if (!scene.loaded)
        return true;
    // These callbacks still find the scene's objects alive; the second set runs after the roots
    // are destroyed. The record stays and its loaded flag remains true, so the callers here delete
    // it straight afterwards.
    GlobalCallbacks::Get().beforeUnloadScene.Invoke(scene.handle);
    if (destroyGameObjects)
        DestroyRoots(scene);
    s_SceneUnloadedCallbacks.Invoke(scene.handle);
    return true;
}

bool RuntimeSceneManager::UnloadScene(VelkaScene* scene)
{
    ASSERT_SCENE_MANAGER_THREAD();
    // Compares pointer values only, so a null or stale pointer is refused without being read. A
    // record already waiting for its unload is refused too.
    auto found = std::find(m_Scenes.begin(), m_Scenes.end(), scene);
    if (scene == nullptr || found == m_Scenes.end())
        return false;
    // Refused by its place in the list, whether or not it has finished loading.
    if (found == m_Scenes.begin())
    {
        VELKA_LOG_RETURN(
            Format("Unloading the first loaded scene %s (index %d), is currently not supported", scene->path.c_str(), scene->buildIndex)
                .c_str(),
            kWarning, false);
    }
    m_Scenes.erase(found);
    if (!scene->loaded)
    {
        // Its load operation still writes the roots and the loaded flag: the
        // record goes once the operation has integrated it.
        m_ScenesToUnload.push_back(scene);
        return true;
    }
    // The record is already off the list, so during the callbacks GetScene gives null for the
    // handle they receive.
    UnloadSceneWithoutRemove(*scene, true);
    DeleteScene(scene);
    return true;
}

void RuntimeSceneManager::UnloadAllScenesWithoutDestroyingGameObjects()
{
    ASSERT_SCENE_MANAGER_THREAD();
    ObjectArray<VelkaScene*> kept;
    // Callbacks may look at the list: take it over before running them.
    ObjectArray<VelkaScene*> scenes;
    scenes.swap(m_Scenes);
    for (VelkaScene* scene : scenes)
    {
        if (!scene->loaded)
        {
            kept.push_back(scene);
            continue;
        }
        // The same callbacks as in UnloadSceneWithoutRemove, but with no root destroyed between
        // them: the game objects outlive the record.
        GlobalCallbacks::Get().beforeUnloadScene.Invoke(scene->handle);
        s_SceneUnloadedCallbacks.Invoke(scene->handle);
        DeleteScene(scene);
    }
    // Loads requested by the callbacks come after the kept records.
    kept.insert(kept.end(), m_Scenes.begin(), m_Scenes.end());
    // With A and C loaded, B still queued and D requested by a callback, the list ends as B, D.
    m_Scenes.swap(kept);
}

// ---------------------------------------------------------------- integration

void RuntimeSceneManager::BeginIntegrateMainThread(VelkaScene& scene)
{
    ASSERT_SCENE_MANAGER_THREAD();
    // Used as a stack: if one integration starts inside another, EndIntegrateMainThread closes the
    // innermost first.
    m_IntegratingScenes.push_back(&scene);
}

void RuntimeSceneManager::EndIntegrateMainThread()
{
    ASSERT_SCENE_MANAGER_THREAD();
    if (m_IntegratingScenes.empty())
        VELKA_ERROR_RETURN_VOID("EndIntegrateMainThread without a scene being integrated");
    VelkaScene* scene = m_IntegratingScenes.back();
    m_IntegratingScenes.pop_back();
    // Set even for a record marked for unload, because UnloadSceneWithoutRemove does nothing while
    // the flag is false.
    scene->loaded = true;
    if (!IsMarkedForUnload(scene))
        return;
    // The operation is done with the record: finish the unload asked for
    // while it was loading.
    m_ScenesToUnload.erase(std::find(m_ScenesToUnload.begin(), m_ScenesToUnload.end(), scene));
    UnloadSceneWithoutRemove(*scene, true);
    DeleteScene(scene);
}

// ---------------------------------------------------------------- don't destroy on load

void RuntimeSceneManager::DontDestroyOnLoad(Object* object)
{
    ASSERT_SCENE_MANAGER_THREAD();
    // Stored by ID, so an object destroyed later can be recognised. Null becomes 0 and is dropped
    // at the next collection; repeated entries are harmless because the result is a set.
    m_DontDestroyOnLoad.push_back(object != nullptr ? object->GetInstanceID() : 0);
}

void RuntimeSceneManager::CollectDontDestroyOnLoadObjects(InstanceIDSet& objects)
{
    ASSERT_SCENE_MANAGER_THREAD();
    objects.clear();
    for (size_t i = 0; i < m_DontDestroyOnLoad.size();)
    {
        const int instanceID = m_DontDestroyOnLoad[i];
        if (instanceID == 0 || !IsObjectLoadable(instanceID))
        {
            // The last entry fills the gap and i stays put, so the moved entry is tested next.
            // With 0, 5, 7 the list becomes 7, 5; order is not kept.
            m_DontDestroyOnLoad[i] = m_DontDestroyOnLoad.back();
            m_DontDestroyOnLoad.pop_back();
            continue;
        }
        CollectStrongReferences(InstanceIDToObjectUnchecked(instanceID), objects);
        ++i;
    }
}

void RuntimeSceneManager::ResetLoadedScene(int buildIndex)
{
    ASSERT_SCENE_MANAGER_THREAD();
    ObjectArray<int>().swap(m_DontDestroyOnLoad);
    m_LoadedLevelIndex = buildIndex;
    // False even for a negative index, unlike in SetLoadedLevel, so GetLoadedLevelName then gives
    // an empty name.
    m_LoadedLevelIsFromBundle = false;
    m_LoadedLevelName.clear();
    m_PendingBundleSceneName.clear();
}

void RuntimeSceneManager::SetLoadedLevel(int buildIndex)
{
    ASSERT_SCENE_MANAGER_THREAD();
    m_LoadedLevelIndex = buildIndex;
    // Index 2 means a build-settings scene whose name is looked up on demand; -1 means a bundle
    // scene, which takes over the pending name.
    m_LoadedLevelIsFromBundle = buildIndex < 0;
    if (m_LoadedLevelIsFromBundle)
    {
        m_LoadedLevelName = m_PendingBundleSceneName;
        m_PendingBundleSceneName.clear();
    }
}

VelkaStr RuntimeSceneManager::GetLoadedLevelName() const
{
    if (m_LoadedLevelIndex >= 0)
    {
        BuildSettings* build = GetBuildSettingsPtr();
        return build != nullptr ? build->GetSceneName(m_LoadedLevelIndex) : VelkaStr();
    }
    return m_LoadedLevelIsFromBundle ? m_LoadedLevelName : VelkaStr();
}

// ---------------------------------------------------------------- globals

RuntimeSceneManager& GetSceneManager()
{
    // Creation takes no lock and so relies on main-thread use.
    if (s_SceneManager == nullptr)
        s_SceneManager = VELKA_NEW(RuntimeSceneManager, kMemSceneManager)();
    return *s_SceneManager;
}

void DestroySceneManager()
{
    if (s_SceneManager == nullptr)
        return;
    // The pointer is cleared only after the delete, so a GetSceneManager call from the destructor
    // gets the dying manager, not a second one. A call after shutdown would create a new manager.
    VELKA_DELETE(s_SceneManager, kMemSceneManager);
    s_SceneManager = nullptr;
}

CallbackArray1<const int>& GetSceneUnloadedCallbacks() { return s_SceneUnloadedCallbacks; }

void SetAssetBundleScenePathLookupForTests(AssetBundleScenePathLookup lookup)
{
    s_BundleScenePathLookup = lookup != nullptr ? lookup : &GetAssetBundleScenePath;
}

#undef ASSERT_SCENE_MANAGER_THREAD
