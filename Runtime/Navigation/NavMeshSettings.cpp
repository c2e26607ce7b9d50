/*
 * Ties baked navigation data to scenes: when a scene loads, its data becomes a surface in the
 * shared navigation world, and when the scene goes, that surface is taken out. A lone settings
 * object loads its own data on awake. An additive load brings a second one, which hands its data
 * to the active object and is then destroyed. The map from scene handle to surface id joins the
 * two ends, so that unloading finds what loading added. InitializeClass must run before a load, as
 * LoadSceneData does nothing without a world.
 */
#include "Runtime/Navigation/NavMeshSettings.h"

#include <set>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/VelkaScene.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(NavMeshObsolete)
IMPLEMENT_OBJECT_SERIALIZE(NavMeshObsolete)
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(NavMeshSettings, &NavMeshSettings::InitializeClass, nullptr, &NavMeshSettings::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(NavMeshSettings)

namespace
{
// Raised in the constructor and lowered in MainThreadCleanup, not in the destructor. AwakeFromLoad
// reads it to tell a lone settings object from one that arrives beside another.
int s_LiveCount = 0;

// The scene the single load made first in the scene manager's list.
int FirstSceneHandle()
{
    SceneManager* scenes = GetSceneManagerPtr();
    if (scenes == nullptr || scenes->GetSceneCount() == 0)
        return 0;
    const VelkaScene* first = scenes->GetSceneAt(0);
    return first != nullptr ? first->handle : 0;
}

NavMeshSettings* FindNavMeshSettingsIn(AwakeFromLoadQueue& queue)
{
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; ++bucket)
        for (const AwakeFromLoadQueue::Item& item : queue.GetItems(bucket))
        {
            // The class ID stored in the queue is checked first, so that objects of other classes
            // are not read in just to be rejected.
            if (item.instanceID == 0 || !Object::IsDerivedFromClassID(item.classID, CLASS_ID(NavMeshSettings)))
                continue;
            Object* object = Object::IDToPointer(item.instanceID);
            if (object == nullptr)
                object = ReadObjectFromPersistentManager(item.instanceID);
            if (auto* settings = dynamic_cast<NavMeshSettings*>(object))
                return settings;
        }
    return nullptr;
}
} // namespace

NavMeshSettings::NavMeshSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) { ++s_LiveCount; }

void NavMeshSettings::InitializeClass()
{
    CreateNavMeshWorld();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Once, however often start-up runs.
    callbacks.beforeUnloadScene.Unregister(&NavMeshSettings::OnSceneUnloaded);
    callbacks.beforeUnloadScene.Register(&NavMeshSettings::OnSceneUnloaded, "beforeUnloadScene");
}

void NavMeshSettings::CleanupClass()
{
    // The callback goes first, so that a scene unload is no longer routed here once the world is
    // being torn down.
    GlobalCallbacks::Get().beforeUnloadScene.Unregister(&NavMeshSettings::OnSceneUnloaded);
    DestroyNavMeshWorld();
}

int NavMeshSettings::GetLiveCount() { return s_LiveCount; }

void NavMeshSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // With another settings object alive the count is 2 or more, so a newcomer stops here and its
    // data waits for OnSceneObjectsLoaded to merge it under its own scene handle.
    if (s_LiveCount != 1)
        return;
    if (static_cast<NavMeshData*>(m_NavMeshData) != nullptr)
        LoadSceneData(FirstSceneHandle(), m_NavMeshData);
    else if (NavMeshWorld* world = GetNavMeshWorld())
        world->Reset();
}

void NavMeshSettings::MainThreadCleanup()
{
    UnloadAllSurfaces();
    --s_LiveCount;
    Super::MainThreadCleanup();
}

bool NavMeshSettings::ShouldWriteForBuild() const { return static_cast<NavMeshData*>(m_NavMeshData) != nullptr; }

void NavMeshSettings::LoadSceneData(int sceneHandle, PPtr<NavMeshData> data)
{
    if (m_SceneSurfaces.count(sceneHandle) != 0)
        return;
    NavMeshData* asset = data;
    NavMeshWorld* world = GetNavMeshWorld();
    if (asset == nullptr || world == nullptr)
        return;
    if (const int id = world->LoadAdditionalData(*asset))
        m_SceneSurfaces[sceneHandle] = id;
}

void NavMeshSettings::UnloadSceneData(int sceneHandle)
{
    const auto found = m_SceneSurfaces.find(sceneHandle);
    if (found == m_SceneSurfaces.end())
        return;
    // The entry is erased even when the world is already gone, since its surfaces went with it.
    if (NavMeshWorld* world = GetNavMeshWorld())
        world->UnloadSurface(found->second);
    m_SceneSurfaces.erase(found);
}

void NavMeshSettings::UnloadAllSurfaces()
{
    if (NavMeshWorld* world = GetNavMeshWorld())
        for (const auto& [handle, id] : m_SceneSurfaces)
            world->UnloadSurface(id);
    m_SceneSurfaces.clear();
    m_NavMeshData = PPtr<NavMeshData>();
}

void NavMeshSettings::MergeFromLoadedScene(int sceneHandle, NavMeshSettings& other)
{
    if (static_cast<NavMeshData*>(other.m_NavMeshData) == nullptr)
        return;
    LoadSceneData(sceneHandle, other.m_NavMeshData);
    other.m_NavMeshData = PPtr<NavMeshData>();
}

void NavMeshSettings::OnSceneObjectsLoaded(const int sceneHandle, AwakeFromLoadQueue& queue, SceneLoadingMode mode)
{
    if (mode != kSceneLoadAdditive)
        return;
    NavMeshSettings* loaded = FindNavMeshSettingsIn(queue);
    if (loaded == nullptr)
        return;
    NavMeshSettings* active = GetNavMeshSettingsPtr();
    if (active == nullptr || active == loaded)
        return;
    // The merge comes first, while the loaded object still holds the data reference; afterwards
    // the surface belongs to the active object's map.
    active->MergeFromLoadedScene(sceneHandle, *loaded);
    DestroyObjectHighLevel(loaded);
}

void NavMeshSettings::OnSceneUnloaded(int sceneHandle)
{
    if (NavMeshSettings* active = GetNavMeshSettingsPtr())
        active->UnloadSceneData(sceneHandle);
}

void NavMeshSettings::LogObsoleteFormat() { ErrorString("NavMesh asset format has changed. Please rebake the NavMesh data."); }

NavMeshSettings* GetNavMeshSettingsPtr()
{
    return dynamic_cast<NavMeshSettings*>(GetManagerPtrFromContext(ManagerContext::kNavMeshSettings));
}

void CollectLoadedNavMeshSources(std::vector<int>& instanceIDs)
{
    instanceIDs.clear();
    NavMeshWorld* world = GetNavMeshWorld();
    if (world == nullptr)
        return;
    // The set drops repeats when one asset backs several surfaces and gives the ascending order:
    // sources 7, 3, 7 come out as 3, 7.
    std::set<int> sources;
    world->CollectLoadedData(sources);
    instanceIDs.assign(sources.begin(), sources.end());
}
