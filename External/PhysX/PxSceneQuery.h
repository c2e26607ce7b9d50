#pragma once
// Scene queries: rays, sweeps of convex geometries and overlaps against the
// shapes of a scene, each candidate shape passed through the caller's pre-
// and post-filter, and the hits handed back through a callback that holds
// the closest blocking hit and a buffer of touching ones.
// Real: all of it, over the solver's broadphase (ray and box walks) and its
// per-shape ray, convex-cast and contact tests. Triangle-mesh hits carry the
// mesh's triangle index and the barycentric coordinates of the hit; sweep
// hits carry neither. Overlaps with boxes (and a sweep's start inside one)
// take the box's exact extents, not the solver's box with its rounded
// edges. Touches come in the order the broadphase yields their shapes;
// touches farther than the blocking hit are dropped.
// Threading: any thread; several threads may query at once. A query waits
// while a step runs or simulate prepares one; otherwise only while nobody
// changes the scene (no actor or shape added, moved or removed meanwhile).
// Each thread that runs an overlap or sweep keeps a small collision
// dispatcher for the next one, until it ends or the foundation is released.
// Ownership: the caller's callbacks and buffers.
#include "External/PhysX/PxFoundation.h"
#include "External/PhysX/PxGeometryQuery.h"
#include "External/PhysX/PxPhysics.h"

namespace physx
{
class PxScene;

struct PxQueryFlag
{
    enum Enum : PxU32
    {
        eSTATIC = 1 << 0,
        eDYNAMIC = 1 << 1,
        ePREFILTER = 1 << 2,
        ePOSTFILTER = 1 << 3,
        eANY_HIT = 1 << 4,
        eNO_BLOCK = 1 << 5,
    };
};
using PxQueryFlags = PxU32;

struct PxQueryHitType
{
    enum Enum : PxU32
    {
        eNONE = 0,
        eTOUCH = 1,
        eBLOCK = 2,
    };
};

struct PxQueryFilterData
{
    PxQueryFilterData() = default;
    PxQueryFilterData(const PxFilterData& d, PxQueryFlags f) : data(d), flags(f) {}
    explicit PxQueryFilterData(PxQueryFlags f) : flags(f) {}
    PxFilterData data;
    PxQueryFlags flags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC;
};

// What every hit names; location hits also have where and how far.
struct PxSweepHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 faceIndex = 0xffffffffu;
    PxHitFlags flags = 0;
    PxVec3 position;
    PxVec3 normal;
    PxReal distance = PX_MAX_F32;
};

struct PxOverlapHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 faceIndex = 0xffffffffu;
};

// The view of a hit the post-filter gets.
struct PxQueryHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 faceIndex = 0xffffffffu;
    // 0 for overlaps
    PxReal distance = 0.0f;
};

class PxQueryFilterCallback
{
public:
    virtual ~PxQueryFilterCallback() = default;
    // May narrow queryFlags (the hit flags) for this shape.
    virtual PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor,
                                           PxHitFlags& queryFlags) = 0;
    virtual PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) = 0;
};

// The closest blocking hit and a buffer of touches. When the buffer fills,
// processTouches gets it; answering true goes on with an empty buffer,
// false ends the query. What is left in the buffer at the end stays there.
template<class HitType>
class PxHitCallback
{
public:
    PxHitCallback(HitType* aTouches, PxU32 aMaxNbTouches) : touches(aTouches), maxNbTouches(aMaxNbTouches) {}
    virtual ~PxHitCallback() = default;
    virtual bool processTouches(const HitType* buffer, PxU32 nbHits) = 0;
    virtual void finalizeQuery() {}
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }

    HitType block;
    bool hasBlock = false;
    HitType* touches;
    PxU32 maxNbTouches;
    PxU32 nbTouches = 0;
};

// A callback that keeps what fits and stops when the buffer is full.
template<class HitType>
class PxHitBuffer : public PxHitCallback<HitType>
{
public:
    explicit PxHitBuffer(HitType* aTouches = nullptr, PxU32 aMaxNbTouches = 0) : PxHitCallback<HitType>(aTouches, aMaxNbTouches) {}
    bool processTouches(const HitType*, PxU32) override { return false; }
};

using PxRaycastCallback = PxHitCallback<PxRaycastHit>;
using PxSweepCallback = PxHitCallback<PxSweepHit>;
using PxOverlapCallback = PxHitCallback<PxOverlapHit>;
using PxRaycastBuffer = PxHitBuffer<PxRaycastHit>;
using PxSweepBuffer = PxHitBuffer<PxSweepHit>;
using PxOverlapBuffer = PxHitBuffer<PxOverlapHit>;

// Scene queries as free functions of the scene.
// A ray or sweep that is not finite, has no direction or a negative
// distance finds nothing; a sweep geometry must be a box, sphere, capsule
// or convex mesh. Answers whether any hit was found.
bool PxSceneRaycast(const PxScene& scene, const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hits,
                    PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall);
bool PxSceneSweep(const PxScene& scene, const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
                  PxSweepCallback& hits, PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall,
                  PxReal inflation = 0.0f);
bool PxSceneOverlap(const PxScene& scene, const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hits,
                    const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall);

// The single-answer forms of the extensions.
class PxSceneQueryExt
{
public:
    static bool raycastAny(const PxScene& scene, const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastHit& hit,
                           const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr);
    static bool raycastSingle(const PxScene& scene, const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
                              PxRaycastHit& hit, const PxQueryFilterData& filterData = PxQueryFilterData(),
                              PxQueryFilterCallback* filterCall = nullptr);
    static bool sweepSingle(const PxScene& scene, const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir,
                            PxReal distance, PxHitFlags outputFlags, PxSweepHit& hit,
                            const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr,
                            PxReal inflation = 0.0f);
    static bool overlapAny(const PxScene& scene, const PxGeometry& geometry, const PxTransform& pose, PxOverlapHit& hit,
                           const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr);
};

// Sweeps of a body's own shapes (each at its world pose) through its scene.
class PxRigidBodySweepExt
{
public:
    // The closest blocking hit of any of the body's shapes.
    static bool linearSweepSingle(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
                                  PxSweepHit& closestHit, PxU32& shapeIndex, const PxQueryFilterData& filterData = PxQueryFilterData(),
                                  PxQueryFilterCallback* filterCall = nullptr, PxReal inflation = 0.0f);
    // Touches of all shapes (at most touchHitBufferSize) and the closest
    // block (blockingShapeIndex -1 without one); answers the touch count,
    // -1 when the buffer overflowed.
    static PxI32 linearSweepMultiple(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
                                     PxSweepHit* touchHitBuffer, PxU32* touchHitShapeIndices, PxU32 touchHitBufferSize, PxSweepHit& block,
                                     PxI32& blockingShapeIndex, bool& overflow, const PxQueryFilterData& filterData = PxQueryFilterData(),
                                     PxQueryFilterCallback* filterCall = nullptr, PxReal inflation = 0.0f);
};
} // namespace physx

namespace physx
{
// One ray against one shape of a scene at its world pose (what
// PxShapeExt::raycast is to a shape): at most one hit, distance 0 when the
// ray starts inside a solid convex shape.
PxU32 PxShapeRaycast(const PxShape& shape, const PxVec3& origin, const PxVec3& unitDir, PxReal maxDist, PxHitFlags hitFlags,
                     PxRaycastHit& hit);
// The world box of a shape of an actor, from its solver geometry.
PxBounds3 PxShapeWorldBounds(const PxShape& shape);
} // namespace physx
