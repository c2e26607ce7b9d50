/*
 * Sorts the render loops' pass records by comparing the queue entries they point to. Each comparer
 * walks a chain of keys and stops at the first that differs; opaque orders put grouping by state
 * ahead of exact distance, transparent ones the reverse. The sort is a quicksort that falls back
 * to insertion sort for short ranges and heap sort when its depth budget runs out. Large opaque
 * and transparent sorts hand parts to the job queue, and the caller must wait on the returned
 * group before reading the records; the vertex-lit sort stays on the calling thread.
 */
#include "Runtime/Camera/RenderPassRecord.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <utility>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Three-way comparison helpers: negative when a comes first.
template<class T>
int Ascending(T a, T b)
{
    // Compares without subtracting, so far-apart integers cannot overflow.
    return a < b ? -1 : (b < a ? 1 : 0);
}

template<class T>
int Descending(T a, T b)
{
    return Ascending(b, a);
}

// Null maps to 0, so entries without a shader or material can still be ordered.
int InstanceIDOf(const Object* object) { return object != nullptr ? object->GetInstanceID() : 0; }

// Puts the side with the bit set first: a set and b clear gives Descending(1, 0), which is -1.
int FirstBitFirst(uint32_t a, uint32_t b, uint32_t bit) { return Descending(int((a & bit) != 0), int((b & bit) != 0)); }

// Returns from the enclosing comparer when the key differs and falls through to the next key on a
// tie. The name c is scoped to its own if, so the macro can be repeated in one function.
#define VELKA_SORT_KEY(expr)          \
    if (const int c = (expr); c != 0) \
        return c < 0;
} // namespace

// Keeps the sign and the upper seven exponent bits, so a bucket spans a factor of four: 0.5 up to
// 2 gives 63, 2 up to 8 gives 64. Negative values have the sign bit set and grow with magnitude:
// -1 gives 191 and -8 gives 193. Among negatives, ascending buckets therefore agree with
// descending distance.
uint32_t SortDistanceBucket(float sortDistance) { return std::bit_cast<uint32_t>(sortDistance) >> 24; }

// Sorts coarsely by depth, then by shared state, then by exact distance. With the bucket ahead of
// the state keys, draws are grouped by lightmap, batch, shader and material only within one depth
// bucket.
bool OpaquePassRecordLess(const RenderPassSortContext& context, bool useDepthSorting, const RenderPassRecord& a, const RenderPassRecord& b)
{
    const RenderQueueEntry& ea = context.entries[a.entryIndex];
    const RenderQueueEntry& eb = context.entries[b.entryIndex];
    VELKA_SORT_KEY(Ascending(ea.layering, eb.layering));
    VELKA_SORT_KEY(Ascending(ea.queue, eb.queue));
    VELKA_SORT_KEY(FirstBitFirst(a.passFlags, b.passFlags, kPassFlagFirst));
    if (useDepthSorting)
        VELKA_SORT_KEY(Ascending(SortDistanceBucket(ea.sortDistance), SortDistanceBucket(eb.sortDistance)));
    VELKA_SORT_KEY(Ascending(ea.lightmapIndices.packed, eb.lightmapIndices.packed));
    VELKA_SORT_KEY(Descending(ea.staticBatchIndex, eb.staticBatchIndex));
    VELKA_SORT_KEY(Ascending(InstanceIDOf(ea.shader), InstanceIDOf(eb.shader)));
    VELKA_SORT_KEY(Ascending(InstanceIDOf(ea.material), InstanceIDOf(eb.material)));
    VELKA_SORT_KEY(Ascending(GetPassIndex(a.passFlags), GetPassIndex(b.passFlags)));
    // Distances -3 and -5 share a bucket, so they get this far only if their state matches too; -3
    // then goes first.
    VELKA_SORT_KEY(Descending(ea.sortDistance, eb.sortDistance));
    VELKA_SORT_KEY(Descending(ea.distanceSortPriority, eb.distanceSortPriority));
    // The entry index settles remaining ties, so the result does not depend on how the sort was
    // split into jobs.
    return a.entryIndex < b.entryIndex;
}

// Exact distance comes right after layering and queue, because blended draws depend on order: -8
// is drawn before -1. State keys only decide between entries of equal distance, priority and
// material index.
bool TransparentPassRecordLess(const RenderPassSortContext& context, bool useDepthSorting, const RenderPassRecord& a,
                               const RenderPassRecord& b)
{
    const RenderQueueEntry& ea = context.entries[a.entryIndex];
    const RenderQueueEntry& eb = context.entries[b.entryIndex];
    VELKA_SORT_KEY(Ascending(ea.layering, eb.layering));
    VELKA_SORT_KEY(Ascending(ea.queue, eb.queue));
    VELKA_SORT_KEY(Ascending(ea.sortDistance, eb.sortDistance));
    VELKA_SORT_KEY(Ascending(ea.distanceSortPriority, eb.distanceSortPriority));
    VELKA_SORT_KEY(Ascending(ea.materialIndex, eb.materialIndex));
    VELKA_SORT_KEY(FirstBitFirst(a.passFlags, b.passFlags, kPassFlagFirst));
    if (useDepthSorting)
        VELKA_SORT_KEY(Ascending(SortDistanceBucket(ea.sortDistance), SortDistanceBucket(eb.sortDistance)));
    VELKA_SORT_KEY(Ascending(ea.lightmapIndices.packed, eb.lightmapIndices.packed));
    VELKA_SORT_KEY(Descending(ea.staticBatchIndex, eb.staticBatchIndex));
    VELKA_SORT_KEY(Ascending(InstanceIDOf(ea.shader), InstanceIDOf(eb.shader)));
    VELKA_SORT_KEY(Ascending(InstanceIDOf(ea.material), InstanceIDOf(eb.material)));
    VELKA_SORT_KEY(Ascending(GetPassIndex(a.passFlags), GetPassIndex(b.passFlags)));
    return a.entryIndex < b.entryIndex;
}

// Differs from OpaquePassRecordLess in its own first-pass flag, in comparing only the static part
// of the lightmap indices, in ascending static batches and in having no shader key.
bool VertexLitOpaquePassRecordLess(const RenderPassSortContext& context, bool useDepthSorting, const RenderPassRecord& a,
                                   const RenderPassRecord& b)
{
    const RenderQueueEntry& ea = context.entries[a.entryIndex];
    const RenderQueueEntry& eb = context.entries[b.entryIndex];
    VELKA_SORT_KEY(Ascending(ea.layering, eb.layering));
    VELKA_SORT_KEY(Ascending(ea.queue, eb.queue));
    VELKA_SORT_KEY(FirstBitFirst(a.passFlags, b.passFlags, kVertexLitPassFlagFirst));
    if (useDepthSorting)
        VELKA_SORT_KEY(Ascending(SortDistanceBucket(ea.sortDistance), SortDistanceBucket(eb.sortDistance)));
    VELKA_SORT_KEY(Ascending(ea.lightmapIndices.GetStatic(), eb.lightmapIndices.GetStatic()));
    VELKA_SORT_KEY(Ascending(ea.staticBatchIndex, eb.staticBatchIndex));
    VELKA_SORT_KEY(Ascending(InstanceIDOf(ea.material), InstanceIDOf(eb.material)));
    VELKA_SORT_KEY(Ascending(GetPassIndex(a.passFlags), GetPassIndex(b.passFlags)));
    VELKA_SORT_KEY(Descending(ea.sortDistance, eb.sortDistance));
    VELKA_SORT_KEY(Descending(ea.distanceSortPriority, eb.distanceSortPriority));
    return a.entryIndex < b.entryIndex;
}

// Distance order as in TransparentPassRecordLess, followed by the vertex-lit state keys, again
// without a shader key.
bool VertexLitTransparentPassRecordLess(const RenderPassSortContext& context, bool useDepthSorting, const RenderPassRecord& a,
                                        const RenderPassRecord& b)
{
    const RenderQueueEntry& ea = context.entries[a.entryIndex];
    const RenderQueueEntry& eb = context.entries[b.entryIndex];
    VELKA_SORT_KEY(Ascending(ea.layering, eb.layering));
    VELKA_SORT_KEY(Ascending(ea.queue, eb.queue));
    VELKA_SORT_KEY(Ascending(ea.sortDistance, eb.sortDistance));
    VELKA_SORT_KEY(Ascending(ea.distanceSortPriority, eb.distanceSortPriority));
    VELKA_SORT_KEY(Ascending(ea.materialIndex, eb.materialIndex));
    VELKA_SORT_KEY(FirstBitFirst(a.passFlags, b.passFlags, kVertexLitPassFlagFirst));
    if (useDepthSorting)
        VELKA_SORT_KEY(Ascending(SortDistanceBucket(ea.sortDistance), SortDistanceBucket(eb.sortDistance)));
    VELKA_SORT_KEY(Ascending(ea.lightmapIndices.GetStatic(), eb.lightmapIndices.GetStatic()));
    VELKA_SORT_KEY(Ascending(ea.staticBatchIndex, eb.staticBatchIndex));
    VELKA_SORT_KEY(Ascending(InstanceIDOf(ea.material), InstanceIDOf(eb.material)));
    VELKA_SORT_KEY(Ascending(GetPassIndex(a.passFlags), GetPassIndex(b.passFlags)));
    return a.entryIndex < b.entryIndex;
}

// Orders whole queue entries, not passes. There is no index to break a tie, so entries equal in
// every key compare as equivalent and their relative order is up to the sort that uses this.
bool RenderQueueEntryLess(const RenderQueueEntry& a, const RenderQueueEntry& b, bool useDepthSorting)
{
    VELKA_SORT_KEY(Ascending(a.layering, b.layering));
    VELKA_SORT_KEY(Ascending(a.queue, b.queue));
    if (useDepthSorting)
        VELKA_SORT_KEY(Ascending(SortDistanceBucket(a.sortDistance), SortDistanceBucket(b.sortDistance)));
    VELKA_SORT_KEY(Ascending(a.lightmapIndices.packed, b.lightmapIndices.packed));
    VELKA_SORT_KEY(Descending(a.staticBatchIndex, b.staticBatchIndex));
    VELKA_SORT_KEY(Ascending(InstanceIDOf(a.material), InstanceIDOf(b.material)));
    VELKA_SORT_KEY(Descending(a.sortDistance, b.sortDistance));
    if (a.sortDistance == b.sortDistance)
        return a.distanceSortPriority > b.distanceSortPriority;
    return false;
}

#undef VELKA_SORT_KEY

int CalculateSortJobCap(int count)
{
    if (count < 2)
        return 0;
    // The floor of log2: 63 gives 5 and a cap of 0, 64 gives 6 and a cap of 1, 512 gives 9 and
    // reaches the top cap of 4. Fewer than 64 records are thus sorted without jobs.
    const int log2 = std::bit_width(unsigned(count)) - 1;
    return std::clamp(log2 - 5, 0, 4);
}

namespace
{
constexpr ptrdiff_t kInsertionSortLimit = 32;
constexpr ptrdiff_t kNintherLimit = 65;
// Sizes the sub-job array, so it must not be less than the upper clamp in CalculateSortJobCap.
constexpr int kMaxSortJobs = 4;

template<class Less>
const RenderPassRecord* MedianOfThree(const RenderPassRecord* a, const RenderPassRecord* b, const RenderPassRecord* c, const Less& less)
{
    // With a before b, the median is b if c follows b, else the later of a and c; the other branch
    // mirrors this.
    if (less(*a, *b))
        return less(*b, *c) ? b : (less(*a, *c) ? c : a);
    return less(*a, *c) ? a : (less(*b, *c) ? c : b);
}

// Returns a copy, because Partition moves the records a pointer would refer to.
template<class Less>
RenderPassRecord ChoosePivot(const RenderPassRecord* first, const RenderPassRecord* last, const Less& less)
{
    const ptrdiff_t n = last - first;
    const RenderPassRecord* mid = first + n / 2;
    const RenderPassRecord* back = last - 1;
    if (n > kNintherLimit)
    {
        // For 80 records the step is 10: medians of positions 0, 10, 20, of 30, 40, 50 and of 59,
        // 69, 79, then the median of those three. Sampling nine positions makes a lopsided split
        // less likely.
        const ptrdiff_t s = n / 8;
        const RenderPassRecord* m1 = MedianOfThree(first, first + s, first + 2 * s, less);
        const RenderPassRecord* m2 = MedianOfThree(mid - s, mid, mid + s, less);
        const RenderPassRecord* m3 = MedianOfThree(back - 2 * s, back - s, back, less);
        return *MedianOfThree(m1, m2, m3, less);
    }
    return *MedianOfThree(first, mid, back, less);
}

// Hoare partition around a copy of the pivot; every element of [first, cut)
// is not after the pivot and every one of [cut, last) not before it.
template<class Less>
RenderPassRecord* Partition(RenderPassRecord* first, RenderPassRecord* last, const RenderPassRecord& pivot, const Less& less)
{
    RenderPassRecord* lo = first;
    RenderPassRecord* hi = last - 1;
    for (;;)
    {
        // No bounds check is needed: the pivot's value is in the range and stops both scans at
        // first, and after a swap the swapped records do. A pivot from outside the range would
        // break this.
        while (less(*lo, pivot))
            ++lo;
        while (less(pivot, *hi))
            --hi;
        // Sorted keys 1, 2, 3 with pivot 3 leave both pointers on the last record, so the cut
        // equals last; SortRange checks for that.
        if (lo >= hi)
            return hi + 1;
        // Records equal to the pivot are swapped as well, which keeps the split balanced when
        // there are many duplicates.
        std::swap(*lo, *hi);
        ++lo;
        --hi;
    }
}

template<class Less>
void InsertionSort(RenderPassRecord* first, RenderPassRecord* last, const Less& less)
{
    // The bounds test comes before the read of j - 1, and the strict comparison leaves equivalent
    // records in their order.
    for (RenderPassRecord* i = first + 1; i < last; ++i)
    {
        RenderPassRecord value = *i;
        RenderPassRecord* j = i;
        for (; j > first && less(value, *(j - 1)); --j)
            *j = *(j - 1);
        *j = value;
    }
}

template<class Less>
struct SortJobRecord;

// The arguments of one handed-on range. It lives inside the shared record, so its address stays
// valid while the job waits to run.
template<class Less>
struct SortSubJob
{
    SortJobRecord<Less>* record;
    RenderPassRecord* first;
    RenderPassRecord* last;
    int budget;
    JobGroupID group;
};

// State shared by all jobs of one sort, allocated by ParallelSort and deleted by FinalJobMain.
template<class Less>
struct SortJobRecord
{
    explicit SortJobRecord(const Less& order) : less(order) {}

    // A copy, since the caller's comparer may be gone before the jobs run.
    Less less;
    SortSubJob<Less> subJobs[kMaxSortJobs] = {};
    // The last slot claimed, -1 for none. Failed claims count too, so it can pass jobCap.
    std::atomic<int> startedJobs{-1};
    int jobCap = 0;
};

// Declared ahead because SortRange and HandOn call each other.
template<class Less>
void SortRange(RenderPassRecord* first, RenderPassRecord* last, int budget, const Less& less, SortJobRecord<Less>* record);

template<class Less>
void SubJobMain(void* userData)
{
    SortSubJob<Less>& job = *static_cast<SortSubJob<Less>*>(userData);
    SortRange(job.first, job.last, job.budget, job.record->less, job.record);
}

template<class Less>
void HandOn(RenderPassRecord* first, RenderPassRecord* last, int budget, const Less& less, SortJobRecord<Less>* record)
{
    // Short ranges are sorted on the spot and do not use up a slot.
    if (record != nullptr && last - first >= kInsertionSortLimit)
    {
        // The atomic add gives each caller its own slot. With a cap of 2, claims yield 0, 1, 2;
        // the third fails the test and its range is sorted inline.
        const int slot = record->startedJobs.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (slot < record->jobCap)
        {
            SortSubJob<Less>& job = record->subJobs[slot];
            // All arguments are filled in before scheduling, as the job may start at once.
            job.record = record;
            job.first = first;
            job.last = last;
            job.budget = budget;
            job.group = GetJobQueue()->ScheduleJob(&SubJobMain<Less>, &job, JobGroupID{});
            return;
        }
    }
    SortRange(first, last, budget, less, record);
}

template<class Less>
void SortRange(RenderPassRecord* first, RenderPassRecord* last, int budget, const Less& less, SortJobRecord<Less>* record)
{
    while (last - first >= kInsertionSortLimit && budget > 0)
    {
        const RenderPassRecord pivot = ChoosePivot(first, last, less);
        RenderPassRecord* cut = Partition(first, last, pivot, less);
        if (cut == first || cut == last)
            break; // no progress: the heap sort below finishes the range
        // Cuts the budget to about three quarters per split: 1000 becomes 750, then 562, and 1
        // becomes 0. Repeated bad splits so end in heap sort, not in quadratic time.
        budget = budget / 2 + budget / 4;
        // The smaller part is handed on and the loop keeps the larger, so inline recursion at
        // least halves the range each time and stays shallow.
        if (cut - first < last - cut)
        {
            HandOn(first, cut, budget, less, record);
            first = cut;
        }
        else
        {
            HandOn(cut, last, budget, less, record);
            last = cut;
        }
    }
    if (last - first >= kInsertionSortLimit)
    {
        // The depth budget ran out (or a partition made no progress).
        std::make_heap(first, last, less);
        std::sort_heap(first, last, less);
    }
    else if (last - first > 1)
        InsertionSort(first, last, less);
}

// Waits for every started sub-job; a sub-job's own hand-ons take later
// slots, written before that sub-job completes, so one pass in slot order
// that rereads the counter sees them all.
template<class Less>
void FinalJobMain(void* userData)
{
    SortJobRecord<Less>* record = static_cast<SortJobRecord<Less>*>(userData);
    // The counter may exceed the cap: at 9 with a cap of 4, min(10, 4) stops the loop within the
    // array.
    for (int i = 0; i < std::min(record->startedJobs.load(std::memory_order_acquire) + 1, record->jobCap); ++i)
        GetJobQueue()->WaitForJobGroup(record->subJobs[i].group, false);
    // Only after the waits, because sub-jobs read the comparer and their arguments from the
    // record.
    VELKA_DELETE(record, kMemTempJobAlloc);
}

template<class Less>
void ParallelSort(JobGroupID& outJobGroup, RenderPassRecord* first, RenderPassRecord* last, int count, const Less& less)
{
    // An empty group stands for a sort that is already finished on return.
    outJobGroup = JobGroupID{};
    // The count sets only the job cap and depth budget; first and last bound the sort itself.
    const int cap = CalculateSortJobCap(count);
    JobQueue* queue = GetJobQueue();
    if (cap == 0 || queue == nullptr)
    {
        SortRange<Less>(first, last, count, less, nullptr);
        return;
    }
    SortJobRecord<Less>* record = VELKA_NEW(SortJobRecord<Less>, kMemTempJobAlloc)(less);
    record->jobCap = cap;
    // The calling thread sorts its own share first, so the slots it claims are filled before the
    // final job is scheduled.
    SortRange(first, last, count, record->less, record);
    outJobGroup = queue->ScheduleJob(&FinalJobMain<Less>, record, JobGroupID{});
}

// Binds the context and depth flag to the comparer, giving the two-argument form the sort and the
// standard heap functions need.
struct OpaqueOrder
{
    RenderPassSortContext context;
    bool useDepthSorting;
    bool operator()(const RenderPassRecord& a, const RenderPassRecord& b) const
    {
        return OpaquePassRecordLess(context, useDepthSorting, a, b);
    }
};

struct TransparentOrder
{
    RenderPassSortContext context;
    bool useDepthSorting;
    bool operator()(const RenderPassRecord& a, const RenderPassRecord& b) const
    {
        return TransparentPassRecordLess(context, useDepthSorting, a, b);
    }
};

// Picks the opaque or transparent vertex-lit order at each comparison, so one sort instantiation
// serves both.
struct VertexLitOrder
{
    RenderPassSortContext context;
    bool opaque;
    bool useDepthSorting;
    bool operator()(const RenderPassRecord& a, const RenderPassRecord& b) const
    {
        return opaque ? VertexLitOpaquePassRecordLess(context, useDepthSorting, a, b)
                      : VertexLitTransparentPassRecordLess(context, useDepthSorting, a, b);
    }
};
} // namespace

// The records must stay in place, unread, until outJobGroup completes, since jobs may still be
// moving them.
void SortRenderPassRecords(JobGroupID& outJobGroup, RenderPassRecord* first, RenderPassRecord* last, int count,
                           const RenderPassSortContext& context, bool useDepthSorting)
{
    ParallelSort(outJobGroup, first, last, count, OpaqueOrder{context, useDepthSorting});
}

void SortTransparentPassRecords(JobGroupID& outJobGroup, RenderPassRecord* first, RenderPassRecord* last, int count,
                                const RenderPassSortContext& context, bool useDepthSorting)
{
    ParallelSort(outJobGroup, first, last, count, TransparentOrder{context, useDepthSorting});
}

void SortVertexLitPassRecords(RenderPassRecord* first, RenderPassRecord* last, const RenderPassSortContext& context, bool opaque,
                              bool useDepthSorting)
{
    // A null record keeps HandOn from scheduling jobs, so the range is sorted when this returns.
    const VertexLitOrder less{context, opaque, useDepthSorting};
    SortRange<VertexLitOrder>(first, last, int(last - first), less, nullptr);
}
