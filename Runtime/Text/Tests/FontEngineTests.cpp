// The font engine: faces by family and style from the system font folder,
// the fallback families, the smoothing setting, damaged font data, glyphs
// against FreeType on its own memory, and the notifications of a texture
// reset.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/Utilities/RegistryAccess.h"
#include "Runtime/Text/Tests/FontTestSupport.h"
#include "Runtime/Text/TextHooks.h"

namespace
{
// A font of one family whose glyphs are squares of the given widths (font units, 1024 to the em).
std::vector<char> SquaresFont(const char* family, const char* styleName, std::vector<std::pair<uint16_t, int>> glyphs, bool bold = false)
{
    OutlineFont outline;
    outline.family = family;
    outline.styleName = styleName;
    outline.bold = bold;
    for (const auto& [c, width] : glyphs)
        outline.glyphs.push_back(OutlineSquareGlyph(c, 0, 0, width, 512, uint16_t(width + 64)));
    return WriteOutlineFont(outline);
}

void WriteFile(const std::string& path, const std::vector<char>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

int RenderedWidth(Font& font, unsigned c, int style = 0) { return int(font.RasterizeGlyph(c, 0, style).width); }

int s_Flushes = 0, s_Rebuilds = 0, s_Callbacks = 0;
Font* s_NestedFont = nullptr;
} // namespace

TEST_F(FontTest, FamiliesAndFallbacksFromTheSystemFolder)
{
    const std::string fonts = m_Windows + "/Fonts";
    WriteFile(fonts + "/arial.ttf", SquaresFont("Arial", "Regular", {{'A', 256}}));
    WriteFile(fonts + "/aum.ttf", SquaresFont("Arial Unicode MS", "Regular", {{'A', 512}, {'Z', 768}}));
    WriteFile(fonts + "/gulim.ttf", SquaresFont("Gulim", "Regular", {{'Q', 640}}));
    Font* font = MakeDynamicFont(16, {}, {"Missing"});
    // 'A' from Arial, the first fallback family; 'Z' only from the second; 'Q' further down.
    EXPECT_EQ(RenderedWidth(*font, 'A'), 4);
    EXPECT_EQ(RenderedWidth(*font, 'Z'), 12);
    EXPECT_EQ(RenderedWidth(*font, 'Q'), 10);
    EXPECT_EQ(RenderedWidth(*font, 'W'), 0);

    std::vector<VelkaStr> names;
    GetOSInstalledFontNames(names);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "Arial");
    EXPECT_EQ(names[1], "Arial Unicode MS");
}

TEST_F(FontTest, DuplicateFamiliesPreferTheCanonicalStyleName)
{
    const std::string fonts = m_Windows + "/Fonts";
    WriteFile(fonts + "/a.ttf", SquaresFont("Dup", "Book", {{'A', 256}}));
    WriteFile(fonts + "/b.ttf", SquaresFont("Dup", "Regular", {{'A', 512}}));
    WriteFile(fonts + "/c.ttf", SquaresFont("Dup", "Medium", {{'A', 768}}));
    WriteFile(fonts + "/d.ttf", SquaresFont("Other", "Bold", {{'A', 256}}, true));
    WriteFile(fonts + "/e.ttf", SquaresFont("Other", "Heavy", {{'A', 512}}, true));
    EXPECT_NE(std::string(FindOSFont(FontKey{"Dup", 0}).path.c_str()).find("/b.ttf"), std::string::npos);
    EXPECT_NE(std::string(FindOSFont(FontKey{"Other", kStyleBold}).path.c_str()).find("/d.ttf"), std::string::npos);
    EXPECT_TRUE(FindOSFont(FontKey{"Other", 0}).path.empty());
}

// A named pipe or a device named like a font would hold the scan's open for
// ever: each is skipped with a warning naming it, and the real font beside
// it is found and rasterised through its opened descriptor.
TEST_F(FontTest, SpecialFilesNamedLikeFontsAreSkipped)
{
    const std::string fonts = m_Windows + "/Fonts";
    WriteFile(fonts + "/real.ttf", SquaresFont("Real", "Regular", {{'A', 512}}));
    ASSERT_EQ(mkfifo((fonts + "/pipe.ttf").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (fonts + "/zero.otf").c_str()), 0);
    ForgetOSFontsForTests();
    LogCapture log;
    const OSFontLocation found = FindOSFont(FontKey{"Real", 0});
    EXPECT_NE(std::string(found.path.c_str()).find("/real.ttf"), std::string::npos);
    EXPECT_EQ(CountMessages(log, "Skipping the font file " + fonts + "/pipe.ttf: it is a named pipe, not a regular file."), 1);
    EXPECT_EQ(CountMessages(log, "Skipping the font file " + fonts + "/zero.otf: it is a character device, not a regular file."), 1);
    std::vector<VelkaStr> names;
    GetOSInstalledFontNames(names);
    EXPECT_EQ(names, std::vector<VelkaStr>{"Real"});
    Font* font = MakeDynamicFont(16, {}, {"Real"});
    EXPECT_EQ(RenderedWidth(*font, 'A'), 8);
    ForgetOSFontsForTests();
}

TEST_F(FontTest, StyledRequestsFallBackToTheRegularFace)
{
    WriteFile(m_Windows + "/Fonts/plain.ttf", SquaresFont("Plain", "Regular", {{'A', 512}}));
    Font* font = MakeDynamicFont(16, {}, {"Plain"});
    EXPECT_EQ(RenderedWidth(*font, 'A'), 8);
    EXPECT_EQ(RenderedWidth(*font, 'A', kStyleBold), 10);
    // Bold italic: stretched to 10, then sheared by a quarter of 8 rows.
    EXPECT_EQ(RenderedWidth(*font, 'A', kStyleBold | kStyleItalic), 12);
}

// Each character comes from the first face in the order that has it, also
// when the characters switch between faces and styles: a face found for
// one character answers no other character, style or family by itself.
TEST_F(FontTest, EachCharacterTakesTheFirstFaceThatHasIt)
{
    const std::string fonts = m_Windows + "/Fonts";
    WriteFile(fonts + "/first.ttf", SquaresFont("First", "Regular", {{'A', 512}, {'C', 256}}));
    WriteFile(fonts + "/firstbd.ttf", SquaresFont("First", "Bold", {{'A', 768}}, true));
    WriteFile(fonts + "/second.ttf", SquaresFont("Second", "Regular", {{'A', 128}, {'B', 1024}}));
    Font* font = MakeDynamicFont(16, {}, {"First", "Second"});
    struct Case
    {
        unsigned c;
        int style, width;
    } const cases[] = {
        {'A', 0, 8},                        // the first family
        {'B', 0, 16},                       // only the second has it
        {'A', 0, 8},                        // back to the first, not the second's 'A'
        {'A', kStyleBold, 12},              // the first family's own bold face
        {'C', kStyleBold, 5},               // not in the bold face: the regular one made bold
        {'B', kStyleBold, 20},              // the second family's regular made bold
        {'A', 0, 8},           {'W', 0, 0}, // no face has it
        {'C', 0, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenderedWidth(*font, c.c, c.style), c.width) << char(c.c) << " style " << c.style;

    // A face put in for a family stands for it from then on.
    const std::vector<char> second = SquaresFont("Second", "Regular", {{'A', 128}, {'B', 1024}});
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    {
        FontFaceCache cache;
        const Font::FontNames names = {"First"};
        FT_Face first = cache.FindFaceForCharacter(names, {}, 0, 'A');
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(cache.FindFaceForCharacter(names, {}, 0, 'A'), first);
        FT_Face replacement = nullptr;
        ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(second.data()), FT_Long(second.size()), 0, &replacement), 0);
        cache.Insert(FontKey{"First", 0}, replacement); // closes the face found before
        unsigned index = 0;
        EXPECT_EQ(cache.FindFaceForCharacter(names, {}, 0, 'A', &index), replacement);
        EXPECT_EQ(index, FT_Get_Char_Index(replacement, 'A'));
        EXPECT_EQ(cache.FindFaceForCharacter(names, {}, 0, 'B'), replacement);
    }
    FT_Done_FreeType(library);
}

TEST_F(FontTest, SmoothingSettingDecidesModeThree)
{
    OutlineFont outline;
    outline.family = "Slope";
    OutlineGlyph triangle;
    triangle.character = 'A';
    triangle.advance = 1024;
    triangle.contours.push_back({{0, 0}, {512, 1000}, {1000, 0}});
    outline.glyphs = {triangle};
    const std::vector<char> bytes = WriteOutlineFont(outline);
    struct Case
    {
        const char* setting;
        bool grey;
    } cases[] = {{nullptr, true}, {"0", false}, {"2", true}, {"1", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        if (c.setting != nullptr)
        {
            ASSERT_TRUE(RegistrySetString("Control Panel\\Desktop", "FontSmoothing", c.setting));
        }
        ResetFontSmoothingAnswerForTests();
        Font* font = MakeDynamicFont(32, bytes, {});
        font->SetFontRenderingMode(3);
        const RasterizedGlyph glyph = font->RasterizeGlyph('A', 0, 0);
        ASSERT_GT(glyph.width * glyph.rows, 0u);
        int partial = 0, full = 0;
        for (unsigned j = 0; j < glyph.rows; ++j)
            for (unsigned i = 0; i < glyph.width; ++i)
            {
                const uint8_t v = glyph.pixels[j * glyph.pitch + i];
                partial += v != 0 && v != 255;
                full += v == 255;
            }
        EXPECT_GT(full, 0);
        if (c.grey)
        {
            EXPECT_GT(partial, 0);
        }
        else
        {
            EXPECT_EQ(partial, 0);
        }
        DestroySingleObject(font);
    }
}

// Bad font bytes give the load error or no glyph; nothing crashes or hangs.
TEST_F(FontTest, DamagedFontDataIsRefused)
{
    const std::vector<char> good = SquaresFont("Broken", "Regular", {{'A', 512}, {'B', 256}});
    std::vector<std::vector<char>> cases;
    for (size_t length : {size_t(0) + 1, size_t(12), size_t(40), good.size() / 2, good.size() - 8})
        cases.emplace_back(good.begin(), good.begin() + std::ptrdiff_t(length));
    {
        // A table that declares 1 GB.
        std::vector<char> huge = good;
        const uint32_t length = 0x40000000u;
        for (int i = 0; i < 4; ++i)
            huge[12 + 16 * 1 + 12 + i] = char(length >> (24 - 8 * i));
        cases.push_back(huge);
    }
    {
        // An offset past the end.
        std::vector<char> far = good;
        far[12 + 8] = char(0x7F);
        cases.push_back(far);
    }
    {
        // Zero units per em: head is the third table, its units at byte 18.
        std::vector<char> zero = good;
        const size_t head = (uint8_t(zero[12 + 32 + 8]) << 24) | (uint8_t(zero[12 + 32 + 9]) << 16) | (uint8_t(zero[12 + 32 + 10]) << 8) |
                            uint8_t(zero[12 + 32 + 11]);
        zero[head + 18] = 0;
        zero[head + 19] = 0;
        cases.push_back(zero);
    }
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(i);
        LogCapture log;
        Font* font = MakeDynamicFont(16, cases[i], {"Broken"});
        const uint16_t text[] = {'A', 'B', 'C'};
        EXPECT_TRUE(font->RequestCharactersInTexture(text, 3, 0, 1, 0));
        for (int size : {8, 64, 500})
            for (int style : {0, 1, 2, 3})
                font->RasterizeGlyph('A', size, style);
        const bool refused = CountMessages(log, "Failed to load font from memory") == 1;
        EXPECT_TRUE(refused || font->GetCharacterAdvance('A', 0, 0) >= 0.0f);
        DestroySingleObject(font);
    }
}

TEST_F(FontTest, AResetTellsEveryTextUserOnce)
{
    TextHooks hooks;
    hooks.flushTextMeshCache = [] { ++s_Flushes; };
    hooks.rebuildAllTextMeshes = [] { ++s_Rebuilds; };
    hooks.invokeTextureRebuilt = [](Font&) { ++s_Callbacks; };
    const TextHooks saved = GetTextHooks();
    SetTextHooks(hooks);
    Font* font = MakeDynamicFont(64, ReadDebianFontFile("DejaVuSans.ttf"), {});
    s_Flushes = s_Rebuilds = s_Callbacks = 0;
    const uint16_t few[] = {'a', 'b'};
    ASSERT_TRUE(font->RequestCharactersInTexture(few, 2, 0, 1, 0));
    EXPECT_EQ(s_Rebuilds, 0);
    EXPECT_EQ(s_Callbacks, 0);
    std::vector<uint16_t> many;
    for (uint16_t c = 0x100; c < 0x100 + 200; ++c)
        many.push_back(c);
    ASSERT_TRUE(font->RequestCharactersInTexture(many.data(), int(many.size()), 0, 1, 0));
    EXPECT_EQ(s_Flushes, 1);
    EXPECT_EQ(s_Rebuilds, 1);
    EXPECT_EQ(s_Callbacks, 1);

    // A text mesh rebuilt by the reset asks for more than fits: the nested
    // reset rebuilds again, and the scripts still hear of it once.
    s_NestedFont = font;
    hooks.rebuildAllTextMeshes = [] {
        if (s_Rebuilds++ == 0)
        {
            std::vector<uint16_t> more;
            for (uint16_t c = 0x400; c < 0x400 + 250; ++c)
                more.push_back(c);
            EXPECT_TRUE(s_NestedFont->RequestCharactersInTexture(more.data(), int(more.size()), 0, 1, 0));
        }
    };
    SetTextHooks(hooks);
    s_Flushes = s_Rebuilds = s_Callbacks = 0;
    std::vector<uint16_t> other;
    for (uint16_t c = 0x180; c < 0x180 + 200; ++c)
        other.push_back(c);
    ASSERT_TRUE(font->RequestCharactersInTexture(other.data(), int(other.size()), 0, 1, 0));
    EXPECT_EQ(s_Rebuilds, 2);
    EXPECT_EQ(s_Callbacks, 1);
    SetTextHooks(saved);
}

TEST_F(FontTest, StoredDynamicFontsOpenTheirBytes)
{
    StoredFont stored;
    stored.name = "Embedded";
    stored.convertCase = kDynamicFont;
    stored.fontData = SquaresFont("Embedded Squares", "Regular", {{'A', 512}});
    stored.fontNames = {"Embedded Squares"};
    stored.texturePathID = 2;
    stored.fontSize = 16;
    StoredCharacterInfo ignored;
    ignored.index = 'A';
    ignored.width = 99;
    stored.characterRects = {ignored};
    for (const FontFileForm& form : kFontFileForms)
    {
        SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees);
        SerializedFileDescription description = MakeFontFile(stored, form.bigEndian, form.typeTrees);
        AddTexture2DFixture(description, 2, "Embedded", 4, 4, kTexFormatAlpha8, false);
        Font* font = LoadFont(description);
        ASSERT_NE(font, nullptr);
        ASSERT_TRUE(font->IsDynamic());
        EXPECT_TRUE(font->GetCharacterRects().empty()); // stored glyphs of a dynamic font are dropped
        ASSERT_EQ(font->GetFontNames().size(), 1u);
        EXPECT_EQ(font->GetLineSpacing(), 16.0f);
        EXPECT_EQ(font->GetAscent(), 16.0f);
        const uint16_t text[] = {'A'};
        ASSERT_TRUE(font->RequestCharactersInTexture(text, 1, 0, 1, 0));
        EXPECT_EQ(font->GetCharacterAdvance('A', 0, 0), 9.0f);
        auto* texture = dynamic_cast<Texture2D*>(static_cast<Texture*>(font->GetTextureReference()));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetDataWidth(), 256);
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatAlpha8);
        EXPECT_TRUE(texture->IsUnreloadable());
    }
}

// Fonts come and go while their faces are open; the sanitizers see no leak.
TEST_F(FontTest, ManyFontsComeAndGo)
{
    const std::vector<char> bytes = SquaresFont("Churn", "Regular", {{'A', 512}});
    const uint16_t text[] = {'A'};
    for (int i = 0; i < 1000; ++i)
    {
        Font* font = MakeDynamicFont(16, bytes, {});
        ASSERT_TRUE(font->RequestCharactersInTexture(text, 1, 0, 1, 0));
        Object* texture = font->GetTextureReference();
        DestroySingleObject(font);
        DestroySingleObject(texture);
    }
    EXPECT_TRUE(IsFontEngineStarted());
}

TEST_F(FontTest, TheGeneratedBuiltinFontHasItsGlyphs)
{
    SerializedFileDescription description;
    description.typeTrees = true;
    AddBuiltinFontResources(description);
    SerializeByteArray bytes;
    WriteSerializedFile(description, bytes);
    const std::string path = m_Folder.PathOf("builtin");
    ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
    auto* font = dynamic_cast<Font*>(m_Manager->ReadObject(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), 10102)));
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->GetName(), "Arial.ttf");
    ASSERT_FALSE(font->GetFontNames().empty());
    EXPECT_EQ(font->GetFontNames()[0], "Arial");
    const RasterizedGlyph glyph = font->RasterizeGlyph('x', 0, 0);
    EXPECT_EQ(glyph.width, 8u);                      // 512 of 1024 units at 16 pixels
    EXPECT_EQ(glyph.rows, 11u);                      // 704 units
    EXPECT_EQ(glyph.pixels[5 * glyph.pitch + 4], 0); // the hole
    EXPECT_EQ(glyph.pixels[0], 255);
    EXPECT_EQ(font->RasterizeGlyph(' ', 0, 0).advance, 5.0f);
}

// Glyphs of random characters and sizes, small and large, through the
// engine's FreeType memory (whose freed blocks are reused) come out as
// FreeType renders them on its own allocator, bitmap for bitmap.
TEST_F(FontTest, GlyphsMatchFreeTypeOnItsOwnMemory)
{
    const std::vector<char> data = ReadDebianFontFile("DejaVuSans.ttf");
    ASSERT_FALSE(data.empty()) << "fonts-dejavu-core is needed";
    Font* font = MakeDynamicFont(16, data, {});
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.data()), FT_Long(data.size()), 0, &face), 0);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    int compared = 0;
    for (int i = 0; i < 600; ++i)
    {
        const unsigned c = 0x21 + next(0x24F - 0x21);
        // Mostly text sizes; some glyphs larger than the blocks that are kept.
        const int size = next(8) == 0 ? 200 + int(next(200)) : 6 + int(next(90));
        const RasterizedGlyph glyph = font->RasterizeGlyph(c, size, 0);
        const FT_UInt index = FT_Get_Char_Index(face, c);
        if (index == 0)
        {
            EXPECT_EQ(glyph.pixels, nullptr) << c;
            continue;
        }
        ASSERT_EQ(FT_Set_Char_Size(face, 0, size * 64, 72, 72), 0);
        ASSERT_EQ(FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING), 0);
        ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
        const FT_Bitmap& expected = face->glyph->bitmap;
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << c << std::dec << " at " << size);
        ASSERT_EQ(glyph.width, expected.width);
        ASSERT_EQ(glyph.rows, expected.rows);
        for (unsigned row = 0; row < expected.rows && glyph.pixels != nullptr; ++row)
            ASSERT_EQ(std::memcmp(glyph.pixels + row * size_t(glyph.pitch), expected.buffer + row * size_t(expected.pitch), expected.width),
                      0)
                << "row " << row;
        ++compared;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    EXPECT_GT(compared, 500);
}
