// A chain of 200 hinged spheres hanging from the world, stepped 300 times:
// through the engine (game objects with Rigidbody, SphereCollider and
// HingeJoint, the physics manager's fixed step) and the layer, against
// Bullet called directly with hinge constraints between the same bodies.
// And 100 character controllers walking over a floor of boxes, one move
// each per frame, 300 frames, against Bullet's kinematic character
// controller on the same floor. Only the steps and moves are timed.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "Benchmarks/Physics/PhysicsBenchmarkWorld.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/EngineMaterials.h"
#include "Runtime/Physics/Joints.h"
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
constexpr int kLinks = 200;
// This is also the frame count of both controller benchmarks, so a change here alters the length
// of all four runs. For the chain, 300 steps of 0.02 s make 6 simulated seconds.
constexpr int kChainSteps = 300;
constexpr float kChainStepTime = 0.02f;
// With a sphere radius of 0.1 this leaves a gap of 0.1 between neighbours (0.3 - 2 * 0.1). Each
// hinge sits half a spacing from the centres it joins, so the anchors below follow from this
// value.
constexpr float kSpacing = 0.3f;

// The cast is unchecked. It holds because the class ID passed in is T's own, so the component made
// is a T.
template<class T>
T* AddTo(Velka::GameObject& go)
{
    VelkaStr error;
    return static_cast<T*>(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error));
}

// Each iteration needs a new chain, because 300 steps leave the old one swung away from its start.
// Building and destroying it happen with the timer paused, so the measured time is that of the
// fixed steps.
void BM_EngineHingeChain(benchmark::State& state)
{
    PhysicsBenchmarkWorld& engine = GetPhysicsBenchmarkWorld();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<Velka::GameObject*> links;
        Rigidbody* previous = nullptr;
        for (int i = 0; i < kLinks; ++i)
        {
            Velka::GameObject* go = CreateGameObject("Link", "Transform", nullptr);
            // The chain starts out level along x at height 50, from x = 0 to x = 199 * 0.3 = 59.7,
            // and swings down from its first link.
            go->QueryComponentTransform()->SetPosition(Vector3f(float(i) * kSpacing, 50, 0));
            AddTo<SphereCollider>(*go)->SetRadius(0.1f);
            Rigidbody* body = AddTo<Rigidbody>(*go);
            HingeJoint* hinge = AddTo<HingeJoint>(*go);
            // The z axis is at right angles to both the chain and gravity, so the links swing in
            // the x-y plane.
            hinge->SetAxis(Vector3f(0, 0, 1));
            // The anchor is in the link's own space, halfway to the link before it: link 1 stands
            // at x = 0.3, so its hinge is at 0.3 - 0.15 = 0.15, midway between it and link 0.
            hinge->SetAnchor(Vector3f(-kSpacing * 0.5f, 0, 0));
            // For link 0 there is no previous body, and the null connection hinges it to the
            // world; each later link hangs on the one made just before it.
            hinge->SetConnectedBody(PPtr<Rigidbody>(previous));
            previous = body;
            links.push_back(go);
        }
        state.ResumeTiming();
        for (int step = 0; step < kChainSteps; ++step)
            engine.manager->FixedStep(kChainStepTime);
        benchmark::DoNotOptimize(links.back()->QueryComponentTransform()->GetPosition());
        // The world is shared and outlives the iteration, so the links must go before the next
        // chain is built; otherwise the next 300 steps would simulate both chains.
        state.PauseTiming();
        for (Velka::GameObject* go : links)
            DestroyObjectHighLevel(go);
        // The timer has to be running again when the iteration ends, since the next one starts
        // with PauseTiming.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EngineHingeChain)->Unit(benchmark::kMillisecond);

// The same chain with the layer's settings: ten solver iterations, the
// bodies' default angular damping, hinges between neighbours (the first to
// a fixed body).
void BM_BulletHingeChain(benchmark::State& state)
{
    GetPhysicsBenchmarkWorld(); // the same allocator routing as the engine's run
    for (auto _ : state)
    {
        state.PauseTiming();
        // Each object holds plain pointers to those made before it. Locals are destroyed in
        // reverse order, so the world goes first and the configuration last; keep the declarations
        // in this order.
        auto configuration = std::make_unique<btDefaultCollisionConfiguration>();
        auto dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
        auto broadphase = std::make_unique<btDbvtBroadphase>();
        auto solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        auto world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), configuration.get());
        world->setGravity(btVector3(0.0f, -9.81f, 0.0f));
        world->getSolverInfo().m_numIterations = 10;
        // One shape serves all 200 bodies, which point to it without owning it, so it is declared
        // before them and outlives them.
        btSphereShape sphere(0.1f);
        btVector3 inertia;
        // For a solid sphere this is 2/5 * m * r²: 0.4 * 1 * 0.01 = 0.004 about each axis.
        sphere.calculateLocalInertia(1.0f, inertia);
        // Mass 0 makes the body immovable. It is not added to the world and serves just as the
        // other end of the first hinge. Its transform is the identity, so a frame given in its
        // space is in world coordinates.
        btRigidBody fixed(0.0f, nullptr, nullptr);
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        // Hinges refer to the bodies, so this vector comes after theirs and is destroyed before
        // it.
        std::vector<std::unique_ptr<btHingeConstraint>> hinges;
        for (int i = 0; i < kLinks; ++i)
        {
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &sphere, inertia);
            info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(float(i) * kSpacing, 50, 0));
            info.m_angularDamping = 0.05f;
            bodies.push_back(std::make_unique<btRigidBody>(info));
            world->addRigidBody(bodies.back().get());
            // Bullet hinges turn about the z axis of their frames. With no rotation in the frame
            // that is the body's own z, the same axis the engine's hinge is given.
            const btTransform own(btQuaternion::getIdentity(), btVector3(-kSpacing * 0.5f, 0, 0));
            if (i == 0)
            {
                // This is the same point as the link's own pivot, seen from the world: link 0
                // starts at (0, 50, 0), and -0.15 along x from there is (-0.15, 50, 0).
                const btTransform pivot(btQuaternion::getIdentity(), btVector3(-kSpacing * 0.5f, 50, 0));
                hinges.push_back(std::make_unique<btHingeConstraint>(*bodies.back(), fixed, own, pivot, false));
            }
            else
            {
                const btTransform other(btQuaternion::getIdentity(), btVector3(kSpacing * 0.5f, 0, 0));
                // The current body is already in the vector, so size() - 2 is the previous link.
                // Its pivot lies at +0.15 where the current link's lies at -0.15, and the two meet
                // halfway across the 0.3 spacing.
                hinges.push_back(std::make_unique<btHingeConstraint>(*bodies.back(), *bodies[bodies.size() - 2], own, other, false));
            }
            // The true turns off collision between the two bodies the hinge joins.
            world->addConstraint(hinges.back().get(), true);
        }
        state.ResumeTiming();
        // With 0 as the substep limit Bullet takes one step of exactly the time given, with no
        // accumulator or interpolation, so one call matches one FixedStep.
        for (int step = 0; step < kChainSteps; ++step)
            world->stepSimulation(kChainStepTime, 0, kChainStepTime);
        benchmark::DoNotOptimize(bodies.back()->getWorldTransform());
        state.PauseTiming();
        // The world keeps plain pointers, and the vectors are destroyed before it, so both kinds
        // must be taken out here. Constraints go first because they refer to the bodies.
        for (auto& hinge : hinges)
            world->removeConstraint(hinge.get());
        for (auto& body : bodies)
            world->removeRigidBody(body.get());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BulletHingeChain)->Unit(benchmark::kMillisecond);

// Floor and walkers are built once, outside the timed loop. They are not reset between iterations,
// so the walkers start each pass where the last one left them.
void BM_EngineControllersOnBoxes(benchmark::State& state)
{
    GetPhysicsBenchmarkWorld();
    std::vector<Velka::GameObject*> objects;
    for (int x = 0; x < 20; ++x)
        for (int z = 0; z < 20; ++z)
        {
            Velka::GameObject* go = CreateGameObject("Tile", "Transform", nullptr);
            // The tiles are 2 wide and 2 apart, so they meet edge to edge. Centres at -0.5, -0.4
            // and -0.3 with a height of 1 put the tops at 0, 0.1 and 0.2; neighbours along x or z
            // differ by 0.1 or 0.2, so walkers cross small steps all the time.
            go->QueryComponentTransform()->SetPosition(Vector3f(float(x) * 2.0f, float((x + z) % 3) * 0.1f - 0.5f, float(z) * 2.0f));
            AddTo<BoxCollider>(*go)->SetSize(Vector3f(2, 1, 2));
            objects.push_back(go);
        }
    std::vector<CharacterController*> walkers;
    for (int i = 0; i < 100; ++i)
    {
        Velka::GameObject* go = CreateGameObject("Walker", "Transform", nullptr);
        // The walkers stand in a 10 x 10 grid: number 37 starts at x = 7 * 3.5 + 1 = 25.5 and z =
        // 3 * 3.5 + 1 = 11.5. A capsule 2 high centred at 1.5 has its bottom at 0.5, clear of the
        // highest tile top at 0.2.
        go->QueryComponentTransform()->SetPosition(Vector3f(float(i % 10) * 3.5f + 1.0f, 1.5f, float(i / 10) * 3.5f + 1.0f));
        walkers.push_back(AddTo<CharacterController>(*go));
        objects.push_back(go);
    }
    for (auto _ : state)
    {
        // Even walkers head towards +x and odd ones towards -x, while z turns round every 50
        // frames. The -0.1 in y presses them down; Bullet's walkers have gravity for that.
        for (int frame = 0; frame < kChainSteps; ++frame)
            for (size_t i = 0; i < walkers.size(); ++i)
                walkers[i]->Move(Vector3f(i % 2 == 0 ? 0.05f : -0.05f, -0.1f, frame % 100 < 50 ? 0.05f : -0.05f));
        benchmark::DoNotOptimize(walkers.back()->GetCollisionFlags());
    }
    // The engine's world is shared with the other benchmarks, which would otherwise run with this
    // floor and these walkers still in it.
    for (Velka::GameObject* go : objects)
        DestroyObjectHighLevel(go);
}
BENCHMARK(BM_EngineControllersOnBoxes)->Unit(benchmark::kMillisecond);

// The same floor and walkers with the engine's default capsule (radius 0.5,
// height 2), step offset and slope limit; each frame's walk is one update
// of each controller, then the broadphase drops the pairs that ended.
void BM_BulletControllersOnBoxes(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostPairs;
    // This callback is what fills each ghost's own list of overlapping objects. Without it the
    // lists stay empty and the controllers find no tiles to stand on, so it is set before any
    // object is added.
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    // Bullet takes half extents, so this is the engine's 2 x 1 x 2 tile.
    btBoxShape tile(btVector3(1.0f, 0.5f, 1.0f));
    std::vector<std::unique_ptr<btCollisionObject>> tiles;
    for (int x = 0; x < 20; ++x)
        for (int z = 0; z < 20; ++z)
        {
            auto object = std::make_unique<btCollisionObject>();
            object->setCollisionShape(&tile);
            object->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), btVector3(float(x) * 2.0f, float((x + z) % 3) * 0.1f - 0.5f, float(z) * 2.0f)));
            // Tiles are in the static group, and their mask leaves that group out, so touching
            // tiles form no pairs with each other.
            world.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter,
                                     btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            tiles.push_back(std::move(object));
        }
    // The second argument is the distance between the centres of the end caps: 1 + 2 * 0.5 gives
    // the full height of 2.
    btCapsuleShape capsule(0.5f, 1.0f);
    std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
    std::vector<std::unique_ptr<btKinematicCharacterController>> walkers;
    for (int i = 0; i < 100; ++i)
    {
        auto ghost = std::make_unique<btPairCachingGhostObject>();
        ghost->setCollisionShape(&capsule);
        ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
        ghost->setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(float(i % 10) * 3.5f + 1.0f, 1.5f, float(i / 10) * 3.5f + 1.0f)));
        // The mask has no character group, so walkers do not pair with one another and collide
        // just with the floor.
        world.addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter,
                                 btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
        // The controller keeps plain pointers to the ghost and the capsule. Moving the ghost's
        // unique_ptr into the vector below leaves the ghost at the same address, so the pointer
        // stays good.
        auto walker = std::make_unique<btKinematicCharacterController>(ghost.get(), &capsule, 0.3f, btVector3(0, 1, 0));
        walker->setMaxSlope(btRadians(45.0f));
        walker->setGravity(btVector3(0.0f, -9.81f, 0.0f));
        ghosts.push_back(std::move(ghost));
        walkers.push_back(std::move(walker));
    }
    // Bounds and pairs are brought up to date here, so that the first timed frame already finds
    // the tiles under each walker.
    world.updateAabbs();
    broadphase.calculateOverlappingPairs(&dispatcher);
    for (auto _ : state)
    {
        for (int frame = 0; frame < kChainSteps; ++frame)
        {
            for (size_t i = 0; i < walkers.size(); ++i)
            {
                // The walk direction is the displacement for one update, not a speed, so 0.05 here
                // equals the 0.05 given to the engine's Move. The y part is 0 because the
                // controller applies its own gravity.
                walkers[i]->setWalkDirection(btVector3(i % 2 == 0 ? 0.05f : -0.05f, 0.0f, frame % 100 < 50 ? 0.05f : -0.05f));
                walkers[i]->updateAction(&world, kChainStepTime);
            }
            broadphase.calculateOverlappingPairs(&dispatcher);
        }
        benchmark::DoNotOptimize(walkers.back()->onGround());
    }
    // The ghosts and tiles are destroyed before the world, which holds plain pointers to them, so
    // they have to be removed first.
    for (auto& ghost : ghosts)
        world.removeCollisionObject(ghost.get());
    for (auto& object : tiles)
        world.removeCollisionObject(object.get());
}
BENCHMARK(BM_BulletControllersOnBoxes)->Unit(benchmark::kMillisecond);
} // namespace
