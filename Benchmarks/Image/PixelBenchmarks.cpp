// Texture2D pixel access and read-back, and the screenshot writer, each
// against the plain work it wraps, in the same run:
// - GetPixels32 / SetPixels32 of a 1024 x 1024 RGBA32 level against a plain
//   loop over the same bytes;
// - ReadPixels of 1024 x 1024 from an RGBA8 render target on the OpenGL core
//   device (Mesa, EGL) into ARGB32 and RGB24 textures, and the device's
//   read-back into an RGBA32 image (ReadPixels takes no RGBA32 texture),
//   against raw glReadPixels of the same rectangle on the same context;
//   ReadPixels runs with a job queue of one worker, as the player has on two
//   cores, so that its conversion can overlap the driver's read;
// - one screenshot of a 1920 x 1080 frame through the writer thread
//   (capture, RGB24 conversion, PNG, temporary file and rename) against
//   SaveImageToPNGFile called directly on the same RGBA32 picture.
// Items are pixels: items_per_second / 1e6 is megapixels a second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/OpenGL/GLES/FrameBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/Screenshot.h"
#include "Runtime/Textures/Texture2D.h"

namespace pixelbench
{
constexpr int kLevelSide = 1024;
constexpr int kShotWidth = 1920;
constexpr int kShotHeight = 1080;

uint8_t PatternByte(int x, int y, int c) { return uint8_t((x * 7) ^ (y * 13) ^ (c * 61)); }

// The back buffer of the screenshot runs: the same picture every read.
class PatternDevice : public GfxDeviceNull
{
public:
    bool CaptureScreenshot(int, int, int width, int height, uint8_t* rgba32) override
    {
        std::memcpy(rgba32, picture.data(), size_t(width) * height * 4);
        return true;
    }
    std::vector<uint8_t> picture;
};

bool ShotScreen(int& width, int& height)
{
    width = kShotWidth;
    height = kShotHeight;
    return true;
}

// The object model, the file layer and the null device, made for each
// benchmark and taken down when it ends (the render-buffer benchmarks start
// the object model with classes of their own).
struct CpuWorld
{
    CpuWorld()
    {
        RunInitCallbacks();
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        device.picture.resize(size_t(kShotWidth) * kShotHeight * 4);
        for (int y = 0; y < kShotHeight; ++y)
            for (int x = 0; x < kShotWidth; ++x)
                for (int c = 0; c < 4; ++c)
                    device.picture[(size_t(y) * kShotWidth + x) * 4 + c] = PatternByte(x, y, c);
        SetGfxDevice(&device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D});
        Object::CallInitializeClass();
        texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        texture->InitTexture(kLevelSide, kLevelSide, kTexFormatRGBA32, 0, 1, -1);
        char folderName[] = "/tmp/velka-pixel-bench-XXXXXX";
        folder = mkdtemp(folderName) != nullptr ? folderName : "/tmp";
        savedHooks = GetGfxDeviceHooks();
        GfxDeviceHooks hooks = savedHooks;
        hooks.screenSize = &ShotScreen;
        SetGfxDeviceHooks(hooks);
    }
    ~CpuWorld()
    {
        SetGfxDeviceHooks(savedHooks);
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        if (folder != "/tmp")
        {
            std::error_code error;
            std::filesystem::remove_all(folder, error);
        }
    }
    CpuWorld(const CpuWorld&) = delete;
    CpuWorld& operator=(const CpuWorld&) = delete;
    PatternDevice device;
    Texture2D* texture = nullptr;
    std::string folder;
    GfxDeviceHooks savedHooks;
};

std::vector<ColorRGBA32> Colors()
{
    std::vector<ColorRGBA32> colors(size_t(kLevelSide) * kLevelSide);
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = ColorRGBA32(uint32_t(i * 2654435761u));
    return colors;
}

void BM_GetPixels32(benchmark::State& state)
{
    CpuWorld world;
    Texture2D& texture = *world.texture;
    std::vector<ColorRGBA32> out(size_t(kLevelSide) * kLevelSide);
    for (auto _ : state)
    {
        texture.GetPixels32(0, out.data(), int(out.size()));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(out.size()));
}
BENCHMARK(BM_GetPixels32);

void BM_GetPixels32PlainLoop(benchmark::State& state)
{
    CpuWorld world;
    Texture2D& texture = *world.texture;
    std::vector<ColorRGBA32> out(size_t(kLevelSide) * kLevelSide);
    for (auto _ : state)
    {
        const uint8_t* source = texture.GetImageData();
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = ColorRGBA32(source[i * 4], source[i * 4 + 1], source[i * 4 + 2], source[i * 4 + 3]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(out.size()));
}
BENCHMARK(BM_GetPixels32PlainLoop);

void BM_SetPixels32(benchmark::State& state)
{
    CpuWorld world;
    Texture2D& texture = *world.texture;
    const std::vector<ColorRGBA32> colors = Colors();
    for (auto _ : state)
    {
        texture.SetPixels32(0, colors.data(), int(colors.size()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(colors.size()));
}
BENCHMARK(BM_SetPixels32);

void BM_SetPixels32PlainLoop(benchmark::State& state)
{
    CpuWorld world;
    Texture2D& texture = *world.texture;
    const std::vector<ColorRGBA32> colors = Colors();
    for (auto _ : state)
    {
        uint8_t* destination = texture.GetWritableImageData();
        for (size_t i = 0; i < colors.size(); ++i)
        {
            destination[i * 4] = colors[i].r;
            destination[i * 4 + 1] = colors[i].g;
            destination[i * 4 + 2] = colors[i].b;
            destination[i * 4 + 3] = colors[i].a;
        }
        benchmark::DoNotOptimize(destination);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(colors.size()));
}
BENCHMARK(BM_SetPixels32PlainLoop);

// The GL context of one benchmark, a cleared 1024 x 1024 RGBA8 target
// current; the null device is current again when it ends.
struct GLWorld
{
    explicit GLWorld(CpuWorld& cpu) : cpuDevice(cpu.device)
    {
        setenv("LP_NUM_THREADS", "2", 0);
        InstallHookRows(GfxDeviceOpenGLHookRows());
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(13));
        if (device == nullptr || device->GetOpenGLLevel() != 13)
        {
            std::fprintf(stderr, "pixel benchmarks: no core 4.5 device on EGL\n");
            std::abort();
        }
        SetGfxDevice(device);
        device->CreateRenderColorSurface(&surface, 0, kLevelSide, kLevelSide, 1, 1, kTexDim2D, RenderTextureFormat(0), 0);
        GfxRenderTargetSetup setup{};
        setup.color[0] = surface;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        device->SetRenderTargets(setup);
        const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
        device->Clear(kGfxClearColor, color, 1.0f, 0);
        for (int i = 0; i < 2; ++i)
        {
            textures[i] = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
            textures[i]->InitTexture(kLevelSide, kLevelSide, i == 0 ? kTexFormatARGB32 : kTexFormatRGB24, 0, 1, -1);
        }
        SetGfxDevice(&cpu.device);
    }
    ~GLWorld()
    {
        SetGfxDevice(device);
        device->DestroyRenderSurface(surface);
        VELKA_DELETE(device, kMemGfxDevice);
        UninstallHookRows(GfxDeviceOpenGLHookRows());
        SetGfxDevice(&cpuDevice);
    }
    GLWorld(const GLWorld&) = delete;
    GLWorld& operator=(const GLWorld&) = delete;
    PatternDevice& cpuDevice;
    GfxDeviceGLES* device = nullptr;
    RenderSurfaceHandle surface;
    // ARGB32, RGB24.
    Texture2D* textures[2] = {};
};

// Argument 0: into ARGB32; 1: into RGB24.
void BM_ReadPixels(benchmark::State& state)
{
    CpuWorld cpu;
    GLWorld gl(cpu);
    CreateJobQueue(1);
    struct QueueEnd
    {
        ~QueueEnd() { DestroyJobQueue(); }
    } queueEnd;
    Texture2D* texture = gl.textures[state.range(0)];
    SetGfxDevice(gl.device);
    texture->ReadPixels(0, 0, 0, kLevelSide, kLevelSide, 0, 0, false, false);
    const uint8_t* first = texture->GetImageData();
    const bool rgb = state.range(0) == 1;
    const uint8_t* last = first + size_t(kLevelSide) * kLevelSide * (rgb ? 3 : 4) - 3;
    if ((rgb ? (first[0] != 255 || first[1] != 128 || first[2] != 64)
             : (first[0] != 255 || first[1] != 255 || first[2] != 128 || first[3] != 64)) ||
        last[0] != 255 || last[1] != 128 || last[2] != 64)
    {
        SetGfxDevice(&cpu.device);
        state.SkipWithError("ReadPixels did not read the cleared target");
        return;
    }
    for (auto _ : state)
    {
        texture->ReadPixels(0, 0, 0, kLevelSide, kLevelSide, 0, 0, false, false);
        benchmark::ClobberMemory();
    }
    SetGfxDevice(&cpu.device);
    state.SetItemsProcessed(state.iterations() * int64_t(kLevelSide) * kLevelSide);
}
// Part of the work may run on the job worker: wall-clock time.
BENCHMARK(BM_ReadPixels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeviceReadbackRGBA32(benchmark::State& state)
{
    CpuWorld cpu;
    GLWorld gl(cpu);
    Image image(kLevelSide, kLevelSide, kTexFormatRGBA32);
    SetGfxDevice(gl.device);
    const uint8_t* first = image.GetImageData();
    if (!gl.device->ReadbackImage(image, 0, 0, kLevelSide, kLevelSide, 0, 0) || first[0] != 255 || first[1] != 128 || first[2] != 64 ||
        first[3] != 255)
    {
        SetGfxDevice(&cpu.device);
        state.SkipWithError("ReadbackImage did not read the cleared target");
        return;
    }
    for (auto _ : state)
    {
        gl.device->ReadbackImage(image, 0, 0, kLevelSide, kLevelSide, 0, 0);
        benchmark::ClobberMemory();
    }
    SetGfxDevice(&cpu.device);
    state.SetItemsProcessed(state.iterations() * int64_t(kLevelSide) * kLevelSide);
}
BENCHMARK(BM_DeviceReadbackRGBA32)->Unit(benchmark::kMillisecond);

void BM_ReadPixelsRawGL(benchmark::State& state)
{
    CpuWorld cpu;
    GLWorld gl(cpu);
    std::vector<uint8_t> out(size_t(kLevelSide) * kLevelSide * 4);
    ApiGLES& api = gl.device->GetApi();
    // The target the device reads from, bound for reading as it binds it.
    FrameBufferGLES* framebuffer = gl.device->GetFrameBufferGLES();
    framebuffer->ApplyPending();
    api.BindFramebuffer(1, framebuffer->BoundFramebuffer());
    api.gl.glReadPixels(0, 0, kLevelSide, kLevelSide, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    if (out[0] != 255 || out[1] != 128 || out[2] != 64 || out[size_t(kLevelSide) * kLevelSide * 4 - 1] != 255)
    {
        state.SkipWithError("raw glReadPixels did not read the cleared target");
        return;
    }
    // Argument 1: the texture's byte order (a, r, g, b) straight from the
    // driver; 2: three bytes a pixel packed by the driver.
    const GLenum format = state.range(0) == 1 ? GL_BGRA : state.range(0) == 2 ? GL_RGB : GL_RGBA;
    const GLenum type = state.range(0) == 1 ? GL_UNSIGNED_INT_8_8_8_8 : GL_UNSIGNED_BYTE;
    for (auto _ : state)
    {
        api.gl.glReadPixels(0, 0, kLevelSide, kLevelSide, format, type, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kLevelSide) * kLevelSide);
}
BENCHMARK(BM_ReadPixelsRawGL)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ScreenshotThroughTheWriter(benchmark::State& state)
{
    CpuWorld world;
    const std::string path = world.folder + "/writer.png";
    for (auto _ : state)
    {
        RequestScreenshot(path.c_str(), 0);
        UpdateCaptureScreenshot();
        WaitForScreenshotWriter();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kShotWidth) * kShotHeight);
}
// The work happens on the writer thread: wall-clock time.
BENCHMARK(BM_ScreenshotThroughTheWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveImageToPNGFileDirect(benchmark::State& state)
{
    CpuWorld world;
    const std::string path = world.folder + "/direct.png";
    const ImageReference picture(kShotWidth, kShotHeight, kShotWidth * 4, kTexFormatRGBA32, world.device.picture.data());
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveImageToPNGFile(picture, path.c_str()));
    state.SetItemsProcessed(state.iterations() * int64_t(kShotWidth) * kShotHeight);
}
BENCHMARK(BM_SaveImageToPNGFileDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace pixelbench
