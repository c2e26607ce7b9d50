// The in-process download: references, progress and the remaining time by a
// clock of the test's, and bytes fed on one thread while another reads them.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/Download/WWW.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Exercises the in-process download as its two sides use it: one feeds bytes and finishes or
// cancels, the other asks for state and reads the buffer under a lock. Time comes from this
// variable, which a test sets before it creates the download and moves by hand. Create hands out
// one reference, so a test ends with Release, after its locks are gone and its threads are joined.
double gWWWTestNow = 0.0;
// A plain function, since Create is given its address; that is why the time is kept in a global.
double WWWTestClock() { return gWWWTestNow; }

TEST(WWWTest, ReadableOnceDoneOrFromAFileAndNeverAfterAnError)
{
    const std::string notDone = "You are trying to load data from a www stream which has not completed the download yet.\nYou "
                                "need to yield the download or wait until isDone returns true.";
    const std::string failed =
        "You are trying to load data from a www stream which had the following error when downloading.\nWWW request was cancelled";
    const struct
    {
        const char* url;
        bool finish;
        bool cancel;
        bool readable;
        std::string message;
    } kCases[] = {
        {"http://host/a", false, false, false, notDone},
        {"http://host/a", true, false, true, ""},
        {"file:///data/a", false, false, true, ""},
        {"FILE:///data/a", false, false, true, ""},
        {"File://x", false, false, true, ""},
        {"file:/x", false, false, false, notDone},
        {"http://host/a", true, true, false, failed},
        {"file:///data/a", false, true, false, failed},
    };
    for (const auto& c : kCases)
    {
        InProcessWWW* www = InProcessWWW::Create(c.url, 0);
        const uint8_t byte = 1;
        www->Feed(&byte, 1);
        if (c.finish)
            www->Finish();
        // Runs after Finish where both are set, so that row shows that an error outweighs a
        // completed download.
        if (c.cancel)
            www->Cancel();
        // Starts after feeding and cancelling, so it holds only what CheckReadable logs.
        LogCapture log;
        EXPECT_EQ(www->CheckReadable(), c.readable) << c.url;
        EXPECT_EQ(log.Messages(LogType_Error), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
            << c.url;
        // The bytes stay there whatever the error.
        {
            // The inner scope ends the lock before Release, which drops the last reference and
            // with it the object being locked.
            WWWLock lock(www);
            EXPECT_EQ(www->PeekSize(), 1u) << c.url;
        }
        www->Release();
    }
}

TEST(WWWTest, ProgressAndRemainingTimeFollowTheBytesAndTheRate)
{
    // Must be set before Create, as the rate is measured over the time that passes from here.
    gWWWTestNow = 100.0;
    InProcessWWW* www = InProcessWWW::Create("http://host/movie.ogv", 1000, &WWWTestClock);
    EXPECT_STREQ(www->GetUrl(), "http://host/movie.ogv");
    EXPECT_EQ(www->GetProgress(), 0.0f);
    EXPECT_FALSE(www->IsDone());
    EXPECT_EQ(www->GetTimeRemaining(), std::numeric_limits<double>::infinity()); // nothing to estimate from

    const std::vector<uint8_t> bytes(1000, 7);
    www->Feed(bytes.data(), 250);
    // The rate is 250 / 2 = 125 bytes per second, and 750 / 125 = 6.
    gWWWTestNow = 102.0; // 250 bytes in 2 s: 750 more take 6 s
    EXPECT_FLOAT_EQ(www->GetProgress(), 0.25f);
    EXPECT_FLOAT_EQ(www->GetTimeRemaining(), 6.0f);

    // Everything announced has come, but only Finish makes it complete.
    www->Feed(bytes.data(), 750);
    // A reader may take 1.0 as done, so the value has to stay below it until Finish, even with
    // 1000 of 1000 bytes there.
    EXPECT_LT(www->GetProgress(), 1.0f);
    EXPECT_FLOAT_EQ(www->GetTimeRemaining(), 0.0f);
    www->Finish();
    EXPECT_EQ(www->GetProgress(), 1.0f);
    EXPECT_TRUE(www->IsDone());
    EXPECT_EQ(www->GetTimeRemaining(), 0.0f);
    www->Feed(bytes.data(), 10); // nothing after the end
    www->LockBuffer();
    // The 10 bytes fed after Finish are dropped, so the size is still 250 + 750.
    EXPECT_EQ(www->PeekSize(), 1000u);
    www->UnlockBuffer();
    www->Release();
}

TEST(WWWTest, WithoutAnExpectedSizeTheProgressStaysZeroUntilDone)
{
    InProcessWWW* www = InProcessWWW::Create("x", 0);
    const uint8_t byte = 1;
    www->Feed(&byte, 1);
    // An expected size of 0 means unknown, so there is nothing to divide by although a byte has
    // come.
    EXPECT_EQ(www->GetProgress(), 0.0f);
    www->Finish();
    EXPECT_EQ(www->GetProgress(), 1.0f);
    www->Release();
}

TEST(WWWTest, TheLastReferenceDeletesIt)
{
    InProcessWWW* www = InProcessWWW::Create("x", 0);
    {
        // The creator's reference makes 1, held 2 and the copy 3; the end of the scope gives the
        // two back.
        WWWRef held(www);
        EXPECT_EQ(www->GetRefCount(), 2);
        WWWRef copy = held;
        EXPECT_EQ(www->GetRefCount(), 3);
    }
    EXPECT_EQ(www->GetRefCount(), 1);
    // Taken before the creator's Release, which would otherwise delete the object. The destructor
    // of last then drops the final reference.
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
            // The last piece is shorter: 262,144 bytes are 262 pieces of 1000 and one of 144.
            const size_t n = std::min(piece.size(), kTotal - at);
            // The pattern repeats after 256 bytes and 1000 is no multiple of 256, so a piece that
            // is lost, doubled or swapped with its neighbour shifts it and shows.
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
            // Fetched again under each lock and not used outside it, because the buffer may move
            // as the feeder makes it grow.
            const uint8_t* data = www->PeekData();
            const size_t size = www->PeekSize();
            // The bytes checked in earlier rounds have arrived, so progress may not lie behind
            // them; the factor leaves room for float rounding.
            EXPECT_GE(www->GetProgress(), float(checked) / float(kTotal) * 0.999f);
            for (; checked < size; ++checked)
                ordered = ordered && data[checked] == uint8_t(checked * 31);
        }
        // Outside the lock, so the feeder can get in.
        std::this_thread::yield();
    }
    // The feeder uses the bare pointer without a reference, so it must end before Release. Joining
    // also makes sure Finish has run, which may come after the last byte was read.
    feeder.join();
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(www->IsDone());
    www->Release();
}
} // namespace
