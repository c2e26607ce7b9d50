/*
 * Keeps the scene's vehicles in one table so that a step can cast their suspension rays in one
 * batch and advance them in one call. A vehicle's place in the table is also written into the
 * filter words of its body's shapes and wheel rays, which is how the pre-filter recognises a ray's
 * own vehicle. Removal moves vehicles to other places, so changed places are queued and their
 * words rewritten in the next update, before the cast. Without set-up there is no batch, and the
 * update stops before casting.
 */
#include "Runtime/Physics/VehicleTable.h"

#include <algorithm>

#include "External/PhysX/PxScene.h"
#include "External/PhysX/PxVehicle.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ContactsAndTriggers.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
constexpr uint32_t kInitialWheelCapacity = 128;
constexpr uint32_t kWheelCapacityHeadroom = 32;
constexpr size_t kReservedVehicles = 256;

// vehicles and wheelResults run in parallel: entry i of both belongs to the vehicle whose body
// holds index i. PhysX gets them as plain arrays, so they must stay dense and equal in length.
struct VehicleTable
{
    std::vector<physx::PxVehicleNoDrive*> vehicles;
    std::vector<physx::PxVehicleWheelQueryResult> wheelResults;
    uint32_t totalWheelCount = 0;
    // An entry counts only while its bit in dirtyBits is set, so a stale one can stay here and be
    // skipped.
    std::vector<int> dirtyList;
    std::vector<bool> dirtyBits;
    // The ray buffer: one result per wheel of capacity.
    std::vector<physx::PxRaycastQueryResult> rayResults;
    uint32_t capacity = 0;
    physx::PxBatchQuery* batch = nullptr;
    physx::PxVehicleDrivableSurfaceToTireFrictionPairs* frictionPairs = nullptr;
    physx::PxScene* scene = nullptr;
};
VehicleTable s_Table;

// The two roundings mirror each other, so a vehicle takes its wheel count rounded up to 4. Five
// wheels move the total from 8 to 16 (13 rounded up), and removing them takes 16 back to 8 (11
// rounded down).
uint32_t RoundUp4(uint32_t n) { return (n + 3u) & ~3u; }
uint32_t RoundDown4(uint32_t n) { return n & ~3u; }

void MakeBuffer(uint32_t capacity)
{
    VehicleTable& t = s_Table;
    // The batch holds a pointer into rayResults, so it goes before that memory is replaced.
    if (t.batch != nullptr)
        t.batch->release();
    t.batch = nullptr;
    t.rayResults.assign(capacity, physx::PxRaycastQueryResult());
    t.rayResults.shrink_to_fit();
    t.capacity = capacity;
    if (t.scene == nullptr)
        return;
    physx::PxBatchQueryDesc desc;
    desc.raycastResults = t.rayResults.data();
    desc.maxNbRaycasts = capacity;
    desc.preFilterShader = &VehicleRaycastPreFilter;
    t.batch = physx::PxBatchQuery::create(*t.scene, desc);
}

void MarkDirty(int index)
{
    VehicleTable& t = s_Table;
    if (size_t(index) >= t.dirtyBits.size())
        t.dirtyBits.resize(size_t(index) + 1, false);
    if (t.dirtyBits[size_t(index)])
        return;
    t.dirtyBits[size_t(index)] = true;
    t.dirtyList.push_back(index);
}

physx::PxFilterData WithVehicle(physx::PxFilterData data, int index)
{
    // The upper half holds index + 1, so that 0 can mean no vehicle; index 2 gives 0x00030000. The
    // lower half is kept, and 16 bits reach up to index 65534.
    data.word2 = (data.word2 & 0xFFFFu) | (uint32_t(index + 1) << 16);
    return data;
}
} // namespace

int AddVehicle(physx::PxVehicleNoDrive* vehicle, physx::PxWheelQueryResult* wheelResults, uint32_t wheelCount)
{
    VehicleTable& t = s_Table;
    t.totalWheelCount = RoundUp4(t.totalWheelCount + wheelCount);
    const int index = int(t.vehicles.size());
    t.vehicles.push_back(vehicle);
    t.wheelResults.push_back(physx::PxVehicleWheelQueryResult{wheelResults, wheelCount});
    MarkDirty(index);
    return index;
}

void RemoveVehicle(physx::PxVehicleNoDrive* vehicle, int index)
{
    VehicleTable& t = s_Table;
    // A stale index may by now belong to another vehicle, so the pointer has to match too.
    if (index < 0 || size_t(index) >= t.vehicles.size() || t.vehicles[size_t(index)] != vehicle)
        return;
    const uint32_t wheels = t.wheelResults[size_t(index)].nbWheelQueryResults;
    t.totalWheelCount = RoundDown4(t.totalWheelCount > wheels ? t.totalWheelCount - wheels : 0u);
    const int last = int(t.vehicles.size()) - 1;
    if (index < last)
    {
        t.vehicles[size_t(index)] = t.vehicles[size_t(last)];
        t.wheelResults[size_t(index)] = t.wheelResults[size_t(last)];
        // The moved vehicle's filter words still carry its old place. With three vehicles,
        // removing 0 puts vehicle 2 there, and its words say 3 until the next update writes 1.
        MarkDirty(index);
        if (physx::PxRigidDynamic* actor = t.vehicles[size_t(index)]->getRigidDynamicActor())
            if (auto* owner = static_cast<Rigidbody*>(actor->userData))
                owner->SetVehicleIndex(index);
    }
    // Voids a queued entry for the place that disappears, and lets a vehicle added there later be
    // queued afresh.
    if (size_t(last) < t.dirtyBits.size())
        t.dirtyBits[size_t(last)] = false;
    t.vehicles.pop_back();
    t.wheelResults.pop_back();
}

void QueueVehicleFilterRewrite(int index)
{
    if (index >= 0)
        MarkDirty(index);
}

void ForgetWheelContactShape(const physx::PxShape* shape)
{
    if (shape == nullptr)
        return;
    for (const physx::PxVehicleWheelQueryResult& results : s_Table.wheelResults)
        for (uint32_t i = 0; i < results.nbWheelQueryResults; ++i)
        {
            physx::PxWheelQueryResult& r = results.wheelQueryResults[i];
            if (r.tireContactShape != shape)
                continue;
            r.tireContactActor = nullptr;
            r.tireContactShape = nullptr;
            r.isInAir = true;
        }
    // The vehicles' kept rays must not name the shape either.
    for (physx::PxVehicleNoDrive* vehicle : s_Table.vehicles)
        for (physx::PxVehicleNoDrive::RayResult& ray : vehicle->mRays)
            if (ray.block.shape == shape)
                ray = physx::PxVehicleNoDrive::RayResult();
}

void UpdateVehicles(float dt)
{
    VehicleTable& t = s_Table;
    for (int index : t.dirtyList)
    {
        // A place emptied and refilled can be queued twice; the first pass clears its bit and the
        // second is skipped.
        if (size_t(index) >= t.dirtyBits.size() || !t.dirtyBits[size_t(index)] || size_t(index) >= t.vehicles.size())
            continue;
        t.dirtyBits[size_t(index)] = false;
        physx::PxVehicleNoDrive* vehicle = t.vehicles[size_t(index)];
        if (physx::PxRigidDynamic* actor = vehicle->getRigidDynamicActor())
        {
            physx::PxShape* shapes[8];
            for (physx::PxU32 start = 0; start < actor->getNbShapes(); start += 8)
            {
                const physx::PxU32 got = actor->getShapes(shapes, 8, start);
                for (physx::PxU32 k = 0; k < got; ++k)
                    shapes[k]->setQueryFilterData(WithVehicle(shapes[k]->getQueryFilterData(), index));
            }
        }
        // Rays and shapes must carry the same number, or a wheel could stand on its own body.
        physx::PxVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
        for (physx::PxU32 i = 0; i < sim.getNbWheels(); ++i)
            sim.setSceneQueryFilterData(i, WithVehicle(sim.getSceneQueryFilterData(i), index));
    }
    t.dirtyList.clear();
    std::fill(t.dirtyBits.begin(), t.dirtyBits.end(), false);
    // Has to happen before the cast. A total of 132 with room for 128 gives a buffer of 164, so
    // the next few wheels do not rebuild the batch.
    if (t.capacity < t.totalWheelCount)
        MakeBuffer(t.totalWheelCount + kWheelCapacityHeadroom);
    if (t.vehicles.empty() || t.batch == nullptr || t.scene == nullptr)
        return;
    // The update works from the hits this cast leaves with the vehicles, so the order matters.
    physx::PxVehicleSuspensionRaycasts(t.batch, physx::PxU32(t.vehicles.size()), t.vehicles.data(), t.capacity, t.rayResults.data());
    physx::PxVehicleUpdates(dt, t.scene->getGravity(), *t.frictionPairs, physx::PxU32(t.vehicles.size()), t.vehicles.data(),
                            t.wheelResults.data());
}

void SetUpVehicleTable(physx::PxScene& scene)
{
    // This clears the scene pointer too, so it runs before the new scene is stored; MakeBuffer
    // then needs that scene to create the batch.
    ReleaseVehicleTable();
    VehicleTable& t = s_Table;
    t.scene = &scene;
    t.vehicles.reserve(kReservedVehicles);
    t.wheelResults.reserve(kReservedVehicles);
    t.dirtyList.reserve(kReservedVehicles);
    t.dirtyBits.assign(kReservedVehicles, false);
    t.totalWheelCount = 0;
    MakeBuffer(kInitialWheelCapacity);
    t.frictionPairs = physx::PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
    const physx::PxMaterial* surfaces[1] = {nullptr};
    const physx::PxU32 types[1] = {0};
    t.frictionPairs->setup(1, 1, surfaces, types);
}

void ReleaseVehicleTable()
{
    VehicleTable& t = s_Table;
    // Each body's wheels let go of its vehicle, which unregisters it.
    while (!t.vehicles.empty())
    {
        physx::PxVehicleNoDrive* vehicle = t.vehicles.back();
        const size_t before = t.vehicles.size();
        physx::PxRigidDynamic* actor = vehicle->getRigidDynamicActor();
        if (auto* owner = actor != nullptr ? static_cast<Rigidbody*>(actor->userData) : nullptr)
            owner->ReleaseVehicle();
        // If the body did not unregister the vehicle, it is dropped by hand; otherwise the loop
        // would never end.
        if (t.vehicles.size() == before)
        {
            t.vehicles.pop_back();
            t.wheelResults.pop_back();
            vehicle->free();
        }
    }
    if (t.batch != nullptr)
        t.batch->release();
    t.batch = nullptr;
    if (t.frictionPairs != nullptr)
        t.frictionPairs->release();
    t.frictionPairs = nullptr;
    t.rayResults.clear();
    t.capacity = 0;
    t.wheelResults.clear();
    t.dirtyList.clear();
    t.dirtyBits.clear();
    t.totalWheelCount = 0;
    t.scene = nullptr;
}

physx::PxQueryHitType::Enum VehicleRaycastPreFilter(physx::PxFilterData queryData, physx::PxFilterData objectData, const void*,
                                                    physx::PxU32, physx::PxHitFlags&)
{
    // 0 stands for no vehicle, so a match on 0 must not count as the same vehicle.
    const uint32_t vehicle = queryData.word2 >> 16;
    if (vehicle != 0 && vehicle == (objectData.word2 >> 16))
        return physx::PxQueryHitType::eNONE;
    // A disabled wheel slot has zero filter words, and its ray is turned away here.
    if (queryData.word1 == 0 && queryData.word3 == 0)
        return physx::PxQueryHitType::eNONE;
    const Collider* shapeCollider = ColliderFromFilterWord(objectData.word1);
    if (shapeCollider != nullptr && shapeCollider->SupportsIsTrigger() && shapeCollider->GetIsTrigger())
        return physx::PxQueryHitType::eNONE;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && !manager->LayersCollide(int(queryData.word0 & 0xFF), int(objectData.word0 & 0xFF)))
        return physx::PxQueryHitType::eNONE;
    const Collider* wheel = ColliderFromFilterWord(queryData.word1);
    if (wheel != nullptr && shapeCollider != nullptr && wheel->IsIgnoring(*shapeCollider))
        return physx::PxQueryHitType::eNONE;
    return physx::PxQueryHitType::eBLOCK;
}

VehicleTableView GetVehicleTableView()
{
    VehicleTableView view;
    view.vehicles = s_Table.vehicles;
    view.totalWheelCount = s_Table.totalWheelCount;
    view.bufferCapacity = s_Table.capacity;
    view.dirtyList = s_Table.dirtyList;
    return view;
}
