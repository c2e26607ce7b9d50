/*
 * Exercises an occlusion layer that never has any baked data: header bytes are classified, loading
 * yields null with one log line, and queries and visibility tests give their fixed answers. Header
 * builds the byte images for the classification and loading tests. The notice is tracked once per
 * process, so the loading test resets that state before it captures the log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "External/Umbra/UmbraRuntime.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Writes both numbers lowest byte first by shifting, whatever the byte order of the host: version
// 2 becomes 2, 0, 0, 0 at offset 4. The bytes after the first eight keep the filler value.
std::vector<uint8_t> Header(uint32_t magic, uint32_t version, size_t extra)
{
    std::vector<uint8_t> bytes(8 + extra, 0xab);
    for (int i = 0; i < 4; ++i)
    {
        bytes[size_t(i)] = uint8_t(magic >> (8 * i));
        bytes[size_t(4 + i)] = uint8_t(version >> (8 * i));
    }
    return bytes;
}

// Has to match the text in LoadTome character for character, since the test compares whole
// messages.
const char kNotice[] =
    "This player has no occlusion culling runtime: baked occlusion data is ignored and scenes render without occlusion culling.";
} // namespace

TEST(UmbraRuntime, ClassifiesTomeHeadersFromTheirFirstEightBytes)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        Umbra::TomeFormat expected;
    };
    std::vector<uint8_t> shortMagic = Header(Umbra::kTomeMagic, 2, 0);
    // The magic is intact but the header is one byte short of 8, so the size check alone must
    // reject it.
    shortMagic.resize(7);
    // The versions sit on both sides of the current one: 0 and 1 are deprecated, 2 is current, and
    // so is the largest 32-bit value, as there is no upper limit.
    const Case cases[] = {
        {Header(Umbra::kTomeMagic, 0, 0), Umbra::kTomeFormatDeprecated},
        {Header(Umbra::kTomeMagic, 1, 100), Umbra::kTomeFormatDeprecated},
        {Header(Umbra::kTomeMagic, 2, 0), Umbra::kTomeFormatCurrent},
        {Header(Umbra::kTomeMagic, 0xffffffffu, 3), Umbra::kTomeFormatCurrent},
        {Header(0x12345678u, 1, 0), Umbra::kTomeFormatUnknown},
        {shortMagic, Umbra::kTomeFormatUnknown},
        {{}, Umbra::kTomeFormatUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Umbra::ClassifyTomeData(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size()), c.expected) << c.bytes.size();
}

TEST(UmbraRuntime, LoadsNoTomeAndSaysSoOnceForTheFirstBytes)
{
    Umbra::ResetTomeNoticeForTests();
    LogCapture log;
    const std::vector<uint8_t> foreign = {1, 2, 3, 4, 5};
    EXPECT_EQ(Umbra::LoadTome(nullptr, 0), nullptr);
    // A valid pointer with size 0 is still no offer of bytes, so it must not use up the one
    // notice.
    EXPECT_EQ(Umbra::LoadTome(foreign.data(), 0), nullptr);
    EXPECT_TRUE(log.Messages().empty()) << "no bytes offered yet";
    // These five bytes are no tome header, yet they trigger the notice: LoadTome looks only at
    // whether there are bytes.
    EXPECT_EQ(Umbra::LoadTome(foreign.data(), foreign.size()), nullptr);
    const std::vector<uint8_t> current = Header(Umbra::kTomeMagic, 2, 16);
    EXPECT_EQ(Umbra::LoadTome(current.data(), current.size()), nullptr);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{kNotice});
}

TEST(UmbraRuntime, TomeAnswersOfTheNullTomeAreEmpty)
{
    EXPECT_EQ(Umbra::GetTomeSize(nullptr), 0u);
    EXPECT_EQ(Umbra::GetObjectCount(nullptr), 0);
    EXPECT_EQ(Umbra::GetPortalCount(nullptr), 0);
    EXPECT_EQ(Umbra::GetGateStateSize(nullptr), 0u);
    EXPECT_EQ(Umbra::GetObjectIndex(nullptr, 0), -1);
}

TEST(UmbraRuntime, QueriesSucceedWithoutATomeAndFailOnlyWithoutWorkspace)
{
    // Exactly the minimum size, so the query below passes the workspace check and gets as far as
    // the missing tome.
    std::vector<uint8_t> workspace(Umbra::kMinimumQueryWorkspace);
    int storage[4] = {7, 8, 9, 10};
    Umbra::IndexList objects{storage, 4, 2};
    Umbra::OcclusionBuffer buffer;
    Umbra::Visibility visibility{&objects, nullptr, &buffer};
    Umbra::CameraTransform camera;

    Umbra::Query enough(workspace.data(), workspace.size(), nullptr, nullptr, 0);
    EXPECT_EQ(enough.QueryPortalVisibility(2, visibility, camera, 0, -1, 0, 1), Umbra::kErrorNoTome);
    EXPECT_EQ(objects.size, 2) << "the list is left as it was";
    // Job 1 of 1 is out of range, as valid indices run from 0 to jobCount - 1. The error shows
    // that arguments are judged before the tome.
    EXPECT_EQ(enough.QueryPortalVisibility(2, visibility, camera, 0, -1, 1, 1), Umbra::kErrorInvalidArgument);

    // One byte below the minimum is enough to turn the missing-tome result into the out-of-memory
    // one.
    Umbra::Query tooSmall(workspace.data(), workspace.size() - 1, nullptr, nullptr, 0);
    EXPECT_EQ(tooSmall.QueryPortalVisibility(2, visibility, camera, 0, -1, 0, 1), Umbra::kErrorOutOfMemory);
    Umbra::Query none(nullptr, 0, nullptr, nullptr, 0);
    int lights[2] = {0, 1};
    int count = 2;
    EXPECT_EQ(none.QueryLocalLights(lights, count, nullptr, objects), Umbra::kErrorOutOfMemory);
    EXPECT_EQ(count, 2);
}

TEST(UmbraRuntime, BuffersReportEveryBoxVisible)
{
    Umbra::OcclusionBuffer a, b;
    // The second box has no extent and lies very far out, so neither size nor distance may make a
    // box count as hidden.
    const Umbra::Box boxes[] = {{{0, 0, 0}, {1, 1, 1}}, {{-1e30f, -1e30f, -1e30f}, {-1e30f, -1e30f, -1e30f}}};
    for (const Umbra::Box& box : boxes)
        EXPECT_TRUE(a.IsAABBVisible(box));
    a.Combine(b);
    EXPECT_EQ(a.combinedCount, 1);
    EXPECT_TRUE(Umbra::ShadowCasterContext().IsCasterVisible(boxes[0]));
}
