// Loading PNG and JPEG bytes into Texture2D objects: formats, row order,
// compression, the fallback picture and what the device then receives.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <png.h>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/Textures/Fixtures/ImageFileWriter.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Gives each test a device that records its calls and a fresh object model with the two texture
// classes. The capabilities and the device are global, so both are put back afterwards for tests
// that run later.
class ImageLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        // Set here so that results do not depend on the machine: the tests expect a 3 x 2 picture
        // to keep its size and DXT compression to be available.
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        gGraphicsCaps.supportsDXTFormats = true;
        // The device is in place before any class or texture is set up, since textures talk to it.
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D});
        Object::CallInitializeClass();
    }
    void TearDown() override
    {
        // Taken down in reverse: the objects go first, while the device is still set, because a
        // texture with a device copy has to be able to delete it.
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    // Returns a 2 x 2 texture. No test loads a picture of that size, so a load that failed to
    // resize the texture would be seen.
    Texture2D* Make(TextureFormat format = kTexFormatARGB32, int flags = 0)
    {
        Texture2D* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        EXPECT_TRUE(t->InitTexture(2, 2, format, flags, 1));
        return t;
    }
    // Makes a PNG whose pixels tell their position: green is 10 times the column, blue 10 times
    // the row, and red is set in the file's first row only. Sides up to 26 keep these values below
    // 256.
    static std::vector<uint8_t> RGBPNG(int w, int h, uint8_t topRed)
    {
        PNGFixture f;
        f.width = w;
        f.height = h;
        f.colorType = PNG_COLOR_TYPE_RGB;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                f.rows.insert(f.rows.end(), {uint8_t(y == 0 ? topRed : 0), uint8_t(x * 10), uint8_t(y * 10)});
        return WritePNGFixture(f);
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
};

TEST_F(ImageLoadingTest, PNGGivesARGBWithTheTopRowLast)
{
    Texture2D* t = Make();
    const std::vector<uint8_t> file = RGBPNG(3, 2, 200);
    LogCapture log;
    ASSERT_TRUE(LoadImageIntoTexture(file.data(), file.size(), *t, kImageLoadUncompressed, false));
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    EXPECT_EQ(t->GetDataWidth(), 3);
    EXPECT_EQ(t->GetDataHeight(), 2);
    EXPECT_EQ(t->GetTextureFormat(), kTexFormatARGB32);
    const uint8_t* p = t->GetImageData();
    // Image row 1 is the file's top row: red 200; row 0 the file's second row.
    const std::vector<uint8_t> expected = {255, 0, 0, 10, 255, 0, 10, 10, 255, 0, 20, 10, 255, 200, 0, 0, 255, 200, 10, 0, 255, 200, 20, 0};
    EXPECT_EQ(std::vector<uint8_t>(p, p + 24), expected);
}

TEST_F(ImageLoadingTest, JPEGGivesRGB24)
{
    Texture2D* t = Make();
    std::vector<uint8_t> rows(16 * 8 * 3, 0);
    // The first 64 pixels are the upper 4 of the 8 rows; the rest stays black.
    for (int i = 0; i < 16 * 4; ++i)
        rows[size_t(i) * 3] = 250; // top half red in the file
    const std::vector<uint8_t> file = WriteJPEGFixture(16, 8, 3, rows, 95);
    ASSERT_TRUE(LoadImageIntoTexture(file.data(), file.size(), *t, kImageLoadUncompressed, false));
    EXPECT_EQ(t->GetTextureFormat(), kTexFormatRGB24);
    EXPECT_EQ(t->GetDataWidth(), 16);
    const uint8_t* p = t->GetImageData();
    EXPECT_LT(p[0], 40);           // image row 0: the file's bottom, black
    // The offset skips 7 rows of 16 pixels with 3 bytes each and lands on the red byte of the last
    // row.
    EXPECT_GT(p[7 * 16 * 3], 200); // image row 7: the file's top, red
}

TEST_F(ImageLoadingTest, CMYKJPEGGivesRGB24)
{
    // Inverted values, as files with the Adobe marker store them: cyan ink
    // on the file's top half, magenta on its bottom.
    std::vector<uint8_t> rows;
    // The order is C, M, Y, K, and inverted storage makes 0 full ink and 255 none. The top half,
    // stored as 0, 255, 255, 255, is therefore pure cyan, or RGB 0, 255, 255.
    for (int i = 0; i < 16 * 16; ++i)
        rows.insert(rows.end(), {uint8_t(i < 16 * 8 ? 0 : 255), uint8_t(i < 16 * 8 ? 255 : 0), 255, 255});
    const std::vector<uint8_t> file = WriteCMYKJPEGFixture(16, 16, rows, 100, false, true);
    Texture2D* t = Make();
    LogCapture log;
    ASSERT_TRUE(LoadImageIntoTexture(file.data(), file.size(), *t, kImageLoadUncompressed, false));
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    EXPECT_EQ(t->GetTextureFormat(), kTexFormatRGB24);
    ASSERT_EQ(t->GetDataWidth(), 16);
    ASSERT_EQ(t->GetDataHeight(), 16);
    const uint8_t* p = t->GetImageData();
    // The first and the last row are looked at because they are farthest from the change of colour
    // in the middle, where compression could blend the two.
    const uint8_t* top = p + 15 * 16 * 3; // image row 15: the file's top, cyan
    EXPECT_GT(p[0], 245) << "image row 0: the file's bottom, magenta";
    EXPECT_LT(p[1], 10);
    EXPECT_GT(p[2], 245);
    EXPECT_LT(top[0], 10);
    EXPECT_GT(top[1], 245);
    EXPECT_GT(top[2], 245);
}

TEST_F(ImageLoadingTest, UndecodableBytesLeaveTheFallbackAndReportFailure)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> truncatedPNG = RGBPNG(8, 8, 1);
    // Half the file keeps the header, so this case gets further than the others before it fails.
    truncatedPNG.resize(truncatedPNG.size() / 2);
    const std::vector<Case> cases = {
        {"0xFF but not a JPEG", std::vector<uint8_t>(40, 0xFF)},
        {"0x89 but not a PNG", {0x89, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"truncated PNG", truncatedPNG},
        {"neither", {1, 2, 3}},
        {"empty", {}},
    };
    for (const Case& c : cases)
    {
        Texture2D* t = Make();
        LogCapture log;
        EXPECT_FALSE(LoadImageIntoTexture(c.bytes.data(), c.bytes.size(), *t, kImageLoadUncompressed, false)) << c.name;
        // One bad load gives exactly one error message, whichever decoder was tried or if none
        // was.
        EXPECT_EQ(log.Messages(LogType_Error).size(), 1u) << c.name;
        ASSERT_EQ(t->GetTextureFormat(), kTexFormatRGB24) << c.name;
        ASSERT_EQ(t->GetDataWidth(), 8) << c.name;
        // The picture left behind is the shared 8 x 8 fallback, 192 bytes of RGB24, although the
        // texture was ARGB32 before the load.
        EXPECT_EQ(std::memcmp(t->GetImageData(), GetFallbackImageRGB24(), 8 * 8 * 3), 0) << c.name;
    }
}

TEST_F(ImageLoadingTest, CompressionDependsOnTheDevice)
{
    const std::vector<uint8_t> file = RGBPNG(8, 8, 255);
    Texture2D* compressed = Make();
    ASSERT_TRUE(LoadImageIntoTexture(file.data(), file.size(), *compressed, kImageLoadCompressed, false));
    EXPECT_EQ(compressed->GetTextureFormat(), kTexFormatDXT5);
    // The DXT5 blocks decode back to the picture within the block error.
    std::vector<uint32_t> decoded(8 * 8);
    ASSERT_TRUE(DecompressDXTImage(kTexFormatDXT5, 8, 8, compressed->GetImageData(), 8, 8, decoded.data()));
    // Row 7 of the decoded pixels is the top of the picture, with red 255 in the file. In memory,
    // a decoded pixel has red in byte 0 and alpha in byte 3.
    const uint8_t* top = reinterpret_cast<const uint8_t*>(&decoded[7 * 8]);
    EXPECT_GT(top[0], 230);
    EXPECT_EQ(top[3], 255);

    // The same request now has to succeed without compression. The fixture restores the capability
    // afterwards.
    gGraphicsCaps.supportsDXTFormats = false;
    Texture2D* plain = Make();
    ASSERT_TRUE(LoadImageIntoTexture(file.data(), file.size(), *plain, kImageLoadCompressed, false));
    EXPECT_EQ(plain->GetTextureFormat(), kTexFormatARGB32);
}

TEST_F(ImageLoadingTest, CompressedLoadFillsEveryMipLevel)
{
    const std::vector<uint8_t> file = RGBPNG(16, 16, 255);
    Texture2D* t = Make(kTexFormatARGB32, kTextureCreateMipChain);
    ASSERT_TRUE(LoadImageIntoTexture(file.data(), file.size(), *t, kImageLoadCompressedDithered, true));
    EXPECT_EQ(t->GetTextureFormat(), kTexFormatDXT5);
    // Sides of 16, 8, 4, 2 and 1 make five levels.
    ASSERT_EQ(t->CountDataMipmaps(), 5);
    // No level keeps the 0xCD of fresh storage.
    const uint8_t* data = t->GetImageData();
    for (int i = 0; i < 5; ++i)
    {
        // The size of the levels before i serves as the offset of level i. In DXT5 the levels take
        // 256, 64, 16, 16 and 16 bytes, because even a 1 x 1 level needs a whole block.
        const uint8_t* level = data + CalculateImageMipMapSize(16, 16, kTexFormatDXT5, i);
        // Bytes 0 and 1 are the alpha end values of the first block, and bytes 8 and 9 its first
        // colour. A level counts as unwritten only if all four still hold the filler.
        EXPECT_FALSE(level[0] == 0xCD && level[1] == 0xCD && level[8] == 0xCD && level[9] == 0xCD) << "level " << i;
    }
    EXPECT_FALSE(t->IsReadable());
}

TEST_F(ImageLoadingTest, ScriptLoadUploadsAndReturnsTheDecodeResult)
{
    Texture2D* t = Make();
    const std::vector<uint8_t> file = RGBPNG(4, 4, 9);
    m_Device.ClearLog();
    EXPECT_TRUE(LoadImageIntoTextureAndUpload(file.data(), file.size(), *t));
    const std::string id = std::to_string(t->GetTextureID());
    ASSERT_FALSE(m_Device.Lines().empty());
    // 64 bytes are 4 x 4 pixels of 4 bytes each.
    EXPECT_EQ(m_Device.Lines()[0], "UploadTexture2D " + id + " dim=2 bytes=64 4x4 format=5 mips=1 flags=19 usage=0 space=0");

    m_Device.ClearLog();
    const uint8_t junk[] = {0xFF, 0x00, 0x12};
    LogCapture log;
    // The return value reports the failed decode, but the fallback is uploaded all the same, as
    // the lines below show: 8 x 8 x 3 = 192 bytes. The texture keeps its device ID throughout.
    EXPECT_FALSE(LoadImageIntoTextureAndUpload(junk, sizeof(junk), *t));
    // Resizing to the fallback drops the old device texture; the new one is created anew.
    ASSERT_GE(m_Device.Lines().size(), 2u);
    EXPECT_EQ(m_Device.Lines()[0], "DeleteTexture " + id);
    EXPECT_EQ(m_Device.Lines()[1], "UploadTexture2D " + id + " dim=2 bytes=192 8x8 format=3 mips=1 flags=19 usage=0 space=0");
    EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
}
TEST_F(ImageLoadingTest, CreateTextureFromImageDataPublishesADecodedTexture)
{
    const Thread::ThreadID savedMain = Thread::mainThreadId;
    // Creation publishes the texture on the main thread, so this thread has to count as that one.
    // Called from here, it needs nobody to pump jobs.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    CreateJobQueue(1);
    const std::vector<uint8_t> file = RGBPNG(4, 2, 200);
    for (bool nonReadable : {false, true})
    {
        m_Device.ClearLog();
        Texture2D* t = CreateTextureFromImageData(file.data(), file.size(), nonReadable);
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t->GetInstanceID(), 0);
        // The texture can be found through its instance ID, so it is fully registered by the time
        // the call returns.
        EXPECT_EQ(Object::IDToPointer(t->GetInstanceID()), t);
        EXPECT_EQ(t->GetDataWidth(), 4);
        EXPECT_EQ(t->GetTextureFormat(), kTexFormatARGB32);
        EXPECT_TRUE(t->IsUploaded());
        const std::string upload = "UploadTexture2D " + std::to_string(t->GetTextureID()) + " dim=2";
        bool uploaded = false;
        // A search that may match only at position 0 is a test for a prefix. All lines are looked
        // at, since the upload need not be the first call.
        for (const std::string& line : m_Device.Lines())
            uploaded = uploaded || line.rfind(upload, 0) == 0;
        EXPECT_TRUE(uploaded);
        EXPECT_EQ(t->IsReadable(), !nonReadable);
        // A texture that scripts may not read gives up its pixels in main memory once the device
        // has them; a readable one keeps them.
        EXPECT_EQ(t->GetSharedTextureData() == nullptr, nonReadable);
        if (!nonReadable)
        {
            EXPECT_EQ(t->GetImageData()[4 * 4 + 1], 200); // the file's top row is the last image row
        }
        // Each texture is destroyed here, so the search at the end finds only what the failing
        // call might leave.
        DestroySingleObject(t);
    }

    // Bytes that do not decode give no texture, and no object is left behind.
    const uint8_t notAnImage[] = {0x89, 'N', 'O', 'T', 'P', 'N', 'G', 0};
    LogCapture log;
    EXPECT_EQ(CreateTextureFromImageData(notAnImage, sizeof(notAnImage), false), nullptr);
    EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
    ObjectArray<Object*> left;
    // Asks the object model for every live Texture2D. A texture made for the failed decode and not
    // destroyed would turn up here.
    Object::FindObjectsOfType(CLASS_ID(Texture2D), left);
    EXPECT_TRUE(left.empty());
    DestroyJobQueue();
    Thread::mainThreadId = savedMain;
}

// The decode runs on the calling thread; the main thread, pumping its jobs,
// gives the texture its instance ID and uploads it.
TEST(ImageDataThreads, DecodeOnAnotherThreadPublishesOnTheMainThread)
{
    // This test does not use the fixture, so it sets up the same global state itself and undoes it
    // in the opposite order at the end.
    const GraphicsCaps savedCaps = gGraphicsCaps;
    gGraphicsCaps.npotTextures = 2;
    gGraphicsCaps.maxTextureSize = 4096;
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D});
    Object::CallInitializeClass();
    const Thread::ThreadID savedMain = Thread::mainThreadId;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    CreateJobQueue(2);

    PNGFixture f;
    f.width = 16;
    f.height = 16;
    f.colorType = PNG_COLOR_TYPE_RGB;
    // Red counts from 0 to 255 over the 256 pixels of the file, so the red value alone identifies
    // a pixel.
    for (int i = 0; i < 16 * 16; ++i)
        f.rows.insert(f.rows.end(), {uint8_t(i), uint8_t(255 - i), 7});
    const std::vector<uint8_t> file = WritePNGFixture(f);

    constexpr int kCount = 4;
    std::atomic<int> finished{0};
    Texture2D* made[kCount] = {};
    // The pointers are written by this thread and read by the main one only after the join, so
    // they need no lock. The counter is atomic because both threads use it at the same time.
    std::thread caller([&] {
        for (Texture2D*& t : made)
        {
            t = CreateTextureFromImageData(file.data(), file.size(), false);
            finished.fetch_add(1);
        }
    });
    // The main thread has to keep running jobs until all four calls are done. Joining the caller
    // first would block this thread while the jobs that publish the textures wait for it. When
    // there is no job it gives up its time slice.
    while (finished.load() < kCount)
        if (!GetJobQueue()->ExecuteOneJobOnMainThread())
            std::this_thread::yield();
    caller.join();
    for (Texture2D* t : made)
    {
        ASSERT_NE(t, nullptr);
        EXPECT_NE(t->GetInstanceID(), 0);
        EXPECT_TRUE(t->IsUploaded());
        // Pixel 3 of image row 15 comes from the file's top row, where red equals the column; the
        // 1 steps over alpha.
        EXPECT_EQ(t->GetImageData()[(15 * 16 + 3) * 4 + 1], 3);
    }

    // The job queue goes first, while this thread still counts as the main one and the objects and
    // the device exist.
    DestroyJobQueue();
    Thread::mainThreadId = savedMain;
    ResetObjectModel();
    Texture::CleanupClass();
    SetGfxDevice(nullptr);
    gGraphicsCaps = savedCaps;
}
} // namespace
