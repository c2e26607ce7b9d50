// Renderer selection with the Direct3D 12 creator installed: forced on a
// machine without a Vulkan driver it prints the loader's reason and the
// next type of the graphics-API list starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "External/D3D12/D3D12.h"
#include "External/DXGI/DXGI.h"
#include "External/Win32/Modules.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12Creator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"

namespace
{
// Only these two option names read as set; any other option queried during selection reads as
// absent.
bool ForceD3D12Direct(std::string_view name) { return name == "force-d3d12" || name == "force-gfx-direct"; }
int OneProcessor() { return 1; }
bool NullDeviceNext(std::vector<int32_t>& out)
{
    // The list holds a single type, 4, the same number GetRenderer is checked against below, so
    // nothing else can start after Direct3D 12 fails.
    out = {4};
    return true;
}
} // namespace

TEST(D3D12Selection, WithoutAVulkanDriverTheForcedDeviceGivesWayToTheNextType)
{
    // The body changes environment variables, module tables, hooks and selection sources, all of
    // them process-wide, so it runs in a process of its own. The parent skips this branch and
    // judges the child by its exit status.
    if (IsInNewTestProcess())
    {
        // Both driver-list variables name a file that does not exist, so the Vulkan loader finds
        // no driver. The variable that adds drivers to the list is removed, since it could bring
        // one back.
        setenv("VK_ICD_FILENAMES", "/nonexistent/no-driver.json", 1);
        setenv("VK_DRIVER_FILES", "/nonexistent/no-driver.json", 1);
        unsetenv("VK_ADD_DRIVER_FILES");
        InstallD3D12Modules();
        InstallDXGIModules();
        HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> creator{
            [](GfxDeviceHooks& h) { h.createDeviceD3D12 = &CreateD3D12GfxDevice; }};
        GfxDeviceSelectionSources sources;
        sources.hasOption = &ForceD3D12Direct;
        sources.processorCount = &OneProcessor;
        sources.graphicsAPIs = &NullDeviceNext;
        SetGfxDeviceSelectionSourcesForTests(sources);
        // Capture starts right before initialization, so the text compared below holds the
        // selection's output and nothing from the setup.
        ConsoleCapture console;
        bool created = InitializeGfxDevice();
        std::string text = console.Finish();
        EXPECT_TRUE(created);
        EXPECT_EQ(text, "Forcing GfxDevice: Direct3D 12\nd3d12: loaded!\nd3d12: could not find an adapter (0x8000ffff).\n"
                        "NullGfxDevice:\n    Version:  NULL 1.0 [1.0]\n    Renderer: Null Device\n    Vendor:   Velka Technologies\n");
        ASSERT_TRUE(IsGfxDeviceCreated());
        EXPECT_EQ(int(GetGfxDevice().GetRenderer()), 4);
        // Counts of zero show that the failed Direct3D 12 attempt gave back both modules before
        // the null device took over.
        EXPECT_EQ(Win32TestModuleLoadCount("d3d12.dll"), 0);
        EXPECT_EQ(Win32TestModuleLoadCount("dxgi.dll"), 0);
        DestroyGfxDevice();
        SetGfxDeviceSelectionSourcesForTests({});
        FinishNewTestProcess();
    }
    ChildProcessResult result = RunTestInNewProcess("D3D12Selection.WithoutAVulkanDriverTheForcedDeviceGivesWayToTheNextType");
    EXPECT_EQ(result.exitStatus, kNewTestProcessPassed) << result.output;
}
