// A UI panel on screen as a user sees it: the real player in batch mode on a
// copy of the build's panel data folder, on the software GL driver off
// screen. A script gives an overlay canvas's renderer a quad, the UI
// material, a checker texture, a tint and a clip rect; the saved picture
// shows the panel where the canvas puts it (the clip rect cutting off its
// right part), each checker texel times the tint, and black around it.
// A second renderer shows a line of text that the script laid out with a
// TextGenerator in an outline font of rectangular frames: the glyph quads
// it logs match the font's outlines, the frames show the text colour, and
// their holes and the line's other pixels stay black.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "Platform/Windows/Fixtures/CanvasPanelGame.h"
#include "Platform/Windows/Tests/FrameTextTestSupport.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TestImage.h"

namespace fs = std::filesystem;

TEST(CanvasPanelPlayer, TintedCheckerPanelAndTextLineAreDrawnWhereTheCanvasPutsThem)
{
    using namespace CanvasPanelGame;
    TemporaryFolder folder{"velka-canvas-panel-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunBuiltGame(folder, "VelkaCanvasPanel", VELKA_CANVASPANEL_DATA_FOLDER, {"-batchmode"},
                                                               {{"LP_NUM_THREADS", "2"}}, {kPicture});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    EXPECT_FALSE(playertest::Has(log, "broken GameObject reference")) << log;
    EXPECT_TRUE(playertest::Has(log, "PanelShow: built clipped True materials 1")) << log;

    const DecodedPng picture = ReadPngFile((fs::path(run.data) / kPicture).string());
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    // Batch mode's screen (1024 x 768): wide enough for the panel and the black around it.
    ASSERT_GE(picture.width, 640);
    ASSERT_GE(picture.height, 480);
    const auto saved = [&] { return "picture: " + WriteTestImagePng("canvas-panel", picture.width, picture.height, picture.rgba.data()); };
    const auto at = [&](int x, int row) { return &picture.rgba[(size_t(row) * size_t(picture.width) + size_t(x)) * 4]; };
    const auto lit = [&](int x, int row) {
        const uint8_t* p = at(x, row);
        return p[0] + p[1] + p[2] > 24;
    };

    // The overlay canvas: its origin at the screen's centre, one unit a
    // pixel, y up; the picture's rows run from the top.
    const double cx = picture.width / 2.0, cy = picture.height / 2.0;
    const int left = int(std::lround(cx + std::max(kPanelMin[0], kClipMin[0])));
    const int right = int(std::lround(cx + std::min(kPanelMax[0], kClipMax[0])));
    const int top = int(std::lround(picture.height - (cy + std::min(kPanelMax[1], kClipMax[1]))));
    const int bottom = int(std::lround(picture.height - (cy + std::max(kPanelMin[1], kClipMin[1]))));
    // Edges found along the panel's middle row and column, within a pixel.
    const int midRow = (top + bottom) / 2, midColumn = (left + right) / 2;
    int firstX = -1, lastX = -1, firstRow = -1, lastRow = -1;
    for (int x = 0; x < picture.width; ++x)
        if (lit(x, midRow))
        {
            firstX = firstX < 0 ? x : firstX;
            lastX = x;
        }
    // The column stops halfway down to the text line below the panel.
    const int columnEnd = int(std::lround(picture.height - (cy + (kPanelMin[1] + kTextOrigin[1]) / 2.0)));
    for (int row = 0; row < columnEnd; ++row)
        if (lit(midColumn, row))
        {
            firstRow = firstRow < 0 ? row : firstRow;
            lastRow = row;
        }
    EXPECT_LE(std::abs(firstX - left), 1) << firstX << " " << saved();
    EXPECT_LE(std::abs(lastX + 1 - right), 1) << lastX << " " << saved();
    EXPECT_LE(std::abs(firstRow - top), 1) << firstRow << " " << saved();
    EXPECT_LE(std::abs(lastRow + 1 - bottom), 1) << lastRow << " " << saved();

    // Each texel's centre that the clip rect keeps: the checker colour
    // times the tint, through bytes.
    const double texelWidth = (kPanelMax[0] - kPanelMin[0]) / kCheckerSize;
    const double texelHeight = (kPanelMax[1] - kPanelMin[1]) / kCheckerSize;
    int probed = 0;
    for (int j = 0; j < kCheckerSize; ++j)
        for (int i = 0; i < kCheckerSize; ++i)
        {
            const double x = kPanelMin[0] + (i + 0.5) * texelWidth, y = kPanelMin[1] + (j + 0.5) * texelHeight;
            if (x >= kClipMax[0] || y >= kClipMax[1])
                continue;
            const int px = int(std::floor(cx + x)), row = int(std::floor(picture.height - (cy + y)));
            const uint8_t* p = at(px, row);
            for (int c = 0; c < 3; ++c)
            {
                const int expected = int(std::lround(kChecker[(i + j) % 2][c] * kTint[c]));
                EXPECT_LE(std::abs(int(p[c]) - expected), 8) << "texel " << i << "," << j << " at (" << px << ", " << row << ") channel "
                                                             << c << " is " << int(p[c]) << ", not " << expected << " " << saved();
            }
            ++probed;
        }
    EXPECT_EQ(probed, 12);
    // The part the clip rect cuts off, and the screen around the panel, stay black.
    for (const auto& [x, y] :
         {std::pair{kClipMax[0] + 50.0, 0.0}, std::pair{0.0, kPanelMax[1] + 40.0}, std::pair{kPanelMin[0] - 40.0, 0.0}})
        EXPECT_FALSE(lit(int(cx + x), int(picture.height - (cy + y)))) << x << "," << y << " " << saved();

    // The text line: its glyph quads as the generator laid them out, within
    // the text box from kTextOrigin, and on screen the frames in the text
    // colour, their holes and the line's other pixels black.
    EXPECT_TRUE(playertest::Has(log, "PanelShow: text vertices " + std::to_string((std::string(kText).size() + 1) * 4))) << log;
    const std::vector<frametext::GlyphRect> quads = frametext::LoggedGlyphs(log, "PanelShow: glyph ");
    for (const frametext::GlyphRect& quad : quads)
    {
        EXPECT_LE(quad.yMax, kTextOrigin[1] + 0.5);
        EXPECT_GE(quad.xMin, kTextOrigin[0] - 0.5);
    }
    const frametext::Line line = frametext::FramesOfLine(quads, kText, kFontSize);
    ASSERT_FALSE(line.frames.empty()) << log;
    const uint8_t black[3] = {0, 0, 0};
    const frametext::LineCount count = frametext::CheckLinePixels(picture, line, cx, picture.height - cy, kTextColor, black, saved);
    EXPECT_EQ(count.wrong, 0);
    // Seven frames of 21 to 30 by 23 to 42 pixels, 6 pixels thick, with
    // holes of at least 9 by 11: hundreds of pixels of each kind.
    EXPECT_GT(count.coloured, 1000);
    EXPECT_GT(count.darkInHoles, 300);
    EXPECT_GT(count.dark, count.darkInHoles + 300);
}
