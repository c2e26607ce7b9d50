/*
 * Pins down how a device's vertex declaration cache behaves: equal layouts share one pointer, a
 * single differing byte gets its own declaration, and Clear destroys the entries in byte order of
 * their layouts. The tests share one sample layout and vary single bytes of it. RecordingGfxDevice
 * logs creations and destructions, so the lines tell a cache hit from a second creation.
 */
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"

namespace
{
VertexChannelsLayout PositionNormalUV()
{
    VertexChannelsLayout layout;
    // Zeroing the whole struct gives the unset channels fixed bytes, so two calls return layouts
    // that match byte for byte.
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[0] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[1] = {0, 12, kChannelFormatFloat, 3};
    layout.channels[3] = {0, 24, kChannelFormatFloat, 2};
    return layout;
}
} // namespace

TEST(VertexDeclarationCache, LayoutIsThirtyTwoBytesInChannelOrder)
{
    static_assert(offsetof(VertexChannelsLayout, channels) == 0);
    static_assert(offsetof(ChannelInfo, dimension) == 3);
    const VertexChannelsLayout layout = PositionNormalUV();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&layout);
    // Four bytes per channel with the offset second: channel 1 starts at byte 4, so its offset is
    // byte 5.
    EXPECT_EQ(bytes[4 * 1 + 1], 12); // normal offset
    EXPECT_EQ(bytes[4 * 3 + 3], 2);  // first uv dimension
}

TEST(VertexDeclarationCache, OneDeclarationPerLayoutUntilClear)
{
    RecordingGfxDevice device;
    const VertexChannelsLayout a = PositionNormalUV();
    VertexChannelsLayout b = a;
    b.channels[7].dimension = 4; // the last byte differs
    VertexChannelsLayout c = a;
    c.channels[0].stream = 1; // the first byte differs

    VertexDeclaration* da = device.GetVertexDeclaration(a);
    EXPECT_EQ(device.GetVertexDeclaration(a), da);
    VertexDeclaration* db = device.GetVertexDeclaration(b);
    VertexDeclaration* dc = device.GetVertexDeclaration(c);
    ASSERT_NE(da, nullptr);
    EXPECT_NE(db, da);
    EXPECT_NE(dc, da);
    EXPECT_NE(dc, db);
    EXPECT_EQ(device.GetVertexDeclarationCache().GetCount(), 3u);

    // Destroyed in byte order: a < b (last byte) < c (first byte).
    device.ClearLog();
    device.GetVertexDeclarationCache().Clear();
    EXPECT_EQ(device.Lines(), (std::vector<std::string>{"DestroyVertexDeclaration decl#0", "DestroyVertexDeclaration decl#1",
                                                        "DestroyVertexDeclaration decl#2"}));
    EXPECT_EQ(device.GetVertexDeclarationCache().GetCount(), 0u);
    device.ClearLog();
    // The same layout is created anew after Clear, and numbering goes on from decl#2 to decl#3.
    EXPECT_EQ(RecordingVertexDeclarationCache::NumberOf(device.GetVertexDeclaration(a)), 3);
    EXPECT_EQ(device.Lines(), (std::vector<std::string>{"CreateVertexDeclaration decl#3"}));
}

TEST(VertexDeclarationCache, AFailedCreationIsStoredAndNotRetried)
{
    RecordingGfxDevice device;
    device.GetVertexDeclarationCache().m_FailCreation = true;
    const VertexChannelsLayout a = PositionNormalUV();
    EXPECT_EQ(device.GetVertexDeclaration(a), nullptr);
    device.GetVertexDeclarationCache().m_FailCreation = false;
    // The stored null answers this call although creation would now succeed; the log still shows
    // one attempt.
    EXPECT_EQ(device.GetVertexDeclaration(a), nullptr);
    EXPECT_EQ(device.Lines(), (std::vector<std::string>{"CreateVertexDeclaration failed"}));
    // Clear drops the stored null too, so the next request creates again.
    device.GetVertexDeclarationCache().Clear();
    EXPECT_NE(device.GetVertexDeclaration(a), nullptr);
}

TEST(VertexDeclarationCache, NullDeviceKeepsOneOfNulls)
{
    GfxDeviceNull device;
    EXPECT_EQ(device.GetVertexDeclaration(PositionNormalUV()), nullptr);
}
