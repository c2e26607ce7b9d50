// The DXGI layer without a display: factories through the module table,
// the Vulkan adapters and the WARP adapter on lavapipe, scripted outputs
// and their modes, and a Direct3D 12 device made on an adapter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "External/D3D12/ComRef.h"
#include "External/D3D12/D3D12.h"
#include "External/DXGI/DXGI.h"
#include "External/DXGI/TestSupport/DXGITestLavapipe.h"
#include "External/Win32/Modules.h"
#include "External/Win32/WindowInput.h"
#include "TestSupport/ChildProcess.h"

namespace
{
// Keeps only the low byte of each character, which is enough for the ASCII names compared here.
std::string Narrow(const WCHAR* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out += char(*text);
    return out;
}

// Hands the layer a fixed monitor list in place of the real one. Tests keep it on their stack and
// install its address, and TearDown takes it out again.
class ScriptedOutputs : public IDXGIOutputSource
{
public:
    std::vector<DXGIOutputRecord> EnumerateOutputs() override { return outputs; }
    std::vector<DXGIOutputRecord> outputs;
};

// Each test gets a factory made the way an application would: load the module by name, look up the
// export, call it.
class DXGIFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before LoadLibraryA, which finds the layer's entry points through the module
        // table.
        InstallDXGIModules();
        m_Module = LoadLibraryA("dxgi.dll");
        ASSERT_NE(m_Module, nullptr);
        auto create2 = reinterpret_cast<HRESULT (*)(UINT, REFIID, void**)>(GetProcAddress(m_Module, "CreateDXGIFactory2"));
        ASSERT_NE(create2, nullptr);
        ASSERT_EQ(create2(0, IID_IDXGIFactory4, m_Factory.Out()), S_OK);
    }
    void TearDown() override
    {
        // The output source is global to the layer, so it is reset here or the next test would
        // inherit a script that no longer exists.
        SetDXGIOutputSource(nullptr);
        // The factory is released before the module it came from is freed.
        m_Factory.Reset();
        if (m_Module != nullptr)
            FreeLibrary(m_Module);
    }

    HMODULE m_Module = nullptr;
    ComRef<IDXGIFactory4> m_Factory;
};

TEST_F(DXGIFactoryTest, EveryEntryPointMakesAFactoryOfEveryVersion)
{
    auto create = reinterpret_cast<HRESULT (*)(REFIID, void**)>(GetProcAddress(m_Module, "CreateDXGIFactory"));
    auto create1 = reinterpret_cast<HRESULT (*)(REFIID, void**)>(GetProcAddress(m_Module, "CreateDXGIFactory1"));
    auto create2 = reinterpret_cast<HRESULT (*)(UINT, REFIID, void**)>(GetProcAddress(m_Module, "CreateDXGIFactory2"));
    ASSERT_TRUE(create != nullptr && create1 != nullptr && create2 != nullptr);
    // The entry point does not limit the interface: even the oldest one must hand out
    // IDXGIFactory4.
    for (const IID* iid : {&IID_IDXGIFactory, &IID_IDXGIFactory1, &IID_IDXGIFactory2, &IID_IDXGIFactory4})
    {
        ComRef<IUnknown> a, b, c;
        EXPECT_EQ(create(*iid, a.Out()), S_OK);
        EXPECT_EQ(create1(*iid, b.Out()), S_OK);
        EXPECT_EQ(create2(DXGI_CREATE_FACTORY_DEBUG, *iid, c.Out()), S_OK);
    }
    // Asked for as version 3 because that interface brings GetCreationFlags; the debug flag must
    // be remembered, not just accepted.
    ComRef<IDXGIFactory3> debugFactory;
    ASSERT_EQ(create2(DXGI_CREATE_FACTORY_DEBUG, IID_IDXGIFactory3, debugFactory.Out()), S_OK);
    EXPECT_EQ(debugFactory->GetCreationFlags(), DXGI_CREATE_FACTORY_DEBUG);
    ComRef<IUnknown> none;
    // An unsupported flag is an invalid call, while an interface that no factory has is
    // E_NOINTERFACE.
    EXPECT_EQ(create2(0x8, IID_IDXGIFactory4, none.Out()), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(create(IID_ID3D12Device, none.Out()), E_NOINTERFACE);
}

TEST_F(DXGIFactoryTest, LavapipeIsAnAdapterWithItsVulkanIdentity)
{
    int index = FindLavapipeTestAdapterIndex();
    // The finder returns -1 when lavapipe is missing, so this must hold before the index is cast
    // to UINT.
    ASSERT_GE(index, 0) << "lavapipe must be installed (mesa-vulkan-drivers)";
    ComRef<IDXGIAdapter> adapter;
    ASSERT_EQ(m_Factory->EnumAdapters(UINT(index), &adapter.p), S_OK);
    DXGI_ADAPTER_DESC desc = {};
    ASSERT_EQ(adapter->GetDesc(&desc), S_OK);
    EXPECT_NE(Narrow(desc.Description).find("llvmpipe"), std::string::npos) << Narrow(desc.Description);
    EXPECT_EQ(desc.VendorId, 0x10005u);
    EXPECT_GT(desc.DedicatedVideoMemory, SIZE_T(0));
    ComRef<IDXGIFactory> parent;
    EXPECT_EQ(adapter->GetParent(IID_IDXGIFactory, parent.Out()), S_OK);
    // Compares addresses: the parent must be the very factory that listed the adapter, not a new
    // one.
    EXPECT_EQ(static_cast<void*>(parent.p), static_cast<void*>(m_Factory.p));

    // A listed adapter is found again by its LUID.
    ComRef<IDXGIAdapter1> again;
    ASSERT_EQ(m_Factory->EnumAdapterByLuid(desc.AdapterLuid, IID_IDXGIAdapter1, again.Out()), S_OK);
    DXGI_ADAPTER_DESC1 againDesc = {};
    ASSERT_EQ(again->GetDesc1(&againDesc), S_OK);
    EXPECT_EQ(againDesc.VendorId, desc.VendorId);
    // An exact match, so the software flag must be set and no other flag with it.
    EXPECT_EQ(againDesc.Flags, UINT(DXGI_ADAPTER_FLAG_SOFTWARE));

    // Past the last adapter.
    UINT count = 0;
    // Stops at the first index that fails, which equals the number of adapters: with two adapters,
    // 0 and 1 succeed and count ends at 2.
    for (;; ++count)
    {
        ComRef<IDXGIAdapter> listed;
        if (m_Factory->EnumAdapters(count, &listed.p) != S_OK)
            break;
    }
    ComRef<IDXGIAdapter> past;
    EXPECT_EQ(m_Factory->EnumAdapters(count, &past.p), DXGI_ERROR_NOT_FOUND);
    EXPECT_EQ(past.p, nullptr);
}

TEST_F(DXGIFactoryTest, TheWarpAdapterIsTheCpuDeviceWithoutOutputs)
{
    ScriptedOutputs outputs;
    // A monitor is scripted on purpose. With an empty list, the missing output below would prove
    // nothing about the WARP adapter.
    outputs.outputs = {{"primary", 0, 0, 800, 600, true, {}}};
    SetDXGIOutputSource(&outputs);
    ComRef<IDXGIAdapter1> warp;
    ASSERT_EQ(m_Factory->EnumWarpAdapter(IID_IDXGIAdapter1, warp.Out()), S_OK);
    DXGI_ADAPTER_DESC1 desc = {};
    ASSERT_EQ(warp->GetDesc1(&desc), S_OK);
    // These ids differ from the 0x10005 vendor that lavapipe reports as a listed adapter, yet the
    // description still names llvmpipe: the same driver under another identity.
    EXPECT_EQ(desc.VendorId, 0x1414u);
    EXPECT_EQ(desc.DeviceId, 0x8Cu);
    EXPECT_NE(Narrow(desc.Description).find("llvmpipe"), std::string::npos);
    ComRef<IDXGIOutput> output;
    EXPECT_EQ(warp->EnumOutputs(0, &output.p), DXGI_ERROR_NOT_FOUND);

    // A device is made on it as on any adapter.
    ComRef<ID3D12Device> device;
    ASSERT_EQ(D3D12LayerCreateDevice(warp.p, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, device.Out()), S_OK);
}

TEST_F(DXGIFactoryTest, ADeviceIsMadeOnTheChosenAdapter)
{
    int index = FindLavapipeTestAdapterIndex();
    ASSERT_GE(index, 0);
    ComRef<IDXGIAdapter1> adapter;
    ASSERT_EQ(m_Factory->EnumAdapters1(UINT(index), &adapter.p), S_OK);
    DXGI_ADAPTER_DESC1 desc = {};
    ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
    ComRef<ID3D12Device> device;
    ASSERT_EQ(D3D12LayerCreateDevice(adapter.p, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, device.Out()), S_OK);
    LUID luid = {};
    device->GetAdapterLuid(&luid);
    // The LUID ties the device to the adapter it was made on; both halves have to match.
    EXPECT_EQ(luid.LowPart, desc.AdapterLuid.LowPart);
    EXPECT_EQ(luid.HighPart, desc.AdapterLuid.HighPart);
    // Something that is no adapter of ours is refused.
    ComRef<ID3D12Device> refused;
    // The factory is a valid COM object but not an adapter, so this checks that the argument's
    // type is tested and the out pointer stays null.
    EXPECT_EQ(D3D12LayerCreateDevice(m_Factory.p, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, refused.Out()), E_INVALIDARG);
    EXPECT_EQ(refused.p, nullptr);
}

TEST_F(DXGIFactoryTest, ScriptedMonitorsAreTheFirstAdaptersOutputsPrimaryFirst)
{
    ScriptedOutputs outputs;
    // The primary is listed second so that returning it as output 0 proves a reordering. Its modes
    // are unsorted and hold 1280x720 at 60 twice.
    outputs.outputs = {
        {"DP-2", 1920, 0, 1280, 1024, false, {}},
        {"HDMI-1", 0, 0, 1920, 1080, true, {{1920, 1080, 60}, {1280, 720, 60}, {1920, 1080, 50}, {800, 600, 0}, {1280, 720, 60}}}};
    SetDXGIOutputSource(&outputs);
    ComRef<IDXGIAdapter> adapter;
    ASSERT_EQ(m_Factory->EnumAdapters(0, &adapter.p), S_OK);

    ComRef<IDXGIOutput> primary, second, third;
    ASSERT_EQ(adapter->EnumOutputs(0, &primary.p), S_OK);
    ASSERT_EQ(adapter->EnumOutputs(1, &second.p), S_OK);
    EXPECT_EQ(adapter->EnumOutputs(2, &third.p), DXGI_ERROR_NOT_FOUND);
    DXGI_OUTPUT_DESC desc = {};
    ASSERT_EQ(primary->GetDesc(&desc), S_OK);
    EXPECT_EQ(Narrow(desc.DeviceName), "HDMI-1");
    EXPECT_EQ(desc.DesktopCoordinates.right, 1920);
    EXPECT_EQ(desc.DesktopCoordinates.bottom, 1080);
    EXPECT_TRUE(desc.AttachedToDesktop);
    ASSERT_EQ(second->GetDesc(&desc), S_OK);
    EXPECT_EQ(Narrow(desc.DeviceName), "DP-2");
    EXPECT_EQ(desc.DesktopCoordinates.left, 1920);
    // The right edge is position plus width: 1920 + 1280 = 3200.
    EXPECT_EQ(desc.DesktopCoordinates.right, 3200);

    // Modes: sorted, repeats dropped; the count first, then a short buffer.
    UINT count = 0;
    ASSERT_EQ(primary->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, nullptr), S_OK);
    // Five scripted modes less one repeat. The order is by width, then height, then refresh rate,
    // so 1920x1080 at 50 comes before 60, and the mode with rate 0 is kept.
    ASSERT_EQ(count, 4u);
    std::vector<DXGI_MODE_DESC> modes(count);
    ASSERT_EQ(primary->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, modes.data()), S_OK);
    const UINT expected[4][3] = {{800, 600, 0}, {1280, 720, 60}, {1920, 1080, 50}, {1920, 1080, 60}};
    for (UINT i = 0; i < 4; ++i)
    {
        EXPECT_EQ(modes[i].Width, expected[i][0]) << i;
        EXPECT_EQ(modes[i].Height, expected[i][1]) << i;
        EXPECT_EQ(modes[i].RefreshRate.Numerator, expected[i][2]) << i;
        EXPECT_EQ(modes[i].Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    }
    // With room for two of the four modes the call reports DXGI_ERROR_MORE_DATA and count stays at
    // the two that fit.
    UINT shortCount = 2;
    EXPECT_EQ(primary->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &shortCount, modes.data()), DXGI_ERROR_MORE_DATA);
    EXPECT_EQ(shortCount, 2u);
    // A format without display modes is no error: the call succeeds with a count of 0.
    ASSERT_EQ(primary->GetDisplayModeList(DXGI_FORMAT_R16G16B16A16_FLOAT, 0, &count, nullptr), S_OK);
    EXPECT_EQ(count, 0u);
    // A monitor without modes offers its own size.
    ASSERT_EQ(second->GetDisplayModeList(DXGI_FORMAT_B8G8R8A8_UNORM, 0, &count, nullptr), S_OK);
    EXPECT_EQ(count, 1u);

    // No mode has this size. 1280x720 is 20 off in each direction, while 800x600 is off by 500 and
    // 100 and 1920x1080 by 620 and 380.
    DXGI_MODE_DESC wanted = {
        1300, 700, {60, 1}, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED, DXGI_MODE_SCALING_UNSPECIFIED};
    DXGI_MODE_DESC closest = {};
    ASSERT_EQ(primary->FindClosestMatchingMode(&wanted, &closest, nullptr), S_OK);
    EXPECT_EQ(closest.Width, 1280u);
    EXPECT_EQ(closest.Height, 720u);

    // Only the first adapter has outputs.
    ComRef<IDXGIAdapter> other;
    // Runs only where a second adapter exists; with lavapipe alone this part is skipped.
    if (m_Factory->EnumAdapters(1, &other.p) == S_OK)
    {
        ComRef<IDXGIOutput> none;
        EXPECT_EQ(other->EnumOutputs(0, &none.p), DXGI_ERROR_NOT_FOUND);
    }
}

TEST_F(DXGIFactoryTest, HeadlessThereAreNoOutputs)
{
    // The default source: the Win32 layer has no display in tests.
    ComRef<IDXGIAdapter> adapter;
    // Needs at least one adapter, so that the missing output is not merely a missing adapter.
    ASSERT_EQ(m_Factory->EnumAdapters(0, &adapter.p), S_OK);
    ComRef<IDXGIOutput> output;
    EXPECT_EQ(adapter->EnumOutputs(0, &output.p), DXGI_ERROR_NOT_FOUND);
}

// Runs in two processes. The parent skips the first block and starts this same test in a child,
// where the block runs with its own environment. It does without the fixture, whose SetUp would
// make a factory before the variables are set.
TEST(DXGINoDriver, NoAdapterIsListed)
{
    if (IsInNewTestProcess())
    {
        // Before this process's first Vulkan call: the loader finds no driver.
        setenv("VK_ICD_FILENAMES", "/nonexistent/no-driver.json", 1);
        // The same setting under its other name, since Vulkan loaders differ in which of the two
        // they read.
        setenv("VK_DRIVER_FILES", "/nonexistent/no-driver.json", 1);
        unsetenv("VK_ADD_DRIVER_FILES");
        ComRef<IDXGIFactory4> factory;
        // A factory must still be made without a driver; only the adapter lists come up empty,
        // WARP included, as it relies on the Vulkan device too.
        EXPECT_EQ(DXGILayerCreateFactory(0, IID_IDXGIFactory4, factory.Out()), S_OK);
        ComRef<IDXGIAdapter> adapter;
        EXPECT_EQ(factory->EnumAdapters(0, &adapter.p), DXGI_ERROR_NOT_FOUND);
        EXPECT_EQ(factory->EnumWarpAdapter(IID_IDXGIAdapter, adapter.Out()), DXGI_ERROR_NOT_FOUND);
        EXPECT_EQ(adapter.p, nullptr);
        FinishNewTestProcess();
    }
    // The name must match this suite and test exactly, so renaming either means changing this
    // string. The child's output is shown on failure.
    ChildProcessResult result = RunTestInNewProcess("DXGINoDriver.NoAdapterIsListed");
    EXPECT_EQ(result.exitStatus, kNewTestProcessPassed) << result.output;
}

TEST_F(DXGIFactoryTest, TheWindowAssociationIsKept)
{
    // A made-up handle is enough, because the association is only stored and read back here.
    HWND window = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(m_Factory->MakeWindowAssociation(window, DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER), S_OK);
    HWND associated = nullptr;
    EXPECT_EQ(m_Factory->GetWindowAssociation(&associated), S_OK);
    EXPECT_EQ(associated, window);
    // A flag outside the accepted set is refused even though the window is the same one accepted
    // above.
    EXPECT_EQ(m_Factory->MakeWindowAssociation(window, 0x10), DXGI_ERROR_INVALID_CALL);
}
} // namespace
