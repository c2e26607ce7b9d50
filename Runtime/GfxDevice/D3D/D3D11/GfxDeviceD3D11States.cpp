// The Direct3D 11 device's fixed-function state: the current descriptions
// and the native objects last given to the context.
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"

// Keeps the requested fixed-function state and passes it to the context only on a change. Blend
// state goes out at once, while the raster and depth-stencil setters store their value and raise a
// dirty flag. ApplyDepthStencilState and ApplyRasterizerState then look up one native object for
// all inputs together, so they have to run after the setters and before the draw. Descriptions are
// compared by pointer, so new contents behind the same pointer go unnoticed.
void GfxDeviceD3D11::SetBlendState(const DeviceBlendState* state)
{
    if (m_BlendKnown && state == m_CurrentBlend)
        return;
    m_CurrentBlend = state;
    m_BlendKnown = true;
    ID3D11BlendState* native = state != nullptr ? static_cast<const DeviceBlendStateD3D11*>(state)->native : nullptr;
    if (ID3D11DeviceContext* context = GetD3D11Context())
        context->OMSetBlendState(native, nullptr, 0xFFFFFFFFu);
}

void GfxDeviceD3D11::SetRasterState(const DeviceRasterState* state)
{
    if (state != m_CurrentRaster)
        m_RasterizerDirty = true;
    m_CurrentRaster = state;
}

void GfxDeviceD3D11::SetDepthState(const DeviceDepthState* state)
{
    if (state != m_CurrentDepth)
        m_DepthStencilDirty = true;
    m_CurrentDepth = state;
}

void GfxDeviceD3D11::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (state != m_CurrentStencil || stencilRef != m_StencilRef)
        m_DepthStencilDirty = true;
    m_CurrentStencil = state;
    m_StencilRef = stencilRef;
}

void GfxDeviceD3D11::SetUserBackfaceMode(bool enable)
{
    // The mode is an input to both native lookups, so both flags go up, as they do for negative
    // scale.
    if (enable != m_UserBackfaceMode)
        m_DepthStencilDirty = m_RasterizerDirty = true;
    m_UserBackfaceMode = enable;
}

void GfxDeviceD3D11::SetForceCullMode(CullMode mode)
{
    if (mode != m_ForcedCullMode)
        m_RasterizerDirty = true;
    m_ForcedCullMode = mode;
}

void GfxDeviceD3D11::SetWireframe(bool wire)
{
    if (wire != m_Wireframe)
        m_RasterizerDirty = true;
    m_Wireframe = wire;
}

void GfxDeviceD3D11::SetNegativeScaleCulling(bool enable)
{
    if (enable != m_NegativeScale)
        m_DepthStencilDirty = m_RasterizerDirty = true;
    m_NegativeScale = enable;
}

void GfxDeviceD3D11::SetInvertProjectionMatrix(bool invert)
{
    // The old value is read from the base class, so this test must come before the base call
    // stores the new one.
    if (invert != GetInvertProjectionMatrix())
        m_RasterizerDirty = true;
    GfxDevice::SetInvertProjectionMatrix(invert);
}

void GfxDeviceD3D11::SetGlobalDepthBias(float bias, float slopeBias)
{
    if (bias != m_GlobalDepthBias || slopeBias != m_GlobalSlopeDepthBias)
        m_RasterizerDirty = true;
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
}

void GfxDeviceD3D11::ApplyDepthStencilState()
{
    if (!m_DepthStencilDirty)
        return;
    m_DepthStencilDirty = false;
    ID3D11DepthStencilState* native = m_States.GetDepthStencilState(m_CurrentDepth, m_CurrentStencil, m_NegativeScale, m_UserBackfaceMode);
    // Different descriptions can lead to the same native object, so a raised flag need not end in
    // a call. The stencil reference is not part of that object and is compared on its own.
    if (m_DepthStencilKnown && native == m_AppliedDepthStencil && m_StencilRef == m_AppliedStencilRef)
        return;
    if (ID3D11DeviceContext* context = GetD3D11Context())
        context->OMSetDepthStencilState(native, UINT(m_StencilRef));
    m_AppliedDepthStencil = native;
    m_AppliedStencilRef = m_StencilRef;
    m_DepthStencilKnown = true;
}

void GfxDeviceD3D11::ApplyRasterizerState()
{
    // Without a raster description the flag stays up, so the work is done by the first call after
    // one is set.
    if (!m_RasterizerDirty || m_CurrentRaster == nullptr)
        return;
    m_RasterizerDirty = false;
    D3D11RasterInputs inputs;
    inputs.forcedCull = m_ForcedCullMode;
    inputs.globalDepthBias = m_GlobalDepthBias;
    inputs.globalSlopeDepthBias = m_GlobalSlopeDepthBias;
    inputs.negativeScale = m_NegativeScale;
    inputs.userBackface = m_UserBackfaceMode;
    inputs.invertProjection = GetInvertProjectionMatrix();
    inputs.wireframe = m_Wireframe;
    // Scissoring is read only when the flag is up, so code that switches it must also raise
    // m_RasterizerDirty.
    inputs.scissor = IsScissorEnabled();
    ID3D11RasterizerState* native = m_States.GetRasterizerState(*m_CurrentRaster, inputs);
    if (m_RasterizerKnown && native == m_AppliedRasterizer)
        return;
    if (ID3D11DeviceContext* context = GetD3D11Context())
        context->RSSetState(native);
    m_AppliedRasterizer = native;
    m_RasterizerKnown = true;
}
