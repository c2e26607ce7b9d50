#pragma once
// The headless window of the Win32 layer that a Direct3D test's swap chain
// is made on: its class registered with the default window procedure, both
// gone again with DestroyD3DTestWindow (after the device, which presents to
// it).
#include "External/Win32/Window.h"

inline LRESULT D3DTestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Null when the class or the window cannot be made.
inline HWND CreateD3DTestWindow(const char16_t* className, int width, int height)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &D3DTestWindowProc;
    windowClass.lpszClassName = className;
    if (RegisterClassExW(&windowClass) == 0)
        return nullptr;
    return CreateWindowExW(0, className, u"test", 0, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
}

inline void DestroyD3DTestWindow(HWND window, const char16_t* className)
{
    if (window != nullptr)
        DestroyWindow(window);
    UnregisterClassW(className, nullptr);
}
