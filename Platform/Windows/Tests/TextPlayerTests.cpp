// Text on screen as a user sees it: the real player in batch mode on a
// copy of the build's text data folder draws the "text" game's TextMesh on
// the software GL driver off screen; a script changes the text and lays it
// out with a TextGenerator. Both saved pictures must show each letter's bar
// at the height computed from the font, in the middle of the screen only,
// and the two texts must light different pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Windows/Fixtures/TextGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

namespace textplayer
{
bool Lit(const DecodedPng& picture, size_t pixel) { return picture.rgba[pixel * 4] > 128; }

struct Coverage
{
    int lit = 0;
    int outsideMiddle = 0; // lit pixels outside the middle third of the height
};

Coverage CountLit(const DecodedPng& picture)
{
    Coverage c;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (Lit(picture, size_t(y) * size_t(picture.width) + size_t(x)))
            {
                ++c.lit;
                if (y < picture.height / 3 || y >= picture.height * 2 / 3)
                    ++c.outsideMiddle;
            }
    return c;
}
// The heights of the runs of lit columns, left to right: one a letter.
std::vector<int> BarHeights(const DecodedPng& picture)
{
    std::vector<int> heights;
    bool inBar = false;
    for (int x = 0; x < picture.width; ++x)
    {
        int lit = 0;
        for (int y = 0; y < picture.height; ++y)
            lit += Lit(picture, size_t(y) * size_t(picture.width) + size_t(x)) ? 1 : 0;
        if (lit > 0 && !inBar)
            heights.push_back(0);
        if (lit > 0)
            heights.back() = std::max(heights.back(), lit);
        inBar = lit > 0;
    }
    return heights;
}

// A letter's bar height on screen: font units to the font's pixels, a tenth
// of a unit each, seen 10 units away by a 60-degree camera.
double ExpectedBarHeight(char c, int screenHeight)
{
    const double units = 200 + (c % 8) * 100;
    const double worldHeight = units / TextGame::kUnitsPerEm * TextGame::kFontSize * 0.1;
    return worldHeight * screenHeight / (2.0 * 10.0 * std::tan(30.0 * 3.14159265358979 / 180.0));
}
} // namespace textplayer

TEST(TextPlayer, ATextMeshDrawsItsTextAndRedrawsWhenAScriptChangesIt)
{
    using namespace textplayer;
    TemporaryFolder folder{"velka-text-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaText", VELKA_TEXT_DATA_FOLDER, {"-batchmode"}, {{"LP_NUM_THREADS", "2"}},
                                 {TextGame::kFirstPicture, TextGame::kSecondPicture});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    EXPECT_FALSE(playertest::Has(log, "broken GameObject reference")) << log;
    // A quad a letter and one past the end, on one line; the first caret at
    // the box's top left.
    EXPECT_TRUE(playertest::Has(log, "TextProbe: text World vertices 24 lines 1 caret 0 0")) << log;

    const DecodedPng first = ReadPngFile(run.data + "/" + TextGame::kFirstPicture);
    const DecodedPng second = ReadPngFile(run.data + "/" + TextGame::kSecondPicture);
    ASSERT_TRUE(first.ok) << first.error << "\n" << log;
    ASSERT_TRUE(second.ok) << second.error << "\n" << log;
    ASSERT_EQ(second.width, first.width);
    ASSERT_EQ(second.height, first.height);
    const std::string pictures = "pictures: " + WriteTestImagePng("text-first", first.width, first.height, first.rgba.data()) + " " +
                                 WriteTestImagePng("text-second", second.width, second.height, second.rgba.data());

    const Coverage a = CountLit(first), b = CountLit(second);
    // Five letters of a 32-pixel font at least cover a few hundred pixels.
    EXPECT_GT(a.lit, 200) << pictures;
    EXPECT_GT(b.lit, 200) << pictures;
    EXPECT_EQ(a.outsideMiddle, 0) << pictures;
    EXPECT_EQ(b.outsideMiddle, 0) << pictures;
    // Each letter of each text, by its own bar height, within a font texel
    // (a little under 7 screen pixels here) of the computed one.
    const double texel = ExpectedBarHeight('H', first.height) / 6.25;
    for (const auto& [picture, text] : {std::pair{&first, TextGame::kFirstText}, std::pair{&second, TextGame::kSecondText}})
    {
        const std::vector<int> bars = BarHeights(*picture);
        ASSERT_EQ(bars.size(), std::strlen(text)) << text << " " << pictures;
        for (size_t i = 0; i < bars.size(); ++i)
            EXPECT_NEAR(bars[i], ExpectedBarHeight(text[i], picture->height), texel + 2.0) << text << "[" << i << "] " << pictures;
    }
    int differing = 0;
    for (size_t p = 0; p < size_t(first.width) * size_t(first.height); ++p)
        differing += Lit(first, p) != Lit(second, p) ? 1 : 0;
    // Each letter is a bar of its own height: the new text lights other pixels.
    EXPECT_GT(differing, 50) << pictures;
}
