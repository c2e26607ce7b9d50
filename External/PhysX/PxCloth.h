#pragma once
// Cloth: a fabric of distance constraints built from a welded triangle mesh
// and a position-based particle solver that steps it.
// Real: Verlet integration in the cloth's own frame (gravity, external
// acceleration, damping), stretch constraints split into vertical and
// horizontal phases by the gravity direction, bending constraints across
// every shared edge, geodesic tethers to the nearest fixed particle, motion
// constraints (a particle stays within its sphere) and separation
// constraints (it stays outside its sphere), collision spheres and
// capsules (particles and virtual particles are pushed out of them), the
// solver frequency (iterations per second), the inertia scale of the
// frame's motion, locking of the particle data, sleeping below the sleep
// velocity.
// Recorded only: friction, collision mass scale, swept contact and the
// compression limit; the solver is not in any scene of the layer, its
// owner steps it.
// Threading: one thread at a time per cloth; clothes are independent.
// Ownership: create/release pairs; a cloth holds its fabric, which the
// caller releases after the cloth.
#include <vector>

#include "External/PhysX/PxCooking.h"
#include "External/PhysX/PxFoundation.h"

namespace physx
{
class PxPhysics;
class PxCloth;

struct PxClothParticle
{
    PxVec3 pos;
    PxReal invWeight = 0.0f;
};
static_assert(sizeof(PxClothParticle) == 16);

struct PxClothParticleMotionConstraint
{
    PxVec3 pos;
    PxReal radius = 0.0f;
};

struct PxClothParticleSeparationConstraint
{
    PxVec3 pos;
    PxReal radius = 0.0f;
};

struct PxClothCollisionSphere
{
    PxVec3 pos;
    PxReal radius = 0.0f;
};

struct PxClothFabricPhaseType
{
    enum Enum : PxU32
    {
        eINVALID = 0,
        eVERTICAL = 1,
        eHORIZONTAL = 2,
        eBENDING = 3,
        eSHEARING = 4,
        eCOUNT = 5,
    };
};

struct PxClothStretchConfig
{
    PxReal stiffness = 1.0f;
    PxReal stiffnessMultiplier = 1.0f;
    PxReal compressionLimit = 1.0f;
    PxReal stretchLimit = 1.0f;
};

struct PxClothTetherConfig
{
    PxReal stiffness = 1.0f;
    PxReal stretchLimit = 1.0f;
};

struct PxClothFlag
{
    enum Enum : PxU32
    {
        eGPU = 1 << 0,
        eSWEPT_CONTACT = 1 << 1,
        eSCENE_COLLISION = 1 << 2,
    };
};

struct PxClothMeshDesc
{
    PxBoundedData points;
    PxBoundedData invMasses;
    PxBoundedData triangles;
    PxBoundedData quads;
    PxU32 flags = 0;
};

// 16-bit indices reach at most this many particles.
inline constexpr PxU32 PX_CLOTH_MAX_16BIT_PARTICLES = 65536;

class PxClothFabric
{
public:
    void release();
    PxU32 getNbParticles() const { return mParticles; }
    PxU32 getNbPhases() const;
    PxU32 getNbConstraints(PxClothFabricPhaseType::Enum phase) const;
    PxU32 getNbTethers() const { return PxU32(mTetherAnchors.size()); }

    struct Constraint
    {
        PxU32 a, b;
        PxReal rest;
        PxClothFabricPhaseType::Enum phase;
    };
    const std::vector<Constraint>& getConstraints() const { return mConstraints; }
    // Per particle: its anchor (itself when it has none) and the length.
    const std::vector<PxU32>& getTetherAnchors() const { return mTetherAnchors; }
    const std::vector<PxReal>& getTetherLengths() const { return mTetherLengths; }

private:
    friend PxClothFabric* PxClothFabricCreate(PxPhysics&, const PxClothMeshDesc&, const PxVec3&, bool);
    PxU32 mParticles = 0;
    std::vector<Constraint> mConstraints;
    std::vector<PxU32> mTetherAnchors;
    std::vector<PxReal> mTetherLengths;
};

// Null when the description has no points, an index out of range, or more
// particles than 16-bit indices can name while it says it uses them.
PxClothFabric* PxClothFabricCreate(PxPhysics& physics, const PxClothMeshDesc& desc, const PxVec3& gravityDir,
                                   bool useGeodesicTether = true);

// The particles while the data is locked; unlock ends the access.
class PxClothParticleData
{
public:
    PxClothParticle* particles = nullptr;
    PxClothParticle* previousParticles = nullptr;
    void unlock();

private:
    friend class PxCloth;
    PxCloth* mOwner = nullptr;
};

struct PxDataAccessFlag
{
    enum Enum : PxU32
    {
        eREADABLE = 1 << 0,
        eWRITABLE = 1 << 1,
    };
};

class PxCloth
{
public:
    // Null without a fabric, or with a particle count that is not the fabric's.
    static PxCloth* create(const PxTransform& globalPose, PxClothFabric& fabric, const PxClothParticle* particles, PxU32 flags);
    void release();
    PxClothFabric* getFabric() const { return mFabric; }
    PxU32 getNbParticles() const { return PxU32(mCurrent.size()); }

    void setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config);
    PxClothStretchConfig getStretchConfig(PxClothFabricPhaseType::Enum type) const;
    void setTetherConfig(const PxClothTetherConfig& config) { mTether = config; }
    PxClothTetherConfig getTetherConfig() const { return mTether; }
    // Per axis, 0 (none) to 1 (all velocity lost per step of 1/60 s).
    void setDampingCoefficient(const PxVec3& damping) { mDamping = damping; }
    PxVec3 getDampingCoefficient() const { return mDamping; }
    void setInertiaScale(PxReal scale) { mInertiaScale = scale; }
    PxReal getInertiaScale() const { return mInertiaScale; }
    void setFrictionCoefficient(PxReal f) { mFriction = f; }
    PxReal getFrictionCoefficient() const { return mFriction; }
    void setCollisionMassScale(PxReal s) { mCollisionMassScale = s; }
    PxReal getCollisionMassScale() const { return mCollisionMassScale; }
    void setClothFlag(PxClothFlag::Enum flag, bool value) { mFlags = value ? (mFlags | flag) : (mFlags & ~PxU32(flag)); }
    PxU32 getClothFlags() const { return mFlags; }
    // Iterations per second; values below 1 are refused.
    void setSolverFrequency(PxReal frequency);
    PxReal getSolverFrequency() const { return mSolverFrequency; }
    void setSleepLinearVelocity(PxReal threshold) { mSleepVelocity = threshold; }
    PxReal getSleepLinearVelocity() const { return mSleepVelocity; }
    void setGravityEnabled(bool enabled) { mGravity = enabled; }
    bool getGravityEnabled() const { return mGravity; }
    // Four indices per particle (three particles and a weight-table entry).
    void setVirtualParticles(PxU32 numParticles, const PxU32* indices, PxU32 numWeights, const PxVec3* weights);
    PxU32 getNbVirtualParticles() const { return PxU32(mVirtualIndices.size() / 4); }
    // Not finite: refused.
    void setExternalAcceleration(const PxVec3& acceleration);
    PxVec3 getExternalAcceleration() const { return mExternalAcceleration; }

    // The pose the next step moves the frame to (particles lag by the
    // inertia scale); setGlobalPose moves it at once, without inertia.
    void setTargetPose(const PxTransform& pose);
    void setGlobalPose(const PxTransform& pose);
    PxTransform getGlobalPose() const { return mPose; }
    void setParticles(const PxClothParticle* current, const PxClothParticle* previous);
    void clearInterpolation() { mHasTarget = false; }
    // Null while already locked.
    PxClothParticleData* lockParticleData(PxU32 flags = PxDataAccessFlag::eREADABLE);

    void setMotionConstraints(const PxClothParticleMotionConstraint* constraints);
    bool getMotionConstraints(PxClothParticleMotionConstraint* out) const;
    PxU32 getNbMotionConstraints() const { return PxU32(mMotion.size()); }
    void setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints);
    PxU32 getNbSeparationConstraints() const { return PxU32(mSeparation.size()); }
    // In the cloth's frame.
    void setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count);
    PxU32 getNbCollisionSpheres() const { return PxU32(mSpheres.size()); }
    void addCollisionCapsule(PxU32 first, PxU32 second);
    PxU32 getNbCollisionCapsules() const { return PxU32(mCapsules.size() / 2); }
    // Out of range: nothing.
    void removeCollisionCapsule(PxU32 index);

    void wakeUp();
    void putToSleep() { mSleeping = true; }
    bool isSleeping() const { return mSleeping; }
    // World box of the particles grown about its centre by inflation.
    PxBounds3 getWorldBounds(PxReal inflation = 1.01f) const;

    // One step of dt; gravity in world space.
    void simulate(PxReal dt, const PxVec3& gravity);

    void* userData = nullptr;

private:
    friend class PxClothParticleData;
    PxCloth() = default;
    void SolveConstraints(PxReal h);
    void Collide();

    PxClothFabric* mFabric = nullptr;
    std::vector<PxClothParticle> mCurrent, mPrevious;
    PxClothStretchConfig mStretch[PxClothFabricPhaseType::eCOUNT];
    PxClothTetherConfig mTether;
    PxVec3 mDamping;
    PxReal mInertiaScale = 1.0f;
    PxReal mFriction = 0.0f;
    PxReal mCollisionMassScale = 0.0f;
    PxU32 mFlags = 0;
    PxReal mSolverFrequency = 300.0f;
    PxReal mSleepVelocity = 0.0f;
    PxReal mSleepTime = 0.0f;
    bool mGravity = true;
    bool mSleeping = false;
    bool mLocked = false;
    bool mHasTarget = false;
    PxVec3 mExternalAcceleration;
    PxTransform mPose{PxIdentity};
    PxTransform mTarget{PxIdentity};
    std::vector<PxClothParticleMotionConstraint> mMotion;
    std::vector<PxClothParticleSeparationConstraint> mSeparation;
    std::vector<PxClothCollisionSphere> mSpheres;
    std::vector<PxU32> mCapsules;
    std::vector<PxU32> mVirtualIndices;
    std::vector<PxVec3> mVirtualWeights;
    PxClothParticleData mData;
};
} // namespace physx
