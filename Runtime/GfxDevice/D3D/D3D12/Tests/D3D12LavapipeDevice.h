#pragma once
// A Direct3D 12 device on the lavapipe adapter, found by its vendor id
// among the DXGI adapters (a desktop may list a hardware driver first).
// Null when lavapipe is not there; tests then fail rather than skip.
#include "External/D3D12/D3D12.h"
#include "External/DXGI/DXGI.h"

inline ID3D12Device* CreateLavapipeD3D12Device()
{
    IDXGIFactory1* factory = nullptr;
    if (DXGILayerCreateFactory(0, IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)) != S_OK)
        return nullptr;
    ID3D12Device* device = nullptr;
    for (UINT i = 0; device == nullptr; ++i)
    {
        IDXGIAdapter1* adapter = nullptr;
        if (factory->EnumAdapters1(i, &adapter) != S_OK)
            break;
        DXGI_ADAPTER_DESC1 desc = {};
        if (adapter->GetDesc1(&desc) == S_OK && desc.VendorId == 0x10005)
            D3D12LayerCreateDevice(adapter, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void**>(&device));
        adapter->Release();
    }
    factory->Release();
    return device;
}
