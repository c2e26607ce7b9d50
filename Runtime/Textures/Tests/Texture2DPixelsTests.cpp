// Texture2D pixel access for scripts: the has-pixel-data, mip and image
// checks with their texts, reads and writes of pixels, blocks and levels,
// read-back through the device, resizing, compression, raw bytes and
// encoding. The recording device stands in for the graphics device; its
// read-back here writes each pixel's source position so clipping, placement
// and flipping can be seen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/ImagePixels.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Read-back writes (source x, source y, 7, 255) into every pixel it covers.
class PositionReadbackDevice : public RecordingGfxDevice
{
public:
    // Has no flip or clip parameter, so what lands in the image shows exactly what the caller
    // asked for. Coordinates are cut to a byte, so positions stay distinct only while source x and
    // y are below 256; the tests here stay far under that.
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override
    {
        // The override records nothing itself, so the "ReadbackImage ..." lines that the tests
        // compare depend on this call to the base class.
        RecordingGfxDevice::ReadbackImage(image, left, bottom, width, height, destX, destY);
        const int bytes = GetBytesFromTextureFormat(image.GetFormat());
        // Pixel (i, j) of the rectangle goes to (destX + i, destY + j) and carries (left + i,
        // bottom + j). With source (20, 30) and destination (2, 1), texel (2, 1) gets (20, 30, 7,
        // 255).
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i)
                WritePixelBytes(image.GetRowPtr(destY + j) + (destX + i) * bytes, uint8_t(left + i), uint8_t(bottom + j), 7, 255,
                                image.GetFormat());
        return true;
    }
};

class Texture2DPixelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The caps are global and one test switches DXT support off, so the whole struct is saved
        // here and put back in TearDown. Fixed values keep results independent of whatever ran
        // before.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        gGraphicsCaps.supportsDXTFormats = true;
        // The once-per-texture set exists from start-up on.
        RunInitCallbacks();
        // Several tests rely on a message appearing for the first time, so reports left by an
        // earlier test must not suppress it. The set has to exist already, hence the init
        // callbacks first.
        ClearReportedOnceMessages();
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D});
        Object::CallInitializeClass();
        // ReadPixels from the back buffer logs an error outside a frame. Tests that compare the
        // exact list of errors need an open frame, and clearing the log afterwards drops the lines
        // made by the set-up.
        m_Device.BeginFrame();
        m_Device.ClearLog();
    }
    void TearDown() override
    {
        // The object model is reset while the device is still installed. The global device pointer
        // must then be cleared before the fixture goes away, because it points at the member
        // m_Device.
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }

    // Gives a named texture without pixel data, the state behind "has no data". The tests do not
    // destroy what they make.
    Texture2D* Make(const char* name = "Tex")
    {
        auto* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        t->SetName(name);
        return t;
    }
    Texture2D* Make(int w, int h, TextureFormat format, bool mips = false, const char* name = "Tex")
    {
        Texture2D* t = Make(name);
        // Initialisation is expected to succeed for degenerate sizes such as 0 x 4 as well; the
        // refusal comes later, when pixels are accessed. No texel is written here, so tests that
        // compare values must write them first.
        EXPECT_TRUE(t->InitTexture(w, h, format, mips ? kTextureCreateMipChain : 0, 1, -1));
        return t;
    }
    // Texel (x, y) of level 0 = (x, y, 3, 200).
    Texture2D* MakeNumbered(int w, int h, TextureFormat format = kTexFormatRGBA32, bool mips = false)
    {
        // Bytes go straight into the image reference instead of through SetPixel, so tests of the
        // readers do not lean on the writers. Only level 0 is filled and lower mips are not
        // rebuilt. RGB24 has no room for the 200, so its alpha reads back as opaque.
        Texture2D* t = Make(w, h, format, mips);
        ImageReference level;
        EXPECT_TRUE(t->GetWriteImageReference(level, 0));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                WritePixelBytes(level.GetRowPtr(y) + x * GetBytesFromTextureFormat(format), uint8_t(x), uint8_t(y), 3, 200, format);
        return t;
    }
    std::vector<std::string> DeviceLines(const char* prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : m_Device.Lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    // Google Test builds a new fixture for each test, so recorded lines never carry over from one
    // test to the next.
    PositionReadbackDevice m_Device;
    GraphicsCaps m_SavedCaps;
};

// Compares with a tolerance of a few units in the last place, enough for values such as 128 / 255
// that go through a byte and back. The text tells which of several calls in one case failed.
void ExpectColor(const ColorRGBAf& expected, const ColorRGBAf& actual, const char* what)
{
    EXPECT_FLOAT_EQ(expected.r, actual.r) << what;
    EXPECT_FLOAT_EQ(expected.g, actual.g) << what;
    EXPECT_FLOAT_EQ(expected.b, actual.b) << what;
    EXPECT_FLOAT_EQ(expected.a, actual.a) << what;
}

TEST_F(Texture2DPixelsTest, MissingDataIsReportedOncePerTextureAndMessage)
{
    const std::string notReadable = "Texture 'Locked' is not readable, the texture memory can not be accessed from scripts. You can make "
                                    "the texture readable in the Texture Import Settings.";
    Texture2D* empty = Make("Empty");
    Texture2D* locked = Make(4, 4, kTexFormatRGBA32, false, "Locked");
    // The second argument gives up the CPU copy of the pixels, which the assertion on the next
    // line confirms. This is how the texture becomes "not readable" here.
    locked->Apply(false, true);
    ASSERT_EQ(nullptr, locked->GetSharedTextureData());
    Texture2D* degenerate = Make(0, 4, kTexFormatRGBA32, false, "Flat");
    ColorRGBAf block[16];
    ColorRGBA32 block32[16];

    struct Case
    {
        Texture2D* texture;
        std::string message;
    };
    const Case cases[] = {
        {empty, "Texture 'Empty' has no data"},
        {locked, notReadable},
        {degenerate, "Texture 'Flat' is degenerate (dimensions 0x4)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        // Three rounds of six calls make 18 refused accesses per texture, yet only one error may
        // be logged. Readers and writers therefore have to share the same text and the same
        // once-only record.
        for (int i = 0; i < 3; ++i)
        {
            // A refused single-pixel read returns opaque white rather than black or an undefined
            // value; the block readers return false instead.
            ExpectColor(ColorRGBAf(1, 1, 1, 1), c.texture->GetPixel(0, 0, 0), "GetPixel");
            ExpectColor(ColorRGBAf(1, 1, 1, 1), c.texture->GetPixelBilinear(0, 0.5f, 0.5f), "GetPixelBilinear");
            EXPECT_FALSE(c.texture->GetPixels(0, 0, 2, 2, 0, block));
            EXPECT_FALSE(c.texture->GetPixels(0, 0, 2, 2, 0, block32));
            c.texture->SetPixel(0, 0, 0, ColorRGBAf(0, 0, 0, 0));
            c.texture->SetPixels(0, 0, 2, 2, 4, block, 0);
        }
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages(LogType_Error));
    }
    // Another texture with the same trouble gets its own report.
    Texture2D* locked2 = Make(4, 4, kTexFormatRGBA32, false, "Locked");
    // The name and the message equal those of the first locked texture, so a record keyed by the
    // text alone would swallow this report. It must be kept per texture object.
    locked2->Apply(false, true);
    LogCapture log;
    locked2->GetPixel(0, 0, 0);
    EXPECT_EQ(std::vector<std::string>{notReadable}, log.Messages(LogType_Error));
    // An empty block asks nothing at all.
    log.Clear();
    // A block of 0 x 5 succeeds on a texture without data, where 2 x 2 returned false above. The
    // size has to be tested for emptiness before the data is looked at.
    EXPECT_TRUE(empty->GetPixels(0, 0, 0, 5, 0, block));
    empty->SetPixels(0, 0, 5, 0, 0, block, 0);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(Texture2DPixelsTest, ImageIndexAndMipAreChecked)
{
    // A full chain for 8 x 8 has sides 8, 4, 2 and 1, so valid mips are 0 to 3. The cases below
    // use 4 and -1, the nearest values outside.
    Texture2D* t = MakeNumbered(8, 8, kTexFormatRGBA32, true);
    ColorRGBAf block[4];
    ColorRGBA32 block32[4];
    // Lambdas without captures convert to plain function pointers, so the texture and both buffers
    // are handed in as arguments. Each case uses only what its overload needs.
    struct Case
    {
        const char* message;
        void (*call)(Texture2D&, ColorRGBAf*, ColorRGBA32*);
    };
    const Case cases[] = {
        {"GetPixel called on an undefined image (valid values are 0 - 0",
         [](Texture2D& x, ColorRGBAf*, ColorRGBA32*) { ExpectColor(ColorRGBAf(1, 1, 1, 1), x.GetPixel(1, 0, 0), "image 1"); }},
        {"GetPixelBilinear called on an undefined image (valid values are 0 - 0",
         [](Texture2D& x, ColorRGBAf*, ColorRGBA32*) { ExpectColor(ColorRGBAf(1, 1, 1, 1), x.GetPixelBilinear(-1, 0, 0), "image -1"); }},
        {"GetPixels called on an undefined image (valid values are 0 - 0",
         [](Texture2D& x, ColorRGBAf* b, ColorRGBA32*) { EXPECT_FALSE(x.GetPixels(0, 0, 2, 2, 0, b, 1)); }},
        {"GetPixels called on an undefined image (valid values are 0 - 0",
         [](Texture2D& x, ColorRGBAf*, ColorRGBA32* b) { EXPECT_FALSE(x.GetPixels(0, 0, 2, 2, 0, b, 2)); }},
        {"SetPixel called on an undefined image (valid values are 0 - 0",
         [](Texture2D& x, ColorRGBAf*, ColorRGBA32*) { x.SetPixel(1, 0, 0, ColorRGBAf(0, 0, 0, 0)); }},
        {"SetPixels called on an undefined image (valid values are 0 - 0",
         [](Texture2D& x, ColorRGBAf* b, ColorRGBA32*) { x.SetPixels(0, 0, 2, 2, 4, b, 0, 1); }},
        {"Invalid mip level", [](Texture2D& x, ColorRGBAf* b, ColorRGBA32*) { EXPECT_FALSE(x.GetPixels(0, 0, 1, 1, 4, b)); }},
        {"Invalid mip level", [](Texture2D& x, ColorRGBAf*, ColorRGBA32* b) { EXPECT_FALSE(x.GetPixels(0, 0, 1, 1, -1, b)); }},
        {"Invalid mip level", [](Texture2D& x, ColorRGBAf* b, ColorRGBA32*) { x.SetPixels(0, 0, 1, 1, 1, b, 4); }},
    };
    // Taken before the refused calls and compared after all of them, which shows that the refused
    // SetPixel and SetPixels calls wrote nothing.
    const std::vector<uint8_t> before(t->GetImageData(), t->GetImageData() + t->GetRawImageDataSize());
    for (const Case& c : cases)
    {
        // A fresh capture per case demands exactly one message from each call. Some texts repeat
        // on the same texture, "Invalid mip level" three times, so these errors must not go
        // through the once-per-texture record.
        LogCapture log;
        c.call(*t, block, block32);
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages(LogType_Error));
    }
    EXPECT_EQ(before, std::vector<uint8_t>(t->GetImageData(), t->GetImageData() + t->GetRawImageDataSize()));
}

TEST_F(Texture2DPixelsTest, PixelsBlocksAndLevelsReadBackWhatWasWritten)
{
    Texture2D* t = MakeNumbered(8, 4, kTexFormatRGBA32, true);
    // Mip 0 through the wrap mode: repeat wraps, clamp holds the edge.
    ExpectColor(ColorRGBAf(2 / 255.0f, 1 / 255.0f, 3 / 255.0f, 200 / 255.0f), t->GetPixel(0, 10, 5), "repeat");
    // Texel (10, 5) lies outside the 8 x 4 level. Repeat gave 10 mod 8 = 2 and 5 mod 4 = 1; clamp
    // now gives the last column and row, (7, 3).
    t->SetWrapMode(kTexWrapClamp);
    ExpectColor(ColorRGBAf(7 / 255.0f, 3 / 255.0f, 3 / 255.0f, 200 / 255.0f), t->GetPixel(0, 10, 5), "clamp");
    // The blue value 0.5 becomes 127.5 on the byte scale and is stored as 128, so the read below
    // expects 128 / 255 and not 0.5.
    t->SetPixel(0, 1, 2, ColorRGBAf(1, 0, 0.5f, 1));
    ExpectColor(ColorRGBAf(1, 0, 128 / 255.0f, 1), t->GetPixel(0, 1, 2), "written");

    // A block on mip 1 (4 x 2): written as floats, read as floats and bytes.
    const ColorRGBAf colors[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0}};
    // At x = 2 the 2 x 2 block fills the right half of the 4 x 2 level exactly. The 4 is the
    // number of colours supplied, width times height.
    t->SetPixels(2, 0, 2, 2, 4, colors, 1);
    ColorRGBAf back[4];
    ASSERT_TRUE(t->GetPixels(2, 0, 2, 2, 1, back));
    for (int i = 0; i < 4; ++i)
        ExpectColor(colors[i], back[i], "block");
    ColorRGBA32 back32[4];
    ASSERT_TRUE(t->GetPixels(2, 0, 2, 2, 1, back32));
    // Blocks are stored row by row, so entry 2 is the first texel of the second row: the blue one.
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 255).GetUInt32(), back32[2].GetUInt32());

    // Whole level 0 as 32-bit colours, and back.
    std::vector<ColorRGBA32> level(32);
    ASSERT_TRUE(t->GetPixels32(0, level.data(), 32));
    // Entry 3 * 8 + 5 = 29 is texel (5, 3), which matches the numbering (x, y, 3, 200).
    EXPECT_EQ(ColorRGBA32(5, 3, 3, 200).GetUInt32(), level[3 * 8 + 5].GetUInt32());
    for (ColorRGBA32& c : level)
        c = ColorRGBA32(9, 8, 7, 6);
    t->SetPixels32(0, level.data(), 32);
    // Reads the last texel, at byte 31 * 4 = 124, to see that the write reached the end of the
    // level. RGBA32 keeps the byte order of ColorRGBA32, so the raw bytes compare directly.
    EXPECT_EQ(ColorRGBA32(9, 8, 7, 6).GetUInt32(), ColorRGBA32(*reinterpret_cast<const uint32_t*>(t->GetImageData() + 31 * 4)).GetUInt32());

    // A block of 32-bit colours lands where asked; one that pokes out changes nothing.
    const ColorRGBA32 patch[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    t->SetPixels32(6, 3, 2, 1, 0, patch);
    // Texel (6, 3) starts at byte (3 * 8 + 6) * 4 = 120, so the two colours fill the last 8 of the
    // level's 128 bytes.
    EXPECT_EQ(0, std::memcmp(&patch[0], t->GetImageData() + (3 * 8 + 6) * 4, 8));
    const std::vector<uint8_t> before(t->GetImageData(), t->GetImageData() + 32 * 4);
    LogCapture log;
    // Columns 7 and 8 are asked for and only 7 exists. The whole block is dropped, not clipped as
    // in ReadPixels, so even column 7 must stay as it was.
    t->SetPixels32(7, 3, 2, 1, 0, patch);
    t->SetPixels32(-1, 0, 2, 1, 0, patch);
    // One colour short of the level: nothing, and nothing said.
    t->SetPixels32(0, level.data(), 31);
    EXPECT_EQ(before, std::vector<uint8_t>(t->GetImageData(), t->GetImageData() + 32 * 4));
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(Texture2DPixelsTest, GetPixels32NeedsRoomForTheLevel)
{
    Texture2D* t = MakeNumbered(8, 4);
    std::vector<ColorRGBA32> out(32);
    LogCapture log;
    // The level has 8 * 4 = 32 texels, so 31 is the largest size that must still be refused.
    EXPECT_FALSE(t->GetPixels32(0, out.data(), 31));
    EXPECT_EQ(std::vector<std::string>{"GetPixels32 failed: insufficent pixel buffer size (31), must be at least 8 x 4"},
              log.Messages(LogType_Error));
    log.Clear();
    // The buffer is more than large enough for 0 x 3, so the refusal comes from the dimensions and
    // has its own text.
    EXPECT_FALSE(Make(0, 3, kTexFormatRGBA32)->GetPixels32(0, out.data(), 32));
    EXPECT_EQ(std::vector<std::string>{"GetPixels32 called on a degenerate image (dimensions 0x3)"}, log.Messages(LogType_Error));
    log.Clear();
    // Without data the call fails silently, unlike GetPixels, which reports that the texture has
    // no data.
    EXPECT_FALSE(Make("Empty")->GetPixels32(0, out.data(), 32));
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(Texture2DPixelsTest, CompressedLevelsDecodeAtLeastOneBlock)
{
    // A flat colour survives DXT exactly enough to compare.
    Texture2D* t = Make(32, 32, kTexFormatRGBA32, true);
    std::vector<ColorRGBA32> flat(32 * 32, ColorRGBA32(255, 0, 0, 255));
    t->SetPixels32(0, flat.data(), int(flat.size()));
    // SetPixels32 filled level 0 only. The chain must be rebuilt before compressing, or mip 4
    // would not hold the red that is decoded below.
    t->RebuildMipMap();
    t->Compress(false);
    // The format follows the source format and not the pixels: each alpha here is 255, yet RGBA32
    // still becomes DXT5.
    ASSERT_EQ(kTexFormatDXT5, t->GetTextureFormat());
    ASSERT_TRUE(t->HasMipMap());
    std::vector<ColorRGBA32> out(16);
    LogCapture log;
    // Mip 4 is 2 x 2, decoded as one whole 4 x 4 block.
    EXPECT_FALSE(t->GetPixels32(4, out.data(), 15));
    EXPECT_EQ(std::vector<std::string>{"GetPixels32 failed: insufficent pixel buffer size (15), must be at least 4 x 4"},
              log.Messages(LogType_Error));
    ASSERT_TRUE(t->GetPixels32(4, out.data(), 16));
    // All 16 entries are checked, including the 12 that lie outside the 2 x 2 level but belong to
    // its block.
    for (const ColorRGBA32& c : out)
        EXPECT_EQ(ColorRGBA32(255, 0, 0, 255).GetUInt32(), c.GetUInt32());

    // A side that is no multiple of the block goes through a rounded-up image.
    Texture2D* odd = Make(6, 5, kTexFormatRGB24);
    std::vector<ColorRGBA32> green(30, ColorRGBA32(0, 255, 0, 255));
    odd->SetPixels32(0, green.data(), 30);
    odd->Compress(false);
    ASSERT_EQ(kTexFormatDXT1, odd->GetTextureFormat());
    // Entry 30 is a guard. The call is told of 30 entries, so if the rounded-up image were copied
    // out whole, this value would be overwritten.
    std::vector<ColorRGBA32> oddOut(31, ColorRGBA32(1, 2, 3, 4));
    ASSERT_TRUE(odd->GetPixels32(0, oddOut.data(), 30));
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(ColorRGBA32(0, 255, 0, 255).GetUInt32(), oddOut[i].GetUInt32()) << i;
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4).GetUInt32(), oddOut[30].GetUInt32());
}

TEST_F(Texture2DPixelsTest, WritersLeaveTheDevicesBlockAlone)
{
    struct Case
    {
        const char* what;
        void (*write)(Texture2D&);
    };
    // These arrays are static because lambdas without captures can use them only then. Zero
    // colours differ from the numbered texels, whose alpha is 200, so any write is sure to show.
    static const ColorRGBAf colors[4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    static const ColorRGBA32 colors32[16] = {};
    const Case cases[] = {
        {"SetPixel", [](Texture2D& t) { t.SetPixel(0, 1, 1, colors[0]); }},
        {"SetPixels", [](Texture2D& t) { t.SetPixels(0, 0, 2, 2, 4, colors, 0); }},
        {"SetPixels32 level", [](Texture2D& t) { t.SetPixels32(0, colors32, 16); }},
        {"SetPixels32 block", [](Texture2D& t) { t.SetPixels32(1, 1, 2, 2, 0, colors32); }},
        {"ReadPixels", [](Texture2D& t) { t.ReadPixels(0, 0, 0, 4, 4, 0, 0, false, false); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // ARGB32 is used because ReadPixels refuses RGBA32, while the other writers in the table
        // accept it too. The level takes 4 * 4 * 4 = 64 bytes.
        Texture2D* t = MakeNumbered(4, 4, kTexFormatARGB32);
        // The extra reference plays the part of a device still using the pixels. A writer that
        // finds the block shared must move the texture to its own copy before changing anything.
        SharedTextureData* held = t->AcquireSharedTextureData();
        const std::vector<uint8_t> before(held->GetData(), held->GetData() + 64);
        c.write(*t);
        EXPECT_EQ(before, std::vector<uint8_t>(held->GetData(), held->GetData() + 64));
        // Three things are needed together: the held bytes are unchanged, the texture points at
        // another block, and that block contains the new pixels.
        ASSERT_NE(held, t->GetSharedTextureData());
        EXPECT_NE(before, std::vector<uint8_t>(t->GetImageData(), t->GetImageData() + 64));
        // Gives back the reference taken by AcquireSharedTextureData; each acquire needs its own
        // release.
        ReleaseSharedTextureData(held);
    }
}

TEST_F(Texture2DPixelsTest, ReadPixelsRefusals)
{
    struct Case
    {
        int format;
        int image, sourceX, width, height, destX, destY;
        const char* message;
    };
    // A destination of 8 is the first column or row beyond an 8 x 8 texture. Each case breaks a
    // single rule, so the expected text does not depend on the order of the checks.
    const Case cases[] = {
        {kTexFormatRGB24, 0, 0, 4, 4, 8, 0, "Trying to read pixels out of bounds"},
        {kTexFormatRGB24, 0, 0, 4, 4, 0, 8, "Trying to read pixels out of bounds"},
        {kTexFormatRGB24, 0, 0, 4, 4, -1, 0, "Trying to read pixels out of bounds"},
        {kTexFormatRGB24, 0, 0, -1, 4, 0, 0, "Negative read pixels rectangle width|height"},
        {kTexFormatRGB24, 0, 0, 4, -1, 0, 0, "Negative read pixels rectangle width|height"},
        {kTexFormatRGB24, 1, 0, 4, 4, 0, 0, "ReadPixels called on undefined image 1 (valid values are 0 - 0"},
        {kTexFormatRGBA32, 0, 0, 4, 4, 0, 0,
         "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf"},
        {kTexFormatAlpha8, 0, 0, 4, 4, 0, 0,
         "Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or RGBAHalf"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        Texture2D* t = Make(8, 8, TextureFormat(c.format));
        m_Device.ClearLog();
        LogCapture log;
        t->ReadPixels(c.image, c.sourceX, 0, c.width, c.height, c.destX, c.destY, false, false);
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages(LogType_Error));
        // A refusal has to come before the device is touched, so no read-back line may appear.
        EXPECT_TRUE(DeviceLines("ReadbackImage").empty());
    }
    // Outside a frame on the back buffer: said, then read all the same.
    m_Device.EndFrame();
    Texture2D* t = Make(8, 8, kTexFormatRGB24);
    m_Device.ClearLog();
    LogCapture log;
    t->ReadPixels(0, 0, 0, 8, 8, 0, 0, false, false);
    EXPECT_EQ(std::vector<std::string>{"ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame."},
              log.Messages(LogType_Error));
    EXPECT_EQ(std::vector<std::string>{"ReadbackImage 0 0 8 8 to 0,0"}, DeviceLines("ReadbackImage"));
}

TEST_F(Texture2DPixelsTest, ReadPixelsClipsPlacesAndFlips)
{
    // The source is clipped at 0 first, then the size is cut to the room left in the 16 x 8
    // texture. For {3, -2, 8, 8, 10, 5} the height goes 8 - 2 = 6, then 8 - 5 = 3, and the width
    // is 16 - 10 = 6. Clipping the source does not shift the destination: 14 columns from -10
    // leave 4, still placed at x = 4.
    struct Case
    {
        int sourceX, sourceY, width, height, destX, destY;
        const char* readback; // null: nothing read
    };
    const Case cases[] = {
        {-10, 0, 50, 4, 0, 0, "ReadbackImage 0 0 16 4 to 0,0"}, // 40 columns from 0, cut to the 16 of the texture
        {-10, 0, 14, 4, 4, 2, "ReadbackImage 0 0 4 4 to 4,2"},
        {3, -2, 8, 8, 10, 5, "ReadbackImage 3 0 6 3 to 10,5"},
        {-20, 0, 10, 4, 0, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sourceX * 100 + c.sourceY);
        Texture2D* t = Make(16, 8, kTexFormatRGB24);
        m_Device.ClearLog();
        t->ReadPixels(0, c.sourceX, c.sourceY, c.width, c.height, c.destX, c.destY, false, false);
        EXPECT_EQ(c.readback ? std::vector<std::string>{c.readback} : std::vector<std::string>{}, DeviceLines("ReadbackImage"));
    }

    // Flipped: the written rows swap, the rest of the texture stays.
    Texture2D* t = MakeNumbered(8, 8, kTexFormatARGB32, true);
    // Source rows 30 to 32 go to texture rows 1 to 3. Unflipped, row 1 would hold 30; flipped, it
    // holds 32 and row 3 holds 30. The device writes them unflipped, so the swap happens outside
    // its read-back and must stay within columns 2 to 5.
    t->ReadPixels(0, 20, 30, 4, 3, 2, 1, true, false);
    const auto at = [&](int x, int y) { return t->GetPixel(0, x, y); };
    ExpectColor(ColorRGBAf(20 / 255.0f, 32 / 255.0f, 7 / 255.0f, 1), at(2, 1), "bottom row holds the top source row");
    ExpectColor(ColorRGBAf(23 / 255.0f, 30 / 255.0f, 7 / 255.0f, 1), at(5, 3), "top row holds the bottom source row");
    ExpectColor(ColorRGBAf(1 / 255.0f, 1 / 255.0f, 3 / 255.0f, 200 / 255.0f), at(1, 1), "left of the rectangle");
    ExpectColor(ColorRGBAf(2 / 255.0f, 4 / 255.0f, 3 / 255.0f, 200 / 255.0f), at(2, 4), "above it");
    // Mips follow only when asked.
    ColorRGBA32 mip1[16];
    ASSERT_TRUE(t->GetPixels(0, 0, 4, 4, 1, mip1));
    const uint32_t before = mip1[1 * 4 + 1].GetUInt32();
    // The read covers all of level 0, so every texel has blue 7 and any average of them is 7 too.
    // That makes the expected blue of mip 1 exact.
    t->ReadPixels(0, 0, 0, 8, 8, 0, 0, false, true);
    ASSERT_TRUE(t->GetPixels(0, 0, 4, 4, 1, mip1));
    EXPECT_NE(before, mip1[1 * 4 + 1].GetUInt32());
    EXPECT_EQ(7, mip1[1 * 4 + 1].b);
}

TEST_F(Texture2DPixelsTest, ResizeRecreatesWithoutThePixels)
{
    Texture2D* t = MakeNumbered(8, 8, kTexFormatRGBA32, true);
    // Resize takes only a size and keeps the format and the mip setting; ResizeWithFormat replaces
    // both.
    EXPECT_TRUE(t->Resize(16, 2));
    EXPECT_EQ(16, t->GetDataWidth());
    EXPECT_EQ(2, t->GetDataHeight());
    EXPECT_EQ(kTexFormatRGBA32, t->GetTextureFormat());
    EXPECT_TRUE(t->HasMipMap());
    EXPECT_TRUE(t->ResizeWithFormat(4, 4, kTexFormatRGB24, false));
    EXPECT_EQ(kTexFormatRGB24, t->GetTextureFormat());
    EXPECT_FALSE(t->HasMipMap());

    LogCapture log;
    EXPECT_FALSE(t->ResizeWithFormat(8, 8, kTexFormatDXT1, false));
    EXPECT_EQ(std::vector<std::string>{"Can't resize to a compressed texture format"}, log.Messages(LogType_Error));
    t->SetIsReadable(false);
    log.Clear();
    EXPECT_FALSE(t->Resize(8, 8));
    EXPECT_EQ(std::vector<std::string>{"Texture is not readable."}, log.Messages(LogType_Error));
    // Width 4 is what the last successful resize left, so this covers both refusals: neither the
    // compressed format nor the unreadable texture changed the size.
    EXPECT_EQ(4, t->GetDataWidth());
}

TEST_F(Texture2DPixelsTest, CompressPicksTheBlockFormatByAlpha)
{
    struct Case
    {
        int from, to;
    };
    const Case cases[] = {{kTexFormatRGB24, kTexFormatDXT1},
                          {kTexFormatARGB32, kTexFormatDXT5},
                          {kTexFormatRGBA32, kTexFormatDXT5},
                          {kTexFormatDXT1, kTexFormatDXT1},
                          {kTexFormatDXT5, kTexFormatDXT5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.from);
        Texture2D* t = Make(8, 8, TextureFormat(c.from));
        m_Device.ClearLog();
        // Compress uploads its result itself, without a call to Apply, so a converted texture
        // leaves exactly one upload line.
        t->Compress(true);
        EXPECT_EQ(c.to, int(t->GetTextureFormat()));
        // Already compressed: left as it was and not uploaded.
        EXPECT_EQ(c.from == c.to ? 0u : 1u, DeviceLines("UploadTexture2D").size());
    }
    Texture2D* t = Make(8, 8, kTexFormatRGB24, false, "Locked");
    t->SetIsReadable(false);
    LogCapture log;
    t->Compress(false);
    EXPECT_EQ(std::vector<std::string>{"Texture 'Locked' is not readable, Compress will not work. You can make the texture readable in the "
                                       "Texture Import Settings."},
              log.Messages(LogType_Error));
    // Without DXT support the texture keeps its RGB24 format. TearDown restores the flag for later
    // tests.
    gGraphicsCaps.supportsDXTFormats = false;
    Texture2D* u = Make(8, 8, kTexFormatRGB24);
    u->Compress(false);
    EXPECT_EQ(kTexFormatRGB24, u->GetTextureFormat());
}

TEST_F(Texture2DPixelsTest, LoadRawTextureDataCopiesExactlyOneImage)
{
    Texture2D* t = Make(4, 4, kTexFormatRGBA32);
    std::vector<uint8_t> bytes(64 + 10);
    // The 74 values run from 1 to 220 without wrapping, so all differ and a shifted copy would be
    // noticed. Only the first 64 belong to the image; the 10 spare bytes are accepted and ignored.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 3 + 1);
    // Holding a reference forces the load into a new block, as with the other writers.
    SharedTextureData* held = t->AcquireSharedTextureData();
    ASSERT_TRUE(t->LoadRawTextureData(bytes.data(), bytes.size()));
    EXPECT_EQ(0, std::memcmp(bytes.data(), t->GetImageData(), 64));
    EXPECT_NE(held->GetData()[0], t->GetImageData()[0]);
    ReleaseSharedTextureData(held);

    const std::vector<uint8_t> before(t->GetImageData(), t->GetImageData() + 64);
    // One byte short of the 64 needed. The load must fail as a whole and not copy the 63 bytes it
    // has.
    const std::vector<uint8_t> shortBytes(63, 0xEE);
    EXPECT_FALSE(t->LoadRawTextureData(shortBytes.data(), shortBytes.size()));
    EXPECT_EQ(before, std::vector<uint8_t>(t->GetImageData(), t->GetImageData() + 64));
    EXPECT_FALSE(Make("Empty")->LoadRawTextureData(bytes.data(), bytes.size()));
}

TEST_F(Texture2DPixelsTest, EncodesLevelZeroToPNGAndJPG)
{
    Texture2D* t = MakeNumbered(8, 4, kTexFormatRGB24);
    dynamic_array<uint8_t> png(kMemTempAlloc), jpg(kMemTempAlloc);
    ASSERT_TRUE(t->EncodeToPNG(png));
    ASSERT_TRUE(t->EncodeToJPG(jpg, 90));
    PNGImageDecoder pngDecoder;
    ASSERT_TRUE(pngDecoder.SetSource(png.data(), png.size()));
    ASSERT_EQ(8, pngDecoder.GetWidth());
    ASSERT_EQ(4, pngDecoder.GetHeight());
    std::vector<uint8_t> decoded(8 * 4 * 4);
    ASSERT_TRUE(pngDecoder.Decode(decoded.data(), 32, true, kTexFormatRGBA32));
    // PNG is lossless, so texel (5, 3) at byte (3 * 8 + 5) * 4 = 116 must match exactly, with
    // alpha 255 because RGB24 stores none. JPG is lossy, so only its size is compared below.
    EXPECT_EQ((std::vector<uint8_t>{5, 3, 3, 255}),
              std::vector<uint8_t>(decoded.begin() + (3 * 8 + 5) * 4, decoded.begin() + (3 * 8 + 5) * 4 + 4));
    JPEGImageDecoder jpgDecoder;
    ASSERT_TRUE(jpgDecoder.SetSource(jpg.data(), jpg.size()));
    EXPECT_EQ(8, jpgDecoder.GetWidth());
    EXPECT_EQ(4, jpgDecoder.GetHeight());

    LogCapture log;
    dynamic_array<uint8_t> out(kMemTempAlloc);
    // The two failures have different texts: a block format is refused as unsupported, while a
    // texture without data yields no image to encode. In both cases the output array stays empty.
    EXPECT_FALSE(Make(8, 8, kTexFormatDXT1)->EncodeToPNG(out));
    EXPECT_FALSE(Make("Empty")->EncodeToJPG(out, 75));
    EXPECT_EQ((std::vector<std::string>{"Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats",
                                        "Unable to retrieve image reference"}),
              log.Messages(LogType_Error));
    EXPECT_EQ(0u, out.size());
}
} // namespace
