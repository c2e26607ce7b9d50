/*
 * Maintains a stack of nested clip rects and derives from its top entry the event's mouse
 * position, the hit flag, the visible rect and, on repaints, the device projection. A pass runs
 * from Begin, which saves the raw mouse and pushes a huge root entry, through balanced Push and
 * Pop calls to End, which puts the raw mouse back. Begin, Push, Pop and SetMatrix finish in Apply
 * when they succeed. Apply starts from the saved absolute position rather than the event's current
 * one, so offsets do not pile up as entries come and go.
 */
#include "Runtime/IMGUI/Drawing/GUIClip.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/IMGUI/Drawing/GUITextureDrawing.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Half-open on both axes: a point on the edge shared by two adjacent rects belongs to just one of
// them, and an empty rect contains nothing.
bool Inside(const Rectf& r, Vector2f p) { return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height; }

// Where the entry's local (0, 0) lies in absolute space. The root has clip -10000 and scroll
// 10000, which add up to 0, so local and absolute coordinates agree there.
Vector2f ClipOrigin(const GUIClip& t) { return Vector2f(t.scrollOffset.x + t.absoluteClip.x, t.scrollOffset.y + t.absoluteClip.y); }

void SetupRepaint(GUIClipState& state, const GUIClip& t)
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    Rectf c = t.absoluteClip;
    c.width = std::max(c.width, 0.0f);
    c.height = std::max(c.height, 0.0f);
    const Vector2f r(c.x - t.renderOffset.x, c.y - t.renderOffset.y);

    int tw = 0, th = 0;
    if (RenderTexture* active = RenderTexture::GetActive())
    {
        tw = active->GetWidth();
        th = active->GetHeight();
    }
    else if (GetCameraHooks().getScreenSize != nullptr)
        GetCameraHooks().getScreenSize(&tw, &th);
    // A target without size gives no usable projection; the clip texture
    // still follows the visible rect.
    if (tw > 0 && th > 0)
    {
        // The share of the target that the clip covers: a clip 200 wide on a target 800 wide gives
        // 0.25.
        const Vector3f s(c.width / float(tw), c.height / float(th), 1.0f);
        const Vector2f p = GUIClipTransformPoint(state.matrix, r);
        Matrix4x4f m2;
        m2.SetTranslate(Vector3f(s.x * p.x, s.y * p.y, 0.0f));
        m2.Scale(s);
        SetGLViewport(device, Rectf(0.0f, 0.0f, float(tw), float(th)));
        const Vector2f o = GUIClipTransformPoint(state.matrix, Vector2f(-t.scrollOffset.x, -t.scrollOffset.y));
        const Vector2f o2(s.x * o.x, s.y * o.y);
        const float ppp = state.pixelsPerPoint > 0.0f ? state.pixelsPerPoint : 1.0f;
        Matrix4x4f projection;
        // The rect starts at the far y edge and has a negative height, which swaps top and bottom
        // to suit GUI coordinates, where y grows downward.
        LoadOrthoFromRect(Rectf(o2.x, o2.y + c.height / ppp, c.width / ppp, -c.height / ppp), projection);
        Matrix4x4f local;
        MultiplyMatrices4x4(&m2, &state.matrix, &local);
        MultiplyMatrices4x4(&projection, &local, &projection);
        ApplyHalfTexelOffset(device, true, projection);
        device.SetProjectionMatrix(projection);
        // The GUI matrix is already multiplied into the projection, so a view matrix left over
        // from earlier rendering would move the GUI a second time.
        device.SetViewMatrix(Matrix4x4f::identity);
    }
    GUITextureDrawing::SetClipRect(state.visibleRect);
}

void Apply(GUIClipState& state, InputEvent& event)
{
    if (state.stack.empty())
        return;
    const GUIClip& t = state.stack.back();
    const Vector2f origin = ClipOrigin(t);
    // Entries are laid out before the GUI matrix applies, so the mouse is taken back through the
    // inverse before it is compared with their rects.
    const Vector2f q = GUIClipTransformPoint(state.inverseMatrix, state.absoluteMousePosition);
    event.mousePosition = Vector2f(q.x - origin.x, q.y - origin.y);
    state.enabled = Inside(t.absoluteClip, q);
    // A scroll event's delta is the wheel amount, not pointer motion, so it is left as it came.
    if (event.type != InputEvent::kScrollWheel)
    {
        const Vector2f previous = GUIClipTransformPoint(state.inverseMatrix, state.previousAbsoluteMousePosition);
        // The origin cancels out, which leaves the motion in GUI space: under a matrix that scales
        // by 2, a raw move of 10 becomes 5.
        event.delta = Vector2f(event.mousePosition.x - (previous.x - origin.x), event.mousePosition.y - (previous.y - origin.y));
    }
    // The clip expressed in the entry's own coordinates. An entry pushed 30 units left of its
    // parent's edge has scroll -30, so its visible part begins at x = 30.
    state.visibleRect = Rectf(-t.scrollOffset.x, -t.scrollOffset.y, t.absoluteClip.width, t.absoluteClip.height);
    if (event.type == InputEvent::kRepaint)
        SetupRepaint(state, t);
}
} // namespace

Vector2f GUIClipTransformPoint(const Matrix4x4f& m, Vector2f p)
{
    const Vector4f v = m.MultiplyVector4(Vector4f(p.x, p.y, 0.0f, 1.0f));
    // Written as a negated comparison so that a NaN w also takes this exit instead of reaching the
    // division.
    if (!(std::fabs(v.w) > 1e-7f))
        return Vector2f(0.0f, 0.0f);
    return Vector2f(v.x / v.w, v.y / v.w);
}

void GUIClip::Begin(GUIClipState& state, InputEvent& event)
{
    state.absoluteMousePosition = event.mousePosition;
    // Storing the previous position lets End rebuild the original delta as a difference, for
    // scroll events as well.
    state.previousAbsoluteMousePosition = Vector2f(event.mousePosition.x - event.delta.x, event.mousePosition.y - event.delta.y);
    state.matrix = Matrix4x4f::identity;
    state.inverseMatrix = Matrix4x4f::identity;
    // Drops whatever an unbalanced earlier pass left behind.
    state.stack.clear();
    GUIClip root;
    root.absoluteClip = Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
    root.givenRect = root.absoluteClip;
    root.scrollOffset = Vector2f(10000.0f, 10000.0f);
    root.globalScrollOffset = Vector2f(0.0f, 0.0f);
    root.renderOffset = Vector2f(0.0f, 0.0f);
    state.stack.push_back(root);
    Apply(state, event);
}

void GUIClip::End(GUIClipState& state, InputEvent& event)
{
    const size_t count = state.stack.size();
    // Ignored and used events may end with an unbalanced stack without a message. For other events
    // an empty stack returns here and leaves the mouse as it is, while surplus entries are
    // reported and End carries on.
    if (count != 1 && event.type != InputEvent::kIgnore && event.type != InputEvent::kUsed)
    {
        if (count < 2)
        {
            ErrorString("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
            return;
        }
        ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    }
    // Removes one entry even when more are left; the next Begin clears the remainder.
    if (!state.stack.empty())
        state.stack.pop_back();
    event.mousePosition = state.absoluteMousePosition;
    event.delta = Vector2f(state.absoluteMousePosition.x - state.previousAbsoluteMousePosition.x,
                           state.absoluteMousePosition.y - state.previousAbsoluteMousePosition.y);
}

void GUIClip::Push(GUIClipState& state, InputEvent& event, const Rectf& givenRect, Vector2f scroll, Vector2f renderOffset, bool resetOffset)
{
    if (state.stack.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClip parent = state.stack.back();
    // A rect or offset that is not a number becomes an empty entry at the
    // parent's origin: the stack stays balanced and nothing inside shows.
    Rectf rect = givenRect;
    if (!IsFinite(rect))
        rect = Rectf();
    if (!IsFinite(scroll))
        scroll = Vector2f(0.0f, 0.0f);
    if (!IsFinite(renderOffset))
        renderOffset = Vector2f(0.0f, 0.0f);

    const Rectf& pc = parent.absoluteClip;
    // The pushed rect is relative to the parent's local origin, so the parent's clip corner and
    // scroll are both added to reach absolute space.
    float left = rect.x + pc.x + parent.scrollOffset.x;
    float top = rect.y + pc.y + parent.scrollOffset.y;
    float right = rect.x + rect.width + pc.x + parent.scrollOffset.x;
    float bottom = rect.y + rect.height + pc.y + parent.scrollOffset.y;
    // What is cut off on the left or top moves into the scroll, which keeps the local origin in
    // place. With a parent at 100 without scroll and rect.x = -30, left is 70; it becomes 100 with
    // scroll -30, and the origin is still 70.
    if (left < pc.x)
    {
        scroll.x += left - pc.x;
        left = pc.x;
    }
    if (top < pc.y)
    {
        scroll.y += top - pc.y;
        top = pc.y;
    }
    right = std::min(right, pc.x + pc.width);
    bottom = std::min(bottom, pc.y + pc.height);
    // A rect wholly outside its parent collapses to zero size instead of a negative one.
    if (right <= left)
        right = left;
    if (bottom <= top)
        bottom = top;

    GUIClip entry;
    entry.absoluteClip = Rectf(left, top, right - left, bottom - top);
    entry.givenRect = givenRect;
    entry.scrollOffset = scroll;
    entry.globalScrollOffset = Vector2f(parent.globalScrollOffset.x + scroll.x, parent.globalScrollOffset.y + scroll.y);
    // A reset entry counts its render offset from its own origin and forgets the parent's;
    // otherwise offsets add up down the stack.
    if (resetOffset)
        entry.renderOffset = Vector2f(left + scroll.x + renderOffset.x, top + scroll.y + renderOffset.y);
    else
        entry.renderOffset = Vector2f(parent.renderOffset.x + renderOffset.x, parent.renderOffset.y + renderOffset.y);
    state.stack.push_back(entry);
    Apply(state, event);
}

void GUIClip::Pop(GUIClipState& state, InputEvent& event)
{
    // The root has to survive until End, because Push refuses to work on an empty stack.
    if (state.stack.size() <= 1)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    state.stack.pop_back();
    Apply(state, event);
}

void GUIClip::Reapply(GUIClipState& state, InputEvent& event) { Apply(state, event); }

void GUIClip::SetMatrix(GUIClipState& state, InputEvent& event, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    if (!Matrix4x4f::Invert_Full(matrix, inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?");
        return;
    }
    // A matrix with NaN or infinite entries inverts to garbage rather than
    // failing; it is as unusable as a singular one.
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(matrix[i]) || !std::isfinite(inverse[i]))
        {
            ErrorString(
                "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?");
            return;
        }
    // Both matrices are replaced together and only after the checks, so the stored inverse keeps
    // matching the stored matrix.
    state.matrix = matrix;
    state.inverseMatrix = inverse;
    Apply(state, event);
}

const Matrix4x4f& GUIClip::GetMatrix(const GUIClipState& state) { return state.matrix; }

Vector2f GUIClip::Unclip(const GUIClipState& state, Vector2f point)
{
    if (state.stack.empty())
        return Vector2f(0.0f, 0.0f);
    // The matrix applies before the origin is added, so the origin itself is not scaled: with
    // scale 2 and origin 10, x = 5 gives 20.
    const Vector2f p = GUIClipTransformPoint(state.matrix, point);
    const Vector2f o = ClipOrigin(state.stack.back());
    return Vector2f(p.x + o.x, p.y + o.y);
}

Rectf GUIClip::Unclip(const GUIClipState& state, const Rectf& rect)
{
    if (state.stack.empty())
        return Rectf();
    const Vector2f o = ClipOrigin(state.stack.back());
    return Rectf(rect.x + o.x, rect.y + o.y, rect.width, rect.height);
}

Vector2f GUIClip::Clip(const GUIClipState& state, Vector2f point)
{
    if (state.stack.empty())
        return Vector2f(0.0f, 0.0f);
    // The inverse matrix comes first and the origin is subtracted after it: with scale 2 and
    // origin 10, x = 40 gives 10.
    const Vector2f p = GUIClipTransformPoint(state.inverseMatrix, point);
    const Vector2f o = ClipOrigin(state.stack.back());
    return Vector2f(p.x - o.x, p.y - o.y);
}

Rectf GUIClip::Clip(const GUIClipState& state, const Rectf& rect)
{
    if (state.stack.empty())
        return Rectf();
    const GUIClip& t = state.stack.back();
    // Uses the scroll summed over the stack and no matrix, where the point overload uses the top
    // entry's own scroll and the inverse matrix.
    return Rectf(rect.x - (t.globalScrollOffset.x + t.absoluteClip.x), rect.y - (t.globalScrollOffset.y + t.absoluteClip.y), rect.width,
                 rect.height);
}

Rectf GUIClip::GetTopRect(const GUIClipState& state) { return state.stack.empty() ? Rectf() : state.stack.back().givenRect; }

Rectf GUIClip::GetTopmostRect(const GUIClipState& state) { return state.stack.empty() ? Rectf() : state.stack.back().absoluteClip; }

void GUIClip::Clear(GUIClipState& state) { state.stack.clear(); }
