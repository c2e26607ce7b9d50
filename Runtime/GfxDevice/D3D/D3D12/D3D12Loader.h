#pragma once
// Brings up the platform side of the Direct3D 12 device: loads "d3d12.dll"
// and "dxgi.dll", optionally enables the debug layer ("force-d3d12-debug"),
// creates the DXGI factory, picks the adapter ("gpu", or the WARP adapter
// with "force-driver-type-warp") and the output ("adapter"), creates the
// device and its direct queue and reads the capabilities the device uses.
// The objects are process-wide; each accessor answers the stored value.
//
// Threading: the thread that creates and destroys the device. Errors: a
// failed step prints its "d3d12: " line to the console, unloads everything
// and answers false, so that device selection can fall back.
#include <cstdint>

#include "External/D3D12/D3D12Api.h"
#include "External/DXGI/DXGIApi.h"

bool LoadD3D12();
// Releases the queue, device, output, adapter and factory (each only when
// set), then frees "dxgi.dll" and last "d3d12.dll".
void UnloadD3D12();

ID3D12Device* GetD3D12Device();
ID3D12CommandQueue* GetD3D12CommandQueue();
D3D_FEATURE_LEVEL GetD3D12FeatureLevel();
D3D12_RESOURCE_BINDING_TIER GetD3D12ResourceBindingTier();
IDXGIFactory4* GetD3D12DXGIFactory();
IDXGIAdapter* GetD3D12Adapter();
IDXGIOutput* GetD3D12Output();
UINT GetD3D12DescriptorIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE type);
bool IsD3D12DebugLayerEnabled();
using D3D12SerializeRootSignatureFunc = HRESULT (*)(const D3D12_ROOT_SIGNATURE_DESC*, D3D_ROOT_SIGNATURE_VERSION, ID3DBlob**, ID3DBlob**);
D3D12SerializeRootSignatureFunc GetD3D12SerializeRootSignature();

// The adapter at the index (one reference), or null when there are fewer.
IDXGIAdapter* FindD3D12Adapter(IDXGIFactory* factory, UINT index);
// Null for index 0 (no output chosen) and when the adapter has fewer outputs.
IDXGIOutput* FindDXGIOutputByIndex(UINT index, IDXGIAdapter* adapter);
// Keeps three messages the engine triggers on purpose out of the debug
// layer's store, when the device offers its message queue.
void FilterD3D12DebugMessages(ID3D12Device* device);

// Tests: the next LoadD3D12's device answers `result` when asked for
// `feature` (the options or the feature levels), as a device that cannot
// answer would; the script ends with that load, whatever it did.
void D3D12LoaderTestFailFeatureCheck(D3D12_FEATURE feature, HRESULT result);
