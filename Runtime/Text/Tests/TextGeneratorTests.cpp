// The UI text generator over the test-defined static font: placement by
// anchor and pivot, best fit, overflow and bounds, the short-box rule, and
// text far beyond the character limit.
#include <algorithm>
#include <cmath>
#include <string>

#include "Runtime/Text/Tests/TextTestSupport.h"
#include "Runtime/Text/TextGenerator.h"

class TextGeneratorTest : public TextMeshCacheTest
{
protected:
    TextGenerationSettings Box(float width, float height, int anchor = 0, Vector2f pivot = Vector2f(0.0f, 1.0f))
    {
        TextGenerationSettings s;
        s.fontSize = kCacheFontSize;
        s.extents = Vector2f(width, height);
        s.anchor = anchor;
        s.pivot = pivot;
        return s;
    }
    void Populate(const std::string& text, const TextGenerationSettings& s, Font* font = nullptr)
    {
        m_Generator.Populate(text.data(), text.size(), font != nullptr ? font : m_Font, s);
    }
    TextGenerator m_Generator;
};

TEST_F(TextGeneratorTest, NothingBeforePopulateAndWithoutAFont)
{
    EXPECT_FALSE(m_Generator.IsValid());
    EXPECT_EQ(m_Generator.GetVertexCount(), 0);
    EXPECT_TRUE(m_Generator.GetCharacters().empty());
    EXPECT_TRUE(m_Generator.GetLines().empty());
    Populate("ab", Box(100.0f, 50.0f));
    ASSERT_TRUE(m_Generator.IsValid());
    m_Generator.Populate("ab", 2, nullptr, Box(100.0f, 50.0f));
    EXPECT_FALSE(m_Generator.IsValid());
    // The old arrays stay.
    EXPECT_EQ(m_Generator.GetCharacters().size(), 3u);
}

TEST_F(TextGeneratorTest, CharactersLinesAndVertices)
{
    Populate("ab\nc", Box(100.0f, 50.0f));
    ASSERT_TRUE(m_Generator.IsValid());
    // One caret more than the text has characters.
    ASSERT_EQ(m_Generator.GetCharacters().size(), 5u);
    EXPECT_EQ(m_Generator.GetVertexCount(), 20);
    EXPECT_EQ(m_Generator.GetVertices().size(), 20u);
    ASSERT_EQ(m_Generator.GetLines().size(), 2u);
    EXPECT_EQ(m_Generator.GetLines()[0].startCharIdx, 0);
    EXPECT_EQ(m_Generator.GetLines()[1].startCharIdx, 3);
    EXPECT_EQ(m_Generator.GetLines()[0].height, 12);
    // Pivot (0, 1) leaves the top-left at the origin; y grows upward.
    const std::vector<UICharInfo>& chars = m_Generator.GetCharacters();
    EXPECT_FLOAT_EQ(chars[1].cursorPos.x, kCacheAdvance);
    EXPECT_FLOAT_EQ(chars[1].charWidth, kCacheAdvance);
    EXPECT_NEAR(chars[3].cursorPos.y, -12.0f, 1e-3f);
    EXPECT_NEAR(chars[0].cursorPos.y, 0.0f, 1e-3f);
    // The quad of c spans its glyph from the second line's caret.
    float left = 1e9f, right = -1e9f;
    for (int k = 12; k < 16; ++k)
    {
        left = std::min(left, m_Generator.GetVertices()[size_t(k)].position.x);
        right = std::max(right, m_Generator.GetVertices()[size_t(k)].position.x);
    }
    EXPECT_FLOAT_EQ(left, 0.0f);
    EXPECT_FLOAT_EQ(right, 5.0f);
}

TEST_F(TextGeneratorTest, PivotAndAnchorOffsets)
{
    // Offsets x and y are applied before y is negated.
    const struct
    {
        int anchor;
        Vector2f pivot;
        Vector2f firstCaret;
    } cases[] = {
        {0, {0.5f, 0.5f}, {-50.0f, 25.0f}},         {0, {0.0f, 0.0f}, {0.0f, 50.0f}}, {0, {1.0f, 1.0f}, {-100.0f, 0.0f}},
        {4, {0.0f, 1.0f}, {50.0f - 3.0f, -19.0f}}, // centre column: the caret starts half the text left of the middle
        {8, {0.0f, 1.0f}, {100.0f - 6.0f, -38.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.anchor);
        Populate("a", Box(100.0f, 50.0f, c.anchor, c.pivot));
        ASSERT_TRUE(m_Generator.IsValid());
        EXPECT_NEAR(m_Generator.GetCharacters()[0].cursorPos.x, c.firstCaret.x, 1e-3f);
        EXPECT_NEAR(m_Generator.GetCharacters()[0].cursorPos.y, c.firstCaret.y, 1e-3f);
    }
}

TEST_F(TextGeneratorTest, AMiddleAnchorInABoxShorterThanALineActsAsTheTopRow)
{
    TextGenerationSettings s = Box(100.0f, 5.0f, 3);
    s.keepGoing = true;
    Populate("ab", s);
    const Vector2f middle = m_Generator.GetCharacters()[1].cursorPos;
    s.anchor = 0;
    Populate("ab", s);
    EXPECT_EQ(m_Generator.GetCharacters()[1].cursorPos, middle);
    // With room for the line the middle row sits lower.
    Populate("ab", Box(100.0f, 50.0f, 3));
    EXPECT_LT(m_Generator.GetCharacters()[1].cursorPos.y, -1.0f);
}

TEST_F(TextGeneratorTest, OverflowAndUpdateBounds)
{
    const struct
    {
        int horizontal, vertical;
        bool updateBounds;
        float width, height;
    } cases[] = {
        {0, 0, true, 10.0001f, 50.0001f},  {1, 0, false, 10.0001f, 50.0001f},
        {1, 0, true, 18.0f, 50.0001f},     {0, 1, true, 10.0001f, 36.0f}, // the word broken into three lines
        {0, 1, false, 10.0001f, 50.0001f}, {1, 1, true, 18.0f, 12.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.horizontal << c.vertical << c.updateBounds);
        TextGenerationSettings s = Box(10.0f, 50.0f);
        s.horizontalOverflow = c.horizontal;
        s.verticalOverflow = c.vertical;
        s.updateBounds = c.updateBounds;
        Populate("abc", s);
        ASSERT_TRUE(m_Generator.IsValid());
        EXPECT_NEAR(m_Generator.GetWidth(), c.width, 1e-3f);
        EXPECT_NEAR(m_Generator.GetHeight(), c.height, 1e-3f);
    }
}

TEST_F(TextGeneratorTest, BestFitFindsTheLargestSizeThatFits)
{
    // Line height 12 at size 10, pixel-rounded: size 23 needs 28 (27.6), 24 needs 29 (28.8).
    for (int start : {10, 23, 40, 100})
    {
        SCOPED_TRACE(start);
        TextGenerationSettings s = Box(1000.0f, 28.0f);
        s.fontSize = start;
        s.bestFit = true;
        s.minSize = 10;
        s.maxSize = 40;
        Populate("abc", s);
        EXPECT_EQ(m_Generator.GetFontSizeUsedForBestFit(), 23);
        EXPECT_TRUE(m_Generator.IsValid());
    }
    // When nothing fits the search falls back to the size it started from.
    TextGenerationSettings s = Box(1000.0f, 3.0f);
    s.fontSize = 30;
    s.bestFit = true;
    s.minSize = 10;
    s.maxSize = 40;
    Populate("abc", s);
    EXPECT_EQ(m_Generator.GetFontSizeUsedForBestFit(), 30);
    // A requested size outside the range starts from its nearer end.
    s.fontSize = 4;
    Populate("abc", s);
    EXPECT_EQ(m_Generator.GetFontSizeUsedForBestFit(), 10);
}

TEST_F(TextGeneratorTest, TextBeyondTheLimitIsCutWhileConverting)
{
    const struct
    {
        size_t length;
        size_t characters;
        int errors;
    } cases[] = {{16382, 16383, 0}, {16383, 16383, 1}, {20000, 16383, 1}, {size_t(10) << 20, 16383, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'a');
        TextGenerationSettings s = Box(1e9f, 1e9f);
        s.horizontalOverflow = 1;
        LogCapture log;
        TextGenerator generator;
        generator.Populate(text.data(), text.size(), m_Font, s);
        ASSERT_TRUE(generator.IsValid());
        EXPECT_EQ(generator.GetCharacters().size(), c.characters);
        EXPECT_EQ(CountMessages(log, "String too long for TextMeshGenerator. Cutting off characters."), c.errors);
        // The vertex array never grows with the text beyond the limit.
        EXPECT_LE(generator.GetVertices().capacity(), size_t(16384) * 4);
    }
}

TEST(TextLayoutConversion, KeepsOneUnitPastTheLimit)
{
    const struct
    {
        std::string text;
        int length;
    } cases[] = {
        {"", 0},
        {"ab", 2},
        {std::string(16382, 'x'), 16382},
        {std::string(40000, 'x'), 16383},
        {[] {
             std::string s;
             for (int i = 0; i < 30000; ++i)
                 s += "\xE2\x82\xAC"; // three bytes, one unit
             return s;
         }(),
         16383},
        {[] {
             std::string s;
             for (int i = 0; i < 10000; ++i)
                 s += "\xF0\x9F\x98\x80"; // four bytes, two units
             return s;
         }(),
         16383},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.size());
        const UTF16String units = ConvertTextForLayout(c.text.data(), c.text.size());
        EXPECT_EQ(units.length, c.length);
        if (c.length > 0 && c.text[0] == 'x')
        {
            EXPECT_EQ(units.text[c.length - 1], u'x');
        }
    }
    const std::string euro = "\xE2\x82\xAC"
                             "a";
    const UTF16String units = ConvertTextForLayout(euro.data(), euro.size());
    ASSERT_EQ(units.length, 2);
    EXPECT_EQ(units.text[0], u'\x20AC');
}
