/*
 * Forwards clip-stack and style-drawing calls through one shared table of function pointers, with
 * a fallback where an entry is null: calls without a result do nothing, the others answer a
 * neutral value. SetGUIClipStyleCalls replaces the whole table. The guicalls functions read it
 * afresh each time, so a change takes effect at the next call.
 */
#include "Runtime/IMGUI/Module/GUIClipStyleCalls.h"

#include <limits>

namespace
{
GUIClipStyleCalls s_Calls;
}

const GUIClipStyleCalls& GetGUIClipStyleCalls() { return s_Calls; }
// To change one entry, copy the current table, edit the copy and set it; a default-constructed
// table brings the fallbacks back.
void SetGUIClipStyleCalls(const GUIClipStyleCalls& calls) { s_Calls = calls; }

namespace guicalls
{
void ClipReset(InputEvent& event)
{
    if (s_Calls.clipReset != nullptr)
        s_Calls.clipReset(event);
}
void ClipEnd(InputEvent& event)
{
    if (s_Calls.clipEnd != nullptr)
        s_Calls.clipEnd(event);
}
void ClipClear()
{
    if (s_Calls.clipClear != nullptr)
        s_Calls.clipClear();
}
void ClipPush(const Rectf& rect, const Vector2f& scrollOffset, const Vector2f& renderOffset, bool resetOffset)
{
    if (s_Calls.clipPush != nullptr)
        s_Calls.clipPush(rect, scrollOffset, renderOffset, resetOffset);
}
void ClipPop()
{
    if (s_Calls.clipPop != nullptr)
        s_Calls.clipPop();
}
bool ClipEnabled() { return s_Calls.clipEnabled == nullptr || s_Calls.clipEnabled(); }
Rectf ClipVisibleRect()
{
    if (s_Calls.clipVisibleRect != nullptr)
        return s_Calls.clipVisibleRect();
    // A quarter of the largest float keeps the far edge finite: the rect runs from -max/4 over a
    // width of max/2 to max/4, whereas twice the full maximum would overflow to infinity.
    const float huge = std::numeric_limits<float>::max() / 4.0f;
    return Rectf(-huge, -huge, 2.0f * huge, 2.0f * huge);
}
Matrix4x4f ClipGetMatrix() { return s_Calls.clipGetMatrix != nullptr ? s_Calls.clipGetMatrix() : Matrix4x4f::CreateIdentity(); }
void ClipSetMatrix(const Matrix4x4f& matrix)
{
    if (s_Calls.clipSetMatrix != nullptr)
        s_Calls.clipSetMatrix(matrix);
}
// Returning the point unchanged agrees with the identity matrix above.
Vector2f ClipUnclip(const Vector2f& point) { return s_Calls.clipUnclip != nullptr ? s_Calls.clipUnclip(point) : point; }
void StyleDraw(GUIStyle& style, const Rectf& rect, const GUIContent& content, bool hover, bool active, bool on, bool keyboardFocus)
{
    if (s_Calls.styleDraw != nullptr)
        s_Calls.styleDraw(style, rect, content, hover, active, on, keyboardFocus);
}
void StyleDrawWithControlID(GUIStyle& style, const Rectf& rect, const GUIContent& content, int controlID, bool on)
{
    if (s_Calls.styleDrawWithControlID != nullptr)
        s_Calls.styleDrawWithControlID(style, rect, content, controlID, on);
}
const UTF16String* ContentTooltip(const GUIContent& content)
{
    // Null stands for no tooltip as well as for an empty entry; callers cannot tell them apart.
    return s_Calls.contentTooltip != nullptr ? s_Calls.contentTooltip(content) : nullptr;
}
void DrawWindowFrame(MonoObject* style, const Rectf& rect, const UTF16String& title, const UTF16String& tooltip, int imageInstanceID,
                     bool hover, bool on)
{
    if (s_Calls.drawWindowFrame != nullptr)
        s_Calls.drawWindowFrame(style, rect, title, tooltip, imageInstanceID, hover, on);
}
} // namespace guicalls
