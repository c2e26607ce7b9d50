/*
 * Sorts render pass records by the queue entries they refer to, in four orders: opaque and
 * transparent, each in a general and a vertex-lit form. Each order exists twice, as a comparison
 * that walks the fields and as a byte key that lists the same fields in the same sequence. Ranges
 * under 32 records use the comparison in an insertion sort, longer ones write keys and run a radix
 * sort over them. The general sorts move to a job when the count is large enough and hand back its
 * group, while the vertex-lit sort always runs on the calling thread. A change to the fields of
 * one form has to be made in the other too, or the order would depend on the number of records.
 */
#include "Runtime/Camera/RenderQueue/RenderPassRecord.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "Runtime/Camera/RenderQueue/DeferredSorts.h"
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
    // Needs only operator<. Values where neither is less give 0 and pass the decision to the next
    // key.
    return a < b ? -1 : (b < a ? 1 : 0);
}

template<class T>
int Descending(T a, T b)
{
    return Ascending(b, a);
}

// Null counts as ID 0, matching what the sort keys store for a missing shader or material.
int InstanceIDOf(const Object* object) { return object != nullptr ? object->GetInstanceID() : 0; }

// The flag becomes 1 or 0 and the larger goes first: set against clear gives Descending(1, 0),
// which is -1.
int FirstBitFirst(uint32_t a, uint32_t b, uint32_t bit) { return Descending(int((a & bit) != 0), int((b & bit) != 0)); }

// Returns from the enclosing comparison at the first key that differs and falls through on a tie,
// so the sequence of lines in a comparison is the priority of its keys.
#define VELKA_SORT_KEY(expr)          \
    if (const int c = (expr); c != 0) \
        return c < 0;
} // namespace

// Keeps the sign and the top seven exponent bits, so one bucket spans a factor of four: 2.0 up to
// just under 8.0 give 0x40, and 8.0 gives 0x41. Negative distances have the top bit set and fall
// in buckets after all positive ones, -2.0 in 0xC0. The result fits in one byte, which the sort
// keys rely on.
uint32_t SortDistanceBucket(float sortDistance) { return std::bit_cast<uint32_t>(sortDistance) >> 24; }

// State keys such as lightmap, batch, shader and material come before the exact distance, so
// records that share state stay together. With depth sorting the coarse bucket outranks them.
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
    VELKA_SORT_KEY(Descending(ea.sortDistance, eb.sortDistance));
    VELKA_SORT_KEY(Descending(ea.distanceSortPriority, eb.distanceSortPriority));
    // Last tie-break, which leaves no two records of different entries equal and makes the result
    // independent of their starting order.
    return a.entryIndex < b.entryIndex;
}

// The exact distance ranks right after layering and queue here, ahead of all state keys, and it
// ascends where the opaque order descends.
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
    // Ordinary distances that reach this point are equal, so their buckets can differ only for 0.0
    // and -0.0, which give 0 and 0x80.
    if (useDepthSorting)
        VELKA_SORT_KEY(Ascending(SortDistanceBucket(ea.sortDistance), SortDistanceBucket(eb.sortDistance)));
    VELKA_SORT_KEY(Ascending(ea.lightmapIndices.packed, eb.lightmapIndices.packed));
    VELKA_SORT_KEY(Descending(ea.staticBatchIndex, eb.staticBatchIndex));
    VELKA_SORT_KEY(Ascending(InstanceIDOf(ea.shader), InstanceIDOf(eb.shader)));
    VELKA_SORT_KEY(Ascending(InstanceIDOf(ea.material), InstanceIDOf(eb.material)));
    VELKA_SORT_KEY(Ascending(GetPassIndex(a.passFlags), GetPassIndex(b.passFlags)));
    return a.entryIndex < b.entryIndex;
}

// Unlike the general opaque order, this one compares only the static lightmap index, takes static
// batches ascending and has no shader key.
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

// Distance leads as in the general transparent order, while the lightmap, batch and material keys
// follow the vertex-lit opaque one.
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

// Works on entries alone, without pass flags or an entry index, so two entries can tie.
bool RenderQueueEntryLess(const RenderQueueEntry& a, const RenderQueueEntry& b, bool useDepthSorting)
{
    return PrePassQueueEntryLess(a, b, useDepthSorting);
}

#undef VELKA_SORT_KEY

// Floor of log2 less 5, limited to 0 to 4: 63 gives 5 - 5 = 0, 64 gives 1, 128 gives 2, 256 gives
// 3 and 512 or more give 4. Zero tells callers to sort without a job. Counts below 2, negative
// ones included, leave before the unsigned cast.
int CalculateSortJobCap(int count)
{
    if (count < 2)
        return 0;
    const int log2 = std::bit_width(unsigned(count)) - 1;
    return std::clamp(log2 - 5, 0, 4);
}

namespace
{
constexpr ptrdiff_t kInsertionSortLimit = 32;

enum class PassOrder
{
    kOpaque,
    kTransparent,
    kVertexLitOpaque,
    kVertexLitTransparent,
};

bool PassRecordLess(PassOrder order, const RenderPassSortContext& context, bool useDepthSorting, const RenderPassRecord& a,
                    const RenderPassRecord& b)
{
    switch (order)
    {
    case PassOrder::kOpaque: return OpaquePassRecordLess(context, useDepthSorting, a, b);
    case PassOrder::kTransparent: return TransparentPassRecordLess(context, useDepthSorting, a, b);
    case PassOrder::kVertexLitOpaque: return VertexLitOpaquePassRecordLess(context, useDepthSorting, a, b);
    // Handled by the return after the switch, so every path returns a value.
    case PassOrder::kVertexLitTransparent: break;
    }
    return VertexLitTransparentPassRecordLess(context, useDepthSorting, a, b);
}

// A record's sort key: the fields its order compares, most significant
// first, each written so that the keys compared byte by byte, unsigned,
// order the records as the comparison does. The comparisons end on the
// entry index, so equal keys are equal records.
constexpr int kPassSortKeyWords = 5;
// The longest key is the transparent one with depth sorting, at 37 bytes. A new field must keep
// each order's total within these 40, because the writer appends without checking the end.
constexpr int kPassSortKeyBytes = kPassSortKeyWords * 8;

struct PassSortKey
{
    uint8_t bytes[kPassSortKeyBytes];
};

// Appends fields to a key from the most significant byte on. Each method maps its value to
// unsigned bytes whose order is the wanted one, so fields must be written in order of priority.
class PassSortKeyWriter
{
public:
    explicit PassSortKeyWriter(PassSortKey& key) : m_Key(key) {}
    // Key storage is reused between sorts, so the tail may hold old bytes. Zeroed, it is the same
    // in all keys and costs no sorting pass.
    ~PassSortKeyWriter()
    {
        for (int i = m_Size; i < kPassSortKeyBytes; ++i)
            m_Key.bytes[i] = 0;
    }
    PassSortKeyWriter(const PassSortKeyWriter&) = delete;
    PassSortKeyWriter& operator=(const PassSortKeyWriter&) = delete;

    // The cast drops the higher bits, which lets U16 and U32 pass their value on without masking
    // it.
    void U8(uint32_t v) { m_Key.bytes[m_Size++] = uint8_t(v); }
    void U16(uint32_t v)
    {
        U8(v >> 8);
        U8(v);
    }
    void U32(uint32_t v)
    {
        U16(v >> 16);
        U16(v);
    }
    // Flipping the sign bit puts negatives below positives: -1 becomes 0x7FFF, 0 becomes 0x8000
    // and 1 becomes 0x8001.
    void I16(int v) { U16((uint32_t(v) & 0xFFFFu) ^ 0x8000u); }
    void I32(int32_t v) { U32(uint32_t(v) ^ 0x80000000u); }
    // The complement reverses the order: 5 becomes 0x7FFFFFFA and 6 becomes 0x7FFFFFF9, so 6 sorts
    // first.
    void DescendingI32(int32_t v) { U32(~(uint32_t(v) ^ 0x80000000u)); }
    void DescendingU16(uint32_t v) { U16(~v & 0xFFFFu); }
    // Ascending by operator<: both zeros are one value.
    void F32(float v)
    {
        const uint32_t bits = v == 0.0f ? 0u : std::bit_cast<uint32_t>(v);
        // Positive floats already order by their bits and only need the top bit set to rise above
        // the negatives. Negative ones grow in bits as they fall in value, so all bits flip: -2.0
        // gives 0x3FFFFFFF, -1.0 gives 0x407FFFFF, 0.0 gives 0x80000000 and 1.0 gives 0xBF800000.
        U32((bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u);
    }
    void DescendingF32(float v)
    {
        const uint32_t bits = v == 0.0f ? 0u : std::bit_cast<uint32_t>(v);
        U32(~((bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u));
    }
    // The record carrying the bit first.
    void BitFirst(uint32_t flags, uint32_t bit) { U8((flags & bit) != 0 ? 0u : 1u); }

private:
    PassSortKey& m_Key;
    int m_Size = 0;
};

// Mirrors the comparison of the same order field by field. Within one sort all keys have the same
// layout, because order and useDepthSorting are fixed for the call, so equal positions always hold
// the same field.
void WritePassSortKey(PassOrder order, const RenderPassSortContext& context, bool useDepthSorting, const RenderPassRecord& r,
                      PassSortKey& key)
{
    const RenderQueueEntry& e = context.entries[r.entryIndex];
    // The key is complete only when this writer is destroyed at the end of the function, as that
    // is when the tail is filled.
    PassSortKeyWriter w(key);
    w.U32(e.layering);
    w.I16(e.queue);
    const bool vertexLit = order == PassOrder::kVertexLitOpaque || order == PassOrder::kVertexLitTransparent;
    const uint32_t firstBit = vertexLit ? uint32_t(kVertexLitPassFlagFirst) : uint32_t(kPassFlagFirst);
    // The transparent orders put distance here, before the state keys. The opaque ones add it near
    // the end, in descending form.
    if (order == PassOrder::kTransparent || order == PassOrder::kVertexLitTransparent)
    {
        w.F32(e.sortDistance);
        w.U16(e.distanceSortPriority);
        w.U16(e.materialIndex);
    }
    w.BitFirst(r.passFlags, firstBit);
    if (useDepthSorting)
        w.U8(SortDistanceBucket(e.sortDistance));
    if (vertexLit)
    {
        w.U16(e.lightmapIndices.GetStatic());
        w.I32(e.staticBatchIndex);
    }
    else
    {
        w.U32(e.lightmapIndices.packed);
        w.DescendingI32(e.staticBatchIndex);
        w.I32(InstanceIDOf(e.shader));
    }
    w.I32(InstanceIDOf(e.material));
    // One byte holds pass indices from 0 to 255 in order.
    w.U8(uint32_t(GetPassIndex(r.passFlags)));
    if (order == PassOrder::kOpaque || order == PassOrder::kVertexLitOpaque)
    {
        w.DescendingF32(e.sortDistance);
        w.DescendingU16(e.distanceSortPriority);
    }
    w.I32(r.entryIndex);
}

// Stable, as a record moves only past those it is strictly less than. The range must not be empty,
// since the scan starts at first + 1.
template<class Less>
void InsertionSort(RenderPassRecord* first, RenderPassRecord* last, const Less& less)
{
    for (RenderPassRecord* i = first + 1; i < last; ++i)
    {
        RenderPassRecord value = *i;
        RenderPassRecord* j = i;
        for (; j > first && less(value, *(j - 1)); --j)
            *j = *(j - 1);
        *j = value;
    }
}

// Working memory of one radix sort. The vectors keep their capacity and old contents, so each sort
// sizes and fills them anew.
struct PassSortScratch
{
    std::vector<PassSortKey> keys;
    std::vector<uint32_t> counts, sorted, scratch;
    std::vector<RenderPassRecord> records;
};

// Least significant byte first, one stable counting pass per byte position
// at which the keys differ; the positions every key shares cost nothing.
void RadixSortPassRecords(RenderPassRecord* first, RenderPassRecord* last, const RenderPassSortContext& context, PassOrder order,
                          bool useDepthSorting)
{
    // Indices and counts below are 32-bit, so the number of records must fit in that.
    const size_t n = size_t(last - first);
    if (n < 2)
        return;
    if (ptrdiff_t(n) < kInsertionSortLimit)
    {
        InsertionSort(first, last, [&](const RenderPassRecord& a, const RenderPassRecord& b) {
            return PassRecordLess(order, context, useDepthSorting, a, b);
        });
        return;
    }
    // Kept per thread between sorts: a frame's sort would otherwise map and
    // unmap these pages every frame.
    thread_local PassSortScratch scratchSpace;
    // Nothing from here to the last copy may wait for a job: if this thread picked up another sort
    // while waiting, that sort would overwrite these vectors.
    PassSortScratch& space = scratchSpace;
    space.keys.resize(n);
    std::vector<PassSortKey>& keys = space.keys;
    for (size_t i = 0; i < n; ++i)
        WritePassSortKey(order, context, useDepthSorting, first[i], keys[i]);

    // A position varies where the keys' OR and AND differ; only those are
    // counted, in one sweep: the counts do not depend on the order the
    // passes leave.
    uint64_t anyBits[kPassSortKeyWords] = {}, allBits[kPassSortKeyWords];
    // All ones is the neutral start for AND, as zero is for OR. Bytes 0x3F and 0x40 give OR 0x7F
    // and AND 0x00, so the position varies; 0x3F in every key gives 0x3F for both.
    std::fill(std::begin(allBits), std::end(allBits), ~uint64_t(0));
    for (const PassSortKey& key : keys)
        for (int w = 0; w < kPassSortKeyWords; ++w)
        {
            uint64_t word;
            std::memcpy(&word, key.bytes + w * 8, sizeof(word));
            anyBits[w] |= word;
            allBits[w] &= word;
        }
    int varying[kPassSortKeyBytes];
    int varyingCount = 0;
    for (int b = 0; b < kPassSortKeyBytes; ++b)
    {
        uint8_t anyByte, allByte;
        // Words were loaded from the keys by memcpy, so reading them back by address finds the
        // same key byte on a machine of either byte order.
        std::memcpy(&anyByte, reinterpret_cast<const uint8_t*>(&anyBits[b / 8]) + b % 8, 1);
        std::memcpy(&allByte, reinterpret_cast<const uint8_t*>(&allBits[b / 8]) + b % 8, 1);
        if (anyByte != allByte)
            varying[varyingCount++] = b;
    }
    std::vector<uint32_t>& counts = space.counts;
    // One table of 256 counters for each varying position, all cleared, since the vector still
    // holds the offsets of the last sort.
    counts.assign(size_t(varyingCount) * 256, 0u);
    for (const PassSortKey& key : keys)
        for (int v = 0; v < varyingCount; ++v)
            ++counts[size_t(v) * 256 + key.bytes[varying[v]]];

    std::vector<uint32_t>& sorted = space.sorted;
    std::vector<uint32_t>& scratch = space.scratch;
    sorted.resize(n);
    scratch.resize(n);
    // Only these indices move during the passes, while the larger keys and records stay where they
    // are.
    for (size_t i = 0; i < n; ++i)
        sorted[i] = uint32_t(i);
    // Positions were collected in ascending order, so walking back from the end starts with the
    // least significant byte.
    for (int position = varyingCount - 1; position >= 0; --position)
    {
        const int b = varying[position];
        uint32_t* count = &counts[size_t(position) * 256];
        uint32_t offset = 0;
        for (int v = 0; v < 256; ++v)
        {
            const uint32_t c = count[v];
            // Each count turns into the first output slot of its byte value: counts 3, 2, 1 become
            // 0, 3, 5.
            count[v] = offset;
            offset += c;
        }
        // Reading in the current order and filling each value's slots upwards keeps ties in place.
        // Without that, a pass would undo the work of the less significant ones.
        for (size_t i = 0; i < n; ++i)
        {
            const uint32_t index = sorted[i];
            scratch[count[keys[index].bytes[b]]++] = index;
        }
        // The newest order is always in sorted, whether the number of passes is odd or even.
        sorted.swap(scratch);
    }

    std::vector<RenderPassRecord>& records = space.records;
    // The records are copied first because the loop writes over the range it would otherwise read
    // from.
    records.assign(first, last);
    for (size_t i = 0; i < n; ++i)
        first[i] = records[sorted[i]];
}

// Carries the arguments to the job. The context object is held by value, so the caller's reference
// need not outlive the call, but the records are sorted where they are and must be left alone
// until the group completes.
struct RadixSortJobData
{
    RenderPassRecord* first;
    RenderPassRecord* last;
    RenderPassSortContext context;
    PassOrder order;
    bool useDepthSorting;
};

void RadixSortJobMain(void* userData)
{
    RadixSortJobData* job = static_cast<RadixSortJobData*>(userData);
    RadixSortPassRecords(job->first, job->last, job->context, job->order, job->useDepthSorting);
    // The job owns its record and frees it after the sort, as the scheduling side keeps no pointer
    // to it.
    VELKA_DELETE(job, kMemTempJobAlloc);
}

// Large ranges sort on a job, so that the caller's set-up runs beside it.
void SortOnJobOrHere(JobGroupID& outJobGroup, RenderPassRecord* first, RenderPassRecord* last, int count,
                     const RenderPassSortContext& context, PassOrder order, bool useDepthSorting)
{
    // Cleared first, so a sort that runs right here leaves an empty group and no value from an
    // earlier use.
    outJobGroup = JobGroupID{};
    JobQueue* queue = GetJobQueue();
    // The cap serves only as a yes or no: any count from 64 up goes to a single job when there is
    // a queue. The count only makes this choice, and the range sorted is first to last.
    if (CalculateSortJobCap(count) == 0 || queue == nullptr)
    {
        RadixSortPassRecords(first, last, context, order, useDepthSorting);
        return;
    }
    RadixSortJobData* job = VELKA_NEW(RadixSortJobData, kMemTempJobAlloc)(RadixSortJobData{first, last, context, order, useDepthSorting});
    outJobGroup = queue->ScheduleJob(&RadixSortJobMain, job, JobGroupID{});
}
} // namespace

void SortRenderPassRecords(JobGroupID& outJobGroup, RenderPassRecord* first, RenderPassRecord* last, int count,
                           const RenderPassSortContext& context, bool useDepthSorting)
{
    SortOnJobOrHere(outJobGroup, first, last, count, context, PassOrder::kOpaque, useDepthSorting);
}

void SortTransparentPassRecords(JobGroupID& outJobGroup, RenderPassRecord* first, RenderPassRecord* last, int count,
                                const RenderPassSortContext& context, bool useDepthSorting)
{
    SortOnJobOrHere(outJobGroup, first, last, count, context, PassOrder::kTransparent, useDepthSorting);
}

// Has no group to return, so the records are in order when the call ends, whatever their number.
void SortVertexLitPassRecords(RenderPassRecord* first, RenderPassRecord* last, const RenderPassSortContext& context, bool opaque,
                              bool useDepthSorting)
{
    RadixSortPassRecords(first, last, context, opaque ? PassOrder::kVertexLitOpaque : PassOrder::kVertexLitTransparent, useDepthSorting);
}
