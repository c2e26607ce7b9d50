// One full-screen splash frame at 1280 x 720 on Mesa llvmpipe (the OpenGL
// core device on EGL) 2 s into the splash, the logo at rest and turning white, on each
// shadow path: the background clear, the logo's caster, blur and receiver
// passes through the temporary targets, the logo and text quads and the
// present. Each frame ends with glFinish; the times are wall-clock. The
// same-run reference is the clear alone on the same target.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Benchmarks/GLReferenceBenchmark.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/SplashScreen.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TexturesHooks.h"
#include "Runtime/UI/GUIElements/GUITexture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Times splash frames on a scene that is built once, on the first call to Scene(), and shared by
// both benchmarks along with its device and render target. UsePath picks the shadow path by
// overwriting the global graphics caps, and Frame then draws at a moment set by a fake clock, so
// each frame shows the same instant. BM_SplashFrame draws and checks one untimed frame before its
// timed loop, so a blank or finished splash is reported as an error and not as a fast result. The
// clear benchmark uses the same target but bypasses the splash code.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The pixel check in BM_SplashFrame repeats 34, 44 and 55 as plain numbers, so the two places must
// change together.
constexpr float kBackground[4] = {34.0f / 255.0f, 44.0f / 255.0f, 55.0f / 255.0f, 1.0f};

// The splash code reads this through Clock; only Frame moves it.
double s_Now = 0.0;
double Clock() { return s_Now; }

void ScreenSize(int* w, int* h)
{
    *w = kWidth;
    *h = kHeight;
}

// Does not return, so callers go on without a check. It is also handed to the GL reference helpers
// as their failure callback.
void Fail(const char* why)
{
    std::fprintf(stderr, "splash benchmarks: %s\n", why);
    std::abort();
}

struct SplashScene
{
    GfxDeviceGLES* device = nullptr;
    GLReferenceTarget target;
    TemporaryFolder folder{"velka-splash-bench"};
    // What the device reported at setup. UsePath overwrites the global caps, so the full path can
    // be restored only from these copies.
    int fullCaps = 0, fullUnits = 0;

    SplashScene()
    {
        device = CreateGLReferenceDevice(&Fail);
        Corvex::CleanupShaderTagMap();
        Corvex::InitShaderTagMap();
        StartScene({&RegisterSceneClasses, &RegisterClass_Shader, &RegisterClass_ScriptMapper, &RegisterClass_CGProgram,
                    &Velka::RegisterClass_Material, &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_RenderTexture});
        Corvex::InitializePropertyNames();
        InstallHookRows(GfxDeviceHookRows());
        InstallHookRows(ShadersHookRows());
        InitializeShaderGlobals();
        CreateRenderBufferManager();
        // The hooks are read, patched and written back as a whole, so entries not named here keep
        // the value they had. The camera hooks below are treated the same way.
        TexturesHooks hooks = GetTexturesHooks();
        hooks.getScreenSize = &ScreenSize;
        hooks.setupPixelCorrectCoordinates = &SetupPixelCorrectCoordinates;
        hooks.drawGUITexture = [](const Rectf& rect, Texture* texture, ColorRGBA32 color, Velka::Material* material) {
            DrawGUITexture(rect, texture, color, material);
        };
        SetTexturesHooks(hooks);
        CameraHooks cameraHooks = GetCameraHooks();
        cameraHooks.getScreenSize = &ScreenSize;
        SetCameraHooks(cameraHooks);
        SetSplashScreenClockForTests(&Clock);

        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        CreatePersistentManager(2);
        // Builtin shaders and splash textures go into one serialized file in the temporary folder.
        // The remap makes the library path resolve to that file, so it must be in place before
        // InitializeBuiltinResources runs.
        SerializedFileDescription description;
        description.typeTrees = true;
        AddBuiltinShaderResources(description, false);
        AddSplashScreenTextureFixtures(description);
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        const std::string path = folder.PathOf("velka default resources");
        WriteBytesToFile(path.c_str(), bytes);
        GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
        InitializeBuiltinResources();

        target.Make(*device, kWidth, kHeight, &Fail);
        // The splash ends on the back buffer, which EGL without a surface
        // lacks: the target's framebuffer stands in for it.
        GfxDeviceHooks gfxHooks = GetGfxDeviceHooks();
        gfxHooks.screenSize = [](int& w, int& h) {
            w = kWidth;
            h = kHeight;
            return true;
        };
        SetGfxDeviceHooks(gfxHooks);
        target.Bind(*device);
        device->BeforeDrawCall();
        // The id is read only after the target is bound and BeforeDrawCall has run; whichever
        // framebuffer is current at that point becomes the default one.
        const GLuint framebuffer = device->GetFrameBufferGLES()->CurrentFramebuffer();
        device->GetFrameBufferGLES()->SetupDefaultFramebuffer(device->GetApi(), framebuffer);
        device->InvalidateState();
        fullCaps = gGraphicsCaps.shaderCaps;
        fullUnits = gGraphicsCaps.maxTexUnits;
        // UsePath(false) writes these two values back, so a device below either limit is refused
        // here, before any figure is taken.
        if (fullCaps < 30 || fullUnits < 9)
            Fail("the device does not take the full shadow path");
    }

    // UsePath(true) sets 20 and 8, both under the limits of 30 and 9 checked at setup;
    // UsePath(false) restores the saved values. The splash code is then asked which path it picks,
    // so a run cannot be labelled with the wrong one. The caps stay as set until the next call.
    void UsePath(bool simple)
    {
        gGraphicsCaps.shaderCaps = simple ? 20 : fullCaps;
        gGraphicsCaps.maxTexUnits = simple ? 8 : fullUnits;
        if (GetSplashShadowPath().simple != simple)
            Fail("the shadow path was not the one asked for");
    }

    // A frame 2 s into a splash begun just now.
    void Frame()
    {
        // The timer starts at 100 and the frame is drawn at 102, so the elapsed time is exactly 2
        // s however long the drawing takes.
        s_Now = 100.0;
        BeginSplashScreenTimer();
        s_Now = 102.0;
        DrawSplashScreen(true);
        device->GetApi().gl.glFinish();
    }

    // Clears with the splash's background colour and also waits in glFinish, so that its time can
    // be set against that of Frame.
    void ClearFrame()
    {
        device->BeginFrame();
        target.Bind(*device);
        device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        device->Clear(kGfxClearAll, kBackground, 1.0f, 0);
        device->EndFrame();
        device->GetApi().gl.glFinish();
    }
};

SplashScene& Scene()
{
    // The scene is never deleted, so its destructor does not run at exit.
    static SplashScene* scene = new SplashScene;
    return *scene;
}

void BM_SplashFrame(benchmark::State& state)
{
    SplashScene& s = Scene();
    s.UsePath(state.range(0) != 0);
    s.Frame();
    if (IsSplashScreenFinished())
    {
        state.SkipWithError("the splash ended after one frame");
        return;
    }
    // The logo and the text must be on the target: pixels away from the background.
    RenderTexture::SetActive(nullptr);
    const std::vector<uint8_t> pixels = s.target.ReadBound(*s.device, &Fail);
    size_t drawn = 0;
    // Four bytes a pixel, alpha ignored. One channel more than 8 away is enough: (34, 44, 64)
    // counts, being 9 off in blue, while (42, 52, 63) is 8 off in each and does not.
    for (size_t i = 0; i < pixels.size(); i += 4)
        drawn += std::abs(int(pixels[i]) - 34) > 8 || std::abs(int(pixels[i + 1]) - 44) > 8 || std::abs(int(pixels[i + 2]) - 55) > 8;
    if (drawn < 1000)
    {
        state.SkipWithError("the frame shows no logo");
        return;
    }
    state.counters["logoPixels"] = double(drawn);
    for (auto _ : state)
        s.Frame();
    state.SetLabel(state.range(0) != 0 ? "simple path" : "full path");
}
// Argument 0 is the full path and 1 the simple one. Real time is used because llvmpipe rasterizes
// on worker threads, whose work the main thread's CPU time would miss.
BENCHMARK(BM_SplashFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->UseRealTime();

void BM_BackgroundClearOnly(benchmark::State& state)
{
    SplashScene& s = Scene();
    for (auto _ : state)
        s.ClearFrame();
}
BENCHMARK(BM_BackgroundClearOnly)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->UseRealTime();
} // namespace
