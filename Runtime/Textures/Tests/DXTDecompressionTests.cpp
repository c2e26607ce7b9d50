// The software DXT decoder on blocks built by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// A colour part: two 5:6:5 colours and sixteen 2-bit indices (pixel k = row k / 4).
std::vector<uint8_t> ColorPart(uint16_t c0, uint16_t c1, const int (&indices)[16])
{
    // Both colours go in low byte first, so 0xF800 is stored as 00 F8. The four index bytes start
    // at zero because the loop below only ORs bits into them.
    std::vector<uint8_t> b = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), 0, 0, 0, 0};
    // Each index byte holds one row, with its leftmost pixel in the lowest two bits. Pixel 6 goes
    // to bits 4 and 5 of byte 5, and the row 0, 1, 2, 3 packs to 0xE4.
    for (int k = 0; k < 16; ++k)
        b[4 + k / 4] |= uint8_t(indices[k] << (2 * (k % 4)));
    return b;
}

// Builds the alpha half of a DXT5 block: two end values, then sixteen 3-bit indices in 48 bits.
// The indices are gathered in one 64-bit word first because some straddle two bytes: pixel 2 takes
// bits 6 to 8.
std::vector<uint8_t> DXT5AlphaPart(uint8_t a0, uint8_t a1, const int (&indices)[16])
{
    std::vector<uint8_t> b = {a0, a1, 0, 0, 0, 0, 0, 0};
    uint64_t bits = 0;
    for (int k = 0; k < 16; ++k)
        bits |= uint64_t(indices[k]) << (3 * k);
    // The lowest byte goes first, so pixel 0 ends up in the low three bits of byte 2.
    for (int i = 0; i < 6; ++i)
        b[2 + i] = uint8_t(bits >> (8 * i));
    return b;
}

ColorRGBA32 Pixel(const uint32_t* p) { return ColorRGBA32(*p); }

// The first row runs upwards and the second downwards, so a decoder that mirrors rows or swaps
// them gives a different picture.
constexpr int kRamp[16] = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1, 2, 2, 3, 3};
} // namespace

TEST(DXTDecoder, PalettesByUnsignedComparison)
{
    struct Case
    {
        uint16_t c0, c1;
        ColorRGBA32 entries[4];
    };
    // With c0 > c1 the last two entries are thirds: 2 * 255 / 3 = 170 and 255 / 3 = 85. Otherwise,
    // equality included, entry 2 is the average, 255 / 2 = 127, and entry 3 is transparent black.
    // Five bits widen by repeating their top bits: red 16 in 0x8000 becomes 128 + 4 = 132.
    const Case cases[] = {
        {0xF800, 0x001F, {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}},
        {0xFFFF, 0xFFFF, {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}}},
        // c0 < c1: three colours and transparent black.
        {0x001F, 0xF800, {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}},
        // 0x8000 > 0x7FFF only as unsigned values.
        {0x8000, 0x7FFF, {{132, 0, 0, 255}, {123, 255, 255, 255}, {129, 85, 85, 255}, {126, 170, 170, 255}}},
    };
    for (const Case& c : cases)
    {
        ColorRGBA32 palette[4];
        DecodeDXT1Block(ColorPart(c.c0, c.c1, kRamp).data(), palette);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(palette[i], c.entries[i]) << std::hex << c.c0 << " " << c.c1 << " entry " << i;
    }
}

TEST(DXTDecoder, ImagesWriteWholeBlocksInIndexOrder)
{
    // A 1 x 1 DXT1 image writes all 16 pixels of its block and nothing beyond row length 4.
    const std::vector<uint8_t> block = ColorPart(0xF800, 0x001F, kRamp);
    // Rows are 6 pixels apart while the block is 4 wide, so columns 4 and 5 should keep the
    // filler. The buffer has 4 rows although the image height is 1, because the decoder writes
    // whole blocks.
    std::vector<uint32_t> dst(6 * 4, 0x12345678);
    ASSERT_TRUE(DecompressDXTImage(kTexFormatDXT1, 1, 1, block.data(), 6, 1, dst.data()));
    ColorRGBA32 palette[4];
    DecodeDXT1Block(block.data(), palette);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(Pixel(&dst[(k / 4) * 6 + k % 4]), palette[kRamp[k]]) << k;
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(dst[row * 6 + 4], 0x12345678u);

    // DXT3: nibble x 17, colours kept; the three-colour palette applies too.
    std::vector<uint8_t> dxt3(8, 0);
    // The low nibble belongs to the earlier pixel. Pixel 0 gets 15 * 17 = 255 and pixel 1 gets 8 *
    // 17 = 136.
    dxt3[0] = 0x8F; // pixel 0: 0xF, pixel 1: 0x8
    const std::vector<uint8_t> colors = ColorPart(0x001F, 0xF800, kRamp);
    dxt3.insert(dxt3.end(), colors.begin(), colors.end());
    std::vector<uint32_t> out3(16);
    ASSERT_TRUE(DecompressDXTImage(kTexFormatDXT3, 4, 4, dxt3.data(), 4, 4, out3.data()));
    EXPECT_EQ(Pixel(&out3[0]), ColorRGBA32(0, 0, 255, 255));
    EXPECT_EQ(Pixel(&out3[1]), ColorRGBA32(255, 0, 0, 136));
    EXPECT_EQ(Pixel(&out3[3]), ColorRGBA32(0, 0, 0, 0)); // index 3, alpha nibble 0

    // DXT5 in a 5 x 5 image: 2 x 2 blocks, block rows stored one after another.
    std::vector<uint8_t> dxt5;
    // Block b uses alpha index b for all but its last pixel, which takes index 7. Its red is b + 1
    // out of 31, so both alpha and colour tell which block landed where.
    for (int b = 0; b < 4; ++b)
    {
        const int alphaIndices[16] = {b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, 7};
        const std::vector<uint8_t> alpha = DXT5AlphaPart(255, 0, alphaIndices);
        const int same[16] = {};
        const std::vector<uint8_t> color = ColorPart(uint16_t(0x0800 * (b + 1)), 0, same);
        dxt5.insert(dxt5.end(), alpha.begin(), alpha.end());
        dxt5.insert(dxt5.end(), color.begin(), color.end());
    }
    // A side of 5 needs two blocks, so the output must have room for 8 x 8 pixels.
    std::vector<uint32_t> out5(8 * 8, 0);
    ASSERT_TRUE(DecompressDXTImage(kTexFormatDXT5, 5, 5, dxt5.data(), 8, 5, out5.data()));
    // With end values 255 and 0, index i from 2 to 7 gives (8 - i) * 255 / 7, rounded to nearest:
    // index 2 is 218.6, so 219, and index 7 is 36.4, so 36.
    EXPECT_EQ(Pixel(&out5[0]).a, 255);         // block 0, index 0
    EXPECT_EQ(Pixel(&out5[4]).a, 0);           // block 1, index 1 = a1
    EXPECT_EQ(Pixel(&out5[4 * 8]).a, 219);     // block 2, index 2
    EXPECT_EQ(Pixel(&out5[4 * 8 + 4]).a, 182); // block 3, index 3
    EXPECT_EQ(Pixel(&out5[3 * 8 + 3]).a, 36);  // block 0, pixel 15, index 7
    EXPECT_EQ(Pixel(&out5[4 * 8 + 4]).r, 33);  // block 3 colour 0x2000: red 4 -> 33
    EXPECT_EQ(Pixel(&out5[7 * 8 + 7]).a, 36);
}

TEST(DXTDecoder, DXT5AlphaTables)
{
    const int indices[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case
    {
        uint8_t a0, a1;
        uint8_t expected[8];
    };
    // If a0 > a1, six values are interpolated in sevenths. Otherwise there are four in fifths,
    // such as 255 / 5 = 51 for index 2, and indices 6 and 7 are fixed at 0 and 255. Equal end
    // values take the second way.
    const Case cases[] = {{255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
                          {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
                          {10, 10, {10, 10, 10, 10, 10, 10, 0, 255}}};
    for (const Case& c : cases)
    {
        uint32_t px[16];
        // A known colour with zero alpha is put in first, to show that the alpha decoder changes
        // the top byte alone.
        for (uint32_t& p : px)
            p = 0x00112233;
        // The mask names the bits to keep: the low 24 hold colour, and the decoded alpha goes into
        // the 8 above them.
        DecodeDXT5AlphaBlock(px, DXT5AlphaPart(c.a0, c.a1, indices).data(), 4, 0x00FFFFFF);
        for (int k = 0; k < 8; ++k)
        {
            EXPECT_EQ(px[k] >> 24, c.expected[k]) << int(c.a0) << "," << int(c.a1) << " index " << k;
            EXPECT_EQ(px[k] & 0xFFFFFF, 0x112233u);
        }
    }
    uint32_t px[16] = {};
    // Byte 0xF0 gives pixel 0 the nibble 0 and pixel 1 the nibble 15; the low nibble of 0x08 gives
    // pixel 2 the value 8 * 17 = 136.
    const uint8_t dxt3Alpha[8] = {0xF0, 0x08, 0, 0, 0, 0, 0, 0};
    DecodeDXT3AlphaBlock(px, dxt3Alpha, 4, 0x00FFFFFF);
    EXPECT_EQ(px[0] >> 24, 0u);
    EXPECT_EQ(px[1] >> 24, 255u);
    EXPECT_EQ(px[2] >> 24, 136u);
}

TEST(DXTDecoder, OtherFormatsWriteNothing)
{
    uint8_t data[16] = {};
    uint32_t dst[16];
    std::memset(dst, 0xAB, sizeof(dst));
    // Crunched DXT1 is refused like the formats outside the DXT family; only the plain block
    // layout is decoded here.
    for (int f : {int(kTexFormatETC_RGB4), int(kTexFormatRGBA32), int(kTexFormatDXT1Crunched), 0})
    {
        EXPECT_FALSE(DecompressDXTImage(f, 4, 4, data, 4, 4, dst)) << f;
        EXPECT_EQ(dst[0], 0xABABABABu);
    }
}

TEST(DXTDecoder, RegionsAreBlockAligned)
{
    // An 8 x 8 DXT1 texture, each block a different colour 0.
    std::vector<uint8_t> data;
    const int zero[16] = {};
    for (int b = 0; b < 4; ++b)
    {
        const std::vector<uint8_t> block = ColorPart(uint16_t(0x0800 * (b + 1)), 0, zero);
        data.insert(data.end(), block.begin(), block.end());
    }
    struct Case
    {
        int x, y, w, h;
        int rx, ry, rw, rh;
    };
    // The wanted rectangle grows outwards to multiples of 4. A 2 x 2 rectangle at (3, 3) touches
    // all four blocks and gives the whole 8 x 8, while one pixel at (5, 6) gives the block at (4,
    // 4).
    const Case cases[] = {
        {5, 6, 1, 1, 4, 4, 4, 4}, {3, 3, 2, 2, 0, 0, 8, 8}, {4, 0, 4, 4, 4, 0, 4, 4}, {0, 3, 1, 1, 0, 0, 4, 4}, {0, 0, 8, 8, 0, 0, 8, 8}};
    for (const Case& c : cases)
    {
        DXTRegion region;
        ASSERT_TRUE(DecompressDXTRegion(data.data(), 8, 8, kTexFormatDXT1, c.x, c.y, c.w, c.h, region));
        EXPECT_EQ(region.x, c.rx);
        EXPECT_EQ(region.y, c.ry);
        EXPECT_EQ(region.width, c.rw);
        EXPECT_EQ(region.height, c.rh);
        EXPECT_EQ(region.blockSize, 4);
        // The rectangle's first pixel is at (x mod 4, y mod 4) of the region.
        const int block = (c.y / 4) * 2 + c.x / 4;
        // Blocks are numbered row by row, two to a row. Pixel (5, 6) lies in block 3, whose red is
        // 4, widened to 33.
        const uint32_t red5 = uint32_t(block + 1);
        EXPECT_EQ(Pixel(&region.pixels[(c.x % 4) + (c.y % 4) * region.width]).r, uint8_t(red5 << 3 | red5 >> 2)) << c.x << "," << c.y;
        // The pixels of a successful call belong to the caller and have to be released before the
        // region goes away.
        FreeDXTRegion(region);
    }
    DXTRegion region;
    // A rectangle from 6 to 10 leaves the 8 x 8 texture and is refused, not clipped.
    EXPECT_FALSE(DecompressDXTRegion(data.data(), 8, 8, kTexFormatDXT1, 6, 6, 4, 4, region));
    EXPECT_FALSE(DecompressDXTRegion(data.data(), 8, 8, kTexFormatETC_RGB4, 0, 0, 4, 4, region));
    // After a refusal the region holds no pixels, so there is nothing to free.
    EXPECT_EQ(region.pixels, nullptr);
}
