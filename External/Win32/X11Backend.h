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
#include <cstdint>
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
// Empty when headless or without XRandR 1.5; eight monitors at most.
std::vector<Win32X11Monitor> Win32X11Monitors() noexcept;

// One XRandR mode of the primary output (the first connected output when
// none is primary): its size, its refresh rate (0 when the server gives no
// usable timing) and the bits per pixel of the root window's depth (24
// counts as 32, the way a desktop reports it).
struct Win32X11DisplayMode
{
    int width;
    int height;
    int refreshRate;
    int bitsPerPixel;
};
// Empty when headless or without XRandR; at most 1024 modes, each at most
// 32767 pixels in either direction.
std::vector<Win32X11DisplayMode> Win32X11DisplayModes() noexcept;
// The primary output's current mode; without XRandR or an active output the
// screen's size with refresh rate 0. False when headless.
bool Win32X11DesktopMode(Win32X11DisplayMode& mode) noexcept;
// The rectangle of all monitors: the root window's size at (0, 0).
bool Win32X11VirtualScreen(int& left, int& top, int& width, int& height) noexcept;
// dot clock / (htotal * vtotal), rounded; 0 when either total is 0, when
// the result is 1 (a server's "default") and when it passes 1000 Hz.
int Win32X11RefreshRate(unsigned long dotClock, unsigned int hTotal, unsigned int vTotal) noexcept;

// Cursors. A cursor handle is an X11 cursor; the system arrow is
// Win32X11ArrowCursor(), never destroyed. While ShowCursor's counter is
// negative every window shows a blank cursor instead of the one set.
// ARGB pixels, rows top-down; null when headless, for 0 x 0, for a side
// past Win32X11CursorSizeLimit() or a hot spot outside the image.
HCURSOR Win32X11CreateCursorARGB(int width, int height, int hotX, int hotY, const uint32_t* pixels) noexcept;
void Win32X11DestroyCursor(HCURSOR cursor) noexcept;
HCURSOR Win32X11ArrowCursor() noexcept;
// Xcursor's default cursor size (0 when headless).
int Win32X11CursorSize() noexcept;
// The largest side a cursor image may have.
int Win32X11CursorSizeLimit() noexcept;
// Test observation: XDefineCursor calls made on the main windows so far.
int Win32X11CursorDefineCount() noexcept;
// Where the pointer is, in root coordinates; false when headless.
bool Win32X11PointerPosition(int& x, int& y) noexcept;
