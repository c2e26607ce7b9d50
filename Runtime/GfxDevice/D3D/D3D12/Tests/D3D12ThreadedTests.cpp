// The Direct3D 12 device behind the threaded client: made on the main
// thread, handed to the render thread ("VelkaGfxDeviceWorker"), which runs
// its frames while the main thread records them. The device's pools, fences
// and release queue are used only on the render thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include <pthread.h>

#include "External/Win32/Window.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12Creator.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestArguments.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestWindow.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DThreadedSelection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/Textures/TextureFormat.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"

namespace
{
bool ForceD3D12Threaded(std::string_view name) { return name == "force-d3d12" || name == "force-gfx-mt"; }

std::atomic<int> g_Created{0};
std::string g_CreatorThread;

// The real creator, noting the thread it runs on.
GfxDevice* CreateOnNamedThread()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    g_CreatorThread = name;
    GfxDevice* device = CreateD3D12GfxDevice();
    if (device != nullptr)
        ++g_Created;
    return device;
}

constexpr int kScreenSize = 32;
HWND g_ScreenWindow = nullptr;

// As the player's batch mode does: the swap chain is made with the device,
// on the main thread, before the render thread takes the device over.
GfxDevice* CreateWithSwapChain()
{
    GfxDevice* device = CreateD3D12GfxDevice();
    D3D12ScreenSetup setup;
    setup.modeWidth = setup.renderWidth = kScreenSize;
    setup.modeHeight = setup.renderHeight = kScreenSize;
    if (device != nullptr && !SetupD3D12SwapChainForScreen(g_ScreenWindow, setup))
        ADD_FAILURE() << "no swap chain";
    return device;
}

void SelectThreadedD3D12()
{
    InstallD3D12DeviceModules();
    SetD3DTestArguments({});
    SetThreadedD3DSelectionSources(&ForceD3D12Threaded);
}
} // namespace

TEST(D3D12Threaded, TheRenderThreadMakesAndPresentsTheDeviceWhileTheMainThreadRecords)
{
    g_Created = 0; // the test may run again in the same process
    g_CreatorThread.clear();
    SelectThreadedD3D12();
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> creator{[](GfxDeviceHooks& h) { h.createDeviceD3D12 = &CreateOnNamedThread; }};
    ConsoleCapture console;
    bool created = InitializeGfxDevice();
    std::string text = console.Finish();
    ASSERT_TRUE(created) << text;
    EXPECT_EQ(g_Created.load(), 1);
    char mainName[32] = {};
    pthread_getname_np(pthread_self(), mainName, sizeof(mainName));
    EXPECT_EQ(g_CreatorThread, mainName) << "made before the render thread starts";
    GfxDevice& device = GetGfxDevice();
    EXPECT_EQ(int(device.GetRenderer()), 18);
    EXPECT_EQ(dynamic_cast<GfxDeviceD3D12*>(&device), nullptr) << "the main thread talks to the client";
    // Each present is executed on the render thread, which waits there for
    // the frame two before: a device that never completed would hang here
    // until the test's timeout.
    for (int frame = 0; frame < 8; ++frame)
    {
        const float colour[4] = {0.1f * float(frame), 0.0f, 0.0f, 1.0f};
        device.Clear(1, colour, 1.0f, 0);
        device.PresentFrame();
    }
    DestroyGfxDevice();
    SetGfxDeviceSelectionSourcesForTests({});
    EXPECT_EQ(GfxDeviceD3D12::GetRunning(), nullptr);
}

// The main thread uploads and deletes textures, as loading does, while the
// render thread clears and presents the frames recorded before; the last
// frame read back through the client shows the render thread ran them all.
TEST(D3D12Threaded, TexturesUploadedFromTheMainThreadWhileTheRenderThreadDraws)
{
    g_ScreenWindow = CreateD3DTestWindow(u"D3D12ThreadedScreenClass", kScreenSize, kScreenSize);
    ASSERT_NE(g_ScreenWindow, nullptr);
    SelectThreadedD3D12();
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> creator{[](GfxDeviceHooks& h) { h.createDeviceD3D12 = &CreateWithSwapChain; }};
    ConsoleCapture console;
    const bool created = InitializeGfxDevice();
    const std::string text = console.Finish();
    ASSERT_TRUE(created) << text;
    GfxDevice& device = GetGfxDevice();
    ASSERT_EQ(dynamic_cast<GfxDeviceD3D12*>(&device), nullptr) << "the main thread talks to the client";

    constexpr int kFrames = 24;
    constexpr int kTextureSize = 64;
    const TextureID first = 5000;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        // Two textures a frame, each deleted two frames later.
        for (int t = 0; t < 2; ++t)
        {
            const TextureID id = first + frame * 2 + t;
            const std::vector<uint8_t> pixels(size_t(kTextureSize) * kTextureSize * 4, uint8_t(frame * 8 + t));
            device.UploadTexture2D(id, kTexDim2D, pixels.data(), int(pixels.size()), kTextureSize, kTextureSize, kTexFormatRGBA32, 1, 0,
                                   static_cast<TextureUsageMode>(0), static_cast<TextureColorSpace>(0));
            device.SetTextureParams(id, kTexDim2D, static_cast<TextureFilterMode>(1), static_cast<TextureWrapMode>(1), 1, 0.0f, false,
                                    static_cast<TextureColorSpace>(0));
            if (frame >= 2)
                device.DeleteTexture(id - 4);
        }
        device.SetViewport(RectT<int>(0, 0, kScreenSize, kScreenSize));
        const float colour[4] = {float(frame) / float(kFrames), 0.25f, 0.5f, 1.0f};
        device.Clear(kGfxClearColor, colour, 1.0f, 0);
        device.PresentFrame();
    }
    device.SetViewport(RectT<int>(0, 0, kScreenSize, kScreenSize));
    const float last[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    device.Clear(kGfxClearColor, last, 1.0f, 0);
    std::vector<uint8_t> rgba(size_t(kScreenSize) * kScreenSize * 4);
    ASSERT_TRUE(device.CaptureScreenshot(0, 0, kScreenSize, kScreenSize, rgba.data()));
    int wrong = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        wrong += rgba[i] != 255 || rgba[i + 1] != 0 || rgba[i + 2] != 255;
    EXPECT_EQ(wrong, 0);
    for (int t = 0; t < 4; ++t)
        device.DeleteTexture(first + (kFrames - 2) * 2 + t);
    DestroyGfxDevice();
    SetGfxDeviceSelectionSourcesForTests({});
    EXPECT_EQ(GfxDeviceD3D12::GetRunning(), nullptr);
    DestroyD3DTestWindow(g_ScreenWindow, u"D3D12ThreadedScreenClass");
    g_ScreenWindow = nullptr;
}
