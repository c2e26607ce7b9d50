/*
 * Runs groups of jobs on worker threads and on threads that wait for a group. A group's state
 * pairs its job list with a tag that steps from even (pending) to odd (running) to the next even
 * (done); whoever wins the compare-and-swap out of pending owns the list. Typically the winner
 * runs the first job and puts the rest on the job stack for workers and waiters. Exec counts each
 * job down, and the last one publishes the done tag. Records are recycled through shared pools and
 * freed only at shutdown, so an old id can still be checked by its tag.
 */
#include "Runtime/Core/Jobs/JobQueue.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Core/Utilities/SystemInfo.h"

#include <climits>
#include <linux/futex.h>
#include <new>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

// Both pools are shared by all JobQueue objects. Shutdown only clears them; DestroyJobQueue
// destroys them.
AtomicStack* JobQueue::g_JobPool = nullptr;
AtomicStack* JobQueue::g_GroupPool = nullptr;

namespace
{
// Marks a for-each job in JobInfo::index, leaving 31 bits for the index itself. Job 5 is stored as
// 0x80000005, and Exec strips the bit before the call.
constexpr uint32_t kForEachBit = 0x80000000u;
// A group's count word holds the number of unfinished jobs plus kQueuedBit, the reference of a
// queue that still has a node for the group. The record may be recycled only when both are gone.
constexpr uint32_t kCountMask = ~JobQueue::kQueuedBit;

JobQueue* g_Queue = nullptr;

// Every record ever made, so that shutdown frees records still sitting in the
// job stack or the queues (stop-now leaves them there). Push-only until then.
std::atomic<JobInfo*> s_AllJobs{nullptr};
std::atomic<JobGroup*> s_AllGroups{nullptr};

std::atomic<JobQueue::PopWindowHook> s_PopWindowHook{nullptr};
std::atomic<uint32_t> s_InlineWorkLimit{JobQueue::kInlineWorkLimit};

// Spins briefly, then yields, so that waiting threads do not starve the
// threads they wait for when there are more threads than cores.
struct SpinWait
{
    int spins = 0;
    void Pause()
    {
        if (++spins < 64)
            __builtin_ia32_pause();
        else
            Thread::Sleep(0.0);
    }
};

// A waiter for jobs or completions: spins briefly, yields a few times,
// then sleeps until the queue reports progress. Before each look at what it
// waits for, the waiter reads the progress count; it sleeps only while the
// count is still that value, so progress made after the look wakes it.
struct ProgressWait
{
    static constexpr int kSpins = 64;
    static constexpr int kYields = 8;
    std::atomic<int>& progress;
    std::atomic<int>& sleepers;
    int spins = 0;
    int seen = 0;

    ProgressWait(std::atomic<int>& progressWord, std::atomic<int>& sleeperCount) : progress(progressWord), sleepers(sleeperCount) {}
    // Call before looking.
    void Observe() { seen = progress.load(std::memory_order_seq_cst); }
    // The first 63 calls pause, the next 8 yield, and from the 72nd on each call may sleep,
    // because spins is not reset.
    void Pause()
    {
        ++spins;
        if (spins < kSpins)
            __builtin_ia32_pause();
        else if (spins < kSpins + kYields)
            Thread::Sleep(0.0);
        else
        {
            // The sleeper count goes up before the progress count is read again, while
            // NotifyProgress raises progress before it reads the sleepers. With sequentially
            // consistent order at least one side sees the other, so no wake-up is lost.
            sleepers.fetch_add(1, std::memory_order_seq_cst);
            // The kernel compares the word with seen once more before it sleeps, so progress made
            // between this check and the call returns at once.
            if (progress.load(std::memory_order_seq_cst) == seen)
                syscall(SYS_futex, reinterpret_cast<int*>(&progress), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
            sleepers.fetch_sub(1, std::memory_order_seq_cst);
        }
    }
};
// The futex call works on a plain 32-bit int, and the atomic's address is passed to it as one.
static_assert(sizeof(std::atomic<int>) == sizeof(int));

// Valid only while link is the first member of JobInfo, so that the node and its job share an
// address.
inline JobInfo* ToJob(AtomicNode* node) { return reinterpret_cast<JobInfo*>(node); }
inline AtomicNode* ToNode(JobInfo* job) { return job ? &job->link : nullptr; }
inline JobGroup* GroupOfNode(AtomicNode* node) { return static_cast<JobGroup*>(node->data[0]); }

// The state is changed by a 16-byte compare-and-swap but its tag is often
// read alone with an 8-byte load. The hardware orders the two; the thread
// sanitizer keys ordering on the access address, so it is told explicitly.
inline void AnnotateStateRelease(const JobGroup* group)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<atomic128::TaggedPointer*>(&group->state));
#else
    (void)group;
#endif
}

inline void AnnotateStateAcquire(const JobGroup* group)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<atomic128::TaggedPointer*>(&group->state));
#else
    (void)group;
#endif
}

// Enough for checks that need no job pointer. The acquire load pairs with the exchange that
// published the tag, so a thread that sees a group done also sees what its jobs wrote.
inline uint64_t LoadTag(const JobGroup* group)
{
    uint64_t tag = __atomic_load_n(&group->state.tag, __ATOMIC_ACQUIRE);
    AnnotateStateAcquire(group);
    return tag;
}

inline atomic128::TaggedPointer LoadState(const JobGroup* group)
{
    atomic128::TaggedPointer state = atomic128::Load(&group->state);
    AnnotateStateAcquire(group);
    return state;
}

// Only the thread that owns the group's current phase writes the state, but
// stale readers may look at it at any time, so it is written whole.
void StoreState(JobGroup* group, JobInfo* first, uint64_t tag)
{
    AnnotateStateRelease(group);
    atomic128::TaggedPointer cur = atomic128::Load(&group->state);
    // A failed exchange reloads cur, so the loop repeats until the new pair has gone in as a
    // whole.
    while (!atomic128::CompareExchange(&group->state, cur, {ToNode(first), tag}))
    {
    }
}

// An id carries the tag its group will have when done. For id tag 12, state 10 is pending and 11
// is running; 12 or more means that this use has finished, even if the record already serves a
// later one.
bool IsPendingOrRunning(uint64_t stateTag, uint64_t idTag) { return stateTag == idTag - 2 || stateTag == idTag - 1; }
}

// One core is left without a worker: 8 cores give 7 workers, and a single core gives none, in
// which case jobs run on the threads that wait for them.
uint32_t CalculateJobWorkerCount(int physicalCoreCount)
{
    if (physicalCoreCount <= 1)
        return 0;
    uint32_t workers = static_cast<uint32_t>(physicalCoreCount - 1);
    return workers > JobQueue::kMaxWorkers ? JobQueue::kMaxWorkers : workers;
}

JobQueue::JobQueue(uint32_t workerCount, int firstProcessor, int flags, const char* workerName)
    : m_WorkerCount(workerCount > kMaxWorkers ? kMaxWorkers : workerCount)
    , m_Workers(nullptr)
    , m_WakeSemaphore(static_cast<int>(m_WorkerCount))
    , m_ShutdownMode(kShutdownRunning)
    , m_ActiveConsumers(0)
    , m_Progress(0)
    , m_ProgressSleepers(0)
    , m_Flags(flags)
{
    if (g_JobPool == nullptr)
        g_JobPool = CreateAtomicStack();
    if (g_GroupPool == nullptr)
        g_GroupPool = CreateAtomicStack();

    // The stack, the queues and the default group must exist before the first worker starts, since
    // workers use them at once.
    m_JobStack = CreateAtomicStack();
    m_MainQueue = CreateAtomicQueue();
    m_MainThreadQueue = CreateAtomicQueue();
    m_DefaultGroup = CreateGroup(0, JobGroupID());
    // Two above the current tag, as for other ids. The default group has no jobs that would move
    // its tag on, so a plain tag check would call it pending; the code therefore compares against
    // m_DefaultGroup before it waits.
    m_DefaultGroupTag = LoadTag(m_DefaultGroup) + 2;

    if (m_WorkerCount == 0)
        return;
    m_Workers = static_cast<Thread*>(VELKA_MALLOC_ALIGNED(kMemThread, sizeof(Thread) * m_WorkerCount, alignof(Thread)));
    for (uint32_t i = 0; i < m_WorkerCount; ++i)
    {
        // The array is raw memory, so each thread is constructed in place and Shutdown must call
        // the destructors itself.
        Thread* worker = new (&m_Workers[i]) Thread();
        worker->SetName(workerName);
        // A processor is passed as a bit mask, or -1 for no choice. With firstProcessor 2, worker
        // 1 gets 1 << 3, which is 8; the mask with 31 wraps the shift around after bit 31.
        int processor = firstProcessor < 0 ? -1 : static_cast<int>(1u << ((static_cast<uint32_t>(firstProcessor) + i) & 31));
        worker->Run(&JobQueue::WorkLoop, this, 0, processor);
    }
}

JobQueue::~JobQueue() { Shutdown(kShutdownImmediate); }

JobInfo* JobQueue::AllocateJob()
{
    // A recycled record is already on the s_AllJobs list, so only new ones are linked below.
    if (AtomicNode* node = g_JobPool->Pop())
        return ToJob(node);
    JobInfo* job = static_cast<JobInfo*>(VELKA_MALLOC_ALIGNED(kMemThread, sizeof(JobInfo), 16));
    job->link._next = nullptr;
    job->allNext = s_AllJobs.load(std::memory_order_relaxed);
    // A failed exchange writes the current head into allNext, which leaves nothing for the loop
    // body to do.
    while (!s_AllJobs.compare_exchange_weak(job->allNext, job, std::memory_order_release, std::memory_order_relaxed))
    {
    }
    return job;
}

JobGroup* JobQueue::AllocateGroup()
{
    if (AtomicNode* node = g_GroupPool->Pop())
        return GroupOfNode(node);
    JobGroup* group = new (VELKA_MALLOC_ALIGNED(kMemThread, sizeof(JobGroup), 16)) JobGroup();
    group->state = {nullptr, 0};
    group->count.store(0, std::memory_order_relaxed);
    // The node is separate from the group because queues exchange nodes: after a dequeue the group
    // may own a different one from the one it was enqueued with.
    group->node = static_cast<AtomicNode*>(VELKA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
    group->node->_next = nullptr;
    group->node->data[0] = group;
    group->node->data[1] = group->node->data[2] = nullptr;
    group->allNext = s_AllGroups.load(std::memory_order_relaxed);
    while (!s_AllGroups.compare_exchange_weak(group->allNext, group, std::memory_order_release, std::memory_order_relaxed))
    {
    }
    return group;
}

void JobQueue::RecycleGroup(JobGroup* group) { g_GroupPool->Push(group->node); }

// Builds a pending group with blank jobs linked in order; the callers fill in the functions before
// they schedule it. The result belongs to the caller alone until then.
JobGroup* JobQueue::CreateGroup(uint32_t jobCount, JobGroupID dependency)
{
    JobGroup* group = AllocateGroup();
    // A consumer that lost a race may still read this node's words.
    __atomic_store_n(&group->node->data[0], static_cast<void*>(group), __ATOMIC_RELAXED);
    group->node->SetNext(nullptr);

    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    for (uint32_t i = 0; i < jobCount; ++i)
    {
        JobInfo* job = AllocateJob();
        job->function = nullptr;
        job->userData = nullptr;
        job->index = 0;
        job->group = group;
        if (last)
            last->link.SetNext(&job->link);
        else
            first = job;
        last = job;
    }
    if (last)
        last->link.SetNext(nullptr);

    // Kept because threads that take the list push it, or walk it, from the first job to this one.
    // It is null for an empty group.
    group->lastJob = last;
    group->count.store(jobCount, std::memory_order_relaxed);
    group->completion = nullptr;
    group->completionUserData = nullptr;
    group->dependency = dependency;
    group->priority.store(kNormalJobPriority, std::memory_order_relaxed);
    group->work = kUnknownWork;
    // The tag is carried over from the record's last use and not reset. If that use ended at 12,
    // this one is pending at 12 and its id is 14, so old ids with tag 12 still read as completed.
    StoreState(group, first, LoadTag(group));
    return group;
}

JobGroup* JobQueue::CreateJob(JobFunc function, void* userData, JobGroupID dependency)
{
    JobGroup* group = CreateGroup(1, dependency);
    group->lastJob->function = function;
    group->lastJob->userData = userData;
    return group;
}

JobGroup* JobQueue::CreateJobsForEach(JobForEachFunc function, void* userData, uint32_t count, JobCompletionFunc completion,
                                      JobGroupID dependency)
{
    JobGroup* group = CreateGroup(count, dependency);
    JobInfo* job = ToJob(LoadState(group).node);
    // Indices run from 0 to count - 1 and share their word with kForEachBit, so count must not
    // exceed 2^31.
    for (uint32_t i = 0; i < count; ++i)
    {
        job->forEachFunction = function;
        job->userData = userData;
        job->index = i | kForEachBit;
        job = ToJob(job->link.Next());
    }
    group->completion = completion;
    group->completionUserData = userData;
    return group;
}

namespace
{
void LinkBatchedJob(JobGroup* group, JobGroup* previous)
{
    if (previous)
        previous->node->SetNext(group->node);
    // The bit is set here because ScheduleGroups enqueues the whole chain without visiting each
    // group to mark it.
    group->count.fetch_or(JobQueue::kQueuedBit, std::memory_order_relaxed);
}
}

JobGroup* JobQueue::CreateJobBatch(JobFunc function, void* userData, JobGroupID dependency, JobGroup* previous)
{
    JobGroup* group = CreateJob(function, userData, dependency);
    LinkBatchedJob(group, previous);
    return group;
}

JobGroup* JobQueue::CreateForEachJobBatch(JobForEachFunc function, void* userData, uint32_t count, JobCompletionFunc completion,
                                          JobGroupID dependency, JobGroup* previous)
{
    JobGroup* group = CreateJobsForEach(function, userData, count, completion, dependency);
    LinkBatchedJob(group, previous);
    return group;
}

// Valid only while the group is still pending. Once it runs the tag is odd, and adding 2 would no
// longer give the done tag.
JobGroupID JobQueue::GetGroupID(JobGroup* group) { return {group, LoadTag(group) + 2}; }

void JobQueue::Wake(uint32_t jobCount)
{
    // One wake for all of them: a wake each would keep the scheduling thread
    // in the kernel while the first workers already start.
    const uint32_t n = jobCount < m_WorkerCount ? jobCount : m_WorkerCount;
    m_WakeSemaphore.Signal(static_cast<int>(n));
}

JobGroupID JobQueue::ScheduleGroup(JobGroup* group, int priority)
{
    atomic128::TaggedPointer state = LoadState(group);
    // A group without jobs is never queued, so its completion function does not run. It is
    // recycled only if no queue reference is marked in its count.
    if (state.node == nullptr)
    {
        if (group->count.load(std::memory_order_relaxed) == 0)
            RecycleGroup(group);
        return JobGroupID();
    }
    // The id and the job count are read before anything is published: afterwards another thread
    // may finish the group and reuse its record.
    JobGroupID id{group, state.tag + 2};
    uint32_t jobCount = group->count.load(std::memory_order_relaxed) & kCountMask;
    group->priority.store(priority, std::memory_order_relaxed);
    if (priority != kMainThreadPriority && RunInline(group, state))
        return id;

    if (priority == kMainThreadPriority)
    {
        // The queue's reference must be counted before the node is visible, or a consumer could
        // drop a reference that was not there yet. Workers do not read this queue, so none is
        // woken.
        group->count.fetch_or(kQueuedBit, std::memory_order_relaxed);
        m_MainThreadQueue->Enqueue(group->node);
    }
    else if (priority == kHighJobPriority)
    {
        JobInfo* last = group->lastJob;
        // The group is marked running before its jobs reach the stack, because RunPoppedJob
        // derives the done tag from an odd one. It never enters a queue, so kQueuedBit stays
        // clear.
        StoreState(group, nullptr, state.tag + 1);
        m_JobStack->PushAll(state.node, &last->link);
        NotifyProgress();
        Wake(jobCount);
    }
    else
    {
        // The group stays pending while it is queued, so a waiter can steal it straight from its
        // state. The consumer that later dequeues the node then finds no jobs and only drops the
        // queue's reference.
        group->count.fetch_or(kQueuedBit, std::memory_order_relaxed);
        m_MainQueue->Enqueue(group->node);
        Wake(jobCount);
    }
    return id;
}

bool JobQueue::RunInline(JobGroup* group, atomic128::TaggedPointer state)
{
    if (!RunsInline(group->work))
        return false;
    const JobGroupID dependency = group->dependency;
    // Running a job with an open dependency would block the scheduling thread inside Exec, so such
    // a group goes to the queues.
    if (dependency.group != m_DefaultGroup && !HasJobGroupCompleted(dependency))
        return false;
    // Not yet published, so only a stale thief (whose tag is older) can look.
    if (!atomic128::CompareExchange(&group->state, state, {nullptr, state.tag + 1}))
        return false;
    // In list order, as a thread that took the whole group would; the last
    // job runs the completion, publishes it and recycles the group.
    JobInfo* last = group->lastJob;
    for (JobInfo* job = ToJob(state.node);;)
    {
        // The successor is read before Exec, which returns the job record to the pool for reuse.
        JobInfo* next = job == last ? nullptr : ToJob(job->link.Next());
        Exec(job, state.tag + 2, 1);
        if (next == nullptr)
            break;
        job = next;
    }
    return true;
}

JobGroupID JobQueue::ScheduleJob(JobFunc function, void* userData, JobGroupID dependency, int priority)
{
    return ScheduleGroup(CreateJob(function, userData, dependency), priority);
}

JobGroupID JobQueue::ScheduleJobsForEach(JobForEachFunc function, void* userData, uint32_t count, JobCompletionFunc completion,
                                         JobGroupID dependency, int priority)
{
    return ScheduleGroup(CreateJobsForEach(function, userData, count, completion, dependency), priority);
}

JobGroupID JobQueue::ScheduleJobsForEach(JobForEachFunc function, void* userData, uint32_t count, uint32_t work,
                                         JobCompletionFunc completion, JobGroupID dependency, int priority)
{
    JobGroup* group = CreateJobsForEach(function, userData, count, completion, dependency);
    // Groups scheduled without a work figure keep kUnknownWork and are never run inline.
    group->work = work;
    return ScheduleGroup(group, priority);
}

void JobQueue::ScheduleGroups(JobGroup* first, JobGroup* last)
{
    // Counted before the chain is published: consumers swap the nodes.
    uint32_t sum = 0;
    for (JobGroup* group = first;; group = GroupOfNode(group->node->Next()))
    {
        // The queued bit set by batching is masked out so that only jobs are added up. The walk
        // stops at last and does not look for a null link.
        sum += group->count.load(std::memory_order_relaxed) & kCountMask;
        if (group == last)
            break;
    }
    m_MainQueue->EnqueueAll(first->node, last->node);
    Wake(sum);
}

void JobQueue::MainEnqueueAll(JobGroup* first, JobGroup* last)
{
    for (JobGroup* group = first;; group = GroupOfNode(group->node->Next()))
    {
        // The priority is set before the chain is published, since waiters read it to decide that
        // they must not steal the group.
        group->priority.store(kMainThreadPriority, std::memory_order_relaxed);
        if (group == last)
            break;
    }
    m_MainThreadQueue->EnqueueAll(first->node, last->node);
}

// Runs one job and returns true if it was the group's last. decrement is 1, or kQueuedBit | 1 when
// the caller also gives up the queue's reference. A dequeued group with 3 jobs goes from
// kQueuedBit | 3 to 2 when its first job ends.
bool JobQueue::Exec(JobInfo* job, uint64_t doneTag, uint32_t decrement)
{
    JobGroup* group = job->group;
    JobCompletionFunc completion = group->completion;
    void* completionUserData = group->completionUserData;
    // Each job resolves the dependency for itself, whichever thread it lands on, and may run other
    // jobs here while it waits.
    if (group->dependency.group != nullptr && group->dependency.group != m_DefaultGroup)
        ResolveDependency(group);

    if (job->index & kForEachBit)
        job->forEachFunction(job->userData, job->index & ~kForEachBit);
    else
        job->function(job->userData);
    g_JobPool->Push(&job->link);

    uint32_t left = group->count.fetch_sub(decrement, std::memory_order_acq_rel) - decrement;
    // From here on the group must not be touched: another thread may finish its last job and
    // recycle it.
    if ((left & kCountMask) != 0)
        return false;
    // The completion runs before the done tag is stored, so a waiter that sees the group done also
    // sees the completion's effects.
    if (completion)
        completion(completionUserData);
    StoreState(group, nullptr, doneTag);
    // If only kQueuedBit is left, the node is still with a queue or its consumer, and
    // DropQueuedReference recycles the group later.
    if (left == 0)
        RecycleGroup(group);
    NotifyProgress();
    return true;
}

void JobQueue::DropQueuedReference(JobGroup* group)
{
    // If jobs are still counted, the last of them will find the count at 0 and recycle the group.
    // Otherwise that duty falls to this thread.
    if (group->count.fetch_sub(kQueuedBit, std::memory_order_acq_rel) != kQueuedBit)
        return;
    // The last job may have counted down but not yet published completion.
    SpinWait wait;
    // Recycling while the tag is odd would let a new use start before the last job's StoreState,
    // which would then overwrite the new state.
    while (LoadTag(group) & 1)
        wait.Pause();
    RecycleGroup(group);
}

// Returns 1 if the group had one job and it has now run, -1 if the first job ran and the rest went
// to the stack, and 0 if another thread was faster. The tag is part of the exchange, so a record
// that has been reused since the caller's look cannot be taken by mistake.
int JobQueue::Steal(JobGroup* group, JobInfo* first, uint64_t tag, uint32_t decrement)
{
    atomic128::TaggedPointer expected{ToNode(first), tag};
    if (first != nullptr && atomic128::CompareExchange(&group->state, expected, {nullptr, tag + 1}))
    {
        JobInfo* last = group->lastJob;
        bool more = first != last;
        if (more)
        {
            // The rest is shared out before this thread starts on its own job, so others can work
            // on it in parallel.
            m_JobStack->PushAll(first->link.Next(), &last->link);
            NotifyProgress();
        }
        Exec(first, tag + 2, decrement);
        return more ? -1 : 1;
    }
    if (decrement & kQueuedBit)
        DropQueuedReference(group);
    return 0;
}

bool JobQueue::ExecuteJobFromQueue()
{
    // Raised before the dequeue so that a worker which finds both the queue and the stack empty
    // knows that jobs may still be on their way to the stack.
    m_ActiveConsumers.fetch_add(1, std::memory_order_seq_cst);
    AtomicNode* node = m_MainQueue->Dequeue();
    if (node == nullptr)
    {
        m_ActiveConsumers.fetch_sub(1, std::memory_order_seq_cst);
        return false;
    }
    JobGroup* group = GroupOfNode(node);
    // The group adopts the node it was dequeued with, as that is the one it may enqueue or recycle
    // next.
    group->node = node;
    atomic128::TaggedPointer state = LoadState(group);
    JobInfo* first = ToJob(state.node);
    const bool taken = first != nullptr && atomic128::CompareExchange(&group->state, state, {nullptr, state.tag + 1});
    if (taken && first != group->lastJob)
    {
        m_JobStack->PushAll(first->link.Next(), &group->lastJob->link);
        NotifyProgress();
    }
    // The rest is on the job stack: idle workers need not wait for this
    // thread's first job (which may itself wait a long time) to look again.
    m_ActiveConsumers.fetch_sub(1, std::memory_order_seq_cst);
    // The queue's reference goes either with the first job's countdown or, if a waiter had already
    // taken the jobs, on its own. Both cases return true, so true does not mean that a job ran.
    if (taken)
        Exec(first, state.tag + 2, kQueuedBit | 1);
    else
        DropQueuedReference(group);
    return true;
}

// The group cannot finish before this job counts down, so its tag is odd here and one more is the
// done tag: 11 gives 12.
bool JobQueue::RunPoppedJob(JobInfo* job) { return Exec(job, LoadTag(job->group) + 1, 1); }

// Searches the stack for a job of the awaited use. Jobs of other groups are set aside in a private
// list and put back in the same order at the end. Null means that none was found or that the use
// has finished.
JobInfo* JobQueue::Pop(JobGroup* group, uint64_t idTag)
{
    JobInfo* found = nullptr;
    AtomicNode* first = nullptr;
    AtomicNode* last = nullptr;
    uint32_t others = 0;
    while (LoadTag(group) == idTag - 1)
    {
        if (PopWindowHook hook = s_PopWindowHook.load(std::memory_order_relaxed))
            hook({group, idTag});
        AtomicNode* node = m_JobStack->Pop();
        if (node == nullptr)
            break;
        // The record alone does not name the use: if the awaited use completed
        // since the check above, the record may already run a later use, and
        // that job is not ours. Run here, it could wait (through its chain)
        // for a job this thread holds further up its stack. Tags only grow,
        // so a use still running after the pop was running during it.
        if (ToJob(node)->group == group && LoadTag(group) == idTag - 1)
        {
            found = ToJob(node);
            break;
        }
        if (last)
            last->SetNext(node);
        else
            first = node;
        last = node;
        ++others;
    }
    if (others)
    {
        m_JobStack->PushAll(first, last);
        // While the jobs were set aside, other threads may have found the stack empty and gone to
        // sleep, so both waiters and workers are told again.
        NotifyProgress();
        Wake(others);
    }
    return found;
}

void JobQueue::ResolveDependency(JobGroup* group)
{
    JobGroupID dependency = group->dependency;
    JobGroup* d = dependency.group;
    SpinWait wait;
    if (d->priority.load(std::memory_order_relaxed) == kMainThreadPriority)
    {
        // Such a group may only run on the main thread: never steal it.
        while (!HasJobGroupCompleted(dependency))
        {
            // The main thread has to run these jobs itself, or it would wait for work that no
            // other thread may do.
            if (!(Thread::CurrentThreadIsMainThread() && ExecuteOneJobOnMainThread()))
                wait.Pause();
        }
        return;
    }
    ProgressWait progress(m_Progress, m_ProgressSleepers);
    for (;;)
    {
        // The count is observed before the state is read; in the other order, progress between the
        // two would go unnoticed and the thread could sleep through it.
        progress.Observe();
        atomic128::TaggedPointer state = LoadState(d);
        if (state.tag == dependency.tag - 2)
        {
            // After -1 or 0 the group is running or already done, so the loop reads the state
            // again.
            if (Steal(d, ToJob(state.node), state.tag, 1) == 1)
                return;
            continue;
        }
        if (state.tag != dependency.tag - 1)
            return;
        if (JobInfo* job = Pop(d, dependency.tag))
        {
            // True means that this job was the last of the dependency, so nothing is left to wait
            // for.
            if (RunPoppedJob(job))
                return;
        }
        else
            progress.Pause();
    }
}

bool JobQueue::HasJobGroupCompleted(JobGroupID id)
{
    if (id.group == nullptr)
        return true;
    // Safe to ask long after completion: the record stays allocated until shutdown, and a later
    // use only raises its tag.
    return !IsPendingOrRunning(LoadTag(id.group), id.tag);
}

void JobQueue::WaitForJobGroup(JobGroupID id, bool runMainThreadJobs)
{
    JobGroup* group = id.group;
    if (group != nullptr && group != m_DefaultGroup)
    {
        SpinWait wait;
        bool mainThread = Thread::CurrentThreadIsMainThread();
        if (group->priority.load(std::memory_order_relaxed) == kMainThreadPriority && !HasJobGroupCompleted(id))
        {
            while (!HasJobGroupCompleted(id))
            {
                if (!(mainThread && ExecuteOneJobOnMainThread()))
                    wait.Pause();
            }
        }
        else
        {
            ProgressWait progress(m_Progress, m_ProgressSleepers);
            for (;;)
            {
                // Main-thread jobs queued meanwhile do not wake a sleeper.
                if (!(runMainThreadJobs && mainThread))
                    progress.Observe();
                atomic128::TaggedPointer state = LoadState(group);
                if (state.tag == id.tag - 2)
                {
                    if (Steal(group, ToJob(state.node), state.tag, 1) == 1)
                        break;
                    continue;
                }
                if (state.tag != id.tag - 1)
                    break;
                // Runs main-thread groups while waiting, since a job of the awaited group may
                // itself depend on one.
                if (runMainThreadJobs && mainThread)
                    ExecuteOneJobOnMainThread();
                if (JobInfo* job = Pop(group, id.tag))
                {
                    if (RunPoppedJob(job))
                        break;
                }
                else if (runMainThreadJobs && mainThread)
                    wait.Pause();
                else
                    progress.Pause();
            }
        }
    }
    // Without workers, stolen groups would leave their nodes in the main queue with nobody to
    // dequeue them. Each wait therefore takes one node out.
    if (m_WorkerCount == 0)
        Cleanup();
}

void JobQueue::Cleanup()
{
    AtomicNode* node = m_MainQueue->Dequeue();
    if (node == nullptr)
        return;
    JobGroup* group = GroupOfNode(node);
    group->node = node;
    atomic128::TaggedPointer state = LoadState(group);
    while (state.node != nullptr && (state.tag & 1) == 0)
    {
        atomic128::TaggedPointer taken = state;
        if (atomic128::CompareExchange(&group->state, state, {nullptr, taken.tag + 1}))
        {
            // The dequeued group may not be the one that was waited for. Its jobs are only moved
            // to the stack, where a later wait or ExecuteOneJob finds them.
            m_JobStack->PushAll(taken.node, &group->lastJob->link);
            NotifyProgress();
            break;
        }
    }
    DropQueuedReference(group);
}

void JobQueue::RunMainThreadGroup(AtomicNode* node)
{
    JobGroup* group = GroupOfNode(node);
    group->node = node;
    atomic128::TaggedPointer state = LoadState(group);
    for (;;)
    {
        // Another thread has already taken the jobs, so only the queue's reference remains to be
        // dropped.
        if (state.node == nullptr || (state.tag & 1) != 0)
        {
            DropQueuedReference(group);
            return;
        }
        atomic128::TaggedPointer taken = state;
        if (atomic128::CompareExchange(&group->state, state, {nullptr, taken.tag + 1}))
        {
            // The claimed job list and its tag come from the copy made before the exchange.
            state = taken;
            break;
        }
    }
    // Every job runs here, in list order; the last one drops the queue's reference.
    JobInfo* last = group->lastJob;
    for (JobInfo* job = ToJob(state.node);;)
    {
        JobInfo* next = job == last ? nullptr : ToJob(job->link.Next());
        // Only the last job gives up the queue's reference. With 3 jobs the count goes from
        // kQueuedBit | 3 through 2 and 1, each with the bit, to 0, and the last Exec recycles the
        // group.
        Exec(job, state.tag + 2, next ? 1 : (kQueuedBit | 1));
        if (next == nullptr)
            break;
        job = next;
    }
}

bool JobQueue::ExecuteOneJobOnMainThread()
{
    AtomicNode* node = m_MainThreadQueue->Dequeue();
    if (node == nullptr)
        return false;
    RunMainThreadGroup(node);
    return true;
}

bool JobQueue::ExecuteOneJob()
{
    // Jobs on the stack belong to groups already started, so those are finished before a new group
    // is opened.
    if (AtomicNode* node = m_JobStack->Pop())
    {
        RunPoppedJob(ToJob(node));
        return true;
    }
    return ExecuteJobFromQueue();
}

void* JobQueue::WorkLoop(void* queue)
{
    static_cast<JobQueue*>(queue)->ProcessJobs();
    return nullptr;
}

void JobQueue::ProcessJobs()
{
    SpinWait wait;
    while (m_ShutdownMode.load(std::memory_order_acquire) != kShutdownImmediate)
    {
        if (AtomicNode* node = m_JobStack->Pop())
        {
            RunPoppedJob(ToJob(node));
            continue;
        }
        if (ExecuteJobFromQueue())
            continue;
        // A consumer between its dequeue and its push may be about to add jobs.
        if (m_ActiveConsumers.load(std::memory_order_seq_cst) != 0)
        {
            wait.Pause();
            continue;
        }
        // Checked only after the stack and the queue were empty and no consumer was active, so
        // this mode ends a worker only when it finds nothing left to do. The immediate mode is
        // checked before each job instead.
        if (m_ShutdownMode.load(std::memory_order_acquire) == kShutdownWaitForAllJobs)
            break;
        m_WakeSemaphore.WaitForSignal();
    }
}

void JobQueue::NotifyProgress()
{
    // The count must change before the sleepers are read; see ProgressWait::Pause for the other
    // half. With no sleeper the system call is skipped.
    m_Progress.fetch_add(1, std::memory_order_seq_cst);
    if (m_ProgressSleepers.load(std::memory_order_seq_cst) > 0)
        syscall(SYS_futex, reinterpret_cast<int*>(&m_Progress), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void JobQueue::SetPopWindowHookForTests(PopWindowHook hook) { s_PopWindowHook.store(hook, std::memory_order_relaxed); }

uint32_t JobQueue::SetInlineWorkLimitForTests(uint32_t limit) { return s_InlineWorkLimit.exchange(limit, std::memory_order_relaxed); }

// The limit is exclusive, so a limit of 0 turns inline running off.
bool JobQueue::RunsInline(uint32_t work) { return work != kUnknownWork && work < s_InlineWorkLimit.load(std::memory_order_relaxed); }

void JobQueue::SetThreadPriority(ThreadPriority priority)
{
    for (uint32_t i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].SetPriority(priority);
}

void JobQueue::FreeAllRecords()
{
    // The lists and pools are not per queue, so no other JobQueue may be in use at this point.
    // Workers must have exited as well.
    for (JobInfo* job = s_AllJobs.exchange(nullptr); job != nullptr;)
    {
        JobInfo* next = job->allNext;
        VELKA_FREE(kMemThread, job);
        job = next;
    }
    for (JobGroup* group = s_AllGroups.exchange(nullptr); group != nullptr;)
    {
        JobGroup* next = group->allNext;
        VELKA_FREE(kMemThread, group->node);
        group->~JobGroup();
        VELKA_FREE(kMemThread, group);
        group = next;
    }
    g_JobPool->Clear();
    g_GroupPool->Clear();
}

void JobQueue::Shutdown(ShutdownMode mode)
{
    int running = kShutdownRunning;
    // Only the first call gets past this exchange. The destructor's own call does nothing after an
    // explicit Shutdown.
    if (!m_ShutdownMode.compare_exchange_strong(running, mode))
        return;
    // One signal per worker, sent after the mode is set, so that each sleeping worker wakes and
    // sees it.
    for (uint32_t i = 0; i < m_WorkerCount; ++i)
        m_WakeSemaphore.Signal();
    for (uint32_t i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].WaitForExit(true);
    for (uint32_t i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].~Thread();
    VELKA_FREE(kMemThread, m_Workers);
    m_Workers = nullptr;

    // Finishing the remaining work is promised even when no worker is left
    // to do it.
    if (mode == kShutdownWaitForAllJobs)
    {
        while (ExecuteOneJob())
        {
        }
    }
    // Main-thread groups are run in both modes, on the thread that calls Shutdown.
    while (ExecuteOneJobOnMainThread())
    {
    }

    // Records are freed after the last job has run, because Exec still hands them back to the
    // pools.
    FreeAllRecords();
    m_DefaultGroup = nullptr;
    DestroyAtomicStack(m_JobStack);
    DestroyAtomicQueue(m_MainQueue);
    DestroyAtomicQueue(m_MainThreadQueue);
    m_JobStack = nullptr;
    m_MainQueue = m_MainThreadQueue = nullptr;
}

void CreateJobQueue(int workerCount)
{
    if (g_Queue != nullptr)
        return;
    if (JobQueue::g_JobPool == nullptr)
        JobQueue::g_JobPool = CreateAtomicStack();
    if (JobQueue::g_GroupPool == nullptr)
        JobQueue::g_GroupPool = CreateAtomicStack();
    // A negative count means one derived from the physical cores; 0 is kept and gives a queue
    // without workers.
    uint32_t workers = workerCount < 0 ? CalculateJobWorkerCount(systeminfo::GetPhysicalCoreCount()) : static_cast<uint32_t>(workerCount);
    g_Queue = VELKA_NEW(JobQueue, kMemThread)(workers, -1, 3, "VelkaWorker");
}

void DestroyJobQueue()
{
    if (g_Queue == nullptr)
        return;
    g_Queue->Shutdown(JobQueue::kShutdownImmediate);
    VELKA_DELETE(g_Queue, kMemThread);
    g_Queue = nullptr;
    // The pools go last, since Shutdown still clears them. Resetting the pointers lets a later
    // CreateJobQueue start afresh.
    DestroyAtomicStack(JobQueue::g_JobPool);
    DestroyAtomicStack(JobQueue::g_GroupPool);
    JobQueue::g_JobPool = nullptr;
    JobQueue::g_GroupPool = nullptr;
}

JobQueue* GetJobQueue() { return g_Queue; }

bool ExecuteOneJobIfQueueExists() { return g_Queue != nullptr && g_Queue->ExecuteOneJob(); }
