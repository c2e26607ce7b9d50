#pragma once
// Floating GUI windows, kept across frames in the GUI state's window state:
// declared by ID from OnGUI, run before the ordinary GUI of lower priority
// for input (the modal window swallowing what lies under it), drawn back to
// front on repaints, dropped by the layout event that finds them undeclared.
// Threading: main thread only.
// Ownership: a window holds strong handles on its managed function, skin and
// style between its declaration and the end of the GUI pass.
// Errors: misuse (a window declared inside another, a drag outside a window
// function, a second modal window) is logged as an error and skipped.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Core/Utilities/UTF16String.h"
#include "Runtime/IMGUI/IDList.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class GUIState;
struct MonoObject;

struct GUIWindow
{
    GUIWindow() = default;
    ~GUIWindow() { ReleaseScriptReferences(); }
    GUIWindow(const GUIWindow&) = delete;
    GUIWindow& operator=(const GUIWindow&) = delete;

    void ReleaseScriptReferences();
    bool HasFunction() const;
    void OnGUI(GUIState& state);

    int id = 0;
    IDList ids;
    Rectf rect;
    int depth = -1;
    UTF16String title;
    UTF16String tooltip;
    int imageInstanceID = 0;
    bool used = false;
    bool moved = false;
    bool forceRect = false;
    uint32_t function = 0;
    uint32_t skin = 0;
    uint32_t style = 0;
    ColorRGBAf color;
    ColorRGBAf backgroundColor;
    ColorRGBAf contentColor;
    Matrix4x4f matrix = Matrix4x4f::CreateIdentity();
    int enabled = 1;
};

struct GUIWindowState
{
    std::vector<std::unique_ptr<GUIWindow>> windows;
    int focusedWindowID = -1;
    bool needsSort = false;
    GUIWindow* currentWindow = nullptr;
    std::unique_ptr<GUIWindow> modalWindow;
};

void DestroyGUIWindowState(GUIWindowState* state);
GUIWindow* GetCurrentGUIWindow(GUIState& state);
inline int GetGUIWindowID(const GUIWindow& window) { return window.id; }

// What runs a window's function: the managed GUI.CallWindowDelegate unless
// set. A set call counts every window as having a function.
using GUIWindowFunctionCall = void (*)(GUIWindow& window);
void SetGUIWindowFunctionCall(GUIWindowFunctionCall call);

namespace GUIWindows
{
// The parts of the declaring content.
struct Content
{
    UTF16String title;
    UTF16String tooltip;
    int imageInstanceID = 0;
};

Rectf DoWindow(GUIState& state, int id, const Rectf& rect, MonoObject* function, const Content& content, MonoObject* style,
               MonoObject* skin, bool forceRect, bool modal);
void DragWindow(GUIState& state, const Rectf& dragRect);
void BringWindowToFront(GUIState& state, int id);
void BringWindowToBack(GUIState& state, int id);
void FocusWindow(GUIState& state, int windowID);
void BeginWindows(GUIState& state, bool resetClip, bool ignoreModal);
void EndWindows(GUIState& state, bool ignoreModal);
void RepaintModalWindow(GUIState& state);
void ReleaseScriptReferences(GUIState& state);
Rectf GetWindowRect(GUIState& state, int id);
void MoveWindow(GUIState& state, int id, const Rectf& rect);
Rectf GetWindowsBounds(GUIState& state);
GUIWindow* FindFocusedWindow(GUIState& state);
bool HasModalWindow(const GUIState& state);
} // namespace GUIWindows
