// A screenshot taken by a script in the last frame of a game: the player's
// engine starts in batch mode on a data folder listing OpenGL core first,
// its one C# script asks for "screenshot.png" (in the data folder) in its
// third frame and quits in it, and the player loop's camera step clears the
// back buffer to a known colour (cameras do not draw yet). The player runs
// in a copy of this test executable beside the data folder (its start-up
// is once per process, and it finds its data by its own name); the file,
// written during its shutdown, is decoded with libpng and compared with the
// clear colour. On failure the PNG is kept next to the test's log. EGL must
// start: the test fails, it never skips, when it does not.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "External/Win32/Window.h"
#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerLoop.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Platform/Windows/PlayerShell/PlayerWiring.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

namespace fs = std::filesystem;

namespace screenshotplayer
{
constexpr int kShotWidth = 80;
constexpr int kShotHeight = 60;
constexpr float kShotClear[4] = {0.2f, 0.6f, 0.9f, 1.0f};

int s_ShotClears = 0;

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
    device.Clear(kGfxClearAll, kShotClear, 1.0f, 0);
    ++s_ShotClears;
}

// The child, a copy of this executable named "Game" beside "Game_Data":
// the player's own main in batch mode, with frames that render.
int RunGame()
{
    SetHeadlessScreenSize(kShotWidth, kShotHeight);
    InstallPlayerHooks();
    PlayerShellHooks hooks = GetPlayerShellHooks();
    hooks.subsystems.renderCameras = &ClearBackBuffer;
    // The player's own batch frames skip drawing.
    hooks.engine.playerLoop = [](bool, bool render) { PlayerLoop(false, render); };
    SetPlayerShellHooks(hooks);
    char name[] = "Game";
    char batch[] = "-batchmode";
    char* argv[] = {name, batch, nullptr};
    const int exitCode = PlayerWinMain(nullptr, nullptr, nullptr, SW_SHOWDEFAULT, 2, argv);
    UninstallPlayerHooks();
    printf_console("ScreenshotPlayer: %d clears\n", s_ShotClears);
    return exitCode;
}

} // namespace screenshotplayer

TEST(PlayerScreenshot, TheLastFramesScreenshotIsWrittenAtShutdown)
{
    using namespace screenshotplayer;
    if (std::getenv("VELKA_SCREENSHOT_CHILD") != nullptr)
    {
        const int exitCode = RunGame();
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    TemporaryFolder folder{"velka-screenshot-player"};
    ASSERT_TRUE(folder.IsValid());
    const std::string parent = folder.Path().string();
    DataFolderOptions options;
    options.game = "screenshot";
    ASSERT_EQ(options.graphicsAPIs, (std::vector<int32_t>{17, 4})) << "OpenGL core first, the null device after it";
    std::string error;
    ASSERT_TRUE(WriteDataFolder(parent, "Game_Data", options, &error)) << error;
    // A copy, not a link: the player finds its data through the procfs link.
    fs::copy_file("/proc/self/exe", folder.PathOf("Game"));
    fs::permissions(folder.PathOf("Game"), fs::perms::owner_all);

    ProgramStart start;
    start.executable = folder.PathOf("Game");
    start.arguments = {"--gtest_filter=PlayerScreenshot.TheLastFramesScreenshotIsWrittenAtShutdown"};
    start.folder = parent;
    start.console = folder.PathOf("console.txt");
    start.environment = {{"VELKA_SCREENSHOT_CHILD", "1"}};
    start.unset = {"GTEST_SHUFFLE", "GTEST_REPEAT", "GTEST_RANDOM_SEED", "VELKA_LOG_FILE"};
    const ProgramExit exit = RunProgram(start, 120);
    const std::string log = ReadFileOrMissing(folder.PathOf("Game_Data/output_log.txt"));
    const std::string console = ReadFileOrMissing(start.console) + log;
    ASSERT_TRUE(exit.Exited(0)) << console;
    // The script's capture came in its third frame, the last one; every
    // frame was cleared.
    EXPECT_NE(log.find("ScreenshotAndQuit: capturing in frame 3"), std::string::npos) << console;
    EXPECT_NE(console.find("ScreenshotPlayer: 3 clears"), std::string::npos) << console;
    EXPECT_NE(log.find("OPENGL LOG: Creating OpenGL 4.5 graphics device"), std::string::npos) << console;

    const std::string shot = folder.PathOf("Game_Data/screenshot.png");
    const DecodedPng png = ReadPngFile(shot);
    bool right = png.ok && png.width == kShotWidth && png.height == kShotHeight;
    EXPECT_TRUE(png.ok) << png.error << "\n" << console;
    EXPECT_EQ(kShotWidth, png.width);
    EXPECT_EQ(kShotHeight, png.height);
    EXPECT_FALSE(png.alpha) << "a screenshot is 24-bit RGB";
    int wrong = 0;
    for (size_t i = 0; png.ok && i < png.rgba.size(); ++i)
    {
        const int expected = i % 4 == 3 ? 255 : int(kShotClear[i % 4] * 255.0f + 0.5f);
        if (std::abs(int(png.rgba[i]) - expected) > 1 && wrong++ < 4)
            ADD_FAILURE() << "pixel " << (i / 4) % kShotWidth << ", " << (i / 4) / kShotWidth << " channel " << i % 4 << " is "
                          << int(png.rgba[i]) << ", expected " << expected;
    }
    EXPECT_EQ(0, wrong);
    right = right && wrong == 0;
    if (!right && fs::exists(shot))
    {
        // The picture as written, beside the log.
        const fs::path kept =
            fs::current_path() / "test-images" / "PlayerScreenshot.TheLastFramesScreenshotIsWrittenAtShutdown-screenshot.png";
        std::error_code ec;
        fs::create_directories(kept.parent_path(), ec);
        fs::copy_file(shot, kept, fs::copy_options::overwrite_existing, ec);
        ADD_FAILURE() << "screenshot kept at " << kept.string();
    }
    // Nothing else was left in the data folder's top: no temporary file.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.PathOf("Game_Data")))
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".screenshot-")) << entry.path();
}
