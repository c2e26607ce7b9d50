/*
 * Runs Substance linking and generation on a worker thread and brings the results back to
 * materials and textures on the main thread. Requests are copied into snapshots and queued in
 * m_ToWorker; Update hands that queue over as m_WorkerBatch when the worker is idle, and the
 * worker answers through m_ToMain under m_ToMainLock. Generated pixels wait in m_PendingOutputs
 * until IntegrateOutputs uploads them, and the worker frees them after a fence. Update must keep
 * running for this to progress, also inside the blocking waits, because the worker can stop until
 * the main thread replies.
 */
#include "Runtime/Procedural/SubstanceSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/SystemInfo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Procedural/LinkedSubstance.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
SubstanceSystem* gSubstanceSystem = nullptr;

constexpr uint32_t kSubstanceEngineVersion = 0x10004;
constexpr size_t kFreedBatchSize = SubstanceSystem::kKeptBatchCapacity + 1;

// Commands carry instance ids, not pointers, because the object may be destroyed while a command
// is in flight. A missing object or one of another class gives null.
template<class T>
T* FindObject(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(object) : nullptr;
}

bool IsOtherThanDeferred(int loadingBehavior)
{
    return loadingBehavior != kProceduralLoadNothing && loadingBehavior != kProceduralLoadCacheNothing;
}

// Large engine blocks (generated pixels) freed after their upload are kept
// for the next generation's outputs of the same size, up to a cap: steady
// generation then neither returns their pages nor faults them in again.
constexpr size_t kPooledMinimumBytes = 64 * 1024;
constexpr size_t kPoolCapacityBytes = 128 * 1024 * 1024;
// Each block in kept also has an entry in sizes, and keptBytes is the sum of the kept sizes. The
// lock is needed because the worker and the main thread both free pixels.
struct PixelPool
{
    Mutex lock;
    std::unordered_map<void*, size_t> sizes; // every pooled-size block handed out or kept
    std::multimap<size_t, void*> kept;
    size_t keptBytes = 0;
};
PixelPool& Pool()
{
    static PixelPool pool;
    return pool;
}

void FreePixels(SubstanceTexture& data)
{
    SubstanceSystem::OnFree(data.buffer);
    data.buffer = nullptr;
}

void FreeRetired(std::vector<void*>*& retired)
{
    if (retired == nullptr)
        return;
    for (void* buffer : *retired)
        SubstanceSystem::OnFree(buffer);
    VELKA_DELETE(retired, kMemSubstance);
    retired = nullptr;
}

void ReleasePooledPixels()
{
    PixelPool& pool = Pool();
    Mutex::AutoLock lock(pool.lock);
    for (auto& [bytes, block] : pool.kept)
    {
        pool.sizes.erase(block);
        VELKA_FREE(kMemSubstance, block);
    }
    pool.kept.clear();
    pool.keptBytes = 0;
}

void FillRed(ImageReference& image)
{
    // Opaque red, the colour (1, 0, 0, 1) in bytes.
    static const uint8_t kRed[4] = {0xFF, 0x00, 0x00, 0xFF};
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* row = image.GetImageData() + size_t(y) * size_t(image.GetRowBytes());
        for (int x = 0; x < image.GetWidth(); ++x)
            std::memcpy(row + size_t(x) * 4, kRed, 4);
    }
}
} // namespace

// Level 1 uses one processor, level 2 half of them but at least one, and other levels all 32
// slots. With 8 processors level 2 marks 4 slots, with 1 processor it marks 1.
void FillSubstanceHardResources(SubstanceHardResources& block, int processorUsage, int processorCount, uint32_t budget)
{
    std::memset(&block, 0, sizeof(block));
    int used = 32;
    if (processorUsage == 1)
        used = 1;
    else if (processorUsage == 2)
        used = std::max(1, std::max(1, processorCount) / 2);
    for (int i = 0; i < 32; ++i)
        block.processors[i] = i < used ? kSubstanceProcessorUse : kSubstanceProcessorIdle;
    block.memoryBudget = budget;
}

SubstanceSystem::SubstanceSystem(const SubstanceJobSteps& steps)
    : m_Steps(steps), m_ToWorker(kMemDynamicArray), m_WorkerBatch(kMemDynamicArray), m_ToMain(kMemDynamicArray)
{
    m_ProcessorCount = systeminfo::GetProcessorCount();
    m_AcceptJobs.store(1);
    substanceContextInit(&m_Context, this, kSubstanceEngineVersion);
    substanceContextSetCallback(m_Context, kSubstanceCallbackMalloc, reinterpret_cast<void*>(&OnMalloc));
    substanceContextSetCallback(m_Context, kSubstanceCallbackFree, reinterpret_cast<void*>(&OnFree));
    substanceContextSetCallback(m_Context, kSubstanceCallbackInputImageLock, reinterpret_cast<void*>(&OnTextureInputRequest));
    substanceContextSetCallback(m_Context, kSubstanceCallbackInputImageUnlock, reinterpret_cast<void*>(&OnTextureInputRelease));
    substanceContextSetCallback(m_Context, kSubstanceCallbackBudgetExceeded, reinterpret_cast<void*>(&OnBudgetExceeded));
    substanceContextSetCallback(m_Context, kSubstanceCallbackOutputCompleted, reinterpret_cast<void*>(&OnOutputReady));
    m_Thread.SetName("VelkaSubstanceThread");
    // The thread starts after the context and callbacks are set, so the worker cannot meet a
    // half-built engine context.
    m_Thread.Run(&WorkerThreadMain, this);
    m_ProcessorUsage.store(1);
    m_Thread.SetPriority(kLowPriority);
}

SubstanceSystem::~SubstanceSystem()
{
    // The worker may be waiting on the main thread (a texture fetch or the
    // to-main lock): answer it until it has left, or the join would hang.
    m_ShuttingDown.store(true, std::memory_order_seq_cst);
    // Quit is signalled before the semaphore, so a sleeping worker that wakes sees it and leaves
    // instead of running a batch.
    m_Thread.SignalQuit();
    m_WorkerSemaphore.Signal();
    while (m_Thread.IsRunning())
    {
        // The exchange claims the request, so it is answered once even if the worker tries to
        // claim it in RequestTextureFetch.
        if (m_FetchRequest.exchange(0, std::memory_order_acq_rel) == 1)
        {
            AnswerTextureFetchRed();
            m_ReplySemaphore.Signal();
        }
        int waiter = 1;
        if (m_LockWaiter.compare_exchange_strong(waiter, 0))
            m_ReplySemaphore.Signal();
        Thread::Sleep(0.001);
    }
    m_Thread.WaitForExit(false);
    m_HandleUsers.clear();
    // With the worker gone one thread owns all the queues. Commands that never ran still own their
    // snapshot, pixels and retired list, so these are freed here.
    for (CommandArray* queue : {&m_ToWorker, &m_WorkerBatch, &m_ToMain})
    {
        for (SubstanceCommand& command : *queue)
        {
            DeleteSnapshot(command.snapshot);
            FreePixels(command.data);
            FreeRetired(command.retired);
        }
        queue->clear();
    }
    for (ProceduralMaterialData* snapshot : m_LinkList)
        DeleteSnapshot(snapshot);
    for (auto& [materialID, records] : m_PendingOutputs)
        for (PendingRecord& record : records)
            FreePixels(record.data);
    for (void* buffer : m_RetiredPixels)
        OnFree(buffer);
    // Releasing the context can hand blocks back through OnFree, so the pool is emptied after it.
    substanceContextRelease(m_Context);
    ReleasePooledPixels();
}

void* SubstanceSystem::WorkerThreadMain(void* userData)
{
    SubstanceSystem& system = *static_cast<SubstanceSystem*>(userData);
    while (!system.m_Thread.IsQuitSignaled())
    {
        system.m_WorkerSemaphore.WaitForSignal();
        if (system.m_Thread.IsQuitSignaled())
            break;
        system.ProcessCommands(system.m_WorkerBatch);
        // Clearing busy gives m_WorkerBatch back to the main thread and must follow the batch; the
        // wake comes after it so that a waiting Update can hand over the next one.
        system.m_WorkerBusy.store(0, std::memory_order_release);
        system.WakeBlockingWait();
    }
    return nullptr;
}

// Runs on the worker for m_WorkerBatch and on the main thread for m_ToMain. A command must not
// push to the array being walked, since growth would invalidate the loop.
void SubstanceSystem::ProcessCommands(CommandArray& commands)
{
    for (const SubstanceCommand& command : commands)
    {
        ExecuteCommand(command);
        // The count drops only after the command ran. Work it queued is already counted by then,
        // so IsBusy cannot read idle between a command and its follow-up.
        m_PendingCommandCount.fetch_sub(1, std::memory_order_acq_rel);
    }
    const bool large = commands.size() >= kFreedBatchSize;
    commands.clear();
    if (large && commands.owns_data())
    {
        CommandArray empty(commands.get_memory_label());
        commands.swap(empty);
    }
}

void SubstanceSystem::ExecuteCommand(const SubstanceCommand& command)
{
    // Which thread runs a kind follows from the queue it was pushed to. A snapshot is deleted or
    // passed on once: IdleBudget deletes it, QueueLink moves it to the link list, and Generate,
    // LinkedGenerate and LinkedOrGenerated hand it to a function that takes it over.
    switch (command.kind)
    {
    case kSubstanceCommandRecordHandleUser: m_HandleUsers[command.handle].insert(command.materialID); break;
    case kSubstanceCommandIdleBudget:
        SetMemoryBudget(command.snapshot->linkedSubstance.Get(), false, false);
        DeleteSnapshot(command.snapshot);
        break;
    case kSubstanceCommandReportError:
    {
        ProceduralMaterial* material = FindObject<ProceduralMaterial>(command.materialID);
        char text[1024];
        std::snprintf(text, sizeof(text), "%s Material(%s) Error Code (%u)", command.message,
                      material != nullptr ? material->GetName() : "INVALID", uint32_t(command.value));
        ErrorStringObject(text, material != nullptr ? command.materialID : 0);
        break;
    }
    case kSubstanceCommandLinkPending: ProcessLinkList(); break;
    case kSubstanceCommandResumeJobs: m_AcceptJobs.store(1, std::memory_order_release); break;
    case kSubstanceCommandGenerate: ProcessGeneration(command.snapshot); break;
    case kSubstanceCommandIdleAfterLink:
        if (ProceduralMaterial* material = FindObject<ProceduralMaterial>(command.materialID))
            QueueGeneration(*material, true);
        break;
    case kSubstanceCommandQueueLink: m_LinkList.push_back(command.snapshot); break;
    // The linked result is applied first, so QueueGeneration sees the material as the link left it
    // and copies that state for the job.
    case kSubstanceCommandLinkedGenerate:
        if (ProceduralMaterial* material = ApplySnapshot(command.snapshot))
            QueueGeneration(*material, false);
        break;
    case kSubstanceCommandReleaseHandle: substanceHandleRelease(command.handle); break;
    case kSubstanceCommandLinkedOrGenerated: ApplySnapshot(command.snapshot); break;
    case kSubstanceCommandOutput:
        m_PendingOutputs[command.materialID].push_back({command.textureID, command.data});
        m_PendingOutputCount.fetch_add(1, std::memory_order_acq_rel);
        break;
    case kSubstanceCommandWaitFence:
    {
        // The wait happens on the worker, so it does not hold up the main thread; only after it
        // are the uploaded buffers freed.
        GetGfxDevice().WaitOnCPUFence(command.fence);
        std::vector<void*>* retired = command.retired;
        FreeRetired(retired);
        m_PendingFenceCount.fetch_sub(1, std::memory_order_acq_rel);
        break;
    }
    case kSubstanceCommandNothingGenerated:
        if (ProceduralMaterial* material = FindObject<ProceduralMaterial>(command.materialID))
            material->EndPendingRequest();
        break;
    default: break;
    }
}

// m_ToWorker has no lock and may be touched by the main thread only. The worker sees a command
// when Update swaps the queue.
void SubstanceSystem::PushToWorker(const SubstanceCommand& command)
{
    m_ToWorker.push_back(command);
    m_PendingCommandCount.fetch_add(1, std::memory_order_acq_rel);
}

// The caller must hold m_ToMainLock, as the main thread drains this queue under it.
void SubstanceSystem::PushToMain(const SubstanceCommand& command)
{
    m_ToMain.push_back(command);
    m_PendingCommandCount.fetch_add(1, std::memory_order_acq_rel);
}

// Called by the worker. It tries the lock, raises m_LockWaiter, tries again and then sleeps until
// Update or the destructor clears the flag and signals.
void SubstanceSystem::LockToMainQueue()
{
    for (;;)
    {
        int expected = 0;
        if (m_ToMainLock.compare_exchange_strong(expected, 1, std::memory_order_acquire))
            return;
        m_LockWaiter.store(1, std::memory_order_seq_cst);
        // The lock may have been freed before the waiter flag was seen.
        expected = 0;
        if (m_ToMainLock.compare_exchange_strong(expected, 1, std::memory_order_acquire))
        {
            int waiter = 1;
            // A flag already cleared means a signal was posted for this wait. It must be taken
            // now, or the next texture fetch would wake on it before its image is filled.
            if (!m_LockWaiter.compare_exchange_strong(waiter, 0))
                m_ReplySemaphore.WaitForSignal(); // the main thread released it for us already
            return;
        }
        m_ReplySemaphore.WaitForSignal();
    }
}

// One pass of the main thread: start a link pass, take the worker's answers, hand over new work,
// answer a texture fetch, animate and upload. Answers come before the handover so that work they
// queue can leave in the same pass.
void SubstanceSystem::Update(bool skipAnimation)
{
    // Any number of queued links becomes one link command, placed behind them in the queue so that
    // the pass sees them all.
    if (m_PendingLinkCount.exchange(0, std::memory_order_acq_rel) > 0)
    {
        SubstanceCommand command;
        command.kind = kSubstanceCommandLinkPending;
        PushToWorker(command);
    }

    int expected = 0;
    // The main thread does not wait for the lock; if the worker holds it, the answers stay queued
    // until a later Update.
    if (m_ToMainLock.compare_exchange_strong(expected, 1, std::memory_order_acquire))
    {
        ProcessCommands(m_ToMain);
        UnlockToMainQueue();
        int waiter = 1;
        if (m_LockWaiter.compare_exchange_strong(waiter, 0))
            m_ReplySemaphore.Signal();
    }

    int idle = 0;
    if (!m_ToWorker.empty() && m_WorkerBusy.compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
    {
        // An idle worker has emptied m_WorkerBatch, so the swap leaves m_ToWorker empty. While it
        // is busy, commands collect for a later pass.
        m_ToWorker.swap(m_WorkerBatch);
        m_WorkerSemaphore.Signal();
    }

    ServiceTextureFetch();

    if (!m_InBlockingWait && !skipAnimation && !m_AnimatedMaterials.empty() && IsWorldPlaying())
    {
        const float time = float(GetTimeManager().GetCurTime());
        for (size_t i = 0; i < m_AnimatedMaterials.size();)
        {
            if (ProceduralMaterial* material = FindObject<ProceduralMaterial>(m_AnimatedMaterials[i]))
            {
                material->UpdateAnimation(time);
                ++i;
            }
            else
                m_AnimatedMaterials.erase(m_AnimatedMaterials.begin() + ptrdiff_t(i));
        }
    }
    IntegrateOutputs();
}

void SubstanceSystem::IntegrateOutputs()
{
    const size_t n = std::min<size_t>(m_PendingOutputs.size(), kMaxMaterialsPerUpdate);
    for (size_t i = 0; i < n; ++i)
    {
        auto entry = m_PendingOutputs.begin();
        std::vector<PendingRecord>& records = entry->second;
        ProceduralMaterial* material = FindObject<ProceduralMaterial>(entry->first);
        if (material != nullptr)
        {
            // Outputs whose texture or material is gone are not uploaded, but they are still
            // counted off and their buffers retired below.
            for (const PendingRecord& record : records)
                if (ProceduralTexture* texture = FindObject<ProceduralTexture>(record.textureID))
                    texture->UploadGenerated(record.data);
        }
        m_PendingOutputCount.fetch_sub(int32_t(records.size()), std::memory_order_acq_rel);
        // Every record's buffer, each once, goes to the worker with the next
        // fence: it frees them once the device has consumed the uploads, and
        // the page returns to the system cost no frame.
        const size_t firstRetired = m_RetiredPixels.size();
        // The search starts at firstRetired, so a buffer shared by two records of this material is
        // listed once and freed once.
        for (PendingRecord& record : records)
        {
            void* buffer = record.data.buffer;
            if (buffer != nullptr &&
                std::find(m_RetiredPixels.begin() + std::ptrdiff_t(firstRetired), m_RetiredPixels.end(), buffer) == m_RetiredPixels.end())
                m_RetiredPixels.push_back(buffer);
            record.data.buffer = nullptr;
        }
        if (material != nullptr)
        {
            ProceduralMaterialData& data = material->GetData();
            if ((data.m_Flags & kProceduralPendingInLinkedSubstance) != 0)
            {
                // Clearing the flag along with the count removes the material from its
                // LinkedSubstance once, however many outputs it had.
                data.m_Flags &= ~uint32_t(kProceduralPendingInLinkedSubstance);
                if (data.linkedSubstance)
                    data.linkedSubstance->RemovePendingMaterial();
            }
            material->EndPendingRequest();
        }
        m_PendingOutputs.erase(entry);
    }
    // One fence serves the pass that empties m_PendingOutputs; buffers retired by capped passes
    // before it wait in m_RetiredPixels and leave with it.
    if (n >= 1 && m_PendingOutputCount.load(std::memory_order_acquire) == 0)
    {
        m_PendingFenceCount.fetch_add(1, std::memory_order_acq_rel);
        SubstanceCommand command;
        command.kind = kSubstanceCommandWaitFence;
        command.fence = GetGfxDevice().InsertCPUFence();
        if (!m_RetiredPixels.empty())
        {
            command.retired = VELKA_NEW(std::vector<void*>, kMemSubstance)();
            command.retired->swap(m_RetiredPixels);
        }
        PushToWorker(command);
    }
}

bool SubstanceSystem::IsBusy() const
{
    return m_PendingCommandCount.load(std::memory_order_acquire) > 0 || m_PendingOutputCount.load(std::memory_order_acquire) > 0 ||
           m_PendingFenceCount.load(std::memory_order_acquire) > 0;
}

// The copy lets the worker read the material's state without touching the material. The id
// replaces a pointer and is looked up again by ApplySnapshot.
ProceduralMaterialData* SubstanceSystem::MakeSnapshot(const ProceduralMaterial& material) const
{
    ProceduralMaterialData* snapshot = VELKA_NEW(ProceduralMaterialData, kMemSubstance)(material.GetData());
    snapshot->materialID = material.GetInstanceID();
    return snapshot;
}

void SubstanceSystem::DeleteSnapshot(ProceduralMaterialData* snapshot) const
{
    if (snapshot != nullptr)
        VELKA_DELETE(snapshot, kMemSubstance);
}

void SubstanceSystem::QueueLink(ProceduralMaterial& material)
{
    if (material.IsBroken() || material.GetEngineHandle() != nullptr)
        return;
    const int id = material.GetInstanceID();
    for (const SubstanceCommand& command : m_ToWorker)
        if (command.kind == kSubstanceCommandQueueLink && command.snapshot->materialID == id)
            return;
    SubstanceCommand command;
    command.kind = kSubstanceCommandQueueLink;
    command.snapshot = MakeSnapshot(material);
    PushToWorker(command);
    m_PendingLinkCount.fetch_add(1, std::memory_order_acq_rel);
}

// Ends in one of three ways: the request is closed at once, a link is queued first, or a command
// for the worker covers it. With idleBudget set the call only concerns the idle memory budget, so
// it ends no pending request.
void SubstanceSystem::QueueGeneration(ProceduralMaterial& material, bool idleBudget)
{
    // Broken materials ignore requests, but each request still ends, or
    // RebuildTexturesImmediately would wait for ever.
    if (material.IsBroken())
    {
        if (!idleBudget)
            material.EndPendingRequest();
        return;
    }
    // Baked textures are never linked while playing: the request ends here
    // instead of coming back from every link pass.
    if (IsWorldPlaying() && material.GetLoadingBehavior() == kProceduralLoadBaked)
    {
        if (!idleBudget)
            material.EndPendingRequest();
        return;
    }
    if (material.GetEngineHandle() == nullptr)
    {
        const int behavior = material.GetLoadingBehavior();
        // The flag must be set before QueueLink copies the material: ProcessLinkList reads it from
        // the snapshot and would otherwise only link a deferred material while playing.
        if (IsWorldPlaying() && !IsOtherThanDeferred(behavior))
            material.GetData().m_Flags |= kProceduralGenerateAfterLink;
        QueueLink(material);
        return;
    }
    const int id = material.GetInstanceID();
    if (idleBudget)
    {
        LinkedSubstance* linked = material.GetData().linkedSubstance.Get();
        // Compared by LinkedSubstance, not by material, because the budget belongs to the engine
        // handle that materials can share.
        for (const SubstanceCommand& command : m_ToWorker)
            if (command.kind == kSubstanceCommandIdleBudget && command.snapshot->linkedSubstance.Get() == linked)
                return;
        SubstanceCommand command;
        command.kind = kSubstanceCommandIdleBudget;
        command.snapshot = MakeSnapshot(material);
        PushToWorker(command);
        return;
    }
    for (const SubstanceCommand& command : m_ToWorker)
    {
        if (command.kind == kSubstanceCommandGenerate && command.snapshot->materialID == id)
        {
            material.EndPendingRequest(); // the queued job covers this request
            return;
        }
    }
    SubstanceCommand command;
    command.kind = kSubstanceCommandGenerate;
    command.snapshot = MakeSnapshot(material);
    PushToWorker(command);
}

// Jobs are refused from this moment, and the resume command sits behind those already queued. With
// two jobs waiting in m_ToWorker, both reach ProcessGeneration while the flag is 0 and are
// dropped; jobs queued afterwards run.
void SubstanceSystem::StopRebuilds()
{
    m_AcceptJobs.store(0, std::memory_order_release);
    SubstanceCommand command;
    command.kind = kSubstanceCommandResumeJobs;
    PushToWorker(command);
}

void SubstanceSystem::AddAnimatedMaterial(ProceduralMaterial& material)
{
    if ((material.GetFlags() & kProceduralAnimated) == 0)
        return;
    const int id = material.GetInstanceID();
    if (std::find(m_AnimatedMaterials.begin(), m_AnimatedMaterials.end(), id) == m_AnimatedMaterials.end())
        m_AnimatedMaterials.push_back(id);
}

void SubstanceSystem::SetInputValue(ProceduralMaterial& material, SubstanceInput& input, const SubstanceValue& value)
{
    if (!material.IsBroken())
        material.SetInputValue(input, value);
}

void SubstanceSystem::PauseInBlockingWait()
{
    // At most the millisecond between passes; the worker cuts it short when
    // it has handed the main thread something or finished its batch.
    m_MainWake.WaitForSignal(1);
}

void SubstanceSystem::WakeBlockingWait()
{
    if (m_MainWaiting.load(std::memory_order_acquire))
        m_MainWake.Signal();
}

// Update has to run inside the loop, since the worker may need a texture or the queue lock from
// this thread before it can finish.
void SubstanceSystem::WaitForAll()
{
    m_InBlockingWait = true;
    m_MainWaiting.store(true, std::memory_order_release);
    while (IsBusy())
    {
        Update(false);
        PauseInBlockingWait();
    }
    m_MainWaiting.store(false, std::memory_order_release);
    m_InBlockingWait = false;
}

void SubstanceSystem::WaitForMaterial(ProceduralMaterial& material)
{
    m_InBlockingWait = true;
    m_MainWaiting.store(true, std::memory_order_release);
    while (material.GetPendingCount() != 0)
    {
        Update(false);
        PauseInBlockingWait();
    }
    m_MainWaiting.store(false, std::memory_order_release);
    m_InBlockingWait = false;
}

void SubstanceSystem::SetProcessorUsage(int level)
{
    m_ProcessorUsage.store(level, std::memory_order_relaxed);
    m_Thread.SetPriority(level == 2 || level == 3 ? kNormalPriority : kLowPriority);
}

void SubstanceSystem::ReleaseHandle(SubstanceHandle* handle)
{
    if (handle == nullptr)
        return;
    // While the worker is busy it may be using the engine, so the main thread queues the release
    // instead. In other cases the handle is released on the spot.
    if (Thread::CurrentThreadIsMainThread() && m_WorkerBusy.load(std::memory_order_acquire) > 0)
    {
        SubstanceCommand command;
        command.kind = kSubstanceCommandReleaseHandle;
        command.handle = handle;
        PushToWorker(command);
        return;
    }
    substanceHandleRelease(handle);
}

// Takes over the snapshot and deletes it even when the material is gone; null then tells the
// caller to stop.
ProceduralMaterial* SubstanceSystem::ApplySnapshot(ProceduralMaterialData* snapshot)
{
    ProceduralMaterial* material = FindObject<ProceduralMaterial>(snapshot->materialID);
    if (material != nullptr)
    {
        material->ApplySnapshot(*snapshot);
        // A link that broke it ends the request that queued the link.
        if (material->IsBroken())
            material->EndAllPendingRequests();
    }
    DeleteSnapshot(snapshot);
    return material;
}

void SubstanceSystem::RemoveHandleUser(SubstanceHandle* handle, int materialID)
{
    auto users = m_HandleUsers.find(handle);
    if (users != m_HandleUsers.end())
        users->second.erase(materialID);
}

const std::set<int>* SubstanceSystem::GetHandleUsers(SubstanceHandle* handle) const
{
    auto users = m_HandleUsers.find(handle);
    return users != m_HandleUsers.end() ? &users->second : nullptr;
}

void SubstanceSystem::ForgetLinkedSubstance(LinkedSubstance* linked)
{
    m_HandleUsers.erase(linked->handle);
    LinkedSubstance* expected = linked;
    m_ActiveLinkedSubstance.compare_exchange_strong(expected, nullptr);
}

// Only the pointer to the message travels, so the text must outlive the command, as a string
// literal does. The material's name is looked up later on the main thread.
void SubstanceSystem::ReportError(const char* message, int materialID, uint32_t code)
{
    SubstanceCommand command;
    command.kind = kSubstanceCommandReportError;
    command.message = message;
    command.materialID = materialID;
    command.value = int32_t(code);
    LockToMainQueue();
    PushToMain(command);
    UnlockToMainQueue();
}

void SubstanceSystem::RecordHandleUser(SubstanceHandle* handle, int materialID)
{
    SubstanceCommand command;
    command.kind = kSubstanceCommandRecordHandleUser;
    command.handle = handle;
    command.materialID = materialID;
    LockToMainQueue();
    PushToMain(command);
    UnlockToMainQueue();
}

// Called by the worker, which sleeps until the image is filled; the caller's image must stay alive
// until then. The fields are written before the flag, since the flag is what lets the main thread
// read them.
void SubstanceSystem::RequestTextureFetch(int materialID, int textureID, ImageReference* image)
{
    m_FetchMaterialID = materialID;
    m_FetchTextureID = textureID;
    m_FetchImage = image;
    m_FetchRequest.store(1, std::memory_order_seq_cst);
    // The destructor may have stopped answering. Whoever takes the flag fills the image: if the
    // worker does, no signal comes and it must not wait.
    if (m_ShuttingDown.load(std::memory_order_seq_cst) && m_FetchRequest.exchange(0) == 1)
    {
        AnswerTextureFetchRed();
        return;
    }
    m_ReplySemaphore.WaitForSignal();
}

void SubstanceSystem::AnswerTextureFetchRed()
{
    if (m_FetchImage != nullptr)
        FillRed(*m_FetchImage);
}

void SubstanceSystem::ServiceTextureFetch()
{
    int expected = 1;
    if (!m_FetchRequest.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
        return;
    // Each path below signals once. Without the signal the worker would sleep for ever.
    Texture* texture = PPtr<Texture>(m_FetchTextureID);
    if (texture != nullptr && texture->ExtractImage(*m_FetchImage, 0))
    {
        m_FetchImage->FlipImageY();
        m_ReplySemaphore.Signal();
        return;
    }
    if (texture != nullptr)
    {
        ProceduralMaterial* material = FindObject<ProceduralMaterial>(m_FetchMaterialID);
        const char* name = material != nullptr ? material->GetName() : "";
        const Texture2D* texture2D =
            texture->IsDerivedFrom(Texture2D::GetClassIDStatic()) ? static_cast<const Texture2D*>(texture) : nullptr;
        const bool inRam = texture2D != nullptr && texture2D->GetImageData() != nullptr;
        char text[512];
        if (!inRam)
            std::snprintf(text, sizeof(text), "ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a reimport",
                          name);
        else
            std::snprintf(text, sizeof(text),
                          "ProceduralMaterial(%s): Texture input is compressed in undecompressable format, you should switch it to RAW, "
                          "then reimport the material",
                          name);
        ErrorStringObject(text, texture->GetInstanceID());
    }
    AnswerTextureFetchRed();
    m_ReplySemaphore.Signal();
}

// Links all waiting snapshots in one pass and returns each to the main thread, which then owns it.
void SubstanceSystem::ProcessLinkList()
{
    if (m_LinkList.empty())
        return;
    if (m_Steps.link != nullptr)
        m_Steps.link(m_LinkList);
    const bool playing = IsWorldPlaying();
    bool idleAfterLink = false;
    // Read before the pushes: the main thread deletes each snapshot it applies.
    const int lastMaterialID = m_LinkList.back()->materialID;
    for (ProceduralMaterialData* snapshot : m_LinkList)
    {
        SubstanceCommand command;
        command.snapshot = snapshot;
        // A broken material is not generated. While playing, one with deferred loading is only
        // linked unless it carries the generate-after-link flag; outside play mode every unbroken
        // one is generated.
        const bool generate =
            (snapshot->m_Flags & kProceduralBroken) == 0 &&
            ((snapshot->m_Flags & kProceduralGenerateAfterLink) != 0 || !playing || IsOtherThanDeferred(snapshot->m_LoadingBehavior));
        command.kind = generate ? kSubstanceCommandLinkedGenerate : kSubstanceCommandLinkedOrGenerated;
        if (generate && IsOtherThanDeferred(snapshot->m_LoadingBehavior))
            idleAfterLink = true;
        LockToMainQueue();
        PushToMain(command);
        UnlockToMainQueue();
    }
    if (idleAfterLink)
    {
        SubstanceCommand command;
        command.kind = kSubstanceCommandIdleAfterLink;
        command.materialID = lastMaterialID;
        LockToMainQueue();
        PushToMain(command);
        UnlockToMainQueue();
    }
    m_LinkList.clear();
}

void SubstanceSystem::ProcessGeneration(ProceduralMaterialData* snapshot)
{
    if (m_AcceptJobs.load(std::memory_order_acquire) <= 0)
    {
        DeleteSnapshot(snapshot);
        return;
    }
    // Engine callbacks reach the running job through m_CurrentJob and fill m_JobOutputs, so both
    // are set up before compute.
    m_CurrentJob = snapshot;
    m_JobOutputs.clear();
    const bool ok = m_Steps.compute != nullptr && m_Steps.compute(*snapshot, m_JobOutputs);
    const int materialID = snapshot->materialID;
    // The lock is held over all the pushes, so the main thread gets the applied snapshot and its
    // outputs together, with the snapshot first. The id was copied because the snapshot now passes
    // to the main thread.
    LockToMainQueue();
    SubstanceCommand applied;
    applied.kind = kSubstanceCommandLinkedOrGenerated;
    applied.snapshot = snapshot;
    PushToMain(applied);
    // A job that delivered nothing still ends its request, or a failing
    // engine would leave the material processing for ever.
    if (!ok || m_JobOutputs.empty())
    {
        SubstanceCommand nothing;
        nothing.kind = kSubstanceCommandNothingGenerated;
        nothing.materialID = materialID;
        PushToMain(nothing);
        for (auto& [textureID, data] : m_JobOutputs)
            FreePixels(data);
    }
    else
    {
        for (const auto& [textureID, data] : m_JobOutputs)
        {
            SubstanceCommand output;
            output.kind = kSubstanceCommandOutput;
            output.materialID = materialID;
            output.textureID = textureID;
            output.data = data;
            PushToMain(output);
        }
    }
    UnlockToMainQueue();
    WakeBlockingWait();
    m_JobOutputs.clear();
    m_CurrentJob = nullptr;
}

// An active substance gets its working level and an idle one its cache size. Escalating raises the
// level first; it comes from the budget callback in the middle of a run, so no new start is made,
// while the other calls start the handle after setting the budget.
void SubstanceSystem::SetMemoryBudget(LinkedSubstance* linked, bool useActive, bool escalate)
{
    if (linked == nullptr || linked->handle == nullptr)
        return;
    if (escalate)
        ++linked->budgetLevel;
    const uint32_t budget = SubstanceBudgetBytes(useActive ? linked->budgetLevel : linked->cacheSize, useActive);
    SubstanceHardResources block;
    FillSubstanceHardResources(block, m_ProcessorUsage.load(std::memory_order_relaxed), m_ProcessorCount, budget);
    if (substanceHandleSetHardResources(linked->handle, &block) != kSubstanceOk)
        ErrorString("Failed to set substance memory budget");
    if (!escalate && substanceHandleStart(linked->handle, 0) != kSubstanceOk)
        ErrorString("Failed to update substance memory budget");
}

// Moves the working budget from one substance to the next. The previous one returns to its idle
// budget, unless both use the same handle, which is about to get the working budget anyway.
void SubstanceSystem::ActivateLinkedSubstance(LinkedSubstance* linked)
{
    LinkedSubstance* previous = m_ActiveLinkedSubstance.exchange(nullptr);
    if (previous != nullptr && previous->handle != linked->handle)
        SetMemoryBudget(previous, false, false);
    SetMemoryBudget(linked, true, false);
    m_ActiveLinkedSubstance.store(linked);
}

// Reuses a kept block of exactly the requested size. Blocks are pooled from 64 KiB up and only for
// alignments up to 16, the alignment pooled memory is allocated with. A 1024 x 1024 image of 4
// bytes per pixel, 4 MiB, qualifies.
void* SubstanceSystem::OnMalloc(size_t bytes, size_t alignment)
{
    const bool pooled = bytes >= kPooledMinimumBytes && alignment <= 16;
    if (pooled)
    {
        PixelPool& pool = Pool();
        Mutex::AutoLock lock(pool.lock);
        auto found = pool.kept.find(bytes);
        if (found != pool.kept.end())
        {
            void* block = found->second;
            pool.kept.erase(found);
            pool.keptBytes -= bytes;
            return block;
        }
    }
    void* memory =
        malloc_internal(bytes, std::max<size_t>(alignment, 16), kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (memory == nullptr)
        ErrorString("Could not allocate memory in OnMalloc (SubstanceSystem)");
    else
    {
        // A small block at the address of a large one freed elsewhere must
        // not be taken for it.
        PixelPool& pool = Pool();
        Mutex::AutoLock lock(pool.lock);
        if (pooled)
            pool.sizes[memory] = bytes;
        else
            pool.sizes.erase(memory);
    }
    return memory;
}

void SubstanceSystem::OnFree(void* pointer)
{
    if (pointer == nullptr)
        return;
    {
        PixelPool& pool = Pool();
        Mutex::AutoLock lock(pool.lock);
        auto size = pool.sizes.find(pointer);
        if (size != pool.sizes.end())
        {
            // Past the cap the block is freed instead: with 126 MiB kept, 4 MiB more would exceed
            // 128 MiB.
            if (pool.keptBytes + size->second <= kPoolCapacityBytes)
            {
                pool.kept.emplace(size->second, pointer);
                pool.keptBytes += size->second;
                return;
            }
            // The entry goes before the memory does; otherwise another thread could get the same
            // address, record it and lose its record here.
            pool.sizes.erase(size);
        }
    }
    VELKA_FREE(kMemSubstance, pointer);
}

static SubstanceSystem* SystemOf(SubstanceHandle* handle)
{
    return static_cast<SubstanceSystem*>(substanceContextGetUserData(substanceHandleGetContext(handle)));
}

void SubstanceSystem::OnTextureInputRequest(SubstanceHandle* handle, uint32_t inputIndex, SubstanceTextureInputDesc* desc)
{
    SubstanceSystem* system = SystemOf(handle);
    if (system != nullptr && system->m_CurrentJob != nullptr && system->textureInputRequest != nullptr)
        system->textureInputRequest(*system->m_CurrentJob, inputIndex, *desc);
}

void SubstanceSystem::OnTextureInputRelease(SubstanceHandle*, uint32_t, SubstanceTextureInputDesc*) {}

void SubstanceSystem::OnBudgetExceeded(SubstanceHandle* handle, size_t)
{
    SubstanceSystem* system = SystemOf(handle);
    if (system == nullptr || system->m_CurrentJob == nullptr)
        return;
    LinkedSubstance* linked = system->m_CurrentJob->linkedSubstance.Get();
    // Each overrun raises the level by one and stops at 3, so from 0 there are at most three
    // raises.
    if (linked != nullptr && linked->budgetLevel != 3)
        system->SetMemoryBudget(linked, true, true);
}

void SubstanceSystem::OnOutputReady(SubstanceHandle* handle, uint32_t outputIndex, size_t)
{
    SubstanceSystem* system = SystemOf(handle);
    if (system == nullptr || system->m_CurrentJob == nullptr)
        return;
    SubstanceOutputDesc desc;
    if (substanceHandleGetOutputDesc(handle, outputIndex, &desc) != kSubstanceOk)
        return;
    // An id past the last expected one is ignored, and one in between is reported: with 10 and 20
    // expected, 25 returns silently while 15 finds 20 and warns.
    auto entry = system->m_InFlightOutputs.lower_bound(desc.outputId);
    if (entry == system->m_InFlightOutputs.end())
        return;
    if (entry->first != desc.outputId)
    {
        char text[128];
        std::snprintf(text, sizeof(text), "Received Substance output %08x with no associated texture", desc.outputId);
        WarningString(text);
        return;
    }
    SubstanceTexture& target = system->m_JobOutputs[entry->second.texture];
    // If an output is delivered twice in one job, the earlier buffer is freed before the new one
    // replaces it.
    FreePixels(target);
    if (substanceHandleGetOutputs(handle, kSubstanceGetOutputByUID, desc.outputId, 1, &target) != kSubstanceOk)
        ErrorStringObject("Failed to retrieve substance texture data", system->m_CurrentJob->materialID);
}

LinkedSubstance* LinkedSubstance::Create()
{
    // Made with placement new in 32-byte aligned memory, so Release must call the destructor and
    // free the block by hand.
    void* memory = malloc_internal(sizeof(LinkedSubstance), 32, kMemSubstance, kAllocateOptionNone, __FILE__, __LINE__);
    return new (memory) LinkedSubstance();
}

void LinkedSubstance::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (SubstanceSystem* system = GetSubstanceSystem())
    {
        // Forgotten before the handle is released, so the system's tables do not go on naming a
        // dead handle.
        system->ForgetLinkedSubstance(this);
        system->ReleaseHandle(handle);
    }
    else if (handle != nullptr)
        substanceHandleRelease(handle);
    if (!dataNotOwned && linkedData != nullptr)
        VELKA_FREE(kMemSubstance, linkedData);
    this->~LinkedSubstance();
    VELKA_FREE(kMemSubstance, this);
}

// The working level sits one step above the cache size: 0 gives 1, 1 gives 2, and 2 and 3 both
// give 3. Other values give level 0.
void LinkedSubstance::SetCacheSize(int v)
{
    cacheSize = v;
    if (v == 0)
        budgetLevel = 1;
    else if (v == 1)
        budgetLevel = 2;
    else if (v == 2 || v == 3)
        budgetLevel = 3;
    else
        budgetLevel = 0;
}

// Levels 0, 1 and 2 mean 128, 256 and 512 MiB, and level 3 passes 0. Other levels give 1 byte when
// idle but 128 MiB when active, so a running job has memory to work with.
uint32_t SubstanceBudgetBytes(int level, bool active)
{
    uint32_t bytes = 1;
    switch (level)
    {
    case 0: bytes = 0x8000000; break;
    case 1: bytes = 0x10000000; break;
    case 2: bytes = 0x20000000; break;
    case 3: bytes = 0; break;
    default: break;
    }
    return active && bytes == 1 ? 0x8000000 : bytes;
}

void CreateSubstanceSystem(const SubstanceJobSteps& steps)
{
    if (gSubstanceSystem == nullptr)
        gSubstanceSystem = VELKA_NEW(SubstanceSystem, kMemSubstance)(steps);
}

void DestroySubstanceSystem()
{
    SubstanceSystem* system = gSubstanceSystem;
    // The global is cleared first, so a LinkedSubstance released by the destructor finds no system
    // and releases its handle directly.
    gSubstanceSystem = nullptr;
    if (system != nullptr)
        VELKA_DELETE(system, kMemSubstance);
}

SubstanceSystem* GetSubstanceSystem() { return gSubstanceSystem; }
