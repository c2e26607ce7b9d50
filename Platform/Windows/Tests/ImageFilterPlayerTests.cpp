// Scripts' OnRenderImage filters in the real player: the "image-filter"
// game's high-range camera passes its picture through a script marked
// ImageEffectOpaque, one marked ImageEffectTransformsToLDR and one that
// inverts it with Graphics.Blit and a material; later a filter that throws
// joins until the inverting one destroys it mid-run, and then the inverting
// one is disabled. Batch mode on the software GL driver off screen, read back from
// the saved screens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Windows/Fixtures/ImageFilterGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

namespace
{
// The quad on the left half and the background on the right, inverted or as drawn.
void ExpectPicture(const std::string& path, const char* name, bool inverted, const std::string& log)
{
    const DecodedPng picture = ReadPngFile(path);
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    const auto saved = [&] {
        return std::string("picture: ") + WriteTestImagePng(name, picture.width, picture.height, picture.rgba.data());
    };
    const auto expectInverted = [&](const char* what, int x, int y, const uint8_t(&rgb)[3]) {
        const uint8_t* p = &picture.rgba[(size_t(y) * picture.width + x) * 4];
        for (int c = 0; c < 3; ++c)
        {
            const int expected = inverted ? 255 - int(rgb[c]) : int(rgb[c]);
            EXPECT_LE(std::abs(int(p[c]) - expected), 3) << what << " channel " << c << " at " << x << "," << y << "\n" << saved();
        }
    };
    for (const int y : {2, picture.height / 2, picture.height - 3})
    {
        expectInverted("quad", picture.width / 4, y, ImageFilterGame::kQuadColor);
        expectInverted("background", picture.width * 3 / 4, y, ImageFilterGame::kBackground);
    }
}
} // namespace

TEST(ImageFilterPlayer, ScriptFiltersRunInTheirListsAndInvertThePictureEvenWithAThrowingFilter)
{
    TemporaryFolder folder{"velka-image-filter-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaImageFilter", VELKA_IMAGEFILTER_DATA_FOLDER, {"-batchmode"}, {{"LP_NUM_THREADS", "2"}},
                                 {ImageFilterGame::kPicture, ImageFilterGame::kSecondPicture, ImageFilterGame::kThirdPicture});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;

    // The opaque filter before the others, on the high-range scene; the
    // filter after the low-range one reads a low-range picture; the last
    // writes the screen.
    EXPECT_TRUE(playertest::Has(log, "ImageFilter turns: opaque:ARGBHalf low-range:ARGBHalf invert:ARGB32 \n")) << log;
    ExpectPicture((std::filesystem::path(run.data) / ImageFilterGame::kPicture).string(), "image-filter", true, log);

    // The throwing filter is reported each frame it runs, and the frames go on.
    EXPECT_EQ(playertest::Count(log, "InvalidOperationException: ThrowingFilter failed"),
              ImageFilterGame::kThrowUntil - ImageFilterGame::kThrowFrom)
        << log;
    ExpectPicture((std::filesystem::path(run.data) / ImageFilterGame::kSecondPicture).string(), "image-filter-thrown", true, log);
    // Destroyed by an earlier filter of the same run, it is passed over once.
    EXPECT_EQ(playertest::Count(log, "An image filter was removed while its camera's filters ran; it is skipped"), 1) << log;
    // A destroyed filter and a disabled one leave the camera's lists.
    ExpectPicture((std::filesystem::path(run.data) / ImageFilterGame::kThirdPicture).string(), "image-filter-plain", false, log);
}
