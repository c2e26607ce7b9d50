// One full update of a 128 x 128 realtime reflection probe on the core
// device (EGL, Mesa llvmpipe): the manager's hidden camera draws the six
// faces of a room of six walls around the probe, the capture is filtered by
// the built-in resource file's blur and copy shaders, and the result copied
// into the probe's own cube; each iteration ends with the device finishing
// its work. Reported only.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/TestSupport/FaceNormalCube.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/QualitySettingsTestAccess.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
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

namespace
{
[[noreturn]] void ProbeBenchFail(const char* why)
{
    std::fprintf(stderr, "ReflectionProbeBenchmarks: %s\n", why);
    std::exit(1);
}

Shader* ProbeBenchShader(const std::string& text)
{
    auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
    shader->SetScriptText(VelkaStr(text.c_str()));
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (!shader->IsSupported())
        ProbeBenchFail("a shader did not compile");
    return shader;
}

struct ProbeRoom
{
    ProbeRoom()
    {
        setenv("LP_NUM_THREADS", "2", 0);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InstallHookRows(GfxDeviceOpenGLHookRows());
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(13));
        if (device == nullptr || device->GetOpenGLLevel() != 13)
            ProbeBenchFail("no core 4.5 device on EGL");
        SetGfxDevice(device);
        GetVertexFormatCache().ClearDeclarations();
        Corvex::CleanupShaderTagMap();
        Corvex::InitShaderTagMap();
        StartScene({&RegisterSceneClasses,
                    &RegisterClass_Camera,
                    &RegisterClass_Shader,
                    &RegisterClass_ScriptMapper,
                    &RegisterClass_CGProgram,
                    &Velka::RegisterClass_Material,
                    &RegisterClass_Mesh,
                    &RegisterClass_Renderer,
                    &RegisterClass_MeshRenderer,
                    &RegisterClass_Texture,
                    &RegisterClass_Texture2D,
                    &RegisterClass_Cubemap,
                    &RegisterClass_Texture3D,
                    &RegisterClass_RenderTexture,
                    &RegisterClass_GameManager,
                    &RegisterClass_LevelGameManager,
                    &RegisterClass_GlobalGameManager,
                    &RegisterClass_QualitySettings,
                    &RegisterClass_Light,
                    &RegisterClass_RenderSettings,
                    &RegisterClass_ReflectionProbe,
                    &RegisterClass_TimeManager});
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

        auto* quality = static_cast<QualitySettings*>(Object::Produce(CLASS_ID(QualitySettings), 0, kMemBaseObject, kObjectCreationLocked));
        quality->Reset();
        QualitySettingsTestAccess::Current(*quality).realtimeReflectionProbes = true;
        SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
        auto* mapper = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(4, mapper);
        for (const ShaderAssetFixture& asset : MakeCubeFilterShaderAssets())
            mapper->AddShader(*ProbeBenchShader(asset.text));
        mapper->AddShader(*ProbeBenchShader(ProbeBlitCopyShaderText()));
        mapper->AddShader(*ProbeBenchShader(ProbeCubeBlendShaderText()));

        Shader* unlit = ProbeBenchShader(ProbeUnlitShaderText());
        for (int face = 0; face < 6; ++face)
            AddWall(unlit, face);

        Velka::GameObject* go = CreateGameObject("probe", "Transform", nullptr);
        VelkaStr error;
        probe = static_cast<ReflectionProbe*>(AddComponentWithRequirements(*go, CLASS_ID(ReflectionProbe), nullptr, &error));
        if (probe == nullptr)
            ProbeBenchFail("no probe");
        probe->SetRefreshMode(kRefreshViaScripting);
        probe->SetResolution(128);
        probe->SetClearFlags(2);
        probe->SetTimeSlicingMode(kTimeSlicingNone);
        probe->SetMode(kReflectionProbeModeRealtime);
        Camera* camera = GetReflectionProbes().GetProbeCamera();
        if (camera == nullptr)
            ProbeBenchFail("no hidden camera");
        camera->SetRenderingPath(1);
    }

    static void AddWall(Shader* shader, int face)
    {
        static const float kAxis[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        Velka::GameObject* go = CreateGameObject("wall", "Transform", nullptr);
        const Vector3f axis(kAxis[face][0], kAxis[face][1], kAxis[face][2]);
        go->QueryComponentTransform()->SetLocalPosition(axis * 3.0f);
        go->QueryComponentTransform()->SetLocalScale(
            Vector3f(std::fabs(axis.x) > 0 ? 0.1f : 4.0f, std::fabs(axis.y) > 0 ? 0.1f : 4.0f, std::fabs(axis.z) > 0 ? 0.1f : 4.0f));
        VelkaStr error;
        auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
        if (renderer == nullptr)
            ProbeBenchFail("no wall renderer");
        renderer->OnMeshChanged(PPtr<Mesh>(MakeFaceNormalCube()));
        auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        material->SetShader(shader);
        material->SetColor(Corvex::FastPropertyName("_Color"), ColorRGBAf(0.2f * float(face), 0.5f, 1.0f - 0.1f * float(face), 1.0f));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(material), 0);
        renderer->SetShadowCastingMode(kShadowCastingOff);
        renderer->SetReceiveShadows(false);
    }

    // One complete update: six faces, the two filtering steps and the copy.
    void Update()
    {
        device->BeginFrame();
        probe->RenderProbe(nullptr);
        GetReflectionProbes().Update();
        device->EndFrame();
        device->FinishRendering();
    }

    GfxDeviceGLES* device = nullptr;
    ReflectionProbe* probe = nullptr;
};

ProbeRoom& GetProbeRoom()
{
    static ProbeRoom room;
    return room;
}

void BM_RealtimeProbeFullUpdate128(benchmark::State& state)
{
    ProbeRoom& room = GetProbeRoom();
    // The driver's shader variants and the pool's textures are made by the first updates.
    for (int i = 0; i < 3; ++i)
        room.Update();
    if (!room.probe->IsRuntimeTextureValid())
        ProbeBenchFail("the probe did not render");
    for (auto _ : state)
        room.Update();
}
BENCHMARK(BM_RealtimeProbeFullUpdate128)->Unit(benchmark::kMillisecond);
} // namespace
