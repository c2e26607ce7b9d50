#pragma once
// The realtime GI runtime's update manager: systems, probe sets, input
// lights, the environment and dynamic cube-map outputs, updated by one
// update worker that runs its tasks on the host's thread group, plus the
// scripted runtime tests install to get deterministic outputs.
// Real: the bookkeeping of systems, probe sets, lights and cube outputs; the
// update worker with its busy test, flush and stop; the commands, run on the
// worker; the thread-group handshake (one task per group thread, every run
// through IThreadGroup::Execute); the limiter that ends a running task when
// the manager stops, so stopping never waits on a task that does not end.
// Fake: no radiosity is computed. Without a scripted runtime an update runs
// and has nothing to update. With one, an update writes irradiance texel =
// albedo texel x the environment's DC colour (also RGBM-encoded into the
// system's output 0, with a flat direction in output 1), every probe's coefficients =
// the environment probe, every cube output's texels = the DC colour (RGBA32),
// and can be told to stay busy for a number of updates.
// Threading: every manager operation from the main thread; the tasks run on
// the group's threads and read systems, probe sets and the environment only
// between an update and the next flush or busy test answering false.
// Ownership: the manager owns its systems (made by its system factory) and
// cube outputs and releases them; blocks stay the caller's and must outlive
// the systems and probe sets that use them.
// Errors: operations on unknown guids answer false; nothing is logged.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "External/Enlighten/GeoCore.h"
#include "External/Enlighten/PrecomputedBlocks.h"

class Thread;

namespace Enlighten
{
class IUpdateManager;

// A light's falloff curve, shared by every input light. A new table holds
// 1.0 everywhere; FillLightFalloffTable writes the host's curve into it.
struct LightFalloffTable
{
    static constexpr int kEntries = 16;
    // Distances, as fractions of the range, at which entries 2 to 14 sample
    // the curve.
    static constexpr int kSampledEntries = 13;
    static constexpr float kSampleDistances[kSampledEntries] = {0.68138516f, 0.5345225f,  0.44320264f, 0.37796447f, 0.32732683f,
                                                                0.2857143f,  0.25f,       0.2182179f,  0.18898223f, 0.1611646f,
                                                                0.13363062f, 0.10482848f, 0.071428575f};
    float values[kEntries] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
};

// Entries 0 and 1 become 0, entry 2 + i the attenuation at the squared
// distance kSampleDistances[i]²; entry 15 keeps its value.
void FillLightFalloffTable(LightFalloffTable& table, float (*attenuateSquaredDistance)(float));

enum InputLightType : int32_t
{
    kInputLightInvalid = -1,
    kInputLightSpot = 0,
    kInputLightPoint = 1,
    kInputLightDirectional = 2,
};

struct InputLight
{
    int32_t m_Type = kInputLightInvalid;
    float m_Position[4] = {};
    float m_Direction[4] = {};
    float m_Colour[4] = {};
    float m_Unused = 0.0f;
    float m_Range = 0.0f;
    float m_SpotAngle = 0.0f;
    float m_InnerSpotAngle = 0.0f;
    const LightFalloffTable* m_FalloffTable = nullptr;
};

// Asks a running task to end early.
class IWorkLimiter
{
public:
    virtual ~IWorkLimiter() = default;
    virtual bool ShouldStop() = 0;
};

// The runtime's side of a task: one step, true while more work follows.
class ITaskWorker
{
public:
    virtual ~ITaskWorker() = default;
    virtual bool Step(void* parameter) = 0;
};

struct TaskRecord
{
    ITaskWorker* worker = nullptr;
    IWorkLimiter* limiter = nullptr;
    void* parameter = nullptr;
};

// Steps the task's worker while it reports more work and the limiter, when
// there is one, does not ask it to stop.
void RunTask(const TaskRecord& task);

// The host's worker threads.
class IThreadGroup : public Geo::IGeoReleasable
{
public:
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual int GetNumThreads() const = 0;
    // One task per thread; returns when all have finished.
    virtual void Execute(TaskRecord* tasks, void* unused) = 0;
};

// Wraps the pixel memory of one dynamic cube-map output.
class ICubemapOutput : public Geo::IGeoReleasable
{
public:
    virtual uint8_t* GetFacePointer(int face) = 0;
    virtual int GetRowPitch() const = 0;
    virtual int GetSlicePitch() const = 0;
    virtual int GetMipCount() const = 0;
    virtual void Lock() = 0;
    virtual void Upload() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual bool IsOwner(const void* owner) const = 0;
};

class ICubemapOutputHandle : public Geo::IGeoReleasable
{
public:
    virtual ICubemapOutput* GetOutput() = 0;
};

// The host's answers to the runtime's resource requests.
class IUpdateManagerResourceCallback
{
public:
    virtual ~IUpdateManagerResourceCallback() = default;
    virtual void OnSystemAdded(const Geo::GeoGuid&) {}
    virtual void OnSystemRemoved(const Geo::GeoGuid&) {}
    virtual void OnProbeSetAdded(const Geo::GeoGuid&) {}
    virtual ICubemapOutputHandle* CreateDynamicCubemapOutput(int faceSize, void* owner) = 0;
};

struct UpdateManagerWorkerProperties
{
    IThreadGroup* m_ThreadGroup = nullptr;
    IUpdateManagerResourceCallback* m_ResourceCallback = nullptr;
};

// The update's tuning values, handed to the manager whole; the unnamed
// values are kept as given.
struct UpdateManagerProperties
{
    int m_Mode = 1;
    float m_IndirectOutputScale = 1.0f;
    float m_BounceScale = 0.9f;
    float m_Value3 = 0.75f;
    float m_TemporalCoherenceThreshold = 1.0f;
    float m_Value5 = 0.0625f;
    float m_Value6 = 1.0f;
    bool m_Flags[4] = {false, false, true, true};
    bool m_LastFlags[2] = {true, false};
};

// Work the runtime runs on its update worker, in the order enqueued.
class Command
{
public:
    virtual ~Command() = default;
    virtual void Execute(IUpdateManager& manager) = 0;
};

// A system of the runtime: its core and the albedo input the host fills,
// and the irradiance output an update writes.
class CpuSystem : public Geo::IGeoReleasable
{
public:
    CpuSystem() = default;
    ~CpuSystem() override = default;
    CpuSystem(const CpuSystem&) = delete;
    CpuSystem& operator=(const CpuSystem&) = delete;

    // Destroys the object and frees it with the runtime's allocator.
    void Release() override;

    const Geo::GeoGuid& GetGuid() const { return m_Guid; }
    const RadSystemCore* GetCore() const { return m_Core; }
    // RGBA8 texels, albedo size; null for none. Read by the update tasks.
    void SetAlbedoInput(const uint8_t* texels) { m_Albedo = texels; }
    const uint8_t* GetAlbedoInput() const { return m_Albedo; }
    int GetOutputWidth() const { return m_OutputWidth; }
    int GetOutputHeight() const { return m_OutputHeight; }
    // Float RGBA texels, output size.
    const float* GetIrradianceOutput() const { return m_Output.data(); }
    int GetUpdateCount() const { return m_UpdateCount; }
    void SetUpdateCount(int count) { m_UpdateCount = count; }
    // True once the system took part in a scripted update.
    bool HasConverged() const { return m_Converged; }

    // The host's memory for the outputs the runtime writes: 0 the irradiance
    // (RGBM, range 5, linear), 1 the directional output; 2 to 4 are never
    // written by this layer. The manager asks for outputs 0 and 1 when it
    // allocates the system (main thread); a null pointer means nowhere to
    // write. Texels are 4 bytes, rows the pitch apart.
    static constexpr int kOutputCount = 5;
    virtual void RequestOutput(int) {}
    virtual uint8_t* GetOutputPointer(int) const { return nullptr; }
    virtual int GetOutputPitch(int) const { return 0; }
    // Set by the update worker after it wrote the output.
    void MarkOutputWritten(int index)
    {
        if (index >= 0 && index < kOutputCount)
            m_Written[index] = true;
    }
    bool IsOutputWritten(int index) const { return index >= 0 && index < kOutputCount && m_Written[index]; }
    // Main thread, the worker idle: the manager's CommitOutputs hands the
    // finished outputs to the host; the base only clears the flags.
    virtual void CommitWrittenOutputs() { ClearWrittenOutputs(); }

protected:
    void ClearWrittenOutputs()
    {
        for (bool& written : m_Written)
            written = false;
    }

private:
    friend class MultithreadCpuUpdateManager;
    bool m_Written[kOutputCount] = {};
    Geo::GeoGuid m_Guid;
    const RadSystemCore* m_Core = nullptr;
    const uint8_t* m_Albedo = nullptr;
    int m_OutputWidth = 0;
    int m_OutputHeight = 0;
    int m_UpdateCount = -1;
    bool m_Converged = false;
    std::vector<float> m_Output;
};

// A probe set of the runtime: its core and the coefficients an update
// writes (27 floats per probe), valid until the probe set is removed.
struct ProbeSet
{
    const RadProbeSetCore* core = nullptr;
    std::vector<float> output;
};

class IUpdateManager : public Geo::IGeoReleasable
{
public:
    virtual bool AllocateSystem(const RadSystemCore* core) = 0;
    virtual bool RemoveSystem(const Geo::GeoGuid& guid) = 0;
    virtual CpuSystem* GetSystem(const Geo::GeoGuid& guid) = 0;
    virtual bool AllocateProbeSet(const RadProbeSetCore* core) = 0;
    virtual bool RemoveProbeSet(const Geo::GeoGuid& guid) = 0;
    // Null for an unknown guid.
    virtual ProbeSet* GetProbeSet(const Geo::GeoGuid& guid) = 0;
    // 27 floats per probe (red 0-8, green 9-17, blue 18-26); null for none.
    virtual const float* GetProbeOutput(const Geo::GeoGuid& guid) = 0;
    virtual bool AllocateDynamicCubemap(const Geo::GeoGuid& guid, int faceSize) = 0;
    virtual bool RemoveDynamicCubemap(const Geo::GeoGuid& guid) = 0;
    virtual void AddLight(int id, const InputLight& light) = 0;
    virtual bool UpdateLight(int id, const InputLight& light) = 0;
    virtual bool RemoveLight(int id) = 0;
    virtual int GetLightCount() = 0;
    // The environment as 27 spherical-harmonics coefficients.
    virtual void SetEnvironment(const float* coefficients) = 0;
    virtual void RemoveEnvironment() = 0;
    // Updates a system takes part in: -1 no limit (a new system's count), 0
    // none; each update it takes part in counts a positive one down.
    virtual bool SetSystemUpdateCount(const Geo::GeoGuid& guid, int count) = 0;
    virtual void SetAllSystemUpdateCounts(int count) = 0;
    // Systems whose update count is positive.
    virtual int CountSystemsWithUpdatesLeft() = 0;
    virtual int GetSystemCount() = 0;
    // Issues one update to the worker; false (nothing issued) while busy.
    virtual bool Update() = 0;
    virtual bool IsBusy() = 0;
    // Waits until the worker is idle.
    virtual void Flush() = 0;
    // Ends the worker and the thread group's threads; later updates do nothing.
    virtual void Stop() = 0;
    virtual void EnqueueCommand(Command* command) = 0;
    // Main thread; a new manager starts with the defaults.
    virtual void SetProperties(const UpdateManagerProperties& properties) = 0;
    virtual const UpdateManagerProperties& GetProperties() = 0;
    // Main thread: hands every system the outputs a finished update wrote
    // (CpuSystem::CommitWrittenOutputs); nothing while the worker is busy,
    // so the host only ever sees whole results.
    virtual void CommitOutputs() {}
};

// Scripted outputs for tests; see the header's first lines.
class ScriptedRuntime
{
public:
    // The update issued next keeps the worker busy until this many more
    // updates were refused as busy, or until a flush or stop.
    void SetBusyUpdates(int count) { m_BusyUpdates = count; }
    int GetBusyUpdates() const { return m_BusyUpdates; }
    // Updates that ran on the worker since installation.
    int GetCompletedUpdates() const { return m_Completed; }
    // At most this many systems take part in one update (in guid order); 0
    // for all.
    void SetSystemsPerUpdate(int count) { m_SystemsPerUpdate = count; }
    // True once a task has started staying busy; any thread.
    bool HasHeldBusy() const { return m_HeldBusy.load(std::memory_order_acquire); }

private:
    friend class MultithreadCpuUpdateManager;
    int m_BusyUpdates = 0;
    int m_Completed = 0;
    int m_SystemsPerUpdate = 0;
    std::atomic<bool> m_HeldBusy{false};
};

// Installed on the main thread while no manager is busy; null removes it.
void SetScriptedRuntime(ScriptedRuntime* runtime);
ScriptedRuntime* GetScriptedRuntime();

class MultithreadCpuUpdateManager : public IUpdateManager, private ITaskWorker, private IWorkLimiter
{
public:
    MultithreadCpuUpdateManager(const UpdateManagerWorkerProperties& properties, void* reserved);
    ~MultithreadCpuUpdateManager() override;
    MultithreadCpuUpdateManager(const MultithreadCpuUpdateManager&) = delete;
    MultithreadCpuUpdateManager& operator=(const MultithreadCpuUpdateManager&) = delete;

    // Stops, destroys the object and frees it with the runtime's allocator.
    // A manager made otherwise is stopped before it is destroyed.
    void Release() override;

    bool AllocateSystem(const RadSystemCore* core) override;
    bool RemoveSystem(const Geo::GeoGuid& guid) override;
    CpuSystem* GetSystem(const Geo::GeoGuid& guid) override;
    bool AllocateProbeSet(const RadProbeSetCore* core) override;
    bool RemoveProbeSet(const Geo::GeoGuid& guid) override;
    ProbeSet* GetProbeSet(const Geo::GeoGuid& guid) override;
    const float* GetProbeOutput(const Geo::GeoGuid& guid) override;
    bool AllocateDynamicCubemap(const Geo::GeoGuid& guid, int faceSize) override;
    bool RemoveDynamicCubemap(const Geo::GeoGuid& guid) override;
    void AddLight(int id, const InputLight& light) override;
    bool UpdateLight(int id, const InputLight& light) override;
    bool RemoveLight(int id) override;
    int GetLightCount() override { return int(m_Lights.size()); }
    void SetEnvironment(const float* coefficients) override;
    void RemoveEnvironment() override;
    bool SetSystemUpdateCount(const Geo::GeoGuid& guid, int count) override;
    void SetAllSystemUpdateCounts(int count) override;
    int CountSystemsWithUpdatesLeft() override;
    int GetSystemCount() override { return int(m_Systems.size()); }
    bool Update() override;
    bool IsBusy() override;
    void Flush() override;
    void Stop() override;
    void EnqueueCommand(Command* command) override;
    void SetProperties(const UpdateManagerProperties& properties) override { m_UpdateProperties = properties; }
    const UpdateManagerProperties& GetProperties() override { return m_UpdateProperties; }
    void CommitOutputs() override;

    IThreadGroup* GetThreadGroup() const { return m_Properties.m_ThreadGroup; }

protected:
    // The system factory: every system the manager adds comes from here.
    virtual CpuSystem* CreateSystem();
    // Called once the new system knows its guid and core, before any
    // update; the base asks for outputs 0 and 1.
    virtual void RequestSystemOutputs(CpuSystem& system);

private:
    static void* WorkerMain(void* self);
    void RunOneUpdate();
    bool Step(void* parameter) override;
    bool ShouldStop() override;
    void WriteCubemapOutputs();
    // The scripted irradiance into the system's output memory.
    static void WriteSystemOutputs(CpuSystem& system);
    void ReleaseContents();

    UpdateManagerWorkerProperties m_Properties;
    UpdateManagerProperties m_UpdateProperties;
    std::map<Geo::GeoGuid, CpuSystem*> m_Systems;
    std::map<Geo::GeoGuid, ProbeSet> m_ProbeSets;
    std::map<Geo::GeoGuid, ICubemapOutputHandle*> m_Cubemaps;
    std::map<int, InputLight> m_Lights;
    float m_Environment[27] = {};
    bool m_HasEnvironment = false;

    // Shared with the worker, under m_Mutex.
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::vector<Command*> m_Commands;
    bool m_UpdateRequested = false;
    bool m_Busy = false;
    bool m_Working = false; // the worker runs commands or an update
    bool m_Stopping = false;
    int m_BusyRemaining = 0;

    // The work of the running update, read by the tasks.
    std::vector<CpuSystem*> m_RunSystems;
    std::vector<ProbeSet*> m_RunProbeSets;
    ScriptedRuntime* m_RunScript = nullptr;
    int m_RunThreads = 0;

    Thread* m_Worker = nullptr;
    bool m_Started = false;
};

// The range of the RGBM outputs: decoded = rgb x alpha x range.
inline constexpr float kRGBMRange = 5.0f;
// Linear colour (three floats) into an RGBM texel (4 bytes).
void EncodeRGBM(const float* rgb, uint8_t* texel);

// A plain manager from the runtime's allocator; null when that fails.
MultithreadCpuUpdateManager* CreateMultithreadCpuUpdateManager(const UpdateManagerWorkerProperties& properties);
} // namespace Enlighten
