// A screenshot taken by a script in the last frame of a game: the player's
// engine starts in batch mode on a data folder listing OpenGL core first,
// its one C# script asks for "Game_Data/screenshot.png" in its third frame
// and quits in it, and the player loop's camera step clears the back buffer
// to a known colour (cameras do not draw yet). The engine runs in a fresh
// run of the test executable (its start-up is once per process); the file
// written during its shutdown is decoded with libpng and compared with the
// clear colour. On failure the PNG is kept next to the test's log. EGL must
// start: the test fails, it never skips, when it does not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <png.h>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PauseFocusQuit.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerLoop.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Platform/Windows/PlayerShell/PlayerWiring.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace
{
constexpr int kWidth = 80;
constexpr int kHeight = 60;
constexpr float kClear[4] = {0.2f, 0.6f, 0.9f, 1.0f};

int s_Clears = 0;

void ClearBackBuffer()
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle color, depth;
    device.GetBackBufferColorSurface(&color);
    device.GetBackBufferDepthSurface(&depth);
    GfxRenderTargetSetup setup{};
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    device.SetRenderTargets(setup);
    device.Clear(kGfxClearAll, kClear, 1.0f, 0);
    ++s_Clears;
}

// The child: the game until it quits, then the player's shutdown.
std::string RunGame(const std::string& parent)
{
    SetHeadlessScreenSize(kWidth, kHeight);
    InstallPlayerHooks();
    InitializeCoreServices();
    GetPlayerState().batchMode = true;
    if (!PlayerInitEngineNoGraphics((parent + "/Game_Data").c_str()))
        return "PlayerInitEngineNoGraphics failed\n";
    if (!PlayerInitEngineGraphics())
        return "PlayerInitEngineGraphics failed\n";
    std::string report = "renderer " + std::to_string(static_cast<int>(GetGfxDevice().GetRenderer())) + "\n";
    PlayerShellHooks hooks = GetPlayerShellHooks();
    hooks.subsystems.renderCameras = &ClearBackBuffer;
    SetPlayerShellHooks(hooks);
    StartFirstScene();
    int frames = 0;
    // Frames that render: the player's own batch runs skip drawing.
    while (!GetQuitRequested() && frames < 100)
    {
        PlayerLoop(false, true);
        ++frames;
    }
    report += "frames " + std::to_string(frames) + ", clears " + std::to_string(s_Clears) + "\n";
    // The last frame's file is written by now only if the shutdown waits for it.
    ShutdownPlayer();
    return report;
}

struct DecodedPng
{
    bool ok = false;
    int width = 0, height = 0;
    bool alpha = false;
    std::vector<uint8_t> rgba; // top row first, as stored
    std::string error;
};

DecodedPng DecodePng(const std::string& path)
{
    DecodedPng out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
    {
        out.error = image.message;
        return out;
    }
    out.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    out.ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
    if (!out.ok)
        out.error = image.message;
    png_image_free(&image);
    return out;
}
} // namespace

TEST(PlayerScreenshot, TheLastFramesScreenshotIsWrittenAtShutdown)
{
    if (const char* report = std::getenv("VELKA_SCREENSHOT_REPORT"))
    {
        const std::string text = RunGame(std::getenv("VELKA_SCREENSHOT_PARENT"));
        std::ofstream(report) << text;
        return;
    }
    TemporaryFolder folder{"velka-screenshot-player"};
    ASSERT_TRUE(folder.IsValid());
    const std::string parent = folder.Path().string();
    DataFolderOptions options;
    options.screenshotAndQuit = true;
    ASSERT_EQ(options.graphicsAPIs, (std::vector<int32_t>{17, 4})) << "OpenGL core first, the null device after it";
    std::string error;
    ASSERT_TRUE(WriteDataFolder(parent, "Game_Data", options, &error)) << error;

    const std::string report = folder.PathOf("report.txt");
    ProgramStart start;
    start.executable = "/proc/self/exe";
    start.arguments = {"--gtest_filter=PlayerScreenshot.TheLastFramesScreenshotIsWrittenAtShutdown"};
    // The script names its file relative to the working folder.
    start.folder = parent;
    start.console = folder.PathOf("console.txt");
    start.environment = {{"VELKA_SCREENSHOT_REPORT", report}, {"VELKA_SCREENSHOT_PARENT", parent}};
    start.unset = {"GTEST_SHUFFLE", "GTEST_REPEAT", "GTEST_RANDOM_SEED"};
    const ProgramExit exit = RunProgram(start, 120);
    const std::string console = ReadFileOrMissing(start.console);
    ASSERT_TRUE(exit.Exited(0)) << console;
    // Three frames, each cleared; the capture came in the third.
    EXPECT_EQ(ReadFileOrMissing(report), "renderer 17\nframes 3, clears 3\n") << console;
    EXPECT_NE(console.find("ScreenshotAndQuit: capturing in frame 3"), std::string::npos) << console;

    const std::string shot = folder.PathOf("Game_Data/screenshot.png");
    const DecodedPng png = DecodePng(shot);
    bool right = png.ok && png.width == kWidth && png.height == kHeight;
    EXPECT_TRUE(png.ok) << png.error << "\n" << console;
    EXPECT_EQ(kWidth, png.width);
    EXPECT_EQ(kHeight, png.height);
    EXPECT_FALSE(png.alpha) << "a screenshot is 24-bit RGB";
    int wrong = 0;
    for (size_t i = 0; png.ok && i < png.rgba.size(); ++i)
    {
        const int expected = i % 4 == 3 ? 255 : int(kClear[i % 4] * 255.0f + 0.5f);
        if (std::abs(int(png.rgba[i]) - expected) > 1 && wrong++ < 4)
            ADD_FAILURE() << "pixel " << (i / 4) % kWidth << ", " << (i / 4) / kWidth << " channel " << i % 4 << " is " << int(png.rgba[i])
                          << ", expected " << expected;
    }
    EXPECT_EQ(0, wrong);
    right = right && wrong == 0;
    if (!right && fs::exists(shot))
    {
        // The picture as written, beside the log.
        const fs::path kept = fs::current_path() / "test-images" / "PlayerScreenshot.TheLastFramesScreenshotIsWrittenAtShutdown-screenshot.png";
        std::error_code ec;
        fs::create_directories(kept.parent_path(), ec);
        fs::copy_file(shot, kept, fs::copy_options::overwrite_existing, ec);
        ADD_FAILURE() << "screenshot kept at " << kept.string();
    }
    // Nothing else was left in the data folder's top: no temporary file.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.PathOf("Game_Data")))
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".screenshot-")) << entry.path();
}
