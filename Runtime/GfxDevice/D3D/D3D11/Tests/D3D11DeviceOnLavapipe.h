#pragma once
// The Direct3D 11 device made on the lavapipe adapter ("-gpu" pinned by
// SetD3DTestArguments, with the case's options). Tests on it fail, never
// skip, when lavapipe cannot start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestArguments.h"
#include "TestSupport/ConsoleCapture.h"

class D3D11DeviceOnLavapipeTest : public ::testing::Test
{
protected:
    void MakeDevice(std::vector<std::string> options)
    {
        InstallD3D11DeviceModules();
        SetD3DTestArguments(std::move(options));
        ConsoleCapture console;
        m_Device = CreateGfxDeviceD3D11Object();
        m_Console = console.Finish();
        ASSERT_NE(m_Device, nullptr) << "lavapipe must be installed (mesa-vulkan-drivers)\n" << m_Console;
    }
    void SetUp() override { MakeDevice({}); }
    void TearDown() override
    {
        if (m_Device != nullptr)
            VELKA_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
        SetD3DTestArguments({});
    }
    GfxDeviceD3D11* m_Device = nullptr;
    std::string m_Console;
};
