#pragma once
// Win32 layer, private: what the window and queue sources tell the X11 back
// end, and what they ask of it. Every call does nothing while headless.
// Called with no lock of the layer held.
#include <string>

#include "External/Win32/Window.h"

namespace win32
{
// After WM_CREATE succeeded: an X11 window for the window object.
void X11WindowCreated(HWND window);
// Before the window leaves the tables.
void X11WindowDestroyed(HWND window);
void X11WindowShown(HWND window, bool visible, bool minimized);
void X11WindowPlaced(HWND window, HWND insertAfter, const RECT& rect, bool moved, bool sized);
void X11WindowTitled(HWND window, const std::u16string& title);
void X11WindowStyled(HWND window);
void X11WindowFocused(HWND window);
// ShowCursor's counter crossed zero, SetCursor chose a cursor, ClipCursor
// set or released a clip (null), SetCursorPos moved the pointer.
void X11CursorShown(bool shown);
void X11CursorSet(HCURSOR cursor);
void X11CursorClipped(const RECT* rect);
void X11CursorMoved(int x, int y);
// The mouse capture moved to a window (null: released): an active pointer
// grab on its X11 window. Raw mouse input was registered or dropped: raw
// motion selected on the root window; false when the server cannot give it.
void X11CaptureChanged(HWND window);
bool X11RawMouseRegistered(bool registered);
// The connection's descriptor for the loop's wait, -1 when headless.
int X11ConnectionDescriptor();
// Flushes requests; true when events wait in the client's queue already.
bool X11EventsQueued();
// Translates every pending event into window messages (sent or posted
// through the headless injections, which the same look delivers).
void X11PumpEvents();
} // namespace win32
