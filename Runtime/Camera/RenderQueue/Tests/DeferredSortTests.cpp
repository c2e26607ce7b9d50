/*
 * Checks the deferred and pre-pass entry orders, their sort functions and the reflection probe
 * order. Small hand-built entries pin the rank and direction of the keys; seeded random lists then
 * compare a sort's result with std::sort run on a copy under the matching comparison. Both orders
 * can leave two entries tied, so results are matched by equivalence plus a permutation check on
 * the material slot index. A sort that hands work to jobs returns a group, which has to be waited
 * on before the list is read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Camera/RenderQueue/DeferredSorts.h"
#include "Runtime/Camera/RenderQueue/RenderPassRecord.h"
#include "Runtime/Core/Jobs/JobQueue.h"

namespace
{
using EntryLess = bool (*)(const RenderQueueEntry&, const RenderQueueEntry&, bool);
using EntrySort = JobGroupID (*)(RenderQueueEntry*, size_t, bool, int*);

// Few distinct values per key, so ties reach the last keys often; the
// material slot index (read by neither order) names the entry.
std::vector<RenderQueueEntry> MakeEntries(size_t count, unsigned seed, bool withNaN)
{
    // A fixed seed gives the same list on each run, so a failure can be reproduced.
    std::mt19937 random(seed);
    std::vector<RenderQueueEntry> entries(count);
    for (size_t i = 0; i < count; ++i)
    {
        RenderQueueEntry& e = entries[i];
        e.layering = random() % 4 == 0 ? 0x80008001u : kDefaultGlobalLayeringData;
        e.queue = int16_t(2000 + int(random() % 3) * 225);
        e.lightmapIndices.packed = random() % 3 == 0 ? 0xFFFFFFFFu : uint32_t(random() % 2);
        e.staticBatchIndex = int32_t(random() % 3);
        // Runs from 0 down to -29.25 in steps of 0.75; the larger value, closer to zero, is the
        // nearer entry.
        e.sortDistance = -float(random() % 40) * 0.75f;
        if (withNaN && random() % 7 == 0)
            e.sortDistance = std::numeric_limits<float>::quiet_NaN();
        e.distanceSortPriority = uint16_t(random() % 3);
        // Names stay unique up to 65536 entries, the range of the 16-bit slot; the largest list
        // here has 20000.
        e.materialIndex = uint16_t(i);
    }
    return entries;
}

// Two entries tie when neither goes before the other. Sorting needs this relation to be
// transitive, which is what a careless NaN comparison breaks.
bool Equivalent(EntryLess less, const RenderQueueEntry& a, const RenderQueueEntry& b, bool depth)
{
    return !less(a, b, depth) && !less(b, a, depth);
}

// Compares by rank and not by identity: tied entries may come out of two correct sorts in
// different places, so position i only has to hold an equivalent entry.
void ExpectSameOrder(EntryLess less, const std::vector<RenderQueueEntry>& sorted, const std::vector<RenderQueueEntry>& expected, bool depth)
{
    ASSERT_EQ(sorted.size(), expected.size());
    std::vector<int> seen(sorted.size(), 0);
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        // Guards the index into seen; a stray slot value ends the helper here instead of counting
        // past the end of the vector.
        ASSERT_LT(sorted[i].materialIndex, seen.size());
        ++seen[sorted[i].materialIndex];
        ASSERT_TRUE(Equivalent(less, sorted[i], expected[i], depth)) << "at " << i;
    }
    // A count of 1 for each index means no entry was lost or written twice. Equivalence alone
    // would miss a sort that overwrote an entry with a copy of an equal one.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), std::ptrdiff_t(seen.size())) << "not a permutation";
}

// Pairs a comparison with the sort that must agree with it, so one test body covers both orders.
struct SortCase
{
    const char* name;
    EntryLess less;
    EntrySort sort;
};
const SortCase kSorts[] = {{"deferred", &DeferredQueueEntryLess, &SortDeferredQueue},
                           {"pre-pass", &PrePassQueueEntryLess, &SortPrePassQueue}};

TEST(DeferredSort, DeferredOrderKeysComeInTheirOrder)
{
    struct Case
    {
        const char* what;
        void (*change)(RenderQueueEntry& a, RenderQueueEntry& b);
        bool depthSorting;
        bool aFirst;
    } cases[] = {
        {"layering ascending, before the queue",
         [](RenderQueueEntry& a, RenderQueueEntry& b) {
             // If the queue ranked first, b would win with its default 0 against 2400; a must win,
             // so layering is compared earlier.
             a.layering = 1;
             b.layering = 2;
             a.queue = 2400;
         },
         false, true},
        {"queue ascending",
         [](RenderQueueEntry& a, RenderQueueEntry& b) {
             a.queue = 2000;
             b.queue = 1999;
         },
         false, false},
        {"bucket decides before lightmaps with depth sorting",
         [](RenderQueueEntry& a, RenderQueueEntry& b) {
             // The buckets are 0xBF for -1 and 0xC2 for -100, and the smaller goes first, so a
             // wins despite its larger lightmap key. The next case keeps the values but turns
             // depth sorting off, and there lightmap key 0 beats 5.
             a.sortDistance = -1.0f;
             b.sortDistance = -100.0f;
             a.lightmapIndices.packed = 5;
             b.lightmapIndices.packed = 0;
         },
         true, true},
        {"lightmaps decide without depth sorting",
         [](RenderQueueEntry& a, RenderQueueEntry& b) {
             a.sortDistance = -1.0f;
             b.sortDistance = -100.0f;
             a.lightmapIndices.packed = 5;
             b.lightmapIndices.packed = 0;
         },
         false, false},
        {"static batch descending",
         [](RenderQueueEntry& a, RenderQueueEntry& b) {
             a.staticBatchIndex = 3;
             b.staticBatchIndex = 1;
         },
         false, true},
        {"nearer first for the same material",
         [](RenderQueueEntry& a, RenderQueueEntry& b) {
             a.sortDistance = -9;
             b.sortDistance = -2;
         },
         false, false},
    };
    for (const Case& c : cases)
        for (const SortCase& s : kSorts)
        {
            // Default entries tie, so the outcome comes from the fields the case changes.
            RenderQueueEntry a, b;
            c.change(a, b);
            EXPECT_EQ(s.less(a, b, c.depthSorting), c.aFirst) << s.name << ": " << c.what;
            // The swapped call must give the opposite answer; a tie returns false both ways and
            // fails one of the two checks.
            EXPECT_EQ(s.less(b, a, c.depthSorting), !c.aFirst) << s.name << ": " << c.what;
        }
}

TEST(DeferredSort, OnlyThePrePassOrderBreaksDistanceTiesByPriority)
{
    RenderQueueEntry a, b;
    a.sortDistance = b.sortDistance = -4.0f;
    a.distanceSortPriority = 1;
    b.distanceSortPriority = 3;
    // The higher priority goes first: 3 before 1 at the shared distance -4.
    EXPECT_TRUE(PrePassQueueEntryLess(b, a, false));
    EXPECT_FALSE(PrePassQueueEntryLess(a, b, false));
    EXPECT_TRUE(Equivalent(&DeferredQueueEntryLess, a, b, false));
    // A nearer entry still comes first whatever its priority.
    a.sortDistance = -1.0f;
    EXPECT_TRUE(PrePassQueueEntryLess(a, b, false));
}

// With NaN counted as equal to every distance, a NaN entry sits between two
// ordered ones as an equal of both, which no strict weak order allows.
TEST(DeferredSort, NaNDistancesOrderAsInfinityInEveryEntryOrder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const EntryLess orders[] = {&DeferredQueueEntryLess, &PrePassQueueEntryLess, &RenderQueueEntryLess};
    for (EntryLess less : orders)
        for (bool depth : {false, true})
        {
            // Nearest first means the larger distance first, so infinity leads -1 and -2, and NaN
            // has to lead them with it.
            RenderQueueEntry nearEntry, farEntry, nanEntry, infEntry;
            nearEntry.sortDistance = -1.0f;
            farEntry.sortDistance = -2.0f;
            nanEntry.sortDistance = nan;
            infEntry.sortDistance = inf;
            EXPECT_TRUE(less(nanEntry, nearEntry, depth));
            EXPECT_TRUE(less(nanEntry, farEntry, depth));
            EXPECT_FALSE(less(nearEntry, nanEntry, depth));
            // With depth sorting the bucket is compared before the distance, so this tie also
            // needs NaN to land in the bucket of infinity.
            EXPECT_TRUE(Equivalent(less, nanEntry, infEntry, depth));
            EXPECT_FALSE(less(nanEntry, nanEntry, depth));
        }
}

TEST(DeferredSort, ProbesGoByImportanceThenLargerExtentsWithNaNAsInfinity)
{
    ReflectionProbeOrderKey missing; // importance 1 whatever it holds
    missing.importance = 7;
    ReflectionProbeOrderKey low{true, 0, {1, 1, 1}};
    // Both boxes have zero volume, so a product of the extents could not tell them apart; the
    // order has to use another measure of size.
    ReflectionProbeOrderKey big{true, 1, {5, 0, 0}};
    ReflectionProbeOrderKey small{true, 1, {1, 0, 0}};
    ReflectionProbeOrderKey nanBox{true, 1, {std::numeric_limits<float>::quiet_NaN(), 0, 0}};
    ReflectionProbeOrderKey infBox{true, 1, {std::numeric_limits<float>::infinity(), 0, 0}};
    // Importance ascends: 0 goes before the missing probe's 1, which goes before the 2 further
    // down.
    EXPECT_TRUE(ReflectionProbeLess(low, missing));
    EXPECT_TRUE(ReflectionProbeLess(big, small));
    EXPECT_FALSE(ReflectionProbeLess(small, big));
    EXPECT_TRUE(ReflectionProbeLess(missing, ReflectionProbeOrderKey{true, 2, {}}));
    EXPECT_TRUE(ReflectionProbeLess(nanBox, big));
    EXPECT_FALSE(ReflectionProbeLess(big, nanBox));
    EXPECT_FALSE(ReflectionProbeLess(nanBox, infBox));
    EXPECT_FALSE(ReflectionProbeLess(infBox, nanBox));

    // A list with NaN boxes sorts into the same order as with infinite ones.
    std::vector<ReflectionProbeOrderKey> probes;
    std::mt19937 random(5);
    for (int i = 0; i < 500; ++i)
    {
        ReflectionProbeOrderKey key{random() % 5 != 0, int(random() % 3), {float(random() % 4), 0, 0}};
        if (random() % 6 == 0)
            key.extents.y = std::numeric_limits<float>::quiet_NaN();
        probes.push_back(key);
    }
    // std::sort has undefined behaviour unless the comparison is a strict weak order, so the NaN
    // rule matters here for more than the final positions.
    std::sort(probes.begin(), probes.end(), &ReflectionProbeLess);
    for (size_t i = 1; i < probes.size(); ++i)
        ASSERT_FALSE(ReflectionProbeLess(probes[i], probes[i - 1])) << i;
    for (size_t i = 1; i < probes.size(); ++i)
    {
        // A missing probe counts as importance 1 here as well, and its extents are still held to
        // the rule. Larger extents go first and NaN ranks as infinity, so NaN boxes must lead
        // their importance group.
        const bool sameImportance = (probes[i].exists ? probes[i].importance : 1) == (probes[i - 1].exists ? probes[i - 1].importance : 1);
        EXPECT_FALSE(sameImportance && std::isnan(probes[i].extents.y) && !std::isnan(probes[i - 1].extents.y))
            << "NaN box after a finite one at " << i;
    }
}

TEST(DeferredSort, CallingThreadSortsBelowSixtyFourEntries)
{
    // With a queue present, a null group below comes from the small count and not from a lack of
    // workers.
    CreateJobQueue(2);
    for (const SortCase& s : kSorts)
        for (size_t count : {size_t(0), size_t(1), size_t(31), size_t(63)})
        {
            std::vector<RenderQueueEntry> entries = MakeEntries(count, unsigned(count) + 3, true);
            std::vector<RenderQueueEntry> expected = entries;
            std::sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) { return s.less(a, b, true); });
            // Starts at -1 so that reading 0 proves the sort wrote the job count.
            int jobs = -1;
            const JobGroupID group = s.sort(entries.data(), entries.size(), true, &jobs);
            EXPECT_TRUE(group.IsNull()) << s.name << " " << count;
            EXPECT_EQ(jobs, 0);
            ExpectSameOrder(s.less, entries, expected, true);
        }
    // Reached even after a failed check, because the ASSERT lines sit in ExpectSameOrder and
    // return from that helper alone.
    DestroyJobQueue();
}

// The jobs sort disjoint ranges the calling thread partitioned; the thread
// sanitizer run checks that nothing else is shared.
class DeferredSortJobs : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override { CreateJobQueue(GetParam()); }
    void TearDown() override { DestroyJobQueue(); }
};

TEST_P(DeferredSortJobs, RandomListsMatchStdSortWithTheSameOrder)
{
    for (const SortCase& s : kSorts)
        for (size_t count : {size_t(64), size_t(10000), size_t(20000)})
            for (bool depth : {false, true})
                for (bool withNaN : {false, true})
                {
                    std::vector<RenderQueueEntry> entries = MakeEntries(count, unsigned(count) * 3u + (depth ? 1u : 0u), withNaN);
                    // Copied before the sort call, since jobs may still be moving entries after it
                    // returns.
                    std::vector<RenderQueueEntry> expected = entries;
                    std::sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) { return s.less(a, b, depth); });
                    int jobs = 0;
                    const JobGroupID group = s.sort(entries.data(), entries.size(), depth, &jobs);
                    EXPECT_GE(jobs, 1);
                    // For 64 entries the cap is 6 - 5 = 1, so exactly one job runs; for 10000 and
                    // 20000 the formula gives 8 and 9, cut to 4.
                    EXPECT_LE(jobs, CalculateSortJobCap(int(count)));
                    ASSERT_FALSE(group.IsNull());
                    // The jobs own the list until this returns; reading or destroying it earlier
                    // would race with them.
                    GetJobQueue()->WaitForJobGroup(group, false);
                    ExpectSameOrder(s.less, entries, expected, depth);
                }
}

TEST_P(DeferredSortJobs, AListOfEqualEntriesStillSorts)
{
    std::vector<RenderQueueEntry> entries(5000);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].materialIndex = uint16_t(i);
    int jobs = 0;
    // The cap for 5000 entries is 4, but a job count above 1 needs keys that differ, so that the
    // list can be partitioned.
    const JobGroupID group = SortDeferredQueue(entries.data(), entries.size(), true, &jobs);
    // Nothing splits them: the whole list is one job.
    EXPECT_EQ(jobs, 1);
    ASSERT_FALSE(group.IsNull());
    GetJobQueue()->WaitForJobGroup(group, false);
    std::vector<RenderQueueEntry> expected = entries;
    // Equal entries are correct in whatever order they land, so the part that matters here is the
    // permutation check.
    ExpectSameOrder(&DeferredQueueEntryLess, entries, expected, true);
}

INSTANTIATE_TEST_SUITE_P(Workers, DeferredSortJobs, ::testing::Values(1, 8));
} // namespace
