/*
 * Moves operations from a load queue, through one loading thread, to an integration queue that the
 * main thread drains. AddToQueue raises a semaphore, Run picks and performs an operation, and
 * UpdatePreloadingSingleStep integrates the front one once its status reads performed. One mutex
 * guards both queues; two more semaphores report progress to the main thread and let the loading
 * thread go on after an operation that had to be integrated first. The thread starts from the
 * first step that finds queued work, and Stop integrates what the thread took before it releases
 * the rest.
 */
#include "Runtime/Files/Loading/PreloadManager.h"

#include <atomic>

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Utilities/Time/HighResolutionTimer.h"
#include "Runtime/Files/Loading/AsyncOperation.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

namespace
{
std::atomic<PreloadManager::ClockFunction> s_PreloadClock{nullptr};
PreloadManager* s_PreloadManager = nullptr;
constexpr int kWaitSliceMs = 10;
} // namespace

void PreloadManager::SetClockFunctionForTests(ClockFunction clock) { s_PreloadClock.store(clock, std::memory_order_relaxed); }

uint64_t PreloadManager::GetClockNanoseconds()
{
    // Loaded once into a local, so a reset to null between the test and the call cannot lead to a
    // null call.
    if (ClockFunction clock = s_PreloadClock.load(std::memory_order_relaxed))
        return clock();
    return TicksToNanoseconds(GetHighResolutionTicks());
}

int PreloadManager::GetIntegrationBudgetMs(int priority)
{
    switch (priority)
    {
    case kLowPriority: return 2;
    case kBelowNormalPriority: return 4;
    case kNormalPriority: return 10;
    case kHighPriority: return 50;
    default: return 4;
    }
}

PreloadManager::PreloadManager()
{
    // Held in an optional because Stop replaces it with a fresh one to drop leftover counts.
    m_QueueSemaphore.emplace();
    m_Thread.SetName("VelkaPreload");
    m_Thread.SetPriority(kBelowNormalPriority);
}

PreloadManager::~PreloadManager() { Stop(); }

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    Mutex::AutoLock lock(m_QueueMutex);
    // This reference travels with the operation through both queues; the step that integrates it,
    // or Stop, releases it.
    operation->Retain();
    m_LoadQueue.push_back(operation);
    // Signalled under the mutex because Stop replaces the semaphore under that same mutex.
    m_QueueSemaphore->Signal();
}

PreloadManagerOperation* PreloadManager::PopNextOperation()
{
    Mutex::AutoLock lock(m_QueueMutex);
    if (m_LoadQueue.empty())
        return nullptr;
    size_t best = 0;
    int bestPriority = m_LoadQueue[0]->GetPriority();
    for (size_t i = 1; i < m_LoadQueue.size(); ++i)
    {
        const int priority = m_LoadQueue[i]->GetPriority();
        // Strictly greater, so the earliest of equals wins: priorities 0, 5, 5 pick index 1.
        if (priority > bestPriority)
        {
            best = i;
            bestPriority = priority;
        }
    }
    PreloadManagerOperation* operation = m_LoadQueue[best];
    m_LoadQueue.erase(m_LoadQueue.begin() + std::ptrdiff_t(best));
    // Joins the integration queue under the same lock and before it is performed, so
    // IsLoadingOrQueued cannot miss it in between, and integration follows the order of taking.
    m_IntegrationQueue.push_back(operation);
    return operation;
}

PreloadManagerOperation* PreloadManager::FirstToIntegrate()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return m_IntegrationQueue.empty() ? nullptr : m_IntegrationQueue.front();
}

void* PreloadManager::ThreadEntry(void* self)
{
    static_cast<PreloadManager*>(self)->Run();
    return nullptr;
}

void PreloadManager::Run()
{
    const LoadingHooks& hooks = GetLoadingHooks();
    GetMemoryManager().SetTempAllocatorSize(256 * 1024);
    void* domain;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        domain = m_ScriptingDomain;
        m_ScriptingDomain = nullptr;
    }
    if (domain != nullptr && hooks.attachThreadToDomain != nullptr)
        hooks.attachThreadToDomain(domain);
    for (;;)
    {
        // Wakes once per queued operation, and once more for Stop.
        m_QueueSemaphore->WaitForSignal();
        GlobalCallbacks::Get().preloadStep.Invoke();
        // Tested before the pop, so operations still queued at a quit stay in the load queue for
        // Stop to release.
        if (m_Thread.IsQuitSignaled())
            break;
        if (PreloadManagerOperation* operation = PopNextOperation())
        {
            operation->Perform();
            // Asked before the status is published: from then on the main thread may integrate and
            // release the operation, so the pointer is not used again here.
            const bool canContinue = operation->CanContinueBeforeIntegration();
            operation->SetStatus(PreloadManagerOperation::kStatusPerformed);
            m_PerformedEvent.Signal();
            // Sleeps until the main thread has integrated this operation; the step signals under
            // the same condition.
            if (!canContinue)
                m_IntegrationEvent.WaitForSignal();
        }
        GetMemoryManager().ThreadTempAllocFrameMaintenance();
    }
    if (domain != nullptr && hooks.detachThreadFromDomain != nullptr)
        hooks.detachThreadFromDomain();
    m_PerformedEvent.Signal(); // a stop waiting for the exit need not sleep
}

bool PreloadManager::UpdatePreloadingSingleStep(int flags, int budgetMs)
{
    const LoadingHooks& hooks = GetLoadingHooks();
    const bool shuttingDown = (flags & kStepShuttingDown) != 0;
    if (!m_Thread.IsRunning() && !shuttingDown)
    {
        bool start;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            // The thread is started only for queued work, and the domain is stored before Run
            // because the new thread collects it first thing.
            start = !m_LoadQueue.empty();
            if (start)
                m_ScriptingDomain = hooks.currentScriptingDomain != nullptr ? hooks.currentScriptingDomain() : nullptr;
        }
        if (start)
            m_Thread.Run(&PreloadManager::ThreadEntry, this, kThreadStackSize, 1);
    }
    if (hooks.proceduralHasPendingWork != nullptr && hooks.proceduralHasPendingWork() && hooks.proceduralMainThreadUpdate != nullptr)
        hooks.proceduralMainThreadUpdate(shuttingDown);

    PreloadManagerOperation* operation = FirstToIntegrate();
    if (operation == nullptr)
        return false;
    // Read before the time slice. If the thread finishes during the slice, the operation waits for
    // the next step, so it gets a slice that began after it was performed.
    const bool performed = operation->GetStatus() == PreloadManagerOperation::kStatusPerformed;
    if (!operation->IntegrateTimeSliced(budgetMs))
        return false;
    // Waiting for all and shutting down override a held-back scene activation; otherwise their
    // loops would never empty the queue.
    const bool activationAllowed = operation->GetAllowSceneActivation() || (flags & (kStepShuttingDown | kStepWaitForAll)) != 0;
    if (!performed || !activationAllowed)
        return false;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        // Still the same front, since the loading thread only appends. It leaves the queue before
        // IntegrateMainThread, so a step entered from inside that call cannot take it twice.
        m_IntegrationQueue.erase(m_IntegrationQueue.begin());
    }
    operation->IntegrateMainThread();
    if (!operation->CanContinueBeforeIntegration())
        m_IntegrationEvent.Signal();
    operation->SetStatus(PreloadManagerOperation::kStatusComplete);
    operation->InvokeCoroutine();
    // Drops the queue's reference, so the operation may be gone after this.
    operation->Release();
    return true;
}

void PreloadManager::UpdatePreloading()
{
    bool waitForAll = false;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_LoadQueue)
            waitForAll = waitForAll || operation->MustCompleteNextFrame();
        for (PreloadManagerOperation* operation : m_IntegrationQueue)
            waitForAll = waitForAll || operation->MustCompleteNextFrame();
    }
    // One operation that must complete next frame, in either queue, forces everything queued to
    // finish now, without a budget.
    if (waitForAll)
    {
        WaitForAllAsyncOperationsToComplete();
        return;
    }
    const int budget = GetIntegrationBudgetMs(m_Thread.GetPriority());
    const uint64_t start = GetClockNanoseconds();
    int remaining = budget;
    while (UpdatePreloadingSingleStep(0, remaining))
    {
        const uint64_t elapsedMs = (GetClockNanoseconds() - start) / 1000000u;
        if (elapsedMs >= uint64_t(budget))
            break;
        // With a budget of 10 ms and 3 ms spent, the next step gets 7. The check above keeps this
        // at 1 or more, and the first step runs whatever the budget.
        remaining = budget - int(elapsedMs);
    }
}

// The wait is bounded, and an early wake from an old signal does no harm, because the callers'
// loops test their condition again.
void PreloadManager::WaitForLoadingProgress() { m_PerformedEvent.WaitForSignal(kWaitSliceMs); }

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    // The loading thread runs at high priority while the main thread is blocked on it, then gets
    // its former priority back.
    const ThreadPriority previous = m_Thread.GetPriority();
    m_Thread.SetPriority(kHighPriority);
    while (IsLoadingOrQueued())
        if (!UpdatePreloadingSingleStep(kStepWaitForAll, kUnlimitedBudgetMs))
            WaitForLoadingProgress();
    m_Thread.SetPriority(previous);
}

bool PreloadManager::IsLoadingOrQueued()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return !m_LoadQueue.empty() || !m_IntegrationQueue.empty();
}

void PreloadManager::Stop()
{
    // The quit flag goes up before the signal, so the thread finds it set when it wakes.
    m_Thread.SignalQuit();
    m_QueueSemaphore->Signal();
    // Keeps integrating while the thread winds down, because it may be asleep until its last
    // operation is integrated.
    while (m_Thread.IsRunning() || FirstToIntegrate() != nullptr)
        if (!UpdatePreloadingSingleStep(kStepShuttingDown, kUnlimitedBudgetMs))
            WaitForLoadingProgress();
    m_Thread.WaitForExit(false);

    std::vector<PreloadManagerOperation*> neverPerformed;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        // Drops the counts of operations never taken, so a later thread starts from zero.
        m_QueueSemaphore.emplace();
        // Swapped out so the releases below run without the mutex; cleanup that queues new work
        // would otherwise lock it again.
        neverPerformed.swap(m_LoadQueue);
        m_ScriptingDomain = nullptr;
    }
    for (PreloadManagerOperation* operation : neverPerformed)
    {
        operation->ClearCoroutineCallback();
        operation->Release();
    }
}

PreloadManager& GetPreloadManager()
{
    if (s_PreloadManager == nullptr)
        s_PreloadManager = new PreloadManager();
    return *s_PreloadManager;
}

PreloadManager* GetPreloadManagerPtr() { return s_PreloadManager; }

void StopPreloadManager()
{
    if (s_PreloadManager != nullptr)
        s_PreloadManager->Stop();
}

void ReleasePreloadManager()
{
    // The destructor runs Stop while the pointer is still set, so integration code that asks for
    // the manager gets this one and creates no second.
    delete s_PreloadManager;
    s_PreloadManager = nullptr;
}
