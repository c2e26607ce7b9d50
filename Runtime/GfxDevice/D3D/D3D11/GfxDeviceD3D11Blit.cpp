// The Direct3D 11 device's internal blit: a textured quad drawn with the
// built-in blit programs through immediate mode.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/D3D/Blit/D3DBlitShaders.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11InputSignatures.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"

// Draws one textured quad over the whole viewport with two internal programs, which the first call
// creates and members keep. A failed creation sets m_BlitFailed, and calls return false while it
// is set. SetShadersThreadable first takes the stages' programs away, then the blit shaders go
// straight to the context, and m_AppliedShaders and m_InputSignature must agree with them before
// ImmediateBegin to ImmediateEnd issue the corners. Blend, depth and raster state stay as the blit
// set them.
bool GfxDeviceD3D11::BlitTexture(float leftU, float bottomV, float rightU, float topV, ID3D11ShaderResourceView* view)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    ID3D11Device* device = GetD3D11Device();
    if (context == nullptr || device == nullptr || m_BlitFailed)
        return false;

    GfxBlendState blend = {};
    blend.renderTargetWriteMask = 15;
    blend.srcBlend = blend.srcBlendAlpha = kBlendOne;
    blend.dstBlend = blend.dstBlendAlpha = kBlendZero;
    SetBlendState(CreateBlendState(blend));
    SetDepthState(CreateDepthState(GfxDepthState{false, kFuncAlways}));
    GfxRasterState raster = {};
    raster.cullMode = kCullOff;
    SetRasterState(CreateRasterState(raster));

    if (m_BlitVertexShader == nullptr)
    {
        const HRESULT hr = device->CreateVertexShader(kD3DBlitVertexShader, kD3DBlitVertexShaderSize, nullptr, &m_BlitVertexShader);
        if (FAILED(hr))
        {
            ErrorString(Format("d3d11: failed to create internal blit vertex shader, HR=%x", unsigned(hr)).c_str());
            m_BlitVertexShader = nullptr;
            m_BlitFailed = true;
            return false;
        }
        // Interned only when the vertex shader is created, since later calls reuse the member.
        m_BlitSignature = InternD3D11InputSignature(kD3DBlitVertexShader, kD3DBlitVertexShaderSize);
    }
    if (m_BlitPixelShader == nullptr)
    {
        const HRESULT hr = device->CreatePixelShader(kD3DBlitPixelShader, kD3DBlitPixelShaderSize, nullptr, &m_BlitPixelShader);
        if (FAILED(hr))
        {
            ErrorString(Format("d3d11: failed to create internal blit pixel shader, HR=%x", unsigned(hr)).c_str());
            m_BlitPixelShader = nullptr;
            m_BlitFailed = true;
            return false;
        }
    }

    // The stages forget their programs; the next SetShaders sets them again.
    GpuProgram* none[kShaderTypeCount] = {};
    const GpuProgramParameters* noParams[kShaderTypeCount] = {};
    const uint8_t* noBuffers[kShaderTypeCount] = {};
    SetShadersThreadable(none, noParams, noBuffers);
    context->VSSetShader(m_BlitVertexShader, nullptr, 0);
    context->PSSetShader(m_BlitPixelShader, nullptr, 0);
    // The context was called directly, so the device's record of the applied programs is brought
    // in line by hand.
    m_AppliedShaders[kShaderVertex] = m_BlitVertexShader;
    m_AppliedShaders[kShaderFragment] = m_BlitPixelShader;
    m_InputSignature = m_BlitSignature;

    ID3D11SamplerState* sampler = m_Textures.GetBuiltinSampler(0);
    context->PSSetShaderResources(0, 1, &view);
    context->PSSetSamplers(0, 1, &sampler);
    // The slot was filled behind the cache's back, so the cached ids drop to 0 and no longer name
    // the texture bound there before.
    m_BoundTextures[kShaderFragment][0] = 0;
    m_BoundSamplerTextures[kShaderFragment][0] = 0;
    m_Textures.ForgetSamplerBindings();

    ImmediateBegin(kPrimitiveQuads, nullptr);
    ImmediateTexCoordAll(leftU, bottomV, 0.0f);
    // With the arguments 0, 0, 1, 1 this corner gets (0, 0) and the opposite one at (1, 1) gets
    // (1, 1).
    ImmediateVertex(-1.0f, -1.0f, 0.1f);
    ImmediateTexCoordAll(leftU, topV, 0.0f);
    ImmediateVertex(-1.0f, 1.0f, 0.1f);
    ImmediateTexCoordAll(rightU, topV, 0.0f);
    ImmediateVertex(1.0f, 1.0f, 0.1f);
    ImmediateTexCoordAll(rightU, bottomV, 0.0f);
    ImmediateVertex(1.0f, -1.0f, 0.1f);
    ImmediateEnd();

    // The view belongs to the caller, so slot 0 lets go of it after the draw.
    ID3D11ShaderResourceView* unbound = nullptr;
    context->PSSetShaderResources(0, 1, &unbound);
    // The blit programs are not the stages' programs: set them again next time.
    m_AppliedShaders[kShaderVertex] = reinterpret_cast<ID3D11DeviceChild*>(~uintptr_t(0));
    // All ones equals neither a live shader nor null, so a comparison fails even for a stage that
    // has no program.
    m_AppliedShaders[kShaderFragment] = reinterpret_cast<ID3D11DeviceChild*>(~uintptr_t(0));
    m_InputSignature = nullptr;
    return true;
}
