/*
 * Reads objects on the loading thread and finishes them on the main thread. Perform loads through
 * the persistent manager under its lock and pushes IDs into m_ObjectsToIntegrate, which
 * IntegrateTimeSliced drains within a millisecond budget, even while Perform still runs. A scene
 * load adds a second path: its ordinary objects are taken into m_AwakeQueue and wake together in
 * IntegrateMainThread, while materials, sprites and heavy assets go through the integration queue.
 * The hook table supplies the steps that belong to other subsystems.
 */
#include "Runtime/Files/Loading/LoadOperations.h"

#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Files/Loading/PreloadData.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/VelkaScene.h"
#include "Runtime/Serialize/Persistent/LoadProgress.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
// Transforms without a parent: the awake queue's bucket of root transforms.
constexpr int kRootTransformQueue = 7;
constexpr int kDelayedCallsAfterFirstScene = 16;
// Counted in queued IDs: with 8 or fewer waiting, Peek finds nothing at this distance and no
// prefetch is made.
constexpr size_t kIntegrationPrefetchDistance = 8;
// Procedural materials bind their archive when they wake, which a texture's
// integration can make happen before the scene's awake queue runs.
constexpr int kClassIDSubstanceArchive = 184;

void IncrementProceduralLoadCounter()
{
    if (void (*increment)() = GetLoadingHooks().proceduralIncrementLoadCounter)
        increment();
}

// A null entry counts as no pending work, so it does not hold an operation back.
bool ProceduralWorkPending()
{
    bool (*pending)() = GetLoadingHooks().proceduralHasPendingWork;
    return pending != nullptr && pending();
}
} // namespace

void WaitForProceduralGenerations()
{
    const LoadingHooks& hooks = GetLoadingHooks();
    // Both entries are needed: polling without the update could wait for work that nothing
    // advances.
    if (hooks.proceduralHasPendingWork == nullptr || hooks.proceduralMainThreadUpdate == nullptr)
        return;
    while (hooks.proceduralHasPendingWork())
    {
        hooks.proceduralMainThreadUpdate(true);
        Thread::Sleep(0.001);
    }
}

bool NeedsTimeSlicedIntegration(int classID)
{
    return Object::IsDerivedFromClassID(classID, CLASS_ID(AnimationClip)) || Object::IsDerivedFromClassID(classID, CLASS_ID(Texture)) ||
           Object::IsDerivedFromClassID(classID, CLASS_ID(Mesh));
}

// Scene objects of these classes stay out of the awake queue and reach the integration queue
// instead. The archive is matched by its exact class, the others with their derived classes.
bool IsIntegratedOutsideAwakeQueue(int classID)
{
    return Object::IsDerivedFromClassID(classID, CLASS_ID(Material)) || Object::IsDerivedFromClassID(classID, CLASS_ID(Sprite)) ||
           classID == kClassIDSubstanceArchive || NeedsTimeSlicedIntegration(classID);
}

// ---------------------------------------------------------------- objects

void LoadObjectsOperation::CompleteWithoutLoading()
{
    SetProgress(1.0f);
    SetStatus(kStatusPerformed);
    SetStatus(kStatusComplete);
}

// The progress callback; self is the operation SetUpProgress registered. Progress is published for
// a null object too, but nothing is queued for it.
void LoadObjectsOperation::QueueLoadedObjectForIntegration(Object* object, void* self)
{
    LoadObjectsOperation& operation = *static_cast<LoadObjectsOperation*>(self);
    operation.SetProgress(operation.m_LoadingProgress);
    if (object != nullptr && NeedsTimeSlicedIntegration(object->GetClassID()))
        operation.m_ObjectsToIntegrate.Push(object->GetInstanceID());
}

void LoadObjectsOperation::SetUpProgress(LoadProgress& progress, float total)
{
    progress.progressOut = &m_LoadingProgress;
    progress.weight = kLoadWeight;
    progress.totalItems = total;
    progress.processedItems = 0.0f;
    progress.callbacks.push_back({&LoadObjectsOperation::QueueLoadedObjectForIntegration, this});
}

// Unlike the progress callback this has no class filter, so materials and sprites are queued here.
// An ID the callback pushed that is not integrated yet may be pushed again.
void LoadObjectsOperation::QueueAllLoadedObjects()
{
    std::vector<int> loaded;
    GetPersistentManager().GetInstanceIDsInActivationQueue(loaded);
    for (int instanceID : loaded)
        m_ObjectsToIntegrate.Push(instanceID);
}

void LoadObjectsOperation::Perform()
{
    IncrementProceduralLoadCounter();
    LoadProgress progress;
    SetUpProgress(progress, float(m_InstanceIDs.size()));
    PersistentManager& manager = GetPersistentManager();
    manager.Lock();
    manager.LoadObjectsThreaded(m_InstanceIDs.data(), int(m_InstanceIDs.size()), &progress);
    QueueAllLoadedObjects();
    manager.Unlock();
    ObjectArray<int>().swap(m_InstanceIDs);
    SetProgress(1.0f);
}

// True means that nothing waits right now. The queue can run empty between two objects while
// Perform is still loading, so true does not mean that the load has ended.
bool LoadObjectsOperation::IntegrateTimeSliced(int budgetMs)
{
    if (!m_ObjectsToIntegrate.Empty())
    {
        PersistentManager& manager = GetPersistentManager();
        const uint64_t start = PreloadManager::GetClockNanoseconds();
        // The clock is checked between objects, so a slow one can overrun the budget. With a
        // budget of 2, another object may start at 1.9 ms, since 1900000 / 1000000 gives 1. A
        // budget of 0 or less integrates nothing and returns false while IDs wait.
        while ((PreloadManager::GetClockNanoseconds() - start) / 1000000u < uint64_t(budgetMs > 0 ? budgetMs : 0))
        {
            if (m_ObjectsToIntegrate.Empty())
                break;
            // The loading thread holds the table while it loads; try again in
            // a later step rather than wait for it.
            if (!manager.GetIntegrationMutex().TryLock())
                return false;
            // The loading thread wrote the objects: fetched ahead, so that
            // the first touch of each does not wait on another core's cache.
            int ahead;
            if (m_ObjectsToIntegrate.Peek(kIntegrationPrefetchDistance, ahead))
                manager.PrefetchQueuedObject(ahead);
            manager.LoadFromActivationQueue(m_ObjectsToIntegrate.Front()); // releases the lock
            // Popped after its integration, so when the try-lock above fails the ID is still at
            // the front for the next step.
            m_ObjectsToIntegrate.Pop();
        }
        if (!m_ObjectsToIntegrate.Empty())
            return false;
    }
    return !ProceduralWorkPending();
}

void LoadObjectsOperation::IntegrateMainThread() { m_ObjectsToIntegrate.FreeBlocks(); }

// ---------------------------------------------------------------- scenes

LoadSceneOperation::LoadSceneOperation(VelkaScene& scene, SceneLoadingMode mode, bool mustCompleteNextFrame)
    : m_Scene(scene)
    , m_ScenePath(scene.path)
    , m_SharedAssetsPath(scene.sharedAssetsPath)
    , m_AwakeQueue(kMemSerialization)
    , m_LoadingMode(mode)
    , m_MustCompleteNextFrame(mustCompleteNextFrame)
{
}

void LoadSceneOperation::ReadPreloadData()
{
    PersistentManager& manager = GetPersistentManager();
    const int instanceID = manager.GetInstanceIDFromPathAndFileID(m_SharedAssetsPath.c_str(), 1);
    LockObjectCreation();
    Object* object = Object::IDToPointer(instanceID);
    UnlockObjectCreation();
    if (object == nullptr)
        object = manager.ReadObjectThreaded(instanceID);
    // A missing object or one of another class leaves the preload list as it was, and the scene
    // load goes on without it.
    if (object == nullptr || !object->IsDerivedFrom(CLASS_ID(PreloadData)))
        return;
    PreloadData& preload = *static_cast<PreloadData*>(object);
    m_PreloadList.clear();
    for (const PPtr<Object>& asset : preload.m_Assets)
        m_PreloadList.push_back(asset.GetInstanceID());
    if (auto collect = GetLoadingHooks().collectPreloadDataDependencies)
        collect(preload.m_Dependencies, m_PreloadList);
}

// Instance IDs are not known yet, so awake objects are noted by their index in localIDs. An
// additive load of a file with game object 1, render settings 21, material 10 and transform 2
// gives localIDs {1, 10, 2} and awakePositions {0, 2}: the settings are skipped, and the material
// is loaded but not awoken through the queue.
void LoadSceneOperation::CollectSceneObjects(std::vector<int64_t>& localIDs, std::vector<size_t>& awakePositions)
{
    SerializedFile::LocalIDArray fileIDs;
    std::vector<int> classIDs;
    GetPersistentManager().GetAllFileIDsAndClassIDs(m_ScenePath.c_str(), fileIDs, classIDs);
    for (size_t i = 0; i < fileIDs.size(); ++i)
    {
        const int classID = classIDs[i];
        // The global managers come from "mainData" before any scene.
        if (Object::IsDerivedFromClassID(classID, CLASS_ID(GlobalGameManager)))
            continue;
        if (m_LoadingMode == kSceneLoadAdditive && Object::IsDerivedFromClassID(classID, CLASS_ID(LevelGameManager)) &&
            classID != CLASS_ID(LightmapSettings) && classID != CLASS_ID(NavMeshSettings))
            continue;
        if (!IsIntegratedOutsideAwakeQueue(classID))
            awakePositions.push_back(localIDs.size());
        localIDs.push_back(fileIDs[i]);
    }
}

void LoadSceneOperation::Perform()
{
    IncrementProceduralLoadCounter();
    PersistentManager& manager = GetPersistentManager();
    manager.Lock();
    if (!m_SharedAssetsPath.empty())
        ReadPreloadData();
    const VelkaStr error = manager.GetStreamLoadError(m_ScenePath.c_str());
    // The error does not end the load: when no objects are listed, the scene file's read is
    // skipped and the main thread still integrates the scene.
    if (!error.empty())
        ErrorString(error.c_str());

    std::vector<int64_t> localIDs;
    std::vector<size_t> awakePositions;
    CollectSceneObjects(localIDs, awakePositions);
    LoadProgress progress;
    SetUpProgress(progress, float(m_PreloadList.size() + localIDs.size()));

    manager.LoadObjectsThreaded(m_PreloadList.data(), int(m_PreloadList.size()), &progress);
    if (!m_SharedAssetsPath.empty())
        manager.LoadFileCompletelyThreaded(m_SharedAssetsPath.c_str(), nullptr, nullptr, -1, false, &progress);
    // Queued before the scene file is read, so the main thread can integrate shared assets
    // meanwhile.
    QueueAllLoadedObjects();

    std::vector<int> instanceIDs(localIDs.size(), 0);
    if (!localIDs.empty())
        manager.LoadFileCompletelyThreaded(m_ScenePath.c_str(), localIDs.data(), instanceIDs.data(), int(localIDs.size()), true, &progress);
    std::vector<int> awakeIDs;
    awakeIDs.reserve(awakePositions.size());
    // instanceIDs runs parallel to localIDs, so a position noted by CollectSceneObjects picks the
    // instance ID of the same object.
    for (size_t position : awakePositions)
        awakeIDs.push_back(instanceIDs[position]);
    // Must come before the next QueueAllLoadedObjects, which takes whatever is still waiting for
    // activation. In the other order game objects and transforms would also be queued for
    // integration one by one, apart from the rest of their scene.
    manager.ExtractAwakeQueue(awakeIDs.data(), int(awakeIDs.size()), m_AwakeQueue);
    QueueAllLoadedObjects();
    // Asset-bundle scenes keep their registered streams.
    if (!manager.IsPathRegistered(m_ScenePath.c_str()))
        manager.UnloadStream(m_ScenePath.c_str());
    if (!m_SharedAssetsPath.empty() && !manager.IsPathRegistered(m_SharedAssetsPath.c_str()))
        manager.UnloadStream(m_SharedAssetsPath.c_str());
    manager.Unlock();
    // Stays at 0.9 rather than 1, because the scene is not usable until IntegrateMainThread has
    // woken it and set the rest.
    SetProgress(kLoadWeight);
}

// While Perform still runs, an empty queue gives true at once. After it, the first call that finds
// the queue empty and no procedural work pending returns false and sets m_HeldBackOnce; the next
// such call returns true.
bool LoadSceneOperation::IntegrateTimeSliced(int budgetMs)
{
    if (!LoadObjectsOperation::IntegrateTimeSliced(budgetMs))
        return false;
    if (GetStatus() != kStatusPerformed || m_HeldBackOnce)
        return true;
    // The scene waits one more step after its last time-sliced object.
    m_HeldBackOnce = true;
    return false;
}

void LoadSceneOperation::AwakeSceneObjects(int sceneHandle, AwakeFromLoadQueue& queue, SceneLoadingMode mode)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeSceneAwake.Invoke(sceneHandle, queue, mode);
    queue.PersistentManagerAwakeFromLoad();
    callbacks.afterSceneAwake.Invoke(sceneHandle, queue, mode);
}

void LoadSceneOperation::IntegrateAdditive()
{
    m_AwakeQueue.RegisterObjectInstanceIDs();
    PersistentManager::CheckLoadedObjects(m_AwakeQueue);
    AwakeSceneObjects(m_Scene.handle, m_AwakeQueue, m_LoadingMode);
}

// The order matters: the old level managers go before the loaded objects are registered, and the
// manager table is updated before anything wakes, so awake code that asks for a manager can find
// the loaded one. Physics is woken once more after the scene's objects.
void LoadSceneOperation::IntegrateFirstScene()
{
    const LoadingHooks& hooks = GetLoadingHooks();
    if (hooks.resetInput != nullptr)
        hooks.resetInput();
    if (hooks.destroyLevelGameManagers != nullptr)
        hooks.destroyLevelGameManagers();
    m_AwakeQueue.RegisterObjectInstanceIDs();
    PersistentManager::CheckLoadedObjects(m_AwakeQueue);
    if (hooks.updateManagerContextFromLoadedObjects != nullptr)
        hooks.updateManagerContextFromLoadedObjects(m_AwakeQueue);
    AwakeSceneObjects(m_Scene.handle, m_AwakeQueue, m_LoadingMode);
    if (Object* physics = GetManagerPtrFromContext(ManagerContext::kPhysicsManager))
        physics->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (hooks.runDelayedCalls != nullptr)
        hooks.runDelayedCalls(kDelayedCallsAfterFirstScene);
    if (hooks.applyQualitySettingsForFirstScene != nullptr)
        hooks.applyQualitySettingsForFirstScene();
    GlobalCallbacks::Get().sceneIntegrationCleanup.Invoke();
    if (hooks.updateAllRenderers != nullptr)
        hooks.updateAllRenderers();
}

void LoadSceneOperation::IntegrateMainThread()
{
    SceneManager* sceneManager = GetSceneManagerPtr();
    if (sceneManager != nullptr)
        sceneManager->BeginIntegrateMainThread(m_Scene);
    LoadObjectsOperation::IntegrateMainThread();
    switch (m_LoadingMode)
    {
    case kSceneLoadSingle:
        if (auto integrateSingle = GetLoadingHooks().integrateSingleScene)
            integrateSingle(*this, m_AwakeQueue, m_Scene);
        else
            IntegrateAdditive();
        break;
    case kSceneLoadAdditive: IntegrateAdditive(); break;
    case kSceneLoadFirstScene: IntegrateFirstScene(); break;
    }
    // Must run before the queues are cleared below. A null object is recorded as 0 instead of
    // being skipped, so the later roots keep their positions.
    for (const AwakeFromLoadQueue::Item& item : m_AwakeQueue.GetItems(kRootTransformQueue))
        m_Scene.roots.push_back(item.object != nullptr ? item.instanceID : 0);
    if (sceneManager != nullptr)
        sceneManager->EndIntegrateMainThread();
    else
        m_Scene.loaded = true;
    GlobalCallbacks::Get().afterSceneIntegration.Invoke();
    ObjectArray<int>().swap(m_PreloadList);
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; ++bucket)
        m_AwakeQueue.ClearQueue(bucket);
    m_ObjectsToIntegrate.FreeBlocks();
    SetProgress(1.0f);
}

// ---------------------------------------------------------------- unused assets

void UnloadUnusedAssetsOperation::Perform() { GetPersistentManager().UnloadNonDirtyStreams(); }

// Progress reaches 1 even without a collector.
void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    if (auto collect = GetLoadingHooks().collectUnusedAssets)
        collect(m_Flag);
    SetProgress(1.0f);
}
