// Direct3D 11 state objects on lavapipe: blend descriptions translated and
// interned, the native depth-stencil and rasterizer objects keyed by the
// winding flip and the global depth bias, set only when they change, and
// blend, depth, stencil and cull states read back as pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11TestPrograms.h"
#include "TestSupport/LogCapture.h"

namespace
{
using D3D11StateTest = D3D11DeviceOnLavapipeTest;

// Colour and alpha share one operation here, so this helper cannot make a state where the two
// differ. The default mask of 15 writes all four channels.
GfxBlendState Blend(uint8_t src, uint8_t dst, uint8_t srcA, uint8_t dstA, uint8_t op, uint32_t mask = 15)
{
    GfxBlendState b = {};
    b.renderTargetWriteMask = mask;
    b.srcBlend = src;
    b.dstBlend = dst;
    b.srcBlendAlpha = srcA;
    b.dstBlendAlpha = dstA;
    b.blendOp = op;
    b.blendOpAlpha = op;
    return b;
}

// The bias and slope default to zero, so tests that only care about culling get a state that
// leaves depth values alone.
GfxRasterState Raster(CullMode cull, int bias = 0, float slope = 0.0f)
{
    GfxRasterState r = {};
    r.cullMode = cull;
    r.depthBias = bias;
    r.slopeScaledDepthBias = slope;
    return r;
}

// Only the front face tests and changes the stencil. The back face passes always, and its
// operations stay at the zero initial value, which NegativeScaleSwapsTheStencilFaces reads back as
// KEEP. That asymmetry is what makes a swap of the faces visible.
GfxStencilState OneSidedStencil(uint8_t func, uint8_t pass)
{
    GfxStencilState s = {};
    s.stencilEnable = true;
    s.readMask = s.writeMask = 0xFF;
    s.stencilFuncFront = func;
    s.stencilPassOpFront = pass;
    s.stencilFuncBack = kFuncAlways;
    return s;
}

// Reads texel (4, 4), the middle of the 8-texel targets used in this file. The handle must hold a
// colour surface, because the cast is unchecked. The texel starts at 0, so a read that writes
// nothing yields transparent black and not a stale value.
uint32_t CentreTexel(const RenderSurfaceHandle& target)
{
    uint32_t texel = 0;
    ReadD3D11Texel(static_cast<D3D11ColorSurface*>(target.object)->resource, 4, 4, texel);
    return texel;
}
} // namespace

// Each row is created through the device, and the native object's own description is read back, so
// the check covers what Direct3D accepted and not just what was asked for.
TEST_F(D3D11StateTest, BlendDescriptionsAreTranslatedOnceEach)
{
    const struct
    {
        const char* what;
        GfxBlendState state;
        // Whether blending is enabled depends on the factors and not on the operation: one and
        // zero on both colour and alpha expect FALSE even with subtract or max, while one and one
        // expect TRUE.
        BOOL enabled;
        // Direct3D 11 refuses colour factors in the alpha slots, so these must come back as alpha
        // factors: kBlendOneMinusDstColor given for alpha is expected as
        // D3D11_BLEND_INV_DEST_ALPHA, while the colour slots keep the colour factors.
        D3D11_BLEND src, dst, srcAlpha, dstAlpha;
        D3D11_BLEND_OP op;
        UINT8 mask;
    } rows[] = {
        {"alpha blending", Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendOneMinusSrcAlpha, kBlendOpAdd), TRUE,
         D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_ONE, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD, 15},
        // Colour factors have alpha counterparts.
        {"colour factors", Blend(kBlendDstColor, kBlendSrcColor, kBlendOneMinusDstColor, kBlendOneMinusSrcColor, kBlendOpRevSub), TRUE,
         D3D11_BLEND_DEST_COLOR, D3D11_BLEND_SRC_COLOR, D3D11_BLEND_INV_DEST_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_REV_SUBTRACT,
         15},
        {"one, zero with subtract", Blend(kBlendOne, kBlendZero, kBlendOne, kBlendZero, kBlendOpSub), FALSE, D3D11_BLEND_ONE,
         D3D11_BLEND_ZERO, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_SUBTRACT, 15},
        // Without logic-operation support the operation blends as an add.
        {"logic op without support", Blend(kBlendOne, kBlendOne, kBlendOne, kBlendOne, 9), TRUE, D3D11_BLEND_ONE, D3D11_BLEND_ONE,
         D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_ADD, 15},
        // Engine red 8 and alpha 1 are Direct3D's red 1 and alpha 8.
        {"red and alpha written", Blend(kBlendOne, kBlendZero, kBlendOne, kBlendZero, kBlendOpMax, 8 | 1), FALSE, D3D11_BLEND_ONE,
         D3D11_BLEND_ZERO, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_MAX, 1 | 8},
    };
    // Operation 9 lies in the range the next test builds as 5 plus a Direct3D logic operation. On
    // a device with logic operations that row would not come back as a plain add, so the table is
    // only valid after this check.
    ASSERT_FALSE(gGraphicsCaps.hasBlendLogicOps) << "the fallback row needs a device without logic operations";
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const auto* record = static_cast<const DeviceBlendStateD3D11*>(m_Device->CreateBlendState(row.state));
        // An equal description must give back the same record, so callers may compare states by
        // pointer.
        EXPECT_EQ(m_Device->CreateBlendState(row.state), record);
        // Stops before GetDesc, which would otherwise be called through a null pointer.
        ASSERT_NE(record->native, nullptr);
        D3D11_BLEND_DESC desc = {};
        record->native->GetDesc(&desc);
        // Only the first target's entry is compared.
        const D3D11_RENDER_TARGET_BLEND_DESC& t = desc.RenderTarget[0];
        EXPECT_EQ(t.BlendEnable, row.enabled);
        EXPECT_EQ(t.SrcBlend, row.src);
        EXPECT_EQ(t.DestBlend, row.dst);
        EXPECT_EQ(t.SrcBlendAlpha, row.srcAlpha);
        EXPECT_EQ(t.DestBlendAlpha, row.dstAlpha);
        EXPECT_EQ(t.BlendOp, row.op);
        EXPECT_EQ(t.RenderTargetWriteMask, row.mask);
        // The name carries Direct3D's numbers for the colour factors, not the engine's. Alpha
        // blending uses SRC_ALPHA, 5, and INV_SRC_ALPHA, 6, and so expects "BlendState-5-6".
        EXPECT_EQ(D3D11DebugName(record->native), "BlendState-" + std::to_string(int(row.src)) + "-" + std::to_string(int(row.dst)));
    }
}

TEST_F(D3D11StateTest, AFailedNativeBlendStateIsCachedAsNullAndSetsTheDefault)
{
    // A cache that believes in logic operations asks the layer for one,
    // which it refuses.
    D3D11StateCache cache;
    // This cache is separate from the device's own, so the forced capability flags do not reach
    // the states that the device creates for itself.
    cache.SetDevice(GetD3D11Device(), GetD3D11Device1(), true, true);
    // Logic operations follow the engine's five ordinary blend operations, so the engine value is
    // 5 plus the Direct3D one.
    const GfxBlendState logic = Blend(kBlendOne, kBlendZero, kBlendOne, kBlendZero, 5 + D3D11_LOGIC_OP_XOR);
    const DeviceBlendStateD3D11* record = cache.CreateBlendState(logic);
    // The record exists even though the native object does not. Code that uses a record must
    // therefore allow for a null native pointer.
    EXPECT_EQ(record->native, nullptr);
    // The second request finds the first record, so a description that fails still has one stable
    // pointer.
    EXPECT_EQ(cache.CreateBlendState(logic), record);

    // Setting it draws as with no blend state: the source replaces the target.
    RenderSurfaceHandle target;
    BindD3D11TestTarget(*m_Device, 8, target);
    // The programs' triangle is a back face, so with back-face culling nothing would be drawn and
    // the target would stay white.
    SetD3D11CullOff(*m_Device);
    const float clear[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    m_Device->Clear(kGfxClearColor, clear, 1.0f, 0);
    // Additive blending is set first so that there is something to undo. If the null record left
    // it in place, green 0.5 added to the white target would stay white. With the default state
    // the source replaces the target and gives (0, 128, 0, 255), as 0.5 * 255 rounds to 128.
    m_Device->SetBlendState(m_Device->CreateBlendState(Blend(kBlendOne, kBlendOne, kBlendOne, kBlendOne, kBlendOpAdd)));
    m_Device->SetBlendState(record);
    D3D11FlatColourPrograms programs(*m_Device);
    programs.Draw(*m_Device, {0.0f, 0.5f, 0.0f, 1.0f});
    EXPECT_TRUE(D3D11TexelNear(CentreTexel(target), D3D11Rgba(0, 128, 0, 255)));
    m_Device->DestroyRenderSurface(target);
}

// Every row starts from the same raster state apart from the cull mode, with bias 3 and slope 0.5.
// The other inputs come from device-wide setters, and the native state is what they combine to at
// the draw.
TEST_F(D3D11StateTest, TheWindingFlipAndTheGlobalBiasPickTheNativeRasterizerState)
{
    const struct
    {
        const char* what;
        CullMode cull;
        // Negative scale and user back faces each swap front and back culling, so together they
        // cancel. An inverted projection leaves the cull mode alone and turns
        // FrontCounterClockwise on instead.
        bool negativeScale, userBackface, invertProjection;
        // kCullUnknown means no override. Any other value here replaces the raster state's own
        // mode: the forced row asks for back and gets front.
        CullMode forced;
        float globalBias;
        D3D11_CULL_MODE expected;
        BOOL frontCounterClockwise;
        // The raster state's 3 plus the global bias, truncated to an integer: 3 + 0.0 gives 3, and
        // 3 + 1.9 = 4.9 gives 4.
        INT depthBias;
    } rows[] = {
        {"back", kCullBack, false, false, false, kCullUnknown, 0.0f, D3D11_CULL_BACK, FALSE, 3},
        {"front", kCullFront, false, false, false, kCullUnknown, 0.0f, D3D11_CULL_FRONT, FALSE, 3},
        {"back, negative scale", kCullBack, true, false, false, kCullUnknown, 0.0f, D3D11_CULL_FRONT, FALSE, 3},
        {"front, user back faces", kCullFront, false, true, false, kCullUnknown, 0.0f, D3D11_CULL_BACK, FALSE, 3},
        {"both flips cancel", kCullBack, true, true, false, kCullUnknown, 0.0f, D3D11_CULL_BACK, FALSE, 3},
        {"off, negative scale", kCullOff, true, false, false, kCullUnknown, 0.0f, D3D11_CULL_NONE, FALSE, 3},
        {"forced front", kCullBack, false, false, false, kCullFront, 0.0f, D3D11_CULL_FRONT, FALSE, 3},
        {"inverted projection", kCullBack, false, false, true, kCullUnknown, 0.0f, D3D11_CULL_BACK, TRUE, 3},
        // float(3) + 1.9 truncated.
        {"global bias", kCullBack, false, false, false, kCullUnknown, 1.9f, D3D11_CULL_BACK, FALSE, 4},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        m_Device->SetRasterState(m_Device->CreateRasterState(Raster(row.cull, 3, 0.5f)));
        // All the device-wide inputs are set in every row, because they persist on the device and
        // a flip left over from one row would change the next.
        m_Device->SetNegativeScaleCulling(row.negativeScale);
        m_Device->SetUserBackfaceMode(row.userBackface);
        m_Device->SetInvertProjectionMatrix(row.invertProjection);
        m_Device->SetForceCullMode(row.forced);
        m_Device->SetGlobalDepthBias(row.globalBias, 0.25f);
        // The setters may come in any order because the combined state is only examined after this
        // call, which applies it as a draw would.
        m_Device->BeforeDrawCall();
        ID3D11RasterizerState* applied = m_Device->GetAppliedRasterizerState();
        ASSERT_NE(applied, nullptr);
        D3D11_RASTERIZER_DESC desc = {};
        applied->GetDesc(&desc);
        EXPECT_EQ(desc.CullMode, row.expected);
        EXPECT_EQ(desc.FrontCounterClockwise, row.frontCounterClockwise);
        EXPECT_EQ(desc.DepthBias, row.depthBias);
        // The slopes add as well: 0.5 from the raster state and 0.25 from the global bias, the
        // same in every row.
        EXPECT_FLOAT_EQ(desc.SlopeScaledDepthBias, 0.75f);
        EXPECT_EQ(desc.FillMode, D3D11_FILL_SOLID);
        EXPECT_TRUE(desc.DepthClipEnable);
        // Over these rows the name changes only with the winding. The inverted projection gives
        // "RasterizerState-1-3" and the others "RasterizerState-0-3", including the row whose
        // final depth bias is 4.
        EXPECT_EQ(D3D11DebugName(applied), "RasterizerState-" + std::to_string(row.frontCounterClockwise) + "-3");
    }
    // With culling off the flip is not part of the key.
    D3D11RasterInputs flipped;
    flipped.negativeScale = true;
    const D3D11RasterizerKey a = D3D11StateCache::MakeRasterizerKey(Raster(kCullOff), flipped);
    const D3D11RasterizerKey b = D3D11StateCache::MakeRasterizerKey(Raster(kCullOff), D3D11RasterInputs());
    // The keys are compared byte by byte, padding included, so building a key must leave no byte
    // undetermined. Equal keys here mean that one native object serves both windings when nothing
    // is culled.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
}

// Warms the cache with one draw, then alternates the winding for 100 frames. Native objects may
// only be added for the flipped forms, and going back to the first form must find the first
// objects again.
TEST_F(D3D11StateTest, SteadyFramesCreateAndSetNothingNew)
{
    const DeviceRasterState* raster = m_Device->CreateRasterState(Raster(kCullBack));
    GfxDepthState depthDesc = {true, kFuncLEqual};
    const DeviceDepthState* depth = m_Device->CreateDepthState(depthDesc);
    EXPECT_EQ(m_Device->CreateDepthState(depthDesc), depth);
    D3D11StateCache& cache = m_Device->GetStateCache();
    m_Device->SetRasterState(raster);
    m_Device->SetDepthState(depth);
    // The first draw makes the unflipped native objects, so it has to come before the counts are
    // taken.
    m_Device->BeforeDrawCall();
    const int rasterizers = cache.GetNativeRasterizerCount();
    const int depthStencils = cache.GetNativeDepthStencilCount();
    ID3D11RasterizerState* appliedRaster = m_Device->GetAppliedRasterizerState();
    ID3D11DepthStencilState* appliedDepth = m_Device->GetAppliedDepthStencilState();
    for (int frame = 0; frame < 100; ++frame)
    {
        m_Device->SetRasterState(raster);
        m_Device->SetDepthState(depth);
        // Even frames use the plain form and odd frames the flipped one. Frame 99 is odd, so the
        // loop ends flipped.
        m_Device->SetNegativeScaleCulling(frame % 2 == 1);
        m_Device->BeforeDrawCall();
    }
    // The flipped forms were made once each.
    EXPECT_EQ(cache.GetNativeRasterizerCount(), rasterizers + 1);
    // The flip is part of the depth-stencil key too, even with stencil off, so this count also
    // rises by one.
    EXPECT_EQ(cache.GetNativeDepthStencilCount(), depthStencils + 1);
    // Undoes the flip left by the last frame. The pointers compared below must be the ones from
    // before the loop, which shows reuse and not an equal copy.
    m_Device->SetNegativeScaleCulling(false);
    m_Device->BeforeDrawCall();
    EXPECT_EQ(m_Device->GetAppliedRasterizerState(), appliedRaster);
    EXPECT_EQ(m_Device->GetAppliedDepthStencilState(), appliedDepth);
    D3D11_DEPTH_STENCIL_DESC desc = {};
    appliedDepth->GetDesc(&desc);
    EXPECT_TRUE(desc.DepthEnable);
    EXPECT_EQ(desc.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ALL);
    EXPECT_EQ(desc.DepthFunc, D3D11_COMPARISON_LESS_EQUAL);
    EXPECT_FALSE(desc.StencilEnable);
    // The last number is the comparison in Direct3D's numbering, where LESS_EQUAL is 4.
    EXPECT_EQ(D3D11DebugName(appliedDepth), "DepthStencilState-1-4");
}

// The bad mode goes through the device twice, yet the log must hold exactly one message, so a bad
// state used in every frame does not flood it.
TEST_F(D3D11StateTest, AnUnknownCullModeIsLoggedOnce)
{
    LogCapture log;
    m_Device->SetRasterState(m_Device->CreateRasterState(Raster(static_cast<CullMode>(3))));
    m_Device->BeforeDrawCall();
    // Makes the device forget what it has applied. Without this the second draw could skip the
    // state as unchanged, and the test would show nothing about repeated messages.
    m_Device->InvalidateState();
    m_Device->SetRasterState(m_Device->CreateRasterState(Raster(static_cast<CullMode>(3))));
    m_Device->BeforeDrawCall();
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Unsupported cull mode!"});
}

TEST_F(D3D11StateTest, NegativeScaleSwapsTheStencilFaces)
{
    // Only the front face tests for equality and increments, so each face can be recognised in the
    // native description.
    const DeviceStencilState* stencil = m_Device->CreateStencilState(OneSidedStencil(kFuncEqual, kStencilOpIncrSat));
    for (bool negative : {false, true})
    {
        SCOPED_TRACE(negative ? "negative scale" : "positive scale");
        m_Device->SetNegativeScaleCulling(negative);
        m_Device->SetStencilState(stencil, 7);
        m_Device->BeforeDrawCall();
        D3D11_DEPTH_STENCIL_DESC desc = {};
        m_Device->GetAppliedDepthStencilState()->GetDesc(&desc);
        EXPECT_TRUE(desc.StencilEnable);
        // No depth state was set in this test, so depth testing must stay off while the stencil is
        // on.
        EXPECT_FALSE(desc.DepthEnable);
        // A negative scale reverses the winding on screen, so the engine's front-face settings
        // have to sit in Direct3D's BackFace for the same triangles to get them. These two
        // references undo the swap, and the expectations below then read the same for both signs.
        const D3D11_DEPTH_STENCILOP_DESC& front = negative ? desc.BackFace : desc.FrontFace;
        const D3D11_DEPTH_STENCILOP_DESC& back = negative ? desc.FrontFace : desc.BackFace;
        EXPECT_EQ(front.StencilFunc, D3D11_COMPARISON_EQUAL);
        EXPECT_EQ(front.StencilPassOp, D3D11_STENCIL_OP_INCR_SAT);
        EXPECT_EQ(back.StencilFunc, D3D11_COMPARISON_ALWAYS);
        EXPECT_EQ(back.StencilPassOp, D3D11_STENCIL_OP_KEEP);
    }
}

// The other tests read descriptions; this one draws one triangle per row and compares the centre
// pixel, so it also covers states that are made correctly but not bound. A row that must not draw
// expects the clear colour.
TEST_F(D3D11StateTest, BlendDepthStencilAndCullStatesShowInThePixels)
{
    RenderSurfaceHandle target, depth;
    BindD3D11TestTarget(*m_Device, 8, target, &depth);
    D3D11FlatColourPrograms programs(*m_Device);
    const DeviceRasterState* cullOff = m_Device->CreateRasterState(Raster(kCullOff));
    const DeviceRasterState* cullBack = m_Device->CreateRasterState(Raster(kCullBack));
    const DeviceRasterState* cullFront = m_Device->CreateRasterState(Raster(kCullFront));
    const DeviceBlendState* opaque = m_Device->CreateBlendState(Blend(kBlendOne, kBlendZero, kBlendOne, kBlendZero, kBlendOpAdd));
    const DeviceBlendState* alpha =
        m_Device->CreateBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendZero, kBlendOpAdd));
    const DeviceBlendState* additive = m_Device->CreateBlendState(Blend(kBlendOne, kBlendOne, kBlendOne, kBlendOne, kBlendOpAdd));
    const DeviceBlendState* subtract = m_Device->CreateBlendState(Blend(kBlendOne, kBlendOne, kBlendOne, kBlendOne, kBlendOpRevSub));
    const DeviceDepthState* less = m_Device->CreateDepthState({true, kFuncLess});
    const DeviceDepthState* greater = m_Device->CreateDepthState({true, kFuncGreater});
    // The triangle winds counter-clockwise, a back face: back faces test
    // equal, front faces never pass.
    GfxStencilState backEqual = OneSidedStencil(kFuncNever, kStencilOpKeep);
    // The front stays at never and the back now tests for equality, so a pixel is drawn only when
    // the triangle is treated as a back face and the reference matches.
    backEqual.stencilFuncBack = kFuncEqual;
    // The reference value is not part of the state. Each row passes it in stencilRef, so this one
    // object serves the passing row with 7 and the failing row with 6.
    const DeviceStencilState* equal7 = m_Device->CreateStencilState(backEqual);

    // The target is cleared to (0.2, 0.4, 0.6, 0.8), depth to `clearDepth`
    // and stencil to 7; the triangle lies at depth 0.5 with colour
    // (0.6, 0.2, 0.0, 0.5).
    const float kClear[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    const struct
    {
        const char* what;
        const DeviceBlendState* blend;
        const DeviceRasterState* raster;
        // A null state has to replace the one before it, not keep it. The first stencil row
        // follows the greater-than row and clears depth to 1.0, where 0.5 would fail the old test.
        const DeviceDepthState* depth;
        const DeviceStencilState* stencil;
        int stencilRef;
        bool negativeScale;
        // With the triangle at 0.5, less passes against 0.75 and fails against 0.25, while greater
        // passes against 0.25.
        float clearDepth;
        // Additive gives red 0.2 + 0.6 = 0.8 and alpha 0.8 + 0.5, held to 1. Reverse subtract
        // takes the source from the target: red 0.2 - 0.6 is held to 0, green is 0.4 - 0.2 = 0.2
        // and alpha 0.8 - 0.5 = 0.3.
        float r, g, b, a; // the expected colour, from the factors above
    } rows[] = {
        {"opaque", opaque, cullOff, nullptr, nullptr, 0, false, 1.0f, 0.6f, 0.2f, 0.0f, 0.5f},
        {"alpha", alpha, cullOff, nullptr, nullptr, 0, false, 1.0f, 0.6f * 0.5f + 0.2f * 0.5f, 0.2f * 0.5f + 0.4f * 0.5f, 0.6f * 0.5f,
         0.5f},
        {"additive", additive, cullOff, nullptr, nullptr, 0, false, 1.0f, 0.8f, 0.6f, 0.6f, 1.0f},
        {"reverse subtract", subtract, cullOff, nullptr, nullptr, 0, false, 1.0f, 0.0f, 0.2f, 0.6f, 0.3f},
        {"back faces culled", opaque, cullBack, nullptr, nullptr, 0, false, 1.0f, 0.2f, 0.4f, 0.6f, 0.8f},
        {"front faces culled", opaque, cullFront, nullptr, nullptr, 0, false, 1.0f, 0.6f, 0.2f, 0.0f, 0.5f},
        {"back culling, negative scale", opaque, cullBack, nullptr, nullptr, 0, true, 1.0f, 0.6f, 0.2f, 0.0f, 0.5f},
        {"depth less passes", opaque, cullOff, less, nullptr, 0, false, 0.75f, 0.6f, 0.2f, 0.0f, 0.5f},
        {"depth less fails", opaque, cullOff, less, nullptr, 0, false, 0.25f, 0.2f, 0.4f, 0.6f, 0.8f},
        {"depth greater passes", opaque, cullOff, greater, nullptr, 0, false, 0.25f, 0.6f, 0.2f, 0.0f, 0.5f},
        {"stencil equal passes", opaque, cullOff, nullptr, equal7, 7, false, 1.0f, 0.6f, 0.2f, 0.0f, 0.5f},
        {"stencil equal fails", opaque, cullOff, nullptr, equal7, 6, false, 1.0f, 0.2f, 0.4f, 0.6f, 0.8f},
        // Negative scale swaps the faces: the triangle takes the front-face test.
        {"stencil faces swapped", opaque, cullOff, nullptr, equal7, 7, true, 1.0f, 0.2f, 0.4f, 0.6f, 0.8f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Colour, depth and stencil are all cleared for each row, so no row sees what an earlier
        // one wrote.
        m_Device->Clear(kGfxClearAll, kClear, row.clearDepth, 7);
        m_Device->SetBlendState(row.blend);
        m_Device->SetRasterState(row.raster);
        m_Device->SetDepthState(row.depth);
        m_Device->SetStencilState(row.stencil, row.stencilRef);
        m_Device->SetNegativeScaleCulling(row.negativeScale);
        programs.Draw(*m_Device, {0.6f, 0.2f, 0.0f, 0.5f});
        // Clamps and rounds to the nearest step as an 8-bit normalised target does: 0.5 becomes
        // 127.5 + 0.5 = 128.
        auto byte = [](float f) { return int(std::min(std::max(f, 0.0f), 1.0f) * 255.0f + 0.5f); };
        ExpectD3D11Pixels(target, {{4, 4, D3D11Rgba(byte(row.r), byte(row.g), byte(row.b), byte(row.a))}}, "d3d11-state-pixels");
    }
    m_Device->DestroyRenderSurface(target);
    m_Device->DestroyRenderSurface(depth);
}
