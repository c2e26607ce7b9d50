// The texture blitter on Mesa core: both program texts compile and link, and
// a blit copies every texel of a small texture into a framebuffer.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/BlitterGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// Builds a real device for each test. Creation can fail and leave device null, so each test
// asserts it first and TearDown allows for it.
class MesaBlitterGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        // The context creation state, gGraphicsCaps and the hook rows are global. They are reset
        // before and after each test so that neither earlier nor later tests see this device's
        // values.
        ResetGLContextCreationForTests();
        gGraphicsCaps = GraphicsCaps();
        InstallHookRows(GfxDeviceOpenGLHookRows());
        ConsoleCapture capture;
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(13));
        capture.Finish();
    }
    void TearDown() override
    {
        if (device != nullptr)
        {
            // Releasing the blitter needs the device's API, so it comes before the device is
            // deleted. It also runs after a test that never prepared the blitter.
            blitter.Release(device->GetApi());
            VELKA_DELETE(device, kMemGfxDevice);
        }
        UninstallHookRows(GfxDeviceOpenGLHookRows());
        ResetGLContextCreationForTests();
        gGraphicsCaps = GraphicsCaps();
        EXPECT_TRUE(WGLShutdown());
    }
    GfxDeviceGLES* device = nullptr;
    TextureBlitterGLES blitter;
};

TEST_F(MesaBlitterGLES, BothCoreTextsCompileAndLink)
{
    ASSERT_NE(device, nullptr) << "EGL with Mesa must start for these tests";
    ApiGLES& api = device->GetApi();
    for (bool compatible : {true, false})
    {
        SCOPED_TRACE(compatible);
        const BlitShaderSourcesGLES sources = GetBlitShaderSourcesGLES(13, compatible);
        // The sources come as a prefix and a body, which make a complete shader only when joined
        // in this order.
        const std::string vertexText = std::string(sources.vertexPrefix) + sources.vertex;
        const std::string fragmentText = std::string(sources.fragmentPrefix) + sources.fragment;
        // The first argument is the stage, 0 for vertex and 4 for fragment, matching the first and
        // last places in CreateGraphicsProgram. The zeros between them leave the other stages
        // without a shader.
        GLuint vertex = api.CreateShader(0, vertexText.c_str());
        GLuint fragment = api.CreateShader(4, fragmentText.c_str());
        EXPECT_TRUE(api.CheckShader(vertex));
        EXPECT_TRUE(api.CheckShader(fragment));
        GLuint program = api.CreateGraphicsProgram(vertex, 0, 0, 0, fragment);
        api.LinkProgram(program);
        EXPECT_TRUE(api.CheckProgram(program));
        api.DeleteShader(vertex);
        api.DeleteShader(fragment);
        api.DeleteProgram(program);
    }
}

TEST_F(MesaBlitterGLES, TextureBlitOnCoreDraws)
{
    ASSERT_NE(device, nullptr) << "EGL with Mesa must start for these tests";
    ApiGLES& api = device->GetApi();
    EXPECT_TRUE(device->GetCapsGLES().hasES2Compatibility) << "Mesa core offers ARB_ES2_compatibility";
    ASSERT_TRUE(blitter.Prepare(*device));

    constexpr int kSize = 4;
    std::vector<uint8_t> texels(kSize * kSize * 4);
    // Red differs for every texel, so a shifted or flipped copy can't match. Alpha alternates
    // between 128 and 255, so losing it shows as well. Texel 5, for example, is 80, 215, 200, 255.
    for (int i = 0; i < kSize * kSize; ++i)
    {
        texels[i * 4 + 0] = static_cast<uint8_t>(i * 16);
        texels[i * 4 + 1] = static_cast<uint8_t>(255 - i * 8);
        texels[i * 4 + 2] = static_cast<uint8_t>((i % 3) * 100);
        texels[i * 4 + 3] = static_cast<uint8_t>(i % 2 ? 255 : 128);
    }
    GLuint source = 0, target = 0, framebuffer = 0;
    glGenTextures(1, &source);
    glBindTexture(GL_TEXTURE_2D, source);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // The texture has a single level, and GL's default minifying filter expects mipmaps; without
    // this it would be incomplete and not sample its texels. Nearest filtering also keeps the
    // values exact.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The textures were bound by direct GL calls that bypass api, so it must not rely on bindings
    // it remembers from before.
    api.Invalidate(device->GetContextTable());
    api.gl.glGenFramebuffers(1, &framebuffer);
    // Both framebuffer bindings are set, because the blit draws into this framebuffer and
    // glReadPixels later reads from it.
    api.BindFramebuffer(0, framebuffer);
    api.BindFramebuffer(1, framebuffer);
    api.gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    ASSERT_EQ(api.gl.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, kSize, kSize);
    // Clears to all zeros. Every source alpha is at least 128, so a pixel the blit missed can't
    // pass for a copied one.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    // Source and destination are both the whole 4 by 4 area, so there is no scaling and each texel
    // lands on one pixel.
    blitter.Blit(*device, kSize, kSize, source, 0, 0, kSize, kSize, 0, 0, kSize, kSize);
    // Filled with 7, which is no texel's alpha, so a read that wrote nothing would fail the
    // comparison.
    std::vector<uint8_t> pixels(texels.size(), 7);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(pixels, texels) << "every texel, alpha included";

    // Unbinds the framebuffer from both places before it and its textures are deleted.
    api.BindFramebuffer(0, 0);
    api.BindFramebuffer(1, 0);
    api.DeleteFramebuffer(framebuffer);
    GLuint sourceName = source, targetName = target;
    api.DeleteTexture(sourceName);
    api.DeleteTexture(targetName);
}
} // namespace
