#include "Runtime/Network/Cloud/CloudJobScheduler.h"

#include "Runtime/Core/Jobs/JobQueue.h"

namespace
{
constexpr int kCloudQueueFlags = 3;

struct ScheduledJob
{
    std::function<void()> run;
};

void RunScheduledJob(void* data)
{
    ScheduledJob* job = static_cast<ScheduledJob*>(data);
    job->run();
    delete job;
}
} // namespace

CloudJobScheduler::~CloudJobScheduler() { Shutdown(); }

bool CloudJobScheduler::Create()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Queue != nullptr)
        return false;
    m_Queue = new JobQueue(1, -1, kCloudQueueFlags, "CloudJobScheduler::FileSystemJobQueue");
    m_Queue->SetThreadPriority(kBelowNormalPriority);
    m_HasLast = false;
    return true;
}

bool CloudJobScheduler::Shutdown()
{
    JobQueue* queue = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        queue = m_Queue;
    }
    if (queue == nullptr)
        return false;
    // The jobs still queued may schedule more, so the queue stays reachable
    // until they have all run.
    WaitForIdle();
    queue->Shutdown(JobQueue::kShutdownWaitForAllJobs);
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Queue = nullptr;
        m_HasLast = false;
    }
    delete queue;
    return true;
}

bool CloudJobScheduler::Schedule(std::function<void()> job)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Queue == nullptr)
        return false;
    ScheduledJob* scheduled = new ScheduledJob{std::move(job)};
    // The null id is complete: a first job depends on nothing.
    JobGroup* group = m_Queue->CreateJob(&RunScheduledJob, scheduled, m_HasLast ? m_Last : JobGroupID{});
    m_Last = m_Queue->ScheduleGroup(group, JobQueue::kNormalJobPriority);
    m_HasLast = true;
    return true;
}

void CloudJobScheduler::WaitForIdle()
{
    for (;;)
    {
        JobQueue* queue = nullptr;
        JobGroupID last{};
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            if (m_Queue == nullptr || !m_HasLast)
                return;
            queue = m_Queue;
            last = m_Last;
        }
        queue->WaitForJobGroup(last, false);
        std::lock_guard<std::mutex> lock(m_Lock);
        // A job that ran meanwhile may have scheduled another.
        if (!m_HasLast || m_Last == last)
            return;
    }
}

bool CloudJobScheduler::IsCreated() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Queue != nullptr;
}
