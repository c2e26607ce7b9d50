#pragma once
// A physics scene: actors, gravity, the pair filter, the simulation step run
// as tasks, and the contact and trigger reports of each step.
// Real: simulate(dt) advances the scene by one step of dt (semi-implicit
// Euler: velocity first, then position) in tasks handed to the CPU
// dispatcher; fetchResults delivers the step's reports, in the order the
// pairs were found, to the simulation event callback on the calling thread.
// Touching pairs are compared with the previous step's: new ones are found,
// kept ones persist, gone ones (or pairs of removed shapes) are lost.
// Threading: every call on the main thread; between simulate and
// fetchResults only checkResults and fetchResults may be called. The filter
// shader runs on a task thread and reads only its arguments.
// Ownership: the engine owns the actors; releasing the scene takes them out
// of it. The engine owns the callback and the dispatcher and keeps them alive.
#include "External/PhysX/PxFoundation.h"
#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxTask.h"

namespace physx
{
class PxConstraint;

// What the filter shader says of a pair of shapes.
struct PxFilterFlag
{
    enum Enum : PxU32
    {
        eDEFAULT = 0,
        eKILL = 1 << 0,     // never report or collide, until refiltered
        eSUPPRESS = 1 << 1, // the same, here
        eCALLBACK = 1 << 2,
        eNOTIFY = eCALLBACK,
    };
};
using PxFilterFlags = PxU32;

// What a pair does and reports; the shader writes them.
struct PxPairFlag
{
    enum Enum : PxU32
    {
        eSOLVE_CONTACT = 1 << 0,
        eMODIFY_CONTACTS = 1 << 1,
        eNOTIFY_TOUCH_FOUND = 1 << 2,
        eNOTIFY_TOUCH_PERSISTS = 1 << 3,
        eNOTIFY_TOUCH_LOST = 1 << 4,
        eNOTIFY_THRESHOLD_FORCE_FOUND = 1 << 6,
        eNOTIFY_CONTACT_POINTS = 1 << 9,
        eDETECT_DISCRETE_CONTACT = 1 << 10,
        eDETECT_CCD_CONTACT = 1 << 11,
        eCONTACT_DEFAULT = eSOLVE_CONTACT | eDETECT_DISCRETE_CONTACT,
        eTRIGGER_DEFAULT = eNOTIFY_TOUCH_FOUND | eNOTIFY_TOUCH_LOST | eDETECT_DISCRETE_CONTACT,
    };
};
using PxPairFlags = PxU32;

// Bits the shader gets of each shape.
using PxFilterObjectAttributes = PxU32;
struct PxFilterObjectType
{
    enum Enum : PxU32
    {
        eRIGID_STATIC = 0,
        eRIGID_DYNAMIC = 1,
    };
};
struct PxFilterObjectFlag
{
    enum Enum : PxU32
    {
        eKINEMATIC = 1 << 4,
        eTRIGGER = 1 << 5,
    };
};
inline bool PxFilterObjectIsTrigger(PxFilterObjectAttributes a) { return (a & PxFilterObjectFlag::eTRIGGER) != 0; }
inline bool PxFilterObjectIsKinematic(PxFilterObjectAttributes a) { return (a & PxFilterObjectFlag::eKINEMATIC) != 0; }
inline PxFilterObjectType::Enum PxGetFilterObjectType(PxFilterObjectAttributes a) { return static_cast<PxFilterObjectType::Enum>(a & 15u); }

// Called once for each pair of shapes whose bounds start to overlap, and
// again after resetFiltering of either actor. constantBlock is the scene
// description's copy.
using PxSimulationFilterShader = PxFilterFlags (*)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                                   PxFilterObjectAttributes attributes1, PxFilterData filterData1, PxPairFlags& pairFlags,
                                                   const void* constantBlock, PxU32 constantBlockSize);

// Which of a reported pair's shapes were removed (their pointers are then
// only names).
struct PxContactPairFlag
{
    enum Enum : PxU32
    {
        eREMOVED_SHAPE_0 = 1 << 0,
        eREMOVED_SHAPE_1 = 1 << 1,
        eACTOR_PAIR_HAS_FIRST_TOUCH = 1 << 2,
        eACTOR_PAIR_LOST_TOUCH = 1 << 3,
        eINTERNAL_HAS_IMPULSES = 1 << 5,
    };
};

struct PxContactPairPoint
{
    PxVec3 position;
    PxReal separation = 0.0f;
    // From shape 1 towards shape 0.
    PxVec3 normal;
    PxU32 internalFaceIndex0 = 0xffffffffu;
    PxVec3 impulse;
    PxU32 internalFaceIndex1 = 0xffffffffu;
};

struct PxContactPairHeaderFlag
{
    enum Enum : PxU32
    {
        eREMOVED_ACTOR_0 = 1 << 0,
        eREMOVED_ACTOR_1 = 1 << 1,
    };
};

struct PxContactPairHeader
{
    PxRigidActor* actors[2] = {nullptr, nullptr};
    PxU32 flags = 0;
};

struct PxContactPair
{
    PxShape* shapes[2] = {nullptr, nullptr};
    PxU32 contactCount = 0;
    // the reported PxPairFlag events: touch found, persists or lost
    PxPairFlags events = 0;
    // PxContactPairFlag
    PxU32 flags = 0;

    // Copies up to bufferSize points; returns how many.
    PxU32 extractContacts(PxContactPairPoint* buffer, PxU32 bufferSize) const;

    // The layer's copy of the step's points for this pair.
    const PxContactPairPoint* points = nullptr;
};

struct PxTriggerPairFlag
{
    enum Enum : PxU32
    {
        eREMOVED_SHAPE_TRIGGER = 1 << 0,
        eREMOVED_SHAPE_OTHER = 1 << 1,
    };
};

struct PxTriggerPair
{
    PxShape* triggerShape = nullptr;
    PxRigidActor* triggerActor = nullptr;
    PxShape* otherShape = nullptr;
    PxRigidActor* otherActor = nullptr;
    // eNOTIFY_TOUCH_FOUND or eNOTIFY_TOUCH_LOST
    PxPairFlag::Enum status = PxPairFlag::eNOTIFY_TOUCH_FOUND;
    PxU32 flags = 0;
};

struct PxConstraintInfo
{
    PxConstraint* constraint = nullptr;
    void* externalReference = nullptr;
    PxU32 type = 0;
};

// The engine's receiver of a step's reports, inside fetchResults.
class PxSimulationEventCallback
{
public:
    virtual ~PxSimulationEventCallback() = default;
    virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
    virtual void onWake(PxActor** actors, PxU32 count) = 0;
    virtual void onSleep(PxActor** actors, PxU32 count) = 0;
    virtual void onContact(const PxContactPairHeader& pairHeader, const PxContactPair* pairs, PxU32 nbPairs) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;
};

struct PxSceneFlag
{
    enum Enum : PxU32
    {
        eENABLE_ACTIVETRANSFORMS = 1 << 0,
        eENABLE_CCD = 1 << 2,
        eADAPTIVE_FORCE = 1 << 4,
    };
};
using PxSceneFlags = PxU32;

class PxSceneDesc
{
public:
    explicit PxSceneDesc(const PxTolerancesScale& scale) : tolerancesScale(scale) {}

    // A dispatcher and a filter shader are required.
    bool isValid() const;

    PxVec3 gravity;
    PxSimulationEventCallback* simulationEventCallback = nullptr;
    PxSimulationFilterShader filterShader = nullptr;
    const void* filterShaderData = nullptr;
    PxU32 filterShaderDataSize = 0;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    PxSceneFlags flags = 0;
    PxReal bounceThresholdVelocity = 2.0f;
    PxTolerancesScale tolerancesScale;
    void* userData = nullptr;
};

struct PxBulletScene;

class PxScene
{
public:
    // Takes every actor out of the scene (they stay), then releases it.
    void release();
    PxPhysics& getPhysics() const { return *mPhysics; }

    // An actor belongs to at most one scene.
    void addActor(PxActor& actor);
    // Its touching pairs are reported lost (with the removed flags) by the
    // next fetchResults.
    void removeActor(PxActor& actor, bool wakeOnLostTouch = true);
    PxU32 getNbActors(PxActorTypeFlags types) const;
    PxU32 getActors(PxActorTypeFlags types, PxActor** buffer, PxU32 size, PxU32 start = 0) const;

    // Not finite: refused with an error.
    void setGravity(const PxVec3& gravity);
    PxVec3 getGravity() const { return mGravity; }
    // Contacts closing slower than this do not bounce.
    void setBounceThresholdVelocity(PxReal v);
    PxReal getBounceThresholdVelocity() const { return mBounceThreshold; }

    void setSimulationEventCallback(PxSimulationEventCallback* callback, PxU32 client = 0);
    PxSimulationEventCallback* getSimulationEventCallback(PxU32 client = 0) const;

    // The actor's pairs are forgotten and passed through the filter shader
    // again at the next step (touching pairs the shader now drops are lost).
    void resetFiltering(PxActor& actor);

    // Starts a step of elapsedTime > 0 (finite). completionTask, when given,
    // gets a reference that is dropped when the step's tasks are done. The
    // scratch block is not used. Refused (false) while a step runs.
    bool simulate(PxReal elapsedTime, PxBaseTask* completionTask = nullptr, void* scratchMemBlock = nullptr, PxU32 scratchMemBlockSize = 0,
                  bool controlSimulation = true);
    // Whether the step is done; with block, waits until it is.
    bool checkResults(bool block = false);
    // Ends the step: poses and velocities become readable and the reports
    // are delivered. With block false, returns false while the step runs.
    // True without a step too.
    bool fetchResults(bool block = false, PxU32* errorState = nullptr);
    PxTaskManager* getTaskManager() const { return mTaskManager; }
    PxCpuDispatcher* getCpuDispatcher() const;
    PxSceneFlags getFlags() const { return mFlags; }

    void* userData = nullptr;

private:
    friend struct PxLayerAccess;
    PxScene() = default;
    ~PxScene() = default;

    PxPhysics* mPhysics = nullptr;
    PxVec3 mGravity;
    PxReal mBounceThreshold = 2.0f;
    PxSceneFlags mFlags = 0;
    PxTaskManager* mTaskManager = nullptr;
    PxBulletScene* mBullet = nullptr;
};
} // namespace physx
