#pragma once
// NavMeshSettings (class 196, manager slot 24): the per-scene manager that
// names a scene's baked NavMeshData and hands it to the navigation world as
// scenes load, merge additively and unload. It remembers which scene handle
// owns which surface id, so that unloading a scene removes exactly its
// surface. The world lives from the class's initialisation to its clean-up.
// NavMeshObsolete (194) is the field-less asset the old format referred to.
// Threading: main thread only. Errors: a failed load is logged by the world
// and leaves no entry, so a later load of the same scene tries again.
#include <map>
#include <vector>

#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

class NavMeshObsolete : public NamedObject
{
    REGISTER_DERIVED_CLASS(NavMeshObsolete, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    NavMeshObsolete(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

protected:
    ~NavMeshObsolete() override = default;
};

// Under this instruction flag the transfer also visits the loaded sources of
// the world, so that a dependency walk keeps them.
inline constexpr UInt32 kTransferLoadedNavMeshSources = 0x2000000;

class NavMeshSettings : public LevelGameManager
{
    REGISTER_DERIVED_CLASS(NavMeshSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    NavMeshSettings(MemLabelId label, ObjectCreationMode mode);

    // The world is made with the class and goes with it.
    static void InitializeClass();
    static void CleanupClass();
    // Live NavMeshSettings objects (constructed, not yet cleaned up).
    static int GetLiveCount();

    // With exactly one live settings object: its data becomes the first
    // scene's surface, or the world is emptied when it has none.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    bool ShouldWriteForBuild() const override;

    // A handle already mapped loads nothing.
    void LoadSceneData(int sceneHandle, PPtr<NavMeshData> data);
    void UnloadSceneData(int sceneHandle);
    // Every mapped surface, in handle order; the data reference becomes none.
    void UnloadAllSurfaces();
    // Takes other's data as the scene's surface; other keeps no data.
    void MergeFromLoadedScene(int sceneHandle, NavMeshSettings& other);

    PPtr<NavMeshData> GetNavMeshData() const { return m_NavMeshData; }
    void SetNavMeshData(PPtr<NavMeshData> data) { m_NavMeshData = data; }
    // Scene handle to surface id.
    const std::map<int, int>& GetSceneSurfaces() const { return m_SceneSurfaces; }

    // The loading hooks the module registers.
    static void OnSceneObjectsLoaded(const int sceneHandle, AwakeFromLoadQueue& queue, SceneLoadingMode mode);
    static void OnSceneUnloaded(int sceneHandle);

protected:
    ~NavMeshSettings() override = default;

private:
    void LogObsoleteFormat();
    // The visit under kTransferLoadedNavMeshSources; never written back.
    template<class TransferFunction>
    void TransferLoadedSources(TransferFunction& transfer);

    PPtr<NavMeshData> m_NavMeshData;
    std::map<int, int> m_SceneSurfaces;
};

void RegisterClass_NavMeshObsolete();
void RegisterClass_NavMeshSettings();
NavMeshSettings* GetNavMeshSettingsPtr();
// The instance IDs of the world's loaded sources, each once, ascending.
void CollectLoadedNavMeshSources(std::vector<int>& instanceIDs);

template<class TransferFunction>
void NavMeshObsolete::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template<class TransferFunction>
void NavMeshSettings::TransferLoadedSources(TransferFunction& transfer)
{
    std::vector<int> sources;
    CollectLoadedNavMeshSources(sources);
    for (int instanceID : sources)
    {
        PPtr<Object> source(instanceID);
        transfer.Transfer(source, "");
    }
}

template<class TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NavMeshData, "m_NavMeshData");
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
    {
        PPtr<NavMeshObsolete> old;
        transfer.Transfer(old, "m_NavMesh");
        if (!old.IsNull())
            LogObsoleteFormat();
    }
    if ((transfer.GetFlags() & kTransferLoadedNavMeshSources) != 0)
        TransferLoadedSources(transfer);
}
