// 10,000 sphere overlaps in a field of 1,000 box colliders: through the
// engine's OverlapSphere (filter, collider list) and the layer, against
// Bullet's own contactTest on a world of the same boxes, in the same run.
// And 10,000 upright capsules (the general convex test) checked for any
// overlap with CheckCapsule and cast 5 units along random directions with
// CapsuleCast, against contactTest and convexSweepTest of the same capsule.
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
// Centres() and Directions() both hold this many entries, and the casts pair them by index.
constexpr int kQueries = 10000;
constexpr float kRadius = 1.5f;

// Centres anywhere in the field: most spheres touch one to a few boxes,
// some none.
const std::vector<Vector3f>& Centres()
{
    static const std::vector<Vector3f> centres = [] {
        std::mt19937 random(11);
        // The range reaches one unit beyond the outermost box centres on each side, so some
        // queries fall at the border of the field.
        std::uniform_real_distribution<float> inField(-1.0f, float(kBoxFieldGrid - 1) * kBoxFieldSpacing + 1.0f);
        std::vector<Vector3f> out;
        for (int i = 0; i < kQueries; ++i)
            out.emplace_back(inField(random), inField(random), inField(random));
        return out;
    }();
    return centres;
}

// Random unit directions, one per centre.
const std::vector<Vector3f>& Directions()
{
    // Built once from a fixed seed, so the engine and Bullet cast along the same directions.
    static const std::vector<Vector3f> directions = [] {
        std::mt19937 random(12);
        // Three independent normal values give a vector with no preferred direction; three uniform
        // ones would favour the corners of a cube.
        std::normal_distribution<float> normal;
        std::vector<Vector3f> out;
        while (out.size() < size_t(kQueries))
        {
            const Vector3f d(normal(random), normal(random), normal(random));
            // Vectors shorter than 0.01 are drawn again, since dividing by so small a length is
            // inexact. That is why the loop runs until the list is full and not a fixed number of
            // times.
            if (SqrMagnitude(d) > 1e-4f)
                out.push_back(Normalize(d));
        }
        return out;
    }();
    return directions;
}

constexpr float kCapsuleRadius = 0.5f;
// Half the distance between the end cap centres. The capsule is 2 * 0.5 + 2 * 0.5 = 2 high and 1
// wide.
constexpr float kCapsuleHalfSegment = 0.5f;
constexpr float kCastDistance = 5.0f;

// The engine's box field, destroyed with the object.
struct EngineBoxField
{
    std::vector<Velka::GameObject*> boxes;
    EngineBoxField()
    {
        // The engine's world has to exist before the first box is created.
        GetPhysicsBenchmarkWorld();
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
    }
    // The world outlives this object, so boxes left behind would add to the hits of the next
    // benchmark.
    ~EngineBoxField()
    {
        for (Velka::GameObject* go : boxes)
            DestroyObjectHighLevel(go);
    }
    // A copy would destroy the same boxes a second time.
    EngineBoxField(const EngineBoxField&) = delete;
    EngineBoxField& operator=(const EngineBoxField&) = delete;
};

void BM_EngineOverlapSphere(benchmark::State& state)
{
    const EngineBoxField field;
    PhysicsQueries& queries = GetPhysicsQueries();
    size_t touched = 0;
    for (auto _ : state)
    {
        // Starting from zero on each pass makes the counter the total of one pass, whatever number
        // of iterations the library picks.
        touched = 0;
        for (const Vector3f& c : Centres())
            touched += queries.OverlapSphere(c, kRadius, 0xFFFFFFFFu, 0).size();
        benchmark::DoNotOptimize(touched);
    }
    // Reported next to the time so that the two runs can be compared: close counts show that the
    // engine and Bullet found the same overlaps.
    state.counters["touched"] = double(touched);
}
BENCHMARK(BM_EngineOverlapSphere)->Unit(benchmark::kMillisecond);

// Counts the objects with a point at or inside the sphere's surface, each once.
struct TouchCounter : btCollisionWorld::ContactResultCallback
{
    // contactTest goes through the world one object at a time, so the points of one box arrive
    // together and remembering the last object is enough to count it once.
    const btCollisionObject* last = nullptr;
    size_t touched = 0;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper* other, int,
                             int) override
    {
        // Bullet can also report points of near pairs that do not touch yet, with a positive
        // distance; those are left out.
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
    // The query object is moved from centre to centre and is not added to the world, so it is not
    // among the objects tested.
    btCollisionObject query;
    query.setCollisionShape(&sphere);
    size_t touched = 0;
    for (auto _ : state)
    {
        touched = 0;
        for (const Vector3f& c : Centres())
        {
            query.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
            // Each query needs a new counter. With a kept one, a box that ended one query and came
            // first in the next would be missed.
            TouchCounter result;
            world.contactTest(&query, result);
            touched += result.touched;
        }
        benchmark::DoNotOptimize(touched);
    }
    state.counters["touched"] = double(touched);
}
BENCHMARK(BM_BulletContactTest)->Unit(benchmark::kMillisecond);

void BM_EngineCheckCapsule(benchmark::State& state)
{
    const EngineBoxField field;
    const PhysicsQueries& queries = GetPhysicsQueries();
    const Vector3f up(0, kCapsuleHalfSegment, 0);
    size_t touching = 0;
    for (auto _ : state)
    {
        touching = 0;
        // The engine takes the centres of the two end caps: for a centre at y = 10 they are at 9.5
        // and 10.5, and the radius extends the capsule from 9 to 11.
        for (const Vector3f& c : Centres())
            touching += queries.CheckCapsule(c - up, c + up, kCapsuleRadius, 0xFFFFFFFFu, 0) ? 1 : 0;
        benchmark::DoNotOptimize(touching);
    }
    state.counters["touching"] = double(touching);
}
BENCHMARK(BM_EngineCheckCapsule)->Unit(benchmark::kMillisecond);

void BM_BulletCapsuleContactTest(benchmark::State& state)
{
    BulletBoxField field;
    // Bullet takes the full length between the cap centres, hence twice the half segment. Its
    // capsule stands along y, so the identity rotation keeps it upright like the engine's.
    btCapsuleShape capsule(kCapsuleRadius, 2.0f * kCapsuleHalfSegment);
    btCollisionObject query;
    query.setCollisionShape(&capsule);
    size_t touching = 0;
    for (auto _ : state)
    {
        touching = 0;
        for (const Vector3f& c : Centres())
        {
            query.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(c.x, c.y, c.z)));
            TouchCounter result;
            field.world.contactTest(&query, result);
            // contactTest gathers the contacts with all boxes, and the count is cut down to yes or
            // no here to match what CheckCapsule returns.
            touching += result.touched > 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(touching);
    }
    state.counters["touching"] = double(touching);
}
BENCHMARK(BM_BulletCapsuleContactTest)->Unit(benchmark::kMillisecond);

void BM_EngineCapsuleCast(benchmark::State& state)
{
    const EngineBoxField field;
    const PhysicsQueries& queries = GetPhysicsQueries();
    const Vector3f up(0, kCapsuleHalfSegment, 0);
    size_t hits = 0;
    float distances = 0;
    for (auto _ : state)
    {
        hits = 0;
        distances = 0;
        for (int i = 0; i < kQueries; ++i)
        {
            const Vector3f& c = Centres()[size_t(i)];
            RaycastHit hit;
            if (queries.CapsuleCast(c - up, c + up, kCapsuleRadius, Directions()[size_t(i)], kCastDistance, hit, 0xFFFFFFFFu, 0))
            {
                ++hits;
                // The hit is read just when the cast reports one. The summed distances are a finer
                // check against Bullet than the number of hits.
                distances += hit.distance;
            }
        }
        benchmark::DoNotOptimize(distances);
    }
    state.counters["hits"] = double(hits);
    state.counters["distance"] = double(distances);
}
BENCHMARK(BM_EngineCapsuleCast)->Unit(benchmark::kMillisecond);

void BM_BulletConvexSweepTest(benchmark::State& state)
{
    BulletBoxField field;
    btCapsuleShape capsule(kCapsuleRadius, 2.0f * kCapsuleHalfSegment);
    size_t hits = 0;
    float distances = 0;
    for (auto _ : state)
    {
        hits = 0;
        distances = 0;
        for (int i = 0; i < kQueries; ++i)
        {
            const Vector3f& c = Centres()[size_t(i)];
            // Bullet sweeps between two positions, where the engine takes a direction and a
            // length. The directions are unit vectors, so this end point lies 5 units away.
            const Vector3f to = c + Directions()[size_t(i)] * kCastDistance;
            const btVector3 from(c.x, c.y, c.z);
            // A new result for each sweep, because it keeps the closest fraction found so far and
            // a used one would hide farther hits.
            btCollisionWorld::ClosestConvexResultCallback result(from, btVector3(to.x, to.y, to.z));
            field.world.convexSweepTest(&capsule, btTransform(btQuaternion::getIdentity(), from),
                                        btTransform(btQuaternion::getIdentity(), btVector3(to.x, to.y, to.z)), result);
            if (result.hasHit())
            {
                ++hits;
                // The fraction is a share of the whole sweep, so 0.3 stands for 0.3 * 5 = 1.5
                // units, the same measure as the engine's hit.distance.
                distances += result.m_closestHitFraction * kCastDistance;
            }
        }
        benchmark::DoNotOptimize(distances);
    }
    state.counters["hits"] = double(hits);
    state.counters["distance"] = double(distances);
}
BENCHMARK(BM_BulletConvexSweepTest)->Unit(benchmark::kMillisecond);
} // namespace overlap_benchmarks
