/*
 * Gives each test its own Direct3D 9 device on a hidden 32 by 16 window and removes every trace of
 * it afterwards. SetUp saves the process-wide caps and hooks, routes plug-in events into a shared
 * list, counts the live layer objects and then creates the device with its console output
 * captured. TearDown deletes the device before it compares that count and restores the globals.
 * The free functions at the end search a log of render states recorded by a test.
 */
#pragma once
// The Direct3D 9 device on the layer over llvmpipe, made on a hidden window
// for each test; surfaces read back through the layer.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "External/D3D9/D3D9.h"
#include "External/WGL/WGL.h"
#include "External/Win32/Window.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Caps.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "TestSupport/ConsoleCapture.h"

namespace d3d9test
{
inline std::vector<int> s_Events;
inline void RecordEvent(void*, int32_t renderer, int32_t event)
{
    EXPECT_EQ(renderer, 1);
    s_Events.push_back(event);
}

inline LRESULT TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

class GfxDeviceD3D9Test : public testing::Test
{
protected:
    static constexpr int kWidth = 32, kHeight = 16;

    void SetUp() override
    {
        m_Caps = gGraphicsCaps;
        m_Hooks = GetGfxDeviceHooks();
        GfxDeviceHooks hooks = m_Hooks;
        hooks.pluginDeviceEvent = &RecordEvent;
        SetGfxDeviceHooks(hooks);
        // Emptied before the device is made, so the event that creation sends is the first entry a
        // test sees.
        s_Events.clear();
        InstallD3D9Modules();
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &TestWindowProc;
        windowClass.lpszClassName = u"GfxDeviceD3D9Test";
        RegisterClassExW(&windowClass);
        m_Window = CreateWindowExW(0, u"GfxDeviceD3D9Test", u"d3d9", 0, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        // Counted before the device exists, so whatever the device fails to release shows up as a
        // difference in TearDown.
        m_Baseline = D3D9LayerLiveObjects();
        ConsoleCapture console;
        m_Device = static_cast<GfxDeviceD3D9*>(CreateD3D9GfxDevice(false, {m_Window, kWidth, kHeight}));
        m_Console = console.Finish();
        // EGL must start here: no device is a failure.
        ASSERT_NE(m_Device, nullptr) << m_Console;
    }

    void TearDown() override
    {
        // googletest runs TearDown even after a fatal assertion in SetUp, so the device can still
        // be null here.
        if (m_Device != nullptr)
            VELKA_DELETE(m_Device, kMemGfxDevice);
        EXPECT_EQ(GetD3DDevice(), nullptr);
        EXPECT_EQ(D3D9LayerLiveObjects(), m_Baseline) << "layer objects left alive";
        DestroyWindow(m_Window);
        WGLForgetWindow(m_Window);
        UnregisterClassW(u"GfxDeviceD3D9Test", nullptr);
        SetGfxDeviceHooks(m_Hooks);
        gGraphicsCaps = m_Caps;
    }

    // A surface's pixels as D3DCOLOR values, rows top-down.
    std::vector<D3DCOLOR> Read(IDirect3DSurface9* surface)
    {
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        IDirect3DDevice9* device = GetD3DDevice();
        IDirect3DSurface9* copy = nullptr;
        std::vector<D3DCOLOR> pixels(size_t(desc.Width) * desc.Height);
        // GetRenderTargetData needs a system-memory surface of the same size and format, so the
        // source must be A8R8G8B8 and not multisampled.
        EXPECT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
        EXPECT_EQ(device->GetRenderTargetData(surface, copy), D3D_OK);
        D3DLOCKED_RECT locked{};
        copy->LockRect(&locked, nullptr, 0);
        // Copied row by row because the locked pitch may be larger than the width times four
        // bytes.
        for (UINT y = 0; y < desc.Height; ++y)
            memcpy(&pixels[size_t(y) * desc.Width], static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, desc.Width * 4);
        copy->UnlockRect();
        copy->Release();
        return pixels;
    }

    std::string HandleLost(bool expected)
    {
        ConsoleCapture console;
        EXPECT_EQ(m_Device->HandleInvalidState(), expected);
        return console.Finish();
    }

    HWND m_Window = nullptr;
    GfxDeviceD3D9* m_Device = nullptr;
    std::string m_Console;
    GraphicsCaps m_Caps;
    GfxDeviceHooks m_Hooks;
    int m_Baseline = 0;
};

using StateLog = std::vector<std::pair<DWORD, DWORD>>;

inline int Sent(const StateLog& log, DWORD state)
{
    int count = 0;
    for (const auto& entry : log)
        count += entry.first == state ? 1 : 0;
    return count;
}

inline DWORD LastSent(const StateLog& log, DWORD state)
{
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (it->first == state)
            return it->second;
    // Stands for "never sent", so that a state missing from the log is not mistaken for one sent
    // as 0.
    return 0xDEADBEEF;
}
} // namespace d3d9test
