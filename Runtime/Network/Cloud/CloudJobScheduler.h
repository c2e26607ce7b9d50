#pragma once
// The file work of one cloud service handler on a queue of one worker
// ("CloudJobScheduler::FileSystemJobQueue"). Each job depends on the one
// scheduled before it, so jobs run one at a time in the order scheduled,
// whichever thread ends up running them.
// Threading: Create, Shutdown and WaitForIdle on the main thread; Schedule
// from any thread.
// Errors: Schedule on a scheduler without a queue drops the job (false).
#include <functional>
#include <mutex>

#include "Runtime/Core/Jobs/JobTypes.h"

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
    // Runs what is queued, then destroys the queue; false when none.
    bool Shutdown();
    bool Schedule(std::function<void()> job);
    // Returns once every job scheduled so far has run.
    void WaitForIdle();
    bool IsCreated() const;

private:
    mutable std::mutex m_Lock;
    JobQueue* m_Queue = nullptr;
    JobGroupID m_Last{};
    bool m_HasLast = false;
};
