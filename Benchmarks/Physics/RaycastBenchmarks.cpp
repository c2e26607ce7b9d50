// 10,000 closest-hit rays into a field of 1,000 static boxes: through the
// engine's query (filter, hit conversion) and the layer, against Bullet's
// own rayTest on a world of the same boxes, in the same run.
#include "Benchmarks/Physics/BulletBoxField.h"
#include "Benchmarks/Physics/PhysicsBenchmarkWorld.h"
#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PhysicsScene.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
// One pass casts the whole list, so a reported 1 ms comes to 100 ns a ray.
constexpr int kRayCount = 10000;

struct RayFieldRay
{
    Vector3f origin, direction;
};

// Rays from outside the field towards random points in it: most hit a box,
// some slip between them.
const std::vector<RayFieldRay>& RayFieldRays()
{
    // Built on the first call and shared from then on, so both benchmarks cast exactly the same
    // rays whichever runs first. The fixed seed repeats the random sequence from run to run.
    static const std::vector<RayFieldRay> rays = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> inField(0.0f, float(kBoxFieldGrid - 1) * kBoxFieldSpacing);
        std::uniform_real_distribution<float> around(-20.0f, float(kBoxFieldGrid) * kBoxFieldSpacing + 20.0f);
        std::vector<RayFieldRay> out;
        for (int i = 0; i < kRayCount; ++i)
        {
            // Rays start 10 units above the grid's full height while targets stay at least one
            // spacing below that height, so the two points never coincide and Normalize gets a
            // vector with length.
            const Vector3f from(around(random), float(kBoxFieldGrid) * kBoxFieldSpacing + 10.0f, around(random));
            const Vector3f to(inField(random), inField(random), inField(random));
            out.push_back({from, Normalize(to - from)});
        }
        return out;
    }();
    return rays;
}

void BM_EngineRaycasts(benchmark::State& state)
{
    // The layer and a main scene of its own, taken down at the end.
    ReleasePhysicsBenchmarkWorld();
    StartPhysicsSDK();
    RecreateMainPhysicsScene(false);
    physx::PxPhysics& physics = *GetPhysicsSDK();
    physx::PxScene& scene = *GetMainPhysicsScene();
    // Kept so that the actors can be released before the scene and the SDK go down.
    std::vector<physx::PxRigidStatic*> boxes;
    ForEachBoxFieldCentre([&](const Vector3f& c) {
        physx::PxRigidStatic* actor = physics.createRigidStatic(physx::PxTransform(physx::PxVec3(c.x, c.y, c.z)));
        actor->createShape(physx::PxBoxGeometry(physx::PxVec3(0.5f, 0.5f, 0.5f)), *GetDefaultSDKMaterial());
        scene.addActor(*actor);
        boxes.push_back(actor);
    });
    const std::vector<RayFieldRay>& rays = RayFieldRays();
    PhysicsQueries& queries = GetPhysicsQueries();
    int hits = 0;
    for (auto _ : state)
    {
        // Cleared for each pass, so the counter reports the hits of one pass and not a sum over
        // iterations; it can then be compared with the other row's.
        hits = 0;
        for (const RayFieldRay& r : rays)
        {
            RaycastHit hit;
            hits += queries.Raycast(Ray(r.origin, r.direction), 200.0f, hit, 0xFFFFFFFFu, 0) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
    for (physx::PxRigidStatic* actor : boxes)
        actor->release();
    ReleaseMainPhysicsScene();
    StopPhysicsSDK();
}
BENCHMARK(BM_EngineRaycasts)->Unit(benchmark::kMillisecond);

void BM_BulletRayTest(benchmark::State& state)
{
    BulletBoxField field;
    btCollisionWorld& world = field.world;
    const std::vector<RayFieldRay>& rays = RayFieldRays();
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const RayFieldRay& r : rays)
        {
            const btVector3 from(r.origin.x, r.origin.y, r.origin.z);
            // Bullet takes an end point instead of a direction and a length. The direction has
            // unit length, so the ray reaches 200 units, like the engine's query.
            const btVector3 to = from + btVector3(r.direction.x, r.direction.y, r.direction.z) * 200.0f;
            // Made anew for each ray: the callback remembers the closest hit fraction so far, and
            // one carried over would discard farther hits of the next ray.
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            world.rayTest(from, to, result);
            hits += result.hasHit() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_BulletRayTest)->Unit(benchmark::kMillisecond);
} // namespace
