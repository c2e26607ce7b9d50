/*
 * Translates the engine's per-channel vertex layout into D3D12 input elements and hands pipelines
 * either the plain array or one extended with bone inputs. The constructor fills eight fixed
 * elements from the template table and the layout. GetSkinnedElements copies them and appends the
 * bone inputs the first time a bone count is asked for, then serves that array from the map.
 * ResolveD3D12InputLayout chooses between the two by variant. The cache passes these objects
 * around as opaque VertexDeclaration pointers through reinterpret_cast, so a pointer given to
 * AsD3D12 must really be a VertexDeclarationD3D12.
 */
#include "Runtime/GfxDevice/D3D/D3D12/D3D12VertexDeclarations.h"

#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Semantic and index are final for a channel; the format is only a starting value, since the
// constructor overwrites it for used and unused channels alike.
struct ChannelTemplate
{
    const char* semantic;
    UINT semanticIndex;
    DXGI_FORMAT format;
};
// By shader channel: vertex, normal, colour, four texture coordinates, tangent.
const ChannelTemplate kChannelTemplates[VertexDeclarationD3D12::kChannelElements] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT}, {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT},     {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT},    {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT},      {"TEXCOORD", 2, DXGI_FORMAT_R32G32_FLOAT},
    {"TEXCOORD", 3, DXGI_FORMAT_R32G32_FLOAT},    {"TANGENT", 0, DXGI_FORMAT_R32G32B32A32_FLOAT},
};

D3D12_INPUT_ELEMENT_DESC SkinElement(const char* semantic, DXGI_FORMAT format, UINT offset)
{
    return {semantic, 0, format, 1, offset, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0};
}

// The bone inputs of a bone count, in slot 1.
uint32_t SkinElements(int bonesPerVertex, D3D12_INPUT_ELEMENT_DESC out[2])
{
    switch (bonesPerVertex)
    {
    // Four 4-byte weights fill bytes 0 to 15, so the indices start at 16; with two bones they
    // start at 8.
    case 4:
        out[0] = SkinElement("BLENDWEIGHT", DXGI_FORMAT_R32G32B32A32_FLOAT, 0);
        out[1] = SkinElement("BLENDINDICES", DXGI_FORMAT_R32G32B32A32_SINT, 16);
        return 2;
    case 2:
        out[0] = SkinElement("BLENDWEIGHT", DXGI_FORMAT_R32G32_FLOAT, 0);
        out[1] = SkinElement("BLENDINDICES", DXGI_FORMAT_R32G32_SINT, 8);
        return 2;
    case 1: out[0] = SkinElement("BONEINDEX", DXGI_FORMAT_R32_SINT, 0); return 1;
    // Leaves out unwritten; the caller copies only as many elements as the returned count.
    default: return 0;
    }
}
} // namespace

DXGI_FORMAT GetD3D12VertexChannelFormat(uint8_t format, uint8_t dimension)
{
    switch (format)
    {
    case kChannelFormatFloat:
    {
        static const DXGI_FORMAT kFloats[4] = {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32_FLOAT,
                                               DXGI_FORMAT_R32G32B32A32_FLOAT};
        // The range check guards the table lookup: dimension 3 takes entry 2, R32G32B32_FLOAT,
        // while 0 or 5 gives UNKNOWN.
        return dimension >= 1 && dimension <= 4 ? kFloats[dimension - 1] : DXGI_FORMAT_UNKNOWN;
    }
    case kChannelFormatFloat16:
        return dimension == 2 ? DXGI_FORMAT_R16G16_FLOAT : dimension == 4 ? DXGI_FORMAT_R16G16B16A16_FLOAT : DXGI_FORMAT_UNKNOWN;
    // Colour and byte channels are four packed 8-bit values whatever the dimension says.
    case kChannelFormatColor: return DXGI_FORMAT_R8G8B8A8_UNORM;
    case kChannelFormatByte: return DXGI_FORMAT_R8G8B8A8_SNORM;
    default: return DXGI_FORMAT_UNKNOWN;
    }
}

VertexDeclarationD3D12::VertexDeclarationD3D12(const VertexChannelsLayout& layout)
{
    for (uint32_t i = 0; i < kChannelElements; ++i)
    {
        const ChannelTemplate& t = kChannelTemplates[i];
        const ChannelInfo& channel = layout.channels[i];
        D3D12_INPUT_ELEMENT_DESC& element = m_Elements[i];
        element = {t.semantic, t.semanticIndex, t.format, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0};
        if (channel.dimension == 0)
        {
            // Unused channels still match the program's inputs, from slot 0.
            element.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
            continue;
        }
        element.InputSlot = channel.stream;
        element.AlignedByteOffset = channel.offset;
        element.Format = GetD3D12VertexChannelFormat(channel.format, channel.dimension);
        // The element stays in the array even when its format is unknown, so the count remains
        // eight.
        if (element.Format == DXGI_FORMAT_UNKNOWN)
            ErrorString("d3d12: no matching vertex declaration type!");
    }
}

// Extended holds a raw pointer and has no destructor, so clearing the map alone would leak the
// arrays.
VertexDeclarationD3D12::~VertexDeclarationD3D12()
{
    for (auto& entry : m_Skinned)
        VELKA_FREE(kMemVertexData, entry.second.elements);
}

// The returned pointer stays valid until the declaration is destroyed: each array is its own
// allocation, and later bone counts only add map entries. For 4 bones the count is 8 + 2 = 10; for
// 3 bones the array is a plain copy of the 8, cached under its own key.
void VertexDeclarationD3D12::GetSkinnedElements(int bonesPerVertex, const D3D12_INPUT_ELEMENT_DESC*& elements, uint32_t& count)
{
    auto found = m_Skinned.find(bonesPerVertex);
    if (found == m_Skinned.end())
    {
        D3D12_INPUT_ELEMENT_DESC skin[2];
        const uint32_t skinCount = SkinElements(bonesPerVertex, skin);
        Extended extended;
        extended.count = kChannelElements + skinCount;
        extended.elements =
            static_cast<D3D12_INPUT_ELEMENT_DESC*>(VELKA_MALLOC(kMemVertexData, sizeof(D3D12_INPUT_ELEMENT_DESC) * extended.count));
        std::memcpy(extended.elements, m_Elements, sizeof(m_Elements));
        for (uint32_t i = 0; i < skinCount; ++i)
            extended.elements[kChannelElements + i] = skin[i];
        found = m_Skinned.emplace(bonesPerVertex, extended).first;
    }
    elements = found->second.elements;
    count = found->second.count;
}

VertexDeclarationD3D12* CreateVertexDeclarationD3D12(const VertexChannelsLayout& layout)
{
    return VELKA_NEW(VertexDeclarationD3D12, kMemGfxDevice)(layout);
}

VertexDeclaration* VertexDeclarationCacheD3D12::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    return reinterpret_cast<VertexDeclaration*>(CreateVertexDeclarationD3D12(layout));
}

void VertexDeclarationCacheD3D12::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    VertexDeclarationD3D12* d3d12 = AsD3D12(declaration);
    if (d3d12 != nullptr)
        VELKA_DELETE(d3d12, kMemGfxDevice);
}

void ResolveD3D12InputLayout(const VertexDeclaration* declaration, int variant, const D3D12_INPUT_ELEMENT_DESC*& elements, UINT& count)
{
    // Cleared first, so that a null declaration yields an empty layout and not stale outputs.
    elements = nullptr;
    count = 0;
    if (declaration == nullptr)
        return;
    // The cache hands out mutable declarations; pipeline keys only hold them as const.
    VertexDeclarationD3D12* d3d12 = const_cast<VertexDeclarationD3D12*>(AsD3D12(declaration));
    if (variant == 0)
    {
        elements = d3d12->GetElements();
        count = d3d12->GetElementCount();
        return;
    }
    uint32_t skinnedCount = 0;
    // The variant is the bone count itself. This call may add an array to the declaration's map,
    // so it needs the mutable object.
    d3d12->GetSkinnedElements(variant, elements, skinnedCount);
    count = skinnedCount;
}
