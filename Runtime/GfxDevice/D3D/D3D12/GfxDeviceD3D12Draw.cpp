// The Direct3D 12 device's state objects, transforms and draws.
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

void D3D12TransformState::UpdateWorldViewMatrix(const Matrix4x4f& view)
{
    if ((dirty & (kWorldDirty | kViewDirty)) == 0)
        return;
    MultiplyMatrices4x4(&view, &world, &worldView);
    dirty &= ~static_cast<uint32_t>(kWorldDirty | kViewDirty);
}

void AddD3D12RangeStats(GfxDeviceStats& stats, const DrawBuffersRange& range, bool indexed, bool firstRange)
{
    const int count = static_cast<int>(indexed ? range.indexCount : range.vertexCount);
    int primitives = 0;
    switch (range.topology)
    {
    case kPrimitiveTriangles: primitives = count / 3; break;
    case kPrimitiveTriangleStrip: primitives = count > 2 ? count - 2 : 0; break;
    case kPrimitiveQuads: primitives = count / 4 * 2; break;
    case kPrimitiveLines: primitives = count / 2; break;
    case kPrimitiveLineStrip: primitives = count > 1 ? count - 1 : 0; break;
    case kPrimitivePoints: primitives = count; break;
    default: break;
    }
    stats.AddDrawCall(primitives, static_cast<int>(range.vertexCount));
    if (firstRange)
        stats.AddBatch();
}

void RecordD3D12DrawRanges(ID3D12GraphicsCommandList* list, const DrawBuffersRange* ranges, int count, bool indexed, bool tessellated)
{
    for (int i = 0; i < count; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        list->IASetPrimitiveTopology(GetD3D12Topology(static_cast<GfxPrimitiveType>(range.topology), tessellated));
        if (indexed)
            list->DrawIndexedInstanced(range.indexCount, 1, range.firstIndexByte / 2, static_cast<INT>(range.baseVertex), 0);
        else
            list->DrawInstanced(range.vertexCount, 1, range.firstVertex, 0);
    }
}

void GfxDeviceD3D12::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_Transform.world = Matrix4x4f::identity;
    m_Transform.worldView = Matrix4x4f::identity;
    m_Transform.projection = Matrix4x4f::identity;
    m_BuiltinParams.GetMatrix(kShaderMatView) = Matrix4x4f::identity;
    m_BuiltinParams.GetMatrix(kShaderMatProj) = Matrix4x4f::identity;
    // The view-projection, which SetViewMatrix keeps with the view.
    m_BuiltinParams.GetMatrix(2) = Matrix4x4f::identity;
    m_Transform.dirty = D3D12TransformState::kAllDirty;
}

void GfxDeviceD3D12::SetInvertProjectionMatrix(bool invert)
{
    if (invert == GetInvertProjectionMatrix())
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    m_Transform.dirty |= D3D12TransformState::kProjectionDirty;
}

const DeviceBlendState* GfxDeviceD3D12::CreateBlendState(const GfxBlendState& state)
{
    return &m_BlendStates.try_emplace(state, DeviceBlendState{state}).first->second;
}

const DeviceDepthState* GfxDeviceD3D12::CreateDepthState(const GfxDepthState& state)
{
    return &m_DepthStates.try_emplace(state, DeviceDepthState{state}).first->second;
}

const DeviceStencilState* GfxDeviceD3D12::CreateStencilState(const GfxStencilState& state)
{
    return &m_StencilStates.try_emplace(state, DeviceStencilState{state}).first->second;
}

const DeviceRasterState* GfxDeviceD3D12::CreateRasterState(const GfxRasterState& state)
{
    return &m_RasterStates.try_emplace(state, DeviceRasterState{state}).first->second;
}

void GfxDeviceD3D12::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_Transform.world = matrix;
    m_Transform.dirty |= D3D12TransformState::kWorldDirty;
}

void GfxDeviceD3D12::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinParams.GetMatrix(kShaderMatView) = matrix;
    MultiplyMatrices4x4(&m_BuiltinParams.GetMatrix(kShaderMatProj), &matrix, &m_BuiltinParams.GetMatrix(2));
    m_Transform.world = Matrix4x4f::identity;
    m_Transform.dirty |= D3D12TransformState::kWorldDirty | D3D12TransformState::kViewDirty;
}

void GfxDeviceD3D12::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Transform.projection = matrix;
    Matrix4x4f& device = m_BuiltinParams.GetMatrix(kShaderMatProj);
    device = matrix;
    CalculateDeviceProjectionMatrix(device, gGraphicsCaps.usesOpenGLTextureCoords, GetInvertProjectionMatrix());
    m_Transform.dirty |= D3D12TransformState::kProjectionDirty;
}

const Matrix4x4f& GfxDeviceD3D12::GetWorldViewMatrix() const
{
    // The product is kept lazily; asking for it brings it up to date.
    const_cast<D3D12TransformState&>(m_Transform).UpdateWorldViewMatrix(m_BuiltinParams.GetMatrix(kShaderMatView));
    return m_Transform.worldView;
}

SparseTextureInfo* GfxDeviceD3D12::CreateSparseTexture(SparseTextureInfo* out, TextureID, TextureFormat, int, int, int, TextureColorSpace)
{
    out->tileWidth = 0;
    out->tileHeight = 0;
    return out;
}

void GfxDeviceD3D12::RegisterConstantBuffer(int nameIndex, int size)
{
    const uint32_t bytes = static_cast<uint32_t>(size);
    m_ConstantBuffers->FindOrCreate(static_cast<uint32_t>(nameIndex) | (bytes << 16), bytes);
}

IndexBuffer* GfxDeviceD3D12::CreateIndexBuffer()
{
    IndexBufferD3D12* buffer = VELKA_NEW(IndexBufferD3D12, kMemGfxDevice)(*this);
    RegisterIndexBuffer(buffer);
    return buffer;
}

VertexBuffer* GfxDeviceD3D12::CreateVertexBuffer()
{
    VertexBufferD3D12* buffer = VELKA_NEW(VertexBufferD3D12, kMemGfxDevice)(*this);
    RegisterVertexBuffer(buffer);
    return buffer;
}

namespace
{
void UpdateBuffer(GfxBuffer& record, BufferD3D12& buffer, int mode, int usage, int size, const void* data)
{
    buffer.Update(mode, usage, static_cast<uint32_t>(size), data);
    record.m_Mode = mode;
    record.m_Usage = usage;
    record.m_Size = static_cast<int32_t>(buffer.GetSize());
}
} // namespace

void GfxDeviceD3D12::UpdateIndexBuffer(IndexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t)
{
    UpdateBuffer(*buffer, static_cast<IndexBufferD3D12*>(buffer)->buffer, mode, usage, size, data);
}

void GfxDeviceD3D12::UpdateVertexBuffer(VertexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t)
{
    UpdateBuffer(*buffer, static_cast<VertexBufferD3D12*>(buffer)->buffer, mode, usage, size, data);
}

void* GfxDeviceD3D12::BeginIndexBufferWrite(IndexBuffer* buffer, int offset, int size)
{
    return static_cast<IndexBufferD3D12*>(buffer)->buffer.Map(static_cast<uint32_t>(offset), static_cast<uint32_t>(size));
}

void* GfxDeviceD3D12::BeginVertexBufferWrite(VertexBuffer* buffer, int offset, int size)
{
    return static_cast<VertexBufferD3D12*>(buffer)->buffer.Map(static_cast<uint32_t>(offset), static_cast<uint32_t>(size));
}

void GfxDeviceD3D12::EndIndexBufferWrite(IndexBuffer* buffer, int) { static_cast<IndexBufferD3D12*>(buffer)->buffer.Unmap(); }

void GfxDeviceD3D12::EndVertexBufferWrite(VertexBuffer* buffer, int) { static_cast<VertexBufferD3D12*>(buffer)->buffer.Unmap(); }

void GfxDeviceD3D12::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    VELKA_DELETE(static_cast<IndexBufferD3D12*>(buffer), kMemGfxDevice);
}

void GfxDeviceD3D12::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    VELKA_DELETE(static_cast<VertexBufferD3D12*>(buffer), kMemGfxDevice);
}
