#pragma once
// Win32 layer, private: the X11 back end's input method. XIM is opened with
// the display (the one XMODIFIERS names, else the library's own local
// method); each top-level window gets an input context, with pre-edit
// callbacks when the method offers them and plain lookup otherwise. Called
// by X11Backend.cpp with its lock held, except X11ImeDeliver, which runs
// with no lock and hands what the callbacks collected to the IME layer.
// X11 types cross as void* and unsigned long.
#include <string>
#include <string_view>

#include "External/Win32/WinTypes.h"

namespace win32
{
// Opens the input method; false (and plain XLookupString for keys) without one.
bool X11ImeOpen(void* display);
void X11ImeClose();
// "callbacks", "plain" or "none": the style the contexts are made with.
const char* X11ImeStyle();
// A context for a window: the extra event mask the method filters is
// added to the window's selection. Null without an input method.
void* X11ImeCreateContext(void* display, unsigned long id, HWND window);
void X11ImeDestroyContext(void* context);
void X11ImeFocus(void* context, bool focused);
// XFilterEvent: true when the method took the event.
bool X11ImeFilter(void* event);
// The text a key press types, as UTF-8 (Xutf8LookupString on the context).
std::string X11ImeLookup(void* context, void* keyEvent);
// The layer ended the window's composition: the method's pre-edit is
// dropped too (nothing without a context).
void X11ImeReset(HWND window);
// Pre-edit text and commits collected by the callbacks, to the IME layer.
void X11ImeDeliver();
// Replaces length units at first with the inserted ones, every index
// clamped into the text (an input method's numbers are outside data).
void X11ImeApplyPreeditChange(std::u32string& text, int first, int length, std::u32string_view inserted);
} // namespace win32
