#pragma once
// Joints between two rigid actors (or one actor and the world): fixed,
// revolute (twist about the local x axis of the joint frames, with limits
// and a velocity drive), distance (a spring outside [min, max]) and D6 (six
// motions with limits and drives).
// Real: fixed and D6 joints are the solver's six-axis spring constraint,
// revolute joints its hinge with its motor; a revolute limit and a D6
// twist limit are hard stops of the layer's own (in every step, so a fast
// swing stops at them, bouncing by their restitution above their bounce
// threshold); the distance joint's spring is an implicit spring impulse
// added before each step, so a stiff spring stays stable; break force and
// torque are compared with the constraint's force after each step (the
// solver's impulse over the step), and a broken joint is reported once to
// the scene's onConstraintBreak (type eJOINT).
// Approximated: the D6 linear limit and swing cone are separate limits per
// axis (a box, not a sphere or an ellipse); the slerp drive (used while it
// has stiffness or damping) is a spring on each rotation axis; a velocity
// drive is the solver's motor limited by the force limit; soft limits
// (limit stiffness) act as hard ones.
// Recorded only: projection (the solver has none, so the ePROJECTION flag
// and both tolerances are kept for reading back and change nothing),
// contact distances, the bounce thresholds of D6 linear and swing limits,
// the minimum response threshold, the disable-preprocessing flag, the
// acceleration flag and a spring's force limit, the revolute free-spin
// flag.
// Every setter call, refused or not, is appended to the call log while one
// is set, so the engine's conversions can be checked value by value.
// Threading: main thread only, never while a scene of its actors simulates.
// Ownership: the caller releases each joint; releasing an actor turns its
// joints into joints to the world at the pose the actor's frame had.
#include "External/PhysX/PxFoundation.h"
#include "External/PhysX/PxPhysics.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace physx
{
struct PxBulletJoint;

// One setter call: its name ("PxJoint::setBreakForce") and its arguments as
// floats (flags and enums converted, a transform as p.x p.y p.z q.x q.y q.z
// q.w).
struct PxJointCall
{
    std::string name;
    std::vector<PxReal> values;
};
// Calls go to this log until it is set to null. Main thread only.
void PxSetJointCallLog(std::vector<PxJointCall>* log);

struct PxConstraintExtIDs
{
    enum Enum : PxU32
    {
        eJOINT = 1,
    };
};

struct PxJointActorIndex
{
    enum Enum : PxU32
    {
        eACTOR0 = 0,
        eACTOR1 = 1,
    };
};

struct PxJointConcreteType
{
    enum Enum : PxU32
    {
        eFIXED = 1,
        eREVOLUTE = 2,
        eDISTANCE = 3,
        eD6 = 4,
    };
};

struct PxConstraintFlag
{
    enum Enum : PxU32
    {
        eBROKEN = 1 << 0,
        ePROJECTION = (1 << 1) | (1 << 2),
        eCOLLISION_ENABLED = 1 << 3,
        eVISUALIZATION = 1 << 5,
        eENABLE_EXTENDED_LIMITS = 1 << 6,
        eDISABLE_PREPROCESSING = 1 << 9,
    };
};
using PxConstraintFlags = PxU32;

class PxJoint
{
public:
    void release();
    PxJointConcreteType::Enum getConcreteType() const { return mType; }

    // Either may be null (the world), not both; statics count as the world
    // with their pose. The same actor twice is refused.
    void setActors(PxRigidActor* actor0, PxRigidActor* actor1);
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const
    {
        actor0 = mActors[0];
        actor1 = mActors[1];
    }
    // The joint frame in the actor's frame (in the world for a null actor).
    void setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& pose);
    PxTransform getLocalPose(PxJointActorIndex::Enum actor) const { return mLocalPose[actor]; }
    // actor1's joint frame seen from actor0's.
    PxTransform getRelativeTransform() const;

    // Non-negative; the largest float means unbreakable.
    void setBreakForce(PxReal force, PxReal torque);
    void getBreakForce(PxReal& force, PxReal& torque) const
    {
        force = mBreakForce;
        torque = mBreakTorque;
    }
    void setConstraintFlag(PxConstraintFlag::Enum flag, bool value);
    PxConstraintFlags getConstraintFlags() const { return mFlags; }
    bool isBroken() const { return (mFlags & PxConstraintFlag::eBROKEN) != 0; }
    // The constraint's threshold below which the solver skips it.
    void setMinResponseThreshold(PxReal threshold);
    PxReal getMinResponseThreshold() const { return mMinResponse; }
    // The force and torque (about the joint frame's origin) the constraint
    // put on actor0 in the last step; kept as they were when it broke.
    void getConstraintForce(PxVec3& linear, PxVec3& angular) const
    {
        linear = mForce;
        angular = mTorque;
    }
    // Recorded only (see the file's opening note).
    void setProjectionLinearTolerance(PxReal t);
    PxReal getProjectionLinearTolerance() const { return mProjectionLinear; }
    void setProjectionAngularTolerance(PxReal t);
    PxReal getProjectionAngularTolerance() const { return mProjectionAngular; }
    // Calls refused because a value was not finite or out of range.
    PxU32 getRefusedCallCount() const { return mRefused; }

    void* userData = nullptr;

protected:
    friend struct PxJointAccess;
    PxJoint(PxJointConcreteType::Enum type) : mType(type) {}
    virtual ~PxJoint() = default;
    bool refuse(const char* call);
    void markDirty();
    static void record(const char* name, std::initializer_list<PxReal> values);

    PxJointConcreteType::Enum mType;
    PxRigidActor* mActors[2] = {nullptr, nullptr};
    PxTransform mLocalPose[2];
    PxReal mBreakForce = PX_MAX_F32;
    PxReal mBreakTorque = PX_MAX_F32;
    PxConstraintFlags mFlags = 0;
    PxVec3 mForce{0.0f, 0.0f, 0.0f};
    PxVec3 mTorque{0.0f, 0.0f, 0.0f};
    PxReal mProjectionLinear = 1e10f;
    PxReal mProjectionAngular = 3.14159265f;
    PxReal mMinResponse = 0.0f;
    PxU32 mRefused = 0;
    PxBulletJoint* mBullet = nullptr;
};

class PxFixedJoint : public PxJoint
{
private:
    friend struct PxJointAccess;
    PxFixedJoint() : PxJoint(PxJointConcreteType::eFIXED) {}
};

struct PxJointAngularLimitPair
{
    // Radians, lower <= upper, each within (-2π, 2π); a contact distance
    // in radians; stiffness 0 makes the limit hard.
    PxReal lower = -1.5707963f;
    PxReal upper = 1.5707963f;
    PxReal contactDistance = 0.1f;
    PxReal restitution = 0.0f;
    PxReal bounceThreshold = 0.5f;
    PxReal stiffness = 0.0f;
    PxReal damping = 0.0f;
    PxJointAngularLimitPair() = default;
    PxJointAngularLimitPair(PxReal lo, PxReal hi, PxReal contact = 0.1f) : lower(lo), upper(hi), contactDistance(contact) {}
};

struct PxRevoluteJointFlag
{
    enum Enum : PxU32
    {
        eLIMIT_ENABLED = 1 << 0,
        eDRIVE_ENABLED = 1 << 1,
        eDRIVE_FREESPIN = 1 << 2,
    };
};
using PxRevoluteJointFlags = PxU32;

class PxRevoluteJoint : public PxJoint
{
public:
    // actor1's twist about the joint's x axis relative to actor0, radians in
    // (-π, π].
    PxReal getAngle() const;
    PxReal getVelocity() const;
    void setLimit(const PxJointAngularLimitPair& limit);
    PxJointAngularLimitPair getLimit() const { return mLimit; }
    // The drive turns actor1 relative to actor0 at this velocity (rad/s),
    // with at most the force limit's torque.
    void setDriveVelocity(PxReal velocity);
    PxReal getDriveVelocity() const { return mDriveVelocity; }
    void setDriveForceLimit(PxReal limit);
    PxReal getDriveForceLimit() const { return mDriveForceLimit; }
    void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value);
    PxRevoluteJointFlags getRevoluteJointFlags() const { return mRevoluteFlags; }

private:
    friend struct PxJointAccess;
    PxRevoluteJoint() : PxJoint(PxJointConcreteType::eREVOLUTE) {}
    PxJointAngularLimitPair mLimit;
    PxReal mDriveVelocity = 0.0f;
    PxReal mDriveForceLimit = PX_MAX_F32;
    PxRevoluteJointFlags mRevoluteFlags = 0;
};

struct PxDistanceJointFlag
{
    enum Enum : PxU32
    {
        eMAX_DISTANCE_ENABLED = 1 << 1,
        eMIN_DISTANCE_ENABLED = 1 << 2,
        eSPRING_ENABLED = 1 << 3,
    };
};
using PxDistanceJointFlags = PxU32;

class PxDistanceJoint : public PxJoint
{
public:
    // The distance between the two joint frames' origins.
    PxReal getDistance() const;
    void setMinDistance(PxReal d);
    PxReal getMinDistance() const { return mMin; }
    void setMaxDistance(PxReal d);
    PxReal getMaxDistance() const { return mMax; }
    // The slack the distance may leave [min, max] by before the spring acts.
    void setTolerance(PxReal t);
    PxReal getTolerance() const { return mTolerance; }
    void setStiffness(PxReal k);
    PxReal getStiffness() const { return mStiffness; }
    void setDamping(PxReal c);
    PxReal getDamping() const { return mDamping; }
    void setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value);
    void setDistanceJointFlags(PxDistanceJointFlags flags);
    PxDistanceJointFlags getDistanceJointFlags() const { return mDistanceFlags; }

private:
    friend struct PxJointAccess;
    PxDistanceJoint() : PxJoint(PxJointConcreteType::eDISTANCE) {}
    PxReal mMin = 0.0f;
    PxReal mMax = 0.0f;
    PxReal mTolerance = 0.025f;
    PxReal mStiffness = 0.0f;
    PxReal mDamping = 0.0f;
    PxDistanceJointFlags mDistanceFlags = PxDistanceJointFlag::eMAX_DISTANCE_ENABLED;
};

struct PxJointLinearLimit
{
    // The largest distance from the other frame's origin.
    PxReal value = PX_MAX_F32;
    PxReal restitution = 0.0f;
    PxReal bounceThreshold = 0.5f;
    PxReal stiffness = 0.0f;
    PxReal damping = 0.0f;
    PxReal contactDistance = 0.01f;
};

struct PxJointLimitCone
{
    // Radians in (0, π), about the frame's y and z axes.
    PxReal yAngle = 1.5707963f;
    PxReal zAngle = 1.5707963f;
    PxReal restitution = 0.0f;
    PxReal bounceThreshold = 0.5f;
    PxReal stiffness = 0.0f;
    PxReal damping = 0.0f;
    PxReal contactDistance = 0.1f;
};

struct PxD6Axis
{
    enum Enum : PxU32
    {
        eX = 0,
        eY = 1,
        eZ = 2,
        eTWIST = 3,
        eSWING1 = 4,
        eSWING2 = 5,
        eCOUNT = 6,
    };
};

struct PxD6Motion
{
    enum Enum : PxU32
    {
        eLOCKED = 0,
        eLIMITED = 1,
        eFREE = 2,
    };
};

struct PxD6Drive
{
    enum Enum : PxU32
    {
        eX = 0,
        eY = 1,
        eZ = 2,
        eSWING = 3,
        eTWIST = 4,
        eSLERP = 5,
        eCOUNT = 6,
    };
};

struct PxD6JointDriveFlag
{
    enum Enum : PxU32
    {
        eACCELERATION = 1,
    };
};

struct PxD6JointDrive
{
    PxReal stiffness = 0.0f;
    PxReal damping = 0.0f;
    PxReal forceLimit = PX_MAX_F32;
    PxU32 flags = 0;
    PxD6JointDrive() = default;
    PxD6JointDrive(PxReal s, PxReal d, PxReal limit, bool acceleration = false)
        : stiffness(s), damping(d), forceLimit(limit), flags(acceleration ? PxD6JointDriveFlag::eACCELERATION : 0u)
    {
    }
};

class PxD6Joint : public PxJoint
{
public:
    // A motion outside the three values counts as free.
    void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion);
    PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const { return mMotion[axis]; }
    void setLinearLimit(const PxJointLinearLimit& limit);
    PxJointLinearLimit getLinearLimit() const { return mLinearLimit; }
    void setTwistLimit(const PxJointAngularLimitPair& limit);
    PxJointAngularLimitPair getTwistLimit() const { return mTwistLimit; }
    void setSwingLimit(const PxJointLimitCone& limit);
    PxJointLimitCone getSwingLimit() const { return mSwingLimit; }
    // Stiffness pulls towards the drive position, damping towards the drive
    // velocity, with at most the force limit.
    void setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive);
    PxD6JointDrive getDrive(PxD6Drive::Enum index) const { return mDrive[index]; }
    // actor1's joint frame as the drives want it, seen from actor0's.
    void setDrivePosition(const PxTransform& pose);
    PxTransform getDrivePosition() const { return mDrivePosition; }
    void setDriveVelocity(const PxVec3& linear, const PxVec3& angular);
    void getDriveVelocity(PxVec3& linear, PxVec3& angular) const
    {
        linear = mDriveLinear;
        angular = mDriveAngular;
    }
    // The twist of actor1's frame about actor0's x axis, radians in (-π, π].
    PxReal getTwist() const;

private:
    friend struct PxJointAccess;
    PxD6Joint() : PxJoint(PxJointConcreteType::eD6) {}
    PxD6Motion::Enum mMotion[PxD6Axis::eCOUNT] = {PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED,
                                                  PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED};
    PxJointLinearLimit mLinearLimit;
    PxJointAngularLimitPair mTwistLimit;
    PxJointLimitCone mSwingLimit;
    PxD6JointDrive mDrive[PxD6Drive::eCOUNT];
    PxTransform mDrivePosition{PxIdentity};
    PxVec3 mDriveLinear{0.0f, 0.0f, 0.0f};
    PxVec3 mDriveAngular{0.0f, 0.0f, 0.0f};
};

// Null, with an error, for the same actor twice, two null actors or a pose
// that is not valid.
PxFixedJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                                 const PxTransform& localFrame1);
PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                                       const PxTransform& localFrame1);
PxDistanceJoint* PxDistanceJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                                       const PxTransform& localFrame1);
PxD6Joint* PxD6JointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
                           const PxTransform& localFrame1);
// Joints alive now.
PxU32 PxGetNbJoints();
} // namespace physx
