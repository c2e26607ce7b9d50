#pragma once
// The X11 back end of the Win32 layer: while a display is open, top-level
// and child windows get an X11 window each and the message loop translates
// the server's events into window messages; without one the layer stays
// headless. X11 headers stay inside the back end's source: the handles
// cross this interface as void* and unsigned long.
//
// Threading: open and close on the thread that runs the message loop, while
// no window exists; the queries from any thread.
// Errors: Win32OpenX11Display answers false (with the reason on stderr) when
// the display cannot be opened or a window exists.
#include <vector>

#include "External/Win32/WinTypes.h"

// Chooses the X11 back end on the named display (null: $DISPLAY).
bool Win32OpenX11Display(const char* name) noexcept;
// Back to headless; refused (false) while a window exists.
bool Win32CloseX11Display() noexcept;
// The connection (an Xlib Display*), null when headless.
void* Win32X11Display() noexcept;
// The X11 window of a window, 0 when it has none.
unsigned long Win32X11WindowOf(HWND window) noexcept;
// Full-screen state through the window manager (_NET_WM_STATE_FULLSCREEN).
bool Win32X11SetFullScreen(HWND window, bool fullScreen) noexcept;
// A stand-in window for an X11 window of another program (the "parentHWND"
// of an embedding host): its rectangle is the foreign window's, and children
// made with it as parent are made inside the foreign window, which is never
// changed or destroyed. Null when headless or the id names no window.
HWND Win32X11WrapForeignWindow(unsigned long xWindow) noexcept;

// One XRandR 1.5 monitor: its name cut to 31 characters, its rectangle.
struct Win32X11Monitor
{
    char name[32];
    int left;
    int top;
    int width;
    int height;
    bool primary;
};
// Empty when headless or without XRandR 1.5.
std::vector<Win32X11Monitor> Win32X11Monitors() noexcept;
