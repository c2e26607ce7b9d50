// The Direct3D 9 device behind the threaded client: made on the main
// thread, its context handed to the render thread, which clears and presents
// the frames the main thread records; the main thread takes it back to read
// the last frame.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "External/D3D9/D3D9.h"
#include "External/WGL/WGL.h"
#include "External/Win32/Window.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9Creator.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestWindow.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"

namespace
{
constexpr int kScreenSize = 32;
HWND g_ScreenWindow = nullptr;

GfxDevice* CreateOnScreenWindow(bool reference)
{
    return CreateD3D9GfxDeviceForWindow(reference, g_ScreenWindow, kScreenSize, kScreenSize);
}
} // namespace

TEST(D3D9Threaded, TheRenderThreadClearsAndPresentsWhatTheMainThreadRecords)
{
    const GraphicsCaps caps = gGraphicsCaps;
    g_ScreenWindow = CreateD3DTestWindow(u"D3D9ThreadedScreenClass", kScreenSize, kScreenSize);
    ASSERT_NE(g_ScreenWindow, nullptr);
    GfxDeviceSelectionSources sources;
    sources.hasOption = [](std::string_view name) { return name == "force-d3d9" || name == "force-gfx-mt"; };
    sources.processorCount = [] { return 2; };
    sources.graphicsAPIs = [](std::vector<int32_t>& out) {
        out.clear();
        return true;
    };
    SetGfxDeviceSelectionSourcesForTests(sources);
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> creator{[](GfxDeviceHooks& h) { h.createDeviceD3D9 = &CreateOnScreenWindow; }};
    ConsoleCapture console;
    const bool created = InitializeGfxDevice();
    const std::string text = console.Finish();
    ASSERT_TRUE(created) << text;
    GfxDevice& device = GetGfxDevice();
    EXPECT_EQ(int(device.GetRenderer()), 1);
    EXPECT_EQ(dynamic_cast<GfxDeviceD3D9*>(&device), nullptr) << "the main thread talks to the client";
    ASSERT_NE(GfxDeviceD3D9::GetRunning(), nullptr);

    constexpr int kFrames = 8;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        const float colour[4] = {float(frame) / float(kFrames - 1), 0.25f, 0.5f, 1.0f};
        device.BeginFrame();
        device.Clear(kGfxClearColor, colour, 1.0f, 0);
        device.EndFrame();
        device.PresentFrame();
    }
    device.FinishRendering();

    // The main thread takes the device to read the last frame's clear.
    device.AcquireThreadOwnership();
    IDirect3DDevice9* native = GetD3DDevice();
    ASSERT_NE(native, nullptr);
    IDirect3DSurface9* back = GetD3D9BackBufferSurfaces().color;
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(native->CreateOffscreenPlainSurface(kScreenSize, kScreenSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    EXPECT_EQ(native->GetRenderTargetData(back, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, 0), D3D_OK);
    D3DCOLOR pixel = 0;
    memcpy(&pixel, locked.pBits, sizeof(pixel));
    copy->UnlockRect();
    copy->Release();
    EXPECT_EQ(pixel, 0xFFFF4080u);
    EXPECT_LE(GfxDeviceD3D9::GetRunning()->GetPendingFrameQueryCount(), 1);
    device.ReleaseThreadOwnership();

    DestroyGfxDevice();
    SetGfxDeviceSelectionSourcesForTests({});
    EXPECT_EQ(GfxDeviceD3D9::GetRunning(), nullptr);
    DestroyD3DTestWindow(g_ScreenWindow, u"D3D9ThreadedScreenClass");
    g_ScreenWindow = nullptr;
    gGraphicsCaps = caps;
}
