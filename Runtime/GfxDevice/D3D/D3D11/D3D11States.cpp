/*
 * Turns the engine's render-state descriptions into Direct3D 11 state objects and caches them by
 * content. The Create methods file a description and return the address of its stored record; only
 * blend states get their native object there. Depth, stencil and raster descriptions wait for
 * GetDepthStencilState and GetRasterizerState, because their native objects also depend on inputs
 * given later, such as mirrored scale or a global depth bias. The cache owns the native objects
 * until ReleaseAll, after which no pointer it returned may be used.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11States.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Globals.h"

// The order means nothing as a ranking; it only has to be consistent for the lookup. Padding bytes
// count as well, so keys that are put together field by field are zeroed first.
template<class T>
bool D3D11BytewiseLess<T>::operator()(const T& a, const T& b) const
{
    return std::memcmp(&a, &b, sizeof(T)) < 0;
}
// The operator's body is visible only in this source file, so a key type used elsewhere must be
// listed here or it will not link.
template struct D3D11BytewiseLess<GfxBlendState>;
template struct D3D11BytewiseLess<GfxDepthState>;
template struct D3D11BytewiseLess<GfxStencilState>;
template struct D3D11BytewiseLess<GfxRasterState>;
template struct D3D11BytewiseLess<D3D11RasterizerKey>;
template struct D3D11BytewiseLess<D3D11DepthStencilKey>;

namespace
{
// Indexed by the engine's blend mode, so the order is fixed: mode 5 is SRC_ALPHA and mode 10 is
// INV_SRC_ALPHA.
const D3D11_BLEND kColorFactors[] = {
    D3D11_BLEND_ZERO,           D3D11_BLEND_ONE,           D3D11_BLEND_DEST_COLOR,    D3D11_BLEND_SRC_COLOR,
    D3D11_BLEND_INV_DEST_COLOR, D3D11_BLEND_SRC_ALPHA,     D3D11_BLEND_INV_SRC_COLOR, D3D11_BLEND_DEST_ALPHA,
    D3D11_BLEND_INV_DEST_ALPHA, D3D11_BLEND_SRC_ALPHA_SAT, D3D11_BLEND_INV_SRC_ALPHA,
};
// Direct3D 11 does not accept colour factors in the alpha slots, so each one becomes its alpha
// counterpart: mode 3 is SRC_COLOR above and SRC_ALPHA here. Both tables must keep the same
// length, as the lookups share kFactorCount.
const D3D11_BLEND kAlphaFactors[] = {
    D3D11_BLEND_ZERO,           D3D11_BLEND_ONE,           D3D11_BLEND_DEST_ALPHA,    D3D11_BLEND_SRC_ALPHA,
    D3D11_BLEND_INV_DEST_ALPHA, D3D11_BLEND_SRC_ALPHA,     D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_DEST_ALPHA,
    D3D11_BLEND_INV_DEST_ALPHA, D3D11_BLEND_SRC_ALPHA_SAT, D3D11_BLEND_INV_SRC_ALPHA,
};
constexpr int kFactorCount = int(sizeof(kColorFactors) / sizeof(kColorFactors[0]));

// Modes from 11 up lie outside the tables and answer ONE.
D3D11_BLEND ColorFactor(uint8_t mode) { return mode < kFactorCount ? kColorFactors[mode] : D3D11_BLEND_ONE; }
D3D11_BLEND AlphaFactor(uint8_t mode) { return mode < kFactorCount ? kAlphaFactors[mode] : D3D11_BLEND_ONE; }

// The 16 consecutive values 5 to 20 correspond to D3D11_LOGIC_OP 0 to 15.
constexpr uint8_t kFirstLogicOp = 5;
constexpr uint8_t kLastLogicOp = 20;

// Logic operations (and anything unknown) blend as an add.
D3D11_BLEND_OP BlendOperation(uint8_t op)
{
    switch (op)
    {
    case kBlendOpSub: return D3D11_BLEND_OP_SUBTRACT;
    case kBlendOpRevSub: return D3D11_BLEND_OP_REV_SUBTRACT;
    case kBlendOpMin: return D3D11_BLEND_OP_MIN;
    case kBlendOpMax: return D3D11_BLEND_OP_MAX;
    default: return D3D11_BLEND_OP_ADD;
    }
}

// The engine's red 8, green 4, blue 2, alpha 1 to Direct3D's red 1, green
// 2, blue 4, alpha 8.
UINT8 WriteMask(uint32_t mask) { return UINT8(((mask & 8) ? 1 : 0) | ((mask & 4) ? 2 : 0) | ((mask & 2) ? 4 : 0) | ((mask & 1) ? 8 : 0)); }

// Values 1 to 8 are numerically the Direct3D ones, so 4 is LESS_EQUAL. Anything else, 0 included,
// passes as ALWAYS.
D3D11_COMPARISON_FUNC Comparison(uint8_t func) { return func >= 1 && func <= 8 ? D3D11_COMPARISON_FUNC(func) : D3D11_COMPARISON_ALWAYS; }

// The engine counts from 0 and Direct3D from 1: 0 becomes KEEP (1) and 7 becomes DECR (8). Larger
// values fall back to KEEP.
D3D11_STENCIL_OP StencilOperation(uint8_t op) { return op <= 7 ? D3D11_STENCIL_OP(op + 1) : D3D11_STENCIL_OP_KEEP; }

// Takes pass before fail. The four arguments share one type, so a swapped pair would compile
// unnoticed.
D3D11_DEPTH_STENCILOP_DESC Face(uint8_t func, uint8_t pass, uint8_t fail, uint8_t zfail)
{
    D3D11_DEPTH_STENCILOP_DESC face = {};
    face.StencilFunc = Comparison(func);
    face.StencilPassOp = StencilOperation(pass);
    face.StencilFailOp = StencilOperation(fail);
    face.StencilDepthFailOp = StencilOperation(zfail);
    return face;
}
} // namespace

// Equal descriptions return the same record. The native object is made on the first request only.
const DeviceBlendStateD3D11* D3D11StateCache::CreateBlendState(const GfxBlendState& state)
{
    auto found = m_Blend.find(state);
    if (found != m_Blend.end())
        return &found->second;
    DeviceBlendStateD3D11 record;
    record.sourceState = state;
    // The request for alpha to coverage is ignored unless m_Level10 is set.
    const BOOL alphaToCoverage = m_Level10 && state.alphaToMask ? TRUE : FALSE;
    int srcName = 0, dstName = 0;
    // Without logic-op support or the newer device interface, these operations take the branch
    // below, where BlendOperation turns them into an add.
    if (state.blendOp >= kFirstLogicOp && state.blendOp <= kLastLogicOp && m_LogicOps && m_Device1 != nullptr)
    {
        // The zeroed descriptor keeps BlendEnable off, since Direct3D does not allow blending and
        // a logic operation together. It also keeps IndependentBlendEnable off, so target 0 serves
        // all render targets.
        D3D11_BLEND_DESC1 desc = {};
        desc.AlphaToCoverageEnable = alphaToCoverage;
        desc.RenderTarget[0].LogicOpEnable = TRUE;
        // A blendOp of 5 gives 0, CLEAR, and 20 gives 15, OR_INVERTED.
        desc.RenderTarget[0].LogicOp = D3D11_LOGIC_OP(state.blendOp - kFirstLogicOp);
        desc.RenderTarget[0].RenderTargetWriteMask = WriteMask(state.renderTargetWriteMask);
        ID3D11BlendState1* native = nullptr;
        if (SUCCEEDED(m_Device1->CreateBlendState1(&desc, &native)))
            record.native = native;
    }
    else if (m_Device != nullptr)
    {
        D3D11_BLEND_DESC desc = {};
        desc.AlphaToCoverageEnable = alphaToCoverage;
        D3D11_RENDER_TARGET_BLEND_DESC& target = desc.RenderTarget[0];
        target.BlendEnable = state.IsBlendingDisabled() ? FALSE : TRUE;
        target.SrcBlend = ColorFactor(state.srcBlend);
        target.DestBlend = ColorFactor(state.dstBlend);
        target.SrcBlendAlpha = AlphaFactor(state.srcBlendAlpha);
        target.DestBlendAlpha = AlphaFactor(state.dstBlendAlpha);
        target.BlendOp = BlendOperation(state.blendOp);
        target.BlendOpAlpha = BlendOperation(state.blendOpAlpha);
        target.RenderTargetWriteMask = WriteMask(state.renderTargetWriteMask);
        srcName = int(target.SrcBlend);
        dstName = int(target.DestBlend);
        if (FAILED(m_Device->CreateBlendState(&desc, &record.native)))
            record.native = nullptr;
    }
    SetD3D11DebugNameF(record.native, "BlendState-%d-%d", srcName, dstName);
    // A failed creation is stored as well, so the same description is not tried again before
    // ReleaseAll.
    return &m_Blend.emplace(state, record).first->second;
}

// try_emplace leaves an existing record untouched, so equal descriptions share one address. No
// native object is made yet, because Direct3D keeps depth and stencil in a single object.
const DeviceDepthState* D3D11StateCache::CreateDepthState(const GfxDepthState& state)
{
    return &m_Depth.try_emplace(state, DeviceDepthState{state}).first->second;
}

const DeviceStencilState* D3D11StateCache::CreateStencilState(const GfxStencilState& state)
{
    return &m_Stencil.try_emplace(state, DeviceStencilState{state}).first->second;
}

// The native object waits for GetRasterizerState, which knows the remaining inputs.
const DeviceRasterState* D3D11StateCache::CreateRasterState(const GfxRasterState& state)
{
    return &m_Raster.try_emplace(state, DeviceRasterState{state}).first->second;
}

// A null depth leaves depth testing off and a null stencil leaves the stencil test off, as the
// descriptor starts zeroed.
ID3D11DepthStencilState* D3D11StateCache::GetDepthStencilState(const DeviceDepthState* depth, const DeviceStencilState* stencil,
                                                               bool negativeScale, bool userBackface)
{
    D3D11DepthStencilKey key;
    // The map compares raw bytes, so padding left unset could make equal keys miss each other.
    std::memset(&key, 0, sizeof(key));
    if (depth != nullptr)
        key.depth = depth->sourceState;
    if (stencil != nullptr)
        key.stencil = stencil->sourceState;
    // A mirrored scale and user backfaces cancel out: the faces flip only when exactly one of them
    // is set.
    key.flip = negativeScale != userBackface ? 1 : 0;
    auto found = m_NativeDepthStencil.find(key);
    if (found != m_NativeDepthStencil.end())
        return found->second;

    D3D11_DEPTH_STENCIL_DESC desc = {};
    if (depth != nullptr)
    {
        desc.DepthEnable = TRUE;
        desc.DepthWriteMask = key.depth.depthWrite ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
        desc.DepthFunc = Comparison(key.depth.depthFunc);
    }
    if (stencil != nullptr)
    {
        const GfxStencilState& s = key.stencil;
        desc.StencilEnable = s.stencilEnable ? TRUE : FALSE;
        desc.StencilReadMask = s.readMask;
        desc.StencilWriteMask = s.writeMask;
        desc.FrontFace = Face(s.stencilFuncFront, s.stencilPassOpFront, s.stencilFailOpFront, s.stencilZFailOpFront);
        desc.BackFace = Face(s.stencilFuncBack, s.stencilPassOpBack, s.stencilFailOpBack, s.stencilZFailOpBack);
        // A flip means that what Direct3D sees as the front face is the engine's back face, so the
        // two sets of operations trade places.
        if (key.flip)
            std::swap(desc.FrontFace, desc.BackFace);
    }
    ID3D11DepthStencilState* native = nullptr;
    if (m_Device == nullptr || FAILED(m_Device->CreateDepthStencilState(&desc, &native)))
        native = nullptr;
    SetD3D11DebugNameF(native, "DepthStencilState-%d-%d", int(desc.DepthWriteMask), int(desc.DepthFunc));
    // A null from a failed creation is cached too, and later calls return it without trying again.
    m_NativeDepthStencil.emplace(key, native);
    return native;
}

// Gathers everything the native state depends on, so GetRasterizerState can fill its descriptor
// from the key alone. An input left out here would let two different states share one object.
D3D11RasterizerKey D3D11StateCache::MakeRasterizerKey(const GfxRasterState& raster, const D3D11RasterInputs& inputs)
{
    D3D11RasterizerKey key;
    std::memset(&key, 0, sizeof(key));
    // A forced cull mode replaces the state's own; kCullUnknown means nothing is forced.
    key.cullMode = inputs.forcedCull != kCullUnknown ? inputs.forcedCull : raster.cullMode;
    // The sum is made in float and cut toward zero: a bias of 2 with a global 0.75 gives 2.75 and
    // is stored as 2.
    key.depthBias = int32_t(float(raster.depthBias) + inputs.globalDepthBias);
    key.slopeDepthBias = float(double(raster.slopeScaledDepthBias) + double(inputs.globalSlopeDepthBias));
    // With culling off there is no side to swap, so flip stays 0 and mirrored and unmirrored draws
    // share one object.
    key.flip = key.cullMode != kCullOff && inputs.negativeScale != inputs.userBackface ? 1 : 0;
    key.frontCounterClockwise = inputs.invertProjection ? 1 : 0;
    key.wireframe = inputs.wireframe ? 1 : 0;
    key.scissor = inputs.scissor ? 1 : 0;
    return key;
}

ID3D11RasterizerState* D3D11StateCache::GetRasterizerState(const DeviceRasterState& raster, const D3D11RasterInputs& inputs)
{
    const D3D11RasterizerKey key = MakeRasterizerKey(raster.sourceState, inputs);
    auto found = m_NativeRasterizer.find(key);
    if (found != m_NativeRasterizer.end())
        return found->second;

    D3D11_RASTERIZER_DESC desc = {};
    desc.FillMode = key.wireframe ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
    switch (key.cullMode)
    {
    case kCullOff: desc.CullMode = D3D11_CULL_NONE; break;
    // The flip is expressed by swapping the culled side, so FrontCounterClockwise is left to
    // follow invertProjection alone. With flip set, kCullBack becomes CULL_FRONT.
    case kCullFront: desc.CullMode = key.flip ? D3D11_CULL_BACK : D3D11_CULL_FRONT; break;
    case kCullBack: desc.CullMode = key.flip ? D3D11_CULL_FRONT : D3D11_CULL_BACK; break;
    default: ErrorString("Unsupported cull mode!"); break;
    }
    desc.FrontCounterClockwise = key.frontCounterClockwise ? TRUE : FALSE;
    desc.DepthBias = key.depthBias;
    desc.DepthBiasClamp = 0.0f;
    desc.SlopeScaledDepthBias = key.slopeDepthBias;
    // Must be set explicitly, as the zeroed descriptor would turn depth clipping off.
    desc.DepthClipEnable = TRUE;
    desc.ScissorEnable = key.scissor ? TRUE : FALSE;
    desc.MultisampleEnable = TRUE;
    desc.AntialiasedLineEnable = FALSE;
    ID3D11RasterizerState* native = nullptr;
    if (m_Device == nullptr || FAILED(m_Device->CreateRasterizerState(&desc, &native)))
        native = nullptr;
    SetD3D11DebugNameF(native, "RasterizerState-%d-%d", int(desc.FrontCounterClockwise), int(desc.FillMode));
    m_NativeRasterizer.emplace(key, native);
    return native;
}

// Only these three maps hold native objects; the depth, stencil and raster maps hold descriptions.
// The objects are released before the maps are cleared, since clearing first would lose the
// pointers.
void D3D11StateCache::ReleaseAll()
{
    for (auto& entry : m_Blend)
        ReleaseD3D11Object(entry.second.native);
    for (auto& entry : m_NativeRasterizer)
        ReleaseD3D11Object(entry.second);
    for (auto& entry : m_NativeDepthStencil)
        ReleaseD3D11Object(entry.second);
    m_Blend.clear();
    m_Depth.clear();
    m_Stencil.clear();
    m_Raster.clear();
    m_NativeRasterizer.clear();
    m_NativeDepthStencil.clear();
}
