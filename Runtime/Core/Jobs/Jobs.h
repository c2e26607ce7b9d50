#pragma once
// Fences and batched scheduling over the global job queue (GetJobQueue must
// exist). A fence is a value the scheduling thread keeps for the work it last
// scheduled; each Schedule…WithFence first waits for what the fence held.
//
// Threading: a fence and a JobBatchDispatcher belong to one thread at a time;
// the work they schedule runs anywhere. Flags carry the priority
// (JobQueue::JobQueuePriority) plus kJobFlagNoDependency, which gives jobs
// without a dependency the null id instead of the queue's default group (both
// mean that nothing is waited for).
// Ownership: a combined fence's list lives under kMemTempJobAlloc until the
// job scheduled by EndCombinedFence (or a SyncFence) frees it.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Jobs/JobTypes.h"

class JobQueue;

enum JobScheduleFlags
{
    kJobFlagNoDependency = 2,
};

// Waits for what the fence holds (without running main-thread jobs) and clears it.
void SyncFence(JobFence& fence);

void ScheduleJobWithFence(JobFence& fence, JobFunc function, void* userData, int flags = 0);
void ScheduleJobDependsWithFence(JobFence& fence, JobFunc function, void* userData, JobGroupID dependency, int flags = 0);
void ScheduleJobForEachWithFence(JobFence& fence, JobForEachFunc function, void* userData, int count, JobCompletionFunc completion,
                                 int flags = 0);
void ScheduleJobForEachDependsWithFence(JobFence& fence, JobForEachFunc function, void* userData, int count, JobGroupID dependency,
                                        JobCompletionFunc completion, int flags = 0);
// As ScheduleJobForEachWithFence, with the caller's estimate of the whole
// group's work in nanoseconds of one thread: a group estimated below
// JobQueue::kInlineWorkLimit runs on this thread before the call returns.
void ScheduleSizedJobForEachWithFence(JobFence& fence, JobForEachFunc function, void* userData, int count, uint32_t work,
                                      JobCompletionFunc completion, int flags = 0);
void ScheduleDifferentJobsDependsWithFence(JobFence& fence, const JobDescription* jobs, int count, JobGroupID dependency, int flags = 0);
void ScheduleDifferentJobsWithFence(JobFence& fence, const JobDescription* jobs, int count, int flags = 0);

// The processors this process may run on (its affinity mask), counted once;
// at least 1. Work split wider than this only adds switches.
unsigned UsableProcessorCount();

// function(userData, i) for i in [0, count) as a few runs a thread, each
// run's indices handed out in order, a few at a time: a queued job costs
// more than a small item's work. One job per thread that can run at once
// (the workers and the waiting thread, no more than the processors this
// process may use, two at least). Each takes the runs of its thread's own
// share of the range first, so work scheduled over the same items frame
// after frame stays on the thread whose cache holds them, then any run left
// over; once every run is taken it helps with what the others have not yet
// handed out, so a thread descheduled in the middle of a run holds back only
// its few.
// The runs' record is the caller's and must live until the fence is synced.
struct alignas(64) JobRuns
{
    static constexpr unsigned kMaxRuns = 256;
    static constexpr unsigned kRunsPerThread = 4;
    JobForEachFunc function = nullptr;
    void* userData = nullptr;
    unsigned count = 0;
    unsigned runs = 0;
    unsigned threads = 1;
    std::atomic<uint64_t> taken[kMaxRuns / 64] = {};
    // Runs with indices not yet handed out.
    std::atomic<uint64_t> open[kMaxRuns / 64] = {};
    // Per run the next of its indices to hand out; a thread's runs share a line.
    struct alignas(16) Cursor
    {
        std::atomic<uint32_t> next{0};
    };
    alignas(64) Cursor cursors[kMaxRuns];
};
void ScheduleJobForEachInRunsWithFence(JobFence& fence, JobRuns& runs, JobForEachFunc function, void* userData, int count);

// Collects several for-each groups behind one fence. The capacity is a hint:
// adding more groups than it grows the list.
void BeginCombinedFence(JobFence& fence, int capacity);
void AddJobForEachToCombinedFence(JobFence& fence, JobForEachFunc function, void* userData, int count, JobGroupID dependency,
                                  JobCompletionFunc completion, int flags = 0);
void EndCombinedFence(JobFence& fence, int flags = 0);

// Collects one-job groups and schedules them in batches: at every batchSize
// jobs, or only on KickJobs with kNoAutoKick. kBatchSizeWorkerCount takes the
// queue's worker count (at least 1). Jobs still pending are kicked when the
// dispatcher is destroyed.
class JobBatchDispatcher
{
public:
    enum
    {
        kNoAutoKick = -1,
        kBatchSizeWorkerCount = -2,
    };

    explicit JobBatchDispatcher(int flags = 0, int batchSize = kBatchSizeWorkerCount);
    ~JobBatchDispatcher();
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    // A null dependency takes the dispatcher's default.
    void ScheduleJob(JobFence& fence, JobFunc function, void* userData, JobGroupID dependency = JobGroupID());
    void KickJobs();

    int GetBatchSize() const { return m_BatchSize; }
    int GetPendingJobCount() const { return m_PendingJobCount; }

private:
    JobGroup* m_FirstPending;
    JobGroup* m_LastPending;
    JobGroupID m_DefaultDependency;
    int m_BatchSize;
    int m_PendingJobCount;
};
