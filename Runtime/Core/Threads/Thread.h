#pragma once
// Engine threads. The owner runs, signals and joins a Thread from one thread;
// the thread body polls IsQuitSignaled. Every engine thread starts through
// Thread::RunThreadWrapper, which gives it its per-thread memory set-up
// through the start/exit hooks below (installed by the memory manager).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

enum ThreadPriority
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4,
};

class Thread;

class PlatformThread
{
protected:
    friend class Thread;

    void Create(Thread* thread, size_t stackSize, int processor);
    void Enter(Thread* thread);
    void UpdatePriority(Thread* thread) const;
    void Join(Thread* thread);
    void Exit() {}

    pthread_t m_Thread{};
    bool m_HasHandle = false;
    std::atomic<uint32_t> m_ThreadId{0};
};

class Thread : public PlatformThread
{
public:
    using EntryFunction = void* (*)(void* userData);
    using ThreadID = uint32_t;

    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void Run(EntryFunction entry, void* userData, size_t stackSize = 0, int processor = -1);
    bool IsRunning() const { return m_Running.load(std::memory_order_acquire); }
    void SignalQuit();
    bool IsQuitSignaled() const { return m_QuitSignaled.load(std::memory_order_relaxed); }
    void WaitForExit(bool signalQuit = true);
    void ExternalEarlySetRunningFalse()
    {
        m_EarlyStopped.store(true, std::memory_order_relaxed);
        m_Running.store(false, std::memory_order_release);
    }

    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const { return m_Priority.load(std::memory_order_relaxed); }
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }
    ThreadID GetThreadId() const { return m_ThreadId.load(std::memory_order_acquire); }

    static ThreadID GetCurrentThreadID();
    static bool EqualsThreadID(ThreadID a, ThreadID b) { return a == b; }
    static bool EqualsCurrentThreadID(ThreadID id) { return id == GetCurrentThreadID(); }
    static bool EqualsCurrentThreadIDForAssert(ThreadID id) { return id == GetCurrentThreadID(); }
    static bool CurrentThreadIsMainThread() { return mainThreadId == GetCurrentThreadID(); }
    // Truncates to whole milliseconds; 0 ms yields the processor.
    static void Sleep(double seconds);
    // The whole milliseconds Sleep waits for the given seconds.
    static long SleepMilliseconds(double seconds);
    // CPU time (user + system) of a thread of this process, in seconds; 0
    // when the thread cannot be queried.
    static double GetThreadRunningTime(ThreadID id);
    static void SetCurrentThreadProcessor(int) {}

    static ThreadID mainThreadId;

private:
    friend class PlatformThread;
    static void* RunThreadWrapper(void* thread);

    void* m_UserData = nullptr;
    EntryFunction m_EntryPoint = nullptr;
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_QuitSignaled{false};
    std::atomic<ThreadPriority> m_Priority{kNormalPriority}; // read by the new thread at start
    const char* m_Name = nullptr;
    std::atomic<bool> m_EarlyStopped{false}; // join releases the handle without waiting
};
