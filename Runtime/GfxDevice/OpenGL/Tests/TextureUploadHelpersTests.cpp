/*
 * Checks how a texture level is prepared for upload: which path is chosen from format, usage,
 * colour space and capabilities, how DXT blocks become packed RGBA rows, and how images are
 * converted with or without RGBM decoding. The path tests steer the choice through the global
 * gGraphicsCaps, which the fixture saves and restores around each test. The decompression and
 * conversion tests call their functions directly on tiny images whose bytes can be worked out by
 * hand. Refused input must return false, and where an error is due, exactly one is expected in the
 * captured log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/TextureUploadHelpers.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Gives each test the same starting capabilities, under which DXT can stay compressed and RGBM is
// left to the shader.
class TextureUploadHelpers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The whole structure is copied before any field changes, so TearDown also undoes what a
        // test body sets, even after a failed assertion.
        m_Saved = gGraphicsCaps;
        gGraphicsCaps.supportsDXTFormats = true;
        gGraphicsCaps.maxTexUnits = 8;
        gGraphicsCaps.hasRGBMLightmaps = true;
    }
    void TearDown() override { gGraphicsCaps = m_Saved; }
    GraphicsCaps m_Saved;
};

// One opaque red DXT5 block: alpha 255 everywhere, colour 0 = pure red.
std::vector<uint8_t> RedDXT5Block() { return {255, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0}; }

TEST_F(TextureUploadHelpers, ChoosesPathByFormatUsageColourSpaceAndCaps)
{
    struct Row
    {
        int format, usage, colorSpace;
        bool dxtCaps, rgbmFlag;
        bool compressed, decompress;
        int usageOut;
    };
    // In the fourth row the missing flag keeps usage at 2, and this alone forces the DXT1 data to
    // be decompressed; in the third row the flag is there, usage drops to 0 and the blocks stay
    // compressed.
    const Row rows[] = {
        {kTexFormatDXT5, 0, 0, true, true, true, false, 0},
        {kTexFormatDXT5, 0, 2, true, true, false, true, 0},  // sRGB that must not stay DXT
        {kTexFormatDXT1, 2, 0, true, true, true, false, 0},  // RGBM decoded by the shader
        {kTexFormatDXT1, 2, 0, true, false, false, true, 2}, // RGBM decoded on the CPU
        {kTexFormatDXT1, 0, 0, false, true, false, true, 0}, // no DXT support
        {kTexFormatETC_RGB4, 0, 0, true, true, false, true, 0},
        {kTexFormatASTC_RGBA_12x12, 0, 0, true, true, false, true, 0},
        {kTexFormatRGBA32, 5, 0, true, true, false, false, 0}, // other usage modes normalise to 0
        {kTexFormatRGBA32, 2, 0, true, false, false, false, 2},
    };
    for (const Row& row : rows)
    {
        // The texture unit count stays at the 8 from SetUp, so in these rows the flag alone
        // decides who decodes RGBM.
        gGraphicsCaps.supportsDXTFormats = row.dxtCaps;
        gGraphicsCaps.hasRGBMLightmaps = row.rgbmFlag;
        // The function rewrites usage through a reference, so it gets a copy of the row's value.
        int usage = row.usage;
        bool compressed = false, decompress = false;
        ChooseTextureUploadPath(static_cast<TextureFormat>(row.format), usage, row.colorSpace, compressed, decompress);
        EXPECT_EQ(row.compressed, compressed) << row.format << " " << row.usage << " " << row.colorSpace;
        EXPECT_EQ(row.decompress, decompress) << row.format << " " << row.usage << " " << row.colorSpace;
        EXPECT_EQ(row.usageOut, usage) << row.format;
    }
    // Fewer than three texture units keep the CPU decoding even with the flag.
    gGraphicsCaps.hasRGBMLightmaps = true;
    gGraphicsCaps.maxTexUnits = 2;
    int usage = 2;
    // Both start opposite to the expected results, so the checks pass only if the function really
    // writes them.
    bool compressed = true, decompress = false;
    ChooseTextureUploadPath(kTexFormatDXT1, usage, 0, compressed, decompress);
    EXPECT_EQ(2, usage);
    EXPECT_TRUE(decompress);
    EXPECT_FALSE(compressed);
}

TEST_F(TextureUploadHelpers, SmallDXTLevelGoesThroughAFullBlockAndComesOutPacked)
{
    const std::vector<uint8_t> block = RedDXT5Block();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    int rowBytes = 0;
    // The 2 x 2 level is decoded into a 4 x 4 area of 64 bytes, then packed to two rows of 8
    // bytes. The last arguments are usage 0, colour space 0 and mip 3.
    ASSERT_TRUE(DecompressDXTForUpload(2, 2, kTexFormatDXT5, block.data(), block.size(), buffer, rowBytes, 0, 0, 3));
    EXPECT_EQ(8, rowBytes);
    // Fatal on a mismatch, because the loop below indexes up to byte 15.
    ASSERT_EQ(16u, buffer.size());
    for (int i = 0; i < 4; ++i)
    {
        const uint8_t* p = buffer.data() + i * 4;
        EXPECT_EQ(255, p[0]);
        EXPECT_EQ(0, p[1]);
        EXPECT_EQ(0, p[2]);
        EXPECT_EQ(255, p[3]);
    }
}

TEST_F(TextureUploadHelpers, DXTLevelWithPartialBlocksFitsItsRows)
{
    // 6 x 5 is 2 x 2 blocks: the decoder writes 8 x 8, the result holds 6 x 5.
    std::vector<uint8_t> blocks;
    for (int i = 0; i < 4; ++i)
    {
        const std::vector<uint8_t> b = RedDXT5Block();
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    int rowBytes = 0;
    ASSERT_TRUE(DecompressDXTForUpload(6, 5, kTexFormatDXT5, blocks.data(), blocks.size(), buffer, rowBytes, 0, 0, 0));
    // Rows are 6 * 4 = 24 bytes, not the 32 bytes of the decoder's 8-pixel rows.
    EXPECT_EQ(24, rowBytes);
    ASSERT_EQ(6u * 5u * 4u, buffer.size());
    // Red and alpha of the last pixel: its row comes from the second row of blocks and has moved
    // from byte 128 to byte 96.
    EXPECT_EQ(255, buffer[buffer.size() - 4]);
    EXPECT_EQ(255, buffer[buffer.size() - 1]);
}

TEST_F(TextureUploadHelpers, ShortOrWrongDXTDataIsRefusedWithAnError)
{
    const std::vector<uint8_t> block = RedDXT5Block();
    struct Row
    {
        int width, height, format;
        size_t bytes;
    };
    const Row rows[] = {
        {8, 8, kTexFormatDXT5, 16}, // needs 64
        {0, 4, kTexFormatDXT5, 16}, {4, -4, kTexFormatDXT5, 16}, {4, 4, kTexFormatRGBA32, 16}, {1 << 20, 4, kTexFormatDXT5, 16},
    };
    for (const Row& row : rows)
    {
        // A new capture for each row, so the single expected error belongs to that row.
        LogCapture log;
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        // A value no success could give, which shows that a refusal leaves rowBytes alone.
        int rowBytes = -1;
        EXPECT_FALSE(DecompressDXTForUpload(row.width, row.height, static_cast<TextureFormat>(row.format), block.data(), row.bytes, buffer,
                                            rowBytes, 0, 0, 0));
        EXPECT_EQ(1u, log.Messages(LogType_Error).size()) << row.width << "x" << row.height;
        EXPECT_EQ(-1, rowBytes);
    }
}

TEST_F(TextureUploadHelpers, RGBMDecodingUsesRangeFive)
{
    // Through the decompression (usage 2) and through the conversion.
    uint8_t pixel[4] = {200, 100, 0, 255};
    ImageReference source(1, 1, 4, kTexFormatRGBA32, pixel);
    uint8_t out[4] = {};
    dynamic_array<uint8_t> temporary(kMemTempAlloc);
    int rowBytes = 0;
    // An RGBA32 destination is decoded directly in out, without the temporary buffer. At full
    // alpha 200 * 255 * 5 / 510 is 500, limited to 255, and 100 gives 250.
    ASSERT_TRUE(ConvertImageForUpload(source, 0, kTexFormatRGBA32, kUploadUsageRGBM, 0, 1, 1, out, 4, temporary, rowBytes));
    EXPECT_EQ(255, out[0]);
    EXPECT_EQ(250, out[1]);
    EXPECT_EQ(0, out[2]);
    EXPECT_EQ(255, out[3]);

    // Half alpha: 200 * 128 * 5 / 510 = 250, 100 -> 125.
    uint8_t half[4] = {200, 100, 0, 128};
    ImageReference halfSource(1, 1, 4, kTexFormatRGBA32, half);
    ASSERT_TRUE(ConvertImageForUpload(halfSource, 0, kTexFormatRGBA32, kUploadUsageRGBM, 0, 1, 1, out, 4, temporary, rowBytes));
    // The exact value is 250.98, so the fraction is dropped rather than rounded. The alpha of 128
    // comes out as 255 because it has been used up as the multiplier.
    EXPECT_EQ(250, out[0]);
    EXPECT_EQ(125, out[1]);
    EXPECT_EQ(255, out[3]);
}

TEST_F(TextureUploadHelpers, ConversionNeedsAReasonAndGoesThroughRGBAForOtherFormats)
{
    uint8_t pixels[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    ImageReference source(2, 1, 8, kTexFormatRGBA32, pixels);
    uint8_t out[8] = {};
    dynamic_array<uint8_t> temporary(kMemTempAlloc);
    int rowBytes = 0;
    // Neither RGBM decoding nor colour space 2 is asked for, so the call returns false before it
    // writes to out.
    EXPECT_FALSE(ConvertImageForUpload(source, 0, kTexFormatRGBA32, 0, 0, 2, 1, out, 8, temporary, rowBytes));
    EXPECT_EQ(0, out[0]);

    // Colour space 2 converts; BGRA32 goes through the temporary RGBA rows.
    ASSERT_TRUE(ConvertImageForUpload(source, 0, kTexFormatBGRA32, 0, 2, 2, 1, out, 8, temporary, rowBytes));
    EXPECT_EQ(8, rowBytes);
    EXPECT_EQ(8u, temporary.size());
    // Bytes 0 and 2 of each pixel change places while green and alpha stay, so 10, 20, 30, 40
    // becomes 30, 20, 10, 40.
    const uint8_t expected[8] = {30, 20, 10, 40, 70, 60, 50, 80};
    EXPECT_EQ(0, std::memcmp(expected, out, 8));

    // A destination row too short for the width is refused.
    LogCapture log;
    // Two RGBA32 pixels need 8 bytes and the row has 4. Usage 2 is needed to get past the silent
    // early return and reach this check.
    EXPECT_FALSE(ConvertImageForUpload(source, 0, kTexFormatRGBA32, 2, 0, 2, 1, out, 4, temporary, rowBytes));
    EXPECT_EQ(1u, log.Messages(LogType_Error).size());
}
} // namespace
