#pragma once
// The global job queue: short functions run on a pool of worker threads
// ("VelkaWorker"), scheduled in groups that anyone may wait on.
//
// Threading: any thread may create, schedule and wait for groups. A waiting
// thread runs the awaited group's jobs itself (and the main thread may run
// main-thread jobs meanwhile); with none left to take it sleeps until jobs
// are pushed or a group completes, leaving the core to the threads it waits
// for. Groups of priority
// kMainThreadPriority run only on the main thread. A group whose creator
// estimated its work below kInlineWorkLimit, and whose dependency is
// already complete, runs on the scheduling thread before Schedule… returns:
// waking workers and waiting for them would cost more than the jobs.
// Ownership: job and group records come from two process-wide lock-free
// pools and are recycled; new records are allocated under kMemThread. Every
// record is freed when the queue shuts down.
// Errors: nothing is reported; scheduling fails only through the memory
// manager's out-of-memory path. Waiting for a complete or stale id returns at
// once; waiting for the default group's id (which never completes) too.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

class AtomicStack;
class AtomicQueue;

// One job. Starts with the node by which it sits on the job stack and pools.
struct JobInfo
{
    AtomicNode link;
    union
    {
        JobFunc function;
        JobForEachFunc forEachFunction; // when index has bit 31
    };
    void* userData;
    JobGroup* group;
    uint32_t index;   // bit 31: a for-each job whose index is the low 31 bits
    JobInfo* allNext; // every record ever made, for the final free
};

struct alignas(16) JobGroup
{
    // {first job (as its link), tag}: read and changed as one 16-byte value.
    atomic128::TaggedPointer state;
    std::atomic<uint32_t> count; // unfinished jobs, plus kQueuedBit
    JobInfo* lastJob;
    JobCompletionFunc completion;
    void* completionUserData;
    AtomicNode* node; // data[0] points back at the group
    JobGroupID dependency;
    std::atomic<int> priority;
    uint32_t work; // the creator's estimate (ns), JobQueue::kUnknownWork if none
    JobGroup* allNext;
};

class JobQueue
{
public:
    enum JobQueuePriority
    {
        kNormalJobPriority = 0,
        kHighJobPriority = 1,
        kMainThreadPriority = 4,
    };

    enum ShutdownMode
    {
        kShutdownRunning = 0,
        kShutdownImmediate = 1,
        kShutdownWaitForAllJobs = 2,
    };

    static constexpr uint32_t kQueuedBit = 0x80000000u;
    static constexpr uint32_t kMaxWorkers = 128;
    // Estimated work of a whole group in nanoseconds of one thread. Groups of
    // unknown work never run inline: their jobs may wait for the scheduler.
    static constexpr uint32_t kUnknownWork = 0xFFFFFFFFu;
    // About what handing a group to workers and waiting for them costs when
    // there are more workers than free cores (0.2 ms measured).
    static constexpr uint32_t kInlineWorkLimit = 200000;
    static bool RunsInline(uint32_t work);

    JobQueue(uint32_t workerCount, int firstProcessor, int flags, const char* workerName);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Groups not yet scheduled.
    JobGroup* CreateGroup(uint32_t jobCount, JobGroupID dependency);
    JobGroup* CreateJob(JobFunc function, void* userData, JobGroupID dependency);
    JobGroup* CreateJobsForEach(JobForEachFunc function, void* userData, uint32_t count, JobCompletionFunc completion,
                                JobGroupID dependency);
    // As above, linked after `previous` (when given) for ScheduleGroups.
    JobGroup* CreateJobBatch(JobFunc function, void* userData, JobGroupID dependency, JobGroup* previous);
    JobGroup* CreateForEachJobBatch(JobForEachFunc function, void* userData, uint32_t count, JobCompletionFunc completion,
                                    JobGroupID dependency, JobGroup* previous);
    // The id a group will have once scheduled.
    static JobGroupID GetGroupID(JobGroup* group);

    JobGroupID ScheduleGroup(JobGroup* group, int priority);
    JobGroupID ScheduleJob(JobFunc function, void* userData, JobGroupID dependency, int priority = kNormalJobPriority);
    JobGroupID ScheduleJobsForEach(JobForEachFunc function, void* userData, uint32_t count, JobCompletionFunc completion,
                                   JobGroupID dependency, int priority = kNormalJobPriority);
    // With the estimate (ns) that the inline rule reads.
    JobGroupID ScheduleJobsForEach(JobForEachFunc function, void* userData, uint32_t count, uint32_t work, JobCompletionFunc completion,
                                   JobGroupID dependency, int priority);
    void ScheduleGroups(JobGroup* first, JobGroup* last);
    void MainEnqueueAll(JobGroup* first, JobGroup* last);

    void WaitForJobGroup(JobGroupID id, bool runMainThreadJobs);
    static bool HasJobGroupCompleted(JobGroupID id);

    bool ExecuteOneJob();
    bool ExecuteOneJobOnMainThread();

    // Stands for "no dependency"; never scheduled, never completes.
    JobGroupID GetAnyJobGroupID() const { return {m_DefaultGroup, m_DefaultGroupTag}; }
    uint32_t GetThreadCount() const { return m_WorkerCount; }
    void SetThreadPriority(ThreadPriority priority);

    void Shutdown(ShutdownMode mode);

    // Tests only: called by a thread waiting for `awaited` each time it has
    // seen the group running and is about to take a job off the job stack,
    // so that a test can act inside that window. Null by default.
    using PopWindowHook = void (*)(JobGroupID awaited);
    static void SetPopWindowHookForTests(PopWindowHook hook);
    // Tests only: the limit below which groups run inline (0: none does);
    // returns the one it replaces.
    static uint32_t SetInlineWorkLimitForTests(uint32_t limit);

    static AtomicStack* g_JobPool;
    static AtomicStack* g_GroupPool;

private:
    static void* WorkLoop(void* queue);
    void ProcessJobs();

    JobInfo* AllocateJob();
    JobGroup* AllocateGroup();
    void RecycleGroup(JobGroup* group);
    bool Exec(JobInfo* job, uint64_t doneTag, uint32_t decrement);
    int Steal(JobGroup* group, JobInfo* first, uint64_t tag, uint32_t decrement);
    void DropQueuedReference(JobGroup* group);
    bool ExecuteJobFromQueue();
    JobInfo* Pop(JobGroup* group, uint64_t idTag);
    bool RunPoppedJob(JobInfo* job);
    bool RunInline(JobGroup* group, atomic128::TaggedPointer state);
    void ResolveDependency(JobGroup* group);
    void RunMainThreadGroup(AtomicNode* node);
    void Cleanup();
    void Wake(uint32_t jobCount);
    // Bumped after every group completion and every push of jobs onto the
    // job stack: what a waiting thread may be waiting for.
    void NotifyProgress();
    void FreeAllRecords();

    AtomicStack* m_JobStack;
    AtomicQueue* m_MainQueue;
    AtomicQueue* m_MainThreadQueue;
    JobGroup* m_DefaultGroup;
    uint64_t m_DefaultGroupTag;
    uint32_t m_WorkerCount;
    Thread* m_Workers;
    LightweightSemaphore m_WakeSemaphore;
    std::atomic<int> m_ShutdownMode;
    std::atomic<int> m_ActiveConsumers;
    // A futex word: waiters that found nothing to run sleep on it, so that
    // they leave the cores to the threads they wait for.
    std::atomic<int> m_Progress;
    std::atomic<int> m_ProgressSleepers;
    [[maybe_unused]] int m_Flags;
};

// Default worker count for a machine: one per physical core beyond the first,
// at most JobQueue::kMaxWorkers, none on a single core.
uint32_t CalculateJobWorkerCount(int physicalCoreCount);

// Creates the pools and the global queue. A negative worker count takes the
// machine's default (tests pass their own).
void CreateJobQueue(int workerCount = -1);
void DestroyJobQueue();
JobQueue* GetJobQueue();
bool ExecuteOneJobIfQueueExists();
