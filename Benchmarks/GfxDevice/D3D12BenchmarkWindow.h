#pragma once
// The window a Direct3D 12 benchmark's swap chain presents to: a class of
// the benchmark's own name with the default window procedure. Null where
// the window layer cannot make one.
#include "External/Win32/Window.h"

inline LRESULT D3D12BenchmarkWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

inline HWND CreateD3D12BenchmarkWindow(const char16_t* className, UINT width, UINT height)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &D3D12BenchmarkWindowProc;
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
    return CreateWindowExW(0, className, u"bench", 0, 0, 0, int(width), int(height), nullptr, nullptr, nullptr, nullptr);
}
