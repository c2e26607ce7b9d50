#pragma once
// lavapipe's adapter, so that the layer's tests never land on a hardware
// device, and a device of the layer on it at feature level 11.0. Failures
// are gtest assertions: wrap the calls in ASSERT_NO_FATAL_FAILURE.
#include <gtest/gtest.h>

#include "External/D3D11/D3D11.h"
#include "External/D3D12/ComRef.h"
#include "External/DXGI/DXGI.h"
#include "External/DXGI/TestSupport/DXGITestLavapipe.h"

// The factory the adapter was found with is handed back when asked for.
inline void AcquireLavapipeAdapter(ComRef<IDXGIAdapter>& adapter, ComRef<IDXGIFactory1>* factoryOut = nullptr)
{
    const int index = FindLavapipeTestAdapterIndex();
    ASSERT_GE(index, 0) << "lavapipe must be installed (mesa-vulkan-drivers)";
    ComRef<IDXGIFactory1> factory;
    ASSERT_EQ(DXGILayerCreateFactory(0, IID_IDXGIFactory1, factory.Out()), S_OK);
    ASSERT_EQ(factory->EnumAdapters(UINT(index), &adapter.p), S_OK);
    if (factoryOut != nullptr)
    {
        factoryOut->Reset();
        factoryOut->p = factory.p;
        factory.p = nullptr;
    }
}

inline void CreateLavapipeTestDevice(ComRef<ID3D11Device>& device, ComRef<ID3D11DeviceContext>& context,
                                     ComRef<IDXGIFactory1>* factory = nullptr)
{
    ComRef<IDXGIAdapter> adapter;
    AcquireLavapipeAdapter(adapter, factory);
    ASSERT_NE(adapter.p, nullptr);
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    ASSERT_EQ(D3D11LayerCreateDevice(adapter.p, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &device.p, nullptr,
                                     &context.p),
              S_OK);
}
