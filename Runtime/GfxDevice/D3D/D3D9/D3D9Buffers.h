#pragma once
// The Direct3D 9 device's vertex and index buffers, one native buffer each
// whose usage and pool follow the caller's mode, and its vertex
// declarations made from the engine's channel layouts.
// Threading: the thread that owns the device.
#include <vector>

#include "External/D3D9/D3D9Api.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class D3D9IndexBuffer : public IndexBuffer
{
public:
    ~D3D9IndexBuffer() override { MarkLost(); }
    // Lost: it had storage and the storage is gone.
    bool IsLost() const override { return m_Size != 0 && native == nullptr; }
    void MarkLost() override;
    IDirect3DIndexBuffer9* native = nullptr;
};

class D3D9VertexBuffer : public VertexBuffer
{
public:
    ~D3D9VertexBuffer() override { MarkLost(); }
    bool IsLost() const override { return m_Size != 0 && native == nullptr; }
    void MarkLost() override;
    IDirect3DVertexBuffer9* native = nullptr;
};

// Lock flags of a write at this offset: discard for dynamic buffers and for
// streaming ones restarting at 0, no-overwrite for streaming ones further on.
DWORD D3D9BufferLockFlags(int mode, int offset);

// On the device's native device: each failure prints its "D3D9: " line.
// A lock that succeeds counts as one upload in the stats when given (index
// buffers their stored size, vertex buffers the size asked for).
void UpdateD3D9IndexBuffer(IDirect3DDevice9* device, D3D9IndexBuffer& buffer, int mode, int usage, int size, const void* data,
                           GfxDeviceStats* stats = nullptr);
void* BeginD3D9IndexBufferWrite(D3D9IndexBuffer& buffer, int offset, int size, GfxDeviceStats* stats = nullptr);
void EndD3D9IndexBufferWrite(D3D9IndexBuffer& buffer);
void UpdateD3D9VertexBuffer(IDirect3DDevice9* device, D3D9VertexBuffer& buffer, int mode, int usage, int size, const void* data,
                            GfxDeviceStats* stats = nullptr);
void* BeginD3D9VertexBufferWrite(D3D9VertexBuffer& buffer, int offset, int size, GfxDeviceStats* stats = nullptr);
void EndD3D9VertexBufferWrite(D3D9VertexBuffer& buffer);

// The elements of a layout: streams 0 to 3, channels in order, the end
// element last.
std::vector<D3DVERTEXELEMENT9> D3D9VertexElements(const VertexChannelsLayout& layout);

struct D3D9VertexDeclaration
{
    IDirect3DVertexDeclaration9* native = nullptr;
};

class D3D9VertexDeclarationCache : public VertexDeclarationCache
{
public:
    ~D3D9VertexDeclarationCache() override { Clear(); }
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
    IDirect3DDevice9* device = nullptr;
};
