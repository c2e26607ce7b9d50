#pragma once
// The registry of loaded asset bundles: bundles by their bundle name, the
// streamed-scene bundle of each scene name, the "archive:/" redirects of
// bundles that came from a stream or the cache, and the completion and
// ordering of preload lists with the objects of dependency bundles.
// Threading: any thread. One mutex guards both tables and is held by every
// operation here, readers included; it is a leaf: nothing is called under
// it but reads of registered bundles' own data (never the persistent
// manager, the file system or the log).
// Ownership: the tables do not own their bundles; a bundle is in them from
// its registration until UnloadAssetBundle.
// Errors: a scene name that another bundle registered keeps its first bundle
// and logs "Level '%s' is already registered with another AssetBundle".
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

class AssetBundle;

class AssetBundleManager
{
public:
    using InstanceIDList = ObjectArray<int>;

    AssetBundleManager() = default;
    AssetBundleManager(const AssetBundleManager&) = delete;
    AssetBundleManager& operator=(const AssetBundleManager&) = delete;

    // Makes the bundle findable by name (replacing a bundle of that name
    // silently) and by its scenes, and its stream's or cache entry's files
    // reachable below "archive:/".
    void RegisterAssetBundle(AssetBundle& bundle);
    // Removes the name entry and the scene entries that point to this
    // bundle; another bundle registered under the same name later keeps its
    // entry. Redirects are removed by UnloadAssetBundle.
    void UnregisterAssetBundle(AssetBundle& bundle);

    // "archive:/<folder>/BuildPlayer-<scene>" of the bundle providing the
    // scene, or empty.
    VelkaStr GetAssetBundleScenePath(const VelkaStr& sceneName);

    // Completes the list with the preload entries of the assets that the
    // named dependency bundles hold (each ID expanded once), keeps only
    // scripts when scriptsOnly, and sorts it for loading: scripts first, then
    // by file index and local ID. Without names the list keeps duplicates.
    void CollectPreloadDataDependencies(const std::vector<VelkaStr>& dependencyNames, InstanceIDList& list, bool scriptsOnly);
    // The first loaded dependency bundle whose container names the object,
    // its preload entries appended to entries; null when none does. The
    // bundle is only valid while the caller knows it stays registered.
    AssetBundle* FindAssetInDependencies(int instanceID, const std::vector<VelkaStr>& dependencyNames, InstanceIDList& entries);

    // Lookups for tests and scripts.
    AssetBundle* FindAssetBundleByName(const VelkaStr& name);
    AssetBundle* FindAssetBundleByScene(const VelkaStr& sceneName);
    size_t GetNamedBundleCount();
    size_t GetSceneCount();

private:
    // Under m_Mutex: the dependencies of the bundle found for the ID, with
    // the entries appended; false when no dependency holds the object.
    bool FindAssetInDependenciesLocked(int instanceID, const std::vector<VelkaStr>& dependencyNames, InstanceIDList& entries,
                                       std::vector<VelkaStr>* dependenciesOfFound, AssetBundle** found, std::vector<VelkaStr>& messages);
    void CollectDependenciesRecursive(const std::vector<VelkaStr>& dependencyNames, const InstanceIDList& ids, std::set<int>& visited);

    Mutex m_Mutex;
    // Sorted by strcmp of the names.
    std::vector<std::pair<VelkaStr, AssetBundle*>> m_AssetBundleNameToBundle;
    std::map<VelkaStr, AssetBundle*> m_SceneNameToBundle;
};

// Made at start-up (or on first use) and destroyed at shutdown.
AssetBundleManager& GetAssetBundleManager();
AssetBundleManager* GetAssetBundleManagerPtr();
void CleanupAssetBundleManager();

// The lookup the scene manager uses for scenes that live in bundles:
// GetAssetBundleManager().GetAssetBundleScenePath (scene name), empty when
// no loaded bundle provides the scene. Any thread.
VelkaStr GetAssetBundleScenePath(const VelkaStr& sceneName);

// Scene loads call it (LoadingHooks::collectPreloadDataDependencies) for
// the bundles named by a shared-asset file's PreloadData (scripts not only).
void CollectBundlePreloadDependencies(const std::vector<VelkaStr>& bundleNames, ObjectArray<int>& preloadList);
