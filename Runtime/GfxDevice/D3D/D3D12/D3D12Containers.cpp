/*
 * Keeps three heap-allocated containers behind static pointers. The registered callbacks create
 * and destroy them, and each reference getter falls back to the same creation function when its
 * pointer is null. Nothing here takes a lock.
 */
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Containers.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"

namespace
{
D3DRecordPool<D3D12TextureRecord>* s_TextureRecords = nullptr;
D3D12ComputeBufferMap* s_ComputeBuffers = nullptr;
std::set<TextureID>* s_TextureRecordIds = nullptr;

// Each pointer is tested on its own, so a second run keeps what exists. Start-up may therefore
// follow a getter that already made the containers, and references handed out before stay valid.
void CreateContainers(void*)
{
    if (s_TextureRecords == nullptr)
        s_TextureRecords = VELKA_NEW(D3DRecordPool<D3D12TextureRecord>, kMemGfxDevice)();
    if (s_ComputeBuffers == nullptr)
        s_ComputeBuffers = VELKA_NEW(D3D12ComputeBufferMap, kMemGfxDevice)();
    if (s_TextureRecordIds == nullptr)
        s_TextureRecordIds = VELKA_NEW(std::set<TextureID>, kMemGfxDevice)();
}

// The device deleted its records and buffers when it shut down.
void DestroyContainers(void*)
{
    if (s_TextureRecords != nullptr)
        VELKA_DELETE(s_TextureRecords, kMemGfxDevice);
    // Nulling the pointer makes FindD3D12TextureRecordPool answer null after shutdown and lets a
    // late getter build a new pool instead of using freed memory.
    s_TextureRecords = nullptr;
    if (s_ComputeBuffers != nullptr)
        VELKA_DELETE(s_ComputeBuffers, kMemGfxDevice);
    s_ComputeBuffers = nullptr;
    if (s_TextureRecordIds != nullptr)
        VELKA_DELETE(s_TextureRecordIds, kMemGfxDevice);
    s_TextureRecordIds = nullptr;
}

InitAndCleanupRegistration s_Registration(ProcessStatic::D3D12Containers, CreateContainers, DestroyContainers);
} // namespace

D3DRecordPool<D3D12TextureRecord>& GetD3D12TextureRecordPool()
{
    if (s_TextureRecords == nullptr)
        CreateContainers(nullptr);
    return *s_TextureRecords;
}

D3D12ComputeBufferMap& GetD3D12ComputeBufferMap()
{
    if (s_ComputeBuffers == nullptr)
        CreateContainers(nullptr);
    return *s_ComputeBuffers;
}

std::set<TextureID>& GetD3D12TextureRecordIds()
{
    if (s_TextureRecordIds == nullptr)
        CreateContainers(nullptr);
    return *s_TextureRecordIds;
}

const D3DRecordPool<D3D12TextureRecord>* FindD3D12TextureRecordPool() { return s_TextureRecords; }
