#pragma once
// The realtime GI runtime manager: owns the runtime's update manager and its
// worker-thread count, creates it at the first scene-data load, recreates it
// when the count must change, runs one runtime update per frame (skipped
// while the runtime is still busy, unless synchronous) and sends the
// runtime's worker commands. The module set-up installs the runtime's
// allocator (kMemGI) and the singleton, and clean-up undoes both in reverse.
// Threading: main thread only; the runtime's work runs on its workers.
// Ownership: the singleton owns the update manager and the data store.
// Errors: none of its own; the runtime's are the runtime's.
#include <cstddef>
#include <cstdint>

#include "External/Enlighten/UpdateManager.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/GI/Enlighten/IEnlighten.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"

class GIResourceCallback : public Enlighten::IUpdateManagerResourceCallback
{
public:
    Enlighten::ICubemapOutputHandle* CreateDynamicCubemapOutput(int faceSize, void* owner) override;
};

// The runtime CPU usage in percent; false when there are no lightmap settings
// (25 % then). Null, the default: the current LightmapSettings' value.
using GIRuntimeCPUUsageSource = bool (*)(int& percent);
void SetGIRuntimeCPUUsageSource(GIRuntimeCPUUsageSource source);

// The processor count times the CPU usage, truncated, at most the processor
// count and at least 1.
int CalculateWorkerThreadCount(int processorCount);

// The scene GI folder: the scene file's folder, "GI", and the file's name
// without its extension ("Levels/Cave.level" gives "Levels/GI/Cave").
VelkaStr GetSceneGIFolder(const VelkaStr& scenePath);

// Logged once per run when a scene names realtime GI data that the runtime
// cannot load.
extern const char* const kRealtimeGIDataIgnoredMessage;

class EnlightenRuntimeManager : public IEnlighten
{
public:
    // The function-call command's arguments fit in this many bytes.
    static constexpr size_t kCommandArgumentBytes = 24;
    using CommandFunction = void (*)(Enlighten::IUpdateManager* worker, const void* arguments);
    // What a system call does to the system it finds.
    using SystemFunction = void (*)(Enlighten::CpuSystem& system, uint64_t first, uint64_t second);
    // What a probe-set call does to the probe set it finds.
    using ProbeSetFunction = void (*)(Enlighten::ProbeSet& probeSet, uint64_t first, uint64_t second);

    explicit EnlightenRuntimeManager(int processorCount);
    ~EnlightenRuntimeManager() override;
    EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
    EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

    static EnlightenRuntimeManager* Get();
    static bool IsAvailable() { return Get() != nullptr; }

    // The material input (GIMaterialInput.cpp). SetEmissive writes the
    // renderer's emission and queues its system's upload (false for a
    // colour that is not a number, for a renderer without a mapping record
    // or a system without its data); the updates queue systems for a new
    // albedo and emission rendering in the next frame.
    bool SetEmissive(Renderer* renderer, const ColorRGBAf& colour) override;
    bool UpdateMaterialsForRenderer(int rendererInstanceID) override;
    // The chunk systems a UV rectangle of a chunked terrain touches; a
    // terrain without chunks is one renderer.
    bool UpdateMaterialsForTerrain(int terrainInstanceID, float x, float y, float width, float height);
    void UpdateAllMaterials() override;
    void InvalidateEnvironment() { ForceEnvironmentUpdate(); }
    // Step 4 of the frame: every dirty system rendered, successes queued
    // for upload, the dirty list emptied.
    void RenderDirtyMaterials();
    // Step 5 of the frame: when the environment's hash changed, the
    // captured environment to the runtime (or, for a zero hash or a failed
    // capture, none), every system updated again.
    void UpdateEnvironmentInput();
    // Frames that sent or removed the environment.
    int GetEnvironmentUpdateCounter() const { return m_EnvironmentUpdateCounter; }
    const float* GetEnvironmentTexels() const { return m_EnvironmentTexels.data(); }
    bool IsMaterialDirty(const Hash128& systemGuid) { return m_DirtyMaterialSystems.contains(systemGuid); }
    size_t GetDirtyMaterialCount() { return m_DirtyMaterialSystems.sorted().size(); }
    bool IsUploadPending(const Hash128& systemGuid) { return m_PendingUploadSystems.contains(systemGuid); }
    // Loads the precomputed data of every system the lightmap settings'
    // scene mapping names and that is not loaded yet (an empty folder loads
    // nothing new), drops the data of systems no longer named, and creates
    // the update manager at the first call. Systems and probe sets are not
    // added to the runtime yet.
    void LoadSceneData(const char* folder) override;
    // LoadSceneData with the scene's GI folder (an empty one for a handle
    // the scene manager does not know).
    void LoadSceneDataForScene(int sceneHandle) override;
    // Waits for the runtime, stops and releases the update manager, then
    // makes a new one for the current worker-thread count.
    void RecreateUpdateManager();
    // The per-frame update.
    void Update();
    // Queues the system (by its GUID) for sending its albedo buffer to the
    // runtime in the next frame that does GI work.
    void QueueAlbedoUpload(const Hash128& systemGuid) { m_PendingUploadSystems.push_back(systemGuid); }
    // Frames that sent at least one albedo update.
    int GetAlbedoUploadCounter() const { return m_AlbedoUploadCounter; }
    // The GI settings' scales and threshold into the runtime's properties;
    // unless forced, only when they or the fixed values changed.
    void UpdateSettings(bool force);

    // The next frame sends the environment again, changed or not.
    void ForceEnvironmentUpdate() { m_LastEnvironmentHash = Hash128(~0u, ~0u, ~0u, ~0u); }
    const Hash128& GetLastEnvironmentHash() const { return m_LastEnvironmentHash; }

    bool GetSynchronousMode() const { return m_SynchronousMode; }
    void SetSynchronousMode(bool on) { m_SynchronousMode = on; }
    int GetWorkerThreadCount() const { return m_WorkerThreadCount; }
    Enlighten::IUpdateManager* GetUpdateManager() const { return m_UpdateManager; }
    uint64_t GetUpdateCounter() const { return m_UpdateCounter; }
    RadiosityData& GetRadiosityData() { return m_RadiosityData; }
    // Sent to the runtime whenever the update manager is (re)created.
    const Enlighten::UpdateManagerProperties& GetUpdateManagerProperties() const { return m_Properties; }

    // Commands run on the runtime's worker while an update manager runs one,
    // else at once on the calling thread. A function call's arguments are
    // copied (at most kCommandArgumentBytes; more is refused with false).
    bool EnqueueFunctionCall(CommandFunction function, const void* arguments, size_t size);
    // Looks the system up in the worker and calls the member on it.
    void EnqueueSystemCall(const Geo::GeoGuid& system, SystemFunction function, uint64_t first, uint64_t second);
    // The same for a probe set.
    void EnqueueProbeSetCall(const Geo::GeoGuid& probeSet, ProbeSetFunction function, uint64_t first, uint64_t second);

private:
    void Enqueue(Enlighten::Command* command);
    // Hands the system its store's albedo buffer on the worker; false when
    // the runtime or the store does not know the system.
    bool IssueAlbedoUpdate(const Hash128& systemGuid);
    void UploadPendingAlbedo();
    void ReleaseUpdateManager();

    bool m_SynchronousMode = false;
    // The manager lives for the whole run: the ignored-data line is logged once.
    bool m_DataIgnoredLogged = false;
    RadiosityData m_RadiosityData;
    int m_WorkerThreadCount = 1;
    Enlighten::IUpdateManager* m_UpdateManager = nullptr;
    Enlighten::UpdateManagerProperties m_Properties;
    Hash128 m_LastEnvironmentHash;
    SortedHashArray m_PendingUploadSystems{kMemGI};
    SortedHashArray m_DirtyMaterialSystems{kMemGI};
    dynamic_array<float> m_EnvironmentTexels{kMemGI};
    int m_EnvironmentUpdateCounter = 0;
    int m_AlbedoUploadCounter = 0;
    GIResourceCallback m_ResourceCallback;
    uint64_t m_UpdateCounter = 0;
    int m_ProcessorCount;
};

// Start-up: installs an allocator over kMemGI as the runtime's, makes the
// manager for this machine's processor count, stores it as the singleton,
// installs it as IEnlighten and registers the clean-up as the first step of
// the engine's clean-up (beforeEngineCleanup). Clean-up: clears IEnlighten,
// destroys the manager, clears the singleton, then removes and destroys the
// allocator. Set-up also fills the lightmap settings' realtime GI scene hooks
// (they reach whatever IEnlighten is installed) and clean-up empties them.
// Neither is registered with the start-up callbacks or the player loop here.
void InitializeEnlightenRuntimeManager();
void CleanupEnlightenRuntimeManager();
// The player loop's realtime GI step: the manager's frame, when there is one.
void UpdateEnlightenRuntimeManagerFrame();
