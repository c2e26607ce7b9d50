// The Direct3D 9 device on the layer over llvmpipe: creation and its block,
// the swap chain's buffer or an offscreen one stretched into the window,
// the frame-latency limit, and the device-loss state machine with its lines
// and plug-in events.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "External/D3D9/D3D9.h"
#include "External/WGL/WGL.h"
#include "External/Win32/Window.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
std::vector<int> s_Events;
void RecordEvent(void*, int32_t renderer, int32_t event)
{
    EXPECT_EQ(renderer, 1);
    s_Events.push_back(event);
}

LRESULT TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(window, message, wParam, lParam); }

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
        s_Events.clear();
        InstallD3D9Modules();
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &TestWindowProc;
        windowClass.lpszClassName = u"GfxDeviceD3D9Test";
        RegisterClassExW(&windowClass);
        m_Window = CreateWindowExW(0, u"GfxDeviceD3D9Test", u"d3d9", 0, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        m_Baseline = D3D9LayerLiveObjects();
        ConsoleCapture console;
        m_Device = static_cast<GfxDeviceD3D9*>(CreateD3D9GfxDevice(false, {m_Window, kWidth, kHeight}));
        m_Console = console.Finish();
        // EGL must start here: no device is a failure.
        ASSERT_NE(m_Device, nullptr) << m_Console;
    }

    void TearDown() override
    {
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
        EXPECT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
        EXPECT_EQ(device->GetRenderTargetData(surface, copy), D3D_OK);
        D3DLOCKED_RECT locked{};
        copy->LockRect(&locked, nullptr, 0);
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

TEST_F(GfxDeviceD3D9Test, CreationPrintsTheBlockAndUsesTheSwapChainsBuffer)
{
    EXPECT_EQ(m_Console.find("Direct3D:\n    Version:  Direct3D 9.0c [mesa "), 0u) << m_Console;
    EXPECT_NE(m_Console.find("\n    Caps:     Shader=30 DepthRT=1 NativeDepth=1 NativeShadow=1 DF16=1 INTZ=1 NULL=1 RESZ=0 SlowINTZ=0\n"),
              std::string::npos)
        << m_Console;
    EXPECT_EQ(s_Events, (std::vector<int>{0}));
    EXPECT_EQ(m_Device->GetRenderer(), GfxDeviceRenderer(1));
    EXPECT_EQ(m_Device->GetNativeGfxDevice(), GetD3DDevice());
    const D3D9BackBufferSurfaces surfaces = GetD3D9BackBufferSurfaces();
    EXPECT_FALSE(surfaces.offscreen);
    EXPECT_EQ(surfaces.window, nullptr);
    ASSERT_NE(surfaces.color, nullptr);
    ASSERT_NE(surfaces.depth, nullptr);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(GetD3DDevice()->GetBackBuffer(0, 0, 0, &back), D3D_OK);
    EXPECT_EQ(back, surfaces.color) << "the colour surface is the swap chain's buffer";
    back->Release();
    EXPECT_EQ(GetD3D9PresentParameters().BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(GetD3D9PresentParameters().AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(m_Device->GetBackBufferDepthKind(), 2);
    m_Device->BeginFrame();
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    m_Device->Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, green, 1.0f, 0);
    m_Device->EndFrame();
    m_Device->PresentFrame();
    EXPECT_EQ(Read(surfaces.color)[0], 0xFF00FF00u);
}

TEST_F(GfxDeviceD3D9Test, AnotherRenderSizeDrawsOffscreenAndStretchesIntoTheWindow)
{
    D3D9SurfaceBytes bytes;
    ASSERT_TRUE(InitializeD3D9Device(*m_Device, m_Window, kWidth, kHeight, kWidth / 2, kHeight / 2, 0, false, 0, 4, bytes));
    EXPECT_EQ(s_Events, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(bytes.color, 4);
    EXPECT_EQ(bytes.samples, 0) << "the swap chain itself is not multisampled";
    const D3D9BackBufferSurfaces surfaces = GetD3D9BackBufferSurfaces();
    ASSERT_TRUE(surfaces.offscreen);
    ASSERT_NE(surfaces.window, nullptr);
    ASSERT_NE(surfaces.color, nullptr);
    ASSERT_NE(surfaces.resolve, nullptr) << "four samples need a resolve surface";
    D3DSURFACE_DESC desc{};
    surfaces.color->GetDesc(&desc);
    EXPECT_EQ(desc.Width, UINT(kWidth / 2));
    EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    surfaces.depth->GetDesc(&desc);
    EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES) << "depth follows the colour surface";

    SetD3D9PresentRect(0, 0, kWidth / 2, kHeight);
    m_Device->BeginFrame();
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    m_Device->Clear(kGfxClearColor, red, 1.0f, 0);
    m_Device->EndFrame();
    m_Device->PresentFrame();
    const std::vector<D3DCOLOR> window = Read(surfaces.window);
    EXPECT_EQ(window[0], 0xFFFF0000u);
    EXPECT_EQ(window[size_t(kHeight - 1) * kWidth + kWidth / 2 - 1], 0xFFFF0000u) << "stretched over the rectangle";
    EXPECT_EQ(window[size_t(kWidth) - 1], 0x00000000u) << "outside the rectangle: the transparent black of the first clear";
}

TEST_F(GfxDeviceD3D9Test, FrameLatencyLimit)
{
    struct Case
    {
        int limit;
        int pending;
    };
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{1, 1}, Case{2, 2}})
    {
        SCOPED_TRACE(c.limit);
        m_Device->ResetDynamicResources();
        m_Device->SetMaxBufferedFrames(c.limit);
        for (int frame = 0; frame < 4; ++frame)
        {
            m_Device->BeginFrame();
            m_Device->EndFrame();
            m_Device->PresentFrame();
            EXPECT_LE(m_Device->GetPendingFrameQueryCount(), c.pending);
        }
        EXPECT_EQ(m_Device->GetPendingFrameQueryCount(), c.pending);
    }
}

TEST_F(GfxDeviceD3D9Test, LostDeviceIsResetOnceItSaysSo)
{
    D3D9TestLoseDevice(GetD3DDevice(), 1);
    m_Device->PresentFrame();
    EXPECT_FALSE(m_Device->IsValidState());
    m_Device->BeginFrame();
    EXPECT_FALSE(m_Device->IsInScene()) << "no scene while lost";
    EXPECT_EQ(HandleLost(false), "HandleD3DDeviceLost\n  HandleD3DDeviceLost: still lost\n");
    EXPECT_FALSE(m_Device->IsValidState());
    s_Events.clear();
    EXPECT_EQ(HandleLost(true), "HandleD3DDeviceLost\n  HandleD3DDeviceLost: needs reset, doing it\nFullResetD3DDevice\nResetD3DDevice\n"
                                "dev->Reset\nD3Dwindow device not lost anymore\n");
    EXPECT_EQ(s_Events, (std::vector<int>{2, 3}));
    EXPECT_TRUE(m_Device->IsValidState());
    ASSERT_NE(GetD3D9BackBufferSurfaces().color, nullptr) << "the surfaces are made again";
    ASSERT_NE(GetD3D9BackBufferSurfaces().depth, nullptr);
    m_Device->BeginFrame();
    EXPECT_TRUE(m_Device->IsInScene());
    m_Device->EndFrame();
    m_Device->PresentFrame();
    EXPECT_TRUE(m_Device->IsValidState());

    // A flag the device did not confirm: cleared without a reset.
    m_Device->SetDeviceLost(true);
    EXPECT_EQ(HandleLost(true), "HandleD3DDeviceLost\nD3Dwindow device not lost anymore\n");
    EXPECT_TRUE(m_Device->IsValidState());
}

TEST_F(GfxDeviceD3D9Test, ResetsReportingLossLeaveTheDeviceLost)
{
    // Through the loss handling: the reset answers lost again.
    D3D9TestLoseDevice(GetD3DDevice(), 0);
    D3D9TestFailResets(GetD3DDevice(), 1);
    m_Device->PresentFrame();
    s_Events.clear();
    EXPECT_EQ(HandleLost(false), "HandleD3DDeviceLost\n  HandleD3DDeviceLost: needs reset, doing it\nFullResetD3DDevice\nResetD3DDevice\n"
                                 "dev->Reset\nset device to lost\n");
    EXPECT_EQ(s_Events, (std::vector<int>{2}));
    EXPECT_FALSE(m_Device->IsValidState());

    // Through a mode change: the after-reset event still goes, no surfaces.
    D3D9TestLoseDevice(GetD3DDevice(), 0);
    GetD3DDevice()->TestCooperativeLevel();
    D3D9TestFailResets(GetD3DDevice(), 1);
    s_Events.clear();
    D3D9SurfaceBytes bytes;
    EXPECT_TRUE(InitializeD3D9Device(*m_Device, m_Window, kWidth, kHeight, kWidth, kHeight, 0, false, 0, 0, bytes));
    EXPECT_EQ(s_Events, (std::vector<int>{2, 3}));
    EXPECT_FALSE(m_Device->IsValidState());
    const D3D9BackBufferSurfaces surfaces = GetD3D9BackBufferSurfaces();
    EXPECT_EQ(surfaces.color, nullptr);
    EXPECT_EQ(surfaces.depth, nullptr);

    // The next handling brings it back.
    EXPECT_TRUE(m_Device->HandleInvalidState());
    EXPECT_NE(GetD3D9BackBufferSurfaces().color, nullptr);
}

TEST_F(GfxDeviceD3D9Test, FiftyLossesAndResetsEndWithTheNewSurfaces)
{
    for (int i = 0; i < 50; ++i)
    {
        D3D9TestLoseDevice(GetD3DDevice(), i % 2);
        m_Device->PresentFrame();
        ASSERT_FALSE(m_Device->IsValidState());
        {
            ConsoleCapture quiet;
            // Still lost once when the device says so first.
            if (i % 2 == 1)
            {
                ASSERT_FALSE(m_Device->HandleInvalidState());
            }
            ASSERT_TRUE(m_Device->HandleInvalidState()) << i;
        }
        ASSERT_TRUE(m_Device->IsValidState()) << i;
    }
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(GetD3DDevice()->GetBackBuffer(0, 0, 0, &back), D3D_OK);
    EXPECT_EQ(back, GetD3D9BackBufferSurfaces().color);
    back->Release();
}
} // namespace
