#pragma once
// A bare lavapipe device with the sampler cache set up on it, for tests of
// the sampler cache and of what binds samplers. Fails, never skips, when
// lavapipe cannot start.
#include <gtest/gtest.h>

#include "External/D3D12/D3D12.h"
#include "External/D3D12/TestSupport/D3D12TestLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Samplers.h"

class D3D12SamplersOnLavapipeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateLavapipeTestDevice(D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void**>(&m_Device));
        ASSERT_NE(m_Device, nullptr) << "lavapipe must be installed (mesa-vulkan-drivers)";
        InitSamplers(m_Device);
    }
    void TearDown() override
    {
        ShutdownSamplers();
        if (m_Device != nullptr)
            m_Device->Release();
    }
    ID3D12Device* m_Device = nullptr;
};
