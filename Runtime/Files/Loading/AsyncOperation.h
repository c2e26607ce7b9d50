#pragma once
// AsyncOperation: the reference-counted handle on work that finishes later
// (scene, bundle, asset and resource loads, unloading unused assets), with
// one completion callback that a waiting coroutine stores.
// PreloadManagerOperation: an operation that the preload thread performs and
// the main thread then integrates (PreloadManager.h).
// Threading: Retain and Release from any thread; the callback, priority
// from script and activation on the main thread. The status is written by
// the loading thread and read by the main thread without a lock.
// Ownership: created with one reference (the creator's); the caller that
// drops the last one deletes the operation.
// Errors: a negative priority from script is logged and taken as 0.
#include <atomic>

class Object;

class AsyncOperation
{
public:
    using CoroutineFunction = void (*)(Object* target, void* userData);
    using CoroutineCleanup = void (*)(void* userData);

    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    virtual ~AsyncOperation();
    virtual bool IsDone() const = 0;
    virtual float GetProgress() const = 0;
    virtual int GetPriority() const { return 0; }
    virtual void SetPriority(int) {}
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool) {}

    // The script property: logs "Priority can't be set to negative value"
    // and uses 0 for a negative value.
    void SetPriorityFromScript(int priority);

    // Overwrites a stored callback without running its cleanup; a null
    // target is stored as instance ID 0.
    void SetCoroutineCallback(CoroutineFunction function, Object* target, void* userData, CoroutineCleanup cleanup);
    bool HasCoroutineCallback() const { return m_CoroutineFunction != nullptr; }
    // Calls the function when its target still exists (loading it from its
    // file if need be), then the cleanup either way, then forgets both.
    void InvokeCoroutine();
    // Runs only the cleanup and forgets the callback.
    void ClearCoroutineCallback();

private:
    std::atomic<int> m_RefCount{1};
    CoroutineFunction m_CoroutineFunction = nullptr;
    CoroutineCleanup m_CoroutineCleanup = nullptr;
    void* m_CoroutineUserData = nullptr;
    int m_CoroutineTarget = 0;
};

class PreloadManagerOperation : public AsyncOperation
{
public:
    enum Status : int
    {
        kStatusWaiting = 0,   // queued or being performed
        kStatusPerformed = 1, // awaiting integration
        kStatusComplete = 2,  // integrated
    };

    bool IsDone() const override { return GetStatus() == kStatusComplete; }
    float GetProgress() const override { return m_Progress.load(std::memory_order_relaxed); }
    int GetPriority() const override { return m_Priority.load(std::memory_order_relaxed); }
    void SetPriority(int priority) override { m_Priority.store(priority, std::memory_order_relaxed); }

    // Loading thread.
    virtual void Perform() = 0;
    // Main thread, given the remaining budget in milliseconds; false puts
    // the integration off to a later step.
    virtual bool IntegrateTimeSliced(int budgetMs);
    // Main thread, exactly once after Perform.
    virtual void IntegrateMainThread() {}
    // True makes the next UpdatePreloading wait for every operation.
    virtual bool MustCompleteNextFrame() { return false; }
    // False makes the loading thread wait after Perform until this operation
    // is integrated.
    virtual bool CanContinueBeforeIntegration() { return true; }

    int GetStatus() const { return m_Status.load(std::memory_order_seq_cst); }
    void SetStatus(int status) { m_Status.store(status, std::memory_order_seq_cst); }
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_relaxed); }

private:
    std::atomic<int> m_Status{kStatusWaiting};
    std::atomic<int> m_Priority{0};
    std::atomic<float> m_Progress{0.0f};
};
