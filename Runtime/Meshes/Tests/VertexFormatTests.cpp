/*
 * Checks how a vertex layout becomes a device declaration, using a test device that records each
 * requested layout in m_Requested. A cache hands out one format per distinct layout; a format then
 * builds declarations for a channel mask, filling gaps from other texture coordinates, an
 * additional format or default streams. The fixture resets the global default-channel mask before
 * each test, since that mask decides which gaps may be filled. The last test covers the draw-time
 * side, where the default buffers are appended.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/Meshes/TestSupport/MeshTestDevice.h"
#include "Runtime/Meshes/VertexFormat.h"

namespace
{
// Value-initialises the array first, so a channel that isn't listed has dimension 0, which the
// tests read as absent.
ChannelInfoArray Layout(std::initializer_list<std::pair<int, ChannelInfo>> entries)
{
    ChannelInfoArray a = {};
    for (const auto& e : entries)
        a.channels[e.first] = e.second;
    return a;
}

bool Same(const ChannelInfo& a, const ChannelInfo& b) { return std::memcmp(&a, &b, sizeof(ChannelInfo)) == 0; }

class VertexFormatTest : public MeshDeviceTest
{
protected:
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        // Saved so that TearDown can put it back; otherwise a test that sets the global to 0 would
        // affect the tests after it.
        m_SavedMask = gDefaultVertexChannelMask;
        gDefaultVertexChannelMask = kDefaultVertexChannelMaskInitial;
    }
    void TearDown() override
    {
        gDefaultVertexChannelMask = m_SavedMask;
        MeshDeviceTest::TearDown();
    }
    VertexFormatCache m_Cache;
    uint32_t m_SavedMask = 0;
};

const ChannelInfo kPos = {0, 0, kChannelFormatFloat, 3};
const ChannelInfo kUv0 = {0, 12, kChannelFormatFloat, 2};
} // namespace

TEST_F(VertexFormatTest, OneFormatPerLayoutOffsetsIncluded)
{
    VertexFormat* a = m_Cache.GetVertexFormat(Layout({{0, kPos}, {3, kUv0}}));
    VertexFormat* b = m_Cache.GetVertexFormat(Layout({{0, kPos}, {3, kUv0}}));
    VertexFormat* shifted = m_Cache.GetVertexFormat(Layout({{0, kPos}, {3, ChannelInfo{0, 16, kChannelFormatFloat, 2}}}));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, shifted);
    EXPECT_EQ(a->GetId(), 1u);
    // Ids count from 1 in order of creation, and the repeated lookup for b used none up.
    EXPECT_EQ(shifted->GetId(), 2u);
    EXPECT_EQ(a->GetChannelMask(), 0x09u);
    // The mask form packs the default formats into stream 0: the same layout as a.
    EXPECT_EQ(m_Cache.GetVertexFormat(0x09u), a);
    EXPECT_EQ(m_Cache.GetFormatCount(), 2u);
    EXPECT_EQ(a->GetStreamCount(), 1);
    // The count is the highest stream number plus one, so the unused stream 1 is included: 2 + 1 =
    // 3. The empty layout below still reports 1.
    EXPECT_EQ(m_Cache.GetVertexFormat(Layout({{0, kPos}, {2, ChannelInfo{2, 0, kChannelFormatColor, 4}}}))->GetStreamCount(), 3);
    EXPECT_EQ(m_Cache.GetVertexFormat(ChannelInfoArray{})->GetStreamCount(), 1);
}

TEST_F(VertexFormatTest, MissingChannelsBorrowTexCoordsOrDefaultStreams)
{
    VertexFormat* format = m_Cache.GetVertexFormat(Layout({{0, kPos}, {4, ChannelInfo{1, 0, kChannelFormatFloat, 2}}}));
    struct Case
    {
        uint32_t requested;
        ChannelInfoArray expected;
    };
    const ChannelInfo uv1 = {1, 0, kChannelFormatFloat, 2};
    const Case cases[] = {
        // TexCoord2 and 3 repeat TexCoord1; TexCoord0 lies below every present set.
        {0x79, Layout({{0, kPos}, {4, uv1}, {5, uv1}, {6, uv1}})},
        // Normal and tangent share one default stream after the mesh's two.
        {0x83, Layout({{0, kPos}, {1, ChannelInfo{2, 0, kChannelFormatColor, 4}}, {7, ChannelInfo{2, 4, kChannelFormatColor, 4}}})},
        // Slots get streams in channel order: the normal's slot first, then the colour's.
        {0x07, Layout({{0, kPos}, {1, ChannelInfo{2, 0, kChannelFormatColor, 4}}, {2, ChannelInfo{3, 0, kChannelFormatColor, 4}}})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requested);
        m_Device.m_Requested.clear();
        EXPECT_NE(format->GetVertexDeclaration(c.requested, nullptr), nullptr);
        ASSERT_EQ(m_Device.m_Requested.size(), 1u);
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(Same(m_Device.m_Requested[0].channels[i], c.expected.channels[i])) << i;
    }
    // A channel the device cannot default stays out.
    gDefaultVertexChannelMask = 0;
    m_Device.m_Requested.clear();
    // 0x03 asks for position and normal. The mask is new to this format, so the request reaches
    // the device, and the normal has no source left.
    format->GetVertexDeclaration(0x03, nullptr);
    ASSERT_EQ(m_Device.m_Requested.size(), 1u);
    EXPECT_EQ(m_Device.m_Requested[0].channels[1].dimension, 0);
}

TEST_F(VertexFormatTest, AdditionalFormatOverridesOnShiftedStream)
{
    VertexFormat* mesh = m_Cache.GetVertexFormat(Layout({{0, kPos}, {2, ChannelInfo{1, 0, kChannelFormatColor, 4}}}));
    VertexFormat* extra =
        m_Cache.GetVertexFormat(Layout({{2, ChannelInfo{0, 0, kChannelFormatFloat, 4}}, {4, ChannelInfo{1, 0, kChannelFormatFloat, 2}}}));
    // 0x17 is channels 0, 1, 2 and 4. The mesh uses streams 0 and 1, so the extra format's streams
    // move up by two: 0 becomes 2 and 1 becomes 3. Its colour replaces the mesh's own.
    mesh->GetVertexDeclaration(0x17, extra);
    ASSERT_EQ(m_Device.m_Requested.size(), 1u);
    const ChannelInfoArray& got = m_Device.m_Requested[0];
    EXPECT_TRUE(Same(got.channels[0], kPos));
    EXPECT_TRUE(Same(got.channels[2], (ChannelInfo{2, 0, kChannelFormatFloat, 4})));
    EXPECT_TRUE(Same(got.channels[4], (ChannelInfo{3, 0, kChannelFormatFloat, 2})));
    // The default normal follows both formats' streams.
    EXPECT_TRUE(Same(got.channels[1], (ChannelInfo{4, 0, kChannelFormatColor, 4})));
}

TEST_F(VertexFormatTest, SameRequestReturnsTheSameDeclarationWithoutTheDevice)
{
    VertexFormat* a = m_Cache.GetVertexFormat(Layout({{0, kPos}, {3, kUv0}}));
    VertexFormat* b = m_Cache.GetVertexFormat(Layout({{1, ChannelInfo{0, 0, kChannelFormatFloat, 3}}}));
    // Requests in an order that inserts at the front, middle and end.
    const struct
    {
        uint32_t mask;
        // Part of the lookup key: 0x09 appears both with b and with null and must give two
        // declarations.
        VertexFormat* additional;
    } requests[] = {{0x09, b}, {0x01, nullptr}, {0x0B, nullptr}, {0x09, nullptr}, {0x03, b}, {0x05, nullptr}};
    std::vector<VertexDeclaration*> first;
    for (const auto& r : requests)
        first.push_back(a->GetVertexDeclaration(r.mask, r.additional));
    const size_t calls = m_Device.m_Requested.size();
    EXPECT_EQ(calls, 6u);
    EXPECT_EQ(a->GetDeclarationCount(), 6u);
    for (size_t i = 0; i < std::size(requests); ++i)
        EXPECT_EQ(a->GetVertexDeclaration(requests[i].mask, requests[i].additional), first[i]) << i;
    EXPECT_EQ(m_Device.m_Requested.size(), calls);
    // Bits for channels that can neither be had nor defaulted fold into an existing key.
    gDefaultVertexChannelMask = 0;
    // This format has no channel 1, so without defaults 0x0B (channels 0, 1 and 3) shrinks to 0x09
    // before the lookup, although the same mask got its own declaration above.
    EXPECT_EQ(a->GetVertexDeclaration(0x0B, nullptr), a->GetVertexDeclaration(0x09, nullptr));
}

TEST_F(VertexFormatTest, DefaultStreamsAppendedInOrderOfFirstNeed)
{
    MeshBuffers buffers;
    buffers.streamCount = 1;
    DrawBuffersRange range = {};
    range.baseVertex = 2;
    range.firstVertex = 3;
    range.vertexCount = 5;
    // Channels 1, 2 and 7 are requested but not available. Normal and tangent share slot 1, so two
    // streams join the one present. The lookups below use 2 + 3 + 5 = 10 vertices, the end of the
    // range.
    AddDefaultVertexStreamsForMesh(buffers, range, 0x87, 0x01);
    EXPECT_EQ(buffers.streamCount, 3);
    EXPECT_NE(buffers.streams[1].buffer, nullptr);
    EXPECT_NE(buffers.streams[2].buffer, nullptr);
    EXPECT_NE(buffers.streams[1].buffer, buffers.streams[2].buffer);
    // Slot 1 (normal) is needed first, so stream 1 is its buffer.
    EXPECT_EQ(buffers.streams[1].buffer, GetGfxDevice().GetDefaultVertexStream(1, 10).buffer);
    EXPECT_EQ(buffers.streams[2].buffer, GetGfxDevice().GetDefaultVertexStream(0, 10).buffer);
}
