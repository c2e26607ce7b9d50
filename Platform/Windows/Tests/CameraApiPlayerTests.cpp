// The camera, light, renderer and settings scripting API in the real player:
// the "camera-api" game's script adds a camera that draws into a render
// texture, sets the light, ambient light, linear fog, quality level and the
// cube's own material colour, and saves the screen. Batch mode on the
// software GL driver off screen: the picture shows the tinted cube in front
// of the fog start and the fog colour on the wall behind the fog end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Windows/Fixtures/CameraApiGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

TEST(CameraApiPlayer, AScriptsFogAndRendererColourShowInTheSavedPicture)
{
    TemporaryFolder folder{"velka-camera-api-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunBuiltGame(folder, "VelkaCameraApi", VELKA_CAMERAAPI_DATA_FOLDER, {"-batchmode"},
                                                               {{"LP_NUM_THREADS", "2"}}, {CameraApiGame::kPicture});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    // The new camera counts; the intensity is clamped to 8; the renderer
    // reads its own copy of the material.
    EXPECT_TRUE(playertest::Has(log, "CameraApi: main Main Camera cameras 2 intensity 8 ambient 0.4 fog True Linear 35 quality True "
                                     "own True target created"))
        << log;

    const DecodedPng picture = ReadPngFile((std::filesystem::path(run.data) / CameraApiGame::kPicture).string());
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    const auto saved = [&] { return "picture: " + WriteTestImagePng("camera-api", picture.width, picture.height, picture.rgba.data()); };
    const auto expectPixel = [&](const char* what, int x, int y, const uint8_t(&rgb)[3]) {
        const uint8_t* p = &picture.rgba[(size_t(y) * picture.width + x) * 4];
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(int(p[c]) - int(rgb[c])), 3) << what << " channel " << c << " at " << x << "," << y << "\n" << saved();
    };
    // The cube's nearest face is 9 units away, before the fog starts.
    expectPixel("cube", picture.width / 2, picture.height / 2, CameraApiGame::kTint);
    // The wall is 40 units away, past the fog's end, in every corner.
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{picture.width - 3, 2}, std::pair{2, picture.height - 3},
                               std::pair{picture.width - 3, picture.height - 3}})
        expectPixel("wall", x, y, CameraApiGame::kFogColor);
}
