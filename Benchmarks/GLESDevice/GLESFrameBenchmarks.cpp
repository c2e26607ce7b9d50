// A frame of 1,000 quads on the GLES/core device, Mesa core 4.5, into one
// 1024 x 768 render texture: each draw sets the program with one vec4
// changed, blending goes on or off every 10th draw, and DrawBuffers draws
// six indices from one vertex and index buffer. Against it, on the same
// context into the same framebuffer in the same run: the raw loop of
// glUseProgram, glUniform4fv, glEnable/glDisable, glBindVertexArray and
// glDrawElements. Each frame ends with glFinish on both sides. Both warm up
// first: the first frames on a context pay for the driver's shader variants
// and its heap growing, which would otherwise land on whichever side runs first.
// Then ReadbackImage of the 1024 x 768 target against a bare glReadPixels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GpuProgramGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/ColorProgramGLES.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
constexpr int kQuads = 1000;
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

struct FrameScene
{
    FrameScene()
    {
        setenv("LP_NUM_THREADS", "2", 0);
        InstallHookRows(GfxDeviceOpenGLHookRows());
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(13));
        if (device == nullptr || device->GetOpenGLLevel() != 13)
            Fail("no core 4.5 device on EGL");
        device->AllocTextureID(&texture);
        device->CreateRenderColorSurface(&target, texture, kWidth, kHeight, 1, 1, kTexDim2D, RenderTextureFormat(0), 0);
        program = device->CreateGpuProgram(kColorProgramGL3x, output);
        if (program == nullptr || !program->IsSupported() || output.GetParams() == nullptr || output.GetParams()->GetValuesSize() != 16)
            Fail("the quad program did not link");
        const float positions[12] = {-0.1f, -0.1f, 0.0f, 0.1f, -0.1f, 0.0f, 0.1f, 0.1f, 0.0f, -0.1f, 0.1f, 0.0f};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        vertices = device->CreateVertexBuffer();
        device->UpdateVertexBuffer(vertices, 0, 0, sizeof(positions), positions, 0);
        indexBuffer = device->CreateIndexBuffer();
        device->UpdateIndexBuffer(indexBuffer, 0, 0, sizeof(indices), indices, 0);
        VertexChannelsLayout layout{};
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        declaration = device->GetVertexDeclaration(layout);
        opaque = device->CreateBlendState(GfxBlendState{0xF, kBlendOne, kBlendZero, kBlendOne, kBlendZero, 0, 0, false, 0});
        blended =
            device->CreateBlendState(GfxBlendState{0xF, kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendZero, 0, 0, false, 0});
        depth = device->CreateDepthState(GfxDepthState{false, kFuncAlways});
        raster = device->CreateRasterState(GfxRasterState{kCullOff, 0, 0.0f});

        // The raw loop's own vertex array and copies of the same two buffers.
        ApiGLES& api = device->GetApi();
        api.gl.glGenVertexArrays(1, &rawVertexArray);
        api.gl.glGenBuffers(2, rawBuffers);
        api.gl.glBindBuffer(GL_ARRAY_BUFFER, rawBuffers[0]);
        api.gl.glBufferData(GL_ARRAY_BUFFER, sizeof(positions), positions, GL_STATIC_DRAW);
        api.gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
        api.gl.glBindBuffer(GL_COPY_WRITE_BUFFER, rawBuffers[1]);
        api.gl.glBufferData(GL_COPY_WRITE_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
        api.gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        rawProgram = static_cast<GpuProgramGLES*>(program)->GetProgram();
        rawColor = api.gl.glGetUniformLocation(rawProgram, "_Color");
        device->InvalidateState();
        Bind();
    }
    ~FrameScene()
    {
        ApiGLES& api = device->GetApi();
        api.gl.glDeleteVertexArrays(1, &rawVertexArray);
        api.gl.glDeleteBuffers(2, rawBuffers);
        device->InvalidateState();
        device->DeleteVertexBuffer(vertices);
        device->DeleteIndexBuffer(indexBuffer);
        device->DestroyGpuProgram(program);
        device->DestroyRenderSurface(target);
        VELKA_DELETE(device, kMemGfxDevice);
        UninstallHookRows(GfxDeviceOpenGLHookRows());
    }
    static void Fail(const char* why)
    {
        std::fprintf(stderr, "GLES frame benchmarks: %s\n", why);
        std::abort();
    }
    // The target through the device, its framebuffer bound.
    void Bind()
    {
        GfxRenderTargetSetup setup{};
        setup.color[0] = target;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        device->SetRenderTargets(setup);
        device->SetDepthState(depth);
        device->SetRasterState(raster);
        device->BeforeDrawCall();
    }

    GfxDeviceGLES* device = nullptr;
    TextureID texture = 0;
    RenderSurfaceHandle target;
    CreateGpuProgramOutput output;
    GpuProgram* program = nullptr;
    VertexBuffer* vertices = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    VertexDeclaration* declaration = nullptr;
    const DeviceBlendState* opaque = nullptr;
    const DeviceBlendState* blended = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    GLuint rawVertexArray = 0;
    GLuint rawBuffers[2] = {};
    GLuint rawProgram = 0;
    GLint rawColor = -1;
};

// Made for each benchmark and deleted when it ends: the device benchmarks of
// this executable make their own device, and two cannot live at once.

// The colour of draw i: one channel moves, so every draw sends a new value.
void ColorOf(int i, float out[4])
{
    out[0] = static_cast<float>(i % 256) / 255.0f;
    out[1] = 0.5f;
    out[2] = 0.25f;
    out[3] = 0.5f;
}

void BM_DeviceQuadFrame(benchmark::State& state)
{
    FrameScene s;
    GfxDeviceGLES& device = *s.device;
    s.Bind();
    float values[4];
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    const uint8_t* buffers[kShaderTypeCount] = {};
    programs[kShaderVertex] = s.program;
    params[kShaderVertex] = s.output.GetParams();
    buffers[kShaderVertex] = reinterpret_cast<const uint8_t*>(values);
    const VertexStreamSource stream{s.vertices, 12};
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 6, 0, 0, 4, 0};
    const ChannelAssigns& channels = *s.output.GetChannelAssigns();
    for (auto _ : state)
    {
        for (int i = 0; i < kQuads; ++i)
        {
            ColorOf(i, values);
            device.SetShadersThreadable(programs, params, buffers);
            if (i % 10 == 0)
                device.SetBlendState((i / 10) % 2 == 0 ? s.opaque : s.blended);
            device.DrawBuffers(s.indexBuffer, &stream, 1, &range, 1, s.declaration, channels);
        }
        device.GetApi().gl.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_DeviceQuadFrame)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0);

void BM_RawQuadFrame(benchmark::State& state)
{
    FrameScene s;
    s.Bind();
    const GLESEntryPointTable& gl = s.device->GetApi().gl;
    // Specified on every run, so the raw side owes nothing to earlier runs.
    gl.glBindVertexArray(s.rawVertexArray);
    gl.glBindBuffer(GL_ARRAY_BUFFER, s.rawBuffers[0]);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.rawBuffers[1]);
    float values[4];
    for (auto _ : state)
    {
        for (int i = 0; i < kQuads; ++i)
        {
            ColorOf(i, values);
            gl.glUseProgram(s.rawProgram);
            gl.glUniform4fv(s.rawColor, 1, values);
            if (i % 10 == 0)
            {
                if ((i / 10) % 2 == 0)
                    gl.glDisable(GL_BLEND);
                else
                    gl.glEnable(GL_BLEND);
            }
            gl.glBindVertexArray(s.rawVertexArray);
            gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        gl.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
    // The device's caches no longer know what is bound.
    s.device->InvalidateState();
}
BENCHMARK(BM_RawQuadFrame)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0);

void BM_DeviceReadbackImage(benchmark::State& state)
{
    FrameScene s;
    s.Bind();
    Image image(kWidth, kHeight, kTexFormatRGBA32);
    for (auto _ : state)
    {
        if (!s.device->ReadbackImage(image, 0, 0, kWidth, kHeight, 0, 0))
            FrameScene::Fail("ReadbackImage failed");
        benchmark::DoNotOptimize(image.GetImageData());
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_DeviceReadbackImage)->Unit(benchmark::kMillisecond);

void BM_RawReadPixels(benchmark::State& state)
{
    FrameScene s;
    s.Bind();
    const GLESEntryPointTable& gl = s.device->GetApi().gl;
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, s.device->GetFrameBufferGLES()->CurrentFramebuffer());
    for (auto _ : state)
    {
        gl.glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
    s.device->InvalidateState();
}
BENCHMARK(BM_RawReadPixels)->Unit(benchmark::kMillisecond);
} // namespace
