/*
 * Checks how pass flags are packed, how the record orders rank their keys, and that the sorts
 * produce exactly the order the comparisons define. Tests on two entries change a key at a time
 * and ask the comparison in both directions; list tests sort a copy with the standard library and
 * compare it position by position. That exact match is possible because the record orders end on
 * the entry index. The records only index an entry array held by the sort context, so the array
 * has to stay in place until a sort, including its job group, has finished.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "Runtime/Camera/RenderQueue/RenderPassRecord.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
TEST(RenderPassFlags, IndexLightModeAndTheTwoEntryBits)
{
    // Expected values are written as whole words, so a field that moves or spills into its
    // neighbour shows up. For pass 1, light mode 4 and both bits: 0x1 + 0x400 + 0x01000000 +
    // 0x02000000 = 0x03000401.
    struct Case
    {
        int pass, lightMode;
        bool first, multi;
        uint32_t expected;
    } cases[] = {
        {0, 0, true, false, 0x01000000u},                                              // one qualifying pass: first only
        {1, 4, true, true, 0x03000401u},                                               // first of two FORWARDBASE passes
        {2, 5, false, true, 0x02000502u},                                              // second of two, FORWARDADD
        {255, 11, false, false, 0x00000BFFu}, {256 + 7, 1, false, false, 0x00000107u}, // the index keeps its low byte only
    };
    for (const Case& c : cases)
    {
        const uint32_t flags = MakeForwardPassFlags(c.pass, c.lightMode, c.first, c.multi);
        EXPECT_EQ(flags, c.expected) << c.pass << " " << c.lightMode;
        // The getter returns the masked index, so pass 263 reads back as 7 and callers must keep
        // pass indices within 0 .. 255.
        EXPECT_EQ(GetPassIndex(flags), c.pass & 0xFF);
        EXPECT_EQ(GetPassLightMode(flags), c.lightMode);
    }
    // The vertex-lit bits are 16 and 17: 0x10000 + 0x20000 + 3. The light mode byte stays zero.
    EXPECT_EQ(MakeVertexLitPassFlags(3, true, true), 0x00030003u);
    EXPECT_EQ(MakeVertexLitPassFlags(4, false, false), 0x00000004u);
}

TEST(RenderPassSort, JobCapFollowsTheRecordCount)
{
    // Pairs sit on both sides of each power of two where the cap steps: 127 gives 6 - 5 = 1 and
    // 128 gives 7 - 5 = 2. Counts 0 and 1 must clamp to 0, although log2(0) has no value, and
    // 10000 would give 8 but clamps to 4.
    const std::pair<int, int> cases[] = {{0, 0},   {1, 0},   {63, 0},  {64, 1},  {127, 1},  {128, 2},
                                         {255, 2}, {256, 3}, {511, 3}, {512, 4}, {10000, 4}};
    for (auto [count, cap] : cases)
        EXPECT_EQ(CalculateSortJobCap(count), cap) << count;
}

// Entry b differs from entry a in one key; each order must put the expected
// one first, whichever record is given first.
struct OrderCase
{
    const char* what;
    // May edit the entries or the records, because some keys live in the entry and others in the
    // pass flags.
    void (*change)(RenderQueueEntry& a, RenderQueueEntry& b, RenderPassRecord& ra, RenderPassRecord& rb);
    // The two orders have separate expectations since distance, priority and material index do not
    // act alike in them.
    bool opaqueAFirst;
    bool transparentAFirst;
};

// Record a has entry index 0 and b has 1, with equal flags, so an untouched pair puts a first. A
// case that expects b first therefore shows its key outranking the entry index.
void CheckOrder(const OrderCase& c, bool depthSorting)
{
    RenderQueueEntry entries[2];
    RenderPassRecord ra{nullptr, 0, MakeForwardPassFlags(0, 4, true, false)};
    RenderPassRecord rb{nullptr, 1, MakeForwardPassFlags(0, 4, true, false)};
    c.change(entries[0], entries[1], ra, rb);
    const RenderPassSortContext context{entries};
    EXPECT_EQ(OpaquePassRecordLess(context, depthSorting, ra, rb), c.opaqueAFirst) << c.what;
    // Exactly one direction may be true: the orders are total over distinct entries, so a tie here
    // would be an error.
    EXPECT_EQ(OpaquePassRecordLess(context, depthSorting, rb, ra), !c.opaqueAFirst) << c.what;
    EXPECT_EQ(TransparentPassRecordLess(context, depthSorting, ra, rb), c.transparentAFirst) << c.what;
    EXPECT_EQ(TransparentPassRecordLess(context, depthSorting, rb, ra), !c.transparentAFirst) << c.what;
}

TEST(RenderPassSort, EachKeyOrdersBothListsAsItsRankSays)
{
    // Expectations are given as opaque, then transparent. Priority 3 against 1 puts a first in the
    // opaque order and b first in the transparent one; material index 1 against 0 leaves the
    // opaque order to the entry index, so a wins there.
    const OrderCase cases[] = {
        {"layering compared unsigned", [](auto& a, auto& b, auto&, auto&) { a.layering = 0x7FFFFFFFu, b.layering = 0x80000000u; }, true,
         true},
        {"queue", [](auto& a, auto& b, auto&, auto&) { a.queue = 2000, b.queue = 1000; }, false, false},
        {"first pass before the others",
         [](auto&, auto&, auto& ra, auto& rb) {
             // Both passes use index 1 and light mode 5, so the first bit alone can put b in
             // front.
             ra.passFlags = MakeForwardPassFlags(1, 5, false, true), rb.passFlags = MakeForwardPassFlags(1, 5, true, true);
         },
         false, false},
        {"lightmap indices", [](auto& a, auto& b, auto&, auto&) { a.lightmapIndices.packed = 1, b.lightmapIndices.packed = 2; }, true,
         true},
        {"static batch descending", [](auto& a, auto& b, auto&, auto&) { a.staticBatchIndex = 5, b.staticBatchIndex = 9; }, false, false},
        {"pass index", [](auto&, auto&, auto& ra, auto&) { ra.passFlags = MakeForwardPassFlags(2, 4, true, false); }, false, false},
        // Opaque nearest first, transparent farthest first.
        {"sort distance", [](auto& a, auto& b, auto&, auto&) { a.sortDistance = -10, b.sortDistance = -2; }, false, true},
        {"distance sort priority", [](auto& a, auto& b, auto&, auto&) { a.distanceSortPriority = 3, b.distanceSortPriority = 1; }, true,
         false},
        // Only the transparent order reads the slot.
        {"material index", [](auto& a, auto& b, auto&, auto&) { a.materialIndex = 1, b.materialIndex = 0; }, true, false},
        {"equal keys: entry index", [](auto&, auto&, auto&, auto&) {}, true, true},
    };
    for (const OrderCase& c : cases)
        CheckOrder(c, false);
}

TEST(RenderPassSort, TransparentDistanceComesBeforeTheFirstPassBit)
{
    RenderQueueEntry entries[2];
    entries[0].sortDistance = -1;  // near
    entries[1].sortDistance = -50; // far
    // The near record is the first pass and the far one a later pass, so distance and the first
    // bit pull in opposite directions. Blending needs back to front, so the transparent order
    // follows distance; the opaque order follows the bit.
    const RenderPassRecord nearFirst{nullptr, 0, MakeForwardPassFlags(0, 4, true, false)};
    const RenderPassRecord farSecond{nullptr, 1, MakeForwardPassFlags(1, 5, false, true)};
    const RenderPassSortContext context{entries};
    EXPECT_TRUE(TransparentPassRecordLess(context, false, farSecond, nearFirst));
    EXPECT_TRUE(OpaquePassRecordLess(context, false, nearFirst, farSecond));
}

TEST(RenderPassSort, DepthBucketsOnlyWithOpaqueDepthSorting)
{
    // The far entry has the smaller lightmap key: without depth sorting the
    // state keys win, with it the nearer bucket does.
    RenderQueueEntry entries[2];
    entries[0].sortDistance = -100;
    entries[0].lightmapIndices.packed = 0;
    entries[1].sortDistance = -1;
    entries[1].lightmapIndices.packed = 1;
    // The flags are the same in both records, so neither loop's first bit can decide, whichever
    // position it is read from.
    const RenderPassRecord far{nullptr, 0, kPassFlagFirst};
    const RenderPassRecord nearer{nullptr, 1, kPassFlagFirst};
    const RenderPassSortContext context{entries};
    EXPECT_TRUE(OpaquePassRecordLess(context, false, far, nearer));
    EXPECT_TRUE(OpaquePassRecordLess(context, true, nearer, far));
    EXPECT_TRUE(VertexLitOpaquePassRecordLess(context, false, far, nearer));
    EXPECT_TRUE(VertexLitOpaquePassRecordLess(context, true, nearer, far));
    // The bucket is the top byte of the float's bits: -1.0f is 0xBF800000 and -100.0f is
    // 0xC2C80000. For negative distances the bits grow with the magnitude, so the smaller bucket
    // is the nearer one.
    EXPECT_EQ(SortDistanceBucket(-1.0f), 0xBFu);
    EXPECT_EQ(SortDistanceBucket(-100.0f), 0xC2u);
}

TEST(RenderPassSort, VertexLitOrdersReadTheirOwnFirstBitAndStaticBatchAscending)
{
    RenderQueueEntry entries[2];
    RenderPassRecord a{nullptr, 0, MakeVertexLitPassFlags(0, false, true)};
    RenderPassRecord b{nullptr, 1, MakeVertexLitPassFlags(0, true, true)};
    const RenderPassSortContext context{entries};
    // Record b has the higher entry index and still goes first, which only its bit 16 can bring
    // about.
    EXPECT_TRUE(VertexLitOpaquePassRecordLess(context, false, b, a));
    EXPECT_TRUE(VertexLitTransparentPassRecordLess(context, false, b, a));
    // Equal flags take the first bit out of play, so the batch index decides next: 1 before 2, the
    // reverse of the forward opaque order.
    a.passFlags = b.passFlags = kVertexLitPassFlagFirst;
    entries[0].staticBatchIndex = 2;
    entries[1].staticBatchIndex = 1;
    EXPECT_TRUE(VertexLitOpaquePassRecordLess(context, false, b, a));
    // Only the static lightmap half counts.
    entries[0].staticBatchIndex = entries[1].staticBatchIndex = 0;
    entries[0].lightmapIndices.Set(1, 7);
    entries[1].lightmapIndices.Set(1, 0);
    // The packed words are 0x00070001 and 0x00000001. The static halves are both 1, so this order
    // falls through to the entry index and a wins; the forward order compares the whole word and
    // puts b first.
    EXPECT_TRUE(VertexLitOpaquePassRecordLess(context, false, a, b));
    EXPECT_TRUE(OpaquePassRecordLess(context, false, b, a));
}

TEST(RenderPassSort, EntryOrderLeavesEqualEntriesUnordered)
{
    RenderQueueEntry a, b;
    // Unlike the record orders there is no index to fall back on, so identical entries give false
    // both ways.
    EXPECT_FALSE(RenderQueueEntryLess(a, b, true));
    EXPECT_FALSE(RenderQueueEntryLess(b, a, true));
    a.sortDistance = -1;
    b.sortDistance = -5;
    EXPECT_TRUE(RenderQueueEntryLess(a, b, false));
    b.sortDistance = a.sortDistance;
    b.distanceSortPriority = 2;
    // At equal distance the higher priority goes first, 2 before the default 0.
    EXPECT_TRUE(RenderQueueEntryLess(b, a, false));
}

// A list with many equal state keys, so the entry index decides often.
struct RecordList
{
    std::vector<RenderQueueEntry> entries;
    std::vector<RenderPassRecord> records;

    explicit RecordList(int count, unsigned seed)
    {
        std::mt19937 random(seed);
        entries.resize(size_t(count));
        for (int i = 0; i < count; ++i)
        {
            RenderQueueEntry& e = entries[size_t(i)];
            e.queue = int16_t(2000 + int(random() % 3) * 450);
            e.lightmapIndices.packed = random() % 2;
            e.staticBatchIndex = int32_t(random() % 3);
            e.sortDistance = -float(random() % 8);
            records.push_back({nullptr, i, MakeForwardPassFlags(int(random() % 2), 4, random() % 2 == 0, false)});
        }
        // Without the shuffle, tied records would already stand in entry index order, and a sort
        // that ignored the index could pass.
        std::shuffle(records.begin(), records.end(), random);
    }
};

TEST(RenderPassSort, FewerThanSixtyFourRecordsSortOnTheCallingThread)
{
    CreateJobQueue(2);
    for (int count : {0, 1, 31, 32, 63})
    {
        RecordList list(count, unsigned(count));
        std::vector<RenderPassRecord> expected = list.records;
        const RenderPassSortContext context{list.entries.data()};
        std::sort(expected.begin(), expected.end(),
                  [&](const RenderPassRecord& a, const RenderPassRecord& b) { return OpaquePassRecordLess(context, false, a, b); });
        // Starts as a non-null group so the null check proves that the sort resets its output; the
        // made-up pointer is never followed here.
        JobGroupID group{reinterpret_cast<JobGroup*>(1), 1};
        SortRenderPassRecords(group, list.records.data(), list.records.data() + count, count, context, false);
        EXPECT_TRUE(group.IsNull()) << count;
        ASSERT_EQ(list.records.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(list.records[i].entryIndex, expected[i].entryIndex) << count << " at " << i;
    }
    DestroyJobQueue();
}

// The sub-range jobs write disjoint parts of the records while the calling
// thread sorts the rest; the run under the thread sanitizer checks that.
class RenderPassSortJobs : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override { CreateJobQueue(GetParam()); }
    void TearDown() override { DestroyJobQueue(); }
};

TEST_P(RenderPassSortJobs, LargeListsMatchAFullSortInBothOrders)
{
    // These counts have job caps of 1, 2, 4 and 4: 200 gives 7 - 5 = 2, while 1000 gives 9 - 5 =
    // 4.
    for (int count : {64, 200, 1000, 10000})
        for (bool opaque : {true, false})
        {
            RecordList list(count, unsigned(count) * 7u + (opaque ? 1u : 0u));
            const RenderPassSortContext context{list.entries.data()};
            // Taken before the sort starts, as its jobs may write the records from then on.
            std::vector<RenderPassRecord> expected = list.records;
            std::sort(expected.begin(), expected.end(), [&](const RenderPassRecord& a, const RenderPassRecord& b) {
                return opaque ? OpaquePassRecordLess(context, true, a, b) : TransparentPassRecordLess(context, true, a, b);
            });
            JobGroupID group;
            if (opaque)
                SortRenderPassRecords(group, list.records.data(), list.records.data() + count, count, context, true);
            else
                SortTransparentPassRecords(group, list.records.data(), list.records.data() + count, count, context, true);
            EXPECT_FALSE(group.IsNull());
            // The records are incomplete and still being written until the group is done; list and
            // context stay in scope past this wait because the jobs may read the entries.
            GetJobQueue()->WaitForJobGroup(group, false);
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(list.records[i].entryIndex, expected[i].entryIndex)
                    << count << (opaque ? " opaque" : " transparent") << " at " << i;
        }
}

// The result must be the same however many workers share the jobs.
INSTANTIATE_TEST_SUITE_P(Workers, RenderPassSortJobs, ::testing::Values(1, 2, 8));

TEST(RenderPassSort, VertexLitSortOnTheCallingThreadMatchesAFullSort)
{
    RecordList list(300, 5);
    // Moves the first bit from 24, where RecordList puts it, to 16, where the vertex-lit orders
    // look: 0x01000401 becomes 0x00010001.
    for (RenderPassRecord& r : list.records)
        r.passFlags = MakeVertexLitPassFlags(GetPassIndex(r.passFlags), (r.passFlags & kPassFlagFirst) != 0, false);
    const RenderPassSortContext context{list.entries.data()};
    for (bool opaque : {true, false})
    {
        std::vector<RenderPassRecord> expected = list.records;
        std::sort(expected.begin(), expected.end(), [&](const RenderPassRecord& a, const RenderPassRecord& b) {
            return opaque ? VertexLitOpaquePassRecordLess(context, false, a, b) : VertexLitTransparentPassRecordLess(context, false, a, b);
        });
        // Each order sorts a fresh copy, so the second run does not start from a list the first
        // one has already arranged.
        std::vector<RenderPassRecord> sorted = list.records;
        // There is no group to wait on; the records are sorted when the call returns.
        SortVertexLitPassRecords(sorted.data(), sorted.data() + sorted.size(), context, opaque, false);
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(sorted[i].entryIndex, expected[i].entryIndex) << i;
    }
}
// Random records with few values per field, so that every field decides
// somewhere and whole records tie up to the entry index; both zeros, the
// sign of the queue and of the batch index, and equal distances in
// different buckets included.
TEST(RenderPassSort, KeyOrderEqualsTheComparisonsOnRandomRecords)
{
    constexpr int kCount = 100000;
    std::mt19937 random(20261228u);
    std::vector<RenderQueueEntry> entries(static_cast<size_t>(kCount));
    // 0.0f and -0.0f compare equal although their bits differ, while 3.0f and 3.0000002f are
    // neighbouring floats that share a bucket. A key has to keep the first pair tied on distance
    // and the second pair apart.
    const float distances[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -2.5f, 1e-30f, -1e30f, 3.0f, 3.0000002f};
    for (RenderQueueEntry& e : entries)
    {
        // The values lie on both sides of 0x80000000, so a signed comparison would put 0x80008000
        // in front of 0x7FFF8001.
        e.layering = random() % 4 == 0 ? 0x7FFF8001u : kDefaultGlobalLayeringData + random() % 2;
        // Gives -1000, 1000 and 3000. As raw 16-bit patterns -1000 is 0xFC18 and 1000 is 0x03E8,
        // so a key must adjust the sign to keep the negative queue first.
        e.queue = int16_t(int(random() % 3) * 2000 - 1000);
        e.materialIndex = uint16_t(random() % 3);
        e.lightmapIndices.Set(uint16_t(random() % 2 == 0 ? 0xFFFFu : random() % 2), uint16_t(random() % 2));
        e.staticBatchIndex = int32_t(random() % 3) - 1;
        e.sortDistance = distances[random() % std::size(distances)];
        e.distanceSortPriority = uint16_t(random() % 3 == 0 ? 0xFFFFu : random() % 2);
    }
    std::vector<RenderPassRecord> records;
    records.reserve(size_t(kCount));
    for (int i = 0; i < kCount; ++i)
    {
        // Entries repeat, as an entry's passes each make a record.
        const int entry = int(random() % uint32_t(kCount));
        const int pass = int(random() % 3);
        const bool first = random() % 2 == 0;
        // Both flag layouts are mixed in one list, so an order also meets records whose bits were
        // set for the other loop.
        records.push_back(
            {nullptr, entry, random() % 2 == 0 ? MakeForwardPassFlags(pass, 4, first, true) : MakeVertexLitPassFlags(pass, first, true)});
    }
    const RenderPassSortContext context{entries.data()};
    for (bool depthSorting : {false, true})
        for (int order = 0; order < 4; ++order)
        {
            const auto less = [&](const RenderPassRecord& a, const RenderPassRecord& b) {
                switch (order)
                {
                case 0: return OpaquePassRecordLess(context, depthSorting, a, b);
                case 1: return TransparentPassRecordLess(context, depthSorting, a, b);
                case 2: return VertexLitOpaquePassRecordLess(context, depthSorting, a, b);
                default: return VertexLitTransparentPassRecordLess(context, depthSorting, a, b);
                }
            };
            std::vector<RenderPassRecord> expected = records;
            // Entries repeat, so two records can tie right through the entry index. A stable sort
            // leaves such ties in input order, which fixes one reference result.
            std::stable_sort(expected.begin(), expected.end(), less);
            std::vector<RenderPassRecord> sorted = records;
            JobGroupID group;
            // Orders 0 and 1 use the sorts that may start jobs; 2 and 3 use the vertex-lit sort,
            // which takes no group and leaves it null.
            if (order == 0)
                SortRenderPassRecords(group, sorted.data(), sorted.data() + kCount, kCount, context, depthSorting);
            else if (order == 1)
                SortTransparentPassRecords(group, sorted.data(), sorted.data() + kCount, kCount, context, depthSorting);
            else
                SortVertexLitPassRecords(sorted.data(), sorted.data() + kCount, context, order == 2, depthSorting);
            // No job queue is created in this test, so even 100000 records are sorted on the
            // calling thread and can be read without a wait.
            ASSERT_TRUE(group.IsNull());
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_TRUE(sorted[i].entryIndex == expected[i].entryIndex && sorted[i].passFlags == expected[i].passFlags)
                    << "order " << order << (depthSorting ? " depth-sorted" : "") << " at " << i;
        }
}
} // namespace
