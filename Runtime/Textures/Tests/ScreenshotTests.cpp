// Screenshots: the request rules, the plain and the super-sampled capture
// (tile jitter, interleaving, texture sharpening and its restore) through a
// recording device whose back buffer answers a known picture and a fake
// render-manager seam, and the writer's file: RGB24 PNG, written through a
// temporary file, never over a folder, device or link to one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FilesHooks.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/Screenshot.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace
{
// The screen size hook is a plain function and cannot see the fixture, so the size lives here.
// SetUp sets it again for each test, since one test shrinks it to 1x1.
int s_ScreenWidth = 4;
int s_ScreenHeight = 2;

bool TestScreenSize(int& width, int& height)
{
    width = s_ScreenWidth;
    height = s_ScreenHeight;
    return true;
}

// The back buffer: pixel (x, y) of the n-th read (from 0) is (x, y, n, 77).
class PictureDevice : public RecordingGfxDevice
{
public:
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override
    {
        // The base class is called first so that the read is recorded even when it is about to
        // fail.
        RecordingGfxDevice::CaptureScreenshot(left, bottom, width, height, rgba32);
        // A failed read leaves the caller's pixels untouched and does not advance the read
        // counter.
        if (fail)
            return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint8_t* p = rgba32 + (size_t(y) * width + x) * 4;
                // The coordinates are stored in single bytes, so pixels can be told apart only on
                // screens up to 256 wide and high.
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = uint8_t(reads);
                p[3] = 77;
            }
        // Counted after the pixels are written, so the first read is stamped 0 and each tile of a
        // super-sampled image can be recognised by its blue value.
        ++reads;
        return true;
    }
    bool fail = false;
    int reads = 0;
};

// The decoded file, rows bottom first, RGBA with the alpha the decoder gives.
struct Picture
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // Does no range check; x and y must lie inside the picture, and rgba must have been filled by
    // ReadPicture.
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// Returns false when the bytes are not accepted as a PNG or do not decode, so it serves as the
// test for "a real picture was written" as well as for its pixels.
bool ReadPicture(const std::string& path, Picture& out)
{
    const std::string bytes = ReadFileOrMissing(path);
    PNGImageDecoder decoder;
    if (!decoder.SetSource(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        return false;
    out.width = decoder.GetWidth();
    out.height = decoder.GetHeight();
    out.rgba.assign(size_t(out.width) * out.height * 4, 0);
    // The buffer holds four bytes a pixel although the file stores three. The alpha read back is
    // therefore the decoder's 255, not the 77 the device delivered.
    return decoder.Decode(out.rgba.data(), out.width * 4, true, kTexFormatRGBA32);
}

class ScreenshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.IsValid());
        RunInitCallbacks();
        // The writer saves through the engine's file layer.
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        s_ScreenWidth = 4;
        s_ScreenHeight = 2;
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Cubemap});
        Object::CallInitializeClass();
    }
    void TearDown() override
    {
        // The writer must be finished before the object model, the device and later the temporary
        // folder go away.
        WaitForScreenshotWriter();
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    // Captures what is pending and waits for the file.
    void Frame()
    {
        UpdateCaptureScreenshot();
        // Capturing and writing are separate steps. Without this wait a test could look for the
        // file before it has been written.
        WaitForScreenshotWriter();
    }
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_Folder.Path()))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted to be comparable with
        // a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    TemporaryFolder m_Folder{"velka-screenshot"};
    PictureDevice m_Device;
    GraphicsCaps m_SavedCaps;
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> m_DeviceHooks{[](GfxDeviceHooks& h) { h.screenSize = &TestScreenSize; }};
    // Starts each test with empty screenshot hooks, so no camera code takes part unless the test
    // adds it through Edit.
    HookOverride<&GetScreenshotHooks, &SetScreenshotHooks> m_ScreenshotHooks{[](ScreenshotHooks& h) { h = ScreenshotHooks(); }};
};

TEST_F(ScreenshotTest, PlainCaptureWritesTheBackBufferAsRGBPNG)
{
    const std::string path = m_Folder.PathOf("shot.png");
    // A factor of 0 asks for the plain capture, a single read of the back buffer at screen size.
    RequestScreenshot(path.c_str(), 0);
    EXPECT_TRUE(IsScreenshotPending());
    Frame();
    EXPECT_FALSE(IsScreenshotPending());
    Picture picture;
    ASSERT_TRUE(ReadPicture(path, picture));
    ASSERT_EQ(4, picture.width);
    ASSERT_EQ(2, picture.height);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ((std::vector<int>{x, y, 0, 255}),
                      (std::vector<int>{picture.At(x, y)[0], picture.At(x, y)[1], picture.At(x, y)[2], picture.At(x, y)[3]}))
                << x << "," << y;
    // The file holds colour only: 8-bit RGB.
    const std::string bytes = ReadFileOrMissing(path);
    // In a PNG the 8-byte signature, the chunk length, the chunk type, the width and the height
    // fill bytes 0 to 23. Byte 24 is then the bit depth and byte 25 the colour type, where 2 means
    // RGB without alpha.
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(8, bytes[24]);
    EXPECT_EQ(2, bytes[25]);
    // No temporary file stays behind.
    EXPECT_EQ(std::vector<std::string>{"shot.png"}, FolderEntries());
    // Nothing pending: a frame does nothing.
    m_Device.ClearLog();
    Frame();
    EXPECT_TRUE(m_Device.Lines().empty());
}

TEST_F(ScreenshotTest, TheFactorIsClampedAndTheLastRequestWins)
{
    struct Case
    {
        int factor;
        int width, height;
    };
    // On the 4x2 screen, factors up to 1 give the plain size, and 16 is the upper bound: 17 and
    // 1000 give the same 64x32 as 16.
    const Case cases[] = {{-3, 4, 2}, {0, 4, 2}, {1, 4, 2}, {2, 8, 4}, {3, 12, 6}, {16, 64, 32}, {17, 64, 32}, {1000, 64, 32}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.factor);
        // The factor is part of both names, so a file from an earlier case cannot pass for this
        // one's.
        const std::string first = m_Folder.PathOf("first" + std::to_string(c.factor) + ".png");
        const std::string second = m_Folder.PathOf("second" + std::to_string(c.factor) + ".png");
        RequestScreenshot(first.c_str(), 1);
        // Replaces the request before it, as no frame has run in between; the first file must
        // never appear.
        RequestScreenshot(second.c_str(), c.factor);
        Frame();
        EXPECT_FALSE(fs::exists(first));
        Picture picture;
        ASSERT_TRUE(ReadPicture(second, picture));
        EXPECT_EQ(c.width, picture.width);
        EXPECT_EQ(c.height, picture.height);
    }
}

TEST_F(ScreenshotTest, RelativeNamesAreMadeAbsoluteAtTheRequest)
{
    // Against the engine's current folder as it is when the script asks.
    const VelkaStr before = GetFileSystem()->GetCurrentDirectory();
    // This is the folder the name has to be joined with, since it is current at the moment of the
    // request.
    GetFileSystem()->SetCurrentDirectory(m_Folder.Path().c_str());
    RequestScreenshot("relative.png", 0);
    // Moves the current folder to one that does not exist before the capture runs. A name resolved
    // only at that point would not end up in the test's folder.
    GetFileSystem()->SetCurrentDirectory(m_Folder.PathOf("folder-made-later").c_str());
    Frame();
    GetFileSystem()->SetCurrentDirectory(before.c_str());
    EXPECT_EQ(std::vector<std::string>{"relative.png"}, FolderEntries());
}

TEST_F(ScreenshotTest, AFailedReadBackWritesNothing)
{
    m_Device.fail = true;
    const std::string path = m_Folder.PathOf("none.png");
    LogCapture log;
    // One failed read is a failed capture here: it logs the error, writes no file and still uses
    // up the request, so it is not retried on the next frame.
    RequestScreenshot(path.c_str(), 1);
    Frame();
    EXPECT_EQ(std::vector<std::string>{"Failed to capture screen shot"}, log.Messages(LogType_Error));
    EXPECT_FALSE(IsScreenshotPending());
    EXPECT_TRUE(FolderEntries().empty());
    // Super-sampled, failed tiles keep what the tile held and the file is written.
    log.Clear();
    // The same failing device with factor 2 takes the tiled path, which has the opposite outcome.
    RequestScreenshot(path.c_str(), 2);
    Frame();
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(ScreenshotTest, TargetsThatAreNoRegularFileAreRefused)
{
    fs::create_directory(m_Folder.PathOf("folder"));
    fs::create_directory(m_Folder.PathOf("other"));
    fs::create_directory_symlink(m_Folder.PathOf("other"), m_Folder.PathOf("link"));
    // Opening a pipe for writing blocks until someone reads from it, so the writer has to look at
    // the kind of target before it opens it; otherwise Frame would hang here.
    ASSERT_EQ(0, mkfifo(m_Folder.PathOf("pipe").c_str(), 0600));
    // The link is judged by what it points to, hence the same reason as for the folder itself.
    for (const auto& [name, reason] :
         {std::pair{"folder", "it is a folder"}, {"link", "it is a folder"}, {"pipe", "it is not a regular file"}})
    {
        SCOPED_TRACE(name);
        LogCapture log;
        RequestScreenshot(m_Folder.PathOf(name).c_str(), 0);
        Frame();
        EXPECT_EQ(std::vector<std::string>{"Failed to store screen shot \"" + m_Folder.PathOf(name) + "\": " + reason},
                  log.Messages(LogType_Error));
    }
    EXPECT_TRUE(fs::is_directory(m_Folder.PathOf("folder")));
    EXPECT_TRUE(fs::is_symlink(m_Folder.PathOf("link")));
    EXPECT_TRUE(fs::is_empty(m_Folder.PathOf("other")));
    EXPECT_TRUE(fs::is_fifo(m_Folder.PathOf("pipe")));
    // The listing also shows that the refused attempts left no temporary file behind.
    EXPECT_EQ((std::vector<std::string>{"folder", "link", "other", "pipe"}), FolderEntries());

    // A regular file is replaced whole; a folder that does not exist fails.
    const std::string file = m_Folder.PathOf("old.png");
    // The old content is no picture, so being able to decode the file afterwards proves that it
    // was replaced.
    ASSERT_TRUE(WriteWholeFile(file, "not a picture"));
    RequestScreenshot(file.c_str(), 0);
    Frame();
    Picture picture;
    EXPECT_TRUE(ReadPicture(file, picture));
    LogCapture log;
    // The parent folder is missing; it is reported and not created.
    RequestScreenshot(m_Folder.PathOf("missing/shot.png").c_str(), 0);
    Frame();
    EXPECT_EQ(std::vector<std::string>{"Failed to store screen shot \"" + m_Folder.PathOf("missing/shot.png") +
                                       "\": its folder cannot be reached (No such file or directory)"},
              log.Messages(LogType_Error));
}

// The data folder hook is a plain function as well, so its answer is kept in this variable.
std::string s_DataFolder;
VelkaStr TestDataFolder() { return VelkaStr(s_DataFolder.c_str()); }

// Names as scripts give them, the player working in its data folder: where
// each lands, or why it is refused, with the data files and the folders
// around it left as they were.
TEST_F(ScreenshotTest, NamesStayInTheirFolderAndOffThePlayersOwnFiles)
{
    const std::string data = m_Folder.PathOf("Game_Data");
    const std::string outside = m_Folder.PathOf("outside");
    ASSERT_TRUE(fs::create_directories(data + "/Managed"));
    ASSERT_TRUE(fs::create_directory(outside));
    // A link that sits inside the data folder but leads out of it. A check of the name's text
    // alone would let "out/linked.png" pass.
    fs::create_directory_symlink(outside, data + "/out");
    ASSERT_TRUE(WriteWholeFile(data + "/mainData", "the game's settings"));
    s_DataFolder = data;
    HookOverride<&GetFilesHooks, &SetFilesHooks> files{[](FilesHooks& h) { h.dataFolder = &TestDataFolder; }};
    const VelkaStr before = GetFileSystem()->GetCurrentDirectory();
    // The relative names below are resolved against the data folder.
    GetFileSystem()->SetCurrentDirectory(data.c_str());

    const std::string refused = "Failed to store screen shot \"";
    struct Case
    {
        std::string name;
        std::string written; // the file made, or empty
        std::string error;   // the message, or empty
    };
    // The order matters for the repeated "shot.png": its second run finds the picture written by
    // the first and may replace it, while mainData is refused because it is no PNG. Relative names
    // must stay inside the folder, even after going through "pictures/..", but an absolute name
    // may point elsewhere.
    const Case cases[] = {
        {"shot.png", data + "/shot.png", ""},
        {"./pictures/../second.png", data + "/second.png", ""},
        {"shot.png", data + "/shot.png", ""}, // an earlier screenshot is replaced
        {"../outside.png", "", refused + "../outside.png\": the name leads out of the folder " + data},
        {"pictures/../../outside.png", "", refused + "pictures/../../outside.png\": the name leads out of the folder " + data},
        {outside + "/absolute.png", outside + "/absolute.png", ""},
        {data + "/mainData", "", refused + data + "/mainData\": it would replace a file of the data folder that is no PNG picture"},
        {"mainData", "", refused + data + "/mainData\": it would replace a file of the data folder that is no PNG picture"},
        {outside + "/../Game_Data/Managed/shot.png", "",
         refused + outside + "/../Game_Data/Managed/shot.png\": the data folder's Managed folder holds the player's own files"},
        {"out/linked.png", "", refused + data + "/out/linked.png\": a link leads it out of the folder " + data},
        {std::string("shot\0.png", 9), "", refused + "shot\": the name holds a NUL character"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One capture spans both the request and the frame, so it does not matter to the test
        // which of the two refuses the name.
        LogCapture log;
        // The length is passed along because one name has a NUL inside. As a C string it would end
        // after "shot", and the nine characters given would not all be seen.
        RequestScreenshot(c.name.data(), c.name.size(), 0);
        Frame();
        EXPECT_FALSE(IsScreenshotPending());
        EXPECT_EQ(c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error}, log.Messages(LogType_Error));
        Picture picture;
        if (!c.written.empty())
        {
            EXPECT_TRUE(ReadPicture(c.written, picture));
        }
    }
    GetFileSystem()->SetCurrentDirectory(before.c_str());

    // From here on the test looks at what must not have changed: the data file, the Managed folder
    // and the link.
    EXPECT_EQ(ReadFileOrMissing(data + "/mainData"), "the game's settings");
    EXPECT_TRUE(fs::is_empty(data + "/Managed"));
    EXPECT_TRUE(fs::is_symlink(data + "/out"));
    std::vector<std::string> inData, inOutside;
    for (const fs::directory_entry& entry : fs::directory_iterator(data))
        inData.push_back(entry.path().filename().string());
    for (const fs::directory_entry& entry : fs::directory_iterator(outside))
        inOutside.push_back(entry.path().filename().string());
    std::sort(inData.begin(), inData.end());
    std::sort(inOutside.begin(), inOutside.end());
    // The exact lists rule out stray temporary files and folders such as "pictures", which one
    // accepted name only passes through.
    EXPECT_EQ((std::vector<std::string>{"Managed", "mainData", "out", "second.png", "shot.png"}), inData);
    EXPECT_EQ(std::vector<std::string>{"absolute.png"}, inOutside);
    EXPECT_EQ((std::vector<std::string>{"Game_Data", "outside"}), FolderEntries());
}

// The fake render manager: two cameras, what they were given, and what the
// textures looked like while the tiles rendered.
struct SeamRecord
{
    std::vector<std::string> calls;
    std::vector<Matrix4x4f> projections;
    int liveCameras = 2;
    int texture2D = 0, plain = 0, cube = 0, doomed = 0;
    std::vector<float> biasesDuringRender;
    int minAniso = 0, maxAniso = 0;
};
// The hooks below are plain functions, so they find the running test's record through this
// pointer. It must be set before a capture and is cleared at the end of the test.
SeamRecord* s_Seam = nullptr;

void CollectCameras(dynamic_array<ScreenshotCamera>& out)
{
    // The two viewports differ, which lets the test see that each camera gets its own back after
    // the tiles.
    out.push_back({11, RectT<float>(0.0f, 0.0f, 1.0f, 1.0f)});
    out.push_back({12, RectT<float>(0.5f, 0.25f, 0.5f, 0.75f)});
}

bool ResetProjection(int id, Matrix4x4f& projection, RectT<float>& rect, bool& orthographic)
{
    if (id == 12 && s_Seam->liveCameras < 2)
        return false;
    s_Seam->calls.push_back("reset " + std::to_string(id));
    projection = Matrix4x4f();
    // The sizes differ too, giving half sizes of 50 by 25 and 20 by 10, so a shift computed from
    // the wrong camera's rectangle would not match.
    rect = id == 11 ? RectT<float>(0, 0, 100, 50) : RectT<float>(0, 0, 40, 20);
    // Camera 11 is orthographic and camera 12 perspective, which covers both ways of shifting a
    // projection.
    orthographic = id == 11;
    return true;
}

void SetProjection(int id, const Matrix4x4f& projection)
{
    s_Seam->calls.push_back("set " + std::to_string(id));
    s_Seam->projections.push_back(projection);
}

bool SetViewport(int id, const RectT<float>& viewport)
{
    char text[96];
    // %g drops trailing zeros, so 1.0 is recorded as "1" and 0.25 as "0.25", as in the expected
    // strings.
    snprintf(text, sizeof(text), "viewport %d %g %g %g %g", id, viewport.x, viewport.y, viewport.width, viewport.height);
    s_Seam->calls.push_back(text);
    return true;
}

void RenderCameras()
{
    s_Seam->calls.push_back("render");
    // Adds three values per tile in a fixed order, the 2D texture first; the checks later index
    // the first tile's values by it.
    for (int id : {s_Seam->texture2D, s_Seam->plain, s_Seam->cube})
        s_Seam->biasesDuringRender.push_back(static_cast<Texture*>(Object::IDToPointer(id))->GetMipMapBias());
    TextureSettings::GetAnisoLimits(s_Seam->minAniso, s_Seam->maxAniso);
    // Destroys a texture in the middle of the capture, after its bias has been changed. The first
    // tile does it; for the later ones the ID no longer finds anything.
    if (Object* doomed = Object::IDToPointer(s_Seam->doomed))
        DestroySingleObject(doomed);
}

TEST_F(ScreenshotTest, SuperSamplingJittersRendersAndInterleavesTiles)
{
    SeamRecord seam;
    s_Seam = &seam;
    m_ScreenshotHooks.Edit([](ScreenshotHooks& h) {
        h.collectOnScreenCameras = &CollectCameras;
        h.resetCameraProjection = &ResetProjection;
        h.setCameraProjection = &SetProjection;
        h.setCameraNormalizedViewport = &SetViewport;
        h.renderCameras = &RenderCameras;
    });
    // Makes an 8x8 texture with or without a mip chain and with a starting bias, the two things
    // that decide how the capture sharpens it.
    auto make = [](bool mips, float bias) {
        auto* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        EXPECT_TRUE(t->InitTexture(8, 8, kTexFormatRGBA32, mips ? kTextureCreateMipChain : 0, 1, -1));
        t->SetMipMapBias(bias);
        return t;
    };
    // IDs are kept instead of pointers because one of these textures is destroyed during the
    // capture, and looking up its ID then gives null.
    seam.texture2D = make(true, 0.5f)->GetInstanceID();
    seam.plain = make(false, 0.25f)->GetInstanceID();
    seam.doomed = make(true, 0.0f)->GetInstanceID();
    auto* cube = static_cast<Cubemap*>(Object::Produce(CLASS_ID(Cubemap), 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, kTextureCreateMipChain));
    cube->SetMipMapBias(0.125f);
    seam.cube = cube->GetInstanceID();
    int minAniso, maxAniso;
    TextureSettings::GetAnisoLimits(minAniso, maxAniso);

    // Factor 2 on the 4x2 screen means 2 * 2 tiles and an image of 8x4.
    Image* image = CaptureScreenshotImage(2);
    ASSERT_NE(nullptr, image);
    ASSERT_EQ(8, image->GetWidth());
    ASSERT_EQ(4, image->GetHeight());
    // Tile (column j, row i) is read number 2i + j; its pixel (px, py) lands at (2px + j, 2py + i).
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* p = image->GetRowPtr(y) + x * 4;
            EXPECT_EQ(x / 2, p[0]) << x << "," << y;
            EXPECT_EQ(y / 2, p[1]) << x << "," << y;
            // Pixel (5, 2), for example, holds screen pixel (2, 1) of read 1: column 5 % 2 = 1,
            // row 2 % 2 = 0.
            EXPECT_EQ((y % 2) * 2 + x % 2, p[2]) << x << "," << y;
        }
    // The caller owns the returned image and has to delete it.
    VELKA_DELETE(image, kMemNewDelete);

    // Both cameras are reset and shifted before each render. Resetting first keeps one tile's
    // shift from adding to the next one's.
    const std::vector<std::string> tile = {"reset 11", "set 11", "reset 12", "set 12", "render"};
    std::vector<std::string> expected;
    for (int i = 0; i < 4; ++i)
        expected.insert(expected.end(), tile.begin(), tile.end());
    // The viewports are given back once, after the last tile, with the values collected at the
    // start.
    expected.push_back("viewport 11 0 0 1 1");
    expected.push_back("viewport 12 0.5 0.25 0.5 0.75");
    EXPECT_EQ(expected, seam.calls);
    // dx = (j / n - 0.5) / (width / 2), dy likewise: orthographic cameras
    // move their translation, perspective ones their z column.
    ASSERT_EQ(8u, seam.projections.size());
    for (int t = 0; t < 4; ++t)
    {
        const int j = t % 2, i = t / 2;
        // Each tile records two projections, camera 11 and then camera 12. For tile 0 the shift is
        // -0.5 in both directions: the orthographic matrix gets 0.5 / 50 = 0.01 and 0.5 / 25 =
        // 0.02, the perspective one -0.5 / 20 = -0.025 and -0.5 / 10 = -0.05. Tile 3 has j = i = 1
        // and is not shifted.
        const Matrix4x4f& ortho = seam.projections[t * 2];
        const Matrix4x4f& perspective = seam.projections[t * 2 + 1];
        EXPECT_FLOAT_EQ(-(j * 0.5f - 0.5f) / 50.0f, ortho[12]) << t;
        EXPECT_FLOAT_EQ(-(i * 0.5f - 0.5f) / 25.0f, ortho[13]) << t;
        EXPECT_FLOAT_EQ(0.0f, ortho[8]) << t;
        EXPECT_FLOAT_EQ((j * 0.5f - 0.5f) / 20.0f, perspective[8]) << t;
        EXPECT_FLOAT_EQ((i * 0.5f - 0.5f) / 10.0f, perspective[9]) << t;
        EXPECT_FLOAT_EQ(0.0f, perspective[12]) << t;
    }
    // While rendering: the 2D texture with mips sharpened by -log2(2) - 1,
    // the others as they were; every texture limited to anisotropy 16.
    ASSERT_EQ(12u, seam.biasesDuringRender.size());
    // The starting bias of 0.5 is kept and 2 is taken off it: 0.5 - 1 - 1 = -1.5.
    EXPECT_FLOAT_EQ(-1.5f, seam.biasesDuringRender[0]);
    EXPECT_FLOAT_EQ(0.25f, seam.biasesDuringRender[1]);
    EXPECT_FLOAT_EQ(0.125f, seam.biasesDuringRender[2]);
    EXPECT_EQ(16, seam.minAniso);
    EXPECT_EQ(16, seam.maxAniso);
    // Afterwards all is back, the destroyed texture skipped.
    EXPECT_FLOAT_EQ(0.5f, static_cast<Texture*>(Object::IDToPointer(seam.texture2D))->GetMipMapBias());
    EXPECT_FLOAT_EQ(0.25f, static_cast<Texture*>(Object::IDToPointer(seam.plain))->GetMipMapBias());
    EXPECT_FLOAT_EQ(0.125f, cube->GetMipMapBias());
    EXPECT_EQ(nullptr, Object::IDToPointer(seam.doomed));
    int minAfter, maxAfter;
    TextureSettings::GetAnisoLimits(minAfter, maxAfter);
    // The limits are global to all textures, so leaving them at 16 would change every later frame.
    EXPECT_EQ(minAniso, minAfter);
    EXPECT_EQ(maxAniso, maxAfter);
    s_Seam = nullptr;
}

TEST_F(ScreenshotTest, SharpeningScalesWithTheFactor)
{
    struct Case
    {
        int factor;
        float bias;
    };
    // The bias follows -log2(n) - 1 from a start of 0: factor 4 gives -2 - 1 = -3, factor 16 gives
    // -4 - 1 = -5.
    const Case cases[] = {{2, -2.0f}, {4, -3.0f}, {16, -5.0f}};
    auto* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_TRUE(t->InitTexture(8, 8, kTexFormatRGBA32, kTextureCreateMipChain, 1, -1));
    static Texture2D* s_Texture;
    static float s_Bias;
    s_Texture = t;
    // Only the render hook is set, so the capture also has to work with the camera hooks left
    // empty. The lambda captures nothing and uses the two statics instead.
    m_ScreenshotHooks.Edit([](ScreenshotHooks& h) { h.renderCameras = [] { s_Bias = s_Texture->GetMipMapBias(); }; });
    // Keeps the largest case small: factor 16 still renders 256 tiles, but each is a single pixel.
    s_ScreenWidth = s_ScreenHeight = 1;
    for (const Case& c : cases)
    {
        // No case expects 99, so a render hook that was not called would fail the comparison.
        s_Bias = 99.0f;
        Image* image = CaptureScreenshotImage(c.factor);
        ASSERT_NE(nullptr, image);
        VELKA_DELETE(image, kMemNewDelete);
        EXPECT_FLOAT_EQ(c.bias, s_Bias) << c.factor;
        // Checked in each round because the next factor starts from this value; a bias left behind
        // would add up.
        EXPECT_FLOAT_EQ(0.0f, t->GetMipMapBias());
    }
}

TEST_F(ScreenshotTest, WithoutTheSeamEveryTileIsTheSameFrame)
{
    m_Device.ClearLog();
    Image* image = CaptureScreenshotImage(3);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(12, image->GetWidth());
    EXPECT_EQ(6, image->GetHeight());
    // Three by three tiles make nine reads, and without cameras nothing else reaches the device.
    EXPECT_EQ(9u, m_Device.Lines().size());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x)
        {
            // With no shift between the tiles, each screen pixel fills a 3x3 block: columns 3 to 5
            // all show screen column 1. Blue is left out because it differs from read to read.
            EXPECT_EQ(x / 3, image->GetRowPtr(y)[x * 4]);
            EXPECT_EQ(y / 3, image->GetRowPtr(y)[x * 4 + 1]);
        }
    VELKA_DELETE(image, kMemNewDelete);
}
} // namespace
