// A screen-sized texture read by each pixel at its own place (the fragment
// position over the screen size, as receivers read the shadow mask) on Mesa
// core: a point sample gives exactly that pixel's texel, and so does a
// bilinear one, on random texels and at sizes whose reciprocal is not
// exact. EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// Draws one screen-covering triangle whose fragments sample a texture of the viewport's own size
// at their own position, then compares the target with the source byte for byte. The fixture
// brings up a fresh device per test and takes it down again. Within the test, one program serves
// three sizes, and for each size the same source and target pair is drawn with point and then
// bilinear filtering. Most GL state is set with raw calls, so it must be complete before the draw:
// framebuffer, vertex array, program, uniforms, and the source bound on unit 0.
const char* const kVertex = "#version 330\n"
                            "void main() {\n"
                            "  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
                            "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
                            "}\n";
const char* const kFragment = "#version 330\n"
                              "uniform sampler2D screenTexture;\nuniform vec4 screenSize;\n"
                              "out vec4 color;\n"
                              "void main() { color = texture(screenTexture, gl_FragCoord.xy / screenSize.xy); }\n";

class MesaScreenTextureReadGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        // Context state, caps and hook rows are put in place before the device is created, so
        // nothing from an earlier test carries into it.
        ResetGLContextCreationForTests();
        gGraphicsCaps = GraphicsCaps();
        InstallHookRows(GfxDeviceOpenGLHookRows());
        ConsoleCapture capture;
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(13));
        capture.Finish();
    }
    void TearDown() override
    {
        // The device goes first, while the hooks and the context it was created with are still
        // there. It is null when creation failed.
        if (device != nullptr)
            VELKA_DELETE(device, kMemGfxDevice);
        UninstallHookRows(GfxDeviceOpenGLHookRows());
        ResetGLContextCreationForTests();
        gGraphicsCaps = GraphicsCaps();
        EXPECT_TRUE(WGLShutdown());
    }
    GfxDeviceGLES* device = nullptr;
};

TEST_F(MesaScreenTextureReadGLES, EachPixelReadsItsOwnTexelPointAndBilinear)
{
    ASSERT_NE(device, nullptr) << "EGL with Mesa must start for these tests";
    ApiGLES& api = device->GetApi();
    // Stage numbers follow the argument order of CreateGraphicsProgram: vertex is 0, fragment is
    // 4, and the zeros between them leave those stages out.
    GLuint vertex = api.CreateShader(0, kVertex);
    GLuint fragment = api.CreateShader(4, kFragment);
    ASSERT_TRUE(api.CheckShader(vertex));
    ASSERT_TRUE(api.CheckShader(fragment));
    GLuint program = api.CreateGraphicsProgram(vertex, 0, 0, 0, fragment);
    api.LinkProgram(program);
    ASSERT_TRUE(api.CheckProgram(program));
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);

    // A fixed seed gives the same texels on every run, so a failure can be repeated.
    std::mt19937 random(7);
    struct Size
    {
        int width, height;
    };
    for (const Size size : {Size{37, 29}, Size{333, 201}, Size{1024, 768}})
    {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const size_t bytes = size_t(size.width) * size.height * 4;
        std::vector<uint8_t> texels(bytes);
        for (uint8_t& b : texels)
            b = uint8_t(random());
        GLuint source = 0, target = 0, framebuffer = 0, vertexArray = 0;
        glGenTextures(1, &source);
        glBindTexture(GL_TEXTURE_2D, source);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The raw calls above changed texture bindings and unpack state without going through api,
        // so it is invalidated before its own binds are used.
        api.Invalidate(device->GetContextTable());
        api.gl.glGenFramebuffers(1, &framebuffer);
        // Both binding points are needed: the clear and the draw go to the draw framebuffer,
        // glReadPixels takes from the read framebuffer.
        api.BindFramebuffer(0, framebuffer);
        api.BindFramebuffer(1, framebuffer);
        api.gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        ASSERT_EQ(api.gl.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        // The core profile refuses a draw without a bound vertex array, even though the vertex
        // shader reads no attributes.
        api.gl.glGenVertexArrays(1, &vertexArray);
        api.gl.glBindVertexArray(vertexArray);
        api.gl.glUseProgram(program);
        api.gl.glUniform1i(api.gl.glGetUniformLocation(program, "screenTexture"), 0);
        const float screenSize[4] = {float(size.width), float(size.height), 0.0f, 0.0f};
        api.gl.glUniform4fv(api.gl.glGetUniformLocation(program, "screenSize"), 1, screenSize);
        glViewport(0, 0, size.width, size.height);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_STENCIL_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // A sampler object left on the unit would override the texture's own filter, and the loop
        // below would not test what it sets.
        api.gl.glBindSampler(0, 0);
        glActiveTexture(GL_TEXTURE0);
        // The target was the last texture bound, so the source is bound again; the filter calls in
        // the loop act on it too.
        glBindTexture(GL_TEXTURE_2D, source);
        for (const GLint filter : {GL_NEAREST, GL_LINEAR})
        {
            SCOPED_TRACE(filter == GL_NEAREST ? "point" : "bilinear");
            // The default minification filter wants mipmaps, and the source has level 0 alone; it
            // is complete for sampling once this is set.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            // Without the clear, the bilinear pass could succeed on pixels left by the point pass.
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            // Filled with 7 so that a read which writes nothing shows up as a mismatch.
            std::vector<uint8_t> pixels(bytes, 7);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, size.width, size.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            size_t wrong = 0, first = 0;
            // Counts the differing bytes and keeps the index of the first. At width 37, byte 162
            // is pixel 40, reported as 3, 1.
            for (size_t i = 0; i < bytes; ++i)
                if (pixels[i] != texels[i] && wrong++ == 0)
                    first = i;
            EXPECT_EQ(wrong, 0u) << "first at pixel " << (first / 4) % size_t(size.width) << ", " << (first / 4) / size_t(size.width)
                                 << ": " << int(pixels[first]) << " for " << int(texels[first]);
        }
        api.gl.glBindVertexArray(0);
        api.gl.glDeleteVertexArrays(1, &vertexArray);
        api.BindFramebuffer(0, 0);
        api.BindFramebuffer(1, 0);
        api.DeleteFramebuffer(framebuffer);
        api.DeleteTexture(source);
        api.DeleteTexture(target);
    }
    // GL puts off deleting a program that is still current, so it is released first.
    api.gl.glUseProgram(0);
    api.DeleteProgram(program);
}
} // namespace
