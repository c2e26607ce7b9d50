// Text layout over fonts whose glyphs the tests define: a static font with
// chosen rectangles and advances, and an outline font rendered by FreeType,
// so every caret, vertex and line is computed here.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "Runtime/Text/Tests/FontTestSupport.h"
#include "Runtime/Text/TextMeshGenerator.h"

namespace
{
// Whole numbers add up exactly in float, so the tests can compare sums with EXPECT_EQ. The letter
// and space advances differ, which lets a caret show which of them was added.
constexpr float kGlyphAdvance = 6.0f, kSpaceAdvance = 4.0f, kLineSpacing = 12.0f, kAscent = 8.0f;
constexpr int kStaticSize = 10;
// Offset 1, 2 and size 4 by 6: a glyph with its caret at 0, 0 spans x from 1 to 5 and y from -2 to
// -8.
const Rectf kVert(1.0f, 2.0f, 4.0f, 6.0f);

// Keeps the vertex array and the generator that writes into it together. Members are destroyed in
// reverse order, so the generator goes before the array. Lay puts the whole on the heap, so the
// array object keeps its address when the result is returned.
struct Result
{
    std::vector<UIVertex> vertices;
    std::unique_ptr<TextMeshGenerator> generator;
    bool prepared = false, laidOut = false;
};

// The defaults mean no wrapping (width 0), no height limit and pixel correction on. Tests name
// only what they change, and designated initialisers must follow the order of declaration, so
// moving a field can break callers.
struct Settings
{
    ColorRGBA32 color{255, 255, 255, 255};
    int fontSize = kStaticSize;
    float wrap = 0.0f, height = FLT_MAX;
    bool rich = true;
    int style = 0;
    int alignment = 0;
    int tabSize = 2;
    bool pixelCorrect = true;
    bool swizzle = false, keepGoing = false;
    float lineSpacing = 1.0f;
    int vertexRoom = -1; // characters the vertex array holds; -1 = the text's length
};

std::unique_ptr<Result> Lay(Font* font, const std::u16string& text, const Settings& s = {})
{
    auto result = std::make_unique<Result>();
    // A vertexRoom of 0 or more overrides the text's length, which lets a test give the generator
    // fewer vertices than the text needs.
    const int room = s.vertexRoom >= 0 ? s.vertexRoom : int(text.size());
    // Four vertices per character and four more for the final line end, so an empty text still
    // gets four.
    result->vertices.resize(size_t(room) * 4 + 4);
    UTF16String utf16;
    // No copy is made here: the pointer leads into the caller's string, which may be a temporary
    // built from a literal. Both layout steps run before Lay returns, while that string still
    // lives.
    utf16.text = const_cast<char16_t*>(text.data());
    utf16.length = int(text.size());
    result->generator = std::make_unique<TextMeshGenerator>(utf16, font, s.color, s.fontSize, 1.0f, Vector2f(s.wrap, s.height), s.rich,
                                                            s.style, s.lineSpacing, s.alignment, s.tabSize, s.pixelCorrect, 1.0f, s.swizzle,
                                                            s.keepGoing, result->vertices);
    // Prepare has to come first. Layout runs even when Prepare returns false, and the two results
    // are kept apart so that a test can tell which step refused.
    result->prepared = result->generator->Prepare();
    result->laidOut = result->generator->Layout();
    return result;
}

// Counts drawn quads by their indices, six each, over all sub-meshes. Counting vertices would not
// do, since characters of tags keep their four vertices without being drawn.
int VisibleQuads(const TextMeshGenerator& g)
{
    size_t n = 0;
    for (int m = 0; m < kMaxTextMaterials; ++m)
        n += g.GetIndices(m).size();
    return int(n / 6);
}

// A quad is degenerate when its corners share the first corner's x and y exactly; z is not
// compared. This is how characters of applied tags appear in the vertex array.
bool IsDegenerate(const std::vector<UIVertex>& v, int index)
{
    for (int k = 1; k < 4; ++k)
        if (v[size_t(index) * 4 + k].position.x != v[size_t(index) * 4].position.x ||
            v[size_t(index) * 4 + k].position.y != v[size_t(index) * 4].position.y)
            return false;
    return true;
}
} // namespace

class TextLayoutTest : public FontTest
{
protected:
    // Glyphs a, b, c with the same rectangle and advance; space 4 wide.
    Font* StaticFont(float advance = kGlyphAdvance)
    {
        Font* font = MakeFont();
        font->Reset();
        font->SetFontSize(kStaticSize);
        font->SetLineSpacing(kLineSpacing);
        font->SetAscent(kAscent);
        Font::CharacterInfos infos = ABCGlyphs(kVert, advance, true);
        CharacterInfo space;
        space.index = ' ';
        space.width = kSpaceAdvance;
        // The space joins the list before the font receives it. It gets only a code and an advance
        // here, so it moves the caret by 4.
        infos.push_back(space);
        font->SetCharacterRects(infos);
        return font;
    }
    // Expected corners of a glyph drawn with its caret at (cx, cy).
    static void ExpectGlyphAt(const std::vector<UIVertex>& v, int index, float cx, float cy)
    {
        SCOPED_TRACE(index);
        const UIVertex* q = &v[size_t(index) * 4];
        // Carets grow downwards while the glyph rectangle is measured upwards, so its y is
        // subtracted. A caret at 6, 12 puts corner 0 at 7, 10 and corner 2 at 11, 4. Corners 1 and
        // 3 are checked through the side each shares with corner 2.
        EXPECT_EQ(q[0].position.x, cx + kVert.x);
        EXPECT_EQ(q[0].position.y, cy - kVert.y);
        EXPECT_EQ(q[2].position.x, cx + kVert.x + kVert.width);
        EXPECT_EQ(q[2].position.y, cy - (kVert.y + kVert.height));
        EXPECT_EQ(q[1].position.x, q[2].position.x);
        EXPECT_EQ(q[3].position.y, q[2].position.y);
    }
};

TEST_F(TextLayoutTest, PlainTextQuadsCaretsAndRectangle)
{
    Font* font = StaticFont();
    auto r = Lay(font, u"ab", {.color = ColorRGBA32(10, 20, 30, 40)});
    const TextMeshGenerator& g = *r->generator;
    EXPECT_TRUE(r->prepared);
    EXPECT_TRUE(r->laidOut);
    // One caret before each character and one after the last, so "ab" has three.
    ASSERT_EQ(g.GetCaretPositions().size(), 3u);
    EXPECT_EQ(g.GetCaretPositions()[1].x, kGlyphAdvance);
    EXPECT_EQ(g.GetCaretPositions()[2].x, 2 * kGlyphAdvance);
    ExpectGlyphAt(r->vertices, 0, 0.0f, 0.0f);
    ExpectGlyphAt(r->vertices, 1, kGlyphAdvance, 0.0f);
    // Unflipped UVs: corner 0 at the top of the glyph's texture rectangle.
    EXPECT_FLOAT_EQ(r->vertices[4].uv0.x, 0.1f);
    EXPECT_FLOAT_EQ(r->vertices[4].uv0.y, 0.75f);
    EXPECT_FLOAT_EQ(r->vertices[6].uv0.x, 0.2f);
    EXPECT_FLOAT_EQ(r->vertices[6].uv0.y, 0.5f);
    EXPECT_EQ(r->vertices[5].color, ColorRGBA32(10, 20, 30, 40));
    // Each quad is two triangles, 1 2 0 and 2 3 0, and the second character's indices are the same
    // plus 4.
    const std::vector<uint16_t> expected = {1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4};
    EXPECT_EQ(g.GetIndices(0), expected);
    EXPECT_EQ(g.GetLineStarts(), std::vector<int>{0});
    const Rectf rect = g.GetRect();
    EXPECT_EQ(rect.width, 2 * kGlyphAdvance);
    EXPECT_EQ(rect.height, kLineSpacing);
}

// An empty text keeps one line start and the full line height of 12 while its width is 0.
TEST_F(TextLayoutTest, EmptyTextIsOneLineWithoutQuads)
{
    auto r = Lay(StaticFont(), u"");
    EXPECT_EQ(VisibleQuads(*r->generator), 0);
    EXPECT_EQ(r->generator->GetLineStarts().size(), 1u);
    EXPECT_EQ(r->generator->GetRect().height, kLineSpacing);
    EXPECT_EQ(r->generator->GetRect().width, 0.0f);
}

TEST_F(TextLayoutTest, AlignmentMovesLinesAndRectangle)
{
    const struct
    {
        int alignment;
        float shift, rectX;
    } cases[] = {{0, 0.0f, 0.0f}, {1, -6.0f, -6.0f}, {2, -12.0f, -12.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.alignment);
        auto r = Lay(StaticFont(), u"ab", {.alignment = c.alignment});
        EXPECT_EQ(r->generator->GetCaretPositions()[0].x, c.shift);
        ExpectGlyphAt(r->vertices, 1, kGlyphAdvance + c.shift, 0.0f);
        EXPECT_EQ(r->generator->GetRect().x, c.rectX);
        EXPECT_EQ(r->generator->GetRect().width, 12.0f);
    }
}

TEST_F(TextLayoutTest, PixelCorrectionRoundsAdvances)
{
    // An advance of 5.5 rounds up to 6 with pixel correction and stays 5.5 without it.
    auto on = Lay(StaticFont(5.5f), u"aa", {.pixelCorrect = true});
    EXPECT_EQ(on->generator->GetCaretPositions()[1].x, 6.0f);
    auto off = Lay(StaticFont(5.5f), u"aa", {.pixelCorrect = false});
    EXPECT_EQ(off->generator->GetCaretPositions()[1].x, 5.5f);
}

TEST_F(TextLayoutTest, RichTextGrammar)
{
    const struct
    {
        std::u16string text;
        size_t tags;
    } cases[] = {
        {u"a<b>b</b>c", 2},
        {u"a<B>b</B>c", 2},
        {u"<b>abc", 0},
        {u"<b>a</i>", 0},
        {u"<b>a</b><x>", 0},
        {u"a<width>b", 0},
        {u"<color=red>a</color>", 2},
        {u"<size=20>a</size>", 2},
        {u"<bold>a</bold>", 0},
        {u"<b><i>a</b></i>", 0},
        {u"<quad x=0.1 y=0.1 width=0.5 height=0.5>", 2},
        {u"<", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(ParseRichTextTags(c.text.data(), int(c.text.size())).size(), c.tags);
    }
    const std::u16string quad = u"<quad material=1 size=20 x=0.1 y='0.2' width=0.5 height=0.25>";
    const std::vector<RichTextTag> tags = ParseRichTextTags(quad.data(), int(quad.size()));
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].flags, kTagQuad | kTagMaterial | kTagSize);
    EXPECT_EQ(tags[0].materialIndex, 1);
    EXPECT_EQ(tags[0].size, 20);
    EXPECT_FLOAT_EQ(tags[0].y, 0.2f);
    EXPECT_FLOAT_EQ(tags[0].height, 0.25f);
    // The length covers the whole tag with its brackets. The closing half made for a quad takes up
    // no characters, so its length is 0 and it repeats the opening flags.
    EXPECT_EQ(tags[0].length, int(quad.size()));
    EXPECT_EQ(tags[1].flags, tags[0].flags | kTagClosing);
    EXPECT_EQ(tags[1].length, 0);
}

TEST_F(TextLayoutTest, LiteralMarkupKeepsEveryCharacterVisible)
{
    // The font has no '<' or '>' (no advance), but every character gets its quad.
    auto r = Lay(StaticFont(), u"<b>ab");
    EXPECT_EQ(VisibleQuads(*r->generator), 5);
    // The unclosed tag is laid out as text. Caret 4 stands after "<b>a": the brackets add nothing,
    // and the letters b and a add 6 each, which makes 12.
    EXPECT_EQ(r->generator->GetCaretPositions()[4].x, 2 * kGlyphAdvance);
}

TEST_F(TextLayoutTest, ColourTags)
{
    const struct
    {
        std::u16string text;
        ColorRGBA32 expected;
    } cases[] = {
        {u"<color=#ff0000>a</color>", ColorRGBA32(255, 0, 0, 255)},
        {u"<color=\"#00ff00\">a</color>", ColorRGBA32(0, 255, 0, 255)},
        {u"<color=nonsense>a</color>", ColorRGBA32(255, 255, 255, 255)},
        {u"a", ColorRGBA32(0, 0, 0, 255)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        auto r = Lay(StaticFont(), c.text, {.color = ColorRGBA32(0, 0, 0, 255)});
        // Finds the first character after the opening tag, or index 0 for plain text.
        const int index = c.text[0] == u'<' ? int(c.text.find(u'>')) + 1 : 0;
        EXPECT_EQ(r->vertices[size_t(index) * 4].color, c.expected);
    }
}

TEST_F(TextLayoutTest, SwizzledColoursWhenTheDeviceWantsThem)
{
    gGraphicsCaps.needsToSwizzleVertexColors = true;
    // Swizzling swaps red and blue and leaves green and alpha. The device flag stays on for both
    // layouts, so the second shows that the generator's own setting is needed too.
    auto on = Lay(StaticFont(), u"a", {.color = ColorRGBA32(1, 2, 3, 4), .swizzle = true});
    EXPECT_EQ(on->vertices[0].color, ColorRGBA32(3, 2, 1, 4));
    auto off = Lay(StaticFont(), u"a", {.color = ColorRGBA32(1, 2, 3, 4), .swizzle = false});
    EXPECT_EQ(off->vertices[0].color, ColorRGBA32(1, 2, 3, 4));
}

TEST_F(TextLayoutTest, QuadTagAddsASubMeshAndASquareImage)
{
    const std::u16string text = u"a<quad material=1 size=20 x=0.1 y=0.1 width=0.5 height=0.5>b";
    auto r = Lay(StaticFont(), text);
    const TextMeshGenerator& g = *r->generator;
    EXPECT_EQ(g.GetSubMeshCount(), 2);
    const int last = int(text.find(u'>'));
    // Size 20 in a font of size 10 with ascent 8: 16 high, and square.
    const float h = 20.0f / kStaticSize * kAscent;
    // The line grows to the quad's width; the line's offset moves it down.
    const float lineOffset = h - kLineSpacing;
    // The image uses the vertices of the tag's last character, '>'. With h = 16 and a line offset
    // of 16 - 12 = 4, it spans x from 6 to 22 and y from 8 - 16 + 4 = -4 to 12.
    const UIVertex* q = &r->vertices[size_t(last) * 4];
    EXPECT_EQ(q[0].position.x, kGlyphAdvance);
    EXPECT_EQ(q[0].position.y, kAscent - h + lineOffset);
    EXPECT_EQ(q[2].position.x, kGlyphAdvance + h);
    EXPECT_EQ(q[2].position.y, kAscent + lineOffset);
    EXPECT_EQ(r->generator->GetRect().height, h);
    // Corner 1 takes the far texture edge, 0.1 + 0.5 = 0.6, and corner 3 the near one in x.
    EXPECT_FLOAT_EQ(q[1].uv0.x, 0.6f);
    EXPECT_FLOAT_EQ(q[1].uv0.y, 0.6f);
    EXPECT_FLOAT_EQ(q[3].uv0.x, 0.1f);
    const std::vector<uint16_t> quadIndices = {uint16_t(last * 4 + 1), uint16_t(last * 4 + 2), uint16_t(last * 4),
                                               uint16_t(last * 4 + 2), uint16_t(last * 4 + 3), uint16_t(last * 4)};
    EXPECT_EQ(g.GetIndices(1), quadIndices);
    // Only a and b remain in sub-mesh 0, and the quad's six indices go to sub-mesh 1.
    EXPECT_EQ(g.GetIndices(0).size(), 12u);
    EXPECT_EQ(g.GetCaretPositions()[size_t(last) + 1].x, kGlyphAdvance + h);
    for (int j = 1; j < last; ++j)
        EXPECT_TRUE(IsDegenerate(r->vertices, j)) << j;
}

TEST_F(TextLayoutTest, MaterialOutOfRangeWarnsAndUsesSubMeshZero)
{
    LogCapture log;
    auto r = Lay(StaticFont(), u"<material=9>a</material>");
    EXPECT_EQ(CountMessages(log, "Only 8 materials are allowed per TextMesh."), 1); // the closing tag has no index
    EXPECT_EQ(r->generator->GetSubMeshCount(), 1);
    EXPECT_EQ(r->generator->GetIndices(0).size(), 6u);
    auto ok = Lay(StaticFont(), u"<material=3>a</material>");
    // The count is the highest index used plus one, so material 3 alone gives four sub-meshes.
    EXPECT_EQ(ok->generator->GetSubMeshCount(), 4);
    EXPECT_EQ(ok->generator->GetIndices(3).size(), 6u);
}

// Three letters take 18 of the 20 available and a fourth would need 24. With no space to break at,
// the line ends before the fourth letter, whose caret moves to 0, 12.
TEST_F(TextLayoutTest, LongWordBreaksAtTheOverflowingCharacter)
{
    auto r = Lay(StaticFont(), u"aaaaa", {.wrap = 20.0f});
    const TextMeshGenerator& g = *r->generator;
    EXPECT_EQ(g.GetLineStarts(), (std::vector<int>{0, 3}));
    EXPECT_EQ(g.GetCaretPositions()[3].x, 0.0f);
    EXPECT_EQ(g.GetCaretPositions()[3].y, kLineSpacing);
    ExpectGlyphAt(r->vertices, 3, 0.0f, kLineSpacing);
    ExpectGlyphAt(r->vertices, 4, kGlyphAdvance, kLineSpacing);
    EXPECT_EQ(g.GetRect().height, 2 * kLineSpacing);
    EXPECT_EQ(g.GetRect().width, 18.0f);
}

TEST_F(TextLayoutTest, WrapsAtTheLastSpace)
{
    // "aa " takes 6 + 6 + 4 = 16, and the next letter would reach 22. The new line starts after
    // the space, at index 3, and the space still counts in the first line's width.
    auto r = Lay(StaticFont(), u"aa aa", {.wrap = 20.0f});
    const TextMeshGenerator& g = *r->generator;
    EXPECT_EQ(g.GetLineStarts(), (std::vector<int>{0, 3}));
    ExpectGlyphAt(r->vertices, 3, 0.0f, kLineSpacing);
    ExpectGlyphAt(r->vertices, 4, kGlyphAdvance, kLineSpacing);
    EXPECT_EQ(g.GetRect().width, 2 * kGlyphAdvance + kSpaceAdvance);
}

TEST_F(TextLayoutTest, WrappingCentredLinesAlignWithoutTrailingSpaces)
{
    auto r = Lay(StaticFont(), u"aa aa", {.wrap = 20.0f, .alignment = 1});
    // First line: 12 wide without its space, moved left by 6.
    ExpectGlyphAt(r->vertices, 0, -6.0f, 0.0f);
    ExpectGlyphAt(r->vertices, 3, -6.0f, kLineSpacing);
}

TEST_F(TextLayoutTest, Tabs)
{
    // Tab size 2 with a space 4 wide: stops every 8.
    auto r = Lay(StaticFont(), u"a\tb\tc");
    EXPECT_EQ(r->generator->GetCaretPositions()[2].x, 8.0f);
    EXPECT_EQ(r->generator->GetCaretPositions()[4].x, 16.0f);
    EXPECT_EQ(r->generator->GetLineStarts().size(), 1u);
    // Beyond the wrap width the tab ends the line.
    auto wrapped = Lay(StaticFont(), u"aa\tb", {.wrap = 14.0f});
    EXPECT_EQ(wrapped->generator->GetLineStarts(), (std::vector<int>{0, 3}));
    EXPECT_EQ(wrapped->generator->GetCaretPositions()[3].x, 0.0f);
    EXPECT_EQ(wrapped->generator->GetCaretPositions()[3].y, kLineSpacing);
}

TEST_F(TextLayoutTest, LineEndsStartNewLines)
{
    auto r = Lay(StaticFont(), u"ab\nc");
    // The line end at index 2 belongs to the line it closes, so the second line starts at index 3.
    EXPECT_EQ(r->generator->GetLineStarts(), (std::vector<int>{0, 3}));
    ExpectGlyphAt(r->vertices, 3, 0.0f, kLineSpacing);
    EXPECT_EQ(r->generator->GetRect().height, 2 * kLineSpacing);
}

TEST_F(TextLayoutTest, KerningAppliesAcrossSpaces)
{
    Font* font = StaticFont();
    font->GetKerningValues().entries.push_back({{uint16_t('a'), uint16_t('b')}, 3.0f});
    auto adjacent = Lay(font, u"ab");
    ExpectGlyphAt(adjacent->vertices, 1, kGlyphAdvance + 3.0f, 0.0f);
    // The space does not reset the pair: b still gets the 3 for following a, and stands at 6 + 4 +
    // 3 = 13.
    auto spaced = Lay(font, u"a b");
    ExpectGlyphAt(spaced->vertices, 2, kGlyphAdvance + kSpaceAdvance + 3.0f, 0.0f);
    auto other = Lay(font, u"ac");
    ExpectGlyphAt(other->vertices, 1, kGlyphAdvance, 0.0f);
}

TEST_F(TextLayoutTest, HeightLimitStopsTheLayout)
{
    // A limit of 11 can't hold even one line of 12, so Prepare already refuses.
    auto tooLow = Lay(StaticFont(), u"a", {.height = kLineSpacing - 1.0f});
    EXPECT_FALSE(tooLow->prepared);
    // The limit of 13 holds one line, but the wrapped text needs 24. Layout reports false after
    // the first three letters, and the second line is not recorded.
    auto r = Lay(StaticFont(), u"aaaaa", {.wrap = 20.0f, .height = kLineSpacing + 1.0f});
    EXPECT_FALSE(r->laidOut);
    EXPECT_EQ(VisibleQuads(*r->generator), 3);
    EXPECT_EQ(r->generator->GetLineStarts(), std::vector<int>{0});
    // With keepGoing the remaining letters are laid out as well, but the result is still false, so
    // a caller can tell that the text did not fit.
    auto going = Lay(StaticFont(), u"aaaaa", {.wrap = 20.0f, .height = kLineSpacing + 1.0f, .keepGoing = true});
    EXPECT_FALSE(going->laidOut);
    EXPECT_EQ(VisibleQuads(*going->generator), 5);
}

TEST_F(TextLayoutTest, VertexArrayBoundsTheCharacters)
{
    // Room for two characters is 12 vertices. The character count must shrink to fit, or the other
    // four letters would be written past the array's end.
    auto r = Lay(StaticFont(), u"abcabc", {.vertexRoom = 2});
    EXPECT_EQ(r->generator->GetCharacterCount(), 2);
    EXPECT_EQ(VisibleQuads(*r->generator), 2);
}

TEST_F(TextLayoutTest, LongTextIsCutWithAnError)
{
    LogCapture log;
    // The indices are uint16_t and reach vertex 65535 at most, while 20000 characters would need
    // 80000 vertices. The array has room for the whole text here, so the cut comes from the
    // generator's own limit.
    auto r = Lay(StaticFont(), std::u16string(20000, u'a'));
    EXPECT_EQ(CountMessages(log, "String too long for TextMeshGenerator. Cutting off characters."), 1);
    EXPECT_EQ(r->generator->GetCharacterCount(), kMaxTextMeshCharacters);
    EXPECT_EQ(VisibleQuads(*r->generator), kMaxTextMeshCharacters);
    EXPECT_EQ(r->generator->GetCaretPositions().back().x, kMaxTextMeshCharacters * kGlyphAdvance);
}

// The outline font: square glyphs half an em wide, so 8 pixels at size 16.
TEST_F(TextLayoutTest, OutlineFontBoldMiddleLetter)
{
    OutlineFont outline;
    for (char c : std::string("abc"))
        outline.glyphs.push_back(OutlineSquareGlyph(uint16_t(c), 0, 0, 448, 512, 512));
    Font* font = MakeDynamicFont(16, WriteOutlineFont(outline), {});
    const std::u16string text = u"a<b>b</b>c";
    auto r = Lay(font, text, {.fontSize = 16});
    const TextMeshGenerator& g = *r->generator;
    EXPECT_EQ(VisibleQuads(g), 3);
    ASSERT_EQ(g.GetCaretPositions().size(), text.size() + 1);
    // Carets stand still across tags: 8 from the end of a through the opening tag to b, 16 from
    // the end of b through the closing tag to c, and 24 at the end.
    const float carets[] = {0, 8, 8, 8, 8, 16, 16, 16, 16, 16, 24};
    for (size_t i = 0; i < text.size() + 1; ++i)
        EXPECT_EQ(g.GetCaretPositions()[i].x, carets[i]) << i;
    for (int j : {1, 2, 3, 5, 6, 7, 8})
        EXPECT_TRUE(IsDegenerate(r->vertices, j)) << j;
    EXPECT_FALSE(IsDegenerate(r->vertices, 4));
    EXPECT_EQ(g.GetRect().width, 24.0f);
}

TEST_F(TextLayoutTest, SizeTagsSetTheLineHeight)
{
    OutlineFont outline;
    outline.glyphs.push_back(OutlineSquareGlyph(uint16_t('a'), 0, 0, 448, 512, 512));
    Font* font = MakeDynamicFont(16, WriteOutlineFont(outline), {});
    auto r = Lay(font, u"a<size=32>a</size>", {.fontSize = 16});
    const float spacing = font->GetLineSpacing();
    EXPECT_EQ(r->generator->GetDefaultLineHeight(), std::floor(spacing + 0.5f));
    ASSERT_EQ(r->generator->GetLineHeights().size(), 1u);
    // The tallest size on the line sets its height. Scaling comes before rounding: a spacing of
    // 18.4 would give 37, where doubling the rounded 18 would give 36.
    EXPECT_EQ(r->generator->GetLineHeights()[0], std::floor(spacing * 2.0f + 0.5f));
    // The bigger glyph advances twice as far.
    EXPECT_EQ(r->generator->GetCaretPositions().back().x, 8.0f + 16.0f);
}

// Damaged markup, lone surrogates, NUL and absurd numbers lay out without
// reading or writing past the arrays (the sanitizers watch).
TEST_F(TextLayoutTest, MalformedInputGivesADefinedLayout)
{
    const std::u16string texts[] = {u"<quad",
                                    u"<color=",
                                    u"<quad x=",
                                    u"<quad width=1 height=0>a",
                                    u"<size=99999999999>a</size>",
                                    std::u16string(u"\xD800"
                                                   u"a\0b<b",
                                                   6),
                                    u"<b></b><",
                                    u"a<quad>"};
    for (const std::u16string& text : texts)
        for (float lineSpacing : {1.0f, std::nanf(""), 1e30f})
        {
            auto r = Lay(StaticFont(), text, {.wrap = 10.0f, .keepGoing = true, .lineSpacing = lineSpacing});
            EXPECT_LE(VisibleQuads(*r->generator), int(text.size()));
            // The caret array is complete whatever the text holds, so a caller can look up any
            // index from 0 to the length.
            EXPECT_EQ(r->generator->GetCaretPositions().size(), text.size() + 1);
        }
    LogCapture log; // the static font refuses the size override
    auto huge = Lay(StaticFont(), u"abc", {.fontSize = 100000});
    EXPECT_EQ(VisibleQuads(*huge->generator), 3);
}

// Seeded kerning tables (sorted and not, with codes whose low bytes repeat
// those of "abc") and strings: each glyph stands where a plain loop puts it,
// adding the value its pair finds by the low-byte search over the stored entries.
TEST_F(TextLayoutTest, KerningMatchesAPlainSearchOfTheEntries)
{
    // The last three codes end in 0x61, 0x62 and 0x63, the codes of a, b and c. The low-byte
    // search can't tell them from the letters, though the font has no glyphs for them.
    const std::u16string alphabet = u"abc\u0161\u0162\u0263";
    uint32_t seed = 99;
    // A fixed seed gives the same tables and strings on each run, so a failure can be repeated.
    // Unsigned overflow wraps by definition, and the shift drops the lowest bits before the
    // remainder is taken.
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    for (int table = 0; table < 8; ++table)
    {
        SCOPED_TRACE(table);
        Font* font = StaticFont();
        auto& entries = font->GetKerningValues().entries;
        // Draws 1 to 12 entries with values from -4 to 4. The calls inside the braces run from
        // left to right, which keeps the sequence the same across compilers.
        for (uint32_t n = 1 + next(12); n > 0; --n)
            entries.push_back({{uint16_t(alphabet[next(6)]), uint16_t(alphabet[next(6)])}, float(int(next(9)) - 4)});
        // Even tables are sorted by the low bytes, first letter and then second. Odd tables keep
        // the order in which they were drawn.
        if (table % 2 == 0)
            std::sort(entries.begin(), entries.end(), [](const KerningPair& x, const KerningPair& y) {
                const int8_t xa = int8_t(x.first.first & 0xFF), xb = int8_t(x.first.second & 0xFF);
                const int8_t ya = int8_t(y.first.first & 0xFF), yb = int8_t(y.first.second & 0xFF);
                return xa < ya || (xa == ya && xb < yb);
            });
        const auto less = [](const KerningPair& e, std::pair<int8_t, int8_t> key) {
            const int8_t first = int8_t(e.first.first & 0xFF), second = int8_t(e.first.second & 0xFF);
            return first < key.first || (first == key.first && second < key.second);
        };
        for (int string = 0; string < 20; ++string)
        {
            std::u16string text;
            for (uint32_t n = 1 + next(30); n > 0; --n)
                text += alphabet[next(6)];
            auto r = Lay(font, text);
            float x = 0.0f;
            for (size_t i = 0; i < text.size(); ++i)
            {
                if (i > 0)
                {
                    // The pair is the previous and the current character, each cut to its low
                    // byte, so the first character of a string has none.
                    const std::pair<int8_t, int8_t> key{int8_t(text[i - 1] & 0xFF), int8_t(text[i] & 0xFF)};
                    const auto it = std::lower_bound(entries.begin(), entries.end(), key, less);
                    // lower_bound gives the first entry not below the key, which may be a
                    // different pair or the end, so equality has to be checked before the value is
                    // used.
                    if (it != entries.end() && int8_t(it->first.first & 0xFF) == key.first && int8_t(it->first.second & 0xFF) == key.second)
                        x += it->second;
                }
                // A code without a glyph has no offset and no advance but still takes part in
                // kerning. With a value of 3 for a and b, the text a, U+0162 puts the second quad
                // at 6 + 3 = 9, and the next character starts from 9 too.
                const bool known = text[i] < 0x100;
                EXPECT_EQ(r->vertices[i * 4].position.x, x + (known ? kVert.x : 0.0f)) << i;
                x += known ? kGlyphAdvance : 0.0f;
            }
        }
        // The next table gets a new font, so no kerning entries carry over.
        DestroySingleObject(font);
    }
}
