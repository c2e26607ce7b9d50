// Vehicles and cloth of the physics layer. 64 four-wheel vehicles on a
// flat ground advanced 300 times, against a plain loop doing the same
// suspension, slip, tire-curve and wheel-spin arithmetic from the same
// precomputed ray hits (and, for information, with the rays cast each
// time); a 32 x 32 cloth hanging from its top row stepped 300 times,
// against Bullet's soft body stepping a like patch.
#include "Benchmarks/Physics/PhysicsBenchmarkWorld.h"
#include "External/PhysX/PxCloth.h"
#include "External/PhysX/PxExtensions.h"
#include "External/PhysX/PxFoundation.h"
#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"
#include "External/PhysX/PxVehicle.h"
#include "Runtime/Physics/VehicleTable.h"
#include "Runtime/Physics/WheelCollider.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace vehicleclothbench
{
constexpr int kVehicles = 64;
constexpr int kSteps = 300;
// 300 steps make six simulated seconds. PlainStep cuts each step into five sub-steps of 4 ms.
constexpr float kDt = 0.02f;

class Allocator : public physx::PxAllocatorCallback
{
public:
    // Memory from the aligned form of new has to go back through the delete of the same alignment,
    // so these two lines change together.
    void* allocate(size_t size, const char*, const char*, int) override { return ::operator new(size, std::align_val_t(16)); }
    void deallocate(void* ptr) override { ::operator delete(ptr, std::align_val_t(16)); }
};

class Errors : public physx::PxErrorCallback
{
public:
    void reportError(physx::PxErrorCode::Enum, const char*, const char*, int) override {}
};

// Runs each task on the submitting thread before submitTask returns, so no worker threads take
// part. The release comes after the run because it reports the task as finished.
class Inline : public physx::PxCpuDispatcher
{
public:
    void submitTask(physx::PxBaseTask& task) override
    {
        task.run();
        task.release();
    }
    physx::PxU32 getWorkerCount() const override { return 0; }
};

// PlainStep reads entry 0 with the longitudinal slip and entry 1 with the lateral one. The fleet's
// wheels get the same array, so both sides use the same curves.
const WheelFrictionCurve kCurves[2] = {{0.4f, 1.0f, 0.8f, 0.5f, 1.0f}, {0.2f, 1.0f, 0.5f, 0.75f, 1.0f}};

// 64 cars of 1000 kg, wheels 0.5 m, springs 35000 / 4500, on one ground box;
// made for each benchmark on a foundation of its own in place of the
// engine's (the layer holds one a process), released when it ends.
struct Fleet
{
    // The foundation and the scene are given these three objects by reference or address. The
    // destructor's body releases both before the members are destroyed, so the callbacks outlive
    // their users.
    Allocator allocator;
    Errors errors;
    Inline dispatcher;
    physx::PxFoundation* foundation = nullptr;
    physx::PxPhysics* physics = nullptr;
    physx::PxScene* scene = nullptr;
    std::vector<physx::PxRigidDynamic*> bodies;
    std::vector<physx::PxVehicleNoDrive*> vehicles;
    std::vector<physx::PxWheelQueryResult> results;
    std::vector<physx::PxVehicleWheelQueryResult> wheelResults;
    std::vector<physx::PxRaycastQueryResult> rays;
    physx::PxBatchQuery* batch = nullptr;
    physx::PxVehicleDrivableSurfaceToTireFrictionPairs* pairs = nullptr;
    physx::PxRigidStatic* ground = nullptr;

    Fleet()
    {
        ReleasePhysicsBenchmarkWorld();
        foundation = physx::PxCreateFoundation(physx::PX_PHYSICS_VERSION, allocator, errors);
        physics = physx::PxCreatePhysics(physx::PX_PHYSICS_VERSION, *foundation, physx::PxTolerancesScale());
        physx::PxInitExtensions(*physics);
        physx::PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = physx::PxVec3(0, -9.81f, 0);
        desc.cpuDispatcher = &dispatcher;
        desc.filterShader = physx::PxDefaultSimulationFilterShader;
        scene = physics->createScene(desc);
        scene->setGravity(desc.gravity);
        physx::PxMaterial* material = physics->createMaterial(0.6f, 0.6f, 0.0f);
        ground = physics->createRigidStatic(physx::PxTransform(physx::PxVec3(0, -0.5f, 0)));
        ground->createShape(physx::PxBoxGeometry(400, 0.5f, 400), *material);
        scene->addActor(*ground);
        // Sized before the loop because each wheelResults entry points at its car's four elements;
        // resizing it later would leave those pointers dangling.
        results.resize(size_t(kVehicles) * 4);
        for (int v = 0; v < kVehicles; ++v)
        {
            // Eight cars a row, 6 apart in x and 8 in z: car 10 stands at x = 12, z = 8. The
            // ground's top is at 0 and the wheel centres are 0.15 below the body's, so they start
            // 0.58 above the ground, the hit distance the plain loop uses.
            const physx::PxVec3 at(float(v % 8) * 6.0f, 0.73f, float(v / 8) * 8.0f);
            physx::PxRigidDynamic* body = physics->createRigidDynamic(physx::PxTransform(at));
            physx::PxShape* shape = body->createShape(physx::PxBoxGeometry(1.0f, 0.25f, 2.0f), *material);
            // The chassis and its own four wheel queries carry the same number in the third word,
            // and each car has another. Counting from 1 keeps car 0 from getting 0: it has
            // 0x10000, the last car 0x400000.
            shape->setQueryFilterData(physx::PxFilterData(0, 0, uint32_t(v + 1) << 16, 0));
            // Has to follow createShape, since the inertia is worked out from the body's shapes.
            physx::PxRigidBodyExt::setMassAndUpdateInertia(*body, 1000.0f);
            scene->addActor(*body);
            physx::PxVehicleNoDrive* vehicle = physx::PxVehicleNoDrive::allocate(4);
            // A reference to the vehicle's own data: the loop below writes straight into the
            // vehicle, and setup is then handed that same object.
            physx::PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
            for (physx::PxU32 i = 0; i < 4; ++i)
            {
                physx::PxVehicleSuspensionData s;
                s.mSpringStrength = 35000.0f;
                s.mSpringDamperRate = 4500.0f;
                s.mMaxCompression = s.mMaxDroop = 0.15f;
                // A quarter of the 1000 kg body; the four shares have to add up to its mass.
                s.mSprungMass = 250.0f;
                sim.setSuspensionData(i, s);
                physx::PxVehicleWheelData w;
                w.mRadius = 0.5f;
                w.mMass = 20.0f;
                w.mMOI = 2.5f;
                sim.setWheelData(i, w);
                // Wheels 0 and 1 are in front and 2 and 3 behind, with the even ones at negative
                // x; wheel 3 is at (0.8, -0.15, -1.25). The steering goes to the front pair and
                // the drive torque to the rear pair.
                const physx::PxVec3 centre(i % 2 == 0 ? -0.8f : 0.8f, -0.15f, i < 2 ? 1.25f : -1.25f);
                sim.setWheelCentreOffset(i, centre);
                // Both forces act one radius below the wheel centre, at y = -0.65 from the body,
                // which is also the plain loop's contact height.
                sim.setTireForceAppPointOffset(i, centre + physx::PxVec3(0, -0.5f, 0));
                sim.setSuspForceAppPointOffset(i, centre + physx::PxVec3(0, -0.5f, 0));
                sim.setSceneQueryFilterData(i, physx::PxFilterData(0, 1, uint32_t(v + 1) << 16, 0));
                vehicle->mWheelsDynData.setTireForceShaderData(i, kCurves);
            }
            // Five sub-steps while the forward speed is below 5, one above it.
            sim.setSubStepCount(5.0f, 5, 1);
            vehicle->mWheelsDynData.setTireForceShaderFunction(&WheelCollider::WheelTireForce);
            vehicle->setup(physics, body, sim);
            vehicle->setDriveTorque(2, 300.0f);
            vehicle->setDriveTorque(3, 300.0f);
            vehicle->setSteerAngle(0, 0.2f);
            vehicle->setSteerAngle(1, 0.2f);
            bodies.push_back(body);
            vehicles.push_back(vehicle);
            wheelResults.push_back({&results[size_t(v) * 4], 4});
        }
        // One ray for each wheel, 256 in all. The batch query keeps writing where Cast reads, so
        // the size has to be final before the address is taken.
        rays.resize(size_t(kVehicles) * 4);
        physx::PxBatchQueryDesc bq;
        bq.raycastResults = rays.data();
        bq.maxNbRaycasts = physx::PxU32(rays.size());
        bq.preFilterShader = &VehicleRaycastPreFilter;
        batch = physx::PxBatchQuery::create(*scene, bq);
        pairs = physx::PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
        // Casts once, after the vehicles and the batch exist, so that updates can run from these
        // hits without casting again.
        Cast();
    }
    // Takes things down from user to used: the batch before its scene, the vehicles before the
    // bodies they drive, the actors before the scene, the scene and the extensions before the
    // physics object, and the foundation last.
    ~Fleet()
    {
        pairs->release();
        batch->release();
        for (physx::PxVehicleNoDrive* vehicle : vehicles)
            vehicle->free();
        for (physx::PxRigidDynamic* body : bodies)
            body->release();
        ground->release();
        scene->release();
        physx::PxCloseExtensions();
        physics->release();
        foundation->release();
    }
    Fleet(const Fleet&) = delete;
    Fleet& operator=(const Fleet&) = delete;
    void Cast() { physx::PxVehicleSuspensionRaycasts(batch, kVehicles, vehicles.data(), physx::PxU32(rays.size()), rays.data()); }
    // Clears only the velocities and wheel spins a pass leaves behind. Torque and steering stay as
    // the constructor set them, and the ray hits are kept. No benchmark simulates the scene
    // itself.
    void Reset()
    {
        for (physx::PxRigidDynamic* b : bodies)
        {
            b->setLinearVelocity(physx::PxVec3(0.0f, 0.0f, 0.0f), false);
            b->setAngularVelocity(physx::PxVec3(0.0f, 0.0f, 0.0f), false);
        }
        for (physx::PxVehicleNoDrive* v : vehicles)
            for (physx::PxU32 i = 0; i < 4; ++i)
                v->mWheelsDynData.setWheelRotationSpeed(i, 0.0f);
    }
    // Works from whatever hits the last Cast left in the rays, and writes each car's wheel results
    // into its slice of the shared array.
    void Update() { physx::PxVehicleUpdates(kDt, scene->getGravity(), *pairs, kVehicles, vehicles.data(), wheelResults.data()); }
};

void BM_VehicleUpdates(benchmark::State& state)
{
    Fleet fleet;
    for (auto _ : state)
    {
        fleet.Reset();
        for (int s = 0; s < kSteps; ++s)
            fleet.Update();
        benchmark::DoNotOptimize(fleet.results.data());
    }
    // An item is one car advanced by one step, 19,200 a pass, in all three vehicle rows, so their
    // rates compare directly.
    state.SetItemsProcessed(state.iterations() * kSteps * kVehicles);
}
BENCHMARK(BM_VehicleUpdates)->Unit(benchmark::kMillisecond);

void BM_VehicleUpdatesWithRaycasts(benchmark::State& state)
{
    Fleet fleet;
    for (auto _ : state)
    {
        fleet.Reset();
        for (int s = 0; s < kSteps; ++s)
        {
            // Fresh hits before each update; set against the row above, the extra time is the
            // price of casting 256 rays a step.
            fleet.Cast();
            fleet.Update();
        }
        benchmark::DoNotOptimize(fleet.results.data());
    }
    state.SetItemsProcessed(state.iterations() * kSteps * kVehicles);
}
BENCHMARK(BM_VehicleUpdatesWithRaycasts)->Unit(benchmark::kMillisecond);

// The reference: the same per-wheel arithmetic over plain arrays.
struct PlainWheel
{
    // The contact point is relative to the body's centre and, like the hit distance, stays fixed
    // through the run: only the velocities and the wheel spin change.
    float hitDistance, contactX, contactY, contactZ;
    float omega, drive, steer;
};
struct PlainCar
{
    float v[3], w[3];
    PlainWheel wheels[4];
};

// Friction for a slip of zero or more; callers pass the absolute value and put the sign back. The
// first cubic climbs from 0 to the extremum and the second eases down to the asymptote value,
// which holds from there on. They meet with zero slope, so there is no kink at the peak. Halfway
// up (u = 0.5) the first gives 0.625 of the extremum value; halfway along, the second gives the
// mean of the two values.
float Curve(const WheelFrictionCurve& c, float s)
{
    if (s < c.extremumSlip)
    {
        const float u = s / c.extremumSlip;
        return (u + u * u - u * u * u) * c.extremumValue;
    }
    if (s < c.asymptoteSlip)
    {
        const float u = (s - c.extremumSlip) / (c.asymptoteSlip - c.extremumSlip);
        return c.extremumValue + (c.asymptoteValue - c.extremumValue) * (3 * u * u - 2 * u * u * u);
    }
    return c.asymptoteValue;
}

struct V3
{
    float x, y, z;
};
V3 Add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Scale(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float DotV(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 CrossV(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Per wheel and sub-step what the layer computes: both point velocities,
// the spring and damper, both slips, both curves and the friction ellipse,
// the implicit wheel spin, and the force and torque of both points.
void PlainStep(PlainCar& car)
{
    const float h = kDt / 5.0f, radius = 0.5f, moi = 2.5f, invMass = 1.0f / 1000.0f;
    const V3 invInertia = {1.0f / 1500.0f, 1.0f / 1700.0f, 1.0f / 500.0f};
    V3 arm[4], fwd[4], lat[4];
    const V3 up = {0, 1, 0}, down = {0, -1, 0};
    for (int i = 0; i < 4; ++i)
    {
        arm[i] = {car.wheels[i].contactX, car.wheels[i].contactY, car.wheels[i].contactZ};
        // The steering is fixed over a step, as in the layer.
        fwd[i] = {std::sin(car.wheels[i].steer), 0.0f, std::cos(car.wheels[i].steer)};
        // With no steering, forward is +z and this gives +x.
        lat[i] = CrossV(up, fwd[i]);
    }
    V3 v = {car.v[0], car.v[1], car.v[2]}, w = {car.w[0], car.w[1], car.w[2]};
    for (int step = 0; step < 5; ++step)
    {
        V3 f = {0, 0, 0}, t = {0, 0, 0};
        for (int i = 0; i < 4; ++i)
        {
            PlainWheel& wh = car.wheels[i];
            // The starting hit at 0.58 is 0.08 past the radius, which leaves a jounce of 0.07. The
            // cap stops a nearer hit from compressing the spring beyond its travel.
            const float jounce = std::min(0.15f - (wh.hitDistance - radius), 0.15f);
            const float jounceSpeed = DotV(Add(v, CrossV(w, arm[i])), down);
            // Jounce is measured from rest, so adding the 0.15 droop gives the full spring length
            // in use: 35000 × 0.22 = 7700 at the start. A sinking body adds damper force. The
            // floor at 0 lets the suspension push but not pull.
            const float spring = std::max(35000.0f * (jounce + 0.15f) + 4500.0f * jounceSpeed, 0.0f);
            const V3 contactVel = Add(v, CrossV(w, arm[i]));
            const float vLong = DotV(contactVel, fwd[i]), vLat = DotV(contactVel, lat[i]);
            // The floor of 4 keeps the slip finite at standstill: a wheel spinning at 10 on a
            // still car slips by 10 × 0.5 / 4 = 1.25. The lateral slip has its own floor of 1.
            const float denom = std::max(std::fabs(vLong), 4.0f);
            const float longSlip = (wh.omega * radius - vLong) / denom;
            const float latSlip = std::atan2(vLat, std::max(std::fabs(vLong), 1.0f));
            float lon = Curve(kCurves[0], std::fabs(longSlip)) * (longSlip >= 0 ? 1.0f : -1.0f);
            // The side force opposes the sideways motion, hence the minus; the longitudinal one
            // follows its slip, as a wheel turning faster than the road drives the car forward.
            float lt = -Curve(kCurves[1], std::fabs(latSlip)) * (latSlip >= 0 ? 1.0f : -1.0f);
            // Kept from before the scaling so that both parts shrink by the same factor and the
            // direction holds: 1 and 1 give k = 2, and each becomes about 0.707.
            const float k = lon * lon + lt * lt;
            if (k > 1.0f)
            {
                lon /= std::sqrt(k);
                lt /= std::sqrt(k);
            }
            const float longForce = lon * spring, latForce = lt * spring;
            // Below half slip the tire's resistance is added to the wheel's inertia, or light
            // wheels would overshoot in a 4 ms sub-step. At the start it is 19.25 beside an
            // inertia of 2.5, so a torque of 300 adds about 0.055 to the spin instead of 0.48.
            const float stiff = std::fabs(longSlip) < 0.5f ? h * radius * radius * spring * 10.0f / denom : 0.0f;
            wh.omega += (wh.drive - longForce * radius - 0.25f * wh.omega) * h / (moi + stiff);
            wh.omega = std::fabs(wh.omega) <= 0.0f ? 0.0f : wh.omega;
            const V3 suspForce = Scale(up, spring);
            const V3 tireForce = Add(Scale(fwd[i], longForce), Scale(lat[i], latForce));
            f = Add(f, Add(suspForce, tireForce));
            t = Add(t, Add(CrossV(arm[i], suspForce), CrossV(arm[i], tireForce)));
        }
        // Applied once all four wheels are summed, so each wheel in a sub-step sees the same body
        // velocity and their order doesn't matter.
        v = Add(v, Scale(f, invMass * h));
        w = Add(w, {t.x * invInertia.x * h, t.y * invInertia.y * h, t.z * invInertia.z * h});
    }
    car.v[0] = v.x;
    car.v[1] = v.y;
    car.v[2] = v.z;
    car.w[0] = w.x;
    car.w[1] = w.y;
    car.w[2] = w.z;
}

void BM_VehiclePlainLoop(benchmark::State& state)
{
    std::vector<PlainCar> cars(kVehicles);
    for (auto _ : state)
    {
        for (PlainCar& car : cars)
        {
            // Each pass starts again from rest, inside the timed part, as Reset does for the
            // fleet.
            car = PlainCar{};
            for (int i = 0; i < 4; ++i)
                car.wheels[i] = PlainWheel{0.58f,
                                           (i % 2 == 0 ? -0.8f : 0.8f),
                                           -0.65f,
                                           (i < 2 ? 1.25f : -1.25f),
                                           0.0f,
                                           i >= 2 ? 300.0f : 0.0f,
                                           i < 2 ? 0.2f : 0.0f};
        }
        // Every car takes a step before any takes the next, the order in which the fleet's update
        // advances them.
        for (int s = 0; s < kSteps; ++s)
            for (PlainCar& car : cars)
                PlainStep(car);
        benchmark::DoNotOptimize(cars.data());
    }
    state.SetItemsProcessed(state.iterations() * kSteps * kVehicles);
}
BENCHMARK(BM_VehiclePlainLoop)->Unit(benchmark::kMillisecond);

// The cloth: 32 x 32 particles 2 cm apart, top row fixed, 120 solver
// iterations per second (the component's default), 60 steps per second.
constexpr int kClothSize = 32;
constexpr float kSpacing = 0.02f;

void BM_ClothLayer(benchmark::State& state)
{
    // Here only for its foundation and physics object; the cloth is stepped by itself and not
    // added to the fleet's scene.
    const Fleet fleet;
    std::vector<physx::PxClothParticle> particles;
    std::vector<physx::PxU16> tris;
    // Particle r × 32 + c lies in row r along z and column c along x. An inverse mass of 0 pins
    // the first row.
    for (int r = 0; r < kClothSize; ++r)
        for (int c = 0; c < kClothSize; ++c)
            particles.push_back({physx::PxVec3(float(c) * kSpacing, 0.0f, float(r) * kSpacing), r == 0 ? 0.0f : 1.0f});
    for (int r = 0; r + 1 < kClothSize; ++r)
        for (int c = 0; c + 1 < kClothSize; ++c)
        {
            const auto i = physx::PxU16(r * kClothSize + c);
            // Two triangles a cell, sharing a diagonal: the first cell gives (0, 1, 32) and (1,
            // 33, 32). The highest index is 1023, well within 16 bits.
            tris.insert(tris.end(), {i, physx::PxU16(i + 1), physx::PxU16(i + kClothSize), physx::PxU16(i + 1),
                                     physx::PxU16(i + kClothSize + 1), physx::PxU16(i + kClothSize)});
        }
    physx::PxClothMeshDesc desc;
    // Positions and inverse masses are read from the same particle array by its stride, so it must
    // stay in place until the fabric is made.
    desc.points = {particles.data(), sizeof(physx::PxClothParticle), physx::PxU32(particles.size())};
    desc.invMasses = {&particles[0].invWeight, sizeof(physx::PxClothParticle), physx::PxU32(particles.size())};
    desc.triangles = {tris.data(), 6, physx::PxU32(tris.size() / 3)};
    desc.flags = physx::PxMeshFlag::e16_BIT_INDICES;
    // Made once outside the timed loop; each pass creates its own cloth from it.
    physx::PxClothFabric* fabric = physx::PxClothFabricCreate(*fleet.physics, desc, physx::PxVec3(0, -1, 0), true);
    for (auto _ : state)
    {
        // A new cloth each pass starts from the flat sheet again, so its creation and release are
        // timed along with the steps.
        physx::PxCloth* cloth = physx::PxCloth::create(physx::PxTransform(physx::PxIdentity), *fabric, particles.data(), 0);
        // At 60 steps a second this makes two iterations a step, which the Bullet row sets
        // directly.
        cloth->setSolverFrequency(120.0f);
        for (int s = 0; s < kSteps; ++s)
            cloth->simulate(1.0f / 60.0f, physx::PxVec3(0, -9.81f, 0));
        benchmark::DoNotOptimize(cloth->getWorldBounds());
        cloth->release();
    }
    // After the last cloth that uses it, and before the fleet's destructor releases the physics
    // object.
    fabric->release();
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_ClothLayer)->Unit(benchmark::kMillisecond);

void BM_ClothBulletSoftBody(benchmark::State& state)
{
    const Fleet fleet; // the same allocator routing as the layer's run
    for (auto _ : state)
    {
        btSoftBodyRigidBodyCollisionConfiguration config;
        btCollisionDispatcher dispatcher(&config);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btSoftRigidDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
        world.setGravity(btVector3(0, -9.81f, 0));
        btSoftBodyWorldInfo& info = world.getWorldInfo();
        // Soft bodies take their gravity from this info and not from the world's setting, so it is
        // given twice.
        info.m_gravity = btVector3(0, -9.81f, 0);
        info.m_sparsesdf.Initialize();
        // 31 gaps of 0.02 between 32 nodes: 0.62 a side, the size of the layer's cloth.
        const btScalar extent = btScalar(kClothSize - 1) * kSpacing;
        // Bending links too (distance 2), as the layer's fabric has them.
        btSoftBody* patch = btSoftBodyHelpers::CreatePatch(info, btVector3(0, 0, 0), btVector3(extent, 0, 0), btVector3(0, 0, extent),
                                                           btVector3(extent, 0, extent), kClothSize, kClothSize, 0, true);
        patch->generateBendingConstraints(2, patch->appendMaterial());
        // The first 32 nodes are the edge along x at z = 0, and a mass of 0 fixes them, matching
        // the layer's pinned row.
        for (int c = 0; c < kClothSize; ++c)
            patch->setMass(c, 0);
        patch->m_cfg.piterations = 2;
        world.addSoftBody(patch);
        // With 0 sub-steps allowed, Bullet takes exactly one step of the length given.
        for (int s = 0; s < kSteps; ++s)
            world.stepSimulation(1.0f / 60.0f, 0);
        benchmark::DoNotOptimize(patch->m_nodes[0].m_x);
        // Out of the world before it is deleted, and deleted while the world info it refers to
        // still exists.
        world.removeSoftBody(patch);
        delete patch;
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_ClothBulletSoftBody)->Unit(benchmark::kMillisecond);
} // namespace vehicleclothbench
