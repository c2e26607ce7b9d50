#pragma once
// The Direct3D 12 device made on the lavapipe adapter, found by its vendor
// id among the factory's adapters (a desktop may list a hardware adapter
// first) and chosen with "-gpu". Tests on it fail, never skip, when
// lavapipe cannot start.
#include <gtest/gtest.h>

#include <string>

#include "External/D3D12/ComRef.h"
#include "External/D3D12/D3D12.h"
#include "External/DXGI/DXGI.h"
#include "External/Win32/Modules.h"
#include "External/Win32/WindowInput.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12TestArguments.h"
#include "TestSupport/ConsoleCapture.h"

// The lavapipe adapter's index, -1 when it is not listed.
inline int FindLavapipeAdapterIndex()
{
    InstallDXGIModules();
    HMODULE module = LoadLibraryA("dxgi.dll");
    if (module == nullptr)
        return -1;
    int index = -1;
    auto create2 = reinterpret_cast<HRESULT (*)(UINT, REFIID, void**)>(GetProcAddress(module, "CreateDXGIFactory2"));
    ComRef<IDXGIFactory4> factory;
    if (create2 != nullptr && create2(0, IID_IDXGIFactory4, factory.Out()) == S_OK)
    {
        for (UINT i = 0; index < 0; ++i)
        {
            ComRef<IDXGIAdapter1> adapter;
            if (factory->EnumAdapters1(i, &adapter.p) != S_OK)
                break;
            DXGI_ADAPTER_DESC1 desc = {};
            if (adapter->GetDesc1(&desc) == S_OK && desc.VendorId == 0x10005)
                index = static_cast<int>(i);
        }
    }
    factory.Reset();
    FreeLibrary(module);
    return index;
}

class D3D12DeviceOnLavapipeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallD3D12Modules();
        InstallDXGIModules();
        const int index = FindLavapipeAdapterIndex();
        ASSERT_GE(index, 0) << "lavapipe must be installed (mesa-vulkan-drivers)";
        SetD3D12TestArguments({"-gpu", std::to_string(index)});
        ConsoleCapture console;
        m_Device = static_cast<GfxDeviceD3D12*>(CreateD3D12GfxDevice());
        const std::string log = console.Finish();
        ASSERT_NE(m_Device, nullptr) << "lavapipe must be installed (mesa-vulkan-drivers)\n" << log;
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
            VELKA_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
        SetD3D12TestArguments({});
    }
    GfxDeviceD3D12* m_Device = nullptr;
};
