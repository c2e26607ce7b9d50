#pragma once
// The extensions: start-up and shut-down, rigid-body mass helpers, the
// default filter shader, memory streams and shape poses.
// Real: all of it. Threading and ownership as the objects they work on.
#include "External/PhysX/PxFoundation.h"
#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"

#include <vector>

namespace physx
{
// False when the physics object is not the one in use.
bool PxInitExtensions(PxPhysics& physics);
void PxCloseExtensions();

// Collides every pair (contact default); a pair with a trigger gets the
// trigger default instead.
PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                              PxFilterObjectAttributes attributes1, PxFilterData filterData1, PxPairFlags& pairFlags,
                                              const void* constantBlock, PxU32 constantBlockSize);

class PxRigidBodyExt
{
public:
    // Mass, centre of mass and inertia from the body's simulation shapes at
    // the given density; false (and the body left as it was) when they hold
    // no volume or density is not > 0.
    static bool updateMassAndInertia(PxRigidBody& body, PxReal density, const PxVec3* massLocalPose = nullptr);
    // The same, scaled so that the mass is the given one.
    static bool setMassAndUpdateInertia(PxRigidBody& body, PxReal mass, const PxVec3* massLocalPose = nullptr);
    static void addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode = PxForceMode::eFORCE,
                              bool wakeup = true);
    static void addForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode = PxForceMode::eFORCE,
                                   bool wakeup = true);
    static void addLocalForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode = PxForceMode::eFORCE,
                                   bool wakeup = true);
    static void addLocalForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos,
                                        PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
    // World velocity of the body's point at world position pos.
    static PxVec3 getVelocityAtPos(const PxRigidBody& body, const PxVec3& pos);
};

class PxShapeExt
{
public:
    // The actor's global pose × the shape's local pose.
    static PxTransform getGlobalPose(const PxShape& shape, const PxRigidActor& actor);
};

// A growing byte buffer cooking writes into.
class PxDefaultMemoryOutputStream : public PxOutputStream
{
public:
    PxU32 write(const void* src, PxU32 count) override;
    PxU32 getSize() const { return static_cast<PxU32>(mData.size()); }
    const PxU8* getData() const { return mData.data(); }

private:
    std::vector<PxU8> mData;
};

// Reads a byte block the caller keeps alive.
class PxDefaultMemoryInputData : public PxInputStream
{
public:
    PxDefaultMemoryInputData(const PxU8* data, PxU32 length) : mData(data), mLength(length) {}
    PxU32 read(void* dest, PxU32 count) override;

private:
    const PxU8* mData;
    PxU32 mLength;
    PxU32 mPosition = 0;
};
} // namespace physx
