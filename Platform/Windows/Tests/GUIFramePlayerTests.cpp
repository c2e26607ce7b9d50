// The immediate-mode GUI on screen as a user sees it: the real player in
// batch mode on a copy of the build's GUI frame data folder, on the software
// GL driver off screen, at 640 x 480. A script's OnGUI draws a box, a button
// and a label in a window, all in the built-in skin and the built-in font.
// The test computes the whole frame from the skin's styles (each
// background's texture, padding, alignment and text colour), the controls'
// rects and the built-in font's glyph outlines, and the saved frame matches
// it pixel for pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/GUIFrameGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Runtime/Mono/Fixtures/GUISkinFixtures.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "TestSupport/TestImage.h"

namespace guiframeplayer
{
// The built-in skin's textures are one grey each, lighter in the order of
// the resource catalogue.
int SkinTextureGrey(const char* name)
{
    int shade = 0;
    for (const BuiltinResourceRow& row : kBuiltinResourceRows)
    {
        if (row.classID != 28 || std::strncmp(row.name, "GameSkin/", 9) != 0)
            continue;
        if (std::strcmp(row.name, name) == 0)
            return 64 + 6 * shade;
        ++shade;
    }
    return -1;
}

struct FrameImage
{
    int width, height;
    std::vector<int> grey; // one channel: the frame is grey throughout

    void Fill(int x, int y, int w, int h, int value)
    {
        for (int row = y; row < y + h; ++row)
            for (int column = x; column < x + w; ++column)
                grey[size_t(row) * size_t(width) + size_t(column)] = value;
    }
};

// The built-in font at its size of 16 pixels (1024 units to the em, 64 a
// pixel): each printable letter is a box from 64 to 576 across and 0 to
// 704 up, with a hole from 192 to 448 across and 128 to 576 up, 640 wide;
// the baseline lies 14 pixels below the line's top (its ascender of 900
// units, rounded), and a line is 16 pixels high.
constexpr int kGlyphAdvance = 10, kLineHeight = 16, kBaseline = 14;

void DrawText(FrameImage& image, int x, int y, const std::string& text, int value)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        const int left = x + int(i) * kGlyphAdvance, base = y + kBaseline;
        image.Fill(left + 1, base - 11, 8, 11, value);
        image.Fill(left + 3, base - 9, 4, 7, -1);
    }
}

// A style's background and its text placed by its padding and alignment
// (upper, middle or lower by the row; left, centre or right by the column).
void DrawControl(FrameImage& image, const float (&rect)[4], float originX, float originY, const GUIStyle& style, const char* texture,
                 const std::string& text)
{
    const int x = int(originX + rect[0]), y = int(originY + rect[1]), w = int(rect[2]), h = int(rect[3]);
    if (texture != nullptr)
        image.Fill(x, y, w, h, SkinTextureGrey(texture));
    if (text.empty())
        return;
    const int left = x + style.padding.left, top = y + style.padding.top;
    const int cw = w - style.padding.left - style.padding.right, ch = h - style.padding.top - style.padding.bottom;
    const int textWidth = int(text.size()) * kGlyphAdvance;
    const int column = style.alignment % 3, row = style.alignment / 3;
    const int value = int(style.states[0].textColor.r * 255.0f + 0.5f);
    DrawText(image, left + column * (cw - textWidth) / 2, top + row * (ch - kLineHeight) / 2, text, value);
}
} // namespace guiframeplayer

TEST(GUIFramePlayer, BoxButtonAndLabelInAWindowOfTheDefaultSkinDrawAsTheStylesAndGlyphOutlinesSay)
{
    using namespace GUIFrameGame;
    using namespace guiframeplayer;
    TemporaryFolder folder{"velka-gui-frame-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunBuiltGame(folder, "VelkaGUIFrame", VELKA_GUIFRAME_DATA_FOLDER, {"-batchmode"},
                                                               {{"LP_NUM_THREADS", "2"}}, {kPicture});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    ASSERT_TRUE(playertest::Has(log, "GUIFrameShow: drawn")) << log;
    EXPECT_FALSE(playertest::Has(log, "Exception")) << log;
    EXPECT_FALSE(playertest::Has(log, "Couldn't load default font")) << log;

    const DecodedPng picture = ReadPngFile((std::filesystem::path(run.data) / kPicture).string());
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    ASSERT_EQ(picture.width, kScreenWidth);
    ASSERT_EQ(picture.height, kScreenHeight);
    const auto saved = [&] { return "picture: " + WriteTestImagePng("gui-frame", picture.width, picture.height, picture.rgba.data()); };

    // The skin's styles in their stored order: box, button, label, window.
    const StoredGUISkin skin = MakeBuiltinGameSkin();
    const GUIStyle &box = skin.styles[0], &button = skin.styles[1], &label = skin.styles[3];
    ASSERT_EQ(std::string(skin.styles[6].name.c_str()), "window");
    // The camera clears to black; GUI points are the picture's pixels, rows
    // from the top; the window's controls are placed from its corner.
    FrameImage expected{picture.width, picture.height, std::vector<int>(size_t(picture.width) * size_t(picture.height), 0)};
    const float wx = kWindowRect[0], wy = kWindowRect[1];
    DrawControl(expected, kWindowRect, 0, 0, skin.styles[6], "GameSkin/window.png", "");
    DrawControl(expected, kBoxRect, wx, wy, box, "GameSkin/box.png", kBoxText);
    DrawControl(expected, kButtonRect, wx, wy, button, "GameSkin/button.png", kButtonText);
    DrawControl(expected, kLabelRect, wx, wy, label, nullptr, kLabelText);
    // The glyphs' holes show what lies under the text.
    FrameImage under = expected;
    under.Fill(0, 0, under.width, under.height, 0);
    DrawControl(under, kWindowRect, 0, 0, skin.styles[6], "GameSkin/window.png", "");
    DrawControl(under, kBoxRect, wx, wy, box, "GameSkin/box.png", "");
    DrawControl(under, kButtonRect, wx, wy, button, "GameSkin/button.png", "");

    // Each pixel within 8 per channel of the computed one, or of one a pixel away.
    const auto wanted = [&](int x, int y) {
        const size_t i = size_t(y) * size_t(expected.width) + size_t(x);
        return expected.grey[i] >= 0 ? expected.grey[i] : under.grey[i];
    };
    const auto near = [&](const uint8_t* p, int value) {
        return std::abs(p[0] - value) <= 8 && std::abs(p[1] - value) <= 8 && std::abs(p[2] - value) <= 8;
    };
    int wrong = 0, textPixels = 0;
    std::string first;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const uint8_t* p = &picture.rgba[(size_t(y) * size_t(picture.width) + size_t(x)) * 4];
            textPixels += wanted(x, y) != under.grey[size_t(y) * size_t(under.width) + size_t(x)] && near(p, wanted(x, y)) ? 1 : 0;
            bool matched = false;
            for (int dy = -1; dy <= 1 && !matched; ++dy)
                for (int dx = -1; dx <= 1 && !matched; ++dx)
                    matched =
                        x + dx >= 0 && y + dy >= 0 && x + dx < picture.width && y + dy < picture.height && near(p, wanted(x + dx, y + dy));
            if (!matched && wrong++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(p[0]) + " " + std::to_string(p[1]) +
                        " " + std::to_string(p[2]) + ", computed " + std::to_string(wanted(x, y));
        }
    EXPECT_EQ(wrong, 0) << "first " << first << " " << saved();
    // The letters themselves are there where computed: each glyph has
    // 8 x 11 - 4 x 7 lit pixels; a few may sit a pixel off.
    const int letters = int(std::strlen(kBoxText) + std::strlen(kButtonText) + std::strlen(kLabelText));
    EXPECT_GE(textPixels, letters * (8 * 11 - 4 * 7) * 9 / 10) << saved();
    EXPECT_LE(textPixels, letters * (8 * 11 - 4 * 7)) << saved();
}
