/*
 * Checks the lookup between human curve names, their CRC32 ids and their indices. A name is hashed
 * with ComputeCRC32, FindHumanCurveIndex turns the hash into an index, and GetHumanCurveName leads
 * from the index back to the name. One test pins known pairs, one walks the whole index range, and
 * one looks up from several threads at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/HumanCurves.h"

namespace
{
TEST(HumanCurves, NamesFindTheirIndices)
{
    // A goal takes seven slots, three for T and four for Q, so the right hand as the fourth goal
    // starts at 14 + 3 * 7 = 35. Hashes of unknown names must give -1.
    const std::pair<const char*, int> cases[] = {{"MotionT.x", 0},
                                                 {"MotionQ.w", 6},
                                                 {"RootT.x", 7},
                                                 {"RootQ.w", 13},
                                                 {"LeftFootT.x", 14},
                                                 {"LeftFootQ.w", 20},
                                                 {"RightHandT.x", 35},
                                                 {"RightHandQ.w", 41},
                                                 {"Spine Front-Back", 42},
                                                 {"Right Hand In-Out", 93},
                                                 {"LeftHand.Thumb.1 Stretched", 94},
                                                 {"LeftHand.Thumb.Spread", 95},
                                                 {"LeftHand.Little.3 Stretched", 113},
                                                 {"RightHand.Thumb.1 Stretched", 114},
                                                 {"SpineTDOF.x", 134},
                                                 {"RightShoulderTDOF.z", 154},
                                                 {"m_LocalPosition", -1},
                                                 {"", -1}};
    for (const auto& [name, index] : cases)
    {
        EXPECT_EQ(FindHumanCurveIndex(ComputeCRC32(name)), index) << name;
        if (index >= 0)
        {
            EXPECT_STREQ(GetHumanCurveName(index), name);
        }
    }
}

TEST(HumanCurves, AllIdsDistinctAndNoNameCut)
{
    // Two names with the same hash would leave this set smaller than kHumanCurveCount.
    std::set<uint32_t> ids;
    size_t longest = 0;
    for (int i = 0; i < kHumanCurveCount; ++i)
    {
        const char* name = GetHumanCurveName(i);
        ASSERT_GT(strlen(name), 0u) << i;
        longest = std::max(longest, strlen(name));
        ids.insert(ComputeCRC32(name));
        EXPECT_EQ(FindHumanCurveIndex(ComputeCRC32(name)), i) << name;
    }
    EXPECT_EQ(ids.size(), size_t(kHumanCurveCount));
    // A name cut short would lower this length.
    EXPECT_EQ(longest, 28u);
    // The standard checksum: the common check value of "123456789".
    EXPECT_EQ(ComputeCRC32("123456789"), 0xCBF43926u);
}

TEST(HumanCurvesThreads, FirstLookupsFromSeveralThreadsAgree)
{
    std::vector<std::thread> threads;
    // Each thread writes its own element, so no lock is needed, and the initial 0 cannot pass for
    // the expected 13.
    int found[4] = {};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&found, t] { found[t] = FindHumanCurveIndex(ComputeCRC32("RootQ.w")); });
    for (std::thread& thread : threads)
        thread.join();
    for (int value : found)
        EXPECT_EQ(value, 13);
}
} // namespace
