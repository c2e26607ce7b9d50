// Destroying N resting bodies one by one (N = 1,000 to 8,000): boxes with a
// Rigidbody2D side by side on a wide static ground, each touching the ground
// and its neighbours, stepped until they sleep; one iteration destroys them
// all, the scene's set-up untimed (the bare ground's removal is timed);
// beside as many game objects with a Transform only. The time per body should stay about flat
// as N grows, since each removal touches only that body's contact records.
// Figures only.
#include <benchmark/benchmark.h>

#include <vector>

#include "Benchmarks/Physics2D/Physics2DBenchmarkWorld.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Transform.h"

namespace
{
constexpr float kDestroyStep = 0.02f;
// Enough steps for the bodies to settle and fall asleep.
constexpr int kDestroySettleSteps = 60;

struct RestingRow
{
    Velka::GameObject* ground = nullptr;
    std::vector<Velka::GameObject*> bodies;
    explicit RestingRow(int count)
    {
        StartPhysics2DBenchmarkWorld();
        const float width = float(count) + 2.0f;
        ground = CreateGameObject("Ground", "Transform", nullptr);
        ground->QueryComponentTransform()->SetPosition(Vector3f(0.5f * width, -0.5f, 0.0f));
        AddBenchmarkComponent<BoxCollider2D>(*ground)->SetSize(Vector2f(width, 1.0f));
        for (int i = 0; i < count; ++i)
        {
            Velka::GameObject* go = CreateGameObject("Body", "Transform", nullptr);
            go->QueryComponentTransform()->SetPosition(Vector3f(1.5f + float(i), 0.5f, 0.0f));
            AddBenchmarkComponent<Rigidbody2D>(*go);
            AddBenchmarkComponent<BoxCollider2D>(*go);
            bodies.push_back(go);
        }
        Physics2DManager& manager = *GetPhysics2DManager();
        for (int step = 0; step < kDestroySettleSteps; ++step)
            manager.StepWorld(kDestroyStep);
    }
    ~RestingRow()
    {
        for (Velka::GameObject* go : bodies)
            if (go != nullptr)
                DestroyObjectHighLevel(go);
        DestroyObjectHighLevel(ground);
    }
};

void BM_DestroyRestingBodies(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        RestingRow row(count);
        state.ResumeTiming();
        for (Velka::GameObject*& go : row.bodies)
        {
            DestroyObjectHighLevel(go);
            go = nullptr;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_DestroyRestingBodies)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The reference: as many game objects with a Transform only, destroyed one
// by one; what the scene's own removal costs at each size.
void BM_DestroyBareObjects(benchmark::State& state)
{
    const int count = int(state.range(0));
    StartPhysics2DBenchmarkWorld();
    std::vector<Velka::GameObject*> objects;
    for (auto _ : state)
    {
        state.PauseTiming();
        objects.clear();
        for (int i = 0; i < count; ++i)
        {
            Velka::GameObject* go = CreateGameObject("Body", "Transform", nullptr);
            go->QueryComponentTransform()->SetPosition(Vector3f(1.5f + float(i), 0.5f, 0.0f));
            objects.push_back(go);
        }
        state.ResumeTiming();
        for (Velka::GameObject* go : objects)
            DestroyObjectHighLevel(go);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_DestroyBareObjects)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
