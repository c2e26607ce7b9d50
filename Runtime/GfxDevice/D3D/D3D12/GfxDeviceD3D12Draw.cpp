// The Direct3D 12 device's state objects, transforms and draws.
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Samplers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Shaders.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12Compute.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

// Turns the engine's device calls into Direct3D 12 draws. Setters for matrices, shaders, textures,
// rectangles and raster overrides record into m_Transform, m_BuiltinParams and m_Binding, and the
// command list sees that state when a clear or draw runs. Each draw goes through PrepareDraw,
// which writes the built-in matrices into constant buffers, fills the buffer slots and applies the
// state to the current list; only then are vertex streams, indices and draw ranges recorded.
// World-view is computed lazily behind dirty bits, so SetWorldMatrix costs a copy and the product
// is made once per change. Buffer calls forward to the BufferD3D12 inside each index or vertex
// buffer.
void D3D12TransformState::UpdateWorldViewMatrix(const Matrix4x4f& view)
{
    // Either bit alone makes the product stale. A change of projection does not, so that bit is
    // neither tested nor cleared here.
    if ((dirty & (kWorldDirty | kViewDirty)) == 0)
        return;
    MultiplyMatrices4x4(&view, &world, &worldView);
    dirty &= ~static_cast<uint32_t>(kWorldDirty | kViewDirty);
}

// Counts one range for the frame statistics. Integer division drops an incomplete primitive, and
// the strip cases guard against a negative result: a triangle strip of 5 gives 3 triangles, one of
// 2 gives 0.
void AddD3D12RangeStats(GfxDeviceStats& stats, const DrawBuffersRange& range, bool indexed, bool firstRange)
{
    // An indexed range is measured by its indices, since shared vertices would make the vertex
    // count too low for the primitives. The vertex total passed to AddDrawCall below stays the
    // vertex count in both cases.
    const int count = static_cast<int>(indexed ? range.indexCount : range.vertexCount);
    int primitives = 0;
    switch (range.topology)
    {
    case kPrimitiveTriangles: primitives = count / 3; break;
    case kPrimitiveTriangleStrip: primitives = count > 2 ? count - 2 : 0; break;
    // Quads count as two triangles each, and the division comes first so that a partial quad adds
    // nothing: 10 vertices give 10 / 4 * 2 = 4 triangles, not 5.
    case kPrimitiveQuads: primitives = count / 4 * 2; break;
    case kPrimitiveLines: primitives = count / 2; break;
    case kPrimitiveLineStrip: primitives = count > 1 ? count - 1 : 0; break;
    case kPrimitivePoints: primitives = count; break;
    default: break;
    }
    stats.AddDrawCall(primitives, static_cast<int>(range.vertexCount));
    // One DrawBuffers call is one batch however many ranges it has, while each range is a draw
    // call of its own.
    if (firstRange)
        stats.AddBatch();
}

// Records one draw per range. Pipeline, vertex buffers and index buffer must be on the list
// already, because only the topology is set here. The tessellated flag goes to GetD3D12Topology,
// since a pipeline with hull and domain stages takes patch lists instead of plain primitives.
void RecordD3D12DrawRanges(ID3D12GraphicsCommandList* list, const DrawBuffersRange* ranges, int count, bool indexed, bool tessellated)
{
    for (int i = 0; i < count; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        list->IASetPrimitiveTopology(GetD3D12Topology(static_cast<GfxPrimitiveType>(range.topology), tessellated));
        // Direct3D wants the start as an index number, while the range holds a byte offset.
        // Indices are 16-bit, as in the view DrawBuffers sets, so byte 12 is index 6. The base
        // vertex is signed in this call, hence the cast.
        if (indexed)
            list->DrawIndexedInstanced(range.indexCount, 1, range.firstIndexByte / 2, static_cast<INT>(range.baseVertex), 0);
        else
            list->DrawInstanced(range.vertexCount, 1, range.firstVertex, 0);
    }
}

// Returns transforms and bindings to a known start. The matrices become identity and everything is
// marked dirty, so the next draw derives its values again instead of trusting products made before
// the reset.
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
    m_Binding.Reset(true);
}

// The base class keeps the flag, so the comparison must come before the base call; afterwards the
// two values would always be equal. SetProjectionMatrix reads the same flag when it builds the
// device matrix, and the binding state is told separately.
void GfxDeviceD3D12::SetInvertProjectionMatrix(bool invert)
{
    if (invert == GetInvertProjectionMatrix())
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    m_Transform.dirty |= D3D12TransformState::kProjectionDirty;
    m_Binding.SetProjectionFlip(invert);
}

// The four state creators share this pattern: try_emplace adds an entry only when no equal state
// is stored, and either way the answer points at the entry in the map. The map owns the object, so
// callers must not delete it.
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

// Stores the view, refreshes the view-projection product with the device projection held at this
// moment, and resets the world matrix to identity. A caller that wants a world transform must
// therefore set it after the view; one set earlier is lost.
void GfxDeviceD3D12::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinParams.GetMatrix(kShaderMatView) = matrix;
    MultiplyMatrices4x4(&m_BuiltinParams.GetMatrix(kShaderMatProj), &matrix, &m_BuiltinParams.GetMatrix(2));
    m_Transform.world = Matrix4x4f::identity;
    m_Transform.dirty |= D3D12TransformState::kWorldDirty | D3D12TransformState::kViewDirty;
}

// Keeps two forms: the matrix as the caller gave it in m_Transform, and the one shaders read in
// m_BuiltinParams, which CalculateDeviceProjectionMatrix adjusts in place for the device's
// conventions and the current flip.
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

// Makes no texture. The zero tile size is the whole answer, and the remaining arguments are
// ignored.
SparseTextureInfo* GfxDeviceD3D12::CreateSparseTexture(SparseTextureInfo* out, TextureID, TextureFormat, int, int, int, TextureColorSpace)
{
    out->tileWidth = 0;
    out->tileHeight = 0;
    return out;
}

void GfxDeviceD3D12::RegisterConstantBuffer(int nameIndex, int size)
{
    // The key packs the size above the name, so two buffers of one name but different sizes stay
    // apart. Name 5 with 256 bytes gives 0x01000005. The name index has to fit in the low 16 bits,
    // or it would run into the size.
    const uint32_t bytes = static_cast<uint32_t>(size);
    m_ConstantBuffers->FindOrCreate(static_cast<uint32_t>(nameIndex) | (bytes << 16), bytes);
}

// The new buffer is registered with the base class as well as returned. DeleteIndexBuffer undoes
// both, so a buffer made here must be destroyed through it. Vertex buffers follow the same
// pairing.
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
// Shared by index and vertex updates. The upload runs first because the engine's record takes its
// size from the buffer afterwards, not from the argument, so the record matches what the buffer
// really reports.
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

// Hands out the pointer that Map gives for the byte range. The caller writes through it and must
// then call EndIndexBufferWrite, which unmaps.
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
    // Unregistering comes before the delete, since the base class would otherwise still list a
    // destroyed buffer. The cast to the Direct3D 12 type gives the delete the same type the buffer
    // was created with.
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

// Answers both the descriptor and the resource behind it. An unknown id, or a buffer made without
// this view, returns false and leaves the output as it was. The unordered-access lookup below
// works alike.
bool D3D12DeviceBindingResources::FindComputeBufferSRV(ComputeBufferID buffer, D3D12ResourceView& srv)
{
    const ComputeBufferD3D12* record = FindComputeBufferD3D12(buffer);
    if (record == nullptr || record->srv.block == nullptr)
        return false;
    srv.handle = record->srv.handle;
    srv.resource = record->buffer->GetResource();
    return true;
}

bool D3D12DeviceBindingResources::FindComputeBufferUAV(ComputeBufferID buffer, D3D12ResourceView& uav)
{
    const ComputeBufferD3D12* record = FindComputeBufferD3D12(buffer);
    if (record == nullptr || record->uav.block == nullptr)
        return false;
    uav.handle = record->uav.handle;
    uav.resource = record->buffer->GetResource();
    return true;
}

ConstantBufferD3D12* D3D12DeviceBindingResources::FindConstantBuffer(uint32_t identifier)
{
    return m_Device.GetConstantBuffers().Find(identifier);
}

// The binding state resets while the device is still being made, before
// the null descriptors exist; those slots are reset again once they do.
D3D12_CPU_DESCRIPTOR_HANDLE D3D12DeviceBindingResources::GetNullSRV() { return m_Device.GetNullDescriptor(1).handle; }

D3D12_CPU_DESCRIPTOR_HANDLE D3D12DeviceBindingResources::GetNullUAV() { return m_Device.GetNullDescriptor(3).handle; }

D3D12_CPU_DESCRIPTOR_HANDLE D3D12DeviceBindingResources::GetDefaultSampler() { return GetDefaultSamplerDescriptor(); }

// Gathers what the command list needs from the device for one clear or draw. It is built afresh
// for each call, so it holds the device objects and capabilities of that moment and should not be
// kept.
D3D12DrawContext GfxDeviceD3D12::GetDrawContext()
{
    D3D12DrawContext context;
    context.device = m_Device;
    context.rootSignatures = m_RootSignatures;
    context.caps.hasBlendLogicOps = gGraphicsCaps.hasBlendLogicOps;
    context.renderTargetMips = gGraphicsCaps.hasRenderTargetMips;
    context.nullCBV = m_NullDescriptors[0].handle;
    return context;
}

void GfxDeviceD3D12::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    m_Binding.FillConstantBufferSlots();
    // A clear goes to the targets in the binding state, not to a target passed in. Only the low 8
    // bits of the stencil value survive the cast, as a stencil buffer holds 8 bits: 255 stays 255
    // and 256 becomes 0.
    m_CurrentList->ClearTargets(GetDrawContext(), m_Binding.GetGraphicsState(), clearFlags, color, depth, static_cast<uint8_t>(stencil));
}

void GfxDeviceD3D12::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    m_Binding.SetUserBackfaceMode(enable);
}

void GfxDeviceD3D12::SetForceCullMode(CullMode mode)
{
    m_ForcedCullMode = mode;
    m_Binding.SetCullOverride(mode);
}

void GfxDeviceD3D12::SetViewport(const RectT<int>& rect) { m_Binding.SetViewport({rect.x, rect.y, rect.width, rect.height}); }

RectT<int>* GfxDeviceD3D12::GetViewport(RectT<int>* out) const
{
    const D3D12Rect& rect = m_Binding.GetViewport();
    *out = RectT<int>(rect.x, rect.y, rect.width, rect.height);
    return out;
}

void GfxDeviceD3D12::SetScissorRect(const RectT<int>& rect) { m_Binding.SetScissorRect({rect.x, rect.y, rect.width, rect.height}); }

RectT<int>* GfxDeviceD3D12::GetScissorRect(RectT<int>* out) const
{
    const D3D12Rect& rect = m_Binding.GetScissorRect();
    *out = RectT<int>(rect.x, rect.y, rect.width, rect.height);
    return out;
}

void GfxDeviceD3D12::SetTextures(ShaderType stage, int count, const GfxTextureParam* textures)
{
    for (int i = 0; i < count; ++i)
        m_Binding.SetTexture(stage, textures[i].textureUnit, textures[i].samplerIndex, textures[i].texture);
}

bool GfxDeviceD3D12::IsShaderActive(ShaderType stage) const
{
    // The range test comes first, so GetProgram is never asked about a stage outside vertex to
    // domain.
    return stage >= kShaderVertex && stage <= kShaderDomain && m_Binding.GetProgram(stage) != nullptr;
}

void GfxDeviceD3D12::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    m_Binding.SetGlobalDepthBias(bias, slopeBias);
}

bool GfxDeviceD3D12::IsTessellating() const
{
    return m_Binding.GetGraphicsState().pipeline.shaders[3] != nullptr || m_Binding.GetGraphicsState().pipeline.shaders[4] != nullptr;
}

// Brings the current list to the state of the coming draw, and returns false when the draw must be
// skipped. Callers record nothing of their own until it returns true.
bool GfxDeviceD3D12::PrepareDraw(VertexDeclaration* declaration, GfxPrimitiveType topology)
{
    m_Binding.SetVertexDeclaration(declaration, 0);
    m_Binding.SetPrimitiveType(topology);
    m_Binding.SetProjectionFlip(GetInvertProjectionMatrix());
    // The matrices are written into the constant buffers before FillConstantBufferSlots and
    // ApplyDrawState run below. Done later, this draw would be set up without the latest
    // transforms.
    BeforeDrawCall();
    // A graphics pipeline needs a vertex program; vkd3d would still make
    // one without it, and drawing with that brings lavapipe down.
    if (m_Binding.GetGraphicsState().pipeline.shaders[0] == nullptr)
        return false;
    m_Binding.FillConstantBufferSlots();
    return m_CurrentList->ApplyDrawState(GetDrawContext(), m_Binding.GetGraphicsState(), &m_Binding.GetBindings());
}

// Draws every range with one prepared state. That state is made for the first range's topology, so
// the other ranges must be of a kind the same pipeline accepts; the exact topology is still set
// for each range.
void GfxDeviceD3D12::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                 const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, const ChannelAssigns&)
{
    if (rangeCount <= 0)
        return;
    if (!PrepareDraw(declaration, static_cast<GfxPrimitiveType>(ranges[0].topology)))
        return;
    ID3D12GraphicsCommandList* list = m_CurrentList->GetList();
    for (int i = 0; i < streamCount; ++i)
    {
        // A missing stream is skipped but the slot number still follows the loop index, so later
        // streams keep the slots the vertex declaration expects.
        if (streams[i].buffer == nullptr)
            continue;
        BufferD3D12& buffer = static_cast<VertexBufferD3D12*>(streams[i].buffer)->buffer;
        const D3D12_VERTEX_BUFFER_VIEW view = {buffer.GetGPUAddress(), buffer.GetSize(), streams[i].stride};
        list->IASetVertexBuffers(static_cast<UINT>(i), 1, &view);
        buffer.MarkUsedThisFrame();
    }
    if (indexBuffer != nullptr)
    {
        BufferD3D12& buffer = static_cast<IndexBufferD3D12*>(indexBuffer)->buffer;
        buffer.MarkUsedThisFrame();
        const D3D12_INDEX_BUFFER_VIEW view = {buffer.GetGPUAddress(), buffer.GetSize(), DXGI_FORMAT_R16_UINT};
        list->IASetIndexBuffer(&view);
    }
    RecordD3D12DrawRanges(list, ranges, rangeCount, indexBuffer != nullptr, IsTessellating());
    for (int i = 0; i < rangeCount; ++i)
        AddD3D12RangeStats(m_FrameStats, ranges[i], indexBuffer != nullptr, i == 0);
}

// Draws without vertex or index buffers: the null declaration describes no inputs, so the vertex
// program has to make its positions itself, for instance from the vertex number.
void GfxDeviceD3D12::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (!PrepareDraw(nullptr, topology))
        return;
    ID3D12GraphicsCommandList* list = m_CurrentList->GetList();
    list->IASetPrimitiveTopology(GetD3D12Topology(topology, IsTessellating()));
    list->DrawInstanced(static_cast<UINT>(vertexCount), static_cast<UINT>(instanceCount), 0, 0);
}

// As DrawNullGeometry, but the GPU reads the counts from a compute buffer. The buffer and the
// command signature are checked before PrepareDraw, so a call that cannot draw leaves the list
// untouched.
void GfxDeviceD3D12::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    const ComputeBufferD3D12* record = FindComputeBufferD3D12(arguments);
    if (record == nullptr || record->buffer == nullptr || record->buffer->GetResource() == nullptr || m_DrawIndirectSignature == nullptr)
        return;
    if (!PrepareDraw(nullptr, topology))
        return;
    ID3D12GraphicsCommandList* list = m_CurrentList->GetList();
    list->IASetPrimitiveTopology(GetD3D12Topology(topology, IsTessellating()));
    // ExecuteIndirect needs its argument buffer in this state, and a compute pass may have left it
    // in another. The offset passed below is in bytes.
    m_CurrentList->TransitionResource(record->buffer->GetResource(), D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT);
    list->ExecuteIndirect(m_DrawIndirectSignature, 1, record->buffer->GetResource(), argumentsOffset, nullptr, 0);
}

namespace
{
// Fills the whole array, because callers pass it in uninitialised. A stage without a program gets
// null even if the binding state still holds parameters for it.
void StageParameters(const D3D12BindingState& binding, const GpuProgramParameters* out[kShaderTypeCount])
{
    out[kShaderNone] = nullptr;
    for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
        out[stage] = binding.GetProgram(stage) != nullptr ? binding.GetParameters(stage) : nullptr;
}
} // namespace

// Brings world-view up to date and writes the built-in matrices to the places that the bound
// programs' parameters name. It depends on the programs bound now, so shaders must be set before
// the draw that uses them.
void GfxDeviceD3D12::BeforeDrawCall()
{
    m_Transform.UpdateWorldViewMatrix(m_BuiltinParams.GetMatrix(kShaderMatView));
    const GpuProgramParameters* params[kShaderTypeCount];
    StageParameters(m_Binding, params);
    WriteD3D12BuiltinMatrices(params, m_Transform.world, m_Transform.worldView, m_BuiltinParams.GetMatrix(kShaderMatProj),
                              *m_ConstantBuffers);
}

void GfxDeviceD3D12::SetShaderProperties(const MaterialPropertyBlock& properties)
{
    const GpuProgramParameters* params[kShaderTypeCount];
    StageParameters(m_Binding, params);
    ApplyD3D12ShaderProperties(properties, params, *this, *m_ConstantBuffers);
}

void GfxDeviceD3D12::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                          const GpuProgramParameters* const params[kShaderTypeCount],
                                          const uint8_t* const paramBuffers[kShaderTypeCount])
{
    // A program of another kind (a text no creator of this renderer takes)
    // counts as none: the stage binds nothing and a draw without a vertex
    // program is skipped.
    GpuProgram* ours[kShaderTypeCount] = {};
    const D3D12ProgramCode* codes[kShaderTypeCount] = {};
    // The cast also fails for a null entry, so empty stages and foreign programs take the same
    // path. Program and code are filled together, which keeps both arrays in step for SetShaders.
    for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
        if (const GpuProgramD3D12* program = dynamic_cast<const GpuProgramD3D12*>(programs[stage]))
        {
            ours[stage] = programs[stage];
            codes[stage] = &program->GetCode();
        }
    m_Binding.SetShaders(ours, codes, params, paramBuffers);
}
