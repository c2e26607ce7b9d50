// The Direct3D 9 device's render-state records and cache, and the winding
// that the inverted projection, negative scale and user back-face mode flip.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/D3D/D3D9/D3D9Caps.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"

namespace
{
// Indexed by the engine's blend mode, so the order is fixed by those values: modes 5 and 10 give
// SRCALPHA and INVSRCALPHA, the usual transparency pair.
const DWORD kBlendModes[11] = {D3DBLEND_ZERO,         D3DBLEND_ONE,         D3DBLEND_DESTCOLOR,   D3DBLEND_SRCCOLOR,
                               D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHA,    D3DBLEND_INVSRCCOLOR, D3DBLEND_DESTALPHA,
                               D3DBLEND_INVDESTALPHA, D3DBLEND_SRCALPHASAT, D3DBLEND_INVSRCALPHA};
// Indexed by the engine's compare function. Both 0 and 8 mean ALWAYS.
const DWORD kCompare[9] = {D3DCMP_ALWAYS,  D3DCMP_NEVER,    D3DCMP_LESS,         D3DCMP_EQUAL, D3DCMP_LESSEQUAL,
                           D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS};

// A mode past the table reads as ONE instead of indexing out of bounds; the helpers below fall
// back to ALWAYS, ADD and KEEP in the same way.
DWORD Blend(uint8_t mode) { return mode < 11 ? kBlendModes[mode] : DWORD(D3DBLEND_ONE); }
DWORD Compare(uint8_t function) { return function < 9 ? kCompare[function] : DWORD(D3DCMP_ALWAYS); }
DWORD BlendOperation(uint8_t op)
{
    static const DWORD kOps[5] = {D3DBLENDOP_ADD, D3DBLENDOP_SUBTRACT, D3DBLENDOP_REVSUBTRACT, D3DBLENDOP_MIN, D3DBLENDOP_MAX};
    return op < 5 ? kOps[op] : DWORD(D3DBLENDOP_ADD);
}
// Direct3D numbers its eight stencil operations from 1 in the engine's order, so adding one is the
// whole translation: 0 becomes KEEP (1) and 7 becomes DECR (8).
DWORD StencilOperation(uint8_t op) { return op < 8 ? DWORD(op) + 1 : DWORD(D3DSTENCILOP_KEEP); }

// Subtract and reverse subtract, minimum and maximum: both need the caps' blend operations.
bool BlendOpAllowed(DWORD op) { return op == D3DBLENDOP_ADD || (gD3D9Caps.caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP) != 0; }

// SetRenderState takes only DWORDs, and float states expect the raw bits, not a converted number:
// 1.0f has to arrive as 0x3F800000, not as 1.
DWORD FloatBits(float value)
{
    DWORD bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

// Does nothing without a device, yet the callers still record the value as sent. The cached values
// therefore mean nothing to a newly made device until InvalidateState has run.
void GfxDeviceD3D9::SetState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (IDirect3DDevice9* device = GetD3DDevice())
        device->SetRenderState(state, value);
}

// Forgets everything believed to be on the device. The current records become null and the cached
// values take sentinels such as -1 that no translated state equals, so the next Set call of each
// kind sends its state again.
void GfxDeviceD3D9::InvalidateState()
{
    GfxDeviceNull::InvalidateState();
    m_CurrentBlend = nullptr;
    m_CurrentDepth = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentRaster = nullptr;
    m_AlphaBlend = m_SrcBlend = m_DstBlend = m_SrcBlendAlpha = m_DstBlendAlpha = m_BlendOp = m_BlendOpAlpha = -1;
    m_ColorWriteMask = m_StencilRef = m_DepthFunc = m_DepthWrite = m_CullIndex = m_SRGBWriteSent = -1;
    m_D3DCull = 0x7FFFFFFF;
    m_DepthBias = m_SlopeBias = -1000.0f;
    m_ScissorEnabled = -1;
    ResetTransforms();
    InvalidateShaderState();
    IDirect3DDevice9* device = GetD3DDevice();
    // A lost device has only its cached values reset; no calls are made on it.
    if (device != nullptr && !m_DeviceLost)
    {
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        // m_CurrentRaster is null by now, so this sends a cull mode only when one is forced.
        // Otherwise the next SetRasterState sends it.
        ApplyCullMode();
        device->SetRenderState(D3DRS_LOCALVIEWER, TRUE);
        // The device's draws without a shader carry their own colours and
        // no normals: lit, they would come out black.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
    }
}

// Equal descriptions share one record, and SetBlendState compares records by address. The
// container must therefore keep its elements in place as it grows, or the pointers handed out and
// m_CurrentBlend would dangle. The other Create functions depend on the same rule.
const DeviceBlendState* GfxDeviceD3D9::CreateBlendState(const GfxBlendState& state)
{
    auto found = m_BlendStates.find(state);
    if (found != m_BlendStates.end())
        return &found->second;
    BlendRecord record;
    record.sourceState = state;
    const uint32_t mask = state.renderTargetWriteMask;
    // The engine's mask has red in the highest bit and alpha in the lowest, the reverse of
    // Direct3D. A mask of 14 (8 + 4 + 2, colour without alpha) becomes red 1 + green 2 + blue 4 =
    // 7.
    record.writeMask = ((mask & 8) ? D3DCOLORWRITEENABLE_RED : 0u) | ((mask & 4) ? D3DCOLORWRITEENABLE_GREEN : 0u) |
                       ((mask & 2) ? D3DCOLORWRITEENABLE_BLUE : 0u) | ((mask & 1) ? D3DCOLORWRITEENABLE_ALPHA : 0u);
    return &m_BlendStates.emplace(state, record).first->second;
}

const DeviceDepthState* GfxDeviceD3D9::CreateDepthState(const GfxDepthState& state)
{
    auto found = m_DepthStates.find(state);
    if (found != m_DepthStates.end())
        return &found->second;
    DepthRecord record;
    record.sourceState = state;
    // Translated once here, so that SetDepthState can send the value as it is.
    record.function = Compare(state.depthFunc);
    return &m_DepthStates.emplace(state, record).first->second;
}

const DeviceStencilState* GfxDeviceD3D9::CreateStencilState(const GfxStencilState& state)
{
    auto found = m_StencilStates.find(state);
    if (found != m_StencilStates.end())
        return &found->second;
    StencilRecord record;
    record.sourceState = state;
    // Each face is stored as compare function, fail, depth fail, pass. ApplyStencilFaces reads the
    // array by these positions.
    record.front[0] = Compare(state.stencilFuncFront);
    record.front[1] = StencilOperation(state.stencilFailOpFront);
    record.front[2] = StencilOperation(state.stencilZFailOpFront);
    record.front[3] = StencilOperation(state.stencilPassOpFront);
    record.back[0] = Compare(state.stencilFuncBack);
    record.back[1] = StencilOperation(state.stencilFailOpBack);
    record.back[2] = StencilOperation(state.stencilZFailOpBack);
    record.back[3] = StencilOperation(state.stencilPassOpBack);
    return &m_StencilStates.emplace(state, record).first->second;
}

const DeviceRasterState* GfxDeviceD3D9::CreateRasterState(const GfxRasterState& state)
{
    auto found = m_RasterStates.find(state);
    if (found != m_RasterStates.end())
        return &found->second;
    RasterRecord record;
    record.sourceState = state;
    return &m_RasterStates.emplace(state, record).first->second;
}

void GfxDeviceD3D9::SetBlendState(const DeviceBlendState* state)
{
    const auto* record = static_cast<const BlendRecord*>(state);
    if (record == m_CurrentBlend)
        return;
    // A null state sends nothing but clears the current record, so that setting the earlier record
    // again goes through the comparisons below instead of returning at once.
    m_CurrentBlend = record;
    if (record == nullptr)
        return;
    // A target that keeps no colour takes no colour writes.
    const DWORD mask = ActiveTargetHasColor() ? record->writeMask : 0;
    if (int(mask) != m_ColorWriteMask)
    {
        SetState(D3DRS_COLORWRITEENABLE, mask);
        // With independent write masks, targets 1 to 3 have masks of their own that
        // COLORWRITEENABLE does not reach, so each gets the same value.
        if (gD3D9Caps.caps.PrimitiveMiscCaps & D3DPMISCCAPS_INDEPENDENTWRITEMASKS)
            for (D3DRENDERSTATETYPE other : {D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3})
                SetState(other, mask);
        m_ColorWriteMask = int(mask);
    }
    const GfxBlendState& s = record->sourceState;
    const int src = int(Blend(s.srcBlend)), dst = int(Blend(s.dstBlend));
    const int srcAlpha = int(Blend(s.srcBlendAlpha)), dstAlpha = int(Blend(s.dstBlendAlpha));
    const int op = int(BlendOperation(s.blendOp)), opAlpha = int(BlendOperation(s.blendOpAlpha));
    // One times source plus zero times destination is the source itself, so blending is switched
    // off. The cached factors stay as they are, because the device still holds them and the next
    // blended state is compared with them.
    if (src == D3DBLEND_ONE && dst == D3DBLEND_ZERO && srcAlpha == D3DBLEND_ONE && dstAlpha == D3DBLEND_ZERO)
    {
        if (m_AlphaBlend != FALSE)
        {
            SetState(D3DRS_ALPHABLENDENABLE, FALSE);
            m_AlphaBlend = FALSE;
        }
        return;
    }
    if (src != m_SrcBlend || dst != m_DstBlend)
    {
        SetState(D3DRS_SRCBLEND, DWORD(src));
        SetState(D3DRS_DESTBLEND, DWORD(dst));
        m_SrcBlend = src;
        m_DstBlend = dst;
    }
    // A disallowed operation is neither sent nor cached: a later change tries again.
    if (op != m_BlendOp && BlendOpAllowed(DWORD(op)))
    {
        SetState(D3DRS_BLENDOP, DWORD(op));
        m_BlendOp = op;
    }
    // Without this capability the alpha factors are not sent, and the colour factors apply to
    // alpha as well.
    if ((gD3D9Caps.caps.PrimitiveMiscCaps & D3DPMISCCAPS_SEPARATEALPHABLEND) &&
        (srcAlpha != m_SrcBlendAlpha || dstAlpha != m_DstBlendAlpha || opAlpha != m_BlendOpAlpha))
    {
        SetState(D3DRS_SEPARATEALPHABLENDENABLE, srcAlpha == src && dstAlpha == dst && opAlpha == op ? FALSE : TRUE);
        SetState(D3DRS_SRCBLENDALPHA, DWORD(srcAlpha));
        SetState(D3DRS_DESTBLENDALPHA, DWORD(dstAlpha));
        m_SrcBlendAlpha = srcAlpha;
        m_DstBlendAlpha = dstAlpha;
        if (BlendOpAllowed(DWORD(opAlpha)))
        {
            SetState(D3DRS_BLENDOPALPHA, DWORD(opAlpha));
            m_BlendOpAlpha = opAlpha;
        }
    }
    // Comes after the factors and the operations. The cached value may be -1 after
    // InvalidateState, so the test is against TRUE and not for zero.
    if (m_AlphaBlend != TRUE)
    {
        SetState(D3DRS_ALPHABLENDENABLE, TRUE);
        m_AlphaBlend = TRUE;
    }
}

void GfxDeviceD3D9::SetDepthState(const DeviceDepthState* state)
{
    const auto* record = static_cast<const DepthRecord*>(state);
    if (record == m_CurrentDepth)
        return;
    m_CurrentDepth = record;
    if (record == nullptr)
        return;
    // The cache holds the engine's function number, not the translated one, so a change from 0 to
    // 8 is sent although both are ALWAYS.
    if (int(record->sourceState.depthFunc) != m_DepthFunc)
    {
        SetState(D3DRS_ZFUNC, record->function);
        m_DepthFunc = record->sourceState.depthFunc;
    }
    if (int(record->sourceState.depthWrite) != m_DepthWrite)
    {
        SetState(D3DRS_ZWRITEENABLE, record->sourceState.depthWrite ? TRUE : FALSE);
        m_DepthWrite = record->sourceState.depthWrite;
    }
}

// Has no cache for single fields: a different record or reference value sends the full set. The
// reference is not part of the record, so the same record with a new reference must pass the first
// test.
void GfxDeviceD3D9::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const auto* record = static_cast<const StencilRecord*>(state);
    if (record == m_CurrentStencil && stencilRef == m_StencilRef)
        return;
    m_CurrentStencil = record;
    if (record == nullptr)
        return;
    const GfxStencilState& s = record->sourceState;
    SetState(D3DRS_STENCILENABLE, s.stencilEnable ? TRUE : FALSE);
    // Two-sided mode stays on so that one draw can use different operations for each winding. The
    // plain stencil states then serve clockwise triangles and the CCW states the others.
    SetState(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
    SetState(D3DRS_STENCILMASK, s.readMask);
    SetState(D3DRS_STENCILWRITEMASK, s.writeMask);
    SetState(D3DRS_STENCILREF, DWORD(stencilRef));
    // Kept apart from the record so that a later change of winding can send the faces again
    // through ApplyStencilFaces.
    memcpy(m_StencilFront, record->front, sizeof(m_StencilFront));
    memcpy(m_StencilBack, record->back, sizeof(m_StencilBack));
    ApplyStencilFaces();
    m_StencilRef = stencilRef;
}

// Each of the three conditions mirrors the winding once, so two of them cancel out: an inverted
// projection with negative scale sums to 2 and is not flipped, while either one alone is.
bool GfxDeviceD3D9::WindingFlipped() const
{
    return (int(GetInvertProjectionMatrix()) + int(m_NegativeScale) + int(m_UserBackfaceMode)) % 2 == 1;
}

// A forced mode wins over the raster state's own. With neither, the index is -1 and the device
// keeps its present mode. Must be called after any change to an input of WindingFlipped.
void GfxDeviceD3D9::ApplyCullMode()
{
    const int index = m_ForcedCull != kCullUnknown ? int(m_ForcedCull)
                      : m_CurrentRaster != nullptr ? int(m_CurrentRaster->sourceState.cullMode)
                                                   : -1;
    if (index < 0 || index > 2)
        return;
    m_CullIndex = index;
    const bool flipped = WindingFlipped();
    // Unflipped, clockwise triangles are the front faces, so culling the back removes
    // counter-clockwise ones (D3DCULL_CCW). Flipped, the same request has to send D3DCULL_CW.
    const DWORD cull = index == kCullOff     ? DWORD(D3DCULL_NONE)
                       : index == kCullFront ? DWORD(flipped ? D3DCULL_CCW : D3DCULL_CW)
                                             : DWORD(flipped ? D3DCULL_CW : D3DCULL_CCW);
    if (cull != m_D3DCull)
    {
        SetState(D3DRS_CULLMODE, cull);
        m_D3DCull = cull;
    }
}

// Front operations belong to clockwise triangles until the winding flips, and then the two sets
// trade places. All eight states are sent on each call, with no comparison against earlier values.
void GfxDeviceD3D9::ApplyStencilFaces()
{
    const bool flipped = WindingFlipped();
    const DWORD* cw = flipped ? m_StencilBack : m_StencilFront;
    const DWORD* ccw = flipped ? m_StencilFront : m_StencilBack;
    SetState(D3DRS_STENCILFUNC, cw[0]);
    SetState(D3DRS_STENCILFAIL, cw[1]);
    SetState(D3DRS_STENCILZFAIL, cw[2]);
    SetState(D3DRS_STENCILPASS, cw[3]);
    SetState(D3DRS_CCW_STENCILFUNC, ccw[0]);
    SetState(D3DRS_CCW_STENCILFAIL, ccw[1]);
    SetState(D3DRS_CCW_STENCILZFAIL, ccw[2]);
    SetState(D3DRS_CCW_STENCILPASS, ccw[3]);
}

void GfxDeviceD3D9::SetRasterState(const DeviceRasterState* state)
{
    const auto* record = static_cast<const RasterRecord*>(state);
    // Stored before ApplyCullMode, which reads the cull mode from it. There is no early return for
    // an unchanged record, because the global biases added below may have changed since it was
    // last set.
    m_CurrentRaster = record;
    if (record == nullptr)
        return;
    ApplyCullMode();
    const float slope = m_GlobalSlopeDepthBias + record->sourceState.slopeScaledDepthBias;
    const float bias = float(record->sourceState.depthBias) + m_GlobalDepthBias;
    if (slope == m_SlopeBias && bias == m_DepthBias)
        return;
    m_SlopeBias = slope;
    m_DepthBias = bias;
    // The summed bias is scaled before its bits are sent: a bias of 2 goes out as the float
    // 2.88e-6. A device without the capability is sent nothing.
    if (gD3D9Caps.caps.RasterCaps & D3DPRASTERCAPS_DEPTHBIAS)
        SetState(D3DRS_DEPTHBIAS, FloatBits(bias * 1.44e-6f));
    if (gD3D9Caps.caps.RasterCaps & D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS)
        SetState(D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(slope));
}

void GfxDeviceD3D9::SetInvertProjectionMatrix(bool invert)
{
    if (invert == GetInvertProjectionMatrix())
        return;
    // The base class has to take the new value first, since WindingFlipped reads it back through
    // GetInvertProjectionMatrix. Called the other way round, culling and stencil would follow the
    // old winding.
    GfxDevice::SetInvertProjectionMatrix(invert);
    ApplyCullMode();
    ApplyStencilFaces();
    // The projection itself depends on the flag, so it is marked for another upload.
    m_Transform.dirty |= TransformState::kProjectionDirty;
}

void GfxDeviceD3D9::SetNegativeScaleCulling(bool enable)
{
    if (enable == m_NegativeScale)
        return;
    // Set before the two calls below, because both work out the winding from it.
    m_NegativeScale = enable;
    ApplyCullMode();
    ApplyStencilFaces();
}

void GfxDeviceD3D9::SetUserBackfaceMode(bool enable)
{
    if (enable == m_UserBackfaceMode)
        return;
    m_UserBackfaceMode = enable;
    ApplyCullMode();
}

// kCullUnknown ends the forcing and hands the choice back to the current raster state, if there is
// one.
void GfxDeviceD3D9::SetForceCullMode(CullMode mode)
{
    if (mode == m_ForcedCull)
        return;
    m_ForcedCull = mode;
    ApplyCullMode();
}

void GfxDeviceD3D9::SetWireframe(bool wire)
{
    SetState(D3DRS_FILLMODE, wire ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    m_Wireframe = wire;
}

void GfxDeviceD3D9::SetSRGBWrite(bool enable)
{
    // The request is kept apart from what is sent. With a target that refuses sRGB, a request of
    // true sends 0; once a target accepts it, SetRenderTargetRefusesSRGB repeats the request and 1
    // is sent without the caller asking again.
    m_SRGBWriteRequested = enable;
    const int effective = enable && !m_TargetRefusesSRGB ? 1 : 0;
    if (effective != m_SRGBWriteSent)
    {
        SetState(D3DRS_SRGBWRITEENABLE, effective ? TRUE : FALSE);
        m_SRGBWriteSent = effective;
    }
}

void GfxDeviceD3D9::SetRenderTargetRefusesSRGB(bool refuses)
{
    m_TargetRefusesSRGB = refuses;
    SetSRGBWrite(m_SRGBWriteRequested);
}

// Binds the streams, the declaration and the pending state once, then issues one native draw for
// each range. A null index buffer selects the non-indexed path, where the count comes from
// vertexCount instead of indexCount.
void GfxDeviceD3D9::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, const ChannelAssigns&)
{
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr || m_DeviceLost)
        return;
    // A stream without storage ends the draw; the streams before it stay bound.
    for (int i = 0; i < streamCount; ++i)
    {
        const auto* buffer = static_cast<const D3D9VertexBuffer*>(streams[i].buffer);
        if (buffer == nullptr || buffer->native == nullptr)
            return;
        device->SetStreamSource(UINT(i), buffer->native, 0, streams[i].stride);
    }
    const auto* indices = static_cast<const D3D9IndexBuffer*>(indexBuffer);
    // An index buffer object without native storage ends the draw; it does not fall back to
    // drawing without indices.
    if (indices != nullptr && indices->native == nullptr)
        return;
    const auto* own = reinterpret_cast<const D3D9VertexDeclaration*>(declaration);
    device->SetVertexDeclaration(own != nullptr ? own->native : nullptr);
    BeforeDrawCall();
    ApplyFixedFunctionTransforms();
    static const D3DPRIMITIVETYPE kTypes[6] = {D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLELIST,
                                               D3DPT_LINELIST,     D3DPT_LINESTRIP,     D3DPT_POINTLIST};
    GfxDeviceStats& stats = GetFrameStats();
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        if (indices != nullptr)
            device->SetIndices(indices->native);
        const int count = int(indices != nullptr ? range.indexCount : range.vertexCount);
        int primitives = 0;
        // Integer division drops an incomplete last primitive: 7 indices make 2 triangles. Strips
        // reuse earlier vertices, so 7 make 5. An unknown topology counts as zero primitives.
        switch (range.topology)
        {
        case kPrimitiveTriangles: primitives = count / 3; break;
        case kPrimitiveTriangleStrip: primitives = count - 2; break;
        case kPrimitiveQuads: primitives = count / 4 * 2; break;
        case kPrimitiveLines: primitives = count / 2; break;
        case kPrimitiveLineStrip: primitives = count - 1; break;
        case kPrimitivePoints: primitives = count; break;
        default: primitives = 0; break;
        }
        const D3DPRIMITIVETYPE type = range.topology < 6 ? kTypes[range.topology] : D3DPT_TRIANGLELIST;
        // The clamp matters for short strips: one index gives 1 - 2 = -1, which as a UINT would be
        // an enormous count. Indices are 16 bits wide, so a byte offset of 12 starts at index 6.
        if (indices != nullptr)
            device->DrawIndexedPrimitive(type, INT(range.baseVertex), range.firstVertex, range.vertexCount, range.firstIndexByte / 2,
                                         UINT(std::max(primitives, 0)));
        else
            device->DrawPrimitive(type, range.firstVertex, UINT(std::max(primitives, 0)));
        if (stats.IsCounting())
        {
            stats.AddDrawCall(primitives, int(range.vertexCount));
            // Each range counts as a draw call, but the whole function call counts as one batch.
            if (r == 0)
                stats.AddBatch();
        }
    }
}
