// Renderer selection with the Direct3D 11 creator installed, on a machine
// without a Vulkan driver: forced, it prints the layer's creation failure
// and the next type starts; in the fixed order it gives way to Direct3D 9.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "External/Win32/Modules.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11Creator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"

namespace
{
// Stands in for the command line. The name is compared whole, so every option but these two reads
// as absent.
bool ForceD3D11Direct(std::string_view name) { return name == "force-d3d11" || name == "force-gfx-direct"; }
bool DirectOnly(std::string_view name) { return name == "force-gfx-direct"; }
int OneProcessor() { return 1; }
bool NullDeviceNext(std::vector<int32_t>& out)
{
    // The assignment replaces whatever the list held, leaving one renderer number. The same 4 is
    // expected from GetRenderer() once the forced type has failed.
    out = {4};
    return true;
}
// Reports that there is no list and leaves the caller's vector untouched, so the fixed order
// decides.
bool NoBuildSettings(std::vector<int32_t>&) { return false; }

void WithoutVulkanDriver()
{
    // The last argument 1 overwrites an inherited value; with 0, a driver list set on the host
    // would survive. This must run before the device is created.
    setenv("VK_ICD_FILENAMES", "/nonexistent/no-driver.json", 1);
    setenv("VK_DRIVER_FILES", "/nonexistent/no-driver.json", 1);
    unsetenv("VK_ADD_DRIVER_FILES");
    InstallD3D11DeviceModules();
}

const char kNullBlock[] = "NullGfxDevice:\n    Version:  NULL 1.0 [1.0]\n    Renderer: Null Device\n    Vendor:   Velka Technologies\n";
} // namespace

TEST(D3D11Selection, WithoutAVulkanDriverTheForcedDeviceGivesWayToTheNextType)
{
    // The test body runs in a child process, which keeps the environment, hooks and selection
    // sources out of other tests. The parent skips this block and starts the same test again by
    // name.
    if (IsInNewTestProcess())
    {
        WithoutVulkanDriver();
        HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> creator{
            [](GfxDeviceHooks& h) { h.createDeviceD3D11 = &CreateD3D11GfxDevice; }};
        GfxDeviceSelectionSources sources;
        sources.hasOption = &ForceD3D11Direct;
        sources.processorCount = &OneProcessor;
        sources.graphicsAPIs = &NullDeviceNext;
        SetGfxDeviceSelectionSourcesForTests(sources);
        ConsoleCapture console;
        const bool created = InitializeGfxDevice();
        const std::string text = console.Finish();
        EXPECT_TRUE(created);
        // Equality covers the whole console output: the forcing line, one failure line, then the
        // Null device's block. One extra line breaks the test.
        EXPECT_EQ(text, std::string("Forcing GfxDevice: Direct3D 11\nd3d11: failed to create D3D11 device (0x887a0004)\n") + kNullBlock);
        ASSERT_TRUE(IsGfxDeviceCreated());
        EXPECT_EQ(int(GetGfxDevice().GetRenderer()), 4);
        // The failed attempt may leave neither module loaded, even while the next device is
        // running.
        EXPECT_EQ(Win32TestModuleLoadCount("d3d11.dll"), 0);
        EXPECT_EQ(Win32TestModuleLoadCount("dxgi.dll"), 0);
        DestroyGfxDevice();
        SetGfxDeviceSelectionSourcesForTests({});
        FinishNewTestProcess();
    }
    // This string must equal the suite and test name above, so renaming the test means changing it
    // here too.
    ChildProcessResult result = RunTestInNewProcess("D3D11Selection.WithoutAVulkanDriverTheForcedDeviceGivesWayToTheNextType");
    EXPECT_EQ(result.exitStatus, kNewTestProcessPassed) << result.output;
}

TEST(D3D11Selection, InTheFixedOrderAFailedDirect3D11GivesWayToDirect3D9)
{
    if (IsInNewTestProcess())
    {
        WithoutVulkanDriver();
        HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> creator{
            [](GfxDeviceHooks& h) { h.createDeviceD3D11 = &CreateD3D11GfxDevice; }};
        GfxDeviceSelectionSources sources;
        sources.hasOption = &DirectOnly;
        sources.processorCount = &OneProcessor;
        sources.graphicsAPIs = &NoBuildSettings;
        SetGfxDeviceSelectionSourcesForTests(sources);
        ConsoleCapture console;
        // The result is ignored because only the two Direct3D attempts matter. Whether a later
        // type starts is left open, hence the IsGfxDeviceCreated() check before destroying.
        InitializeGfxDevice();
        const std::string text = console.Finish();
        const size_t d3d11 = text.find("d3d11: failed to create D3D11 device (0x887a0004)\n");
        const size_t d3d9 = text.find("d3d: no D3D9 installed\n");
        EXPECT_NE(d3d11, std::string::npos) << text;
        EXPECT_NE(d3d9, std::string::npos) << text;
        // Order alone proves too little: npos is the largest size_t, so a missing Direct3D 9 line
        // would still compare greater. The two checks above close that gap.
        EXPECT_LT(d3d11, d3d9) << text;
        if (IsGfxDeviceCreated())
            DestroyGfxDevice();
        SetGfxDeviceSelectionSourcesForTests({});
        FinishNewTestProcess();
    }
    ChildProcessResult result = RunTestInNewProcess("D3D11Selection.InTheFixedOrderAFailedDirect3D11GivesWayToDirect3D9");
    EXPECT_EQ(result.exitStatus, kNewTestProcessPassed) << result.output;
}
