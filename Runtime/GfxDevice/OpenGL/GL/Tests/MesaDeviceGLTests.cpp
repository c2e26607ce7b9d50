// The legacy device on a real Mesa compatibility context (EGL, no display):
// driver detection, the loader, and pixels drawn through the device and read
// back. EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceCreators.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/GL/GpuProgramGLSL.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Textures/ImageReference.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestImage.h"

namespace
{
// Side of the square render target in pixels. Buffer sizes and read-back loops derive from it: 8 x
// 8 gives 64 pixels.
constexpr int kSize = 8;

// Context creation, driver limits, caps and hook rows are process-wide, so they are set to a known
// start before the device is made; otherwise a result could depend on which test ran earlier. The
// result may be null, and callers assert on it. The caller owns the device and hands it back
// through DestroyMesaDeviceGL, which also takes out the hook rows installed here.
GfxDeviceGL* CreateMesaDeviceGL(std::string* console = nullptr)
{
    ResetGLContextCreationForTests();
    WGLSetDriverLimitsForTests({});
    gGraphicsCaps = GraphicsCaps();
    InstallHookRows(GfxDeviceGLHookRows());
    // The capture spans the creation alone and is finished whether or not a device came back, so a
    // caller can print the text when its assertion on the pointer fails.
    ConsoleCapture capture;
    GfxDeviceGL* device = static_cast<GfxDeviceGL*>(CreateGfxDeviceGL());
    const std::string text = capture.Finish();
    if (console)
        *console = text;
    return device;
}

// Accepts null, so a teardown after a failed creation still restores the process-wide state. The
// device is deleted first, while the hook rows and the context it was made with are still in
// place; the shutdown of the window layer comes last and is itself checked. The reference lets the
// caller's pointer become null, so it cannot be deleted twice.
void DestroyMesaDeviceGL(GfxDeviceGL*& device)
{
    if (device != nullptr)
        VELKA_DELETE(device, kMemGfxDevice);
    device = nullptr;
    UninstallHookRows(GfxDeviceGLHookRows());
    ResetGLContextCreationForTests();
    gGraphicsCaps = GraphicsCaps();
    EXPECT_TRUE(WGLShutdown());
}

TEST(MesaDeviceGL, DetectsTheDriverAndFillsTheCaps)
{
    std::string console;
    GfxDeviceGL* device = CreateMesaDeviceGL(&console);
    ASSERT_NE(nullptr, device) << "EGL with Mesa must start for these tests\n" << console;
    const char* version = reinterpret_cast<const char*>(gGL.glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(gGL.glGetString(GL_RENDERER));
    const char* vendor = reinterpret_cast<const char*>(gGL.glGetString(GL_VENDOR));
    ASSERT_NE(nullptr, version);
    // The prefix is exactly 33 characters long, up to and including the space after "Mesa". The
    // driver's own release number follows it and is left free to vary.
    EXPECT_EQ(0, std::strncmp(version, "4.5 (Compatibility Profile) Mesa ", 33)) << version;
    // The version is held as one integer, 45 for 4.5.
    EXPECT_EQ(45, gGraphicsCaps.legacyGL.glVersion);
    EXPECT_EQ(std::string("OpenGL 4.5 [") + version + "]", gGraphicsCaps.fixedVersionString.c_str());
    // The expected text is assembled from the strings the driver just returned, so a different
    // Mesa release changes both sides alike and only the layout of the block is fixed.
    const std::string block =
        std::string("OpenGL:\n    Version:  OpenGL 4.5 [") + version + "]\n    Renderer: " + renderer + "\n    Vendor:   " + vendor + "\n";
    EXPECT_NE(std::string::npos, console.find(block)) << console;
    EXPECT_STREQ("Mesa", std::string(vendor).substr(0, 4).c_str());
    // Only the name is compared, since llvmpipe appends further details to it. The exact limits
    // checked below belong to this software renderer and would differ on a hardware driver.
    EXPECT_EQ(0, std::strncmp(renderer, "llvmpipe", 8)) << renderer;
    EXPECT_EQ(30, gGraphicsCaps.shaderCaps);
    EXPECT_EQ(0, device->GetRenderer());
    // The loader reports the missing GLX display after filling its pointers
    // (logged by whichever device came first in this process).
    EXPECT_EQ(4, LoadGLLegacyDispatch());
    // Entry points are looked at even though the loader returned a non-zero result: that result
    // does not mean the table is empty.
    EXPECT_NE(nullptr, gGL.glGenFramebuffersEXT);
    EXPECT_NE(nullptr, gGL.glCreateShaderObjectARB);
    EXPECT_NE(nullptr, gGL.glBlitFramebufferEXT);
    EXPECT_EQ(8, gGraphicsCaps.maxTexUnits);
    EXPECT_EQ(32, gGraphicsCaps.maxTexImageUnits);
    EXPECT_EQ(8, gGraphicsCaps.legacyGL.maxTexCoords);
    EXPECT_EQ(16, gGraphicsCaps.legacyGL.maxVertexAttribs);
    EXPECT_EQ(8, gGraphicsCaps.maxMRTs);
    EXPECT_EQ(4, gGraphicsCaps.legacyGL.maxSamples);
    EXPECT_TRUE(gGraphicsCaps.hasSRGBReadWrite);
    EXPECT_TRUE(gGraphicsCaps.hasRenderToTexture);
    EXPECT_TRUE(gGraphicsCaps.hasPackedDepthStencil);
    EXPECT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[2]);  // half
    EXPECT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[11]); // float
    EXPECT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[13]); // RG half
    EXPECT_EQ(0, gGraphicsCaps.hasSparseTextures);
    DestroyMesaDeviceGL(device);
}

// Expected channels on the 0 to 255 scale of the bytes that a read-back delivers.
struct Rgba
{
    int r, g, b, a;
};

// Gives each test a device with an 8 x 8 single-sample target, already bound and cleared, and
// state under which a drawn pixel keeps exactly its source colour. Tests store what they create in
// vertices and program, and TearDown releases it before the device goes.
class MesaDrawGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must precede any lookup by property name, such as the _Color check in the GLSL test.
        Corvex::InitializePropertyNames();
        device = CreateMesaDeviceGL();
        ASSERT_NE(nullptr, device) << "EGL with Mesa must start for these tests";
        device->AllocTextureID(&texture);
        device->CreateRenderColorSurface(&target, texture, kSize, kSize, 1, 1, kTexDim2D, RenderTextureFormat(0), 0);
        ASSERT_TRUE(target.IsValid());
        GfxRenderTargetSetup setup{};
        setup.color[0] = target;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        device->SetRenderTargets(setup);
        // GL itself is asked, because drawing to an incomplete framebuffer is an error that leaves
        // the pixels untouched. When an assertion fails in SetUp, the test body is skipped but
        // TearDown still runs.
        ASSERT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT), gGL.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT));
        // The viewport spans the whole target, so clip coordinates from -1 to 1 cover all 64
        // pixels.
        device->SetViewport(RectT<int>(0, 0, kSize, kSize));
        // One and zero as factors give source * 1 + destination * 0, and mask 0xF lets all four
        // channels through. With the depth test always passing and culling off in the next two
        // lines, neither depth nor winding can drop the quad.
        device->SetBlendState(device->CreateBlendState(GfxBlendState{0xF, kBlendOne, kBlendZero, kBlendOne, kBlendZero, 0, 0, false, 0}));
        device->SetDepthState(device->CreateDepthState(GfxDepthState{false, kFuncAlways}));
        device->SetRasterState(device->CreateRasterState(GfxRasterState{kCullOff, 0, 0.0f}));
        // Opaque black differs from the quad's colour in three channels, so a draw that does
        // nothing reads back as 0, 0, 0, 255 and fails the comparison.
        const float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        device->Clear(kGfxClearColor, clear, 1.0f, 0);
    }
    void TearDown() override
    {
        if (device != nullptr)
        {
            // A test may create neither buffer nor program; the read-back test leaves both
            // pointers null, and these two calls run all the same.
            device->DeleteVertexBuffer(vertices);
            device->DestroyGpuProgram(program);
            ConsoleCapture capture; // the target is still current: the warning is expected
            device->DestroyRenderSurface(target);
            capture.Finish();
        }
        DestroyMesaDeviceGL(device);
    }
    // Every pixel within one step of expected; the picture is kept as PNG otherwise.
    void ExpectAll(const Rgba& expected, const char* name)
    {
        Image image(kSize, kSize, kTexFormatRGBA32);
        ASSERT_TRUE(device->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
        bool ok = true;
        // The loop ends at the first bad pixel, so a wrong picture gives one message instead of
        // 64. Pixels are numbered row by row: index 19 is x 3, y 2, because 19 = 2 * 8 + 3.
        for (int i = 0; i < kSize * kSize && ok; ++i)
        {
            const uint8_t* p = image.GetImageData() + i * 4;
            ok = std::abs(p[0] - expected.r) <= 1 && std::abs(p[1] - expected.g) <= 1 && std::abs(p[2] - expected.b) <= 1 &&
                 std::abs(p[3] - expected.a) <= 1;
            EXPECT_TRUE(ok) << "pixel " << i << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " " << int(p[3]);
        }
        if (!ok)
            WriteTestImagePng(name, kSize, kSize, image.GetImageData());
    }

    GfxDeviceGL* device = nullptr;
    TextureID texture = 0;
    RenderSurfaceHandle target;
    VertexBuffer* vertices = nullptr;
    GpuProgram* program = nullptr;
    // Filled by CreateGpuProgram with the parameters and the channel assignments, which the draw
    // afterwards passes back to the device. It must therefore outlive the draw.
    CreateGpuProgramOutput output;
};

// A quad over the whole target, as GL_QUADS.
struct QuadVertex
{
    // Three floats take bytes 0 to 11 and the colour bytes 12 to 15, so the stride is 16. The
    // colour offset of 12 in the client-array test depends on this order.
    float x, y, z;
    uint8_t r, g, b, a;
};
// The corners are already in clip space. All four carry the same colour, so interpolation cannot
// change it: 51, 102 and 204 are 0.2, 0.4 and 0.8 of 255, the values the GLSL test supplies as a
// uniform.
const QuadVertex kQuad[4] = {
    {-1, -1, 0, 51, 102, 204, 255}, {1, -1, 0, 51, 102, 204, 255}, {1, 1, 0, 51, 102, 204, 255}, {-1, 1, 0, 51, 102, 204, 255}};

// Covers the path from program text to pixels: the text is compiled once per stage, the uniform is
// found by reflection, and the colour travels through the parameter buffer. The vertex colours are
// not declared in the layout, so the result can come only from _Color.
TEST_F(MesaDrawGL, GLSLProgramDrawsAQuadIntoTheTarget)
{
    const char* text = "!!GLSL#version 120\n"
                       "#ifdef VERTEX\n"
                       "void main() { gl_Position = gl_Vertex; }\n"
                       "#endif\n"
                       "#ifdef FRAGMENT\n"
                       "uniform vec4 _Color;\n"
                       "void main() { gl_FragColor = _Color; }\n"
                       "#endif\n";
    // The output is held back so that a compile failure prints its log with the assertion on
    // IsSupported.
    ConsoleCapture console;
    program = device->CreateGpuProgram(text, output);
    const std::string log = console.Finish();
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported()) << log;
    ASSERT_NE(nullptr, output.GetParams());
    // gl_Vertex is an attribute, which leaves _Color as the single value parameter.
    ASSERT_EQ(1u, output.GetParams()->GetValues().size());
    EXPECT_EQ(Corvex::PropertyNameToIndex("_Color"), output.GetParams()->GetValues()[0].name);

    vertices = device->CreateVertexBuffer();
    device->UpdateVertexBuffer(vertices, 0, 0, sizeof(kQuad), kQuad, 0);
    VertexChannelsLayout layout{};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);

    const float color[4] = {0.2f, 0.4f, 0.8f, 1.0f};
    // The parameter buffer is raw bytes. With one vec4 as the only value, it is just four floats,
    // 16 bytes, starting at offset 0.
    uint8_t packed[16];
    std::memcpy(packed, color, sizeof(packed));
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    const uint8_t* buffers[kShaderTypeCount] = {};
    // One program object holds both stages, so the vertex slot alone is filled and the others stay
    // null.
    programs[kShaderVertex] = program;
    params[kShaderVertex] = output.GetParams();
    buffers[kShaderVertex] = packed;
    device->SetShadersThreadable(programs, params, buffers);
    const VertexStreamSource stream{vertices, sizeof(QuadVertex)};
    const DrawBuffersRange range{kPrimitiveQuads, 0, 0, 0, 0, 4, 0};
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, *output.GetChannelAssigns());
    ExpectAll({51, 102, 204, 255}, "glsl-quad");
}

TEST_F(MesaDrawGL, ClientArraysWithoutAProgramDrawTheSamePixels)
{
    // System memory (mode 4): the arrays point at the engine's bytes.
    vertices = device->CreateVertexBuffer();
    device->UpdateVertexBuffer(vertices, 4, 0, sizeof(kQuad), kQuad, 0);
    VertexChannelsLayout layout{};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    // The same 16-byte vertex, now with its colour bytes at offset 12 as a second channel.
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    ChannelAssigns channels;
    // With no program to supply channel assignments, the test binds them by hand: position to
    // target 0 and colour to target 1.
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    const uint8_t* buffers[kShaderTypeCount] = {};
    // Every program slot is null, which leaves the drawing to fixed-function GL. The test sets no
    // matrices, so the corners reach the edges of the target only if the device's starting
    // transform leaves them unchanged.
    device->SetShadersThreadable(programs, params, buffers);
    const VertexStreamSource stream{vertices, sizeof(QuadVertex)};
    const DrawBuffersRange range{kPrimitiveQuads, 0, 0, 0, 0, 4, 0};
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels);
    ExpectAll({51, 102, 204, 255}, "client-arrays");
}

// Goes through the full selection path, InitializeGfxDevice, rather than calling the creator
// directly, and expects the device it installs to report renderer 0.
TEST(MesaSelectionGL, ForceOpenGLInstallsRendererZero)
{
    GfxDeviceSelectionSources sources;
    // Answers yes to a single option name, so the outcome does not depend on the command line of
    // the test run.
    sources.hasOption = [](std::string_view name) { return name == "force-opengl"; };
    SetGfxDeviceSelectionSourcesForTests(sources);
    // Selection creates the device through this hook. It is restored explicitly below, after the
    // device has been destroyed.
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> creator{[](GfxDeviceHooks& h) { h.createDeviceGL = &CreateGfxDeviceGL; }};
    InstallHookRows(GfxDeviceHookRows());
    ResetGLContextCreationForTests();
    gGraphicsCaps = GraphicsCaps();
    ConsoleCapture capture;
    const bool created = InitializeGfxDevice();
    const std::string console = capture.Finish();
    EXPECT_TRUE(created) << console;
    EXPECT_EQ(0, static_cast<int>(GetGfxDevice().GetRenderer()));
    DestroyGfxDevice();
    // Destroying the device must release the master context too, before the context state is reset
    // for later tests.
    EXPECT_EQ(nullptr, GetMasterGraphicsContext());
    UninstallHookRows(GfxDeviceHookRows());
    creator.Restore();
    // Empty sources replace the forced option, which would otherwise steer device selection in
    // later tests of the same process.
    SetGfxDeviceSelectionSourcesForTests({});
    ResetGLContextCreationForTests();
    gGraphicsCaps = GraphicsCaps();
    EXPECT_TRUE(WGLShutdown());
}
TEST_F(MesaDrawGL, ReadBackIntoEveryByteFormatKeepsEachPixelsChannels)
{
    // Each pixel its own colour and alpha.
    const auto channel = [](int x, int y, int c) {
        // Red changes with x and green with y, so no two pixels share a colour, and a swapped
        // channel or shifted row shows up. At x 3, y 2 the result is 97, 61, 79, 187. Over the 8 x
        // 8 range all values stay between 0 and 255: blue peaks at 238 and alpha falls no lower
        // than 100.
        return uint8_t(c == 0 ? x * 30 + 7 : c == 1 ? y * 29 + 3 : c == 2 ? (x * 11 + y * 23) & 255 : 240 - x * 13 - y * 7);
    };
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const float color[4] = {channel(x, y, 0) / 255.0f, channel(x, y, 1) / 255.0f, channel(x, y, 2) / 255.0f,
                                    channel(x, y, 3) / 255.0f};
            // The scissor confines each clear to one pixel, so the pattern is written without a
            // shader or vertices. Dividing by 255 above makes the stored byte come back as the
            // original value, which the exact comparison below relies on.
            device->SetScissorRect(RectT<int>(x, y, 1, 1));
            device->Clear(kGfxClearColor, color, 1.0f, 0);
        }
    device->DisableScissor();
    struct Case
    {
        const char* name;
        TextureFormat format;
        int order[4]; // the source channel of each stored byte
        int bytes;
    };
    // For the pixel 97, 61, 79, 187 the ARGB32 row expects the bytes 187, 97, 61, 79. The -1 in
    // the RGB24 row is never used as a channel, since its loop stops after three bytes.
    const Case cases[] = {{"RGBA32", kTexFormatRGBA32, {0, 1, 2, 3}, 4},
                          {"ARGB32", kTexFormatARGB32, {3, 0, 1, 2}, 4},
                          {"RGB24", kTexFormatRGB24, {0, 1, 2, -1}, 3}};
    struct Rect
    {
        int left, bottom, width, height, destX, destY;
    };
    // The whole target into an image of its size, and a narrower block placed in a larger one.
    const Rect rects[] = {{0, 0, kSize, kSize, 0, 0}, {2, 1, 5, 6, 3, 4}};
    for (const Case& c : cases)
        for (const Rect& r : rects)
        {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(r.destX));
            // The narrow block fills columns 3 to 7 and rows 4 to 9, so an image of side 11 keeps
            // a margin on all four sides where a stray write can be seen.
            const int side = r.destX == 0 ? kSize : 11;
            Image image(side, side, c.format);
            // Filled with a known value first: bytes outside the destination rectangle must still
            // be 77 after the read-back.
            std::memset(image.GetImageData(), 77, size_t(side) * side * c.bytes);
            ASSERT_TRUE(device->ReadbackImage(image, r.left, r.bottom, r.width, r.height, r.destX, r.destY));
            int wrong = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    for (int b = 0; b < c.bytes; ++b)
                    {
                        const bool inside = x >= r.destX && x < r.destX + r.width && y >= r.destY && y < r.destY + r.height;
                        // Maps an image pixel back to its source. In the second rectangle, image
                        // pixel 3, 4 comes from target pixel 2, 1, whose channels are 67, 32, 45,
                        // 207.
                        const int expected = inside ? channel(r.left + x - r.destX, r.bottom + y - r.destY, c.order[b]) : 77;
                        const int actual = image.GetRowPtr(y)[x * c.bytes + b];
                        // Each mismatch is counted but only the first four are reported; the total
                        // is checked after the loops.
                        if (actual != expected && wrong++ < 4)
                            ADD_FAILURE() << "pixel " << x << ", " << y << " byte " << b << " is " << actual << ", expected " << expected;
                    }
            EXPECT_EQ(wrong, 0);
        }
}
} // namespace

namespace
{
// A multisampled colour renderbuffer cleared and read back through the
// resolve path: the pixels arrive resolved.
TEST(MesaTargetsGL, MultisampledTargetIsResolvedOnReadBack)
{
    GfxDeviceGL* device = CreateMesaDeviceGL();
    ASSERT_NE(nullptr, device) << "EGL with Mesa must start for these tests";
    RenderSurfaceHandle color;
    // Texture 0 together with four samples asks for a renderbuffer instead of a texture. The check
    // on samples below confirms that the count was not reduced.
    device->CreateRenderColorSurface(&color, 0, kSize, kSize, 4, 1, kTexDim2D, RenderTextureFormat(0), 0);
    ASSERT_TRUE(color.IsValid());
    EXPECT_EQ(4, color.object->samples);
    RenderSurfaceHandle depth;
    // Colour and depth both use four samples, because GL treats a framebuffer whose attachments
    // differ in sample count as incomplete.
    device->CreateRenderDepthSurface(&depth, 0, kSize, kSize, 4, kTexDim2D, DepthBufferFormat(2), 0);
    GfxRenderTargetSetup setup{};
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.depth = depth;
    setup.cubemapFace = -1;
    device->SetRenderTargets(setup);
    ASSERT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT), gGL.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT));
    device->SetViewport(RectT<int>(0, 0, kSize, kSize));
    const float clear[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    device->Clear(kGfxClearColor | kGfxClearDepth, clear, 1.0f, 0);
    uint8_t pixels[kSize * kSize * 4] = {};
    // glReadPixels cannot read a multisampled framebuffer directly, so a successful capture has to
    // resolve the samples first.
    ASSERT_TRUE(device->CaptureScreenshot(0, 0, kSize, kSize, pixels));
    EXPECT_EQ(255, pixels[0]);
    // 0.5 * 255 is 127.5, which may be stored as 127 or 128, hence the tolerance of one. The other
    // channels are exact at 0 and 1.
    EXPECT_NEAR(128, pixels[1], 1);
    EXPECT_EQ(0, pixels[2]);
    EXPECT_EQ(255, pixels[3]);
    LogCapture quiet; // the targets are still active
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
    DestroyMesaDeviceGL(device);
}
} // namespace
