#pragma once
// Vertex and index buffers of the Direct3D 11 device, vertex declarations
// and the input layouts that join a declaration with a vertex program's
// input signature.
//
// Modes: 0 and 3 default usage (written with UpdateSubresource), 1 dynamic
// (mapped with discard), 2 dynamic streaming (discard at offset 0, else no
// overwrite); 3 can also be a stream-output target. Updating a dynamic
// buffer of the same mode and size refills it in place; anything else makes
// a new buffer.
//
// Threading: the thread that owns the device. Ownership: buffers and
// declarations are kMemGfxDevice objects made and deleted by the device;
// a declaration owns its layouts. Errors: creation and map failures print
// their "d3d11: " line and leave the record without a buffer.
#include <cstdint>
#include <map>
#include <utility>

#include "External/D3D11/D3D11.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class GfxDeviceStats;
struct D3D11InputSignature;

// The mode of a record without a buffer.
constexpr int32_t kD3D11BufferModeNone = 5;

struct D3D11BufferRecord
{
    ID3D11Buffer* buffer = nullptr;
    // How the last write was mapped; for the draw paths' checks and tests.
    D3D11_MAP lastMap = D3D11_MAP(0);
};

class VertexBufferD3D11 : public VertexBuffer
{
public:
    ~VertexBufferD3D11() override;
    D3D11BufferRecord d3d;
};

class IndexBufferD3D11 : public IndexBuffer
{
public:
    ~IndexBufferD3D11() override;
    D3D11BufferRecord d3d;
};

void UpdateD3D11IndexBuffer(IndexBufferD3D11& buffer, int mode, int usage, int size, const void* data, GfxDeviceStats* stats);
void UpdateD3D11VertexBuffer(VertexBufferD3D11& buffer, int mode, int usage, int size, const void* data, GfxDeviceStats* stats);
// A CPU pointer at offset, or null after the message.
void* BeginD3D11IndexBufferWrite(IndexBufferD3D11* buffer, int offset, int size, GfxDeviceStats* stats);
void* BeginD3D11VertexBufferWrite(VertexBufferD3D11* buffer, int offset, int size, GfxDeviceStats* stats);
void EndD3D11BufferWrite(D3D11BufferRecord& buffer);

class D3D11VertexDeclaration
{
public:
    static constexpr uint32_t kChannelElements = 8;

    explicit D3D11VertexDeclaration(const VertexChannelsLayout& layout);
    ~D3D11VertexDeclaration();
    D3D11VertexDeclaration(const D3D11VertexDeclaration&) = delete;
    D3D11VertexDeclaration& operator=(const D3D11VertexDeclaration&) = delete;

    const D3D11_INPUT_ELEMENT_DESC* GetElements() const { return m_Elements; }
    size_t GetLayoutCount() const { return m_Layouts.size(); }

private:
    friend ID3D11InputLayout* GetD3D11InputLayout(D3D11VertexDeclaration*, const D3D11InputSignature*, bool, int);

    D3D11_INPUT_ELEMENT_DESC m_Elements[kChannelElements];
    std::map<std::pair<const D3D11InputSignature*, int>, ID3D11InputLayout*> m_Layouts;
};

// The layout of the declaration for the signature (with the skinning
// inputs of the bone count when skinning); null for a null signature or a
// refused creation, which is remembered.
ID3D11InputLayout* GetD3D11InputLayout(D3D11VertexDeclaration* declaration, const D3D11InputSignature* signature, bool skinning, int bones);

inline D3D11VertexDeclaration* AsD3D11(VertexDeclaration* declaration) { return reinterpret_cast<D3D11VertexDeclaration*>(declaration); }

class VertexDeclarationCacheD3D11 : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheD3D11() override { Clear(); }
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};
