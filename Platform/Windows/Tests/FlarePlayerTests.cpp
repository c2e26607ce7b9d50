// Light effects on screen as a user sees them: the real player in batch
// mode on a copy of the build's flare data folder, on the software GL
// driver off screen. A script turns on a halo, a lamp with a halo, a lens flare over the
// camera's flare layer and a projector casting a 2 x 2 pattern onto a grey
// wall; the saved picture shows the wall plus each halo's colour at its
// centre, the wall plus the flare element's colour at the source,
// each texel of the pattern where the test computes it falls, and the bare
// wall around them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/FlareGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

namespace fs = std::filesystem;

TEST(FlarePlayer, HaloFlareAndProjectedPatternShowWhereTheSceneHasThem)
{
    TemporaryFolder folder{"velka-flare-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunBuiltGame(folder, "VelkaFlares", VELKA_FLARES_DATA_FOLDER, {"-batchmode"},
                                                               {{"LP_NUM_THREADS", "2"}}, {FlareGame::kPicture});
    const std::string log = run.Output();
    const fs::path data = run.data;
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    EXPECT_FALSE(playertest::Has(log, "broken GameObject reference")) << log;
    EXPECT_TRUE(playertest::Has(log, "FlareShow: flare True projector True")) << log;

    const DecodedPng picture = ReadPngFile((data / FlareGame::kPicture).string());
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    const auto saved = [&] { return "picture: " + WriteTestImagePng("flares", picture.width, picture.height, picture.rgba.data()); };

    // Pixels per world unit at depth d in front of the camera (vertical field of view).
    const double halfFov = FlareGame::kFieldOfView * 0.5 * 3.14159265358979 / 180.0;
    const auto project = [&](double x, double y, double z, int& px, int& py) {
        const double d = z - FlareGame::kCameraPosition.z;
        const double scale = picture.height / 2.0 / std::tan(halfFov) / d;
        px = int(std::floor(picture.width / 2.0 + (x - FlareGame::kCameraPosition.x) * scale));
        py = int(std::floor(picture.height / 2.0 - (y - FlareGame::kCameraPosition.y) * scale));
    };
    struct Probe
    {
        const char* what;
        double x, y, z;
        int rgb[3];
    };
    const double wz = FlareGame::kWallZ, half = FlareGame::kProjectorSize / 2;
    const Vector3f& slide = FlareGame::kProjectorPosition;
    const auto texel = [](int i) {
        return std::array<int, 3>{FlareGame::kPattern[i][0], FlareGame::kPattern[i][1], FlareGame::kPattern[i][2]};
    };
    const int grey = FlareGame::kWallGrey;
    std::vector<Probe> probes = {
        {"halo centre",
         FlareGame::kHaloPosition.x,
         FlareGame::kHaloPosition.y,
         FlareGame::kHaloPosition.z,
         {grey + FlareGame::kHaloColor[0], grey + FlareGame::kHaloColor[1], grey + FlareGame::kHaloColor[2]}},
        {"flare element",
         FlareGame::kFlarePosition.x,
         FlareGame::kFlarePosition.y,
         FlareGame::kFlarePosition.z,
         {grey + int(std::lround(FlareGame::kElementColor[0] * 255)), grey + int(std::lround(FlareGame::kElementColor[1] * 255)),
          grey + int(std::lround(FlareGame::kElementColor[2] * 255))}},
        {"bare wall above", 0, 2.5, wz, {grey, grey, grey}},
        {"bare wall beside the slide", slide.x + 2 * FlareGame::kProjectorSize, slide.y, wz, {grey, grey, grey}},
    };
    // The lamp's halo: its colour times the gamma form of the halo strength, in bytes.
    const float e = LinearToGammaSpace(FlareGame::kHaloStrength);
    probes.push_back({"lamp halo centre",
                      FlareGame::kLampPosition.x,
                      FlareGame::kLampPosition.y,
                      FlareGame::kLampPosition.z,
                      {grey + NormalizedToByte(FlareGame::kLampColor[0] * e), grey + NormalizedToByte(FlareGame::kLampColor[1] * e),
                       grey + NormalizedToByte(FlareGame::kLampColor[2] * e)}});
    // The pattern's texels, row by row from the bottom, left to right.
    const char* const names[4] = {"texel bottom left", "texel bottom right", "texel top left", "texel top right"};
    for (int i = 0; i < 4; ++i)
    {
        const std::array<int, 3> c = texel(i);
        probes.push_back({names[i], slide.x + (i % 2 == 0 ? -half : half), slide.y + (i < 2 ? -half : half), wz, {c[0], c[1], c[2]}});
    }
    for (const Probe& probe : probes)
    {
        int px = 0, py = 0;
        project(probe.x, probe.y, probe.z, px, py);
        ASSERT_TRUE(px >= 0 && px < picture.width && py >= 0 && py < picture.height) << probe.what << " is off screen " << saved();
        const uint8_t* p = &picture.rgba[(size_t(py) * size_t(picture.width) + size_t(px)) * 4];
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(int(p[c]) - probe.rgb[c]), 6) << probe.what << " at (" << px << ", " << py << ") channel " << c << " is "
                                                             << int(p[c]) << ", not " << probe.rgb[c] << " " << saved();
    }
}
