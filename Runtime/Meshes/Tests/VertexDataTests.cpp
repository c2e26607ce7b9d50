/*
 * Checks how VertexData lays out, resizes, converts, copies and serializes its block of vertex
 * channels. A channel mask, a stream layout and the channel formats determine strides and offsets,
 * and the layout tests compare them with a second calculation made here. The copy tests then move
 * values between blocks of different layouts through the channel pointers and strides. The
 * transfer tests write stored records, including older and damaged ones, in both byte orders and
 * read them back. Several tests also look at the padding behind the data, which must stay zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Meshes/Fixtures/VertexDataFixtures.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Meshes/VertexDataTransfer.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "TestSupport/LogCapture.h"

namespace
{
// One bit per channel, eight channels in total.
constexpr uint32_t kAllChannels = 0xFF;

// Expected layout by the rule, written independently of UpdateStreams.
struct ExpectedLayout
{
    uint32_t offsets[4];
    uint32_t strides[4];
    size_t dataSize;
};

// Streams are placed one after another, each starting at a multiple of 16. The result holds only
// for the default channel formats, because the sizes are fixed here.
ExpectedLayout ExpectLayout(uint32_t channels, const VertexStreamsLayout& streams, uint32_t vertexCount)
{
    // Bytes per channel in bit order: position, normal, colour, four texture coordinates and the
    // tangent, 76 in total.
    const int sizes[8] = {12, 12, 4, 8, 8, 8, 8, 16};
    ExpectedLayout e = {};
    size_t running = 0;
    for (int s = 0; s < 4; ++s)
    {
        const uint32_t mask = streams.channelMasks[s] & channels;
        // A stream without channels keeps offset and stride zero and takes no room, not even for
        // alignment.
        if (mask == 0)
            continue;
        for (int i = 0; i < 8; ++i)
            if (mask & (1u << i))
                e.strides[s] += uint32_t(sizes[i]);
        // Rounds up to 16 before the stream is placed: 120 becomes 128, while 400 stays. Nothing
        // is rounded after the last stream, so the data size may be an odd amount.
        running = (running + 15) / 16 * 16;
        e.offsets[s] = uint32_t(running);
        running += size_t(e.strides[s]) * vertexCount;
    }
    e.dataSize = running;
    return e;
}

// The padding lies behind GetDataSize and is not counted in it. The data must hold a block of its
// own when this is called, since the pointer is read without a check.
bool SpareBytesZero(const VertexData& data)
{
    const uint8_t* p = data.GetDataPtr() + data.GetDataSize();
    for (size_t i = 0; i < kVertexDataPadding; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

std::vector<std::string> Errors(const LogCapture& log) { return log.Messages(LogType_Error); }
} // namespace

TEST(VertexDataLayout, ChannelSetsStreamLayoutsAndCountsFollowTheRule)
{
    // The sets range from position alone to all eight channels; 0x84 has colour and tangent but no
    // position. The third layout gives the first three channels a stream each and puts the other
    // five in the fourth. Counts such as 1, 3 and 1001 make a stream end off a 16-byte boundary.
    const uint32_t channelSets[] = {0x01, 0x03, 0x0B, 0x8F, 0x9D, kAllChannels, 0x84};
    const VertexStreamsLayout layouts[] = {kVertexStreamsDefault, kVertexStreamsSkinned, {{0x01, 0x02, 0x04, 0xF8}}};
    const uint32_t counts[] = {0, 1, 3, 10, 1001};
    for (uint32_t channels : channelSets)
        for (const VertexStreamsLayout& streams : layouts)
            for (uint32_t count : counts)
            {
                SCOPED_TRACE(testing::Message() << "channels " << channels << " count " << count << " stream0 " << streams.channelMasks[0]);
                VertexData data;
                data.Resize(count, channels, 0, streams, kVertexChannelsDefault);
                const ExpectedLayout e = ExpectLayout(channels, streams, count);
                EXPECT_EQ(data.GetDataSize(), e.dataSize);
                EXPECT_EQ(data.GetChannelMask(), channels);
                // The vertex size is the sum over the four streams, without the alignment gaps
                // between them.
                uint32_t vertexSize = 0;
                for (int s = 0; s < 4; ++s)
                {
                    EXPECT_EQ(data.GetStream(s).offset, e.offsets[s]);
                    EXPECT_EQ(data.GetStream(s).stride, e.strides[s]);
                    EXPECT_EQ(data.GetStream(s).offset % 16, 0u);
                    vertexSize += e.strides[s];
                }
                EXPECT_EQ(data.GetVertexSize(), vertexSize);
                // With no vertices there is no block, but the mask, strides and vertex size
                // checked above are still those of the requested channels.
                if (count == 0)
                    EXPECT_EQ(data.GetDataPtr(), nullptr);
                else
                {
                    ASSERT_NE(data.GetDataPtr(), nullptr);
                    // The block starts on 32 bytes and each stream at a multiple of 16 within it,
                    // so every stream is 16-byte aligned in memory too.
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(data.GetDataPtr()) % 32, 0u);
                    EXPECT_TRUE(SpareBytesZero(data));
                }
                for (int i = 0; i < 8; ++i)
                    if ((channels & (1u << i)) == 0)
                    {
                        const ChannelInfo& c = data.GetChannel(i);
                        // OR-ing the four fields gives zero only if each of them is zero, so an
                        // absent channel must leave no stale description.
                        EXPECT_EQ(c.stream | c.offset | c.format | c.dimension, 0);
                    }
            }
}

TEST(VertexDataLayout, DefaultAndSkinnedExamples)
{
    VertexData all;
    all.Resize(2, kAllChannels, 0, kVertexStreamsDefault, kVertexChannelsDefault);
    EXPECT_EQ(all.GetStream(0).stride, 76);
    // Running sums of the channel sizes: 12, 12, 4, four times 8 and 16. The tangent starts at 60
    // and ends at the stride of 76.
    const int offsets[8] = {0, 12, 24, 28, 36, 44, 52, 60};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(all.GetChannel(i).offset, offsets[i]) << i;
        EXPECT_EQ(all.GetChannel(i).stream, 0) << i;
    }
    // The same offsets computed without building a VertexData; the return value is the stride.
    int computed[8] = {};
    EXPECT_EQ(CalculateVertexChannelOffsets(kAllChannels, kVertexChannelsDefault, computed), 76u);
    EXPECT_EQ(std::memcmp(computed, offsets, sizeof(offsets)), 0);

    const uint32_t skinnedSet = 0x8F; // vertex, normal, colour, uv0, tangent
    VertexData ten;
    // The skinned layout keeps position, normal and tangent together (12 + 12 + 16 = 40) and puts
    // colour and texture coordinate in stream 1 (4 + 8 = 12). Ten vertices end stream 0 at 400,
    // already a multiple of 16.
    ten.Resize(10, skinnedSet, 0, kVertexStreamsSkinned, kVertexChannelsDefault);
    EXPECT_EQ(ten.GetStream(0).stride, 40);
    EXPECT_EQ(ten.GetStream(1).stride, 12);
    EXPECT_EQ(ten.GetStream(1).offset, 400u);
    VertexData three;
    // Three vertices end stream 0 at 120, so stream 1 moves up to 128, and 128 + 3 * 12 gives 164
    // bytes.
    three.Resize(3, skinnedSet, 0, kVertexStreamsSkinned, kVertexChannelsDefault);
    EXPECT_EQ(three.GetStream(1).offset, 128u);
    EXPECT_EQ(three.GetDataSize(), 164u);
}

TEST(VertexDataResize, KeepsSurvivingDataAndZeroFills)
{
    VertexData data;
    data.Resize(4, 0x09, 0, kVertexStreamsDefault, kVertexChannelsDefault); // vertex + uv0, stride 20
    // Vertex v now holds 5v + 1 to 5v + 5: three position floats, then two for the texture
    // coordinate. The checks below rely on this pattern.
    float* p = reinterpret_cast<float*>(data.GetDataPtr());
    for (int i = 0; i < 4 * 5; ++i)
        p[i] = float(i + 1);

    // Growing in place: same layout, the old vertices stay, the new ones are zero.
    data.Resize(6, 0, 0, kVertexStreamsDefault, kVertexChannelsDefault);
    // Passing no channels keeps the present ones, so six vertices of 20 bytes give 120. The check
    // stops the test before 30 floats are read from a smaller block.
    ASSERT_EQ(data.GetDataSize(), 120u);
    p = reinterpret_cast<float*>(data.GetDataPtr());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(p[i], float(i + 1));
    for (int i = 20; i < 30; ++i)
        EXPECT_EQ(p[i], 0.0f);
    EXPECT_TRUE(SpareBytesZero(data));

    // Shrinking in place clears what lies past the new end.
    data.Resize(2, 0, 0, kVertexStreamsDefault, kVertexChannelsDefault);
    // Vertex 2 used to begin right where the padding now starts, so its old values would show up
    // here.
    EXPECT_TRUE(SpareBytesZero(data));

    // Adding a channel moves the layout: surviving channels are copied across.
    data.Resize(3, 0x02, 0, kVertexStreamsDefault, kVertexChannelsDefault); // + normal, stride 32
    // The count grows from 2 to 3 in the same call, so two vertices are carried over and the third
    // is new.
    ASSERT_EQ(data.GetStream(0).stride, 32);
    const uint8_t* base = data.GetDataPtr();
    // The normal goes in between, which moves the texture coordinate from byte 12 to byte 24. For
    // v = 1 the position starts with 6 and the last texture value is 10, as before the change; the
    // added normal reads as zero.
    for (int v = 0; v < 2; ++v)
    {
        float position[3];
        float uv[2];
        float normal[3];
        std::memcpy(position, base + v * 32, 12);
        std::memcpy(normal, base + v * 32 + 12, 12);
        std::memcpy(uv, base + v * 32 + 24, 8);
        EXPECT_EQ(position[0], float(v * 5 + 1));
        EXPECT_EQ(position[2], float(v * 5 + 3));
        EXPECT_EQ(uv[1], float(v * 5 + 5));
        EXPECT_EQ(normal[0], 0.0f);
    }
    // Bytes 64 to 95 are the third vertex, which had no earlier data to copy.
    for (int b = 64; b < 96; ++b)
        EXPECT_EQ(base[b], 0) << b;

    // Going through zero vertices gives the block up, so growing again must bring back zeros and
    // not the values written before. The padding is included in the check.
    data.Resize(0, 0, 0, kVertexStreamsDefault, kVertexChannelsDefault);
    EXPECT_EQ(data.GetDataPtr(), nullptr);
    data.Resize(2, 0, 0, kVertexStreamsDefault, kVertexChannelsDefault);
    ASSERT_NE(data.GetDataPtr(), nullptr);
    for (size_t b = 0; b < data.GetDataSize() + kVertexDataPadding; ++b)
        EXPECT_EQ(data.GetDataPtr()[b], 0) << b;
}

TEST(VertexDataConvert, FormatPairsRoundAndClamp)
{
    // One vertex per case: the source bytes are read with sourceDimension components and the
    // expected bytes are what the destination must hold afterwards.
    struct Case
    {
        uint8_t from;
        uint8_t to;
        std::vector<uint8_t> source;
        int sourceDimension;
        int destinationDimension;
        std::vector<uint8_t> expected;
    };
    // Gives the bytes of the floats in the machine's own order, so results are compared bit for
    // bit and not within a tolerance.
    auto floats = [](std::initializer_list<float> values) {
        std::vector<uint8_t> bytes(values.size() * 4);
        std::memcpy(bytes.data(), values.begin(), bytes.size());
        return bytes;
    };
    // Float to colour clamps to 0..1 and scales by 255, so 0.5 gives 127.5 and rounds to 128.
    // Float to signed byte clamps to -1..1 and scales by 127; halves round upwards, so -0.5 gives
    // -63.5 and then -63, while -0.51 gives -64.77 and then -65. Missing components become zero,
    // even the fourth of a colour, and surplus ones are dropped. The half floats are listed low
    // byte first.
    const Case cases[] = {
        {kChannelFormatFloat, kChannelFormatColor, floats({1.5f, -0.2f, 0.5f, 1.0f}), 4, 4, {255, 0, 128, 255}},
        {kChannelFormatFloat,
         kChannelFormatByte,
         floats({-0.5f, -0.51f, 1.0f, -1.0f}),
         4,
         4,
         {uint8_t(-63), uint8_t(-65), 127, uint8_t(-127)}},
        {kChannelFormatFloat, kChannelFormatByte, floats({2.0f, 0.0f}), 2, 3, {127, 0, 0}},
        {kChannelFormatColor, kChannelFormatFloat, {0, 51, 255}, 3, 4, floats({0.0f, 51.0f / 255.0f, 1.0f, 0.0f})},
        {kChannelFormatByte, kChannelFormatFloat, {127, uint8_t(-127), 0}, 3, 2, floats({1.0f, -1.0f})},
        {kChannelFormatFloat16, kChannelFormatFloat, {0x00, 0x3C, 0x00, 0xC0}, 2, 3, floats({1.0f, -2.0f, 0.0f})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.from) << " -> " << int(c.to));
        // The fill value differs from the expected bytes, so a component that was not written
        // shows up.
        std::vector<uint8_t> out(c.expected.size(), 0xEE);
        const size_t sourceStride = c.source.size();
        EXPECT_TRUE(ConvertVertexChannel(c.from, c.to, 1, c.source.data(), sourceStride, c.sourceDimension, out.data(), out.size(),
                                         c.destinationDimension));
        EXPECT_EQ(out, c.expected);
    }

    // Pairs without a conversion write nothing and say so.
    const uint8_t unsupported[][2] = {{kChannelFormatColor, kChannelFormatByte},
                                      {kChannelFormatFloat, kChannelFormatFloat16},
                                      {kChannelFormatFloat16, kChannelFormatColor}};
    for (const auto& pair : unsupported)
    {
        // A new capture for every pair ties exactly one message to that pair.
        LogCapture log;
        uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        uint8_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        EXPECT_FALSE(ConvertVertexChannel(pair[0], pair[1], 1, source, 8, 2, out, 8, 2));
        EXPECT_EQ(Errors(log), std::vector<std::string>{"Unsupported conversion of vertex formats"});
        for (uint8_t b : out)
            EXPECT_EQ(b, 9);
    }
}

// Compares bit patterns, because a NaN is unequal to itself and -0 equals +0 as floats.
TEST(VertexDataConvert, HalfToFloatIsExact)
{
    struct Case
    {
        uint16_t half;
        uint32_t bits;
    };
    // The rows cover both zeros, the smallest and largest subnormal, the smallest normal, 1, the
    // largest finite value, both infinities and NaNs. The ten mantissa bits move up by 13, so the
    // NaN 0x7C01 becomes 0x7F802000 with its low bit kept. 0x0001 is 2^-24 and needs a normal
    // float exponent: 127 - 24 = 103, giving 0x33800000.
    const Case cases[] = {
        {0x0000, 0x00000000u}, {0x8000, 0x80000000u}, {0x0001, 0x33800000u}, {0x8001, 0xB3800000u}, {0x03FF, 0x387FC000u},
        {0x0400, 0x38800000u}, {0x3C00, 0x3F800000u}, {0x7BFF, 0x477FE000u}, {0x7C00, 0x7F800000u}, {0xFC00, 0xFF800000u},
        {0x7E00, 0x7FC00000u}, {0x7C01, 0x7F802000u}, {0xFE01, 0xFFC02000u},
    };
    for (const Case& c : cases)
    {
        const float f = Meshes::HalfToFloat(c.half);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        EXPECT_EQ(bits, c.bits) << std::hex << c.half;
    }
    // The same two edge cases stated by value: the smallest subnormal and the sign of negative
    // zero.
    EXPECT_EQ(Meshes::HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_TRUE(std::signbit(Meshes::HalfToFloat(0x8000)));
}

TEST(VertexDataCopy, StridedCopiesWidenNarrowAndConvert)
{
    // Source: float3 normal in stream 0 with a colour; destination: float4 normal, float colour.
    VertexChannelsLayout sourceFormats = kVertexChannelsDefault;
    VertexChannelsLayout destinationFormats = kVertexChannelsDefault;
    // Stream and offset stay zero in these format descriptions, since Resize places the channels
    // itself; format and dimension are what counts.
    destinationFormats.channels[kShaderChannelNormal].dimension = 4;
    destinationFormats.channels[kShaderChannelColor] = ChannelInfo{0, 0, kChannelFormatFloat, 4};
    VertexData source;
    source.Resize(3, 0x07, 0, kVertexStreamsDefault, sourceFormats);
    for (uint32_t v = 0; v < 3; ++v)
    {
        uint8_t* p = source.GetDataPtr() + v * source.GetStream(0).stride;
        // Position and normal lie next to each other at the start of the 28-byte vertex, so one
        // copy of six floats fills both and the colour follows at byte 24.
        const float values[6] = {float(v), 1.0f, 2.0f, 10.0f + v, 11.0f, 12.0f};
        std::memcpy(p, values, 24);
        const uint8_t color[4] = {0, 255, uint8_t(v * 51), 255};
        std::memcpy(p + 24, color, 4);
    }
    VertexData wide;
    // The target differs in stream, stride, format and dimension, so a plain block copy could not
    // give the right result; each channel has to be stepped with its own stride on both sides.
    wide.Resize(3, 0x07, 0, kVertexStreamsSkinned, destinationFormats);
    CopyVertexDataChannels(3, 0x07, source, wide);
    for (uint32_t v = 0; v < 3; ++v)
    {
        float normal[4];
        std::memcpy(normal, wide.GetChannelPointer(kShaderChannelNormal) + v * wide.GetChannelStride(kShaderChannelNormal), 16);
        EXPECT_EQ(normal[0], 10.0f + v);
        EXPECT_EQ(normal[2], 12.0f);
        // The source normal has three components, so the fourth is filled with zero.
        EXPECT_EQ(normal[3], 0.0f);
        float color[4];
        std::memcpy(color, wide.GetChannelPointer(kShaderChannelColor) + v * wide.GetChannelStride(kShaderChannelColor), 16);
        EXPECT_EQ(color[1], 1.0f);
        // Stored bytes 0, 51 and 102 become 0, 0.2 and 0.4.
        EXPECT_EQ(color[2], float(v * 51) / 255.0f);
    }
    // And back: the first three components, and the colour bytes round-trip.
    VertexData narrow;
    narrow.Resize(3, 0x07, 0, kVertexStreamsDefault, sourceFormats);
    CopyVertexDataChannels(3, 0x07, wide, narrow);
    // Compares the whole block of 3 * 28 bytes, which also covers the positions, not looked at
    // above. Dividing a colour byte by 255 and scaling back must round to the same byte.
    EXPECT_EQ(std::memcmp(narrow.GetDataPtr(), source.GetDataPtr(), source.GetDataSize()), 0);
    EXPECT_TRUE(SpareBytesZero(narrow));
}

TEST(VertexDataCopy, CopyWithChannelsAndDefaults)
{
    VertexData source;
    source.Resize(4, 0x8F, 0, kVertexStreamsSkinned, kVertexChannelsDefault);
    // The block has 4 * 40 + 4 * 12 = 208 bytes. Multiplying by the odd number 7 gives 208
    // different byte values, so data copied from a wrong place is noticed.
    for (size_t b = 0; b < source.GetDataSize(); ++b)
        source.GetDataPtr()[b] = uint8_t(b * 7 + 1);
    VertexData full;
    // With the same channels the copy takes over the source's streams too, so the two blocks match
    // byte for byte.
    full.CopyWithChannels(source, 0x8F);
    ASSERT_EQ(full.GetDataSize(), source.GetDataSize());
    EXPECT_EQ(std::memcmp(full.GetDataPtr(), source.GetDataPtr(), source.GetDataSize()), 0);

    VertexData part;
    part.CopyWithChannels(source, 0x04); // colour only, still in stream 1
    EXPECT_EQ(part.GetChannelMask(), 0x04u);
    EXPECT_EQ(part.GetChannel(kShaderChannelColor).stream, 1);
    // With its neighbour gone the colour has a smaller stride than in the source, so pointer and
    // stride are taken from each side separately.
    for (uint32_t v = 0; v < 4; ++v)
        EXPECT_EQ(std::memcmp(part.GetChannelPointer(kShaderChannelColor) + v * part.GetChannelStride(kShaderChannelColor),
                              source.GetChannelPointer(kShaderChannelColor) + v * source.GetChannelStride(kShaderChannelColor), 4),
                  0);

    // The arguments name the first vertex, the count and the channels, so vertices 1 and 2 are
    // set: colour to white, position to zero.
    SetDefaultVertexValues(1, 2, 0x05, source);
    const uint8_t* color = source.GetChannelPointer(kShaderChannelColor);
    const uint32_t colorStride = source.GetChannelStride(kShaderChannelColor);
    // The colours start at byte 160, where the pattern gives 160 * 7 + 1 = 1121, or 97 as a byte.
    // Vertex 3 starts at 196 and holds 93. Neither equals 0xFF, so an overrun at either end would
    // be seen.
    EXPECT_NE(color[0], 0xFF); // vertex 0 untouched
    for (uint32_t v = 1; v < 3; ++v)
    {
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(color[v * colorStride + b], 0xFF);
        const uint8_t* position = source.GetChannelPointer(kShaderChannelVertex) + v * source.GetChannelStride(kShaderChannelVertex);
        for (int b = 0; b < 12; ++b)
            EXPECT_EQ(position[b], 0);
    }
    EXPECT_NE(color[3 * colorStride], 0xFF);
}

namespace
{
// The arguments follow the order stream, offset, format, dimension. An entry of four zeros stands
// for a channel that is absent.
StoredChannelInfo Stored(uint8_t stream, uint8_t offset, uint8_t format, uint8_t dimension)
{
    StoredChannelInfo c;
    c.stream = stream;
    c.offset = offset;
    c.format = format;
    c.dimension = dimension;
    return c;
}

// Goes through a hand-made record, which can describe layouts and sizes that VertexData itself
// would not write. Writing and reading share one swap flag, as the bytes carry the chosen order.
void ReadRecord(VertexData& data, const StoredVertexDataRecord& record, bool swap)
{
    const SerializeByteArray bytes = WriteStoredVertexData(record, swap);
    ReadFromBytes(data, bytes, swap);
}
} // namespace

TEST(VertexDataTransfer, RoundTripsInBothByteOrders)
{
    VertexChannelsLayout formats = kVertexChannelsDefault;
    // With these formats the block mixes components of four, two and one byte, so swapping has to
    // go by the width of each channel's component and not by a fixed word size.
    formats.channels[kShaderChannelTexCoord1] = ChannelInfo{0, 0, kChannelFormatFloat16, 2};
    formats.channels[kShaderChannelNormal] = ChannelInfo{0, 0, kChannelFormatByte, 4};
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        VertexData original;
        original.Resize(5, 0x9F, 0, kVertexStreamsSkinned, formats);
        // Fills the raw block with a byte pattern; the values need not be sensible numbers,
        // because only bytes are compared.
        for (size_t b = 0; b < original.GetDataSize(); ++b)
            original.GetDataPtr()[b] = uint8_t(b * 13 + 5);
        SerializeByteArray bytes;
        WriteToBytes(original, bytes, swap);
        VertexData read;
        ReadFromBytes(read, bytes, swap);
        // The layout is compared first, since equal bytes would mean little under different
        // channels.
        EXPECT_TRUE(ChannelInfoArrayEqual(read.GetChannels(), original.GetChannels()));
        EXPECT_EQ(read.GetVertexCount(), 5u);
        ASSERT_EQ(read.GetDataSize(), original.GetDataSize());
        EXPECT_EQ(std::memcmp(read.GetDataPtr(), original.GetDataPtr(), original.GetDataSize()), 0);
        EXPECT_TRUE(SpareBytesZero(read));
    }
    // Swapped on disk: the float position's bytes are reversed, the colour's are not.
    VertexData one;
    // Position and colour make one vertex of 16 bytes, with the colour at byte 12.
    one.Resize(1, 0x05, 0, kVertexStreamsDefault, kVertexChannelsDefault);
    const float x = 1.0f;
    std::memcpy(one.GetDataPtr(), &x, 4);
    one.GetDataPtr()[12] = 0x11;
    one.GetDataPtr()[13] = 0x22;
    SerializeByteArray native, swapped;
    WriteToBytes(one, native, false);
    WriteToBytes(one, swapped, true);
    ASSERT_EQ(native.size(), swapped.size());
    // The vertex bytes end the written data, so the block starts 16 bytes before the end. 1.0f is
    // 0x3F800000: its top byte comes last in little-endian order and first once swapped.
    const size_t dataAt = native.size() - 16;
    EXPECT_EQ(native[dataAt + 3], 0x3F);
    EXPECT_EQ(swapped[dataAt + 0], 0x3F);
    EXPECT_EQ(swapped[dataAt + 12], 0x11);
    EXPECT_EQ(swapped[dataAt + 13], 0x22);
}

TEST(VertexDataTransfer, StoredChannelListsOfEachLength)
{
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        {
            // Six entries: colour of one byte component widens to four; entry 5 is the tangent.
            StoredVertexDataRecord record;
            record.vertexCount = 2;
            // The tangent is entry 5 here but channel 7 after loading, so the mask is 0x8D: bits
            // 0, 2, 3 and 7. The stored offsets are all zero, yet the tangent must come back at 12
            // + 4 + 8 = 24, so the offsets are worked out anew.
            record.channels = {Stored(0, 0, kChannelFormatFloat, 3), Stored(0, 0, 0, 0), Stored(0, 0, kChannelFormatColor, 1),
                               Stored(0, 0, kChannelFormatFloat, 2), Stored(0, 0, 0, 0), Stored(0, 0, kChannelFormatFloat, 4)};
            record.bytes.assign(2 * 40, 0x5A);
            VertexData data;
            ReadRecord(data, record, swap);
            EXPECT_EQ(data.GetChannelMask(), 0x8Du);
            EXPECT_EQ(data.GetChannel(kShaderChannelColor).dimension, 4);
            EXPECT_EQ(data.GetChannel(kShaderChannelTangent).dimension, 4);
            EXPECT_EQ(data.GetChannel(kShaderChannelTangent).offset, 24);
            EXPECT_EQ(data.GetStream(0).stride, 40);
            EXPECT_EQ(data.GetDataSize(), 80u);
        }
        {
            // No entries: the older mask, bit 5 meaning the tangent, default formats.
            StoredVertexDataRecord record;
            // Bits 0 to 4 keep their meaning and bit 5 moves to bit 7, which turns 0x3F into 0x9F.
            // The tangent then follows 12 + 12 + 4 + 8 + 8 = 44 bytes of other channels.
            record.currentChannels = 0x3F;
            record.vertexCount = 1;
            record.bytes.assign(12 + 12 + 4 + 8 + 8 + 16, 1);
            VertexData data;
            ReadRecord(data, record, swap);
            EXPECT_EQ(data.GetChannelMask(), 0x9Fu);
            EXPECT_EQ(data.GetStream(0).stride, 60);
            EXPECT_EQ(data.GetChannel(kShaderChannelTangent).offset, 44);
        }
        {
            // Any other length: no channels, the bytes kept, one error.
            StoredVertexDataRecord record;
            record.currentChannels = 0x01;
            record.vertexCount = 1;
            record.channels = {Stored(0, 0, kChannelFormatFloat, 3), Stored(0, 0, 0, 0), Stored(0, 0, 0, 0)};
            record.bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
            LogCapture log;
            VertexData data;
            ReadRecord(data, record, swap);
            // The mask 0x01 in the record is not used as a fallback: a list that is present but of
            // unknown length yields no channels.
            EXPECT_EQ(Errors(log), std::vector<std::string>{"Unknown shader channel count"});
            EXPECT_EQ(data.GetChannelMask(), 0u);
            ASSERT_EQ(data.GetDataSize(), 12u);
            EXPECT_EQ(std::memcmp(data.GetDataPtr(), record.bytes.data(), 12), 0);
        }
    }
}

TEST(VertexDataTransfer, RefusesBlocksSmallerThanTheirLayoutAndBadChannels)
{
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        // 100 vertices of position and colour need 1600 bytes; 64 are stored.
        StoredVertexDataRecord record;
        // The same record is altered from block to block below, so their order matters: first too
        // few bytes, then exactly enough, then two bad channels on top.
        record.currentChannels = 0x05;
        record.vertexCount = 100;
        record.channels.assign(8, Stored(0, 0, 0, 0));
        record.channels[0] = Stored(0, 0, kChannelFormatFloat, 3);
        record.channels[2] = Stored(0, 12, kChannelFormatColor, 4);
        record.bytes.assign(64, 0x77);
        {
            LogCapture log;
            VertexData data;
            ReadRecord(data, record, swap);
            EXPECT_EQ(Errors(log), std::vector<std::string>{"Vertex data is smaller than its channels and vertex count need"});
            // A refusal clears count, pointer and size together, so later loops over the vertices
            // have nothing to visit.
            EXPECT_EQ(data.GetVertexCount(), 0u);
            EXPECT_EQ(data.GetDataPtr(), nullptr);
            EXPECT_EQ(data.GetDataSize(), 0u);
            // A copy of the refused data reads nothing past its (absent) block.
            VertexData copy;
            copy.CopyWithChannels(data, kAllChannels);
            EXPECT_EQ(copy.GetDataPtr(), nullptr);
        }
        // Exactly the size needed loads.
        record.bytes.assign(1600, 0x77);
        {
            LogCapture log;
            VertexData data;
            ReadRecord(data, record, swap);
            EXPECT_TRUE(Errors(log).empty());
            EXPECT_EQ(data.GetVertexCount(), 100u);
            EXPECT_EQ(data.GetDataSize(), 1600u);
        }
        // A channel naming a fifth stream or a fifth format is dropped, not indexed.
        record.channels[1] = Stored(9, 0, kChannelFormatFloat, 3);
        // Stream 9 and format 7 lie outside the four streams and the known formats.
        record.channels[3] = Stored(0, 0, 7, 2);
        {
            LogCapture log;
            VertexData data;
            ReadRecord(data, record, swap);
            // One error per dropped channel. The remaining position and colour still need 1600
            // bytes, so the rest of the record loads normally.
            EXPECT_EQ(Errors(log).size(), 2u);
            EXPECT_EQ(data.GetChannelMask(), 0x05u);
            EXPECT_EQ(data.GetDataSize(), 1600u);
        }
    }
}

TEST(VertexDataTransfer, ReadIntoExistingDataReplacesIt)
{
    VertexData original;
    original.Resize(2, 0x01, 0, kVertexStreamsDefault, kVertexChannelsDefault);
    SerializeByteArray bytes;
    WriteToBytes(original, bytes);
    VertexData target;
    // The target starts with more vertices and more channels than the stored data, so leftovers of
    // either would show.
    target.Resize(50, kAllChannels, 0, kVertexStreamsDefault, kVertexChannelsDefault);
    ReadFromBytes(target, bytes);
    // Reading replaces the channel set, whereas Resize adds to it: the mask must be 0x01 and the
    // size 2 * 12 bytes.
    EXPECT_EQ(target.GetChannelMask(), 0x01u);
    EXPECT_EQ(target.GetDataSize(), 24u);
    EXPECT_TRUE(SpareBytesZero(target));
}

namespace
{
// A stored record without its byte field: what an older layout would hold.
struct VertexDataWithoutBytes
{
    // The defaults describe two vertices with a position, the layout that the target in the test
    // below already holds.
    UInt32 currentChannels = 0x01;
    UInt32 vertexCount = 2;
    std::vector<StoredChannelInfo> channels;
    // Reports the type name VertexData, so the stored type tree looks like that of the real class
    // with one field missing.
    static const char* GetTypeString() { return "VertexData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // These names are what connects the stored values with the fields of VertexData when
        // reading by name.
        transfer.Transfer(currentChannels, "m_CurrentChannels");
        transfer.Transfer(vertexCount, "m_VertexCount");
        transfer.Transfer(channels, "m_Channels");
    }
};
} // namespace

TEST(VertexDataTransfer, ReadByNameThroughTheTypeTree)
{
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        VertexData original;
        // Position, colour and texture coordinate lie in two streams, so stream offsets take part
        // in the comparison as well.
        original.Resize(3, 0x0D, 0, kVertexStreamsSkinned, kVertexChannelsDefault);
        for (size_t b = 0; b < original.GetDataSize(); ++b)
            original.GetDataPtr()[b] = uint8_t(b + 1);
        SerializedFixture fixture;
        MakeFixture(original, fixture, swap);
        VertexData read;
        SafeReadFixture(read, fixture);
        EXPECT_TRUE(ChannelInfoArrayEqual(read.GetChannels(), original.GetChannels()));
        ASSERT_EQ(read.GetDataSize(), original.GetDataSize());
        EXPECT_EQ(std::memcmp(read.GetDataPtr(), original.GetDataPtr(), original.GetDataSize()), 0);
    }
    // Without the byte field the block already held stays.
    VertexDataWithoutBytes older;
    // A list of eight entries is the current form, so entry 0 is taken as the position and the
    // seven empty ones add no channel.
    older.channels.assign(8, StoredChannelInfo{});
    older.channels[0] = StoredChannelInfo{0, 0, kChannelFormatFloat, 3};
    SerializedFixture fixture;
    MakeFixture(older, fixture);
    VertexData target;
    target.Resize(2, 0x01, 0, kVertexStreamsDefault, kVertexChannelsDefault);
    // Marks the held block: the byte would be lost if reading replaced or cleared it.
    target.GetDataPtr()[0] = 0x42;
    SafeReadFixture(target, fixture);
    ASSERT_NE(target.GetDataPtr(), nullptr);
    EXPECT_EQ(target.GetDataPtr()[0], 0x42);
    EXPECT_EQ(target.GetVertexCount(), 2u);
    // A held block too small for the stored layout is not kept.
    VertexData small;
    // One position takes 12 bytes, while the stored layout of two vertices needs 24. Keeping the
    // block would leave the second vertex past its end.
    small.Resize(1, 0x01, 0, kVertexStreamsDefault, kVertexChannelsDefault);
    LogCapture log;
    SafeReadFixture(small, fixture);
    EXPECT_EQ(Errors(log), std::vector<std::string>{"Vertex data is smaller than its channels and vertex count need"});
    EXPECT_EQ(small.GetDataPtr(), nullptr);
    EXPECT_EQ(small.GetVertexCount(), 0u);
}

TEST(VertexDataCopy, ExternalViewsAndMergedLayouts)
{
    // Positions of a two-stream source copied out into a caller's float array.
    VertexData source;
    // Position, normal and tangent put the source positions 40 bytes apart, while the caller's
    // array has them 12 apart.
    source.Resize(3, 0x83, 0, kVertexStreamsSkinned, kVertexChannelsDefault);
    for (uint32_t v = 0; v < 3; ++v)
    {
        const float p[3] = {float(v), float(v) * 2.0f, -1.0f};
        std::memcpy(source.GetChannelPointer(kShaderChannelVertex) + v * source.GetChannelStride(kShaderChannelVertex), p, 12);
    }
    float out[3][3] = {};
    VertexData view;
    // The view describes the caller's array and takes no copy, so writes through it land in out.
    // That array has exactly 36 bytes and no padding behind them, so SpareBytesZero must not be
    // used on this view.
    view.WrapExternalChannel(out, 3, kShaderChannelVertex, kChannelFormatFloat, 3);
    EXPECT_EQ(view.GetStream(0).stride, 12);
    EXPECT_EQ(view.GetDataSize(), 36u);
    CopyVertexDataChannels(3, 1u << kShaderChannelVertex, source, view);
    // Releasing only detaches the view; the copied values stay in out and are checked there.
    view.ReleaseExternalChannel();
    EXPECT_EQ(view.GetDataPtr(), nullptr);
    EXPECT_EQ(out[2][0], 2.0f);
    EXPECT_EQ(out[2][1], 4.0f);
    EXPECT_EQ(out[1][2], -1.0f);

    // Merged: channels of A in A's formats, the others in B's, packed in stream 0.
    VertexChannelsLayout a = kVertexChannelsDefault;
    VertexChannelsLayout b = kVertexChannelsDefault;
    // Both layouts describe the colour, in different formats, so the result shows which one wins.
    a.channels[kShaderChannelColor] = ChannelInfo{0, 0, kChannelFormatFloat, 4};
    b.channels[kShaderChannelColor] = ChannelInfo{0, 0, kChannelFormatColor, 4};
    b.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 0, kChannelFormatFloat16, 2};
    ChannelInfoArray merged = {};
    // Colour is asked for from both sides and A's float version is taken: 12 bytes of position, 16
    // of colour and 4 for B's half-float texture coordinate. The last one therefore starts at 28.
    EXPECT_EQ(CalculateMergedVertexChannels(0x05, a, 0x0C, b, merged), size_t(12 + 16 + 4));
    EXPECT_EQ(merged.channels[kShaderChannelColor].format, kChannelFormatFloat);
    EXPECT_EQ(merged.channels[kShaderChannelTexCoord0].format, kChannelFormatFloat16);
    EXPECT_EQ(merged.channels[kShaderChannelTexCoord0].offset, 28);
    // The normal is in neither mask, so its entry must be empty even though both layouts describe
    // it.
    EXPECT_EQ(merged.channels[kShaderChannelNormal].dimension, 0);
}

// Callers hand in arrays straight off the stack (the canvas's layout was
// one); every byte of the answer must come from the channels asked for.
TEST(VertexDataLayout, PackedLayoutsOverwriteTheWholeOutputArray)
{
    VertexChannelsLayout colorFloat = kVertexChannelsDefault;
    colorFloat.channels[kShaderChannelColor] = ChannelInfo{0, 0, kChannelFormatFloat, 4};
    // The A side uses the default formats in every row, so only the B layout is given. The stride
    // is the sum of the sizes of the channels in either mask.
    struct Case
    {
        uint32_t channelsA, channelsB;
        const VertexChannelsLayout* layoutB;
        size_t stride;
    };
    // The last row takes the position from A, and the float colour and an 8-byte texture
    // coordinate from B, 36 bytes in total. The row with no channels must still clear the whole
    // array.
    const Case cases[] = {
        {0x9F, 0x00, &kVertexChannelsDefault, 12 + 12 + 4 + 8 + 8 + 16}, // the canvas's vertex
        {0x01, 0x00, &kVertexChannelsDefault, 12},
        {0x00, 0x00, &kVertexChannelsDefault, 0},
        {0x01, 0x44, &colorFloat, 12 + 16 + 8},
    };
    for (const Case& c : cases)
    {
        ChannelInfoArray out;
        // Text where a stale array would hold it.
        std::memset(&out, 'P', sizeof(out));
        // If the function left a field alone, it would still hold the letter P here.
        const size_t stride = CalculateMergedVertexChannels(c.channelsA, kVertexChannelsDefault, c.channelsB, *c.layoutB, out);
        EXPECT_EQ(stride, c.stride) << c.channelsA << "/" << c.channelsB;
        // Rebuilds the packed layout in channel order; the offset moves on only for channels that
        // are present, and the largest stride here, 60, fits in a byte.
        uint8_t offset = 0;
        for (int i = 0; i < kShaderChannelCount; ++i)
        {
            const uint32_t bit = 1u << i;
            ChannelInfo expected = {};
            if (((c.channelsA | c.channelsB) & bit) != 0)
            {
                // A has priority where both masks name a channel, the same rule as in the merged
                // test above.
                const ChannelInfo& from = (c.channelsA & bit) != 0 ? kVertexChannelsDefault.channels[i] : c.layoutB->channels[i];
                expected = ChannelInfo{0, offset, from.format, from.dimension};
                // The size is added after the entry was filled, so each channel gets the sum of
                // those before it.
                offset = uint8_t(offset + GetChannelSize(expected));
            }
            // Compares whole entries, so an absent channel has to be zero in all its fields.
            EXPECT_EQ(std::memcmp(&out.channels[i], &expected, sizeof(ChannelInfo)), 0)
                << "channel " << i << " of " << c.channelsA << "/" << c.channelsB << ": stream " << int(out.channels[i].stream)
                << " offset " << int(out.channels[i].offset) << " format " << int(out.channels[i].format) << " dimension "
                << int(out.channels[i].dimension);
        }
    }
    // The default form over an uninitialised array answers the same.
    ChannelInfoArray canvas;
    std::memset(&canvas, 'C', sizeof(canvas));
    ChannelInfoArray expected = {};
    CalculateDefaultVertexChannels(0x9F, kVertexChannelsDefault, canvas);
    CalculateDefaultVertexChannels(0x9F, kVertexChannelsDefault, expected);
    // The two arrays started with different contents, so a byte the function did not write would
    // differ between them.
    EXPECT_EQ(std::memcmp(&canvas, &expected, sizeof(canvas)), 0);
}
