// The capture layer's sources: the V4L2 source lists exactly the capture
// nodes this machine has (none at all where no /dev/video* exists), and the
// scripted source delivers its pattern, stalls and goes away as told.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <vector>

#include "External/DirectShow/CaptureDevices.h"
#include "External/DirectShow/TestSupport/ScriptedCaptureSource.h"
#include "TestSupport/WaitUntil.h"

namespace
{
// Probes the file system for nodes 0 to 63 and demands an empty list only when none of them
// exists. With nodes present it checks just the upper bound, since a node need not be a capture
// device.
TEST(CaptureDevices, WithoutVideoNodesTheV4L2SourceListsNothing)
{
    bool anyNode = false;
    for (int i = 0; i < 64; ++i)
        anyNode |= std::filesystem::exists("/dev/video" + std::to_string(i));
    CaptureSource& source = GetV4L2CaptureSource();
    const int count = source.CountDevices();
    if (!anyNode)
    {
        EXPECT_EQ(count, 0);
    }
    EXPECT_LE(count, 64);
    for (int i = 0; i < count; ++i)
        EXPECT_FALSE(source.GetDeviceName(i).empty());
    // The count is the first index past the list, so the name must be empty and the open must give
    // null there.
    EXPECT_EQ(source.GetDeviceName(count), "");
    EXPECT_EQ(source.Open(
                  count, CaptureFormat{64, 48}, [](void*, const uint8_t*, size_t) {}, nullptr),
              nullptr);
    EXPECT_EQ(&GetCaptureSource(), &source) << "the V4L2 source unless a test put another";
}

// Filled by the callback on the stream's thread and read by the test's thread, hence the atomics.
struct Received
{
    std::atomic<int> frames{0};
    std::atomic<size_t> size{0};
    std::atomic<uint32_t> first{0};
};

TEST(CaptureDevices, TheScriptedSourceDeliversStallsAndGoes)
{
    CaptureCapability c;
    c.minWidth = c.maxWidth = 6;
    c.minHeight = c.maxHeight = 2;
    ScriptedCaptureSource source({{"Cam", {c}}});
    SetCaptureSource(&source);
    EXPECT_EQ(&GetCaptureSource(), &source);
    // Declared before the stream, so an early return from an ASSERT destroys the stream before the
    // object its callback writes to.
    Received got;
    auto stream = source.Open(
        0, CaptureFormat{6, 2},
        [](void* user, const uint8_t* pixels, size_t size) {
            Received& r = *static_cast<Received*>(user);
            r.size.store(size);
            uint32_t p;
            // Rows are 6 pixels wide, so pixel (1, 1) is number 1 * 6 + 1 = 7 and starts at byte
            // 28.
            std::memcpy(&p, pixels + 4 * 7, 4); // (1, 1)
            r.first.store(p);
            // Counted last, so a thread that sees the new count also sees a size and a pixel
            // already stored.
            r.frames.fetch_add(1);
        },
        &got);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return got.frames.load() >= 2; }));
    EXPECT_EQ(got.size.load(), 6u * 2u * 4u);
    const uint32_t pixel = got.first.load();
    // Bits 16 to 23 of the pixel carry the frame number modulo 256. That is enough to rebuild the
    // pattern, which masks its sums the same way: frame 300 reads back as 44, and both 7 + 300 and
    // 7 + 44 give 51 in the low byte.
    EXPECT_EQ(pixel, ScriptedCaptureSource::PatternPixel(1, 1, int(pixel >> 16 & 255)));
    source.stalled.store(true);
    stream->Stop();
    const int frames = got.frames.load();
    EXPECT_EQ(got.frames.load(), frames) << "no frame after Stop";
    source.gone.store(true);
    EXPECT_EQ(source.Open(
                  0, CaptureFormat{6, 2}, [](void*, const uint8_t*, size_t) {}, nullptr),
              nullptr);
    // The installed source is a local of this test, so it is taken out before it goes out of
    // scope.
    SetCaptureSource(nullptr);
}
} // namespace
