/*
 * Checks the clip stack, which decides both where the GUI draws and where it sees the mouse. Begin
 * lays down a root entry, Push cuts a child rect to its parent and moves the event's mouse into
 * the child's space, Pop goes back one entry, and End closes the stack and restores the absolute
 * mouse. Most tests need a clip state and an event alone; the repaint tests add a device that
 * records its calls. Misuse is judged by the logged error and by the state it leaves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/IMGUI/Drawing/GUIClip.h"
#include "Runtime/IMGUI/Drawing/GUITextureDrawing.h"
#include "Runtime/IMGUI/Tests/IMGUIDrawingTestSupport.h"
#include "Runtime/Input/InputEvent.h"
#include "TestSupport/LogCapture.h"

namespace
{
// These texts are compared with the log in full, so spelling and punctuation have to stay equal to
// those in the clip code.
const char* const kPushingMore = "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)";
const char* const kPoppingMore = "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)";
const char* const kBadMatrix =
    "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?";

// A factor of 0 on any axis gives a matrix without an inverse, which the rejection test relies on.
Matrix4x4f Scaled(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}
} // namespace

TEST(GUIClipTest, AfterBeginPointsAndRectsMapToThemselves)
{
    GUIClipState state;
    InputEvent event = MakeGUIEvent(InputEvent::kMouseMove, Vector2f(37.0f, 12.5f), Vector2f(2.0f, -1.0f));
    GUIClip::Begin(state, event);
    EXPECT_FLOAT_EQ(event.mousePosition.x, 37.0f);
    EXPECT_FLOAT_EQ(event.mousePosition.y, 12.5f);
    EXPECT_FLOAT_EQ(event.delta.x, 2.0f);
    EXPECT_FLOAT_EQ(event.delta.y, -1.0f);
    EXPECT_TRUE(state.enabled);
    const Vector2f points[] = {{0.0f, 0.0f}, {-250.5f, 17.0f}, {1919.0f, 1079.0f}};
    for (const Vector2f& p : points)
    {
        // The points lie left of the screen, at its corner and far into it; under the root alone
        // both directions must leave them unchanged.
        const Vector2f u = GUIClip::Unclip(state, p), c = GUIClip::Clip(state, p);
        EXPECT_FLOAT_EQ(u.x, p.x);
        EXPECT_FLOAT_EQ(u.y, p.y);
        EXPECT_FLOAT_EQ(c.x, p.x);
        EXPECT_FLOAT_EQ(c.y, p.y);
    }
    ExpectRect(GUIClip::Unclip(state, Rectf(5.0f, 6.0f, 7.0f, 8.0f)), 5.0f, 6.0f, 7.0f, 8.0f, "rect");
    // Rect clipping subtracts the global scroll offset, which the root
    // entry does not carry.
    ExpectRect(GUIClip::Clip(state, Rectf(5.0f, 6.0f, 7.0f, 8.0f)), 10005.0f, 10006.0f, 7.0f, 8.0f, "clipped rect");
    // The root runs from -10000 to 30000 on both axes, so positions left of or above the screen
    // still count as inside.
    ExpectRect(GUIClip::GetTopRect(state), -10000.0f, -10000.0f, 40000.0f, 40000.0f, "root");
    ExpectRect(state.visibleRect, -10000.0f, -10000.0f, 40000.0f, 40000.0f, "visible");
}

TEST(GUIClipTest, PushClipsToTheParentAndMovesTheScrollOffset)
{
    // One child pushed under the same parent, with the mouse at the same absolute place, so the
    // rows differ in the child's rect and scroll.
    struct Case
    {
        const char* name;
        Rectf child;
        Vector2f scroll;
        // The absolute rect after cutting to the parent. A child past the parent's edge keeps its
        // corner and gets size 0, not a negative one: x 300 becomes 400, beyond the parent's right
        // edge at 300, with width 0.
        Rectf clip;
        // The pushed scroll plus whatever was cut off on the left and above. "left and above"
        // would start at (70, 90); the parent cuts it to (100, 100), so 30 and 10 units are lost
        // and the offset becomes (-30, -10). Local coordinates thus still count from the child's
        // own corner.
        Vector2f scrollAfter;
        // The absolute mouse minus the clip's corner minus the scroll after cutting. "with scroll"
        // gives 150 - 110 + 5 = 45 and 130 - 120 + 7 = 17.
        Vector2f localMouse; // the absolute mouse (150, 130) in the child's space
        // Judged against the cut clip: "past the right" begins at x 250, so the mouse at 150 is
        // outside although it is within the parent.
        bool inside;
    };
    // Under a parent pushed at (100, 100, 200, 200).
    const Case cases[] = {
        {"inside", {10, 20, 100, 50}, {0, 0}, {110, 120, 100, 50}, {0, 0}, {40, 10}, true},
        {"with scroll", {10, 20, 100, 50}, {-5, -7}, {110, 120, 100, 50}, {-5, -7}, {45, 17}, true},
        {"left and above", {-30, -10, 100, 50}, {0, 0}, {100, 100, 70, 40}, {-30, -10}, {80, 40}, true},
        {"past the right", {150, 0, 100, 50}, {0, 0}, {250, 100, 50, 50}, {0, 0}, {-100, 30}, false},
        {"wholly right", {300, 0, 50, 50}, {0, 0}, {400, 100, 0, 50}, {0, 0}, {-250, 30}, false},
        {"wholly below", {0, 250, 50, 50}, {0, 0}, {100, 350, 50, 0}, {0, 0}, {50, -220}, false},
    };
    for (const Case& c : cases)
    {
        GUIClipState state;
        InputEvent event = MakeGUIEvent(InputEvent::kMouseDown, Vector2f(150.0f, 130.0f));
        GUIClip::Begin(state, event);
        GUIClip::Push(state, event, Rectf(100, 100, 200, 200), Vector2f(0, 0), Vector2f(0, 0), false);
        GUIClip::Push(state, event, c.child, c.scroll, Vector2f(0, 0), false);
        // Root, parent and child. Asserted, because the lines below read the top entry.
        ASSERT_EQ(state.stack.size(), 3u) << c.name;
        const GUIClip& top = state.stack.back();
        ExpectRect(top.absoluteClip, c.clip.x, c.clip.y, c.clip.width, c.clip.height, c.name);
        // The top rect is the child as it was pushed, before cutting, unlike absoluteClip above.
        ExpectRect(GUIClip::GetTopRect(state), c.child.x, c.child.y, c.child.width, c.child.height, c.name);
        EXPECT_FLOAT_EQ(top.scrollOffset.x, c.scrollAfter.x) << c.name;
        EXPECT_FLOAT_EQ(top.scrollOffset.y, c.scrollAfter.y) << c.name;
        EXPECT_FLOAT_EQ(top.globalScrollOffset.x, c.scrollAfter.x) << c.name;
        EXPECT_FLOAT_EQ(event.mousePosition.x, c.localMouse.x) << c.name;
        EXPECT_FLOAT_EQ(event.mousePosition.y, c.localMouse.y) << c.name;
        EXPECT_EQ(state.enabled, c.inside) << c.name;
        // The cut clip seen in local coordinates. "left and above" gives (30, 10, 70, 40): the
        // child's first 30 columns and 10 rows are hidden.
        ExpectRect(state.visibleRect, -c.scrollAfter.x, -c.scrollAfter.y, c.clip.width, c.clip.height, c.name);
        // Clipping the mouse's absolute position agrees with the event.
        const Vector2f local = GUIClip::Clip(state, Vector2f(150.0f, 130.0f));
        EXPECT_FLOAT_EQ(local.x, c.localMouse.x) << c.name;
        const Vector2f back = GUIClip::Unclip(state, local);
        EXPECT_FLOAT_EQ(back.x, 150.0f) << c.name;
        EXPECT_FLOAT_EQ(back.y, 130.0f) << c.name;
        // Below an unscrolled parent the global scroll is the entry's own,
        // so rect clipping undoes rect unclipping.
        ExpectRect(GUIClip::Clip(state, GUIClip::Unclip(state, Rectf(1, 2, 3, 4))), 1, 2, 3, 4, c.name);
    }
}

TEST(GUIClipTest, RenderOffsetFollowsTheParentOrStartsAtTheClip)
{
    GUIClipState state;
    InputEvent event = MakeGUIEvent(8, Vector2f(0.0f, 0.0f));
    GUIClip::Begin(state, event);
    GUIClip::Push(state, event, Rectf(100, 100, 200, 200), Vector2f(0, 0), Vector2f(3, 4), false);
    EXPECT_FLOAT_EQ(state.stack.back().renderOffset.x, 3.0f);
    GUIClip::Push(state, event, Rectf(-30, 10, 100, 50), Vector2f(0, 2), Vector2f(1, 1), false);
    // Without a reset the child's offset is added to its parent's: 3 + 1 = 4 here and 4 + 1 = 5 in
    // y. The clip's corner and the scroll play no part.
    EXPECT_FLOAT_EQ(state.stack.back().renderOffset.x, 4.0f);
    EXPECT_FLOAT_EQ(state.stack.back().renderOffset.y, 5.0f);
    // Takes the child off, so that the push with reset happens under the same parent and can be
    // compared.
    GUIClip::Pop(state, event);
    // Reset: the clip's corner plus the corrected scroll plus the offset.
    GUIClip::Push(state, event, Rectf(-30, 10, 100, 50), Vector2f(0, 2), Vector2f(1, 1), true);
    // The corner is cut from 70 to 100 and the scroll becomes -30, so x is 100 - 30 + 1 = 71. The
    // parent's 3 and 4 do not enter into it.
    EXPECT_FLOAT_EQ(state.stack.back().renderOffset.x, 100.0f - 30.0f + 1.0f);
    EXPECT_FLOAT_EQ(state.stack.back().renderOffset.y, 110.0f + 2.0f + 1.0f);
}

TEST(GUIClipTest, MisuseIsLoggedAndSkipped)
{
    struct Case
    {
        const char* name;
        int pushes;    // after Begin
        bool clear;    // empty the stack before the misuse
        int eventType; // of the End
        // Empty for used and ignored events even with two clips too many: for those types End
        // leaves unbalanced pushes unreported.
        std::vector<std::string> errors;
        // End takes off one entry at most. Two pushes make three entries with the root, and two of
        // them stay.
        size_t entriesAfterEnd;
    };
    const Case cases[] = {
        {"balanced", 0, false, InputEvent::kRepaint, {}, 0},
        {"two entries at end", 1, false, InputEvent::kRepaint, {kPushingMore}, 1},
        {"three entries at end", 2, false, InputEvent::kMouseDown, {kPushingMore}, 2},
        {"used event", 2, false, InputEvent::kUsed, {}, 2},
        {"ignored event", 2, false, InputEvent::kIgnore, {}, 2},
        {"nothing left", 0, true, InputEvent::kRepaint, {kPoppingMore}, 0},
    };
    for (const Case& c : cases)
    {
        GUIClipState state;
        InputEvent event = MakeGUIEvent(InputEvent::kMouseDown, Vector2f(1.0f, 2.0f));
        GUIClip::Begin(state, event);
        for (int i = 0; i < c.pushes; ++i)
            GUIClip::Push(state, event, Rectf(10, 10, 50, 50), Vector2f(0, 0), Vector2f(0, 0), false);
        if (c.clear)
            GUIClip::Clear(state);
        // Changed just before End, so Begin and Push see the same mouse down in every case and End
        // alone sees the type under test.
        event.type = c.eventType;
        // Starts this late so that the list holds the messages of End and nothing from the
        // preparation.
        LogCapture log;
        GUIClip::End(state, event);
        EXPECT_EQ(log.Messages(LogType_Error), c.errors) << c.name;
        EXPECT_EQ(state.stack.size(), c.entriesAfterEnd) << c.name;
    }
}

TEST(GUIClipTest, PoppingTheRootAndPushingOnNothingChangeNothing)
{
    GUIClipState state;
    InputEvent event = MakeGUIEvent(InputEvent::kMouseDown, Vector2f(1.0f, 2.0f));
    GUIClip::Begin(state, event);
    {
        // The inner block ends the first capture before the second one starts, so each error is
        // found in its own capture.
        LogCapture log;
        GUIClip::Pop(state, event);
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Invalid GUIClip stack popping"});
        // Pop refuses to remove the root; taking it off is left to End.
        ASSERT_EQ(state.stack.size(), 1u);
        ExpectRect(GUIClip::GetTopRect(state), -10000.0f, -10000.0f, 40000.0f, 40000.0f, "root kept");
    }
    GUIClip::Clear(state);
    LogCapture log;
    GUIClip::Push(state, event, Rectf(10, 10, 50, 50), Vector2f(0, 0), Vector2f(0, 0), false);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"GUIClip pushing empty stack not allowed."});
    EXPECT_TRUE(state.stack.empty());
    // With no entry to read, the rect is all zeros and a point maps to 0, where under the root it
    // would map to itself.
    ExpectRect(GUIClip::GetTopRect(state), 0, 0, 0, 0, "empty");
    const Vector2f p = GUIClip::Unclip(state, Vector2f(5.0f, 5.0f));
    EXPECT_FLOAT_EQ(p.x, 0.0f);
}

TEST(GUIClipTest, EndRestoresTheAbsoluteMouse)
{
    GUIClipState state;
    InputEvent event = MakeGUIEvent(InputEvent::kMouseDrag, Vector2f(150.0f, 130.0f), Vector2f(4.0f, 2.0f));
    GUIClip::Begin(state, event);
    GUIClip::Push(state, event, Rectf(100, 100, 200, 200), Vector2f(0, 0), Vector2f(0, 0), false);
    GUIClip::SetMatrix(state, event, Scaled(2.0f, 2.0f, 1.0f));
    // The inverse matrix is applied before the parent's corner is subtracted: 150 / 2 - 100 = -25.
    // The delta is a distance, so it is halved from 4 to 2 but not moved.
    EXPECT_FLOAT_EQ(event.mousePosition.x, 75.0f - 100.0f);
    EXPECT_FLOAT_EQ(event.delta.x, 2.0f);
    GUIClip::Pop(state, event);
    // The doubling matrix is still set here, so End itself has to bring back the mouse and delta
    // as they were at Begin.
    GUIClip::End(state, event);
    EXPECT_FLOAT_EQ(event.mousePosition.x, 150.0f);
    EXPECT_FLOAT_EQ(event.mousePosition.y, 130.0f);
    EXPECT_FLOAT_EQ(event.delta.x, 4.0f);
    EXPECT_FLOAT_EQ(event.delta.y, 2.0f);
}

TEST(GUIClipTest, ScrollWheelKeepsItsDeltaOthersGetALocalOne)
{
    for (const int type : {int(InputEvent::kScrollWheel), int(InputEvent::kMouseDrag)})
    {
        GUIClipState state;
        InputEvent event = MakeGUIEvent(type, Vector2f(150.0f, 130.0f), Vector2f(0.0f, 3.0f));
        GUIClip::Begin(state, event);
        GUIClip::Push(state, event, Rectf(100, 100, 200, 200), Vector2f(0, 0), Vector2f(0, 0), false);
        GUIClip::SetMatrix(state, event, Scaled(0.5f, 0.5f, 1.0f));
        // A scale of one half has the inverse 2, so a drag of 3 becomes 6 in local units. The
        // wheel's delta is an amount to scroll and not a distance on screen, so it stays 3.
        EXPECT_FLOAT_EQ(event.delta.y, type == InputEvent::kScrollWheel ? 3.0f : 6.0f) << type;
    }
}

TEST(GUIClipTest, MatricesThatCannotBeInvertedAreRejected)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Matrix4x4f withNaN = Matrix4x4f::identity;
    // The NaN sits in the x translation while the scale part stays an identity, so looking at the
    // scale alone would not find it.
    withNaN.Get(0, 3) = nan;
    // A zero scale on z counts as bad too, although the GUI is laid out in x and y.
    const Matrix4x4f rejected[] = {Scaled(0.0f, 1.0f, 1.0f), Scaled(1.0f, 1.0f, 0.0f), Matrix4x4f(), withNaN};
    for (const Matrix4x4f& m : rejected)
    {
        GUIClipState state;
        InputEvent event = MakeGUIEvent(InputEvent::kMouseDown, Vector2f(40.0f, 20.0f));
        GUIClip::Begin(state, event);
        // A good matrix goes in first, so the checks can tell "kept the last good one" from "fell
        // back to identity": the mouse has to stay at 40 / 2 = 20, not return to 40.
        GUIClip::SetMatrix(state, event, Scaled(2.0f, 2.0f, 1.0f));
        LogCapture log;
        GUIClip::SetMatrix(state, event, m);
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{kBadMatrix});
        EXPECT_TRUE(CompareApproximately(GUIClip::GetMatrix(state), Scaled(2.0f, 2.0f, 1.0f)));
        EXPECT_TRUE(CompareApproximately(state.inverseMatrix, Scaled(0.5f, 0.5f, 1.0f)));
        EXPECT_FLOAT_EQ(event.mousePosition.x, 20.0f);
    }
}

TEST(GUIClipTest, RectsThatAreNotNumbersPushAnEmptyEntry)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A bad position, an endless width and a bad height, each with otherwise ordinary numbers.
    const Rectf rects[] = {{nan, 0, 10, 10}, {0, 0, inf, 10}, {0, 0, 10, nan}};
    for (const Rectf& r : rects)
    {
        GUIClipState state;
        InputEvent event = MakeGUIEvent(InputEvent::kMouseDown, Vector2f(105.0f, 105.0f));
        GUIClip::Begin(state, event);
        GUIClip::Push(state, event, Rectf(100, 100, 200, 200), Vector2f(0, 0), Vector2f(0, 0), false);
        GUIClip::Push(state, event, r, Vector2f(nan, 0), Vector2f(0, inf), false);
        // The bad rect collapses to no size at the parent's corner. The mouse at (105, 105) is
        // inside the parent, yet the clip counts as disabled.
        ExpectRect(state.stack.back().absoluteClip, 100, 100, 0, 0, "empty at the parent's corner");
        EXPECT_FALSE(state.enabled);
        // The pushed offset held an infinity. It must not reach the entry, because entries pushed
        // on top would add it to their own.
        EXPECT_TRUE(std::isfinite(state.stack.back().renderOffset.y));
        // The empty entry is still an entry and needs its own Pop. After these two the root is
        // left, so End finds the stack balanced.
        GUIClip::Pop(state, event);
        GUIClip::Pop(state, event);
        LogCapture log;
        GUIClip::End(state, event);
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
    }
}

// A suite of its own for the tests that need the drawing fixture's device.
class GUIClipRepaintTest : public IMGUIDrawingTest
{
};

TEST_F(GUIClipRepaintTest, RepaintSetsTheViewportForTheTargetAndTheClipTextureMatrix)
{
    struct Case
    {
        const char* name;
        int rtWidth, rtHeight; // 0: the screen
        const char* viewport;
    };
    const Case cases[] = {{"screen", 0, 0, "SetViewport 0 0 640 480"}, {"render texture", 128, 64, "SetViewport 0 0 128 64"}};
    for (const Case& c : cases)
    {
        if (c.rtWidth > 0)
            ASSERT_TRUE(RenderTexture::SetActive(MakeRenderTexture(c.rtWidth, c.rtHeight)));
        else
            RenderTexture::SetActive(nullptr);
        // Cleared after the target was switched, so the lines found below come from Begin and
        // Push.
        m_Device.ClearLog();
        GUIClipState state;
        InputEvent event = MakeGUIEvent(InputEvent::kRepaint, Vector2f(0.0f, 0.0f));
        GUIClip::Begin(state, event);
        GUIClip::Push(state, event, Rectf(10, 20, 30, 40), Vector2f(-5, 0), Vector2f(0, 0), false);
        // The viewport covers the whole target, not the clip's rect; the clip itself reaches the
        // drawing through the matrix checked next.
        EXPECT_EQ(m_Device.LinesContaining("SetViewport").back(), c.viewport) << c.name;
        // The scroll of -5 puts the visible rect at x 5, with the pushed size of 30 by 40.
        EXPECT_TRUE(CompareApproximately(ClipTextureMatrix(), GUITextureDrawing::ComputeClipMatrix(Rectf(5, 0, 30, 40)))) << c.name;
        // A point at the clip's top left corner in local space lands on the
        // target's pixel (10, 20): the projection maps it to clip space.
        const Matrix4x4f& projection = m_Device.GetProjectionMatrix();
        const Vector4f corner = projection.MultiplyVector4(Vector4f(5.0f, 0.0f, 0.0f, 1.0f));
        const float w = float(c.rtWidth > 0 ? c.rtWidth : 640), h = float(c.rtHeight > 0 ? c.rtHeight : 480);
        // Turns clip space, -1 to 1, back into pixels. On the 640 wide screen column 10 is
        // -0.96875, and (-0.96875 + 1) / 2 * 640 = 10. In y the sign is turned round, since clip
        // space points up while pixel rows count down.
        EXPECT_NEAR((corner.x + 1.0f) * 0.5f * w, 10.0f, 1e-3f) << c.name;
        EXPECT_NEAR((1.0f - corner.y) * 0.5f * h, 20.0f, 1e-3f) << c.name;
    }
}

TEST_F(GUIClipRepaintTest, OtherEventsLeaveTheDeviceAlone)
{
    GUIClipState state;
    InputEvent event = MakeGUIEvent(InputEvent::kMouseDown, Vector2f(0.0f, 0.0f));
    // Cleared before Begin, so calls made by Begin would be noticed as well as those of Push.
    m_Device.ClearLog();
    GUIClip::Begin(state, event);
    GUIClip::Push(state, event, Rectf(10, 20, 30, 40), Vector2f(0, 0), Vector2f(0, 0), false);
    EXPECT_TRUE(m_Device.LinesContaining("SetViewport").empty());
    EXPECT_TRUE(m_Device.LinesContaining("SetProjectionMatrix").empty());
}

TEST_F(GUIClipRepaintTest, DevicesThatNeedItGetTheHalfPixelShift)
{
    Matrix4x4f plain, shifted;
    // Both rounds push the same rect for the same event, so any difference between the two
    // matrices comes from the flag.
    for (const bool needed : {false, true})
    {
        gGraphicsCaps.needsHalfTexelOffset = needed;
        GUIClipState state;
        InputEvent event = MakeGUIEvent(InputEvent::kRepaint, Vector2f(0.0f, 0.0f));
        GUIClip::Begin(state, event);
        GUIClip::Push(state, event, Rectf(10, 20, 30, 40), Vector2f(0, 0), Vector2f(0, 0), false);
        (needed ? shifted : plain) = m_Device.GetProjectionMatrix();
    }
    // Half a pixel left in x, and in y the flipped direction of the device.
    const float sy = m_Device.GetInvertProjectionMatrix() ? 0.5f : -0.5f;
    // The x scale is the width of one unit in clip space, so half of it is half a pixel. On a
    // target 640 wide that would be 2 / 640 * 0.5 = 0.0015625.
    EXPECT_FLOAT_EQ(shifted.Get(0, 3), plain.Get(0, 3) - plain.Get(0, 0) * 0.5f);
    EXPECT_FLOAT_EQ(shifted.Get(1, 3), plain.Get(1, 3) + plain.Get(1, 1) * sy);
    // The shift may change the translation but not the scale, or the error would grow across the
    // screen.
    EXPECT_FLOAT_EQ(shifted.Get(0, 0), plain.Get(0, 0));
}
