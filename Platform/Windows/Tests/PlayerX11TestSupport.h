#pragma once
// Peer-side helpers of the tests that watch the real player's windows on a
// private X server. Only sources kept out of unity batches include it: the X11
// headers define None, Bool and Status.
#include <string>

#include <X11/Xlib.h>

// An error handler for the peer connection: windows of the player may be gone
// by the time a query about them arrives.
inline int IgnorePlayerX11Errors(Display*, XErrorEvent*) { return 0; }

// A mapped top-level window named name, 0 when none.
inline ::Window FindMappedWindow(Display* display, const std::string& name)
{
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    ::Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes{};
        char* title = nullptr;
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
            XFetchName(display, children[i], &title) != 0 && title != nullptr && name == title)
            found = children[i];
        if (title != nullptr)
            XFree(title);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// Asks window to close as a window manager does (WM_DELETE_WINDOW).
inline void AskToClose(Display* display, ::Window window)
{
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
}
