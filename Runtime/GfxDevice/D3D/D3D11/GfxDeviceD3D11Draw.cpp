// The Direct3D 11 device's buffers, transforms, viewport, scissor and draws.
#include <algorithm>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Shaders.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// Counts whole primitives for the frame statistics, dropping leftover vertices. The strip cases
// test the count first so that too few vertices give 0 instead of a negative number.
int PrimitiveCount(uint32_t topology, int n)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return n / 3;
    case kPrimitiveTriangleStrip: return n > 2 ? n - 2 : 0;
    // Whole quads are counted first and then doubled, as each is two triangles: 10 vertices give
    // 10 / 4 * 2 = 4, where 10 / 2 would wrongly give 5.
    case kPrimitiveQuads: return n / 4 * 2;
    case kPrimitiveLines: return n / 2;
    case kPrimitiveLineStrip: return n > 1 ? n - 1 : 0;
    case kPrimitivePoints: return n;
    default: return 0;
    }
}

} // namespace

// Picks the topology by using the primitive type as an index, so the order of both tables must
// follow the enum's values. Undefined means that the primitive can't be drawn this way, and
// SetTopology turns it into a refusal.
D3D11_PRIMITIVE_TOPOLOGY GetD3D11Topology(GfxPrimitiveType primitive, bool tessellated)
{
    // The unsigned cast turns a negative value into a huge one, so the single upper bound test
    // below rejects it too.
    const uint32_t type = uint32_t(primitive);
    static const D3D11_PRIMITIVE_TOPOLOGY kPlain[] = {
        D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST,
        D3D11_PRIMITIVE_TOPOLOGY_LINELIST,     D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP,     D3D11_PRIMITIVE_TOPOLOGY_POINTLIST,
    };
    // With tessellation each primitive becomes a patch with as many control points as it has
    // corners. Strips have no patch form and stay undefined.
    static const D3D11_PRIMITIVE_TOPOLOGY kPatches[] = {
        D3D_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST,
        D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED,
        D3D_PRIMITIVE_TOPOLOGY_4_CONTROL_POINT_PATCHLIST,
        D3D_PRIMITIVE_TOPOLOGY_2_CONTROL_POINT_PATCHLIST,
        D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED,
        D3D_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST,
    };
    if (type >= sizeof(kPlain) / sizeof(kPlain[0]))
        return D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    return tessellated ? kPatches[type] : kPlain[type];
}

// The buffer is registered here and allocated under kMemGfxDevice; DeleteIndexBuffer has to undo
// both with the same label.
IndexBuffer* GfxDeviceD3D11::CreateIndexBuffer()
{
    IndexBufferD3D11* buffer = VELKA_NEW(IndexBufferD3D11, kMemGfxDevice)();
    RegisterIndexBuffer(buffer);
    return buffer;
}

VertexBuffer* GfxDeviceD3D11::CreateVertexBuffer()
{
    VertexBufferD3D11* buffer = VELKA_NEW(VertexBufferD3D11, kMemGfxDevice)();
    RegisterVertexBuffer(buffer);
    return buffer;
}

// The cast is unchecked, so the buffer must be one that CreateIndexBuffer made. A null buffer is
// ignored, and the last argument is unused.
void GfxDeviceD3D11::UpdateIndexBuffer(IndexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t)
{
    if (buffer != nullptr)
        UpdateD3D11IndexBuffer(*static_cast<IndexBufferD3D11*>(buffer), mode, usage, size, data, &m_FrameStats);
}

void GfxDeviceD3D11::UpdateVertexBuffer(VertexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t)
{
    if (buffer != nullptr)
        UpdateD3D11VertexBuffer(*static_cast<VertexBufferD3D11*>(buffer), mode, usage, size, data, &m_FrameStats);
}

void* GfxDeviceD3D11::BeginIndexBufferWrite(IndexBuffer* buffer, int offset, int size)
{
    return BeginD3D11IndexBufferWrite(static_cast<IndexBufferD3D11*>(buffer), offset, size, &m_FrameStats);
}

void* GfxDeviceD3D11::BeginVertexBufferWrite(VertexBuffer* buffer, int offset, int size)
{
    return BeginD3D11VertexBufferWrite(static_cast<VertexBufferD3D11*>(buffer), offset, size, &m_FrameStats);
}

void GfxDeviceD3D11::EndIndexBufferWrite(IndexBuffer* buffer, int)
{
    if (buffer != nullptr)
        EndD3D11BufferWrite(static_cast<IndexBufferD3D11*>(buffer)->d3d);
}

void GfxDeviceD3D11::EndVertexBufferWrite(VertexBuffer* buffer, int)
{
    if (buffer != nullptr)
        EndD3D11BufferWrite(static_cast<VertexBufferD3D11*>(buffer)->d3d);
}

// Unregisters before deleting, so that the registry is not left holding a pointer to freed memory.
void GfxDeviceD3D11::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    VELKA_DELETE(static_cast<IndexBufferD3D11*>(buffer), kMemGfxDevice);
}

void GfxDeviceD3D11::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    VELKA_DELETE(static_cast<VertexBufferD3D11*>(buffer), kMemGfxDevice);
}

DynamicVBO* GfxDeviceD3D11::CreateDynamicVBO() { return VELKA_NEW(DynamicVertexBuffer, kMemGfxDevice)(*this, 2, 4194304, 65536); }

// Only marks the world-view product as stale. GetWorldViewMatrix multiplies on the next read, so
// several changes between two reads cost one multiplication.
void GfxDeviceD3D11::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
    m_WorldViewDirty = true;
}

// Also resets the world matrix to identity, so callers must set the view first and the world
// matrix after it, or the world matrix is lost.
void GfxDeviceD3D11::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinParams.GetMatrix(kShaderMatView) = matrix;
    MultiplyMatrices4x4(&m_BuiltinParams.GetMatrix(kShaderMatProj), &matrix, &m_BuiltinParams.GetMatrix(2));
    m_World = Matrix4x4f::identity;
    m_WorldViewDirty = true;
}

// Keeps two forms: m_Projection holds the matrix as given, while the built-in slot holds the one
// converted for the device, which WriteBuiltinMatrices uses.
void GfxDeviceD3D11::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    Matrix4x4f& device = m_BuiltinParams.GetMatrix(kShaderMatProj);
    device = matrix;
    // Converts the copy in place. The result depends on the invert setting at the time of this
    // call.
    CalculateDeviceProjectionMatrix(device, gGraphicsCaps.usesOpenGLTextureCoords, GetInvertProjectionMatrix());
}

// Recomputes view times world only when a setter has marked it stale. The returned reference is to
// the cached member, so its contents change when a later call recomputes it.
const Matrix4x4f& GfxDeviceD3D11::GetWorldViewMatrix() const
{
    if (m_WorldViewDirty)
    {
        MultiplyMatrices4x4(&m_BuiltinParams.GetMatrix(kShaderMatView), &m_World, &m_WorldView);
        m_WorldViewDirty = false;
    }
    return m_WorldView;
}

const Matrix4x4f& GfxDeviceD3D11::GetViewMatrix() const { return m_BuiltinParams.GetMatrix(kShaderMatView); }
const Matrix4x4f& GfxDeviceD3D11::GetDeviceProjectionMatrix() const { return m_BuiltinParams.GetMatrix(kShaderMatProj); }

// Flips a bottom-left rectangle to top-left rows, but only when the first active colour target is
// a back buffer; other targets get it unchanged. The result therefore depends on the targets bound
// at the time of the call.
RectT<int> GfxDeviceD3D11::ToTargetRect(const RectT<int>& rect) const
{
    const RenderSurfaceBase* first = m_ActiveColorCount > 0 ? m_ActiveColors[0] : nullptr;
    if (first == nullptr || !first->backBuffer)
        return rect;
    const int height = first->height;
    // In a target 600 high, y = 0 with height 200 gives a = 400 and b = 600, so the result starts
    // at row 400. Taking the smaller and larger of the two also copes with a negative height.
    const int a = height - rect.y - rect.height;
    const int b = height - rect.y;
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    RectT<int> out = rect;
    // A part above the top edge is cut off: y = 500 with height 200 in a 600 high target gives
    // -100 to 100, which becomes row 0 with height 100.
    out.y = std::max(lo, 0);
    out.height = std::max(hi - out.y, 0);
    return out;
}

void GfxDeviceD3D11::SetViewport(const RectT<int>& rect)
{
    // The unflipped rectangle is what is stored, so it can be passed to SetViewport again later
    // and be flipped for whichever target is active then.
    m_Viewport = rect;
    const RectT<int> target = ToTargetRect(rect);
    m_AppliedViewport = {float(target.x), float(target.y), float(target.width), float(target.height), 0.0f, 1.0f};
    if (ID3D11DeviceContext* context = GetD3D11Context())
        context->RSSetViewports(1, &m_AppliedViewport);
}

void GfxDeviceD3D11::SetScissorRect(const RectT<int>& rect)
{
    if (!m_ScissorEnabled)
    {
        // Scissoring is switched on by the rasterizer state, not by the rectangle, so that state
        // is marked for ApplyRasterizerState to handle before the next draw.
        m_ScissorEnabled = true;
        m_RasterizerDirty = true;
    }
    m_Scissor = rect;
    const RectT<int> target = ToTargetRect(rect);
    // The context wants edges rather than a size, hence the additions.
    const D3D11_RECT box = {target.x, target.y, target.x + target.width, target.y + target.height};
    if (ID3D11DeviceContext* context = GetD3D11Context())
        context->RSSetScissorRects(1, &box);
}

void GfxDeviceD3D11::DisableScissor()
{
    if (!m_ScissorEnabled)
        return;
    m_ScissorEnabled = false;
    m_RasterizerDirty = true;
}

// Computes the per-object matrices that the bound programs declare and writes them into the
// constant buffer set. It must run before UploadAndBind, as BeforeDrawCall arranges, for the
// values to reach the draw.
void GfxDeviceD3D11::WriteBuiltinMatrices()
{
    static const int kOrder[kShaderPerObjectMatCount] = {kShaderInstanceMatMVP,        kShaderInstanceMatMV, kShaderInstanceMatTransMV,
                                                         kShaderInstanceMatInvTransMV, kShaderInstanceMatM,  kShaderInstanceMatInvM};
    const Matrix4x4f& worldView = GetWorldViewMatrix();
    for (int slot : kOrder)
    {
        bool used = false;
        // Looks for one stage that uses the matrix, a negative location meaning unused, so that
        // products and inverses nobody reads are not computed.
        for (int stage = kShaderVertex; stage <= kShaderDomain && !used; ++stage)
            used = m_StageParams[stage] != nullptr && m_StageParams[stage]->GetBuiltinMatrices().entries[slot].location >= 0;
        if (!used)
            continue;
        Matrix4x4f m;
        switch (slot)
        {
        case kShaderInstanceMatMVP: MultiplyMatrices4x4(&m_BuiltinParams.GetMatrix(kShaderMatProj), &worldView, &m); break;
        case kShaderInstanceMatMV: m = worldView; break;
        case kShaderInstanceMatTransMV: TransposeMatrix4x4(worldView.m_Data, &m); break;
        case kShaderInstanceMatInvTransMV:
        {
            Matrix4x4f inverse;
            Matrix4x4f::Invert_Full(worldView, inverse);
            TransposeMatrix4x4(inverse.m_Data, &m);
            break;
        }
        case kShaderInstanceMatM: m = m_World; break;
        // Only kShaderInstanceMatInvM gets here, since kOrder holds no other value without a case.
        default: Matrix4x4f::Invert_General3D(m_World, m); break;
        }
        for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
        {
            const GpuProgramParameters* params = m_StageParams[stage];
            if (params == nullptr)
                continue;
            const BuiltinMatrixParamSlots::Entry& builtin = params->GetBuiltinMatrices().entries[slot];
            if (builtin.location < 0)
                continue;
            // The built-in names its buffer by bind index and name; the set
            // keys buffers by name and size.
            for (const ConstantBuffer& cb : params->GetConstantBuffers())
            {
                // Packs the bind index above the low 16 bits of the name, to match the form stored
                // in the built-in's entry: bind index 2 and name 5 give 131077.
                const int32_t key = int32_t((uint32_t(cb.bindIndex) << 16) | (uint32_t(cb.name) & 0xFFFF));
                if (key != builtin.constantBuffer)
                    continue;
                // The 64 bytes are the sixteen floats of one matrix.
                m_ConstantBuffers.WriteByKey(D3D11ConstantBufferKey(cb.name, cb.size), builtin.location, m.m_Data, 64);
                break;
            }
        }
    }
}

// Returns false when the primitive has no topology for the bound programs, and callers then skip
// the draw. The context is used without a null test, so callers must have checked it.
bool GfxDeviceD3D11::SetTopology(GfxPrimitiveType type)
{
    const bool tessellated = m_StagePrograms[kShaderHull] != nullptr || m_StagePrograms[kShaderDomain] != nullptr;
    const D3D11_PRIMITIVE_TOPOLOGY topology = GetD3D11Topology(type, tessellated);
    if (topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED)
        return false;
    // InvalidateState resets the remembered value to undefined, which no topology reaching this
    // test can equal, so the first draw afterwards sets it again.
    if (topology != m_Topology)
    {
        GetD3D11Context()->IASetPrimitiveTopology(topology);
        m_Topology = topology;
        ++m_TopologySets;
    }
    return true;
}

// Binds the streams, applies pending state, picks the input layout and then draws each range.
// SetShadersThreadable has to come first, as it supplies the input signature and stage programs
// used here.
void GfxDeviceD3D11::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                 const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, const ChannelAssigns&)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr)
        return;
    for (int i = 0; i < streamCount; ++i)
    {
        const VertexBufferD3D11* vertices = static_cast<const VertexBufferD3D11*>(streams[i].buffer);
        if (vertices == nullptr || vertices->d3d.buffer == nullptr)
            continue;
        ID3D11Buffer* buffer = vertices->d3d.buffer;
        const UINT stride = streams[i].stride;
        const UINT offset = 0;
        context->IASetVertexBuffers(UINT(i), 1, &buffer, &stride, &offset);
    }
    BeforeDrawCall();
    ID3D11InputLayout* layout = GetD3D11InputLayout(AsD3D11(declaration), m_InputSignature, false, 0);
    // A null layout is a valid binding, so a separate flag tells it apart from one that is unknown
    // after InvalidateState.
    if (!m_InputLayoutKnown || layout != m_InputLayout)
    {
        context->IASetInputLayout(layout);
        m_InputLayout = layout;
        m_InputLayoutKnown = true;
        ++m_InputLayoutSets;
    }
    ID3D11Buffer* indices = indexBuffer != nullptr ? static_cast<IndexBufferD3D11*>(indexBuffer)->d3d.buffer : nullptr;
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        context->IASetIndexBuffer(indices, DXGI_FORMAT_R16_UINT, 0);
        if (!SetTopology(static_cast<GfxPrimitiveType>(range.topology)))
            continue;
        const bool indexed = indices != nullptr;
        // The range gives a byte offset, while the call wants an index count. Indices are 16 bits
        // wide, so byte 12 is index 6.
        if (indexed)
            context->DrawIndexed(range.indexCount, range.firstIndexByte / 2, INT(range.baseVertex));
        else
            context->Draw(range.vertexCount, range.firstVertex);
        m_FrameStats.AddDrawCall(PrimitiveCount(range.topology, int(indexed ? range.indexCount : range.vertexCount)),
                                 int(range.vertexCount));
        // Several ranges in one call count as one batch, though each adds its own draw call.
        if (r == 0)
            m_FrameStats.AddBatch();
    }
}

// Draws with no vertex data bound: slot 0 is emptied and the layout is null, so the vertex program
// has to work without vertex inputs from buffers.
void GfxDeviceD3D11::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr)
        return;
    ID3D11Buffer* none = nullptr;
    const UINT zero = 0;
    context->IASetVertexBuffers(0, 1, &none, &zero, &zero);
    BeforeDrawCall();
    if (!m_InputLayoutKnown || m_InputLayout != nullptr)
    {
        context->IASetInputLayout(nullptr);
        m_InputLayout = nullptr;
        m_InputLayoutKnown = true;
        ++m_InputLayoutSets;
    }
    if (!SetTopology(topology))
        return;
    // An instance count of 1 or less takes the plain draw, so 0 still draws once.
    if (instanceCount > 1)
        context->DrawInstanced(UINT(vertexCount), UINT(instanceCount), 0, 0);
    else
        context->Draw(UINT(vertexCount), 0);
}
