/*
 * Keeps the windows that scripts declare and runs their functions when the event calls for it.
 * DoWindow only records a window; BeginWindows later passes an input event to one target window,
 * while EndWindows runs the windows for repaint and for event type 8. The list in m_WindowState is
 * kept front to back by depth, and the modal window is held outside it. Type 8 also weeds out
 * windows: BeginWindows clears their used marks, DoWindow sets them again, and EndWindows removes
 * those left unmarked.
 */
#include "Runtime/IMGUI/Module/GUIWindows.h"

#include <algorithm>
#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/IMGUI/Drawing/GUIStyleDrawing.h"
#include "Runtime/IMGUI/Module/GUIManagedCalls.h"
#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace guiwindows
{
// When set, this is called for every window in place of its managed delegate, and it makes
// HasFunction true even for a window without one.
GUIWindowFunctionCall s_FunctionCall = nullptr;
// The window being dragged: where the mouse grabbed it and its size.
Vector2f s_DragOffset;
// The size is taken at mouse down and written back on each drag event, so dragging moves the
// window without resizing it.
float s_DragWidth = 0.0f;
float s_DragHeight = 0.0f;

// The left and top edges count as inside, the right and bottom ones do not. With x 10 and width
// 20, 10 is inside and 30 is not, so windows that touch never share a point and an empty rect
// holds none.
bool Contains(const Rectf& rect, const Vector2f& point)
{
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

// A GC handle keeps the managed object alive while only native code refers to it. 0 stands for no
// object, and Target turns it back into null.
uint32_t NewHandle(MonoObject* object) { return object != nullptr ? scripting_gchandle_new(object) : 0; }
void FreeHandle(uint32_t& handle)
{
    if (handle != 0)
        scripting_gchandle_free(handle);
    // Clearing the handle makes a second call harmless, which matters because references are
    // released after events and again by the next DoWindow.
    handle = 0;
}
MonoObject* Target(uint32_t handle) { return handle != 0 ? scripting_gchandle_get_target(handle) : nullptr; }

// Orders the windows by depth, lowest in front, and then renumbers them from 0. Depths -1, 0, 1
// become 0, 1, 2. The sort is stable, so windows of equal depth keep their order.
void Sort(GUIWindowState& windows)
{
    std::stable_sort(windows.windows.begin(), windows.windows.end(),
                     [](const std::unique_ptr<GUIWindow>& a, const std::unique_ptr<GUIWindow>& b) { return a->depth < b->depth; });
    // Since the front window is 0 after this, a depth of -1 is enough to put a window in front at
    // the next sort.
    for (size_t i = 0; i < windows.windows.size(); ++i)
        windows.windows[i]->depth = int(i);
    windows.needsSort = false;
}

// Looks only in the ordinary list. The modal window is not in it, so callers that want it too must
// check it themselves.
GUIWindow* FindWindow(GUIWindowState& windows, int id)
{
    for (const std::unique_ptr<GUIWindow>& window : windows.windows)
        if (window->id == id)
            return window.get();
    return nullptr;
}

// The colours, enabled flag and matrix the window operations put back.
struct SavedGUI
{
    // Must be built before any window runs, because GUIWindow::OnGUI overwrites all of these
    // values with the window's own and does not put them back.
    explicit SavedGUI(GUIState& state)
        : color(state.m_Color)
        , backgroundColor(state.m_BackgroundColor)
        , contentColor(state.m_ContentColor)
        , enabled(state.m_Enabled)
        , matrix(GUIClip::GetMatrix(state.m_Clip))
    {
    }
    void Restore(GUIState& state) const
    {
        // Setting the matrix with the event also brings the event's mouse position back to the
        // coordinates in force before.
        GUIClip::SetMatrix(state.m_Clip, state.GetEvent(), matrix);
        state.m_Color = color;
        state.m_BackgroundColor = backgroundColor;
        state.m_ContentColor = contentColor;
        state.m_Enabled = enabled;
    }
    ColorRGBAf color, backgroundColor, contentColor;
    int enabled;
    Matrix4x4f matrix;
};

// The modal window when its rect holds the mouse, else the front-most
// window that does once the clip stack works in its matrix (which is left
// at the last window tried).
GUIWindow* WindowUnderMouse(GUIState& state, GUIWindow* modal)
{
    GUIWindowState& windows = *state.m_WindowState;
    if (modal != nullptr && Contains(modal->rect, state.GetEvent().mousePosition))
        return modal;
    for (const std::unique_ptr<GUIWindow>& window : windows.windows)
    {
        // Each window may have been declared under a different matrix, so the mouse position must
        // be converted for this window before it is compared with the rect. The list runs front to
        // back, so the first hit is the front-most one.
        GUIClip::SetMatrix(state.m_Clip, state.GetEvent(), window->matrix);
        if (Contains(window->rect, state.GetEvent().mousePosition))
            return window.get();
    }
    return nullptr;
}

// With ignoreModal the callers get null and go on as if no modal window existed.
GUIWindow* ModalUnlessIgnored(GUIWindowState& windows, bool ignoreModal) { return ignoreModal ? nullptr : windows.modalWindow.get(); }

// Accepts null, for events that have no target. A window whose script references were released and
// not yet renewed is skipped, unless a global function call is set.
void RunWindow(GUIState& state, GUIWindow* window)
{
    if (window != nullptr && window->HasFunction())
        window->OnGUI(state);
}
} // namespace guiwindows

// Null is accepted, as delete ignores it.
void DestroyGUIWindowState(GUIWindowState* state) { delete state; }

// Not null only while a window function is running, since OnGUI sets the pointer before the call
// and clears it after.
GUIWindow* GetCurrentGUIWindow(GUIState& state) { return state.m_WindowState ? state.m_WindowState->currentWindow : nullptr; }

void SetGUIWindowFunctionCall(GUIWindowFunctionCall call) { guiwindows::s_FunctionCall = call; }

// Leaves the window itself in place with its rect, depth and ID. It can run its own delegate again
// only after DoWindow has stored new handles.
void GUIWindow::ReleaseScriptReferences()
{
    guiwindows::FreeHandle(function);
    guiwindows::FreeHandle(skin);
    guiwindows::FreeHandle(style);
}

bool GUIWindow::HasFunction() const { return guiwindows::s_FunctionCall != nullptr || guiwindows::Target(function) != nullptr; }

// Runs one window under the colours, enabled flag and matrix that DoWindow captured. The frame is
// drawn first, then the function runs inside a clip of the window's rect with the window's own
// control ID list. Clip, ID list, current window and focus flag are put back here; colours,
// enabled flag and matrix are left to the caller's SavedGUI.
void GUIWindow::OnGUI(GUIState& state)
{
    GUIWindowState& windows = *state.m_WindowState;
    state.m_Color = color;
    state.m_BackgroundColor = backgroundColor;
    state.m_ContentColor = contentColor;
    state.m_Enabled = enabled;
    GUIClip::SetMatrix(state.m_Clip, state.GetEvent(), matrix);
    windows.currentWindow = this;
    InputEvent& event = state.GetEvent();
    const bool repaint = event.type == InputEvent::kRepaint;
    // Has to follow SetMatrix, which puts the mouse position into the same coordinates as the
    // rect.
    const bool inside = guiwindows::Contains(rect, event.mousePosition);
    if (repaint && inside)
        state.m_MouseUsed = 1;
    const int savedFocusShown = state.m_KeyboardFocusShown;
    const bool focused = windows.focusedWindowID == id;
    // For the frame, focus shows only if the window is focused and focus was already being shown.
    // The window's contents go by the window's focus alone, so the flag is set again before the
    // function runs.
    state.m_KeyboardFocusShown = focused && savedFocusShown ? 1 : 0;
    if (repaint)
        if (MonoObject* styleObject = guiwindows::Target(style))
            if (const GUIStyle* frame = WrapperNativeValue<GUIStyle>(styleObject))
            {
                GUIContent content{title, tooltip, imageInstanceID};
                GUIStyleContext context = state.MakeStyleContext();
                frame->Draw(context, rect, content, inside, false, focused, false);
            }
    // Comes after the frame is drawn, because rect is given in the coordinates outside this clip.
    GUIClip::Push(state.m_Clip, event, rect, Vector2f(), Vector2f(), false);
    IDList* savedIDs = state.GetCurrentIDList();
    state.BeginOnGUI(ids);
    state.m_KeyboardFocusShown = focused ? 1 : 0;
    if (guiwindows::s_FunctionCall != nullptr)
        guiwindows::s_FunctionCall(*this);
    else
        CallManagedWindowDelegate(guiwindows::Target(function), id, guiwindows::Target(skin), forceRect ? 1 : 0, rect.width, rect.height,
                                  guiwindows::Target(style));
    state.EndOnGUI();
    state.SetCurrentIDList(savedIDs);
    GUIClip::Pop(state.m_Clip, event);
    // Without this, DoWindow would take every later declaration for a nested one and refuse it.
    windows.currentWindow = nullptr;
    state.m_KeyboardFocusShown = savedFocusShown;
}

namespace GUIWindows
{
// Creates or updates the window with this ID and returns the rect in force, which differs from the
// one passed in if the window was moved since. The function is stored and not called here.
Rectf DoWindow(GUIState& state, int id, const Rectf& rect, MonoObject* function, const Content& content, MonoObject* style,
               MonoObject* skin, bool forceRect, bool modal)
{
    if (!state.m_WindowState)
        state.m_WindowState.reset(new GUIWindowState());
    GUIWindowState& windows = *state.m_WindowState;
    if (windows.currentWindow != nullptr)
    {
        ErrorString("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.");
        return Rectf();
    }
    GUIWindow* window = guiwindows::FindWindow(windows, id);
    if (window == nullptr && windows.modalWindow && windows.modalWindow->id == id)
        window = windows.modalWindow.get();
    if (window == nullptr)
    {
        // A second modal window with a new ID is refused before anything is stored; the script
        // just gets its own rect back.
        if (modal && windows.modalWindow)
        {
            ErrorString("You cannot show two modal windows at once");
            return rect;
        }
        auto made = std::make_unique<GUIWindow>();
        made->id = id;
        window = made.get();
        if (modal)
            windows.modalWindow = std::move(made);
        else
        {
            windows.windows.push_back(std::move(made));
            windows.needsSort = true;
        }
    }
    else if (modal && windows.modalWindow.get() != window)
    {
        // An ordinary window that is now declared modal moves out of the list, keeping its state.
        // If another window is already modal, it stays ordinary and only the error is logged.
        if (!windows.modalWindow)
        {
            auto found = std::find_if(windows.windows.begin(), windows.windows.end(),
                                      [window](const std::unique_ptr<GUIWindow>& w) { return w.get() == window; });
            windows.modalWindow = std::move(*found);
            // The move leaves a null pointer in this slot, and the loops over the list dereference
            // every entry, so it must go at once.
            windows.windows.erase(found);
            windows.needsSort = true;
        }
        else
            ErrorString("Attempting to show modal windows at once; the newer windows will not be modal");
    }
    // A rect set by DragWindow or MoveWindow wins once over the script's. If the script passes x
    // 10 and a drag made it 25, 25 is returned, and a script that keeps the result passes 25 next
    // time.
    if (window->moved)
        window->moved = false;
    else
        window->rect = rect;
    window->title = content.title;
    window->tooltip = content.tooltip;
    window->imageInstanceID = content.imageInstanceID;
    // The old handles must be freed before the fields are overwritten, or they would leak.
    window->ReleaseScriptReferences();
    window->style = guiwindows::NewHandle(style);
    window->function = guiwindows::NewHandle(function);
    window->skin = guiwindows::NewHandle(skin);
    window->used = true;
    // The function runs later, when the script may have changed these values, so the ones in force
    // at the declaration are kept with the window.
    window->enabled = state.m_Enabled;
    window->color = state.m_Color;
    window->backgroundColor = state.m_BackgroundColor;
    window->contentColor = state.m_ContentColor;
    window->matrix = GUIClip::GetMatrix(state.m_Clip);
    window->forceRect = forceRect;
    return window->rect;
}

// Moves the current window while the mouse is held, starting from a press inside dragRect. The
// press makes this control hot, and BeginWindows then keeps sending drags to the focused window
// even when the mouse has left it.
void DragWindow(GUIState& state, const Rectf& dragRect)
{
    GUIWindow* window = state.m_WindowState ? state.m_WindowState->currentWindow : nullptr;
    if (window == nullptr)
    {
        ErrorString("Dragwindow can only be called within a window callback");
        return;
    }
    InputEvent& event = state.GetEvent();
    // Taken for every event, before the switch, so that the control gets its ID in the same place
    // for press, drag and release.
    const int id = state.GetControlID(0, kGUIFocusTypePassive);
    switch (state.GetTypeForControl(event, id))
    {
    case InputEvent::kMouseDown:
        if (guiwindows::Contains(dragRect, event.mousePosition))
        {
            state.SetHotControl(id);
            event.type = InputEvent::kUsed;
            const Vector2f absolute = GUIClip::Unclip(state.m_Clip, event.mousePosition);
            const Vector3f origin = window->matrix.MultiplyPoint3(Vector3f(window->rect.x, window->rect.y, 0.0f));
            // Keeps the distance from the window's corner to the mouse, both in absolute
            // coordinates. With an identity matrix, a window at (100, 50) grabbed at (130, 60)
            // gives (30, 10).
            guiwindows::s_DragOffset = Vector2f(absolute.x - origin.x, absolute.y - origin.y);
            guiwindows::s_DragWidth = window->rect.width;
            guiwindows::s_DragHeight = window->rect.height;
        }
        break;
    case InputEvent::kMouseUp:
        if (state.GetHotControl() == id)
        {
            state.SetHotControl(0);
            event.type = InputEvent::kUsed;
        }
        break;
    case InputEvent::kMouseDrag:
        if (state.GetHotControl() == id)
        {
            const Vector2f absolute = GUIClip::Unclip(state.m_Clip, event.mousePosition);
            // Subtracts the grab offset and goes back through the window's matrix. In the same
            // example, a mouse at (180, 90) puts the window at (150, 80).
            const Vector3f position = window->matrix.InverseMultiplyPoint3Affine(
                Vector3f(absolute.x - guiwindows::s_DragOffset.x, absolute.y - guiwindows::s_DragOffset.y, 0.0f));
            window->rect = Rectf(position.x, position.y, guiwindows::s_DragWidth, guiwindows::s_DragHeight);
            window->moved = true;
            event.type = InputEvent::kUsed;
        }
        break;
    default: break;
    }
}

// Takes effect at the next sort. With depths 0, 1, 2 the window gets -1; a second call before the
// sort gives its window -2, so the last one called ends in front. The modal window has no place in
// the list and is left alone.
void BringWindowToFront(GUIState& state, int id)
{
    GUIWindowState* windows = state.m_WindowState.get();
    if (windows == nullptr || (windows->modalWindow && windows->modalWindow->id == id))
        return;
    GUIWindow* window = guiwindows::FindWindow(*windows, id);
    if (window == nullptr)
        return;
    int smallest = 0;
    for (const std::unique_ptr<GUIWindow>& w : windows->windows)
        smallest = std::min(smallest, w->depth);
    window->depth = smallest - 1;
    windows->needsSort = true;
}

void BringWindowToBack(GUIState& state, int id)
{
    GUIWindowState* windows = state.m_WindowState.get();
    if (windows == nullptr || (windows->modalWindow && windows->modalWindow->id == id))
        return;
    GUIWindow* window = guiwindows::FindWindow(*windows, id);
    if (window == nullptr)
        return;
    // One more than the largest depth puts the window last: with 0, 1, 2 it becomes 3.
    int largest = 0;
    for (const std::unique_ptr<GUIWindow>& w : windows->windows)
        largest = std::max(largest, w->depth);
    window->depth = largest + 1;
    windows->needsSort = true;
}

// While a modal window exists, only that one can be given focus. The ID is not checked against the
// list, but EndWindows resets the focus to -1 on event type 8 if no window has it.
void FocusWindow(GUIState& state, int windowID)
{
    GUIWindowState* windows = state.m_WindowState.get();
    if (windows == nullptr)
        return;
    if (windows->modalWindow && windows->modalWindow->id != windowID)
        return;
    windows->focusedWindowID = windowID;
}

// Gives windows their turn at an input event: one target is chosen, its function runs, and the
// event goes on with whatever type that leaves. For repaint only the hover flag is settled, and
// for type 8 only the used marks are cleared.
void BeginWindows(GUIState& state, bool resetClip, bool ignoreModal)
{
    const guiwindows::SavedGUI saved(state);
    InputEvent& event = state.GetEvent();
    if (resetClip)
        state.BeginClip(event);
    GUIWindowState* windows = state.m_WindowState.get();
    if (windows == nullptr)
    {
        if (event.type == InputEvent::kRepaint)
        {
            state.GetCounters().hoverAllowed = true;
            return;
        }
        saved.Restore(state);
        if (resetClip)
            GUIClip::End(state.m_Clip, event);
        return;
    }
    if (windows->needsSort)
        guiwindows::Sort(*windows);
    GUIWindow* modal = guiwindows::ModalUnlessIgnored(*windows, ignoreModal);
    const int type = event.type;
    GUIWindow* target = nullptr;
    switch (type)
    {
    case InputEvent::kMouseDown:
        windows->focusedWindowID = -1;
        target = modal != nullptr ? modal : guiwindows::WindowUnderMouse(state, nullptr);
        if (target != nullptr)
        {
            windows->focusedWindowID = target->id;
            // Brings the clicked window to the front: the others count from 0, so -1 sorts before
            // them. The sort runs at once so that the new order already holds for this event.
            target->depth = -1;
            guiwindows::Sort(*windows);
        }
        break;
    case InputEvent::kMouseUp:
    case InputEvent::kMouseMove:
    case InputEvent::kMouseDrag:
        // While a control is hot, the mouse may be outside the window it belongs to, so the event
        // goes to the focused window, which the press selected.
        if (modal != nullptr)
            target = modal;
        else if (state.GetHotControl() != 0)
            target = FindFocusedWindow(state);
        else
            target = guiwindows::WindowUnderMouse(state, nullptr);
        break;
    case InputEvent::kScrollWheel:
    case 9:
    case 10:
    case 15: target = modal != nullptr ? modal : guiwindows::WindowUnderMouse(state, nullptr); break;
    case InputEvent::kRepaint:
        // Controls outside the windows may show hover only when no window covers the mouse and
        // none is modal.
        state.GetCounters().hoverAllowed = !(modal != nullptr || guiwindows::WindowUnderMouse(state, nullptr) != nullptr);
        return;
    case 8:
        for (const std::unique_ptr<GUIWindow>& window : windows->windows)
            window->used = false;
        if (modal != nullptr)
            modal->used = false;
        break;
    default: target = modal != nullptr ? modal : FindFocusedWindow(state); break;
    }
    // For type 8 the functions run in EndWindows instead, once the windows that were not declared
    // again are gone.
    if (type != 8)
        guiwindows::RunWindow(state, target);
    // Keeps the mouse away from everything behind the modal window. Up, move and drag still pass
    // while a control is hot, so one that was pressed earlier can finish. The type is read again
    // because the window may have used the event, and then it stays used.
    if (modal != nullptr)
    {
        const int now = event.type;
        if (now == InputEvent::kMouseDown || now == InputEvent::kScrollWheel ||
            (now >= InputEvent::kMouseUp && now <= InputEvent::kMouseDrag && state.GetHotControl() == 0))
            event.type = InputEvent::kIgnore;
    }
    saved.Restore(state);
    if (resetClip)
        GUIClip::End(state.m_Clip, event);
}

// Draws all ordinary windows on repaint, and on event type 8 removes the ones no longer declared
// and runs the rest. The modal window is not drawn here but in RepaintModalWindow.
void EndWindows(GUIState& state, bool ignoreModal)
{
    GUIWindowState* windows = state.m_WindowState.get();
    if (windows == nullptr)
        return;
    const guiwindows::SavedGUI saved(state);
    InputEvent& event = state.GetEvent();
    GUIWindow* modal = guiwindows::ModalUnlessIgnored(*windows, ignoreModal);
    if (event.type == InputEvent::kRepaint)
    {
        GUIWindow* under = modal != nullptr ? modal : guiwindows::WindowUnderMouse(state, nullptr);
        // Back to front: the front-most window is drawn last.
        for (size_t i = windows->windows.size(); i-- > 0;)
        {
            GUIWindow* window = windows->windows[i].get();
            // Of overlapping windows, only the one under the mouse may show hover, and none of
            // them while a modal window exists.
            state.GetCounters().hoverAllowed = window == under && !windows->modalWindow;
            guiwindows::RunWindow(state, window);
        }
        state.GetCounters().hoverAllowed = ignoreModal || !windows->modalWindow;
    }
    else if (event.type == 8)
    {
        bool focusedSeen = false;
        // Walking from the end lets entries be erased without skipping any or upsetting the
        // indices still to come.
        for (size_t i = windows->windows.size(); i-- > 0;)
        {
            if (!windows->windows[i]->used)
            {
                windows->windows.erase(windows->windows.begin() + std::ptrdiff_t(i));
                windows->needsSort = true;
            }
            else if (windows->windows[i]->id == windows->focusedWindowID)
                focusedSeen = true;
        }
        if (!ignoreModal && windows->modalWindow)
        {
            if (!windows->modalWindow->used)
                windows->modalWindow.reset();
            else if (windows->modalWindow->id == windows->focusedWindowID)
                focusedSeen = true;
        }
        // The focused window was removed or never existed, so no window has focus now.
        if (!focusedSeen)
            windows->focusedWindowID = -1;
        if (windows->needsSort)
            guiwindows::Sort(*windows);
        if (!ignoreModal)
            guiwindows::RunWindow(state, windows->modalWindow.get());
        // By index: a window function may declare windows of its own (refused) but never removes any.
        for (size_t i = 0; i < windows->windows.size(); ++i)
            guiwindows::RunWindow(state, windows->windows[i].get());
    }
    saved.Restore(state);
    // After type 8 the functions are kept, so the next event can still run them from BeginWindows.
    // They are also kept while a modal window waits for RepaintModalWindow, which releases them
    // itself.
    if (event.type != 8 && (ignoreModal || !windows->modalWindow))
        ReleaseScriptReferences(state);
}

// Meant to run after EndWindows, so that the modal window is drawn over the ordinary ones.
void RepaintModalWindow(GUIState& state)
{
    GUIWindowState* windows = state.m_WindowState.get();
    if (windows == nullptr || !windows->modalWindow)
        return;
    if (state.GetEvent().type == InputEvent::kRepaint)
    {
        state.GetCounters().hoverAllowed = true;
        guiwindows::RunWindow(state, windows->modalWindow.get());
    }
    if (state.GetEvent().type != 8)
        ReleaseScriptReferences(state);
}

void ReleaseScriptReferences(GUIState& state)
{
    GUIWindowState* windows = state.m_WindowState.get();
    if (windows == nullptr)
        return;
    for (const std::unique_ptr<GUIWindow>& window : windows->windows)
        window->ReleaseScriptReferences();
    if (windows->modalWindow)
        windows->modalWindow->ReleaseScriptReferences();
}

// An unknown ID gives an empty rect, the same answer as when no window was ever declared.
Rectf GetWindowRect(GUIState& state, int id)
{
    GUIWindowState* windows = state.m_WindowState.get();
    if (windows == nullptr)
        return Rectf();
    if (GUIWindow* window = guiwindows::FindWindow(*windows, id))
        return window->rect;
    if (windows->modalWindow && windows->modalWindow->id == id)
        return windows->modalWindow->rect;
    return Rectf();
}

void MoveWindow(GUIState& state, int id, const Rectf& rect)
{
    GUIWindowState* windows = state.m_WindowState.get();
    if (windows == nullptr)
        return;
    GUIWindow* window = guiwindows::FindWindow(*windows, id);
    if (window == nullptr && windows->modalWindow && windows->modalWindow->id == id)
        window = windows->modalWindow.get();
    // An equal rect does not set moved, so the next DoWindow still takes the script's rect.
    if (window != nullptr && window->rect != rect)
    {
        window->rect = rect;
        window->moved = true;
    }
}

Rectf GetWindowsBounds(GUIState& state)
{
    GUIWindowState* windows = state.m_WindowState.get();
    if (windows == nullptr)
        return Rectf();
    const float largest = std::numeric_limits<float>::max();
    // The right and bottom edges start at 0, so bounds always reach the origin.
    float xMin = largest, yMin = largest, xMax = 0.0f, yMax = 0.0f;
    // Windows at (10, 20) sized 100 by 50 and at (-30, 5) sized 20 by 20 give edges -30, 5, 110
    // and 70, and so a rect at (-30, 5) sized 140 by 65.
    auto add = [&](const GUIWindow& window) {
        xMin = std::min(xMin, window.rect.x);
        yMin = std::min(yMin, window.rect.y);
        xMax = std::max(xMax, window.rect.x + window.rect.width);
        yMax = std::max(yMax, window.rect.y + window.rect.height);
    };
    for (const std::unique_ptr<GUIWindow>& window : windows->windows)
        add(*window);
    if (windows->modalWindow)
        add(*windows->modalWindow);
    return Rectf(xMin, yMin, xMax - xMin, yMax - yMin);
}

// An ID of -1 means that nothing has focus, so it is answered before any search. The modal window
// is tried last, as it is not in the list.
GUIWindow* FindFocusedWindow(GUIState& state)
{
    GUIWindowState* windows = state.m_WindowState.get();
    if (windows == nullptr || windows->focusedWindowID == -1)
        return nullptr;
    if (GUIWindow* window = guiwindows::FindWindow(*windows, windows->focusedWindowID))
        return window;
    if (windows->modalWindow && windows->modalWindow->id == windows->focusedWindowID)
        return windows->modalWindow.get();
    return nullptr;
}

bool HasModalWindow(const GUIState& state) { return state.m_WindowState && state.m_WindowState->modalWindow; }
} // namespace GUIWindows
