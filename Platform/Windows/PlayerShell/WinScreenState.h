#pragma once
// The display half of the windowed screen manager: the main window it
// drives, the desktop and virtual-screen metrics, the current, window and
// windowed sizes, and the GL offscreen framebuffer of the OpenGL family.
// UpdateWindow turns a mode or size change into the window's style,
// position, size and z-order (the decisions live in WindowPlacement).
//
// Threading: main thread (the framebuffer calls with a GL context current).
// The display-mode list is built once, on first need, from a mode source
// (XRandR with the X11 back end) and never refreshed.
// Errors: a refused placement leaves the sizes as they were.
#include <cstdint>
#include <utility>
#include <vector>

#include "External/Win32/Window.h"
#include "Platform/Windows/PlayerShell/DisplayModes.h"
#include "Platform/Windows/PlayerShell/WindowPlacement.h"
#include "Runtime/GfxDevice/OpenGL/OffscreenFramebuffer.h"

struct WinScreenSize
{
    int width = 0;
    int height = 0;
};

class WinScreenState
{
public:
    // Desktop mode and virtual screen from the source; the list stays unbuilt.
    void ReadDesktopMetrics(IDisplayModeSource& source);
    // Builds the list once (nothing while no graphics device exists) and
    // prints the desktop line to the console.
    void EnumerateDisplayModes(IDisplayModeSource& source);
    // Enumerates first; one size per group in list order.
    std::vector<std::pair<int, int>> GetModeSizes(IDisplayModeSource& source);

    // Stores the handle; the client area's size becomes the current and the windowed size.
    void AttachWindow(HWND window);
    // Current size = windowed size; windowed, the viewport covers it too.
    void SetWindowedSize(int width, int height);
    void UpdateWindow(bool previousFullScreen, bool fullScreen, bool exclusive, int width, int height, uint32_t flags);
    void PlaceWindow(int width, int height, bool fullScreen, bool exclusive);
    void SetWindowStyle(bool fullScreen);

    bool CreateOffscreenFramebuffer(int width, int height);
    void DestroyOffscreenFramebuffer();
    void UnbindOffscreenFramebuffer();

    HWND window = nullptr;
    DisplayModeGroups modes;
    bool modesEnumerated = false;
    WinScreenSize desktop;
    int desktopRefreshRate = 0;
    PlacementRect virtualScreen;
    WinScreenSize current;
    WinScreenSize windowSize;
    WinScreenSize windowed;
    PlacementRect viewport;
    bool fullScreen = false;
    bool multiDisplay = false;
    OffscreenFramebuffer offscreen;
};

// Set by the window procedure while it passes a user resize on: such a
// resize reaching UpdateWindow windowed does not move the window.
bool IsUserResizeInProgress();
void SetUserResizeInProgress(bool inProgress);
