// The font engine and the dynamic texture: glyphs of Debian's DejaVu Sans
// rendered through FreeType, the load flags, the packing rules of the
// texture pages, growth, the maximum size and the remembered missing glyphs.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "Runtime/Text/Tests/FontTestSupport.h"
#include "Runtime/Text/TextHooks.h"

namespace
{
std::vector<char> DejaVu()
{
    std::vector<char> data = ReadDebianFontFile("DejaVuSans.ttf");
    EXPECT_FALSE(data.empty()) << "fonts-dejavu-core is needed";
    return data;
}
} // namespace

TEST_F(FontTest, LoadFlagsFollowTheRenderingMode)
{
    EXPECT_EQ(GetFreeTypeLoadFlags(0), FT_LOAD_NO_HINTING);
    EXPECT_EQ(GetFreeTypeLoadFlags(1), FT_LOAD_DEFAULT);
    EXPECT_EQ(GetFreeTypeLoadFlags(2), FT_LOAD_TARGET_MONO);
    LogCapture log;
    EXPECT_EQ(GetFreeTypeLoadFlags(9), FT_LOAD_NO_HINTING);
    EXPECT_EQ(CountMessages(log, "Unknown font rendering mode."), 1);
}

// Each glyph's texture rectangle holds FreeType's own bitmap, byte for byte.
TEST_F(FontTest, GlyphsMatchFreeTypesBitmaps)
{
    const std::vector<char> data = DejaVu();
    Font* font = MakeDynamicFont(32, data, {});
    const std::u16string text = u"Hello";
    ASSERT_TRUE(font->RequestCharactersInTexture(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0, 1, 0));
    ASSERT_EQ(font->GetCharacterRects().size(), 4u); // "l" twice

    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.data()), FT_Long(data.size()), 0, &face), 0);
    FT_Set_Char_Size(face, 0, 32 * 64, 72, 72);
    for (char16_t c : std::u16string(u"Helo"))
    {
        SCOPED_TRACE(char(c));
        ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING), 0);
        ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        Rectf vert, uv;
        bool flipped = false;
        ASSERT_TRUE(font->GetCharacterRects(c, 0, 0, vert, uv, flipped));
        EXPECT_EQ(vert.width, float(bitmap.width));
        EXPECT_EQ(vert.height, -float(bitmap.rows));
        EXPECT_EQ(font->GetCharacterAdvance(c, 0, 0), float(std::floor(double(face->glyph->metrics.horiAdvance) / 64.0 + 0.5)));
        const int x = int(uv.x * 256.0f + 0.5f);
        const int yBottom = int(uv.y * 256.0f + 0.5f);
        const int w = flipped ? int(bitmap.rows) : int(bitmap.width);
        const int h = flipped ? int(bitmap.width) : int(bitmap.rows);
        const int y = yBottom - h;
        const FontTestDevice::Image& image = m_Device.images[static_cast<Texture*>(font->GetTextureReference())->GetTextureID()];
        ASSERT_EQ(image.width, 256);
        auto texel = [&](int i, int j) { return image.texels[size_t(y + j) * image.width + x + i]; };
        int wrong = 0;
        for (int j = 0; j < int(bitmap.rows); ++j)
            for (int i = 0; i < int(bitmap.width); ++i)
            {
                const uint8_t expected = bitmap.buffer[j * bitmap.pitch + i];
                const int k = flipped ? (int(bitmap.width) - i) * h - j - 1 : j * w + i;
                const uint8_t actual = texel(k % w, k / w);
                wrong += expected != actual;
            }
        EXPECT_EQ(wrong, 0);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// Runs of one size set the face's size once: seeded runs of characters and
// sizes give the bitmaps of a face sized afresh for every glyph, also after
// another font that falls back on this one has sized the same face for its
// metrics in between.
TEST_F(FontTest, RunsOfOneSizeRasteriseAsSizingEachGlyph)
{
    const std::vector<char> data = DejaVu();
    Font* font = MakeDynamicFont(16, data, {});
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.data()), FT_Long(data.size()), 0, &face), 0);
    std::mt19937 random(20261230);
    const int sizes[] = {7, 12, 16, 31, 48};
    int wrong = 0, compared = 0, size = 0;
    for (int run = 0; run < 40; ++run)
    {
        if (run != 20)
            size = sizes[random() % std::size(sizes)];
        else
        {
            // Its metrics size the face it finds in this font's cache to 40 px,
            // between two runs of one size.
            Font* other = MakeFont();
            other->Reset();
            other->SetConvertCase(kDynamicFont);
            other->SetFontSize(40);
            other->SetFontNamesDirect({"DejaVu Sans"});
            other->SetFallbackFonts(Font::FallbackFonts{PPtr<Font>(font->GetInstanceID())});
            other->AwakeFromLoad(kDefaultAwakeFromLoad);
        }
        for (int k = int(random() % 6); k >= 0; --k)
        {
            const unsigned c = 0x21 + unsigned(random() % 0x17E);
            SCOPED_TRACE(testing::Message() << "run " << run << " U+" << std::hex << c << " at " << std::dec << size);
            const RasterizedGlyph glyph = font->RasterizeGlyph(c, size, 0);
            ASSERT_EQ(FT_Set_Char_Size(face, 0, size * 64, 72, 72), 0);
            const FT_UInt index = FT_Get_Char_Index(face, c);
            if (index == 0)
            {
                EXPECT_EQ(glyph.pixels, nullptr);
                continue;
            }
            ASSERT_EQ(FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING), 0);
            ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            ASSERT_EQ(glyph.width, bitmap.width);
            ASSERT_EQ(glyph.rows, bitmap.rows);
            EXPECT_EQ(glyph.advance, float(std::floor(double(face->glyph->metrics.horiAdvance) / 64.0 + 0.5)));
            for (unsigned j = 0; j < bitmap.rows; ++j)
                wrong += std::memcmp(glyph.pixels + size_t(j) * glyph.pitch, bitmap.buffer + size_t(j) * size_t(bitmap.pitch),
                                     bitmap.width) != 0;
            ++compared;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(compared, 100);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST_F(FontTest, PlacementFollowsTheCornerRules)
{
    Font* font = MakeDynamicFont(16, DejaVu(), {});
    EXPECT_EQ(font->GetPageSide(), 128u); // max(1, 8 x 16) on a 256 texture
    EXPECT_EQ(font->GetTexWidth() / font->GetPageSide() * (font->GetTexHeight() / font->GetPageSide()), 4u);
    const uint16_t text[] = {'o', 'o' + 0, 1, 'x'};
    ASSERT_TRUE(font->RequestCharactersInTexture(text, 4, 0, 1, 0));
    // Control characters are never rendered; "o" once.
    ASSERT_EQ(font->GetPlacedRects().size(), 2u);
    EXPECT_EQ(font->GetPlacedRects()[0].x, 0);
    EXPECT_EQ(font->GetPlacedRects()[0].y, 0);
    // The second corner in order is below the first rectangle when it is no wider than tall.
    const RectInt first = font->GetPlacedRects()[0];
    const RectInt second = font->GetPlacedRects()[1];
    // (0, H) and (W, 0) by x + y, then x: a square's next glyph goes below it.
    if (first.width >= first.height)
    {
        EXPECT_EQ(second.x, 0);
        EXPECT_EQ(second.y, first.height);
    }
    else
    {
        EXPECT_EQ(second.x, first.width);
        EXPECT_EQ(second.y, 0);
    }
    EXPECT_FALSE(font->IsRectFree(0, 0, 1, 1));
    EXPECT_FALSE(font->IsRectFree(-1, 0, 1, 1));
    EXPECT_FALSE(font->IsRectFree(127, 0, 2, 1));
}

TEST_F(FontTest, PaddingAndSpacingWidenTheRectangle)
{
    Font* font = MakeDynamicFont(16, DejaVu(), {});
    font->SetCharacterPadding(2);
    font->SetCharacterSpacing(1);
    const RasterizedGlyph plain = font->RasterizeGlyph('H', 0, 0);
    const Rectf plainVert = plain.vert;
    const unsigned w = plain.width, h = plain.rows;
    ASSERT_GT(w * h, 0u);
    const uint16_t text[] = {'H'};
    ASSERT_TRUE(font->RequestCharactersInTexture(text, 1, 0, 1, 0));
    const RectInt placed = font->GetPlacedRects()[0];
    const bool flipped = h < w;
    EXPECT_EQ(placed.width, int(flipped ? h : w) + 5);
    EXPECT_EQ(placed.height, int(flipped ? w : h) + 5);
    Rectf vert, uv;
    bool wasFlipped = false;
    ASSERT_TRUE(font->GetCharacterRects('H', 0, 0, vert, uv, wasFlipped));
    EXPECT_EQ(vert.x, plainVert.x - 2);
    EXPECT_EQ(vert.y, plainVert.y + 2);
    EXPECT_EQ(vert.width, plainVert.width + 4);
    EXPECT_EQ(vert.height, plainVert.height - 4);
}

TEST_F(FontTest, WideGlyphsAreStoredTurned)
{
    Font* font = MakeDynamicFont(32, DejaVu(), {});
    const uint16_t text[] = {0x2014}; // an em dash, far wider than tall
    ASSERT_TRUE(font->RequestCharactersInTexture(text, 1, 0, 1, 0));
    Rectf vert, uv;
    bool flipped = false;
    ASSERT_TRUE(font->GetCharacterRects(0x2014, 0, 0, vert, uv, flipped));
    EXPECT_TRUE(flipped);
    const RectInt placed = font->GetPlacedRects()[0];
    EXPECT_LT(placed.width, placed.height);
}

// A character no face provides takes one empty square until the next reset,
// however often it is asked for.
TEST_F(FontTest, MissingCharactersTakeOneSquare)
{
    Font* font = MakeDynamicFont(16, {}, {"No Such Family"});
    const uint16_t text[] = {'A'};
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE(font->RequestCharactersInTexture(text, 1, 0, 1, 0));
    EXPECT_EQ(font->GetCharacterRects().size(), 1u);
    EXPECT_EQ(font->GetPlacedRects().size(), 1u);
    EXPECT_FALSE(font->HasCharacterInTexture('A', 0, 0));
    EXPECT_EQ(font->GetCharacterAdvance('A', 0, 0), 0.0f);
}

TEST_F(FontTest, GrowthAndTheMaximumSize)
{
    Font* font = MakeDynamicFont(16, {}, {"No Such Family"});
    font->GrowTexture(16);
    EXPECT_EQ(font->GetTexWidth(), 256u);
    EXPECT_EQ(font->GetTexHeight(), 512u);
    font->GrowTexture(16);
    EXPECT_EQ(font->GetTexWidth(), 512u);
    for (int i = 0; i < 7; ++i)
        font->GrowTexture(16);
    EXPECT_EQ(font->GetTexWidth(), 4096u);
    EXPECT_EQ(font->GetTexHeight(), 8192u);
    LogCapture log;
    EXPECT_FALSE(font->ResetDynamicTexture());
    EXPECT_EQ(CountMessages(log, "Failed to update dynamic font (TestFont) texture; all the needed characters do not fit onto a single "
                                 "texture (max size 4096). Try using less text or a smaller font size."),
              1);
    EXPECT_EQ(font->GetTexWidth(), 4096u);
    EXPECT_EQ(font->GetTexHeight(), 4096u);
}

TEST_F(FontTest, AFullTextureIsResetAndRefilled)
{
    Font* font = MakeDynamicFont(64, DejaVu(), {});
    std::vector<uint16_t> text;
    for (uint16_t c = 0x100; c < 0x100 + 200; ++c)
        text.push_back(c);
    const unsigned before = font->GetTexWidth() * font->GetTexHeight();
    ASSERT_TRUE(font->RequestCharactersInTexture(text.data(), int(text.size()), 0, 1, 0));
    EXPECT_GT(font->GetTexWidth() * font->GetTexHeight(), before);
    for (uint16_t c : text)
        EXPECT_TRUE(font->HasCharacterInTexture(c, 0, 0)) << c;
}

TEST_F(FontTest, SystemFontsAreFoundByFamilyAndStyle)
{
    const std::string fonts = m_Windows + "/Fonts";
    std::filesystem::create_directories(fonts + "/sub");
    std::filesystem::copy_file(DebianDejaVuFolder() + "/DejaVuSans-Bold.ttf", fonts + "/sub/B.TTF");
    std::filesystem::copy_file(DebianDejaVuFolder() + "/DejaVuSans.ttf", fonts + "/A.ttf");
    std::filesystem::copy_file(DebianDejaVuFolder() + "/DejaVuSans.ttf", fonts + "/C.fon");
    {
        std::vector<char> bytes = DejaVu();
        std::ofstream(fonts + "/Broken.ttf", std::ios::binary).write(bytes.data(), 100);
    }
    std::vector<VelkaStr> files;
    ListSystemFontFiles(files);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_NE(std::string(files[0].c_str()).find("A.ttf"), std::string::npos);
    ForgetOSFontsForTests();
    LogCapture log;
    EXPECT_FALSE(FindOSFont(FontKey{"DejaVu Sans", 1}).path.empty());
    EXPECT_NE(std::string(FindOSFont(FontKey{"DejaVu Sans", 0}).path.c_str()).find("A.ttf"), std::string::npos);
    EXPECT_EQ(CountMessages(log, "Broken.ttf"), 1);

    // "DejaVu Sans Bold" is no family: the name is cleaned to the bold face.
    Font* font = MakeDynamicFont(16, {}, {"DejaVu Sans Bold"});
    const RasterizedGlyph bold = font->RasterizeGlyph('H', 0, 0);
    EXPECT_GT(bold.width, 0u);
    ForgetOSFontsForTests();
}

// A family's lighter weight has no style bits either; the face named as the
// regular weight stands for the family wherever it is listed.
TEST_F(FontTest, TheRegularWeightStandsForTheFamilyOverALighterOne)
{
    const std::string fonts = m_Windows + "/Fonts";
    std::filesystem::create_directories(fonts);
    // Listed first, and "ExtraLight" is no style the search knows.
    std::filesystem::copy_file(DebianDejaVuFolder() + "/DejaVuSans-ExtraLight.ttf", fonts + "/A.ttf");
    // DejaVu names its regular weight "Book".
    std::filesystem::copy_file(DebianDejaVuFolder() + "/DejaVuSans.ttf", fonts + "/B.ttf");
    ForgetOSFontsForTests();
    EXPECT_NE(std::string(FindOSFont(FontKey{"DejaVu Sans", 0}).path.c_str()).find("B.ttf"), std::string::npos)
        << FindOSFont(FontKey{"DejaVu Sans", 0}).path.c_str();
    ForgetOSFontsForTests();
}

TEST_F(FontTest, GeneratedOutlinesRasteriseToTheirCoverage)
{
    OutlineFont outline;
    outline.family = "Squares";
    outline.glyphs = {OutlineSquareGlyph('A', 0, 0, 512, 512, 600), OutlineSquareGlyph('B', 0, 0, 544, 640, 600)};
    const std::vector<char> bytes = WriteOutlineFont(outline);
    for (int size : {8, 16, 64})
    {
        SCOPED_TRACE(size);
        Font* font = MakeDynamicFont(size, bytes, {});
        ASSERT_EQ(font->GetFontNames()[0], "Squares");
        const uint16_t text[] = {'A', 'B'};
        ASSERT_TRUE(font->RequestCharactersInTexture(text, 2, 0, 1, 0));
        const FontTestDevice::Image& image = m_Device.images[static_cast<Texture*>(font->GetTextureReference())->GetTextureID()];
        for (uint16_t c : text)
        {
            Rectf vert, uv;
            bool flipped = false;
            ASSERT_TRUE(font->GetCharacterRects(c, 0, 0, vert, uv, flipped));
            ASSERT_FALSE(flipped);
            const int w = int(vert.width), h = int(-vert.height);
            // Half a square of the em is size / 2 pixels; 'B' reaches 1/32 of the em further.
            const double right = c == 'A' ? size / 2.0 : size * 544.0 / 1024.0;
            const int top = c == 'A' ? size / 2 : size * 640 / 1024;
            EXPECT_EQ(h, top);
            EXPECT_EQ(w, int(std::ceil(right)));
            EXPECT_EQ(vert.y, float(top) - float(size)); // top bearing minus the ascent (one em)
            const int x = int(uv.x * image.width + 0.5f);
            const int y = int(uv.y * image.height + 0.5f) - h;
            int wrong = 0;
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                {
                    const double covered = std::min(1.0, right - i);
                    const int expected = int(covered * 255.0 + 0.5);
                    const int actual = image.texels[size_t(y + j) * image.width + x + i];
                    wrong += std::abs(actual - expected) > 1;
                }
            EXPECT_EQ(wrong, 0) << char(c);
        }
        DestroySingleObject(font);
    }
}

TEST_F(FontTest, SyntheticBoldAndItalic)
{
    OutlineFont outline;
    outline.family = "Squares";
    outline.glyphs = {OutlineSquareGlyph('A', 0, 0, 512, 512, 600)};
    Font* font = MakeDynamicFont(16, WriteOutlineFont(outline), {});
    // 8 x 8 pixels; bold stretches it to 10 wide.
    const RasterizedGlyph regular = font->RasterizeGlyph('A', 0, 0);
    EXPECT_EQ(regular.width, 8u);
    EXPECT_EQ(regular.rows, 8u);
    const RasterizedGlyph bold = font->RasterizeGlyph('A', 0, kStyleBold);
    ASSERT_EQ(bold.width, 10u);
    ASSERT_EQ(bold.rows, 8u);
    for (unsigned j = 0; j < bold.rows; ++j)
        for (unsigned i = 0; i < bold.width; ++i)
            EXPECT_EQ(bold.pixels[j * bold.pitch + i], 255) << i << "," << j;
    // The shear moves each row right by a quarter of its height.
    const RasterizedGlyph italic = font->RasterizeGlyph('A', 0, kStyleItalic);
    ASSERT_EQ(italic.rows, 8u);
    ASSERT_EQ(italic.width, 10u);
    for (unsigned j = 0; j < italic.rows; ++j)
        for (unsigned i = 0; i < italic.width; ++i)
        {
            // Coverage of pixel (i, j) under the parallelogram, by sampling.
            const double top = 8.0 - j;
            int inside = 0;
            constexpr int kSamples = 64;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                {
                    const double px = i + (sx + 0.5) / kSamples + italic.vert.x, py = top - (sy + 0.5) / kSamples;
                    const double left = 0.25 * py;
                    inside += px >= left && px < left + 8.0;
                }
            const int expected = int(255.0 * inside / (kSamples * kSamples) + 0.5);
            EXPECT_NEAR(italic.pixels[j * italic.pitch + i], expected, 3) << i << "," << j;
        }
    // A font whose face is bold is not stretched again.
    outline.bold = true;
    outline.styleName = "Bold";
    Font* boldFont = MakeDynamicFont(16, WriteOutlineFont(outline), {});
    EXPECT_EQ(boldFont->RasterizeGlyph('A', 0, kStyleBold).width, 8u);
    // Sizes cap at 500 and only the two style bits count.
    const RasterizedGlyph big = font->RasterizeGlyph('A', 100000, 0xFF);
    EXPECT_LE(big.rows, 500u);
}

TEST_F(FontTest, CharacterHeightIsTheSizeIn26Dot6At72Dpi)
{
    OutlineFont outline;
    outline.family = "Squares";
    outline.glyphs = {OutlineSquareGlyph('A', 0, 0, 1024, 1024, 1024)};
    Font* font = MakeDynamicFont(12, WriteOutlineFont(outline), {});
    const RasterizedGlyph glyph = font->RasterizeGlyph('A', 0, 0);
    EXPECT_EQ(glyph.rows, 12u);
    EXPECT_EQ(glyph.advance, 12.0f);
    FT_Face face = nullptr;
    ASSERT_NE(font->GetFaceCache(), nullptr);
    ASSERT_TRUE(font->GetFaceCache()->Lookup(FontKey{"Squares", 0}, face));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->size->metrics.y_ppem, 12);
    EXPECT_EQ(face->size->metrics.y_scale, FT_MulDiv(768, 0x10000, 1024));
}

// Text that needs more than the largest texture fails with the font's name
// and the maximum; the device's own limit counts when it is lower.
TEST_F(FontTest, TooManyCharactersFailAtTheMaximum)
{
    for (int deviceMaximum : {8192, 1024})
    {
        SCOPED_TRACE(deviceMaximum);
        gGraphicsCaps.maxTextureSize = deviceMaximum;
        Font* font = MakeDynamicFont(16, {}, {"No Such Family"});
        font->SetCharacterPadding(20); // each missing glyph takes a 41 x 41 square
        std::vector<uint16_t> text;
        for (unsigned c = 0x100; c < 0x100 + 20000; ++c)
            text.push_back(uint16_t(c));
        LogCapture log;
        EXPECT_FALSE(font->RequestCharactersInTexture(text.data(), int(text.size()), 0, 1, 0));
        const unsigned maximum = unsigned(std::min(4096, deviceMaximum));
        EXPECT_EQ(CountMessages(log, "Failed to update dynamic font (TestFont) texture; all the needed characters do not fit onto a single "
                                     "texture (max size " +
                                         std::to_string(maximum) + ")."),
                  1);
        EXPECT_EQ(font->GetTexWidth(), maximum);
        EXPECT_EQ(font->GetTexHeight(), maximum);
        // Fewer characters fit again.
        EXPECT_TRUE(font->RequestCharactersInTexture(text.data(), 100, 0, 1, 0));
        DestroySingleObject(font);
    }
}

namespace
{
// The packing rules stepped one texel at a time, as a reference.
struct ReferencePacker
{
    int side = 0;
    std::vector<RectInt> placed;
    std::vector<std::pair<int, int>> corners{{0, 0}}; // kept in (x + y, x) order
    size_t cursor = 0;
    int page = 0;

    bool Free(int x, int y, int w, int h) const
    {
        if (x < 0 || y < 0 || x + w > side || y + h > side)
            return false;
        for (const RectInt& r : placed)
            if (r.x + r.width > x && r.y + r.height > y && r.x < x + w && r.y < y + h)
                return false;
        return true;
    }
    void Insert(int x, int y)
    {
        auto before = [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
            return a.first + a.second != b.first + b.second ? a.first + a.second < b.first + b.second : a.first < b.first;
        };
        const std::pair<int, int> p{x, y};
        auto at = std::lower_bound(corners.begin(), corners.end(), p, before);
        if (at != corners.end() && *at == p)
            return;
        if (size_t(at - corners.begin()) <= cursor)
            ++cursor;
        corners.insert(at, p);
    }
    bool Place(int w, int h, int pages)
    {
        for (;;)
        {
            for (size_t i = cursor; i < corners.size(); ++i)
            {
                int x = corners[i].first, y = corners[i].second;
                if (!Free(x, y, w, h))
                    continue;
                while (x - 1 > 0 && Free(x - 1, y, w, h))
                    --x;
                while (y - 1 > 0 && Free(x, y - 1, w, h))
                    --y;
                placed.push_back(RectInt(x, y, w, h));
                corners.erase(corners.begin() + std::ptrdiff_t(i));
                cursor = i;
                Insert(x + w, y);
                Insert(x, y + h);
                return true;
            }
            if (cursor == 0)
            {
                if (page + 1 >= pages)
                    return false;
                ++page;
                placed.clear();
                corners = {{0, 0}};
                continue;
            }
            cursor = 0;
        }
    }
};
} // namespace

TEST_F(FontTest, PackingMatchesTheRulesSteppedByTexel)
{
    OutlineFont outline;
    outline.family = "Boxes";
    uint32_t seed = 7;
    for (uint16_t c = 0x100; c < 0x100 + 300; ++c)
    {
        seed = seed * 1664525u + 1013904223u;
        const int w = 64 + int(seed >> 24) * 4, h = 64 + int((seed >> 16) & 0xFF) * 4;
        outline.glyphs.push_back(OutlineSquareGlyph(c, 0, 0, w, h, uint16_t(w + 64)));
    }
    Font* font = MakeDynamicFont(16, WriteOutlineFont(outline), {});
    font->SetCharacterPadding(1);
    ReferencePacker reference;
    reference.side = int(font->GetPageSide());
    const int pages = int((font->GetTexHeight() / font->GetPageSide()) * (font->GetTexWidth() / font->GetPageSide()));
    for (const OutlineGlyph& glyph : outline.glyphs)
    {
        const RasterizedGlyph bitmap = font->RasterizeGlyph(glyph.character, 0, 0);
        const int w = int(std::min(bitmap.width, bitmap.rows)), h = int(std::max(bitmap.width, bitmap.rows));
        const bool fits = reference.Place(w + 3, h + 3, pages);
        const uint16_t c = glyph.character;
        ASSERT_EQ(font->RequestCharactersInTexture(&c, 1, 0, 1, 0) && font->GetTexWidth() == 256 && font->GetTexHeight() == 256, fits) << c;
        if (!fits)
            break;
        ASSERT_EQ(font->GetPageIndex(), unsigned(reference.page)) << c;
        ASSERT_EQ(font->GetPlacedRects().size(), reference.placed.size()) << c;
        for (size_t i = 0; i < reference.placed.size(); ++i)
            ASSERT_EQ(font->GetPlacedRects()[i], reference.placed[i]) << c << " rect " << i;
    }
    EXPECT_GT(reference.page, 0); // the glyphs went over more than one page
}

namespace
{
std::vector<std::string>* s_TextEvents = nullptr;

// What a run of requests leaves after each request, as text, and the texels.
struct FontSnapshot
{
    std::string state;
    std::vector<uint8_t> texels;
};

// The fast and the plain path's snapshots, events and messages, request by request.
void ExpectSameRuns(const std::vector<FontSnapshot> (&runs)[2], const std::vector<std::string> (&events)[2],
                    const std::vector<std::string> (&messages)[2])
{
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[0][i].state, runs[1][i].state);
        EXPECT_TRUE(runs[0][i].texels == runs[1][i].texels);
    }
    EXPECT_EQ(events[0], events[1]);
    EXPECT_EQ(messages[0], messages[1]);
}

std::string DescribeFont(const Font& font, bool requested)
{
    char line[256];
    std::snprintf(line, sizeof(line), "answer %d texture %ux%u page %u side %u\n", int(requested), font.GetTexWidth(), font.GetTexHeight(),
                  font.GetPageIndex(), font.GetPageSide());
    std::string out = line;
    for (const RectInt& r : font.GetPlacedRects())
    {
        std::snprintf(line, sizeof(line), "rect %d %d %d %d\n", r.x, r.y, r.width, r.height);
        out += line;
    }
    for (const CharacterInfo& info : font.GetCharacterRects())
    {
        std::snprintf(line, sizeof(line), "glyph %u size %d style %d uv %a %a %a %a vert %a %a %a %a advance %a flipped %d\n", info.index,
                      info.size, info.style, info.uv.x, info.uv.y, info.uv.width, info.uv.height, info.vert.x, info.vert.y, info.vert.width,
                      info.vert.height, info.width, int(info.flipped));
        out += line;
    }
    // The lookups text layout reads.
    for (int i = 0; i < 256; ++i)
    {
        const CharacterInfo& info = font.GetAsciiSlot(i);
        std::snprintf(line, sizeof(line), "ascii %d %u uv %a %a %a %a\n", i, info.index, info.uv.x, info.uv.y, info.uv.width,
                      info.uv.height);
        out += line;
    }
    for (const CharacterInfo& info : font.GetOverflowLookup())
    {
        std::snprintf(line, sizeof(line), "overflow %u size %d style %d uv %a %a %a %a\n", info.index, info.size, info.style, info.uv.x,
                      info.uv.y, info.uv.width, info.uv.height);
        out += line;
    }
    return out;
}
} // namespace

// Requests that reset and grow the texture, with runs of other sizes and
// styles, empty glyphs on pages without spacing and a device maximum that is
// reached: rendering each glyph once, emptying the texture once for the pass
// that fits and packing on the page's bitmap leave what rendering afresh,
// emptying at each reset, uploading every pass and scanning the placed
// rectangles leave, texel for texel, with the same events and messages.
TEST_F(FontTest, KeptGlyphsBuildTheTextureOfRenderingAfresh)
{
    const std::vector<char> data = DejaVu();
    std::vector<uint16_t> alphabet;
    for (uint16_t c = 0x20; c < 0x7F; ++c)
        alphabet.push_back(c);
    for (uint16_t c = 0x100; c < 0x250; ++c)
        alphabet.push_back(c);
    alphabet.push_back(0x2014);
    alphabet.push_back(0xE000); // no face has it

    const TextHooks saved = GetTextHooks();
    TextHooks hooks = saved;
    hooks.flushTextMeshCache = [] { s_TextEvents->push_back("flush"); };
    hooks.rebuildAllTextMeshes = [] { s_TextEvents->push_back("text meshes"); };
    hooks.invokeTextureRebuilt = [](Font& font) { s_TextEvents->push_back(std::string("rebuilt ") + font.GetName()); };
    SetTextHooks(hooks);

    struct Row
    {
        uint32_t seed;
        int size, padding, spacing, deviceMaximum;
    } const rows[] = {
        {1, 12, 0, 1, 8192}, {2, 24, 0, 1, 8192}, {3, 48, 2, 0, 8192}, {4, 16, 0, 0, 8192}, {5, 40, 1, 1, 512},
    };
    bool grew = false, refused = false;
    unsigned largest = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.seed);
        gGraphicsCaps.maxTextureSize = row.deviceMaximum;
        std::vector<FontSnapshot> runs[2];
        std::vector<std::string> events[2], messages[2];
        for (int plain = 0; plain < 2; ++plain)
        {
            s_TextEvents = &events[plain];
            LogCapture log;
            Font* font = MakeDynamicFont(row.size, data, {});
            font->SetCharacterPadding(row.padding);
            font->SetCharacterSpacing(row.spacing);
            font->SetPlainGlyphPathForTests(plain != 0);
            uint32_t seed = row.seed;
            auto next = [&seed](uint32_t range) {
                seed = seed * 1664525u + 1013904223u;
                return (seed >> 8) % range;
            };
            for (int request = 0; request < 12; ++request)
            {
                std::vector<uint16_t> text(1 + next(300));
                for (uint16_t& c : text)
                    c = alphabet[next(uint32_t(alphabet.size()))];
                std::vector<FontTextRun> textRuns;
                for (int at = int(next(20)); at < int(text.size()); at += 1 + int(next(60)))
                {
                    static const int kFlags[] = {0x1, 0x2, 0x8, 0x8 | 0x1, 0x8000};
                    FontTextRun run;
                    run.start = at;
                    run.length = int(next(3));
                    run.flags = kFlags[next(5)];
                    run.size = row.size / 2 + int(next(uint32_t(row.size) * 2));
                    textRuns.push_back(run);
                }
                const int style = int(next(4)) == 0 ? kStyleItalic : 0;
                const bool answer =
                    font->RequestCharactersInTexture(text.data(), int(text.size()), 0, 1, style, textRuns.data(), int(textRuns.size()));
                if (request == 6)
                {
                    // A reset between requests, then the next request rebuilds.
                    font->ResetDynamicTexture();
                }
                const FontTestDevice::Image& image = m_Device.images[static_cast<Texture*>(font->GetTextureReference())->GetTextureID()];
                runs[plain].push_back({DescribeFont(*font, answer), image.texels});
                grew = grew || font->GetTexWidth() * font->GetTexHeight() > 4 * 256 * 256;
                largest = std::max(largest, font->GetTexWidth() * font->GetTexHeight());
                refused = refused || !answer;
            }
            messages[plain] = log.Messages();
            DestroySingleObject(font);
        }
        ExpectSameRuns(runs, events, messages);
    }
    SetTextHooks(saved);
    s_TextEvents = nullptr;
    // The rows reach what they are for.
    EXPECT_TRUE(grew);
    EXPECT_TRUE(refused);
    EXPECT_GT(largest, 1u << 20); // too large to be filled in memory and sent whole
}

// Many distinct glyphs at one size into a fresh font, then more into the
// filled one: a texture that grows with pages of the same side takes the
// glyphs already placed where they are and goes on, where the plain path
// starts each pass over; both leave the same records, lookups, texels,
// events and messages, also when the page side changes or the device
// maximum is reached.
TEST_F(FontTest, GrowingInPlaceLeavesWhatStartingOverLeaves)
{
    const std::vector<char> data = DejaVu();
    const TextHooks saved = GetTextHooks();
    TextHooks hooks = saved;
    hooks.flushTextMeshCache = [] { s_TextEvents->push_back("flush"); };
    hooks.rebuildAllTextMeshes = [] { s_TextEvents->push_back("text meshes"); };
    hooks.invokeTextureRebuilt = [](Font& font) { s_TextEvents->push_back(std::string("rebuilt ") + font.GetName()); };
    SetTextHooks(hooks);
    struct Row
    {
        int size, padding, spacing, deviceMaximum;
        uint16_t first;
        int count;
    } const rows[] = {
        {12, 0, 1, 8192, 0x21, 900},
        {24, 0, 1, 8192, 0x21, 700},
        {48, 2, 0, 8192, 0x100, 300},
        {20, 1, 1, 512, 0x21, 900},
    };
    bool refused = false;
    unsigned largest = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.size);
        gGraphicsCaps.maxTextureSize = row.deviceMaximum;
        std::vector<FontSnapshot> runs[2];
        std::vector<std::string> events[2], messages[2];
        for (int plain = 0; plain < 2; ++plain)
        {
            s_TextEvents = &events[plain];
            LogCapture log;
            Font* font = MakeDynamicFont(row.size, data, {});
            font->SetCharacterPadding(row.padding);
            font->SetCharacterSpacing(row.spacing);
            font->SetPlainGlyphPathForTests(plain != 0);
            // The second request repeats a third of the first and adds new glyphs.
            const int starts[] = {row.first, row.first + row.count * 2 / 3};
            for (int start : starts)
            {
                std::vector<uint16_t> text;
                for (int i = 0; i < row.count; ++i)
                    text.push_back(uint16_t(start + i));
                const bool answer = font->RequestCharactersInTexture(text.data(), int(text.size()), 0, 1, 0);
                const FontTestDevice::Image& image = m_Device.images[static_cast<Texture*>(font->GetTextureReference())->GetTextureID()];
                runs[plain].push_back({DescribeFont(*font, answer), image.texels});
                largest = std::max(largest, font->GetTexWidth() * font->GetTexHeight());
                refused = refused || !answer;
            }
            messages[plain] = log.Messages();
            DestroySingleObject(font);
        }
        ExpectSameRuns(runs, events, messages);
    }
    SetTextHooks(saved);
    s_TextEvents = nullptr;
    EXPECT_TRUE(refused);
    EXPECT_GE(largest, 4u * 256 * 256); // grown more than once in a request
}

// The layout's one lookup of a character answers what the two queries do,
// for a dynamic font's sizes and styles and a static font's overrides,
// which are said once per query.
TEST_F(FontTest, RectsAndAdvanceFromOneLookupMatchTheTwoQueries)
{
    Font* dynamicFont = MakeDynamicFont(16, DejaVu(), {});
    Font* staticFont = MakeFont();
    staticFont->Reset();
    staticFont->SetFontSize(10);
    staticFont->SetKerning(1.5f);
    staticFont->SetCharacterRects(ABCGlyphs(Rectf(1.0f, 2.0f, 4.0f, 6.0f), 6.0f, true));
    const int sizes[] = {0, 10, 16, 24, 600};
    uint32_t seed = 5;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    std::vector<uint16_t> requested;
    for (int i = 0; i < 200; ++i)
        requested.push_back(uint16_t(0x20 + next(0x200)));
    for (int size : {0, 24})
        dynamicFont->RequestCharactersInTexture(requested.data(), int(requested.size()), size, 1, 0);
    for (Font* font : {dynamicFont, staticFont})
        for (int i = 0; i < 400; ++i)
        {
            const unsigned c = 0x20 + next(0x220);
            const int size = sizes[next(5)], style = int(next(4));
            SCOPED_TRACE(testing::Message() << c << " " << size << " " << style);
            Rectf vert, uv, vertOne, uvOne;
            bool flipped = true, flippedOne = false;
            float advanceOne = -1.0f;
            LogCapture two;
            font->GetCharacterRects(c, size, style, vert, uv, flipped);
            const float advance = font->GetCharacterAdvance(c, size, style);
            const std::vector<std::string> twoMessages = two.Messages();
            two.Clear();
            font->GetCharacterRectsAndAdvance(c, size, style, vertOne, uvOne, flippedOne, advanceOne);
            EXPECT_EQ(two.Messages(), twoMessages);
            EXPECT_TRUE(vert == vertOne);
            EXPECT_TRUE(uv == uvOne);
            EXPECT_EQ(flipped, flippedOne);
            EXPECT_EQ(advance, advanceOne);
        }
}
