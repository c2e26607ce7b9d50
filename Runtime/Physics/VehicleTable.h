#pragma once
// The module's table of vehicles that wheel colliders build on their bodies:
// registration, the rewrite of their query filter words, one batch of
// suspension rays and one vehicle update per fixed step. It lives with the
// main scene: set up when the scene is made, released before it goes.
// Threading: main thread only; the update runs in the fixed step before the
// scene simulates. Errors: none are reported; an index no longer registered
// is skipped.
#include <cstdint>
#include <vector>

#include "External/PhysX/PxSceneQuery.h"

namespace physx
{
class PxVehicleNoDrive;
struct PxWheelQueryResult;
class PxShape;
class PxScene;
} // namespace physx

// Registers a vehicle; answers its index. The total wheel count is rounded
// up to a multiple of 4.
int AddVehicle(physx::PxVehicleNoDrive* vehicle, physx::PxWheelQueryResult* wheelResults, uint32_t wheelCount);
// The last vehicle moves into the hole and its body learns its new index.
void RemoveVehicle(physx::PxVehicleNoDrive* vehicle, int index);
// Queues the index once for a filter rewrite before the next update.
void QueueVehicleFilterRewrite(int index);
// Every wheel standing on the shape is in the air until the next raycast.
void ForgetWheelContactShape(const physx::PxShape* shape);
// Rewrites queued filter words, grows the ray buffer, casts and advances.
void UpdateVehicles(float dt);

// Part of making and releasing the main scene. Release lets each body drop
// its vehicle (its wheels are cleaned up), so no body keeps a freed one.
void SetUpVehicleTable(physx::PxScene& scene);
void ReleaseVehicleTable();

// The suspension rays' pre-filter: never the caster's own vehicle, a
// trigger, an ignored layer pair or an ignored collider.
physx::PxQueryHitType::Enum VehicleRaycastPreFilter(physx::PxFilterData queryData, physx::PxFilterData objectData, const void*,
                                                    physx::PxU32, physx::PxHitFlags&);

// The table's state, for tests.
struct VehicleTableView
{
    std::vector<physx::PxVehicleNoDrive*> vehicles;
    uint32_t totalWheelCount = 0;
    uint32_t bufferCapacity = 0;
    std::vector<int> dirtyList;
};
VehicleTableView GetVehicleTableView();
