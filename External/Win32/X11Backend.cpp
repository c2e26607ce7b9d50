// X11 back end entry points. Not built yet: opening a display is refused, so
// the layer stays headless and every window answers no X11 window.
#include "External/Win32/X11Backend.h"

#include <cstdio>

bool Win32OpenX11Display(const char* name) noexcept
{
    std::fprintf(stderr, "Win32: no X11 back end in this build; display %s not opened\n", name != nullptr ? name : "$DISPLAY");
    return false;
}

bool Win32CloseX11Display() noexcept { return true; }

void* Win32X11Display() noexcept { return nullptr; }

unsigned long Win32X11WindowOf(HWND) noexcept { return 0; }
