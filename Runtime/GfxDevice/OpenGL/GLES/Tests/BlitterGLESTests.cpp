// The texture blitter on the recording GL: the program texts each context
// flavour compiles, checked compiles and links, one preparation only, and
// viewport and scissor put back after a blit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/BlitterGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/FakeGL.h"
#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeDeviceGLESTest.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// Adds a blitter to the fake device. The blitter's GL names belong to that device's API object,
// which sets the order of the teardown below.
class BlitterGLES : public FakeDeviceGLESTest
{
protected:
    // The extension list is scripted before the device is made, because the flavour of the blit
    // shaders depends on what the context reports at that time. Any list left from the base
    // fixture is dropped first, so false means no extension at all.
    void Create(bool es2Compatibility)
    {
        fake.extensions.clear();
        if (es2Compatibility)
            fake.extensions.push_back("GL_ARB_ES2_compatibility");
        CreateDevice();
    }
    void TearDown() override
    {
        // A test that failed before Create has no device and so nothing to release.
        if (device != nullptr)
            blitter.Release(device->GetApi());
        // Runs last, since Release above still needs the device's API object.
        FakeDeviceGLESTest::TearDown();
    }
    // Sources come in ascending order of shader name, because the fake keeps its shaders in a map
    // keyed by name.
    std::vector<std::string> ShaderSources() const
    {
        std::vector<std::string> sources;
        for (const auto& [name, script] : fake.shaders)
            sources.push_back(script.source);
        return sources;
    }
    TextureBlitterGLES blitter;
};

// Viewport and scissor kept as the device interface says, and nothing else.
class ViewportRecordingDevice : public GfxDeviceNull
{
public:
    void SetViewport(const RectT<int>& rect) override { viewport = rect; }
    RectT<int>* GetViewport(RectT<int>* out) const override
    {
        *out = viewport;
        return out;
    }
    // Setting a rectangle also turns the scissor on, so code that puts back an off scissor has to
    // end with it disabled and cannot merely set the old rectangle.
    void SetScissorRect(const RectT<int>& rect) override
    {
        scissor = rect;
        scissorOn = true;
    }
    void DisableScissor() override { scissorOn = false; }
    bool IsScissorEnabled() const override { return scissorOn; }
    RectT<int>* GetScissorRect(RectT<int>* out) const override
    {
        *out = scissor;
        return out;
    }
    RectT<int> viewport;
    RectT<int> scissor;
    bool scissorOn = false;
};

TEST(BlitShaderSourcesGLES, EachFlavourGetsTextItCompiles)
{
    // A level 2 context takes the ES text as it is, with an empty prefix.
    const BlitShaderSourcesGLES es = GetBlitShaderSourcesGLES(2, false);
    EXPECT_STREQ(es.vertexPrefix, "");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means
    // "begins with".
    EXPECT_EQ(std::string(es.vertex).rfind("precision mediump float;attribute vec4 vertex;\n", 0), 0u);
    EXPECT_NE(std::string(es.fragment).find("gl_FragColor = c;"), std::string::npos);

    // With ES2 compatibility a desktop context compiles the same ES body; only the version line in
    // front differs.
    const BlitShaderSourcesGLES compatible = GetBlitShaderSourcesGLES(13, true);
    EXPECT_STREQ(compatible.vertexPrefix, "#version 100\n");
    EXPECT_STREQ(compatible.fragmentPrefix, "#version 100\n");
    EXPECT_STREQ(compatible.vertex, es.vertex);

    const BlitShaderSourcesGLES core = GetBlitShaderSourcesGLES(13, false);
    EXPECT_STREQ(core.vertexPrefix, "#version 150\n");
    // The three words are ES 1.00 style, and the core text must be free of them in both stages.
    for (const char* text : {core.vertex, core.fragment})
    {
        EXPECT_EQ(std::string(text).find("precision"), std::string::npos);
        EXPECT_EQ(std::string(text).find("attribute"), std::string::npos);
        EXPECT_EQ(std::string(text).find("varying"), std::string::npos);
    }
}

TEST(BlitShaderSourcesGLES, WholeTextureMapsToUnitCoordinates)
{
    float uv[4];
    BlitUVOffsetAndScaleGLES(64, 32, 0, 0, 64, 32, uv);
    EXPECT_EQ(std::vector<float>(uv, uv + 4), (std::vector<float>{0.0f, 0.0f, 1.0f, 1.0f}));
    // The offset is 16/64 and 8/32, both 0.25; the scale is 32/64 and 16/32, both 0.5.
    BlitUVOffsetAndScaleGLES(64, 32, 16, 8, 32, 16, uv);
    EXPECT_EQ(std::vector<float>(uv, uv + 4), (std::vector<float>{0.25f, 0.25f, 0.5f, 0.5f}));
}

TEST_F(BlitterGLES, PreparesOnceWithCheckedProgram)
{
    Create(true);
    ASSERT_TRUE(blitter.Prepare(*device));
    for (const std::string& source : ShaderSources())
        EXPECT_EQ(source.rfind("#version 100\nprecision mediump float;", 0), 0u) << source;
    EXPECT_EQ(fake.CountOf("glGetShaderiv"), 2u) << "both compiles are checked";
    EXPECT_EQ(fake.CallsOf("glBindAttribLocation").size(), 1u);
    EXPECT_EQ(fake.CountOf("glDeleteShader"), 2u);
    EXPECT_NE(blitter.GetVertexBuffer(), 0u);
    EXPECT_NE(blitter.GetIndexBuffer(), 0u);
    // The API layer may fill a buffer through its binding or directly by name, so the two kinds of
    // call are added up: one upload for vertices and one for indices.
    const std::vector<std::string> uploads = fake.CallsOf("glBufferData");
    const std::vector<std::string> named = fake.CallsOf("glNamedBufferData");
    EXPECT_EQ(uploads.size() + named.size(), 2u);

    // Call and buffer counts are taken after the first Prepare, so that any GL call made by the
    // second one shows up as a difference.
    const size_t calls = fake.Calls().size();
    const size_t buffers = fake.LiveNames("Buffers");
    EXPECT_TRUE(blitter.Prepare(*device));
    EXPECT_EQ(fake.Calls().size(), calls) << "a second Prepare creates nothing";
    EXPECT_EQ(fake.LiveNames("Buffers"), buffers);

    blitter.Release(device->GetApi());
    EXPECT_EQ(blitter.GetProgram(), 0u);
    // Exactly the vertex and the index buffer go; buffers the device itself made stay alive.
    EXPECT_EQ(fake.LiveNames("Buffers"), buffers - 2);
}

TEST_F(BlitterGLES, FailedCompileOrLinkAnswersFalseAndIsRetried)
{
    Create(false);
    // The fake's next name is the one the coming shader will get, so its failure can be scripted
    // before the shader exists.
    fake.shaders[fake.nextName].compileStatus = 0; // the vertex shader
    fake.shaders[fake.nextName].log = "0:1(1): error: syntax error";
    {
        ConsoleCapture capture;
        EXPECT_FALSE(blitter.Prepare(*device));
        capture.Finish();
    }
    EXPECT_EQ(blitter.GetProgram(), 0u);
    // A failed vertex compile ends Prepare before any program object is made.
    EXPECT_EQ(fake.CountOf("glCreateProgram"), 0u);
    EXPECT_EQ(fake.LiveNames("Buffers"), 0u) << "no geometry without a program";

    // The 1.50 text on a core context without ES2 compatibility; now the link fails.
    const GLuint program = fake.nextName + 2;
    // Two shaders take the next two names and the program the third, hence nextName + 2 above.
    // Another GL object created in between would shift this and script the wrong name.
    fake.programs[program].linkStatus = 0;
    fake.programs[program].log = "link failed";
    {
        ConsoleCapture capture;
        EXPECT_FALSE(blitter.Prepare(*device));
        capture.Finish();
    }
    // The first attempt made no program, so the one created and the one deleted both belong to the
    // failed link.
    EXPECT_EQ(fake.CountOf("glCreateProgram"), 1u);
    EXPECT_EQ(fake.CountOf("glDeleteProgram"), 1u);
    EXPECT_EQ(blitter.GetProgram(), 0u);

    EXPECT_TRUE(blitter.Prepare(*device)) << "tried again on the next use";
    EXPECT_NE(blitter.GetProgram(), 0u);
    // The highest name is the shader compiled last, from the attempt that succeeded.
    EXPECT_EQ(fake.shaders.rbegin()->second.source.rfind("#version 150\n", 0), 0u);
}

TEST_F(BlitterGLES, DrawSendsTheTriangleWithCopyState)
{
    Create(true);
    ASSERT_TRUE(blitter.Prepare(*device));
    // Drops the calls of Prepare, so that the exact lists below hold only what Draw sends.
    fake.ClearCalls();
    const float uv[4] = {0, 0, 1, 1};
    blitter.Draw(*device, 0, uv);
    EXPECT_TRUE(fake.Calls().empty()) << "a texture without a GL name is not drawn";
    blitter.Draw(*device, 42, uv);
    // One triangle of three indices; the null pointer is offset zero into the bound element
    // buffer, not client memory.
    EXPECT_EQ(fake.CallsOf("glDrawElements"), std::vector<std::string>{"glDrawElements(0x0004, 3, 0x1403, null)"});
    EXPECT_EQ(fake.CallsOf("glUniform1i").size(), 1u);
    EXPECT_EQ(fake.CallsOf("glUseProgram"), std::vector<std::string>{"glUseProgram(" + std::to_string(blitter.GetProgram()) + ")"});
    const std::vector<std::string> binds = fake.CallsOf("glBindTexture");
    ASSERT_FALSE(binds.empty());
    // Only the last bind counts, as the state layer may bind other textures on the way.
    EXPECT_EQ(binds.back(), "glBindTexture(0x0DE1, 42)");
    EXPECT_EQ(fake.CallsOf("glBindBuffer").back(), "glBindBuffer(0x8893, 0)") << "the element array is unbound after";
}

TEST(ViewportScissorScopeGLES, RestoresExactlyIncludingAnOffScissor)
{
    for (bool scissorOn : {false, true})
    {
        SCOPED_TRACE(scissorOn);
        ViewportRecordingDevice device;
        device.viewport = RectT<int>(1, 2, 30, 40);
        device.scissor = RectT<int>(5, 6, 7, 8);
        device.scissorOn = scissorOn;
        {
            // Saves the state here and puts it back when the block closes, so the checks have to
            // stand after the brace.
            ViewportScissorScopeGLES scope(device);
            device.SetViewport(RectT<int>(0, 0, 4, 4));
            device.DisableScissor();
            // Writes the field directly, because SetScissorRect would turn the scissor on again;
            // both the rectangle and the flag now differ from the saved ones.
            device.scissor = RectT<int>(0, 0, 1, 1);
        }
        EXPECT_EQ(device.viewport.x, 1);
        EXPECT_EQ(device.viewport.width, 30);
        EXPECT_EQ(device.viewport.height, 40);
        EXPECT_EQ(device.scissorOn, scissorOn);
        // With the scissor off its rectangle has no effect, so its value is left unchecked.
        if (scissorOn)
        {
            EXPECT_EQ(device.scissor.x, 5);
            EXPECT_EQ(device.scissor.height, 8);
        }
    }
}
} // namespace
