#pragma once
// Character controllers: an upright capsule moved by sweeps, not by the
// solver, shaped like the controller manager and capsule controller of the
// interface the engine calls. A move lifts the capsule by the step offset,
// slides it sideways along what it meets (walls and slopes steeper than the
// slope limit act as vertical walls, walkable slopes are climbed), then puts
// it down again by the lift and the move's downward part; a landing on a
// surface steeper than the slope limit undoes the sideways part.
// Real: sweeps through the scene's query shapes (triggers, the controller's
// own actor and what the filters refuse passed over), the capsule kept the
// contact offset away from what it touches, a kinematic actor carrying the
// capsule so bodies collide with it, hits reported to the hit report during
// the move (shapes, and other controllers as controller hits).
// Approximated: the climbing mode is always "constrained"; density, scale
// coefficient and volume growth are recorded only; obstacles are not
// supported (an obstacle context is never consulted).
// Threading: main thread only, never while its scene simulates.
// Ownership: the manager owns its controllers and releases them with itself.
#include "External/PhysX/PxFoundation.h"
#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxSceneQuery.h"

#include <vector>

namespace physx
{
class PxController;
class PxControllerManager;

// Positions in double precision, as the controller keeps them.
struct PxExtendedVec3
{
    double x = 0.0, y = 0.0, z = 0.0;
    PxExtendedVec3() = default;
    PxExtendedVec3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
};

struct PxControllerCollisionFlag
{
    enum Enum : PxU32
    {
        eCOLLISION_SIDES = 1 << 0,
        eCOLLISION_UP = 1 << 1,
        eCOLLISION_DOWN = 1 << 2,
    };
};
using PxControllerCollisionFlags = PxU32;

struct PxCapsuleClimbingMode
{
    enum Enum : PxU32
    {
        eEASY = 0,
        eCONSTRAINED = 1,
    };
};

struct PxControllerHit
{
    PxController* controller = nullptr;
    PxExtendedVec3 worldPos;
    PxVec3 worldNormal{0.0f, 0.0f, 0.0f};
    // the move's direction and length
    PxVec3 dir{0.0f, 0.0f, 0.0f};
    PxReal length = 0.0f;
};

struct PxControllerShapeHit : PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 triangleIndex = 0xffffffffu;
};

struct PxControllersHit : PxControllerHit
{
    PxController* other = nullptr;
};

struct PxControllerObstacleHit : PxControllerHit
{
    const void* userData = nullptr;
};

class PxUserControllerHitReport
{
public:
    virtual ~PxUserControllerHitReport() = default;
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
    virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;
};

// Whether two controllers collide.
class PxControllerFilterCallback
{
public:
    virtual ~PxControllerFilterCallback() = default;
    virtual bool filter(const PxController& a, const PxController& b) = 0;
};

struct PxControllerFilters
{
    PxControllerFilters() = default;
    PxControllerFilters(const PxFilterData* data, PxQueryFilterCallback* callback = nullptr, PxControllerFilterCallback* cct = nullptr)
        : mFilterData(data), mFilterCallback(callback), mCCTFilterCallback(cct)
    {
    }
    const PxFilterData* mFilterData = nullptr;
    PxQueryFilterCallback* mFilterCallback = nullptr;
    PxQueryFlags mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
    PxControllerFilterCallback* mCCTFilterCallback = nullptr;
};

class PxObstacleContext;

class PxCapsuleControllerDesc
{
public:
    // Radius and height above 0, a step offset not above 2 × radius +
    // height, a positive contact offset, a slope limit cosine in [0, 1],
    // finite values and a material.
    bool isValid() const;
    PxExtendedVec3 position;
    PxVec3 upDirection{0.0f, 1.0f, 0.0f};
    // the cylinder's height between the two half spheres
    PxReal radius = 0.0f;
    PxReal height = 0.0f;
    PxReal stepOffset = 0.5f;
    // cosine of the steepest walkable slope
    PxReal slopeLimit = 0.707f;
    PxReal contactOffset = 0.1f;
    PxReal density = 10.0f;
    PxReal scaleCoeff = 0.8f;
    PxReal volumeGrowth = 1.5f;
    PxCapsuleClimbingMode::Enum climbingMode = PxCapsuleClimbingMode::eEASY;
    PxMaterial* material = nullptr;
    PxUserControllerHitReport* reportCallback = nullptr;
    void* userData = nullptr;
};

class PxController
{
public:
    void release();
    // Returns the sides touched. A displacement that is not finite or longer
    // than 1e6 moves nothing (one error per controller). A move shorter than
    // minDist does nothing but the ground test.
    PxControllerCollisionFlags move(const PxVec3& disp, PxReal minDist, PxReal elapsedTime, const PxControllerFilters& filters,
                                    const PxObstacleContext* obstacles = nullptr);
    // The capsule's centre.
    bool setPosition(const PxExtendedVec3& position);
    const PxExtendedVec3& getPosition() const { return mPosition; }
    void setStepOffset(PxReal offset);
    PxReal getStepOffset() const { return mStepOffset; }
    void setSlopeLimit(PxReal cosine) { mSlopeLimit = cosine; }
    PxReal getSlopeLimit() const { return mSlopeLimit; }
    void setContactOffset(PxReal offset);
    PxReal getContactOffset() const { return mContactOffset; }
    void setRadius(PxReal r);
    PxReal getRadius() const { return mRadius; }
    void setHeight(PxReal h);
    PxReal getHeight() const { return mHeight; }
    PxRigidDynamic* getActor() const { return mActor; }
    // Kept for the interface; sweeps always read the scene as it is.
    void invalidateCache() {}
    PxU32 getRefusedCallCount() const { return mRefused; }
    PxControllerManager* getControllerManager() const { return mManager; }

    void* userData = nullptr;

private:
    friend class PxControllerManager;
    PxController() = default;
    ~PxController() = default;
    void updateShape();
    void refuse(const char* call);

    PxControllerManager* mManager = nullptr;
    PxRigidDynamic* mActor = nullptr;
    PxShape* mShape = nullptr;
    PxExtendedVec3 mPosition;
    PxReal mRadius = 0.5f;
    PxReal mHeight = 1.0f;
    PxReal mStepOffset = 0.5f;
    PxReal mSlopeLimit = 0.707f;
    PxReal mContactOffset = 0.1f;
    PxUserControllerHitReport* mReport = nullptr;
    PxU32 mRefused = 0;
};

class PxControllerManager
{
public:
    void release();
    // Null, with an error, for a description that is not valid.
    PxController* createController(const PxCapsuleControllerDesc& desc);
    PxU32 getNbControllers() const { return static_cast<PxU32>(mControllers.size()); }
    PxScene& getScene() const { return *mScene; }
    // The controller whose actor this is, or null.
    PxController* findController(const PxRigidActor* actor) const;

private:
    friend PxControllerManager* PxCreateControllerManager(PxScene& scene);
    friend class PxController;
    explicit PxControllerManager(PxScene& scene) : mScene(&scene) {}
    ~PxControllerManager() = default;

    PxScene* mScene;
    std::vector<PxController*> mControllers;
};

PxControllerManager* PxCreateControllerManager(PxScene& scene);
} // namespace physx
