/*
 * Checks how the GL device turns render target requests into framebuffer, renderbuffer, blit and
 * mipmap calls, by reading the call text a fake GL records. A test builds surfaces with Color,
 * makes them active through Set, and clears the recorded calls just before the step it measures,
 * so set-up calls do not count. The fake also takes a queue of error codes, which lets a test
 * script a failed allocation. Surfaces collect in one list that the fixture destroys at the end.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/OpenGL/GL/Tests/FakeDeviceGL.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Lines = std::vector<std::string>;

class TargetsGL : public FakeDeviceGLTest
{
protected:
    // With texture false the surface gets texture id 0, and the multisample tests then expect
    // renderbuffer storage instead of a texture. The handle joins the list destroyed in TearDown,
    // so a test must not destroy it itself.
    RenderSurfaceHandle Color(int format = 0, TextureDimension dimension = kTexDim2D, uint32_t flags = 0, int samples = 1,
                              bool texture = true)
    {
        TextureID id = 0;
        if (texture)
            device->AllocTextureID(&id);
        RenderSurfaceHandle handle;
        device->CreateRenderColorSurface(&handle, id, 64, 64, samples, 1, dimension, RenderTextureFormat(format), flags);
        made.push_back(handle);
        return handle;
    }
    void Set(std::vector<RenderSurfaceHandle> colors, RenderSurfaceHandle depth = {}, int face = -1, uint32_t flags = 0)
    {
        GfxRenderTargetSetup setup{};
        for (size_t i = 0; i < colors.size(); ++i)
            setup.color[i] = colors[i];
        setup.colorCount = static_cast<int>(colors.size());
        setup.depth = depth;
        setup.cubemapFace = face;
        setup.flags = flags;
        device->SetRenderTargets(setup);
    }
    RenderSurfaceHandle Window()
    {
        RenderSurfaceHandle back;
        device->GetBackBufferColorSurface(&back);
        return back;
    }
    void TearDown() override
    {
        // The window must be active before the surfaces go: destroying an active one logs an error
        // and makes the device switch by itself.
        Set({Window()});
        for (RenderSurfaceHandle& h : made)
            device->DestroyRenderSurface(h);
        FakeDeviceGLTest::TearDown();
    }
    std::vector<RenderSurfaceHandle> made;
};

TEST_F(TargetsGL, SameTargetsTwiceMakeNoCallsUnlessForced)
{
    RenderSurfaceHandle a = Color();
    Set({a});
    gl.ClearCalls();
    Set({a});
    EXPECT_TRUE(Calls().empty());
    // The targets are still the same, so the single framebuffer bind comes from flag 0x10 alone.
    Set({a}, {}, -1, 0x10);
    EXPECT_EQ(1u, gl.CountOf("glBindFramebufferEXT"));
}

TEST_F(TargetsGL, FourTargetsToOneDetachesTheOthersFirst)
{
    RenderSurfaceHandle a = Color(), b = Color(), c = Color(), d = Color();
    Set({a, b, c, d});
    EXPECT_EQ(1u, gl.CountOf("glDrawBuffersARB"));
    RenderSurfaceHandle e = Color();
    gl.ClearCalls();
    Set({e});
    // Four targets were attached, so four detach calls with texture 0 come first, for 0x8CE0 to
    // 0x8CE3, and the new texture follows as entry 4. Without them old textures would stay
    // attached beside the new one.
    const Lines attach = gl.CallsOf("glFramebufferTexture2DEXT");
    ASSERT_GE(attach.size(), 5u);
    EXPECT_EQ("glFramebufferTexture2DEXT(0x8D40, 0x8CE0, 0x0DE1, 0, 0)", attach[0]);
    EXPECT_EQ("glFramebufferTexture2DEXT(0x8D40, 0x8CE1, 0x0DE1, 0, 0)", attach[1]);
    EXPECT_EQ("glFramebufferTexture2DEXT(0x8D40, 0x8CE3, 0x0DE1, 0, 0)", attach[3]);
    const GLuint name = static_cast<GLuint>(GetTextureIdMap().QueryNativeTexture(e.object->textureID));
    EXPECT_EQ("glFramebufferTexture2DEXT(0x8D40, 0x8CE0, 0x0DE1, " + std::to_string(name) + ", 0)", attach[4]);
    EXPECT_EQ((Lines{"glDrawBuffer(0x8CE0)"}), gl.CallsOf("glDrawBuffer"));
}

TEST_F(TargetsGL, CubeFacesAreClamped)
{
    RenderSurfaceHandle cube = Color(0, kTexDimCube);
    struct Row
    {
        int face;
        const char* target;
    };
    // The face is clamped to 0..5 and added to 0x8515: 7 becomes 5 and gives 0x851A, -1 becomes 0
    // and gives 0x8515, and 2 gives 0x8517.
    for (const Row& row : {Row{7, "0x851A"}, Row{-1, "0x8515"}, Row{2, "0x8517"}})
    {
        gl.ClearCalls();
        Set({cube}, {}, row.face);
        const Lines attach = gl.CallsOf("glFramebufferTexture2DEXT");
        ASSERT_FALSE(attach.empty());
        EXPECT_NE(std::string::npos, attach.back().find(std::string("0x8CE0, ") + row.target)) << row.face << " " << attach.back();
    }
}

TEST_F(TargetsGL, DepthStorageFormats)
{
    struct Row
    {
        int format;
        bool packed;
        const char* internal;
    };
    // Format 2 appears twice because its storage depends on the packed depth-stencil capability:
    // 0x88F0 with it, 0x81A6 without.
    for (const Row& row : {Row{1, true, "0x81A5"}, Row{2, true, "0x88F0"}, Row{2, false, "0x81A6"}})
    {
        gGraphicsCaps.hasPackedDepthStencil = row.packed;
        RenderSurfaceHandle depth;
        gl.ClearCalls();
        device->CreateRenderDepthSurface(&depth, 0, 32, 32, 1, kTexDim2D, DepthBufferFormat(row.format), 0);
        ASSERT_TRUE(depth.IsValid());
        EXPECT_EQ((Lines{std::string("glRenderbufferStorageEXT(0x8D41, ") + row.internal + ", 32, 32)"}),
                  gl.CallsOf("glRenderbufferStorageEXT"));
        made.push_back(depth);
    }
}

TEST_F(TargetsGL, MultisampledColourStepsDownAfterClearingStaleErrors)
{
    gl.errors = {GL_INVALID_ENUM, GL_NO_ERROR, GL_OUT_OF_MEMORY}; // one left from before, then the 4-sample attempt fails
    gl.ClearCalls();
    // Eight samples are asked for, but the first attempt is made with 4. Its queued error leads to
    // a try with 3, and the queue is then empty, so that one succeeds.
    RenderSurfaceHandle msaa = Color(0, kTexDim2D, 0, 8, false);
    ASSERT_TRUE(msaa.IsValid());
    const Lines storage = gl.CallsOf("glRenderbufferStorageMultisampleEXT");
    ASSERT_EQ(2u, storage.size());
    EXPECT_EQ("glRenderbufferStorageMultisampleEXT(0x8D41, 4, 0x1908, 64, 64)", storage[0]);
    EXPECT_EQ("glRenderbufferStorageMultisampleEXT(0x8D41, 3, 0x1908, 64, 64)", storage[1]);
    EXPECT_EQ(3, msaa.object->samples);
    // Every attempt failing ends in single-sample storage.
    gl.errors = {GL_NO_ERROR, GL_OUT_OF_MEMORY, GL_OUT_OF_MEMORY, GL_OUT_OF_MEMORY};
    gl.ClearCalls();
    // The leading GL_NO_ERROR ends the clearing of old errors; the three failures then use up the
    // attempts with 4, 3 and 2 samples.
    RenderSurfaceHandle fallback = Color(0, kTexDim2D, 0, 4, false);
    EXPECT_EQ(1u, gl.CountOf("glRenderbufferStorageEXT"));
    EXPECT_EQ(1, fallback.object->samples);
}

TEST_F(TargetsGL, AutomaticMipsWhenTheTargetIsReplaced)
{
    RenderSurfaceHandle mips = Color(0, kTexDim2D, kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips);
    Set({mips});
    gl.ClearCalls();
    // Mips are generated when the target is left, not when it is set, so the call belongs to this
    // switch to the window.
    Set({Window()});
    EXPECT_EQ((Lines{"glGenerateMipmapEXT(0x0DE1)"}), gl.CallsOf("glGenerateMipmapEXT"));
    RenderSurfaceHandle plain = Color(0, kTexDim2D, kSurfaceCreateMipmap);
    Set({plain});
    gl.ClearCalls();
    Set({Window()});
    EXPECT_EQ(0u, gl.CountOf("glGenerateMipmapEXT"));
}

TEST_F(TargetsGL, DestroyingTheActiveDepthSurfaceSwitchesToTheWindowOnce)
{
    RenderSurfaceHandle color = Color();
    RenderSurfaceHandle depth;
    device->CreateRenderDepthSurface(&depth, 0, 64, 64, 1, kTexDim2D, DepthBufferFormat(2), 0);
    Set({color}, depth);
    LogCapture log;
    // Only the depth surface is destroyed, yet the colour target is dropped with it and the window
    // becomes the one active target. The depth handle was not put in the list, so TearDown does
    // not destroy it a second time.
    device->DestroyRenderSurface(depth);
    EXPECT_EQ((std::vector<std::string>{"RenderTexture warning: Destroying active render texture. Switching to main context."}),
              log.Messages(LogType_Error));
    RenderSurfaceHandle active;
    device->GetActiveRenderColorSurface(&active, 0);
    EXPECT_TRUE(active.object->backBuffer);
    EXPECT_EQ(1, device->GetActiveRenderTargetCount());
}

TEST_F(TargetsGL, GrabFromAMultisampledTargetBlitsInPlaceAndFromTheWindowCopies)
{
    RenderSurfaceHandle destination = Color();
    RenderSurfaceHandle msaa = Color(0, kTexDim2D, 0, 4, false);
    Set({msaa});
    gl.ClearCalls();
    device->GrabIntoRenderTexture(destination, {}, 10, 10, 100, 100);
    // The blit takes corners, so x 10 with width 100 ends at 110, and source and destination
    // rectangles are equal.
    EXPECT_EQ((Lines{"glBlitFramebufferEXT(10, 10, 110, 110, 10, 10, 110, 110, 0x4000, 0x2600)"}), gl.CallsOf("glBlitFramebufferEXT"));
    EXPECT_EQ(0u, gl.CountOf("glCopyTexSubImage2D"));
    Set({Window()});
    gl.ClearCalls();
    device->GrabIntoRenderTexture(destination, {}, 10, 10, 100, 100);
    // The copy takes an origin and a size, and writes from texel 0, 0 of the destination rather
    // than from 10, 10.
    EXPECT_EQ((Lines{"glCopyTexSubImage2D(0x0DE1, 0, 0, 0, 10, 10, 100, 100)"}), gl.CallsOf("glCopyTexSubImage2D"));
    EXPECT_EQ(0u, gl.CountOf("glBlitFramebufferEXT"));
}

TEST_F(TargetsGL, CompressedReadBackIsRefused)
{
    uint8_t pixels[64] = {};
    ImageReference dxt(4, 4, 8, kTexFormatDXT1, pixels);
    LogCapture log;
    EXPECT_FALSE(device->ReadbackImage(dxt, 0, 0, 4, 4, 0, 0));
    EXPECT_EQ(0u, gl.CountOf("glReadPixels"));
    EXPECT_EQ(1u, log.Messages(LogType_Error).size());
}
} // namespace
