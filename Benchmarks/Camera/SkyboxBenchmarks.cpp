// The sphere sky on Mesa llvmpipe at 1024 x 768: the fixture's gradient sky
// drawn through DrawSkybox (its matrices, lights, pass set-up and the
// sphere's 5,040 vertices) on the OpenGL core device, against the same
// vertices and the same GLSL drawn in plain GL on the same EGL context into
// the same framebuffer in the same run. Each frame clears, draws and waits
// with glFinish on both sides; the times are wall-clock, llvmpipe drawing
// on threads of its own. Before timing, both frames are read back and must
// agree, or both rows are skipped.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Benchmarks/GLReferenceBenchmark.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/Effects/SkyboxDrawing.h"
#include "Runtime/Camera/Effects/SkyboxMeshes.h"
#include "Runtime/Camera/Fixtures/SkyboxFixtures.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadersHooks.h"

namespace
{
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr float kClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};

void ScreenSize(int* w, int* h)
{
    *w = kWidth;
    *h = kHeight;
}

struct SkyScene
{
    SkyScene()
    {
        device = CreateGLReferenceDevice(&Fail);
        CameraHooks hooks = GetCameraHooks();
        hooks.getScreenSize = &ScreenSize;
        SetCameraHooks(hooks);
        Corvex::CleanupShaderTagMap();
        Corvex::InitShaderTagMap();
        StartScene({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Shader, &RegisterClass_ScriptMapper,
                    &RegisterClass_CGProgram, &Velka::RegisterClass_Material, &RegisterClass_Skybox});
        Corvex::InitializePropertyNames();
        InstallHookRows(GfxDeviceHookRows());
        InstallHookRows(ShadersHookRows());
        InitializeShaderGlobals();

        target.Make(*device, kWidth, kHeight, &Fail);

        auto* shader = static_cast<Shader*>(Object::Produce(CLASS_ID(Shader), 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(FixtureSkyGradientShaderText().c_str()));
        if (!shader->IsSupported())
            Fail("the gradient sky's shader is not supported on this device");
        sky = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
        sky->SetShader(shader);

        Velka::GameObject* go = CreateGameObjectWithHideFlags("Main Camera", true, 0, "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPositionAndRotation(Vector3f(0, 1.5f, -3.5f),
                                                                   EulerToQuaternion(Vector3f(20.0f, 30.0f, 0) * 0.017453292f));
        VelkaStr error;
        camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        if (camera == nullptr)
            Fail(error.c_str());
        camera->SetClearFlags(Camera::kSkybox);
        MakeRaw();
    }
    static void Fail(const char* why)
    {
        std::fprintf(stderr, "skybox benchmarks: %s\n", why);
        std::abort();
    }

    void MakeRaw()
    {
        const GLESEntryPointTable& gl = device->GetApi().gl;
        rawProgram = LinkGLReferenceProgram(gl, FixtureSkyGradientShaderText(), {"in_POSITION0", "in_TEXCOORD0"}, &Fail);
        uMvp = gl.glGetUniformLocation(rawProgram, "glstate_matrix_mvp");

        // The bytes the engine's sphere buffer holds.
        std::vector<SkyboxSphereVertex> sphere;
        BuildSkyboxSphereVertices(sphere);
        rawVertexCount = GLsizei(sphere.size());
        gl.glGenVertexArrays(1, &rawVertexArray);
        gl.glBindVertexArray(rawVertexArray);
        gl.glGenBuffers(1, &rawBuffer);
        gl.glBindBuffer(GL_ARRAY_BUFFER, rawBuffer);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sphere.size() * sizeof(SkyboxSphereVertex)), sphere.data(), GL_STATIC_DRAW);
        gl.glEnableVertexAttribArray(0);
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SkyboxSphereVertex), nullptr);
        gl.glEnableVertexAttribArray(1);
        gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(SkyboxSphereVertex),
                                 reinterpret_cast<const void*>(offsetof(SkyboxSphereVertex, tx)));
        gl.glBindVertexArray(0);
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
        device->InvalidateState();
    }

    void BindTarget()
    {
        target.Bind(*device);
        device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
    }

    // The camera's view, as its render sets it, then the sky.
    void EngineFrame()
    {
        device->BeginFrame();
        BindTarget();
        device->SetViewMatrix(camera->GetWorldToCameraMatrix());
        device->Clear(kGfxClearAll, kClear, 1.0f, 0);
        DrawSkybox(sky, camera);
        device->EndFrame();
        device->GetApi().gl.glFinish();
    }

    // The matrix the engine's sky pass draws with, and the framebuffer, taken once.
    void TakeRawValues()
    {
        BindTarget();
        device->SetViewMatrix(camera->GetWorldToCameraMatrix());
        SetSkyboxMatrices(*camera, *device);
        MultiplyMatrices4x4(&device->GetDeviceProjectionMatrix(), &device->GetWorldViewMatrix(), &mvp);
        device->BeforeDrawCall();
        rawFramebuffer = device->GetFrameBufferGLES()->CurrentFramebuffer();
        device->InvalidateState();
    }

    // One frame in plain GL: the sky pass's state, clear, draw, wait.
    void RawFrame()
    {
        const GLESEntryPointTable& gl = device->GetApi().gl;
        GLReferenceClearFrame(gl, rawFramebuffer, kWidth, kHeight, kClear);
        gl.glDisable(GL_CULL_FACE);
        gl.glDepthMask(GL_FALSE);
        gl.glUseProgram(rawProgram);
        gl.glUniformMatrix4fv(uMvp, 1, GL_FALSE, mvp.GetPtr());
        gl.glBindVertexArray(rawVertexArray);
        gl.glDrawArrays(GL_TRIANGLES, 0, rawVertexCount);
        gl.glFinish();
    }

    std::vector<uint8_t> ReadTarget()
    {
        BindTarget();
        return target.ReadBound(*device, &Fail);
    }

    GfxDeviceGLES* device = nullptr;
    GLReferenceTarget target;
    Velka::Material* sky = nullptr;
    Camera* camera = nullptr;
    GLuint rawProgram = 0, rawVertexArray = 0, rawBuffer = 0, rawFramebuffer = 0;
    GLint uMvp = -1;
    GLsizei rawVertexCount = 0;
    Matrix4x4f mvp;
    bool checked = false;
    std::string checkError;
};

// Made on first use and left to the process's end.
SkyScene& Scene()
{
    static SkyScene* scene = new SkyScene;
    return *scene;
}

// Both sides' first frames, read back once: the sky must cover the target
// on the engine's side and the raw frame must match it within rounding.
const std::string& CheckBothDrew(SkyScene& s)
{
    if (s.checked)
        return s.checkError;
    s.checked = true;
    s.EngineFrame();
    const std::vector<uint8_t> engine = s.ReadTarget();
    s.TakeRawValues();
    s.RawFrame();
    const std::vector<uint8_t> raw = s.ReadTarget();
    s.device->InvalidateState();
    size_t cleared = 0, differing = 0;
    for (size_t i = 0; i < engine.size(); i += 4)
    {
        cleared += engine[i] == 0 && engine[i + 1] == 0 && engine[i + 2] == 0 ? 1 : 0;
        differing += GLReferencePixelsDiffer(&engine[i], &raw[i]) ? 1 : 0;
    }
    char text[160];
    if (cleared > 0)
    {
        std::snprintf(text, sizeof(text), "%zu pixels of the engine's frame show the clear colour", cleared);
        s.checkError = text;
    }
    else if (differing > 0)
    {
        std::snprintf(text, sizeof(text), "%zu pixels differ between the frames", differing);
        s.checkError = text;
    }
    return s.checkError;
}

void BM_SphereSkyThroughDrawSkybox(benchmark::State& state)
{
    SkyScene& s = Scene();
    if (const std::string& error = CheckBothDrew(s); !error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state)
        s.EngineFrame();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SphereSkyThroughDrawSkybox)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->UseRealTime();

void BM_SphereSkyRawGL(benchmark::State& state)
{
    SkyScene& s = Scene();
    if (const std::string& error = CheckBothDrew(s); !error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state)
        s.RawFrame();
    state.SetItemsProcessed(state.iterations());
    // The device's caches no longer know what is bound.
    s.device->InvalidateState();
}
BENCHMARK(BM_SphereSkyRawGL)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->UseRealTime();
} // namespace
