/*
 * Checks that the device turns state descriptions into the right GL calls and leaves out those its
 * caches make unnecessary. Most tests create a state object, set it, compare the recorded calls
 * with an exact ordered list, clear the record and set something again to see what is still sent.
 * Each test gets its device and fake GL from the fixture, with caps that a test may change before
 * the call they affect.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/OpenGL/GL/Tests/FakeDeviceGL.h"
#include "TestSupport/LogCapture.h"

namespace
{
using StateGL = FakeDeviceGLTest;
using Lines = std::vector<std::string>;

// Applies one operation to both colour and alpha. The mask comes first in GfxBlendState but near
// the end here, so that callers can leave it at 15, all four channels.
GfxBlendState Blend(uint8_t src, uint8_t dst, uint8_t srcA, uint8_t dstA, uint32_t mask = 15, uint8_t op = 0)
{
    return GfxBlendState{mask, src, dst, srcA, dstA, op, op, false, 0};
}

TEST_F(StateGL, StateObjectsAreSharedPerDescriptionInByteOrder)
{
    const DeviceBlendState* a = device->CreateBlendState(Blend(kBlendOne, kBlendZero, kBlendOne, kBlendZero));
    // An equal description returns the same object, so pointers can be compared to tell whether a
    // state changed.
    EXPECT_EQ(a, device->CreateBlendState(Blend(kBlendOne, kBlendZero, kBlendOne, kBlendZero)));
    EXPECT_NE(a, device->CreateBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendZero)));
    // The keys first differ at byte 10, 0 against 1, so low sorts first even though its last byte
    // is larger. Comparing little-endian 32-bit words would give the opposite order.
    const uint8_t low[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9};
    const uint8_t high[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    EXPECT_TRUE(GLStateKeyLess(low, high));
    EXPECT_FALSE(GLStateKeyLess(high, low));
    // A key must not be less than itself, as an ordered container requires of its comparison.
    EXPECT_FALSE(GLStateKeyLess(low, low));
    const DeviceDepthState* d = device->CreateDepthState(GfxDepthState{true, kFuncLEqual});
    EXPECT_EQ(static_cast<GLenum>(GL_LEQUAL), static_cast<const DeviceDepthStateGL*>(d)->glFunc);
    EXPECT_EQ(d, device->CreateDepthState(GfxDepthState{true, kFuncLEqual}));
}

TEST_F(StateGL, OpaqueBlendOnlyDisablesBlendingAndKeepsTheFactors)
{
    device->SetBlendState(device->CreateBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendZero)));
    // The first use sends everything: 0x0302 and 0x0303 are source alpha and its complement, and
    // 0x8006 is the add equation.
    EXPECT_EQ((Lines{"glColorMask(1, 1, 1, 1)", "glBlendFuncSeparateEXT(0x0302, 0x0303, 0x0001, 0x0000)",
                     "glBlendEquationSeparateEXT(0x8006, 0x8006)", "glEnable(0x0BE2)"}),
              Calls());
    gl.ClearCalls();
    device->SetBlendState(device->CreateBlendState(Blend(kBlendOne, kBlendZero, kBlendOne, kBlendZero)));
    // One and zero simply replace the destination, so blending is switched off and the factors are
    // not sent. The mask is unchanged and is skipped too.
    EXPECT_EQ((Lines{"glDisable(0x0BE2)"}), Calls());
    gl.ClearCalls();
    // The cached factors were left alone: the same blend again only enables.
    device->SetBlendState(device->CreateBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendZero)));
    EXPECT_EQ((Lines{"glEnable(0x0BE2)"}), Calls());
}

TEST_F(StateGL, UnsupportedEquationsAreSkippedAndNotCached)
{
    gGraphicsCaps.hasBlendMinMax = false;
    device->SetBlendState(device->CreateBlendState(Blend(kBlendOne, kBlendOne, kBlendOne, kBlendOne, 15, kBlendOpMax)));
    EXPECT_EQ(0u, gl.CountOf("glBlendEquationSeparateEXT"));
    gGraphicsCaps.hasBlendMinMax = true;
    // Mask 14 makes this a different state object from the one above. Because the skipped equation
    // was not recorded as set, 0x8008 (maximum) is sent now that the cap allows it.
    device->SetBlendState(device->CreateBlendState(Blend(kBlendOne, kBlendOne, kBlendOne, kBlendOne, 14, kBlendOpMax)));
    EXPECT_EQ((Lines{"glBlendEquationSeparateEXT(0x8008, 0x8008)"}), gl.CallsOf("glBlendEquationSeparateEXT"));
}

TEST_F(StateGL, DepthFormatTargetGetsNoColourAndClearDropsTheColourBit)
{
    TextureID texture = 0;
    device->AllocTextureID(&texture);
    RenderSurfaceHandle depthColor;
    device->CreateRenderColorSurface(&depthColor, texture, 16, 16, 1, 1, kTexDim2D, RenderTextureFormat(1), 0);
    ASSERT_TRUE(depthColor.IsValid());
    GfxRenderTargetSetup setup{};
    setup.color[0] = depthColor;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    device->SetRenderTargets(setup);
    // A depth format bound in a colour slot does not count as colour, which drives both the mask
    // and the clear below.
    EXPECT_FALSE(device->RenderTargetHasColor());
    gl.ClearCalls();
    device->SetBlendState(device->CreateBlendState(Blend(kBlendOne, kBlendZero, kBlendOne, kBlendZero)));
    // The state asks for mask 15, but zero is sent because the target has no colour.
    EXPECT_EQ((Lines{"glColorMask(0, 0, 0, 0)", "glDisable(0x0BE2)"}), Calls());
    gl.ClearCalls();
    const float color[4] = {1, 0, 0, 1};
    device->Clear(kGfxClearColor, color, 1.0f, 0);
    // The clear is still issued, with its colour bit removed, and no clear colour is sent first.
    EXPECT_EQ((Lines{"glClear(0x0)"}), Calls());
    LogCapture quiet; // destroying the active target is reported
    device->DestroyRenderSurface(depthColor);
}

TEST_F(StateGL, InvalidationForgetsValuesButKeepsBlendObjects)
{
    const DeviceBlendState* blend = device->CreateBlendState(Blend(kBlendOne, kBlendZero, kBlendOne, kBlendZero));
    const DeviceDepthState* depth = device->CreateDepthState(GfxDepthState{true, kFuncLess});
    device->SetBlendState(blend);
    device->SetDepthState(depth);
    device->InvalidateState();
    gl.ClearCalls();
    device->SetBlendState(blend);
    // The same blend object still counts as current after the invalidation, so nothing is sent.
    // The depth state below is sent again in full.
    EXPECT_TRUE(Calls().empty());
    device->SetDepthState(depth);
    EXPECT_EQ((Lines{"glDepthFunc(0x0201)", "glEnable(0x0B71)", "glDepthMask(1)"}), Calls());
}

TEST_F(StateGL, FrontFaceFollowsNegativeScaleAgainstTheUserFlag)
{
    struct Row
    {
        bool negative, user;
        const char* face;
    };
    // The two flags cancel each other: 0x0900 (clockwise) results when they are equal and 0x0901
    // (counter-clockwise) when they differ.
    const Row rows[] = {{false, false, "glFrontFace(0x0900)"},
                        {true, false, "glFrontFace(0x0901)"},
                        {false, true, "glFrontFace(0x0901)"},
                        {true, true, "glFrontFace(0x0900)"}};
    for (const Row& row : rows)
    {
        // Toggled first, so the last front face sent is the one of the row.
        device->SetNegativeScaleCulling(!row.negative);
        device->SetNegativeScaleCulling(row.negative);
        device->SetUserBackfaceMode(row.user);
        const Lines faces = gl.CallsOf("glFrontFace");
        ASSERT_FALSE(faces.empty());
        EXPECT_EQ(row.face, faces.back()) << row.negative << row.user;
    }
}

TEST_F(StateGL, PolygonOffsetCachesStartUnknown)
{
    const DeviceRasterState* raster = device->CreateRasterState(GfxRasterState{kCullBack, 0, 0.0f});
    device->SetRasterState(raster);
    // A zero offset is sent even on first use: the cache starts as unknown, not as zero, so it
    // cannot be mistaken for a match.
    EXPECT_EQ((Lines{"glCullFace(0x0405)", "glEnable(0x0B44)", "glPolygonOffset(0, 0)", "glDisable(0x8037)"}), Calls());
    gl.ClearCalls();
    device->SetRasterState(raster);
    EXPECT_TRUE(Calls().empty());
    // Sends nothing by itself; it takes effect with the next raster state. The biases add up:
    // slope 0.5 + 2 = 2.5 becomes the factor, and 3 + 1 = 4 the units.
    device->SetGlobalDepthBias(1.0f, 2.0f);
    device->SetRasterState(device->CreateRasterState(GfxRasterState{kCullBack, 3, 0.5f}));
    EXPECT_EQ((Lines{"glPolygonOffset(2.5, 4)", "glEnable(0x8037)"}), Calls());
}

TEST_F(StateGL, SRGBWriteWithoutSupportOnlyRecordsTheRequest)
{
    device->SetSRGBWrite(true);
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(device->GetSRGBWrite());
    gGraphicsCaps.hasSRGBReadWrite = true;
    // The earlier request for the same value does not suppress this one: once the cap is on, the
    // enable goes out and the getter reports true.
    device->SetSRGBWrite(true);
    EXPECT_EQ((Lines{"glEnable(0x8DB9)"}), Calls());
    EXPECT_TRUE(device->GetSRGBWrite());
}

TEST_F(StateGL, StencilSendsBothFacesAndSkipsAnUnchangedPair)
{
    // The operations follow each function in the order pass, stencil fail, depth fail, whereas GL
    // takes stencil fail, depth fail, pass. Front faces therefore send keep, zero, replace
    // (0x1E00, 0x0000, 0x1E01).
    GfxStencilState s{true,           0xFF,
                      0x0F,           0,
                      kFuncEqual,     kStencilOpReplace,
                      kStencilOpKeep, kStencilOpZero,
                      kFuncAlways,    kStencilOpIncrWrap,
                      kStencilOpKeep, kStencilOpKeep};
    const DeviceStencilState* state = device->CreateStencilState(s);
    device->SetStencilState(state, 3);
    EXPECT_EQ((Lines{"glEnable(0x0B90)", "glStencilFuncSeparate(0x0404, 0x0202, 3, 255)",
                     "glStencilOpSeparate(0x0404, 0x1E00, 0x0000, 0x1E01)", "glStencilFuncSeparate(0x0405, 0x0207, 3, 255)",
                     "glStencilOpSeparate(0x0405, 0x1E00, 0x1E00, 0x8507)", "glStencilMask(15)"}),
              Calls());
    gl.ClearCalls();
    // State object and reference value are both the same as before, so the whole group is skipped.
    device->SetStencilState(state, 3);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(StateGL, WorldViewReadBackIsPerDevice)
{
    // A second device beside the fixture's. If both shared one matrix, the second read would
    // overwrite what the first reference shows; instead each device reads GL into its own storage.
    GfxDeviceGL* other = VELKA_NEW_ALIGNED(GfxDeviceGL, kMemGfxDevice, 16)();
    const Matrix4x4f& mine = device->GetWorldViewMatrix();
    const Matrix4x4f& theirs = other->GetWorldViewMatrix();
    EXPECT_NE(&mine, &theirs);
    EXPECT_EQ(2u, gl.CountOf("glGetFloatv"));
    VELKA_DELETE(other, kMemGfxDevice);
}

TEST_F(StateGL, MatricesGoThroughTheFixedFunctionStacks)
{
    Matrix4x4f view;
    view.SetIdentity();
    // Matrices are stored by column, so element 12 is the x translation and element 13 the y
    // translation.
    view.GetPtr()[12] = 2.0f;
    device->SetViewMatrix(view);
    EXPECT_EQ("glMatrixMode(0x1700)", Calls()[0]);
    Matrix4x4f world;
    world.SetIdentity();
    world.GetPtr()[13] = 3.0f;
    gl.ClearCalls();
    device->SetWorldMatrix(world);
    // The view is loaded and the world multiplied onto it, leaving view * world on the model-view
    // stack (0x1700).
    EXPECT_EQ(1u, gl.CountOf("glLoadMatrixf"));
    EXPECT_EQ(1u, gl.CountOf("glMultMatrixf"));
    EXPECT_EQ(3.0f, device->GetWorldMatrix().GetPtr()[13]);
    device->SetViewMatrix(view);
    // Setting the view resets the world matrix, so its y translation falls from 3 to 0. Callers
    // have to set the view first and the world after it.
    EXPECT_EQ(0.0f, device->GetWorldMatrix().GetPtr()[13]);
}
} // namespace
