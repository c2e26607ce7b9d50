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
#include <map>

#include "External/Enlighten/UpdateManager.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/GI/Enlighten/AtlasTextures.h"
#include "Runtime/GI/Enlighten/GILights.h"
#include "Runtime/GI/Enlighten/GISystems.h"
#include "Runtime/GI/Enlighten/IEnlighten.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/Lighting/LightProbes.h"

class Texture2D;
struct EnlightenSystemInformation;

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

    // The renderer and material operations need the GI systems of the
    // scenes, which are not added to the runtime yet: they answer false and
    // do nothing.
    bool SetEmissive(Renderer* renderer, const ColorRGBAf& colour) override;
    bool UpdateMaterialsForRenderer(int rendererInstanceID) override;
    void UpdateAllMaterials() override {}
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
    // makes a new one for the current worker-thread count and, unless told
    // otherwise, adds the loaded systems and probe sets to it again.
    void RecreateUpdateManager(bool addAgain = true);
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

    // GI systems and probe sets (GISystems.cpp). The error texts are exact.
    static constexpr const char* kAllocateSystemError = "Error adding system: Failed to allocate system.";
    static constexpr const char* kAddSystemError = "Error adding system: Failed to add system to manager.";
    static constexpr const char* kAllocateProbeSetError = "Error adding probe set: Failed to allocate probe set.";
    static constexpr const char* kAddProbeSetError = "Error adding probe set: Failed to add probe set to manager.";
    // Waits for the worker, then entryCount zero-filled entries of 12 floats.
    void ResizeProbeOutput(int entryCount);
    const RealtimeProbeArray& GetProbeOutput() const { return m_ProbeOutput; }
    // Compares and applies; with release the removed objects' data leaves
    // the store (after waiting for the worker).
    void UpdateSystems(SortedHashArray& wanted, bool release);
    void UpdateProbeSets(SortedHashArray& wanted, bool release, const ProbeSetLookup& table);
    void RemoveAllSystemsAndProbeSets(bool release);
    // {data hash, GUID} of every system and probe set in the runtime.
    GIAddedSet& GetAddedSystems() { return m_AddedSystems; }
    GIAddedSet& GetAddedProbeSets() { return m_AddedProbeSets; }
    // The data hash an added system's or probe set's data is stored under;
    // null when the GUID is not added.
    const Hash128* FindDataHash(const Hash128& guid) const;
    // Systems whose albedo and emission must be rendered again, by GUID.
    SortedHashArray& GetDirtyMaterialSystems() { return m_DirtyMaterialSystems; }
    void MarkMaterialsDirty(const Hash128& systemGuid) { m_DirtyMaterialSystems.push_back(systemGuid); }

    // Output atlases (AtlasTextures.cpp).
    // The first texel of the system's rectangle in the texture of the
    // output (0 or 1; null for others or without a scene-mapping record or
    // atlas); atlas receives the system's AtlasTextures, whose use count
    // this raises (the caller drops it with RemoveUse).
    uint8_t* GetSystemOutputPointer(const Hash128& systemGuid, int outputIndex, AtlasTextures*& atlas);
    // atlasSize × 4, 0 without an atlas or for outputs without a texture.
    int GetSystemOutputPitch(const Hash128& systemGuid, int outputIndex) const;
    // Slot 0, 1 or 2 of the atlas of the added system with this data hash.
    Texture2D* GetSystemTexture(const Hash128& dataHash, int slot);
    // The AtlasTextures of an atlas hash; null before its first output.
    AtlasTextures* FindAtlasTextures(const Hash128& atlasHash);
    size_t GetAtlasTexturesCount() const { return m_Atlases.size(); }
    // One texture triple per atlas of the scene mapping into the lightmap
    // settings (black for a missing texture, with a warning).
    void UpdateRendererDynamicLightmaps();
    // Frame steps 10 and 11: apply written textures, free unused atlases.
    void ApplyOutputTextures();
    void ReleaseUnusedAtlasTextures();
    void ReleaseAllAtlasTextures();
    // Frames that applied at least one output texture.
    int GetOutputVersionCounter() const { return m_OutputVersionCounter; }
    // Debug textures of a system (by GUID) for the GI debug view.
    bool GetDebugTextureSize(const Hash128& systemGuid, int type, int& width, int& height);
    // Types 1, 2 and 7 into width × height texels of that size.
    bool GetDebugTextureData(const Hash128& systemGuid, int type, ColorRGBA32* texels, int width, int height);
    // A new texture named "Velka GI textype:%d (%dx%d)"; null when the type
    // gives nothing. A terrain's first chunk shows all its chunks. The
    // caller destroys it.
    Texture2D* CreateDebugTexture(const Hash128& systemGuid, int type);
    Hash128 GetDebugTextureVersionHash(const Hash128& systemGuid, int type) const;

    // GI lights (GILights.cpp): frame step 6.
    void UpdateLights();
    GILightSet& GetGILights() { return m_Lights; }
    // The changes the last UpdateLights sent (removals, additions).
    size_t GetLastLightRemovals() const { return m_LastLightRemovals; }
    size_t GetLastLightAdditions() const { return m_LastLightAdditions; }
    const Enlighten::LightFalloffTable* GetLightFalloffTable() const;

private:
    void Enqueue(Enlighten::Command* command);
    void ApplySystemChanges(const GIHashSetChanges& changes, bool release);
    void ApplyProbeSetChanges(const GIHashSetChanges& changes, bool release, const ProbeSetLookup& table);
    // The runtime's finished outputs: systems' textures and probe values.
    void CommitFinishedOutputs();
    // Mapping records pointing past the atlas or renderer tables: one
    // error per mapping state, true when the record is usable.
    bool CheckSystemRecord(const EnlightenSystemInformation& system);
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
    int m_AlbedoUploadCounter = 0;
    GIResourceCallback m_ResourceCallback;
    uint64_t m_UpdateCounter = 0;
    int m_ProcessorCount;

    SortedHashArray m_DirtyMaterialSystems{kMemGI};
    GIAddedSet m_AddedSystems;
    GIAddedSet m_AddedProbeSets;
    std::map<Hash128, Hash128> m_GuidToDataHash;
    // A probe set's first entry in the probe output buffer.
    std::map<Hash128, int> m_ProbeSetOffsets;
    RealtimeProbeArray m_ProbeOutput{kMemDynamicArray};
    std::map<Hash128, AtlasTextures*> m_Atlases;
    int m_OutputVersionCounter = 0;
    bool m_MappingErrorLogged = false;
    GILightSet m_Lights;
    size_t m_LastLightRemovals = 0;
    size_t m_LastLightAdditions = 0;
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
