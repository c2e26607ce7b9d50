/*
 * Checks how items are divided into jobs: the number of jobs, the range each one gets, and blocks
 * that run across several lists. The job count depends on the workers of the live queue, so the
 * tests that need it set up a QueueScope first; the others pass the numbers in directly.
 */
#include "Runtime/Core/Jobs/JobRanges.h"
#include "Runtime/Core/Tests/JobTestSupport.h"

#include <vector>

TEST(JobRanges, CalculateJobCountByWorkers)
{
    struct Case
    {
        int workers;
        int items;
        int minimum;
        int expected;
    };
    // The results fit the smallest of 2 × workers + 2, the items divided by the minimum and
    // rounded up, and 16; with no workers the count is 1. For 100 workers the first would be 202,
    // so 16 applies.
    const Case cases[] = {
        {3, 1000, 10, 8},                      // 2 × 3 + 2
        {1, 5, 1, 4},                          // 2 × 1 + 2
        {1, 3, 1, 3},                          // by items
        {1, 7, 2, 4},                          // ceil(7 / 2)
        {100, 100000, 1, 16}, {0, 1000, 1, 1}, // no workers
        {3, 10, 0, 8},                         // a minimum of 0 counts as 1
    };
    for (const Case& c : cases)
    {
        jobtest::QueueScope scope(c.workers);
        EXPECT_EQ(CalculateJobCount(c.items, c.minimum), c.expected) << c.workers << " workers, " << c.items << " items, " << c.minimum;
    }
}

TEST(JobRanges, FillJobRangesCoversEveryItemOnce)
{
    struct Case
    {
        int items;
        int jobs;
        std::vector<std::pair<int, int>> ranges;
    };
    // Each job gets items / jobs rounded up and the last takes the rest: 10 over 4 gives 3, 3, 3,
    // 1. With 9 over 4 three jobs already cover everything.
    const Case cases[] = {
        {10, 4, {{0, 3}, {3, 3}, {6, 3}, {9, 1}}},
        {9, 4, {{0, 3}, {3, 3}, {6, 3}}}, // fewer jobs than asked
        {6, 4, {{0, 2}, {2, 2}, {4, 2}}},
        {3, 16, {{0, 1}, {1, 1}, {2, 1}}},
        {1, 16, {{0, 1}}},
        {1000, 3, {{0, 334}, {334, 334}, {668, 332}}},
        {10, 3, {{0, 4}, {4, 4}, {8, 2}}},
        {5, 8, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {7, 1, {{0, 7}}},
        {0, 4, {}},
        {7, 0, {}},
    };
    for (const Case& c : cases)
    {
        JobRange ranges[16] = {};
        int n = FillJobRanges(ranges, c.items, c.jobs);
        ASSERT_EQ(n, static_cast<int>(c.ranges.size())) << c.items << " items over " << c.jobs;
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ(ranges[i].start, c.ranges[i].first) << c.items << "/" << c.jobs << " job " << i;
            EXPECT_EQ(ranges[i].count, c.ranges[i].second) << c.items << "/" << c.jobs << " job " << i;
            // Holds the number of ranges filled, not the number asked for: 3 in each range for 9
            // items over 4 jobs.
            EXPECT_EQ(ranges[i].jobCount, n);
        }
    }
}

TEST(JobRanges, ConfigureJobRangesUsesTheWorkerCount)
{
    jobtest::QueueScope scope(3);
    JobRange ranges[16];
    // Three workers allow 2 × 3 + 2 = 8 jobs, and 1000 / 8 is exactly 125.
    ASSERT_EQ(ConfigureJobRanges(ranges, 1000, 10), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(ranges[i].start, i * 125);
        EXPECT_EQ(ranges[i].count, 125);
    }
}

TEST(JobRanges, SplitListIntoJobBlocksFillsBlocksAcrossLists)
{
    // Blocks hold 4 items, and the state carries a partly filled block from one list to the next.
    JobBlockState state(4);
    JobArray<JobSubRange> subRanges;
    JobArray<int> listIndices;
    const int lists[] = {3, 6, 0, 2};
    // First sub-range and number of sub-ranges per list. The empty list gets {4, 0} and adds none.
    const std::pair<int, int> expectedResults[] = {{0, 1}, {1, 3}, {4, 0}, {4, 1}};
    for (int i = 0; i < 4; ++i)
    {
        JobSubRange result{-1, -1};
        SplitListIntoJobBlocks(result, state, lists[i], subRanges, listIndices);
        EXPECT_EQ(result.start, expectedResults[i].first) << "list " << i;
        EXPECT_EQ(result.count, expectedResults[i].second) << "list " << i;
    }
    // Starts are relative to the list: its 6 items split into 1 to fill block 0, 4 for block 1 and
    // 1 for block 2.
    const std::pair<int, int> expectedSub[] = {{0, 3}, {0, 1}, {1, 4}, {5, 1}, {0, 2}};
    const int expectedList[] = {0, 1, 1, 1, 3};
    ASSERT_EQ(subRanges.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(subRanges[i].start, expectedSub[i].first) << i;
        EXPECT_EQ(subRanges[i].count, expectedSub[i].second) << i;
        EXPECT_EQ(listIndices[i], expectedList[i]) << i;
    }
    const std::pair<int, int> expectedBlocks[] = {{0, 2}, {2, 1}, {3, 2}};
    ASSERT_EQ(state.blocks.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(state.blocks[i].firstSubRange, expectedBlocks[i].first) << i;
        EXPECT_EQ(state.blocks[i].subRangeCount, expectedBlocks[i].second) << i;
    }
    // Block 2 holds 1 + 2 = 3 of its 4 items, and the empty list still counts in listIndex.
    EXPECT_EQ(state.blockIndex, 2);
    EXPECT_EQ(state.fill, 3);
    EXPECT_EQ(state.listIndex, 4);
}
