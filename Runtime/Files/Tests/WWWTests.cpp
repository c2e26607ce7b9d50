// The in-process download: references, progress and the remaining time by a
// clock of the test's, and bytes fed on one thread while another reads them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Files/Download/WWW.h"

namespace
{
double gWWWTestNow = 0.0;
double WWWTestClock() { return gWWWTestNow; }

TEST(WWWTest, ProgressAndRemainingTimeFollowTheBytesAndTheRate)
{
    gWWWTestNow = 100.0;
    InProcessWWW* www = InProcessWWW::Create("http://host/movie.ogv", 1000, &WWWTestClock);
    EXPECT_STREQ(www->GetUrl(), "http://host/movie.ogv");
    EXPECT_EQ(www->GetProgress(), 0.0f);
    EXPECT_FALSE(www->IsDone());
    EXPECT_GT(www->GetETA(), 1e6f); // nothing to estimate from

    const std::vector<uint8_t> bytes(1000, 7);
    www->Feed(bytes.data(), 250);
    gWWWTestNow = 102.0; // 250 bytes in 2 s: 750 more take 6 s
    EXPECT_FLOAT_EQ(www->GetProgress(), 0.25f);
    EXPECT_FLOAT_EQ(www->GetETA(), 6.0f);

    // Everything announced has come, but only Finish makes it complete.
    www->Feed(bytes.data(), 750);
    EXPECT_LT(www->GetProgress(), 1.0f);
    EXPECT_FLOAT_EQ(www->GetETA(), 0.0f);
    www->Finish();
    EXPECT_EQ(www->GetProgress(), 1.0f);
    EXPECT_TRUE(www->IsDone());
    EXPECT_EQ(www->GetETA(), 0.0f);
    www->Feed(bytes.data(), 10); // nothing after the end
    www->LockPartialData();
    EXPECT_EQ(www->GetPartialSize(), 1000u);
    www->UnlockPartialData();
    www->Release();
}

TEST(WWWTest, WithoutAnExpectedSizeTheProgressStaysZeroUntilDone)
{
    InProcessWWW* www = InProcessWWW::Create("x", 0);
    const uint8_t byte = 1;
    www->Feed(&byte, 1);
    EXPECT_EQ(www->GetProgress(), 0.0f);
    www->Finish();
    EXPECT_EQ(www->GetProgress(), 1.0f);
    www->Release();
}

TEST(WWWTest, TheLastReferenceDeletesIt)
{
    InProcessWWW* www = InProcessWWW::Create("x", 0);
    {
        WWWRef held(www);
        EXPECT_EQ(www->GetRefCount(), 2);
        WWWRef copy = held;
        EXPECT_EQ(www->GetRefCount(), 3);
    }
    EXPECT_EQ(www->GetRefCount(), 1);
    WWWRef last(www);
    www->Release(); // the creator's
    EXPECT_EQ(last->GetRefCount(), 1);
    // The sanitizers see a leak or a double delete if the count is wrong.
}

TEST(WWWTest, WWWStressBytesFedOnOneThreadAreReadInOrderOnAnother)
{
    constexpr size_t kTotal = 1 << 18;
    InProcessWWW* www = InProcessWWW::Create("x", kTotal);
    std::thread feeder([www] {
        std::vector<uint8_t> piece(1000);
        for (size_t at = 0; at < kTotal;)
        {
            const size_t n = std::min(piece.size(), kTotal - at);
            for (size_t i = 0; i < n; ++i)
                piece[i] = uint8_t((at + i) * 31);
            www->Feed(piece.data(), n);
            at += n;
        }
        www->Finish();
    });
    size_t checked = 0;
    bool ordered = true;
    while (checked < kTotal)
    {
        {
            WWWLock lock(www);
            const uint8_t* data = www->GetPartialData();
            const size_t size = www->GetPartialSize();
            EXPECT_GE(www->GetProgress(), float(checked) / float(kTotal) * 0.999f);
            for (; checked < size; ++checked)
                ordered = ordered && data[checked] == uint8_t(checked * 31);
        }
        std::this_thread::yield();
    }
    feeder.join();
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(www->IsDone());
    www->Release();
}
} // namespace
