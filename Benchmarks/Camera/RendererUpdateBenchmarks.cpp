// The per-frame renderer update and the renderer scene's dirty-bounds pass
// for 100,000 renderers in the scene, 10,000 of them moved each frame, beside
// a plain loop over a vector of the same 10,000 local boxes and world
// matrices doing the same box transform and store. The moves themselves
// happen outside the timed part. A move drops the transform's cached matrix,
// which the engine pass must then compute and the plain loop gets for free,
// so two more runs split that share off: the engine pass with the matrices
// computed before the timer starts, and the plain loop computing its
// matrices from the same placements. Figures only: nothing here asserts a
// time.
#include <benchmark/benchmark.h>

#include <vector>

#include "Benchmarks/Camera/CameraBenchmarkStartUp.h"
#include "Runtime/Camera/Fixtures/RendererFixtures.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"

namespace
{
constexpr int kRendererCount = 100000;
constexpr int kMovedPerFrame = 10000;

// A fixture renderer with a unit box, so the world box follows the transform.
// Like a mesh renderer, it keeps that box when it moves.
class BoxRenderer : public FixtureRenderer
{
public:
    BoxRenderer(MemLabelId label, ObjectCreationMode mode) : FixtureRenderer(label, mode) { SetLocalAABBKeptOnMove(true); }
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = operator new(sizeof(BoxRenderer), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) BoxRenderer(label, mode) : nullptr;
    }
    void UpdateLocalAABB() override { m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)); }
};

void RegisterBoxRenderer()
{
    if (Object::ClassIDToRTTI(CLASS_ID(Renderer)) == nullptr)
        Renderer::RegisterClass();
    Object::RegisterClass(CLASS_ID(MeshRenderer), CLASS_ID(Renderer), "MeshRenderer", int(sizeof(BoxRenderer)), &BoxRenderer::Produce,
                          false, true);
}

const bool kRendererUpdateClassesListed = AddCameraBenchmarkClasses([] {
    RegisterClass_Renderer();
    RegisterInitializeClassCallback(CLASS_ID(MeshRenderer), &RegisterBoxRenderer, nullptr, nullptr, nullptr);
});

struct World
{
    std::vector<BoxRenderer*> renderers;
    std::vector<Transform*> transforms;
};

World& TheWorld()
{
    static World* world = [] {
        StartCameraBenchmarkScene();
        auto* w = new World;
        w->renderers.reserve(kRendererCount);
        for (int i = 0; i < kRendererCount; ++i)
        {
            Velka::GameObject* go = CreateGameObject("r", "Transform", "MeshRenderer", nullptr);
            Transform* t = go->QueryComponentTransform();
            t->SetLocalPosition(Vector3f(float(i % 317), float(i % 211), float(i / 1000)));
            w->transforms.push_back(t);
            w->renderers.push_back(static_cast<BoxRenderer*>(go->QueryComponentImplementation(CLASS_ID(Renderer))));
        }
        Renderer::UpdateAllRenderersInternal(true);
        GetRendererScene().RecalculateDirtyBounds();
        return w;
    }();
    return *world;
}

// Moves a different tenth of the renderers each frame.
void MoveRenderers(World& world, int frame)
{
    const int first = (frame * kMovedPerFrame) % kRendererCount;
    for (int i = 0; i < kMovedPerFrame; ++i)
    {
        Transform* t = world.transforms[size_t(first + i)];
        t->SetLocalPosition(t->GetLocalPosition() + Vector3f(0.25f, 0, 0));
    }
}

void RunRendererUpdate(benchmark::State& state, bool matricesCached)
{
    World& world = TheWorld();
    RendererScene& scene = GetRendererScene();
    int frame = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const int first = (frame * kMovedPerFrame) % kRendererCount;
        MoveRenderers(world, frame++);
        if (matricesCached)
            for (int i = 0; i < kMovedPerFrame; ++i)
                benchmark::DoNotOptimize(world.transforms[size_t(first + i)]->GetLocalToWorldMatrix());
        state.ResumeTiming();
        Renderer::UpdateAllRenderersInternal(true);
        scene.RecalculateDirtyBounds();
        benchmark::DoNotOptimize(scene.GetBoundingBoxes());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMovedPerFrame);
}

void BM_RendererUpdateAndDirtyBounds(benchmark::State& state) { RunRendererUpdate(state, false); }
BENCHMARK(BM_RendererUpdateAndDirtyBounds)->Unit(benchmark::kMicrosecond);

// The same pass once the moved transforms' matrices are cached again.
void BM_RendererUpdateAndDirtyBoundsMatricesCached(benchmark::State& state) { RunRendererUpdate(state, true); }
BENCHMARK(BM_RendererUpdateAndDirtyBoundsMatricesCached)->Unit(benchmark::kMicrosecond);

// The reference: the same 10,000 boxes and matrices, transformed and stored.
void BM_PlainBoxTransformLoop(benchmark::State& state)
{
    World& world = TheWorld();
    std::vector<AABB> local(kMovedPerFrame, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    std::vector<Matrix4x4f> matrices(kMovedPerFrame);
    for (int i = 0; i < kMovedPerFrame; ++i)
        matrices[size_t(i)] = world.transforms[size_t(i)]->GetLocalToWorldMatrix();
    std::vector<AABB> out(kMovedPerFrame);
    for (auto _ : state)
    {
        for (int i = 0; i < kMovedPerFrame; ++i)
            TransformAABB(local[size_t(i)], matrices[size_t(i)], out[size_t(i)]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMovedPerFrame);
}
BENCHMARK(BM_PlainBoxTransformLoop)->Unit(benchmark::kMicrosecond);
// The reference computing its matrices from the placements of the same
// transforms, as a move makes the engine pass do.
void BM_PlainBoxTransformLoopWithMatrices(benchmark::State& state)
{
    World& world = TheWorld();
    struct Placement
    {
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
    };
    std::vector<Placement> placements(kMovedPerFrame);
    for (int i = 0; i < kMovedPerFrame; ++i)
    {
        const Transform& t = *world.transforms[size_t(i)];
        placements[size_t(i)] = {t.GetLocalPosition(), t.GetLocalRotation(), t.GetLocalScale()};
    }
    std::vector<AABB> local(kMovedPerFrame, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    std::vector<Matrix4x4f> matrices(kMovedPerFrame);
    std::vector<AABB> out(kMovedPerFrame);
    for (auto _ : state)
    {
        for (int i = 0; i < kMovedPerFrame; ++i)
        {
            const Placement& p = placements[size_t(i)];
            matrices[size_t(i)].SetTRS(p.position, p.rotation, p.scale);
            TransformAABB(local[size_t(i)], matrices[size_t(i)], out[size_t(i)]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(matrices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMovedPerFrame);
}
BENCHMARK(BM_PlainBoxTransformLoopWithMatrices)->Unit(benchmark::kMicrosecond);
} // namespace
