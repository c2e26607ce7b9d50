#pragma once
// Input-method composition for the main window: the window procedure hands
// every message it has not answered to ImeHandleMessage last; composition
// text becomes the input manager's composition string, committed text its
// text typed this frame, and the candidate window is placed below the
// composition cursor. The input manager is reached through IImeTextSink so
// that tables can record what is written.
//
// Threading: main thread (the window procedure). Errors: none; without an
// input manager nothing is handled.
#include <cstddef>

#include "External/Win32/WinTypes.h"
#include "Runtime/Math/Vector2.h"

// What the IME side writes and reads of the input manager.
class IImeTextSink
{
public:
    virtual ~IImeTextSink() = default;
    // UTF-8, appended to the text typed this frame.
    virtual void AppendTypedText(const char* utf8, size_t length) = 0;
    virtual void SetCompositionString(const char* utf8, size_t length) = 0;
    virtual Vector2f GetCompositionCursorPos() const = 0;
    virtual void SetImeNativeMode(bool native) = 0;
};

// The input manager's sink, null while there is no input manager (or the
// one a test installed).
IImeTextSink* GetImeTextSink();
// Tests: a recording stand-in; null goes back to the input manager's.
void SetImeTextSinkForTests(IImeTextSink* sink);

bool ImeHandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
// One UTF-16 unit of committed text. A high surrogate waits for the low
// one that follows, so a pair becomes one 4-byte character; a lone half
// becomes U+FFFD rather than bytes no UTF-8 reader accepts.
void AppendImeCharUtf8(char16_t unit);
