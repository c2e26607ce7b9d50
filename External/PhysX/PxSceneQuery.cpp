// Scene queries over the solver: the broadphase trees narrow the shapes
// (walked with a stack of the caller's own, so rays from several threads
// never share one), the pre-filter sees every candidate shape, and the
// solver's single-shape ray, convex-cast and contact tests decide.
#include "External/PhysX/PxSceneQuery.h"

#include "External/PhysX/PxBulletInternal.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <LinearMath/btAabbUtil2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace physx
{
namespace
{
constexpr PxU32 kQueryShapeFlags = PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE;

// The objects a query meets and the touches it finds: most queries meet a
// few, kept without an allocation.
using Candidates = PxInlineArray<const btCollisionObject*, 16>;
template<class HitType>
using Touches = PxInlineArray<HitType, 8>;

// Receives each leaf that collideTV finds inside the query volume and adds the leaf's collision
// object to `out`, which must be set before the walk. An object that stands for a whole actor
// arrives once here; ForEachShape later spreads it out into its shapes.
struct CandidateCollector : btDbvt::ICollide
{
    Candidates* out = nullptr;
    void Process(const btDbvtNode* leaf) override
    {
        const auto* proxy = static_cast<const btBroadphaseProxy*>(leaf->data);
        out->push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
};

// The const_cast is there because the solver's accessors take a mutable scene. Queries must still
// just read through this reference, since they hold the scene's mutex in shared mode and other
// queries may be walking the same trees.
btDbvtBroadphase& BroadphaseOf(const PxScene& scene) { return *PxLayerAccess::Bullet(const_cast<PxScene&>(scene))->broadphase; }

// Collects the objects whose tree boxes the segment crosses, as a superset for RayShape to decide
// on. From (0,0,0) to (3,4,0) the length is 5, dir is (0.6, 0.8, 0), and dir.dot(d) hands the walk
// 5 as its limit.
void RayCandidates(const PxScene& scene, const btVector3& from, const btVector3& to, Candidates& out)
{
    btDbvtBroadphase& bp = BroadphaseOf(scene);
    const btVector3 d = to - from;
    const btScalar length = d.length();
    // Written as a negated comparison so that a NaN length leaves here too. A ray of length zero
    // has no direction to divide out and gathers no candidates.
    if (!(length > 0.0f))
        return;
    const btVector3 dir = d / length;
    btVector3 inverse;
    unsigned int signs[3];
    for (int i = 0; i < 3; ++i)
    {
        // The slab test multiplies by the inverse direction. An axis the ray does not move along
        // gets a huge finite value in place of a division by zero, so no infinity times zero can
        // turn the bounds into NaN.
        inverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
        signs[i] = inverse[i] < btScalar(0);
    }
    // Boxes added since the last step are exact (later ones carry the
    // solver's contact threshold): a ray along a face must still meet them.
    const btVector3 widen(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    // The broadphase keeps moving and resting objects in separate trees, so both have to be walked
    // or part of the scene would be skipped.
    for (const btDbvt& tree : bp.m_sets)
        PxTreeRayWalk(tree, from, inverse, signs, dir.dot(d), -widen, widen, out);
}

// Collects the objects whose tree boxes meet the box lo..hi, widened by the contact threshold on
// every side. Overlaps use it for the query's own box, and sweeps for the box around a whole cast.
void BoxCandidates(const PxScene& scene, const btVector3& lo, const btVector3& hi, Candidates& out)
{
    btDbvtBroadphase& bp = BroadphaseOf(scene);
    CandidateCollector collect;
    collect.out = &out;
    const btVector3 widen(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    const btDbvtVolume volume = btDbvtVolume::FromMM(lo - widen, hi + widen);
    for (btDbvt& tree : bp.m_sets)
        if (tree.m_root != nullptr)
            tree.collideTV(tree.m_root, volume, collect);
}

// The objects whose boxes the cast shape's box meets on its way from
// `from` along dir for length: the shape's box (lo, hi, at from) moved
// along the segment, as a ray against the boxes grown by it. Fewer than
// the box around the whole cast, met in the same tree order.
void SweptCandidates(const PxScene& scene, const btVector3& from, const btVector3& dir, btScalar length, const btVector3& lo,
                     const btVector3& hi, Candidates& out)
{
    // The lo and hi boxes are in world space, so `from` is subtracted to get the shape's extents
    // about the moving point. With from.x = 10 and a box from 9 to 11 the extents are -1 and 1
    // before widening, and the walk then grows every tree box by them.
    btDbvtBroadphase& bp = BroadphaseOf(scene);
    btVector3 inverse;
    unsigned int signs[3];
    for (int i = 0; i < 3; ++i)
    {
        inverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
        signs[i] = inverse[i] < btScalar(0);
    }
    const btVector3 widen(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    for (const btDbvt& tree : bp.m_sets)
        PxTreeRayWalk(tree, from, inverse, signs, length, lo - from - widen, hi - from + widen, out);
}

bool IsDynamicActor(const PxRigidActor& a) { return a.getType() == PxActorType::eRIGID_DYNAMIC; }

// Every query shape an object stands for that the flags let through.
template<class F>
void ForEachShape(const btCollisionObject* object, PxQueryFlags flags, F&& visit)
{
    // Objects without a tag or an actor do not belong to the layer's shapes and are passed over.
    // The tag is the sole link from a solver object back to the shape or actor it stands for.
    const auto* tag = static_cast<const PxObjectTag*>(object->getUserPointer());
    if (tag == nullptr || tag->actor == nullptr)
        return;
    const PxRigidActor& actor = *tag->actor;
    const PxQueryFlags kind = IsDynamicActor(actor) ? PxQueryFlag::eDYNAMIC : PxQueryFlag::eSTATIC;
    if ((flags & kind) == 0)
        return;
    // An object tagged with one shape stands for that shape alone and is handed on without a look
    // at its flags. The trigger and flag tests below apply just to objects that stand for a whole
    // actor.
    if (tag->shape != nullptr)
    {
        visit(*tag->shape);
        return;
    }
    for (PxShape* s : PxLayerAccess::Shapes(*tag->actor))
        if (!PxIsTriggerShape(*s) && (s->getFlags() & kQueryShapeFlags) != 0)
            visit(*s);
}

// The pre-filter's verdict; blocks turn into touches with eNO_BLOCK.
PxQueryHitType::Enum PreFilter(const PxQueryFilterData& fd, PxQueryFilterCallback* call, const PxShape& shape, PxHitFlags& hitFlags)
{
    PxQueryHitType::Enum type = PxQueryHitType::eBLOCK;
    if (call != nullptr && (fd.flags & PxQueryFlag::ePREFILTER) != 0)
        type = call->preFilter(fd.data, &shape, shape.getActor(), hitFlags);
    if (type == PxQueryHitType::eBLOCK && (fd.flags & PxQueryFlag::eNO_BLOCK) != 0)
        type = PxQueryHitType::eTOUCH;
    return type;
}

// Runs after the exact test, so the callback can judge by the hit's distance and face. Its verdict
// replaces the pre-filter's, which is why eNO_BLOCK has to be applied a second time here.
PxQueryHitType::Enum PostFilter(const PxQueryFilterData& fd, PxQueryFilterCallback* call, PxQueryHitType::Enum type, const PxQueryHit& hit)
{
    if (call != nullptr && (fd.flags & PxQueryFlag::ePOSTFILTER) != 0)
    {
        type = call->postFilter(fd.data, hit);
        if (type == PxQueryHitType::eBLOCK && (fd.flags & PxQueryFlag::eNO_BLOCK) != 0)
            type = PxQueryHitType::eTOUCH;
    }
    return type;
}

// The shape's world pose from the actor's pose and the local pose. The actor is dereferenced
// without a check, so the shape must be attached to one.
PxTransform ShapePose(const PxShape& s) { return s.getActor()->getGlobalPose() * s.getLocalPose(); }

// The geometries with an inside that the solver can also cast. RayShape uses this to answer a ray
// that starts within a shape, and the sweeps use it to refuse planes, meshes and other shapes as
// the moving one.
bool IsSolidConvex(PxGeometryType::Enum t)
{
    return t == PxGeometryType::eBOX || t == PxGeometryType::eSPHERE || t == PxGeometryType::eCAPSULE || t == PxGeometryType::eCONVEXMESH;
}

// Keeps the nearest hit of one solver ray test, with the triangle index that the base callbacks
// would drop. The index stays -1 when the solver gives no local shape information, which RayShape
// reads as "no face".
struct ClosestRay : btCollisionWorld::RayResultCallback
{
    btVector3 normal{0, 0, 0};
    bool normalInWorld = true;
    int triangle = -1;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override
    {
        // The solver may still report a hit beyond the current best, so it is turned away here. A
        // hit at the same fraction passes and replaces the earlier one.
        if (r.m_hitFraction > m_closestHitFraction)
            return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        // hasHit() on the base class looks at this pointer, so without the assignment every ray
        // would count as a miss.
        m_collisionObject = r.m_collisionObject;
        normal = r.m_hitNormalLocal;
        normalInWorld = normalInWorldSpace;
        triangle = r.m_localShapeInfo != nullptr ? r.m_localShapeInfo->m_triangleIndex : -1;
        return r.m_hitFraction;
    }
};

// The barycentric coordinates of a world point on a mesh triangle.
void TriangleBarycentric(const PxShape& shape, PxU32 triangle, const PxVec3& worldPoint, PxReal& u, PxReal& v)
{
    // Both outputs are cleared first, so each early return below leaves (0, 0) and not stale
    // values. The shape must hold a triangle mesh, since its geometry is read as one straight
    // away.
    u = v = 0.0f;
    const PxGeometryHolder g = shape.getGeometry();
    PxTriangleMesh* mesh = g.triangleMesh().triangleMesh;
    if (mesh == nullptr)
        return;
    const std::vector<PxVec3>& vertices = PxLayerAccess::Vertices(*mesh);
    const std::vector<PxU32>& indices = PxLayerAccess::Indices(*mesh);
    // The product is formed in size_t so that a large triangle number cannot wrap on 64-bit
    // targets, and +2 makes sure the triangle's last index exists too.
    if (size_t(triangle) * 3 + 2 >= indices.size())
        return;
    const PxVec3 scale = g.triangleMesh().scale.scale;
    // The point goes into the shape's local frame, which still has the mesh's scaled size. The
    // stored vertices are unscaled, so they are multiplied by the scale before the two are
    // compared.
    const PxVec3 p = ShapePose(shape).transformInv(worldPoint);
    const PxVec3 a = vertices[indices[triangle * 3]].multiply(scale);
    const PxVec3 b = vertices[indices[triangle * 3 + 1]].multiply(scale);
    const PxVec3 c = vertices[indices[triangle * 3 + 2]].multiply(scale);
    // Solves p = a + u*e1 + v*e2 in the least-squares sense through dot products. For a = (0,0,0),
    // b = (2,0,0), c = (0,4,0) and p = (1,1,0): d11 = 4, d12 = 0, d22 = 16, dp1 = 2, dp2 = 4, det
    // = 64, so u = 32/64 = 0.5 and v = 16/64 = 0.25.
    const PxVec3 e1 = b - a, e2 = c - a, ep = p - a;
    const PxReal d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2);
    const PxReal dp1 = ep.dot(e1), dp2 = ep.dot(e2);
    const PxReal det = d11 * d22 - d12 * d12;
    // A triangle with no area has a zero determinant; the coordinates then stay (0, 0) and nothing
    // is divided by zero.
    if (!(std::fabs(det) > 0.0f))
        return;
    u = (d22 * dp1 - d12 * dp2) / det;
    v = (d11 * dp2 - d12 * dp1) / det;
}

// A ray from outside against a box at the origin: the entering distance
// (at most length) and the face's normal.
bool RayBox(const PxVec3& o, const PxVec3& d, const PxVec3& half, PxReal length, PxReal& t, PxVec3& normal)
{
    // Slab test: `enter` grows to the last plane pair entered and `leave` shrinks to the first one
    // left, and the ray hits while enter <= leave. From (-5,0,0) along +x against half extents of
    // 1, the x slab gives near = 4 and far = 6, so t = 4 and the normal is (-1,0,0).
    PxReal enter = 0.0f, leave = length;
    int axis = -1;
    PxReal sign = 0.0f;
    const PxReal oa[3] = {o.x, o.y, o.z}, da[3] = {d.x, d.y, d.z}, ha[3] = {half.x, half.y, half.z};
    for (int i = 0; i < 3; ++i)
    {
        // A ray parallel to this pair of faces never crosses them: it misses if it starts outside
        // the slab, and otherwise the axis puts no limit on the distance. Skipping it also avoids
        // dividing by almost zero.
        if (std::fabs(da[i]) < 1e-12f)
        {
            if (std::fabs(oa[i]) > ha[i])
                return false;
            continue;
        }
        PxReal near = (-ha[i] - oa[i]) / da[i], far = (ha[i] - oa[i]) / da[i];
        PxReal s = -1.0f;
        // When the ray runs toward the negative side it meets the positive face first. From x = 5
        // along -x with half = 1, near = 6 and far = 4 are swapped, and the sign turns to +1 so
        // that the normal points back at the ray.
        if (near > far)
        {
            std::swap(near, far);
            s = 1.0f;
        }
        if (near > enter)
        {
            enter = near;
            axis = i;
            sign = s;
        }
        leave = std::min(leave, far);
        if (enter > leave)
            return false;
    }
    // No slab was entered past distance zero, so there is no entering face to report. RayShape
    // answers rays that start inside a box before it comes here.
    if (axis < 0)
        return false;
    t = enter;
    normal = PxVec3(axis == 0 ? sign : 0.0f, axis == 1 ? sign : 0.0f, axis == 2 ? sign : 0.0f);
    return true;
}

// Solves t*t + 2*b*t + c = 0 for the nearer crossing, which holds only for a unit d. From (-5,0,0)
// along +x with radius 1: b = -5, c = 24, disc = 1, so t = 5 - 1 = 4. The far crossing is never
// used, because starts inside the sphere are handled by the caller.
bool RaySphere(const PxVec3& o, const PxVec3& d, PxReal radius, PxReal length, PxReal& t, PxVec3& normal)
{
    const PxReal b = o.dot(d);
    const PxReal c = o.dot(o) - radius * radius;
    const PxReal disc = b * b - c;
    if (disc < 0.0f)
        return false;
    t = -b - std::sqrt(disc);
    if (t < 0.0f || t > length)
        return false;
    normal = (o + d * t).getNormalized();
    return true;
}

// One ray against one shape; false when it misses.
bool RayShape(const PxShape& shape, const PxVec3& origin, const PxVec3& dir, PxReal length, PxHitFlags hitFlags, PxRaycastHit& hit)
{
    const PxGeometryType::Enum type = shape.getGeometryType();
    const PxTransform pose = ShapePose(shape);
    hit = PxRaycastHit();
    hit.shape = const_cast<PxShape*>(&shape);
    hit.actor = shape.getActor();
    // An origin inside a solid shape is a hit at distance zero with the normal turned against the
    // ray. This must come before the exact tests, since neither RayBox nor RaySphere reports a
    // start from within.
    if (IsSolidConvex(type) && PxGeometryContainsPoint(shape.getGeometry(), pose.transformInv(origin)))
    {
        hit.position = origin;
        hit.normal = -dir;
        hit.distance = 0.0f;
        hit.flags = hitFlags & PxHitFlag::eDEFAULT;
        return true;
    }
    // Boxes and spheres exactly; the solver's casts are a little off.
    if (type == PxGeometryType::eBOX || type == PxGeometryType::eSPHERE)
    {
        const PxGeometryHolder g = shape.getGeometry();
        // The ray is moved into the shape's frame, where the box or sphere sits at the origin. A
        // rigid pose keeps lengths, so the distance found there holds in world space as well.
        const PxVec3 o = pose.transformInv(origin);
        const PxVec3 d = pose.q.rotateInv(dir);
        PxReal t = 0.0f;
        PxVec3 localNormal;
        if (!(type == PxGeometryType::eBOX ? RayBox(o, d, g.box().halfExtents, length, t, localNormal)
                                           : RaySphere(o, d, g.sphere().radius, length, t, localNormal)))
            return false;
        hit.distance = t;
        hit.position = origin + dir * t;
        hit.normal = pose.q.rotate(localNormal);
        hit.flags = hitFlags & PxHitFlag::eDEFAULT;
        return true;
    }
    PxBulletShape* b = PxLayerAccess::Bullet(const_cast<PxShape&>(shape));
    if (b == nullptr || b->shape == nullptr)
        return false;
    const btTransform at = PxShapeWorldTransform(const_cast<PxShape&>(shape));
    // The solver's casts lose precision with the ray's length: cast only the
    // part of the ray near the shape's box.
    btVector3 lo, hi;
    b->shape->getAabb(at, lo, hi);
    // Half the box's diagonal bounds the shape from its centre in any direction, and 0.1 gives
    // some slack. With a box from (99,-1,-1) to (101,1,1) and a ray from the origin along +x:
    // radius = 1.832, along = 100, start = 98.168, and for a length of 1000 span = 101.832 -
    // 98.168 = 3.664.
    const btScalar radius = (hi - lo).length() * 0.5f + 0.1f;
    const btScalar along = ToBt(dir).dot((lo + hi) * 0.5f - ToBt(origin));
    const btScalar start = std::max<btScalar>(0.0f, along - radius);
    const btScalar span = std::min<btScalar>(length, along + radius) - start;
    // The shape's box lies behind the origin or past the ray's end. With along = -10 and radius =
    // 1.8, start is 0 and span is -8.2.
    if (!(span > 0.0f))
        return false;
    const btVector3 from = ToBt(origin) + ToBt(dir) * start;
    const btVector3 to = from + ToBt(dir) * span;
    const btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
    // A throwaway object that carries this one shape. The scene's own object may stand for several
    // shapes of an actor, while the filter has passed just this one.
    btCollisionObject object;
    object.setCollisionShape(b->shape.get());
    object.setWorldTransform(at);
    ClosestRay result;
    btCollisionWorld::rayTestSingle(fromT, toT, &object, b->shape.get(), at, result);
    if (!result.hasHit())
        return false;
    // The fraction is measured along the shortened cast, so it is scaled by span and moved by
    // start. In the example above a fraction of 0.227 gives 98.168 + 0.227 * 3.664, about 99, the
    // near face of the box.
    hit.distance = start + result.m_closestHitFraction * span;
    hit.position = origin + dir * hit.distance;
    // A normal in the shape's frame needs the rotation alone, hence the basis and not the whole
    // transform.
    const btVector3 n = result.normalInWorld ? result.normal : at.getBasis() * result.normal;
    PxVec3 normal = FromBt(n).getNormalized();
    // The reported normal must oppose the ray, whichever side of a surface the solver took it
    // from.
    if (normal.dot(dir) > 0.0f)
        normal = -normal;
    hit.normal = normal;
    // eUV may survive in the flags here, unlike in the box and sphere branch, because just this
    // path can reach a mesh and fill u and v.
    hit.flags = hitFlags & (PxHitFlag::eDEFAULT | PxHitFlag::eUV);
    if (type == PxGeometryType::eTRIANGLEMESH && result.triangle >= 0)
    {
        hit.faceIndex = static_cast<PxU32>(result.triangle);
        if ((hitFlags & PxHitFlag::eUV) != 0)
            TriangleBarycentric(shape, hit.faceIndex, hit.position, hit.u, hit.v);
    }
    return true;
}

// Hands the query's hits to the callback: the closest block, and the
// touches nearer than it through the buffer.
template<class HitType>
bool Deliver(PxHitCallback<HitType>& hits, Touches<HitType>& touches, const HitType* block)
{
    hits.hasBlock = block != nullptr;
    if (block != nullptr)
        hits.block = *block;
    hits.nbTouches = 0;
    for (const HitType& t : touches)
    {
        // A touch at the block's own distance or beyond is dropped. With a block at 5 and touches
        // at 3, 5 and 7, just the one at 3 is handed on. Touches keep the order in which they were
        // found; nothing sorts them.
        if (block != nullptr && !(t.distance < block->distance))
            continue;
        // With no buffer there is nowhere to put a touch, so the caller gets just the block.
        if (hits.touches == nullptr || hits.maxNbTouches == 0)
            break;
        // The full buffer is handed over before the next touch is written, and then reused from
        // the start. Five touches through a buffer of two make two processTouches calls, and the
        // fifth touch stays in the buffer with nbTouches = 1.
        if (hits.nbTouches == hits.maxNbTouches)
        {
            const bool again = hits.processTouches(hits.touches, hits.nbTouches);
            hits.nbTouches = 0;
            // The callback asked for no more. The remaining touches are dropped, but finalizeQuery
            // below still runs.
            if (!again)
                break;
        }
        hits.touches[hits.nbTouches++] = t;
    }
    hits.finalizeQuery();
    return hits.hasAnyHits();
}

// The same buffering as above without the distance test: overlaps have no distance, so a block
// does not hide any touch.
bool Deliver(PxOverlapCallback& hits, Touches<PxOverlapHit>& touches, const PxOverlapHit* block)
{
    hits.hasBlock = block != nullptr;
    if (block != nullptr)
        hits.block = *block;
    hits.nbTouches = 0;
    for (const PxOverlapHit& t : touches)
    {
        if (hits.touches == nullptr || hits.maxNbTouches == 0)
            break;
        if (hits.nbTouches == hits.maxNbTouches)
        {
            const bool again = hits.processTouches(hits.touches, hits.nbTouches);
            hits.nbTouches = 0;
            if (!again)
                break;
        }
        hits.touches[hits.nbTouches++] = t;
    }
    hits.finalizeQuery();
    return hits.hasAnyHits();
}

// How far a ray may go and stay finite: past the far side of every box in
// the scene is far enough.
std::shared_lock<std::shared_mutex> ReadLock(const PxScene& scene)
{
    // Returned by value so that the caller holds it for its whole query, which includes the filter
    // and processTouches callbacks. Those callbacks must not lock the same mutex again, since a
    // std::shared_mutex may not be taken twice by one thread. Shared mode lets several queries run
    // side by side.
    return std::shared_lock<std::shared_mutex>(PxLayerAccess::Bullet(const_cast<PxScene&>(scene))->queryMutex);
}

PxReal ReachableLength(const PxScene& scene, const PxVec3& origin, PxReal distance)
{
    btVector3 lo, hi;
    BroadphaseOf(scene).getBroadphaseAabb(lo, hi);
    // Distance from the origin to the middle of the scene's box, plus its full diagonal, plus one.
    // For a scene from (-10,-10,-10) to (10,10,10) and an origin at the centre, reach = 0 + 34.64
    // + 1 = 35.64, so an infinite or huge distance shrinks to that and `origin + dir * length`
    // stays finite.
    const btScalar reach = (ToBt(origin) - (lo + hi) * 0.5f).length() + (hi - lo).length() + 1.0f;
    return std::isfinite(reach) ? std::min<PxReal>(distance, reach) : distance;
}

// A solver object for a query geometry: the shape (primitives and hulls
// built in the object's own storage) and its pose.
struct QueryObject
{
    // `object` keeps a raw pointer to the solver shape owned by `shape`, so copies are ruled out
    // and a built QueryObject has to outlive every test that uses it.
    QueryObject() = default;
    QueryObject(const QueryObject&) = delete;
    QueryObject& operator=(const QueryObject&) = delete;
    PxBulletShape shape;
    btCollisionObject object;
    bool Build(const PxGeometry& geometry, const PxTransform& pose)
    {
        // A false result leaves `object` without a shape, so callers must stop there. Geometry and
        // pose are checked before the solver sees them.
        if (!PxIsValidGeometry(geometry) || !pose.isValid() || !PxBuildBulletShape(PxGeometryHolder(geometry), shape, true))
            return false;
        object.setCollisionShape(shape.shape.get());
        // The solver shape may be centred away from the geometry's origin. The offset is
        // multiplied on the right, so it is taken in the pose's own frame and turns with it.
        object.setWorldTransform(ToBt(pose) * btTransform(btQuaternion::getIdentity(), shape.offset));
        return true;
    }
};

// Remembers whether any contact point has a distance of zero or less, so shapes that just touch
// count as overlapping.
struct AnyContact : btCollisionWorld::ContactResultCallback
{
    bool found = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*, int,
                             int) override
    {
        if (cp.getDistance() <= 0.0f)
            found = true;
        return 0;
    }
};

// A small collision dispatcher of the queries' own, so that overlap tests
// never share the scene's pools with another thread.
struct QueryDispatcher
{
    static btDefaultCollisionConstructionInfo SmallPools()
    {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 16;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 16;
        return info;
    }
    // The dispatcher is built from the address of the configuration, so the configuration has to
    // be declared first: members are constructed in this order and destroyed in reverse.
    btDefaultCollisionConfiguration configuration{SmallPools()};
    btCollisionDispatcher dispatcher{&configuration};
};

// Making a dispatcher (its pools and its tables of algorithms) costs more
// than most queries, so each thread keeps one. Its blocks come from the
// foundation's allocator: the foundation's release frees every thread's
// (under the lock), and a thread that ends first frees its own. Without a
// foundation a query makes its own and drops it after.
struct ThreadDispatcher
{
    // Atomic because PxReleaseQueryDispatchers may empty it from another thread. Only the owning
    // thread ever stores a non-null pointer here.
    std::atomic<QueryDispatcher*> kept{nullptr};
    ~ThreadDispatcher();
};

// Guards gKept and the making and freeing of kept dispatchers. On the main thread, thread_local
// objects are destroyed before statics, so the mutex and the list still exist when tDispatcher's
// destructor uses them.
std::mutex gKeptMutex;
std::vector<ThreadDispatcher*> gKept;
thread_local ThreadDispatcher tDispatcher;

ThreadDispatcher::~ThreadDispatcher()
{
    std::lock_guard<std::mutex> lock(gKeptMutex);
    // The exchange leaves null behind, and deleting null does nothing, so a thread whose
    // dispatcher was already released passes through without harm.
    delete kept.exchange(nullptr);
    gKept.erase(std::remove(gKept.begin(), gKept.end(), this), gKept.end());
}

// Gives a query the dispatcher it works with for its lifetime: the thread's kept one, or one owned
// by the lease when there is no foundation. The lease must outlive every OverlapTest made from it,
// and PxReleaseQueryDispatchers must not run while one is in use, since it holds a plain pointer.
class QueryDispatcherLease
{
public:
    QueryDispatcherLease()
    {
        // The common path takes no lock: once a thread has its dispatcher, later queries on it
        // cost one atomic load here.
        mDispatcher = tDispatcher.kept.load(std::memory_order_acquire);
        if (mDispatcher != nullptr)
            return;
        if (PxGetFoundation() == nullptr)
        {
            mOwned = std::make_unique<QueryDispatcher>();
            mDispatcher = mOwned.get();
            return;
        }
        // Making the dispatcher and listing the thread happen under one lock, so a release sees
        // either neither or both.
        std::lock_guard<std::mutex> lock(gKeptMutex);
        mDispatcher = new QueryDispatcher();
        tDispatcher.kept.store(mDispatcher, std::memory_order_release);
        // Keeps each thread listed at most once, so a release or a thread's end has a single entry
        // to deal with.
        if (std::find(gKept.begin(), gKept.end(), &tDispatcher) == gKept.end())
            gKept.push_back(&tDispatcher);
    }
    QueryDispatcher& operator*() const { return *mDispatcher; }

private:
    QueryDispatcher* mDispatcher = nullptr;
    std::unique_ptr<QueryDispatcher> mOwned;
};

// The solver's boxes keep their margin inside their extents, which rounds
// their edges and corners by it (a sphere overlapping a corner by less
// than that would be missed); overlap tests take a box without margin, of
// the same extents, in its place.
btCollisionShape* ExactForOverlap(btCollisionShape* s, std::optional<btBoxShape>& box)
{
    // Shapes other than boxes come back as they are. For a box the result points into `box`, so
    // the caller must keep that optional alive as long as the pointer is used.
    if (s->getShapeType() != BOX_SHAPE_PROXYTYPE)
        return s;
    // The extents with margin are the full box. With a half extent of 1 and a margin of 0.04, the
    // rounded corner would reach just 0.96 + 0.04/1.732 = 0.983 on each axis in place of 1.
    box.emplace(static_cast<btBoxShape*>(s)->getHalfExtentsWithMargin());
    box->setMargin(0.0f);
    return &*box;
}

// The squared distance from the segment a-b to a box at the origin: the
// sum of the axes' squared overshoots is convex along the segment and
// quadratic between the points where it crosses a face plane, so its least
// value lies at an end, a crossing, or one such piece's own minimum.
btScalar SegmentBoxDistance2(const btVector3& a, const btVector3& b, const btVector3& half)
{
    const btVector3 d = b - a;
    // Squared distance at parameter t: the point is clamped into the box, and what the clamp took
    // away is the overshoot on each axis.
    auto at = [&](btScalar t) {
        const btVector3 p = a + d * t;
        btVector3 q = p;
        q.setMax(-half);
        q.setMin(half);
        return (p - q).length2();
    };
    // Two ends plus at most two face crossings on each of three axes make eight. Crossings at
    // exactly 0 or 1 are left out below because the ends are already there.
    btScalar cuts[8];
    int count = 0;
    cuts[count++] = 0.0f;
    cuts[count++] = 1.0f;
    for (int i = 0; i < 3; ++i)
        if (d[i] != btScalar(0))
            for (const btScalar face : {-half[i], half[i]})
            {
                const btScalar t = (face - a[i]) / d[i];
                if (t > btScalar(0) && t < btScalar(1))
                    cuts[count++] = t;
            }
    // At most eight values: an insertion sort, which also keeps the
    // compiler's bounds analysis quiet where the library sort does not.
    for (int k = 1; k < count; ++k)
    {
        const btScalar t = cuts[k];
        int j = k;
        for (; j > 0 && cuts[j - 1] > t; --j)
            cuts[j] = cuts[j - 1];
        cuts[j] = t;
    }
    // For a = (0,3,0), b = (3,0,0) and half = (1,1,1) the cuts are 0, 1/3, 2/3 and 1. The inner
    // cuts both give 1, but the middle piece has slope = -9 and curve = 18, so t = 0.5 at
    // (1.5,1.5,0) and the least value is 0.5, the distance to the box's edge.
    btScalar best = at(cuts[0]);
    for (int k = 1; k < count; ++k)
    {
        best = std::min(best, at(cuts[k]));
        const btScalar t0 = cuts[k - 1], t1 = cuts[k];
        // Within one piece no face plane is crossed, so the midpoint tells which axes overshoot,
        // and on which side, for the whole piece.
        const btVector3 mid = a + d * ((t0 + t1) * 0.5f);
        btScalar slope = 0.0f, curve = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            // On an axis where the piece lies between the two faces, the distance gets no share
            // from that axis.
            if (!(std::fabs(mid[i]) > half[i]))
                continue;
            const btScalar face = mid[i] > 0.0f ? half[i] : -half[i];
            slope += (a[i] - face) * d[i];
            curve += d[i] * d[i];
        }
        // The clamp keeps the minimum inside the piece its formula was made for. When curve is
        // zero the distance does not change along the piece, and its ends have already been taken.
        if (curve > btScalar(0))
            best = std::min(best, at(std::clamp(-slope / curve, t0, t1)));
    }
    return best;
}

// Whether the query object overlaps one scene shape (the scene's own
// contact test, on the query's dispatcher). The query's side is made once
// for all the shapes it is tested with.
class OverlapTest
{
public:
    OverlapTest(QueryDispatcher& local, QueryObject& query) : mLocal(local)
    {
        // mOwn may point into mExactQuery, which is why the class cannot be copied. For other
        // shapes it points into the query object, which must outlive this test.
        mOwn.setCollisionShape(ExactForOverlap(query.object.getCollisionShape(), mExactQuery));
        mOwn.setWorldTransform(query.object.getWorldTransform());
        if (mOwn.getCollisionShape()->getShapeType() == SPHERE_SHAPE_PROXYTYPE)
        {
            mSphereRadius = static_cast<const btSphereShape*>(mOwn.getCollisionShape())->getRadius();
            mSphereCentre = mOwn.getWorldTransform().getOrigin();
            mSphere = true;
        }
        else if (mOwn.getCollisionShape()->getShapeType() == CAPSULE_SHAPE_PROXYTYPE)
        {
            const auto* capsule = static_cast<const btCapsuleShape*>(mOwn.getCollisionShape());
            // getHalfHeight leaves out the round caps, so the two tips are the caps' centres. The
            // capsule is every point within its radius of the segment between them.
            btVector3 tip(0, 0, 0);
            tip[capsule->getUpAxis()] = capsule->getHalfHeight();
            mSegmentA = mOwn.getWorldTransform()(tip);
            mSegmentB = mOwn.getWorldTransform()(-tip);
            mCapsuleRadius = capsule->getRadius();
            mCapsule = true;
        }
    }
    OverlapTest(const OverlapTest&) = delete;
    OverlapTest& operator=(const OverlapTest&) = delete;
    bool Overlaps(const PxShape& shape)
    {
        PxBulletShape* b = PxLayerAccess::Bullet(const_cast<PxShape&>(shape));
        // A shape without a solver side overlaps nothing.
        return b != nullptr && b->shape != nullptr && Overlaps(*b, PxShapeWorldTransform(const_cast<PxShape&>(shape)));
    }
    // With the shape's solver side and its world pose already at hand.
    bool Overlaps(const PxBulletShape& b, const btTransform& at);

private:
    QueryDispatcher& mLocal;
    std::optional<btBoxShape> mExactQuery;
    // mOwn stays the same for the test's lifetime, while mOther is set again for each shape that
    // reaches the general contact test.
    btCollisionObject mOwn;
    btCollisionObject mOther;
    // A sphere against an exact box needs no general contact test: the
    // distance from its centre to the box says it.
    bool mSphere = false;
    btScalar mSphereRadius = 0.0f;
    btVector3 mSphereCentre{0, 0, 0};
    // A capsule against an exact box: the distance from its segment to the
    // box says it, unless it lies within the solver's own precision of the
    // radius; those few go to the contact test, so both always agree.
    bool mCapsule = false;
    btScalar mCapsuleRadius = 0.0f;
    btVector3 mSegmentA{0, 0, 0};
    btVector3 mSegmentB{0, 0, 0};
};

bool OverlapTest::Overlaps(const PxBulletShape& b, const btTransform& at)
{
    if (mSphere && b.shape->getShapeType() == BOX_SHAPE_PROXYTYPE)
    {
        const btVector3 half = static_cast<const btBoxShape*>(b.shape.get())->getHalfExtentsWithMargin();
        // In the box's own frame its faces lie along the axes, so clamping the centre gives the
        // nearest point of the box. With half = 1, a centre at (2,2,0) has nearest point (1,1,0)
        // and squared distance 2: a radius of 1.5 overlaps (2.25) and a radius of 1.4 does not
        // (1.96).
        const btVector3 local = at.invXform(mSphereCentre);
        btVector3 nearest = local;
        nearest.setMax(-half);
        nearest.setMin(half);
        return (local - nearest).length2() <= mSphereRadius * mSphereRadius;
    }
    if (mCapsule && b.shape->getShapeType() == BOX_SHAPE_PROXYTYPE)
    {
        const btVector3 half = static_cast<const btBoxShape*>(b.shape.get())->getHalfExtentsWithMargin();
        const btVector3 a = at.invXform(mSegmentA), o = at.invXform(mSegmentB);
        const btScalar distance2 = SegmentBoxDistance2(a, o, half);
        // Rounding errors grow with the size of the numbers involved, so the band around the
        // radius grows with the lengths and positions. With scale = 10 and a radius of 0.5,
        // distances below 0.499 or above 0.501 are settled here, and those between go on to the
        // contact test.
        const btScalar scale = mCapsuleRadius + (o - a).length() + half.length() + a.length() + mSegmentA.length();
        const btScalar tolerance = scale * 1e-4f;
        const btScalar outer = mCapsuleRadius + tolerance, inner = mCapsuleRadius - tolerance;
        if (distance2 > outer * outer)
            return false;
        // Without the check on inner, a radius smaller than the tolerance would give a negative
        // value whose square looks like a real distance, and near misses would count as overlaps.
        if (inner > 0.0f && distance2 < inner * inner)
            return true;
    }
    // Storage for the other side's exact box, for this call only. mOther may still hold its
    // address afterwards, so mOther must be given a shape again before each use, as happens just
    // below.
    std::optional<btBoxShape> exactOther;
    btCollisionObject& other = mOther;
    other.setCollisionShape(ExactForOverlap(b.shape.get(), exactOther));
    other.setWorldTransform(at);
    const btCollisionObject& own = mOwn;
    const btCollisionObjectWrapper a(nullptr, own.getCollisionShape(), &own, own.getWorldTransform(), -1, -1);
    const btCollisionObjectWrapper o(nullptr, other.getCollisionShape(), &other, other.getWorldTransform(), -1, -1);
    // No shared manifold is passed; the result arrives through the bridge below. A pair for which
    // no algorithm is found counts as not overlapping.
    btCollisionAlgorithm* algorithm = mLocal.dispatcher.findAlgorithm(&a, &o, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    if (algorithm == nullptr)
        return false;
    AnyContact result;
    btCollisionWorld::ContactResultCallback& callback = result;
    // The base class would write contact points into a persistent manifold. This override sends
    // them to the callback instead, and nothing of the scene's contact state is touched.
    struct Bridge : btManifoldResult
    {
        btCollisionWorld::ContactResultCallback& m_callback;
        Bridge(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1, btCollisionWorld::ContactResultCallback& c)
            : btManifoldResult(w0, w1), m_callback(c)
        {
        }
        void addContactPoint(const btVector3& normalOnBInWorld, const btVector3& pointInWorld, btScalar depth) override
        {
            if (depth > m_closestPointDistanceThreshold)
                return;
            // The callback looks at the distance alone, so one point serves for both sides of the
            // contact.
            btManifoldPoint pt(pointInWorld, pointInWorld, normalOnBInWorld, depth);
            m_callback.addSingleResult(pt, m_body0Wrap, m_partId0, m_index0, m_body1Wrap, m_partId1, m_index1);
        }
    } bridge(&a, &o, callback);
    // Points with a gap above zero are turned away by the bridge, so just touching or penetrating
    // pairs count.
    bridge.m_closestPointDistanceThreshold = 0.0f;
    btDispatcherInfo info;
    algorithm->processCollision(&a, &o, info, &bridge);
    // The algorithm was constructed in memory from the dispatcher's pool, so it is destroyed by
    // hand and its block given back, in that order. Left out, every test would use up another
    // block of a dispatcher that the thread keeps.
    algorithm->~btCollisionAlgorithm();
    mLocal.dispatcher.freeCollisionAlgorithm(algorithm);
    return result.found;
}

// The sweep's counterpart of ClosestRay, with normal and point brought to world space at once.
// shapeWorld must be set before the cast. The `hit` flag is its own because the base class's
// hasHit() needs a fraction below 1 and would miss a contact at the very end of the cast.
struct ClosestCast : btCollisionWorld::ConvexResultCallback
{
    btTransform shapeWorld;
    btVector3 normal{0, 0, 0};
    btVector3 point{0, 0, 0};
    bool hit = false;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override
    {
        if (r.m_hitFraction > m_closestHitFraction)
            return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        hit = true;
        normal = normalInWorldSpace ? r.m_hitNormalLocal : shapeWorld.getBasis() * r.m_hitNormalLocal;
        point = normalInWorldSpace ? r.m_hitPointLocal : shapeWorld * r.m_hitPointLocal;
        return r.m_hitFraction;
    }
};

// The cast shape's box where it starts, grown a little: a shape whose box
// misses it cannot overlap the cast shape there.
struct StartBox
{
    bool known = false;
    btVector3 lo{0, 0, 0};
    btVector3 hi{0, 0, 0};
    bool Misses(const PxBulletShape& b, const btTransform& at) const
    {
        // Without a known box nothing can be ruled out, so the full overlap test runs for each
        // candidate.
        if (!known)
            return false;
        btVector3 shapeLo, shapeHi;
        b.shape->getAabb(at, shapeLo, shapeHi);
        return !TestAabbAgainstAabb2(shapeLo, shapeHi, lo, hi);
    }
};

// One cast against one shape, in two steps: an overlap at the start is a hit at distance zero, and
// otherwise the solver's convex cast looks for the first contact along the way. `overlap` and
// `start` must be made from the same cast object and pose.
bool SweepShape(OverlapTest& overlap, const StartBox& start, QueryObject& cast, const PxTransform& pose, const PxShape& shape,
                const PxVec3& dir, PxReal length, PxHitFlags hitFlags, PxSweepHit& hit)
{
    hit = PxSweepHit();
    hit.shape = const_cast<PxShape*>(&shape);
    hit.actor = shape.getActor();
    PxBulletShape* b = PxLayerAccess::Bullet(const_cast<PxShape&>(shape));
    if (b == nullptr || b->shape == nullptr)
        return false;
    const btTransform at = PxShapeWorldTransform(const_cast<PxShape&>(shape));
    // The box comparison comes first because it is much cheaper than the contact test. It can just
    // skip that test, never decide a hit.
    if (!start.Misses(*b, at) && overlap.Overlaps(*b, at))
    {
        // Shapes that already overlap have no single contact point, so the cast's own position is
        // reported, with the normal turned against the motion.
        hit.position = pose.p;
        hit.normal = -dir;
        hit.distance = 0.0f;
        hit.flags = hitFlags & PxHitFlag::eDEFAULT;
        return true;
    }
    // The static_cast to btConvexShape further down is valid only for convex shapes.
    if (!cast.shape.shape->isConvex())
        return false;
    const btTransform from = cast.object.getWorldTransform();
    btTransform to = from;
    to.setOrigin(from.getOrigin() + ToBt(dir) * length);
    btCollisionObject other;
    other.setCollisionShape(b->shape.get());
    other.setWorldTransform(at);
    ClosestCast result;
    result.shapeWorld = at;
    btCollisionWorld::objectQuerySingle(static_cast<const btConvexShape*>(cast.shape.shape.get()), from, to, &other, b->shape.get(), at,
                                        result, 0.0f);
    if (!result.hit)
        return false;
    // The cast covers the whole length, so the fraction scales directly; a fraction of 0.25 over a
    // length of 8 is a distance of 2.
    hit.distance = result.m_closestHitFraction * length;
    hit.position = FromBt(result.point);
    PxVec3 normal = FromBt(result.normal).getNormalized();
    if (normal.dot(dir) > 0.0f)
        normal = -normal;
    hit.normal = normal;
    hit.flags = hitFlags & PxHitFlag::eDEFAULT;
    return true;
}

bool ValidRay(const PxVec3& origin, const PxVec3& dir, PxReal distance)
{
    // The direction need not be of unit length, since the callers normalize it: (0,0,2) with
    // distance 5 reaches 5 units, not 10. A NaN distance fails the last comparison, while an
    // infinite one passes and is cut down by ReachableLength.
    return origin.isFinite() && dir.isFinite() && dir.magnitudeSquared() > 0.0f && distance >= 0.0f;
}

// The post-filter gets this common form for rays, sweeps and overlaps alike. It carries shape,
// actor, face and distance, but no position or normal.
PxQueryHit ViewOf(const PxShape* shape, const PxRigidActor* actor, PxU32 face, PxReal distance)
{
    PxQueryHit view;
    view.shape = const_cast<PxShape*>(shape);
    view.actor = const_cast<PxRigidActor*>(actor);
    view.faceIndex = face;
    view.distance = distance;
    return view;
}
} // namespace

// On a stack in place, loading both children as they are pushed: the
// nodes lie spread over the heap, and the walk would otherwise wait on
// each in turn.
void PxTreeRayWalk(const btDbvt& tree, const btVector3& from, const btVector3& inverse, const unsigned int signs[3], btScalar lambdaMax,
                   const btVector3& aabbMin, const btVector3& aabbMax, PxInlineArray<const btCollisionObject*, 16>& out)
{
    if (tree.m_root == nullptr)
        return;
    // Each level replaces one entry with two, so the stack grows by one per level. The inline
    // array lasts for more than a hundred levels, and a deeper tree moves to the heap without
    // losing nodes.
    constexpr size_t kInlineDepth = 128;
    const btDbvtNode* inlineStack[kInlineDepth];
    std::unique_ptr<const btDbvtNode*[]> grown;
    const btDbvtNode** stack = inlineStack;
    size_t capacity = kInlineDepth, depth = 0;
    stack[depth++] = tree.m_root;
    do
    {
        const btDbvtNode* node = stack[--depth];
        // A box moving along a segment meets a node just when its reference point meets the node
        // grown by that box. With extents of -1 and 1 and a node from 4 to 6, the grown bounds are
        // 3 to 7, so a cast from 0 enters at 3, when the faces touch.
        const btVector3 bounds[2] = {node->volume.Mins() - aabbMax, node->volume.Maxs() - aabbMin};
        btScalar tmin = 1.0f;
        if (!btRayAabb2(from, inverse, signs, bounds, tmin, 0.0f, lambdaMax))
            continue;
        if (node->isleaf())
        {
            const auto* proxy = static_cast<const btBroadphaseProxy*>(node->data);
            out.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            continue;
        }
        if (depth + 2 > capacity)
        {
            std::unique_ptr<const btDbvtNode*[]> next(new const btDbvtNode*[capacity * 2]);
            // The entries are copied before `grown` takes the new array, because `stack` may point
            // into the old array that this assignment frees.
            std::copy(stack, stack + depth, next.get());
            grown = std::move(next);
            stack = grown.get();
            capacity *= 2;
        }
        for (const btDbvtNode* child : node->childs)
        {
            // A node may straddle two lines.
            __builtin_prefetch(child);
            __builtin_prefetch(&child->childs[1]);
        }
        stack[depth++] = node->childs[0];
        stack[depth++] = node->childs[1];
    } while (depth > 0);
}

// Frees the kept dispatcher of every listed thread, and must run while the foundation's allocator
// still works and no query is under way. The threads themselves may go on: with null in `kept`,
// their next query makes a new one.
void PxReleaseQueryDispatchers()
{
    std::lock_guard<std::mutex> lock(gKeptMutex);
    for (ThreadDispatcher* t : gKept)
        delete t->kept.exchange(nullptr);
    gKept.clear();
}

bool PxSceneRaycast(const PxScene& scene, const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hits,
                    PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall)
{
    const auto reading = ReadLock(scene);
    // The results are cleared before any check can fail, so a callback used a second time does not
    // show an earlier query's hits after an early return.
    hits.hasBlock = false;
    hits.nbTouches = 0;
    if (!ValidRay(origin, unitDir, distance))
        return false;
    const PxVec3 dir = unitDir.getNormalized();
    const PxReal length = ReachableLength(scene, origin, distance);
    Candidates objects;
    RayCandidates(scene, ToBt(origin), ToBt(origin + dir * length), objects);
    Touches<PxRaycastHit> touches;
    PxRaycastHit block;
    bool hasBlock = false;
    const bool anyHit = (filterData.flags & PxQueryFlag::eANY_HIT) != 0;
    for (const btCollisionObject* object : objects)
    {
        // Two checks are needed: this one ends the walk over the objects, and the one in the
        // lambda skips the remaining shapes of the same object. Only a block ends an any-hit
        // query; touches do not.
        if (anyHit && hasBlock)
            break;
        ForEachShape(object, filterData.flags, [&](PxShape& shape) {
            if (anyHit && hasBlock)
                return;
            // A fresh copy for each shape, since the pre-filter may change the flags through its
            // reference and that must not carry over to the next one.
            PxHitFlags flags = hitFlags;
            PxQueryHitType::Enum type = PreFilter(filterData, filterCall, shape, flags);
            if (type == PxQueryHitType::eNONE)
                return;
            PxRaycastHit hit;
            // The pre-filter has already run, so it sees shapes the ray then misses. The distance
            // is checked again because adding start and the scaled fraction can round to slightly
            // more than the limit.
            if (!RayShape(shape, origin, dir, length, flags, hit) || hit.distance > distance)
                return;
            type = PostFilter(filterData, filterCall, type, ViewOf(hit.shape, hit.actor, hit.faceIndex, hit.distance));
            // Touches are all collected, even those behind the current block, because a nearer
            // block may still come. Deliver sorts them out once the final block is known.
            if (type == PxQueryHitType::eTOUCH)
                touches.push_back(hit);
            else if (type == PxQueryHitType::eBLOCK && (!hasBlock || hit.distance < block.distance))
            {
                block = hit;
                hasBlock = true;
            }
        });
    }
    return Deliver(hits, touches, hasBlock ? &block : nullptr);
}

namespace
{
// The shared body of both sweep entry points. sweptCandidates selects how candidates are gathered
// and whether the start box may spare contact tests; the tests that decide a hit are the same
// either way.
bool SceneSweep(const PxScene& scene, const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
                PxSweepCallback& hits, PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall,
                bool sweptCandidates)
{
    const auto reading = ReadLock(scene);
    hits.hasBlock = false;
    hits.nbTouches = 0;
    const PxGeometryType::Enum type = geometry.getType();
    if (!IsSolidConvex(type) || !ValidRay(pose.p, unitDir, distance))
        return false;
    QueryObject cast;
    if (!cast.Build(geometry, pose))
        return false;
    const PxVec3 dir = unitDir.getNormalized();
    const PxReal length = ReachableLength(scene, pose.p, distance);
    btVector3 lo0, hi0, lo1, hi1;
    cast.shape.shape->getAabb(cast.object.getWorldTransform(), lo0, hi0);
    Candidates objects;
    StartBox start;
    if (sweptCandidates)
    {
        const btVector3 widen(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
        // Copied before lo0 and hi0 can be changed below. The widening keeps shapes that barely
        // touch at the start from being ruled out by rounding.
        start = StartBox{true, lo0 - widen, hi0 + widen};
    }
    // The tree walk needs a stretch to travel. A sweep of length zero is just an overlap at the
    // start and gathers its candidates by box.
    if (sweptCandidates && length > 0.0f)
        SweptCandidates(scene, cast.object.getWorldTransform().getOrigin(), ToBt(dir), length, lo0, hi0, objects);
    else
    {
        btTransform end = cast.object.getWorldTransform();
        end.setOrigin(end.getOrigin() + ToBt(dir) * length);
        cast.shape.shape->getAabb(end, lo1, hi1);
        // The union of the boxes at start and end holds the whole path, since the shape moves
        // straight and does not turn. A long diagonal cast makes this box large and brings many
        // more candidates.
        lo0.setMin(lo1);
        hi0.setMax(hi1);
        BoxCandidates(scene, lo0, hi0, objects);
    }
    // Declared before the OverlapTest that refers to its dispatcher, so it is destroyed after it.
    const QueryDispatcherLease lease;
    OverlapTest overlap(*lease, cast);
    Touches<PxSweepHit> touches;
    PxSweepHit block;
    bool hasBlock = false;
    const bool anyHit = (filterData.flags & PxQueryFlag::eANY_HIT) != 0;
    for (const btCollisionObject* object : objects)
    {
        if (anyHit && hasBlock)
            break;
        ForEachShape(object, filterData.flags, [&](PxShape& shape) {
            if (anyHit && hasBlock)
                return;
            PxHitFlags flags = hitFlags;
            PxQueryHitType::Enum kind = PreFilter(filterData, filterCall, shape, flags);
            if (kind == PxQueryHitType::eNONE)
                return;
            PxSweepHit hit;
            if (!SweepShape(overlap, start, cast, pose, shape, dir, length, flags, hit) || hit.distance > distance)
                return;
            kind = PostFilter(filterData, filterCall, kind, ViewOf(hit.shape, hit.actor, hit.faceIndex, hit.distance));
            if (kind == PxQueryHitType::eTOUCH)
                touches.push_back(hit);
            else if (kind == PxQueryHitType::eBLOCK && (!hasBlock || hit.distance < block.distance))
            {
                // Strictly nearer is required, so of several blocks at one distance the first
                // found stays.
                block = hit;
                hasBlock = true;
            }
        });
    }
    return Deliver(hits, touches, hasBlock ? &block : nullptr);
}
} // namespace

bool PxSceneSweep(const PxScene& scene, const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance,
                  PxSweepCallback& hits, PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall,
                  PxReal inflation)
{
    (void)inflation;
    return SceneSweep(scene, geometry, pose, unitDir, distance, hits, hitFlags, filterData, filterCall, true);
}

// Gathers candidates from the one box around the whole cast and runs the contact test at the start
// for each of them, without the shortcut through the start box.
bool PxSceneSweepOverCastBox(const PxScene& scene, const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir,
                             PxReal distance, PxSweepCallback& hits, PxHitFlags hitFlags, const PxQueryFilterData& filterData,
                             PxQueryFilterCallback* filterCall)
{
    return SceneSweep(scene, geometry, pose, unitDir, distance, hits, hitFlags, filterData, filterCall, false);
}

// Tests one placed geometry against the scene. There is no distance, so the first block found is
// kept and no later one can replace it.
bool PxSceneOverlap(const PxScene& scene, const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hits,
                    const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall)
{
    const auto reading = ReadLock(scene);
    hits.hasBlock = false;
    hits.nbTouches = 0;
    QueryObject query;
    if (!query.Build(geometry, pose))
        return false;
    btVector3 lo, hi;
    query.shape.shape->getAabb(query.object.getWorldTransform(), lo, hi);
    Candidates objects;
    BoxCandidates(scene, lo, hi, objects);
    const QueryDispatcherLease lease;
    OverlapTest overlap(*lease, query);
    Touches<PxOverlapHit> touches;
    PxOverlapHit block;
    bool hasBlock = false;
    const bool anyHit = (filterData.flags & PxQueryFlag::eANY_HIT) != 0;
    for (const btCollisionObject* object : objects)
    {
        if (anyHit && hasBlock)
            break;
        ForEachShape(object, filterData.flags, [&](PxShape& shape) {
            if (anyHit && hasBlock)
                return;
            // Overlaps have no hit flags; this just gives the pre-filter something to write to.
            PxHitFlags flags = 0;
            PxQueryHitType::Enum kind = PreFilter(filterData, filterCall, shape, flags);
            // The filter is asked first, so a rejected shape never costs a contact test.
            if (kind == PxQueryHitType::eNONE || !overlap.Overlaps(shape))
                return;
            kind = PostFilter(filterData, filterCall, kind, ViewOf(&shape, shape.getActor(), 0xffffffffu, 0.0f));
            PxOverlapHit hit;
            hit.shape = &shape;
            hit.actor = shape.getActor();
            if (kind == PxQueryHitType::eTOUCH)
                touches.push_back(hit);
            else if (kind == PxQueryHitType::eBLOCK && !hasBlock)
            {
                block = hit;
                hasBlock = true;
            }
        });
    }
    return Deliver(hits, touches, hasBlock ? &block : nullptr);
}

bool PxSceneQueryExt::raycastAny(const PxScene& scene, const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastHit& hit,
                                 const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall)
{
    PxQueryFilterData fd = filterData;
    // The first block ends the query, so the hit returned need not be the nearest one.
    fd.flags |= PxQueryFlag::eANY_HIT;
    PxRaycastBuffer buffer;
    PxSceneRaycast(scene, origin, unitDir, distance, buffer, 0, fd, filterCall);
    // Copied even when nothing was hit, so the caller must go by the return value before reading
    // `hit`.
    hit = buffer.block;
    return buffer.hasBlock;
}

bool PxSceneQueryExt::raycastSingle(const PxScene& scene, const PxVec3& origin, const PxVec3& unitDir, PxReal distance,
                                    PxHitFlags outputFlags, PxRaycastHit& hit, const PxQueryFilterData& filterData,
                                    PxQueryFilterCallback* filterCall)
{
    PxRaycastBuffer buffer;
    PxQueryFilterData fd = filterData;
    // With eNO_BLOCK set every block would become a touch, hasBlock would stay false, and this
    // function would never report a hit.
    fd.flags &= ~PxU32(PxQueryFlag::eNO_BLOCK);
    PxSceneRaycast(scene, origin, unitDir, distance, buffer, outputFlags, fd, filterCall);
    hit = buffer.block;
    return buffer.hasBlock;
}

bool PxSceneQueryExt::sweepSingle(const PxScene& scene, const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir,
                                  PxReal distance, PxHitFlags outputFlags, PxSweepHit& hit, const PxQueryFilterData& filterData,
                                  PxQueryFilterCallback* filterCall, PxReal inflation)
{
    PxSweepBuffer buffer;
    PxQueryFilterData fd = filterData;
    fd.flags &= ~PxU32(PxQueryFlag::eNO_BLOCK);
    PxSceneSweep(scene, geometry, pose, unitDir, distance, buffer, outputFlags, fd, filterCall, inflation);
    hit = buffer.block;
    return buffer.hasBlock;
}

bool PxSceneQueryExt::overlapAny(const PxScene& scene, const PxGeometry& geometry, const PxTransform& pose, PxOverlapHit& hit,
                                 const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall)
{
    PxQueryFilterData fd = filterData;
    fd.flags |= PxQueryFlag::eANY_HIT;
    // As in the single queries, the answer is read from hasBlock, so blocks must not be turned
    // into touches.
    fd.flags &= ~PxU32(PxQueryFlag::eNO_BLOCK);
    PxOverlapBuffer buffer;
    PxSceneOverlap(scene, geometry, pose, buffer, fd, filterCall);
    hit = buffer.block;
    return buffer.hasBlock;
}

// Sweeps each of the body's solid convex shapes on its own and keeps the nearest block. Nothing
// here leaves out the body's own shapes as targets, so that is up to the filter. Each sweep takes
// the scene's lock for itself, and closestHit and shapeIndex stay untouched when false is
// returned.
bool PxRigidBodySweepExt::linearSweepSingle(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance,
                                            PxHitFlags outputFlags, PxSweepHit& closestHit, PxU32& shapeIndex,
                                            const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, PxReal inflation)
{
    bool found = false;
    const PxInlineArray<PxShape*, 1>& shapes = PxLayerAccess::Shapes(body);
    for (PxU32 i = 0; i < static_cast<PxU32>(shapes.size()); ++i)
    {
        const PxShape& s = *shapes[i];
        if (!IsSolidConvex(s.getGeometryType()))
            continue;
        PxSweepHit hit;
        // The hit's distance is comparable between shapes because all of them move along the same
        // direction.
        if (PxSceneQueryExt::sweepSingle(scene, s.getGeometry().any(), ShapePose(s), unitDir, distance, outputFlags, hit, filterData,
                                         filterCall, inflation) &&
            (!found || hit.distance < closestHit.distance))
        {
            closestHit = hit;
            shapeIndex = i;
            found = true;
        }
    }
    return found;
}

PxI32 PxRigidBodySweepExt::linearSweepMultiple(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance,
                                               PxHitFlags outputFlags, PxSweepHit* touchHitBuffer, PxU32* touchHitShapeIndices,
                                               PxU32 touchHitBufferSize, PxSweepHit& block, PxI32& blockingShapeIndex, bool& overflow,
                                               const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, PxReal inflation)
{
    overflow = false;
    blockingShapeIndex = -1;
    PxU32 count = 0;
    // Scratch space for one shape's touches, reused for the next. touchHitBuffer must have room
    // for touchHitBufferSize entries, as must the index array when it is given.
    std::vector<PxSweepHit> buffer(touchHitBufferSize);
    const PxInlineArray<PxShape*, 1>& shapes = PxLayerAccess::Shapes(body);
    for (PxU32 i = 0; i < static_cast<PxU32>(shapes.size()); ++i)
    {
        const PxShape& s = *shapes[i];
        if (!IsSolidConvex(s.getGeometryType()))
            continue;
        PxSweepBuffer hits(buffer.data(), touchHitBufferSize);
        PxSceneSweep(scene, s.getGeometry().any(), ShapePose(s), unitDir, distance, hits, outputFlags, filterData, filterCall, inflation);
        // blockingShapeIndex below zero means no block so far, and in that case `block` holds
        // nothing to compare with.
        if (hits.hasBlock && (blockingShapeIndex < 0 || hits.block.distance < block.distance))
        {
            block = hits.block;
            blockingShapeIndex = static_cast<PxI32>(i);
        }
        for (PxU32 t = 0; t < hits.nbTouches; ++t)
        {
            // With room for 4, three touches from the first shape and two from the second, four
            // are stored and the fifth sets overflow. The break leaves just this inner loop, so
            // the remaining shapes are still swept and can bring a nearer block.
            if (count == touchHitBufferSize)
            {
                overflow = true;
                break;
            }
            touchHitBuffer[count] = hits.touches[t];
            if (touchHitShapeIndices != nullptr)
                touchHitShapeIndices[count] = i;
            ++count;
        }
    }
    // On overflow the count is replaced by -1, although the buffer has been filled up to its size.
    return overflow ? -1 : static_cast<PxI32>(count);
}

// Tests a single shape directly, without candidates, filters or the scene's lock. The actor is
// needed because the shape's world pose comes from it. When the input is refused `hit` is left as
// it was, while a miss resets it.
PxU32 PxShapeRaycast(const PxShape& shape, const PxVec3& origin, const PxVec3& unitDir, PxReal maxDist, PxHitFlags hitFlags,
                     PxRaycastHit& hit)
{
    if (shape.getActor() == nullptr || !ValidRay(origin, unitDir, maxDist))
        return 0;
    const PxVec3 dir = unitDir.getNormalized();
    return RayShape(shape, origin, dir, maxDist, hitFlags, hit) && hit.distance <= maxDist ? 1u : 0u;
}

// World box of one shape as the solver sees it. A shape with no actor or no solver side gets the
// default-constructed bounds.
PxBounds3 PxShapeWorldBounds(const PxShape& shape)
{
    PxBounds3 box;
    PxBulletShape* b = PxLayerAccess::Bullet(const_cast<PxShape&>(shape));
    if (shape.getActor() == nullptr || b == nullptr || b->shape == nullptr)
        return box;
    btVector3 lo, hi;
    b->shape->getAabb(PxShapeWorldTransform(const_cast<PxShape&>(shape)), lo, hi);
    box.minimum = FromBt(lo);
    box.maximum = FromBt(hi);
    return box;
}
} // namespace physx
