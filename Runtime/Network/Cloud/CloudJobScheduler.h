#pragma once
// The file work of one cloud service handler on a queue of one worker
// ("CloudJobScheduler::FileSystemJobQueue"). Jobs wait in a list of the
// scheduler's own and one job of the queue runs them in the order
// scheduled, so however many are waiting, none runs beside another and no
// chain of queue groups builds up.
// Threading: Create, Shutdown and WaitForIdle on the main thread; Schedule
// from any thread, the worker's jobs included.
// Errors: Schedule on a scheduler without a queue drops the job (false).
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class JobQueue;

class CloudJobScheduler
{
public:
    CloudJobScheduler() = default;
    ~CloudJobScheduler();
    CloudJobScheduler(const CloudJobScheduler&) = delete;
    CloudJobScheduler& operator=(const CloudJobScheduler&) = delete;

    // False when the queue exists already.
    bool Create();
    // Runs what is waiting, then destroys the queue; false when none.
    bool Shutdown();
    bool Schedule(std::function<void()> job);
    // Returns once every job scheduled so far, and those they scheduled, has run.
    void WaitForIdle();
    bool IsCreated() const;

private:
    static void Drain(void* self);

    mutable std::mutex m_Lock;
    std::condition_variable m_Idle;
    JobQueue* m_Queue = nullptr;
    std::deque<std::function<void()>> m_Jobs;
    bool m_Draining = false;
};
