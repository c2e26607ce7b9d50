// Pixel readers and writers, wrapping, bilinear samples and the rectangle checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Textures/ImagePixels.h"
#include "Runtime/Textures/ImageReference.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Compared as an exact string with what WritePixelColor, WritePixelBytes and SetImagePixels log,
// so all three have to keep the same wording.
const char kWriteMessage[] = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
// Expected word for word from the single-pixel readers, the sampling functions and GetImagePixels
// when they refuse a format.
const char kReadMessage[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.";

// Returns exactly the bytes of one pixel as the float writer leaves them. The 0xCD fill makes a
// byte the writer skipped show up in the comparison, and a format that reports a size of zero
// still gets a 4-byte buffer.
std::vector<uint8_t> Written(TextureFormat f, const ColorRGBAf& c)
{
    std::vector<uint8_t> out(GetBytesFromTextureFormat(f) ? GetBytesFromTextureFormat(f) : 4, 0xCD);
    WritePixelColor(out.data(), c, f);
    return out;
}

// Low byte first, the order in which 16-bit pixels lie in memory: 0xF8F0 becomes {0xF0, 0xF8}.
std::vector<uint8_t> W16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

// Copies the raw bits of the floats, so a comparison against the result is bit-exact and has no
// tolerance.
std::vector<uint8_t> Floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}
} // namespace

TEST(ImagePixels, WritersPerFormat)
{
    // One channel per case of interest: 0.5 rounds up (127.5 to 128), 1.5 is above the range, -1
    // is below it and 1 is the upper limit.
    const ColorRGBAf c(0.5f, 1.5f, -1.0f, 1.0f);
    struct Case
    {
        TextureFormat format;
        std::vector<uint8_t> expected;
    };
    // Integer formats clamp and round, so 0.5 becomes 8 of 15 in a 4-bit channel and 16 of 31 in a
    // 5-bit one: RGB565 packs 16, 63, 0 into 0x87E0. Float and half formats keep 1.5 and -1 as
    // they are; 0x3E00 and 0xBC00 are those two values as halves.
    const Case cases[] = {
        {kTexFormatAlpha8, {255}},
        {kTexFormatRGB24, {128, 255, 0}},
        {kTexFormatRGBA32, {128, 255, 0, 255}},
        {kTexFormatARGB32, {255, 128, 255, 0}},
        {kTexFormatBGR24, {0, 255, 128}},
        {kTexFormatBGRA32, {0, 255, 128, 255}},
        {kTexFormatABGR32, {255, 0, 255, 128}},
        {kTexFormatARGB4444, W16(0xF8F0)},
        {kTexFormatRGBA4444, W16(0x8F0F)},
        {kTexFormatRGB565, W16(0x87E0)},
        {kTexFormatARGBFloat, Floats({1.0f, 0.5f, 1.5f, -1.0f})},
        {kTexFormatRGBFloat, Floats({0.5f, 1.5f, -1.0f})},
        {kTexFormatRFloat, Floats({0.5f})},
        {kTexFormatRGHalf, {0x00, 0x38, 0x00, 0x3E}},
        {kTexFormatRGBAHalf, {0x00, 0x38, 0x00, 0x3E, 0x00, 0xBC, 0x00, 0x3C}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Written(k.format, c), k.expected) << k.format;

    // The writers truncate the half mantissa (the blitter would round up to 0x3C01).
    EXPECT_EQ(Written(kTexFormatRHalf, ColorRGBAf(1.0f + 1.0f / 2048.0f, 0, 0, 0)), W16(0x3C00));

    // Sized for the largest pixel used here, four floats. The 16-bit formats below reuse it, so
    // only its first two bytes count for them.
    std::vector<uint8_t> bytes(16, 0xCD);
    WritePixelBytes(bytes.data(), 255, 0, 51, 128, kTexFormatRGBAFloat);
    float f[4];
    std::memcpy(f, bytes.data(), 16);
    EXPECT_EQ(f[2], 51 / 255.0f);
    EXPECT_EQ(f[3], 128 / 255.0f);
    // Each result nibble is the high nibble of its byte: alpha 0x78 gives 7, then 0x12, 0x34 and
    // 0x56 give 1, 3 and 5.
    WritePixelBytes(bytes.data(), 0x12, 0x34, 0x56, 0x78, kTexFormatARGB4444);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 0x7135);
    // Full red and green fill 5 and 6 bits, which gives 0xFFE0. The alpha of 0 has no place in
    // this format and is dropped.
    WritePixelBytes(bytes.data(), 255, 255, 0, 0, kTexFormatRGB565);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 0xFFE0);

    // A refused format costs one message per call, hence two for the two writers, and leaves the
    // destination bytes as they were.
    for (TextureFormat bad : {kTexFormatR16, kTexFormatGR16, kTexFormatDXT1})
    {
        LogCapture log;
        std::vector<uint8_t> out(4, 0xCD);
        WritePixelColor(out.data(), c, bad);
        WritePixelBytes(out.data(), 1, 2, 3, 4, bad);
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{kWriteMessage, kWriteMessage})) << bad;
        EXPECT_EQ(out, std::vector<uint8_t>(4, 0xCD));
    }
    // ARGBFloat is accepted by the float writer in the table above but refused by the byte writer,
    // so the two supported sets differ and have to be checked separately.
    LogCapture log;
    std::vector<uint8_t> out(16, 0xCD);
    WritePixelBytes(out.data(), 1, 2, 3, 4, kTexFormatARGBFloat); // not among the byte writer's floats
    EXPECT_EQ(log.Messages(), std::vector<std::string>{kWriteMessage});
}

TEST(ImagePixels, ReadersPerFormat)
{
    // The same stored pixel is read twice, once by ReadPixelColor into color and once by
    // ReadPixelBytes into bytes.
    struct Case
    {
        TextureFormat format;
        std::vector<uint8_t> pixel;
        ColorRGBAf color;
        ColorRGBA32 bytes;
    };
    // Channels a format lacks read as 1 or 255, so Alpha8 gives white with its own alpha. 0x8410
    // holds 16, 32, 16, which widen to 132, 130, 132; a 4-bit value widens by 17, so 4 becomes 68.
    // Float reads keep 2 and -1 while byte reads clamp them to 255 and 0. In the last row the
    // halves are the smallest subnormal and infinity, which end as bytes 0 and 255.
    const Case cases[] = {
        {kTexFormatAlpha8, {51}, {1, 1, 1, 0.2f}, {255, 255, 255, 51}},
        {kTexFormatRGB24, {255, 0, 51}, {1, 0, 0.2f, 1}, {255, 0, 51, 255}},
        {kTexFormatBGR24, {51, 0, 255}, {1, 0, 0.2f, 1}, {255, 0, 51, 255}},
        {kTexFormatRGBA32, {1, 2, 3, 4}, {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 4 / 255.0f}, {1, 2, 3, 4}},
        {kTexFormatARGB32, {4, 1, 2, 3}, {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 4 / 255.0f}, {1, 2, 3, 4}},
        {kTexFormatBGRA32, {3, 2, 1, 4}, {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 4 / 255.0f}, {1, 2, 3, 4}},
        {kTexFormatRGB565, W16(0xFFFF), {1, 1, 1, 1}, {255, 255, 255, 255}},
        {kTexFormatRGB565, W16(0x8410), {16 * (1.0f / 31), 32 * (1.0f / 63), 16 * (1.0f / 31), 1}, {132, 130, 132, 255}},
        {kTexFormatARGB4444, W16(0x8421), {4 * (1.0f / 15), 2 * (1.0f / 15), 1 * (1.0f / 15), 8 * (1.0f / 15)}, {68, 34, 17, 136}},
        {kTexFormatRGBA4444, W16(0x1234), {1 * (1.0f / 15), 2 * (1.0f / 15), 3 * (1.0f / 15), 4 * (1.0f / 15)}, {17, 34, 51, 68}},
        {kTexFormatARGBFloat, Floats({0.5f, 2, -1, 0.25f}), {2, -1, 0.25f, 0.5f}, {255, 0, 64, 128}},
        {kTexFormatRFloat, Floats({0.5f}), {0.5f, 1, 1, 1}, {128, 255, 255, 255}},
        {kTexFormatRGBFloat, Floats({0, 0.5f, 1}), {0, 0.5f, 1, 1}, {0, 128, 255, 255}},
        {kTexFormatRHalf, W16(0x3800), {0.5f, 1, 1, 1}, {128, 255, 255, 255}},
        {kTexFormatRGHalf, {0x01, 0x00, 0x00, 0x7C}, {5.9604645e-08f, INFINITY, 1, 1}, {0, 255, 255, 255}},
    };
    for (const Case& c : cases)
    {
        ColorRGBAf color;
        ReadPixelColor(c.pixel.data(), c.format, color);
        EXPECT_EQ(color, c.color) << c.format;
        ColorRGBA32 bytes;
        ReadPixelBytes(c.pixel.data(), c.format, bytes);
        EXPECT_EQ(bytes, c.bytes) << c.format;
    }
    // ABGR32 can be written but not read. The outputs start at 9 and 7, values no failed read may
    // replace, because callers depend on what they put there beforehand.
    for (TextureFormat bad : {kTexFormatABGR32, kTexFormatR16, kTexFormatGR16, kTexFormatETC_RGB4})
    {
        LogCapture log;
        const uint8_t px[4] = {1, 2, 3, 4};
        ColorRGBAf color(9, 9, 9, 9);
        ReadPixelColor(px, bad, color);
        ColorRGBA32 bytes(7, 7, 7, 7);
        ReadPixelBytes(px, bad, bytes);
        EXPECT_EQ(color, ColorRGBAf(9, 9, 9, 9)) << bad;
        EXPECT_EQ(bytes, ColorRGBA32(7, 7, 7, 7)) << bad;
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{kReadMessage, kReadMessage})) << bad;
    }
}

TEST(ImagePixels, Wrapping)
{
    struct Case
    {
        int c, n, mode, expected;
    };
    // Mode 0 repeats, modes 1 and 2 clamp. A plain remainder of -5 by 4 is -1 and needs 4 added to
    // reach 3, whereas -4 has remainder 0 and must stay 0 rather than become 4. A size of zero
    // yields 0 in both modes tried, with no division.
    const Case cases[] = {{-1, 4, 0, 3}, {-5, 4, 0, 3}, {-4, 4, 0, 0}, {9, 4, 0, 1}, {2, 0, 0, 0},
                          {7, 4, 1, 3},  {-3, 4, 1, 0}, {5, 0, 1, 0},  {2, 4, 1, 2}, {7, 4, 2, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(WrapPixelCoordinate(c.c, c.n, c.mode), c.expected) << c.c << " " << c.n << " " << c.mode;

    // A 4 x 1 image, so x = -1 and x = -5 both repeat to column 3, x = 7 clamps to it, and y = 5
    // repeats to the single row 0.
    const uint8_t row[4] = {10, 20, 30, 40};
    EXPECT_EQ(GetImagePixel(row, 4, 1, kTexFormatAlpha8, 0, -1, 0).a, 40 / 255.0f);
    EXPECT_EQ(GetImagePixel(row, 4, 1, kTexFormatAlpha8, 0, -5, 0).a, 40 / 255.0f);
    EXPECT_EQ(GetImagePixel(row, 4, 1, kTexFormatAlpha8, 1, 7, 0).a, 40 / 255.0f);
    EXPECT_EQ(GetImagePixel(row, 4, 1, kTexFormatAlpha8, 0, 1, 5).a, 20 / 255.0f);

    uint8_t px[2 * 2 * 4] = {};
    ImageReference image(2, 2, 8, kTexFormatRGBA32, px);
    // With repeat, x = -1 becomes 1 and y = 3 becomes 1, so the pixel starts at byte 1 * 8 + 1 * 4
    // = 12.
    SetImagePixel(image, -1, 3, 0, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(px[12], 255); // (1, 1)
    // Clamping sends both coordinates to 0. Green is the channel checked, at byte 1 of the first
    // pixel.
    SetImagePixel(image, -9, -9, 1, ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(px[1], 255); // (0, 0)
}

TEST(ImagePixels, BilinearSamples)
{
    // 2 x 2 RGBA32: (0,0) black, (1,0) white, (0,1) red, (1,1) green.
    const uint8_t px[16] = {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255};
    // Coordinates scale by the image size with no half-pixel offset: u = 0 hits column 0 exactly,
    // and u = 0.25 gives x = 0.5, an even mix of columns 0 and 1.
    EXPECT_EQ(GetImagePixelBilinear(px, 2, 2, kTexFormatRGBA32, 1, 0, 0), ColorRGBAf(0, 0, 0, 1));
    EXPECT_EQ(GetImagePixelBilinear(px, 2, 2, kTexFormatRGBA32, 1, 0.25f, 0), ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(GetImagePixelBilinear(px, 2, 2, kTexFormatRGBA32, 1, 0, 0.25f), ColorRGBAf(0.5f, 0, 0, 1));
    // Repeat wraps the right neighbour of the last column to column 0.
    EXPECT_EQ(GetImagePixelBilinear(px, 2, 2, kTexFormatRGBA32, 0, 0.75f, 0), ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    // Negative coordinates floor: u = -0.25 samples between column -1 (wrapped to 1) and 0.
    EXPECT_EQ(GetImagePixelBilinear(px, 2, 2, kTexFormatRGBA32, 0, -0.25f, 0), ColorRGBAf(0.5f, 0.5f, 0.5f, 1));

    // An unreadable format samples as opaque white. The bilinear call logs once, not once for each
    // of its four pixels, so two calls leave two messages.
    LogCapture log;
    const uint8_t etc[8] = {};
    EXPECT_EQ(GetImagePixelBilinear(etc, 4, 4, kTexFormatETC_RGB4, 0, 0.5f, 0.5f), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(GetImagePixel(etc, 4, 4, kTexFormatETC_RGB4, 0, 1, 1), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{kReadMessage, kReadMessage}));
}

TEST(ImagePixels, DXTReads)
{
    // One 8 x 4 DXT1 texture: block 0 red, block 1 blue (index 0 everywhere).
    const uint8_t data[16] = {0x00, 0xF8, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0, 0, 0, 0, 0, 0};
    // Each block covers 4 x 4 pixels, so column 5 falls in the blue block. In the next check x =
    // -1 repeats to column 7, also blue.
    EXPECT_EQ(GetImagePixel(data, 8, 4, kTexFormatDXT1, 0, 5, 2), ColorRGBAf(0, 0, 1, 1));
    EXPECT_EQ(GetImagePixel(data, 8, 4, kTexFormatDXT1, 0, -1, 0), ColorRGBAf(0, 0, 1, 1));
    ColorRGBA32 out[4];
    // The rectangle starts at column 3 and straddles the two blocks: its left column comes from
    // the red one, its right column from the blue one.
    ASSERT_TRUE(GetImagePixels32(data, 8, 4, kTexFormatDXT1, 3, 1, 2, 2, out));
    EXPECT_EQ(out[0], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(out[1], ColorRGBA32(0, 0, 255, 255));
    EXPECT_EQ(out[3], ColorRGBA32(0, 0, 255, 255));
    // The bilinear footprint inside the texture reads through one rectangle; at the edge per pixel.
    EXPECT_EQ(GetImagePixelBilinear(data, 8, 4, kTexFormatDXT1, 1, 3.5f / 8, 0.25f), ColorRGBAf(0.5f, 0, 0.5f, 1));
    // x = 7.5 lies between column 7 and column 8, which repeats to column 0, so blue and red mix
    // evenly.
    EXPECT_EQ(GetImagePixelBilinear(data, 8, 4, kTexFormatDXT1, 0, 7.5f / 8, 0.25f), ColorRGBAf(0.5f, 0, 0.5f, 1));
}

TEST(ImagePixels, SetImagePixelsChecksInOrder)
{
    std::vector<uint8_t> px(4 * 4 * 4, 0);
    const std::vector<ColorRGBAf> colors(16, ColorRGBAf(1, 0, 0, 1));
    struct Case
    {
        TextureFormat format;
        int x, y, w, h, count;
        const char* message;
    };
    // Several rows break more than one rule, and the single message logged shows which check comes
    // first: format, then size, then array length, then bounds. 65536 * 65536 is 2^32, which would
    // wrap to 0 in 32 bits and pass the length check. An x of 0x7FFFFFFF would likewise overflow
    // when the width is added. BGRA32 is refused here although WritePixelColor takes it.
    const Case cases[] = {
        {kTexFormatDXT5, 0, 0, 0, 0, 0, kWriteMessage},
        {kTexFormatRGBA32, 0, 0, 0, 2, 16, "Width and height must be positive"},
        {kTexFormatRGBA32, 5, 5, 2, -1, 16, "Width and height must be positive"},
        {kTexFormatRGBA32, 0, 0, 4, 4, 15, "Array size must be at least width*height"},
        {kTexFormatRGBA32, 0, 0, 65536, 65536, 16, "Array size must be at least width*height"},
        {kTexFormatRGBA32, 3, 0, 2, 1, 16, "Texture rectangle is out of bounds"},
        {kTexFormatRGBA32, -1, 0, 1, 1, 16, "Texture rectangle is out of bounds"},
        {kTexFormatRGBA32, 0x7FFFFFFF, 0, 1, 1, 16, "Texture rectangle is out of bounds"},
        {kTexFormatBGRA32, 0, 0, 1, 1, 16, kWriteMessage},
        {kTexFormatRGBA32, 1, 1, 2, 2, 4, nullptr},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        const bool ok = SetImagePixels(px.data(), 4, 4, c.format, c.x, c.y, c.w, c.h, c.count, colors.data());
        EXPECT_EQ(ok, c.message == nullptr) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_EQ(log.Messages(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
    // Only the last case writes, to columns and rows 1 and 2. Pixel (3, 3) staying zero also shows
    // that the refused 4 x 4 requests left nothing behind.
    EXPECT_EQ(px[(1 * 4 + 1) * 4], 255);
    EXPECT_EQ(px[(2 * 4 + 2) * 4 + 3], 255);
    EXPECT_EQ(px[(3 * 4 + 3) * 4], 0);

    // Half and float rows write through the float writer.
    uint16_t halves[2] = {};
    // 0.5 is 0x3800 and -2 is 0xC000 as halves, so negative values and values beyond 1 reach the
    // image without clamping.
    const ColorRGBAf two[2] = {ColorRGBAf(0.5f, 0, 0, 0), ColorRGBAf(-2.0f, 0, 0, 0)};
    ASSERT_TRUE(SetImagePixels(reinterpret_cast<uint8_t*>(halves), 2, 1, kTexFormatRHalf, 0, 0, 2, 1, 2, two));
    EXPECT_EQ(halves[0], 0x3800);
    EXPECT_EQ(halves[1], 0xC000);
}

TEST(ImagePixels, GetImagePixelsMessages)
{
    const std::vector<uint8_t> px(4 * 4 * 4, 7);
    struct Case
    {
        int x, y, w, h;
        std::string message;
    };
    // Negative origins are tested before the far edges, and the last failure supplies the one
    // message: in the fourth row 3 + 2 > 4 replaces the complaint about y = -1. The text prints
    // the operands rather than the sum, and the sum 2147483647 + 1 must be compared without
    // wrapping.
    const Case cases[] = {
        {0, 0, 0, 1, "Width and height must be positive"},
        // The later check overwrites the earlier message.
        {-1, -2, 1, 1, "Texture rectangle is out of bounds (-2 < 0)"},
        {-1, 0, 1, 1, "Texture rectangle is out of bounds (-1 < 0)"},
        {3, -1, 2, 1, "Texture rectangle is out of bounds (3 + 2 > 4)"},
        {0, 2, 1, 3, "Texture rectangle is out of bounds (2 + 3 > 4)"},
        {0x7FFFFFFF, 0, 1, 1, "Texture rectangle is out of bounds (2147483647 + 1 > 4)"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        std::vector<ColorRGBAf> out(16);
        std::vector<ColorRGBA32> out32(16);
        EXPECT_FALSE(GetImagePixels(px.data(), 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h, out.data()));
        EXPECT_FALSE(GetImagePixels32(px.data(), 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h, out32.data()));
        EXPECT_EQ(log.Messages(), (std::vector<std::string>{c.message, c.message}));
    }
    // RFloat and BGR24 work in the single-pixel readers but not here: the rectangle read supports
    // a smaller set of formats.
    for (TextureFormat bad : {kTexFormatRFloat, kTexFormatETC_RGB4, kTexFormatBGR24})
    {
        LogCapture log;
        ColorRGBAf out[1];
        EXPECT_FALSE(GetImagePixels(px.data(), 4, 4, bad, 0, 0, 1, 1, out)) << bad;
        EXPECT_EQ(log.Messages(), std::vector<std::string>{kReadMessage}) << bad;
    }
}

TEST(ImagePixels, RectangleReadsPerFormat)
{
    // Row 1 of a 2 x 2 image is read from (0, 1); the arrays are row-major.
    const float rgbaFloat[16] = {0, 0, 0, 0, 0, 0, 0, 0, 2, -1, 0.5f, 1, 0.25f, 0.25f, 0.25f, 0.25f};
    ColorRGBA32 out32[2];
    ASSERT_TRUE(GetImagePixels32(reinterpret_cast<const uint8_t*>(rgbaFloat), 2, 2, kTexFormatRGBAFloat, 0, 1, 2, 1, out32));
    EXPECT_EQ(out32[0], ColorRGBA32(255, 0, 128, 255));
    EXPECT_EQ(out32[1], ColorRGBA32(64, 64, 64, 64));
    ColorRGBAf out[2];
    ASSERT_TRUE(GetImagePixels(reinterpret_cast<const uint8_t*>(rgbaFloat), 2, 2, kTexFormatRGBAFloat, 0, 1, 2, 1, out));
    EXPECT_EQ(out[0], ColorRGBAf(2, -1, 0.5f, 1));

    const uint8_t alpha[4] = {1, 2, 3, 4};
    // Column 1 over two rows picks bytes 2 and 4, which lie one image row apart but end up side by
    // side in the output.
    ASSERT_TRUE(GetImagePixels32(alpha, 2, 2, kTexFormatAlpha8, 1, 0, 1, 2, out32));
    EXPECT_EQ(out32[0], ColorRGBA32(255, 255, 255, 2));
    EXPECT_EQ(out32[1], ColorRGBA32(255, 255, 255, 4));
    const uint16_t rgb565[1] = {0xF800};
    ASSERT_TRUE(GetImagePixels32(reinterpret_cast<const uint8_t*>(rgb565), 1, 1, kTexFormatRGB565, 0, 0, 1, 1, out32));
    EXPECT_EQ(out32[0], ColorRGBA32(255, 0, 0, 255));
    // These halves are 1, 2, -1 and 0.5, so the read has to clamp in both directions and round
    // 127.5 up to 128.
    const uint16_t halves[4] = {0x3C00, 0x4000, 0xBC00, 0x3800};
    ASSERT_TRUE(GetImagePixels32(reinterpret_cast<const uint8_t*>(halves), 1, 1, kTexFormatRGBAHalf, 0, 0, 1, 1, out32));
    EXPECT_EQ(out32[0], ColorRGBA32(255, 255, 0, 128));
}
