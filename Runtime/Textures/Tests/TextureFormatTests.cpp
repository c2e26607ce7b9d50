// Format properties and image sizes against the format table.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Both ends of a pair are included, so {10, 12} gives 10, 11 and 12 and {9, 9} a single value.
// Overlapping pairs merge in the set, and a pair whose first exceeds its second adds nothing.
std::set<int> Range(std::initializer_list<std::pair<int, int>> ranges)
{
    std::set<int> out;
    for (const auto& r : ranges)
        for (int v = r.first; v <= r.second; ++v)
            out.insert(v);
    return out;
}
} // namespace

TEST(TextureFormat, PredicatesMatchTheirListsOverEveryValue)
{
    struct Case
    {
        const char* name;
        bool (*predicate)(int);
        std::set<int> trueFor;
    };
    // Each set is the complete list of values that give true, so the loop also demands false for
    // every other sampled value. A format added to a predicate must be added to its set here.
    const Case cases[] = {
        {"IsAnyCompressed", &IsAnyCompressedTextureFormat, Range({{10, 12}, {28, 36}, {41, 61}})},
        {"IsCrunch", &IsCompressedCrunchTextureFormat, {28, 29}},
        {"IsETC", &IsCompressedETCTextureFormat, {34, 60, 61}},
        {"IsATC", &IsCompressedATCTextureFormat, {35, 36}},
        {"IsAltETC", &IsAltETCTextureFormat, {60, 61}},
        {"IsValid", &IsValidTextureFormat, Range({{1, 22}, {28, 36}, {41, 61}})},
        {"HasAlpha", &HasAlphaTextureFormat,
         Range(
             {{1, 2}, {4, 6}, {9, 9}, {11, 14}, {17, 17}, {20, 20}, {29, 29}, {31, 31}, {33, 33}, {36, 36}, {46, 47}, {54, 59}, {61, 61}})},
        {"IsHalf", &IsHalfTextureFormat, {15, 16, 17}},
        {"IsFloat", &IsFloatTextureFormat, {6, 18, 19, 20, 23}},
    };
    // The values -1 and 62 lie one step outside the run of 0 to 61, and 1000 lies far beyond it.
    std::vector<int> values;
    for (int v = -1; v <= 62; ++v)
        values.push_back(v);
    values.push_back(1000);
    for (const Case& c : cases)
        for (int v : values)
            EXPECT_EQ(c.predicate(v), c.trueFor.count(v) == 1) << c.name << " " << v;

    // This list is not the valid list minus the compressed one: 23 and 1000 count as uncompressed
    // without being valid above, while 9 and 22 are valid but belong to neither group.
    const std::set<int> uncompressed = Range({{1, 8}, {13, 21}, {23, 23}, {1000, 1000}});
    for (int v : values)
    {
        EXPECT_EQ(IsUncompressedImageFormat(4, 4, v), uncompressed.count(v) == 1) << v;
        // A zero or negative side makes the answer false even for formats in the set.
        EXPECT_FALSE(IsUncompressedImageFormat(0, 4, v)) << v;
        EXPECT_FALSE(IsUncompressedImageFormat(4, -1, v)) << v;
    }
}

TEST(TextureFormat, BytesBlockSizesAndMinimumMipSides)
{
    // The initialiser stops at index 23. C++ fills entries 24 to 61 with zero, which is the
    // expected answer there.
    const int bytes[62] = {0, 1, 2, 3, 4, 4, 16, 2, 3, 2, 0, 0, 0, 2, 4, 2, 4, 8, 4, 8, 16, 2, 0, 12};
    for (int v = 0; v < 62; ++v)
        EXPECT_EQ(GetBytesFromTextureFormat(v), bytes[v]) << v;
    EXPECT_EQ(GetBytesFromTextureFormat(1000), 4);
    EXPECT_EQ(GetBytesFromTextureFormat(62), 0);
    EXPECT_EQ(GetBytesFromTextureFormat(-3), 0);
    // A row is width times bytes per texel, 10 * 4 = 40. A block format has no bytes per texel, so
    // its row comes out as 0.
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(10, kTexFormatABGR32), 40);
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(10, kTexFormatDXT1), 0);

    const std::set<int> block4 = Range({{10, 12}, {34, 36}, {41, 47}, {60, 61}});
    // The step is 1 up to 62 and then 938, so the loop runs from -1 to 62, visits 1000 and ends.
    for (int v = -1; v <= 1000; v += (v < 62 ? 1 : 938))
    {
        EXPECT_EQ(GetTextureFormatBlockSize(v), block4.count(v) ? 4 : 1) << v;
        int minimum = 1;
        // 60 and 61 are also in the 4 x 4 block set, so this branch has to come before that test
        // or they would get 4.
        if (v == 30 || v == 31 || v == 60 || v == 61)
            minimum = 16;
        else if (v == 32 || v == 33)
            minimum = 8;
        else if (block4.count(v))
            minimum = 4;
        EXPECT_EQ(GetMinimumTextureMipSizeForFormat(v), minimum) << v;
        EXPECT_EQ(GetImageAllocationPadding(v), 16);
    }
}

TEST(TextureFormat, ImageSizesPerFamily)
{
    struct Case
    {
        int format, width, height, bytes;
    };
    // Formats counted in whole blocks round each side up: DXT1 at 13 x 13 is 4 * 4 blocks of 8
    // bytes, 128, and a 5 x 5 ASTC block gives 3 * 3 * 16 = 144. PVRTC and ETC raise small sides
    // to a minimum and then count bits, rounding up to a byte: PVRTC_RGB2 at 13 x 13 is 16 * 13 *
    // 2 / 8 = 52, and ETC_RGB4 at 5 x 4 is 20 * 4 / 8 = 10. Crunched formats give 0, as their size
    // does not follow from the sides.
    const Case cases[] = {
        {kTexFormatDXT1, 1, 1, 8},
        {kTexFormatDXT1, 5, 4, 16},
        {kTexFormatDXT1, 5, 5, 32},
        {kTexFormatDXT1, 13, 13, 128},
        {kTexFormatATC_RGB4, 5, 5, 32},
        {kTexFormatDXT5, 1, 1, 16},
        {kTexFormatDXT5, 5, 5, 64},
        {kTexFormatDXT3, 5, 4, 32},
        {kTexFormatATC_RGBA8, 13, 13, 256},
        {kTexFormatASTC_RGB_4x4, 5, 5, 64},
        {kTexFormatASTC_RGBA_4x4, 1, 1, 16},
        {kTexFormatASTC_RGB_5x5, 5, 5, 16},
        {kTexFormatASTC_RGBA_5x5, 13, 13, 144},
        {kTexFormatASTC_RGB_6x6, 13, 13, 144},
        {kTexFormatASTC_RGB_8x8, 13, 13, 64},
        {kTexFormatASTC_RGBA_10x10, 13, 13, 64},
        {kTexFormatASTC_RGBA_12x12, 13, 13, 64},
        {kTexFormatASTC_RGB_12x12, 5, 4, 16},
        {kTexFormatGR16, 5, 4, 40},
        {kTexFormatPVRTC_RGB2, 1, 1, 32},
        {kTexFormatPVRTC_RGBA2, 5, 5, 32},
        {kTexFormatPVRTC_RGB2, 13, 13, 52},
        {kTexFormatPVRTC_RGBA4, 1, 1, 32},
        {kTexFormatPVRTC_RGB4, 13, 13, 85},
        {kTexFormatETC_RGB4, 5, 4, 10},
        {kTexFormatETC_RGB4, 1, 1, 8},
        {kTexFormatEAC_R, 5, 5, 13},
        {kTexFormatETC2_RGBA1, 13, 13, 85},
        {kTexFormatETC_RGB4_Alt, 5, 4, 10},
        {kTexFormatEAC_RG, 1, 1, 16},
        {kTexFormatETC2_RGBA8, 5, 4, 20},
        {kTexFormatETC_RGBA8_Alt, 13, 13, 169},
        {kTexFormatDXT1Crunched, 64, 64, 0},
        {kTexFormatDXT5Crunched, 5, 5, 0},
        {kTexFormatRGBA32, 5, 4, 80},
        {kTexFormatRGBFloat, 5, 5, 300},
        {kTexFormatAlpha8, 13, 13, 169},
        {kTexFormatABGR32, 1, 1, 4},
        {24, 8, 8, 0},
        {kTexFormatReserved22, 8, 8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalculateImageSize(c.width, c.height, c.format), c.bytes) << c.format << " " << c.width << "x" << c.height;
}

TEST(TextureFormat, MipCountsAndChains)
{
    struct Count
    {
        int w, h, d, levels;
    };
    // The largest of the three sides decides: 257 still has 9 levels like 256, and a depth of 4096
    // alone gives 13. The last entry is the largest int, which must not overflow while levels are
    // counted.
    const Count counts[] = {{256, 1, 1, 9},   {257, 3, 1, 9},    {0, 0, 0, 0},          {1, 1, 1, 1},
                            {1, 1, 4096, 13}, {65536, 2, 1, 17}, {0x7FFFFFFF, 1, 1, 31}};
    for (const Count& c : counts)
        EXPECT_EQ(CalculateMipMapCount3D(c.w, c.h, c.d), c.levels) << c.w << "," << c.h << "," << c.d;

    EXPECT_EQ(CalculateImageSizeWithMips(4, 4, kTexFormatRGBA32), 84);
    // The 4 x 4, 2 x 2 and 1 x 1 levels each take one whole 8-byte block, hence 24.
    EXPECT_EQ(CalculateImageSizeWithMips(4, 4, kTexFormatDXT1), 24);
    // A side that reaches 1 stays there while the other keeps halving: 8x2, 4x1, 2x1, 1x1.
    EXPECT_EQ(CalculateImageSizeWithMips(8, 2, kTexFormatRGBA32), 64 + 16 + 8 + 4);
    EXPECT_EQ(CalculateImageMipMapSize(0, 4, kTexFormatRGBA32, 3), 0);
    EXPECT_EQ(CalculateImageMipMapSize(4, 4, kTexFormatRGBA32, 0), 0);
    // The shift is taken modulo 32: level 32 is the full size again.
    EXPECT_EQ(CalculateImageMipMapSize(4, 4, kTexFormatRGBA32, 33), 64 + 16 + 30 * 4 + 64);
}

TEST(TextureFormat, LargeSidesKeepTheir64BitSize)
{
    // The result is 2 to the power of 36, far past what a 32-bit size can hold.
    EXPECT_EQ(CalculateImageSize64(65536, 65536, kTexFormatRGBAFloat), int64_t(65536) * 65536 * 16);
    // Starting from 1 shows that the call writes the result itself.
    size_t bytes = 1;
    EXPECT_TRUE(CheckedImageBytes("test", 1024, 1024, 4, 1, bytes));
    EXPECT_EQ(bytes, size_t(4) << 20);
    EXPECT_FALSE(CheckedImageBytes("test", 65536, 65536, 4, 1, bytes));
    // A refused size resets the output to 0, so the 4 MiB from the call before does not linger.
    EXPECT_EQ(bytes, 0u);
    EXPECT_FALSE(CheckedImageBytes("test", -1, 4, 4, 1, bytes));
}

TEST(TextureFormat, DecodeValues)
{
    const float fivePow = static_cast<float>(std::pow(5.0, 2.2));
    struct Case
    {
        int mode;
        bool linear;
        ColorRGBAf expected;
    };
    // Mode 4 gives the same values with and without linear. For modes 2 and 5 the table pairs
    // gamma with a plain 5 and an exponent of 1, and linear with 5 to the power of 2.2 and an
    // exponent of 2.2.
    const Case cases[] = {
        {1, false, {2, 0.01f, 0, 0}},  {7, true, {2, 0.01f, 0, 0}},  {2, false, {5, 1, 0, 0}},    {5, true, {fivePow, 2.2f, 0, 0}},
        {4, false, {2, 0.01f, -1, 0}}, {4, true, {2, 0.01f, -1, 0}}, {0, true, {1, 0.01f, 0, 0}}, {3, false, {1, 0.01f, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetTextureDecodeValues(c.mode, c.linear), c.expected) << c.mode << " " << c.linear;

    // Intensity multiplies the first component only: 2 * 0.5 = 1, with 0.01 left alone.
    EXPECT_EQ(GetTextureDecodeValuesWithIntensity(1, false, 0.5f), ColorRGBAf(1, 0.01f, 0, 0));
    EXPECT_EQ(GetTextureDecodeValuesWithIntensity(0, false, 0.5f), ColorRGBAf(0.5f, 0.01f, 0, 0));
    // In linear mode the intensity is converted first; 0.5 becomes about 0.214 by the sRGB curve,
    // not by a plain power of 2.2.
    EXPECT_NEAR(GetTextureDecodeValuesWithIntensity(0, true, 0.5f).r, 0.21404114f, 1e-6f);
    EXPECT_NEAR(GetTextureDecodeValuesWithIntensity(2, true, 0.5f).r, 0.21404114f * fivePow, 1e-4f);
    EXPECT_EQ(GetTextureDecodeValuesWithIntensity(2, false, 0.5f), ColorRGBAf(2.5f, 1, 0, 0));
    // Mode 4 ignores the intensity: 9 leaves the values as they were.
    EXPECT_EQ(GetTextureDecodeValuesWithIntensity(4, true, 9.0f), ColorRGBAf(2, 0.01f, -1, 0));
}
