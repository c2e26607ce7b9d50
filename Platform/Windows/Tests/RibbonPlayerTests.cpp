// Lines, trails and billboards on screen as a user sees them: the real
// player in batch mode on a copy of the build's ribbon data folder, on the
// software GL driver off screen. A script gives a line four points from red
// to blue and moves a green trail for twelve frames beside a white
// billboard; in the saved picture the pixels along the line's centre carry
// the colour computed here for their place along it, the trail's path is
// green, the billboard's centre white, and the pixels off them show the
// background.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/RibbonGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

TEST(RibbonPlayer, LineTrailAndBillboardShowWhereTheScriptPutThem)
{
    namespace fs = std::filesystem;
    using namespace RibbonGame;
    TemporaryFolder folder{"velka-ribbon-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaRibbons", VELKA_RIBBONS_DATA_FOLDER, {"-batchmode"}, {{"LP_NUM_THREADS", "2"}}, {kPicture});
    const std::string log = run.Output();
    const fs::path data = run.data;
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    EXPECT_TRUE(playertest::Has(log, "RibbonShow: trail time 100 width 0.3 billboard True")) << log;

    const DecodedPng picture = ReadPngFile((data / kPicture).string());
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    const auto saved = [&] { return "picture: " + WriteTestImagePng("ribbons", picture.width, picture.height, picture.rgba.data()); };
    // World (x, y) to the picture's pixel (top row first) under the orthographic camera.
    const auto pixelAt = [&](double x, double y) -> const uint8_t* {
        const double scale = picture.height / 2.0 / kOrthoSize;
        const int px = int(std::floor(picture.width / 2.0 + x * scale));
        const int py = int(std::floor(picture.height / 2.0 - y * scale));
        if (px < 0 || px >= picture.width || py < 0 || py >= picture.height)
            return nullptr;
        return &picture.rgba[(size_t(py) * size_t(picture.width) + size_t(px)) * 4];
    };
    struct Probe
    {
        std::string what;
        double x, y;
        double rgb[3];
        int tolerance;
    };
    std::vector<Probe> probes;
    // Along the line's centre, red to blue by the place along it.
    for (double x = -1.4; x <= 1.41; x += 0.2)
    {
        const double t = (x - kLineStart.x) / (kLineEnd.x - kLineStart.x);
        probes.push_back({"line at x " + std::to_string(x), x, kLineStart.y, {1 - t, 0, t}, 6});
    }
    // The trail's path: from its start to where twelve steps took it.
    const double trailEnd = kTrailStart.x + kStep * kMoves;
    for (double x = kTrailStart.x + 0.2; x <= trailEnd - 0.2; x += 0.2)
        probes.push_back({"trail at x " + std::to_string(x), x, kTrailStart.y, {0, 1, 0}, 6});
    probes.push_back({"billboard centre", kBillboardPosition.x, kBillboardPosition.y, {1, 1, 1}, 6});
    const double bg[3] = {kBackground.r, kBackground.g, kBackground.b};
    const struct
    {
        const char* what;
        double x, y;
    } off[] = {
        {"above the line", 0, kLineStart.y + 2 * kWidth},
        {"between the line and the trail", 0, (kLineStart.y + kTrailStart.y) / 2},
        {"past the trail's head", trailEnd + 0.4, kTrailStart.y},
        {"beside the billboard", kBillboardPosition.x - kBillboardSize, kBillboardPosition.y},
        {"above the billboard", kBillboardPosition.x, kBillboardPosition.y + kBillboardSize},
    };
    for (const auto& o : off)
        probes.push_back({o.what, o.x, o.y, {bg[0], bg[1], bg[2]}, 2});

    for (const Probe& probe : probes)
    {
        const uint8_t* p = pixelAt(probe.x, probe.y);
        ASSERT_NE(p, nullptr) << probe.what << " is off screen " << saved();
        for (int c = 0; c < 3; ++c)
        {
            const int expected = int(std::lround(probe.rgb[c] * 255));
            EXPECT_LE(std::abs(int(p[c]) - expected), probe.tolerance)
                << probe.what << " channel " << c << " is " << int(p[c]) << ", not " << expected << " " << saved();
        }
    }
}
