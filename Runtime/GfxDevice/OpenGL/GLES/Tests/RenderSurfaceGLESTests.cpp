/*
 * Checks how render surfaces are described, given storage, resolved, read back and copied into one
 * another. The format and resolve decisions are plain functions tested from tables, while the rest
 * runs against the recording GL. Those tests set the caps, call Start, run a helper and then
 * search the recorded calls. InitRenderSurfaceGLES only fills in the record and
 * CreateSurfaceStorageGLES makes the GL objects from it, so they are called in that order. For
 * readback the fake supplies the driver's preferred read format and the pixel bytes.
 */
#include <gtest/gtest.h>

#include <GL/glext.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/OpenGL/GLES/ReadbackGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeApiGLES.h"
#include "Runtime/Textures/ImageReference.h"
#include "TestSupport/LogCapture.h"

namespace
{
// The source must have every channel the destination stores, so the relation runs one way: RGBA8
// can fill R8, but R8 cannot fill RGBA8. Integer, half-float and normalized formats do not mix,
// and depth or compressed formats do not pair with colour ones.
TEST(RenderSurfaceFormatsGLES, CopyCompatibility)
{
    struct Row
    {
        GLenum source, destination;
        bool compatible;
    };
    const Row rows[] = {
        {GL_RGBA8, GL_R8, true},
        {GL_R8, GL_RGBA8, false},
        {GL_RGBA16F, GL_RGBA8, false},
        {GL_RGBA16F, GL_RGBA16F, true}, // equal formats always copy
        {GL_R32I, GL_R32F, false},
        {GL_R32I, GL_RGBA8, false}, // integer into normalized
        {GL_RGBA32I, GL_R32I, true},
        {GL_R32I, GL_RG32I, false},
        {GL_RGB8, GL_RGBA8, false}, // no alpha to give
        {GL_RGBA8, GL_RGB8, true},
        {GL_RGBA8, GL_ALPHA8, true},
        {GL_ALPHA8, GL_R8, false},
        {GL_DEPTH_COMPONENT24, GL_R8, false},
        {GL_RGBA8, GL_DEPTH_COMPONENT24, false},
        {GL_RGBA8, GL_COMPRESSED_RGBA8_ETC2_EAC, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.compatible, AreFormatsCopyCompatible(row.source, row.destination))
            << std::hex << row.source << " -> " << row.destination;
}

// Sets the three fields the resolve rows vary and leaves the others zero.
RenderSurfaceGLES ResolveSurface(GLenum format, int samples, bool backBuffer)
{
    RenderSurfaceGLES surface{};
    surface.internalFormat = format;
    surface.samples = samples;
    surface.backBuffer = backBuffer;
    return surface;
}

// With no destination the question is whether the source holds samples that need resolving. With a
// destination and framebuffer blit it is whether the formats can be copied: RGBA16F into RGBA8
// needs the resolve path at one sample, while RGBA8 into RGBA8 does not at four.
TEST(RenderSurfaceFormatsGLES, ResolveDecision)
{
    GraphicsCapsGLES msaa;
    msaa.hasMultisample = true;
    GraphicsCapsGLES blit = msaa;
    blit.hasFramebufferBlit = true;
    GraphicsCapsGLES direct = msaa;
    direct.hasRenderToTextureMSAA = true;
    const RenderSurfaceGLES color4 = ResolveSurface(GL_RGBA8, 4, false);
    const RenderSurfaceGLES color1 = ResolveSurface(GL_RGBA8, 1, false);
    const RenderSurfaceGLES half1 = ResolveSurface(GL_RGBA16F, 1, false);
    const RenderSurfaceGLES back = ResolveSurface(GL_RGBA8, 1, true);
    struct Row
    {
        const GraphicsCapsGLES* caps;
        const RenderSurfaceGLES* source;
        const RenderSurfaceGLES* destination;
        // Counts only for a back buffer, whose own record says one sample. The colour surface with
        // one sample stays false even when this is 4.
        int framebufferSamples;
        bool resolve;
    };
    const GraphicsCapsGLES none;
    const Row rows[] = {
        {&none, &color4, nullptr, 4, false}, {&direct, &color4, nullptr, 4, false}, // multisampled straight into textures
        {&msaa, &color4, nullptr, 0, true},  {&msaa, &color1, nullptr, 4, false},
        {&msaa, &back, nullptr, 4, true}, // the framebuffer decides for a back buffer
        {&msaa, &back, nullptr, 0, false},   {&blit, &half1, &color1, 0, true},
        {&blit, &color4, &color1, 0, false}, {&msaa, &color4, &color1, 0, true}, // no blit: the sample count decides
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(rows[i].resolve, NeedsResolveGLES(*rows[i].caps, *rows[i].source, rows[i].destination, rows[i].framebufferSamples)) << i;
}

// The constructor runs before the test body, so these caps are in place by the time a test calls
// Start. The limit of 4 samples is what the surface tests clamp against.
class RenderSurfaceGLESTest : public FakeApiGLESTest
{
protected:
    RenderSurfaceGLESTest()
    {
        caps.maxSamples = 4;
        caps.sRGBAlphaFormat = GL_SRGB8_ALPHA8;
        caps.halfFloatType = GL_HALF_FLOAT;
    }
};

// One record is initialised four times, so each call must overwrite what the last one left. No GL
// call may result, because the storage is made separately.
TEST_F(RenderSurfaceGLESTest, SurfaceRecords)
{
    Start();
    RenderSurfaceGLES* surface = AllocRenderSurfaceGLES();
    RenderSurfaceDescGLES desc;
    desc.width = 32;
    desc.height = 16;
    desc.samples = 8;
    InitRenderSurfaceGLES(api, *surface, true, 12, 0, kTexDim2D, 0, kSurfaceCreateSRGB, desc);
    // 8 samples were asked for and the cap is 4.
    EXPECT_EQ(4, surface->samples);
    EXPECT_EQ(GLenum(GL_SRGB8_ALPHA8), surface->internalFormat);
    EXPECT_EQ(1, surface->Depth());
    InitRenderSurfaceGLES(api, *surface, true, 12, 0, kTexDim2D, 0, 0, desc);
    EXPECT_EQ(api.Translate().RenderTextureFormat(0), surface->internalFormat);
    // With the colour argument false, the format number is looked up among the depth formats
    // instead.
    InitRenderSurfaceGLES(api, *surface, false, 12, 0, kTexDim2D, 2, 0, desc);
    EXPECT_EQ(api.Translate().DepthFormat(2), surface->internalFormat);
    EXPECT_FALSE(surface->colorSurface);

    desc.backBuffer = true;
    InitRenderSurfaceGLES(api, *surface, true, 12, 0, kTexDim2D, 0, kSurfaceCreateNeverUsed, desc);
    EXPECT_EQ(uint32_t(kSurfaceCreateNeverUsed), surface->createFlags);
    // desc still asks for 8 samples, but a back buffer is recorded with 1.
    EXPECT_EQ(1, surface->samples);
    EXPECT_TRUE(surface->backBuffer);
    EXPECT_TRUE(fake.Calls().empty());
    DeallocRenderSurfaceGLES(surface);
}

// A surface without a texture name gets a renderbuffer as its storage. The second call finds the
// name already set and keeps it. Making another would leak the first, which the live count would
// show as 2.
TEST_F(RenderSurfaceGLESTest, RenderbufferIsMadeOnce)
{
    Start();
    RenderSurfaceGLES surface{};
    RenderSurfaceDescGLES desc;
    desc.width = 16;
    desc.height = 16;
    desc.samples = 4;
    InitRenderSurfaceGLES(api, surface, true, 0, 0, kTexDim2D, 0, 0, desc);
    CreateSurfaceStorageGLES(api, surface, 0, false);
    const GLuint renderbuffer = surface.renderbuffer;
    EXPECT_NE(0u, renderbuffer);
    CreateSurfaceStorageGLES(api, surface, 0, false);
    EXPECT_EQ(renderbuffer, surface.renderbuffer);
    EXPECT_EQ(1u, fake.LiveNames("Renderbuffers"));
}

// Comparison is a texture parameter, so it is set only when the depth can be sampled as a texture.
// Four samples qualify only where multisampled textures are supported, and a single sample
// qualifies either way.
TEST_F(RenderSurfaceGLESTest, ShadowMapComparisonNeedsSampleableDepth)
{
    struct Row
    {
        int samples;
        bool multisampleTextures;
        bool comparison;
    };
    for (const Row row : {Row{1, false, true}, Row{4, false, false}, Row{4, true, true}})
    {
        caps.hasMultisampleTextures = row.multisampleTextures;
        Start();
        RenderSurfaceGLES surface{};
        RenderSurfaceDescGLES desc;
        desc.width = 16;
        desc.height = 16;
        desc.samples = row.samples;
        InitRenderSurfaceGLES(api, surface, false, 12, 0, kTexDim2D, 2, kSurfaceCreateShadowmap, desc);
        CreateSurfaceStorageGLES(api, surface, 5, false);
        // GL_COMPARE_REF_TO_TEXTURE and GL_LEQUAL go as integers.
        EXPECT_EQ(row.comparison, IndexOf("glTexParameteri(0x0DE1, 0x884C, 34894)") >= 0) << row.samples;
        EXPECT_EQ(row.comparison, IndexOf("glTexParameteri(0x0DE1, 0x884D, 515)") >= 0) << row.samples;
    }
}

// The surface carries the VR flag in both calls, and the last argument decides: true leaves the
// texture without storage, false allocates it as usual.
TEST_F(RenderSurfaceGLESTest, VRStorageIsNotAllocated)
{
    Start();
    RenderSurfaceGLES surface{};
    RenderSurfaceDescGLES desc;
    desc.width = 16;
    desc.height = 16;
    InitRenderSurfaceGLES(api, surface, true, 12, 0, kTexDim2D, 0, kSurfaceCreateVR, desc);
    CreateSurfaceStorageGLES(api, surface, 5, true);
    EXPECT_EQ(0u, fake.CountOf("glTexStorage2D"));
    CreateSurfaceStorageGLES(api, surface, 5, false);
    EXPECT_EQ(1u, fake.CountOf("glTexStorage2D"));
}

TEST_F(RenderSurfaceGLESTest, ReadbackPaths)
{
    caps.hasImplementationColorRead = true;
    Start();
    fake.integers[GL_IMPLEMENTATION_COLOR_READ_FORMAT] = GL_RGBA;
    fake.integers[GL_IMPLEMENTATION_COLOR_READ_TYPE] = GL_UNSIGNED_BYTE;
    // These bytes are what the fake's glReadPixels delivers, so the expected images below can be
    // worked out from them.
    fake.readPixels = {10, 20, 30, 40};
    char pointer[32];

    Image rgba(4, 2, kTexFormatRGBA32);
    // The rectangle covers the whole image and the format can be read as it is. GL therefore
    // writes straight into the image, which the pointer in the recorded call proves.
    ASSERT_TRUE(ReadbackImageGLES(api, rgba, 1, 2, 4, 2, 0, 0));
    std::snprintf(pointer, sizeof(pointer), "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(rgba.GetImageData())));
    EXPECT_EQ(std::string("glReadPixels(1, 2, 4, 2, 0x1908, 0x1401, ") + pointer + ")", fake.CallsOf("glReadPixels").at(0));

    // ARGB32 has no read format of its own: through RGBA32 and the blitter.
    fake.ClearCalls();
    Image argb(2, 2, kTexFormatARGB32);
    ASSERT_TRUE(ReadbackImageGLES(api, argb, 0, 0, 1, 1, 1, 1));
    EXPECT_EQ(std::string::npos, fake.CallsOf("glReadPixels").at(0).find(pointer));
    // The pixel was aimed at column 1 of row 1, which is 4 bytes into that row. ARGB32 stores
    // alpha first, so 10, 20, 30, 40 arrives as 40, 10, 20, 30.
    const uint8_t* written = argb.GetRowPtr(1) + 4;
    EXPECT_EQ((std::vector<uint8_t>{40, 10, 20, 30}), std::vector<uint8_t>(written, written + 4));

    // A narrower rectangle goes through the temporary buffer into its place.
    fake.ClearCalls();
    Image wide(4, 1, kTexFormatRGBA32);
    // Zeroing the image first lets the comparison show that the neighbouring pixels were left
    // alone.
    std::fill(wide.GetImageData(), wide.GetImageData() + 16, uint8_t(0));
    fake.readPixels = {1, 2, 3, 4};
    // Destination column 2 at 4 bytes a pixel means bytes 8 to 11 are written.
    ASSERT_TRUE(ReadbackImageGLES(api, wide, 0, 0, 1, 1, 2, 0));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0}),
              std::vector<uint8_t>(wide.GetImageData(), wide.GetImageData() + 16));

    // The half type as the driver's read type reads a half image directly.
    fake.ClearCalls();
    fake.integers[GL_IMPLEMENTATION_COLOR_READ_TYPE] = GL_HALF_FLOAT;
    Image half(2, 2, kTexFormatRGBAHalf);
    ASSERT_TRUE(ReadbackImageGLES(api, half, 0, 0, 2, 2, 0, 0));
    std::snprintf(pointer, sizeof(pointer), "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(half.GetImageData())));
    EXPECT_EQ(std::string("glReadPixels(0, 0, 2, 2, 0x1908, 0x140B, ") + pointer + ")", fake.CallsOf("glReadPixels").at(0));
}

// A refusal must come before any read, because a rectangle reaching outside the image would write
// past its memory. The final count covers the unsupported format and all the rectangles together.
TEST_F(RenderSurfaceGLESTest, ReadbackRefusals)
{
    Start();
    Image r16(4, 4, kTexFormatR16);
    EXPECT_FALSE(ReadbackImageGLES(api, r16, 0, 0, 4, 4, 0, 0));
    Image rgba(4, 4, kTexFormatRGBA32);
    struct Row
    {
        int width, height, x, y;
    };
    // In a 4 by 4 image, width 4 from column 1 ends at 5, and height 4 from row 1 does too. The
    // others are too wide, start before column 0, or are empty.
    for (const Row row : {Row{4, 4, 1, 0}, Row{4, 4, 0, 1}, Row{5, 1, 0, 0}, Row{1, 1, -1, 0}, Row{0, 1, 0, 0}})
        EXPECT_FALSE(ReadbackImageGLES(api, rgba, 0, 0, row.width, row.height, row.x, row.y))
            << row.width << " at " << row.x << ", " << row.y;
    EXPECT_EQ(0u, fake.CountOf("glReadPixels"));
}
} // namespace

namespace
{
class GrabGLESTest : public FakeApiGLESTest
{
};

// The routes are tried from cheapest to dearest. Compatible formats are copied by GL. Otherwise a
// blit is used if it is supported and the destination has a framebuffer. Failing that, the pixels
// are read back and uploaded. Integer into normalized skips the blit, which GL does not allow
// between those types. If the destination cannot be read back either, the grab is refused.
TEST_F(GrabGLESTest, GrabPicksCopyBlitReadOrRefuses)
{
    struct Row
    {
        GLenum source, destination;
        bool blit;
        GLuint destinationFramebuffer;
        // Null marks a row where the grab must fail.
        const char* call; // the one call that moves the pixels
    };
    const Row rows[] = {
        {GL_RGBA8, GL_R8, true, 9, "glCopyTexSubImage2D(0x0DE1, 0, 0, 0, 2, 3, 4, 5)"},
        {GL_RGBA16F, GL_RGBA8, true, 9, "glBlitFramebuffer"},
        {GL_RGBA16F, GL_RGBA8, false, 9, "glReadPixels(2, 3, 4, 5, 0x1908, 0x1401, "},
        {GL_RGBA16F, GL_RGBA8, true, 0, "glReadPixels(2, 3, 4, 5, 0x1908, 0x1401, "},
        {GL_R32I, GL_RGBA8, true, 9, "glReadPixels(2, 3, 4, 5, 0x1908, 0x1401, "},
        {GL_R32I, GL_RG16F, true, 9, nullptr},
    };
    for (const Row& row : rows)
    {
        caps.hasFramebufferBlit = row.blit;
        Start();
        RenderSurfaceGLES source{}, destination{};
        source.internalFormat = row.source;
        destination.internalFormat = row.destination;
        // A new capture for each row keeps one row's messages out of the next.
        LogCapture log;
        const bool grabbed = GrabIntoRenderTextureGLES(api, destination, 6, row.destinationFramebuffer, source, 8, 2, 3, 4, 5);
        EXPECT_EQ(row.call != nullptr, grabbed) << std::hex << row.source << " -> " << row.destination;
        // Summing the three kinds catches a grab that takes a second route after the first one
        // worked.
        const size_t moves = fake.CountOf("glCopyTexSubImage2D") + fake.CountOf("glBlitFramebuffer") + fake.CountOf("glReadPixels");
        if (row.call == nullptr)
        {
            EXPECT_EQ(0u, moves);
            // 33327 is GL_RG16F in decimal, the destination format of the refused row.
            EXPECT_EQ(std::vector<std::string>{"Unsupported render texture format :33327"}, log.Messages(LogType_Error));
            continue;
        }
        EXPECT_EQ(1u, moves);
        const std::string call = row.call;
        // The blit row has no parenthesis, so find returns npos and substr yields the whole string
        // as the name.
        const std::string name = call.substr(0, call.find('('));
        ASSERT_EQ(1u, fake.CountOf(name)) << name;
        EXPECT_EQ(0u, fake.CallsOf(name)[0].find(call)) << fake.CallsOf(name)[0];
        if (name == "glReadPixels")
        {
            // The read-back route goes through CPU memory, so one upload has to follow to put the
            // pixels into the destination texture.
            EXPECT_EQ(1u, fake.CountOf("glTexSubImage2D"));
        }
    }
}
} // namespace
