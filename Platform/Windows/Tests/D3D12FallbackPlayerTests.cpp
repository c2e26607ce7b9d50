// The player forced onto Direct3D 12 on a machine without a Vulkan driver:
// the loader says why, and the data folder's next graphics API starts and
// runs the game. A data folder listing Direct3D 12 first runs on it, and
// scripts read the device's answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Runtime/GfxDevice/D3D/D3DRenderTextureFormats.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

TEST(D3D12PlayerFallback, WithoutAVulkanDriverTheNextGraphicsAPIOfTheDataFolderStarts)
{
    TemporaryFolder folder{"velka-d3d12-fallback"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerCopy copy = playertest::CopyBuiltGame(folder.Path().string(), "VelkaPlayer", VELKA_DEMO_DATA_FOLDER);
    const playertest::PlayerRun player = playertest::RunPlayer(copy, folder.PathOf("console.txt"), {"-batchmode", "-force-d3d12"},
                                                               {{"VK_ICD_FILENAMES", "/nonexistent/no-driver.json"},
                                                                {"VK_DRIVER_FILES", "/nonexistent/no-driver.json"},
                                                                {"VK_ADD_DRIVER_FILES", ""},
                                                                {"LP_NUM_THREADS", "2"}},
                                                               "", 60);
    const std::string output = player.Output();
    EXPECT_TRUE(player.exit.Exited(0)) << output;
    const size_t forced = output.find("Forcing GfxDevice: Direct3D 12\n");
    const size_t loaded = output.find("d3d12: loaded!\n");
    const size_t reason = output.find("d3d12: could not find an adapter (0x8000ffff).\n");
    ASSERT_NE(forced, std::string::npos) << output;
    ASSERT_NE(loaded, std::string::npos) << output;
    ASSERT_NE(reason, std::string::npos) << output;
    EXPECT_LT(forced, loaded);
    EXPECT_LT(loaded, reason);
    EXPECT_EQ(output.find("Direct3D:\n"), std::string::npos) << "no half-made device";
    // OpenGL core, first in the data folder's list, starts after it.
    EXPECT_NE(output.find("Creating OpenGL 4.5 graphics device", reason), std::string::npos) << output;
    EXPECT_TRUE(playertest::Has(player.log, "Player: shut down after")) << player.log;
}

namespace
{
struct ScreenshotRun
{
    playertest::PlayerRun player;
    DecodedPng picture;
};

// The "screenshot" game (its script saves the screen in its third frame)
// in a data folder that lists these graphics APIs.
ScreenshotRun RunScreenshotGame(const TemporaryFolder& folder, const std::string& name, std::vector<int32_t> graphicsAPIs)
{
    DataFolderOptions options;
    options.game = "screenshot";
    options.graphicsAPIs = std::move(graphicsAPIs);
    const std::string where = folder.PathOf(name);
    ScreenshotRun run;
    run.player = playertest::RunPlayer(playertest::WriteGame(where, options), folder.PathOf(name + "-console.txt"), {"-batchmode"},
                                       {{"XDG_CONFIG_HOME", folder.PathOf(name + "-config")}, {"LP_NUM_THREADS", "2"}}, where, 60);
    run.picture = ReadPngFile(where + "/Game_Data/screenshot.png");
    return run;
}
} // namespace

// Listed first, Direct3D 12 starts without any option, and in batch mode it
// has a back buffer of the screen's size that the screenshot reads: the
// same picture as OpenGL core's.
TEST(D3D12PlayerSelection, ADataFolderListingDirect3D12FirstRunsOnItAndSavesTheSamePicture)
{
    TemporaryFolder folder{"velka-d3d12-first"};
    ASSERT_TRUE(folder.IsValid());
    const ScreenshotRun gl = RunScreenshotGame(folder, "gl", {17, 4});
    const ScreenshotRun d3d12 = RunScreenshotGame(folder, "d3d12", {18, 17, 4});
    const std::string output = d3d12.player.Output();
    ASSERT_TRUE(d3d12.player.exit.Exited(0)) << output;
    EXPECT_EQ(output.find("Forcing GfxDevice"), std::string::npos) << output;
    EXPECT_NE(output.find("d3d12: loaded!\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Direct3D:\n    Version:  Direct3D 12 [level 11.0]\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Creating OpenGL"), std::string::npos) << output;
    EXPECT_EQ(output.find("Failed to capture screen shot"), std::string::npos) << output;
    ASSERT_TRUE(gl.player.exit.Exited(0)) << gl.player.Output();
    ASSERT_TRUE(gl.picture.ok) << gl.picture.error << "\n" << gl.player.Output();
    ASSERT_TRUE(d3d12.picture.ok) << d3d12.picture.error << "\n" << output;
    ASSERT_EQ(d3d12.picture.width, gl.picture.width);
    ASSERT_EQ(d3d12.picture.height, gl.picture.height);
    ASSERT_EQ(d3d12.picture.rgba.size(), gl.picture.rgba.size());
    int differing = 0;
    for (size_t i = 0; i < gl.picture.rgba.size(); ++i)
        differing += std::abs(int(gl.picture.rgba[i]) - int(d3d12.picture.rgba[i])) > 3;
    EXPECT_EQ(differing, 0) << "OpenGL core: "
                            << WriteTestImagePng("d3d12-first-gl", gl.picture.width, gl.picture.height, gl.picture.rgba.data())
                            << ", Direct3D 12: "
                            << WriteTestImagePng("d3d12-first-d3d12", d3d12.picture.width, d3d12.picture.height, d3d12.picture.rgba.data());
}

// A script reads SystemInfo on Direct3D 12: the device's type and version,
// and for each render-texture format what the caps answer, which is the
// format table at level 11.0 less the formats lavapipe refuses.
TEST(D3D12PlayerSelection, AScriptReadsTheDeviceAndItsRenderTextureFormats)
{
    TemporaryFolder folder{"velka-d3d12-system-info"};
    ASSERT_TRUE(folder.IsValid());
    DataFolderOptions options;
    options.game = "graphics-device";
    const playertest::PlayerRun player = playertest::RunPlayer(
        playertest::WriteGame(folder.PathOf("game"), options), folder.PathOf("console.txt"), {"-batchmode", "-force-d3d12"},
        {{"XDG_CONFIG_HOME", folder.PathOf("config")}, {"LP_NUM_THREADS", "2"}}, folder.Path().string(), 60);
    ASSERT_TRUE(player.exit.Exited(0)) << player.Output();
    EXPECT_TRUE(playertest::Has(player.log, "GraphicsDeviceProbe: type 18, version Direct3D 12 [level 11.0]")) << player.log;
    const DXGI_FORMAT refused[] = {DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B5G5R5A1_UNORM, DXGI_FORMAT_B4G4R4A4_UNORM,
                                   DXGI_FORMAT_R9G9B9E5_SHAREDEXP};
    int supported = 0;
    for (int format = 0; format < kRTFormatCount; ++format)
    {
        const DXGI_FORMAT linear = GetD3DRenderTextureFormatRow(format).linear;
        bool expected = IsD3DRenderTextureFormatInTable(format, D3D_FEATURE_LEVEL_11_0);
        for (DXGI_FORMAT no : refused)
            expected = expected && linear != no;
        supported += expected;
        const std::string line = "GraphicsDeviceProbe: render texture format " + std::to_string(format) + (expected ? " True" : " False");
        EXPECT_TRUE(playertest::Has(player.log, line)) << line << "\n" << player.log;
    }
    // Colour, depth and the float formats at least; not everything.
    EXPECT_GT(supported, 8);
    EXPECT_LT(supported, kRTFormatCount);
}
