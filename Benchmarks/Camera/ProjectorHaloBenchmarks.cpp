// A projector over 10,000 visible renderers (random boxes on 8 layers, one
// layer ignored, about 1 in 200 inside its frustum) through
// Projector::Render, beside a plain loop doing the same layer and
// box-frustum tests over the same renderers with the planes extracted once
// and the same draws for the boxes inside. Then 1,000 halos through the
// halo manager's renderable on the recording device in counting mode (the
// strip written into the dynamic buffer, one pass set-up and one draw).
// Each reports what it drew, so the reference can be seen to do the same
// work. Figures only: nothing here asserts a time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "Benchmarks/Camera/CameraBenchmarkStartUp.h"
#include "Benchmarks/CountingGfxDevice.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Effects/Projector.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

// Named: the benchmarks of this folder build as one unit.
namespace ProjectorHaloBenchmarks
{
constexpr int kRenderers = 10000;
constexpr int kHalos = 1000;
constexpr uint32_t kIgnoredLayer = 5;

// A receiver with a fixed box and one material slot; drawing it counts.
class BoxRenderer : public BaseRenderer
{
public:
    BoxRenderer(const AABB& bounds, int layer, Velka::Material* material) : BaseRenderer(kRendererMesh), m_Bounds(bounds), m_Layer(layer)
    {
        m_Material = PPtr<Velka::Material>(material);
        SetTransformDirty();
    }
    void Render(int, const ChannelAssigns&) override { ++s_Draws; }
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Velka::Material> GetMaterial(int) const override { return m_Material; }
    void UpdateTransformInfo() override
    {
        m_TransformInfo.worldMatrix = Matrix4x4f::identity;
        m_TransformInfo.worldAABB = m_Bounds;
    }
    static inline int64_t s_Draws = 0;

private:
    AABB m_Bounds;
    int m_Layer;
    PPtr<Velka::Material> m_Material;
};

const bool kProjectorHaloClassesListed =
    AddCameraBenchmarkClasses(&RegisterClass_Shader) && AddCameraBenchmarkClasses(&RegisterClass_CGProgram) &&
    AddCameraBenchmarkClasses(&Velka::RegisterClass_Material) && AddCameraBenchmarkClasses(&RegisterClass_Camera) &&
    AddCameraBenchmarkClasses(&RegisterClass_ScriptMapper) && AddCameraBenchmarkClasses(&RegisterClass_Projector);

Shader* MakeBenchShader(const char* name)
{
    auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
    const std::string text = std::string("Shader \"") + name +
                             "\" { SubShader { Pass { Program \"vp\" { SubProgram \"glcore \" { \"!!GL3x v\" } } "
                             "Program \"fp\" { SubProgram \"glcore \" { \"!!GL3x f\" } } } } }";
    if (!shader->SetScriptText(VelkaStr(text.c_str())) || shader->GetParsedShader() == nullptr)
        abort(); // the bench shader runs on the bench device
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    return shader;
}

struct World
{
    CountingGfxDevice* device = nullptr;
    Camera* camera = nullptr;
    Projector* projector = nullptr;
    std::vector<BoxRenderer*> renderers;
    CullResults results;
    HaloManager halos;

    World()
    {
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        Corvex::InitializePropertyNames();
        Corvex::InitShaderTagMap();
        device = new CountingGfxDevice();
        SetGfxDevice(device);
        StartCameraBenchmarkScene();
        InitializeShaderGlobals();
        camera = static_cast<Camera*>(Object::Produce(CLASS_ID(Camera), 0, kMemBaseObject, kObjectCreationLocked));
        camera->Reset();
        GetRenderManager().SetCurrentCamera(camera);

        Velka::Material* receiver = Velka::Material::CreateMaterial(MakeBenchShader("Bench/Receiver"), 61);
        projector = static_cast<Projector*>(Object::Produce(CLASS_ID(Projector), 0, kMemBaseObject, kObjectCreationLocked));
        projector->Reset();
        // At the origin, looking along +z: a 30-degree cone 0.3 to 100.
        projector->SetFieldOfView(30.0f);
        projector->SetNearClipPlane(0.3f);
        projector->SetFarClipPlane(100.0f);
        projector->SetIgnoreLayers(1u << kIgnoredLayer);
        projector->SetMaterial(PPtr<Velka::Material>(Velka::Material::CreateMaterial(MakeBenchShader("Bench/Projector"), 61)));
        std::mt19937 random(4321);
        std::uniform_real_distribution<float> spread(-100.0f, 100.0f);
        std::uniform_real_distribution<float> extent(0.1f, 1.0f);
        for (int i = 0; i < kRenderers; ++i)
        {
            const AABB box(Vector3f(spread(random), spread(random), spread(random)),
                           Vector3f(extent(random), extent(random), extent(random)));
            renderers.push_back(new BoxRenderer(box, int(random() % 8), receiver));
            VisibleRenderer visible;
            visible.renderer = renderers.back();
            results.visibleRenderers.push_back(visible);
        }

        ScriptMapper* mapper = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(4, mapper);
        mapper->AddShader(*MakeBenchShader("Hidden/Internal-Halo"));
        for (int i = 0; i < kHalos; ++i)
        {
            // A 40 x 25 sheet 20 in front of the camera, every halo drawn.
            const int handle = halos.AddHalo();
            halos.UpdateHalo(handle, Vector3f(float(i % 40) - 20.0f, float(i / 40) - 12.0f, 20.0f), ColorRGBA32(uint8_t(i), 128, 255, 255),
                             0.5f, 1u);
        }
        // Warm: programs made, pass state cached.
        projector->Render(results);
        halos.RenderRenderable(results);
    }
};

World& TheWorld()
{
    static World s;
    // Other worlds of this executable set devices of their own.
    SetGfxDevice(s.device);
    GetRenderManager().SetCurrentCamera(s.camera);
    return s;
}

void BM_ProjectorCulling10000Renderers(benchmark::State& state)
{
    World& w = TheWorld();
    const int64_t before = BoxRenderer::s_Draws;
    for (auto _ : state)
        w.projector->Render(w.results);
    state.counters["drawn/frame"] = double(BoxRenderer::s_Draws - before) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
}
BENCHMARK(BM_ProjectorCulling10000Renderers);

// The same layer and box tests over the same visible list, the planes
// extracted once, the same pass set-up and draw for each box inside.
void BM_ProjectorCullingPlainLoopReference(benchmark::State& state)
{
    World& w = TheWorld();
    Projector::Data data;
    if (!w.projector->BuildData(data))
        abort();
    Plane planes[6];
    ExtractProjectionPlanes(data.viewProjection, planes);
    const uint32_t ignored = w.projector->GetIgnoreLayers();
    Velka::Material* material = w.projector->GetMaterial();
    const int64_t before = BoxRenderer::s_Draws;
    for (auto _ : state)
        for (const VisibleRenderer& visible : w.results.visibleRenderers)
        {
            BaseRenderer* renderer = visible.renderer;
            if (((ignored >> (renderer->GetLayer() & 31)) & 1u) != 0)
                continue;
            const TransformInfo& info = renderer->GetTransformInfo();
            if (!IntersectAABBFrustumFull(info.worldAABB, planes))
                continue;
            if (const ChannelAssigns* channels = material->SetPassSlow(0, GetDefaultPassContext(), 0, true))
                renderer->Render(0, *channels);
        }
    state.counters["drawn/frame"] = double(BoxRenderer::s_Draws - before) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
}
BENCHMARK(BM_ProjectorCullingPlainLoopReference);

void BM_Halos1000RecordingDevice(benchmark::State& state)
{
    World& w = TheWorld();
    const CullResults none;
    const uint64_t before = w.device->GetCountedCalls();
    for (auto _ : state)
        w.halos.RenderRenderable(none);
    state.counters["deviceCalls/frame"] = double(w.device->GetCountedCalls() - before) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * kHalos);
}
BENCHMARK(BM_Halos1000RecordingDevice);
} // namespace ProjectorHaloBenchmarks
