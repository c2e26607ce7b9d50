/*
 * Checks channel arrangement, level and chain sizes, mip averaging and DXT encoding on small
 * images whose results can be worked out by hand. Encoded DXT data is turned back into RGBA by a
 * decoder written here, so an encoder mistake cannot be hidden by the same mistake in a shared
 * decoder. DecodeDXT walks the blocks and leaves the colour part to DecodeColourBlock, and
 * MaxDifference then reduces the comparison to its worst channel error, which is held against a
 * tolerance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "External/Substance/Fixtures/SubstancePackageWriter.h"
#include "External/Substance/SubstanceEngine.h"
#include "External/Substance/SubstancePixels.h"

namespace
{
// A reference DXT decoder, independent of the encoder: colour endpoints in
// 5:6:5, four-colour mode when c0 > c1 (three colours and transparent black
// otherwise), DXT5's eight-value alpha table.
void DecodeColourBlock(const uint8_t* block, bool dxt1, uint8_t out[16][4])
{
    // Endpoints are little-endian 16-bit words with red in the top 5 bits, green in the middle 6
    // and blue in the low 5. 0xF800 gives red 31 * 255 / 31 = 255 and no green or blue.
    const uint16_t c[2] = {uint16_t(block[0] | (block[1] << 8)), uint16_t(block[2] | (block[3] << 8))};
    int rgb[4][4];
    for (int i = 0; i < 2; ++i)
    {
        rgb[i][0] = ((c[i] >> 11) & 31) * 255 / 31;
        rgb[i][1] = ((c[i] >> 5) & 63) * 255 / 63;
        rgb[i][2] = (c[i] & 31) * 255 / 31;
        rgb[i][3] = 255;
    }
    // DXT5 colour blocks use four colours whatever the endpoint order. In DXT1, equal endpoints
    // also select the three-colour mode, so there index 3 decodes to transparent black even for a
    // flat block.
    const bool four = !dxt1 || c[0] > c[1];
    for (int k = 0; k < 3; ++k)
    {
        // With red endpoints 255 and 0, four-colour mode gives 170 and 85 for entries 2 and 3;
        // three-colour mode gives 127 and 0.
        rgb[2][k] = four ? (2 * rgb[0][k] + rgb[1][k]) / 3 : (rgb[0][k] + rgb[1][k]) / 2;
        rgb[3][k] = four ? (rgb[0][k] + 2 * rgb[1][k]) / 3 : 0;
    }
    rgb[2][3] = 255;
    rgb[3][3] = four ? 255 : 0;
    // The casts come before the shifts because a byte promotes to signed int, and shifting a large
    // one by 24 would not fit. Each pixel then takes 2 bits, row by row, with pixel 0 in the
    // lowest.
    const uint32_t bits = uint32_t(block[4]) | (uint32_t(block[5]) << 8) | (uint32_t(block[6]) << 16) | (uint32_t(block[7]) << 24);
    for (int p = 0; p < 16; ++p)
        for (int k = 0; k < 4; ++k)
            out[p][k] = uint8_t(rgb[(bits >> (2 * p)) & 3][k]);
}

std::vector<uint8_t> DecodeDXT(const uint8_t* data, int width, int height, bool dxt5)
{
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    // Rounding up covers partial blocks: 5 x 3 pixels take 2 x 1 blocks.
    for (int by = 0; by < (height + 3) / 4; ++by)
        for (int bx = 0; bx < (width + 3) / 4; ++bx)
        {
            uint8_t px[16][4];
            int alpha[16];
            // -1 marks alpha that did not come from a DXT5 table, so the value from the colour
            // block stays.
            std::fill(alpha, alpha + 16, -1);
            if (dxt5)
            {
                // When a[0] > a[1] the six other entries are blends in sevenths: 255 and 0 give 6
                // * 255 / 7 = 218 for entry 2. Otherwise there are four blends in fifths, and
                // entries 6 and 7 are fixed at 0 and 255.
                int a[8] = {data[0], data[1]};
                for (int i = 2; i < 8; ++i)
                    a[i] = a[0] > a[1] ? ((8 - i) * a[0] + (i - 1) * a[1]) / 7
                           : i < 6     ? ((6 - i) * a[0] + (i - 1) * a[1]) / 5
                           : i == 6    ? 0
                                       : 255;
                // Sixteen 3-bit indices fill 48 bits, more than a 32-bit integer holds.
                uint64_t bits = 0;
                for (int i = 0; i < 6; ++i)
                    bits |= uint64_t(data[2 + i]) << (8 * i);
                for (int p = 0; p < 16; ++p)
                    alpha[p] = a[(bits >> (3 * p)) & 7];
                // The alpha half is 8 bytes and precedes the colour half, so data must move on
                // before the colour block is decoded.
                data += 8;
            }
            DecodeColourBlock(data, !dxt5, px);
            data += 8;
            for (int p = 0; p < 16; ++p)
            {
                const int x = bx * 4 + p % 4, y = by * 4 + p / 4;
                // Edge blocks still hold 16 pixels. For width 5 the second block covers columns 4
                // to 7, and columns 5 to 7 must not be written.
                if (x >= width || y >= height)
                    continue;
                uint8_t* o = &rgba[(size_t(y) * width + x) * 4];
                std::copy(px[p], px[p] + 4, o);
                if (alpha[p] >= 0)
                    o[3] = uint8_t(alpha[p]);
            }
        }
    return rgba;
}

// The loop runs over a, so b must be at least as long. Without alpha, every fourth byte is
// skipped.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool withAlpha)
{
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (withAlpha || i % 4 != 3)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

SubstanceLinkerArrangement Arrangement(uint32_t uid, int r, int g, int b, int a, bool useAB, const float ab[4][2])
{
    SubstanceLinkerArrangement arrangement{};
    const int channels[4] = {r, g, b, a};
    for (int c = 0; c < 4; ++c)
        arrangement.channels[c] = {uid, channels[c], ab[c][0], ab[c][1]};
    arrangement.useAB = useAB ? 1 : 0;
    return arrangement;
}
} // namespace

TEST(SubstancePixels, ArrangesChannelsWithSwizzleAndInversion)
{
    const uint8_t source[8] = {10, 20, 30, 40, 0, 128, 255, 1}; // two pixels
    const SubstanceArrangeSource sources[] = {{7, source}};
    const float keep[4][2] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}};
    const float invertG[4][2] = {{0, 1}, {1, 0}, {0, 1}, {0, 1}};
    const float invertA[4][2] = {{0, 1}, {0, 1}, {0, 1}, {1, 0}};
    struct Case
    {
        const char* name;
        SubstanceLinkerArrangement arrangement;
        std::vector<uint8_t> expected;
    };
    // Pairs belong to the destination slot. In "grey from green inverted", pixel (10, 20, 30, 40)
    // puts green 20 into the first three slots, slot 1 turns it into 255 - 20 = 235, and red 10
    // becomes alpha.
    const Case cases[] = {
        {"identity", Arrangement(7, 0, 1, 2, 3, false, keep), {10, 20, 30, 40, 0, 128, 255, 1}},
        {"reversed", Arrangement(7, 3, 2, 1, 0, false, keep), {40, 30, 20, 10, 1, 255, 128, 0}},
        {"ARGB slots", Arrangement(7, 3, 0, 1, 2, false, keep), {40, 10, 20, 30, 1, 0, 128, 255}},
        {"(a, b) ignored without use-a-b", Arrangement(7, 0, 1, 2, 3, false, invertG), {10, 20, 30, 40, 0, 128, 255, 1}},
        {"keep with use-a-b", Arrangement(7, 0, 1, 2, 3, true, keep), {10, 20, 30, 40, 0, 128, 255, 1}},
        {"normal map: green inverted", Arrangement(7, 0, 1, 2, 3, true, invertG), {10, 235, 30, 40, 0, 127, 255, 1}},
        {"grey from green inverted, alpha from red", Arrangement(7, 1, 1, 1, 0, true, invertG), {20, 235, 20, 10, 128, 127, 128, 0}},
        {"alpha inverted", Arrangement(7, 0, 1, 2, 3, true, invertA), {10, 20, 30, 215, 0, 128, 255, 254}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out;
        ASSERT_TRUE(ArrangeSubstanceChannels(c.arrangement, sources, 1, 2, 1, out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(SubstancePixels, ArrangementTakesEachChannelFromItsOwnSource)
{
    const uint8_t colour[4] = {1, 2, 3, 4};
    const uint8_t mask[4] = {50, 60, 70, 80};
    const SubstanceArrangeSource sources[] = {{1, colour}, {2, mask}};
    const float keep[4][2] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}};
    SubstanceLinkerArrangement arrangement = Arrangement(1, 0, 1, 2, 0, false, keep);
    arrangement.channels[3].outputUID = 2;
    std::vector<uint8_t> out;
    ASSERT_TRUE(ArrangeSubstanceChannels(arrangement, sources, 2, 1, 1, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 50}));

    arrangement.channels[3].outputUID = 3;
    EXPECT_FALSE(ArrangeSubstanceChannels(arrangement, sources, 2, 1, 1, out)) << "a source UID that is not given";
    // Source 2 is given, so the channel number is the one thing left to refuse; valid channels are
    // 0 to 3.
    arrangement.channels[3] = {2, 4, 0, 1};
    EXPECT_FALSE(ArrangeSubstanceChannels(arrangement, sources, 2, 1, 1, out)) << "channel 4";
}

TEST(SubstancePixels, LevelAndChainSizesFollowTheFormat)
{
    struct Case
    {
        uint8_t format;
        int width, height, mips;
        size_t level0, chain;
        int full;
    };
    // A mip count of 0 asks for the full chain, and a count beyond it, such as 9 for 8 x 8, is cut
    // to the 4 levels that exist. DXT levels below 4 x 4 still cost a whole block, hence 32 + 8 +
    // 8 + 8. The last format has no size here and yields 0, while the full mip count depends on
    // the dimensions alone.
    const Case cases[] = {
        {kSubstancePixelRGBA8, 8, 8, 0, 256, 256 + 64 + 16 + 4, 4},
        {kSubstancePixelRGBA8, 8, 2, 0, 64, 64 + 16 + 8 + 4, 4},
        {kSubstancePixelRGBA8, 8, 8, 2, 256, 256 + 64, 4},
        {kSubstancePixelRGBA8, 8, 8, 9, 256, 256 + 64 + 16 + 4, 4},
        {kSubstancePixelDXT1, 8, 8, 0, 32, 32 + 8 + 8 + 8, 4},
        {kSubstancePixelDXT5, 5, 3, 1, 32, 32, 3},
        {kSubstancePixelDXT5, 1, 1, 0, 16, 16, 1},
        {kSubstancePixelL8, 4, 4, 1, 0, 0, 3},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SubstanceLevelSize(c.format, c.width, c.height), c.level0) << int(c.format) << " " << c.width << "x" << c.height;
        EXPECT_EQ(SubstanceChainSize(c.format, c.width, c.height, c.mips), c.chain) << int(c.format) << " " << c.width << "x" << c.height;
        EXPECT_EQ(SubstanceFullMipCount(c.width, c.height), c.full);
    }
}

TEST(SubstancePixels, MipChainsAverageTwoByTwoBoxes)
{
    // 4 x 2: one column pair per 2 x 2 box, then a 1 x 1 of the two boxes.
    const std::vector<uint8_t> level0 = {
        0,   0, 0, 0, 100, 0, 0, 0, 10, 10, 10, 10, 20, 20, 20, 20, //
        200, 0, 0, 0, 101, 0, 0, 0, 30, 30, 30, 30, 41, 40, 40, 40,
    };
    std::vector<uint8_t> chain(SubstanceChainSize(kSubstancePixelRGBA8, 4, 2, 0));
    ASSERT_EQ(chain.size(), size_t(32 + 8 + 4));
    ASSERT_TRUE(EncodeSubstanceChain(level0.data(), 4, 2, kSubstancePixelRGBA8, 0, chain.data()));
    const std::vector<uint8_t> level1(chain.begin() + 32, chain.begin() + 40);
    const std::vector<uint8_t> level2(chain.begin() + 40, chain.end());
    EXPECT_EQ(level1, (std::vector<uint8_t>{100, 0, 0, 0, 25, 25, 25, 25})) << "(0 + 100 + 200 + 101) / 4 rounds to 100; 101 / 4 to 25";
    // Halves round up: (100 + 25) / 2 = 62.5 becomes 63 and 25 / 2 = 12.5 becomes 13, where plain
    // integer division would give 62 and 12.
    EXPECT_EQ(level2, (std::vector<uint8_t>{63, 13, 13, 13}));
    EXPECT_EQ(std::vector<uint8_t>(chain.begin(), chain.begin() + 32), level0);
}

TEST(SubstancePixels, DXTRoundTripsStayWithinTolerance)
{
    struct Case
    {
        uint8_t format;
        int width, height;
        int tolerance;
    };
    const Case cases[] = {
        {kSubstancePixelDXT1, 8, 8, 24},
        {kSubstancePixelDXT5, 8, 8, 24},
        {kSubstancePixelDXT1, 5, 3, 24}, // partial edge blocks
        {kSubstancePixelDXT5, 1, 1, 8},
    };
    for (const Case& c : cases)
    {
        // Colours on one line of colour space (what a DXT block can hold), alpha free.
        SubstancePackageOutput gradient{1, uint16_t(c.width), uint16_t(c.height), true, {}};
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                // The max keeps the divisor at 1 for a one-pixel side. At width 8, x = 1 gives v =
                // 36 and the colour (36, 18, 219).
                const int v = x * 255 / std::max(1, c.width - 1);
                gradient.pixels.insert(gradient.pixels.end(),
                                       {uint8_t(v), uint8_t(v / 2), uint8_t(255 - v), uint8_t(y * 255 / std::max(1, c.height - 1))});
            }
        std::vector<uint8_t> encoded(SubstanceLevelSize(c.format, c.width, c.height));
        ASSERT_TRUE(EncodeSubstanceLevel(gradient.pixels.data(), c.width, c.height, c.format, encoded.data()));
        const bool dxt5 = c.format == kSubstancePixelDXT5;
        const std::vector<uint8_t> decoded = DecodeDXT(encoded.data(), c.width, c.height, dxt5);
        // Alpha counts just for DXT5. DXT1 is expected to drop the gradient's alpha, so including
        // it would report a difference of up to 255.
        EXPECT_LE(MaxDifference(decoded, gradient.pixels, dxt5), c.tolerance) << int(c.format) << " " << c.width << "x" << c.height;
        if (!dxt5)
        {
            // The top row has alpha 0 in the source, so this also catches an encoder that uses the
            // transparent entry of three-colour mode.
            for (size_t i = 3; i < decoded.size(); i += 4)
                ASSERT_EQ(decoded[i], 255) << "DXT1 of an image keeps it opaque";
        }
    }
    // A flat colour survives within the 5:6:5 rounding.
    const uint8_t flat[4] = {200, 100, 50, 25};
    const SubstancePackageOutput solid = SolidSubstanceOutput(1, 4, 4, flat);
    // One 4 x 4 DXT5 block is 16 bytes: 8 for alpha and 8 for colour.
    std::vector<uint8_t> encoded(16);
    ASSERT_TRUE(EncodeSubstanceLevel(solid.pixels.data(), 4, 4, kSubstancePixelDXT5, encoded.data()));
    // Neighbouring 5-bit levels lie about 255 / 31 = 8.2 apart. Red 200, for example, falls
    // nearest to level 24, which decodes to 197.
    EXPECT_LE(MaxDifference(DecodeDXT(encoded.data(), 4, 4, true), solid.pixels, true), 8);
    EXPECT_FALSE(EncodeSubstanceLevel(solid.pixels.data(), 4, 4, 7, encoded.data())) << "a format the layer does not encode";
}
