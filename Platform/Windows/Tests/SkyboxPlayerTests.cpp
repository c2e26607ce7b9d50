// A script that gives its camera a sky of its own, as a user gets it: the
// real player in batch mode on a copy of the build's skybox data folder
// draws on the software GL driver off screen; the camera clears with its
// skybox, the scene's sky at first, and the "SkyboxSwapper" script assigns
// Skybox.material in the second frame, logs what it reads back, and saves
// the screen before and after. Both skies are flat colours, so every pixel
// of each picture is the sky's colour.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "Platform/Windows/Fixtures/SkyboxGame.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

namespace fs = std::filesystem;

namespace skyboxplayer
{
int SkyChannel(float v) { return int(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); }

// The pixels (every 16th) that are not the colour, within 2.
int PixelsOtherThan(const DecodedPng& picture, const ColorRGBAf& color)
{
    const int expected[3] = {SkyChannel(color.r), SkyChannel(color.g), SkyChannel(color.b)};
    int other = 0;
    for (size_t i = 0; i < picture.rgba.size(); i += 16 * 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(picture.rgba[i + size_t(c)]) - expected[c]) > 2)
            {
                ++other;
                break;
            }
    return other;
}
} // namespace skyboxplayer

TEST(SkyboxPlayer, AScriptsSkyboxMaterialReplacesTheScenesSkyBehindTheCamera)
{
    using skyboxplayer::PixelsOtherThan;
    TemporaryFolder folder{"velka-skybox-player"};
    ASSERT_TRUE(folder.IsValid());
    const fs::path executable = folder.Path() / "VelkaSkybox";
    const fs::path data = folder.Path() / "VelkaSkybox_Data";
    fs::copy_file(VELKA_PLAYER_EXECUTABLE, executable);
    fs::copy(VELKA_SKYBOX_DATA_FOLDER, data, fs::copy_options::recursive);
    fs::remove(data / "output_log.txt");
    fs::remove(data / SkyboxGame::kBefore);
    fs::remove(data / SkyboxGame::kAfter);
    const std::string console = folder.PathOf("console.txt");
    const ProgramExit exit =
        RunProgram({executable.string(), {"-batchmode"}, "", console, {{"LP_NUM_THREADS", "2"}}, {"VELKA_LOG_FILE"}}, 120);
    const std::string log = ReadFileOrMissing((data / "output_log.txt").string()) + ReadFileOrMissing(console);
    ASSERT_TRUE(exit.Exited(0)) << log;
    EXPECT_NE(log.find(std::string("SkyboxSwapper: frame 2 - material read back: ") + SkyboxGame::kOwnSkyName), std::string::npos) << log;

    const DecodedPng before = ReadPngFile((data / SkyboxGame::kBefore).string());
    const DecodedPng after = ReadPngFile((data / SkyboxGame::kAfter).string());
    ASSERT_TRUE(before.ok) << before.error << "\n" << log;
    ASSERT_TRUE(after.ok) << after.error << "\n" << log;
    ASSERT_FALSE(before.rgba.empty());
    ASSERT_FALSE(after.rgba.empty());
    EXPECT_EQ(PixelsOtherThan(before, SkyboxGame::kSceneSky), 0)
        << "picture: " << WriteTestImagePng("sky-before", before.width, before.height, before.rgba.data());
    EXPECT_EQ(PixelsOtherThan(after, SkyboxGame::kOwnSky), 0)
        << "picture: " << WriteTestImagePng("sky-after", after.width, after.height, after.rgba.data());
}
