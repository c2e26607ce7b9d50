// Sprites on screen as a user sees them: the real player in batch mode on a
// copy of the build's sprite data folder, on the software GL driver off
// screen. A script makes a tight sprite of a ring texture and shows it on
// three tinted sprite renderers; in the saved picture every pixel well
// inside the ring carries its renderer's tint times the texel, and pixels
// well outside the ring (its hole, between and around the sprites) the
// black background.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "Platform/Windows/Fixtures/SpriteGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

namespace spriteplayer
{
// The ring's texel distance from its centre (32, 32): opaque from 8 to 20.
double RingDistance(double tx, double ty) { return std::hypot(tx - 32.0, ty - 32.0); }
} // namespace spriteplayer

TEST(SpritePlayer, ThreeTintedSpritesShowTheTracedRingOnTheBackground)
{
    using namespace spriteplayer;
    TemporaryFolder folder{"velka-sprite-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunBuiltGame(folder, "VelkaSprites", VELKA_SPRITES_DATA_FOLDER, {"-batchmode"},
                                                               {{"LP_NUM_THREADS", "2"}}, {SpriteGame::kPicture});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    EXPECT_FALSE(playertest::Has(log, "broken GameObject reference")) << log;
    // A tight mesh: more than a quad's corners, whole triangles, not packed.
    const size_t said = log.find("SpriteShow: ");
    ASSERT_NE(said, std::string::npos) << log;
    const int vertices = std::atoi(log.c_str() + said + 12);
    EXPECT_GT(vertices, 4) << log;
    EXPECT_TRUE(playertest::Has(log, "indices packed False")) << log;

    const DecodedPng picture = ReadPngFile(run.data + "/" + SpriteGame::kPicture);
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    // Written only for a failing check: the streamed messages are evaluated then.
    const auto saved = [&] { return "picture: " + WriteTestImagePng("sprites", picture.width, picture.height, picture.rgba.data()); };
    const double pixelsPerUnit = picture.height / (2.0 * SpriteGame::kOrthoSize);
    const double spriteUnits = 64.0 / SpriteGame::kPixelsPerUnit;
    ASSERT_GT(picture.width / pixelsPerUnit, 2 * SpriteGame::kSpacing + spriteUnits) << "the sprites must fit the screen " << saved();
    // Tint times the texel (200, 100, 50).
    const int expected[3][3] = {{200, 0, 0}, {0, 100, 0}, {0, 0, 50}};
    int inside = 0, outside = 0, wrong = 0;
    std::string firstWrong;
    for (int y = 0; y < picture.height; ++y)
    {
        for (int x = 0; x < picture.width; ++x)
        {
            const double wx = (x + 0.5 - picture.width / 2.0) / pixelsPerUnit;
            const double wy = (picture.height / 2.0 - (y + 0.5)) / pixelsPerUnit;
            // The nearest sprite and the texel under the pixel.
            const int s = wx < -SpriteGame::kSpacing / 2 ? 0 : (wx > SpriteGame::kSpacing / 2 ? 2 : 1);
            const double tx = (wx - SpriteGame::kSpacing * (s - 1)) / spriteUnits * 64.0 + 32.0;
            const double ty = wy / spriteUnits * 64.0 + 32.0;
            const bool onSprite = tx >= 0 && tx < 64 && ty >= 0 && ty < 64;
            const double d = RingDistance(tx, ty);
            const uint8_t* p = &picture.rgba[(size_t(y) * size_t(picture.width) + size_t(x)) * 4];
            const int* want = nullptr;
            static const int kBlack[3] = {0, 0, 0};
            // Two texels of margin for the filtering at the ring's edges.
            if (onSprite && d > 10 && d < 18)
            {
                want = expected[s];
                ++inside;
            }
            else if (!onSprite || d < 6 || d > 22)
            {
                want = kBlack;
                ++outside;
            }
            if (want == nullptr)
                continue;
            if (std::abs(p[0] - want[0]) > 4 || std::abs(p[1] - want[1]) > 4 || std::abs(p[2] - want[2]) > 4)
            {
                if (wrong++ == 0)
                    firstWrong = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(p[0]) + " " +
                                 std::to_string(p[1]) + " " + std::to_string(p[2]) + ", sprite " + std::to_string(s);
            }
        }
    }
    // Every sprite covers thousands of checked pixels at any usual screen size.
    EXPECT_GT(inside, 3 * 500) << saved();
    EXPECT_GT(outside, inside) << saved();
    EXPECT_EQ(wrong, 0) << firstWrong << " " << saved();
}
