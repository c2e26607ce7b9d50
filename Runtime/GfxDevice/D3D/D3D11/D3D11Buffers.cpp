#include "Runtime/GfxDevice/D3D/D3D11/D3D11Buffers.h"

#include <cstring>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Globals.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11InputSignatures.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12VertexDeclarations.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"

namespace
{
bool IsDynamic(int mode) { return mode == kGfxBufferModeDynamic || mode == kGfxBufferModeStreaming; }

D3D11_MAP LockType(int mode, int offset)
{
    if (mode == kGfxBufferModeDynamic)
        return D3D11_MAP_WRITE_DISCARD;
    if (mode == kGfxBufferModeStreaming)
        return offset == 0 ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE_NO_OVERWRITE;
    return D3D11_MAP_WRITE;
}

void CountUpload(GfxDeviceStats* stats, GfxDeviceStats::BufferStatsKind kind, int bytes)
{
    if (stats != nullptr)
        stats->AddBufferUpload(kind, bytes);
}

HRESULT CreateBuffer(int mode, int size, UINT bind, const void* data, ID3D11Buffer** out)
{
    *out = nullptr;
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr)
        return E_FAIL;
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = UINT(size);
    desc.Usage = IsDynamic(mode) ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
    desc.CPUAccessFlags = IsDynamic(mode) ? UINT(D3D11_CPU_ACCESS_WRITE) : 0u;
    desc.BindFlags = bind;
    const D3D11_SUBRESOURCE_DATA initial = {data, 0, 0};
    return device->CreateBuffer(&desc, data != nullptr ? &initial : nullptr, out);
}

void* Map(D3D11BufferRecord& record, int mode, int offset, int size, GfxDeviceStats* stats, GfxDeviceStats::BufferStatsKind kind,
          int bufferSize)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    const D3D11_MAP type = LockType(mode, offset);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    const HRESULT hr = context != nullptr ? context->Map(record.buffer, 0, type, 0, &mapped) : E_FAIL;
    if (FAILED(hr))
    {
        printf_console(kind == GfxDeviceStats::kIndexBufferStats ? "d3d11: failed to lock index buffer %p of size %i [0x%X].\n"
                                                                 : "d3d11: failed to lock vertex buffer %p of size %i [0x%X].\n",
                       static_cast<void*>(record.buffer), bufferSize, unsigned(hr));
        return nullptr;
    }
    record.lastMap = type;
    CountUpload(stats, kind, size);
    return static_cast<uint8_t*>(mapped.pData) + offset;
}
} // namespace

VertexBufferD3D11::~VertexBufferD3D11() { ReleaseD3D11Object(d3d.buffer); }
IndexBufferD3D11::~IndexBufferD3D11() { ReleaseD3D11Object(d3d.buffer); }

void UpdateD3D11IndexBuffer(IndexBufferD3D11& buffer, int mode, int usage, int size, const void* data, GfxDeviceStats* stats)
{
    buffer.m_Usage = usage;
    if (buffer.d3d.buffer != nullptr && buffer.m_Size == size && buffer.m_Mode == mode && IsDynamic(mode))
    {
        if (data == nullptr)
            return;
        ID3D11DeviceContext* context = GetD3D11Context();
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        const HRESULT hr = context->Map(buffer.d3d.buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
        if (FAILED(hr))
        {
            printf_console("d3d11: failed to lock index buffer %p of size %i [0x%X].\n", static_cast<void*>(buffer.d3d.buffer), size,
                           unsigned(hr));
            ReleaseD3D11Object(buffer.d3d.buffer);
            buffer.m_Mode = kD3D11BufferModeNone;
            buffer.m_Size = 0;
            return;
        }
        std::memcpy(mapped.pData, data, size_t(size));
        context->Unmap(buffer.d3d.buffer, 0);
        buffer.d3d.lastMap = D3D11_MAP_WRITE_DISCARD;
        CountUpload(stats, GfxDeviceStats::kIndexBufferStats, size);
        return;
    }
    ReleaseD3D11Object(buffer.d3d.buffer);
    const HRESULT hr = CreateBuffer(mode, size, D3D11_BIND_INDEX_BUFFER, data, &buffer.d3d.buffer);
    if (FAILED(hr))
    {
        printf_console("d3d11: failed to create index buffer of size %d [0x%X]\n", size, unsigned(hr));
        buffer.d3d.buffer = nullptr;
        buffer.m_Mode = kD3D11BufferModeNone;
        buffer.m_Size = 0;
        return;
    }
    buffer.m_Mode = mode;
    buffer.m_Size = size;
    if (data != nullptr)
        CountUpload(stats, GfxDeviceStats::kIndexBufferStats, size);
}

void UpdateD3D11VertexBuffer(VertexBufferD3D11& buffer, int mode, int usage, int size, const void* data, GfxDeviceStats* stats)
{
    buffer.m_Usage = usage;
    if (buffer.d3d.buffer != nullptr && buffer.m_Size == size && buffer.m_Mode == mode && IsDynamic(mode))
    {
        if (data == nullptr)
            return;
        if (void* p = BeginD3D11VertexBufferWrite(&buffer, 0, 0, stats))
        {
            std::memcpy(p, data, size_t(size));
            EndD3D11BufferWrite(buffer.d3d);
        }
        return;
    }
    ReleaseD3D11Object(buffer.d3d.buffer);
    const UINT bind = D3D11_BIND_VERTEX_BUFFER | (mode == kGfxBufferModeStreamOut ? UINT(D3D11_BIND_STREAM_OUTPUT) : 0u);
    const HRESULT hr = CreateBuffer(mode, size, bind, data, &buffer.d3d.buffer);
    if (FAILED(hr))
    {
        printf_console("d3d11: failed to create vertex buffer of size %d [0x%X]\n", size, unsigned(hr));
        buffer.d3d.buffer = nullptr;
        buffer.m_Size = 0;
        return;
    }
    SetD3D11DebugNameF(buffer.d3d.buffer, "VertexBuffer-%d", size);
    buffer.m_Mode = mode;
    buffer.m_Size = size;
    CountUpload(stats, GfxDeviceStats::kVertexBufferStats, size);
}

void* BeginD3D11IndexBufferWrite(IndexBufferD3D11* buffer, int offset, int size, GfxDeviceStats* stats)
{
    if (buffer == nullptr || buffer->d3d.buffer == nullptr)
    {
        printf_console("d3d11: attempt to lock null index buffer\n");
        return nullptr;
    }
    return Map(buffer->d3d, buffer->m_Mode, offset, size, stats, GfxDeviceStats::kIndexBufferStats, buffer->m_Size);
}

void* BeginD3D11VertexBufferWrite(VertexBufferD3D11* buffer, int offset, int size, GfxDeviceStats* stats)
{
    if (buffer == nullptr || buffer->d3d.buffer == nullptr)
    {
        printf_console("d3d11: attempt to lock null vertex buffer\n");
        return nullptr;
    }
    return Map(buffer->d3d, buffer->m_Mode, offset, size, stats, GfxDeviceStats::kVertexBufferStats, buffer->m_Size);
}

void EndD3D11BufferWrite(D3D11BufferRecord& buffer)
{
    if (buffer.buffer != nullptr)
        if (ID3D11DeviceContext* context = GetD3D11Context())
            context->Unmap(buffer.buffer, 0);
}

namespace
{
struct ChannelTemplate
{
    const char* semantic;
    UINT semanticIndex;
    DXGI_FORMAT format;
};
const ChannelTemplate kChannelTemplates[D3D11VertexDeclaration::kChannelElements] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT}, {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT},     {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT},    {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT},      {"TEXCOORD", 2, DXGI_FORMAT_R32G32_FLOAT},
    {"TEXCOORD", 3, DXGI_FORMAT_R32G32_FLOAT},    {"TANGENT", 0, DXGI_FORMAT_R32G32B32A32_FLOAT},
};

D3D11_INPUT_ELEMENT_DESC SkinElement(const char* semantic, DXGI_FORMAT format, UINT offset)
{
    return {semantic, 0, format, 1, offset, D3D11_INPUT_PER_VERTEX_DATA, 0};
}

// The scratch array stays on the stack below this size.
constexpr size_t kStackElementBytes = 2000;
constexpr size_t kMaxElements = D3D11VertexDeclaration::kChannelElements + 2;
static_assert(kMaxElements * sizeof(D3D11_INPUT_ELEMENT_DESC) < kStackElementBytes);
} // namespace

D3D11VertexDeclaration::D3D11VertexDeclaration(const VertexChannelsLayout& layout)
{
    for (uint32_t i = 0; i < kChannelElements; ++i)
    {
        const ChannelTemplate& t = kChannelTemplates[i];
        const ChannelInfo& channel = layout.channels[i];
        D3D11_INPUT_ELEMENT_DESC& element = m_Elements[i];
        element = {t.semantic, t.semanticIndex, t.format, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        if (channel.dimension == 0)
        {
            // Unused channels still match what a program reads, from slot 0.
            element.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
            continue;
        }
        element.InputSlot = channel.stream;
        element.AlignedByteOffset = channel.offset;
        element.Format = GetD3D12VertexChannelFormat(channel.format, channel.dimension);
    }
}

D3D11VertexDeclaration::~D3D11VertexDeclaration()
{
    for (auto& entry : m_Layouts)
        ReleaseD3D11Object(entry.second);
}

ID3D11InputLayout* GetD3D11InputLayout(D3D11VertexDeclaration* declaration, const D3D11InputSignature* signature, bool skinning, int bones)
{
    if (declaration == nullptr || signature == nullptr)
        return nullptr;
    const std::pair<const D3D11InputSignature*, int> key(signature, skinning ? bones : 0);
    auto found = declaration->m_Layouts.find(key);
    if (found != declaration->m_Layouts.end())
        return found->second;

    D3D11_INPUT_ELEMENT_DESC elements[kMaxElements];
    UINT count = D3D11VertexDeclaration::kChannelElements;
    std::memcpy(elements, declaration->m_Elements, sizeof(declaration->m_Elements));
    if (skinning)
    {
        if (bones == 4)
        {
            elements[count++] = SkinElement("BLENDWEIGHT", DXGI_FORMAT_R32G32B32A32_FLOAT, 0);
            elements[count++] = SkinElement("BLENDINDICES", DXGI_FORMAT_R32G32B32A32_SINT, 16);
        }
        else if (bones == 2)
        {
            elements[count++] = SkinElement("BLENDWEIGHT", DXGI_FORMAT_R32G32_FLOAT, 0);
            elements[count++] = SkinElement("BLENDINDICES", DXGI_FORMAT_R32G32_SINT, 8);
        }
        else
            elements[count++] = SkinElement("BONEINDEX", DXGI_FORMAT_R32_SINT, 0);
    }
    ID3D11InputLayout* layout = nullptr;
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr ||
        FAILED(device->CreateInputLayout(elements, count, signature->container.data(), signature->container.size(), &layout)))
        layout = nullptr;
    SetD3D11DebugNameF(layout, "InputLayout-%d", int(count));
    declaration->m_Layouts.emplace(key, layout);
    return layout;
}

VertexDeclaration* VertexDeclarationCacheD3D11::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    return reinterpret_cast<VertexDeclaration*>(VELKA_NEW(D3D11VertexDeclaration, kMemGfxDevice)(layout));
}

void VertexDeclarationCacheD3D11::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    if (D3D11VertexDeclaration* d3d11 = AsD3D11(declaration))
        VELKA_DELETE(d3d11, kMemGfxDevice);
}
