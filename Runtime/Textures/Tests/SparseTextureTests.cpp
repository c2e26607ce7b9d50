// SparseTexture creation checks, tile validation and tile uploads, on a
// recording device that also reports sparse tiles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/SparseTexture.h"
#include "TestSupport/LogCapture.h"

namespace
{
// SparseTexture is driven against a device that hands out square tiles of a chosen size and writes
// each creation and tile upload to its log. The fixture turns sparse support and the texture
// formats on in the global caps, and puts the saved caps back afterwards. The tests then compare
// the captured error messages and the device's lines with exact lists, so a rejected upload must
// leave an error and no device line. The tile size has to be chosen before InitTexture, since the
// device reports it while the texture is created.
class SparseRecordingDevice : public RecordingGfxDevice
{
public:
    SparseTextureInfo* CreateSparseTexture(SparseTextureInfo* out, TextureID texture, TextureFormat format, int width, int height,
                                           int mipCount, TextureColorSpace colorSpace) override
    {
        Logf("CreateSparseTexture %u %dx%d format=%d mips=%d space=%d", texture, width, height, int(format), mipCount, int(colorSpace));
        out->tileWidth = m_Tile;
        out->tileHeight = m_Tile;
        return out;
    }
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize, int rowPitch) override
    {
        // The pointer is logged as a word, not an address, so that whole lines can be compared
        // with fixed text.
        Logf("UploadSparseTextureTile %u %d,%d mip=%d %s bytes=%d pitch=%d", texture, tileX, tileY, mip, data ? "data" : "null", dataSize,
             rowPitch);
        // An upload of null leaves the previous tile's bytes in place, and nothing is read through
        // the pointer.
        if (data != nullptr)
            m_LastTile.assign(data, data + dataSize);
    }
    int m_Tile = 128;
    std::vector<uint8_t> m_LastTile;
};

class SparseTextureTest : public ::testing::Test
{
protected:
    // The caps are global, so they are copied before the first change; a test may then switch
    // single entries off without touching the next test.
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.hasSparseTextures = 1;
        for (bool& supported : gGraphicsCaps.supportsTextureFormat)
            supported = true;
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_SparseTexture});
        Object::CallInitializeClass();
    }
    // The recording device stays set until the object model and Texture's class data are gone, and
    // the caps come back last.
    void TearDown() override
    {
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    SparseTexture* Make()
    {
        return static_cast<SparseTexture*>(Object::Produce(CLASS_ID(SparseTexture), 0, kMemBaseObject, kObjectCreationLocked));
    }

    SparseRecordingDevice m_Device;
    GraphicsCaps m_SavedCaps;
};

// Each row names either the one error that creation must log or the mip count it must reach. A 256
// x 256 texture has the levels 256, 128, ... 1, which is 9: a request for 100 is cut to 9, -1 asks
// for the full chain and 0 becomes 1.
TEST_F(SparseTextureTest, CreationChecksAndMipCounts)
{
    struct Case
    {
        int w, h;
        TextureFormat format;
        int mips;
        bool sparse, formatSupported;
        const char* message;
        int mipCount;
    };
    const Case cases[] = {
        {256, 256, kTexFormatRGBA32, 100, true, true, nullptr, 9},
        {256, 256, kTexFormatRGBA32, 0, true, true, nullptr, 1},
        {256, 256, kTexFormatRGBA32, -1, true, true, nullptr, 9},
        {16384, 1, kTexFormatAlpha8, 1, true, true, nullptr, 1},
        {0, 4, kTexFormatRGBA32, 1, true, true, "SparseTexture has out of range width / height", 0},
        {16385, 4, kTexFormatRGBA32, 1, true, true, "SparseTexture has out of range width / height", 0},
        {4, 4, TextureFormat(24), 1, true, true, "Invalid texture format for SparseTexture", 0},
        {4, 4, kTexFormatRGBA32, 1, false, true, "Sparse textures are not supported", 0},
        {4, 4, kTexFormatRGBA32, 1, true, false, "SparseTexture format is not supported on this platform", 0},
    };
    for (const Case& c : cases)
    {
        // Both caps are written for each row, so a row that switches one off does not leak into
        // the rows after it.
        gGraphicsCaps.hasSparseTextures = c.sparse ? 1 : 0;
        gGraphicsCaps.supportsTextureFormat[kTexFormatRGBA32] = c.formatSupported;
        SparseTexture* t = Make();
        LogCapture log;
        EXPECT_EQ(t->InitTexture(c.w, c.h, c.format, c.mips, false), c.message == nullptr) << c.w << " " << c.mips;
        // An accepted row expects an empty list, so creation must succeed without logging an error
        // as well as return true.
        const std::vector<std::string> expected = c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{};
        EXPECT_EQ(log.Messages(LogType_Error), expected) << c.w << " " << c.mips;
        if (c.message == nullptr)
        {
            EXPECT_EQ(t->CountMipmaps(), c.mipCount);
            EXPECT_TRUE(t->IsInitialized());
            EXPECT_EQ(t->GetStoredColorSpace(), kTexColorSpaceSRGB);
        }
        DestroySingleObject(t);
    }
}

// At 300 x 256 with 128-texel tiles, level 0 has 3 columns (128 + 128 + 44) and 2 rows, so the
// valid indices are 0 to 2 and 0 to 1. The full chain has 9 levels, which makes mip 9 the first
// invalid one.
TEST_F(SparseTextureTest, TileIndicesLevelSizesAndUploads)
{
    SparseTexture* t = Make();
    ASSERT_TRUE(t->InitTexture(300, 256, kTexFormatRGBA32, -1, true));
    EXPECT_EQ(t->GetTileWidth(), 128);
    const std::string id = std::to_string(t->GetTextureID());
    m_Device.ClearLog();
    std::vector<uint8_t> bytes(128 * 128 * 4, 1);
    LogCapture log;
    t->UploadTile(2, 1, 0, bytes.data(), int(bytes.size()));
    // Level 4 is only 18 x 16 texels, yet tile 2,1 is accepted: the indices are held against the
    // tile counts of level 0, whatever the mip.
    t->UploadTile(2, 1, 4, bytes.data(), int(bytes.size()));
    t->UploadTile(3, 0, 0, bytes.data(), int(bytes.size()));
    t->UploadTile(3, 0, 5, bytes.data(), int(bytes.size()));
    t->UploadTile(0, 2, 0, bytes.data(), int(bytes.size()));
    t->UploadTile(0, 0, 9, bytes.data(), int(bytes.size()));
    // Level 3 of 256 rows with 128-texel tiles: 32 x 32, one byte short.
    t->UploadTile(0, 0, 3, bytes.data(), 37 * 32 * 4 - 1);
    // Level 3 is 37 texels wide (300 >> 3), so a full upload there takes 37 * 32 * 4 = 4736 bytes
    // and 4735 are refused. Null data with size 0 skips that demand and still reaches the device.
    t->UploadTile(0, 0, 3, nullptr, 0);
    const std::vector<std::string> expectedErrors = {
        "Invalid tile X index for sparse texture tile upload", "Invalid tile X index for sparse texture tile upload",
        "Invalid tile Y index for sparse texture tile upload", "Invalid mip level for sparse texture tile upload",
        "Not enough data passed for sparse texture tile upload"};
    EXPECT_EQ(log.Messages(LogType_Error), expectedErrors);
    // The pitch follows the narrower of tile and level: 128 * 4 = 512, 18 * 4 = 72 and 37 * 4 =
    // 148. The byte count is passed on as the caller gave it, even where the level needs less.
    const std::vector<std::string> expectedLines = {
        "UploadSparseTextureTile " + id + " 2,1 mip=0 data bytes=65536 pitch=512",
        "UploadSparseTextureTile " + id + " 2,1 mip=4 data bytes=65536 pitch=72",
        "UploadSparseTextureTile " + id + " 0,0 mip=3 null bytes=0 pitch=148",
    };
    EXPECT_EQ(m_Device.Lines(), expectedLines);
}

TEST_F(SparseTextureTest, ColourTilesConvertToTheFormat)
{
    // With 2 x 2 tiles the four colours below fill exactly one tile, and 1,1 is the last tile of
    // the 4 x 4 texture.
    m_Device.m_Tile = 2;
    SparseTexture* t = Make();
    ASSERT_TRUE(t->InitTexture(4, 4, kTexFormatARGB32, 1, true));
    std::vector<ColorRGBA32> colors = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12),
                                       ColorRGBA32(13, 14, 15, 16)};
    t->UploadTileColor32(1, 1, 0, colors.data(), 4);
    // ARGB32 stores alpha first, so the colour (1, 2, 3, 4) becomes the bytes 4, 1, 2, 3.
    const std::vector<uint8_t> argb = {4, 1, 2, 3, 8, 5, 6, 7, 12, 9, 10, 11, 16, 13, 14, 15};
    EXPECT_EQ(m_Device.m_LastTile, argb);
    LogCapture log;
    // The size here counts colours, not bytes: three are one short of the tile's four.
    t->UploadTileColor32(1, 1, 0, colors.data(), 3);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Not enough data passed for sparse texture tile upload"});

    SparseTexture* compressed = Make();
    ASSERT_TRUE(compressed->InitTexture(8, 8, kTexFormatDXT1, 1, true));
    log.Clear();
    compressed->UploadTileColor32(0, 0, 0, colors.data(), 4);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Can't upload color data into a compressed sparse texture"});

    SparseTexture* notCreated = Make();
    log.Clear();
    notCreated->UploadTile(0, 0, 0, nullptr, 0);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Uploading sparse texture tile before the texture is initialized!"});
    const std::string id = std::to_string(t->GetTextureID());
    m_Device.ClearLog();
    // After the unload, UploadToGfxDevice does not create the texture again: the delete is the
    // sole line and the texture counts as uninitialized.
    t->UnloadFromGfxDevice(false);
    t->UploadToGfxDevice();
    EXPECT_EQ(m_Device.Lines(), std::vector<std::string>{"DeleteTexture " + id});
    EXPECT_FALSE(t->IsInitialized());
}
} // namespace
