// Particles on screen as a user sees them: the real player in batch mode on
// a copy of the build's particle data folder, on the software GL driver off
// screen. A script places sixteen particles in their own colours on a grid,
// drawn as billboards and as copies of a quad mesh by an orthographic
// camera, then stretched along their drift by a perspective one; in each
// saved picture points inside every quad carry its particle's colour and
// the space between the rows the black background.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/ParticleDrawGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

TEST(ParticleDrawPlayer, SixteenParticlesShowTheirColoursOnTheBackground)
{
    namespace fs = std::filesystem;
    using namespace ParticleDrawGame;
    TemporaryFolder folder{"velka-particle-draw"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunBuiltGame(folder, "VelkaParticleDraw", VELKA_PARTICLEDRAW_DATA_FOLDER, {"-batchmode"},
                                                               {{"LP_NUM_THREADS", "2"}}, {kPicture, kMeshPicture, kStretchedPicture});
    const std::string log = run.Output();
    const fs::path data = run.data;
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    EXPECT_TRUE(playertest::Has(log, "ParticleShow: placed " + std::to_string(kCount))) << log;

    EXPECT_TRUE(playertest::Has(log, "ParticleShow: mesh mode Mesh with 4 vertices")) << log;
    EXPECT_TRUE(playertest::Has(log, "ParticleShow: stretched " + std::to_string(kCount) + " length scale 2")) << log;
    struct Offset
    {
        double x, y;
    };
    const double q = kSize / 4.0;
    const struct
    {
        const char* name;
        bool perspective;
        // World offsets from each particle that its quad covers, and one
        // between the rows that no quad covers.
        std::vector<Offset> inside;
        Offset between;
    } pictures[] = {
        {kPicture, false, {{0, 0}, {-q, -q}, {q, q}}, {kSpacing / 2, kSpacing / 2}},
        {kMeshPicture, false, {{0, 0}, {-q, -q}, {q, q}}, {kSpacing / 2, kSpacing / 2}},
        // From the particle back 2 x kSize against the drift, kSize wide:
        // well past where a square would end.
        {kStretchedPicture, true, {{-kSize, 0}, {-1.6 * kSize, q}, {-0.4 * kSize, -q}}, {-kSize, kSpacing / 2}},
    };
    static const int kBlack[3] = {0, 0, 0};
    for (const auto& shot : pictures)
    {
        SCOPED_TRACE(shot.name);
        const DecodedPng picture = ReadPngFile((data / shot.name).string());
        ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
        // Written only for a failing check: the streamed messages are evaluated then.
        const auto saved = [&] { return "picture: " + WriteTestImagePng("particles", picture.width, picture.height, picture.rgba.data()); };
        // Both cameras look along +z from the same place; the particles lie
        // kCameraDistance in front of them.
        const double halfHeight =
            shot.perspective ? kCameraDistance * std::tan(kFieldOfView * 0.5 * 3.14159265358979 / 180.0) : double(kOrthoSize);
        const double pixelsPerUnit = picture.height / (2.0 * halfHeight);
        const auto pixelAt = [&](double wx, double wy) {
            const int x = int(std::floor(picture.width / 2.0 + wx * pixelsPerUnit));
            const int y = int(std::floor(picture.height / 2.0 - wy * pixelsPerUnit));
            return &picture.rgba[(size_t(y) * size_t(picture.width) + size_t(x)) * 4];
        };
        const auto near = [](const uint8_t* p, const int want[3]) {
            return std::abs(p[0] - want[0]) <= 4 && std::abs(p[1] - want[1]) <= 4 && std::abs(p[2] - want[2]) <= 4;
        };
        const auto describe = [](const uint8_t* p) {
            return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
        };
        ASSERT_GT(picture.width / pixelsPerUnit, 4 * kSpacing + 2 * kSize) << "the grid must fit the screen " << saved();
        for (int i = 0; i < kCount; ++i)
        {
            const double cx = (i % 4 - 1.5) * kSpacing, cy = (i / 4 - 1.5) * kSpacing;
            int want[3];
            ParticleDrawColor(i, want);
            for (const Offset& at : shot.inside)
            {
                const uint8_t* p = pixelAt(cx + at.x, cy + at.y);
                EXPECT_TRUE(near(p, want)) << "particle " << i << " at " << at.x << " " << at.y << " is " << describe(p) << " " << saved();
            }
            const uint8_t* between = pixelAt(cx + shot.between.x, cy + shot.between.y);
            EXPECT_TRUE(near(between, kBlack)) << "beside particle " << i << " is " << describe(between) << " " << saved();
        }
    }
}
