// The realtime GI runtime manager; see EnlightenRuntimeManager.h.
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include <algorithm>
#include <cstring>

#include "External/Enlighten/PrecomputedBlocks.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/SystemInfo.h"
#include "Runtime/GI/Enlighten/GICubemapOutput.h"
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"
#include "Runtime/GI/Enlighten/HLRTUpdateManager.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Scene/VelkaScene.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

namespace
{
// Runs the realtime GI runtime from the main loop: it loads the precomputed data a scene names,
// hands it to an update manager with its own worker threads, and publishes the results.
// LoadSceneData brings data, systems and probe sets in line with the current settings, and Update
// then commits finished outputs, sends changes and starts the next runtime update. Work for the
// worker travels as commands that look up their target by guid when they run. Initialize and
// Cleanup own the single manager, its allocator and the hooks through which scene loading reaches
// it. Data the worker may read is freed only after a Flush.
GIRuntimeCPUUsageSource s_CPUUsageSource = nullptr;
EnlightenRuntimeManager* s_Manager = nullptr;
Geo::AnsiAllocator* s_Allocator = nullptr;

// Synchronous mode runs updates until every system converged; a runtime
// that never counts down cannot keep a frame forever.
constexpr int kMaxSynchronousUpdates = 4096;

// Carries a copy of the caller's argument bytes, so the caller's variables may go out of scope
// once the call is queued. The bytes are copied raw, so they must be plain data, and size must not
// exceed the buffer, which EnqueueFunctionCall checks.
class FunctionCallCommand : public Enlighten::Command
{
public:
    FunctionCallCommand(EnlightenRuntimeManager::CommandFunction function, const void* arguments, size_t size) : m_Function(function)
    {
        std::memcpy(m_Arguments, arguments, size);
    }
    void Execute(Enlighten::IUpdateManager& worker) override { m_Function(&worker, m_Arguments); }
    // Takes a pointer, unlike Execute, because without an update manager the function is called
    // with null.
    void Run(Enlighten::IUpdateManager* worker) { m_Function(worker, m_Arguments); }

private:
    EnlightenRuntimeManager::CommandFunction m_Function;
    // Aligned to 8 so that a function can read the bytes as a struct holding 64-bit values or
    // pointers.
    alignas(8) unsigned char m_Arguments[EnlightenRuntimeManager::kCommandArgumentBytes] = {};
};

// Stores the guid and not the system, because the system may be removed between queueing and
// execution; the call then does nothing. The two 64-bit values are passed on untouched, so
// anything they point to must stay alive until the command has run.
class SystemCallCommand : public Enlighten::Command
{
public:
    SystemCallCommand(const Geo::GeoGuid& system, EnlightenRuntimeManager::SystemFunction function, uint64_t first, uint64_t second)
        : m_System(system), m_Function(function), m_First(first), m_Second(second)
    {
    }
    void Execute(Enlighten::IUpdateManager& worker) override
    {
        if (Enlighten::CpuSystem* system = worker.GetSystem(m_System))
            m_Function(*system, m_First, m_Second);
    }

private:
    Geo::GeoGuid m_System;
    EnlightenRuntimeManager::SystemFunction m_Function;
    uint64_t m_First;
    uint64_t m_Second;
};

// The probe set counterpart of SystemCallCommand, with the same late lookup and the same rule for
// the two values.
class ProbeSetCallCommand : public Enlighten::Command
{
public:
    ProbeSetCallCommand(const Geo::GeoGuid& probeSet, EnlightenRuntimeManager::ProbeSetFunction function, uint64_t first, uint64_t second)
        : m_ProbeSet(probeSet), m_Function(function), m_First(first), m_Second(second)
    {
    }
    void Execute(Enlighten::IUpdateManager& worker) override
    {
        if (Enlighten::ProbeSet* probeSet = worker.GetProbeSet(m_ProbeSet))
            m_Function(*probeSet, m_First, m_Second);
    }

private:
    Geo::GeoGuid m_ProbeSet;
    EnlightenRuntimeManager::ProbeSetFunction m_Function;
    uint64_t m_First;
    uint64_t m_Second;
};
} // namespace

Enlighten::ICubemapOutputHandle* GIResourceCallback::CreateDynamicCubemapOutput(int faceSize, void* owner)
{
    // The leading :: selects the free function; without it the method would call itself.
    return ::CreateDynamicCubemapOutput(faceSize, owner);
}

const char* const kRealtimeGIDataIgnoredMessage =
    "Realtime GI: precomputed data is not supported by this player; realtime GI data is ignored.";

// Null brings back the default, which is the value from the current LightmapSettings.
void SetGIRuntimeCPUUsageSource(GIRuntimeCPUUsageSource source) { s_CPUUsageSource = source; }

namespace
{
bool LightmapSettingsCPUUsage(int& percent)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return false;
    percent = settings->GetRuntimeCPUUsage();
    return true;
}

// The light probes of the current lightmap settings; null without either.
LightProbes* GetCurrentLightProbes()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}

// The hooks look up the interface on every call, so a call that comes after cleanup has cleared it
// does nothing.
void ForwardLoadSceneDataForScene(int sceneHandle)
{
    if (IEnlighten* enlighten = GetIEnlighten())
        enlighten->LoadSceneDataForScene(sceneHandle);
}

void ForwardLoadSceneData(const char* folder)
{
    if (IEnlighten* enlighten = GetIEnlighten())
        enlighten->LoadSceneData(folder);
}
} // namespace

VelkaStr GetSceneGIFolder(const VelkaStr& scenePath)
{
    return AppendPathName(AppendPathName(DeleteLastPathNameComponent(scenePath), "GI"),
                          DeletePathNameExtension(GetLastPathNameComponent(scenePath)));
}

int CalculateWorkerThreadCount(int processorCount)
{
    int percent = 25;
    // A source that fails may still have written to percent, so the default is set again.
    if (!(s_CPUUsageSource != nullptr ? s_CPUUsageSource : &LightmapSettingsCPUUsage)(percent))
        percent = 25;
    const float fraction = std::clamp(float(percent) / 100.0f, 0.0f, 1.0f);
    // The fraction is cut off, not rounded: 8 processors at 25 percent give 2 threads, while 2
    // processors give 0.5, which becomes 0 and is then raised to 1. The clamp above keeps
    // percentages outside 0 to 100 from giving a negative or too large count.
    int count = int(float(processorCount) * fraction);
    count = std::min(count, processorCount);
    return std::max(count, 1);
}

EnlightenRuntimeManager::EnlightenRuntimeManager(int processorCount) : m_ProcessorCount(processorCount) {}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    // The light probes hold the address of m_ProbeOutput, a member that dies with this object, so
    // it is taken back first. Coefficients set by someone else are left in place.
    if (LightProbes* probes = GetCurrentLightProbes())
        if (probes->GetRealtimeCoefficients() == &m_ProbeOutput)
            probes->SetRealtimeCoefficients(nullptr);
    RemoveAllSystemsAndProbeSets(true);
    // One last runtime update, then the update manager goes; the store is
    // emptied before it is destroyed.
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Flush();
        m_UpdateManager->Update();
        m_UpdateManager->Flush();
    }
    m_DirtyMaterialSystems.clear_dealloc();
    m_PendingUploadSystems.clear_dealloc();
    // The worker has to be gone before the atlas textures and the radiosity data, because queued
    // calls carry raw pointers into that data.
    ReleaseUpdateManager();
    ReleaseAllAtlasTextures();
    m_Lights.clear();
    m_RadiosityData.ReleaseAll();
}

// Null before InitializeEnlightenRuntimeManager and after cleanup.
EnlightenRuntimeManager* EnlightenRuntimeManager::Get() { return s_Manager; }

bool EnlightenRuntimeManager::SetEmissive(Renderer*, const ColorRGBAf&) { return false; }

bool EnlightenRuntimeManager::UpdateMaterialsForRenderer(int) { return false; }

void EnlightenRuntimeManager::LoadSceneData(const char* folder)
{
    LightProbes* probes = GetCurrentLightProbes();
    // A new mapping may have new faults: each state reports its first.
    m_MappingErrorLogged = false;
    // The wanted sets are gathered first, because they drive both the loading of what is missing
    // and the unloading of what is no longer named. Data that stays wanted is not read again.
    SortedHashArray wanted(kMemTempAlloc);
    if (const LightmapSettings* settings = GetLightmapSettingsPtr())
    {
        std::vector<Hash128> hashes;
        settings->GetEnlightenSceneMapping().GetRadiositySystemHashes(hashes);
        for (const Hash128& hash : hashes)
            wanted.push_back(hash);
    }
    SortedHashArray wantedProbeSets(kMemTempAlloc);
    if (probes != nullptr)
    {
        for (const ProbeSetIndex& set : probes->GetData().m_ProbeSets)
            wantedProbeSets.push_back(set.m_Hash);
        // The lookup is built here because UpdateProbeSets and the offset loop further down read
        // it.
        probes->BuildProbeSetLookup();
    }
    bool anyFailed = false;
    for (const Hash128& hash : wanted.sorted())
    {
        if (m_RadiosityData.GetSystemData(hash) != nullptr)
            continue;
        // Each loader runs even after another failed, so every bad file is named.
        bool ok = m_RadiosityData.LoadInputWorkspace(folder, hash);
        ok = m_RadiosityData.LoadVisibility(folder, hash) && ok;
        ok = m_RadiosityData.LoadSystemCore(folder, hash) && ok;
        ok = m_RadiosityData.LoadAlbedoWorkspace(folder, hash) && ok;
        if (!ok)
        {
            // Nothing is kept half-loaded: a system is used whole or not at all.
            m_RadiosityData.RemoveSystem(hash);
            ErrorString(Format("Failed loading system data for hash: 0x%s", Hash128ToString(hash).c_str()).c_str());
            anyFailed = true;
        }
    }
    if (anyFailed && !m_DataIgnoredLogged)
    {
        m_DataIgnoredLogged = true;
        LogString(kRealtimeGIDataIgnoredMessage);
    }
    for (const Hash128& hash : wantedProbeSets.sorted())
        if (m_RadiosityData.GetProbeSetData(hash) == nullptr)
            m_RadiosityData.LoadProbeSet(folder, hash);
    const int probeCount = probes != nullptr ? probes->GetProbeCount() : 0;
    // The output is resized when the number of probes changed, and also when the number is the
    // same but the probe sets differ.
    if (size_t(probeCount) != m_ProbeOutput.size() ||
        wantedProbeSets.GetContentHash() != m_RadiosityData.GetLoadedProbeSets().GetContentHash())
        ResizeProbeOutput(probeCount);
    m_RadiosityData.CommitNewlyLoaded();
    // The worker must be idle before the unloading, since it may still be reading data that is
    // about to go.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    m_RadiosityData.UnloadSystemsNotIn(wanted);
    m_RadiosityData.UnloadProbeSetsNotIn(wantedProbeSets);
    // The first update manager: the systems are added just below.
    if (m_UpdateManager == nullptr)
        RecreateUpdateManager(false);
    UpdateSystems(m_RadiosityData.GetLoadedSystems(), true);
    UpdateProbeSets(m_RadiosityData.GetLoadedProbeSets(), true, probes != nullptr ? probes->GetProbeSetLookup() : ProbeSetLookup());
    // A probe set that stays may sit elsewhere in new probes: its values
    // follow it to its current first probe.
    for (const GIAddedRecord& added : m_AddedProbeSets.sorted())
        m_ProbeSetOffsets[added.guid] = probes != nullptr ? FindProbeSetOffset(probes->GetProbeSetLookup(), added.key) : -1;
    if (probes != nullptr)
        probes->SetRealtimeCoefficients(&m_ProbeOutput);
    ForceEnvironmentUpdate();
    // Comes after UpdateSystems because GetSystemTexture finds only systems that were added and
    // atlases that exist.
    UpdateRendererDynamicLightmaps();
}

void EnlightenRuntimeManager::LoadSceneDataForScene(int sceneHandle)
{
    const SceneManager* scenes = GetSceneManagerPtr();
    const VelkaScene* scene = scenes != nullptr ? scenes->GetScene(sceneHandle) : nullptr;
    // A handle without a scene still goes through LoadSceneData, so data that the current settings
    // no longer name is unloaded as usual.
    const VelkaStr folder = scene != nullptr ? GetSceneGIFolder(scene->path) : VelkaStr();
    LoadSceneData(folder.c_str());
}

// Can be called without a manager, and a second call does nothing. Clearing the pointer matters
// because the other methods test it to see whether a runtime exists.
void EnlightenRuntimeManager::ReleaseUpdateManager()
{
    if (m_UpdateManager == nullptr)
        return;
    m_UpdateManager->Flush();
    m_UpdateManager->Stop();
    m_UpdateManager->Release();
    m_UpdateManager = nullptr;
}

void EnlightenRuntimeManager::RecreateUpdateManager(bool addAgain)
{
    // Systems and probe sets belong to the old runtime and are removed before it goes. The loaded
    // data stays in m_RadiosityData, so they can be added again without reading files.
    RemoveAllSystemsAndProbeSets(false);
    ReleaseUpdateManager();
    // The new runtime has no lights and no environment: both are sent again.
    m_Lights.clear();
    m_LastEnvironmentHash = Hash128();
    m_WorkerThreadCount = CalculateWorkerThreadCount(m_ProcessorCount);
    Enlighten::UpdateManagerWorkerProperties properties;
    properties.m_ThreadGroup = CreateHLRTThreadGroup(m_WorkerThreadCount);
    properties.m_ResourceCallback = &m_ResourceCallback;
    HLRTUpdateManager* created = CreateHLRTUpdateManager(properties);
    if (created == nullptr)
    {
        // No manager took over the thread group, so it is released here. m_UpdateManager stays
        // null, Update returns early from then on, and the next LoadSceneData tries again.
        properties.m_ThreadGroup->Release();
        return;
    }
    created->SetOwner(this);
    m_UpdateManager = created;
    // Forced because m_Properties may already equal the settings although the new manager has not
    // received them.
    UpdateSettings(true);
    if (!addAgain)
        return;
    LightProbes* probes = GetCurrentLightProbes();
    UpdateSystems(m_RadiosityData.GetLoadedSystems(), true);
    UpdateProbeSets(m_RadiosityData.GetLoadedProbeSets(), true, probes != nullptr ? probes->GetProbeSetLookup() : ProbeSetLookup());
    UpdateRendererDynamicLightmaps();
}

void EnlightenRuntimeManager::UpdateSettings(bool force)
{
    float bounce = 1.0f, indirect = 1.0f, threshold = 1.0f;
    if (const LightmapSettings* settings = GetLightmapSettingsPtr())
    {
        const GISettings& gi = settings->GetGISettings();
        bounce = gi.m_BounceScale;
        indirect = gi.m_IndirectOutputScale;
        threshold = gi.m_TemporalCoherenceThreshold;
    }
    Enlighten::UpdateManagerProperties& p = m_Properties;
    // The floats are compared exactly, so a change of any size is sent. Without a change the
    // method stops here, which keeps the update counts from being reset every frame.
    if (!force && p.m_BounceScale == bounce && p.m_IndirectOutputScale == indirect && p.m_TemporalCoherenceThreshold == threshold &&
        p.m_Mode == 2 && !p.m_LastFlags[1])
        return;
    p.m_Mode = 2;
    p.m_Value6 = 0.2f;
    p.m_Flags[0] = false;
    p.m_LastFlags[1] = false;
    p.m_BounceScale = bounce;
    p.m_IndirectOutputScale = indirect;
    p.m_TemporalCoherenceThreshold = threshold;
    // The properties are remembered even without a manager. Nothing is lost, since a new manager
    // gets them through the forced call in RecreateUpdateManager.
    if (m_UpdateManager == nullptr)
        return;
    m_UpdateManager->SetProperties(p);
    m_UpdateManager->SetAllSystemUpdateCounts(-1);
}

void EnlightenRuntimeManager::Update()
{
    if (m_UpdateManager == nullptr)
        return;
    // A new processor share in the settings needs a new thread group, so the whole runtime is
    // rebuilt. The null test is repeated afterwards because the rebuild can fail.
    if (CalculateWorkerThreadCount(m_ProcessorCount) != m_WorkerThreadCount)
        RecreateUpdateManager();
    if (m_UpdateManager == nullptr)
        return;
    // A frame whose runtime update still runs does no GI work at all.
    if (m_UpdateManager->IsBusy() && !m_SynchronousMode)
        return;
    // The previous update has finished: its outputs become the ones shown.
    CommitFinishedOutputs();
    UpdateLights();
    UpdateSettings(false);
    UploadPendingAlbedo();
    if (m_SynchronousMode)
    {
        m_UpdateManager->Flush();
        // Gives every system one update to do, so the loop has a count that can reach zero. It
        // comes after UpdateSettings, which may set the counts itself.
        m_UpdateManager->SetAllSystemUpdateCounts(1);
        for (int i = 0; i < kMaxSynchronousUpdates; ++i)
        {
            m_UpdateManager->Update();
            m_UpdateManager->Flush();
            ++m_UpdateCounter;
            if (m_UpdateManager->CountSystemsWithUpdatesLeft() == 0)
                break;
        }
        // The results of the loop are committed at once, so this mode shows them in the same
        // frame. Otherwise they wait for a later Update that finds the worker idle.
        CommitFinishedOutputs();
    }
    else
    {
        m_UpdateManager->Update();
        ++m_UpdateCounter;
    }
    // The worker now writes the next result into the systems' own buffers,
    // never into the textures applied here.
    ApplyOutputTextures();
    // Runs last, after the frame's changes to systems and outputs, and frees the atlases that
    // ended up without uses.
    ReleaseUnusedAtlasTextures();
}

bool EnlightenRuntimeManager::IssueAlbedoUpdate(const Hash128& systemGuid)
{
    const Geo::GeoGuid guid{systemGuid.hashData.u64[0], systemGuid.hashData.u64[1]};
    if (m_UpdateManager == nullptr || m_UpdateManager->GetSystem(guid) == nullptr)
        return false;
    // Loaded data is keyed by its own hash and not by the system's guid, so the entries are
    // searched for the one whose core carries the guid.
    for (const Hash128& dataHash : m_RadiosityData.GetLoadedSystems().sorted())
    {
        RadiositySystemData* data = m_RadiosityData.GetSystemData(dataHash);
        if (data == nullptr || data->systemCore == nullptr || data->systemCore->guid != guid)
            continue;
        const uint8_t* albedo = RadiosityData::GetAlbedoTextureData(*data);
        if (albedo == nullptr)
            return false;
        // Only the address of the texels travels in the command, packed into a 64-bit value. The
        // data must therefore stay loaded until the command has run, which is why LoadSceneData
        // flushes before it unloads.
        EnqueueSystemCall(
            guid,
            [](Enlighten::CpuSystem& system, uint64_t texels, uint64_t) {
                system.SetAlbedoInput(reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(texels)));
            },
            uint64_t(reinterpret_cast<uintptr_t>(albedo)), 0);
        return true;
    }
    return false;
}

void EnlightenRuntimeManager::UploadPendingAlbedo()
{
    if (m_PendingUploadSystems.empty())
        return;
    for (const Hash128& guid : m_PendingUploadSystems.sorted())
        if (!IssueAlbedoUpdate(guid))
            ErrorString("Failed to issue albedo update.");
    // Rises once per batch and is part of the version hash of the albedo and emissive debug
    // textures.
    ++m_AlbedoUploadCounter;
    // The list is emptied whatever the results were, so a system that failed is reported once and
    // has to be queued again to be retried.
    m_PendingUploadSystems.clear_dealloc();
}

// Takes ownership of the command in both cases, so the caller must not use it afterwards.
void EnlightenRuntimeManager::Enqueue(Enlighten::Command* command)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->EnqueueCommand(command);
    else
        delete command;
}

bool EnlightenRuntimeManager::EnqueueFunctionCall(CommandFunction function, const void* arguments, size_t size)
{
    if (function == nullptr || size > kCommandArgumentBytes || (size != 0 && arguments == nullptr))
        return false;
    auto* command = new FunctionCallCommand(function, arguments, size);
    if (m_UpdateManager == nullptr)
    {
        // Without a runtime the function runs at once on the calling thread and gets null for the
        // worker, so every function passed in has to cope with null. The result is true here as
        // well.
        command->Run(nullptr);
        delete command;
        return true;
    }
    Enqueue(command);
    return true;
}

void EnlightenRuntimeManager::EnqueueSystemCall(const Geo::GeoGuid& system, SystemFunction function, uint64_t first, uint64_t second)
{
    if (function == nullptr || m_UpdateManager == nullptr)
        return; // without a runtime there is no system to call
    Enqueue(new SystemCallCommand(system, function, first, second));
}

void EnlightenRuntimeManager::EnqueueProbeSetCall(const Geo::GeoGuid& probeSet, ProbeSetFunction function, uint64_t first, uint64_t second)
{
    if (function == nullptr || m_UpdateManager == nullptr)
        return; // without a runtime there is no probe set to call
    Enqueue(new ProbeSetCallCommand(probeSet, function, first, second));
}

void InitializeEnlightenRuntimeManager()
{
    if (s_Manager != nullptr)
        return;
    s_Allocator = VELKA_NEW_ALIGNED(Geo::AnsiAllocator, kMemGI, 16)(kMemGI);
    // The allocator is installed before the manager exists, so whatever the library allocates for
    // the manager goes through it.
    Geo::SetMemoryAllocator(s_Allocator);
    s_Manager = VELKA_NEW_ALIGNED(EnlightenRuntimeManager, kMemGI, 16)(systeminfo::GetProcessorCount());
    // The interface is set before the hooks, because the hook functions reach the manager through
    // GetIEnlighten.
    SetIEnlighten(s_Manager);
    RealtimeGISceneHooks hooks;
    hooks.loadSceneDataForScene = &ForwardLoadSceneDataForScene;
    hooks.loadSceneData = &ForwardLoadSceneData;
    SetRealtimeGISceneHooks(hooks);
    // Cleanup is tied to engine shutdown, and it unregisters itself when it is called earlier by
    // hand.
    GlobalCallbacks::Get().beforeEngineCleanup.Register(&CleanupEnlightenRuntimeManager);
}

void UpdateEnlightenRuntimeManagerFrame()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}

void CleanupEnlightenRuntimeManager()
{
    if (s_Manager == nullptr)
        return;
    GlobalCallbacks::Get().beforeEngineCleanup.Unregister(&CleanupEnlightenRuntimeManager);
    // The hooks and the interface go first, so no scene load can reach the manager while it is
    // being destroyed.
    SetRealtimeGISceneHooks(RealtimeGISceneHooks());
    SetIEnlighten(nullptr);
    EnlightenRuntimeManager* manager = s_Manager;
    VELKA_DELETE(manager, kMemGI);
    // Cleared only after the delete, so Get still returns the manager while its destructor runs.
    s_Manager = nullptr;
    // The library's allocator is taken away only now, because destroying the manager still
    // releases library objects that were allocated through it.
    Geo::SetMemoryAllocator(nullptr);
    VELKA_DELETE(s_Allocator, kMemGI);
    s_Allocator = nullptr;
}
