#pragma once
// The immediate-mode GUI's clip stack: nested rectangles that clip, move
// the origin by a scroll and a render offset, convert the event's mouse
// position into the top entry's space and, on repaints, point the device's
// projection at the clipped area. It also keeps the GUI matrix and its
// inverse. The GUI state owns one GUIClipState; every operation takes it
// with the event being processed.
// Threading: main thread only. Errors: misuse (pushing on an empty stack,
// popping the root, unbalanced spans, a singular matrix) is logged as an
// error and the operation skipped.
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

struct InputEvent;

struct GUIClipState;

struct GUIClip
{
    Rectf absoluteClip; // absolute GUI space, clipped by the parent
    Rectf givenRect;    // as pushed, in the parent's space
    Vector2f scrollOffset;
    Vector2f globalScrollOffset;
    Vector2f renderOffset;

    static void Begin(GUIClipState& state, InputEvent& event);
    static void End(GUIClipState& state, InputEvent& event);
    static void Push(GUIClipState& state, InputEvent& event, const Rectf& rect, Vector2f scrollOffset, Vector2f renderOffset,
                     bool resetOffset);
    static void Pop(GUIClipState& state, InputEvent& event);
    static void Reapply(GUIClipState& state, InputEvent& event);
    static void SetMatrix(GUIClipState& state, InputEvent& event, const Matrix4x4f& matrix);
    static const Matrix4x4f& GetMatrix(const GUIClipState& state);
    static Vector2f Unclip(const GUIClipState& state, Vector2f point);
    static Rectf Unclip(const GUIClipState& state, const Rectf& rect);
    static Vector2f Clip(const GUIClipState& state, Vector2f point);
    static Rectf Clip(const GUIClipState& state, const Rectf& rect);
    // The top entry's given rect; zeros for an empty stack.
    static Rectf GetTopRect(const GUIClipState& state);
    // The top entry's absolute clip rect; zeros for an empty stack.
    static Rectf GetTopmostRect(const GUIClipState& state);
    // Empties the stack without any check (after a script's exception).
    static void Clear(GUIClipState& state);
};
static_assert(sizeof(GUIClip) == 14 * sizeof(float), "an entry is 14 floats");

struct GUIClipState
{
    std::vector<GUIClip> stack;
    Matrix4x4f matrix = Matrix4x4f::identity;
    Matrix4x4f inverseMatrix = Matrix4x4f::identity;
    Vector2f absoluteMousePosition{0.0f, 0.0f};
    Vector2f previousAbsoluteMousePosition{0.0f, 0.0f};
    Rectf visibleRect;
    // The mouse (through the inverse matrix) is inside the top entry.
    bool enabled = false;
    // Copied from the GUI state before a pass: the repaint projection's unit.
    float pixelsPerPoint = 1.0f;
};

// The 4 x 4 matrix on (x, y, 0, 1), x and y divided by w; (0, 0) when |w|
// is not above 1e-7.
Vector2f GUIClipTransformPoint(const Matrix4x4f& m, Vector2f p);
