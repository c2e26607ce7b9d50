/*
 * Orders queue entries and reflection probes, and sorts whole arrays of entries in place with the
 * help of jobs. The two entry orders share one key comparison and differ in how they break its
 * ties. The sort partitions the array on the calling thread into ranges that no longer depend on
 * each other, so each can be sorted alone and the array is then in order. Ranges that are long
 * enough go to jobs that share one record, and a last job waits for them, frees the record and
 * provides the group the caller waits on.
 */
#include "Runtime/Camera/RenderQueue/DeferredSorts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "Runtime/Camera/RenderQueue/RenderPassRecord.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// NaN compares as +infinity: every comparison below then sees a total order.
float OrderedFloat(float v) { return std::isnan(v) ? std::numeric_limits<float>::infinity() : v; }

// A null material counts as ID 0, so entries with and without a material still have a defined
// order.
int DeferredInstanceID(const Velka::Material* material) { return material != nullptr ? material->GetInstanceID() : 0; }

// -1, 0 or 1 over the keys both loops share, down to the material.
int CompareSharedKeys(const RenderQueueEntry& a, const RenderQueueEntry& b, bool useDepthSorting)
{
    if (a.layering != b.layering)
        return a.layering < b.layering ? -1 : 1;
    if (a.queue != b.queue)
        return a.queue < b.queue ? -1 : 1;
    if (useDepthSorting)
    {
        // NaN lands in the bucket of +infinity, 0x7F. Distances 2.0 and 7.0 share bucket 0x40, so
        // between them lightmap, batch and material decide before the exact distance does.
        const uint32_t ba = SortDistanceBucket(OrderedFloat(a.sortDistance));
        const uint32_t bb = SortDistanceBucket(OrderedFloat(b.sortDistance));
        if (ba != bb)
            return ba < bb ? -1 : 1;
    }
    if (a.lightmapIndices.packed != b.lightmapIndices.packed)
        return a.lightmapIndices.packed < b.lightmapIndices.packed ? -1 : 1;
    // Reversed against the keys above: batch 7 comes before batch 3.
    if (a.staticBatchIndex != b.staticBatchIndex)
        return a.staticBatchIndex > b.staticBatchIndex ? -1 : 1;
    // Equal pointers skip the ID reads. Different pointers with the same ID still count as a tie.
    if (a.material != b.material)
    {
        const int ia = DeferredInstanceID(a.material), ib = DeferredInstanceID(b.material);
        if (ia != ib)
            return ia < ib ? -1 : 1;
    }
    return 0;
}

constexpr ptrdiff_t kSortJobMinimum = 32;
// Sizes the fixed arrays below, so it must not drop under the largest value CalculateSortJobCap
// returns, which is 4.
constexpr int kMaxSortJobs = 4;

// Fixes the choice of order at compile time, so partitioning and sorting are written once for both
// queues.
template<bool PrePass>
struct EntryOrder
{
    bool useDepthSorting;
    bool operator()(const RenderQueueEntry& a, const RenderQueueEntry& b) const
    {
        return PrePass ? PrePassQueueEntryLess(a, b, useDepthSorting) : DeferredQueueEntryLess(a, b, useDepthSorting);
    }
};

// Splits [first, last) around a median-of-three value; every scan stays
// inside the range. Returns first or last when the range cannot be split.
template<class Less>
RenderQueueEntry* PartitionEntries(RenderQueueEntry* first, RenderQueueEntry* last, const Less& less)
{
    // The range must hold at least one entry. With keys 5, 9, 2 there is no swap, then 2 is less
    // than both 9 and 5, so b ends on the 5, the median.
    const RenderQueueEntry* a = first;
    const RenderQueueEntry* b = first + (last - first) / 2;
    const RenderQueueEntry* c = last - 1;
    if (less(*b, *a))
        std::swap(a, b);
    if (less(*c, *b))
        b = less(*c, *a) ? a : c;
    // Copied because the partition moves entries, and a pointer into the range would soon refer to
    // a different one.
    const RenderQueueEntry pivot = *b;
    // The pivot is not less than itself, so the high part is never empty here. When all entries
    // tie, the second pass below puts every one in the low part and returns last.
    RenderQueueEntry* middle = std::partition(first, last, [&](const RenderQueueEntry& e) { return less(e, pivot); });
    if (middle == first) // the pivot is the least: split off its equals
        middle = std::partition(first, last, [&](const RenderQueueEntry& e) { return !less(pivot, e); });
    return middle;
}

struct SortRange
{
    RenderQueueEntry* first;
    RenderQueueEntry* last;
};

struct DeferredSortJobData;
struct DeferredSortRangeJob
{
    DeferredSortJobData* owner;
    SortRange range;
};
// One record per sort: the sub-ranges' jobs and the groups the final job
// waits for before it frees the record.
struct DeferredSortJobData
{
    // Each job receives a pointer to its element, so the record must stay in place until the last
    // of them has finished.
    DeferredSortRangeJob ranges[kMaxSortJobs];
    JobGroupID groups[kMaxSortJobs];
    int count;
    bool useDepthSorting;
    bool prePass;
};

// Turns the run-time flag back into a comparator type, as a job's user data cannot carry a
// template argument.
void SortOneRange(const SortRange& range, bool useDepthSorting, bool prePass)
{
    if (prePass)
        std::sort(range.first, range.last, EntryOrder<true>{useDepthSorting});
    else
        std::sort(range.first, range.last, EntryOrder<false>{useDepthSorting});
}

void DeferredSortRangeMain(void* userData)
{
    const DeferredSortRangeJob* range = static_cast<const DeferredSortRangeJob*>(userData);
    SortOneRange(range->range, range->owner->useDepthSorting, range->owner->prePass);
}

// Waiting steals the sub-jobs no worker has started yet, so the waiter
// sorts beside the workers instead of idling.
void DeferredSortFinalMain(void* userData)
{
    DeferredSortJobData* job = static_cast<DeferredSortJobData*>(userData);
    for (int i = 0; i < job->count; ++i)
        GetJobQueue()->WaitForJobGroup(job->groups[i], false);
    // No sub-job reads the record once the loop is done. The entries belong to the caller and
    // stay.
    VELKA_DELETE(job, kMemTempJobAlloc);
}

template<bool PrePass>
JobGroupID StartEntrySort(RenderQueueEntry* entries, size_t count, bool useDepthSorting, int* jobCount)
{
    if (jobCount != nullptr)
        *jobCount = 0;
    const EntryOrder<PrePass> less{useDepthSorting};
    JobQueue* queue = GetJobQueue();
    // A count beyond int is not cast but gets the full cap. 63 entries give 0 and sort here, 64
    // give 1, and 512 or more give 4.
    const int cap = count > size_t(std::numeric_limits<int>::max()) ? kMaxSortJobs : CalculateSortJobCap(int(count));
    if (cap == 0 || queue == nullptr)
    {
        std::sort(entries, entries + count, less);
        return JobGroupID{};
    }
    // The largest range is split until the cap is reached; a split half
    // below the job minimum sorts here at once.
    SortRange ranges[kMaxSortJobs];
    int rangeCount = 1;
    ranges[0] = {entries, entries + count};
    while (rangeCount < cap)
    {
        int largest = 0;
        for (int i = 1; i < rangeCount; ++i)
            if (ranges[i].last - ranges[i].first > ranges[largest].last - ranges[largest].first)
                largest = i;
        SortRange& range = ranges[largest];
        // Fewer than 64 entries cannot yield two halves of 32, so a further split would gain no
        // job.
        if (range.last - range.first < 2 * kSortJobMinimum)
            break;
        RenderQueueEntry* middle = PartitionEntries(range.first, range.last, less);
        if (middle == range.first || middle == range.last)
            break;
        // Built before range.last changes, because it takes the old end as its own.
        const SortRange high{middle, range.last};
        range.last = middle;
        ranges[rangeCount++] = high;
    }
    DeferredSortJobData* job = VELKA_NEW(DeferredSortJobData, kMemTempJobAlloc)();
    job->useDepthSorting = useDepthSorting;
    job->prePass = PrePass;
    int jobs = 0;
    for (int i = 0; i < rangeCount; ++i)
    {
        if (ranges[i].last - ranges[i].first < kSortJobMinimum)
            SortOneRange(ranges[i], useDepthSorting, PrePass);
        else
            job->ranges[jobs++] = {job, ranges[i]};
    }
    job->count = jobs;
    if (jobCount != nullptr)
        *jobCount = jobs;
    if (jobs == 0)
    {
        VELKA_DELETE(job, kMemTempJobAlloc);
        return JobGroupID{};
    }
    // Every group is stored before the final job is scheduled, since that job reads them. Once it
    // is scheduled it may free the record at any moment, so nothing here touches the record
    // afterwards.
    for (int i = 0; i < jobs; ++i)
        job->groups[i] = queue->ScheduleJob(&DeferredSortRangeMain, &job->ranges[i], JobGroupID{});
    return queue->ScheduleJob(&DeferredSortFinalMain, job, JobGroupID{});
}
} // namespace

bool DeferredQueueEntryLess(const RenderQueueEntry& a, const RenderQueueEntry& b, bool useDepthSorting)
{
    // Entries that tie on all keys may come out in either order, as std::sort is not stable.
    if (const int c = CompareSharedKeys(a, b, useDepthSorting); c != 0)
        return c < 0;
    return OrderedFloat(a.sortDistance) > OrderedFloat(b.sortDistance);
}

bool PrePassQueueEntryLess(const RenderQueueEntry& a, const RenderQueueEntry& b, bool useDepthSorting)
{
    if (const int c = CompareSharedKeys(a, b, useDepthSorting); c != 0)
        return c < 0;
    const float da = OrderedFloat(a.sortDistance), db = OrderedFloat(b.sortDistance);
    if (da != db)
        return da > db;
    return a.distanceSortPriority > b.distanceSortPriority;
}

// Missing probes still compare by their extents: one with importance 1 and one that does not exist
// tie on the first key.
bool ReflectionProbeLess(const ReflectionProbeOrderKey& a, const ReflectionProbeOrderKey& b)
{
    const int ia = a.exists ? a.importance : 1;
    const int ib = b.exists ? b.importance : 1;
    if (ia != ib)
        return ia < ib;
    const float ea = OrderedFloat(SqrMagnitude(a.extents));
    const float eb = OrderedFloat(SqrMagnitude(b.extents));
    return ea > eb;
}

JobGroupID SortDeferredQueue(RenderQueueEntry* entries, size_t count, bool useDepthSorting, int* jobCount)
{
    return StartEntrySort<false>(entries, count, useDepthSorting, jobCount);
}

JobGroupID SortPrePassQueue(RenderQueueEntry* entries, size_t count, bool useDepthSorting, int* jobCount)
{
    return StartEntrySort<true>(entries, count, useDepthSorting, jobCount);
}
