#pragma once
// Shows a window of the Win32 layer on its X server and waits, pumping the
// window's messages, until a second connection to that server (the test's
// peer) sees it mapped: a swap chain presents to a viewable window only.
// Returns the window's X window, or 0 when it has none or is not mapped in
// time.
//
// Threading: the thread that owns the window. Include after the layers'
// headers: Xlib's macros would rename their names.
#include "External/Win32/Window.h"
#include "External/Win32/X11Backend.h"
#include "TestSupport/WaitUntil.h"

#include <X11/Xlib.h>

inline unsigned long ShowDXGITestWindow(HWND window, Display* peer)
{
    ShowWindow(window, SW_SHOW);
    unsigned long xWindow = Win32X11WindowOf(window);
    if (xWindow == 0)
        return 0;
    const bool mapped = WaitUntil([&] {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        XWindowAttributes attributes = {};
        return XGetWindowAttributes(peer, xWindow, &attributes) && attributes.map_state == IsViewable;
    });
    return mapped ? xWindow : 0;
}
