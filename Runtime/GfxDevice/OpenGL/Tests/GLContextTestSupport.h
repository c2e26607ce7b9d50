#pragma once
// What the context tests share: a null device that counts what the context
// code asks of it, and a window class for hidden test windows.
#include <atomic>

#include "External/Win32/Window.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"

class CountingGLDevice : public GfxDeviceNull
{
public:
    explicit CountingGLDevice(int renderer) { m_Renderer = static_cast<GfxDeviceRenderer>(renderer); }
    void InvalidateState() override
    {
        ++invalidates;
        GfxDeviceNull::InvalidateState();
    }
    void AcquireThreadOwnership() override { ++acquires; }
    void ReleaseThreadOwnership() override { ++releases; }

    std::atomic<int> invalidates{0};
    std::atomic<int> acquires{0};
    std::atomic<int> releases{0};
};

// Installs the device as the real one, owned by this (the main) thread.
class ScopedRealDevice
{
public:
    explicit ScopedRealDevice(GfxDevice* device) : m_SavedMain(Thread::mainThreadId)
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        SetRealGfxDevice(device);
    }
    ~ScopedRealDevice()
    {
        SetRealGfxDevice(nullptr);
        Thread::mainThreadId = m_SavedMain;
    }
    ScopedRealDevice(const ScopedRealDevice&) = delete;
    ScopedRealDevice& operator=(const ScopedRealDevice&) = delete;

private:
    Thread::ThreadID m_SavedMain;
};

inline LRESULT GLTestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

inline HWND CreateGLTestWindow(int width, int height)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &GLTestWindowProc;
    windowClass.lpszClassName = u"GLContextTestClass";
    RegisterClassExW(&windowClass);
    return CreateWindowExW(0, u"GLContextTestClass", u"test", 0, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
}
