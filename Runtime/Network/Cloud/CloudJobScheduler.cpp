#include "Runtime/Network/Cloud/CloudJobScheduler.h"

#include "Runtime/Core/Jobs/JobQueue.h"

namespace
{
constexpr int kCloudQueueFlags = 3;
}

CloudJobScheduler::~CloudJobScheduler() { Shutdown(); }

bool CloudJobScheduler::Create()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Queue != nullptr)
        return false;
    m_Queue = new JobQueue(1, -1, kCloudQueueFlags, "CloudJobScheduler::FileSystemJobQueue");
    m_Queue->SetThreadPriority(kBelowNormalPriority);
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
    // The jobs still waiting may schedule more: the queue stays until all ran.
    WaitForIdle();
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Queue = nullptr;
    }
    queue->Shutdown(JobQueue::kShutdownWaitForAllJobs);
    delete queue;
    return true;
}

bool CloudJobScheduler::Schedule(CloudJob job)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Queue == nullptr)
        return false;
    m_Jobs.push_back(std::move(job));
    if (!m_Draining)
    {
        m_Draining = true;
        m_Queue->ScheduleJob(&CloudJobScheduler::Drain, this, JobGroupID{});
    }
    return true;
}

void CloudJobScheduler::Drain(void* self)
{
    CloudJobScheduler& scheduler = *static_cast<CloudJobScheduler*>(self);
    // Everything waiting is taken at once: one lock per batch, not per job.
    std::vector<CloudJob>& batch = scheduler.m_Batch;
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(scheduler.m_Lock);
            if (scheduler.m_Jobs.empty())
            {
                scheduler.m_Draining = false;
                scheduler.m_Idle.notify_all();
                return;
            }
            batch.swap(scheduler.m_Jobs);
        }
        for (CloudJob& job : batch)
            job();
        batch.clear();
    }
}

void CloudJobScheduler::WaitForIdle()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Idle.wait(lock, [this] { return !m_Draining && m_Jobs.empty(); });
}

bool CloudJobScheduler::IsCreated() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Queue != nullptr;
}
