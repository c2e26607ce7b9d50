#pragma once
// Vertex declarations of the Direct3D 12 device: the engine's channel
// layout as input-element arrays that pipeline-state objects take (there
// are no input-layout objects), and the same arrays extended with the bone
// inputs of GPU skinning, made once per bone count.
//
// Threading: the thread that owns the device. Ownership: the device's
// vertex-declaration cache owns the declarations (kMemGfxDevice); their
// extended arrays (kMemVertexData) go with them. Errors: a channel format
// without a translation logs "d3d12: no matching vertex declaration type!"
// and takes DXGI_FORMAT_UNKNOWN.
#include <cstdint>
#include <map>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class VertexDeclarationD3D12
{
public:
    static constexpr uint32_t kChannelElements = 8;

    explicit VertexDeclarationD3D12(const VertexChannelsLayout& layout);
    ~VertexDeclarationD3D12();
    VertexDeclarationD3D12(const VertexDeclarationD3D12&) = delete;
    VertexDeclarationD3D12& operator=(const VertexDeclarationD3D12&) = delete;

    // One element per shader channel, in channel order.
    const D3D12_INPUT_ELEMENT_DESC* GetElements() const { return m_Elements; }
    uint32_t GetElementCount() const { return kChannelElements; }
    // The eight elements followed by the skinning inputs of 4, 2 or 1 bones
    // (slot 1); other bone counts add none.
    void GetSkinnedElements(int bonesPerVertex, const D3D12_INPUT_ELEMENT_DESC*& elements, uint32_t& count);
    size_t GetSkinnedArrayCount() const { return m_Skinned.size(); }

private:
    struct Extended
    {
        D3D12_INPUT_ELEMENT_DESC* elements;
        uint32_t count;
    };
    D3D12_INPUT_ELEMENT_DESC m_Elements[kChannelElements];
    std::map<int, Extended> m_Skinned;
};

VertexDeclarationD3D12* CreateVertexDeclarationD3D12(const VertexChannelsLayout& layout);

// The format of a channel (format code, dimension), DXGI_FORMAT_UNKNOWN
// when none translates it.
DXGI_FORMAT GetD3D12VertexChannelFormat(uint8_t format, uint8_t dimension);

// The engine's declarations are these objects.
inline VertexDeclarationD3D12* AsD3D12(VertexDeclaration* declaration) { return reinterpret_cast<VertexDeclarationD3D12*>(declaration); }
inline const VertexDeclarationD3D12* AsD3D12(const VertexDeclaration* declaration)
{
    return reinterpret_cast<const VertexDeclarationD3D12*>(declaration);
}

class VertexDeclarationCacheD3D12 : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheD3D12() override { Clear(); }
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// The input elements of a declaration for a pipeline: variant 0 the plain
// ones, else the skinned ones of that many bones. A null declaration has
// none.
void ResolveD3D12InputLayout(const VertexDeclaration* declaration, int variant, const D3D12_INPUT_ELEMENT_DESC*& elements, UINT& count);
