#pragma once
// Floating GUI windows, kept across frames in the GUI state's window state:
// declared by ID from OnGUI, run before the ordinary GUI of lower priority
// for input, drawn back to front on repaints, dropped by the layout event
// that finds them undeclared.
// Threading: main thread only.
#include <memory>
#include <vector>

#include "Runtime/IMGUI/IDList.h"
#include "Runtime/Math/Rect.h"

class GUIState;

struct GUIWindow
{
    int id = 0;
    IDList ids;
    Rectf rect;
    int depth = -1;
    bool used = false;
    bool moved = false;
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

namespace GUIWindows
{
void FocusWindow(GUIState& state, int windowID);
void BeginWindows(GUIState& state, bool resetClip, bool ignoreModal);
void EndWindows(GUIState& state, bool ignoreModal);
void RepaintModalWindow(GUIState& state);
void ReleaseScriptReferences(GUIState& state);
GUIWindow* FindFocusedWindow(GUIState& state);
bool HasModalWindow(const GUIState& state);
} // namespace GUIWindows
