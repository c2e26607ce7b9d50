// 10,000 sphere overlaps in a field of 1,000 box colliders: through the
// engine's OverlapSphere (filter, collider list) and the layer, against
// Bullet's own contactTest on a world of the same boxes, in the same run.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <random>
#include <vector>

#include "Benchmarks/Physics/BulletBoxField.h"
#include "Benchmarks/Physics/PhysicsBenchmarkWorld.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"

namespace overlap_benchmarks
{
constexpr int kQueries = 10000;
constexpr float kRadius = 1.5f;

// Centres anywhere in the field: most spheres touch one to a few boxes,
// some none.
const std::vector<Vector3f>& Centres()
{
    static const std::vector<Vector3f> centres = [] {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> inField(-1.0f, float(kBoxFieldGrid - 1) * kBoxFieldSpacing + 1.0f);
        std::vector<Vector3f> out;
        for (int i = 0; i < kQueries; ++i)
            out.emplace_back(inField(random), inField(random), inField(random));
        return out;
    }();
    return centres;
}

void BM_EngineOverlapSphere(benchmark::State& state)
{
    GetPhysicsBenchmarkWorld();
    std::vector<Velka::GameObject*> boxes;
    ForEachBoxFieldCentre([&](const Vector3f& c) {
        Velka::GameObject* go = CreateGameObject("Box", "Transform", nullptr);
        go->QueryComponentTransform()->SetPosition(c);
        VelkaStr error;
        AddComponentWithRequirements(*go, CLASS_ID(BoxCollider), nullptr, &error);
        boxes.push_back(go);
    });
    // One step, as in a running game: the boxes take the solver's contact
    // threshold and the broadphase tree the shape the reference's
    // updateAabbs gives its own.
    GetPhysicsBenchmarkWorld().manager->FixedStep(0.02f);
    PhysicsQueries& queries = GetPhysicsQueries();
    size_t touched = 0;
    for (auto _ : state)
    {
        touched = 0;
        for (const Vector3f& c : Centres())
            touched += queries.OverlapSphere(c, kRadius, 0xFFFFFFFFu, 0).size();
        benchmark::DoNotOptimize(touched);
    }
    state.counters["touched"] = double(touched);
    for (Velka::GameObject* go : boxes)
        DestroyObjectHighLevel(go);
}
BENCHMARK(BM_EngineOverlapSphere)->Unit(benchmark::kMillisecond);

// Counts the objects with a point at or inside the sphere's surface, each once.
struct TouchCounter : btCollisionWorld::ContactResultCallback
{
    const btCollisionObject* last = nullptr;
    size_t touched = 0;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper* other, int,
                             int) override
    {
        if (cp.getDistance() <= 0.0f && other->getCollisionObject() != last)
        {
            last = other->getCollisionObject();
            ++touched;
        }
        return 0;
    }
};

void BM_BulletContactTest(benchmark::State& state)
{
    BulletBoxField field;
    btCollisionWorld& world = field.world;
    btSphereShape sphere(kRadius);
    btCollisionObject query;
    query.setCollisionShape(&sphere);
    size_t touched = 0;
    for (auto _ : state)
    {
        touched = 0;
        for (const Vector3f& c : Centres())
        {
            query.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
            TouchCounter result;
            world.contactTest(&query, result);
            touched += result.touched;
        }
        benchmark::DoNotOptimize(touched);
    }
    state.counters["touched"] = double(touched);
}
BENCHMARK(BM_BulletContactTest)->Unit(benchmark::kMillisecond);
} // namespace overlap_benchmarks
