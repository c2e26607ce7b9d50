// Canvases in the scene as a user sees them: the real player in batch mode
// on a copy of the build's canvas-spaces data folder, on the software GL
// driver off screen. A screen-space camera canvas and a world-space canvas
// each show a panel that reaches behind a lit cube; the saved pictures show
// each panel where the camera projects it, in its colour, hidden where the
// cube stands in front of it. After the script recolours the world panel
// only that panel's pixels change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Windows/Fixtures/CanvasSpacesGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TestImage.h"

namespace canvasspacesplayer
{
struct Pixel
{
    double x, row; // row from the picture's top
};

// A camera at the origin looking along +z with a vertical field of view:
// the pixel a world point lands on.
Pixel Project(double x, double y, double z, int width, int height)
{
    const double focal = height / 2.0 / std::tan(CanvasSpacesGame::kFieldOfView * 0.5 * 3.14159265358979 / 180.0);
    return {width / 2.0 + x / z * focal, height / 2.0 - y / z * focal};
}

// Where a point of each canvas lies in the world. The camera canvas stands
// at its plane distance, scaled so that its height fills the view; the world
// canvas at its position and scale.
struct CanvasPlace
{
    double origin[3];
    double scale;
};

CanvasPlace CameraCanvasPlace(int height)
{
    using namespace CanvasSpacesGame;
    const double worldHeight = 2.0 * kPlaneDistance * std::tan(kFieldOfView * 0.5 * 3.14159265358979 / 180.0);
    return {{0, 0, kPlaneDistance}, worldHeight / height};
}

constexpr CanvasPlace kWorldCanvasPlace{
    {CanvasSpacesGame::kWorldCanvasPosition[0], CanvasSpacesGame::kWorldCanvasPosition[1], CanvasSpacesGame::kWorldCanvasPosition[2]},
    CanvasSpacesGame::kWorldCanvasScale};

Pixel OnScreen(const CanvasPlace& place, double u, double v, int width, int height)
{
    return Project(place.origin[0] + u * place.scale, place.origin[1] + v * place.scale, place.origin[2], width, height);
}

// The cube's box on screen: the extremes of its eight corners.
struct Box
{
    double xMin = 1e9, rowMin = 1e9, xMax = -1e9, rowMax = -1e9;
    bool Contains(const Pixel& p, double margin) const
    {
        return p.x > xMin - margin && p.x < xMax + margin && p.row > rowMin - margin && p.row < rowMax + margin;
    }
};

Box CubeOnScreen(int width, int height, bool frontOnly)
{
    using namespace CanvasSpacesGame;
    Box box;
    const double h = kCubeSize / 2.0;
    for (int corner = 0; corner < 8; ++corner)
    {
        if (frontOnly && (corner & 4) != 0)
            continue;
        const Pixel p = Project(kCubePosition[0] + ((corner & 1) != 0 ? h : -h), kCubePosition[1] + ((corner & 2) != 0 ? h : -h),
                                kCubePosition[2] + ((corner & 4) != 0 ? h : -h), width, height);
        box.xMin = std::min(box.xMin, p.x);
        box.xMax = std::max(box.xMax, p.x);
        box.rowMin = std::min(box.rowMin, p.row);
        box.rowMax = std::max(box.rowMax, p.row);
    }
    return box;
}

int Distance(const uint8_t* p, const float* color)
{
    int worst = 0;
    for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(p[c]) - int(std::lround(color[c] * 255.0f))));
    return worst;
}
} // namespace canvasspacesplayer

TEST(CanvasSpacesPlayer, CameraAndWorldCanvasesAreDrawnWhereTheCameraSeesThemBehindTheCube)
{
    using namespace CanvasSpacesGame;
    using namespace canvasspacesplayer;
    namespace fs = std::filesystem;
    TemporaryFolder folder{"velka-canvas-spaces-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunBuiltGame(folder, "VelkaCanvasSpaces", VELKA_CANVASSPACES_DATA_FOLDER, {"-batchmode"},
                                                               {{"LP_NUM_THREADS", "2"}}, {kFirstPicture, kSecondPicture});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    EXPECT_FALSE(playertest::Has(log, "broken GameObject reference")) << log;
    EXPECT_TRUE(playertest::Has(log, "CanvasSpacesShow: built")) << log;

    const DecodedPng first = ReadPngFile((fs::path(run.data) / kFirstPicture).string());
    const DecodedPng second = ReadPngFile((fs::path(run.data) / kSecondPicture).string());
    ASSERT_TRUE(first.ok) << first.error << "\n" << log;
    ASSERT_TRUE(second.ok) << second.error << "\n" << log;
    ASSERT_EQ(second.width, first.width);
    ASSERT_EQ(second.height, first.height);
    const int width = first.width, height = first.height;
    const auto pictures = [&] {
        return "pictures: " + WriteTestImagePng("canvas-spaces-first", width, height, first.rgba.data()) + " " +
               WriteTestImagePng("canvas-spaces-second", width, height, second.rgba.data());
    };
    const auto at = [&](const DecodedPng& picture, const Pixel& p) {
        const int x = int(std::floor(p.x)), row = int(std::floor(p.row));
        return &picture.rgba[(size_t(row) * size_t(width) + size_t(x)) * 4];
    };
    const Box cube = CubeOnScreen(width, height, false), front = CubeOnScreen(width, height, true);

    // Each panel on a grid of points: a point clear of the cube (by two
    // pixels) and of the panel's edges shows the panel's colour; a point
    // inside the cube's near face shows the lit cube instead.
    struct Panel
    {
        const char* name;
        CanvasPlace place;
        const float* min;
        const float* max;
        const float* firstColor;
        const float* secondColor;
    };
    const Panel panels[] = {
        {"camera", CameraCanvasPlace(height), kCameraPanelMin, kCameraPanelMax, kCameraPanelColor, kCameraPanelColor},
        {"world", kWorldCanvasPlace, kWorldPanelMin, kWorldPanelMax, kWorldPanelColor, kWorldPanelSecondColor},
    };
    for (const Panel& panel : panels)
    {
        int shown = 0, hidden = 0;
        constexpr int kSteps = 12;
        for (int j = 0; j <= kSteps; ++j)
            for (int i = 0; i <= kSteps; ++i)
            {
                const double u = panel.min[0] + (panel.max[0] - panel.min[0]) * (0.02 + 0.96 * i / kSteps);
                const double v = panel.min[1] + (panel.max[1] - panel.min[1]) * (0.02 + 0.96 * j / kSteps);
                const Pixel p = OnScreen(panel.place, u, v, width, height);
                if (front.Contains(p, -2.0))
                {
                    ++hidden;
                    EXPECT_GT(Distance(at(first, p), panel.firstColor), 40)
                        << panel.name << " panel shows through the cube at " << p.x << ", " << p.row << " " << pictures();
                }
                else if (!cube.Contains(p, 2.0))
                {
                    ++shown;
                    EXPECT_LE(Distance(at(first, p), panel.firstColor), 8)
                        << panel.name << " panel at " << p.x << ", " << p.row << " " << pictures();
                    EXPECT_LE(Distance(at(second, p), panel.secondColor), 8)
                        << panel.name << " panel, second picture, at " << p.x << ", " << p.row << " " << pictures();
                }
            }
        // The set-up puts part of each panel behind the cube and most of it beside.
        EXPECT_GT(hidden, 4) << panel.name;
        EXPECT_GT(shown, 60) << panel.name;
    }

    // The cube's near face is lit (not the black clear) in both pictures.
    const Pixel middle{(front.xMin + front.xMax) / 2, (front.rowMin + front.rowMax) / 2};
    for (const DecodedPng* picture : {&first, &second})
    {
        const uint8_t* p = at(*picture, middle);
        EXPECT_GT(p[0] + p[1] + p[2], 60) << pictures();
    }

    // The panels' outer edges, found along rows clear of the cube, lie
    // within a pixel of the projected ones.
    const auto lit = [&](int x, int row) {
        const uint8_t* p = &first.rgba[(size_t(row) * size_t(width) + size_t(x)) * 4];
        return p[0] + p[1] + p[2] > 24;
    };
    {
        const CanvasPlace place = CameraCanvasPlace(height);
        const Pixel left = OnScreen(place, kCameraPanelMin[0], kCameraPanelMax[1] - 20, width, height);
        int firstLit = -1;
        for (int x = 0; x < width && firstLit < 0; ++x)
            firstLit = lit(x, int(left.row)) ? x : -1;
        EXPECT_LE(std::abs(firstLit - left.x), 1.0) << firstLit << " " << pictures();
        const Pixel top = OnScreen(place, (kCameraPanelMin[0] + kCameraPanelMax[0]) / 2, kCameraPanelMax[1], width, height);
        int topLit = -1;
        for (int row = 0; row < height && topLit < 0; ++row)
            topLit = lit(int(top.x), row) ? row : -1;
        EXPECT_LE(std::abs(topLit - top.row), 1.0) << topLit << " " << pictures();
    }
    {
        const Pixel right = OnScreen(kWorldCanvasPlace, kWorldPanelMax[0], kWorldPanelMin[1] + 20, width, height);
        int lastLit = -1;
        for (int x = width - 1; x >= 0 && lastLit < 0; --x)
            lastLit = lit(x, int(right.row)) ? x : -1;
        EXPECT_LE(std::abs(lastLit + 1 - right.x), 1.0) << lastLit << " " << pictures();
        const Pixel bottom = OnScreen(kWorldCanvasPlace, kWorldPanelMax[0] - 20, kWorldPanelMin[1], width, height);
        int bottomLit = -1;
        for (int row = height - 1; row >= 0 && bottomLit < 0; --row)
            bottomLit = lit(int(bottom.x), row) ? row : -1;
        EXPECT_LE(std::abs(bottomLit + 1 - bottom.row), 1.0) << bottomLit << " " << pictures();
    }
}
