/*
 * Keeps two lookup tables, a name vector sorted by strcmp and a scene map, and uses them to answer
 * scene path queries and to extend preload lists across bundle dependencies. Registration first
 * adds the archive redirects, then fills both tables under one mutex; unregistration takes out
 * entries that still point to the bundle. Preload collection looks up asset IDs in the named
 * bundles, follows the dependencies of the bundle that was found, then filters and sorts the
 * result through the persistent manager. Messages gathered under the mutex are logged after its
 * release. The manager itself sits behind an atomic pointer that is null before creation and after
 * cleanup.
 */
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManager.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Files/Loading/AssetBundles/CachedAssetBundleLock.h"
#include "Runtime/Files/Loading/AssetBundles/WebStream.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
// Compared with the persistent manager's class ID, both to filter for scripts and to sort them to
// the front.
constexpr int kMonoScriptClassID = 115;

// Sort record for one preload ID. An ID the persistent manager cannot resolve keeps file index 0
// and local ID 0.
struct PreloadRecord
{
    int instanceID;
    SInt32 fileIndex;
    SInt64 localID;
    // -1 for scripts and 0 for the rest, so an ascending sort puts scripts first.
    int scriptKey;
};

// Compares an entry with a plain C string so that lower_bound needs no temporary pair. Insertion
// and lookups must share this order, or the binary search misses entries.
bool NameLess(const std::pair<VelkaStr, AssetBundle*>& entry, const char* name) { return std::strcmp(entry.first.c_str(), name) < 0; }

// Published with release and read with acquire, so a thread that sees the pointer also sees the
// constructed manager.
std::atomic<AssetBundleManager*> s_Manager{nullptr};

// The errors of clipped preload ranges, logged once the lock is released.
void LogMessages(const std::vector<VelkaStr>& messages)
{
    for (const VelkaStr& message : messages)
        ErrorString(message.c_str());
}

void InitializeManager(void*) { GetAssetBundleManager(); }

void DestroyManager(void*) { CleanupAssetBundleManager(); }

InitAndCleanupRegistration s_ManagerRegistration(ProcessStatic::AssetBundleManager, InitializeManager, DestroyManager);

} // namespace

void AssetBundleManager::RegisterAssetBundle(AssetBundle& bundle)
{
    // The redirects and scene names come from the bundle itself, which only
    // the main thread changes: worked out before the lock.
    std::vector<VelkaStr> files;
    // The source decides where the files really lie: a web stream records a written path per file,
    // a cache entry keeps its files in one folder under their own names.
    AssetBundle::Source source = bundle.GetFileNames(files);
    if ((source == AssetBundle::Source::kWebStream || source == AssetBundle::Source::kCacheLock) && !files.empty())
    {
        // The first file's name determines the archive folder, and the files of the bundle share
        // that prefix.
        const VelkaStr prefix = GetArchivePathPrefix(files[0]);
        if (source == AssetBundle::Source::kWebStream)
        {
            for (const WebStreamFileEntry& entry : bundle.GetWebStream()->GetHandler()->GetFileTable())
                GetArchiveRedirect()->AddRedirect((prefix + entry.name).c_str(), entry.writtenPath.c_str());
        }
        else
        {
            const VelkaStr& folder = bundle.GetCachedLock()->GetFolder();
            for (const VelkaStr& name : files)
                GetArchiveRedirect()->AddRedirect((prefix + name).c_str(), AppendPathName(folder, name).c_str());
        }
    }
    const std::vector<VelkaStr> scenes = bundle.GetSceneNames();

    std::vector<VelkaStr> refused;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!bundle.m_AssetBundleName.empty())
        {
            const char* name = bundle.m_AssetBundleName.c_str();
            // lower_bound gives either the equal name or the insertion point. With "a" and "c"
            // stored, "b" lands before "c", which keeps the vector sorted.
            auto it = std::lower_bound(m_AssetBundleNameToBundle.begin(), m_AssetBundleNameToBundle.end(), name, NameLess);
            if (it != m_AssetBundleNameToBundle.end() && std::strcmp(it->first.c_str(), name) == 0)
                it->second = &bundle;
            else
                m_AssetBundleNameToBundle.insert(it, {bundle.m_AssetBundleName, &bundle});
        }
        // emplace leaves an existing entry untouched, so the earlier bundle keeps the scene and
        // the name is noted for the warning.
        for (const VelkaStr& scene : scenes)
            if (!m_SceneNameToBundle.emplace(scene, &bundle).second)
                refused.push_back(scene);
    }
    // Logged here because the mutex is a leaf and the log must not be entered under it.
    for (const VelkaStr& scene : refused)
        WarningString(Format("Level '%s' is already registered with another AssetBundle", scene.c_str()).c_str());
}

void AssetBundleManager::UnregisterAssetBundle(AssetBundle& bundle)
{
    const std::vector<VelkaStr> scenes = bundle.GetSceneNames();
    Mutex::AutoLock lock(m_Mutex);
    if (!bundle.m_AssetBundleName.empty())
    {
        const char* name = bundle.m_AssetBundleName.c_str();
        auto it = std::lower_bound(m_AssetBundleNameToBundle.begin(), m_AssetBundleNameToBundle.end(), name, NameLess);
        // A newer bundle of the same name keeps its entry.
        if (it != m_AssetBundleNameToBundle.end() && std::strcmp(it->first.c_str(), name) == 0 && it->second == &bundle)
            m_AssetBundleNameToBundle.erase(it);
    }
    for (const VelkaStr& scene : scenes)
    {
        auto it = m_SceneNameToBundle.find(scene);
        // A scene refused at registration is still among this bundle's names, but its entry points
        // to another bundle and must stay.
        if (it != m_SceneNameToBundle.end() && it->second == &bundle)
            m_SceneNameToBundle.erase(it);
    }
}

// Copies the first file name out under the lock and builds the path afterwards, so the bundle
// pointer is not used once the mutex is released.
VelkaStr AssetBundleManager::GetAssetBundleScenePath(const VelkaStr& sceneName)
{
    VelkaStr firstFile;
    {
        Mutex::AutoLock lock(m_Mutex);
        auto it = m_SceneNameToBundle.find(sceneName);
        if (it == m_SceneNameToBundle.end())
            return VelkaStr();
        AssetBundle& bundle = *it->second;
        ArchiveStorageReader* reader = bundle.GetArchiveReader();
        const AssetBundle::Source source = bundle.GetSource();
        // An archive's file list is used only once its directory is complete; until then the scene
        // counts as not found.
        if (source == AssetBundle::Source::kArchive && !reader->IsDirectoryComplete())
            return VelkaStr();
        std::vector<VelkaStr> files;
        bundle.GetFileNames(files);
        if (source == AssetBundle::Source::kArchive && files.empty())
            return VelkaStr();
        if (!files.empty())
            firstFile = files[0];
    }
    // For scene "Level1" the path ends in "BuildPlayer-Level1".
    return AppendPathName(GetArchivePathPrefix(firstFile), "BuildPlayer-" + std::string(sceneName.c_str()));
}

// The caller must hold m_Mutex. Names are tried in the given order and the first bundle holding
// the asset ends the search; names with no registered bundle are skipped.
bool AssetBundleManager::FindAssetInDependenciesLocked(int instanceID, const std::vector<VelkaStr>& dependencyNames,
                                                       InstanceIDList& entries, std::vector<VelkaStr>* dependenciesOfFound,
                                                       AssetBundle** found, std::vector<VelkaStr>& messages)
{
    for (const VelkaStr& name : dependencyNames)
    {
        auto it = std::lower_bound(m_AssetBundleNameToBundle.begin(), m_AssetBundleNameToBundle.end(), name.c_str(), NameLess);
        if (it == m_AssetBundleNameToBundle.end() || std::strcmp(it->first.c_str(), name.c_str()) != 0)
            continue;
        if (it->second->CollectPreloadEntriesForAsset(instanceID, entries, &messages))
        {
            // Copied rather than referenced, because the caller goes on using the names after
            // releasing the lock, when the bundle may be gone.
            if (dependenciesOfFound != nullptr)
                *dependenciesOfFound = it->second->m_Dependencies;
            if (found != nullptr)
                *found = it->second;
            return true;
        }
    }
    return false;
}

AssetBundle* AssetBundleManager::FindAssetInDependencies(int instanceID, const std::vector<VelkaStr>& dependencyNames,
                                                         InstanceIDList& entries)
{
    AssetBundle* found = nullptr;
    std::vector<VelkaStr> messages;
    {
        Mutex::AutoLock lock(m_Mutex);
        FindAssetInDependenciesLocked(instanceID, dependencyNames, entries, nullptr, &found, messages);
    }
    LogMessages(messages);
    return found;
}

// Example: for ID 1 and dependency "b", suppose b lists entries 1 and 5 and depends on "c". The
// next work item holds IDs 1 and 5 with dependency c; 1 is already visited, 5 is looked up in c,
// and the set ends as 1 and 5.
void AssetBundleManager::CollectDependenciesRecursive(const std::vector<VelkaStr>& dependencyNames, const InstanceIDList& ids,
                                                      std::set<int>& visited)
{
    // A work list instead of recursion: chains as long as the bundles make
    // them must not exhaust the loading thread's stack. Which IDs end up in
    // the set does not depend on the order they are expanded in.
    struct Work
    {
        std::vector<VelkaStr> dependencies;
        InstanceIDList ids;
    };
    std::vector<Work> work;
    work.push_back({dependencyNames, ids});
    while (!work.empty())
    {
        // Moved out before the pop, since pushes inside the loop may reallocate the vector and
        // would invalidate a reference.
        Work item = std::move(work.back());
        work.pop_back();
        for (int id : item.ids)
        {
            // The ID is recorded before its lookup, so it stays in the result even when no
            // dependency holds it, and circular dependencies come to an end.
            if (!visited.insert(id).second)
                continue;
            Work next;
            bool found;
            std::vector<VelkaStr> messages;
            {
                // Locked per ID, so other threads can use the tables between lookups and logging
                // happens outside the lock.
                Mutex::AutoLock lock(m_Mutex);
                found = FindAssetInDependenciesLocked(id, item.dependencies, next.ids, &next.dependencies, nullptr, messages);
            }
            LogMessages(messages);
            if (found)
                work.push_back(std::move(next));
        }
    }
}

void AssetBundleManager::CollectPreloadDataDependencies(const std::vector<VelkaStr>& dependencyNames, InstanceIDList& list,
                                                        bool scriptsOnly)
{
    if (list.empty())
        return;
    PersistentManager* persistent = GetPersistentManagerPtr();
    // Without a persistent manager the class is -1, which matches no script, so a scripts-only
    // request then yields an empty list.
    auto classOf = [&](int id) { return persistent != nullptr ? persistent->GetSerializedClassID(id) : -1; };

    std::vector<int> ids;
    if (dependencyNames.empty())
    {
        for (int id : list)
            if (!scriptsOnly || classOf(id) == kMonoScriptClassID)
                ids.push_back(id);
    }
    else
    {
        // The set drops duplicates: 7, 7, 3 becomes 3, 7 here, whereas the branch above keeps
        // three entries.
        std::set<int> visited;
        CollectDependenciesRecursive(dependencyNames, list, visited);
        for (int id : visited)
            if (!scriptsOnly || classOf(id) == kMonoScriptClassID)
                ids.push_back(id);
    }

    std::vector<PreloadRecord> records;
    records.reserve(ids.size());
    for (int id : ids)
    {
        PreloadRecord record{id, 0, 0, classOf(id) == kMonoScriptClassID ? -1 : 0};
        SerializedObjectIdentifier identifier;
        if (persistent != nullptr && persistent->InstanceIDToSerializedObjectIdentifier(id, identifier))
        {
            record.fileIndex = identifier.serializedFileIndex;
            record.localID = identifier.localIdentifierInFile;
        }
        records.push_back(record);
    }
    // Example: ID 10 in file 2, script 11 in file 3 and ID 12 in file 1 come out as 11, 12, 10.
    // Being stable, the sort keeps records with equal keys in their collected order.
    std::stable_sort(records.begin(), records.end(), [](const PreloadRecord& a, const PreloadRecord& b) {
        if (a.scriptKey != b.scriptKey)
            return a.scriptKey < b.scriptKey;
        if (a.fileIndex != b.fileIndex)
            return a.fileIndex < b.fileIndex;
        return a.localID < b.localID;
    });
    list.clear();
    for (const PreloadRecord& record : records)
        list.push_back(record.instanceID);
}

// The lock ends on return, so the caller must know that the bundle stays registered while using
// the pointer.
AssetBundle* AssetBundleManager::FindAssetBundleByName(const VelkaStr& name)
{
    Mutex::AutoLock lock(m_Mutex);
    auto it = std::lower_bound(m_AssetBundleNameToBundle.begin(), m_AssetBundleNameToBundle.end(), name.c_str(), NameLess);
    if (it == m_AssetBundleNameToBundle.end() || std::strcmp(it->first.c_str(), name.c_str()) != 0)
        return nullptr;
    return it->second;
}

AssetBundle* AssetBundleManager::FindAssetBundleByScene(const VelkaStr& sceneName)
{
    Mutex::AutoLock lock(m_Mutex);
    auto it = m_SceneNameToBundle.find(sceneName);
    return it == m_SceneNameToBundle.end() ? nullptr : it->second;
}

// Bundles with an empty name are not counted, as registration gives them no name entry.
size_t AssetBundleManager::GetNamedBundleCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_AssetBundleNameToBundle.size();
}

size_t AssetBundleManager::GetSceneCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_SceneNameToBundle.size();
}

AssetBundleManager& GetAssetBundleManager()
{
    AssetBundleManager* manager = s_Manager.load(std::memory_order_acquire);
    if (manager != nullptr)
        return *manager;
    static Mutex creation;
    Mutex::AutoLock lock(creation);
    // Read again under the lock, because another thread may have created the manager between the
    // first check and the lock.
    manager = s_Manager.load(std::memory_order_acquire);
    if (manager == nullptr)
    {
        manager = VELKA_NEW(AssetBundleManager, kMemManager)();
        s_Manager.store(manager, std::memory_order_release);
    }
    return *manager;
}

AssetBundleManager* GetAssetBundleManagerPtr() { return s_Manager.load(std::memory_order_acquire); }

// The exchange hands the pointer to a single caller. References obtained earlier dangle
// afterwards, and a later GetAssetBundleManager would create a new, empty manager.
void CleanupAssetBundleManager()
{
    AssetBundleManager* manager = s_Manager.exchange(nullptr);
    VELKA_DELETE(manager, kMemManager);
}

VelkaStr GetAssetBundleScenePath(const VelkaStr& sceneName) { return GetAssetBundleManager().GetAssetBundleScenePath(sceneName); }

void CollectBundlePreloadDependencies(const std::vector<VelkaStr>& bundleNames, ObjectArray<int>& preloadList)
{
    // Without a manager no bundle is loaded, so none has objects to add.
    if (AssetBundleManager* manager = GetAssetBundleManagerPtr())
        manager->CollectPreloadDataDependencies(bundleNames, preloadList, false);
}
