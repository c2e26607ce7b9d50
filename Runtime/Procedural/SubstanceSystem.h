#pragma once
// SubstanceSystem: drives the generation of procedural textures. It owns the
// engine context, the worker thread "VelkaSubstanceThread" and the queues
// between the main thread and the worker; generated outputs come back to
// the main thread and are uploaded there, at most 40 materials a frame.
// Threading: Update, the producers of commands and the waits run on the main
// thread; the job steps, engine calls and engine callbacks run on the
// worker. The main thread never blocks on the worker outside the waits.
// Ownership: snapshots handed over belong to the system until they come
// back; generated pixel buffers are freed once uploaded.
// Errors: engine failures are reported as "%s Material(%s) Error Code (%u)"
// on the main thread; budget failures are logged and change nothing else.
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "External/Substance/SubstanceEngine.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Procedural/ProceduralTypes.h"

class ImageReference;
class LinkedSubstance;
class ProceduralMaterial;
struct ProceduralMaterialData;

enum SubstanceCommandKind : int32_t
{
    kSubstanceCommandRecordHandleUser = 0,
    kSubstanceCommandIdleBudget = 1,
    kSubstanceCommandReportError = 2,
    kSubstanceCommandLinkPending = 3,
    kSubstanceCommandResumeJobs = 5,
    kSubstanceCommandGenerate = 6,
    kSubstanceCommandIdleAfterLink = 7,
    kSubstanceCommandQueueLink = 8,
    kSubstanceCommandLinkedGenerate = 9,
    kSubstanceCommandReleaseHandle = 10,
    kSubstanceCommandLinkedOrGenerated = 11,
    kSubstanceCommandOutput = 12,
    kSubstanceCommandWaitFence = 13,
    kSubstanceCommandNothingGenerated = 14,
};

struct SubstanceCommand
{
    int32_t kind = 0;
    ProceduralMaterialData* snapshot = nullptr;
    SubstanceHandle* handle = nullptr;
    uint32_t fence = 0;
    int materialID = 0;
    int32_t value = 0; // a second ID or an engine error code
    const char* message = nullptr;
    int textureID = 0;
    SubstanceTexture data;
    // Wait-fence commands: the integrated pixel buffers the worker frees
    // once the fence has passed (owned by the command).
    std::vector<void*>* retired = nullptr;
};

// Generated pixels of one job, by texture instance ID.
using SubstanceJobOutputs = std::map<int, SubstanceTexture>;

// The two steps of the worker that call the linker and the engine: a link
// pass over the queued snapshots (it gives each a linked substance or marks
// it broken) and the computation of one snapshot (it fills the outputs and
// answers whether anything was generated).
struct SubstanceJobSteps
{
    void (*link)(std::vector<ProceduralMaterialData*>& snapshots) = nullptr;
    bool (*compute)(ProceduralMaterialData& snapshot, SubstanceJobOutputs& outputs) = nullptr;
};

// The hard-resources block for a processor usage, processor count and budget.
void FillSubstanceHardResources(SubstanceHardResources& block, int processorUsage, int processorCount, uint32_t budget);

class SubstanceSystem
{
public:
    static constexpr int kMaxMaterialsPerUpdate = 40;
    static constexpr size_t kKeptBatchCapacity = 42;

    explicit SubstanceSystem(const SubstanceJobSteps& steps);
    ~SubstanceSystem();
    SubstanceSystem(const SubstanceSystem&) = delete;
    SubstanceSystem& operator=(const SubstanceSystem&) = delete;

    // Main thread.
    void Update(bool skipAnimation);
    bool IsBusy() const;
    void QueueLink(ProceduralMaterial& material);
    void QueueGeneration(ProceduralMaterial& material, bool idleBudget);
    void ClearCache(ProceduralMaterial& material) { QueueGeneration(material, true); }
    void StopRebuilds();
    void AddAnimatedMaterial(ProceduralMaterial& material);
    void SetInputValue(ProceduralMaterial& material, SubstanceInput& input, const SubstanceValue& value);
    void WaitForAll();
    void WaitForMaterial(ProceduralMaterial& material);
    void SetProcessorUsage(int level);
    int GetProcessorUsage() const { return m_ProcessorUsage.load(std::memory_order_relaxed); }
    void ReleaseHandle(SubstanceHandle* handle);
    ProceduralMaterial* ApplySnapshot(ProceduralMaterialData* snapshot);
    void RemoveHandleUser(SubstanceHandle* handle, int materialID);
    const std::set<int>* GetHandleUsers(SubstanceHandle* handle) const;
    const std::vector<int>& GetAnimatedMaterials() const { return m_AnimatedMaterials; }

    // Worker thread.
    void ReportError(const char* message, int materialID, uint32_t code);
    void RecordHandleUser(SubstanceHandle* handle, int materialID);
    // Waits for the main thread to read the texture into image (RGBA32,
    // already sized); a missing or unreadable texture arrives opaque red.
    void RequestTextureFetch(int materialID, int textureID, ImageReference* image);
    void ActivateLinkedSubstance(LinkedSubstance* linked);
    void SetMemoryBudget(LinkedSubstance* linked, bool useActive, bool escalate);
    // The outputs the running job selected, by engine UID (low 32 bits).
    std::map<uint32_t, ProceduralOutput>& GetInFlightOutputs() { return m_InFlightOutputs; }
    ProceduralMaterialData* GetCurrentJob() const { return m_CurrentJob; }
    SubstanceContext* GetContext() const { return m_Context; }

    // Any thread.
    void ForgetLinkedSubstance(LinkedSubstance* linked);
    int GetPendingOutputCount() const { return m_PendingOutputCount.load(std::memory_order_acquire); }
    // Counted by each load operation on the loading thread; never reset.
    void IncrementLoadCounter() { m_LoadCounter.fetch_add(1, std::memory_order_relaxed); }
    int GetLoadCounter() const { return m_LoadCounter.load(std::memory_order_relaxed); }
    // Worker threads and tests: the processors the budget block divides.
    void SetProcessorCountForBudget(int count) { m_ProcessorCount = count; }

    // Engine callbacks.
    static void* OnMalloc(size_t bytes, size_t alignment);
    static void OnFree(void* pointer);
    static void OnTextureInputRequest(SubstanceHandle* handle, uint32_t inputIndex, SubstanceTextureInputDesc* desc);
    static void OnTextureInputRelease(SubstanceHandle* handle, uint32_t inputIndex, SubstanceTextureInputDesc* desc);
    static void OnBudgetExceeded(SubstanceHandle* handle, size_t bytesNeeded);
    static void OnOutputReady(SubstanceHandle* handle, uint32_t outputIndex, size_t jobUserData);

    // The image-input step of the running job, called by the engine's kind-9
    // callback; set by the generation step.
    void (*textureInputRequest)(ProceduralMaterialData& job, uint32_t inputIndex, SubstanceTextureInputDesc& desc) = nullptr;

private:
    using CommandArray = dynamic_array<SubstanceCommand>;
    struct PendingRecord
    {
        int textureID;
        SubstanceTexture data;
    };

    static void* WorkerThreadMain(void* userData);
    void ProcessCommands(CommandArray& commands);
    void ExecuteCommand(const SubstanceCommand& command);
    void ProcessLinkList();
    void ProcessGeneration(ProceduralMaterialData* snapshot);
    void ServiceTextureFetch();
    void AnswerTextureFetchRed();
    void IntegrateOutputs();
    void LockToMainQueue();
    void UnlockToMainQueue() { m_ToMainLock.exchange(0, std::memory_order_release); }
    void PushToMain(const SubstanceCommand& command);
    void PushToWorker(const SubstanceCommand& command);
    void PauseInBlockingWait();
    void WakeBlockingWait();
    ProceduralMaterialData* MakeSnapshot(const ProceduralMaterial& material) const;
    void DeleteSnapshot(ProceduralMaterialData* snapshot) const;

    SubstanceJobSteps m_Steps;
    SubstanceContext* m_Context = nullptr;
    std::map<uint32_t, ProceduralOutput> m_InFlightOutputs;
    Semaphore m_WorkerSemaphore;
    Semaphore m_ReplySemaphore;
    std::atomic<int32_t> m_PendingCommandCount{0};
    std::atomic<int32_t> m_WorkerBusy{0};
    CommandArray m_ToWorker, m_WorkerBatch, m_ToMain;
    std::atomic<int32_t> m_ToMainLock{0};
    std::atomic<int32_t> m_LockWaiter{0};
    std::atomic<int32_t> m_PendingLinkCount{0};
    std::vector<ProceduralMaterialData*> m_LinkList;
    ProceduralMaterialData* m_CurrentJob = nullptr;
    SubstanceJobOutputs m_JobOutputs;
    std::map<int, std::vector<PendingRecord>> m_PendingOutputs;
    // Pixel buffers uploaded since the last fence, freed by the worker after it.
    std::vector<void*> m_RetiredPixels;
    std::atomic<int32_t> m_PendingOutputCount{0};
    std::atomic<int32_t> m_PendingFenceCount{0};
    std::atomic<int32_t> m_AcceptJobs{1};
    int m_FetchMaterialID = 0;
    int m_FetchTextureID = 0;
    ImageReference* m_FetchImage = nullptr;
    std::atomic<int32_t> m_FetchRequest{0};
    std::atomic<bool> m_ShuttingDown{false};
    std::vector<int> m_AnimatedMaterials;
    std::atomic<LinkedSubstance*> m_ActiveLinkedSubstance{nullptr};
    Thread m_Thread;
    std::atomic<int32_t> m_ProcessorUsage{1};
    std::atomic<int32_t> m_LoadCounter{0};
    int m_ProcessorCount = 1;
    bool m_InBlockingWait = false;
    // Set while the main thread is in WaitForAll or WaitForMaterial, so the
    // worker wakes it when there is something to take.
    std::atomic<bool> m_MainWaiting{false};
    Semaphore m_MainWake;
    std::map<SubstanceHandle*, std::set<int>> m_HandleUsers;
};

// The singleton, made from the material class's post-initialise callback.
void CreateSubstanceSystem(const SubstanceJobSteps& steps);
void DestroySubstanceSystem();
SubstanceSystem* GetSubstanceSystem();
