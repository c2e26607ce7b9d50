// The graphics pipeline description built from each field of the pipeline
// key, and the process-wide cache on the software device: one object per
// key, failures logged and never cached, a program's pipelines released
// with it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "External/D3D12/D3D12.h"
#include "External/D3D12/TestSupport/D3D12TestLavapipe.h"
#include "External/D3D12/TestSupport/D3D12TestPrograms.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12PipelineState.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// Builds a blend state with one operation for both colour and alpha. Fields that are not set stay
// zero.
DeviceBlendState Blend(uint8_t src, uint8_t dst, uint8_t srcA, uint8_t dstA, uint8_t op, uint32_t mask = kColorWriteAll)
{
    DeviceBlendState state = {};
    state.sourceState.renderTargetWriteMask = mask;
    state.sourceState.srcBlend = src;
    state.sourceState.dstBlend = dst;
    state.sourceState.srcBlendAlpha = srcA;
    state.sourceState.dstBlendAlpha = dstA;
    state.sourceState.blendOp = op;
    state.sourceState.blendOpAlpha = op;
    return state;
}

// Read as a number: most logical operations are not values of the header's enum.
uint32_t LogicOpOf(const D3D12_RENDER_TARGET_BLEND_DESC& target)
{
    uint32_t value = 0;
    // Copies as many bytes as the number has, and so counts on the enum being stored in 32 bits.
    memcpy(&value, static_cast<const void*>(&target.LogicOp), sizeof(value));
    return value;
}

// Fields that are not given stay zero, so a row's result comes only from the cull mode and the two
// biases.
DeviceRasterState Raster(CullMode cull, int bias = 0, float slope = 0.0f)
{
    DeviceRasterState state = {};
    state.sourceState.cullMode = cull;
    state.sourceState.depthBias = bias;
    state.sourceState.slopeScaledDepthBias = slope;
    return state;
}
} // namespace

TEST(D3D12PipelineDesc, BlendFactorsMapPerColourAndAlpha)
{
    struct Row
    {
        uint8_t factor;
        D3D12_BLEND colour, alpha;
    };
    // Direct3D 12 does not accept colour factors in the alpha slots, so the alpha column swaps
    // each colour factor for its alpha counterpart: SRC_COLOR stays SRC_COLOR for colour and
    // becomes SRC_ALPHA for alpha. The other factors are the same in both columns.
    const Row rows[] = {
        {kBlendZero, D3D12_BLEND_ZERO, D3D12_BLEND_ZERO},
        {kBlendOne, D3D12_BLEND_ONE, D3D12_BLEND_ONE},
        {kBlendDstColor, D3D12_BLEND_DEST_COLOR, D3D12_BLEND_DEST_ALPHA},
        {kBlendSrcColor, D3D12_BLEND_SRC_COLOR, D3D12_BLEND_SRC_ALPHA},
        {kBlendOneMinusDstColor, D3D12_BLEND_INV_DEST_COLOR, D3D12_BLEND_INV_DEST_ALPHA},
        {kBlendSrcAlpha, D3D12_BLEND_SRC_ALPHA, D3D12_BLEND_SRC_ALPHA},
        {kBlendOneMinusSrcColor, D3D12_BLEND_INV_SRC_COLOR, D3D12_BLEND_INV_SRC_ALPHA},
        {kBlendDstAlpha, D3D12_BLEND_DEST_ALPHA, D3D12_BLEND_DEST_ALPHA},
        {kBlendOneMinusDstAlpha, D3D12_BLEND_INV_DEST_ALPHA, D3D12_BLEND_INV_DEST_ALPHA},
        {kBlendSrcAlphaSaturate, D3D12_BLEND_SRC_ALPHA_SAT, D3D12_BLEND_SRC_ALPHA_SAT},
        {kBlendOneMinusSrcAlpha, D3D12_BLEND_INV_SRC_ALPHA, D3D12_BLEND_INV_SRC_ALPHA},
    };
    for (const Row& row : rows)
    {
        // The same factor goes into all four slots, so one row checks source and destination for
        // both colour and alpha.
        DeviceBlendState blend = Blend(row.factor, row.factor, row.factor, row.factor, kBlendOpAdd);
        D3D12PipelineKey key;
        key.blendState = &blend;
        D3D12_RENDER_TARGET_BLEND_DESC target = BuildD3D12GraphicsPipelineDesc(key, {}).BlendState.RenderTarget[0];
        // The factor is printed as an int because a uint8_t would come out as a character.
        EXPECT_EQ(target.SrcBlend, row.colour) << int(row.factor);
        EXPECT_EQ(target.DestBlend, row.colour) << int(row.factor);
        EXPECT_EQ(target.SrcBlendAlpha, row.alpha) << int(row.factor);
        EXPECT_EQ(target.DestBlendAlpha, row.alpha) << int(row.factor);
    }
}

TEST(D3D12PipelineDesc, BlendOperationsLogicOpsAndWriteMask)
{
    struct Row
    {
        uint8_t op;
        bool logicSupported;
        BOOL blendEnable, logicEnable;
        D3D12_BLEND_OP blendOp;
        uint32_t logicOp;
    };
    // Direct3D 12 does not allow blending and logical operations on a target at once, so exactly
    // one of the two enables is set in every row. With a logical operation the blend operation
    // falls back to ADD, and without one the logical operation is NOOP. XOR appears twice to show
    // that the support flag alone decides between the two forms.
    const Row rows[] = {
        {kBlendOpAdd, false, TRUE, FALSE, D3D12_BLEND_OP_ADD, D3D12_LOGIC_OP_NOOP},
        {kBlendOpSub, false, TRUE, FALSE, D3D12_BLEND_OP_SUBTRACT, D3D12_LOGIC_OP_NOOP},
        {kBlendOpRevSub, false, TRUE, FALSE, D3D12_BLEND_OP_REV_SUBTRACT, D3D12_LOGIC_OP_NOOP},
        {kBlendOpMin, false, TRUE, FALSE, D3D12_BLEND_OP_MIN, D3D12_LOGIC_OP_NOOP},
        {kBlendOpMax, false, TRUE, FALSE, D3D12_BLEND_OP_MAX, D3D12_LOGIC_OP_NOOP},
        // Logical operations without support blend with ADD instead.
        {kBlendOpLogicalXor, false, TRUE, FALSE, D3D12_BLEND_OP_ADD, D3D12_LOGIC_OP_NOOP},
        {kBlendOpLogicalClear, true, FALSE, TRUE, D3D12_BLEND_OP_ADD, D3D12_LOGIC_OP_CLEAR},
        {kBlendOpLogicalXor, true, FALSE, TRUE, D3D12_BLEND_OP_ADD, static_cast<D3D12_LOGIC_OP>(10)}, // XOR
        {kBlendOpLogicalOrInverted, true, FALSE, TRUE, D3D12_BLEND_OP_ADD, 15},                       // OR_INVERTED
    };
    for (const Row& row : rows)
    {
        // The colour factors are not one and zero, since that pair turns blending off and would
        // hide the enable flag under test.
        DeviceBlendState blend = Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendZero, row.op);
        D3D12PipelineKey key;
        key.blendState = &blend;
        D3D12PipelineCaps caps;
        caps.hasBlendLogicOps = row.logicSupported;
        D3D12_RENDER_TARGET_BLEND_DESC target = BuildD3D12GraphicsPipelineDesc(key, caps).BlendState.RenderTarget[0];
        EXPECT_EQ(target.BlendEnable, row.blendEnable) << int(row.op) << " " << row.logicSupported;
        EXPECT_EQ(target.LogicOpEnable, row.logicEnable) << int(row.op) << " " << row.logicSupported;
        EXPECT_EQ(target.BlendOp, row.blendOp) << int(row.op) << " " << row.logicSupported;
        EXPECT_EQ(LogicOpOf(target), row.logicOp) << int(row.op) << " " << row.logicSupported;
    }

    struct MaskRow
    {
        uint32_t engine;
        UINT8 native;
    };
    // The engine's channel bits are translated one by one rather than copied. The row with two
    // bits shows that they combine, and 0 means that nothing is written.
    const MaskRow masks[] = {{kColorWriteA, D3D12_COLOR_WRITE_ENABLE_ALPHA},
                             {kColorWriteB, D3D12_COLOR_WRITE_ENABLE_BLUE},
                             {kColorWriteG, D3D12_COLOR_WRITE_ENABLE_GREEN},
                             {kColorWriteR, D3D12_COLOR_WRITE_ENABLE_RED},
                             {kColorWriteR | kColorWriteA, D3D12_COLOR_WRITE_ENABLE_RED | D3D12_COLOR_WRITE_ENABLE_ALPHA},
                             {0, 0}};
    for (const MaskRow& mask : masks)
    {
        DeviceBlendState blend = Blend(kBlendOne, kBlendZero, kBlendOne, kBlendZero, kBlendOpAdd, mask.engine);
        D3D12PipelineKey key;
        key.blendState = &blend;
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = BuildD3D12GraphicsPipelineDesc(key, {});
        EXPECT_EQ(desc.BlendState.RenderTarget[0].RenderTargetWriteMask, mask.native) << mask.engine;
        // One/zero factors switch blending off.
        EXPECT_FALSE(desc.BlendState.RenderTarget[0].BlendEnable);
    }
}

TEST(D3D12PipelineDesc, WithoutStateObjectsTheDefaultsApply)
{
    // Nothing is set on this key, so the values below are what the builder fills in for absent
    // state objects.
    D3D12PipelineKey key;
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = BuildD3D12GraphicsPipelineDesc(key, {});
    // Covers all the targets in the description and not just the first, since any of them may be
    // bound.
    for (const D3D12_RENDER_TARGET_BLEND_DESC& target : desc.BlendState.RenderTarget)
    {
        EXPECT_FALSE(target.BlendEnable);
        // The factors must be valid values even with blending off. The enum has no member with the
        // value 0, so a merely zeroed description would not do.
        EXPECT_EQ(target.SrcBlend, D3D12_BLEND_ONE);
        EXPECT_EQ(target.DestBlend, D3D12_BLEND_ZERO);
        EXPECT_EQ(target.LogicOp, D3D12_LOGIC_OP_NOOP);
        EXPECT_EQ(target.RenderTargetWriteMask, D3D12_COLOR_WRITE_ENABLE_ALL);
    }
    // A mask of 0 would discard every sample, so the default has to have all bits set.
    EXPECT_EQ(desc.SampleMask, 0xFFFFFFFFu);
    EXPECT_EQ(desc.RasterizerState.FillMode, D3D12_FILL_MODE_SOLID);
    EXPECT_EQ(desc.RasterizerState.CullMode, D3D12_CULL_MODE_NONE);
    EXPECT_TRUE(desc.RasterizerState.DepthClipEnable);
    // Off without a raster state. With one it is on, as the raster test checks.
    EXPECT_FALSE(desc.RasterizerState.MultisampleEnable);
    EXPECT_FALSE(desc.DepthStencilState.DepthEnable);
    EXPECT_FALSE(desc.DepthStencilState.StencilEnable);
    EXPECT_EQ(desc.DepthStencilState.StencilReadMask, 0xFF);
    // As with the blend factors, zero is no valid comparison or stencil operation, so both faces
    // get ALWAYS and KEEP although stencil is off.
    EXPECT_EQ(desc.DepthStencilState.FrontFace.StencilFunc, D3D12_COMPARISON_FUNC_ALWAYS);
    EXPECT_EQ(desc.DepthStencilState.BackFace.StencilPassOp, D3D12_STENCIL_OP_KEEP);
    EXPECT_EQ(desc.InputLayout.NumElements, 0u);
    EXPECT_EQ(desc.IBStripCutValue, D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED);
    EXPECT_EQ(desc.NumRenderTargets, 0u);
    // An untouched key still describes a target with one sample.
    EXPECT_EQ(desc.SampleDesc.Count, 1u);
}

TEST(D3D12PipelineDesc, RasterFromStateOverrideFlagsAndBiases)
{
    struct Row
    {
        CullMode cull;
        int32_t overrideCull;
        uint32_t flags;
        D3D12_CULL_MODE expectedCull;
        BOOL counterClockwise;
        D3D12_FILL_MODE fill;
    };
    // An override of -1 keeps the raster state's cull mode and any other value replaces it, so
    // back-face culling with an override of kCullOff ends as NONE. Flips cancel in pairs: user
    // backface alone gives counter-clockwise fronts, while negative scale together with projection
    // flip gives the normal winding.
    const Row rows[] = {
        {kCullBack, -1, 0, D3D12_CULL_MODE_BACK, FALSE, D3D12_FILL_MODE_SOLID},
        {kCullFront, -1, 0, D3D12_CULL_MODE_FRONT, FALSE, D3D12_FILL_MODE_SOLID},
        {kCullOff, -1, 0, D3D12_CULL_MODE_NONE, FALSE, D3D12_FILL_MODE_SOLID},
        {kCullBack, kCullFront, 0, D3D12_CULL_MODE_FRONT, FALSE, D3D12_FILL_MODE_SOLID},
        {kCullBack, kCullOff, 0, D3D12_CULL_MODE_NONE, FALSE, D3D12_FILL_MODE_SOLID},
        // An odd number of winding flips makes front faces counter-clockwise.
        {kCullBack, -1, kD3D12KeyUserBackface, D3D12_CULL_MODE_BACK, TRUE, D3D12_FILL_MODE_SOLID},
        {kCullBack, -1, kD3D12KeyNegativeScale | kD3D12KeyProjectionFlip, D3D12_CULL_MODE_BACK, FALSE, D3D12_FILL_MODE_SOLID},
        {kCullBack, -1, 7, D3D12_CULL_MODE_BACK, TRUE, D3D12_FILL_MODE_SOLID},
        // Only a culling raster state flips the winding.
        {kCullOff, -1, kD3D12KeyProjectionFlip, D3D12_CULL_MODE_NONE, FALSE, D3D12_FILL_MODE_SOLID},
        {kCullBack, -1, kD3D12KeyWireframe, D3D12_CULL_MODE_BACK, FALSE, D3D12_FILL_MODE_WIREFRAME},
    };
    for (const Row& row : rows)
    {
        DeviceRasterState raster = Raster(row.cull);
        D3D12PipelineKey key;
        key.rasterState = &raster;
        key.cullOverride = row.overrideCull;
        key.flags = row.flags;
        D3D12_RASTERIZER_DESC desc = BuildD3D12GraphicsPipelineDesc(key, {}).RasterizerState;
        EXPECT_EQ(desc.CullMode, row.expectedCull) << int(row.cull) << " " << row.overrideCull << " " << row.flags;
        EXPECT_EQ(desc.FrontCounterClockwise, row.counterClockwise) << int(row.cull) << " " << row.flags;
        EXPECT_EQ(desc.FillMode, row.fill) << row.flags;
        // These two do not depend on the row: a raster state turns multisampling on, and depth
        // clipping stays on as it does without one.
        EXPECT_TRUE(desc.MultisampleEnable);
        EXPECT_TRUE(desc.DepthClipEnable);
    }
    // Adds the key's extra biases to a state that has biases of its own, which shows that the two
    // are summed and that neither replaces the other.
    DeviceRasterState biased = Raster(kCullBack, 3, 1.5f);
    D3D12PipelineKey key;
    key.rasterState = &biased;
    key.cullOverride = -1;
    key.extraDepthBias = 2.75f;
    key.extraSlopeDepthBias = 0.25f;
    D3D12_RASTERIZER_DESC desc = BuildD3D12GraphicsPipelineDesc(key, {}).RasterizerState;
    // 3 and 2.75 give 5, not 6: the native depth bias is an integer and the fraction is dropped.
    EXPECT_EQ(desc.DepthBias, 5);
    // 1.5 + 0.25 is exact in binary, so the floats can be compared for equality.
    EXPECT_EQ(desc.SlopeScaledDepthBias, 1.75f);
    // A clamp of 0 means that the bias is not limited.
    EXPECT_EQ(desc.DepthBiasClamp, 0.0f);
}

TEST(D3D12PipelineDesc, DepthAndStencilFromTheirStates)
{
    struct Row
    {
        uint8_t function;
        D3D12_COMPARISON_FUNC expected;
    };
    // A disabled function still keeps the depth test on but lets everything pass, so writes can go
    // on without a comparison.
    const Row rows[] = {{kFuncDisabled, D3D12_COMPARISON_FUNC_ALWAYS},    {kFuncNever, D3D12_COMPARISON_FUNC_NEVER},
                        {kFuncLess, D3D12_COMPARISON_FUNC_LESS},          {kFuncEqual, D3D12_COMPARISON_FUNC_EQUAL},
                        {kFuncLEqual, D3D12_COMPARISON_FUNC_LESS_EQUAL},  {kFuncGreater, D3D12_COMPARISON_FUNC_GREATER},
                        {kFuncNotEqual, D3D12_COMPARISON_FUNC_NOT_EQUAL}, {kFuncGEqual, D3D12_COMPARISON_FUNC_GREATER_EQUAL},
                        {kFuncAlways, D3D12_COMPARISON_FUNC_ALWAYS}};
    for (const Row& row : rows)
    {
        DeviceDepthState depth = {};
        // Ties the write flag to whether the function's number is even, so the one loop covers
        // both write masks. The check below repeats the same rule and has to change with it.
        depth.sourceState.depthWrite = row.function % 2 == 0;
        depth.sourceState.depthFunc = row.function;
        D3D12PipelineKey key;
        key.depthState = &depth;
        D3D12_DEPTH_STENCIL_DESC desc = BuildD3D12GraphicsPipelineDesc(key, {}).DepthStencilState;
        EXPECT_TRUE(desc.DepthEnable);
        EXPECT_EQ(desc.DepthFunc, row.expected) << int(row.function);
        EXPECT_EQ(desc.DepthWriteMask, row.function % 2 == 0 ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO);
    }

    DeviceStencilState stencil = {};
    // Filled by position, so the order of the fields in the engine's struct matters. After the
    // function of each face come its pass, fail and depth-fail operations, first for the front and
    // then for the back. No operation is used twice, so a swapped field or face shows up.
    stencil.sourceState = {true,
                           0x0F,
                           0xF0,
                           0,
                           kFuncEqual,
                           kStencilOpIncrWrap,
                           kStencilOpInvert,
                           kStencilOpDecrSat,
                           kFuncGreater,
                           kStencilOpReplace,
                           kStencilOpDecrWrap,
                           kStencilOpIncrSat};
    D3D12PipelineKey key;
    key.stencilState = &stencil;
    D3D12_DEPTH_STENCIL_DESC desc = BuildD3D12GraphicsPipelineDesc(key, {}).DepthStencilState;
    // Stencil works without a depth state, and setting it does not turn the depth test on.
    EXPECT_FALSE(desc.DepthEnable);
    EXPECT_TRUE(desc.StencilEnable);
    EXPECT_EQ(desc.StencilReadMask, 0x0F);
    EXPECT_EQ(desc.StencilWriteMask, 0xF0);
    EXPECT_EQ(desc.FrontFace.StencilFunc, D3D12_COMPARISON_FUNC_EQUAL);
    // Direct3D 12's plain INCR and DECR wrap around, while the _SAT forms stop at the limit. The
    // engine's wrap operations therefore map to the plain names.
    EXPECT_EQ(desc.FrontFace.StencilPassOp, D3D12_STENCIL_OP_INCR);
    EXPECT_EQ(desc.FrontFace.StencilFailOp, D3D12_STENCIL_OP_INVERT);
    EXPECT_EQ(desc.FrontFace.StencilDepthFailOp, D3D12_STENCIL_OP_DECR_SAT);
    EXPECT_EQ(desc.BackFace.StencilFunc, D3D12_COMPARISON_FUNC_GREATER);
    EXPECT_EQ(desc.BackFace.StencilPassOp, D3D12_STENCIL_OP_REPLACE);
    EXPECT_EQ(desc.BackFace.StencilFailOp, D3D12_STENCIL_OP_DECR);
    EXPECT_EQ(desc.BackFace.StencilDepthFailOp, D3D12_STENCIL_OP_INCR_SAT);
}

TEST(D3D12PipelineDesc, TopologyShadersTargetsAndInputLayout)
{
    static const D3D12_SHADER_BYTECODE vs = {"v", 1}, ps = {"p", 1}, hs = {"h", 1}, ds = {"d", 1};
    struct Row
    {
        GfxPrimitiveType primitive;
        const D3D12_SHADER_BYTECODE* hull;
        const D3D12_SHADER_BYTECODE* domain;
        D3D12_PRIMITIVE_TOPOLOGY_TYPE expected;
    };
    // Direct3D 12 has no topology type for quads, so they count as triangles. Strips share the
    // type of their lists, because the type names only the kind of primitive.
    const Row rows[] = {
        {kPrimitiveTriangles, nullptr, nullptr, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE},
        {kPrimitiveTriangleStrip, nullptr, nullptr, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE},
        {kPrimitiveQuads, nullptr, nullptr, D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE},
        {kPrimitiveLines, nullptr, nullptr, D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE},
        {kPrimitiveLineStrip, nullptr, nullptr, D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE},
        {kPrimitivePoints, nullptr, nullptr, D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT},
        // A hull or domain program forces patches whatever the primitive.
        {kPrimitiveTriangles, &hs, nullptr, D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH},
        {kPrimitivePoints, nullptr, &ds, D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH},
        {kPrimitiveLines, &hs, &ds, D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH},
    };
    for (const Row& row : rows)
    {
        D3D12PipelineKey key;
        key.primitiveType = row.primitive;
        // The shader array goes by stage: 0 is vertex, 1 pixel, 3 hull and 4 domain.
        key.shaders[3] = row.hull;
        key.shaders[4] = row.domain;
        EXPECT_EQ(BuildD3D12GraphicsPipelineDesc(key, {}).PrimitiveTopologyType, row.expected) << int(row.primitive);
    }

    D3D12PipelineKey key;
    // A made-up address that must not be followed. The builder only has to copy it into the
    // description, where it is compared.
    key.rootSignature = reinterpret_cast<ID3D12RootSignature*>(0x1000);
    key.shaders[0] = &vs;
    key.shaders[1] = &ps;
    key.renderTargetFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    key.renderTargetFormats[1] = DXGI_FORMAT_R16G16B16A16_FLOAT;
    key.depthStencilFormat = DXGI_FORMAT_D24_UNORM_S8_UINT;
    key.sampleCount = 4;
    // These locals are static so that the resolver below can use them without a capture, which
    // lets it be passed as a plain function pointer. The description also keeps the pointer to the
    // elements instead of a copy.
    static const D3D12_INPUT_ELEMENT_DESC kElements[3] = {};
    static int s_Variant = -1;
    static const VertexDeclaration* s_Declaration = nullptr;
    // The resolver is process-wide. It notes what it was asked for, so the test can check the
    // arguments as well as the layout that came back.
    SetD3D12InputLayoutResolver(
        [](const VertexDeclaration* declaration, int variant, const D3D12_INPUT_ELEMENT_DESC*& elements, UINT& count) {
            s_Declaration = declaration;
            s_Variant = variant;
            elements = kElements;
            count = 3;
        });
    key.vertexDeclaration = reinterpret_cast<const VertexDeclaration*>(0x2000);
    // The variant sits in the flag bits from kD3D12KeyVariantShift upwards, so 2 shifted up there
    // must reach the resolver as 2 again.
    key.flags = 2u << kD3D12KeyVariantShift;
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = BuildD3D12GraphicsPipelineDesc(key, {});
    // Taken out before the checks, which is possible because the description already holds the
    // resolver's answer.
    SetD3D12InputLayoutResolver(nullptr);
    EXPECT_EQ(desc.pRootSignature, key.rootSignature);
    EXPECT_EQ(desc.VS.pShaderBytecode, vs.pShaderBytecode);
    EXPECT_EQ(desc.PS.pShaderBytecode, ps.pShaderBytecode);
    EXPECT_EQ(desc.GS.pShaderBytecode, nullptr);
    // The key has no target count of its own. Two formats are set, so the count comes out as 2 and
    // the next slot stays UNKNOWN.
    EXPECT_EQ(desc.NumRenderTargets, 2u);
    EXPECT_EQ(desc.RTVFormats[0], DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    EXPECT_EQ(desc.RTVFormats[1], DXGI_FORMAT_R16G16B16A16_FLOAT);
    EXPECT_EQ(desc.RTVFormats[2], DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(desc.DSVFormat, DXGI_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(desc.SampleDesc.Count, 4u);
    EXPECT_EQ(desc.SampleDesc.Quality, 0u);
    EXPECT_EQ(s_Declaration, key.vertexDeclaration);
    EXPECT_EQ(s_Variant, 2);
    EXPECT_EQ(desc.InputLayout.pInputElementDescs, kElements);
    EXPECT_EQ(desc.InputLayout.NumElements, 3u);
}

namespace
{

// The one vertex element that the fixture's resolver returns for any declaration. It lives at
// namespace scope because descriptions point to it.
const D3D12_INPUT_ELEMENT_DESC kPosition = {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA,
                                            0};

// Supplies a device, a root signature and two assembled programs, enough to create real pipelines.
// The cache, the release queue and the resolver are process-wide, so TearDown has to empty or
// reset them for the next test.
class D3D12PipelineCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The result is not kept. A null device is what tells the next line that creation failed.
        CreateLavapipeTestDevice(D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void**>(&m_Device));
        ASSERT_NE(m_Device, nullptr) << "lavapipe must be installed (mesa-vulkan-drivers)";
        InitPipelineStateCache();
        std::string error;
        ASSERT_TRUE(AssembleD3DShader(kTestPassThroughVertexProgram, m_VS, error)) << error;
        ASSERT_TRUE(AssembleD3DShader(kTestFlatColourPixelProgram, m_PS, error)) << error;
        // Points into the assembled container without copying it, so the containers must not
        // change while a key refers to this record.
        m_VSCode = {m_VS.container.data(), m_VS.container.size()};
        m_PSCode = {m_PS.container.data(), m_PS.container.size()};
        D3D12_ROOT_SIGNATURE_DESC rootDesc = {};
        // A pipeline with an input layout needs a root signature that allows one. Without this
        // flag creation would fail for every key here.
        rootDesc.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
        ID3DBlob* blob = nullptr;
        ASSERT_EQ(D3D12LayerSerializeRootSignature(&rootDesc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, nullptr), S_OK);
        ASSERT_EQ(m_Device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IID_ID3D12RootSignature,
                                                reinterpret_cast<void**>(&m_Root)),
                  S_OK);
        // The root signature no longer needs the serialized data once it has been created.
        blob->Release();
        SetD3D12InputLayoutResolver([](const VertexDeclaration*, int, const D3D12_INPUT_ELEMENT_DESC*& elements, UINT& count) {
            elements = &kPosition;
            count = 1;
        });
    }
    void TearDown() override
    {
        SetD3D12InputLayoutResolver(nullptr);
        // The cache goes first and then the queue, so pipelines waiting in either are gone before
        // the root signature and the device are released.
        ClearPipelineStateCaches();
        D3D12ReleaseQueue::Shutdown();
        // SetUp may have stopped at an assertion before these were created, hence the null checks.
        // The device goes last, as it made the other objects.
        if (m_Root != nullptr)
            m_Root->Release();
        if (m_Device != nullptr)
            m_Device->Release();
    }
    // Returns a key complete enough for the device to accept. Tests change one field of it, so a
    // differing result has a single cause.
    D3D12PipelineKey DrawableKey()
    {
        D3D12PipelineKey key;
        key.rootSignature = m_Root;
        key.shaders[0] = &m_VSCode;
        key.shaders[1] = &m_PSCode;
        // Serves only as an identity, since the fixture's resolver never looks at it. It is the
        // same address on every call, so keys built separately still match.
        key.vertexDeclaration = reinterpret_cast<const VertexDeclaration*>(&kPosition);
        key.renderTargetFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
        key.sampleCount = 1;
        // Leaves culling to the raster state and overrides nothing.
        key.cullOverride = -1;
        return key;
    }

    ID3D12Device* m_Device = nullptr;
    ID3D12RootSignature* m_Root = nullptr;
    AssembledD3DShader m_VS, m_PS;
    // Keys hold the addresses of these two records, and it is by such an address that a program's
    // pipelines are later found and released.
    D3D12_SHADER_BYTECODE m_VSCode = {}, m_PSCode = {};
};
} // namespace

TEST_F(D3D12PipelineCacheTest, EachDistinctKeyIsCreatedOnce)
{
    D3D12PipelineKey key = DrawableKey();
    ID3D12PipelineState* first = GetGraphicsPipelineState(m_Device, key, {});
    ASSERT_NE(first, nullptr);
    // Built afresh, so finding the first object again shows that keys are compared by content and
    // not by address.
    D3D12PipelineKey same = DrawableKey();
    EXPECT_EQ(GetGraphicsPipelineState(m_Device, same, {}), first);
    EXPECT_EQ(GetGraphicsPipelineStateCount(), 1u);
    D3D12PipelineKey lines = DrawableKey();
    // Changes nothing but the primitive type, and with it the topology type. That alone must lead
    // to an object of its own.
    lines.primitiveType = kPrimitiveLines;
    ID3D12PipelineState* second = GetGraphicsPipelineState(m_Device, lines, {});
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(GetGraphicsPipelineStateCount(), 2u);
}

TEST_F(D3D12PipelineCacheTest, AFailedKeyIsLoggedAndTriedAgainOnTheNextDraw)
{
    D3D12PipelineKey broken = DrawableKey();
    // The device refuses a graphics pipeline that has no root signature, neither passed in nor
    // part of the shaders.
    broken.rootSignature = nullptr;
    // The second draw must print the line again. If the failure had been remembered, it would
    // return null in silence.
    for (int draw = 0; draw < 2; ++draw)
    {
        ConsoleCapture console;
        EXPECT_EQ(GetGraphicsPipelineState(m_Device, broken, {}), nullptr);
        std::string text = console.Finish();
        EXPECT_EQ(text, "d3d12: could not create a pipeline state object [80070057]\n") << "draw " << draw;
        // The null result takes up no entry, so a later attempt with the same key reaches the
        // device again.
        EXPECT_EQ(GetGraphicsPipelineStateCount(), 0u);
    }
}

TEST_F(D3D12PipelineCacheTest, DestroyingAProgramReleasesItsPipelinesAfterTheNextFenceValue)
{
    // Two pipelines that share the pixel program, so releasing that program has to find both and
    // not stop at the first.
    D3D12PipelineKey triangles = DrawableKey();
    D3D12PipelineKey points = DrawableKey();
    points.primitiveType = kPrimitivePoints;
    ASSERT_NE(GetGraphicsPipelineState(m_Device, triangles, {}), nullptr);
    ASSERT_NE(GetGraphicsPipelineState(m_Device, points, {}), nullptr);
    // A pipeline of other programs stays.
    AssembledD3DShader otherPS;
    std::string error;
    ASSERT_TRUE(AssembleD3DShader(kTestFlatColourPixelProgram, otherPS, error));
    // The same program text, but in a record and container of its own. Pipelines belong to the
    // record and not to equal bytecode, so this one must survive.
    D3D12_SHADER_BYTECODE otherCode = {otherPS.container.data(), otherPS.container.size()};
    D3D12PipelineKey other = DrawableKey();
    other.shaders[1] = &otherCode;
    ID3D12PipelineState* kept = GetGraphicsPipelineState(m_Device, other, {});
    ASSERT_NE(kept, nullptr);
    // Counts from here instead of from 0, so that entries already in the queue do not matter.
    size_t pending = D3D12ReleaseQueue::GetPendingCount();

    ReleaseD3D12PipelineStatesOfProgram(&m_PSCode);
    // Three were cached and two used the released program, which leaves 1.
    EXPECT_EQ(GetGraphicsPipelineStateCount(), 1u);
    // They leave the cache at once but are only queued for release, because the GPU may still be
    // using them.
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), pending + 2);
    // Getting the same pointer back shows that the survivor is still the cached object and was not
    // created anew.
    EXPECT_EQ(GetGraphicsPipelineState(m_Device, other, {}), kept);
    // Still pending until the fence value is reached.
    D3D12ReleaseQueue::Process(0);
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), pending + 2);
    // The two entries wait for value 1, so the pass at 0 kept them and this one lets them go.
    D3D12ReleaseQueue::Process(1);
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), pending);

    // A new program at the same record gets a new object.
    EXPECT_NE(GetGraphicsPipelineState(m_Device, triangles, {}), nullptr);
    // The kept pipeline and the new one for triangles. The one for points returns only when it is
    // asked for again.
    EXPECT_EQ(GetGraphicsPipelineStateCount(), 2u);
}

TEST_F(D3D12PipelineCacheTest, ComputePipelinesAreCachedByRootSignatureAndBytecode)
{
    AssembledD3DShader cs;
    std::string error;
    // About the smallest compute program there is: one thread per group that returns at once. Only
    // its creation and caching matter.
    ASSERT_TRUE(AssembleD3DShader("cs_5_0\ndcl_thread_group 1, 1, 1\nret\n", cs, error)) << error;
    D3D12_COMPUTE_PIPELINE_STATE_DESC desc = {};
    desc.pRootSignature = m_Root;
    desc.CS = {cs.container.data(), cs.container.size()};
    ID3D12PipelineState* first = GetComputePipelineState(m_Device, desc);
    ASSERT_NE(first, nullptr);
    // The same description gives the same object, so the count below stays at 1.
    EXPECT_EQ(GetComputePipelineState(m_Device, desc), first);
    EXPECT_EQ(GetComputePipelineStateCount(), 1u);
    size_t pending = D3D12ReleaseQueue::GetPendingCount();
    // Compute pipelines are found by the bytecode pointer itself, unlike graphics ones, which go
    // by the address of the shader record.
    ReleaseD3D12ComputePipelineStates(cs.container.data());
    EXPECT_EQ(GetComputePipelineStateCount(), 0u);
    // As for graphics, the object moves from the cache to the release queue and is not destroyed
    // on the spot.
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), pending + 1);

    // Differs from the working description only in the missing root signature, so that must be
    // what the device refuses.
    D3D12_COMPUTE_PIPELINE_STATE_DESC broken = desc;
    broken.pRootSignature = nullptr;
    ConsoleCapture console;
    EXPECT_EQ(GetComputePipelineState(m_Device, broken), nullptr);
    EXPECT_EQ(console.Finish(), "d3d12: could not create a pipeline state object [80070057]\n");
    // The working pipeline was released above and the failed one is not stored, so the compute
    // cache is empty.
    EXPECT_EQ(GetComputePipelineStateCount(), 0u);
}
