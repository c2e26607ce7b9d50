// The loader over the Direct3D 12 and DXGI layers: each failing step with
// its line and nothing left loaded, the options, and a full load on the
// software device. Modules and exports are withheld through the Win32
// layer; scripted modules stand in where an answer must fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "External/D3D12/D3D12.h"
#include "External/DXGI/DXGI.h"
#include "External/Win32/Modules.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestArguments.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// What the scripted modules answer and saw.
struct Script
{
    // With S_OK the scripted functions pass the call on to the real layer. A failure code is
    // returned in its place.
    HRESULT debugInterface = S_OK;
    HRESULT factory = S_OK;
    HRESULT device = S_OK;
    std::vector<UINT> factoryFlags;
};
// Global because the exports are plain function pointers and have nowhere to carry a test's own
// state.
Script g_Script;

HRESULT ScriptedGetDebugInterface(REFIID iid, void** debug) noexcept
{
    // Leaves before the layer is called, so the output pointer is not written on a scripted
    // failure.
    if (FAILED(g_Script.debugInterface))
        return g_Script.debugInterface;
    return D3D12LayerGetDebugInterface(iid, debug);
}
HRESULT ScriptedCreateDevice(IUnknown* adapter, D3D_FEATURE_LEVEL level, REFIID iid, void** device) noexcept
{
    // The adapter has been chosen by the time this is called, so a failure here tests the clean-up
    // of a load that is nearly done.
    if (FAILED(g_Script.device))
        return g_Script.device;
    return D3D12LayerCreateDevice(adapter, level, iid, device);
}
HRESULT ScriptedSerialize(const D3D12_ROOT_SIGNATURE_DESC* desc, D3D_ROOT_SIGNATURE_VERSION version, ID3DBlob** blob,
                          ID3DBlob** errors) noexcept
{
    // Has no scripted failure. It is here so that the module offers the name, which one case then
    // withholds.
    return D3D12LayerSerializeRootSignature(desc, version, blob, errors);
}
HRESULT ScriptedCreateFactory2(UINT flags, REFIID iid, void** factory) noexcept
{
    // Recorded ahead of the failure check, so the list shows how often a factory was asked for and
    // with which flags, refused or not.
    g_Script.factoryFlags.push_back(flags);
    if (FAILED(g_Script.factory))
        return g_Script.factory;
    return DXGILayerCreateFactory(flags, iid, factory);
}
// The names are the ones the loader looks up. SetUp passes the number of entries by hand, so
// adding a row here means raising that number too.
const Win32ModuleExport kScriptedD3D12[] = {
    {"D3D12CreateDevice", reinterpret_cast<FARPROC>(ScriptedCreateDevice)},
    {"D3D12GetDebugInterface", reinterpret_cast<FARPROC>(ScriptedGetDebugInterface)},
    {"D3D12SerializeRootSignature", reinterpret_cast<FARPROC>(ScriptedSerialize)},
};
const Win32ModuleExport kScriptedDXGI[] = {
    {"CreateDXGIFactory2", reinterpret_cast<FARPROC>(ScriptedCreateFactory2)},
};

class D3D12LoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A result or flag left by an earlier test would otherwise steer this one.
        g_Script = Script();
        Win32RegisterModule("d3d12.dll", kScriptedD3D12, 3);
        Win32RegisterModule("dxgi.dll", kScriptedDXGI, 1);
    }
    void TearDown() override
    {
        // Unloading comes first, while the scripted modules are still registered under their
        // names. After that the ordinary modules and empty arguments are put back for the tests
        // that follow. It also covers tests that end with the device still loaded.
        UnloadD3D12();
        InstallD3D12Modules();
        InstallDXGIModules();
        SetD3DTestArguments({});
    }
    static void ExpectNothingLoaded()
    {
        // Null getters alone would not show a module that was loaded and never freed, so the load
        // counts are checked as well.
        EXPECT_EQ(Win32TestModuleLoadCount("d3d12.dll"), 0);
        EXPECT_EQ(Win32TestModuleLoadCount("dxgi.dll"), 0);
        EXPECT_EQ(GetD3D12Device(), nullptr);
        EXPECT_EQ(GetD3D12CommandQueue(), nullptr);
        EXPECT_EQ(GetD3D12Adapter(), nullptr);
        EXPECT_EQ(GetD3D12Output(), nullptr);
        EXPECT_EQ(GetD3D12DXGIFactory(), nullptr);
    }
};
} // namespace

TEST_F(D3D12LoaderTest, EachFailingStepPrintsItsLineAndLeavesNothingLoaded)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        const char* withheldModule;
        const char* withheldExportModule;
        const char* withheldExport;
        HRESULT debugInterface;
        HRESULT factory;
        HRESULT device;
        const char* console;
    };
    // The rows give the options, what is withheld, the three scripted results and the exact
    // console text. "loaded!" is printed once d3d12.dll is in, before dxgi.dll is tried, so only
    // the first row lacks it. Both debug rows need the option, because without it the debug
    // interface is not asked for.
    const Case cases[] = {
        {"no d3d12.dll", {}, "d3d12.dll", nullptr, nullptr, S_OK, S_OK, S_OK, "d3d12: no D3D12 installed.\n"},
        {"no dxgi.dll", {}, "dxgi.dll", nullptr, nullptr, S_OK, S_OK, S_OK, "d3d12: loaded!\nd3d12: could not load dxgi.dll.\n"},
        {"no debug entry",
         {"-force-d3d12-debug"},
         nullptr,
         "d3d12.dll",
         "D3D12GetDebugInterface",
         S_OK,
         S_OK,
         S_OK,
         "d3d12: loaded!\nd3d12: D3D12GetDebugInterface not found.\n"},
        {"debug interface refused",
         {"-force-d3d12-debug"},
         nullptr,
         nullptr,
         nullptr,
         E_NOINTERFACE,
         S_OK,
         S_OK,
         "d3d12: loaded!\nd3d12: could not get the debug interface (0x80004002).\n"},
        {"no factory entry",
         {},
         nullptr,
         "dxgi.dll",
         "CreateDXGIFactory2",
         S_OK,
         S_OK,
         S_OK,
         "d3d12: loaded!\nd3d12: CreateDXGIFactory not found.\n"},
        {"factory refused",
         {},
         nullptr,
         nullptr,
         nullptr,
         S_OK,
         E_FAIL,
         S_OK,
         "d3d12: loaded!\nd3d12: could not create a DXGI factory (0x80004005).\n"},
        {"gpu beyond the adapters",
         {"-gpu", "7"},
         nullptr,
         nullptr,
         nullptr,
         S_OK,
         S_OK,
         S_OK,
         "d3d12: loaded!\nd3d12: could not find an adapter (0x8000ffff).\n"},
        {"no device entry",
         {},
         nullptr,
         "d3d12.dll",
         "D3D12CreateDevice",
         S_OK,
         S_OK,
         S_OK,
         "d3d12: loaded!\nd3d12: D3D12CreateDevice not found.\n"},
        {"no serializer entry",
         {},
         nullptr,
         "d3d12.dll",
         "D3D12SerializeRootSignature",
         S_OK,
         S_OK,
         S_OK,
         "d3d12: loaded!\nd3d12: D3D12SerializeRootSignature not found.\n"},
        {"device refused",
         {},
         nullptr,
         nullptr,
         nullptr,
         S_OK,
         S_OK,
         E_OUTOFMEMORY,
         "d3d12: loaded!\nd3d12: failed to create D3D12 device (0x8007000e).\n"},
    };
    for (const Case& c : cases)
    {
        // Names the row in a failure message, since the same checks run for all of them.
        SCOPED_TRACE(c.name);
        SetD3DTestArguments(c.options);
        // Starts from all S_OK, so a row fails only at the step it names and the flags of the
        // previous row are gone.
        g_Script = Script();
        g_Script.debugInterface = c.debugInterface;
        g_Script.factory = c.factory;
        g_Script.device = c.device;
        if (c.withheldModule != nullptr)
            Win32TestWithholdModule(c.withheldModule, true);
        if (c.withheldExport != nullptr)
            Win32TestWithholdExport(c.withheldExportModule, c.withheldExport, true);
        ConsoleCapture console;
        bool loaded = LoadD3D12();
        // The capture ends before anything is checked, so the test framework's own messages do not
        // land in the compared text.
        std::string text = console.Finish();
        // Withholding outlasts the row unless it is undone, and the next row must fail at its own
        // step only.
        if (c.withheldModule != nullptr)
            Win32TestWithholdModule(c.withheldModule, false);
        if (c.withheldExport != nullptr)
            Win32TestWithholdExport(c.withheldExportModule, c.withheldExport, false);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(text, c.console);
        // A step that fails late has more to undo: the refused device comes when both modules, the
        // factory and an adapter are already in hand.
        ExpectNothingLoaded();
        // A failed load must not leave the debug flag on, not even in the rows that asked for the
        // layer.
        EXPECT_FALSE(IsD3D12DebugLayerEnabled());
    }
}

TEST_F(D3D12LoaderTest, LoadsTheSoftwareDeviceUnloadsAndLoadsAgain)
{
    // Without the debug option its entry is never looked up.
    Win32TestWithholdExport("d3d12.dll", "D3D12GetDebugInterface", true);
    // The second round shows that unloading leaves nothing behind that would stop or change
    // another load.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        // Otherwise the second round would see the first round's call too and find two entries
        // instead of one.
        g_Script.factoryFlags.clear();
        ConsoleCapture console;
        ASSERT_TRUE(LoadD3D12());
        EXPECT_EQ(console.Finish(), "d3d12: loaded!\n");
        // Exactly one factory was made, and without the debug flag.
        EXPECT_EQ(g_Script.factoryFlags, std::vector<UINT>{0u});
        EXPECT_NE(GetD3D12Device(), nullptr);
        EXPECT_NE(GetD3D12CommandQueue(), nullptr);
        EXPECT_NE(GetD3D12Adapter(), nullptr);
        EXPECT_EQ(GetD3D12Output(), nullptr) << "output index 0 chooses none";
        EXPECT_NE(GetD3D12SerializeRootSignature(), nullptr);
        // The software device may offer more than 11.0, which is only the lowest level accepted.
        EXPECT_GE(GetD3D12FeatureLevel(), D3D_FEATURE_LEVEL_11_0);
        // The four descriptor heap types are numbered 0 to 3. The loader's stored sizes must match
        // the device's own, since descriptor addresses are worked out from them.
        for (int type = 0; type < 4; ++type)
            EXPECT_EQ(GetD3D12DescriptorIncrementSize(static_cast<D3D12_DESCRIPTOR_HEAP_TYPE>(type)),
                      GetD3D12Device()->GetDescriptorHandleIncrementSize(static_cast<D3D12_DESCRIPTOR_HEAP_TYPE>(type)));
        // One load per module means that the single unload below brings the counts back to 0.
        EXPECT_EQ(Win32TestModuleLoadCount("d3d12.dll"), 1);
        EXPECT_EQ(Win32TestModuleLoadCount("dxgi.dll"), 1);
        UnloadD3D12();
        ExpectNothingLoaded();
    }
    Win32TestWithholdExport("d3d12.dll", "D3D12GetDebugInterface", false);
}

TEST_F(D3D12LoaderTest, AFeatureCheckTheDeviceCannotAnswerPrintsItsLine)
{
    // An undisturbed load first, to learn the level the device really reports. The loop compares
    // against it to tell a true answer from the 11.0 default.
    ASSERT_TRUE(LoadD3D12());
    const D3D_FEATURE_LEVEL ownLevel = GetD3D12FeatureLevel();
    UnloadD3D12();
    struct Case
    {
        D3D12_FEATURE feature;
        HRESULT result;
        bool loaded;
        const char* console;
    };
    // The two features differ in weight: without the options answer the load fails, while without
    // a feature level it goes on at 11.0.
    const Case cases[] = {
        {D3D12_FEATURE_D3D12_OPTIONS, E_FAIL, false, "d3d12: loaded!\nd3d12: failed to check D3D12 feature support (0x80004005).\n"},
        {D3D12_FEATURE_FEATURE_LEVELS, E_INVALIDARG, true,
         "d3d12: loaded!\nd3d12: failed to get the feature level (0x80070057). Defaulting to 11.0.\n"},
        // Anything but S_OK is a failure here, a success code too.
        {D3D12_FEATURE_FEATURE_LEVELS, S_FALSE, true,
         "d3d12: loaded!\nd3d12: failed to get the feature level (0x00000001). Defaulting to 11.0.\n"},
    };
    for (const Case& c : cases)
    {
        // The first two columns are printed because two of the rows share the same feature and
        // differ only in the result.
        SCOPED_TRACE(testing::Message() << "feature " << int(c.feature) << ", result " << std::hex << unsigned(c.result));
        // Must be set before the load it is meant for, and acts on that one load only.
        D3D12LoaderTestFailFeatureCheck(c.feature, c.result);
        ConsoleCapture console;
        EXPECT_EQ(LoadD3D12(), c.loaded);
        EXPECT_EQ(console.Finish(), c.console);
        if (c.loaded)
        {
            EXPECT_NE(GetD3D12Device(), nullptr);
            EXPECT_EQ(GetD3D12FeatureLevel(), D3D_FEATURE_LEVEL_11_0);
            UnloadD3D12();
        }
        // Holds on both paths: a failed load has cleaned up after itself, and a successful one was
        // unloaded just above.
        ExpectNothingLoaded();

        // The script ends with the load it was for.
        ConsoleCapture again;
        ASSERT_TRUE(LoadD3D12());
        EXPECT_EQ(again.Finish(), "d3d12: loaded!\n");
        // Back to the device's own level, so the 11.0 default was not kept from the load before.
        EXPECT_EQ(GetD3D12FeatureLevel(), ownLevel);
        UnloadD3D12();
    }
}

TEST_F(D3D12LoaderTest, TheDebugOptionEnablesTheLayerAndAsksForADebugFactory)
{
    SetD3DTestArguments({"-force-d3d12-debug"});
    ASSERT_TRUE(LoadD3D12());
    EXPECT_TRUE(IsD3D12DebugLayerEnabled());
    // One factory call whose only flag is the debug one. TearDown unloads the device.
    EXPECT_EQ(g_Script.factoryFlags, std::vector<UINT>{DXGI_CREATE_FACTORY_DEBUG});
}

TEST_F(D3D12LoaderTest, WarpIgnoresTheGpuAndAdapterOptionsAndLeavesNoOutput)
{
    // In the failing cases above, an adapter index beyond the list ends the load. Here 9 does no
    // harm, which shows that the option is not consulted for WARP.
    SetD3DTestArguments({"-force-driver-type-warp", "-gpu", "9", "-adapter", "1"});
    ASSERT_TRUE(LoadD3D12());
    DXGI_ADAPTER_DESC desc = {};
    ASSERT_EQ(GetD3D12Adapter()->GetDesc(&desc), S_OK);
    // The vendor and device ids tell the WARP adapter from any other adapter on the machine.
    EXPECT_EQ(desc.VendorId, 0x1414u);
    EXPECT_EQ(desc.DeviceId, 0x8Cu);
    EXPECT_EQ(GetD3D12Output(), nullptr);
}

TEST(D3D12LoaderOutputs, IndexZeroChoosesNoOutputAndOthersCountFromTheFirst)
{
    // An adapter with two scripted monitors.
    struct TwoMonitors : IDXGIOutputSource
    {
        std::vector<DXGIOutputRecord> EnumerateOutputs() override
        {
            DXGIOutputRecord first;
            first.name = "first";
            first.width = 640;
            first.height = 480;
            first.primary = true;
            DXGIOutputRecord second = first;
            second.name = "second";
            // Places the second monitor directly to the right of the 640 wide first one, which
            // gives the test a coordinate to know it by.
            second.left = 640;
            second.primary = false;
            return {first, second};
        }
    } monitors;
    // The source is process-wide, so it is taken out again at the end. Later tests would otherwise
    // enumerate monitors that no longer exist.
    SetDXGIOutputSource(&monitors);
    IDXGIFactory* factory = nullptr;
    ASSERT_EQ(DXGILayerCreateFactory(0, IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IDXGIAdapter* adapter = FindD3D12Adapter(factory, 0);
    ASSERT_NE(adapter, nullptr) << "lavapipe must be installed (mesa-vulkan-drivers)";
    // An index past the last adapter gives null and does not fall back to another one.
    EXPECT_EQ(FindD3D12Adapter(factory, 50), nullptr);
    EXPECT_EQ(FindDXGIOutputByIndex(0, adapter), nullptr);
    // Index 1 is the second monitor, not the first. Indices follow the enumeration from 0, but 0
    // itself is taken to mean no choice, so the first monitor cannot be picked by index.
    IDXGIOutput* second = FindDXGIOutputByIndex(1, adapter);
    ASSERT_NE(second, nullptr);
    DXGI_OUTPUT_DESC desc = {};
    ASSERT_EQ(second->GetDesc(&desc), S_OK);
    EXPECT_EQ(desc.DesktopCoordinates.left, 640);
    second->Release();
    // Two monitors have the indices 0 and 1, so 2 is already past the end.
    EXPECT_EQ(FindDXGIOutputByIndex(2, adapter), nullptr);
    adapter->Release();
    factory->Release();
    SetDXGIOutputSource(nullptr);
}

// The test runs itself a second time: the parent skips the block and starts a child, and the child
// does the real work inside it.
TEST(D3D12LoaderNoDriver, NeitherAnAdapterNorWarpIsFoundAndNothingStaysLoaded)
{
    if (IsInNewTestProcess())
    {
        // The Vulkan loader takes its driver list from these variables, one being the older name
        // of the other. Pointing both at a missing file leaves no driver to find. A process of its
        // own is used so that neither the setting nor a driver loaded earlier crosses over.
        setenv("VK_ICD_FILENAMES", "/nonexistent/no-driver.json", 1);
        setenv("VK_DRIVER_FILES", "/nonexistent/no-driver.json", 1);
        // This variable adds drivers to the list, so leaving it set could bring one back.
        unsetenv("VK_ADD_DRIVER_FILES");
        // There is no fixture here to register the modules, so the child does it before loading.
        InstallD3D12Modules();
        InstallDXGIModules();
        struct Case
        {
            std::vector<std::string> options;
            const char* console;
        };
        // "-gpu 0" (the default) spelt out: there is no lavapipe to pin to.
        const Case cases[] = {
            {{"-gpu", "0"}, "d3d12: loaded!\nd3d12: could not find an adapter (0x8000ffff).\n"},
            {{"-force-driver-type-warp", "-gpu", "0"}, "d3d12: loaded!\nd3d12: could not enum WARP adapter (0x887a0002).\n"},
        };
        for (const Case& c : cases)
        {
            SetD3DTestArguments(c.options);
            ConsoleCapture console;
            // In both cases the modules load and the search for an adapter then fails, so the
            // counts below check that they were let go again.
            EXPECT_FALSE(LoadD3D12());
            EXPECT_EQ(console.Finish(), c.console);
            EXPECT_EQ(Win32TestModuleLoadCount("d3d12.dll"), 0);
            EXPECT_EQ(Win32TestModuleLoadCount("dxgi.dll"), 0);
        }
        // The child must end here. Going on would have it start yet another process.
        FinishNewTestProcess();
    }
    // The string has to match this test's suite and name exactly, so renaming the test means
    // changing it too.
    ChildProcessResult result = RunTestInNewProcess("D3D12LoaderNoDriver.NeitherAnAdapterNorWarpIsFoundAndNothingStaysLoaded");
    EXPECT_EQ(result.exitStatus, kNewTestProcessPassed) << result.output;
}
