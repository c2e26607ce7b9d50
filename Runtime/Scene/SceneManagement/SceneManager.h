#pragma once
// The scene manager: one record per scene asked to load, in request order,
// with handles from 100 that are never reused; resolving a scene name or
// build index to its files; loads through the preload manager; unloading by
// destroying a scene's roots; the don't-destroy-on-load list; and the
// loaded-level fields that scripts read.
// Threading: main thread only (asserted in debug builds). The loading
// thread reads a record's paths while its operation is queued.
// Ownership: the manager owns its records. A record whose load operation is
// queued or being performed is never deleted under it: unloading such a
// record marks it, and the manager destroys its roots and deletes it right
// after its integration (GetScene no longer finds it meanwhile).
// Errors: an unknown scene logs one error and creates no record; refusals
// log a warning and change nothing.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Scene/VelkaScene.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/Misc/CallbackArray.h"
#include "Runtime/Serialize/Transfer/RemapPPtrTransfer.h"

class AsyncOperation;

class RuntimeSceneManager : public SceneManager
{
public:
    static constexpr int kFirstSceneHandle = 100;

    RuntimeSceneManager();
    ~RuntimeSceneManager() override;
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    // Makes a record and queues its load; outScene points at the record. The
    // caller owns the one reference of the returned operation.
    AsyncOperation* LoadSceneAsync(const VelkaStr& path, const VelkaStr& sharedAssetsPath, int buildIndex, LoadingMode mode,
                                   bool mustCompleteNextFrame, VelkaScene*& outScene);
    // A single-mode load queues the unloading of unused assets behind it.
    AsyncOperation* LoadSceneAsyncInto(VelkaScene& scene, const VelkaStr& path, LoadingMode mode, bool mustCompleteNextFrame);
    // Loads and waits for every queued operation. The record is null when the
    // scene was unloaded during its own integration.
    VelkaScene* LoadScene(const VelkaStr& path, const VelkaStr& sharedAssetsPath, int buildIndex, LoadingMode mode);

    // buildIndex -1 resolves by name. False (logged) when nothing matches.
    bool GetSceneAndSharedAssetPath(const VelkaStr& name, int buildIndex, VelkaStr& path, VelkaStr& sharedAssetsPath, int& outBuildIndex);
    bool IsSceneAvailableFromAssetBundle(const VelkaStr& name) const;

    VelkaScene* FindSceneByPath(const VelkaStr& path) const;
    VelkaScene* GetScene(int handle) const override;
    int GetSceneCount() const override { return int(m_Scenes.size()); }
    VelkaScene* GetSceneAt(int index) const override { return m_Scenes[size_t(index)]; }

    bool UnloadScene(VelkaScene* scene);
    bool UnloadSceneWithoutRemove(VelkaScene& scene, bool destroyGameObjects);
    // Records not loaded yet (queued loads, the scene being integrated) stay.
    void UnloadAllScenesWithoutDestroyingGameObjects();

    void BeginIntegrateMainThread(VelkaScene& scene) override;
    void EndIntegrateMainThread() override;

    void DontDestroyOnLoad(Object* object);
    // Clears the set, prunes entries whose objects are gone, and adds every
    // kept object with its strong references.
    void CollectDontDestroyOnLoadObjects(InstanceIDSet& objects);
    const ObjectArray<int>& GetDontDestroyOnLoadList() const { return m_DontDestroyOnLoad; }
    void ResetLoadedScene(int buildIndex);
    // After a single load: the scene's build index; a negative one (an
    // asset-bundle scene) takes the name it was requested under.
    void SetLoadedLevel(int buildIndex);

    // Script-visible level fields.
    int GetLoadedLevelIndex() const { return m_LoadedLevelIndex; }
    VelkaStr GetLoadedLevelName() const;
    bool IsLoadedLevelFromBundle() const { return m_LoadedLevelIsFromBundle; }
    const VelkaStr& GetPendingBundleSceneName() const { return m_PendingBundleSceneName; }

private:
    void DestroyRoots(VelkaScene& scene);
    void DeleteScene(VelkaScene* scene);
    bool IsMarkedForUnload(const VelkaScene* scene) const;

    ObjectArray<VelkaScene*> m_Scenes;
    int m_NextSceneHandle = kFirstSceneHandle;
    ObjectArray<VelkaScene*> m_IntegratingScenes;
    // Unloaded while their load was queued or integrating: deleted after it.
    ObjectArray<VelkaScene*> m_ScenesToUnload;
    ObjectArray<int> m_DontDestroyOnLoad;
    int m_LoadedLevelIndex = -1;
    bool m_LoadedLevelIsFromBundle = false;
    VelkaStr m_LoadedLevelName;
    VelkaStr m_PendingBundleSceneName;
};

// Made on first use (and by the start-up table); freed at shutdown.
RuntimeSceneManager& GetSceneManager();
void DestroySceneManager();

// Run with the handle of each scene that is unloaded (its objects destroyed
// or kept).
CallbackArray1<const int>& GetSceneUnloadedCallbacks();

// The asset-bundle registry's scene path of a scene name, empty when no
// loaded bundle has it: GetAssetBundleScenePath unless a test sets another
// (null puts it back).
using AssetBundleScenePathLookup = VelkaStr (*)(const VelkaStr& sceneName);
void SetAssetBundleScenePathLookupForTests(AssetBundleScenePathLookup lookup);
