/*
 * Checks the GL calls behind texture parameters, uploads, deletion and sparse tiles, using the
 * text a fake GL records for them. Tests allocate an id, feed the device zeroed pixel buffers of a
 * computed size, and mostly match just the start of a recorded upload call. Several repeat a
 * working upload with too few bytes and expect fewer calls and a logged error. Capabilities come
 * from ConfigureCaps or from writes to the shared gGraphicsCaps, made before the device call that
 * depends on them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Runtime/GfxDevice/OpenGL/GL/Tests/FakeDeviceGL.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Lines = std::vector<std::string>;

class TexturesGL : public FakeDeviceGLTest
{
protected:
    void ConfigureCaps(GraphicsCaps& caps) override
    {
        caps.supportsDXTFormats = true;
        caps.hasMipLevelBias = true;
    }
    TextureID NewTexture()
    {
        TextureID id = 0;
        device->AllocTextureID(&id);
        return id;
    }
    void TearDown() override
    {
        for (TextureID id : m_Made)
            device->DeleteTexture(id);
        FakeDeviceGLTest::TearDown();
    }
    // Ids that TearDown still has to delete. A test that deletes a texture itself must leave the
    // id out or clear the list, or it would be deleted twice.
    std::vector<TextureID> m_Made;
};

TEST_F(TexturesGL, TrilinearWithoutMipsIsLinearAndTheShadowBiasIsStillSent)
{
    const TextureID id = NewTexture();
    m_Made.push_back(id);
    // Filter mode 2 asks for blending between mips; with no mips the minifying filter falls back
    // to 9729, the same value as the magnifying one. The bias of 1337 is sent unchanged and also
    // sets parameter 0x884C to 34894.
    device->SetTextureParams(id, kTexDim2D, TextureFilterMode(2), TextureWrapMode(1), 1, 1337.0f, false, TextureColorSpace(0));
    EXPECT_EQ(
        (Lines{"glTexParameteri(0x0DE1, 0x2802, 33071)", "glTexParameteri(0x0DE1, 0x2803, 33071)", "glTexParameteri(0x0DE1, 0x2800, 9729)",
               "glTexParameteri(0x0DE1, 0x2801, 9729)", "glTexParameteri(0x0DE1, 0x884C, 34894)"}),
        gl.CallsOf("glTexParameteri"));
    EXPECT_EQ((Lines{"glTexParameterf(0x0DE1, 0x8501, 1337)"}), gl.CallsOf("glTexParameterf"));
    gl.ClearCalls();
    // With mips, mode 2 gives 9987, and the negative bias sets 0x884C back to 0. The calls keep
    // their order, so entries 3 and 4 are again the minifying filter and that parameter.
    device->SetTextureParams(id, kTexDim2D, TextureFilterMode(2), TextureWrapMode(0), 1, -1337.0f, true, TextureColorSpace(0));
    const Lines params = gl.CallsOf("glTexParameteri");
    EXPECT_EQ("glTexParameteri(0x0DE1, 0x2801, 9987)", params[3]);
    EXPECT_EQ("glTexParameteri(0x0DE1, 0x884C, 0)", params[4]);
}

TEST_F(TexturesGL, AnisotropyIsNotSetOnVolumes)
{
    gGraphicsCaps.hasAnisoFilter = true;
    gGraphicsCaps.maxAnisoLevel = 4;
    const TextureID flat = NewTexture(), volume = NewTexture();
    m_Made = {flat, volume};
    // Level 9 is cut to the device maximum of 4. The call is expected first, ahead of wrap and
    // filter.
    device->SetTextureParams(flat, kTexDim2D, TextureFilterMode(1), TextureWrapMode(0), 9, 0.0f, false, TextureColorSpace(0));
    EXPECT_EQ("glTexParameteri(0x0DE1, 0x84FE, 4)", gl.CallsOf("glTexParameteri")[0]);
    gl.ClearCalls();
    device->SetTextureParams(volume, kTexDim3D, TextureFilterMode(1), TextureWrapMode(0), 9, 0.0f, false, TextureColorSpace(0));
    for (const std::string& call : gl.CallsOf("glTexParameteri"))
        EXPECT_EQ(std::string::npos, call.find("0x84FE")) << call;
}

TEST_F(TexturesGL, SRGBColourSpacePicksTheSRGBInternalFormat)
{
    struct Row
    {
        int format;
        int internal;
    };
    // Of the three formats only RGBA32 keeps an alpha channel in its sRGB storage; BGRA32 shares
    // GL_SRGB8_EXT with RGB24.
    for (const Row& row :
         {Row{kTexFormatRGBA32, GL_SRGB8_ALPHA8_EXT}, Row{kTexFormatBGRA32, GL_SRGB8_EXT}, Row{kTexFormatRGB24, GL_SRGB8_EXT}})
    {
        const TextureID id = NewTexture();
        m_Made.push_back(id);
        std::vector<uint8_t> pixels(static_cast<size_t>(CalculateImageSize(4, 4, row.format)));
        gl.ClearCalls();
        device->UploadTexture2D(id, kTexDim2D, pixels.data(), static_cast<int>(pixels.size()), 4, 4, TextureFormat(row.format), 1, 0,
                                TextureUsageMode(0), TextureColorSpace(1));
        const Lines uploads = gl.CallsOf("glTexImage2D");
        ASSERT_EQ(1u, uploads.size()) << row.format;
        EXPECT_EQ(0u, uploads[0].find("glTexImage2D(0x0DE1, 0, " + std::to_string(row.internal) + ", 4, 4, 0")) << uploads[0];
    }
}

TEST_F(TexturesGL, DXTChainIntoExistingStorageUpdatesLargeLevelsAndSpecifiesSmallOnes)
{
    const TextureID id = NewTexture();
    m_Made.push_back(id);
    // Five levels of 16-byte blocks take 256 + 64 + 16 + 16 + 16 = 368 bytes. The 2x2 and 1x1
    // levels still fill a whole 4x4 block each.
    const int bytes = CalculateImageSizeWithMips(16, 16, kTexFormatDXT5);
    std::vector<uint8_t> data(static_cast<size_t>(bytes));
    device->UploadTexture2D(id, kTexDim2D, data.data(), bytes, 16, 16, kTexFormatDXT5, 5, 0, TextureUsageMode(0), TextureColorSpace(0));
    EXPECT_EQ(5u, gl.CountOf("glCompressedTexImage2D")); // no storage yet: every level in full
    gl.ClearCalls();
    device->UploadTexture2D(id, kTexDim2D, data.data(), bytes, 16, 16, kTexFormatDXT5, 5, 0, TextureUsageMode(0), TextureColorSpace(0));
    const Lines sub = gl.CallsOf("glCompressedTexSubImage2D");
    ASSERT_EQ(3u, sub.size());
    EXPECT_EQ(0u, sub[0].find("glCompressedTexSubImage2D(0x0DE1, 0, 0, 0, 16, 16, 0x83F3, 256, "));
    EXPECT_EQ(0u, sub[1].find("glCompressedTexSubImage2D(0x0DE1, 1, 0, 0, 8, 8, 0x83F3, 64, "));
    EXPECT_EQ(0u, sub[2].find("glCompressedTexSubImage2D(0x0DE1, 2, 0, 0, 4, 4, 0x83F3, 16, "));
    // Levels 0 to 2 have sides of at least one 4-texel block and were updated in place. Levels 3
    // and 4 are smaller than a block and are specified again in full.
    const Lines full = gl.CallsOf("glCompressedTexImage2D");
    ASSERT_EQ(2u, full.size());
    EXPECT_EQ(0u, full[0].find("glCompressedTexImage2D(0x0DE1, 3, 0x83F3, 2, 2, 0, 16, "));
    EXPECT_EQ(0u, full[1].find("glCompressedTexImage2D(0x0DE1, 4, 0x83F3, 1, 1, 0, 16, "));
}

TEST_F(TexturesGL, ShortDataStopsTheChainInsteadOfReadingPast)
{
    const TextureID id = NewTexture();
    m_Made.push_back(id);
    std::vector<uint8_t> data(16 * 16 * 4 + 10); // level 0 and a bit of level 1
    device->UploadTexture2D(id, kTexDim2D, data.data(), static_cast<int>(data.size()), 16, 16, kTexFormatRGBA32, 5, 0, TextureUsageMode(0),
                            TextureColorSpace(0));
    // Level 0 takes 1024 of the 1034 bytes. Level 1 needs 8 * 8 * 4 = 256 and only 10 are left, so
    // the chain ends after one upload.
    EXPECT_EQ(1u, gl.CountOf("glTexImage2D"));
}

TEST_F(TexturesGL, DeletingATextureForgetsEveryUnitThatHeldIt)
{
    const TextureID id = NewTexture();
    const GLuint name = device->GetOrCreateTextureGL(id, kTexDim2D);
    const GfxTextureParam both[2] = {{0, -1, id}, {5, -1, id}};
    device->SetTextures(kShaderFragment, 2, both);
    device->DeleteTexture(id);
    // Another texture given the recycled name still binds on both units.
    const TextureID next = NewTexture();
    m_Made.push_back(next);
    // A driver may hand a deleted name out again; writing it into the map by hand forces that
    // case. If the device still remembered the name on a unit, it would take the new texture as
    // already bound there and skip the bind.
    GetTextureIdMap().UpdateTexture(next, static_cast<intptr_t>(name));
    gl.ClearCalls();
    const GfxTextureParam again[2] = {{0, -1, next}, {5, -1, next}};
    device->SetTextures(kShaderFragment, 2, again);
    EXPECT_EQ(2u, gl.CountOf("glBindTexture"));
    EXPECT_EQ(0, device->GetNativeTexturePointer(id));
}

TEST_F(TexturesGL, CubeFacesInOrderWithTheirChainsAndShortDataRefused)
{
    const TextureID id = NewTexture();
    m_Made.push_back(id);
    // One face with its three levels is 64 + 16 + 4 = 84 bytes, which is also the stride from face
    // to face; six faces make 504.
    const int face = CalculateImageSizeWithMips(4, 4, kTexFormatRGBA32);
    std::vector<uint8_t> data(static_cast<size_t>(face) * 6);
    device->UploadTextureCube(id, data.data(), static_cast<int>(data.size()), face, 4, kTexFormatRGBA32, 3, 0, TextureColorSpace(0));
    const Lines uploads = gl.CallsOf("glTexImage2D");
    // Faces form the outer loop and levels the inner one, giving 6 * 3 = 18 calls. Entry 2 is the
    // last level of the first face, and entry 17 that of the last face, 0x8515 + 5.
    ASSERT_EQ(18u, uploads.size());
    EXPECT_EQ(0u, uploads[0].find("glTexImage2D(0x8515, 0, 32856, 4, 4, 0"));
    EXPECT_EQ(0u, uploads[2].find("glTexImage2D(0x8515, 2, 32856, 1, 1, 0"));
    EXPECT_EQ(0u, uploads[17].find("glTexImage2D(0x851A, 2, 32856, 1, 1, 0"));
    gl.ClearCalls();
    LogCapture log;
    // Five faces are 420 bytes of the 504 needed. Here the whole upload is refused before the
    // first call, unlike the 2D chain, which sends the levels that fit.
    device->UploadTextureCube(id, data.data(), face * 5, face, 4, kTexFormatRGBA32, 3, 0, TextureColorSpace(0));
    EXPECT_EQ(0u, gl.CountOf("glTexImage2D"));
    EXPECT_EQ(1u, log.Messages(LogType_Error).size());
}

TEST_F(TexturesGL, VolumeLevelsHalveEveryAxisAndShortDataStops)
{
    gGraphicsCaps.has3DTexture = true;
    const TextureID id = NewTexture();
    m_Made.push_back(id);
    // 4x4x2, 2x2x1 and 1x1x1 RGBA32 levels.
    std::vector<uint8_t> data(4 * 4 * 2 * 4 + 2 * 2 * 4 + 4);
    // The buffer is exactly 128 + 16 + 4 = 148 bytes. Depth goes 2, 1, 1, since an axis that has
    // reached 1 stays there.
    device->UploadTexture3D(id, data.data(), static_cast<int>(data.size()), 4, 4, 2, kTexFormatRGBA32, 3, 0);
    const Lines uploads = gl.CallsOf("glTexImage3D");
    ASSERT_EQ(3u, uploads.size());
    EXPECT_EQ(0u, uploads[0].find("glTexImage3D(0x806F, 0, 32856, 4, 4, 2, 0")) << uploads[0];
    EXPECT_EQ(0u, uploads[1].find("glTexImage3D(0x806F, 1, 32856, 2, 2, 1, 0")) << uploads[1];
    EXPECT_EQ(0u, uploads[2].find("glTexImage3D(0x806F, 2, 32856, 1, 1, 1, 0")) << uploads[2];
    gl.ClearCalls();
    LogCapture log;
    // With 147 bytes the last level has 3 of its 4, so two levels go out and the third is replaced
    // by one error.
    device->UploadTexture3D(id, data.data(), static_cast<int>(data.size()) - 1, 4, 4, 2, kTexFormatRGBA32, 3, 0);
    EXPECT_EQ(2u, gl.CountOf("glTexImage3D"));
    EXPECT_EQ(1u, log.Messages(LogType_Error).size());
}

// Page sizes, requested size, expected tile size and whether storage is made.
struct SparseRowGL
{
    std::optional<GLint> pageX, pageY;
    int width, height;
    int tileWidth, tileHeight;
    // Null when creation must succeed; otherwise the exact message, and no storage may be made.
    const char* error;
};

TEST_F(TexturesGL, SparseCreationChecksThePageSize)
{
    gGraphicsCaps.hasSparseTextures = 1;
    // 1024 and 512 are 8 and 4 pages of 128 and pass; 1000 leaves a remainder of 104 and is
    // refused.
    const SparseRowGL rows[] = {
        {128, 128, 1024, 512, 128, 128, nullptr},
        {128, 128, 1000, 1000, 1, 1,
         "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 128x128; trying to create texture of size "
         "1000x1000"},
        // A driver without pages for the format answers 0: refused, never divided by.
        {0, 128, 256, 256, 1, 1,
         "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 0x128; trying to create texture of size "
         "256x256"},
        // No answer at all: a page of one texel.
        {std::nullopt, std::nullopt, 3, 5, 1, 1, nullptr},
    };
    for (const SparseRowGL& row : rows)
    {
        SCOPED_TRACE(row.width);
        gl.pageSizeX = row.pageX;
        gl.pageSizeY = row.pageY;
        gl.ClearCalls();
        const TextureID id = NewTexture();
        m_Made.push_back(id);
        LogCapture log;
        SparseTextureInfo info{};
        device->CreateSparseTexture(&info, id, kTexFormatRGBA32, row.width, row.height, 4, TextureColorSpace(0));
        // A refused request reports a 1x1 tile, the same as the row without an answer, so the
        // storage count and the log are what tell the two apart.
        EXPECT_EQ(row.tileWidth, info.tileWidth);
        EXPECT_EQ(row.tileHeight, info.tileHeight);
        EXPECT_EQ(row.error ? 0u : 1u, gl.CountOf("glTexStorage2D"));
        EXPECT_EQ(row.error ? Lines{row.error} : Lines{}, log.Messages(LogType_Error));
    }
}

TEST_F(TexturesGL, SparseMipTailIsCommittedAndTilesCommitOrRelease)
{
    gGraphicsCaps.hasSparseTextures = 1;
    gl.pageSizeX = 64;
    gl.pageSizeY = 32;
    // Levels 0 (256x128) and 1 (128x64) are split into pages; level 2, a single 64x32 page, starts
    // the mip tail.
    gl.sparseLevels = 2;
    const TextureID id = NewTexture();
    m_Made.push_back(id);
    SparseTextureInfo info{};
    device->CreateSparseTexture(&info, id, kTexFormatRGBA32, 256, 128, 5, TextureColorSpace(0));
    EXPECT_EQ((Lines{"glTexStorage2D(0x0DE1, 5, 0x8058, 256, 128)"}), gl.CallsOf("glTexStorage2D"));
    // One commitment at level 2 is made at creation and covers the levels after it as well.
    EXPECT_EQ((Lines{"glTexPageCommitmentARB(0x0DE1, 2, 0, 0, 0, 64, 32, 1, 1)"}), gl.CallsOf("glTexPageCommitmentARB"));
    gl.ClearCalls();
    std::vector<uint8_t> tile(64 * 32 * 4);
    // Tile 1, 2 on level 0 starts at texel 1 * 64, 2 * 32 = 64, 64. Data commits the page, shown
    // by the last argument 1, and null data releases it with 0.
    device->UploadSparseTextureTile(id, 1, 2, 0, tile.data(), static_cast<int>(tile.size()), 64 * 4);
    device->UploadSparseTextureTile(id, 1, 2, 0, nullptr, 0, 0);
    // Level 3 (32 x 16) lies in the committed tail: only its pixels are sent.
    device->UploadSparseTextureTile(id, 0, 0, 3, tile.data(), static_cast<int>(tile.size()), 64 * 4);
    // Null data for a tail level releases nothing: the page is shared with the other small levels,
    // and no further commitment call is expected.
    device->UploadSparseTextureTile(id, 0, 0, 3, nullptr, 0, 0);
    EXPECT_EQ(
        (Lines{"glTexPageCommitmentARB(0x0DE1, 0, 64, 64, 0, 64, 32, 1, 1)", "glTexPageCommitmentARB(0x0DE1, 0, 64, 64, 0, 64, 32, 1, 0)"}),
        gl.CallsOf("glTexPageCommitmentARB"));
    const Lines uploads = gl.CallsOf("glTexSubImage2D");
    ASSERT_EQ(2u, uploads.size());
    EXPECT_EQ(0u, uploads[0].find("glTexSubImage2D(0x0DE1, 0, 64, 64, 64, 32, 0x1908, 0x1401")) << uploads[0];
    EXPECT_EQ(0u, uploads[1].find("glTexSubImage2D(0x0DE1, 3, 0, 0, 32, 16, 0x1908, 0x1401")) << uploads[1];
    gl.ClearCalls();
    LogCapture log;
    device->UploadSparseTextureTile(id, 0, 0, 0, tile.data(), 100, 64 * 4);
    EXPECT_EQ(0u, gl.CountOf("glTexSubImage2D"));
    EXPECT_EQ(1u, log.Messages(LogType_Error).size());
    // Tiles past their level (level 1 is 128 x 64: two by two tiles) and absurd indices touch nothing.
    device->UploadSparseTextureTile(id, 2, 0, 1, tile.data(), static_cast<int>(tile.size()), 64 * 4);
    // Multiplied by the tile height of 32, this index would overflow a 32-bit int, so it has to be
    // checked against the tile count before an offset is formed.
    device->UploadSparseTextureTile(id, 0, 0x7FFFFFFF, 0, nullptr, 0, 0);
    device->UploadSparseTextureTile(id, 0, 0, 40, nullptr, 0, 0);
    EXPECT_EQ(0u, gl.CountOf("glTexSubImage2D"));
    EXPECT_EQ(0u, gl.CountOf("glTexPageCommitmentARB"));
    device->UploadSparseTextureTile(id, 1, 1, 1, nullptr, 0, 0);
    EXPECT_EQ((Lines{"glTexPageCommitmentARB(0x0DE1, 1, 64, 32, 0, 64, 32, 1, 0)"}), gl.CallsOf("glTexPageCommitmentARB"));
    // Deleting forgets the sparse record: later tiles do nothing.
    device->DeleteTexture(id);
    m_Made.clear();
    gl.ClearCalls();
    device->UploadSparseTextureTile(id, 0, 0, 0, tile.data(), static_cast<int>(tile.size()), 64 * 4);
    EXPECT_EQ(0u, gl.CountOf("glTexSubImage2D"));
}

TEST_F(TexturesGL, SparseAlphaIsRefused)
{
    gGraphicsCaps.hasSparseTextures = 1;
    gl.pageSizeX = gl.pageSizeY = 64;
    const TextureID id = NewTexture();
    m_Made.push_back(id);
    LogCapture log;
    SparseTextureInfo info{};
    device->CreateSparseTexture(&info, id, kTexFormatAlpha8, 128, 128, 1, TextureColorSpace(0));
    EXPECT_EQ(1, info.tileWidth);
    EXPECT_EQ((Lines{"Sparse textures on OpenGL can't use Alpha8 format"}), log.Messages(LogType_Error));
    EXPECT_EQ(0u, gl.CountOf("glTexStorage2D"));
}

TEST_F(TexturesGL, SubRectangleUpdateSendsTightRowsAndRefusesShortData)
{
    const TextureID id = NewTexture();
    m_Made.push_back(id);
    std::vector<uint8_t> pixels(8 * 8 * 4);
    device->UploadTexture2D(id, kTexDim2D, pixels.data(), static_cast<int>(pixels.size()), 8, 8, kTexFormatRGBA32, 1, 0,
                            TextureUsageMode(0), TextureColorSpace(0));
    gl.ClearCalls();
    // Three by two RGBA32 texels are 24 bytes, packed in rows of 12, and the rectangle ends at 7,
    // 7 within the 8x8 level.
    device->UploadTextureSubData2D(id, pixels.data(), 3 * 2 * 4, 0, 4, 5, 3, 2, kTexFormatRGBA32, TextureColorSpace(0));
    EXPECT_EQ((Lines{"glPixelStorei(0x0CF2, 0)", "glPixelStorei(0x0CF5, 1)"}), gl.CallsOf("glPixelStorei"));
    const Lines updates = gl.CallsOf("glTexSubImage2D");
    ASSERT_EQ(1u, updates.size());
    EXPECT_EQ(0u, updates[0].find("glTexSubImage2D(0x0DE1, 0, 4, 5, 3, 2, 0x1908, 0x1401")) << updates[0];
    gl.ClearCalls();
    LogCapture log;
    // One byte short, 23 of 24, must stop the update before GL can read past the given size.
    device->UploadTextureSubData2D(id, pixels.data(), 3 * 2 * 4 - 1, 0, 4, 5, 3, 2, kTexFormatRGBA32, TextureColorSpace(0));
    EXPECT_EQ(0u, gl.CountOf("glTexSubImage2D"));
    EXPECT_EQ(1u, log.Messages(LogType_Error).size());
}

TEST_F(TexturesGL, OtherDimensionsAreRefused)
{
    uint8_t pixels[64] = {};
    LogCapture log;
    device->UploadTexture2D(NewTexture(), kTexDim3D, pixels, 64, 4, 4, kTexFormatRGBA32, 1, 0, TextureUsageMode(0), TextureColorSpace(0));
    EXPECT_EQ((std::vector<std::string>{"Incorrect texture dimension!"}), log.Messages(LogType_Error));
}
} // namespace
