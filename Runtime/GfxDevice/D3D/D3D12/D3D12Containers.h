#pragma once
// The Direct3D 12 device's process-wide containers: the texture-record pool
// (with the ids of its records) and the compute-buffer map. Start-up makes
// them and shutdown frees them, whichever renderer runs; a process that
// skips start-up (a test) gets them made on first use. They live on the
// heap, so that a device destroyed by another static's destructor at exit
// still finds them.
//
// Threading: the thread that owns the real device.
#include <map>
#include <set>

#include "Runtime/GfxDevice/D3D/D3D12/D3D12Textures.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12Compute.h"
#include "Runtime/GfxDevice/D3D/D3DRecordPool.h"

using D3D12ComputeBufferMap = std::map<ComputeBufferID, ComputeBufferD3D12>;

D3DRecordPool<D3D12TextureRecord>& GetD3D12TextureRecordPool();
D3D12ComputeBufferMap& GetD3D12ComputeBufferMap();
// The ids whose records this device made, so that its shutdown finds them
// among the texture map's other entries.
std::set<TextureID>& GetD3D12TextureRecordIds();
// Whether the pool exists yet (without making it).
const D3DRecordPool<D3D12TextureRecord>* FindD3D12TextureRecordPool();
