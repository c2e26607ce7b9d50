/*
 * Checks the way of a texture from engine format to GL calls. The first tests cover pure lookups:
 * pixel format and type, image format, float and integer classes, and the upload format that
 * replaces an unsupported one. The later ones allocate storage or upload through the recording GL,
 * then compare the call text, the captured pixel bytes and the returned count of source bytes.
 * Upload tests that change the global gGraphicsCaps rely on their fixture to put it back, and
 * those using the fake set its caps before Start.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TextureFormatsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TextureUploadGLES.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

namespace
{
TEST(TextureFormatsGLES, InternalFormatsMapToPixelFormatAndType)
{
    struct Row
    {
        GLenum internal, format, type;
    };
    const Row rows[] = {
        {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
        {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
        {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
        {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT_OES}, // the caps' half type
        {GL_RG16F, GL_RG, GL_HALF_FLOAT_OES},
        {GL_R32I, GL_RED_INTEGER, GL_INT},
        {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
        {GL_BGRA8_EXT, GL_BGRA, GL_UNSIGNED_BYTE},
        {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE},
        {GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0},
    };
    for (const Row& row : rows)
    {
        // The half-float type is an argument, and the 16F rows must return it unchanged.
        // GL_HALF_FLOAT_OES has another value than GL_HALF_FLOAT, so a fixed constant in the
        // lookup would show. A compressed format gives 0 for both, as compressed uploads take no
        // pixel format or type.
        const PixelFormatGLES pixel = GetPixelFormatGLES(row.internal, GL_HALF_FLOAT_OES);
        EXPECT_EQ(row.format, pixel.format) << std::hex << row.internal;
        EXPECT_EQ(row.type, pixel.type) << std::hex << row.internal;
    }
}

TEST(TextureFormatsGLES, ImageInternalFormatIsUnsizedOnlyOnES2)
{
    GraphicsCapsGLES caps;
    caps.level = 13;
    EXPECT_EQ(GLenum(GL_RGBA8), GetImageInternalFormatGLES(GL_RGBA8, caps));
    // Level 1 is the ES2 case, where glTexImage2D wants the unsized format, so GL_RGBA8 becomes
    // GL_RGBA. Level 13 keeps the sized one.
    caps.level = 1;
    EXPECT_EQ(GLenum(GL_RGBA), GetImageInternalFormatGLES(GL_RGBA8, caps));
    EXPECT_EQ(GLenum(GL_DEPTH_COMPONENT), GetImageInternalFormatGLES(GL_DEPTH_COMPONENT16, caps));
    EXPECT_EQ(GLenum(GL_RGBA), GetImageInternalFormatGLES(GL_BGRA8_EXT, caps));
    // On the same level, BGRA data is described as GL_RGBA until texture storage is available, and
    // as GL_BGRA from then on.
    caps.hasTextureStorage = true;
    EXPECT_EQ(GLenum(GL_BGRA), GetImageInternalFormatGLES(GL_BGRA8_EXT, caps));
}

TEST(TextureFormatsGLES, FloatAndIntegerClasses)
{
    for (GLenum f : {GL_R16F, GL_R32F, GL_RG16F, GL_RG32F, GL_RGBA32F, GL_RGB32F, GL_RGBA16F, GL_R11F_G11F_B10F})
        EXPECT_TRUE(IsFloatInternalFormatGLES(f)) << std::hex << f;
    // The name alone does not decide the class: GL_RGB16F is expected in this group, while
    // GL_RGB32F belongs to the one above.
    for (GLenum f : {GL_RGBA8, GL_R32I, GL_RGB16F, GL_DEPTH_COMPONENT24})
        EXPECT_FALSE(IsFloatInternalFormatGLES(f)) << std::hex << f;
    for (GLenum f : {GL_R32I, GL_RG32I, GL_RGBA32I})
        EXPECT_TRUE(IsIntegerInternalFormatGLES(f));
    EXPECT_FALSE(IsIntegerInternalFormatGLES(GL_R32F));
    EXPECT_FALSE(IsIntegerInternalFormatGLES(GL_RGBA8));
}

// Some tests switch formats off in the global gGraphicsCaps, which the upload code reads. The copy
// is taken before the test and put back in the destructor, so a failed assertion cannot leak
// changed caps into later tests.
class TextureUploadGLESTest : public FakeApiGLESTest
{
protected:
    TextureUploadGLESTest() : m_Saved(gGraphicsCaps) {}
    ~TextureUploadGLESTest() override { gGraphicsCaps = m_Saved; }

private:
    GraphicsCaps m_Saved;
};

TEST_F(TextureUploadGLESTest, UploadFormatFallbacks)
{
    struct Row
    {
        int format;
        bool supported;
        int swizzleMode;
        int level;
        int upload;
    };
    // ARGB and BGR orders are replaced even where supported, whereas float, BGRA32 and compressed
    // formats are replaced only when unsupported. Alpha8 depends on two caps: at level 13 it needs
    // swizzling, at level 2 it stays as it is without.
    const Row rows[] = {
        {kTexFormatARGB32, true, 2, 13, kTexFormatRGBA32},       {kTexFormatARGB4444, true, 2, 13, kTexFormatRGBA4444},
        {kTexFormatBGR24, true, 2, 13, kTexFormatRGB24},         {kTexFormatRGB24, true, 2, 13, kTexFormatRGB24},
        {kTexFormatARGBFloat, true, 2, 13, kTexFormatARGBFloat}, {kTexFormatARGBFloat, false, 2, 13, kTexFormatRGBA32},
        {kTexFormatBGRA32, true, 2, 13, kTexFormatBGRA32},       {kTexFormatBGRA32, false, 2, 13, kTexFormatRGBA32},
        {kTexFormatAlpha8, true, 0, 13, kTexFormatRGBA32}, // core without swizzle has no alpha format
        {kTexFormatAlpha8, true, 2, 13, kTexFormatAlpha8},       {kTexFormatAlpha8, true, 0, 2, kTexFormatAlpha8},
        {kTexFormatDXT5, false, 2, 13, kTexFormatRGBA32},        {kTexFormatDXT5, true, 2, 13, kTexFormatDXT5},
        {kTexFormatETC2_RGBA8, false, 2, 2, kTexFormatRGBA32},
    };
    for (const Row& row : rows)
    {
        // New caps for each row, so a format switched off in one row cannot change the result of
        // the next.
        GraphicsCaps shared; // every format supported until a row says otherwise
        shared.supportsTextureFormat[row.format] = row.supported;
        GraphicsCapsGLES gles;
        gles.swizzleMode = row.swizzleMode;
        gles.level = row.level;
        EXPECT_EQ(row.upload, GetUploadTextureFormatGLES(static_cast<TextureFormat>(row.format), shared, gles)) << row.format;
    }
}

TEST_F(TextureUploadGLESTest, UnsupportedCompressedFormatsWarnByFamily)
{
    struct Row
    {
        int format;
        const char* text;
    };
    const Row rows[] = {
        {kTexFormatPVRTC_RGBA4, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
        {kTexFormatDXT1, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        {kTexFormatETC_RGBA8_Alt, "WARNING: ETC texture format is not supported, decompressing texture\n"},
        {kTexFormatETC2_RGB, "WARNING: ETC2 texture format is not supported, decompressing texture\n"},
        {kTexFormatATC_RGBA8, "WARNING: ATC texture format is not supported, decompressing texture\n"},
        {kTexFormatASTC_RGB_6x6, "WARNING: Compressed texture format (50) is not supported, decompressing texture\n"},
    };
    GraphicsCaps shared;
    // Every format is switched off before the first check, so each row has to find its own family
    // and not merely the one that is missing.
    for (const Row& row : rows)
        shared.supportsTextureFormat[row.format] = false;
    for (const Row& row : rows)
    {
        // One capture per row pins exactly one warning for each call. A format outside the named
        // families is reported by its number, as with the 50 of the last row.
        ConsoleCapture capture;
        EXPECT_TRUE(IsUnsupportedCompressedFormatGLES(static_cast<TextureFormat>(row.format), shared));
        EXPECT_EQ(row.text, capture.Finish());
    }
    shared.supportsTextureFormat[kTexFormatDXT1] = true;
    // Neither a supported compressed format nor an uncompressed one may print anything, since no
    // decompression follows.
    ConsoleCapture capture;
    EXPECT_FALSE(IsUnsupportedCompressedFormatGLES(kTexFormatDXT1, shared));
    EXPECT_FALSE(IsUnsupportedCompressedFormatGLES(kTexFormatRGBA32, shared));
    EXPECT_EQ("", capture.Finish());
}

TEST_F(TextureUploadGLESTest, StorageTrimsMipsBelowTheFormatsSmallestSide)
{
    // Needed for the glTexParameteri check below: the highest mip level is set only where the caps
    // offer it.
    caps.hasMaxLevel = true;
    Start();
    struct Row
    {
        GLenum internal;
        TextureDimension dimension;
        int mips;
        int expected;
    };
    // A 64 x 64 texture has seven mips down to 1 x 1. Three levels end at 16, four at 8 and five
    // at 4, so the expected number shows the smallest side a format accepts.
    const Row rows[] = {
        {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, kTexDim2D, 7, 4}, // 64, 32, 16, 8
        {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, kTexDimCube, 7, 3},
        {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, kTexDim2D, 7, 3},
        {GL_COMPRESSED_RGB8_ETC2, kTexDim2D, 7, 5},
        {GL_COMPRESSED_SRGB8_ETC2, kTexDim2D, 7, 7}, // the sRGB variants keep every mip
        {GL_RGBA8, kTexDim2D, 7, 7},
        {GL_RGBA8, kTexDim2D, 12, 7}, // never more than the full chain
        {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, kTexDim2D, 1, 1},
    };
    for (const Row& row : rows)
    {
        fake.ClearCalls();
        EXPECT_EQ(row.expected, AllocateTextureStorageGLES(api, row.dimension, row.internal, 64, 64, 1, row.mips))
            << std::hex << row.internal;
        const std::string target = row.dimension == kTexDimCube ? "0x8513" : "0x0DE1";
        char storage[96];
        // The text has to match the fake's record letter for letter, hence the four upper-case hex
        // digits for the format.
        std::snprintf(storage, sizeof(storage), "glTexStorage2D(%s, %d, 0x%04X, 64, 64)", target.c_str(), row.expected, row.internal);
        EXPECT_GE(IndexOf(storage), 0) << storage;
        // 0x813D is GL_TEXTURE_MAX_LEVEL, an index and not a count: four mips make it 3.
        EXPECT_GE(IndexOf("glTexParameteri(" + target + ", 0x813D, " + std::to_string(row.expected - 1) + ")"), 0);
    }
    // A volume keeps its whole chain: the depth does not count as a side.
    fake.ClearCalls();
    EXPECT_EQ(4, AllocateTextureStorageGLES(api, kTexDim3D, GL_RGBA8, 8, 8, 8, 4));
    EXPECT_GE(IndexOf("glTexStorage3D(0x806F, 4, 0x8058, 8, 8, 8)"), 0) << fake.Calls().front();
}

TEST_F(TextureUploadGLESTest, StorageIsNotAllocatedTwice)
{
    Start();
    // The fake now reports the bound texture as immutable. GL refuses glTexStorage on such a
    // texture, so the call must be left out, yet the caller still gets the trimmed count of 4 and
    // knows which mips to upload.
    fake.textureImmutableFormat = 1;
    EXPECT_EQ(4, AllocateTextureStorageGLES(api, kTexDim2D, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 64, 64, 1, 7));
    EXPECT_EQ(0u, fake.CountOf("glTexStorage2D"));
    EXPECT_EQ(0u, fake.CountOf("glTexStorage3D"));
}

// 6 x 6 DXT1 of four blocks, one solid colour each, so rows that are not
// compacted from the decoder's whole blocks show as wrong colours.
TEST_F(TextureUploadGLESTest, UnsupportedDXTIsDecodedBlockByBlock)
{
    Start();
    // DXT1 keeps its colours as 5-6-5 bits. The expected words are RGBA bytes read as
    // little-endian numbers, so red, FF 00 00 FF in memory, is 0xFF0000FF.
    const uint16_t colors[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF}; // red, green, blue, white
    const uint32_t expected[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    gGraphicsCaps.supportsTextureFormat[kTexFormatDXT1] = false;
    std::vector<uint8_t> data;
    for (uint16_t c : colors)
    {
        // The low byte of the colour comes first. All indices are 0, so the whole 4 x 4 block
        // takes color0.
        const uint8_t block[8] = {uint8_t(c), uint8_t(c >> 8), 0, 0, 0, 0, 0, 0}; // color1 0 < color0: four-colour mode, index 0
        data.insert(data.end(), block, block + 8);
    }
    ConsoleCapture capture;
    // The result counts source bytes, 4 blocks * 8 = 32, and not the 144 bytes of decoded pixels
    // that reach GL.
    EXPECT_EQ(32, UploadTextureGLES(api, 7, kTexDim2D, kTexFormatDXT1, data.data(), data.size(), 32, 6, 6, 1, 1, false));
    EXPECT_EQ("WARNING: DXT texture format is not supported, decompressing texture\n", capture.Finish());
    ASSERT_EQ(1u, fake.uploadedPixels.size());
    const std::vector<unsigned char>& pixels = fake.uploadedPixels[0];
    ASSERT_EQ(6u * 6u * 4u, pixels.size());
    for (int y = 0; y < 6; ++y)
    {
        for (int x = 0; x < 6; ++x)
        {
            uint32_t pixel;
            std::memcpy(&pixel, &pixels[(y * 6 + x) * 4], 4);
            // Picks the block a pixel lies in: (5, 1) gives 0 * 2 + 1, green, and (0, 4) gives 1 *
            // 2 + 0, blue. Decoded blocks span 8 pixels a row while the upload has 6, so columns 6
            // and 7 must be gone.
            EXPECT_EQ(expected[(y / 4) * 2 + x / 4], pixel) << x << ", " << y;
        }
    }
    EXPECT_EQ(1u, fake.CountOf("glTexStorage2D"));
}

TEST_F(TextureUploadGLESTest, ConvertedFormatUploadsItsReplacement)
{
    Start();
    const uint8_t argb[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(8, UploadTextureGLES(api, 7, kTexDim2D, kTexFormatARGB32, argb, sizeof(argb), 8, 2, 1, 1, 1, false));
    ASSERT_EQ(1u, fake.uploadedPixels.size());
    // Alpha moves from the first byte of each pixel to the last: 1, 2, 3, 4 becomes 2, 3, 4, 1.
    EXPECT_EQ((std::vector<unsigned char>{2, 3, 4, 1, 6, 7, 8, 5}), fake.uploadedPixels[0]);
    EXPECT_EQ(1u, fake.CallsOf("glTexSubImage2D").size());
    EXPECT_NE(std::string::npos, fake.CallsOf("glTexSubImage2D")[0].find("0x1908, 0x1401")); // GL_RGBA, GL_UNSIGNED_BYTE
}

TEST_F(TextureUploadGLESTest, CubeFacesAndMipChainsAdvanceThroughTheData)
{
    Start();
    // 4 x 4 RGBA32 with 3 mips: 64 + 16 + 4 bytes a face, faces 128 bytes apart.
    std::vector<uint8_t> data(5 * 128 + 84);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    // The last face needs only its 84 bytes and no padding up to 128, so 5 * 128 + 84 = 724 bytes
    // are enough and all are reported as consumed.
    EXPECT_EQ(5 * 128 + 84, UploadTextureGLES(api, 9, kTexDimCube, kTexFormatRGBA32, data.data(), data.size(), 128, 4, 4, 1, 3, false));
    const std::vector<std::string> uploads = fake.CallsOf("glTexSubImage2D");
    // Six faces with three mips each, all mips of a face before the next face, which is what the
    // index face * 3 + level counts on.
    ASSERT_EQ(18u, uploads.size());
    ASSERT_EQ(18u, fake.uploadedPixels.size());
    for (int face = 0; face < 6; ++face)
    {
        char target[16];
        // The six face targets are consecutive from 0x8515, GL_TEXTURE_CUBE_MAP_POSITIVE_X.
        std::snprintf(target, sizeof(target), "0x%04X", 0x8515 + face);
        for (int level = 0; level < 3; ++level)
            EXPECT_NE(std::string::npos, uploads[face * 3 + level].find(target)) << uploads[face * 3 + level];
        const size_t levelOffsets[3] = {0, 64, 80};
        // The first byte tells where a level was read from: face 3, level 1 starts at 384 + 64 =
        // 448, stored as 192. Values repeat every two faces, as 2 * 128 is 256, so the target
        // check above is needed to tell such faces apart.
        for (int level = 0; level < 3; ++level)
            EXPECT_EQ(static_cast<uint8_t>(face * 128 + levelOffsets[level]), fake.uploadedPixels[face * 3 + level][0]);
    }
    EXPECT_EQ(4u, fake.uploadedPixels[2].size()); // the 1 x 1 level
}

TEST_F(TextureUploadGLESTest, RefusedUploadsTouchNothing)
{
    Start();
    std::vector<uint8_t> data(84);
    struct Row
    {
        TextureDimension dimension;
        size_t dataSize;
        int64_t faceSize;
        int width, height, mips;
        bool logs;
    };
    // A 4 x 4 RGBA32 chain of three mips takes 64 + 16 + 4 = 84 bytes, and a cube with faces 84
    // bytes apart 504. An unsupported dimension is refused silently, while sizes that do not add
    // up log one error.
    const Row rows[] = {
        {kTexDimAny, 84, 84, 4, 4, 3, false},                                         // dimension 5, a 2D array
        {kTexDim2D, 83, 84, 4, 4, 3, true},                                           // one byte short of the chain
        {kTexDimCube, 84, 84, 4, 4, 3, true},                                         // only one face present
        {kTexDimCube, 6 * 84, 40, 4, 4, 3, true},                                     // faces closer than a chain
        {kTexDim2D, 84, 84, 0, 4, 1, true},       {kTexDim2D, 84, 84, 4, 4, 4, true}, // more mips than the chain has
        {kTexDim2D, 84, 84, -4, 4, 1, true},
    };
    for (const Row& row : rows)
    {
        std::vector<uint8_t> block(row.dataSize);
        LogCapture log;
        fake.ClearCalls();
        EXPECT_EQ(0, UploadTextureGLES(api, 3, row.dimension, kTexFormatRGBA32, block.data(), block.size(), row.faceSize, row.width,
                                       row.height, 1, row.mips, false));
        // The front() after the check is evaluated only if the expectation fails, and then the
        // list has at least one entry.
        EXPECT_TRUE(fake.Calls().empty()) << fake.Calls().front();
        EXPECT_EQ(row.logs ? 1u : 0u, log.Messages(LogType_Error).size());
    }
    // A format with no byte size of its own: its empty chain fits any data,
    // but the converted upload would take the full size.
    const TextureFormat sizeless = static_cast<TextureFormat>(29);
    // Confirms the premise first: the chain size is 0, so comparing it with the data size would
    // let through an upload of 65535 x 65535 pixels from 84 bytes.
    ASSERT_EQ(0, TextureChainSizeGLES(sizeless, kTexDim2D, 65535, 65535, 1, 8));
    LogCapture log;
    fake.ClearCalls();
    EXPECT_EQ(0, UploadTextureGLES(api, 3, kTexDim2D, sizeless, data.data(), data.size(), 0, 65535, 65535, 1, 8, false));
    EXPECT_TRUE(fake.Calls().empty());
    EXPECT_EQ(1u, log.Messages(LogType_Error).size());
}

TEST_F(TextureUploadGLESTest, SubImageConvertsTheRectangle)
{
    Start();
    const uint8_t bgr[6] = {10, 20, 30, 40, 50, 60};
    // After the byte count come level 1, offset (2, 3) and size 2 x 1, in the order in which
    // glTexSubImage2D records them. Blue and red swap places in each pixel, so the call carries
    // GL_RGB (0x1907).
    EXPECT_TRUE(UploadTextureSubImageGLES(api, 4, kTexFormatBGR24, bgr, sizeof(bgr), 1, 2, 3, 2, 1, false));
    ASSERT_EQ(1u, fake.CallsOf("glTexSubImage2D").size());
    EXPECT_EQ(0u, fake.CallsOf("glTexSubImage2D")[0].find("glTexSubImage2D(0x0DE1, 1, 2, 3, 2, 1, 0x1907, 0x1401, "))
        << fake.CallsOf("glTexSubImage2D")[0];
    ASSERT_EQ(1u, fake.uploadedPixels.size());
    EXPECT_EQ((std::vector<unsigned char>{30, 20, 10, 60, 50, 40}), fake.uploadedPixels[0]);
    LogCapture log;
    // Two BGR pixels take six bytes. With five, the call returns false and logs an error.
    EXPECT_FALSE(UploadTextureSubImageGLES(api, 4, kTexFormatBGR24, bgr, 5, 0, 0, 0, 2, 1, false));
    EXPECT_EQ(1u, log.Messages(LogType_Error).size());
}

TEST_F(TextureUploadGLESTest, RenderTextureImagesWithoutStorage)
{
    caps.hasTextureStorage = false;
    Start();
    AllocateTextureImageGLES(api, kTexDim2D, GL_DEPTH_COMPONENT24, 16, 8, 1, false, 1);
    // 33190 is GL_DEPTH_COMPONENT24 in decimal, the internal format being a signed argument of
    // glTexImage2D. No pixels are passed, only a matching format and type.
    EXPECT_GE(IndexOf("glTexImage2D(0x0DE1, 0, 33190, 16, 8, 0, 0x1902, 0x1405, null)"), 0) << fake.Calls().back();
    fake.ClearCalls();
    // Without storage every cube face gets its own image, after which a single glGenerateMipmap
    // covers the whole cube.
    AllocateTextureImageGLES(api, kTexDimCube, GL_RGBA8, 8, 8, 1, true, 1);
    EXPECT_EQ(6u, fake.CountOf("glTexImage2D"));
    EXPECT_EQ(1u, fake.CountOf("glGenerateMipmap"));
}

TEST_F(TextureUploadGLESTest, RenderTextureImagesWithStorage)
{
    caps.hasMultisampleTextures = true;
    Start();
    AllocateTextureImageGLES(api, kTexDim2D, GL_RGBA8, 16, 16, 1, true, 1);
    // With mips asked for, the chain runs to the end: 16, 8, 4, 2 and 1 make five levels.
    EXPECT_GE(IndexOf("glTexStorage2D(0x0DE1, 5, 0x8058, 16, 16)"), 0);
    fake.ClearCalls();
    // The sample count survives: storage without samples would drop it.
    AllocateTextureImageGLES(api, kTexDim2D, GL_RGBA8, 16, 16, 1, false, 4);
    EXPECT_EQ(1u, fake.CountOf("glTexStorage2DMultisample"));
    // CountOf goes by the whole name, so the multisample call does not count as a glTexStorage2D.
    EXPECT_EQ(0u, fake.CountOf("glTexStorage2D"));
}
} // namespace
