// Reflection probes. The selection of the two probes and their blend for
// 10,000 renderers against the 64 cube probes of the manager's arrays,
// beside a plain loop doing the same box-overlap arithmetic over the same
// boxes (min/max overlap, keep the two best by importance and overlap, one
// blend division). Then one full update of a 128 x 128 realtime reflection
// probe on the core device (EGL, Mesa llvmpipe): the manager's hidden
// camera draws the six faces of a room of six walls around the probe, the
// capture is filtered by the built-in resource file's blur and copy
// shaders, and the result copied into the probe's own cube; each iteration
// ends with the device finishing its work. Figures only: nothing here
// asserts a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Wiring/CameraWiring.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeSelection.h"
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
// Measures two separate parts of reflection probe work: rendering a probe on a real graphics
// device, and choosing probes for renderers from plain arrays with no device at all. For the
// first, a ProbeRoom is built once, bringing up device, scene, managers, shaders, walls and probe
// in that order, and each iteration then runs its Update. For the second, a shared
// ProbeSelectionWorld feeds both the engine's selection and a loop with the same rules. A failed
// set-up step ends the whole process with status 1, since no figure from a half-built room would
// mean anything.
[[noreturn]] void ProbeBenchFail(const char* why)
{
    std::fprintf(stderr, "ReflectionProbeBenchmarks: %s\n", why);
    std::exit(1);
}

// Makes a shader from source text. The text has to be set before AwakeFromLoad, and support is
// checked only after it; an unsupported shader ends the process, so callers can use the result
// without a check.
Shader* ProbeBenchShader(const std::string& text)
{
    auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
    shader->SetScriptText(VelkaStr(text.c_str()));
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (!shader->IsSupported())
        ProbeBenchFail("a shader did not compile");
    return shader;
}

// The room has no destructor that takes anything down: device, scene and managers stay up for the
// rest of the run, and later benchmarks find their classes registered and use the scene as it is.
struct ProbeRoom
{
    ProbeRoom()
    {
        // Limits llvmpipe to two threads so that figures compare between machines. The last
        // argument, 0, keeps a value already in the environment, and the call comes before the
        // device is created because the driver reads the variable as it starts.
        setenv("LP_NUM_THREADS", "2", 0);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InstallHookRows(GfxDeviceOpenGLHookRows());
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(13));
        // A device of a lower level is refused as well as none, so the figures cannot come from
        // another path unnoticed.
        if (device == nullptr || device->GetOpenGLLevel() != 13)
            ProbeBenchFail("no core 4.5 device on EGL");
        SetGfxDevice(device);
        GetVertexFormatCache().ClearDeclarations();
        Corvex::CleanupShaderTagMap();
        Corvex::InitShaderTagMap();
        // The light-probe benchmarks' class too, so that they find it and
        // leave this scene standing.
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
                    &RegisterClass_TimeManager,
                    &RegisterClass_LightProbes});
        // Property names, keywords and shader globals are set up before the first shader is made
        // further down, and the texture hooks before the built-in textures.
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
        // Set after Reset, which fills in the defaults, and before the manager is registered and
        // the probe made, so that realtime probes are already on when the probe first asks.
        QualitySettingsTestAccess::Current(*quality).realtimeReflectionProbes = true;
        SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
        auto* mapper = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(4, mapper);
        // The filter, copy and blend shaders are registered with the mapper before any update,
        // because the capture is filtered through them.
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
        // With refresh by scripting the probe renders when RenderProbe asks for it, and without
        // time slicing the faces are not spread over several frames. Together they make one Update
        // call cover one whole probe update.
        probe->SetRefreshMode(kRefreshViaScripting);
        probe->SetResolution(128);
        probe->SetClearFlags(2);
        probe->SetTimeSlicingMode(kTimeSlicingNone);
        probe->SetMode(kReflectionProbeModeRealtime);
        // The camera belongs to the probe manager, not to the probe, so its rendering path is set
        // there.
        Camera* camera = GetReflectionProbes().GetProbeCamera();
        if (camera == nullptr)
            ProbeBenchFail("no hidden camera");
        camera->SetRenderingPath(1);
    }

    // Adds one wall, three units from the origin along the face's axis, thin along that axis and
    // wide along the other two. Face 2 has axis (0, 1, 0), which gives position (0, 3, 0) and
    // scale (4, 0.1, 4).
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
        // Red rises and blue falls with the face number, so each wall has its own colour: face 0
        // is (0, 0.5, 1) and face 5 is (1, 0.5, 0.5).
        material->SetColor(Corvex::FastPropertyName("_Color"), ColorRGBAf(0.2f * float(face), 0.5f, 1.0f - 0.1f * float(face), 1.0f));
        // The material slot has to exist before slot 0 is filled.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(material), 0);
        // With casting and receiving off, the walls add no shadow work to the figure.
        renderer->SetShadowCastingMode(kShadowCastingOff);
        renderer->SetReceiveShadows(false);
    }

    // One complete update: six faces, the two filtering steps and the copy.
    void Update()
    {
        device->BeginFrame();
        // The request comes before the manager's update, so that the same iteration carries it
        // out, and both lie inside one device frame.
        probe->RenderProbe(nullptr);
        GetReflectionProbes().Update();
        device->EndFrame();
        // Without this wait an iteration would measure little more than submitting commands, and
        // its rendering would run into the next one.
        device->FinishRendering();
    }

    GfxDeviceGLES* device = nullptr;
    ReflectionProbe* probe = nullptr;
};

// The first call builds the room. It is made ahead of the timed loop, so the set-up is not part of
// the figure.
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
    // Checked after the warm-up so that updates which draw nothing are never timed as if they were
    // real ones.
    if (!room.probe->IsRuntimeTextureValid())
        ProbeBenchFail("the probe did not render");
    for (auto _ : state)
        room.Update();
}
BENCHMARK(BM_RealtimeProbeFullUpdate128)->Unit(benchmark::kMillisecond);
} // namespace

namespace
{
constexpr int kSelectionRenderers = 10000;
constexpr int kSelectionProbes = 64;

// Input for the selection benchmarks. boxes and data are parallel: index i is the same probe in
// both.
struct ProbeSelectionWorld
{
    std::vector<AABB> boxes;
    std::vector<CubeProbeData> data;
    std::vector<AABB> renderers;
    ReflectionProbeBlendData defaults;

    ProbeSelectionWorld()
    {
        // A 4 x 4 x 4 grid of overlapping 14-unit boxes 10 apart.
        for (int i = 0; i < kSelectionProbes; ++i)
        {
            // The index is split into base-4 digits. Probe 27 gives 3, 2 and 1, so its centre is
            // (30, 20, 10); its box spans 23 to 37 in x and overlaps the neighbour at 20, which
            // ends at 27, by 4 units.
            const Vector3f center(float(i % 4) * 10.0f, float((i / 4) % 4) * 10.0f, float(i / 16) * 10.0f);
            boxes.emplace_back(center, Vector3f(7, 7, 7));
            CubeProbeData d;
            d.texture = TextureID(100 + i);
            d.hdrDecode = Vector4f(1, 1, 0, 0);
            d.positionAndBoxProjection = Vector4f(center.x, center.y, center.z, float(i % 2));
            // Importance cycles through 0, 1 and 2, so both rules get used: higher importance
            // wins, and equal importance is decided by overlap.
            d.importance = i % 3;
            data.push_back(d);
        }
        for (int i = 0; i < kSelectionRenderers; ++i)
        {
            // 25 x 20 x 20 places, each used once. Renderer 1234 has steps 9, 9 and 2 and stands
            // at (9.4, 13, -1). Every position lies within the probe grid, so each renderer meets
            // at least one box; those near a corner of the grid meet just one.
            const Vector3f p(float(i % 25) * 1.6f - 5.0f, float((i / 25) % 20) * 2.0f - 5.0f, float(i / 500) * 2.0f - 5.0f);
            renderers.emplace_back(p, Vector3f(0.5f + float(i % 3) * 0.25f, 0.5f, 0.5f));
        }
    }
    // The view holds a pointer to defaults, so it must not outlive this world; the shared world is
    // static, which keeps it valid.
    ReflectionProbeArrays View() const { return ReflectionProbeArrays{boxes, data, &defaults}; }
};

const ProbeSelectionWorld& TheProbeSelectionWorld()
{
    static const ProbeSelectionWorld world;
    return world;
}

void BM_ReflectionProbeSelection(benchmark::State& state)
{
    const ProbeSelectionWorld& w = TheProbeSelectionWorld();
    const ReflectionProbeArrays arrays = w.View();
    ReflectionProbeBlendData out;
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (const AABB& bounds : w.renderers)
        {
            GetReflectionProbeBlendData(arrays, bounds, nullptr, 1, out);
            // Summing the blends gives DoNotOptimize a value that depends on every selection, so
            // none can be dropped.
            sum += out.blend;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSelectionRenderers);
}
BENCHMARK(BM_ReflectionProbeSelection)->Unit(benchmark::kMillisecond);

void BM_PlainLoopBoxOverlap(benchmark::State& state)
{
    const ProbeSelectionWorld& w = TheProbeSelectionWorld();
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (const AABB& q : w.renderers)
        {
            const Vector3f qLo = q.GetCenter() - q.GetExtent(), qHi = q.GetCenter() + q.GetExtent();
            // Slot 0 holds the best probe and slot 1 the second. Importance starts at -1, below
            // the lowest real value of 0, so the first overlapping probe always finds a place.
            float bestWeight[2] = {-1.0f, -1.0f};
            int bestImportance[2] = {-1, -1};
            for (size_t i = 0; i < w.boxes.size(); ++i)
            {
                const AABB& b = w.boxes[i];
                const Vector3f bLo = b.GetCenter() - b.GetExtent(), bHi = b.GetCenter() + b.GetExtent();
                float volume = 1.0f;
                // Each axis is clamped at zero before multiplying; otherwise two separated axes
                // would give two negative lengths and a positive volume. A renderer from 12.5 to
                // 13.5 against a box from 13 to 27 contributes 0.5 on that axis.
                for (int a = 0; a < 3; ++a)
                    volume *= std::max(0.0f, std::min(qHi[a], bHi[a]) - std::max(qLo[a], bLo[a]));
                if (volume <= 0.0f)
                    continue;
                const int importance = w.data[i].importance;
                // A new best pushes the old one into slot 1, so the old values must be moved
                // before slot 0 is overwritten. If importance 1 with volume 0.5 is followed by
                // importance 2 with volume 0.1, the later probe leads and the earlier becomes
                // second.
                if (importance > bestImportance[0] || (importance == bestImportance[0] && volume > bestWeight[0]))
                {
                    bestWeight[1] = bestWeight[0];
                    bestImportance[1] = bestImportance[0];
                    bestWeight[0] = volume;
                    bestImportance[0] = importance;
                }
                else if (importance > bestImportance[1] || (importance == bestImportance[1] && volume > bestWeight[1]))
                {
                    bestWeight[1] = volume;
                    bestImportance[1] = importance;
                }
            }
            const Vector3f e = q.GetExtent();
            // The blend is the share of the renderer's own volume inside the best box; extents are
            // half sizes, hence the 8. For extents of 0.5 the volume is 1, so an overlap of 0.5
            // gives 0.5. Slot 1 stays at -1 when only one box overlaps, and the blend is then 1.
            sum += bestWeight[1] > 0.0f ? bestWeight[0] / (8.0f * e.x * e.y * e.z) : 1.0f;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSelectionRenderers);
}
BENCHMARK(BM_PlainLoopBoxOverlap)->Unit(benchmark::kMillisecond);
} // namespace
