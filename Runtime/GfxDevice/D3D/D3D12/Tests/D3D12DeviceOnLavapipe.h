#pragma once
// The Direct3D 12 device made on the lavapipe adapter (a desktop may list a
// hardware adapter first), chosen with "-gpu" by SetD3DTestArguments.
// Tests on it fail, never skip, when lavapipe cannot start.
#include <gtest/gtest.h>

#include <string>

#include "External/D3D12/ComRef.h"
#include "External/D3D12/D3D12.h"
#include "External/DXGI/DXGI.h"
#include "External/Win32/Modules.h"
#include "External/Win32/WindowInput.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestArguments.h"
#include "TestSupport/ConsoleCapture.h"

class D3D12DeviceOnLavapipeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallD3D12Modules();
        InstallDXGIModules();
        // Pinned to lavapipe's adapter; fails when lavapipe is missing.
        SetD3DTestArguments({});
        ConsoleCapture console;
        m_Device = static_cast<GfxDeviceD3D12*>(CreateD3D12GfxDevice());
        m_Console = console.Finish();
        ASSERT_NE(m_Device, nullptr) << "lavapipe must be installed (mesa-vulkan-drivers)\n" << m_Console;
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
            VELKA_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
        SetD3DTestArguments({});
    }
    GfxDeviceD3D12* m_Device = nullptr;
    std::string m_Console; // what the device printed while it was made
};
