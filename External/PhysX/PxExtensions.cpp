// The extensions and the single-geometry queries.
// Real: all of it. Mass properties come from the solid shapes' volumes
// (boxes, spheres, capsules and convex meshes; planes, triangle meshes and
// height fields hold none).
#include "External/PhysX/PxExtensions.h"

#include "External/PhysX/PxBulletInternal.h"
#include "External/PhysX/PxGeometryQuery.h"

#include <algorithm>
#include <cmath>

namespace physx
{
namespace
{
// Derives a rigid body's mass, centre of mass and inertia from its shapes, turns forces at a point
// into force plus torque, and answers containment, ray and bounds queries on a single geometry.
// For mass, each shape is measured at unit density in its own frame, then moved into the body's
// frame, summed and diagonalised before the body is written. The force and velocity helpers all
// measure from the world centre of mass, so mass properties should be set before they are used.
// The ray and bounds queries build a temporary Bullet shape per call and need no scene. Nothing is
// kept between calls.
constexpr double kPi = 3.14159265358979323846;

// Volume, centre and inertia (unit density, about the centre, in the
// shape's frame) of one geometry; false when it has no volume.
bool VolumeOf(const PxGeometryHolder& g, double& volume, PxVec3& centre, btMatrix3x3& inertia)
{
    // Centre and inertia get defined values for every type, but volume is left unset on the
    // default path, so a caller may read it only after true.
    centre = PxVec3();
    inertia.setIdentity();
    switch (g.getType())
    {
    case PxGeometryType::eBOX:
    {
        const PxVec3 h = g.box().halfExtents;
        volume = 8.0 * h.x * h.y * h.z;
        // A solid box has the moment m / 3 * (hy² + hz²) about x when written with half extents.
        // Half extents 1, 2, 3 give volume 48, k = 16 and an x moment of 16 * (4 + 9) = 208.
        const double k = volume / 3.0;
        inertia =
            btMatrix3x3(static_cast<btScalar>(k * (h.y * h.y + h.z * h.z)), 0, 0, 0, static_cast<btScalar>(k * (h.x * h.x + h.z * h.z)), 0,
                        0, 0, static_cast<btScalar>(k * (h.x * h.x + h.y * h.y)));
        return true;
    }
    case PxGeometryType::eSPHERE:
    {
        const double r = g.sphere().radius;
        volume = 4.0 / 3.0 * kPi * r * r * r;
        // A solid sphere has 2/5 * m * r² about every axis through its centre, so the tensor stays
        // the same under any rotation.
        const auto i = static_cast<btScalar>(0.4 * volume * r * r);
        inertia = btMatrix3x3(i, 0, 0, 0, i, 0, 0, 0, i);
        return true;
    }
    case PxGeometryType::eCAPSULE:
    {
        const double r = g.capsule().radius, h = g.capsule().halfHeight;
        // halfHeight covers the cylinder only, not the caps, so the cylinder is 2h long and the
        // two caps together make one full sphere. With r = 1 and h = 1 the volume is 6.283 + 4.189
        // = 10.472.
        const double cyl = kPi * r * r * 2.0 * h;
        const double sph = 4.0 / 3.0 * kPi * r * r * r;
        volume = cyl + sph;
        // axis x: cylinder plus two half spheres moved out by h
        const double ix = cyl * r * r / 2.0 + sph * 0.4 * r * r;
        // The centroid of each half sphere lies 3r/8 beyond its flat face. Moving both out by h
        // therefore adds h² + 2 * h * 3r/8, which is the h² + 0.75hr term. With r = 1 and h = 1
        // this gives 3.665 + 9.006 = 12.671.
        const double iy = cyl * (3.0 * r * r + 4.0 * h * h) / 12.0 + sph * (0.4 * r * r + h * h + 0.75 * h * r);
        inertia = btMatrix3x3(static_cast<btScalar>(ix), 0, 0, 0, static_cast<btScalar>(iy), 0, 0, 0, static_cast<btScalar>(iy));
        return true;
    }
    case PxGeometryType::eCONVEXMESH:
    {
        PxReal m;
        PxVec3 i, c;
        g.convexMesh().convexMesh->getMassInformation(m, i, c);
        const PxVec3 s = g.convexMesh().scale.scale;
        // The product of the scales is the volume factor. The absolute value keeps the volume
        // positive for a mirroring scale.
        const double k = std::fabs(static_cast<double>(s.x) * s.y * s.z);
        volume = m * k;
        centre = c.multiply(s);
        // Moments along each axis scale by the squares of the other two.
        const double sx = s.x * s.x, sy = s.y * s.y, sz = s.z * s.z;
        // A moment mixes two axes (Ix = yy + zz), so it can't be scaled directly. Solving for the
        // per-axis second moments first allows each to take its own factor. A cube of side 2 has
        // moments 5.333, so xx = yy = zz = 2.667; scaled by (2, 1, 1), the y moment becomes 2 *
        // (2.667 * 4 + 2.667) = 26.667, as for a 4 by 2 by 2 box.
        const double xx = 0.5 * (i.y + i.z - i.x), yy = 0.5 * (i.x + i.z - i.y), zz = 0.5 * (i.x + i.y - i.z);
        inertia = btMatrix3x3(static_cast<btScalar>(k * (yy * sy + zz * sz)), 0, 0, 0, static_cast<btScalar>(k * (xx * sx + zz * sz)), 0, 0,
                              0, static_cast<btScalar>(k * (xx * sx + yy * sy)));
        // A mesh flattened to zero along an axis has no volume and is left out of the sum like a
        // plane.
        return volume > 0.0;
    }
    default: return false;
    }
}

bool ComputeMass(PxRigidBody& body, PxReal density, const PxVec3* massLocalPose, PxReal* massOverride)
{
    // Two passes are needed because the parts can be shifted only once the common centre is known:
    // the first collects parts, total mass and the weighted centre, the second sums inertia about
    // that centre. The body isn't written until both are done, so a false return leaves it
    // unchanged.
    double total = 0.0;
    btVector3 weighted(0, 0, 0);
    struct Part
    {
        double mass;
        btVector3 centre;
        btMatrix3x3 inertia;
    };
    std::vector<Part> parts;
    PxShape* shapes[64];
    // Shapes are fetched in pages of 64 and a short page ends the loop. A body with exactly 64
    // shapes takes a second fetch that returns none.
    for (PxU32 start = 0;; start += 64)
    {
        const PxU32 n = body.getShapes(shapes, 64, start);
        for (PxU32 i = 0; i < n; ++i)
        {
            if (!PxIsSolidShape(*shapes[i]))
                continue;
            double v;
            PxVec3 c;
            btMatrix3x3 inertia;
            if (!VolumeOf(shapes[i]->getGeometry(), v, c, inertia))
                continue;
            const PxTransform local = shapes[i]->getLocalPose();
            const btMatrix3x3 r(ToBt(local.q));
            const double m = v * density;
            // The centre takes the whole local pose, while the inertia, being about the part's own
            // centre, needs only the rotation: R * I * Rᵀ expresses it along the body's axes.
            Part p{m, ToBt(local.transform(c)), r * inertia * r.transpose()};
            p.inertia = p.inertia * static_cast<btScalar>(density);
            parts.push_back(p);
            total += m;
            weighted += p.centre * static_cast<btScalar>(m);
        }
        if (n < 64)
            break;
    }
    // Written as a negated comparison so that a NaN total is refused as well as zero. It also
    // guards the divisions by total below.
    if (!(total > 0.0))
        return false;
    // Mass and inertia are both proportional to density, so one factor brings both to the
    // requested mass. A total of 4 with an override of 10 gives 2.5.
    const double scale = massOverride != nullptr ? *massOverride / total : 1.0;
    btVector3 com = massLocalPose != nullptr ? ToBt(*massLocalPose) : weighted / static_cast<btScalar>(total);
    btMatrix3x3 sum(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const Part& p : parts)
    {
        const btVector3 d = p.centre - com;
        const auto m = static_cast<btScalar>(p.mass);
        // Parallel axis theorem: moving the reference point by d adds m * (|d|² * E - d * dᵀ). A
        // part of mass 2 at d = (3, 0, 0) adds nothing about x and 18 about y and z.
        const btMatrix3x3 shift(m * (d.y() * d.y() + d.z() * d.z()), -m * d.x() * d.y(), -m * d.x() * d.z(), -m * d.x() * d.y(),
                                m * (d.x() * d.x() + d.z() * d.z()), -m * d.y() * d.z(), -m * d.x() * d.z(), -m * d.y() * d.z(),
                                m * (d.x() * d.x() + d.y() * d.y()));
        sum = sum + p.inertia + shift;
    }
    sum = sum * static_cast<btScalar>(scale);
    btMatrix3x3 rot;
    rot.setIdentity();
    btMatrix3x3 diag = sum;
    // The body takes only three moments, so the tensor is split into principal moments in diag and
    // the rotation from those axes to the body's in rot. The rotation goes into the mass pose
    // below; pose and moments belong together and must be changed together.
    diag.diagonalize(rot, 1e-7f, 32);
    btQuaternion q;
    rot.getRotation(q);
    body.setCMassLocalPose(PxTransform(FromBt(com), FromBt(q).isSane() ? FromBt(q) : PxQuat()));
    body.setMass(static_cast<PxReal>(total * scale));
    // Rounding can leave a vanishing moment slightly below zero, hence the absolute values.
    body.setMassSpaceInertiaTensor(PxVec3(std::fabs(diag[0][0]), std::fabs(diag[1][1]), std::fabs(diag[2][2])));
    return true;
}

PxVec3 CentreOfMass(const PxRigidBody& body) { return (body.getGlobalPose() * body.getCMassLocalPose()).p; }
} // namespace

// Sets nothing up: it only compares the address with the current physics object, which is why
// closing has nothing to undo.
bool PxInitExtensions(PxPhysics& physics) { return &physics == PxGetPhysics(); }

void PxCloseExtensions() {}

PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                              PxFilterObjectAttributes attributes1, PxFilterData filterData1, PxPairFlags& pairFlags,
                                              const void* constantBlock, PxU32 constantBlockSize)
{
    (void)filterData0;
    (void)filterData1;
    (void)constantBlock;
    (void)constantBlockSize;
    // The trigger test comes first, so one trigger in the pair is enough. Filter data and the
    // constant block play no part, so group or mask words have no effect with this shader.
    pairFlags = PxFilterObjectIsTrigger(attributes0) || PxFilterObjectIsTrigger(attributes1)
                    ? static_cast<PxPairFlags>(PxPairFlag::eTRIGGER_DEFAULT)
                    : static_cast<PxPairFlags>(PxPairFlag::eCONTACT_DEFAULT);
    return PxFilterFlag::eDEFAULT;
}

bool PxRigidBodyExt::updateMassAndInertia(PxRigidBody& body, PxReal density, const PxVec3* massLocalPose)
{
    if (!std::isfinite(density) || density <= 0.0f)
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                      "PxRigidBodyExt::updateMassAndInertia: density must be finite and > 0");
        return false;
    }
    return ComputeMass(body, density, massLocalPose, nullptr);
}

bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidBody& body, PxReal mass, const PxVec3* massLocalPose)
{
    if (!std::isfinite(mass) || mass <= 0.0f)
    {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                      "PxRigidBodyExt::setMassAndUpdateInertia: mass must be finite and > 0");
        return false;
    }
    // The density of 1 cancels out, since the result is rescaled to the given mass; only the
    // relative volumes of the shapes matter.
    if (ComputeMass(body, 1.0f, massLocalPose, &mass))
        return true;
    // No volume: the mass alone, with unit inertia per unit mass.
    body.setMass(mass);
    body.setMassSpaceInertiaTensor(PxVec3(mass));
    return true;
}

void PxRigidBodyExt::addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode, bool wakeup)
{
    if (!force.isFinite() || !pos.isFinite())
        return PxReportError(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                             "PxRigidBodyExt::addForceAtPos: force or position is not valid");
    // The lever arm runs from the centre of mass, not the actor's origin. A force (0, 10, 0)
    // applied 2 units along x from the centre gives the torque (0, 0, 20). Force and torque are
    // then added with the same mode so that they describe one push.
    const PxVec3 torque = (pos - CentreOfMass(body)).cross(force);
    body.addForce(force, mode, wakeup);
    body.addTorque(torque, mode, wakeup);
}

void PxRigidBodyExt::addForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode, bool wakeup)
{
    addForceAtPos(body, force, body.getGlobalPose().transform(pos), mode, wakeup);
}

void PxRigidBodyExt::addLocalForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode, bool wakeup)
{
    // A force is a direction, so it is only rotated; the full pose would add the actor's position
    // to it.
    addForceAtPos(body, body.getGlobalPose().q.rotate(force), pos, mode, wakeup);
}

void PxRigidBodyExt::addLocalForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode, bool wakeup)
{
    const PxTransform pose = body.getGlobalPose();
    addForceAtPos(body, pose.q.rotate(force), pose.transform(pos), mode, wakeup);
}

PxVec3 PxRigidBodyExt::getVelocityAtPos(const PxRigidBody& body, const PxVec3& pos)
{
    // Adds the spin's share, w × r, to the linear velocity. With w = (0, 0, 2) and the point 3
    // units along x from the centre of mass, that share is (0, 6, 0).
    return body.getLinearVelocity() + body.getAngularVelocity().cross(pos - CentreOfMass(body));
}

PxTransform PxShapeExt::getGlobalPose(const PxShape& shape, const PxRigidActor& actor)
{
    return actor.getGlobalPose() * shape.getLocalPose();
}

bool PxGeometryContainsPoint(const PxGeometryHolder& g, const PxVec3& local)
{
    // The point must already be in the geometry's own frame, and a point on the surface of a box,
    // sphere or capsule counts as inside. Types not listed contain no point, so a ray never gets
    // the start-inside answer from them.
    switch (g.getType())
    {
    case PxGeometryType::eBOX:
    {
        const PxVec3 h = g.box().halfExtents;
        return std::fabs(local.x) <= h.x && std::fabs(local.y) <= h.y && std::fabs(local.z) <= h.z;
    }
    case PxGeometryType::eSPHERE: return local.magnitudeSquared() <= g.sphere().radius * g.sphere().radius;
    case PxGeometryType::eCAPSULE:
    {
        const PxReal h = g.capsule().halfHeight;
        // Nearest point on the capsule's core segment, which reduces the test to a sphere. With h
        // = 2, radius 1 and the point (2.5, 0.5, 0), the nearest point is (2, 0, 0) and the
        // squared distance 0.5, so it is inside.
        const PxVec3 axis(std::clamp(local.x, -h, h), 0.0f, 0.0f);
        return (local - axis).magnitudeSquared() <= g.capsule().radius * g.capsule().radius;
    }
    case PxGeometryType::eCONVEXMESH:
    {
        const PxConvexMeshGeometry& c = g.convexMesh();
        const PxMeshScale& s = c.scale;
        // Into the mesh's unscaled frame.
        const PxVec3 inScaleFrame = s.rotation.rotate(local);
        const PxVec3 unscaled =
            s.rotation.rotateInv(PxVec3(inScaleFrame.x / s.scale.x, inScaleFrame.y / s.scale.y, inScaleFrame.z / s.scale.z));
        PxHullPolygon p;
        // The hull is the intersection of its face half-spaces, so one face with the point in
        // front of it settles the answer. The small tolerance keeps points on a face inside
        // despite rounding.
        for (PxU32 i = 0; c.convexMesh->getPolygonData(i, p); ++i)
            if (p.mPlane[0] * unscaled.x + p.mPlane[1] * unscaled.y + p.mPlane[2] * unscaled.z + p.mPlane[3] > 1e-6f)
                return false;
        return true;
    }
    default: return false;
    }
}

namespace
{
struct RayResult : public btCollisionWorld::RayResultCallback
{
    btVector3 normal;
    int triangle = -1;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override
    {
        (void)normalInWorldSpace;
        m_closestHitFraction = r.m_hitFraction;
        // hasHit() tests this pointer, so without the assignment every ray would look like a miss.
        // The fraction stored above makes later candidates have to be nearer.
        m_collisionObject = r.m_collisionObject;
        normal = r.m_hitNormalLocal;
        triangle = r.m_localShapeInfo != nullptr ? r.m_localShapeInfo->m_triangleIndex : -1;
        return r.m_hitFraction;
    }
};
} // namespace

PxU32 PxGeometryQuery::raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry, const PxTransform& pose,
                               PxReal maxDist, PxHitFlags hitFlags, PxU32 maxHits, PxRaycastHit* rayHits, bool anyHit)
{
    (void)anyHit;
    // The negated comparisons also turn away NaN. A maxDist of 0 is accepted, but can only hit
    // when the origin is inside the geometry.
    if (maxHits == 0 || rayHits == nullptr || !origin.isFinite() || !unitDir.isFinite() || !pose.isValid() ||
        !(unitDir.magnitudeSquared() > 0.0f) || !(maxDist >= 0.0f) || !PxIsValidGeometry(geometry))
        return 0;
    const PxGeometryHolder holder(geometry);
    const PxVec3 dir = unitDir.getNormalized();
    // A ray starting inside is answered here at distance 0, with the normal facing back along the
    // ray, before any solver shape is built. At most one hit is written in either case, whatever
    // maxHits allows.
    if (PxGeometryContainsPoint(holder, pose.transformInv(origin)))
    {
        PxRaycastHit& hit = rayHits[0];
        hit = PxRaycastHit();
        hit.position = origin;
        hit.normal = -dir;
        hit.distance = 0.0f;
        hit.flags = hitFlags & (PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE);
        return 1;
    }
    PxBulletShape shape;
    if (!PxBuildBulletShape(holder, shape))
        return 0;
    const btTransform at = ToBt(pose) * btTransform(btQuaternion::getIdentity(), shape.offset);
    // A ray no longer than needed to cross the geometry's bounds keeps the
    // solver's arithmetic finite.
    btVector3 lo, hi;
    shape.shape->getAabb(at, lo, hi);
    const btVector3 centre = (lo + hi) * 0.5f;
    // Distance to the centre of the bounds plus their full diagonal always reaches past the far
    // corner, so shortening loses no hit. An origin 10 from the centre with a diagonal of 4 gives
    // 14 even if maxDist is a million; a reach that isn't finite falls back to maxDist.
    const btScalar reach = (ToBt(origin) - centre).length() + (hi - lo).length();
    const btScalar length = std::min<btScalar>(maxDist, std::isfinite(reach) ? reach : maxDist);
    if (!(length > 0.0f))
        return 0;
    const btVector3 from = ToBt(origin);
    const btVector3 to = from + ToBt(dir) * length;
    btCollisionObject object;
    object.setCollisionShape(shape.shape.get());
    object.setWorldTransform(at);
    btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
    RayResult result;
    btCollisionWorld::rayTestSingle(fromT, toT, &object, shape.shape.get(), at, result);
    if (!result.hasHit())
        return 0;
    PxRaycastHit& hit = rayHits[0];
    hit = PxRaycastHit();
    // The fraction refers to the shortened ray, not to maxDist: 0.5 of a length of 14 is a
    // distance of 7.
    hit.distance = result.m_closestHitFraction * length;
    hit.position = origin + dir * hit.distance;
    // The normal comes in the shape's frame for meshes, in the world's for
    // convex shapes: face it against the ray either way.
    PxVec3 n = FromBt(result.normal).getNormalized();
    if (holder.getType() == PxGeometryType::eTRIANGLEMESH || holder.getType() == PxGeometryType::eHEIGHTFIELD)
        n = FromBt(at.getBasis() * result.normal).getNormalized();
    if (n.dot(dir) > 0.0f)
        n = -n;
    hit.normal = n;
    if (holder.getType() == PxGeometryType::eTRIANGLEMESH && result.triangle >= 0)
        hit.faceIndex = static_cast<PxU32>(result.triangle);
    hit.flags = hitFlags & (PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV);
    return 1;
}

PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, PxReal inflation)
{
    // Refused input returns this default, with both corners at the origin.
    PxBounds3 b;
    if (!PxIsValidGeometry(geometry) || !pose.isValid())
        return b;
    const PxGeometryHolder holder(geometry);
    PxBulletShape shape;
    if (!PxBuildBulletShape(holder, shape))
        return b;
    btVector3 lo, hi;
    shape.shape->getAabb(ToBt(pose) * btTransform(btQuaternion::getIdentity(), shape.offset), lo, hi);
    const btVector3 centre = (lo + hi) * 0.5f;
    // Inflation is a factor about the centre, not a margin: 1 keeps the bounds, and 1.5 turns an
    // extent of 0 to 4 into -1 to 5.
    const btVector3 half = (hi - lo) * 0.5f * inflation;
    b.minimum = FromBt(centre - half);
    b.maximum = FromBt(centre + half);
    return b;
}
} // namespace physx
