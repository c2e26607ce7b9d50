#pragma once
// The preload manager: the one loading thread "VelkaPreload" performs queued
// operations one at a time, highest priority first (ties in queue order);
// the main thread integrates performed operations strictly in the order the
// thread took them, within a per-frame budget that follows the thread's
// priority (2/4/10/50 ms for low/below normal/normal/high, else 4).
// A synchronous load queues its operation and waits for all.
// Threading: AddToQueue from any thread; the rest on the main thread. The
// queue mutex is never held while an operation performs or integrates.
// Ownership: the queues hold one reference on each operation.
// Errors: none of its own; operations report theirs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

class PreloadManagerOperation;

class PreloadManager
{
public:
    enum StepFlags : int
    {
        kStepShuttingDown = 1,
        kStepWaitForAll = 2,
    };
    static constexpr int kUnlimitedBudgetMs = 2147483647;
    // 64-bit loading recursion needs more than the 128 KB of 32-bit builds.
    static constexpr size_t kThreadStackSize = 512 * 1024;

    PreloadManager();
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    void AddToQueue(PreloadManagerOperation* operation);
    // Once per frame.
    void UpdatePreloading();
    // Integrates at most one operation; true when one was integrated.
    bool UpdatePreloadingSingleStep(int flags, int budgetMs);
    void WaitForAllAsyncOperationsToComplete();
    bool IsLoadingOrQueued();
    // Stops the thread, integrating what it performed; operations never
    // performed are released without integration (their callback's cleanup
    // runs). The manager can start a new thread afterwards.
    void Stop();

    bool IsThreadRunning() const { return m_Thread.IsRunning(); }
    ThreadPriority GetThreadPriority() const { return m_Thread.GetPriority(); }
    void SetThreadPriority(ThreadPriority priority) { m_Thread.SetPriority(priority); }
    static int GetIntegrationBudgetMs(int priority);

    // The clock of the budgets, in nanoseconds; null restores the
    // high-resolution timer. Tests step it by hand.
    using ClockFunction = uint64_t (*)();
    static void SetClockFunctionForTests(ClockFunction clock);
    static uint64_t GetClockNanoseconds();

private:
    static void* ThreadEntry(void* self);
    void Run();
    PreloadManagerOperation* PopNextOperation();
    PreloadManagerOperation* FirstToIntegrate();
    // Waits a little for the loading thread to finish an operation.
    void WaitForLoadingProgress();

    Thread m_Thread;
    // Uncapped: one count per queued operation, however many are queued
    // before the thread first runs.
    std::optional<LightweightSemaphore> m_QueueSemaphore;
    Semaphore m_IntegrationEvent; // an operation that may not continue was integrated
    Semaphore m_PerformedEvent;   // the thread finished an operation (a hint for waits)
    Mutex m_QueueMutex;
    std::vector<PreloadManagerOperation*> m_LoadQueue;
    std::vector<PreloadManagerOperation*> m_IntegrationQueue;
    void* m_ScriptingDomain = nullptr;
};

// Created on first call; the thread starts when work is first integrated.
PreloadManager& GetPreloadManager();
PreloadManager* GetPreloadManagerPtr();
void StopPreloadManager();
// Stops and deletes the manager at shutdown.
void ReleasePreloadManager();
