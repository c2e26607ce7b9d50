#pragma once
// Queries against one geometry at a given pose, with no scene: ray casts and
// world bounds.
// Real: both, over the solver's own shape tests. Threading: any thread, on
// geometries no one changes meanwhile. Ownership: the caller's buffers.
#include "External/PhysX/PxFoundation.h"
#include "External/PhysX/PxGeometry.h"

namespace physx
{
class PxShape;
class PxRigidActor;

struct PxHitFlag
{
    enum Enum : PxU32
    {
        ePOSITION = 1 << 0,
        eNORMAL = 1 << 1,
        eDISTANCE = 1 << 2,
        eUV = 1 << 3,
        eMESH_MULTIPLE = 1 << 5,
        eMESH_ANY = 1 << 6,
        eMESH_BOTH_SIDES = 1 << 7,
        eDEFAULT = ePOSITION | eNORMAL | eDISTANCE,
    };
};
using PxHitFlags = PxU32;

struct PxRaycastHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    // Triangle meshes: the triangle's index in the mesh; 0xffffffff otherwise.
    PxU32 faceIndex = 0xffffffffu;
    PxHitFlags flags = 0;
    PxVec3 position;
    PxVec3 normal;
    PxReal distance = PX_MAX_F32;
    // Barycentric coordinates of the hit in the triangle.
    PxReal u = 0.0f, v = 0.0f;
};

class PxGeometryQuery
{
public:
    // At most one hit (the closest): returns the number of hits written. A
    // ray that is not finite, has no length or maxDist < 0 hits nothing.
    static PxU32 raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry, const PxTransform& pose, PxReal maxDist,
                         PxHitFlags hitFlags, PxU32 maxHits, PxRaycastHit* rayHits, bool anyHit = false);
    // The world box around the geometry at pose, grown by inflation × its
    // size.
    static PxBounds3 getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, PxReal inflation = 1.01f);
};
} // namespace physx
