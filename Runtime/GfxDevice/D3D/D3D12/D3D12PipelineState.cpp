/*
 * Translates the engine's blend, raster, depth and stencil states into native pipeline
 * descriptions and caches the resulting objects. A graphics lookup hashes the raw bytes of the
 * key; on a miss BuildD3D12GraphicsPipelineDesc fills a description through the Fill helpers, the
 * device creates the object and the map keeps its reference. Compute pipelines follow the same
 * path with a smaller key. Both maps live in one static object reached through Caches(). Keys
 * identify shaders by address, so a program's entries have to be removed before its memory can be
 * reused.
 */
#include "Runtime/GfxDevice/D3D/D3D12/D3D12PipelineState.h"

#include <cstring>
#include <functional>
#include <unordered_map>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Fence.h"

namespace
{
// Shared by both hash functors; the hashes stay in memory, so the value only has to be consistent
// within a run.
constexpr uint32_t kPipelineHashSeed = 0xdeadbeef;

// Hashes all 152 bytes, which agrees with the key's memcmp equality. Depth biases of 0.0f and
// -0.0f differ in their bits, so they make two keys and two pipelines.
struct PipelineKeyHash
{
    size_t operator()(const D3D12PipelineKey& key) const noexcept
    {
        uint32_t hash = 0;
        MurmurHash3_x86_32(&key, sizeof(key), kPipelineHashSeed, &hash);
        return hash;
    }
};

// Compute pipelines differ only by root signature and bytecode: the rest of
// the description is always zero.
struct ComputeKey
{
    // The bytecode is identified by address and length, and its contents are never compared.
    ID3D12RootSignature* rootSignature;
    const void* bytecode;
    SIZE_T length;
    bool operator==(const ComputeKey& other) const { return memcmp(this, &other, sizeof(*this)) == 0; }
};
// Three 8-byte fields give 24 bytes without padding. Padding would let stray bytes make equal keys
// hash and compare as different.
static_assert(sizeof(ComputeKey) == 24);

struct ComputeKeyHash
{
    size_t operator()(const ComputeKey& key) const noexcept
    {
        uint32_t hash = 0;
        MurmurHash3_x86_32(&key, sizeof(key), kPipelineHashSeed, &hash);
        return hash;
    }
};

using GraphicsMap = dense_hash_map<D3D12PipelineKey, ID3D12PipelineState*, PipelineKeyHash, std::equal_to<D3D12PipelineKey>,
                                   MemLabelIdentifier::kMemGfxDevice>;
using ComputeMap = std::unordered_map<ComputeKey, ID3D12PipelineState*, ComputeKeyHash>;

// Makes the sentinel keys for dense_hash_map. A real key whose reserved field is left at zero
// cannot equal one, since every byte of a sentinel is 0xFE or 0xFF.
D3D12PipelineKey FilledKey(uint8_t byte)
{
    D3D12PipelineKey key;
    memset(static_cast<void*>(&key), byte, sizeof(key));
    return key;
}

// Each map entry owns one reference to its pipeline object. The maps do not release on
// destruction; ClearPipelineStateCaches or the per-program functions have to do it.
struct PipelineCaches
{
    PipelineCaches() : compute(8) { compute.max_load_factor(1.0f); }
    GraphicsMap graphics;
    ComputeMap compute;
    bool initialised = false;
    // Raised whenever a graphics entry leaves the cache, so that lists
    // holding a key's answer from before ask again.
    uint64_t graphicsGeneration = 1;
};

// Every access to the maps goes through here. dense_hash_map needs its empty key before the first
// lookup or insertion and its deleted key before the first erase, so both are set on the first
// call.
PipelineCaches& Caches()
{
    static PipelineCaches caches;
    if (!caches.initialised)
    {
        caches.graphics.set_empty_key(FilledKey(0xFE));
        caches.graphics.set_deleted_key(FilledKey(0xFF));
        caches.initialised = true;
    }
    return caches;
}

// While this is null, descriptions are built with an empty input layout.
D3D12InputLayoutResolver s_InputLayoutResolver = nullptr;

// Indexed by the engine's blend factor, so the order of the entries must follow the engine's
// numbering.
const D3D12_BLEND kColorBlend[11] = {
    D3D12_BLEND_ZERO,           D3D12_BLEND_ONE,           D3D12_BLEND_DEST_COLOR,    D3D12_BLEND_SRC_COLOR,
    D3D12_BLEND_INV_DEST_COLOR, D3D12_BLEND_SRC_ALPHA,     D3D12_BLEND_INV_SRC_COLOR, D3D12_BLEND_DEST_ALPHA,
    D3D12_BLEND_INV_DEST_ALPHA, D3D12_BLEND_SRC_ALPHA_SAT, D3D12_BLEND_INV_SRC_ALPHA};
// Same order as kColorBlend, but Direct3D 12 rejects colour factors in the alpha slots, so these
// become their alpha counterparts: index 3 is SRC_COLOR there and SRC_ALPHA here.
const D3D12_BLEND kAlphaBlend[11] = {
    D3D12_BLEND_ZERO,           D3D12_BLEND_ONE,           D3D12_BLEND_DEST_ALPHA,    D3D12_BLEND_SRC_ALPHA,
    D3D12_BLEND_INV_DEST_ALPHA, D3D12_BLEND_SRC_ALPHA,     D3D12_BLEND_INV_SRC_ALPHA, D3D12_BLEND_DEST_ALPHA,
    D3D12_BLEND_INV_DEST_ALPHA, D3D12_BLEND_SRC_ALPHA_SAT, D3D12_BLEND_INV_SRC_ALPHA};
const D3D12_STENCIL_OP kStencilOps[8] = {D3D12_STENCIL_OP_KEEP,     D3D12_STENCIL_OP_ZERO,     D3D12_STENCIL_OP_REPLACE,
                                         D3D12_STENCIL_OP_INCR_SAT, D3D12_STENCIL_OP_DECR_SAT, D3D12_STENCIL_OP_INVERT,
                                         D3D12_STENCIL_OP_INCR,     D3D12_STENCIL_OP_DECR};

// A factor of 11 or more falls back to ONE instead of reading past the table.
D3D12_BLEND ColorBlend(uint8_t factor) { return factor < 11 ? kColorBlend[factor] : D3D12_BLEND_ONE; }
D3D12_BLEND AlphaBlend(uint8_t factor) { return factor < 11 ? kAlphaBlend[factor] : D3D12_BLEND_ONE; }
// Covers the five arithmetic operations, 0 to 4; any other value becomes ADD.
D3D12_BLEND_OP BlendOp(uint8_t op)
{
    static const D3D12_BLEND_OP kOps[5] = {D3D12_BLEND_OP_ADD, D3D12_BLEND_OP_SUBTRACT, D3D12_BLEND_OP_REV_SUBTRACT, D3D12_BLEND_OP_MIN,
                                           D3D12_BLEND_OP_MAX};
    return op < 5 ? kOps[op] : D3D12_BLEND_OP_ADD;
}
// Engine values 1 to 8 equal the native ones, NEVER to ALWAYS, so a cast is enough. Zero and
// values above 8 become ALWAYS.
D3D12_COMPARISON_FUNC Comparison(uint8_t function)
{
    return function >= 1 && function <= 8 ? static_cast<D3D12_COMPARISON_FUNC>(function) : D3D12_COMPARISON_FUNC_ALWAYS;
}
D3D12_STENCIL_OP StencilOp(uint8_t op) { return op < 8 ? kStencilOps[op] : D3D12_STENCIL_OP_KEEP; }

// Starts from opaque defaults that write all channels, then overwrites only target 0.
// IndependentBlendEnable stays FALSE, which makes Direct3D 12 apply target 0 to every render
// target.
void FillBlend(D3D12_BLEND_DESC& blend, const DeviceBlendState* state, const D3D12PipelineCaps& caps)
{
    blend = {};
    for (D3D12_RENDER_TARGET_BLEND_DESC& target : blend.RenderTarget)
    {
        target.SrcBlend = D3D12_BLEND_ONE;
        target.DestBlend = D3D12_BLEND_ZERO;
        target.BlendOp = D3D12_BLEND_OP_ADD;
        target.SrcBlendAlpha = D3D12_BLEND_ONE;
        target.DestBlendAlpha = D3D12_BLEND_ZERO;
        target.BlendOpAlpha = D3D12_BLEND_OP_ADD;
        target.LogicOp = D3D12_LOGIC_OP_NOOP;
        target.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    }
    if (state == nullptr)
        return;
    const GfxBlendState& source = state->sourceState;
    blend.AlphaToCoverageEnable = source.alphaToMask;
    D3D12_RENDER_TARGET_BLEND_DESC& target = blend.RenderTarget[0];
    // Logic operations need hardware support, and Direct3D 12 does not allow blending and a logic
    // operation on the same target. Without the capability the state takes the ordinary blend
    // path, where BlendOp maps any value outside 0 to 4 to ADD.
    if (source.blendOp >= kBlendOpLogicalClear && source.blendOp <= kBlendOpLogicalOrInverted && caps.hasBlendLogicOps)
    {
        target.BlendEnable = FALSE;
        target.LogicOpEnable = TRUE;
        // The native header names only the first five operations, so the
        // others are not values of its enum: store the number itself.
        uint32_t logicOp = source.blendOp - kBlendOpLogicalClear;
        static_assert(sizeof(target.LogicOp) == sizeof(logicOp));
        memcpy(static_cast<void*>(&target.LogicOp), &logicOp, sizeof(logicOp));
    }
    else
    {
        target.BlendEnable = source.IsBlendingDisabled() ? FALSE : TRUE;
        target.SrcBlend = ColorBlend(source.srcBlend);
        target.DestBlend = ColorBlend(source.dstBlend);
        target.BlendOp = BlendOp(source.blendOp);
        target.SrcBlendAlpha = AlphaBlend(source.srcBlendAlpha);
        target.DestBlendAlpha = AlphaBlend(source.dstBlendAlpha);
        target.BlendOpAlpha = BlendOp(source.blendOpAlpha);
    }
    // Engine A=1, B=2, G=4, R=8; native R=1, G=2, B=4, A=8.
    uint32_t mask = source.renderTargetWriteMask;
    // Reverses the four channel bits. An engine mask of 14 (R, G and B) gives 1 | 2 | 4 = 7, and 1
    // (A alone) gives 8.
    target.RenderTargetWriteMask = static_cast<UINT8>(((mask & 8) >> 3) | ((mask & 4) >> 1) | ((mask & 2) << 1) | ((mask & 1) << 3));
}

void FillRaster(D3D12_RASTERIZER_DESC& raster, const D3D12PipelineKey& key)
{
    raster = {};
    raster.FillMode = D3D12_FILL_MODE_SOLID;
    raster.CullMode = D3D12_CULL_MODE_NONE;
    raster.DepthClipEnable = TRUE;
    if (key.rasterState == nullptr)
        return;
    const GfxRasterState& source = key.rasterState->sourceState;
    raster.FillMode = (key.flags & kD3D12KeyWireframe) != 0 ? D3D12_FILL_MODE_WIREFRAME : D3D12_FILL_MODE_SOLID;
    // Any override except kCullUnknown wins over the state's mode. A freshly constructed key holds
    // 0 here, so code that wants the state's own mode has to set kCullUnknown itself.
    int cull = key.cullOverride != kCullUnknown ? key.cullOverride : source.cullMode;
    raster.CullMode = cull == kCullFront ? D3D12_CULL_MODE_FRONT : cull == kCullBack ? D3D12_CULL_MODE_BACK : D3D12_CULL_MODE_NONE;
    uint32_t flips = key.flags & 7u;
    // Parity of the three winding flips, since two flips cancel out. Flags 3 give 1 ^ 1 ^ 0 = 0,
    // so the winding stays; flags 7 give 1, so it is reversed.
    bool odd = ((flips & 1) ^ ((flips >> 1) & 1) ^ ((flips >> 2) & 1)) != 0;
    raster.FrontCounterClockwise = source.cullMode != kCullOff && odd ? TRUE : FALSE;
    // Summed as float and then truncated towards zero: a state bias of 1 plus 0.75 gives 1.
    raster.DepthBias = static_cast<INT>(static_cast<float>(source.depthBias) + key.extraDepthBias);
    raster.DepthBiasClamp = 0.0f;
    raster.SlopeScaledDepthBias = source.slopeScaledDepthBias + key.extraSlopeDepthBias;
    raster.MultisampleEnable = TRUE;
}

// A missing depth state turns the depth test and depth writes off; a missing stencil state turns
// stencil off. The two are independent of each other.
void FillDepthStencil(D3D12_DEPTH_STENCIL_DESC& depth, const D3D12PipelineKey& key)
{
    depth = {};
    if (key.depthState != nullptr)
    {
        depth.DepthEnable = TRUE;
        depth.DepthWriteMask = key.depthState->sourceState.depthWrite ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
        depth.DepthFunc = Comparison(key.depthState->sourceState.depthFunc);
    }
    else
        depth.DepthFunc = D3D12_COMPARISON_FUNC_ALWAYS;
    if (key.stencilState == nullptr)
    {
        depth.StencilReadMask = 0xFF;
        depth.StencilWriteMask = 0xFF;
        // The native stencil and comparison enums start at 1, so the zeroed structure would hold
        // values outside them even with stencil disabled.
        for (D3D12_DEPTH_STENCILOP_DESC* face : {&depth.FrontFace, &depth.BackFace})
        {
            face->StencilFailOp = D3D12_STENCIL_OP_KEEP;
            face->StencilDepthFailOp = D3D12_STENCIL_OP_KEEP;
            face->StencilPassOp = D3D12_STENCIL_OP_KEEP;
            face->StencilFunc = D3D12_COMPARISON_FUNC_ALWAYS;
        }
        return;
    }
    const GfxStencilState& source = key.stencilState->sourceState;
    depth.StencilEnable = TRUE;
    depth.StencilReadMask = source.readMask;
    depth.StencilWriteMask = source.writeMask;
    depth.FrontFace.StencilFunc = Comparison(source.stencilFuncFront);
    depth.FrontFace.StencilPassOp = StencilOp(source.stencilPassOpFront);
    depth.FrontFace.StencilFailOp = StencilOp(source.stencilFailOpFront);
    depth.FrontFace.StencilDepthFailOp = StencilOp(source.stencilZFailOpFront);
    depth.BackFace.StencilFunc = Comparison(source.stencilFuncBack);
    depth.BackFace.StencilPassOp = StencilOp(source.stencilPassOpBack);
    depth.BackFace.StencilFailOp = StencilOp(source.stencilFailOpBack);
    depth.BackFace.StencilDepthFailOp = StencilOp(source.stencilZFailOpBack);
}

// An unused stage becomes an empty view. Only the view is copied, so the bytecode itself has to
// outlive the description.
D3D12_SHADER_BYTECODE Shader(const D3D12_SHADER_BYTECODE* bytecode) { return bytecode != nullptr ? *bytecode : D3D12_SHADER_BYTECODE{}; }

// Compares the address of the bytecode view, matching what the key stores, and not the shader
// contents.
bool UsesBytecode(const D3D12PipelineKey& key, const D3D12_SHADER_BYTECODE* bytecode)
{
    for (const D3D12_SHADER_BYTECODE* shader : key.shaders)
        if (shader == bytecode)
            return true;
    return false;
}
} // namespace

void SetD3D12InputLayoutResolver(D3D12InputLayoutResolver resolver) { s_InputLayoutResolver = resolver; }

// Creates nothing and leaves the caches alone. The description borrows the root signature, the
// shader bytecode and the resolver's input elements, so all of them must stay alive until the
// pipeline has been created.
D3D12_GRAPHICS_PIPELINE_STATE_DESC BuildD3D12GraphicsPipelineDesc(const D3D12PipelineKey& key, const D3D12PipelineCaps& caps)
{
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
    desc.pRootSignature = key.rootSignature;
    desc.VS = Shader(key.shaders[0]);
    desc.PS = Shader(key.shaders[1]);
    desc.GS = Shader(key.shaders[2]);
    desc.HS = Shader(key.shaders[3]);
    desc.DS = Shader(key.shaders[4]);
    FillBlend(desc.BlendState, key.blendState, caps);
    desc.SampleMask = 0xFFFFFFFFu;
    FillRaster(desc.RasterizerState, key);
    FillDepthStencil(desc.DepthStencilState, key);
    // The variant sits in bits 4 to 6: flags 0x25 give (0x25 & 0x70) >> 4 = 2.
    if (key.vertexDeclaration != nullptr && s_InputLayoutResolver != nullptr)
        s_InputLayoutResolver(key.vertexDeclaration, static_cast<int>((key.flags & kD3D12KeyVariantMask) >> kD3D12KeyVariantShift),
                              desc.InputLayout.pInputElementDescs, desc.InputLayout.NumElements);
    desc.IBStripCutValue = D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED;
    // Tessellation stages accept only patches, so a hull or domain shader overrides the key's
    // primitive type.
    if (key.shaders[3] != nullptr || key.shaders[4] != nullptr)
        desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH;
    else
    {
        switch (key.primitiveType)
        {
        case kPrimitiveLines:
        case kPrimitiveLineStrip: desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE; break;
        case kPrimitivePoints: desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT; break;
        default: desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE; break;
        }
    }
    UINT count = 0;
    for (int i = 0; i < 8; ++i)
    {
        desc.RTVFormats[i] = static_cast<DXGI_FORMAT>(key.renderTargetFormats[i]);
        if (key.renderTargetFormats[i] != 0)
            ++count;
    }
    desc.NumRenderTargets = count;
    desc.DSVFormat = static_cast<DXGI_FORMAT>(key.depthStencilFormat);
    // Direct3D needs at least one sample, so a key that leaves the count at 0 means no
    // multisampling.
    desc.SampleDesc.Count = key.sampleCount != 0 ? key.sampleCount : 1;
    desc.SampleDesc.Quality = 0;
    return desc;
}

// The cache keeps the reference, so callers must not release the result. caps is read only on a
// miss and is not part of the key, so the capabilities must stay the same for as long as the
// cached entries live.
ID3D12PipelineState* GetGraphicsPipelineState(ID3D12Device* device, const D3D12PipelineKey& key, const D3D12PipelineCaps& caps)
{
    GraphicsMap& map = Caches().graphics;
    auto found = map.find(key);
    if (found != map.end())
        return found->second;
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = BuildD3D12GraphicsPipelineDesc(key, caps);
    ID3D12PipelineState* state = nullptr;
    HRESULT hr = device->CreateGraphicsPipelineState(&desc, IID_ID3D12PipelineState, reinterpret_cast<void**>(&state));
    if (FAILED(hr) || state == nullptr)
    {
        printf_console("d3d12: could not create a pipeline state object [%x]\n", static_cast<unsigned>(hr));
        return nullptr;
    }
    map.resize(map.size() + 1);
    map.insert({key, state});
    return state;
}

// The result belongs to the cache, as with graphics pipelines. Only the root signature, bytecode
// address and length decide a hit.
ID3D12PipelineState* GetComputePipelineState(ID3D12Device* device, const D3D12_COMPUTE_PIPELINE_STATE_DESC& desc)
{
    ComputeKey key;
    memset(static_cast<void*>(&key), 0, sizeof(key));
    key.rootSignature = desc.pRootSignature;
    key.bytecode = desc.CS.pShaderBytecode;
    key.length = desc.CS.BytecodeLength;
    ComputeMap& map = Caches().compute;
    auto found = map.find(key);
    if (found != map.end())
        return found->second;
    ID3D12PipelineState* state = nullptr;
    HRESULT hr = device->CreateComputePipelineState(&desc, IID_ID3D12PipelineState, reinterpret_cast<void**>(&state));
    if (FAILED(hr) || state == nullptr)
    {
        printf_console("d3d12: could not create a pipeline state object [%x]\n", static_cast<unsigned>(hr));
        return nullptr;
    }
    map.insert({key, state});
    return state;
}

void ReleaseD3D12PipelineStatesOfProgram(const D3D12_SHADER_BYTECODE* bytecode)
{
    // Unused stages are stored as null, so a null argument would match almost any pipeline that
    // leaves a stage empty.
    if (bytecode == nullptr)
        return;
    GraphicsMap& map = Caches().graphics;
    for (auto it = map.begin(); it != map.end(); ++it)
    {
        if (UsesBytecode(it->first, bytecode))
        {
            // Queued before the erase, which overwrites the entry. The release is deferred because
            // submitted command lists may still use the object.
            D3D12DeferRelease(it->second);
            // dense_hash_map only marks the slot with the deleted key, so the iterator stays valid
            // and the loop can advance it as usual.
            map.erase(it);
            ++Caches().graphicsGeneration;
        }
    }
}

// Has to run before the bytecode's memory is reused, or a new shader of the same length at the
// same address, with the same root signature, would be given the old pipeline.
void ReleaseD3D12ComputePipelineStates(const void* bytecodeAddress)
{
    ComputeMap& map = Caches().compute;
    for (auto it = map.begin(); it != map.end();)
    {
        if (it->first.bytecode == bytecodeAddress)
        {
            D3D12DeferRelease(it->second);
            // unordered_map invalidates the erased iterator, so the loop continues from the one
            // erase returns and advances only in the other branch.
            it = map.erase(it);
        }
        else
            ++it;
    }
}

// The first call to Caches() sets the sentinel keys; later calls change nothing.
void InitPipelineStateCache() { Caches(); }

// Releases at once instead of deferring, so the GPU must have finished with every cached pipeline
// before this is called. The caches can be filled again afterwards.
void ClearPipelineStateCaches()
{
    PipelineCaches& caches = Caches();
    for (auto& entry : caches.graphics)
        entry.second->Release();
    caches.graphics.clear();
    // Raised even when the map was empty; callers may rely only on the value changing, not on how
    // far it moved.
    ++caches.graphicsGeneration;
    for (auto& entry : caches.compute)
        entry.second->Release();
    caches.compute.clear();
}

size_t GetGraphicsPipelineStateCount() { return Caches().graphics.size(); }

uint64_t GetD3D12GraphicsPipelineGeneration() { return Caches().graphicsGeneration; }

size_t GetComputePipelineStateCount() { return Caches().compute.size(); }
