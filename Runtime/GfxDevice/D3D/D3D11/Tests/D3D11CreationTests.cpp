// Direct3D 11 device creation: the requested levels and flags from the
// options, the failure messages with nothing left loaded, WARP, the
// constructor's values and the console block on lavapipe.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "External/D3D11/D3D11.h"
#include "External/Win32/Modules.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// Keeps the low byte of each character, so the result matches the source for plain ASCII names.
// The loop ends at the terminator or after 128 characters, the fixed size of
// DXGI_ADAPTER_DESC::Description, so a full array with no terminator is not read past its end.
std::string Narrow(const WCHAR* text)
{
    std::string out;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        out += static_cast<char>(text[i]);
    return out;
}
} // namespace

TEST(D3D11FeatureLevels, ForcedLevelsComeFirstInOptionOrderThenTheThreeDefaults)
{
    struct Case
    {
        std::vector<std::string> options;
        std::vector<D3D_FEATURE_LEVEL> levels;
    };
    // A forced level is put in front of the defaults and is not removed from them, so forcing 11.0
    // yields a list with 11.0 twice and four entries in all.
    const Case cases[] = {
        {{}, {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0}},
        {{"-force-feature-level-9-3"}, {D3D_FEATURE_LEVEL_9_3, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0}},
        // The table's order, not the command line's.
        {{"-force-feature-level-10-1", "-force-feature-level-9-1"},
         {D3D_FEATURE_LEVEL_9_1, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0}},
        {{"-force-feature-level-11-0"}, {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0}},
    };
    for (const Case& c : cases)
    {
        SetD3DTestArguments(c.options);
        // Whole vectors are compared, so order, duplicates and length all count.
        EXPECT_EQ(BuildD3D11FeatureLevels(), c.levels) << (c.options.empty() ? "(none)" : c.options[0]);
    }
    // The options are shared state that the builder reads, not an argument to it, so they are
    // emptied for the tests that run next.
    SetD3DTestArguments({});
}

TEST(D3D11FeatureLevels, CreationFlagsAndGPUCountFollowTheOptions)
{
    struct Case
    {
        std::vector<std::string> options;
        UINT flags;
        int gpus;
    };
    // The single-threaded flag is present unless an option takes it away, and the no-threads
    // option adds to it. The GPU count is held between 1 and 4: "0" gives 1, "3" stays 3, "9"
    // gives 4, and an option with no value after it gives 1.
    const Case cases[] = {
        {{}, D3D11_CREATE_DEVICE_SINGLETHREADED, 1},
        {{"-force-d3d11-no-singlethreaded"}, 0, 1},
        {{"-force-d3d11-nothreads"}, D3D11_CREATE_DEVICE_SINGLETHREADED | D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS, 1},
        {{"-force-multigpu", "0"}, D3D11_CREATE_DEVICE_SINGLETHREADED, 1},
        {{"-force-multigpu", "9"}, D3D11_CREATE_DEVICE_SINGLETHREADED, 4},
        {{"-force-multigpu", "3"}, D3D11_CREATE_DEVICE_SINGLETHREADED, 3},
        {{"-force-multigpu"}, D3D11_CREATE_DEVICE_SINGLETHREADED, 1},
    };
    for (const Case& c : cases)
    {
        SetD3DTestArguments(c.options);
        // The inner parentheses are needed because + binds tighter than ?:, and options[1] may be
        // read only when a second option exists.
        SCOPED_TRACE(c.options.empty() ? "(none)" : c.options[0] + (c.options.size() > 1 ? " " + c.options[1] : ""));
        EXPECT_EQ(GetD3D11CreationFlags(), c.flags);
        EXPECT_EQ(GetD3D11GPUCountFromCommandLine(), c.gpus);
    }
    SetD3DTestArguments({});
}

TEST(D3D11Creation, EachFailureSaysWhyAndLeavesNothingLoaded)
{
    InstallD3D11DeviceModules();
    // A module with no export hides the whole DLL, a module with an export hides just that entry
    // point, and a row with neither relies on the number of refused creations.
    struct Case
    {
        const char* module;
        const char* export_;
        int refusals;
        std::vector<std::string> options;
        const char* message;
    };
    const Case cases[] = {
        {"d3d11.dll", nullptr, 0, {}, "d3d11: no D3D11 installed\n"},
        {"d3d11.dll", "D3D11CreateDevice", 0, {}, "d3d11: D3D11CreateDevice not found\n"},
        // Outside batch mode a refused hardware attempt is the end.
        {nullptr, nullptr, 1, {}, "d3d11: failed to create D3D11 device (0x80004005)\n"},
        // WARP refused as well.
        {nullptr, nullptr, 2, {"-batchmode"}, "d3d11: failed to create D3D11 device (0x80004005)\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        SetD3DTestArguments(c.options);
        // Rows that name an export skip this step: the DLL must still load for the export lookup
        // to be the step that fails.
        if (c.module != nullptr && c.export_ == nullptr)
            Win32TestWithholdModule(c.module, true);
        if (c.export_ != nullptr)
            Win32TestWithholdExport(c.module, c.export_, true);
        D3D11LayerTestRefuseCreations(c.refusals);
        // The capture spans the creation call alone, so the exact comparison below sees no other
        // output.
        ConsoleCapture console;
        GfxDeviceD3D11* device = CreateGfxDeviceD3D11Object();
        const std::string printed = console.Finish();
        // Faults are undone before the checks, so that neither an unused refusal nor a hidden
        // module reaches the next row.
        D3D11LayerTestRefuseCreations(0);
        if (c.module != nullptr && c.export_ == nullptr)
            Win32TestWithholdModule(c.module, false);
        if (c.export_ != nullptr)
            Win32TestWithholdExport(c.module, c.export_, false);
        EXPECT_EQ(device, nullptr);
        EXPECT_EQ(printed, c.message);
        EXPECT_EQ(GetD3D11Device(), nullptr);
        EXPECT_EQ(GetDXGIFactory(), nullptr);
        // A count above zero would mean that the failure path kept a reference to the library it
        // had loaded.
        EXPECT_EQ(Win32TestModuleLoadCount("d3d11.dll"), 0);
        EXPECT_EQ(Win32TestModuleLoadCount("dxgi.dll"), 0);
        // Reached with a device only when a row wrongly succeeds. EXPECT lets the loop go on, so
        // the device is deleted here to keep it out of the next row.
        if (device != nullptr)
            VELKA_DELETE(device, kMemGfxDevice);
    }
    SetD3DTestArguments({});
}

TEST(D3D11Creation, WarpIsTakenWhenForcedOrAfterARefusedAttemptInBatchMode)
{
    InstallD3D11DeviceModules();
    struct Case
    {
        std::vector<std::string> options;
        int refusals;
    };
    // Forcing WARP needs no refusal. Batch mode needs exactly one, which uses up the hardware
    // attempt; with two, as in the failure test, WARP is refused too.
    const Case cases[] = {{{"-force-driver-type-warp"}, 0}, {{"-batchmode"}, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.options[0]);
        SetD3DTestArguments(c.options);
        D3D11LayerTestRefuseCreations(c.refusals);
        ConsoleCapture console;
        GfxDeviceD3D11* device = CreateGfxDeviceD3D11Object();
        const std::string printed = console.Finish();
        // Reset ahead of the ASSERT, which leaves the test at once when it fails.
        D3D11LayerTestRefuseCreations(0);
        ASSERT_NE(device, nullptr) << printed;
        EXPECT_EQ(printed.find("d3d11: failed"), std::string::npos);
        // The DXGI layer's WARP adapter.
        EXPECT_EQ(gGraphicsCaps.vendorID, 0x1414);
        EXPECT_EQ(gGraphicsCaps.vendorString.c_str(), std::string("Microsoft"));
        // The device has to go before the load count is read, since a live device keeps d3d11.dll
        // loaded.
        VELKA_DELETE(device, kMemGfxDevice);
        EXPECT_EQ(Win32TestModuleLoadCount("d3d11.dll"), 0);
    }
    SetD3DTestArguments({});
}

using D3D11DeviceTest = D3D11DeviceOnLavapipeTest;

TEST_F(D3D11DeviceTest, CreationPrintsTheDirect3DBlock)
{
    IDXGIDevice* dxgi = nullptr;
    IDXGIAdapter* adapter = nullptr;
    // The adapter is reached through the device itself, so the description belongs to the adapter
    // in use even when the machine has several.
    ASSERT_EQ(GetD3D11Device()->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(&dxgi)), S_OK);
    ASSERT_EQ(dxgi->GetAdapter(&adapter), S_OK);
    DXGI_ADAPTER_DESC desc = {};
    ASSERT_EQ(adapter->GetDesc(&desc), S_OK);
    // GetDesc filled a local copy, so both interfaces can be released before the description is
    // used.
    adapter->Release();
    dxgi->Release();
    // Dedicated memory wins when there is some; otherwise half of the shared memory counts. With 0
    // dedicated and 8 GiB shared this gives 4096. The floor of 128 is applied below, where the
    // cast also drops the fraction.
    const double megabytes = double(desc.DedicatedVideoMemory != 0 ? desc.DedicatedVideoMemory : desc.SharedSystemMemory / 2) / 1048576.0;
    char expected[1024];
    snprintf(
        expected, sizeof(expected),
        "Direct3D:\n    Version:  Direct3D 11.0 [level 11.0]\n    Renderer: %s (ID=0x%x)\n    Vendor:   Unknown (ID=10005)\n    VRAM:     "
        "%i MB\n",
        Narrow(desc.Description).c_str(), desc.DeviceId, static_cast<int>(megabytes < 128 ? 128 : megabytes));
    // The fixture captured this text while SetUp made the device, so the match covers everything
    // creation printed, and a single extra line would fail it.
    EXPECT_EQ(m_Console, expected);
    EXPECT_EQ(gGraphicsCaps.d3d11.featureLevel, 5);
    EXPECT_EQ(gGraphicsCaps.fixedVersionString.c_str(), std::string("Direct3D 11.0 [level 11.0]"));
}

TEST_F(D3D11DeviceTest, TheConstructorSetsTheBackEndsValues)
{
    EXPECT_EQ(int(m_Device->GetRenderer()), 2);
    EXPECT_TRUE(m_Device->IsThreadable());
    EXPECT_EQ(m_Device->GetMaxBufferedFrames(), 1);
    EXPECT_EQ(int(m_Device->GetDefaultDepthFormat()), 2);
    EXPECT_EQ(m_Device->GetGPUCount(), 1);
    EXPECT_EQ(m_Device->GetCurrentGPUIndex(), 0);
    EXPECT_EQ(m_Device->GetNativeGfxDevice(), GetD3D11Device());
    // The factory lives on beside a working device, whereas a failed creation leaves it null.
    EXPECT_NE(GetDXGIFactory(), nullptr);
}

TEST_F(D3D11DeviceTest, TheMultisampleMasksHoldOnlyWhatTheDeviceAccepts)
{
    // lavapipe takes 4 samples, neither 2 nor 8.
    for (UINT count : {2u, 4u, 8u})
    {
        // Starts at zero because a call can succeed and still report no quality levels, which
        // means the sample count is not supported for the format.
        UINT levels = 0;
        const bool accepted =
            SUCCEEDED(GetD3D11Device()->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, count, &levels)) && levels > 0;
        // Bit n stands for n samples, so a count of 4 tests the value 16.
        EXPECT_EQ((gGraphicsCaps.msaaMaskLinear[0] & (1u << count)) != 0, accepted) << count;
    }
    // The loop looks at bits 2, 4 and 8; this equality also rules out any other bit.
    EXPECT_EQ(gGraphicsCaps.msaaMaskLinear[0], 1u << 4);
    EXPECT_EQ(gGraphicsCaps.msaaMaskDepth[0], ~0u);
    EXPECT_TRUE(gGraphicsCaps.hasTimerQuery);
}
