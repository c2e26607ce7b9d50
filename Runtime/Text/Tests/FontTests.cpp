// The Font asset: its lookups and case conversion, the queries, the stored
// versions in every file form, and the name list of dynamic fonts.
#include <filesystem>

#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Tests/FontTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Feeds hand-made glyph records to fonts and checks what the lookups and queries give back. Record
// builds one glyph entry; its marker goes into uv.x, so that two entries with the same key can
// still be told apart. The static-font tests reset a font, pass records through SetCharacterRects
// and read advances, where 0 stands for an absent glyph. Later tests load fonts from generated
// files, including old stored versions, and the last two make dynamic fonts from font bytes or a
// system family.
CharacterInfo Record(uint32_t index, float width, int size = 0, int style = 0, float marker = 0.0f)
{
    CharacterInfo info;
    info.index = index;
    info.width = width;
    info.size = size;
    info.style = style;
    info.uv.x = marker;
    return info;
}
} // namespace

TEST_F(FontTest, CaseConversionPicksTheConvertedGlyph)
{
    Font* font = MakeFont();
    font->Reset();
    // The two widths tell which glyph a lookup landed on: 5 is 'A' and 6 is 'a'.
    font->SetCharacterRects({Record('A', 5, 0, 0, 1.0f), Record('a', 6, 0, 0, 2.0f)});
    struct Case
    {
        int convertCase;
        unsigned c;
        // Mode 1 converts to upper case ('a' gives 5) and mode 2 to lower case ('A' gives 6); 0
        // and 7 leave the character alone. 0x161 has the low byte 0x61, which is 'a', and ends at
        // the glyph of 'A'. 0xE9 has no record and gives 0.
        float width;
    } cases[] = {{1, 'a', 5}, {1, 0x161, 5}, {1, 'A', 5}, {2, 'A', 6}, {2, 'a', 6}, {0, 'a', 6}, {7, 'A', 5}, {1, 0xE9, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.convertCase << " " << c.c);
        // The mode changes while the records stay, so a conversion has to take effect without
        // setting the records again.
        font->SetConvertCase(c.convertCase);
        EXPECT_EQ(font->GetCharacterAdvance(c.c, 0, 0), c.width);
    }
}

TEST_F(FontTest, LookupsKeepTheLastAsciiAndTheFirstOverflowRecord)
{
    Font* font = MakeFont();
    font->Reset();
    // The last record has the index 0xFFFFFFFF and sits at position 7. It comes back with the
    // index 7, so a lookup of character 7 finds its width of 9.
    Font::CharacterInfos rects = {Record('A', 3, 0, 0, 1),
                                  Record('A', 4, 0, 0, 2),
                                  Record(300, 7, 0, 0, 3),
                                  Record(300, 8, 0, 0, 4),
                                  Record(1, 1),
                                  Record(2, 1),
                                  Record(3, 1),
                                  Record(0xFFFFFFFFu, 9)};
    font->SetCharacterRects(rects);
    EXPECT_EQ(font->GetAsciiSlot('A').uv.x, 2.0f);
    // Both records for 300 share one overflow entry, and the small indices go to ASCII slots
    // without adding any. The assert also guards the access to entry 0 below.
    ASSERT_EQ(font->GetOverflowLookup().size(), 1u);
    EXPECT_EQ(font->GetOverflowLookup()[0].uv.x, 3.0f);
    EXPECT_EQ(font->GetCharacterRects()[7].index, 7u);
    EXPECT_EQ(font->GetCharacterAdvance(7, 0, 0), 9.0f);
}

// Records in and out of key order: every one is found, with the first of a
// repeated key, and keys before, between and past them are absent, as are
// ASCII keys with an empty slot.
TEST_F(FontTest, OverflowRecordsAreFoundInAnyOrder)
{
    Font* font = MakeFont();
    font->Reset();
    // The dynamic mode is itself a value of the convert-case setting. It is needed here because a
    // static font ignores the size and style of a lookup.
    font->SetConvertCase(kDynamicFont);
    // A lookup at the font's own size finds records stored with size 0: 'B' at 16 gives 10, while
    // 'B' at 20 is absent.
    font->SetFontSize(16);
    font->SetCharacterRects({Record(300, 1), Record(301, 2), Record(301, 3, 20), Record(400, 4, 0, kStyleBold),
                             Record(290, 5),                         // before all
                             Record(350, 6),                         // between
                             Record('A', 7, 20), Record(301, 8, 20), // the same key again: the first stays
                             Record(500, 9), Record(500, 11),        // and again at the end
                             Record('B', 10)});
    // Of the eleven records two are repeats, and 'B' with size 0 and style 0 goes to its ASCII
    // slot, which leaves eight. 'A' at size 20 counts among them, since an ASCII character with a
    // size of its own is kept in the overflow list.
    ASSERT_EQ(font->GetOverflowLookup().size(), 8u);
    struct Case
    {
        unsigned c;
        int size, style;
        float advance;
    } const cases[] = {
        {300, 0, 0, 1},  {301, 0, 0, 2}, {301, 20, 0, 3}, {400, 0, kStyleBold, 4}, {290, 0, 0, 5}, {350, 0, 0, 6},
        {'A', 20, 0, 7}, {500, 0, 0, 9}, {'B', 0, 0, 10}, {'B', 16, 0, 10},        {289, 0, 0, 0}, {320, 0, 0, 0},
        {301, 21, 0, 0}, {400, 0, 0, 0}, {501, 0, 0, 0},  {'A', 0, 0, 0},          {'C', 0, 0, 0}, {400, 0, kStyleItalic, 0},
        {'B', 20, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.c << " size " << c.size << " style " << c.style);
        EXPECT_EQ(font->GetCharacterAdvance(c.c, c.size, c.style), c.advance);
        // No record here has a width of 0, so an advance of 0 can only mean that the key is
        // absent, and both queries must agree on it.
        EXPECT_EQ(font->HasCharacterInTexture(c.c, c.size, c.style), c.advance != 0);
    }
}

TEST_F(FontTest, StaticFontsRefuseSizeAndStyleOverrides)
{
    Font* font = MakeFont();
    font->Reset();
    font->SetFontSize(16);
    font->SetCharacterRects({Record('A', 5)});
    // Capturing starts after the setup, so the count covers just the three queries below.
    LogCapture log;
    EXPECT_EQ(font->GetCharacterAdvance('A', 20, 0), 5.0f);
    EXPECT_EQ(font->GetCharacterAdvance('A', 16, 0), 5.0f);
    EXPECT_EQ(font->GetCharacterAdvance('A', 0, kStyleBold), 5.0f);
    // Size 20 and the bold style are reported once each. Size 16 equals the font's own size and is
    // no override, so three queries make two messages.
    EXPECT_EQ(CountMessages(log, "Font size and style overrides are only supported for dynamic fonts."), 2);
}

TEST_F(FontTest, CharacterIndexAtWidth)
{
    Font* font = MakeFont();
    font->Reset();
    font->SetCharacterRects({Record('a', 4), Record('b', 0)});
    struct Case
    {
        std::u16string text;
        // The limit is 10 and 'a' advances 4. "aaa" reaches 4, 8 and 12, so the character at index
        // 2 is the one that crosses it. "aa" ends at 8 and gives its length. 'b' has no advance,
        // which gives -1 although "aba" would fit.
        int expected;
    } cases[] = {{u"aaa", 2}, {u"aba", -1}, {u"", 0}, {u"aa", 2}};
    for (const Case& c : cases)
        EXPECT_EQ(font->GetCharacterIndexAtWidth(reinterpret_cast<const uint16_t*>(c.text.data()), int(c.text.size()), 10.0f, 0, 0),
                  c.expected);
}

TEST_F(FontTest, StoredFontsLoadInEveryForm)
{
    for (const FontFileForm& form : kFontFileForms)
    {
        SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees);
        StoredFont stored;
        stored.name = "Bitmap";
        stored.lineSpacing = 18.0f;
        stored.asciiStartOffset = 32;
        stored.kerningValues = {{{'b', 'a'}, 1.5f}, {{'a', 'b'}, -1.0f}};
        StoredCharacterInfo a;
        // Stored indices are relative to asciiStartOffset: 33 is stored, and 33 + 32 = 65 is the
        // 'A' looked up after loading.
        a.index = 'A' - 32;
        a.vert = Rectf(0, 0, 9, -12);
        // The advance differs from the rectangle's width of 9, so the checks below can tell the
        // two fields apart.
        a.width = 10;
        a.flipped = true;
        stored.characterRects = {a};
        stored.fontSize = 16.9f;
        stored.renderingMode = 2;
        Font* font = LoadFont(MakeFontFile(stored, form.bigEndian, form.typeTrees));
        ASSERT_NE(font, nullptr);
        EXPECT_STREQ(font->GetName(), "Bitmap");
        EXPECT_EQ(font->GetLineSpacing(), 18.0f);
        // The stored 16.9 is truncated, not rounded to 17.
        EXPECT_EQ(font->GetFontSize(), 16);
        EXPECT_EQ(font->GetFontRenderingMode(), 2);
        ASSERT_EQ(font->GetKerningValues().entries.size(), 2u);
        EXPECT_EQ(font->GetKerningValues().entries[0].first.first, 'b'); // stored order kept
        Rectf vert, uv;
        bool flipped = false;
        EXPECT_TRUE(font->GetCharacterRects('A', 0, 0, vert, uv, flipped));
        EXPECT_EQ(vert.width, 9.0f);
        EXPECT_TRUE(flipped);
        EXPECT_EQ(font->GetCharacterAdvance('A', 0, 0), 10.0f);
    }
}

TEST_F(FontTest, OldVersionsConvertWhileReading)
{
    {
        StoredFont stored;
        stored.version = 1;
        stored.characterInfoVersion = 1;
        stored.lineSpacing = 10.0f;
        StoredCharacterInfo c;
        c.index = 'x';
        c.vert = Rectf(0, 0, 9, -9);
        stored.characterRects = {c};
        Font* font = LoadFont(MakeFontFile(stored, false, true));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetLineSpacing(), 11.0f);
        ASSERT_EQ(font->GetCharacterRects().size(), 1u);
        EXPECT_EQ(font->GetCharacterRects()[0].vert.width, 9.0f);
        // The stored record sets no width here; the advance comes out as the width of its
        // rectangle.
        EXPECT_EQ(font->GetCharacterAdvance('x', 0, 0), 9.0f);
    }
    {
        SerializedFileDescription description;
        StoredFont stored;
        stored.version = 3;
        stored.gridFont = true;
        stored.fontCountX = 16;
        stored.fontCountY = 16;
        stored.lineSpacing = 2.0f;
        stored.texturePathID = 2;
        stored.perCharacterKerning = {{'B', 0.5f}};
        // The font's description has to be made first, because this assignment replaces the whole
        // object and would drop a texture added before it. The texture's ID 2 matches
        // texturePathID.
        description = MakeFontFile(stored, false, true);
        AddTexture2DFixture(description, 2, "Grid", 256, 256, kTexFormatAlpha8, false);
        Font* font = LoadFont(description);
        ASSERT_NE(font, nullptr);
        ASSERT_EQ(font->GetCharacterRects().size(), 256u);
        // A texture 256 wide split into 16 columns gives cells of 16 pixels, and the scale is
        // 1/16. Values stored in cell units grow by 16: the line spacing of 2 becomes 32 and the
        // kerning of 0.5 for 'B' an advance of 8.
        EXPECT_FLOAT_EQ(font->GetPixelScale(), 0.0625f);
        EXPECT_EQ(font->GetLineSpacing(), 32.0f);
        for (const CharacterInfo& info : font->GetCharacterRects())
            EXPECT_EQ(info.vert, Rectf(0, 0, 16, -16));
        EXPECT_EQ(font->GetCharacterAdvance('A', 0, 0), 16.0f);
        EXPECT_EQ(font->GetCharacterAdvance('B', 0, 0), 8.0f);
        EXPECT_FLOAT_EQ(font->GetCharacterRects()[17].uv.x, 1.0f / 16);
        // Cell 17 is column 1 of row 1. Rows count from the top while v grows upward, so the lower
        // edge of row 1 lies at 1 - 2/16 = 0.875.
        EXPECT_FLOAT_EQ(font->GetCharacterRects()[17].uv.y, 1.0f - 2.0f / 16);
    }
}

TEST_F(FontTest, DynamicFontNames)
{
    Font* font = MakeFont();
    font->Reset();
    {
        LogCapture log;
        font->SetFontNames({"Arial"});
        EXPECT_EQ(CountMessages(log, "Font.names can only be set for dynamic fonts."), 1);
        EXPECT_TRUE(font->GetFontNames().empty());
    }
    const std::vector<char> data = ReadDebianFontFile("DejaVuSans.ttf");
    ASSERT_FALSE(data.empty()) << "fonts-dejavu-core is needed";
    Font* dynamic = MakeDynamicFont(16, data, {"Other"});
    ASSERT_EQ(dynamic->GetFontNames().size(), 2u);
    // The family name read from the font data goes in front of the given name "Other".
    EXPECT_EQ(dynamic->GetFontNames()[0], "DejaVu Sans");
    const uint16_t text[] = {'A'};
    ASSERT_TRUE(dynamic->RequestCharactersInTexture(text, 1, 0, 1, 0));
    const size_t before = dynamic->GetCharacterRects().size();
    ASSERT_EQ(before, 1u);
    // Setting an equal list keeps the glyphs already made; the shorter list below is a real change
    // and drops them.
    dynamic->SetFontNames(dynamic->GetFontNames());
    EXPECT_EQ(dynamic->GetCharacterRects().size(), 1u);
    dynamic->SetFontNames({"DejaVu Sans"});
    EXPECT_EQ(dynamic->GetCharacterRects().size(), 0u);

    LogCapture log;
    // With neither data nor names the font reports the lack and falls back to a single default
    // name.
    Font* unnamed = MakeDynamicFont(16, {}, {});
    EXPECT_EQ(CountMessages(log, "Font does not contain font names!"), 1);
    ASSERT_EQ(unnamed->GetFontNames().size(), 1u);
    EXPECT_EQ(unnamed->GetFontNames()[0], "Arial");
}

TEST_F(FontTest, DynamicFontsFromSystemFamilies)
{
    AddObjectModelClasses({&RegisterClass_Shader, &Velka::RegisterClass_Material});
    // The file has to be in the fonts folder before the font is created by family name. This
    // overload of copy_file throws when the source is missing or the target already exists.
    std::filesystem::copy_file(DebianDejaVuFolder() + "/DejaVuSans.ttf", m_Windows + "/Fonts/DejaVuSans.ttf");
    LogCapture log;
    Font* font = Font::CreateDynamicFontFromOSFont({"DejaVu Sans"}, 800);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsDynamic());
    // The requested size of 800 is capped at 500.
    EXPECT_EQ(font->GetFontSize(), 500);
    EXPECT_STREQ(font->GetName(), "DejaVu Sans");
    // The cast gives null if the reference leads to a texture of another type.
    auto* texture = dynamic_cast<Texture2D*>(static_cast<Texture*>(font->GetTextureReference()));
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "DejaVu Sans");
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatAlpha8);
    Velka::Material* material = font->GetMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(font->GetTexture(), texture);
    EXPECT_GT(font->GetAscent(), 0.0f);
    const uint16_t text[] = {'g'};
    ASSERT_TRUE(font->RequestCharactersInTexture(text, 1, 40, 1, 0));
    EXPECT_GT(font->GetCharacterAdvance('g', 40, 0), 0.0f);
}
