// The mouse-event step of a frame in which no script handles a mouse
// message: a frame of 10,000 static box colliders (the physics manager's
// fixed step) with the step, against the same frame without it. Nobody
// listens, so the step casts no ray and the two should match; for scale, the
// same frame with the one mouse ray a listening game would cast through
// IRaycast, and the step alone.
//   taskset -c 6,7 build/bench/Benchmarks/Physics/VelkaPhysicsBenchmarks --benchmark_filter=Mouse
//     --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Benchmarks/Physics/PhysicsBenchmarkWorld.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Physics/MouseEvents.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"

// A named namespace: the unity build joins this file with the other benchmarks.
namespace mouseeventbench
{
constexpr int kGrid = 100; // 100 x 100 colliders, 2 apart
constexpr float kSpacing = 2.0f;
constexpr float kStepTime = 0.02f;

// Made for each benchmark in the engine's world and taken down with it.
struct ColliderField
{
    PhysicsBenchmarkWorld& world = GetPhysicsBenchmarkWorld();
    std::vector<Velka::GameObject*> boxes;

    ColliderField()
    {
        for (int i = 0; i < kGrid; ++i)
            for (int j = 0; j < kGrid; ++j)
            {
                Velka::GameObject* go = CreateGameObject("Box", "Transform", nullptr);
                go->QueryComponentTransform()->SetPosition(Vector3f(float(i) * kSpacing, 0.0f, float(j) * kSpacing));
                boxes.push_back(go);
                VelkaStr error;
                if (AddComponentWithRequirements(*go, CLASS_ID(BoxCollider), nullptr, &error) == nullptr)
                {
                    fprintf(stderr, "no box collider: %s\n", error.c_str());
                    abort();
                }
            }
        if (MonoBehaviour::GetMouseListenerCount() != 0)
        {
            fprintf(stderr, "a mouse listener exists\n");
            abort();
        }
        // Settle the broad phase before anything is measured.
        world.manager->FixedStep(kStepTime);
    }
    ~ColliderField()
    {
        for (Velka::GameObject* go : boxes)
            DestroyObjectHighLevel(go);
    }
    ColliderField(const ColliderField&) = delete;
    ColliderField& operator=(const ColliderField&) = delete;
};

void BM_FrameWithoutMouseStep(benchmark::State& state)
{
    const ColliderField field;
    PhysicsBenchmarkWorld& world = field.world;
    for (auto _ : state)
        world.manager->FixedStep(kStepTime);
}
BENCHMARK(BM_FrameWithoutMouseStep)->Unit(benchmark::kMicrosecond);

void BM_FrameWithMouseStepNoListener(benchmark::State& state)
{
    const ColliderField field;
    PhysicsBenchmarkWorld& world = field.world;
    for (auto _ : state)
    {
        world.manager->FixedStep(kStepTime);
        SendMouseEventsToScripts(1);
    }
}
BENCHMARK(BM_FrameWithMouseStepNoListener)->Unit(benchmark::kMicrosecond);

void BM_FrameWithOneMouseRay(benchmark::State& state)
{
    const ColliderField field;
    PhysicsBenchmarkWorld& world = field.world;
    const PhysicsRaycastInterface raycast;
    const Ray ray(Vector3f(kGrid * kSpacing * 0.5f, 50.0f, kGrid * kSpacing * 0.5f), Vector3f(0, -1, 0));
    for (auto _ : state)
    {
        world.manager->FixedStep(kStepTime);
        RaycastHit hit;
        benchmark::DoNotOptimize(raycast.Raycast(ray, 1000.0f, ~0u, 0, hit));
    }
}
BENCHMARK(BM_FrameWithOneMouseRay)->Unit(benchmark::kMicrosecond);
void BM_MouseStepAloneNoListener(benchmark::State& state)
{
    const ColliderField field;
    for (auto _ : state)
    {
        SendMouseEventsToScripts(1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MouseStepAloneNoListener);
} // namespace mouseeventbench
