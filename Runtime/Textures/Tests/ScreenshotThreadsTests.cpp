// The screenshot writer thread against the main thread, also run under the
// thread sanitizer: a capture requested every frame while the previous file
// is still being written, and the engine's shutdown joining a writer that
// has just started. Every file must come out whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/Screenshot.h"
#include "Runtime/Textures/Texture.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
constexpr int kSide = 384;

bool SquareScreen(int& width, int& height)
{
    width = height = kSide;
    return true;
}

// Frame n's back buffer is filled with (n, 255 - n, x & 255, 255).
class FrameDevice : public RecordingGfxDevice
{
public:
    bool CaptureScreenshot(int, int, int width, int height, uint8_t* rgba32) override
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint8_t* p = rgba32 + (size_t(y) * width + x) * 4;
                p[0] = uint8_t(frame);
                p[1] = uint8_t(255 - frame);
                p[2] = uint8_t(x);
                p[3] = 255;
            }
        return true;
    }
    int frame = 0;
};

// Empty when the file is a whole picture of frame n, else what is wrong.
std::string CheckFile(const std::string& path, int frame)
{
    const std::string bytes = ReadFileOrMissing(path);
    PNGImageDecoder decoder;
    if (!decoder.SetSource(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        return path + ": no PNG";
    if (decoder.GetWidth() != kSide || decoder.GetHeight() != kSide)
        return path + ": wrong size";
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    if (!decoder.Decode(rgba.data(), kSide * 4, true, kTexFormatRGBA32))
        return path + ": does not decode";
    for (int y = 0; y < kSide; y += 61)
        for (int x = 0; x < kSide; x += 7)
        {
            const uint8_t* p = &rgba[(size_t(y) * kSide + x) * 4];
            if (p[0] != frame || p[1] != 255 - frame || p[2] != uint8_t(x))
                return path + ": pixel " + std::to_string(x) + "," + std::to_string(y) + " is off";
        }
    return "";
}

class ScreenshotThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.IsValid());
        RunInitCallbacks();
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture});
    }
    void TearDown() override
    {
        WaitForScreenshotWriter();
        ResetObjectModel();
        SetGfxDevice(nullptr);
    }

    TemporaryFolder m_Folder{"velka-screenshot-threads"};
    FrameDevice m_Device;
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> m_DeviceHooks{[](GfxDeviceHooks& h) { h.screenSize = &SquareScreen; }};
    HookOverride<&GetScreenshotHooks, &SetScreenshotHooks> m_ScreenshotHooks{[](ScreenshotHooks& h) { h = ScreenshotHooks(); }};
};

TEST_F(ScreenshotThreads, CaptureRequestedEveryFrameWhileTheWriterIsBusy)
{
    constexpr int kFrames = 12;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        m_Device.frame = frame;
        RequestScreenshot(m_Folder.PathOf("frame" + std::to_string(frame) + ".png").c_str(), 0);
        UpdateCaptureScreenshot();
    }
    // The same target every frame: each file replaces the last whole.
    for (int frame = 0; frame < kFrames; ++frame)
    {
        m_Device.frame = 100 + frame;
        RequestScreenshot(m_Folder.PathOf("same.png").c_str(), 0);
        UpdateCaptureScreenshot();
    }
    WaitForScreenshotWriter();
    for (int frame = 0; frame < kFrames; ++frame)
        EXPECT_EQ("", CheckFile(m_Folder.PathOf("frame" + std::to_string(frame) + ".png"), frame));
    EXPECT_EQ("", CheckFile(m_Folder.PathOf("same.png"), 100 + kFrames - 1));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_Folder.Path()))
        ++entries;
    EXPECT_EQ(size_t(kFrames + 1), entries);
}

TEST_F(ScreenshotThreads, ShutdownJoinsAWriterThatHasJustStarted)
{
    m_Device.frame = 42;
    const std::string path = m_Folder.PathOf("last.png");
    RequestScreenshot(path.c_str(), 0);
    UpdateCaptureScreenshot();
    // What the engine's clean-up does right after the last frame.
    WaitForScreenshotWriter();
    EXPECT_EQ("", CheckFile(path, 42));
    // Joining again, with nothing running, is harmless.
    WaitForScreenshotWriter();
}
} // namespace
