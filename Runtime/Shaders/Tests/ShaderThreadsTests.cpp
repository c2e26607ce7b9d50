// Loading threads intern property names and keywords while the main thread
// reads texts back: every text gets one number, and no read sees a torn one.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"

namespace
{
// Starts threads that add names and keywords to the process-wide tables while the main thread
// reads known entries back. Each thread has texts of its own, which must get numbers nobody else
// has, and texts shared with the others, which must get the same number everywhere. The numbers
// are collected in one row per thread and checked after the joins, first for names and then for
// keywords. The tables are reset before and after, since the expected counts assume a fresh start.
constexpr int kThreads = 4;
// One loop of this length drives all the work of a thread, so the other counts must not exceed it.
constexpr int kNamesPerThread = 200;
constexpr int kSharedNames = 50;
// 31 built-in keywords + 4 threads x 16 of their own + 16 shared = 111.
constexpr int kOwnKeywords = 16;
constexpr int kSharedKeywords = 16;

std::string SharedName(int i) { return "_Shared" + std::to_string(i); }
std::string OwnName(int thread, int i) { return "_T" + std::to_string(thread) + "_" + std::to_string(i); }
std::string SharedKeyword(int i) { return "SHARED_" + std::to_string(i); }
std::string OwnKeyword(int thread, int i) { return "KW" + std::to_string(thread) + "_" + std::to_string(i); }
} // namespace

TEST(ShaderThreads, NamesAndKeywordsInternedFromFourThreadsTakeOneNumberEach)
{
    ShaderTest::ResetPropertyNames();
    ShaderTest::ResetShaderKeywords();
    // Interned before the threads start, so the main thread has something fixed to read meanwhile.
    const Corvex::FastPropertyName first("_First");
    const int directional = ShaderKeywordMap::GetOrCreateIndex("DIRECTIONAL");

    // Rows are sized up front and each thread writes to its own, so the results need no lock.
    std::vector<std::vector<int32_t>> shared(kThreads, std::vector<int32_t>(kSharedNames));
    std::vector<std::vector<int32_t>> own(kThreads, std::vector<int32_t>(kNamesPerThread));
    std::vector<std::vector<int>> sharedKeywords(kThreads, std::vector<int>(kSharedKeywords));
    std::vector<std::vector<int>> ownKeywords(kThreads, std::vector<int>(kOwnKeywords));
    // Starts at the full count, so the main loop can't see 0 before the threads have begun.
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kNamesPerThread; ++i)
            {
                Corvex::FastPropertyName name;
                name.Init(OwnName(t, i).c_str());
                own[t][i] = name.index;
                // Each thread walks the shared names from another start, 7 further per thread:
                // thread 1 begins at _Shared7. Slot i thus holds the number of name (i + 7t) % 50.
                if (i < kSharedNames)
                    shared[t][i] = Corvex::PropertyNameToIndex(SharedName((i + t * 7) % kSharedNames).c_str());
                if (i < kOwnKeywords)
                    ownKeywords[t][i] = ShaderKeywordMap::GetOrCreateIndex(OwnKeyword(t, i).c_str());
                if (i < kSharedKeywords)
                {
                    ShaderKeywordSet set;
                    ParseShaderKeywordString((SharedKeyword((i + t) % kSharedKeywords) + " DIRECTIONAL").c_str(), set);
                    // Stored under the keyword's own position, unlike the names above, so the
                    // check needs no shift.
                    sharedKeywords[t][(i + t) % kSharedKeywords] =
                        ShaderKeywordMap::GetOrCreateIndex(SharedKeyword((i + t) % kSharedKeywords).c_str());
                    // An ASSERT would return from the lambda before the count goes down, and the
                    // main loop would never end.
                    EXPECT_EQ(set.Count(), 2);
                }
            }
            running.fetch_sub(1);
        });

    // Meanwhile the main thread reads names back and uses keyword sets.
    int reads = 0;
    // The second condition forces one round of reads even if the threads have already finished.
    while (running.load() > 0 || reads == 0)
    {
        EXPECT_STREQ(first.GetName(), "_First");
        EXPECT_STREQ(ShaderKeywordMap::GetName(directional), "DIRECTIONAL");
        ShaderKeywordSet set;
        set.Enable(directional);
        VelkaStr text;
        ShaderKeywordSetToString(set, text);
        EXPECT_EQ(text, "DIRECTIONAL");
        ++reads;
    }
    // Joining also makes the rows written by the threads visible here.
    for (std::thread& thread : threads)
        thread.join();

    // Includes _First, because the check for gaps needs every name added since the reset.
    std::set<int32_t> numbers{first.index};
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kNamesPerThread; ++i)
        {
            EXPECT_TRUE(numbers.insert(own[t][i]).second) << OwnName(t, i) << " shares a number";
            Corvex::FastPropertyName name;
            name.index = own[t][i];
            EXPECT_STREQ(name.GetName(), OwnName(t, i).c_str());
        }
    for (int i = 0; i < kSharedNames; ++i)
    {
        const int32_t expected = Corvex::PropertyNameToIndex(SharedName(i).c_str());
        EXPECT_TRUE(numbers.insert(expected).second) << SharedName(i);
        // Undoes the shift: for i = 5 and t = 3 it is 21, so the slot is (5 - 21 + 50) % 50 = 34,
        // and (34 + 21) % 50 is 5 again. Adding kSharedNames keeps the left side of % from being
        // negative.
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(shared[t][(i - t * 7 % kSharedNames + kSharedNames) % kSharedNames], expected) << SharedName(i) << " on thread " << t;
    }
    // 1 + 800 + 50 names make 851 distinct numbers, so the largest must be 850.
    EXPECT_EQ(*numbers.rbegin(), static_cast<int32_t>(numbers.size()) - 1) << "ordinary numbers 0, 1, 2 ... without gaps";

    std::set<int> keywordIndices;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kOwnKeywords; ++i)
        {
            EXPECT_TRUE(keywordIndices.insert(ownKeywords[t][i]).second) << OwnKeyword(t, i);
            EXPECT_STREQ(ShaderKeywordMap::GetName(ownKeywords[t][i]), OwnKeyword(t, i).c_str());
        }
    for (int i = 0; i < kSharedKeywords; ++i)
    {
        const int expected = ShaderKeywordMap::GetOrCreateIndex(SharedKeyword(i).c_str());
        EXPECT_TRUE(keywordIndices.insert(expected).second) << SharedKeyword(i);
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(sharedKeywords[t][i], expected) << SharedKeyword(i) << " on thread " << t;
    }
    EXPECT_EQ(ShaderKeywordMap::Count(), 31 + kThreads * kOwnKeywords + kSharedKeywords);
    // The set holds 64 + 16 = 80 distinct indices. With 31 as the smallest and 110 as the largest,
    // they fill the range behind the built-in keywords without a gap.
    EXPECT_EQ(*keywordIndices.begin(), 31);
    EXPECT_EQ(*keywordIndices.rbegin(), ShaderKeywordMap::Count() - 1);

    ShaderTest::ResetPropertyNames();
    ShaderTest::ResetShaderKeywords();
}
