#pragma once
// lavapipe's adapter, so that the layer's tests never land on a hardware
// device, a device of the layer on it at feature level 11.0, and staging
// copies that read textures back. Failures are gtest assertions: wrap the
// calls in ASSERT_NO_FATAL_FAILURE.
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

inline HRESULT CreateTextureOf(ID3D11Device* device, const D3D11_TEXTURE1D_DESC& desc, ID3D11Texture1D** texture)
{
    return device->CreateTexture1D(&desc, nullptr, texture);
}
inline HRESULT CreateTextureOf(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc, ID3D11Texture2D** texture)
{
    return device->CreateTexture2D(&desc, nullptr, texture);
}
inline HRESULT CreateTextureOf(ID3D11Device* device, const D3D11_TEXTURE3D_DESC& desc, ID3D11Texture3D** texture)
{
    return device->CreateTexture3D(&desc, nullptr, texture);
}

// A staging texture the CPU reads, made from the source's description and
// holding a copy of all of the source.
template<class Texture, class Desc>
void CopyToReadableStaging(ID3D11Device* device, ID3D11DeviceContext* context, Texture* source, Desc desc, ComRef<Texture>& staging)
{
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ASSERT_EQ(CreateTextureOf(device, desc, &staging.p), S_OK);
    context->CopyResource(staging.p, source);
}
