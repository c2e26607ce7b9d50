// The text-mesh cache over a static font whose glyphs the tests define: the
// key, the frames an entry lives, the filled mesh, and the caret queries.
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Text/Tests/TextTestSupport.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Text/TextMeshGenerator.h"

// Checks the key by pointer identity: an equal request returns the same entry, and changing one
// argument at a time returns another. The size checks catch entries made by a lookup that should
// have hit.
TEST_F(TextMeshCacheTest, OneEntryPerKey)
{
    CachedTextMesh* ab = Get("ab");
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(Get("ab"), ab);
    EXPECT_EQ(GetTextMeshCacheSize(), 1);
    // Each part of the key makes its own entry.
    EXPECT_NE(Get("ba"), ab);
    EXPECT_NE(Get("ab", 1, 0), ab);
    EXPECT_NE(Get("ab", 0, 2), ab);
    // The alpha differs by one, so the colour is compared exactly, not by closeness.
    EXPECT_NE(Get("ab", 0, 0, ColorRGBA32(255, 255, 255, 254)), ab);
    EXPECT_NE(Get("ab", 0, 0, ColorRGBA32(255, 255, 255, 255), false), ab);
    EXPECT_NE(Get("ab", 0, 0, ColorRGBA32(255, 255, 255, 255), true, true), ab);
    // Seven: "ab", "ba" and the five variants of "ab" above.
    EXPECT_EQ(GetTextMeshCacheSize(), 7);
    // Anchor 9 matches any anchor and alignment; stored as 0 when new.
    EXPECT_EQ(Get("ba", 9, 2)->anchor, 0);
    // Nothing with the text "abc" exists yet, so anchor 9 finds no match here and a new entry is
    // made. The size below is 8 and not 9 because the earlier request for "ba" with anchor 9
    // reused the stored entry, although its alignment of 2 differs.
    CachedTextMesh* fresh = Get("abc", 9, 0);
    EXPECT_EQ(fresh->anchor, 0);
    EXPECT_EQ(GetTextMeshCacheSize(), 8);
}

TEST_F(TextMeshCacheTest, AlignmentThreeTakesTheAnchorsColumn)
{
    // The column is the anchor modulo 3: anchor 5 sits in the right column, so alignment 3 becomes
    // 2.
    const int expected[9] = {0, 1, 2, 0, 1, 2, 0, 1, 2};
    for (int anchor = 0; anchor < 9; ++anchor)
    {
        SCOPED_TRACE(anchor);
        CachedTextMesh* entry = Get("ab", anchor, 3);
        EXPECT_EQ(entry->alignment, expected[anchor]);
        // Asking with the resolved alignment must hit the same entry, so 3 is replaced before the
        // entry is stored and makes no duplicate beside it.
        EXPECT_EQ(Get("ab", anchor, expected[anchor]), entry);
    }
}

// Size 20 and style 1 are the last two arguments. A static font cannot honour them, so the entry
// is stored with 0 for both.
TEST_F(TextMeshCacheTest, StaticFontDropsSizeAndStyleOverridesWithAWarning)
{
    LogCapture log;
    CachedTextMesh* entry =
        GetCachedTextMesh(CacheText("ab"), m_Font, 0, 0, 0.0f, 4.0f, 1.0f, true, false, ColorRGBA32(255, 255, 255, 255), 1.0f, 20, 1);
    EXPECT_EQ(entry->fontSize, 0);
    EXPECT_EQ(entry->fontStyle, 0);
    EXPECT_EQ(log.Messages(LogType_Warning),
              std::vector<std::string>{"Font size and style overrides are only supported for dynamic fonts."});
    // A hit makes no new entry and logs nothing more.
    log.Clear();
    // The request still carries 20 and 1 while the stored entry holds 0 and 0, so the lookup has
    // to allow for the dropped overrides. Otherwise every call would add an entry and another
    // warning.
    EXPECT_EQ(GetCachedTextMesh(CacheText("ab"), m_Font, 0, 0, 0.0f, 4.0f, 1.0f, true, false, ColorRGBA32(255, 255, 255, 255), 1.0f, 20, 1),
              entry);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(TextMeshCacheTest, AliveWhileRequestedGoneAfterSixUnrequestedFrames)
{
    CachedTextMesh* kept = Get("ab");
    Get("abc");
    // The ID is taken now because the mesh pointer can't be followed once the entry is gone, while
    // an ID can still be looked up and gives null.
    const int meshID = kept->mesh->GetInstanceID();
    // "ab" is requested after each frame step and before the trim, which keeps it alive. "abc" is
    // not requested again, so ten frames are enough for it to go and leave a size of 1.
    for (int frame = 0; frame < 10; ++frame)
    {
        NextFrame();
        EXPECT_EQ(Get("ab"), kept);
        TrimTextMeshCache();
    }
    EXPECT_EQ(GetTextMeshCacheSize(), 1);
    EXPECT_NE(Object::IDToPointer(meshID), nullptr);
    for (int frame = 1; frame <= 6; ++frame)
    {
        NextFrame();
        TrimTextMeshCache();
        // The last request came in the tenth frame above. Trims one to five frames later keep the
        // entry, and the sixth removes it together with its mesh.
        EXPECT_EQ(GetTextMeshCacheSize(), frame <= 5 ? 1 : 0) << frame;
    }
    EXPECT_EQ(Object::IDToPointer(meshID), nullptr);
}

TEST_F(TextMeshCacheTest, FlushDestroysEveryEntryAndMesh)
{
    // IDs are kept rather than entry pointers, since the flush destroys both the entries and their
    // meshes.
    const int first = Get("ab")->mesh->GetInstanceID();
    const int second = Get("abc")->mesh->GetInstanceID();
    FlushTextMeshCacheEntries();
    EXPECT_EQ(GetTextMeshCacheSize(), 0);
    EXPECT_EQ(Object::IDToPointer(first), nullptr);
    EXPECT_EQ(Object::IDToPointer(second), nullptr);
}

TEST_F(TextMeshCacheTest, MeshHoldsTheLayout)
{
    // The text is 25 characters: a, 15 for the opening tag, b and 8 for the closing tag. That puts
    // b at index 16, with its first vertex at 64.
    CachedTextMesh* entry = Get("a<color=#ff0000>b</color>", 0, 1);
    Mesh& mesh = *entry->mesh;
    // One quad per character of the text, plus the final line end.
    EXPECT_EQ(mesh.GetVertexCount(), uint32_t(25 * 4 + 4));
    EXPECT_TRUE(mesh.HasChannel(kShaderChannelVertex));
    EXPECT_TRUE(mesh.HasChannel(kShaderChannelColor));
    EXPECT_TRUE(mesh.HasChannel(kShaderChannelTexCoord0));
    EXPECT_FALSE(mesh.HasChannel(kShaderChannelNormal));
    std::vector<uint32_t> triangles;
    mesh.GetTriangles(triangles, 0);
    // Six indices per quad, so the tag characters have vertices but are not drawn.
    EXPECT_EQ(triangles.size(), 12u) << "two visible glyphs";
    std::vector<Vector3f> positions(mesh.GetVertexCount());
    mesh.ExtractVertexArray(positions.data());
    std::vector<ColorRGBA32> colors(mesh.GetVertexCount());
    mesh.ExtractColorArray(colors.data());
    // Centred: the 12-wide line starts at -6; b (index 16) follows a.
    EXPECT_EQ(positions[1].x, -6.0f + 5.0f);
    EXPECT_EQ(positions[16 * 4].x, 0.0f);
    EXPECT_EQ(colors[16 * 4], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(colors[0], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(entry->rect, Rectf(-6.0f, 0.0f, 12.0f, kCacheLineSpacing));
    // The bounds follow the rectangle: x runs from -6 to 6, so the centre is 0 and the half width
    // 6. The text is flat, so the depth is 0.
    EXPECT_EQ(mesh.GetBounds().m_Center, Vector3f(0.0f, kCacheLineSpacing / 2, 0.0f));
    EXPECT_EQ(mesh.GetBounds().m_Extent, Vector3f(6.0f, kCacheLineSpacing / 2, 0.0f));
    // One caret before each of the 25 characters and one after the last.
    EXPECT_EQ(entry->carets.size(), 26u);
}

TEST_F(TextMeshCacheTest, TextOffsetPerAnchor)
{
    // The odd width and height put the middles on half pixels: 10 + 101 / 2 = 60.5 across. The
    // right edge is 111 and the bottom 71. Only with pixel correction are such halves rounded.
    const Rectf rect(10.0f, 20.0f, 101.0f, 51.0f);
    const float H = kCacheLineSpacing;
    struct Case
    {
        int anchor;
        bool pixelCorrect;
        Vector2f expected;
    } cases[] = {
        {0, false, {10.0f, 20.0f}},     {1, false, {60.5f, 20.0f}},
        {2, false, {111.0f, 20.0f}},    {3, false, {10.0f, (71.0f + 20.0f - H) / 2}},
        {4, true, {61.0f, 40.0f}}, // 60.5 and 39.5 rounded up
        {5, false, {111.0f, 39.5f}},    {6, false, {10.0f, 71.0f - H}},
        {7, false, {60.5f, 71.0f - H}}, {8, true, {111.0f, 59.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.anchor);
        CachedTextMesh* entry = Get("ab", c.anchor, 0, ColorRGBA32(255, 255, 255, 255), true, c.pixelCorrect);
        EXPECT_EQ(GetTextOffset(*entry, rect), c.expected);
    }
    // Changing a copy leaves the cached entry as it was. Without a mesh, and with an anchor
    // outside 0 to 8, the offset is zero and not the rectangle's corner.
    CachedTextMesh other = *Get("ab");
    other.mesh = nullptr;
    other.anchor = 12;
    EXPECT_EQ(GetTextOffset(other, rect), Vector2f(0.0f, 0.0f));
}

TEST_F(TextMeshCacheTest, CursorPositionIsTheCaretPlusTheOffset)
{
    CachedTextMesh* entry = Get("ab\nc");
    const Rectf rect(100.0f, 50.0f, 10.0f, 10.0f);
    struct Case
    {
        int index;
        Vector2f expected;
    } cases[] = {
        {0, {100.0f, 50.0f}},     {1, {106.0f, 50.0f}},  {2, {112.0f, 50.0f}},  {3, {100.0f, 62.0f}},
        {4, {106.0f, 62.0f}},     {-3, {100.0f, 50.0f}}, {99, {106.0f, 62.0f}}, // clamped to the text
        {70000, {106.0f, 62.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(GetCursorPosition(*entry, rect, c.index), c.expected);
    }
}

TEST_F(TextMeshCacheTest, CursorIndexAtPosition)
{
    // Carets: a 0, b 6, line end 12 on line 0; c 0, end 6 on line 1 (y 12).
    CachedTextMesh* entry = Get("ab\nc");
    const Rectf rect(100.0f, 50.0f, 10.0f, 10.0f);
    struct Case
    {
        Vector2f point;
        int expected;
    } cases[] = {
        {{100.0f, 55.0f}, 0}, {{102.9f, 55.0f}, 0}, {{103.1f, 55.0f}, 1}, {{108.0f, 55.0f}, 1}, {{109.5f, 55.0f}, 2}, {{200.0f, 55.0f}, 2},
        {{101.0f, 65.0f}, 3}, {{104.0f, 65.0f}, 4}, {{300.0f, 65.0f}, 4}, {{101.0f, 10.0f}, 0}, {{50.0f, 500.0f}, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(GetCursorIndexAtPosition(*entry, rect, c.point), c.expected);
    }
}

TEST_F(TextMeshCacheTest, NoFontAndNoBuiltinFontGivesAnEmptyEntry)
{
    LogCapture log;
    CachedTextMesh* entry =
        GetCachedTextMesh(CacheText("ab"), nullptr, 0, 0, 0.0f, 4.0f, 1.0f, true, false, ColorRGBA32(255, 255, 255, 255), 1.0f, 0, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mesh, nullptr);
    const Rectf rect(3.0f, 4.0f, 10.0f, 10.0f);
    // Without a mesh the queries still answer: the cursor stands at the rectangle's corner and the
    // index is 0.
    EXPECT_EQ(GetCursorPosition(*entry, rect, 1), Vector2f(3.0f, 4.0f));
    EXPECT_EQ(GetCursorIndexAtPosition(*entry, rect, Vector2f(50.0f, 50.0f)), 0);
}

TEST_F(TextMeshCacheTest, ATabSizeNoIntHoldsTakesTheDefault)
{
    auto caretAfterTab = [this](float tabSize) {
        CachedTextMesh* entry = GetCachedTextMesh(CacheText("a\tb"), m_Font, 0, 0, 0.0f, tabSize, 1.0f, true, false,
                                                  ColorRGBA32(255, 255, 255, 255), 1.0f, 0, 0);
        // Caret 2 stands after the tab. The -1 marks a missing caret and fails the comparison with
        // kCacheAdvance, so two layouts without carets can't pass as equal.
        return entry->carets.size() > 2 ? entry->carets[2].x : -1.0f;
    };
    const float expected = caretAfterTab(4.0f);
    EXPECT_GT(expected, kCacheAdvance);
    // Converting NaN, infinity or a float beyond the int range to int is undefined in C++, so
    // these values must be caught before the conversion. They lay out as a tab size of 4 does.
    for (float tabSize : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f, -1e30f})
    {
        SCOPED_TRACE(tabSize);
        EXPECT_EQ(caretAfterTab(tabSize), expected);
    }
}
