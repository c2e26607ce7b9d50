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

#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12TestArguments.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"

namespace
{
bool ForceD3D12Threaded(std::string_view name) { return name == "force-d3d12" || name == "force-gfx-mt"; }
int TwoProcessors() { return 2; }
bool NoList(std::vector<int32_t>& out)
{
    out.clear();
    return true;
}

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
} // namespace

TEST(D3D12Threaded, TheRenderThreadMakesAndPresentsTheDeviceWhileTheMainThreadRecords)
{
    g_Created = 0; // the test may run again in the same process
    g_CreatorThread.clear();
    InstallD3D12DeviceModules();
    SetD3D12TestArguments({});
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> creator{[](GfxDeviceHooks& h) { h.createDeviceD3D12 = &CreateOnNamedThread; }};
    GfxDeviceSelectionSources sources;
    sources.hasOption = &ForceD3D12Threaded;
    sources.processorCount = &TwoProcessors;
    sources.graphicsAPIs = &NoList;
    SetGfxDeviceSelectionSourcesForTests(sources);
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
