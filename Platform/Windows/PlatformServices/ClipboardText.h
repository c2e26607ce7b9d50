#pragma once
// The system clipboard as UTF-8 text, through the Win32 layer's clipboard
// (CF_UNICODETEXT in a global block).
//
// Threading: main thread. Errors: nothing is logged; a clipboard that cannot
// be opened is left alone, a failed allocation leaves it empty, and reading
// anything but text answers an empty string.
#include "Runtime/Core/Containers/VelkaStr.h"

void SetClipboardText(const char* text);
VelkaStr GetClipboardText();
