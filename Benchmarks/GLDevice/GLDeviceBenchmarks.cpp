// 1,000 quads from a vertex buffer with a "!!GLSL" program and one changing
// vec4 per draw through the legacy device, against the same GL calls issued
// directly on the same context; and DXT5 decompression of a 1024 x 1024
// level through the upload helper against the decoder called directly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/GL/GpuProgramGLSL.h"
#include "Runtime/GfxDevice/OpenGL/TextureUploadHelpers.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Times two pairs of loops, each pair doing the same work once through the engine's layer and once
// without it. The draw pair shares one DrawScene, built on the first call to Scene() and torn down
// at program exit, so either loop may run first. The raw loop takes the GL names out of the
// device's own objects and invalidates the device's state before and after, because it changes
// bindings the device does not see. The decompression pair needs no context and reads one
// generated level that is built once.
constexpr int kDraws = 1000;
constexpr int kSize = 16;

const char* const kProgramText = "!!GLSL#version 120\n"
                                 "#ifdef VERTEX\nvoid main() { gl_Position = gl_Vertex; }\n#endif\n"
                                 "#ifdef FRAGMENT\nuniform vec4 _Color;\nvoid main() { gl_FragColor = _Color; }\n#endif\n";
// Corners are already in clip space, since the vertex shader passes gl_Vertex through, so each
// quad covers the whole 16 x 16 target. A vertex is three floats, 12 bytes, which is the stride
// both draw loops use.
const float kQuad[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};

// One device, one target and one program for both loops.
struct DrawScene
{
    GfxDeviceGL* device = nullptr;
    RenderSurfaceHandle target;
    VertexBuffer* vertices = nullptr;
    VertexDeclaration* declaration = nullptr;
    GpuProgram* program = nullptr;
    CreateGpuProgramOutput output;

    // Hook rows go in before the device is created. With no device it returns early and program
    // stays null, which is what both draw loops test before touching anything else.
    bool Make()
    {
        Corvex::InitializePropertyNames();
        InstallHookRows(GfxDeviceGLHookRows());
        device = static_cast<GfxDeviceGL*>(CreateGfxDeviceGL());
        if (device == nullptr)
            return false;
        TextureID texture = 0;
        device->AllocTextureID(&texture);
        device->CreateRenderColorSurface(&target, texture, kSize, kSize, 1, 1, kTexDim2D, RenderTextureFormat(0), 0);
        GfxRenderTargetSetup setup{};
        setup.color[0] = target;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        device->SetRenderTargets(setup);
        device->SetViewport(RectT<int>(0, 0, kSize, kSize));
        vertices = device->CreateVertexBuffer();
        device->UpdateVertexBuffer(vertices, 0, 0, sizeof(kQuad), kQuad, 0);
        VertexChannelsLayout layout{};
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        declaration = device->GetVertexDeclaration(layout);
        program = device->CreateGpuProgram(kProgramText, output);
        return program != nullptr && program->IsSupported();
    }
    // Objects are released through the device, so they go before the device itself; the hook rows
    // and the WGL layer go last. A scene that never got a device has nothing to release through
    // it.
    ~DrawScene()
    {
        if (device == nullptr)
            return;
        device->DeleteVertexBuffer(vertices);
        device->DestroyGpuProgram(program);
        device->DestroyRenderSurface(target);
        VELKA_DELETE(device, kMemGfxDevice);
        UninstallHookRows(GfxDeviceGLHookRows());
        WGLShutdown();
    }
};

DrawScene& Scene()
{
    // Both statics are initialised once, on the first call, so Make() runs a single time however
    // many benchmarks ask for the scene.
    static DrawScene scene;
    static const bool made = scene.Make();
    (void)made;
    return scene;
}

void DeviceDraws(benchmark::State& state)
{
    DrawScene& s = Scene();
    if (s.program == nullptr)
    {
        state.SkipWithError("no Mesa context");
        return;
    }
    // The arrays have one entry per shader type. Only the vertex entry is filled, because the one
    // program text holds both the vertex and the fragment stage.
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    const uint8_t* buffers[kShaderTypeCount] = {};
    programs[kShaderVertex] = s.program;
    params[kShaderVertex] = s.output.GetParams();
    const VertexStreamSource stream{s.vertices, 12};
    const DrawBuffersRange range{kPrimitiveQuads, 0, 0, 0, 0, 4, 0};
    float color[4] = {0, 0, 0, 1};
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
        {
            // Red steps from 0 to 0.999 (draw 250 gets 0.25), so no two successive draws carry the
            // same colour and the upload cannot be skipped as unchanged.
            color[0] = static_cast<float>(i) / kDraws;
            buffers[kShaderVertex] = reinterpret_cast<const uint8_t*>(color);
            s.device->SetShadersThreadable(programs, params, buffers);
            s.device->DrawBuffers(nullptr, &stream, 1, &range, 1, s.declaration, *s.output.GetChannelAssigns());
        }
        // Waiting inside the timed loop charges the rendering of the 1,000 draws to this iteration
        // instead of letting it queue up into later ones.
        gGL.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(DeviceDraws)->Unit(benchmark::kMicrosecond);

void RawGLDraws(benchmark::State& state)
{
    DrawScene& s = Scene();
    if (s.program == nullptr)
    {
        state.SkipWithError("no Mesa context");
        return;
    }
    const GLhandleARB program = static_cast<GpuProgramGLSL*>(s.program)->GetProgram();
    // Looked up once, outside the timing, so the loop pays only for the upload and the draw.
    const GLint location = gGL.glGetUniformLocationARB(program, "_Color");
    const GLuint buffer = static_cast<VertexBufferGL*>(s.vertices)->storage.name;
    // The device's state is left as the raw loop finds it afterwards.
    s.device->InvalidateState();
    gGL.glUseProgramObjectARB(program);
    gGL.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    // With a buffer bound to GL_ARRAY_BUFFER the null pointer means offset 0 in that buffer, so
    // the bind above has to come first.
    gGL.glVertexPointer(3, GL_FLOAT, 12, nullptr);
    gGL.glEnableClientState(GL_VERTEX_ARRAY);
    float color[4] = {0, 0, 0, 1};
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; ++i)
        {
            color[0] = static_cast<float>(i) / kDraws;
            gGL.glUniform4fvARB(location, 1, color);
            gGL.glDrawArrays(GL_QUADS, 0, 4);
        }
        gGL.glFinish();
    }
    // The program, buffer and vertex array set above went past the device, so whatever it
    // remembers about them no longer holds for the next user of the scene.
    s.device->InvalidateState();
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(RawGLDraws)->Unit(benchmark::kMicrosecond);

const std::vector<uint8_t>& DXT5Level()
{
    static const std::vector<uint8_t> level = [] {
        // DXT5 takes 16 bytes per 4 x 4 block: 256 x 256 blocks make 1,048,576 bytes.
        std::vector<uint8_t> bytes(static_cast<size_t>(CalculateImageSize(1024, 1024, kTexFormatDXT5)));
        uint32_t x = 0x12345678u;
        for (uint8_t& b : bytes)
        {
            x = x * 1664525u + 1013904223u;
            // The fixed seed gives the same bytes on every run. The top byte is taken because the
            // low bits of such a generator repeat after short cycles.
            b = static_cast<uint8_t>(x >> 24);
        }
        return bytes;
    }();
    return level;
}

void HelperDecompressDXT5(benchmark::State& state)
{
    const std::vector<uint8_t>& level = DXT5Level();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    int rowBytes = 0;
    for (auto _ : state)
    {
        DecompressDXTForUpload(1024, 1024, kTexFormatDXT5, level.data(), level.size(), buffer, rowBytes, 0, 0, 0);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(HelperDecompressDXT5)->Unit(benchmark::kMicrosecond);

void DirectDecompressDXT5(benchmark::State& state)
{
    const std::vector<uint8_t>& level = DXT5Level();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    for (auto _ : state)
    {
        // Four bytes per pixel, 4 MiB in all. The size is the same on every pass, so only the
        // first one has to grow the buffer.
        buffer.resize_uninitialized(1024 * 1024 * 4);
        DecompressDXTImage(kTexFormatDXT5, 1024, 1024, level.data(), 1024, 1024, reinterpret_cast<uint32_t*>(buffer.data()));
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(DirectDecompressDXT5)->Unit(benchmark::kMicrosecond);
} // namespace
