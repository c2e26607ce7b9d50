// The Direct3D 11 device behind the threaded client: made with its swap
// chain on the main thread, handed to the render thread, which clears and
// presents the frames the main thread records.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "External/Win32/Window.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11Creator.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestArguments.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestWindow.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DThreadedSelection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"

namespace
{
bool ForceD3D11Threaded(std::string_view name) { return name == "force-d3d11" || name == "force-gfx-mt"; }

constexpr int kScreenSize = 32;
HWND g_ScreenWindow = nullptr;

GfxDevice* CreateWithSwapChain()
{
    GfxDevice* device = CreateD3D11GfxDevice();
    D3D11ScreenSetup setup;
    setup.windowWidth = setup.renderWidth = kScreenSize;
    setup.windowHeight = setup.renderHeight = kScreenSize;
    setup.antiAliasing = 1;
    if (device != nullptr && !SetupD3D11SwapChainForScreen(g_ScreenWindow, setup))
        ADD_FAILURE() << "no swap chain";
    return device;
}
} // namespace

TEST(D3D11Threaded, TheRenderThreadClearsAndPresentsWhatTheMainThreadRecords)
{
    g_ScreenWindow = CreateD3DTestWindow(u"D3D11ThreadedScreenClass", kScreenSize, kScreenSize);
    ASSERT_NE(g_ScreenWindow, nullptr);
    InstallD3D11DeviceModules();
    SetD3DTestArguments({"-force-multigpu", "4"});
    SetThreadedD3DSelectionSources(&ForceD3D11Threaded);
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> creator{[](GfxDeviceHooks& h) { h.createDeviceD3D11 = &CreateWithSwapChain; }};
    ConsoleCapture console;
    const bool created = InitializeGfxDevice();
    const std::string text = console.Finish();
    ASSERT_TRUE(created) << text;
    GfxDevice& device = GetGfxDevice();
    EXPECT_EQ(int(device.GetRenderer()), 2);
    EXPECT_EQ(dynamic_cast<GfxDeviceD3D11*>(&device), nullptr) << "the main thread talks to the client";

    constexpr int kFrames = 6;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        RenderSurfaceHandle color, depth;
        device.GetBackBufferColorSurface(&color);
        device.GetBackBufferDepthSurface(&depth);
        GfxRenderTargetSetup setup = {};
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        setup.cubemapFace = -1;
        device.SetRenderTargets(setup);
        const float colour[4] = {float(frame) / float(kFrames), 0.25f, 0.5f, 1.0f};
        device.Clear(kGfxClearColor, colour, 1.0f, 0);
        device.PresentFrame();
    }
    // Once the render thread has run every frame, the real device's frame
    // index went round once per present.
    device.FinishRendering();
    ASSERT_NE(GfxDeviceD3D11::GetRunning(), nullptr);
    EXPECT_EQ(GfxDeviceD3D11::GetRunning()->GetCurrentGPUIndex(), kFrames % 4);
    DestroyGfxDevice();
    SetGfxDeviceSelectionSourcesForTests({});
    SetD3DTestArguments({});
    EXPECT_EQ(GfxDeviceD3D11::GetRunning(), nullptr);
    DestroyD3DTestWindow(g_ScreenWindow, u"D3D11ThreadedScreenClass");
    g_ScreenWindow = nullptr;
}
