/*
 * Puts work on the global job queue and leaves in the caller's fence what is needed to wait for
 * it. A schedule call usually syncs the fence, settles dependency and priority from the flags, and
 * stores the new group's id. Combined fences collect group ids in an allocated list that a waiting
 * job, or SyncFence, later frees. The run functions share one JobRuns record among a few jobs that
 * claim runs by atomic bits, while JobBatchDispatcher gathers one-job groups and hands them over
 * together.
 */
#include "Runtime/Core/Jobs/Jobs.h"

#include <sched.h>

#include <algorithm>
#include <cstdint>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"

// Header followed by the ids; the header keeps the ids 16-byte aligned.
struct CombinedFenceList
{
    int capacity;
    int count;
    int closed;
    int padding;

    JobGroupID* Ids() { return reinterpret_cast<JobGroupID*>(this + 1); }
};
static_assert(sizeof(CombinedFenceList) % alignof(JobGroupID) == 0);

namespace
{
// An explicit dependency wins even when kJobFlagNoDependency is set; the flag only decides what a
// null one turns into.
JobGroupID DependencyFor(JobGroupID dependency, int flags)
{
    if (!dependency.IsNull())
        return dependency;
    if (flags & kJobFlagNoDependency)
        return JobGroupID();
    return GetJobQueue()->GetAnyJobGroupID();
}

int PriorityFor(int flags) { return flags & ~kJobFlagNoDependency; }

CombinedFenceList* AllocateCombinedList(int capacity)
{
    // Adding doubles a full list, and a capacity of 0 would stay 0 however often it is doubled.
    if (capacity < 1)
        capacity = 1;
    size_t size = sizeof(CombinedFenceList) + sizeof(JobGroupID) * static_cast<size_t>(capacity);
    CombinedFenceList* list = static_cast<CombinedFenceList*>(VELKA_MALLOC_ALIGNED(kMemTempJobAlloc, size, 16));
    list->capacity = capacity;
    list->count = 0;
    list->closed = 0;
    list->padding = 0;
    return list;
}

// Frees the list after the last wait, so it must run once per list: in the job of
// EndCombinedFence, or in SyncFence while the list is still open.
void WaitForListedGroups(CombinedFenceList* list)
{
    JobQueue* queue = GetJobQueue();
    JobGroupID* ids = list->Ids();
    for (int i = 0; i < list->count; ++i)
        queue->WaitForJobGroup(ids[i], false);
    VELKA_FREE(kMemTempJobAlloc, list);
}

void WaitForCombinedFenceGroups(void* userData) { WaitForListedGroups(static_cast<CombinedFenceList*>(userData)); }
}

void SyncFence(JobFence& fence)
{
    if (fence.combined != nullptr)
    {
        // Still open: nothing was scheduled to wait for the list, so wait here.
        CombinedFenceList* list = fence.combined;
        fence.combined = nullptr;
        WaitForListedGroups(list);
    }
    if (!fence.id.IsNull())
    {
        GetJobQueue()->WaitForJobGroup(fence.id, false);
        fence.id = JobGroupID();
    }
}

void ScheduleJobWithFence(JobFence& fence, JobFunc function, void* userData, int flags)
{
    ScheduleJobDependsWithFence(fence, function, userData, JobGroupID(), flags);
}

void ScheduleJobDependsWithFence(JobFence& fence, JobFunc function, void* userData, JobGroupID dependency, int flags)
{
    // The id below overwrites the old one, and with it the only thing the fence has for waiting on
    // the earlier work.
    SyncFence(fence);
    fence.id = GetJobQueue()->ScheduleJob(function, userData, DependencyFor(dependency, flags), PriorityFor(flags));
}

void ScheduleJobForEachWithFence(JobFence& fence, JobForEachFunc function, void* userData, int count, JobCompletionFunc completion,
                                 int flags)
{
    ScheduleJobForEachDependsWithFence(fence, function, userData, count, JobGroupID(), completion, flags);
}

void ScheduleJobForEachDependsWithFence(JobFence& fence, JobForEachFunc function, void* userData, int count, JobGroupID dependency,
                                        JobCompletionFunc completion, int flags)
{
    SyncFence(fence);
    // A negative count cast directly would become a huge one: -1 would turn into 4294967295 jobs.
    uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
    fence.id = GetJobQueue()->ScheduleJobsForEach(function, userData, n, completion, DependencyFor(dependency, flags), PriorityFor(flags));
}

void ScheduleSizedJobForEachWithFence(JobFence& fence, JobForEachFunc function, void* userData, int count, uint32_t work,
                                      JobCompletionFunc completion, int flags)
{
    SyncFence(fence);
    uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
    fence.id =
        GetJobQueue()->ScheduleJobsForEach(function, userData, n, work, completion, DependencyFor(JobGroupID(), flags), PriorityFor(flags));
}

namespace
{
// A thread's place among the threads that take runs, fixed for its life.
unsigned RunHome()
{
    static std::atomic<unsigned> s_Next{0};
    thread_local const unsigned home = s_Next.fetch_add(1, std::memory_order_relaxed);
    return home;
}

bool TakeRun(JobRuns& w, unsigned run)
{
    // fetch_or returns the old word, so of several threads setting one bit exactly one sees it
    // clear and owns the run. Run 70 is bit 6 of taken[1].
    const uint64_t bit = uint64_t(1) << (run % 64);
    return (w.taken[run / 64].fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
}

// A run for the calling thread: its own first, then the first one nobody
// took; w.runs once every run is taken.
unsigned ClaimRun(JobRuns& w)
{
    // Home 5 with 4 threads folds to place 1 and tries runs 4 to 7 first. Two homes can fold to
    // the same place, and TakeRun settles that.
    const unsigned first = (RunHome() % w.threads) * JobRuns::kRunsPerThread;
    for (unsigned run = first; run < first + JobRuns::kRunsPerThread && run < w.runs; ++run)
        if (TakeRun(w, run))
            return run;
    for (unsigned run = 0; run < w.runs; ++run)
        if (TakeRun(w, run))
            return run;
    return w.runs;
}

// Hands out the run's indices a few at a time until none is left.
void DrainRun(JobRuns& w, unsigned run)
{
    // 64 bits keep items * (run + 1) from overflowing. Neighbouring runs share their bound, so no
    // index is lost or repeated: 10 items in 4 runs split at 0, 2, 5, 7 and 10.
    const uint64_t items = w.count;
    const unsigned begin = unsigned(items * run / w.runs);
    const unsigned size = unsigned(items * (run + 1) / w.runs) - begin;
    const unsigned chunk = std::max(1u, size / 8);
    std::atomic<uint32_t>& next = w.cursors[run].next;
    for (;;)
    {
        // Owner and helpers draw from the same cursor, so no index goes out twice. The cursor may
        // pass size; whoever gets such a value stops.
        const unsigned at = next.fetch_add(chunk, std::memory_order_relaxed);
        if (at >= size)
            break;
        for (unsigned i = at, end = std::min(size, at + chunk); i < end; ++i)
            w.function(w.userData, begin + i);
    }
    // A clear bit means that everything was handed out, not that it has finished: another thread
    // may still be working on its last chunk.
    w.open[run / 64].fetch_and(~(uint64_t(1) << (run % 64)), std::memory_order_relaxed);
}

void HelpOpenRuns(JobRuns& w)
{
    // Each word is read once and its set bits visited from the lowest, bits &= bits - 1 dropping
    // one at a time. A run emptied meanwhile costs one draw from its cursor.
    for (unsigned word = 0; word * 64 < w.runs; ++word)
        for (uint64_t bits = w.open[word].load(std::memory_order_relaxed); bits != 0; bits &= bits - 1)
            DrainRun(w, word * 64 + unsigned(__builtin_ctzll(bits)));
}
} // namespace

unsigned UsableProcessorCount()
{
    static const unsigned count = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        const int n = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 0;
        return n > 0 ? unsigned(n) : 1u;
    }();
    return count;
}

void ScheduleJobForEachInRunsWithFence(JobFence& fence, JobRuns& runs, JobForEachFunc function, void* userData, int count)
{
    const unsigned n = count > 0 ? unsigned(count) : 0;
    runs.function = function;
    runs.userData = userData;
    runs.count = n;
    // The workers and the thread that waits, as many as the run list holds,
    // and no more than can run at once: each one woken beyond the processors
    // only costs a wake-up and a switch (two at least, so that one held up
    // always has another to finish its run).
    const unsigned threads = std::min(GetJobQueue()->GetThreadCount() + 1, std::max(2u, UsableProcessorCount()));
    // The record holds 256 runs at 4 a thread, so 64 threads at most. With 9 threads and 1000
    // items there are 36 runs; with 3 items, 3.
    runs.threads = std::min(threads, JobRuns::kMaxRuns / JobRuns::kRunsPerThread);
    runs.runs = std::min(n, runs.threads * JobRuns::kRunsPerThread);
    for (std::atomic<uint64_t>& word : runs.taken)
        word.store(0, std::memory_order_relaxed);
    for (unsigned word = 0; word < JobRuns::kMaxRuns / 64; ++word)
    {
        const unsigned inWord = word * 64 < runs.runs ? std::min(64u, runs.runs - word * 64) : 0;
        // Shifting a 64-bit value by 64 is undefined, so a full word gets its mask directly. 36
        // runs set the low 36 bits of word 0 and leave the rest zero.
        runs.open[word].store(inWord == 64 ? ~uint64_t(0) : (uint64_t(1) << inWord) - 1, std::memory_order_relaxed);
    }
    for (unsigned run = 0; run < runs.runs; ++run)
        runs.cursors[run].next.store(0, std::memory_order_relaxed);
    ScheduleJobForEachWithFence(
        fence,
        [](void* record, unsigned) {
            // The job's index is ignored: what a job works on depends on its thread and on what is
            // still untaken. ClaimRun returning w.runs ends the loop.
            JobRuns& w = *static_cast<JobRuns*>(record);
            for (unsigned run = ClaimRun(w); run < w.runs; run = ClaimRun(w))
                DrainRun(w, run);
            HelpOpenRuns(w);
        },
        &runs, int(std::min(runs.runs, runs.threads)), nullptr);
}

void ScheduleDifferentJobsDependsWithFence(JobFence& fence, const JobDescription* jobs, int count, JobGroupID dependency, int flags)
{
    SyncFence(fence);
    JobQueue* queue = GetJobQueue();
    uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
    JobGroup* group = queue->CreateGroup(n, DependencyFor(dependency, flags));
    // Stale thieves may touch the state word meanwhile: read it atomically.
    JobInfo* job = reinterpret_cast<JobInfo*>(atomic128::Load(&group->state).node);
    // The group comes with its n jobs already linked; each must have its function and data before
    // ScheduleGroup releases them.
    for (uint32_t i = 0; i < n; ++i)
    {
        job->function = jobs[i].function;
        job->userData = jobs[i].userData;
        job = reinterpret_cast<JobInfo*>(job->link.Next());
    }
    fence.id = queue->ScheduleGroup(group, PriorityFor(flags));
}

void ScheduleDifferentJobsWithFence(JobFence& fence, const JobDescription* jobs, int count, int flags)
{
    // An empty list returns before the fence is touched, so the fence keeps what it held.
    if (count <= 0)
        return;
    ScheduleDifferentJobsDependsWithFence(fence, jobs, count, JobGroupID(), flags);
}

void BeginCombinedFence(JobFence& fence, int capacity)
{
    SyncFence(fence);
    fence.combined = AllocateCombinedList(capacity);
}

void AddJobForEachToCombinedFence(JobFence& fence, JobForEachFunc function, void* userData, int count, JobGroupID dependency,
                                  JobCompletionFunc completion, int flags)
{
    AssertMsg(fence.combined != nullptr && !fence.combined->closed, "AddJobForEachToCombinedFence without BeginCombinedFence");
    if (fence.combined == nullptr)
        BeginCombinedFence(fence, 1);
    uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
    JobGroupID id =
        GetJobQueue()->ScheduleJobsForEach(function, userData, n, completion, DependencyFor(dependency, flags), PriorityFor(flags));
    if (id.IsNull())
        return;
    CombinedFenceList* list = fence.combined;
    if (list->count == list->capacity)
    {
        // Writing past the capacity would overrun the record.
        int capacity = list->capacity * 2;
        size_t size = sizeof(CombinedFenceList) + sizeof(JobGroupID) * static_cast<size_t>(capacity);
        // The block may move, so the fence must take the new address before the next add or sync.
        list = static_cast<CombinedFenceList*>(VELKA_REALLOC_ALIGNED(kMemTempJobAlloc, list, size, 16));
        list->capacity = capacity;
        fence.combined = list;
    }
    list->Ids()[list->count++] = id;
}

void EndCombinedFence(JobFence& fence, int flags)
{
    CombinedFenceList* list = fence.combined;
    if (list == nullptr)
        return;
    list->closed = 1;
    // From here the job owns the list and frees it; with combined still set, SyncFence would wait
    // on it and free it as well.
    fence.combined = nullptr;
    fence.id = GetJobQueue()->ScheduleJob(&WaitForCombinedFenceGroups, list, DependencyFor(JobGroupID(), flags), PriorityFor(flags));
}

JobBatchDispatcher::JobBatchDispatcher(int flags, int batchSize)
    : m_FirstPending(nullptr)
    , m_LastPending(nullptr)
    , m_DefaultDependency((flags & kJobFlagNoDependency) ? JobGroupID() : GetJobQueue()->GetAnyJobGroupID())
    , m_BatchSize(batchSize)
    , m_PendingJobCount(0)
{
    if (m_BatchSize == kBatchSizeWorkerCount)
    {
        int workers = static_cast<int>(GetJobQueue()->GetThreadCount());
        m_BatchSize = workers > 0 ? workers : 1;
    }
}

JobBatchDispatcher::~JobBatchDispatcher()
{
    // Groups left unscheduled would never run and their fences never clear.
    KickJobs();
}

void JobBatchDispatcher::ScheduleJob(JobFence& fence, JobFunc function, void* userData, JobGroupID dependency)
{
    SyncFence(fence);
    JobGroup* group =
        GetJobQueue()->CreateJobBatch(function, userData, dependency.IsNull() ? m_DefaultDependency : dependency, m_LastPending);
    if (m_FirstPending == nullptr)
        m_FirstPending = group;
    m_LastPending = group;
    // Taken before KickJobs, since a group that has been scheduled may complete and its record be
    // reused.
    fence.id = JobQueue::GetGroupID(group);
    ++m_PendingJobCount;
    // A batch size of 4 kicks on the fourth job; kNoAutoKick is tested first because -1 would
    // otherwise be reached at once.
    if (m_BatchSize != kNoAutoKick && m_PendingJobCount >= m_BatchSize)
        KickJobs();
}

void JobBatchDispatcher::KickJobs()
{
    if (m_FirstPending == nullptr)
        return;
    GetJobQueue()->ScheduleGroups(m_FirstPending, m_LastPending);
    m_FirstPending = m_LastPending = nullptr;
    m_PendingJobCount = 0;
}
