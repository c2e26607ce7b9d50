// The device on the recording GL: the master context is a real EGL one, but
// every entry point the API object loads is a logging stub, so the calls of
// the minor operations, the buffer writes and the names left after repeated
// creation can be read off.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/FakeGL.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
class DeviceGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetGLContextCreationForTests();
        gGraphicsCaps = GraphicsCaps();
        InstallHookRows(GfxDeviceOpenGLHookRows());
    }
    void TearDown() override
    {
        Destroy();
        UninstallHookRows(GfxDeviceOpenGLHookRows());
        ResetGLContextCreationForTests();
        gGraphicsCaps = GraphicsCaps();
        EXPECT_TRUE(WGLShutdown());
    }
    // The driver answers of a 5-6-5 ES 3.0 or a core 4.5 context.
    void Script(int major, int minor, bool es)
    {
        fake.strings[GL_VENDOR] = "Vendor";
        fake.strings[GL_RENDERER] = "Renderer";
        fake.strings[GL_VERSION] = es ? "OpenGL ES 3.0 Driver" : "4.5 Driver";
        fake.integers[GL_MAJOR_VERSION] = major;
        fake.integers[GL_MINOR_VERSION] = minor;
        fake.integers[GL_RED_BITS] = 5;
        fake.integers[GL_GREEN_BITS] = 6;
        fake.integers[GL_BLUE_BITS] = 5;
        fake.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 16;
        fake.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
    }
    GfxDeviceGLES* Create(int level)
    {
        ConsoleCapture capture;
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(level));
        console = capture.Finish();
        return device;
    }
    void Destroy()
    {
        if (device != nullptr)
            VELKA_DELETE(device, kMemGfxDevice);
        device = nullptr;
    }
    FakeGL fake;
    GfxDeviceGLES* device = nullptr;
    std::string console;
};
} // namespace

TEST_F(DeviceGLES, MinorOperationsFollowTheContextFlavour)
{
    struct Row
    {
        int level;
        bool es;
        const char* stereoCall;
        int defaultFormat;
    };
    const Row rows[] = {
        {13, false, "glDrawBuffer(0x0403)", 0},
        {2, true, "glDrawBuffers(1, ", 4},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.level);
        Script(row.es ? 3 : 4, row.es ? 0 : 5, row.es);
        ASSERT_NE(nullptr, Create(row.level));
        EXPECT_NE(std::string::npos, console.find(row.es ? "OPENGL LOG: Creating OpenGL ES 3.0 graphics device\n"
                                                         : "OPENGL LOG: Creating OpenGL 4.5 graphics device\n"));
        EXPECT_EQ(row.defaultFormat, device->GetDefaultRTFormat());
        // Every half format probes complete on the recording GL.
        EXPECT_EQ(2, device->GetDefaultHDRRTFormat());
        fake.ClearCalls();
        device->SetStereoTarget(static_cast<StereoscopicEye>(1));
        ASSERT_EQ(1u, fake.Calls().size());
        EXPECT_EQ(0u, fake.Calls()[0].find(row.stereoCall)) << fake.Calls()[0];
        fake.ClearCalls();
        device->FinishGpuWork();
        EXPECT_EQ(std::vector<std::string>{"glFinish()"}, fake.Calls());
        // A plug-in's blending does not leak into the next engine draw.
        fake.ClearCalls();
        device->AfterPluginEvent();
        const std::vector<std::string> disables = fake.CallsOf("glDisable");
        EXPECT_NE(disables.end(), std::find(disables.begin(), disables.end(), "glDisable(0x0BE2)"));
        Destroy();
        EXPECT_EQ(nullptr, GetCurrentGraphicsContext());
        EXPECT_EQ(nullptr, wglGetCurrentContext());
    }
}

TEST_F(DeviceGLES, BufferWritesMapWithWriteInvalidateAndExplicitFlush)
{
    Script(4, 5, false);
    ASSERT_NE(nullptr, Create(13));
    VertexBuffer* vertices = device->CreateVertexBuffer();
    device->UpdateVertexBuffer(vertices, kGfxBufferModeDynamic, 0, 4096, nullptr, 0);
    fake.ClearCalls();
    void* mapped = device->BeginVertexBufferWrite(vertices, 0, 0);
    ASSERT_NE(nullptr, mapped);
    const std::vector<std::string> maps = fake.CallsOf("glMapNamedBufferRange");
    ASSERT_EQ(1u, maps.size());
    EXPECT_NE(std::string::npos, maps[0].find(", 0, 4096, 0x1A)")) << maps[0];
    device->EndVertexBufferWrite(vertices, 1000);
    const std::vector<std::string> flushes = fake.CallsOf("glFlushMappedNamedBufferRange");
    ASSERT_EQ(1u, flushes.size());
    EXPECT_NE(std::string::npos, flushes[0].find(", 0, 1000)")) << flushes[0];
    EXPECT_EQ(1u, fake.CountOf("glUnmapNamedBuffer"));

    // A buffer a draw used in the last frames is renamed, not rewritten.
    DataBufferGLES* first = static_cast<VertexBufferGLES*>(vertices)->storage.buffer;
    first->MarkUsed();
    device->UpdateVertexBuffer(vertices, kGfxBufferModeDynamic, 0, 4096, nullptr, 0);
    DataBufferGLES* second = static_cast<VertexBufferGLES*>(vertices)->storage.buffer;
    EXPECT_NE(first, second);
    // Switching to static releases the dynamic buffer and takes a usage-0 one.
    device->UpdateVertexBuffer(vertices, kGfxBufferModeStatic, 0, 4096, nullptr, 0);
    EXPECT_EQ(kDataBufferStaticVertex, static_cast<VertexBufferGLES*>(vertices)->storage.buffer->GetUsage());
    // A negative size is refused before it reaches an allocation.
    fake.ClearCalls();
    device->UpdateVertexBuffer(vertices, kGfxBufferModeStatic, 0, -1, nullptr, 0);
    EXPECT_EQ(0u, fake.Calls().size());
    EXPECT_EQ(4096, static_cast<VertexBufferGLES*>(vertices)->storage.lastUpdateSize);
    device->DeleteVertexBuffer(vertices);
}

// ES 2.0 without range mapping stages writes in memory. A write that
// reaches past the last update's size still fits the staging array, and an
// end that claims more bytes than were handed out uploads only those.
TEST_F(DeviceGLES, StagedWritesStayInsideTheirArray)
{
    Script(2, 0, true);
    fake.strings[GL_VERSION] = "OpenGL ES 2.0 Driver";
    ASSERT_NE(nullptr, Create(1));
    ASSERT_FALSE(device->GetCapsGLES().hasMapBufferRange);
    IndexBuffer* indices = device->CreateIndexBuffer();
    device->UpdateIndexBuffer(indices, kGfxBufferModeDynamic, 0, 64, nullptr, 0);
    fake.ClearCalls();
    uint8_t* target = static_cast<uint8_t*>(device->BeginIndexBufferWrite(indices, 32, 64));
    ASSERT_NE(nullptr, target);
    for (int i = 0; i < 64; ++i)
        target[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(0u, fake.Calls().size()) << "staging touches no GL";
    device->EndIndexBufferWrite(indices, 4096);
    const std::vector<std::string> uploads = fake.CallsOf("glBufferSubData");
    ASSERT_EQ(1u, uploads.size());
    EXPECT_NE(std::string::npos, uploads[0].find(", 32, 64, ")) << uploads[0];
    // The buffer grew to hold the write.
    EXPECT_GE(static_cast<IndexBufferGLES*>(indices)->storage.buffer->GetSize(), 96u);
    device->DeleteIndexBuffer(indices);
}

TEST_F(DeviceGLES, RepeatedCreationLeavesNoGLNamesBehind)
{
    Script(4, 5, false);
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_NE(nullptr, Create(13)) << i;
        VertexBuffer* vertices = device->CreateVertexBuffer();
        IndexBuffer* indices = device->CreateIndexBuffer();
        for (int frame = 0; frame < 6; ++frame)
        {
            device->UpdateVertexBuffer(vertices, kGfxBufferModeDynamic, 0, 512, nullptr, 0);
            static_cast<VertexBufferGLES*>(vertices)->storage.buffer->MarkUsed();
            device->UpdateIndexBuffer(indices, kGfxBufferModeStatic, 0, 64, nullptr, 0);
            device->EndFrame();
        }
        device->DeleteVertexBuffer(vertices);
        device->DeleteIndexBuffer(indices);
        EXPECT_GT(fake.LiveNames("Buffers"), 0u) << "the pool keeps released buffers";
        Destroy();
        ASSERT_EQ(0u, fake.LiveNames("Buffers")) << i;
        ASSERT_EQ(0u, fake.LiveNames("VertexArrays")) << i;
        ASSERT_EQ(0u, fake.LiveNames("Framebuffers")) << i;
        ASSERT_EQ(0u, fake.LiveNames("Textures")) << i;
        ASSERT_EQ(nullptr, GetMasterGraphicsContext()) << i;
    }
}
