// What native plug-ins reach of the running Direct3D 12 device through the
// interface registry: the device, the direct queue, the frame fence and the
// device-wide resource states. With no device running each answers null,
// 0 or false.
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/Serialize/Interfaces/PluginInterface.h"

namespace
{
ID3D12Device* VELKA_INTERFACE_API QueryDevice() { return GfxDeviceD3D12::GetRunning() != nullptr ? GetD3D12Device() : nullptr; }

ID3D12CommandQueue* VELKA_INTERFACE_API QueryCommandQueue()
{
    return GfxDeviceD3D12::GetRunning() != nullptr ? GetD3D12CommandQueue() : nullptr;
}

ID3D12Fence* VELKA_INTERFACE_API QueryFrameFence()
{
    GfxDeviceD3D12* device = GfxDeviceD3D12::GetRunning();
    return device != nullptr ? device->GetFrameFence().GetFence() : nullptr;
}

// The value the frame fence reaches when the frame being recorded ends.
uint64_t VELKA_INTERFACE_API QueryNextFrameFenceValue()
{
    GfxDeviceD3D12* device = GfxDeviceD3D12::GetRunning();
    return device != nullptr ? device->GetFrameFence().GetLastSignalled() + 1 : 0;
}

bool VELKA_INTERFACE_API QueryResourceState(ID3D12Resource* resource, VelkaD3D12ResourceState* outState)
{
    GfxDeviceD3D12* device = GfxDeviceD3D12::GetRunning();
    D3D12_RESOURCE_STATES state;
    if (device == nullptr || outState == nullptr || !device->FindResourceState(resource, state))
        return false;
    *outState = static_cast<VelkaD3D12ResourceState>(state);
    return true;
}

void VELKA_INTERFACE_API StoreResourceState(ID3D12Resource* resource, VelkaD3D12ResourceState state)
{
    if (GfxDeviceD3D12* device = GfxDeviceD3D12::GetRunning())
        device->SetResourceState(resource, static_cast<D3D12_RESOURCE_STATES>(state));
}

const IVelkaGraphicsD3D12 kPluginInterface = {&QueryDevice,        &QueryCommandQueue, &QueryFrameFence, &QueryNextFrameFenceValue,
                                              &QueryResourceState, &StoreResourceState};
} // namespace

const IVelkaGraphicsD3D12* GetD3D12PluginInterface() { return &kPluginInterface; }
