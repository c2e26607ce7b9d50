// One frame of the split device on the core device (EGL, Mesa llvmpipe):
// a lit box drawn by a stereo camera through Camera::RenderStereo into the
// two eye textures and composed side by side onto a 256 x 128 screen;
// beside it, the same camera drawn twice the ordinary way into a 128 x 128
// texture, once from each eye's position (what two mono cameras of half the
// width cost). Each iteration ends with the device finishing its work.
// Figures only: nothing here asserts a time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Wiring/CameraWiring.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/GfxDevice/OpenGL/OffscreenFramebuffer.h"
#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/TestSupport/FaceNormalCube.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Textures/TexturesHooks.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRModule.h"

namespace
{
// Times two ways of drawing one lit box for two eyes, on a scene built at first use and shared by
// both benchmarks. SplitFrame goes through the VR device, which its benchmark creates before the
// loop and destroys after it. TwoMonoFrames moves the same camera to each eye position in turn and
// renders into a half-width texture. Since the camera is shared, TwoMonoFrames puts its position
// and target back before it returns. Setup failures end the process, so a scene that exists is
// complete.
constexpr int kScreenWidth = 256;
constexpr int kScreenHeight = 128;
// Used both for the stereo camera and for the offsets in TwoMonoFrames, so the two benchmarks look
// from eyes the same distance apart.
constexpr float kSeparation = 0.25f;
// The middle between the eyes: TwoMonoFrames offsets from this point and returns the camera to it.
const Vector3f kCameraPosition(0, 0, -3);

// Being noreturn, it lets the code after a failed check use the pointer without a further test.
[[noreturn]] void StereoBenchFail(const char* why)
{
    std::fprintf(stderr, "StereoBenchmarks: %s\n", why);
    std::exit(1);
}

// Gives the camera code the size of the offscreen framebuffer, as there is no window to ask.
void StereoBenchScreenSize(int* w, int* h)
{
    *w = kScreenWidth;
    *h = kScreenHeight;
}

// The text must be set before AwakeFromLoad, and support can be asked only after it. The cast is
// unchecked, so it relies on 48 being the class number of Shader. An unsupported shader ends the
// run here, before it could leave the box undrawn and the figures too low.
Shader* StereoBenchShader(const std::string& text)
{
    auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
    shader->SetScriptText(VelkaStr(text.c_str()));
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (!shader->IsSupported())
        StereoBenchFail("a shader did not compile");
    return shader;
}

std::string StereoBenchLitShaderText()
{
    // One GLSL source holds both stages behind VERTEX and FRAGMENT, and the same string goes into
    // the vp and the fp block below. The normal is turned by the upper 3 x 3 of _Object2World,
    // which is right for rotation and uniform scale; the box is only rotated. A face turned away
    // from the light gets d = 0 and shows the ambient term alone.
    const std::string program =
        "\"!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
        "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 worldNormal;\n"
        "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldNormal = mat3(_Object2World) * in_NORMAL0; }\n#endif\n"
        "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nuniform vec4 glstate_lightmodel_ambient;\nuniform vec4 _LightColor0;\n"
        "uniform vec4 _WorldSpaceLightPos0;\nin vec3 worldNormal;\nlayout(location = 0) out vec4 SV_Target0;\n"
        "void main() { float d = max(0.0, dot(normalize(worldNormal), normalize(_WorldSpaceLightPos0.xyz)));"
        " SV_Target0 = vec4(_Color.rgb * (glstate_lightmodel_ambient.rgb + _LightColor0.rgb * d), 1.0); }\n#endif\n\"";
    // The names in brackets must match the uniforms in the GLSL text, and the two Bind entries
    // supply the position and normal that its vertex stage reads.
    return "Shader \"Bench/StereoLit\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) } SubShader { "
           "Pass { Tags { \"LightMode\"=\"ForwardBase\" } Cull Off Program \"vp\" { SubProgram \"glcore \" { "
           "Bind \"vertex\" Vertex Bind \"normal\" Normal Matrix 0 [glstate_matrix_mvp] Matrix 4 [_Object2World] " +
           program +
           " } } Program \"fp\" { SubProgram \"glcore \" { Vector 0 [_Color] Vector 1 [glstate_lightmodel_ambient] "
           "Vector 2 [_LightColor0] Vector 3 [_WorldSpaceLightPos0] " +
           program + " } } } } }";
}

// Owns the device setup, the camera and the half-width target. The constructor works from the
// bottom up: device, screen, class registration, hooks, managers, and then the objects that depend
// on them.
struct StereoScene
{
    StereoScene()
    {
        // The last argument, 0, keeps a value already set in the environment. The call must come
        // before the device is created, since llvmpipe reads the variable as it starts up.
        setenv("LP_NUM_THREADS", "2", 0);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InstallHookRows(GfxDeviceOpenGLHookRows());
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(13));
        // The device must report the very level it was asked for, so a fallback to another level
        // cannot slip into the figures.
        if (device == nullptr || device->GetOpenGLLevel() != 13)
            StereoBenchFail("no core 4.5 device on EGL");
        SetGfxDevice(device);
        if (!CreateOffscreenFramebuffer(screen, kScreenWidth, kScreenHeight, 0, false))
            StereoBenchFail("no offscreen framebuffer");
        device->SetActiveContext(GraphicsContextKey(GetMasterGraphicsContext()->hglrc));
        GetVertexFormatCache().ClearDeclarations();
        Corvex::CleanupShaderTagMap();
        Corvex::InitShaderTagMap();
        // Every class made below by number or CLASS_ID has to be registered first, including those
        // of the components added to the game objects.
        StartScene({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Shader, &RegisterClass_ScriptMapper,
                    &RegisterClass_CGProgram, &Velka::RegisterClass_Material, &RegisterClass_Mesh, &RegisterClass_Renderer,
                    &RegisterClass_MeshRenderer, &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Cubemap,
                    &RegisterClass_Texture3D, &RegisterClass_RenderTexture, &RegisterClass_GameManager, &RegisterClass_LevelGameManager,
                    &RegisterClass_GlobalGameManager, &RegisterClass_QualitySettings, &RegisterClass_Light});
        Corvex::InitializePropertyNames();
        InitBuiltinShaderKeywords();
        InstallHookRows(ShadersHookRows());
        InitializeShaderGlobals();
        InstallTextureHooks();
        BuiltinTextures::Create();
        CreateRendererScene();
        CreateRenderBufferManager();
        InstallHookRows(CameraHookRows());
        InstallHookRows(LightingHookRows());
        // Patched after the camera rows are installed; the other way round, the rows could replace
        // the screen size hook again.
        CameraHooks cameraHooks = GetCameraHooks();
        cameraHooks.getScreenSize = &StereoBenchScreenSize;
        SetCameraHooks(cameraHooks);

        // No project settings are loaded here, so the quality settings are made by hand, given
        // their values by Reset and then published in the manager context.
        auto* quality = static_cast<QualitySettings*>(Object::Produce(CLASS_ID(QualitySettings), 0, kMemBaseObject, kObjectCreationLocked));
        quality->Reset();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
        auto* mapper = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(4, mapper);
        mapper->AddShader(*StereoBenchShader(ProbeBlitCopyShaderText()));

        Velka::GameObject* box = CreateGameObject("box", "Transform", nullptr);
        // The factor is pi / 180, turning degrees into radians: 20 becomes about 0.349 and 35
        // about 0.611. The tilt keeps the box from facing the camera squarely.
        box->QueryComponentTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(20, 35, 0) * 0.017453292f));
        VelkaStr error;
        auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*box, CLASS_ID(MeshRenderer), nullptr, &error));
        if (renderer == nullptr)
            StereoBenchFail("no renderer");
        renderer->OnMeshChanged(PPtr<Mesh>(MakeFaceNormalCube()));
        auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        material->SetShader(StereoBenchShader(StereoBenchLitShaderText()));
        material->SetColor(Corvex::FastPropertyName("_Color"), ColorRGBAf(0.9f, 0.6f, 0.3f, 1));
        // The slot count is set first, because the next line writes slot 0.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(material), 0);
        Velka::GameObject* sun = CreateGameObject("light", "Transform", nullptr);
        // Only the rotation is set: a directional light shines the same way everywhere, so its
        // position does not matter.
        sun->QueryComponentTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(50, -30, 0) * 0.017453292f));
        auto* light = static_cast<Light*>(AddComponentWithRequirements(*sun, CLASS_ID(Light), nullptr, &error));
        if (light == nullptr)
            StereoBenchFail("no light");
        light->SetType(kLightDirectional);
        light->SetColor(ColorRGBAf(1, 1, 1, 1));
        Velka::GameObject* go = CreateGameObject("camera", "Transform", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(kCameraPosition);
        camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        if (camera == nullptr)
            StereoBenchFail("no camera");
        // A plain colour clear needs no skybox material, and it wipes the first eye's image when
        // TwoMonoFrames draws the second into the same texture.
        camera->SetClearFlags(Camera::kSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0.1f, 0.1f, 0.2f, 1));
        camera->SetRenderingPath(1);
        camera->SetStereoSeparation(kSeparation);
        // 128 x 128, the size of one eye's half of the screen. It is obtained once here, so the
        // timed frames do not pay for getting it.
        halfWidth = GetRenderBufferManager().GetTempBuffer(kScreenWidth / 2, kScreenHeight, DepthBufferFormat(2), RenderTextureFormat(0), 0,
                                                           kRTReadWriteLinear, 1);
        if (halfWidth == nullptr)
            StereoBenchFail("no half-width texture");
    }

    // Needs an active VR device, as the pointer is used unchecked; BM_SplitDeviceFrame sees to
    // that. The VR frame nests inside the device frame, so whatever its EndFrame draws still
    // belongs to the frame being timed. FinishRendering then waits, so the time covers the drawing
    // and not just its submission.
    void SplitFrame()
    {
        IVRDevice* vr = GetIVRDevice();
        device->BeginFrame();
        vr->BeginFrame();
        camera->RenderStereo(kRenderFlagSetRenderTarget);
        vr->EndFrame();
        device->EndFrame();
        device->FinishRendering();
    }

    // Both eyes draw into the same texture and the second replaces the first, since only the cost
    // is of interest.
    void TwoMonoFrames()
    {
        camera->SetTargetTexture(halfWidth);
        device->BeginFrame();
        for (const float side : {-0.5f, 0.5f})
        {
            // With a separation of 0.25 the camera stands at (-0.125, 0, -3) and then at (0.125,
            // 0, -3).
            camera->GetGameObject().QueryComponentTransform()->SetLocalPosition(kCameraPosition + Vector3f(side * kSeparation, 0, 0));
            // Fresh results for each eye: the full cost of two separate cameras includes culling
            // twice.
            CullResults results;
            camera->Cull(results);
            camera->Render(results, GetDefaultPassContext(), kRenderFlagSetRenderTarget);
        }
        device->EndFrame();
        device->FinishRendering();
        // Without this the camera would stay at the right eye, and a later SplitFrame would be
        // centred on the wrong point.
        camera->GetGameObject().QueryComponentTransform()->SetLocalPosition(kCameraPosition);
        camera->SetTargetTexture(nullptr);
    }

    GfxDeviceGLES* device = nullptr;
    OffscreenFramebuffer screen;
    Camera* camera = nullptr;
    RenderTexture* halfWidth = nullptr;
};

// Built on the first call, whichever benchmark runs first, so the setup falls outside both timed
// loops.
StereoScene& GetStereoScene()
{
    static StereoScene scene;
    return scene;
}

void BM_SplitDeviceFrame(benchmark::State& state)
{
    StereoScene& scene = GetStereoScene();
    // Made after the scene, whose constructor sets up the graphics device, and destroyed after the
    // loop so that the mono benchmark runs without it.
    CreateVRDevice(kVRDeviceSplit);
    if (GetIVRDevice() == nullptr || !GetIVRDevice()->IsActive())
        StereoBenchFail("no split device");
    // Three untimed frames keep one-time work, such as llvmpipe compiling its shaders, out of the
    // figures. The mono benchmark does the same.
    for (int i = 0; i < 3; ++i)
        scene.SplitFrame();
    for (auto _ : state)
        scene.SplitFrame();
    DestroyVRDevice();
}
BENCHMARK(BM_SplitDeviceFrame)->Unit(benchmark::kMillisecond);

void BM_TwoMonoRendersAtHalfWidth(benchmark::State& state)
{
    StereoScene& scene = GetStereoScene();
    for (int i = 0; i < 3; ++i)
        scene.TwoMonoFrames();
    for (auto _ : state)
        scene.TwoMonoFrames();
}
BENCHMARK(BM_TwoMonoRendersAtHalfWidth)->Unit(benchmark::kMillisecond);
} // namespace
