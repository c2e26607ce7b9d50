#pragma once
// Shared by the job tests: a global queue per test with a chosen worker
// count, the calling thread recorded as the main thread, and a watchdog that
// turns a hang into a failure.
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "TestSupport/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace jobtest
{
// A job that counts its runs in the std::atomic<int> it is given.
inline void Add(void* data) { static_cast<std::atomic<int>*>(data)->fetch_add(1); }

// Aborts the process when the guarded scope takes longer than the limit; a
// wait that never returns would otherwise stall until the ctest timeout.
class Watchdog
{
public:
    explicit Watchdog(const char* what, int seconds = 60) : m_What(what)
    {
        m_Thread = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(m_Mutex);
            if (!m_Cv.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_Done; }))
            {
                std::fprintf(stderr, "Watchdog: '%s' did not finish in %d s\n", m_What, seconds);
                std::abort();
            }
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Done = true;
        }
        m_Cv.notify_all();
        m_Thread.join();
    }

private:
    const char* m_What;
    std::mutex m_Mutex;
    std::condition_variable m_Cv;
    bool m_Done = false;
    std::thread m_Thread;
};


class QueueScope
{
public:
    explicit QueueScope(int workers)
    {
        m_SavedMain = Thread::mainThreadId;
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        CreateJobQueue(workers);
    }
    ~QueueScope()
    {
        DestroyJobQueue();
        Thread::mainThreadId = m_SavedMain;
    }

private:
    Thread::ThreadID m_SavedMain;
};

// Occupies every worker with a job that spins until Release, so that work
// scheduled meanwhile can only be run by a waiting thread.
class WorkerBlocker
{
public:
    explicit WorkerBlocker(JobQueue* queue) : m_Queue(queue)
    {
        m_Count = static_cast<int>(queue->GetThreadCount());
        for (int i = 0; i < m_Count; ++i)
            m_Ids[i] = queue->ScheduleJob(&Block, this, JobGroupID());
        m_AllStarted = WaitUntil([this] { return m_Started.load() == m_Count; }, 20);
    }
    ~WorkerBlocker() { Release(); }

    bool AllStarted() const { return m_AllStarted; }
    // Lets the blockers finish without waiting for them (the queue may be
    // shutting down meanwhile); the blocker forgets its groups.
    void Unblock()
    {
        m_Release.store(true);
        m_Count = 0;
    }
    void Release()
    {
        m_Release.store(true);
        for (int i = 0; i < m_Count; ++i)
            m_Queue->WaitForJobGroup(m_Ids[i], false);
        m_Count = 0;
    }

private:
    static void Block(void* self)
    {
        WorkerBlocker* b = static_cast<WorkerBlocker*>(self);
        b->m_Started.fetch_add(1);
        WaitUntil([b] { return b->m_Release.load(); }, 60);
    }

    JobQueue* m_Queue;
    int m_Count = 0;
    JobGroupID m_Ids[JobQueue::kMaxWorkers];
    std::atomic<int> m_Started{0};
    std::atomic<bool> m_Release{false};
    bool m_AllStarted = false;
};
}
