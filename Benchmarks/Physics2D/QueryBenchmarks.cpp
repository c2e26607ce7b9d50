// 10,000 ray casts (All form) and 10,000 circle casts into worlds of 500,
// 2,000 and 8,000 colliders, half of them static boxes and half circles on
// dynamic bodies, spread at one collider per 9 square units so that a ray
// of 20 units meets about the same number of them at every size. The
// reference loops over every fixture calling its shape's RayCast with the
// same filter; before timing, the benchmark checks that it finds the same
// colliders for every ray as the query does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Benchmarks/Physics2D/Physics2DBenchmarkWorld.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"

// A named namespace: the unity build joins this file with the others.
namespace querybenchmarks
{
// Every benchmark reports kQueries items per iteration, so a timed loop has to go through the
// whole of scene.rays exactly once per iteration.
constexpr int kQueries = 10000;
constexpr float kRayLength = 20.0f;
constexpr float kAreaPerCollider = 9.0f;
// As uint32_t this is 0xFFFFFFFF, a mask with every layer's bit set.
constexpr int kEveryLayer = -1;
constexpr float kNoEnd = std::numeric_limits<float>::infinity();

struct QueryRay
{
    Vector2f origin;
    Vector2f direction;
};

// Holds the objects of one benchmark and the rays cast at them. The collider pointers are good
// only while the scene lives, since its destructor destroys the objects that own them.
struct QueryScene
{
    std::vector<Velka::GameObject*> objects;
    std::vector<Collider2D*> colliders;
    std::vector<QueryRay> rays;

    explicit QueryScene(int count)
    {
        // Has to come first: it may replace the 2D world, and it resets the settings. A benchmark
        // that changes a setting must therefore do so after building its scene.
        StartPhysics2DBenchmarkWorld();
        // The square grows with the count to keep the density fixed: 500 colliders give
        // sqrt(4500), about 67 units a side, and 8,000 give about 268.
        const float side = std::sqrt(float(count) * kAreaPerCollider);
        // The fixed seed gives benchmarks of the same count the same layout and rays, so the query
        // and the reference loop are timed on equal work.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> place(0.0f, side);
        std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
        for (int i = 0; i < count; ++i)
        {
            Velka::GameObject* go = CreateGameObject("Collider", "Transform", nullptr);
            go->QueryComponentTransform()->SetPosition(Vector3f(place(random), place(random), 0.0f));
            if (i % 2 == 0)
            {
                colliders.push_back(AddBenchmarkComponent<BoxCollider2D>(*go));
            }
            else
            {
                Rigidbody2D* body = AddBenchmarkComponent<Rigidbody2D>(*go);
                colliders.push_back(AddBenchmarkComponent<CircleCollider2D>(*go));
                // Nothing here steps the world, so the bodies stay where they were placed.
                body->GetBody()->SetAwake(false);
            }
            objects.push_back(go);
        }
        for (int i = 0; i < kQueries; ++i)
        {
            const float angle = turn(random);
            // Cosine and sine make a unit direction, so kRayLength is the true length of the ray.
            rays.push_back(QueryRay{Vector2f(place(random), place(random)), Vector2f(std::cos(angle), std::sin(angle))});
        }
    }
    // Without this the next StartPhysics2DBenchmarkWorld would find more than the ground body and
    // keep the old world instead of making a new one.
    ~QueryScene()
    {
        for (Velka::GameObject* go : objects)
            DestroyObjectHighLevel(go);
    }
};

// The reference: every fixture's own ray test with the queries' filter,
// the nearest crossing per collider, by fraction.
void ReferenceRaycast(const std::vector<Collider2D*>& colliders, const QueryRay& ray, std::vector<RaycastHit2D>& hits)
{
    hits.clear();
    b2RayCastInput input;
    input.p1 = b2Vec2(ray.origin.x, ray.origin.y);
    // Fractions are shares of the segment from p1 to p2: 0.25 on a ray of 20 units is a crossing 5
    // units from the origin.
    input.p2 = b2Vec2(ray.origin.x + ray.direction.x * kRayLength, ray.origin.y + ray.direction.y * kRayLength);
    input.maxFraction = 1.0f;
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    for (Collider2D* collider : colliders)
    {
        const Velka::GameObject* go = collider->GetGameObjectPtr();
        // Layer 5 tests bit 5. With kEveryLayer no layer is dropped, but the loop still pays for
        // the test.
        if (go == nullptr || (uint32_t(kEveryLayer) & (1u << (uint32_t(go->GetLayer()) % 32u))) == 0)
            continue;
        const float z = go->QueryComponentTransform()->GetPosition().z;
        // Any finite depth passes; only an infinite z is dropped.
        if (z < -FLT_MAX || z > FLT_MAX)
            continue;
        for (b2Fixture* fixture : collider->GetFixtures())
        {
            if (fixture->IsSensor() && !settings->GetQueriesHitTriggers())
                continue;
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
            {
                b2RayCastOutput output;
                if (!fixture->RayCast(&output, input, child))
                    continue;
                // One collider may be crossed through several fixtures or children. Crossings at
                // 0.6 and then 0.4 leave a single hit at 0.4.
                auto held = std::find_if(hits.begin(), hits.end(), [&](const RaycastHit2D& h) { return h.collider == collider; });
                if (held == hits.end())
                {
                    // Only the collider and the fraction are filled in, which is all that the sort
                    // and the comparison read.
                    RaycastHit2D hit;
                    hit.collider = collider;
                    hit.fraction = output.fraction;
                    hits.push_back(hit);
                }
                else if (held->fraction > output.fraction)
                {
                    held->fraction = output.fraction;
                }
            }
        }
    }
    std::sort(hits.begin(), hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
}

// Orders by address, so two lists compare equal whatever order their hits came in, even where
// fractions tie. Duplicates are kept, so a collider reported twice by one side only counts as a
// difference.
std::vector<Collider2D*> SortedColliders(const std::vector<RaycastHit2D>& hits)
{
    std::vector<Collider2D*> found;
    for (const RaycastHit2D& hit : hits)
        found.push_back(hit.collider);
    std::sort(found.begin(), found.end());
    return found;
}

void BM_RaycastAll(benchmark::State& state)
{
    QueryScene scene(int(state.range(0)));
    Physics2DManager& manager = *GetPhysics2DManager();
    // Box2D's shape tests report no hit for a ray that starts inside the shape, so the query must
    // leave those out too or the check below would fail.
    GetPhysics2DSettingsPtr()->SetQueriesStartInColliders(false);
    std::vector<RaycastHit2D> hits;
    std::vector<RaycastHit2D> reference;
    size_t total = 0;
    // This pass runs before the timed loop, so neither the comparison nor the counting of hits
    // enters the figures.
    for (const QueryRay& ray : scene.rays)
    {
        manager.RaycastAll(ray.origin, ray.direction, kRayLength, kEveryLayer, -kNoEnd, kNoEnd, false, hits);
        ReferenceRaycast(scene.colliders, ray, reference);
        if (SortedColliders(hits) != SortedColliders(reference))
        {
            state.SkipWithError("the query and the reference loop found different colliders");
            return;
        }
        total += hits.size();
    }
    for (auto _ : state)
        for (const QueryRay& ray : scene.rays)
        {
            manager.RaycastAll(ray.origin, ray.direction, kRayLength, kEveryLayer, -kNoEnd, kNoEnd, false, hits);
            benchmark::DoNotOptimize(hits.data());
        }
    state.counters["hits_per_ray"] = double(total) / double(scene.rays.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
// The time shown is for a whole pass of rays: 5 ms would mean 0.5 microseconds a ray.
BENCHMARK(BM_RaycastAll)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// Makes no check of its own, as BM_RaycastAll compares the same loop on the same scene. Each pass
// visits every collider for every ray, 80 million visits at 8,000 colliders, so its time grows
// with the count.
void BM_ReferenceRaycastLoop(benchmark::State& state)
{
    QueryScene scene(int(state.range(0)));
    std::vector<RaycastHit2D> hits;
    for (auto _ : state)
        for (const QueryRay& ray : scene.rays)
        {
            ReferenceRaycast(scene.colliders, ray, hits);
            benchmark::DoNotOptimize(hits.data());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_ReferenceRaycastLoop)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_CircleCastAll(benchmark::State& state)
{
    QueryScene scene(int(state.range(0)));
    Physics2DManager& manager = *GetPhysics2DManager();
    GetPhysics2DSettingsPtr()->SetQueriesStartInColliders(false);
    std::vector<RaycastHit2D> hits;
    size_t total = 0;
    for (auto _ : state)
    {
        // Reset each iteration, so the counter reports the hits of one pass; a running sum would
        // grow with the number of iterations.
        total = 0;
        for (const QueryRay& ray : scene.rays)
        {
            manager.CircleCastAll(ray.origin, 0.25f, ray.direction, kRayLength, kEveryLayer, -kNoEnd, kNoEnd, hits);
            total += hits.size();
        }
    }
    state.counters["hits_per_cast"] = double(total) / double(scene.rays.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_CircleCastAll)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
} // namespace querybenchmarks
