#pragma once
// What the GUI state, manager and windows ask of the clip stack and of
// style drawing, which live apart from them: one table of functions that
// the clip-stack and style code fill. Each entry has a default that keeps
// the GUI working without them: no clipping (the mouse always counts as
// inside, the visible rect is unbounded, the matrix is the identity) and
// styles that draw nothing.
// Threading: set on the main thread at start-up and shutdown; read on the
// main thread.
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

struct InputEvent;
struct GUIContent;
struct GUIStyle;
class UTF16String;
struct MonoObject;

struct GUIClipStyleCalls
{
    // A fresh clip stack for the event (GUIClip::Reapply with a reset).
    void (*clipReset)(InputEvent& event) = nullptr;
    // Ends the stack with its balance check.
    void (*clipEnd)(InputEvent& event) = nullptr;
    // Empties the stack without the balance check.
    void (*clipClear)() = nullptr;
    void (*clipPush)(const Rectf& rect, const Vector2f& scrollOffset, const Vector2f& renderOffset, bool resetOffset) = nullptr;
    void (*clipPop)() = nullptr;
    // The mouse lies inside the top clip rect.
    bool (*clipEnabled)() = nullptr;
    Rectf (*clipVisibleRect)() = nullptr;
    Matrix4x4f (*clipGetMatrix)() = nullptr;
    void (*clipSetMatrix)(const Matrix4x4f& matrix) = nullptr;
    // A point of the top clip's space in screen space.
    Vector2f (*clipUnclip)(const Vector2f& point) = nullptr;

    void (*styleDraw)(GUIStyle& style, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on,
                      bool keyboardFocus) = nullptr;
    void (*styleDrawWithControlID)(GUIStyle& style, const Rectf& rect, const GUIContent& content, int controlID, bool on) = nullptr;
    // The content's tooltip, or null for none.
    const UTF16String* (*contentTooltip)(const GUIContent& content) = nullptr;
    // A window's frame in its managed style with its title content.
    void (*drawWindowFrame)(MonoObject* style, const Rectf& rect, const UTF16String& title, const UTF16String& tooltip, int imageInstanceID,
                            bool hover, bool on) = nullptr;
};

const GUIClipStyleCalls& GetGUIClipStyleCalls();
void SetGUIClipStyleCalls(const GUIClipStyleCalls& calls);

// The calls through the table, with the defaults where an entry is null.
namespace guicalls
{
void ClipReset(InputEvent& event);
void ClipEnd(InputEvent& event);
void ClipClear();
void ClipPush(const Rectf& rect, const Vector2f& scrollOffset, const Vector2f& renderOffset, bool resetOffset);
void ClipPop();
bool ClipEnabled();
Rectf ClipVisibleRect();
Matrix4x4f ClipGetMatrix();
void ClipSetMatrix(const Matrix4x4f& matrix);
Vector2f ClipUnclip(const Vector2f& point);
void StyleDraw(GUIStyle& style, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on, bool keyboardFocus);
void StyleDrawWithControlID(GUIStyle& style, const Rectf& rect, const GUIContent& content, int controlID, bool on);
const UTF16String* ContentTooltip(const GUIContent& content);
void DrawWindowFrame(MonoObject* style, const Rectf& rect, const UTF16String& title, const UTF16String& tooltip, int imageInstanceID,
                     bool hover, bool on);
} // namespace guicalls
