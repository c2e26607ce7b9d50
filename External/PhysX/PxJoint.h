#pragma once
// Joints between two actors, as far as the scene reports them: a broken
// joint's constraint reaches the simulation event callback's
// onConstraintBreak with the joint as external reference (type eJOINT).
// Real: a fixed joint that holds two actors together until the impulse it
// needs in a step exceeds its break force × the step; then it is broken for
// good and reported once by the next fetchResults.
// Threading: main thread, between steps. Ownership: the engine releases its
// joints before their actors.
#include "External/PhysX/PxFoundation.h"

#include <vector>

namespace physx
{
class PxPhysics;
class PxRigidActor;
class PxConstraint;

struct PxConstraintExtIDs
{
    enum Enum : PxU32
    {
        eJOINT = 1,
    };
};

struct PxJointLayer;

class PxJoint
{
public:
    void release();
    // A force or torque not greater than 0 (or NaN) is refused.
    void setBreakForce(PxReal force, PxReal torque);
    bool isBroken() const;
    // The force the joint last applied (the one it broke under, once broken).
    PxVec3 getConstraintForce() const;

    void* userData = nullptr;

private:
    friend struct PxLayerAccess;
    friend PxJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                                       const PxTransform& localFrame1);
    PxJoint() = default;
    ~PxJoint() = default;
    PxJointLayer* mLayer = nullptr;
};

// Both actors must be in the same scene; null otherwise.
PxJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                            const PxTransform& localFrame1);
} // namespace physx
