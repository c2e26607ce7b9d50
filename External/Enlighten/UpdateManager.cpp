// The update manager, its worker and the scripted outputs; see UpdateManager.h.
#include "External/Enlighten/UpdateManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <new>

#include "Runtime/Core/Threads/Thread.h"

namespace Enlighten
{
namespace
{
// Borrowed, not owned. Null means that updates run without producing outputs. The release store
// and acquire load make what was written to the runtime before SetScriptedRuntime visible to the
// thread that picks the pointer up.
std::atomic<ScriptedRuntime*> s_Script{nullptr};

uint8_t ToByte(float value)
{
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    return uint8_t(clamped * 255.0f + 0.5f);
}
} // namespace

// The curve is given squared distances. Entries 0 and 1 are fixed at zero without asking it, so
// entry i is sampled at kSampleDistances[i - 2]; the table must have room for kSampledEntries + 2
// values.
void FillLightFalloffTable(LightFalloffTable& table, float (*attenuateSquaredDistance)(float))
{
    table.values[0] = 0.0f;
    table.values[1] = 0.0f;
    for (int i = 0; i < LightFalloffTable::kSampledEntries; ++i)
    {
        const float t = LightFalloffTable::kSampleDistances[i];
        table.values[2 + i] = attenuateSquaredDistance(t * t);
    }
}

// Repeats Step for as long as it returns true. The limiter is asked between steps, so a stop takes
// effect only once the current Step has returned. A record without a worker is ignored, and one
// without a limiter runs until Step returns false.
void RunTask(const TaskRecord& task)
{
    if (task.worker == nullptr)
        return;
    while (task.worker->Step(task.parameter))
        if (task.limiter != nullptr && task.limiter->ShouldStop())
            break;
}

void SetScriptedRuntime(ScriptedRuntime* runtime) { s_Script.store(runtime, std::memory_order_release); }
ScriptedRuntime* GetScriptedRuntime() { return s_Script.load(std::memory_order_acquire); }

void CpuSystem::Release()
{
    // The address is kept because the object is gone after the explicit destructor call. This is
    // the counterpart of the placement new in CreateSystem, so plain delete must not be used.
    void* memory = this;
    this->~CpuSystem();
    Geo::GeoAlignedFree(memory, "CpuSystem");
}

// Starts the worker straight away; it sleeps on m_Wake until there is a request or a command. The
// thread group, if given, is started here, stopped in Stop and released by the destructor, so the
// manager takes it over.
MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerWorkerProperties& properties, void*) : m_Properties(properties)
{
    m_Worker = VELKA_NEW(Thread, kMemGI);
    m_Worker->SetName("EnlightenUpdate");
    m_Worker->Run(&MultithreadCpuUpdateManager::WorkerMain, this);
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Start();
    m_Started = true;
}

MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    Stop();
    ReleaseContents();
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Release();
    m_Properties.m_ThreadGroup = nullptr;
}

void MultithreadCpuUpdateManager::Release()
{
    // Stopped before destruction starts: the running tasks call this object's
    // virtual step until the stop has ended them.
    Stop();
    void* memory = this;
    this->~MultithreadCpuUpdateManager();
    Geo::GeoAlignedFree(memory, "UpdateManager");
}

CpuSystem* MultithreadCpuUpdateManager::CreateSystem()
{
    void* memory = Geo::GeoAlignedMalloc(sizeof(CpuSystem), alignof(CpuSystem), "CpuSystem");
    return memory != nullptr ? new (memory) CpuSystem() : nullptr;
}

// Refuses a null core and a guid that is already present. The core is kept by pointer, so the
// caller must keep it alive until the system is removed.
bool MultithreadCpuUpdateManager::AllocateSystem(const RadSystemCore* core)
{
    if (core == nullptr || m_Systems.count(core->guid) != 0)
        return false;
    CpuSystem* system = CreateSystem();
    if (system == nullptr)
        return false;
    system->m_Guid = core->guid;
    system->m_Core = core;
    GetOutputTextureSize(core, system->m_OutputWidth, system->m_OutputHeight);
    system->m_Output.assign(size_t(system->m_OutputWidth) * size_t(system->m_OutputHeight) * 4, 0.0f);
    m_Systems[core->guid] = system;
    RequestSystemOutputs(*system);
    if (m_Properties.m_ResourceCallback != nullptr)
        m_Properties.m_ResourceCallback->OnSystemAdded(core->guid);
    return true;
}

void MultithreadCpuUpdateManager::RequestSystemOutputs(CpuSystem& system)
{
    system.RequestOutput(0);
    system.RequestOutput(1);
}

void MultithreadCpuUpdateManager::CommitOutputs()
{
    // A busy worker may still be writing, so nothing is committed then and the caller has to try
    // again later.
    if (IsBusy())
        return;
    for (auto& [guid, system] : m_Systems)
        for (int i = 0; i < CpuSystem::kOutputCount; ++i)
            if (system->IsOutputWritten(i))
            {
                system->CommitWrittenOutputs();
                break;
            }
}

bool MultithreadCpuUpdateManager::RemoveSystem(const Geo::GeoGuid& guid)
{
    auto it = m_Systems.find(guid);
    if (it == m_Systems.end())
        return false;
    // The worker may hold this system in m_RunSystems. The pointer left there afterwards is not
    // used, because the next accepted Update rebuilds the list before asking the worker for
    // anything.
    Flush();
    it->second->Release();
    m_Systems.erase(it);
    if (m_Properties.m_ResourceCallback != nullptr)
        m_Properties.m_ResourceCallback->OnSystemRemoved(guid);
    return true;
}

CpuSystem* MultithreadCpuUpdateManager::GetSystem(const Geo::GeoGuid& guid)
{
    auto it = m_Systems.find(guid);
    return it != m_Systems.end() ? it->second : nullptr;
}

bool MultithreadCpuUpdateManager::AllocateProbeSet(const RadProbeSetCore* core)
{
    if (core == nullptr || m_ProbeSets.count(core->guid) != 0)
        return false;
    ProbeSet& set = m_ProbeSets[core->guid];
    set.core = core;
    set.output.assign(size_t(GetProbeCount(core)) * 27, 0.0f);
    if (m_Properties.m_ResourceCallback != nullptr)
        m_Properties.m_ResourceCallback->OnProbeSetAdded(core->guid);
    return true;
}

ProbeSet* MultithreadCpuUpdateManager::GetProbeSet(const Geo::GeoGuid& guid)
{
    auto it = m_ProbeSets.find(guid);
    return it != m_ProbeSets.end() ? &it->second : nullptr;
}

bool MultithreadCpuUpdateManager::RemoveProbeSet(const Geo::GeoGuid& guid)
{
    auto it = m_ProbeSets.find(guid);
    if (it == m_ProbeSets.end())
        return false;
    Flush();
    m_ProbeSets.erase(it);
    return true;
}

// Null for an unknown guid and also for a set without probes. The worker fills the array without a
// lock, so read it after Flush or when IsBusy is false.
const float* MultithreadCpuUpdateManager::GetProbeOutput(const Geo::GeoGuid& guid)
{
    auto it = m_ProbeSets.find(guid);
    return it != m_ProbeSets.end() && !it->second.output.empty() ? it->second.output.data() : nullptr;
}

bool MultithreadCpuUpdateManager::AllocateDynamicCubemap(const Geo::GeoGuid& guid, int faceSize)
{
    if (faceSize <= 0 || m_Cubemaps.count(guid) != 0 || m_Properties.m_ResourceCallback == nullptr)
        return false;
    ICubemapOutputHandle* handle = m_Properties.m_ResourceCallback->CreateDynamicCubemapOutput(faceSize, this);
    if (handle == nullptr)
        return false;
    m_Cubemaps[guid] = handle;
    return true;
}

bool MultithreadCpuUpdateManager::RemoveDynamicCubemap(const Geo::GeoGuid& guid)
{
    auto it = m_Cubemaps.find(guid);
    if (it == m_Cubemaps.end())
        return false;
    // No Flush is needed: cubemaps are written inside Update on the calling thread, not by the
    // worker.
    it->second->Release();
    m_Cubemaps.erase(it);
    return true;
}

void MultithreadCpuUpdateManager::AddLight(int id, const InputLight& light) { m_Lights[id] = light; }

bool MultithreadCpuUpdateManager::UpdateLight(int id, const InputLight& light)
{
    auto it = m_Lights.find(id);
    if (it == m_Lights.end())
        return false;
    it->second = light;
    return true;
}

bool MultithreadCpuUpdateManager::RemoveLight(int id) { return m_Lights.erase(id) != 0; }

void MultithreadCpuUpdateManager::SetEnvironment(const float* coefficients)
{
    // Step reads the coefficients without a lock, so the worker has to be idle before they change.
    // The source must hold 27 floats.
    Flush();
    std::copy(coefficients, coefficients + 27, m_Environment);
    m_HasEnvironment = true;
}

void MultithreadCpuUpdateManager::RemoveEnvironment()
{
    Flush();
    std::fill(m_Environment, m_Environment + 27, 0.0f);
    m_HasEnvironment = false;
}

bool MultithreadCpuUpdateManager::SetSystemUpdateCount(const Geo::GeoGuid& guid, int count)
{
    CpuSystem* system = GetSystem(guid);
    if (system == nullptr)
        return false;
    // A positive count is lowered by one for each update the system takes part in, 0 leaves it
    // out, and a negative count does not run down.
    system->SetUpdateCount(count);
    return true;
}

void MultithreadCpuUpdateManager::SetAllSystemUpdateCounts(int count)
{
    for (auto& [guid, system] : m_Systems)
        system->SetUpdateCount(count);
}

int MultithreadCpuUpdateManager::CountSystemsWithUpdatesLeft()
{
    int count = 0;
    for (auto& [guid, system] : m_Systems)
        count += system->GetUpdateCount() > 0 ? 1 : 0;
    return count;
}

// Once the busy check has passed, the worker does not touch the m_Run fields, so they are filled
// without the lock; the locked part at the end publishes them together with the request. A false
// result means stopped or still busy, and nothing has been queued.
bool MultithreadCpuUpdateManager::Update()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Started || m_Stopping)
            return false;
        if (m_Busy)
        {
            // Each refused call counts as one tick for a scripted hold and wakes the step waiting
            // on it.
            if (m_BusyRemaining > 0)
                --m_BusyRemaining;
            m_Wake.notify_all();
            return false;
        }
    }
    ScriptedRuntime* script = GetScriptedRuntime();
    if (script != nullptr)
        WriteCubemapOutputs();
    // The systems taking part, chosen here on the main thread, which also
    // counts their updates down.
    m_RunSystems.clear();
    const int limit = script != nullptr ? script->m_SystemsPerUpdate : 0;
    for (auto& [guid, system] : m_Systems)
    {
        // A system over the limit keeps its count. With a limit of 2 and three systems at count 1,
        // this update takes two and the next one the third.
        if (system->m_UpdateCount == 0 || (limit > 0 && int(m_RunSystems.size()) >= limit))
            continue;
        if (system->m_UpdateCount > 0)
            --system->m_UpdateCount;
        m_RunSystems.push_back(system);
    }
    m_RunProbeSets.clear();
    for (auto& [guid, set] : m_ProbeSets)
        m_RunProbeSets.push_back(&set);
    // Kept for the whole update, so a later SetScriptedRuntime does not change it halfway; the
    // script must live until the update ends.
    m_RunScript = script;
    m_RunThreads = m_Properties.m_ThreadGroup != nullptr ? std::max(1, m_Properties.m_ThreadGroup->GetNumThreads()) : 1;

    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Busy = true;
    m_UpdateRequested = true;
    if (script != nullptr)
    {
        // Moved, not copied, so the hold applies to this update and not to the next.
        m_BusyRemaining = script->m_BusyUpdates;
        script->m_BusyUpdates = 0;
    }
    m_Wake.notify_all();
    return true;
}

bool MultithreadCpuUpdateManager::IsBusy()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Busy || m_UpdateRequested || m_Working || !m_Commands.empty();
}

// Waits for queued commands as well as the update, and clears a scripted hold first, which would
// otherwise wait for refused updates. Call it from a thread other than the worker: m_Working is
// true while a command runs, so the wait would be for itself. A stop also ends the wait, and
// without a worker it returns at once.
void MultithreadCpuUpdateManager::Flush()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Worker == nullptr)
        return;
    m_BusyRemaining = 0;
    m_Wake.notify_all();
    m_Wake.wait(lock, [this] { return (!m_Busy && !m_UpdateRequested && !m_Working && m_Commands.empty()) || m_Stopping; });
}

void MultithreadCpuUpdateManager::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Worker == nullptr)
            return;
        // A running task sees this through its limiter and ends, so the
        // joins below never wait on it.
        m_Stopping = true;
        m_BusyRemaining = 0;
        m_Wake.notify_all();
    }
    // The lock is not held here, since the worker needs it to notice the stop and leave.
    m_Worker->WaitForExit();
    VELKA_DELETE(m_Worker, kMemGI);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // m_Stopping stays set and a null m_Worker marks the stop as complete: later calls to Stop
        // and Flush return early, and EnqueueCommand deletes what it is given.
        m_Worker = nullptr;
        m_Started = false;
        m_Busy = false;
        m_UpdateRequested = false;
    }
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Stop();
}

// Takes the command over: it is deleted after it has run, or without running when the worker has
// been stopped.
void MultithreadCpuUpdateManager::EnqueueCommand(Command* command)
{
    if (command == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Worker == nullptr)
    {
        delete command;
        return;
    }
    m_Commands.push_back(command);
    m_Wake.notify_all();
}

void* MultithreadCpuUpdateManager::WorkerMain(void* self)
{
    auto* manager = static_cast<MultithreadCpuUpdateManager*>(self);
    std::unique_lock<std::mutex> lock(manager->m_Mutex);
    for (;;)
    {
        manager->m_Wake.wait(lock, [manager] { return manager->m_Stopping || manager->m_UpdateRequested || !manager->m_Commands.empty(); });
        if (manager->m_Stopping)
            break;
        std::vector<Command*> commands;
        // Taking the whole batch lets commands run without the lock, so one may enqueue another;
        // that one runs in the next round. Commands go before an update picked up with them.
        commands.swap(manager->m_Commands);
        const bool update = manager->m_UpdateRequested;
        manager->m_Working = true;
        lock.unlock();
        for (Command* command : commands)
        {
            command->Execute(*manager);
            delete command;
        }
        if (update)
            manager->RunOneUpdate();
        lock.lock();
        manager->m_Working = false;
        // Uses the copy taken above: an update accepted while commands were running is not cleared
        // here and is picked up in the next round.
        if (update)
        {
            manager->m_UpdateRequested = false;
            manager->m_Busy = false;
        }
        manager->m_Wake.notify_all();
    }
    for (Command* command : manager->m_Commands)
        delete command;
    manager->m_Commands.clear();
    return nullptr;
}

void MultithreadCpuUpdateManager::RunOneUpdate()
{
    if (m_RunScript == nullptr)
        return;
    std::vector<TaskRecord> tasks(static_cast<size_t>(m_RunThreads));
    for (size_t i = 0; i < tasks.size(); ++i)
        tasks[i] = TaskRecord{this, this, reinterpret_cast<void*>(uintptr_t(i))};
    // The group is used only while its thread count still equals the number of tasks; otherwise
    // they run one after another on the worker thread.
    if (m_Properties.m_ThreadGroup != nullptr && m_Properties.m_ThreadGroup->GetNumThreads() == m_RunThreads)
        m_Properties.m_ThreadGroup->Execute(tasks.data(), nullptr);
    else
        for (const TaskRecord& task : tasks)
            RunTask(task);
    std::lock_guard<std::mutex> lock(m_Mutex);
    ++m_RunScript->m_Completed;
}

bool MultithreadCpuUpdateManager::Step(void* parameter)
{
    const size_t index = size_t(reinterpret_cast<uintptr_t>(parameter));
    // Systems and probe sets are dealt out by index: with 3 tasks and 7 systems, task 0 takes 0, 3
    // and 6 and task 1 takes 1 and 4. An output thus has one writer and needs no lock.
    const size_t stride = size_t(m_RunThreads);
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // The first task stays busy while the scripted switch says so; each
        // refused update, a flush or a stop counts it down.
        if (index == 0 && m_BusyRemaining > 0 && !m_Stopping)
        {
            m_RunScript->m_HeldBusy.store(true, std::memory_order_release);
            m_Wake.wait_for(lock, std::chrono::milliseconds(1));
            return m_BusyRemaining > 0 && !m_Stopping;
        }
    }
    if (index >= stride)
        return false;
    const float dc[3] = {m_Environment[0], m_Environment[9], m_Environment[18]};
    for (size_t s = index; s < m_RunSystems.size(); s += stride)
    {
        CpuSystem& system = *m_RunSystems[s];
        // Set before the albedo check, so a system without albedo counts as converged too and
        // keeps its old output.
        system.m_Converged = true;
        int albedoWidth = 0, albedoHeight = 0;
        GetAlbedoTextureSize(system.m_Core, albedoWidth, albedoHeight);
        if (system.m_Albedo == nullptr || albedoWidth <= 0 || albedoHeight <= 0)
            continue;
        for (int y = 0; y < system.m_OutputHeight; ++y)
            for (int x = 0; x < system.m_OutputWidth; ++x)
            {
                // Nearest texel by integer scaling: output width 4 over albedo width 2 maps x = 3
                // to 3 * 2 / 4 = 1. As x is below the output width, the result stays below the
                // albedo width.
                const int ax = x * albedoWidth / system.m_OutputWidth;
                const int ay = y * albedoHeight / system.m_OutputHeight;
                const uint8_t* albedo = system.m_Albedo + (size_t(ay) * size_t(albedoWidth) + size_t(ax)) * 4;
                float* out = system.m_Output.data() + (size_t(y) * size_t(system.m_OutputWidth) + size_t(x)) * 4;
                for (int c = 0; c < 3; ++c)
                    out[c] = float(albedo[c]) / 255.0f * dc[c];
                out[3] = 1.0f;
            }
        WriteSystemOutputs(system);
    }
    for (size_t p = index; p < m_RunProbeSets.size(); p += stride)
    {
        std::vector<float>& output = m_RunProbeSets[p]->output;
        for (size_t i = 0; i < output.size(); ++i)
            output[i] = m_Environment[i % 27];
    }
    // Reached once per task after the busy steps: the work is done.
    return false;
}

void MultithreadCpuUpdateManager::WriteSystemOutputs(CpuSystem& system)
{
    // Output 0: the irradiance as RGBM of range 5 (the multiplier rounded
    // up, so no channel overflows); output 1: the flat direction (up, full
    // weight) that a system without directional data has.
    uint8_t* irradiance = system.GetOutputPointer(0);
    const int irradiancePitch = system.GetOutputPitch(0);
    uint8_t* directional = system.GetOutputPointer(1);
    const int directionalPitch = system.GetOutputPitch(1);
    for (int y = 0; y < system.m_OutputHeight; ++y)
        for (int x = 0; x < system.m_OutputWidth; ++x)
        {
            const float* in = system.m_Output.data() + (size_t(y) * size_t(system.m_OutputWidth) + size_t(x)) * 4;
            if (irradiance != nullptr)
                EncodeRGBM(in, irradiance + size_t(y) * size_t(irradiancePitch) + size_t(x) * 4);
            if (directional != nullptr)
            {
                uint8_t* texel = directional + size_t(y) * size_t(directionalPitch) + size_t(x) * 4;
                texel[0] = 128;
                texel[1] = 255;
                texel[2] = 128;
                texel[3] = 255;
            }
        }
    if (irradiance != nullptr)
        system.MarkOutputWritten(0);
    if (directional != nullptr)
        system.MarkOutputWritten(1);
}

void EncodeRGBM(const float* rgb, uint8_t* texel)
{
    const float peak = std::max({rgb[0], rgb[1], rgb[2], 0.0f}) / kRGBMRange;
    // Rounded up to a step that fits in a byte. A largest channel of 0.5 with range 5 gives peak
    // 0.1, or 25.5 steps, so alpha is 26 and the channel 0.5 / (26 / 255 * 5) = 0.98, stored as
    // 250. The lower clamp keeps black from dividing by zero; above the range the multiplier stays
    // 1 and ToByte clamps the channels.
    const float multiplier = std::ceil(std::clamp(peak, 1.0f / 255.0f, 1.0f) * 255.0f) / 255.0f;
    for (int c = 0; c < 3; ++c)
        texel[c] = ToByte(rgb[c] / (multiplier * kRGBMRange));
    texel[3] = uint8_t(multiplier * 255.0f + 0.5f);
}

bool MultithreadCpuUpdateManager::ShouldStop()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Stopping;
}

void MultithreadCpuUpdateManager::WriteCubemapOutputs()
{
    const uint8_t colour[4] = {ToByte(m_Environment[0]), ToByte(m_Environment[9]), ToByte(m_Environment[18]), 255};
    for (auto& [guid, handle] : m_Cubemaps)
    {
        ICubemapOutput* output = handle->GetOutput();
        if (output == nullptr)
            continue;
        const int pitch = output->GetRowPitch();
        // Takes rows as packed 4-byte texels: a pitch of 8 means a face 2 texels wide and high.
        const int size = pitch / 4;
        output->BeginUpdate();
        for (int face = 0; face < 6; ++face)
        {
            uint8_t* texels = output->GetFacePointer(face);
            if (texels == nullptr)
                continue;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    std::copy(colour, colour + 4, texels + size_t(y) * size_t(pitch) + size_t(x) * 4);
        }
        output->EndUpdate();
        output->Upload();
    }
}

// Runs in the destructor after Stop, so no flush is needed. The cores are not released, as they
// belong to the caller.
void MultithreadCpuUpdateManager::ReleaseContents()
{
    for (auto& [guid, system] : m_Systems)
        system->Release();
    m_Systems.clear();
    m_ProbeSets.clear();
    for (auto& [guid, handle] : m_Cubemaps)
        handle->Release();
    m_Cubemaps.clear();
    m_Lights.clear();
}

MultithreadCpuUpdateManager* CreateMultithreadCpuUpdateManager(const UpdateManagerWorkerProperties& properties)
{
    void* memory = Geo::GeoAlignedMalloc(sizeof(MultithreadCpuUpdateManager), alignof(MultithreadCpuUpdateManager), "UpdateManager");
    // Built by placement new on aligned memory, so end the manager with Release, which undoes both
    // steps, and not with delete. The result is null when the allocation fails.
    return memory != nullptr ? new (memory) MultithreadCpuUpdateManager(properties, nullptr) : nullptr;
}
} // namespace Enlighten
