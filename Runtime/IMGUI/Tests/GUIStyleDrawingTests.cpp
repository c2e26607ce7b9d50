/*
 * Checks how a GUIStyle picks its state, places, clips and draws its content, and measures it.
 * Most tests put a fake text rendering in place whose characters and lines have fixed sizes, so
 * the expected numbers can be worked out by hand, and read the drawn quads back from the recording
 * device's vertex memory. The last tests run the real text module with a small font instead. Text
 * rendering and default font are global, so the fixtures that replace them put them back in
 * TearDown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/IMGUI/Drawing/GUIClip.h"
#include "Runtime/IMGUI/Drawing/GUIStyleDrawing.h"
#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/IMGUI/Tests/IMGUIDrawingTestSupport.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Text/ITextRendering.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/UI/GUIElements/GUITexture.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Lays text out as 7-pixel characters, 16-pixel lines, perLine characters to
// a line, and records every request.
class FakeTextRendering final : public ITextRendering
{
public:
    struct Request
    {
        int length;
        Font* font;
        int anchor;
        float wrapWidth;
        uint32_t color;
        int fontSize, fontStyle;
        float scale;
    };
    // Lays nothing out: it notes the request and hands back an entry with a size but no mesh, so
    // the text itself never adds a draw. Tests can therefore count background, image and cursor
    // quads alone.
    CachedTextMesh* GetGenerator(const UTF16String& text, Font* font, int anchor, int, float wrapWidth, float, float, bool,
                                 bool pixelCorrect, ColorRGBA32 color, float scale, int fontSize, int fontStyle) override
    {
        requests.push_back({text.length, font, anchor, wrapWidth, color.GetUInt32(), fontSize, fontStyle, scale});
        CachedTextMesh& e = entries.emplace_back();
        // Rounds up: 10 characters at 4 to a line are (10 + 3) / 4 = 3 lines, so the rect is 28
        // wide and 48 high. An empty text has no lines and no size.
        const int lines = (text.length + perLine - 1) / perLine;
        e.rect = Rectf(0.0f, 0.0f, 7.0f * float(std::min(text.length, perLine)), 16.0f * float(lines));
        e.anchor = anchor;
        e.pixelCorrect = pixelCorrect;
        return &e;
    }
    // Index 5 with 4 characters to a line is column 1 of the second line: 7 to the right, 16 down.
    // An index on a line break, such as 4, is the start of the next line and not the end of this
    // one.
    Vector2f GetCursorPosition(const CachedTextMesh&, const Rectf& rect, int index) override
    {
        return Vector2f(rect.x + 7.0f * float(index % perLine), rect.y + 16.0f * float(index / perLine));
    }
    // Looks at x alone, so it is the inverse of GetCursorPosition for the first line only.
    int GetCursorIndex(const CachedTextMesh&, const Rectf& rect, Vector2f position) override { return int((position.x - rect.x) / 7.0f); }
    void FlushCache() override {}
    int GetCharacterCountInWidth(Font&, const uint16_t*, int count, float width, int size, int) override
    {
        lastWidth = width;
        lastSize = size;
        return std::min(count, int(width / 7.0f));
    }

    std::vector<Request> requests;
    // A deque, because callers hold pointers to its entries and adding at the end of a deque does
    // not move the ones already there.
    std::deque<CachedTextMesh> entries;
    // High enough to keep the tests' texts on one line unless a test lowers it.
    int perLine = 1000;
    float lastWidth = 0.0f;
    int lastSize = -1;
};

GUIContent Text(const char* text)
{
    GUIContent c;
    c.text = UTF16String(text);
    return c;
}

// Edges rather than position and size, as the tests compare corners.
struct Quad
{
    float x0, y0, x1, y1;
    ColorRGBA32 color;
};

} // namespace

TEST(GUIContentPlacementTest, ImageAndTextArePlacedByPositionAndAlignment)
{
    struct Case
    {
        const char* name;
        Rectf padded;
        Vector2f image, text;
        int position, alignment;
        Vector2f offset;
        Rectf imageRect, textRect;
        Vector2f size;
    };
    // Middle centre is 10 + (100 - 30) / 2 = 45 and 20 + (50 - 16) / 2 = 37. Lower right is 110 -
    // 30 + 2 = 82 and 70 - 16 - 3 = 51. With the image left, the lower of the two is centred on
    // the taller, (16 - 10) / 2 = 3, and the text starts one pixel past the image, a pixel the
    // size does not count. An alignment past 8 acts as upper left, and an unknown position places
    // nothing.
    const Case cases[] = {
        {"text only, upper left", {10, 20, 100, 50}, {0, 0}, {30, 16}, 3, 0, {0, 0}, {}, {10, 20, 30, 16}, {30, 16}},
        {"text only, middle centre", {10, 20, 100, 50}, {0, 0}, {30, 16}, 3, 4, {0, 0}, {}, {45, 37, 30, 16}, {30, 16}},
        {"text only, lower right, offset", {10, 20, 100, 50}, {0, 0}, {30, 16}, 3, 8, {2, -3}, {}, {82, 51, 30, 16}, {30, 16}},
        {"alignment past 8", {10, 20, 100, 50}, {0, 0}, {30, 16}, 3, 9, {0, 0}, {}, {10, 20, 30, 16}, {30, 16}},
        {"image left, room enough", {0, 0, 100, 50}, {20, 10}, {30, 16}, 0, 0, {0, 0}, {0, 3, 20, 10}, {21, 0, 30, 16}, {50, 16}},
        // The rect leaves 40 for an 80-wide image: half size, never more.
        {"image left, too narrow", {0, 0, 70, 50}, {80, 40}, {30, 16}, 0, 0, {0, 0}, {0, 0, 40, 20}, {41, 2, 30, 16}, {70, 20}},
        {"image left, no text", {0, 0, 100, 50}, {20, 10}, {0, 0}, 0, 0, {0, 0}, {0, 0, 20, 10}, {}, {20, 10}},
        {"image above", {0, 0, 100, 100}, {20, 10}, {30, 16}, 1, 0, {0, 0}, {5, 0, 20, 10}, {0, 10, 30, 16}, {30, 26}},
        {"image only, shrunk", {0, 0, 10, 100}, {20, 10}, {30, 16}, 2, 0, {0, 0}, {0, 0, 10, 5}, {}, {10, 5}},
        {"image only, never enlarged", {0, 0, 100, 100}, {20, 10}, {0, 0}, 2, 4, {0, 0}, {40, 45, 20, 10}, {}, {20, 10}},
        {"unknown position", {0, 0, 100, 100}, {20, 10}, {30, 16}, 7, 0, {0, 0}, {}, {}, {0, 0}},
    };
    for (const Case& c : cases)
    {
        const GUIContentPlacement p = PlaceGUIContent(c.padded, c.image, c.text, c.position, c.alignment, c.offset);
        ExpectRect(p.imageRect, c.imageRect.x, c.imageRect.y, c.imageRect.width, c.imageRect.height, std::string(c.name) + " image");
        ExpectRect(p.textRect, c.textRect.x, c.textRect.y, c.textRect.width, c.textRect.height, std::string(c.name) + " text");
        EXPECT_FLOAT_EQ(p.size.x, c.size.x) << c.name;
        EXPECT_FLOAT_EQ(p.size.y, c.size.y) << c.name;
    }
}

// Gives each test a repaint context with an unlimited font-and-text setup of its own: a style
// without backgrounds, a fake text rendering and a clip stack with its base entry only.
class GUIStyleDrawingTest : public IMGUIDrawingTest
{
protected:
    void SetUp() override
    {
        IMGUIDrawingTest::SetUp();
        // Taken before the fake goes in, or TearDown would put the fake back after it is gone.
        m_SavedText = GetITextRendering();
        SetITextRendering(&m_Text);
        BuiltinTextures::Create();
        InputEvent event = MakeGUIEvent(InputEvent::kRepaint, Vector2f(0.0f, 0.0f));
        GUIClip::Begin(m_Clip, event);
        m_Context.clip = &m_Clip;
        // The context points at the member, not at the event used to begin the clip, so a test
        // moves the mouse by changing m_Event.
        m_Context.event = &m_Event;
        // Lines of 18 pixels against the fake's 16, so a result shows which of the two heights it
        // came from.
        m_Font = MakeFont(16, 18.0f);
        m_Style.font.instanceID = m_Font->GetInstanceID();
    }
    void TearDown() override
    {
        // The default font is static and would otherwise go on naming a font made for this test.
        GUIStyle::SetDefaultFont(nullptr);
        SetITextRendering(m_SavedText);
        IMGUIDrawingTest::TearDown();
    }

    // The quads drawn since the log was cleared: one per chunk; the last one's
    // corners from the device's vertex memory.
    size_t DrawCount() const { return m_Device.LinesContaining("DrawChunk").size(); }
    // Call it only after a draw, as four vertices are read without a check. The colour is the
    // first corner's, which stands for the quad because its corners share one.
    Quad LastQuad()
    {
        const std::vector<uint8_t>& memory = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
        const auto* v = reinterpret_cast<const GUIVertex*>(memory.data());
        Quad q{v[0].x, v[0].y, v[0].x, v[0].y, v[0].color};
        for (int i = 1; i < 4; ++i)
        {
            q.x0 = std::min(q.x0, v[i].x);
            q.x1 = std::max(q.x1, v[i].x);
            q.y0 = std::min(q.y0, v[i].y);
            q.y1 = std::max(q.y1, v[i].y);
        }
        return q;
    }

    FakeTextRendering m_Text;
    ITextRendering* m_SavedText = nullptr;
    GUIClipState m_Clip;
    InputEvent m_Event;
    GUIStyleContext m_Context;
    GUIStyle m_Style;
    Font* m_Font = nullptr;
};

TEST_F(GUIStyleDrawingTest, StatesWithoutABackgroundAreNeverChosen)
{
    // Backgrounds on: bit i for state i (normal, hover, active, focused, on …).
    struct Case
    {
        const char* name;
        unsigned backgrounds;
        bool hover, active, on, focus, enabled;
        int expected;
    };
    // The masks clear a single bit: 0xFD takes the background from state 1, 0xF7 from 3, 0xDF from
    // 5 and 0xEF from 4. A missing focused background falls back to hover even though the mouse is
    // not over, and a missing on state falls back to normal.
    const Case cases[] = {
        {"nothing", 0xFF, false, false, false, false, true, 0},
        {"hover", 0xFF, true, false, false, false, true, 1},
        {"hover without background", 0xFD, true, false, false, false, true, 0},
        {"active needs hover", 0xFF, false, true, false, false, true, 0},
        {"active and hover", 0xFF, true, true, false, false, true, 2},
        {"focus", 0xFF, false, false, false, true, true, 3},
        {"focus falls back to hover", 0xF7, false, false, false, true, true, 1},
        {"active beats focus", 0xFF, true, true, false, true, true, 2},
        {"disabled", 0xFF, true, true, false, true, false, 0},
        {"on", 0xFF, false, false, true, false, true, 4},
        {"on hover", 0xFF, true, false, true, false, true, 5},
        {"on active", 0xFF, true, true, true, false, true, 6},
        {"on focused", 0xFF, false, false, true, true, true, 7},
        {"on disabled", 0xFF, true, true, true, false, false, 4},
        {"on hover without background", 0xDF, true, false, true, false, true, 4},
        {"on normal without background", 0xEF, false, false, true, false, true, 0},
    };
    Texture2D* texture = MakeTexture(4, 4);
    for (const Case& c : cases)
    {
        GUIStyle style;
        for (int i = 0; i < GUIStyle::kStateCount; ++i)
            style.states[i].background.instanceID = ((c.backgrounds >> i) & 1u) != 0 ? texture->GetInstanceID() : 0;
        m_Context.enabled = c.enabled;
        const GUIStyleState& chosen = style.GetStyleState(m_Context, c.hover, c.active, c.on, c.focus);
        // The result is a reference into the style's own array, so the distance from its start is
        // the index of the state.
        EXPECT_EQ(&chosen - style.states, c.expected) << c.name;
    }
}

TEST_F(GUIStyleDrawingTest, BackgroundsSnapTheirEdgesRoundingHalfUpAndGrowByTheOverflow)
{
    Texture2D* texture = MakeTexture(8, 8);
    m_Style.states[0].background.instanceID = texture->GetInstanceID();
    struct Case
    {
        const char* name;
        Rectf rect;
        bool selection;
        int overflow;
        Quad expected;
    };
    // Left is 0.5, which becomes 1. A plain draw rounds the right edge itself, 0.5 + 10.5 = 11,
    // while the selection draw rounds the width, 10.5 to 11, and adds it to the rounded left: 12.
    // Vertically both arrive at 31. The overflow moves every edge out by 2, from 10 to 8 and from
    // 30 to 32.
    const Case cases[] = {
        {"half snaps up", {0.5f, 10.4f, 10.5f, 20.6f}, false, 0, {1, 10, 11, 31, {}}},
        {"rounded width", {0.5f, 10.4f, 10.5f, 20.6f}, true, 0, {1, 10, 12, 31, {}}},
        {"overflow", {10, 10, 20, 20}, false, 2, {8, 8, 32, 32, {}}},
    };
    for (const Case& c : cases)
    {
        m_Style.overflow = RectOffset{c.overflow, c.overflow, c.overflow, c.overflow};
        m_Device.ClearLog();
        // The focus flag is off, so no cursor quad follows the background and the count stays at
        // one.
        if (c.selection)
            m_Style.DrawWithTextSelection(m_Context, c.rect, GUIContent(), false, false, false, false, false, 0, 0, ColorRGBAf(1, 1, 1, 1),
                                          ColorRGBAf(1, 1, 1, 1));
        else
            m_Style.Draw(m_Context, c.rect, GUIContent(), false, false, false, false);
        ASSERT_EQ(DrawCount(), 1u) << c.name;
        const Quad q = LastQuad();
        EXPECT_FLOAT_EQ(q.x0, c.expected.x0) << c.name;
        EXPECT_FLOAT_EQ(q.y0, c.expected.y0) << c.name;
        EXPECT_FLOAT_EQ(q.x1, c.expected.x1) << c.name;
        EXPECT_FLOAT_EQ(q.y1, c.expected.y1) << c.name;
    }
}

TEST_F(GUIStyleDrawingTest, ColoursMultiplyAndADisabledGUIHalvesAlpha)
{
    Texture2D* texture = MakeTexture(8, 8);
    m_Style.states[0].background.instanceID = texture->GetInstanceID();
    m_Style.states[0].textColor = ColorRGBAf(1.0f, 0.5f, 1.0f, 1.0f);
    // One halved channel per factor, so a missing factor shows by itself. The background gets red
    // from its own colour and blue from the general one. The text gets green from the state, blue
    // from the general colour and alpha from the content colour: 0.5 is 128, and 64 once the GUI
    // is disabled.
    m_Context.color = ColorRGBAf(1.0f, 1.0f, 0.5f, 1.0f);
    m_Context.backgroundColor = ColorRGBAf(0.5f, 1.0f, 1.0f, 1.0f);
    m_Context.contentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f);
    for (const bool enabled : {true, false})
    {
        m_Context.enabled = enabled;
        m_Device.ClearLog();
        m_Text.requests.clear();
        m_Style.Draw(m_Context, Rectf(0, 0, 100, 20), Text("OK"), false, false, false, false);
        // The fake text draws nothing, so the last quad is the background.
        const ColorRGBA32 background = LastQuad().color;
        EXPECT_EQ(background.r, 128);
        EXPECT_EQ(background.g, 255);
        EXPECT_EQ(background.b, 128);
        EXPECT_EQ(background.a, enabled ? 255 : 128);
        ASSERT_EQ(m_Text.requests.size(), 1u);
        const ColorRGBA32 expectedText(255, 128, 128, enabled ? 128 : 64);
        EXPECT_EQ(m_Text.requests[0].color, expectedText.GetUInt32()) << enabled;
    }
}

TEST_F(GUIStyleDrawingTest, RectsOutsideTheVisibleRowsOrNotNumbersDrawNothing)
{
    Texture2D* texture = MakeTexture(8, 8);
    m_Style.states[0].background.instanceID = texture->GetInstanceID();
    InputEvent event = MakeGUIEvent(InputEvent::kRepaint, Vector2f(0.0f, 0.0f));
    // Shows 100 rows, so in its own space y 0 to 100 is visible.
    GUIClip::Push(m_Clip, event, Rectf(0, 100, 200, 100), Vector2f(0, 0), Vector2f(0, 0), false);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Rectf rect;
        size_t draws;
    };
    // One rect ends at -10, above the rows, and one starts at 101, below them. Far to the left is
    // still drawn, as rects are skipped by their rows and not by their columns. A NaN in position
    // or size draws nothing.
    const Case cases[] = {
        {{0, -30, 50, 20}, 0}, {{0, 101, 50, 20}, 0}, {{-500, 10, 50, 20}, 1}, {{nan, 10, 50, 20}, 0}, {{0, 10, 50, nan}, 0}};
    for (const Case& c : cases)
    {
        m_Device.ClearLog();
        m_Style.Draw(m_Context, c.rect, Text("x"), false, false, false, false);
        EXPECT_EQ(DrawCount(), c.draws) << c.rect.x << "," << c.rect.y;
    }
}

TEST_F(GUIStyleDrawingTest, ClippedContentThatCannotShowIsSkipped)
{
    Texture2D* image = MakeTexture(40, 40);
    GUIContent content;
    // The image is 40 by 40 while the rect drawn below is 20 by 20, so it has to be shrunk.
    content.image = image->GetInstanceID();
    m_Style.imagePosition = 2;
    struct Case
    {
        const char* name;
        int clipping;
        Vector2f clipOffset;
        size_t draws;
    };
    // The image is shrunk to the padded rect, so it always fits: clipping
    // changes nothing. An image-left layout with text too wide does not.
    const Case cases[] = {{"fits", 1, {0, 0}, 1}, {"fits, offset far away", 1, {-1000, 0}, 1}};
    for (const Case& c : cases)
    {
        m_Style.textClipping = c.clipping;
        m_Style.clipOffset.x = c.clipOffset.x;
        m_Device.ClearLog();
        m_Style.Draw(m_Context, Rectf(0, 0, 20, 20), content, false, false, false, false);
        EXPECT_EQ(DrawCount(), c.draws) << c.name;
        // Drawing may narrow the clip for its content; afterwards the shared clip matrix must be
        // that of the visible rect again, or whatever draws next would be cut too.
        EXPECT_TRUE(CompareApproximately(ClipTextureMatrix(), GUITextureDrawing::ComputeClipMatrix(m_Clip.visibleRect))) << c.name;
    }
    // Two lines of text beside the image are taller than the padded rect.
    InputEvent event = MakeGUIEvent(InputEvent::kRepaint, Vector2f(0.0f, 0.0f));
    // Gives the clip an edge the offset can pass: moved by -1000, the clip rect lies wholly
    // outside these 200 pixels.
    GUIClip::Push(m_Clip, event, Rectf(0, 0, 200, 200), Vector2f(0, 0), Vector2f(0, 0), false);
    m_Text.perLine = 2;
    m_Style.imagePosition = 0;
    m_Style.textClipping = 1;
    // With two characters to a line this is 32 pixels high, more than the 20 of the rect, so the
    // content does need clipping.
    content.text = UTF16String("abcd");
    for (const float offset : {0.0f, -1000.0f})
    {
        m_Style.clipOffset.x = offset;
        m_Device.ClearLog();
        m_Style.Draw(m_Context, Rectf(0, 0, 100, 20), content, false, false, false, false);
        // The clip rect moved wholly out of sight draws nothing at all.
        EXPECT_EQ(DrawCount(), offset == 0.0f ? 1u : 0u) << offset;
        EXPECT_TRUE(CompareApproximately(ClipTextureMatrix(), GUITextureDrawing::ComputeClipMatrix(m_Clip.visibleRect))) << offset;
    }
}

TEST_F(GUIStyleDrawingTest, HoverActiveAndFocusComeFromTheControlIDs)
{
    Texture2D* texture = MakeTexture(8, 8);
    // The text colour's red is a quarter of the state's index, so the colour in the text request
    // tells which state was picked: 0.5 means state 2.
    for (int i = 0; i < 4; ++i)
    {
        m_Style.states[i].background.instanceID = texture->GetInstanceID();
        m_Style.states[i].textColor = ColorRGBAf(float(i) / 4.0f, 0.0f, 0.0f, 1.0f);
    }
    struct Case
    {
        const char* name;
        Vector2f mouse;
        int hot, keyboard;
        bool clipEnabled;
        int expectedState;
        bool mouseUsed;
        bool mouseTip, keyboardTip;
    };
    // The control drawn is 7. Its right edge is exclusive, so x = 20 is already outside. With
    // another control hot the mouse still counts as used but gives neither hover nor tooltip.
    // While 7 itself is hot, its mouse tooltip stays even when the mouse has left. A disabled clip
    // hides the mouse although its position is inside.
    const Case cases[] = {
        {"away", {500, 500}, 0, 0, true, 0, false, false, false},
        {"over", {5, 5}, 0, 0, true, 1, true, true, false},
        {"over the right edge", {20, 5}, 0, 0, true, 0, false, false, false},
        {"over, another hot", {5, 5}, 9, 0, true, 0, true, false, false},
        {"pressed", {5, 5}, 7, 0, true, 2, true, true, false},
        {"hot elsewhere", {500, 5}, 7, 0, true, 0, false, true, false},
        {"outside the clip", {5, 5}, 0, 0, false, 0, false, false, false},
        {"focused", {500, 500}, 0, 7, true, 3, false, false, true},
    };
    GUIContent content = Text("b");
    content.tooltip = UTF16String("tip");
    for (const Case& c : cases)
    {
        m_Event.mousePosition = c.mouse;
        m_Clip.enabled = c.clipEnabled;
        m_Context.hotControl = c.hot;
        m_Context.keyboardControl = c.keyboard;
        // These are outputs the draw only adds to, so they are reset for each case.
        m_Context.mouseUsed = false;
        m_Context.mouseTooltip = UTF16String();
        m_Context.keyboardTooltip = UTF16String();
        m_Text.requests.clear();
        m_Style.DrawWithControlID(m_Context, Rectf(0, 0, 20, 10), content, 7, false);
        ASSERT_EQ(m_Text.requests.size(), 1u) << c.name;
        EXPECT_EQ(m_Text.requests[0].color, GUITextureDrawing::ToColor32(float(c.expectedState) / 4.0f, 0, 0, 1).GetUInt32()) << c.name;
        EXPECT_EQ(m_Context.mouseUsed, c.mouseUsed) << c.name;
        EXPECT_EQ(m_Context.mouseTooltip.length, c.mouseTip ? 3 : 0) << c.name;
        EXPECT_EQ(m_Context.keyboardTooltip.length, c.keyboardTip ? 3 : 0) << c.name;
    }
}

TEST_F(GUIStyleDrawingTest, SizesAddPaddingAndFixedSizesWin)
{
    Texture2D* image = MakeTexture(20, 30);
    struct Case
    {
        const char* name;
        const char* text;
        bool withImage;
        int position;
        float fixedWidth, fixedHeight;
        Vector2f size;
    };
    const Case cases[] = {
        {"text", "abcd", false, 0, 0, 0, {28 + 6, 16 + 4}},       {"image left", "abcd", true, 0, 0, 0, {48 + 6, 30 + 4}},
        {"image above", "abcd", true, 1, 0, 0, {28 + 6, 46 + 4}}, {"image only", "abcd", true, 2, 0, 0, {20 + 6, 30 + 4}},
        {"text only", "abcd", true, 3, 0, 0, {28 + 6, 16 + 4}},   {"nothing: a line high", "", false, 0, 0, 0, {6, 18 + 4}},
        {"fixed width", "abcd", false, 0, 100, 0, {100, 20}},     {"both fixed", "abcd", false, 0, 100, 50, {100, 50}},
    };
    // Left and right add 6, top and bottom 4, which are the second terms in the table. Image left
    // adds the widths, 20 + 28, and takes the greater height, 30; image above does the reverse, 28
    // wide and 30 + 16 high. Empty content is as high as the font's 18-pixel line. A fixed size is
    // the final one, with no padding on top.
    m_Style.padding = RectOffset{2, 4, 1, 3};
    for (const Case& c : cases)
    {
        GUIContent content = Text(c.text);
        content.image = c.withImage ? image->GetInstanceID() : 0;
        m_Style.imagePosition = c.position;
        m_Style.fixedWidth = c.fixedWidth;
        m_Style.fixedHeight = c.fixedHeight;
        const Vector2f size = m_Style.CalcSize(m_Context, content);
        EXPECT_FLOAT_EQ(size.x, c.size.x) << c.name;
        EXPECT_FLOAT_EQ(size.y, c.size.y) << c.name;
    }
}

TEST_F(GUIStyleDrawingTest, HeightsWrapAtTheGivenWidth)
{
    m_Text.perLine = 4;
    m_Style.wordWrap = true;
    m_Style.padding = RectOffset{0, 0, 2, 2};
    // Ten characters at four to a line make three lines of 16, plus 4 of padding.
    EXPECT_FLOAT_EQ(m_Style.CalcHeight(m_Context, Text("abcdefghij"), 28.0f), 3 * 16 + 4);
    ASSERT_FALSE(m_Text.requests.empty());
    // There is no padding at the sides here, so the full width goes into the text request.
    EXPECT_FLOAT_EQ(m_Text.requests.back().wrapWidth, 28.0f);
    // A fixed height replaces the measured one outright, padding included.
    m_Style.fixedHeight = 11.0f;
    EXPECT_FLOAT_EQ(m_Style.CalcHeight(m_Context, Text("abcdefghij"), 28.0f), 11.0f);
}

TEST_F(GUIStyleDrawingTest, MinMaxWidthsUseTheStylesFontSizeOnlyWithItsOwnFont)
{
    struct Case
    {
        const char* name;
        bool ownFont, wordWrap;
        float min, max;
        int requestedSize;
    };
    // Ten characters of 7 pixels and 5 of padding give 75. Without wrapping the least width equals
    // the greatest; with it, the least is 32 plus the padding. The font size 20 set below is asked
    // for with the style's own font only: the default font is asked for with 0.
    const Case cases[] = {
        {"own font", true, false, 70 + 5, 70 + 5, 20},
        {"own font, wrapping", true, true, 32 + 5, 70 + 5, 20},
        {"default font", false, false, 70 + 5, 70 + 5, 0},
    };
    Font* other = MakeFont(12, 14.0f);
    // Set for all cases, so the first two also show that the style's own font goes before it.
    GUIStyle::SetDefaultFont(other);
    for (const Case& c : cases)
    {
        m_Style.font.instanceID = c.ownFont ? m_Font->GetInstanceID() : 0;
        m_Style.fontSize = 20;
        m_Style.wordWrap = c.wordWrap;
        m_Style.padding = RectOffset{2, 3, 0, 0};
        m_Text.requests.clear();
        float lo = -1.0f, hi = -1.0f;
        m_Style.CalcMinMaxWidth(m_Context, Text("abcdefghij"), &lo, &hi);
        EXPECT_FLOAT_EQ(lo, c.min) << c.name;
        EXPECT_FLOAT_EQ(hi, c.max) << c.name;
        ASSERT_EQ(m_Text.requests.size(), 1u) << c.name;
        EXPECT_EQ(m_Text.requests[0].fontSize, c.requestedSize) << c.name;
        EXPECT_EQ(m_Text.requests[0].font, c.ownFont ? m_Font : other) << c.name;
        // Widths are measured unwrapped and in plain white, even when the style wraps words.
        EXPECT_EQ(m_Text.requests[0].wrapWidth, 0.0f) << c.name;
        EXPECT_EQ(m_Text.requests[0].color, 0xFFFFFFFFu) << c.name;
    }
}

TEST_F(GUIStyleDrawingTest, LineHeightsScaleWithTheFontSizeUpTo500)
{
    struct Case
    {
        int fontSize;
        float lineHeight;
        int requested;
    };
    // A 16-pixel font with 18-pixel lines.
    const Case cases[] = {{0, 18.0f, 0}, {32, 36.0f, 32}, {1000, 18.0f * 500.0f / 16.0f, 500}, {100000, 18.0f * 500.0f / 16.0f, 500}};
    for (const Case& c : cases)
    {
        m_Style.fontSize = c.fontSize;
        EXPECT_FLOAT_EQ(m_Style.GetLineHeight(), c.lineHeight) << c.fontSize;
        m_Text.requests.clear();
        m_Style.CalcSize(m_Context, Text("a"));
        ASSERT_EQ(m_Text.requests.size(), 1u);
        EXPECT_EQ(m_Text.requests[0].fontSize, c.requested) << c.fontSize;
    }
}

TEST_F(GUIStyleDrawingTest, CursorPositionsAndIndicesAccountForTheOffsets)
{
    m_Style.padding = RectOffset{3, 0, 2, 0};
    m_Style.contentOffset.x = 10.0f;
    m_Style.clipOffset.x = -4.0f;
    m_Style.clipOffset.y = 1.0f;
    const Rectf rect(100, 50, 200, 20);
    // Padding, two characters of 7, and both offsets add up to x = 123; y is 50 + 2 + 1 = 53.
    const Vector2f p = m_Style.GetCursorPixelPosition(m_Context, rect, Text("abcdef"), 2);
    EXPECT_FLOAT_EQ(p.x, 100 + 3 + 14 + 10 - 4);
    EXPECT_FLOAT_EQ(p.y, 50 + 2 + 1);
    // The way back: the index comes out as 2 only if the same offsets are taken off again before
    // dividing by the character width.
    EXPECT_EQ(m_Style.GetCursorStringIndex(m_Context, rect, Text("abcdef"), p), 2);
    m_Style.padding = RectOffset{5, 9, 0, 0};
    // The width given includes the padding, so of 49 pixels 5 + 9 are taken off and 35 are left,
    // room for five characters.
    EXPECT_EQ(m_Style.GetNumCharactersThatFitWithinWidth(UTF16String("abcdefghij"), 14.0f + 35.0f), 5);
    EXPECT_FLOAT_EQ(m_Text.lastWidth, 35.0f);

    // Without a text rendering the calls answer 0 instead of failing, and a size is the padding
    // alone, 5 + 9 = 14. TearDown sets the saved one again.
    SetITextRendering(nullptr);
    EXPECT_FLOAT_EQ(m_Style.GetCursorPixelPosition(m_Context, rect, Text("abcdef"), 2).x, 0.0f);
    EXPECT_EQ(m_Style.GetCursorStringIndex(m_Context, rect, Text("abcdef"), p), 0);
    EXPECT_EQ(m_Style.GetNumCharactersThatFitWithinWidth(UTF16String("abcdefghij"), 100.0f), 0);
    const Vector2f size = m_Style.CalcSize(m_Context, Text("abc"));
    EXPECT_FLOAT_EQ(size.x, 14.0f);
}

TEST_F(GUIStyleDrawingTest, CursorsAndSelectionsAreQuadsOnTheTextLines)
{
    m_Text.perLine = 4;
    m_Style.font.instanceID = m_Font->GetInstanceID(); // 18-pixel lines
    struct Case
    {
        const char* name;
        Rectf rect;
        const char* text;
        int first, last;
        size_t draws;
        Quad lastQuad;
    };
    // A cursor is one pixel wide and a font line high, here from 10 + 7 = 17. On the rect's right
    // edge it moves one pixel in, to stay visible. Ends given in reverse, 2 to 0, work like 0 to
    // 2, and the quad reaches one pixel past the last character. Across lines there is a quad for
    // the first line, one of full width between, and one for the last line, which is left out when
    // the selection ends at its start.
    const Case cases[] = {
        {"cursor", {10, 20, 100, 50}, "abc", 1, 1, 1, {17, 20, 18, 38, {}}},
        {"cursor at the end, inside", {10, 20, 100, 50}, "abc", 3, 3, 1, {31, 20, 32, 38, {}}},
        // Three characters of 7 end at 31 = the rect's right edge.
        {"cursor at the end on the right edge", {10, 20, 21, 50}, "abc", 3, 3, 1, {30, 20, 31, 38, {}}},
        {"one line", {10, 20, 100, 50}, "abc", 2, 0, 1, {10, 20, 25, 38, {}}},
        {"two lines", {10, 20, 100, 50}, "abcdef", 1, 6, 3, {10, 36, 25, 54, {}}},
        {"ends at a line start", {10, 20, 100, 50}, "abcdefgh", 1, 4, 2, {10, 38, 110, 36, {}}},
    };
    for (const Case& c : cases)
    {
        m_Device.ClearLog();
        // The fourth flag is the keyboard focus. The style has no background, so the cursor and
        // selection quads are the only ones.
        m_Style.DrawWithTextSelection(m_Context, c.rect, Text(c.text), false, false, false, true, false, c.first, c.last,
                                      ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
        // The fake meshes have no mesh: only the quads draw.
        ASSERT_EQ(DrawCount(), c.draws) << c.name;
        const Quad q = LastQuad();
        EXPECT_FLOAT_EQ(q.x0, c.lastQuad.x0) << c.name;
        // The middle quad runs from the first line's bottom, 20 + 18 = 38, to the last line's top,
        // 20 + 16 = 36, because the font's lines are higher than the fake's. The table keeps that
        // order, while LastQuad sorts its corners.
        EXPECT_FLOAT_EQ(q.y0, std::min(c.lastQuad.y0, c.lastQuad.y1)) << c.name;
        EXPECT_FLOAT_EQ(q.x1, c.lastQuad.x1) << c.name;
        EXPECT_FLOAT_EQ(q.y1, std::max(c.lastQuad.y0, c.lastQuad.y1)) << c.name;
        // The cursor is red and the selection blue, so the red channel tells which one was drawn.
        EXPECT_EQ(q.color.r, c.first == c.last ? 255 : 0) << c.name;
    }
    // Without keyboard focus or with the GUI disabled no cursor shows.
    m_Device.ClearLog();
    // Three calls without clearing the log between them, so the count of 0 holds for the three
    // together: no focus, a disabled GUI, and DrawCursor called directly.
    m_Style.DrawWithTextSelection(m_Context, Rectf(10, 20, 100, 50), Text("abc"), false, false, false, false, false, 1, 1,
                                  ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
    m_Context.enabled = false;
    m_Style.DrawWithTextSelection(m_Context, Rectf(10, 20, 100, 50), Text("abc"), false, false, false, true, false, 1, 1,
                                  ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
    m_Style.DrawCursor(m_Context, Rectf(10, 20, 100, 50), Text("abc"), 1, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(DrawCount(), 0u);
}

TEST_F(GUIStyleDrawingTest, CompositionUnderlinesEndEvenWithoutALineHeight)
{
    m_Text.perLine = 2;
    // Stepping down by a height of 0 or NaN would never get to the last line, so these two values
    // check that the drawing comes to an end.
    for (const float lineSpacing : {18.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        m_Font->SetLineSpacing(lineSpacing);
        m_Device.ClearLog();
        m_Style.DrawWithTextSelection(m_Context, Rectf(0, 0, 100, 50), Text("abcdefgh"), false, false, false, true, true, 0, 7,
                                      ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
        // Four lines of underline and the cursor after the composition; an
        // unusable line height draws a single underline.
        EXPECT_EQ(DrawCount(), lineSpacing == 18.0f ? 5u : 2u) << lineSpacing;
    }
}

TEST_F(GUIStyleDrawingTest, TheDefaultFontIsLoggedEachTimeItIsMissing)
{
    GUIStyle style;
    {
        LogCapture log;
        EXPECT_EQ(GetGUIStyleFont(style), nullptr);
        EXPECT_FLOAT_EQ(style.GetLineHeight(), 0.0f);
        // Two messages, one from the font lookup and one from GetLineHeight, which looks the font
        // up again and answers 0 without it.
        const std::vector<std::string> expected(2, "Couldn't load default font or font material!");
        EXPECT_EQ(log.Messages(LogType_Log), expected);
    }
    GUIStyle::SetDefaultFont(m_Font);
    // A new capture, begun after the first one has closed, so the earlier messages cannot show up
    // in it.
    LogCapture log;
    EXPECT_EQ(GetGUIStyleFont(style), m_Font);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(GetBuiltinSkin(3), nullptr);
    EXPECT_EQ(GetDefaultSkin(), nullptr);
}

TEST_F(GUIStyleDrawingTest, StylesWithUnusableNumbersMeasureAsZeroOrMore)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    m_Style.padding = RectOffset{-50, -50, -40, -40};
    m_Style.fixedWidth = nan;
    m_Style.contentOffset.x = nan;
    const Vector2f size = m_Style.CalcSize(m_Context, Text("ab"));
    EXPECT_FLOAT_EQ(size.x, 0.0f);
    EXPECT_FLOAT_EQ(size.y, 0.0f);
    float lo = -1, hi = -1;
    m_Style.CalcMinMaxWidth(m_Context, Text("ab"), &lo, &hi);
    EXPECT_FLOAT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 0.0f);
    // The width to wrap at is itself not a number here.
    EXPECT_FLOAT_EQ(m_Style.CalcHeight(m_Context, Text("ab"), nan), 0.0f);
    Texture2D* texture = MakeTexture(8, 8);
    m_Style.states[0].background.instanceID = texture->GetInstanceID();
    m_Device.ClearLog();
    m_Style.Draw(m_Context, Rectf(0, 0, 30, 30), Text("ab"), false, false, false, false);
    // The background needs none of the unusable values, so it is still drawn once.
    EXPECT_EQ(DrawCount(), 1u);
}

// Through the text module itself, with a font of three 5-pixel glyphs.
class GUIStyleTextModuleTest : public IMGUIDrawingTest
{
protected:
    void SetUp() override
    {
        IMGUIDrawingTest::SetUp();
        // The time manager is put in the context before the text module is set up and taken out
        // after its cleanup, so the module has it for its whole life.
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        // Read before the module is set up, so that TearDown can put back what was there earlier.
        m_SavedText = GetITextRendering();
        SetupTextRenderingModule();
        m_Font = MakeFont(10, 12.0f);
        // Glyphs 5 wide and 7 high that also advance by 5, in a 10-pixel font: three characters
        // are 15 pixels wide.
        Font::CharacterInfos glyphs;
        for (char c : std::string("abc"))
        {
            CharacterInfo info;
            info.index = uint32_t(c);
            info.vert = Rectf(0.0f, 0.0f, 5.0f, -7.0f);
            info.uv = Rectf(0.0f, 0.0f, 0.1f, 0.1f);
            info.width = 5.0f;
            glyphs.push_back(info);
        }
        m_Font->SetCharacterRects(glyphs);
        m_Style.font.instanceID = m_Font->GetInstanceID();
    }
    void TearDown() override
    {
        // Cleaned up before the saved rendering is restored, so the restored pointer is the last
        // one written.
        CleanupTextRenderingModule();
        SetITextRendering(m_SavedText);
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        IMGUIDrawingTest::TearDown();
    }

    TimeManager* m_Time = nullptr;
    ITextRendering* m_SavedText = nullptr;
    Font* m_Font = nullptr;
    GUIStyle m_Style;
    GUIStyleContext m_Context;
};

TEST_F(GUIStyleTextModuleTest, HugeTextsAndFontSizesAreMeasuredWithinBounds)
{
    struct Case
    {
        const char* name;
        size_t length;
        int fontSize;
        float maxWidth; // the laid-out characters never exceed the mesh's limit
    };
    // The long text is 10 * 1048576 characters, but its width may reach only what a mesh's limit
    // of 5-pixel glyphs gives. Size 100000 counts as 500, so 15 pixels grow to 15 * 500 / 10 =
    // 750.
    const Case cases[] = {
        {"short", 3, 0, 15.0f},
        {"ten megabytes", 10u << 20, 0, 5.0f * float(kMaxTextMeshCharacters)},
        {"font size 100000", 3, 100000, 15.0f * 500.0f / 10.0f},
    };
    for (const Case& c : cases)
    {
        m_Style.fontSize = c.fontSize;
        GUIContent content;
        content.text = UTF16String(std::string(c.length, 'a').c_str());
        const Vector2f size = m_Style.CalcSize(m_Context, content);
        EXPECT_GT(size.x, 0.0f) << c.name;
        // The small margin allows for float rounding when the size is scaled.
        EXPECT_LE(size.x, c.maxWidth + 0.01f) << c.name;
        EXPECT_TRUE(std::isfinite(size.y)) << c.name;
        // Laid out no further than a mesh holds, whatever the label's length.
        const CachedTextMesh* mesh = GetGUIStyleTextMesh(m_Style, m_Context, Rectf(0, 0, 200, 20), content, ColorRGBA32(0xFFFFFFFFu));
        ASSERT_NE(mesh, nullptr) << c.name;
        EXPECT_LE(mesh->text.length, kMaxTextMeshCharacters + 1) << c.name;
        // Four corners a character and the end's: 16-bit indices reach them all.
        ASSERT_NE(mesh->mesh, nullptr) << c.name;
        EXPECT_LE(mesh->mesh->GetVertexCount(), 65536u) << c.name;
        m_Device.ClearLog();
        m_Style.Draw(m_Context, Rectf(0, 0, 200, 20), content, false, false, false, false);
        // At most one draw of text, so a long label is cut and not spread over several meshes.
        EXPECT_LE(m_Device.LinesContaining("DrawBuffers").size(), 1u) << c.name;
    }
}

TEST_F(GUIStyleTextModuleTest, AClippedLabelDrawsItsBackgroundThenItsTextInPlace)
{
    // This fixture does not make the built-in textures itself, so tests that draw backgrounds do
    // it first.
    BuiltinTextures::Create();
    Texture2D* background = MakeTexture(8, 8);
    m_Style.states[0].background.instanceID = background->GetInstanceID();
    m_Style.textClipping = 1;
    GUIClipState clip;
    InputEvent event = MakeGUIEvent(InputEvent::kRepaint, Vector2f(0.0f, 0.0f));
    GUIClip::Begin(clip, event);
    // Narrow enough for the offset of -500 below to push the text's clip rect out of it.
    GUIClip::Push(clip, event, Rectf(0, 0, 100, 100), Vector2f(0, 0), Vector2f(0, 0), false);
    m_Context.clip = &clip;
    struct Case
    {
        const char* name;
        float clipOffset;
        std::vector<std::string> lines;
    };
    // The background quad, drawn from its whole chunk.
    const std::vector<std::string> quad = {"DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0"};
    // 40 characters of 5 pixels do not fit 20: the text is clipped, and
    // when its clip rect is moved out of sight only the background shows.
    const Case cases[] = {
        {"clipped", 0.0f, {quad[0], "SetViewMatrix", "DrawBuffers", "SetViewMatrix"}},
        {"clip rect out of sight", -500.0f, quad},
    };
    GUIContent content;
    content.text = UTF16String(std::string(40, 'b').c_str());
    for (const Case& c : cases)
    {
        m_Style.clipOffset.x = c.clipOffset;
        m_Device.ClearLog();
        m_Style.Draw(m_Context, Rectf(10, 10, 20, 20), content, false, false, false, false);
        std::vector<std::string> drawn;
        // Keeps the three kinds of line the cases speak of. DrawBuffers is cut to its name, as its
        // numbers depend on the mesh, while DrawChunk is compared in full.
        for (const std::string& line : m_Device.Lines())
            if (line.rfind("DrawChunk", 0) == 0 || line == "SetViewMatrix" || line.rfind("DrawBuffers", 0) == 0)
                drawn.push_back(line.rfind("DrawBuffers", 0) == 0 ? "DrawBuffers" : line);
        EXPECT_EQ(drawn, c.lines) << c.name;
        EXPECT_TRUE(CompareApproximately(ClipTextureMatrix(), GUITextureDrawing::ComputeClipMatrix(clip.visibleRect))) << c.name;
    }
}

TEST_F(GUIStyleTextModuleTest, TheGUIStatesLabelsDrawThroughItsClipStack)
{
    BuiltinTextures::Create();
    Texture2D* background = MakeTexture(8, 8);
    m_Style.states[0].background.instanceID = background->GetInstanceID();
    GUIContent content;
    content.text = UTF16String("abc");
    CreateGUIState();
    GUIState& state = GetGUIState();
    // Where the unclipped GUI puts a screen point, to compare the clip's projection with.
    state.SetEvent(MakeGUIEvent(InputEvent::kRepaint, Vector2f(0.0f, 0.0f)));
    state.BeginClip(state.GetEvent());
    // Projected while only the base clip is there, so this is where the screen's (30, 40) lands on
    // the device. The clip is ended again before the cases begin their own.
    const Vector3f screenPoint = m_Device.GetProjectionMatrix().MultiplyPoint3(Vector3f(30.0f, 40.0f, 0.0f));
    GUIClip::End(state.m_Clip, state.GetEvent());
    struct Case
    {
        const char* name;
        Rectf label;
        bool drawn;
    };
    // The clip shows 100 x 50 from (30, 40): a label below its rows is culled.
    const Case cases[] = {
        {"inside the clip", Rectf(0, 0, 40, 20), true},
        {"below the clip", Rectf(0, 60, 40, 20), false},
    };
    for (const Case& c : cases)
    {
        IDList ids;
        state.SetEvent(MakeGUIEvent(InputEvent::kRepaint, Vector2f(0.0f, 0.0f)));
        state.BeginClip(state.GetEvent());
        state.BeginOnGUI(ids);
        // Pushed inside the pass, after the base clip, and popped before both are ended: the stack
        // unwinds in the reverse order.
        GUIClip::Push(state.m_Clip, state.GetEvent(), Rectf(30, 40, 100, 50), Vector2f(0, 0), Vector2f(0, 0), false);
        // Cleared after the push, so what is counted comes from the label alone.
        m_Device.ClearLog();
        state.DoLabel(c.label, content, m_Style);
        // A visible label is one chunk for its background and one buffer draw for its text; a
        // culled one, starting at 60 in a clip of 50 rows, leaves neither.
        EXPECT_EQ(m_Device.LinesContaining("DrawChunk").size(), c.drawn ? 1u : 0u) << c.name;
        EXPECT_EQ(m_Device.LinesContaining("DrawBuffers").size(), c.drawn ? 1u : 0u) << c.name;
        // The clip's origin is the label's: its (0, 0) lands on the screen's (30, 40).
        const Vector3f origin = m_Device.GetProjectionMatrix().MultiplyPoint3(Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_NEAR(origin.x, screenPoint.x, 1e-4f) << c.name;
        EXPECT_NEAR(origin.y, screenPoint.y, 1e-4f) << c.name;
        EXPECT_TRUE(CompareApproximately(ClipTextureMatrix(), GUITextureDrawing::ComputeClipMatrix(state.m_Clip.visibleRect))) << c.name;
        GUIClip::Pop(state.m_Clip, state.GetEvent());
        state.EndOnGUI();
        GUIClip::End(state.m_Clip, state.GetEvent());
    }
    // This fixture does not own the GUI state, so the test that made it also destroys it.
    DestroyGUIState();
}
