#include "Runtime/IMGUI/Module/GUIWindows.h"

#include "Runtime/IMGUI/Module/GUIState.h"

void DestroyGUIWindowState(GUIWindowState* state) { delete state; }

GUIWindow* GetCurrentGUIWindow(GUIState& state) { return state.m_WindowState ? state.m_WindowState->currentWindow : nullptr; }

namespace GUIWindows
{
void FocusWindow(GUIState& state, int windowID)
{
    GUIWindowState* windows = state.m_WindowState.get();
    if (windows == nullptr)
        return;
    if (windows->modalWindow && windows->modalWindow->id != windowID)
        return;
    windows->focusedWindowID = windowID;
}

void BeginWindows(GUIState&, bool, bool) {}
void EndWindows(GUIState&, bool) {}
void RepaintModalWindow(GUIState&) {}
void ReleaseScriptReferences(GUIState&) {}

GUIWindow* FindFocusedWindow(GUIState& state)
{
    GUIWindowState* windows = state.m_WindowState.get();
    if (windows == nullptr || windows->focusedWindowID == -1)
        return nullptr;
    for (const std::unique_ptr<GUIWindow>& window : windows->windows)
        if (window->id == windows->focusedWindowID)
            return window.get();
    if (windows->modalWindow && windows->modalWindow->id == windows->focusedWindowID)
        return windows->modalWindow.get();
    return nullptr;
}

bool HasModalWindow(const GUIState& state) { return state.m_WindowState && state.m_WindowState->modalWindow; }
} // namespace GUIWindows
