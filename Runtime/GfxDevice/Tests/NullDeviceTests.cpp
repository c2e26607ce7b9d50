// The null device: its capability fill and summary, and what it gives back
// for every operation the engine reads from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Gives each test a null device made by the real factory, with gGraphicsCaps at its initial values
// before creation and again after the test. Creation writes into that global, so without the
// second reset the null device's values would reach later tests.
class NullDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gGraphicsCaps = GraphicsCaps();
        // Capture starts before creation because the device prints its summary while being made.
        ConsoleCapture console;
        // The factory hands back the base type. The cast gives tests the concrete class, which the
        // last test uses to call SetShadersThreadable.
        m_Device = static_cast<GfxDeviceNull*>(CreateGfxDeviceNull());
        m_Console = console.Finish();
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
        // the device without checking it again.
        ASSERT_NE(m_Device, nullptr);
    }
    void TearDown() override
    {
        // The memory label matches the one the device is allocated under.
        VELKA_DELETE(m_Device, kMemGfxDevice);
        gGraphicsCaps = GraphicsCaps();
    }

    GfxDeviceNull& Device() { return *m_Device; }

    GfxDeviceNull* m_Device = nullptr;
    std::string m_Console;
};

// Element 12 is set besides the scale, so the result differs from identity even for a scale of 1.
Matrix4x4f Scaled(float s)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m[0] = m[5] = m[10] = s;
    m[12] = 3.0f;
    return m;
}

// Compares bytes, which is stricter than comparing floats: a negative zero would count as
// different.
bool IsIdentity(const Matrix4x4f& m) { return std::memcmp(m.m_Data, Matrix4x4f::identity.m_Data, sizeof(m.m_Data)) == 0; }
} // namespace

// Uses no fixture, because the record has to be dirtied before the device is created and the
// fixture would already have created one.
TEST(NullDeviceCreation, FillsTheNamedCapabilitiesAndKeepsTheRest)
{
    gGraphicsCaps = GraphicsCaps();
    // Values an earlier attempt could have left; the null device does not name them.
    gGraphicsCaps.hasComputeShader = true;
    // 3 differs from the initial value of 1, so finding it afterwards shows that the field was
    // left alone and not reset. Texture format 30 works the same way, as it starts out
    // unsupported.
    gGraphicsCaps.maxMRTs = 3;
    gGraphicsCaps.hasStencil = true;
    gGraphicsCaps.supportsTextureFormat[30] = true;
    // Values it does name, set to something else first.
    gGraphicsCaps.hasRenderToTexture = true;
    // Each of these is the opposite of what the device should write, so the expected value can
    // only come from the fill itself.
    gGraphicsCaps.hasMultiSampleRenderTargets = true;
    gGraphicsCaps.needsToSwizzleVertexColors = true;
    gGraphicsCaps.npotTextures = 2;
    gGraphicsCaps.supportsRenderTextureFormat[3] = true;

    ConsoleCapture console;
    GfxDevice* device = CreateGfxDeviceNull();
    const std::string printed = console.Finish();
    ASSERT_NE(device, nullptr);
    // A reference to the global and not a copy; the values read below are those after creation.
    const GraphicsCaps& caps = gGraphicsCaps;

    // The version line is built from fixedVersionString, which already contains the driver version
    // in brackets.
    EXPECT_EQ(printed, "NullGfxDevice:\n    Version:  NULL 1.0 [1.0]\n    Renderer: Null Device\n    Vendor:   Velka Technologies\n");
    EXPECT_EQ(caps.rendererString, "Null Device");
    EXPECT_EQ(caps.vendorString, "Velka Technologies");
    EXPECT_EQ(caps.driverVersionString, "1.0");
    EXPECT_EQ(caps.fixedVersionString, "NULL 1.0 [1.0]");
    EXPECT_EQ(caps.driverLibraryString, "(null)");
    // Integers of this size and the float convert to double without loss, so one table with exact
    // comparison serves both kinds.
    const struct
    {
        const char* field;
        double value, expected;
    } numbers[] = {
        {"vendorID", double(caps.vendorID), 0},
        {"rendererID", double(caps.rendererID), 0},
        {"videoMemoryMB", caps.videoMemoryMB, 128},
        {"shaderCaps", double(caps.shaderCaps), 20},
        {"maxTexUnits", double(caps.maxTexUnits), 4},
        {"maxTexImageUnits8", double(caps.maxTexImageUnits8), 4},
        {"maxTexImageUnits", double(caps.maxTexImageUnits), 4},
        {"maxTextureSize", double(caps.maxTextureSize), 4096},
        {"maxCubeMapSize", double(caps.maxCubeMapSize), 0},
        {"maxRenderTextureSize", double(caps.maxRenderTextureSize), 0},
        {"maxAnisoLevel", double(caps.maxAnisoLevel), 0},
        {"npotTextures", double(caps.npotTextures), 0},
        {"npotRenderTextures", double(caps.npotRenderTextures), 0},
        // Not named: kept.
        {"maxMRTs", double(caps.maxMRTs), 3},
        {"defaultStreamChannelsMask", double(caps.defaultStreamChannelsMask), 4},
    };
    for (const auto& n : numbers)
        EXPECT_EQ(n.value, n.expected) << n.field;
    // The values are read when the table is built, after creation. Texture format 21 covers an
    // entry that starts true and format 30 one set by hand; both have to survive.
    const struct
    {
        const char* field;
        bool value, expected;
    } flags[] = {
        {"hasAnisoFilter", caps.hasAnisoFilter, false},
        {"hasMipLevelBias", caps.hasMipLevelBias, false},
        {"hasMultiSampleRenderTargets", caps.hasMultiSampleRenderTargets, false},
        {"hasMultiplicativeBlend", caps.hasMultiplicativeBlend, false},
        {"hasSeparateAlphaBlend", caps.hasSeparateAlphaBlend, false},
        {"hasS3TCCompression", caps.hasS3TCCompression, false},
        {"hasAutoMipMapGeneration", caps.hasAutoMipMapGeneration, false},
        {"has3DTexture", caps.has3DTexture, false},
        {"hasRenderToTexture", caps.hasRenderToTexture, false},
        {"hasRenderToCubemap", caps.hasRenderToCubemap, false},
        {"hasPackedDepthStencil", caps.hasPackedDepthStencil, false},
        {"hasNativeDepthTexture", caps.hasNativeDepthTexture, false},
        {"hasStencilInDepthTexture", caps.hasStencilInDepthTexture, false},
        {"hasNativeShadowMap", caps.hasNativeShadowMap, false},
        {"hasTwoSidedStencil", caps.hasTwoSidedStencil, false},
        {"needsToSwizzleVertexColors", caps.needsToSwizzleVertexColors, false},
        // Not named: kept.
        {"hasComputeShader", caps.hasComputeShader, true},
        {"hasStencil", caps.hasStencil, true},
        {"clearIsLimitedToViewport", caps.clearIsLimitedToViewport, true},
        {"supportsTextureFormat[30]", caps.supportsTextureFormat[30], true},
        {"supportsTextureFormat[21]", caps.supportsTextureFormat[21], true},
    };
    for (const auto& f : flags)
        EXPECT_EQ(f.value, f.expected) << f.field;
    // Covers format 3, set above, as well as 7 and 9, which are true in a new record. The fill has
    // to clear the whole array and not just add to it.
    for (int i = 0; i < kRTFormatCount; ++i)
        EXPECT_FALSE(caps.supportsRenderTextureFormat[i]) << i;
    EXPECT_EQ(caps.msaaMaskLinear[5], 0xFFFFFFFFu);

    // Even the smallest size is refused, in line with a maximum render texture size of 0.
    EXPECT_FALSE(device->IsTextureSizeSupported(1, 1, RenderTextureFormat(0), DepthBufferFormat(0)));
    // Matches the 32-byte alignment with which another test allocates this class directly.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(device) % 32, 0u);
    VELKA_DELETE(device, kMemGfxDevice);
    // Returns the global to its initial state, since there is no TearDown here to do it.
    gGraphicsCaps = GraphicsCaps();
}

TEST_F(NullDeviceTest, StartsAsRendererFourWithTheBackBufferTargets)
{
    GfxDevice& d = Device();
    // Compared as a plain number, the same 4 that the GPU requirements table uses for its null
    // row.
    EXPECT_EQ(int(d.GetRenderer()), 4);
    EXPECT_EQ(d.GetMaxBufferedFrames(), -1);
    EXPECT_EQ(d.GetActiveRenderTargetCount(), 1);
    EXPECT_EQ(d.GetGlobalDepthBias(), 0.0f);
    EXPECT_EQ(d.GetGlobalSlopeDepthBias(), 0.0f);
    EXPECT_FALSE(d.IsInsideFrame());
    // Threadable as a class, so shaders bind through the threadable path.
    EXPECT_TRUE(d.IsThreadable());
    EXPECT_EQ(d.GetFrameStatsResetPoint(), kFrameStatsResetAtFrameStart);
    EXPECT_TRUE(d.IsValidState());

    RenderSurfaceHandle color, depth;
    d.GetBackBufferColorSurface(&color);
    d.GetBackBufferDepthSurface(&depth);
    // Fatal on purpose: the handles are dereferenced right after.
    ASSERT_TRUE(color.IsValid() && depth.IsValid());
    // Addresses are compared, not contents. The device hands out the class's static records, so
    // they are not tied to one device instance.
    EXPECT_EQ(color.object, &GfxDeviceNull::GetStaticBackBufferColor());
    EXPECT_EQ(depth.object, &GfxDeviceNull::GetStaticBackBufferDepth());
    for (const RenderSurfaceBase* s : {color.object, depth.object})
    {
        EXPECT_EQ(s->width, 0);
        EXPECT_EQ(s->height, 0);
        // The sample count is 1 although the size is zero, so an unsized back buffer still reads
        // as not multisampled.
        EXPECT_EQ(s->samples, 1);
        EXPECT_TRUE(s->backBuffer);
    }
    EXPECT_TRUE(color.object->colorSurface);
    EXPECT_FALSE(depth.object->colorSurface);
    // The back buffers are the active targets from the start, so the current width is their width
    // of 0.
    EXPECT_EQ(d.GetCurrentTargetWidth(), 0);
}

TEST_F(NullDeviceTest, OneSharedStateObjectPerKind)
{
    GfxDevice& d = Device();
    // The two descriptions differ in write mask and blend factors. Getting one pointer for both
    // shows that the description plays no part in the choice of object.
    GfxBlendState opaque = {}, additive = {};
    opaque.renderTargetWriteMask = kColorWriteAll;
    opaque.srcBlend = kBlendOne;
    additive.renderTargetWriteMask = kColorWriteR;
    additive.srcBlend = kBlendSrcAlpha;
    additive.dstBlend = kBlendOne;
    const DeviceBlendState* blend = d.CreateBlendState(opaque);
    // Fatal, because blend is dereferenced further down.
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(d.CreateBlendState(additive), blend);
    GfxDepthState depthA = {true, kFuncLess}, depthB = {false, kFuncAlways};
    EXPECT_EQ(d.CreateDepthState(depthA), d.CreateDepthState(depthB));
    GfxStencilState stencilA = {}, stencilB = {};
    stencilB.stencilEnable = true;
    EXPECT_EQ(d.CreateStencilState(stencilA), d.CreateStencilState(stencilB));
    GfxRasterState rasterA = {kCullBack, 0, 0.0f}, rasterB = {kCullOff, 4, 1.0f};
    const DeviceRasterState* raster = d.CreateRasterState(rasterA);
    EXPECT_EQ(d.CreateRasterState(rasterB), raster);
    // All zero, whatever they were made from.
    static const uint8_t zeros[12] = {};
    EXPECT_EQ(std::memcmp(&blend->sourceState, zeros, sizeof(GfxBlendState)), 0);
    EXPECT_EQ(std::memcmp(&raster->sourceState, zeros, sizeof(GfxRasterState)), 0);

    // A second null device hands out the same objects.
    GfxDevice* other = VELKA_NEW_ALIGNED(GfxDeviceNull, kMemGfxDevice, 32)();
    // Both pointers came from the fixture's device, so equality means the state objects are shared
    // between devices and neither one may free them.
    EXPECT_EQ(other->CreateBlendState(opaque), blend);
    EXPECT_EQ(other->CreateRasterState(rasterA), raster);
    VELKA_DELETE(other, kMemGfxDevice);
}

TEST_F(NullDeviceTest, MatricesStayIdentityAndQueriesAnswerFixedValues)
{
    GfxDevice& d = Device();
    // Each setter gets its own scale, so a matrix that did get stored could be traced to the call
    // that stored it.
    d.SetWorldMatrix(Scaled(2.0f));
    d.SetViewMatrix(Scaled(3.0f));
    d.SetProjectionMatrix(Scaled(4.0f));
    d.SetWorldMatrixAndType(Scaled(5.0f), 4);
    // Passing true matters, since false is the answer expected afterwards.
    d.SetInvertProjectionMatrix(true);
    EXPECT_TRUE(IsIdentity(d.GetWorldMatrix()));
    EXPECT_TRUE(IsIdentity(d.GetViewMatrix()));
    EXPECT_TRUE(IsIdentity(d.GetProjectionMatrix()));
    EXPECT_TRUE(IsIdentity(d.GetWorldViewMatrix()));
    // Same address, not merely equal values: both getters return one matrix.
    EXPECT_EQ(&d.GetDeviceProjectionMatrix(), &d.GetProjectionMatrix());
    EXPECT_FALSE(d.GetInvertProjectionMatrix());

    // Every number differs from the expected 0, 0, 1, 1, so a stored rectangle could not pass by
    // chance. The fixed answer has a width and height of 1, which keeps it from being empty.
    d.SetViewport(RectT<int>(5, 6, 70, 80));
    d.SetScissorRect(RectT<int>(1, 2, 3, 4));
    RectT<int> viewport, scissor;
    d.GetViewport(&viewport);
    d.GetScissorRect(&scissor);
    for (const RectT<int>& r : {viewport, scissor})
    {
        EXPECT_EQ(r.x, 0);
        EXPECT_EQ(r.y, 0);
        EXPECT_EQ(r.width, 1);
        EXPECT_EQ(r.height, 1);
    }
    d.SetSRGBWrite(true);
    d.SetWireframe(true);
    EXPECT_FALSE(d.GetSRGBWrite());
    EXPECT_FALSE(d.GetWireframe());
    EXPECT_FALSE(d.IsScissorEnabled());
    for (ShaderType stage : {kShaderVertex, kShaderFragment, kShaderGeometry})
        EXPECT_FALSE(d.IsShaderActive(stage)) << stage;

    // The one setter that keeps what it is given.
    d.SetUserBackfaceMode(true);
    EXPECT_TRUE(d.GetUserBackfaceMode());
    d.SetUserBackfaceMode(false);
    EXPECT_FALSE(d.GetUserBackfaceMode());

    // Frame state is tracked as well, though it changes through the begin and end calls and not
    // through a setter.
    d.BeginFrame();
    EXPECT_TRUE(d.IsInsideFrame());
    d.EndFrame();
    EXPECT_FALSE(d.IsInsideFrame());
}

TEST_F(NullDeviceTest, RenderTargetsFallBackToTheBackBuffers)
{
    GfxDevice& d = Device();
    RenderSurfaceHandle color, depth, backColor, backDepth;
    d.CreateRenderColorSurface(&color, 21, 256, 128, 8, 0, TextureDimension(2), RenderTextureFormat(0), kSurfaceCreateSRGB);
    d.CreateRenderDepthSurface(&depth, 22, 256, 128, 8, TextureDimension(2), DepthBufferFormat(1), 0);
    // Fetched so that the table can name the exact records expected as fallbacks.
    d.GetBackBufferColorSurface(&backColor);
    d.GetBackBufferDepthSurface(&backDepth);

    // A slot without a surface answers with the back buffer, so callers get a usable record for
    // any index. In the first row slot 0 holds the new surface and slot 1 falls back.
    const struct
    {
        const char* what;
        int colorCount;
        bool withDepth;
        RenderSurfaceBase* expected[3]; // active colour 0, 1 and depth
        int count;
    } cases[] = {
        {"one colour surface and depth", 1, true, {color.object, backColor.object, depth.object}, 1},
        {"no targets", 0, false, {backColor.object, backColor.object, backDepth.object}, 0},
        {"a count past the arrays is held to 8", 12, false, {color.object, backColor.object, backDepth.object}, 8},
    };
    for (const auto& c : cases)
    {
        // Zeroed so that colour slots 1 and up and the depth handle are empty; those are what
        // trigger the fallback.
        GfxRenderTargetSetup setup = {};
        setup.color[0] = color;
        setup.colorCount = c.colorCount;
        if (c.withDepth)
            setup.depth = depth;
        d.SetRenderTargets(setup);
        RenderSurfaceHandle out;
        EXPECT_EQ(d.GetActiveRenderColorSurface(&out, 0)->object, c.expected[0]) << c.what;
        EXPECT_EQ(d.GetActiveRenderColorSurface(&out, 1)->object, c.expected[1]) << c.what;
        // Index 9 lies beyond the eight colour slots and has to give the back buffer, not read
        // past the array.
        EXPECT_EQ(d.GetActiveRenderColorSurface(&out, 9)->object, backColor.object) << c.what;
        EXPECT_EQ(d.GetActiveRenderDepthSurface(&out)->object, c.expected[2]) << c.what;
        // The count is the requested one held to 8, not the number of filled slots: the last row
        // has one surface and reports 8. With no targets it is 0, although the getters still
        // return back buffers.
        EXPECT_EQ(d.GetActiveRenderTargetCount(), c.count) << c.what;
    }
    // Takes the two surfaces out of the active targets before they are destroyed, so the device is
    // not left holding freed records.
    d.SetRenderTargets(GfxRenderTargetSetup{});
    d.DestroyRenderSurface(color);
    d.DestroyRenderSurface(depth);
}

TEST_F(NullDeviceTest, SurfaceRecordsHoldTheirDescriptionAndBackBuffersSurviveDestruction)
{
    GfxDevice& d = Device();
    RenderSurfaceHandle color, depth;
    // Samples and flags are given non-default values here precisely because the record should not
    // keep them.
    d.CreateRenderColorSurface(&color, 31, 640, 480, 4, 2, TextureDimension(2), RenderTextureFormat(2), kSurfaceCreateMipmap);
    d.CreateRenderDepthSurface(&depth, 32, 320, 240, 4, TextureDimension(2), DepthBufferFormat(2), kSurfaceCreateShadowmap);
    const struct
    {
        const RenderSurfaceBase* s;
        TextureID texture;
        int width, height;
        bool colorSurface;
    } cases[] = {{color.object, 31, 640, 480, true}, {depth.object, 32, 320, 240, false}};
    for (const auto& c : cases)
    {
        // Fatal, as the fields of this record are read next.
        ASSERT_NE(c.s, nullptr);
        EXPECT_EQ(c.s->textureID, c.texture);
        EXPECT_EQ(c.s->width, c.width);
        EXPECT_EQ(c.s->height, c.height);
        EXPECT_EQ(c.s->samples, 1); // the requested samples are ignored
        EXPECT_EQ(c.s->createFlags, 0u);
        EXPECT_EQ(c.s->colorSurface, c.colorSurface);
        EXPECT_FALSE(c.s->backBuffer);
    }
    d.DestroyRenderSurface(color);
    d.DestroyRenderSurface(depth);
    // The handle is cleared through the reference passed in. Other copies of it would still point
    // at the freed record.
    EXPECT_FALSE(color.IsValid());
    EXPECT_FALSE(depth.IsValid());

    // Destroying a back buffer clears the handle and keeps the record.
    RenderSurfaceHandle back;
    d.GetBackBufferColorSurface(&back);
    // Kept as a raw pointer because the destroy call empties the handle; the record itself has to
    // be found again afterwards.
    RenderSurfaceBase* record = back.object;
    d.DestroyRenderSurface(back);
    EXPECT_FALSE(back.IsValid());
    RenderSurfaceHandle again;
    EXPECT_EQ(d.GetBackBufferColorSurface(&again)->object, record);
    EXPECT_TRUE(record->backBuffer);
    EXPECT_TRUE(record->colorSurface);

    // Alloc, copy and free: a record copied from a back buffer is still freed.
    RenderSurfaceBase* allocated = d.AllocRenderSurface(true);
    ASSERT_NE(allocated, nullptr);
    EXPECT_TRUE(allocated->colorSurface);
    EXPECT_EQ(allocated->width, 0);
    EXPECT_EQ(allocated->textureID, 0u);
    // The copy also takes over backBuffer as true. That flag therefore cannot decide whether a
    // record gets freed, or this allocated one would leak.
    d.CopyRenderSurfaceDesc(allocated, record);
    // Compares whole records, so a field added later has to be covered by the copy as well.
    EXPECT_EQ(std::memcmp(allocated, record, sizeof(RenderSurfaceBase)), 0);
    RenderSurfaceHandle copied(allocated);
    d.DestroyRenderSurface(copied);
    EXPECT_FALSE(copied.IsValid());
    RenderSurfaceBase* depthRecord = d.AllocRenderSurface(false);
    EXPECT_FALSE(depthRecord->colorSurface);
    // Frees by raw pointer, without a handle to clear.
    d.DeallocRenderSurface(depthRecord);
}

TEST_F(NullDeviceTest, BuffersProgramsAndReadbacksExistWithoutContents)
{
    GfxDevice& d = Device();
    VertexBuffer* vb = d.CreateVertexBuffer();
    IndexBuffer* ib = d.CreateIndexBuffer();
    ASSERT_TRUE(vb != nullptr && ib != nullptr);
    // Both kinds are checked through their common base, which holds the mode, usage, size and list
    // link.
    for (const GfxBuffer* b : {static_cast<GfxBuffer*>(vb), static_cast<GfxBuffer*>(ib)})
    {
        EXPECT_EQ(b->m_Mode, 0);
        EXPECT_EQ(b->m_Usage, 0);
        EXPECT_EQ(b->m_Size, 0);
        EXPECT_FALSE(b->IsInList());
    }
    // The device keeps no list of its vertex buffers, so none shows up even while vb exists.
    EXPECT_EQ(d.GetFirstVertexBuffer(), nullptr);
    const uint8_t bytes[16] = {1, 2, 3};
    // The data is dropped: the size stays 0 after an update with 16 bytes.
    d.UpdateVertexBuffer(vb, kGfxBufferModeDynamic, 1, sizeof(bytes), bytes, 0);
    EXPECT_EQ(vb->m_Size, 0);
    // Writers get a null pointer instead of memory, so code that fills buffers has to test the
    // result before writing.
    EXPECT_EQ(d.BeginVertexBufferWrite(vb, 0, 16), nullptr);
    EXPECT_EQ(d.BeginIndexBufferWrite(ib, 0, 16), nullptr);
    d.DeleteVertexBuffer(vb);
    d.DeleteIndexBuffer(ib);

    // The output record belongs to the GPU program sources; the null device never touches it.
    alignas(16) unsigned char output[64] = {};
    GpuProgram* program = d.CreateGpuProgram("not read", *reinterpret_cast<CreateGpuProgramOutput*>(output));
    ASSERT_NE(program, nullptr);
    // The checked cast proves the concrete type, which the unchecked cast on the next line depends
    // on.
    ASSERT_NE(dynamic_cast<NullGpuProgram*>(program), nullptr);
    EXPECT_TRUE(static_cast<NullGpuProgram*>(program)->IsSupported());
    d.DestroyGpuProgram(program);

    uint8_t pixels[16];
    // A known fill pattern shows that the capture reports success without writing a single pixel.
    // Callers cannot take true as a sign that the buffer was filled.
    std::memset(pixels, 0x5A, sizeof(pixels));
    EXPECT_TRUE(d.CaptureScreenshot(0, 0, 2, 2, pixels));
    for (uint8_t p : pixels)
        EXPECT_EQ(p, 0x5A);

    // The dynamic VBO gives no chunk: the callers skip their geometry.
    DynamicVBO& vbo = d.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    int dummy = 0;
    // Set to a non-null address beforehand, so the null found later proves that a refused request
    // clears the handle. A caller that ignored the return value would then not write through an
    // old pointer.
    chunk.vertices = &dummy;
    EXPECT_FALSE(vbo.GetChunk(16, 4, 6, kPrimitiveTriangles, chunk));
    EXPECT_EQ(chunk.vertices, nullptr);
    EXPECT_EQ(chunk.indices, nullptr);
    // Repeated calls return one object, so a reference to it can be kept between them.
    EXPECT_EQ(&d.GetDynamicVBO(), &vbo);
    // Ending the frame has to work even though no chunk was handed out.
    d.EndDynamicVBOFrame();
}

TEST_F(NullDeviceTest, ShaderBindingAndEveryDrawingCallAreSilent)
{
    GfxDevice& d = Device();
    // Created ahead of the calls so that it sees whatever they log.
    LogCapture log;
    // Both binding paths do nothing; the threadable base would log on the main-thread one.
    Corvex::SubProgram* programs[kShaderTypeCount] = {};
    Corvex::ShaderPassContext context;
    d.SetShadersMainThread(programs, nullptr, context);
    GpuProgram* gpuPrograms[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    const uint8_t* buffers[kShaderTypeCount] = {};
    // Goes through the concrete class, whereas the calls around it use the base interface.
    Device().SetShadersThreadable(gpuPrograms, params, buffers);
    const float clearColor[4] = {1, 0, 0, 1};
    d.Clear(kGfxClearAll, clearColor, 1.0f, 0);
    // A full immediate-mode sequence, with a shape drawn while the primitive is open, has to pass
    // without complaint.
    d.ImmediateBegin(kPrimitiveTriangles, nullptr);
    d.ImmediateVertex(1, 2, 3);
    d.ImmediateShape(0, 0, 0, 1, kImmediateShapeCube);
    d.ImmediateEnd();
    d.PresentFrame();
    d.FinishRendering();
    // Checks entries of every type, so a warning or plain message fails the test just as an error
    // would.
    EXPECT_TRUE(log.Entries().empty());
}
