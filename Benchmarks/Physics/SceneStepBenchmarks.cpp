// 1,000 unit boxes dropped in a 10 × 10 × 10 grid onto a ground box and
// stepped 300 times (they fall, pile and settle): through the engine (game
// objects with Rigidbody and BoxCollider, the physics manager's fixed step
// with its pose write-back) and the layer, against Bullet called directly
// with the same scene and settings. Only the steps are timed. Each row
// settles the pile once untimed first (pools, allocator and caches grown;
// the engine's scene is kept from one settle to the next), then three
// times per measurement.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Benchmarks/Physics/PhysicsBenchmarkWorld.h"
#include "Runtime/Physics/EngineMaterials.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"

namespace
{
constexpr int kSteps = 300;
constexpr float kStepTime = 0.02f;
constexpr int kGrid = 10;

// Box i of the grid, 1.5 apart, the lowest 1 above the ground's top at 0.
btVector3 StartOf(int i)
{
    const int x = i % kGrid, z = (i / kGrid) % kGrid, y = i / (kGrid * kGrid);
    return btVector3(float(x) * 1.5f - 7.0f, 1.0f + float(y) * 1.5f, float(z) * 1.5f - 7.0f);
}

Velka::GameObject* MakeBox(const char* name, const btVector3& at, bool body)
{
    Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
    go->QueryComponentTransform()->SetPosition(Vector3f(at.x(), at.y(), at.z()));
    VelkaStr error;
    AddComponentWithRequirements(*go, CLASS_ID(BoxCollider), nullptr, &error);
    if (body)
        AddComponentWithRequirements(*go, CLASS_ID(Rigidbody), nullptr, &error);
    return go;
}

// The pause and resume around the set-up and clean-up of a timed settle;
// nothing for the untimed one.
struct SettleTiming
{
    benchmark::State* state = nullptr;
    void Pause() const
    {
        if (state != nullptr)
            state->PauseTiming();
    }
    void Resume() const
    {
        if (state != nullptr)
            state->ResumeTiming();
    }
};

void EngineSettle(PhysicsBenchmarkWorld& engine, const SettleTiming& timing)
{
    timing.Pause();
    std::vector<Velka::GameObject*> objects;
    Velka::GameObject* ground = MakeBox("Ground", btVector3(0, -0.5f, 0), false);
    ground->QueryComponent<BoxCollider>()->SetSize(Vector3f(100, 1, 100));
    objects.push_back(ground);
    for (int i = 0; i < kGrid * kGrid * kGrid; ++i)
        objects.push_back(MakeBox("Box", StartOf(i), true));
    timing.Resume();
    for (int step = 0; step < kSteps; ++step)
        engine.manager->FixedStep(kStepTime);
    benchmark::DoNotOptimize(objects.back()->QueryComponentTransform()->GetPosition());
    timing.Pause();
    for (Velka::GameObject* go : objects)
        DestroyObjectHighLevel(go);
    timing.Resume();
}

void BM_EngineBoxesSettle(benchmark::State& state)
{
    PhysicsBenchmarkWorld& engine = GetPhysicsBenchmarkWorld();
    EngineSettle(engine, SettleTiming{});
    for (auto _ : state)
        EngineSettle(engine, SettleTiming{&state});
}
BENCHMARK(BM_EngineBoxesSettle)->Iterations(3)->Unit(benchmark::kMillisecond);

// The layer's settings for the same scene: friction 1 and restitution 0.01
// of the default material, ten solver iterations, the sleep threshold of
// the physics settings and the bodies' default angular damping.
void BulletSettle(const SettleTiming& timing)
{
    GetPhysicsBenchmarkWorld(); // the same allocator routing as the engine's run
    const btScalar sleep = std::sqrt(2.0f * 0.005f);
    const btScalar angularDamping = 1.0f - std::pow(1.0f - 0.05f * kStepTime, 1.0f / kStepTime);
    timing.Pause();
    auto configuration = std::make_unique<btDefaultCollisionConfiguration>();
    auto dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
    auto broadphase = std::make_unique<btDbvtBroadphase>();
    auto solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    auto world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), configuration.get());
    world->setGravity(btVector3(0.0f, -9.81f, 0.0f));
    world->getSolverInfo().m_numIterations = 10;
    btBoxShape groundShape(btVector3(50.0f, 0.5f, 50.0f));
    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    btCollisionObject ground;
    ground.setCollisionShape(&groundShape);
    ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    ground.setFriction(1.0f);
    ground.setRestitution(0.01f);
    world->addCollisionObject(&ground);
    btVector3 inertia;
    boxShape.calculateLocalInertia(1.0f, inertia);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (int i = 0; i < kGrid * kGrid * kGrid; ++i)
    {
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), StartOf(i));
        info.m_friction = 1.0f;
        info.m_restitution = 0.01f;
        info.m_angularDamping = angularDamping;
        info.m_linearSleepingThreshold = sleep;
        info.m_angularSleepingThreshold = sleep;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world->addRigidBody(bodies.back().get());
    }
    timing.Resume();
    for (int step = 0; step < kSteps; ++step)
        world->stepSimulation(kStepTime, 0, kStepTime);
    benchmark::DoNotOptimize(bodies.back()->getWorldTransform());
    timing.Pause();
    for (auto& body : bodies)
        world->removeRigidBody(body.get());
    world->removeCollisionObject(&ground);
    bodies.clear();
    world.reset();
    timing.Resume();
}

void BM_BulletBoxesSettle(benchmark::State& state)
{
    BulletSettle(SettleTiming{});
    for (auto _ : state)
        BulletSettle(SettleTiming{&state});
}
BENCHMARK(BM_BulletBoxesSettle)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
