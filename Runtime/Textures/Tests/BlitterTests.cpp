// The blitter: converters, scaling rows, the float path and its messages,
// clearing, flipping and the two half rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Math/Color/Half.h"
#include "Runtime/Textures/Blitter.h"
#include "Runtime/Textures/ImageReference.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Blits a single pixel with mode 0, which does not scale, and returns the destination's raw bytes
// in memory order. The destination starts out as fill, so a format pair that writes nothing comes
// back as 0xCD bytes instead of plausible zeros. pixel must hold one whole pixel of the source
// format; it is taken by value because the image reference is built on a writable pointer to it.
std::vector<uint8_t> Convert(TextureFormat from, std::vector<uint8_t> pixel, TextureFormat to, uint8_t fill = 0xCD)
{
    std::vector<uint8_t> out(GetBytesFromTextureFormat(to), fill);
    ImageReference src(1, 1, GetBytesFromTextureFormat(from), from, pixel.data());
    ImageReference dst(1, 1, GetBytesFromTextureFormat(to), to, out.data());
    dst.BlitImage(src, 0);
    return out;
}

// Splits a packed pixel low byte first, as a little-endian machine stores it: 0xF800 becomes
// {0x00, 0xF8}. The case tables can then state 16-bit pixels as one number.
std::vector<uint8_t> Word16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

// Copies the object's bytes. For an array argument T is the array type itself, so a float[4]
// yields 16 bytes and not the size of a pointer.
template<class T>
std::vector<uint8_t> Bytes(const T& value)
{
    std::vector<uint8_t> out(sizeof(T));
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}
} // namespace

// The table pins three rules: narrowing keeps a channel's top bits, widening repeats the top bits
// in the new low ones, and a source without alpha becomes opaque. Alpha8 is the opposite case,
// with colour channels that become 0.
TEST(Blitter, IntegerConvertersWidenNarrowAndReorder)
{
    struct Case
    {
        const char* what;
        TextureFormat from;
        std::vector<uint8_t> pixel;
        TextureFormat to;
        std::vector<uint8_t> expected;
    };
    // Worked rows: 0x8410 holds red 16, green 32 and blue 16; red widens to 16 << 3 | 16 >> 2 =
    // 0x84 and green to 32 << 2 | 32 >> 4 = 0x82. In the BGR24 to 565 row, red 0x7F keeps 15,
    // green 0x80 keeps 32 and blue 0xFF keeps 31, which pack to 0x7C1F.
    const Case cases[] = {
        // Routed through format 10 (RGB565 has no direct RGBA32 converter).
        {"565 red to RGBA32", kTexFormatRGB565, Word16(0xF800), kTexFormatRGBA32, {255, 0, 0, 255}},
        {"RGBA32 to ARGB4444", kTexFormatRGBA32, {255, 255, 255, 128}, kTexFormatARGB4444, Word16(0x8FFF)},
        {"RGBA32 to RGBA4444", kTexFormatRGBA32, {0x12, 0x34, 0x56, 0x78}, kTexFormatRGBA4444, Word16(0x1357)},
        {"ABGR32 to ARGB32", kTexFormatABGR32, {4, 3, 2, 1}, kTexFormatARGB32, {4, 1, 2, 3}},
        // Direct pairs.
        {"Alpha8 to BGRA32", kTexFormatAlpha8, {200}, kTexFormatBGRA32, {0, 0, 0, 200}},
        {"Alpha8 to RGBA32", kTexFormatAlpha8, {200}, kTexFormatRGBA32, {0, 0, 0, 200}},
        {"565 green to BGR24", kTexFormatRGB565, Word16(0x07E0), kTexFormatBGR24, {0, 255, 0}},
        {"565 to RGB24 bit replication", kTexFormatRGB565, Word16(0x8410), kTexFormatRGB24, {0x84, 0x82, 0x84}},
        {"565 to ARGB4444", kTexFormatRGB565, Word16(0x8000), kTexFormatARGB4444, Word16(0xF800)},
        {"ARGB4444 to BGRA32 x17", kTexFormatARGB4444, Word16(0x8421), kTexFormatBGRA32, {17, 34, 68, 136}},
        {"ARGB4444 to RGBA32", kTexFormatARGB4444, Word16(0x8421), kTexFormatRGBA32, {68, 34, 17, 136}},
        {"ARGB4444 to 565 (4 to 5 and 6 bits)", kTexFormatARGB4444, Word16(0x0A50), kTexFormatRGB565, Word16(0xAAA0)},
        {"BGR24 to 565", kTexFormatBGR24, {0xFF, 0x80, 0x7F}, kTexFormatRGB565, Word16(0x7C1F)},
        {"BGR24 to ARGB4444", kTexFormatBGR24, {0x10, 0x20, 0x30}, kTexFormatARGB4444, Word16(0xF321)},
        {"BGRA32 to 565 narrows", kTexFormatBGRA32, {0xFF, 0x80, 0x7F, 9}, kTexFormatRGB565, Word16(0x7C1F)},
        {"BGRA32 to Alpha8 keeps alpha", kTexFormatBGRA32, {1, 2, 3, 77}, kTexFormatAlpha8, {77}},
        {"BGRA32 to ABGR32", kTexFormatBGRA32, {1, 2, 3, 4}, kTexFormatABGR32, {4, 1, 2, 3}},
        {"BGRA32 to RGBA4444", kTexFormatBGRA32, {0x56, 0x34, 0x12, 0x78}, kTexFormatRGBA4444, Word16(0x1357)},
        {"RGB24 to BGRA32 opaque", kTexFormatRGB24, {1, 2, 3}, kTexFormatBGRA32, {3, 2, 1, 255}},
        {"RGBA32 to BGRA32", kTexFormatRGBA32, {1, 2, 3, 4}, kTexFormatBGRA32, {3, 2, 1, 4}},
        {"RGBA4444 to RGBA32", kTexFormatRGBA4444, Word16(0x1234), kTexFormatRGBA32, {17, 34, 51, 68}},
        {"ARGB32 to RGBA32", kTexFormatARGB32, {4, 1, 2, 3}, kTexFormatRGBA32, {1, 2, 3, 4}},
        {"ABGR32 to RGBA32", kTexFormatABGR32, {4, 3, 2, 1}, kTexFormatRGBA32, {1, 2, 3, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Convert(c.from, c.pixel, c.to), c.expected) << c.what;
}

// An unsupported pair must be a silent no-op in both directions, and the float path is no way
// around it. The proof is that the fill bytes survive.
TEST(Blitter, FormatsWithoutConvertersLeaveTheDestination)
{
    EXPECT_EQ(Convert(kTexFormatGR16, {1, 2}, kTexFormatRGBA32), std::vector<uint8_t>(4, 0xCD));
    EXPECT_EQ(Convert(kTexFormatRGBA32, {1, 2, 3, 4}, kTexFormatGR16), std::vector<uint8_t>(2, 0xCD));
    EXPECT_EQ(Convert(kTexFormatGR16, {1, 2}, kTexFormatRGBAFloat), std::vector<uint8_t>(16, 0xCD));

    // Blitter-only formats: 3 (RGB332), 7 (ARGB1555) and 14 (RG16).
    for (int f : {3, 7, 14})
    {
        uint8_t src[4] = {0x12, 0x34, 0x56, 0x78};
        uint8_t dst[4] = {0xCD, 0xCD, 0xCD, 0xCD};
        const uint32_t bytes = GetPixelFormatDescriptor(f).bitsPerPixel / 8;
        // Blit takes the destination first, then the source; a bitmap is width, height, bytes per
        // row, format and pixels. The row size comes from the descriptor because these formats
        // differ in pixel size.
        Blit({1, 1, 4, kBlitterBGRA32, dst}, {1, 1, int32_t(bytes), f, src}, 0);
        EXPECT_EQ(dst[0], 0xCD) << f;
        Blit({1, 1, int32_t(bytes), f, dst}, {1, 1, 4, kBlitterBGRA32, src}, 0);
        EXPECT_EQ(dst[0], 0xCD) << f;
    }
}

// Each table entry is already truncated, here matching the usual weights 0.299, 0.587 and 0.114:
// 255 * 0.587 = 149.7 is stored as 149. A grey value is the sum of three entries, so the
// truncation losses add up.
TEST(Blitter, GreyUsesTheLuminanceTable)
{
    const auto& table = GetLuminanceTable();
    EXPECT_EQ(table[255][0], 76);
    EXPECT_EQ(table[255][1], 149);
    EXPECT_EQ(table[255][2], 29);
    EXPECT_EQ(table[100][0], 29);
    EXPECT_EQ(table[100][1], 58);
    EXPECT_EQ(table[100][2], 11);

    uint8_t grey = 0;
    uint8_t bgra[4] = {0, 0, 255, 0}; // red
    Blit({1, 1, 1, kBlitterGrey8, &grey}, {1, 1, 4, kBlitterBGRA32, bgra}, 0);
    EXPECT_EQ(grey, 76);
    uint8_t white[3] = {255, 255, 255};
    // White sums to 76 + 149 + 29 = 254, not 255. Rounding the table entries instead would change
    // this result.
    Blit({1, 1, 1, kBlitterGrey8, &grey}, {1, 1, 3, kBlitterRGB24, white}, 0); // routed through 10
    EXPECT_EQ(grey, 254);
    grey = 100;
    uint16_t rgb565 = 0;
    Blit({1, 1, 2, kBlitterRGB565, reinterpret_cast<uint8_t*>(&rgb565)}, {1, 1, 1, kBlitterGrey8, &grey}, 0);
    // Grey 100 goes into all three channels and is narrowed: 100 >> 3 = 12 for red and blue, 100
    // >> 2 = 25 for green, which pack to 0x632C.
    EXPECT_EQ(rgb565, 0x632C);
    uint8_t out[4] = {};
    Blit({1, 1, 4, kBlitterRGBA32, out}, {1, 1, 1, kBlitterGrey8, &grey}, 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{100, 100, 100, 255}));
}

TEST(Blitter, PointScalingRepeatsBlocks)
{
    // Pixel i has the value i + 1 in all four bytes, so the sixteen pixels are distinct and a mix
    // of neighbours or a wrong index shows up whatever the byte order.
    uint32_t src[16];
    for (int i = 0; i < 16; ++i)
        src[i] = 0x01010101u * uint32_t(i + 1);
    std::vector<uint32_t> dst(64, 0);
    ImageReference s(4, 4, 16, kTexFormatRGBA32, src);
    ImageReference d(8, 8, 32, kTexFormatRGBA32, dst.data());
    d.BlitImage(s, 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(dst[y * 8 + x], src[(y / 2) * 4 + x / 2]) << x << "," << y;

    // Shrinking picks the pixel under each step's centre: 4 -> 2 takes columns 1 and 3.
    uint32_t small[4] = {};
    // The step is 2 and its centres lie at 1 and 3 on both axes, so the first output is row 1,
    // column 1 (index 5) and the last is row 3, column 3 (index 15).
    ImageReference(2, 2, 8, kTexFormatRGBA32, small).BlitImage(s, 1);
    EXPECT_EQ(small[0], src[5]);
    EXPECT_EQ(small[1], src[7]);
    EXPECT_EQ(small[3], src[15]);
}

// Two pixels stretched to three sample at -1/6, 1/2 and 7/6. The outer two end up as the source's
// end pixels and the middle one is an even mix, so the middle pixel alone shows how the working
// format truncates.
TEST(Blitter, BilinearRowsTruncatePerWorkingFormat)
{
    struct Case
    {
        const char* what;
        TextureFormat from;
        std::vector<uint8_t> row; // two pixels
        TextureFormat to;
        std::vector<uint8_t> expected; // three pixels
    };
    // The middle pixel is mixed in each channel's own width: 31 / 2 gives 15 and 63 / 2 gives 31
    // in 565, which pack to 0x7BEF, and 15 / 2 gives 7 per channel in ARGB4444, or 0x7777. Mixing
    // in 8 bits and narrowing afterwards is a different calculation, so the choice of working
    // format is part of the result.
    const Case cases[] = {
        {"RGBA32 0/255 gives 127",
         kTexFormatRGBA32,
         {0, 0, 0, 0, 255, 255, 255, 255},
         kTexFormatRGBA32,
         {0, 0, 0, 0, 127, 127, 127, 127, 255, 255, 255, 255}},
        {"565 uses 5 fraction bits", kTexFormatRGB565, {0, 0, 0xFF, 0xFF}, kTexFormatRGB565, {0, 0, 0xEF, 0x7B, 0xFF, 0xFF}},
        {"ARGB4444 uses 4 fraction bits", kTexFormatARGB4444, {0, 0, 0xFF, 0xFF}, kTexFormatARGB4444, {0, 0, 0x77, 0x77, 0xFF, 0xFF}},
        {"Alpha8", kTexFormatAlpha8, {10, 20}, kTexFormatAlpha8, {10, 15, 20}},
        {"RGBA32 into BGRA32 scales in format 10",
         kTexFormatRGBA32,
         {0, 0, 0, 0, 255, 0, 100, 255},
         kTexFormatBGRA32,
         {0, 0, 0, 0, 50, 0, 127, 127, 100, 0, 255, 255}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out(3 * GetBytesFromTextureFormat(c.to), 0xCD);
        ImageReference s(2, 1, 2 * GetBytesFromTextureFormat(c.from), c.from, const_cast<uint8_t*>(c.row.data()));
        ImageReference(3, 1, 3 * GetBytesFromTextureFormat(c.to), c.to, out.data()).BlitImage(s, 2);
        EXPECT_EQ(out, c.expected) << c.what;
    }

    // Shrinking: start half a step in, less half a pixel; each output averages a pair.
    uint8_t row[4] = {0, 100, 200, 255};
    uint8_t two[2] = {};
    // The samples fall at 0.5 and 2.5: (0 + 100) / 2 = 50, and (200 + 255) / 2 = 227.5, which
    // truncates to 227.
    ImageReference(2, 1, 2, kTexFormatAlpha8, two).BlitImage(ImageReference(4, 1, 4, kTexFormatAlpha8, row), 2);
    EXPECT_EQ(two[0], 50);
    EXPECT_EQ(two[1], 227);

    // Vertically: a 1 x 2 column into 1 x 3 interpolates rows the same way.
    uint8_t column[2] = {0, 255};
    uint8_t three[3] = {};
    ImageReference(1, 3, 1, kTexFormatAlpha8, three).BlitImage(ImageReference(1, 2, 1, kTexFormatAlpha8, column), 2);
    EXPECT_EQ(std::vector<uint8_t>(three, three + 3), (std::vector<uint8_t>{0, 127, 255}));
}

// Unlike the integer scaler, the float path rounds to nearest and clamps when it writes 8-bit
// channels; between float formats the values pass through unclamped.
TEST(Blitter, FloatConversions)
{
    // 128 / 255 rounds to the nearest half; missing channels read back as 1.
    const std::vector<uint8_t> half = Convert(kTexFormatRGBA32, {128, 64, 32, 255}, kTexFormatRHalf);
    // 128 / 255 is 0.50196, and halves from 0.5 to 1 are 1/2048 apart: 1028.02 steps round to
    // 1028, four above 0.5 (0x3800), hence 0x3804. On the way back 1028 / 2048 * 255 is 127.998,
    // which rounds to 128.
    EXPECT_EQ(half, Word16(0x3804));
    EXPECT_EQ(Convert(kTexFormatRHalf, half, kTexFormatRGBA32), (std::vector<uint8_t>{128, 255, 255, 255}));

    const float rgba[4] = {-1.0f, 2.0f, 0.5f, 0.25f};
    std::vector<uint8_t> floats(16);
    std::memcpy(floats.data(), rgba, 16);
    // -1 clamps to 0 and 2 to 255, while 0.5 * 255 = 127.5 rounds up to 128 and 63.75 to 64. The
    // 565 check below narrows these bytes: blue 128 >> 3 = 16 gives the low 0x10 of 0x07F0.
    EXPECT_EQ(Convert(kTexFormatRGBAFloat, floats, kTexFormatRGBA32), (std::vector<uint8_t>{0, 255, 128, 64}));
    // Through a temporary of format 10 into 565.
    EXPECT_EQ(Convert(kTexFormatRGBAFloat, floats, kTexFormatRGB565), Word16(0x07F0));
    // ARGBFloat stores alpha first.
    const float argb[4] = {0.25f, -1.0f, 2.0f, 0.5f};
    EXPECT_EQ(Convert(kTexFormatARGBFloat, Bytes(argb), kTexFormatRGBAFloat), floats);

    // Integer sources: v x (1/255); absent channels 1.
    const std::vector<uint8_t> f = Convert(kTexFormatRGB24, {255, 0, 51}, kTexFormatRGBAFloat);
    float got[4];
    std::memcpy(got, f.data(), 16);
    // The comparisons are exact, so the expected values use the same multiplication by the
    // reciprocal; v / 255.0f may differ in the last bit.
    EXPECT_EQ(got[0], 255.0f * (1.0f / 255.0f));
    EXPECT_EQ(got[1], 0.0f);
    EXPECT_EQ(got[2], 51.0f * (1.0f / 255.0f));
    EXPECT_EQ(got[3], 1.0f);
    // Float to float sets the channels the source lacks to 1; half to half is bit for bit.
    const float red = 0.75f;
    const std::vector<uint8_t> rg = Convert(kTexFormatRFloat, Bytes(red), kTexFormatRGFloat);
    float pair[2];
    std::memcpy(pair, rg.data(), 8);
    EXPECT_EQ(pair[0], 0.75f);
    EXPECT_EQ(pair[1], 1.0f);
    const uint16_t nan = 0x7E01;
    // The NaN keeps its payload bit, which a trip through float arithmetic need not preserve. The
    // green channel that the source lacks is filled with 0x3C00, the half for 1.
    EXPECT_EQ(Convert(kTexFormatRHalf, Bytes(nan), kTexFormatRGHalf), (std::vector<uint8_t>{0x01, 0x7E, 0x00, 0x3C}));
}

// When both sides are float formats they must be the same one, and a float side must have four
// 32-bit channels. A refused pair logs one message and leaves the destination alone. The text says
// bilinear, yet point scaling (mode 1) is refused in the same way.
TEST(Blitter, FloatScalingMessages)
{
    struct Case
    {
        TextureFormat from, to;
        const char* message; // null: scales
    };
    const char* kDifferent = "Bilinear floating-point blitter is not supported for different pixel formats";
    const char* kRGBAOnly = "Bilinear floating-point blitter is only supported for RGBA float formats";
    const Case cases[] = {
        {kTexFormatRGBAFloat, kTexFormatRGBAHalf, kDifferent}, {kTexFormatRGBAFloat, kTexFormatARGBFloat, kDifferent},
        {kTexFormatRGFloat, kTexFormatRGFloat, kRGBAOnly},     {kTexFormatRGBAHalf, kTexFormatRGBAHalf, kRGBAOnly},
        {kTexFormatRGBA32, kTexFormatRGBAHalf, kRGBAOnly},     {kTexFormatRHalf, kTexFormatRGBA32, kRGBAOnly},
        {kTexFormatRGBAFloat, kTexFormatRGBAFloat, nullptr},   {kTexFormatRGBA32, kTexFormatRGBAFloat, nullptr},
        {kTexFormatARGBFloat, kTexFormatBGRA32, nullptr},
    };
    for (const Case& c : cases)
    {
        // Both buffers are sized for the largest pixel, 16 bytes: 2 x 2 pixels in the source and 4
        // x 4 in the destination. Smaller formats use just the front part, so the comparison also
        // covers the bytes behind the image.
        std::vector<uint8_t> src(4 * 16, 0x3C); // small positive floats and halves
        std::vector<uint8_t> dst(16 * 16, 0xAB);
        const std::vector<uint8_t> before = dst;
        for (int mode : {1, 2})
        {
            // A new capture per mode keeps the messages of mode 1 out of the check for mode 2.
            LogCapture log;
            ImageReference s(2, 2, 2 * GetBytesFromTextureFormat(c.from), c.from, src.data());
            ImageReference(4, 4, 4 * GetBytesFromTextureFormat(c.to), c.to, dst.data()).BlitImage(s, mode);
            if (c.message)
            {
                EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message}) << c.from << " " << c.to;
                EXPECT_EQ(dst, before) << c.from << " " << c.to;
            }
            else
            {
                EXPECT_TRUE(log.Messages().empty()) << c.from << " " << c.to;
                EXPECT_NE(dst, before) << c.from << " " << c.to;
            }
        }
    }
}

// The middle output is the plain average {0.5, 1, 2, 4}, with no truncation, and the last one is
// the second source pixel unchanged. Row sizes are 16 bytes per pixel, hence 48 and 32.
TEST(Blitter, FloatBilinearScaler)
{
    const float src[2][4] = {{0, 0, 0, 0}, {1, 2, 4, 8}};
    float dst[3][4] = {};
    ImageReference(3, 1, 48, kTexFormatRGBAFloat, dst)
        .BlitImage(ImageReference(2, 1, 32, kTexFormatRGBAFloat, const_cast<float*>(&src[0][0])), 2);
    EXPECT_EQ(dst[1][0], 0.5f);
    EXPECT_EQ(dst[1][3], 4.0f);
    EXPECT_EQ(dst[2][2], 4.0f);
}

// Pins the difference between the two converters so that neither is swapped for the other: the
// blitter rounds to nearest, with ties away from zero, and loses the sign of zero; the pixel
// writers truncate and keep it.
TEST(Blitter, HalfRules)
{
    struct Case
    {
        float value;
        uint16_t rounded;   // the blitter
        uint16_t truncated; // the pixel writers' HalfConverter
    };
    const float tie = 1.0f + 1.0f / 2048.0f; // exactly half a half-ulp above 1
    // The tie separates the rounding rules: round-to-even would give 0x3C00, not 0x3C01. 65520
    // lies midway between the largest half, 65504, and 65536, so rounding reaches infinity where
    // truncation stays at 0x7BFF. 1e-8 is below half of the smallest half, 2^-24, and becomes 0
    // either way.
    const Case cases[] = {
        {1.0f, 0x3C00, 0x3C00},
        {tie, 0x3C01, 0x3C00},
        {-tie, 0xBC01, 0xBC00},
        {65504.0f, 0x7BFF, 0x7BFF},
        {65520.0f, 0x7C00, 0x7BFF},
        {-1e9f, 0xFC00, 0xFC00},
        {-0.0f, 0x0000, 0x8000},
        {1e-8f, 0x0000, 0x0000},
        {std::ldexp(1.0f, -24), 0x0001, 0x0001},
        {std::ldexp(1.5f, -24), 0x0002, 0x0001},
        {std::ldexp(1.0f, -14), 0x0400, 0x0400},
        {INFINITY, 0x7C00, 0x7C00},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(BlitterFloatToHalf(c.value), c.rounded) << c.value;
        EXPECT_EQ(FloatToHalf(c.value), c.truncated) << c.value;
    }
    // A NaN needs all exponent bits set and a nonzero mantissa; with a zero mantissa it would turn
    // into infinity. The exact payload is left open.
    EXPECT_EQ(BlitterFloatToHalf(NAN) & 0x7C00, 0x7C00);
    EXPECT_NE(BlitterFloatToHalf(NAN) & 0x3FF, 0);

    // Half to float is exact for every value: back to the same bits.
    for (uint32_t h = 0; h < 65536; ++h)
    {
        const float f = HalfToFloat(uint16_t(h));
        if (std::isnan(f))
            continue;
        // 0x8000 is the one exception, since the blitter writes negative zero as 0. NaNs are
        // skipped above because their payload need not survive. ASSERT stops at the first mismatch
        // instead of reporting thousands.
        ASSERT_EQ(BlitterFloatToHalf(f), (h == 0x8000 ? 0 : h)) << h;
    }
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(HalfToFloat(0xFC00), -INFINITY);
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
}

// The last argument of ClearBitmap is a set of flags: 1 writes colour, 2 writes alpha and 3 both.
// Channels that are not selected must keep their old bits.
TEST(Blitter, ClearAndFlip)
{
    uint16_t rgb565[4] = {0x1234, 0x1234, 0x1234, 0x1234};
    ClearBitmap({2, 2, 4, kBlitterRGB565, reinterpret_cast<uint8_t*>(rgb565)}, 255, 0, 0, 0, 1);
    for (uint16_t p : rgb565)
        EXPECT_EQ(p, 0xF800);

    uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ClearBitmap({2, 1, 8, kBlitterRGBA32, rgba}, 9, 9, 9, 200, 2); // alpha only
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 8), (std::vector<uint8_t>{1, 2, 3, 200, 5, 6, 7, 200}));
    uint16_t argb4444 = 0;
    // The top four bits of each value are packed as alpha 7, red 1, green 3, blue 5, giving
    // 0x7135.
    ClearBitmap({1, 1, 2, kBlitterARGB4444, reinterpret_cast<uint8_t*>(&argb4444)}, 0x12, 0x34, 0x56, 0x78, 3);
    EXPECT_EQ(argb4444, 0x7135);

    // Alpha8 has no grey channel: flag 1 writes nothing, flag 2 the alpha.
    uint8_t alpha = 5;
    ClearBitmap({1, 1, 1, kBlitterA8, &alpha}, 255, 255, 255, 99, 1);
    EXPECT_EQ(alpha, 5);
    ClearBitmap({1, 1, 1, kBlitterA8, &alpha}, 255, 255, 255, 99, 2);
    EXPECT_EQ(alpha, 99);
    uint8_t grey = 0;
    // Clearing grey goes through the luminance weights too: pure red becomes 76, as in the
    // conversion test.
    ClearBitmap({1, 1, 1, kBlitterGrey8, &grey}, 255, 0, 0, 0, 1);
    EXPECT_EQ(grey, 76);

    {
        Image half(2, 2, kTexFormatRGBAHalf);
        std::memset(half.GetImageData(), 0x11, 32);
        LogCapture log;
        half.ClearImage(ColorRGBA32(1, 2, 3, 4), 3);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Clearing float images not supported in player"});
        // Byte 31 is the last of 2 x 2 pixels at 8 bytes each; it shows that the refused clear did
        // not run to the end of the image.
        EXPECT_EQ(half.GetImageData()[31], 0x11);
    }

    uint8_t rows[3][2] = {{1, 1}, {2, 2}, {3, 3}};
    ImageReference three(2, 3, 2, kTexFormatAlpha8, rows);
    three.FlipImageY();
    EXPECT_EQ(rows[0][0], 3);
    EXPECT_EQ(rows[1][1], 2);
    EXPECT_EQ(rows[2][0], 1);
    float frows[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    // Here a pixel is 16 bytes; checking the last float of the row shows that the swap covers the
    // whole row and not just one byte per pixel.
    ImageReference(1, 2, 16, kTexFormatRGBAFloat, frows).FlipImageY();
    EXPECT_EQ(frows[0][3], 8.0f);
}

// The channel index is 0 red, 1 green, 2 blue, 3 alpha, whatever the order in memory.
TEST(Blitter, DescriptorsFromMasks)
{
    const PixelFormatDescriptor& d565 = GetPixelFormatDescriptor(kBlitterRGB565);
    EXPECT_EQ(d565.bitsPerPixel, 16u);
    EXPECT_EQ(d565.bitWidths[1], 6);
    EXPECT_EQ(d565.highestBits[0], 15);
    const PixelFormatDescriptor& d1555 = GetPixelFormatDescriptor(kBlitterARGB1555);
    EXPECT_EQ(d1555.masks[3], 0x8000u);
    EXPECT_EQ(d1555.bitWidths[3], 1);
    // This mask is a single bit, not the span of a 32-bit channel, so a float format's masks
    // cannot be used to extract channels as the integer formats' can.
    EXPECT_EQ(GetPixelFormatDescriptor(kBlitterARGBFloat).masks[3], 1u);
    EXPECT_EQ(GetPixelFormatDescriptor(kBlitterGrey8).masks[2], 0xFFu);
    // R16 has no blitter format at all, while GR16 has one but, as tested above, no converters.
    EXPECT_EQ(GetBlitterFormat(kTexFormatR16), kBlitterNone);
    EXPECT_EQ(GetBlitterFormat(kTexFormatABGR32), kBlitterABGR32);
    EXPECT_EQ(GetBlitterFormat(kTexFormatGR16), kBlitterGR16);
}
