// 10,000 closest-hit rays into a field of 1,000 static boxes: through the
// engine's query (filter, hit conversion) and the layer, against Bullet's
// own rayTest on a world of the same boxes, in the same run.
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
constexpr int kRayFieldGrid = 10; // 10 x 10 x 10 boxes
constexpr float kRayFieldSpacing = 3.0f;
constexpr int kRayCount = 10000;

struct RayFieldRay
{
    Vector3f origin, direction;
};

Vector3f RayFieldBoxCentre(int i, int j, int k)
{
    return Vector3f(float(i) * kRayFieldSpacing, float(j) * kRayFieldSpacing, float(k) * kRayFieldSpacing);
}

// Rays from outside the field towards random points in it: most hit a box,
// some slip between them.
const std::vector<RayFieldRay>& RayFieldRays()
{
    static const std::vector<RayFieldRay> rays = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> inField(0.0f, float(kRayFieldGrid - 1) * kRayFieldSpacing);
        std::uniform_real_distribution<float> around(-20.0f, float(kRayFieldGrid) * kRayFieldSpacing + 20.0f);
        std::vector<RayFieldRay> out;
        for (int i = 0; i < kRayCount; ++i)
        {
            const Vector3f from(around(random), float(kRayFieldGrid) * kRayFieldSpacing + 10.0f, around(random));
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
    std::vector<physx::PxRigidStatic*> boxes;
    for (int i = 0; i < kRayFieldGrid; ++i)
        for (int j = 0; j < kRayFieldGrid; ++j)
            for (int k = 0; k < kRayFieldGrid; ++k)
            {
                const Vector3f c = RayFieldBoxCentre(i, j, k);
                physx::PxRigidStatic* actor = physics.createRigidStatic(physx::PxTransform(physx::PxVec3(c.x, c.y, c.z)));
                actor->createShape(physx::PxBoxGeometry(physx::PxVec3(0.5f, 0.5f, 0.5f)), *GetDefaultSDKMaterial());
                scene.addActor(*actor);
                boxes.push_back(actor);
            }
    const std::vector<RayFieldRay>& rays = RayFieldRays();
    PhysicsQueries& queries = GetPhysicsQueries();
    int hits = 0;
    for (auto _ : state)
    {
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
    // Bullet's own allocator, as without the layer.
    ReleasePhysicsBenchmarkWorld();
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btBoxShape shape(btVector3(0.5f, 0.5f, 0.5f));
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    for (int i = 0; i < kRayFieldGrid; ++i)
        for (int j = 0; j < kRayFieldGrid; ++j)
            for (int k = 0; k < kRayFieldGrid; ++k)
            {
                const Vector3f c = RayFieldBoxCentre(i, j, k);
                auto object = std::make_unique<btCollisionObject>();
                object->setCollisionShape(&shape);
                object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
                world.addCollisionObject(object.get());
                objects.push_back(std::move(object));
            }
    world.updateAabbs();
    const std::vector<RayFieldRay>& rays = RayFieldRays();
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const RayFieldRay& r : rays)
        {
            const btVector3 from(r.origin.x, r.origin.y, r.origin.z);
            const btVector3 to = from + btVector3(r.direction.x, r.direction.y, r.direction.z) * 200.0f;
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            world.rayTest(from, to, result);
            hits += result.hasHit() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
    for (auto& object : objects)
        world.removeCollisionObject(object.get());
}
BENCHMARK(BM_BulletRayTest)->Unit(benchmark::kMillisecond);
} // namespace
