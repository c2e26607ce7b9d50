// The legacy screen GUI on screen as a user sees it: the real player in batch
// mode on a copy of the build's GUI data folder, on the software GL driver
// off screen. The camera's GUI layer draws a GUITexture with borders and a
// GUIText; the saved picture is compared with one the test computes from the
// checker, the inset and the borders (corner cells a texel a pixel, the
// middle stretched), black around it, and the text's five bars stand where
// its pixel-correct origin puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/GUIGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TestImage.h"

namespace fs = std::filesystem;

namespace guiplayertest
{
// The texel a pixel centre at offset p (pixels from the rect's low edge) of
// a span of n pixels shows: borders of b pixels are b texels, the middle
// stretches over the rest of the texture's size texels.
int TexelAt(double p, double n, int b, int size)
{
    if (p < b)
        return int(std::floor(p));
    if (p >= n - b)
        return size - b + int(std::floor(p - (n - b)));
    return b + int(std::floor((p - b) / (n - 2.0 * b) * (size - 2 * b)));
}

// Whether p lies within half a pixel of a cell edge, where rounding may show either texel.
bool NearCellEdge(double p, double n, int b, int size)
{
    std::vector<double> edges = {double(b), n - b};
    const double cell = (n - 2.0 * b) / (size - 2 * b);
    for (int k = 1; k < size - 2 * b; ++k)
        edges.push_back(b + k * cell);
    for (double e : edges)
        if (std::abs(p - e) < 0.51)
            return true;
    return false;
}
} // namespace guiplayertest

TEST(GUIPlayer, ABorderedGUITextureAndAGUITextAreDrawnWhereTheyArePlaced)
{
    using namespace GUIGame;
    TemporaryFolder folder{"velka-gui-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaGUI", VELKA_GUI_DATA_FOLDER, {"-batchmode"}, {{"LP_NUM_THREADS", "2"}}, {kPicture});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    EXPECT_FALSE(playertest::Has(log, "broken GameObject reference")) << log;
    EXPECT_TRUE(playertest::Has(log, "GUIShow: centre Panel beside none")) << log;

    const DecodedPng picture = ReadPngFile((fs::path(run.data) / kPicture).string());
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    ASSERT_EQ(picture.width, 1024);
    ASSERT_EQ(picture.height, 768);
    const auto saved = [&] { return "picture: " + WriteTestImagePng("gui", picture.width, picture.height, picture.rgba.data()); };

    // Pixel space from the bottom left; the picture's rows run from the top.
    const double left = picture.width / 2.0 + kInset[0], bottom = picture.height / 2.0 + kInset[1];
    const double width = kInset[2], height = kInset[3];
    // The label: its origin on whole pixels, the text hanging below it.
    const int labelX = int(std::floor(picture.width * kLabelPosition[0] + 0.5));
    const int labelTopRow = picture.height - int(std::floor(picture.height * kLabelPosition[1] + 0.5));
    const int letters = int(std::string(kText).size());
    const int labelRight = labelX + letters * kBarAdvance * kFontSize / kUnitsPerEm + 4;
    const int labelBottomRow = labelTopRow + 2 * kFontSize;
    const auto inLabelBox = [&](int x, int row) {
        return x >= labelX - 4 && x < labelRight && row >= labelTopRow - 4 && row < labelBottomRow;
    };
    int wrong = 0, probed = 0;
    std::string first;
    for (int row = 0; row < picture.height; ++row)
        for (int x = 0; x < picture.width; ++x)
        {
            const double px = x + 0.5 - left, py = (picture.height - row - 0.5) - bottom;
            // The quad's own edges may go either way by a pixel.
            const bool inside = px > 1 && px < width - 1 && py > 1 && py < height - 1;
            const bool outside = px < -1 || px > width + 1 || py < -1 || py > height + 1;
            if ((!inside && !outside) || inLabelBox(x, row))
                continue;
            uint8_t expected[3] = {0, 0, 0};
            if (inside)
            {
                const int i = guiplayertest::TexelAt(px, width, kBorder, kCheckerSize);
                const int j = guiplayertest::TexelAt(py, height, kBorder, kCheckerSize);
                if (guiplayertest::NearCellEdge(px, width, kBorder, kCheckerSize) ||
                    guiplayertest::NearCellEdge(py, height, kBorder, kCheckerSize))
                    continue;
                for (int c = 0; c < 3; ++c)
                    expected[c] = kChecker[(i + j) % 2][c];
            }
            const uint8_t* p = &picture.rgba[(size_t(row) * size_t(picture.width) + size_t(x)) * 4];
            ++probed;
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(expected[c])) > 8)
                {
                    if (wrong++ == 0)
                        first = "(" + std::to_string(x) + ", " + std::to_string(row) + ") channel " + std::to_string(c) + " is " +
                                std::to_string(int(p[c])) + ", not " + std::to_string(int(expected[c]));
                    break;
                }
        }
    EXPECT_GT(probed, picture.width * picture.height / 2);
    EXPECT_EQ(wrong, 0) << first << " " << saved();

    // The text: white bars inside its box, one a letter along its fullest row.
    const auto lit = [&](int x, int row) {
        const uint8_t* p = &picture.rgba[(size_t(row) * size_t(picture.width) + size_t(x)) * 4];
        return p[0] > 128 && p[1] > 128 && p[2] > 128;
    };
    int bestRow = -1, bestCount = 0, textTop = picture.height, textLeft = picture.width;
    for (int row = std::max(0, labelTopRow - 4); row < labelBottomRow; ++row)
    {
        int count = 0;
        for (int x = std::max(0, labelX - 4); x < labelRight; ++x)
            if (lit(x, row))
            {
                ++count;
                textTop = std::min(textTop, row);
                textLeft = std::min(textLeft, x);
            }
        if (count > bestCount)
        {
            bestCount = count;
            bestRow = row;
        }
    }
    ASSERT_GE(bestRow, 0) << "no text drawn " << saved();
    int runs = 0;
    for (int x = std::max(0, labelX - 4); x < labelRight; ++x)
        runs += lit(x, bestRow) && !lit(x - 1, bestRow) ? 1 : 0;
    EXPECT_EQ(runs, letters) << "row " << bestRow << " " << saved();
    // Within a pixel of the origin's whole-pixel place.
    EXPECT_GE(textLeft, labelX - 1) << saved();
    EXPECT_GE(textTop, labelTopRow - 1) << saved();
}
