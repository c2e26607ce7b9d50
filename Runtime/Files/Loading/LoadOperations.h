#pragma once
// The engine's background loads, performed by the preload thread:
// - LoadObjectsOperation loads a list of instance IDs; heavy assets
//   (textures, meshes, animation clips) are integrated one at a time within
//   the frame budget, already while loading goes on.
// - LoadSceneOperation loads a scene: its shared file's preload list and
//   objects, then the scene file's objects with a fresh run of instance IDs,
//   and integrates it by loading mode between the scene manager's bracket.
// - UnloadUnusedAssetsOperation closes unused serialized files on the
//   loading thread, which then waits until the main thread has unloaded the
//   unused assets.
// Threading: Perform on the loading thread under the persistent manager's
// lock; the rest on the main thread, which only try-locks the persistent
// manager's table of loaded objects.
// Errors: a scene file that cannot be read logs the persistent manager's
// error text and completes without objects.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Files/Loading/AsyncOperation.h"
#include "Runtime/Files/Loading/ObjectIntegrationQueue.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"

struct LoadProgress;
struct VelkaScene;

// Derived from AnimationClip (74), Texture (27) or Mesh (43).
bool NeedsTimeSlicedIntegration(int classID);
// Derived from Material (21) or Sprite (213), a Substance archive (184),
// which procedural materials bind when they wake, or time-sliced.
bool IsIntegratedOutsideAwakeQueue(int classID);

// Main thread: returns once procedural materials have no generation
// pending, running their main-thread update meanwhile (animation held, as
// in any blocking wait). Without the procedural entries it returns at once.
void WaitForProceduralGenerations();

class LoadObjectsOperation : public PreloadManagerOperation
{
public:
    static constexpr float kLoadWeight = 0.9f;

    LoadObjectsOperation() = default;
    explicit LoadObjectsOperation(const ObjectArray<int>& instanceIDs) : m_InstanceIDs(instanceIDs) {}

    void AddInstanceID(int instanceID) { m_InstanceIDs.push_back(instanceID); }
    const ObjectArray<int>& GetInstanceIDs() const { return m_InstanceIDs; }
    // For an empty list: done at once, nothing queued.
    void CompleteWithoutLoading();

    void Perform() override;
    bool IntegrateTimeSliced(int budgetMs) override;
    void IntegrateMainThread() override;

    size_t GetObjectsToIntegrateCount() const { return m_ObjectsToIntegrate.Size(); }

protected:
    // Progress of this operation: weight 0.9, the given total; heavy assets
    // are queued for integration as they load.
    void SetUpProgress(LoadProgress& progress, float total);
    // Queues every object the persistent manager holds loaded but not yet
    // integrated. Persistent manager locked.
    void QueueAllLoadedObjects();

    ObjectArray<int> m_InstanceIDs;
    ObjectIntegrationQueue m_ObjectsToIntegrate;

private:
    static void QueueLoadedObjectForIntegration(Object* object, void* self);
    float m_LoadingProgress = 0.0f; // the loading thread's, published per object
};

class LoadSceneOperation : public LoadObjectsOperation
{
public:
    LoadSceneOperation(VelkaScene& scene, SceneLoadingMode mode, bool mustCompleteNextFrame);

    bool GetAllowSceneActivation() const override { return m_AllowSceneActivation.load(std::memory_order_relaxed); }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation.store(allow, std::memory_order_relaxed); }
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }

    void Perform() override;
    bool IntegrateTimeSliced(int budgetMs) override;
    void IntegrateMainThread() override;

    VelkaScene& GetScene() { return m_Scene; }
    SceneLoadingMode GetLoadingMode() const { return m_LoadingMode; }
    const ObjectArray<int>& GetPreloadList() const { return m_PreloadList; }
    AwakeFromLoadQueue& GetAwakeQueue() { return m_AwakeQueue; }

    // The before/after-scene-awake callbacks around waking the queue.
    static void AwakeSceneObjects(int sceneHandle, AwakeFromLoadQueue& queue, SceneLoadingMode mode);

private:
    // The scene file's objects to load, in file order, and the positions in
    // that list of those that go through the awake queue. Persistent
    // manager locked.
    void CollectSceneObjects(std::vector<int64_t>& localIDs, std::vector<size_t>& awakePositions);
    void ReadPreloadData();
    void IntegrateAdditive();
    void IntegrateFirstScene();

    VelkaScene& m_Scene;
    VelkaStr m_ScenePath;
    VelkaStr m_SharedAssetsPath;
    ObjectArray<int> m_PreloadList;
    AwakeFromLoadQueue m_AwakeQueue;
    SceneLoadingMode m_LoadingMode;
    std::atomic<bool> m_AllowSceneActivation{true};
    bool m_HeldBackOnce = false;
    bool m_MustCompleteNextFrame;
};

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    explicit UnloadUnusedAssetsOperation(bool flag) : m_Flag(flag) {}

    void Perform() override;
    void IntegrateMainThread() override;
    bool CanContinueBeforeIntegration() override { return false; }

private:
    bool m_Flag;
};
