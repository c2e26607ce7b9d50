#pragma once
// Vehicles without a drive model: a rigid dynamic actor carried by up to 20
// raycast wheels that get drive torque, brake torque and steer angle
// directly, the batched suspension rays, and one update of all vehicles.
// Real: the suspension is a spring from full droop (force = spring strength
// x compression + damper rate x compression speed, never pulling), so a
// body of mass m resting on n like wheels compresses each by m g / (n k);
// wheel spin is integrated from drive, brake, damping and the tire torque;
// the tire forces come from the caller's tire-force function and act at
// the tire force point, the suspension force at its own point; each wheel's
// slips use the ground-relative velocity of its contact point. Sub-steps
// change the body's velocities between sub-steps; its pose only moves in
// the scene's step.
// Recorded only: tire data, tire load filter, camber, toe, hand brake,
// maximum steer, the wheel width and the friction pairs' surface types (one
// surface, one tire type). Of a wheel's local pose only the position is
// kept up to date. Suspension rays hit the closest blocking shape the
// pre-filter shader passes.
// Threading: main thread only, never while the vehicle's scene simulates.
// Ownership: allocate/free pairs; the batch query belongs to its creator.
#include <cstddef>
#include <vector>

#include "External/PhysX/PxFoundation.h"
#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxSceneQuery.h"

namespace physx
{
class PxScene;

inline constexpr PxU32 PX_MAX_NB_WHEELS = 20;

struct PxVehicleSuspensionData
{
    PxReal mSpringStrength = 0.0f;
    PxReal mSpringDamperRate = 0.0f;
    PxReal mMaxCompression = 0.3f;
    PxReal mMaxDroop = 0.1f;
    PxReal mSprungMass = 0.0f;
    PxReal mCamberAtRest = 0.0f;
    PxReal mCamberAtMaxCompression = 0.0f;
    PxReal mCamberAtMaxDroop = 0.0f;
};

struct PxVehicleWheelData
{
    PxReal mRadius = 0.0f;
    PxReal mWidth = 0.0f;
    PxReal mMass = 20.0f;
    PxReal mMOI = 0.0f;
    PxReal mDampingRate = 0.25f;
    PxReal mMaxBrakeTorque = 1500.0f;
    PxReal mMaxHandBrakeTorque = 0.0f;
    PxReal mMaxSteer = 0.0f;
    PxReal mToeAngle = 0.0f;
};

struct PxVehicleTireData
{
    PxReal mLatStiffX = 2.0f;
    PxReal mLatStiffY = 17.904932f;
    PxReal mLongitudinalStiffnessPerUnitGravity = 1000.0f;
    PxReal mCamberStiffnessPerUnitGravity = 5.729578f;
    PxReal mFrictionVsSlipGraph[3][2] = {{0.0f, 1.0f}, {0.1f, 1.0f}, {1.0f, 1.0f}};
    PxU32 mType = 0;
};

struct PxVehicleTireLoadFilterData
{
    PxReal mMinNormalisedLoad = 0.0f;
    PxReal mMinFilteredNormalisedLoad = 0.0f;
    PxReal mMaxNormalisedLoad = 10.0f;
    PxReal mMaxFilteredNormalisedLoad = 10.0f;
};

// What a vehicle update found for one wheel.
struct PxWheelQueryResult
{
    PxVec3 suspLineStart;
    PxVec3 suspLineDir;
    PxReal suspLineLength = 0.0f;
    bool isInAir = true;
    PxActor* tireContactActor = nullptr;
    PxShape* tireContactShape = nullptr;
    const PxMaterial* tireSurfaceMaterial = nullptr;
    PxU32 tireSurfaceType = 0xffffffffu;
    PxVec3 tireContactPoint;
    PxVec3 tireContactNormal;
    PxReal tireFriction = 0.0f;
    PxReal suspJounce = 0.0f;
    PxReal suspSpringForce = 0.0f;
    PxVec3 tireLongitudinalDir;
    PxVec3 tireLateralDir;
    PxReal longitudinalSlip = 0.0f;
    PxReal lateralSlip = 0.0f;
    PxReal steerAngle = 0.0f;
    PxTransform localPose{PxIdentity};
};

struct PxVehicleWheelQueryResult
{
    PxWheelQueryResult* wheelQueryResults = nullptr;
    PxU32 nbWheelQueryResults = 0;
};

// The tire-force function: slips, radius and load in; torque on the wheel
// and the longitudinal and lateral force magnitudes out.
using PxVehicleComputeTireForce = void (*)(const void* shaderData, PxReal tireFriction, PxReal longSlip, PxReal latSlip, PxReal camber,
                                           PxReal wheelOmega, PxReal wheelRadius, PxReal recipWheelRadius, PxReal restTireLoad,
                                           PxReal normalisedTireLoad, PxReal tireLoad, PxReal gravity, PxReal recipGravity,
                                           PxReal& wheelTorque, PxReal& tireLongForceMag, PxReal& tireLatForceMag, PxReal& tireAlignMoment);

class PxVehicleWheelsSimData
{
public:
    static PxVehicleWheelsSimData* allocate(PxU32 nbWheels);
    void free();
    PxU32 getNbWheels() const { return PxU32(mWheels.size()); }

    void setSuspensionData(PxU32 id, const PxVehicleSuspensionData& data) { mWheels[id].suspension = data; }
    const PxVehicleSuspensionData& getSuspensionData(PxU32 id) const { return mWheels[id].suspension; }
    void setWheelData(PxU32 id, const PxVehicleWheelData& data) { mWheels[id].wheel = data; }
    const PxVehicleWheelData& getWheelData(PxU32 id) const { return mWheels[id].wheel; }
    void setTireData(PxU32 id, const PxVehicleTireData& data) { mWheels[id].tire = data; }
    const PxVehicleTireData& getTireData(PxU32 id) const { return mWheels[id].tire; }
    void setSuspTravelDirection(PxU32 id, const PxVec3& dir) { mWheels[id].travel = dir; }
    const PxVec3& getSuspTravelDirection(PxU32 id) const { return mWheels[id].travel; }
    // Relative to the centre of mass, in the body's axes.
    void setWheelCentreOffset(PxU32 id, const PxVec3& offset) { mWheels[id].centre = offset; }
    const PxVec3& getWheelCentreOffset(PxU32 id) const { return mWheels[id].centre; }
    void setSuspForceAppPointOffset(PxU32 id, const PxVec3& offset) { mWheels[id].suspPoint = offset; }
    const PxVec3& getSuspForceAppPointOffset(PxU32 id) const { return mWheels[id].suspPoint; }
    void setTireForceAppPointOffset(PxU32 id, const PxVec3& offset) { mWheels[id].tirePoint = offset; }
    const PxVec3& getTireForceAppPointOffset(PxU32 id) const { return mWheels[id].tirePoint; }
    void setWheelShapeMapping(PxU32 id, PxI32 shape) { mWheels[id].shapeMapping = shape; }
    PxI32 getWheelShapeMapping(PxU32 id) const { return mWheels[id].shapeMapping; }
    void setSceneQueryFilterData(PxU32 id, const PxFilterData& data) { mWheels[id].filter = data; }
    const PxFilterData& getSceneQueryFilterData(PxU32 id) const { return mWheels[id].filter; }
    void enableWheel(PxU32 id) { mWheels[id].disabled = false; }
    void disableWheel(PxU32 id) { mWheels[id].disabled = true; }
    bool getIsWheelDisabled(PxU32 id) const { return mWheels[id].disabled; }

    // Below the speed threshold (longitudinal, m/s) stepsBelow sub-steps,
    // else stepsAbove; refused unless all are above 0.
    void setSubStepCount(PxReal thresholdLongitudinalSpeed, PxU32 lowForwardSpeedSubStepCount, PxU32 highForwardSpeedSubStepCount);
    PxReal getSubStepThreshold() const { return mSubStepThreshold; }
    PxU32 getLowSpeedSubSteps() const { return mLowSubSteps; }
    PxU32 getHighSpeedSubSteps() const { return mHighSubSteps; }
    // The floor of the longitudinal slip's denominator (m/s).
    void setMinLongSlipDenominator(PxReal value)
    {
        if (value > 0.0f)
            mMinLongSlipDenominator = value;
    }
    PxReal getMinLongSlipDenominator() const { return mMinLongSlipDenominator; }
    void setTireLoadFilterData(const PxVehicleTireLoadFilterData& data) { mTireLoadFilter = data; }
    const PxVehicleTireLoadFilterData& getTireLoadFilterData() const { return mTireLoadFilter; }
    // Copies every setting of one wheel of another vehicle's data.
    void copy(const PxVehicleWheelsSimData& source, PxU32 sourceWheel, PxU32 targetWheel)
    {
        mWheels[targetWheel] = source.mWheels[sourceWheel];
    }

private:
    friend class PxVehicleNoDrive;
    struct Wheel
    {
        PxVehicleSuspensionData suspension;
        PxVehicleWheelData wheel;
        PxVehicleTireData tire;
        PxVec3 travel{0.0f, -1.0f, 0.0f};
        PxVec3 centre, suspPoint, tirePoint;
        PxI32 shapeMapping = -1;
        PxFilterData filter;
        bool disabled = false;
    };
    std::vector<Wheel> mWheels;
    PxReal mSubStepThreshold = 5.0f;
    PxU32 mLowSubSteps = 3;
    PxU32 mHighSubSteps = 1;
    PxReal mMinLongSlipDenominator = 4.0f;
    PxVehicleTireLoadFilterData mTireLoadFilter;
};

class PxVehicleWheelsDynData
{
public:
    void setToRestState();
    void setUserData(PxU32 id, void* data) { mWheels[id].userData = data; }
    void* getUserData(PxU32 id) const { return mWheels[id].userData; }
    void setTireForceShaderFunction(PxVehicleComputeTireForce function) { mTireForce = function; }
    PxVehicleComputeTireForce getTireForceShaderFunction() const { return mTireForce; }
    void setTireForceShaderData(PxU32 id, const void* data) { mWheels[id].tireShaderData = data; }
    const void* getTireForceShaderData(PxU32 id) const { return mWheels[id].tireShaderData; }
    void setWheelRotationSpeed(PxU32 id, PxReal speed) { mWheels[id].omega = speed; }
    PxReal getWheelRotationSpeed(PxU32 id) const { return mWheels[id].omega; }
    void setWheelRotationAngle(PxU32 id, PxReal angle) { mWheels[id].angle = angle; }
    PxReal getWheelRotationAngle(PxU32 id) const { return mWheels[id].angle; }
    PxU32 getNbWheels() const { return PxU32(mWheels.size()); }

private:
    friend class PxVehicleNoDrive;
    struct Wheel
    {
        void* userData = nullptr;
        const void* tireShaderData = nullptr;
        PxReal omega = 0.0f;
        PxReal angle = 0.0f;
        PxReal driveTorque = 0.0f;
        PxReal brakeTorque = 0.0f;
        PxReal steer = 0.0f;
        PxReal jounce = 0.0f;
        bool hasJounce = false;
    };
    std::vector<Wheel> mWheels;
    PxVehicleComputeTireForce mTireForce = nullptr;
};

// One tire type on one drivable surface; recorded for the update's call.
class PxVehicleDrivableSurfaceToTireFrictionPairs
{
public:
    static PxVehicleDrivableSurfaceToTireFrictionPairs* allocate(PxU32 maxNbTireTypes, PxU32 maxNbSurfaceTypes);
    void setup(PxU32 nbTireTypes, PxU32 nbSurfaceTypes, const PxMaterial** drivableSurfaceMaterials, const PxU32* drivableSurfaceTypes);
    void release();
    PxU32 getNbTireTypes() const { return mTireTypes; }
    PxU32 getNbSurfaceTypes() const { return mSurfaceTypes; }

private:
    PxU32 mTireTypes = 0;
    PxU32 mSurfaceTypes = 0;
};

class PxVehicleNoDrive
{
public:
    static PxVehicleNoDrive* allocate(PxU32 nbWheels);
    // The vehicle drives this actor with the given wheels' settings (copied).
    void setup(PxPhysics* physics, PxRigidDynamic* vehActor, const PxVehicleWheelsSimData& wheelsData);
    void setToRestState();
    void free();

    void setDriveTorque(PxU32 id, PxReal torque);
    PxReal getDriveTorque(PxU32 id) const { return id < mWheelsDynData.mWheels.size() ? mWheelsDynData.mWheels[id].driveTorque : 0.0f; }
    void setBrakeTorque(PxU32 id, PxReal torque);
    PxReal getBrakeTorque(PxU32 id) const { return id < mWheelsDynData.mWheels.size() ? mWheelsDynData.mWheels[id].brakeTorque : 0.0f; }
    // Radians.
    void setSteerAngle(PxU32 id, PxReal angle);
    PxReal getSteerAngle(PxU32 id) const { return id < mWheelsDynData.mWheels.size() ? mWheelsDynData.mWheels[id].steer : 0.0f; }

    PxRigidDynamic* getRigidDynamicActor() const { return mActor; }
    PxU32 getNbWheels() const { return mWheelsSimData.getNbWheels(); }

    PxVehicleWheelsSimData mWheelsSimData;
    PxVehicleWheelsDynData mWheelsDynData;

    // One sub-stepped update of this vehicle from its last raycast results.
    void update(PxReal dt, const PxVec3& gravity, PxWheelQueryResult* results, PxU32 nbResults);
    // The rays of the last raycast pass, one per wheel.
    struct RayResult
    {
        bool hit = false;
        PxRaycastHit block;
    };
    std::vector<RayResult> mRays;

private:
    PxVehicleNoDrive() = default;
    PxRigidDynamic* mActor = nullptr;
};

// The batch query's pre-filter: both records' filter data and the hit
// flags it may narrow.
using PxBatchQueryPreFilterShader = PxQueryHitType::Enum (*)(PxFilterData queryFilterData, PxFilterData objectFilterData,
                                                             const void* constantBlock, PxU32 constantBlockSize, PxHitFlags& hitFlags);
using PxBatchQueryPostFilterShader = PxQueryHitType::Enum (*)(PxFilterData queryFilterData, PxFilterData objectFilterData,
                                                              const void* constantBlock, PxU32 constantBlockSize, const PxQueryHit& hit);

// Where one ray of a batch went.
struct PxRaycastQueryResult
{
    PxRaycastHit block;
    bool hasBlock = false;
    PxU32 nbTouches = 0;
    void* userData = nullptr;
};

struct PxBatchQueryDesc
{
    PxRaycastQueryResult* raycastResults = nullptr;
    PxRaycastHit* raycastTouchBuffer = nullptr;
    PxU32 maxNbRaycasts = 0;
    PxU32 maxRaycastTouches = 0;
    PxBatchQueryPreFilterShader preFilterShader = nullptr;
    PxBatchQueryPostFilterShader postFilterShader = nullptr;
    const void* filterShaderData = nullptr;
    PxU32 filterShaderDataSize = 0;
};

// Rays queued and answered together against one scene.
class PxBatchQuery
{
public:
    static PxBatchQuery* create(const PxScene& scene, const PxBatchQueryDesc& desc);
    void release();
    // Queued rays go out in execute; a ray past the result buffer is dropped.
    void raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, const PxFilterData& filter, void* userData = nullptr);
    void execute();
    const PxBatchQueryDesc& getDesc() const { return mDesc; }
    PxU32 getNbQueued() const { return PxU32(mQueued.size()); }

private:
    PxBatchQuery(const PxScene& scene, const PxBatchQueryDesc& desc) : mScene(scene), mDesc(desc) {}
    struct Ray
    {
        PxVec3 origin, dir;
        PxReal distance;
        PxFilterData filter;
        void* userData;
    };
    const PxScene& mScene;
    PxBatchQueryDesc mDesc;
    std::vector<Ray> mQueued;
};

// Casts one suspension ray per enabled wheel of each vehicle, in order, into
// the results (at most nbSceneQueryResults), and keeps each vehicle's hits.
void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, PxU32 nbVehicles, PxVehicleNoDrive** vehicles, PxU32 nbSceneQueryResults,
                                 PxRaycastQueryResult* sceneQueryResults, const bool* vehiclesToRaycast = nullptr);
// Advances every vehicle by timestep and fills its wheels' query results.
void PxVehicleUpdates(PxReal timestep, const PxVec3& gravity, const PxVehicleDrivableSurfaceToTireFrictionPairs& frictionPairs,
                      PxU32 nbVehicles, PxVehicleNoDrive** vehicles, PxVehicleWheelQueryResult* vehicleWheelQueryResults);
// Each wheel's share of the mass over the given wheel centres (relative to
// the centre of mass at the given point), gravity along axis 0, 1 or 2.
void PxVehicleComputeSprungMasses(PxU32 nbSprungMasses, const PxVec3* sprungMassCoordinates, const PxVec3& centreOfMass, PxReal totalMass,
                                  PxU32 gravityDirection, PxReal* sprungMasses);
} // namespace physx
