// The physics layer against Bullet called directly with the same shapes:
// a scene of 1,000 static boxes and 200 convex hulls made, stepped once and
// taken down; and cooking a 2,000-point convex hull.
#include "Benchmarks/Physics/PhysicsBenchmarkWorld.h"
#include "External/PhysX/PxCooking.h"
#include "External/PhysX/PxExtensions.h"
#include "External/PhysX/PxFoundation.h"
#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <LinearMath/btConvexHullComputer.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

namespace
{
// The program's own allocator, as the layer's and Bullet's blocks both take
// it: the two runs pay the same for each allocation.
class BenchAllocator : public physx::PxAllocatorCallback
{
public:
    // PhysX requires blocks aligned to 16 bytes. If memory runs out this form of operator new
    // throws and does not return null.
    void* allocate(size_t size, const char*, const char*, int) override { return ::operator new(size, std::align_val_t(16)); }
    // Memory from an aligned new must go back through the delete with the same alignment, so the
    // 16 here and in allocate have to change together.
    void deallocate(void* ptr) override { ::operator delete(ptr, std::align_val_t(16)); }
};

// The foundation must be given an error callback. This one drops each message, so a failed call
// shows up just in its return value.
class BenchErrors : public physx::PxErrorCallback
{
public:
    void reportError(physx::PxErrorCode::Enum, const char*, const char*, int) override {}
};

// Runs every task at once, on the calling thread.
class InlineDispatcher : public physx::PxCpuDispatcher
{
public:
    // The task is finished before submitTask returns, so the work of a step stays on the thread
    // that asked for it. PhysX's task contract wants release() after run(), as releasing is what
    // lets a waiting continuation go on.
    void submitTask(physx::PxBaseTask& task) override
    {
        task.run();
        task.release();
    }
    // Zero tells the layer that there are no worker threads to share work among.
    physx::PxU32 getWorkerCount() const override { return 0; }
};

// The layer's process-wide objects of one benchmark, in place of the
// engine's (the layer holds one foundation a process), released when it ends.
struct BenchLayer
{
    // The foundation keeps references to the allocator and the error callback. As members they
    // outlive the destructor's body, where the foundation is released, so both can still be used
    // during that release.
    BenchAllocator allocator;
    BenchErrors errors;
    InlineDispatcher dispatcher;
    physx::PxFoundation* foundation;
    physx::PxPhysics* physics;
    physx::PxCooking* cooking;
    physx::PxMaterial* material;

    BenchLayer()
    {
        // This has to come before PxCreateFoundation, because the engine's world holds the
        // process's single foundation until it is released.
        ReleasePhysicsBenchmarkWorld();
        foundation = physx::PxCreateFoundation(physx::PX_PHYSICS_VERSION, allocator, errors);
        physics = physx::PxCreatePhysics(physx::PX_PHYSICS_VERSION, *foundation, physx::PxTolerancesScale());
        // Cooking takes its tolerances from the physics object, so meshes are cooked for the same
        // scale they are used at.
        cooking = physx::PxCreateCooking(physx::PX_PHYSICS_VERSION, *foundation, physx::PxCookingParams(physics->getTolerancesScale()));
        // Static friction 0.6, dynamic friction 0.6 and no bounce.
        material = physics->createMaterial(0.6f, 0.6f, 0.0f);
    }
    // Objects go in the reverse order of their creation, the foundation last, since the others
    // were made from it.
    ~BenchLayer()
    {
        material->release();
        cooking->release();
        physics->release();
        foundation->release();
    }
    // A copy would release the same four objects a second time.
    BenchLayer(const BenchLayer&) = delete;
    BenchLayer& operator=(const BenchLayer&) = delete;
};

// Spreads points evenly over a sphere of radius 0.4, along a spiral from top to bottom. The result
// depends on the count alone, so each run gets the same points.
std::vector<physx::PxVec3> BallPoints(int count)
{
    std::vector<physx::PxVec3> points;
    for (int i = 0; i < count; ++i)
    {
        // Equal steps in y cut the sphere into bands of equal area, one point in each, and the 0.5
        // keeps the points off the poles. For count 24 and i = 0: y = 1 - 1/24 = 0.958 and r =
        // 0.286, which scales to the point (0.114, 0.383, 0).
        const double y = 1.0 - 2.0 * (i + 0.5) / count, r = std::sqrt(1.0 - y * y), phi = 2.399963229728653 * i;
        points.emplace_back(static_cast<float>(0.4 * r * std::cos(phi)), static_cast<float>(0.4 * y),
                            static_cast<float>(0.4 * r * std::sin(phi)));
    }
    return points;
}

// Points inside a box, a few of them on the hull.
std::vector<physx::PxVec3> CloudPoints(int count)
{
    // The fixed seed gives the same cloud on each run, so timings can be compared between runs.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(-0.4f, 0.4f);
    std::vector<physx::PxVec3> points;
    for (int i = 0; i < count; ++i)
        points.emplace_back(u(random), u(random), u(random));
    return points;
}

// The hull the scenes use: 24 points on a ball.
const std::vector<physx::PxVec3>& HullPoints()
{
    static const std::vector<physx::PxVec3> points = BallPoints(24);
    return points;
}

// Cooks the hull into memory and reads it back as a mesh. The caller owns the mesh and has to
// release it before the layer goes.
physx::PxConvexMesh* CookedHull(BenchLayer& layer)
{
    physx::PxConvexMeshDesc desc;
    desc.points.data = HullPoints().data();
    desc.points.count = static_cast<physx::PxU32>(HullPoints().size());
    // The description holds points and no faces, so cooking is told to work out the hull itself.
    desc.flags = physx::PxConvexFlag::eCOMPUTE_CONVEX;
    physx::PxDefaultMemoryOutputStream out;
    layer.cooking->cookConvexMesh(desc, out);
    // The reader works on the output stream's own buffer, so that stream has to stay alive until
    // the mesh is made.
    physx::PxDefaultMemoryInputData in(out.getData(), out.getSize());
    return layer.physics->createConvexMesh(in);
}

// 1,000 boxes on a 40 × 25 grid; 200 hulls resting on them.
physx::PxVec3 BoxAt(int i) { return {static_cast<float>(i % 40) * 1.1f, 0.0f, static_cast<float>(i / 40) * 1.1f}; }
// A spacing of 2.2 is twice that of the boxes, so each hull is centred over a box: hull 21 is at x
// = 2.2, z = 2.2, above box 82. The hull's lowest point is 0.383 below its centre, so it starts at
// 0.89 - 0.383 = 0.507, just above the box tops at 0.5.
physx::PxVec3 HullAt(int i) { return {static_cast<float>(i % 20) * 2.2f, 0.89f, static_cast<float>(i / 20) * 2.2f}; }

// The whole life of the scene is timed: creating it, adding the actors, one step and the releases.
// The hull is cooked once beforehand and stays out of the figure.
void BM_LayerSceneAddAndStep(benchmark::State& state)
{
    BenchLayer layer;
    physx::PxConvexMesh* hull = CookedHull(layer);
    for (auto _ : state)
    {
        physx::PxSceneDesc desc(layer.physics->getTolerancesScale());
        desc.gravity = physx::PxVec3(0.0f, -9.81f, 0.0f);
        desc.cpuDispatcher = &layer.dispatcher;
        desc.filterShader = physx::PxDefaultSimulationFilterShader;
        physx::PxScene* scene = layer.physics->createScene(desc);
        std::vector<physx::PxRigidActor*> actors;
        // Room for all 1,000 boxes and 200 hulls, so the timed loop does not pay for the vector's
        // growth.
        actors.reserve(1200);
        for (int i = 0; i < 1000; ++i)
        {
            physx::PxRigidStatic* a = layer.physics->createRigidStatic(physx::PxTransform(BoxAt(i)));
            a->createShape(physx::PxBoxGeometry(0.5f, 0.5f, 0.5f), *layer.material);
            scene->addActor(*a);
            actors.push_back(a);
        }
        for (int i = 0; i < 200; ++i)
        {
            physx::PxRigidDynamic* a = layer.physics->createRigidDynamic(physx::PxTransform(HullAt(i)));
            a->createShape(physx::PxConvexMeshGeometry(hull), *layer.material);
            scene->addActor(*a);
            actors.push_back(a);
        }
        scene->simulate(0.02f);
        // simulate() starts the step and fetchResults(true) waits for its end; poses may be read
        // and actors released after that.
        scene->fetchResults(true);
        benchmark::DoNotOptimize(actors.back()->getGlobalPose());
        for (physx::PxRigidActor* a : actors)
            a->release();
        scene->release();
    }
    // The mesh is released after the shapes that used it and before the layer's physics object is.
    hull->release();
}
BENCHMARK(BM_LayerSceneAddAndStep)->Unit(benchmark::kMillisecond);

void BM_BulletSceneAddAndStep(benchmark::State& state)
{
    const BenchLayer layer; // the same allocator routing as the layer's run
    std::vector<btVector3> hullPoints;
    for (const physx::PxVec3& p : HullPoints())
        hullPoints.emplace_back(p.x, p.y, p.z);
    btConvexHullComputer computer;
    // The hull is computed once, outside the timed loop, as the layer's is. The stride is that of
    // btVector3, which has a fourth float after x, y and z. The two zeros turn off shrinking.
    computer.compute(&hullPoints[0].x(), static_cast<int>(sizeof(btVector3)), static_cast<int>(hullPoints.size()), 0.0f, 0.0f);
    for (auto _ : state)
    {
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        // Shapes are declared before the objects that point to them, so they are destroyed after
        // them.
        std::vector<std::unique_ptr<btCollisionShape>> shapes;
        std::vector<std::unique_ptr<btCollisionObject>> objects;
        shapes.reserve(1200);
        objects.reserve(1200);
        for (int i = 0; i < 1000; ++i)
        {
            shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
            auto o = std::make_unique<btCollisionObject>();
            const physx::PxVec3 p = BoxAt(i);
            o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            o->setCollisionShape(shapes.back().get());
            o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            world.addCollisionObject(o.get());
            objects.push_back(std::move(o));
        }
        for (int i = 0; i < 200; ++i)
        {
            auto hull = std::make_unique<btConvexHullShape>();
            // The false puts off the bounds update for each point; recalcLocalAabb then does it
            // once for all of them.
            for (int v = 0; v < computer.vertices.size(); ++v)
                hull->addPoint(computer.vertices[v], false);
            hull->recalcLocalAabb();
            hull->setMargin(0.005f);
            // Mass 1 and inertia (1, 1, 1) are what a PhysX dynamic actor has when none is set, as
            // in the layer's run.
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, hull.get(), btVector3(1, 1, 1));
            const physx::PxVec3 p = HullAt(i);
            info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
            auto body = std::make_unique<btRigidBody>(info);
            world.addRigidBody(body.get());
            shapes.push_back(std::move(hull));
            objects.push_back(std::move(body));
        }
        // A substep limit of 0 makes this one step of exactly 0.02 s, like the layer's
        // simulate(0.02f).
        world.stepSimulation(0.02f, 0, 0.02f);
        benchmark::DoNotOptimize(objects.back()->getWorldTransform());
        for (auto& o : objects)
        {
            // upcast gives null for the plain static boxes. Rigid bodies need removeRigidBody, as
            // the dynamics world keeps its own list of them besides the general one. All must
            // leave before the vector is destroyed, which happens ahead of the world.
            if (auto* body = btRigidBody::upcast(o.get()))
                world.removeRigidBody(body);
            else
                world.removeCollisionObject(o.get());
        }
    }
}
BENCHMARK(BM_BulletSceneAddAndStep)->Unit(benchmark::kMillisecond);

// Ball: every point on the hull, so the layer also cuts it down to its
// limits; cloud: few points on the hull, within the limits.
const std::vector<physx::PxVec3>& CookingPoints(int which)
{
    // Both sets are built on the first call and kept for the whole process, so the layer and
    // Bullet work on the very same points.
    static const std::vector<physx::PxVec3> ball = BallPoints(2000);
    static const std::vector<physx::PxVec3> cloud = CloudPoints(2000);
    return which == 0 ? ball : cloud;
}

void BM_LayerCookConvex2000(benchmark::State& state)
{
    BenchLayer layer;
    const std::vector<physx::PxVec3>& points = CookingPoints(static_cast<int>(state.range(0)));
    physx::PxConvexMeshDesc desc;
    desc.points.data = points.data();
    desc.points.count = static_cast<physx::PxU32>(points.size());
    desc.flags = physx::PxConvexFlag::eCOMPUTE_CONVEX;
    for (auto _ : state)
    {
        // A new stream for each pass starts empty; a shared one would keep growing, and getSize()
        // would report the sum of the passes.
        physx::PxDefaultMemoryOutputStream out;
        benchmark::DoNotOptimize(layer.cooking->cookConvexMesh(desc, out));
        benchmark::DoNotOptimize(out.getSize());
    }
    state.SetLabel(state.range(0) == 0 ? "ball" : "cloud");
}
// Argument 0 picks the ball and 1 the cloud, as in CookingPoints and the label.
BENCHMARK(BM_LayerCookConvex2000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BulletHullComputer2000(benchmark::State& state)
{
    const BenchLayer layer;
    const std::vector<physx::PxVec3>& points = CookingPoints(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        btConvexHullComputer computer;
        // Bullet reads the layer's points in place: the stride of PxVec3 steps from one x to the
        // next, so no conversion is timed.
        benchmark::DoNotOptimize(
            computer.compute(&points[0].x, static_cast<int>(sizeof(physx::PxVec3)), static_cast<int>(points.size()), 0.0f, 0.0f));
        benchmark::DoNotOptimize(computer.faces.size());
    }
    state.SetLabel(state.range(0) == 0 ? "ball" : "cloud");
}
BENCHMARK(BM_BulletHullComputer2000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace
