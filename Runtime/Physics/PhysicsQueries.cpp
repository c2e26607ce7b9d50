/*
 * Answers rays, capsule casts, overlaps and body sweeps against the main PhysX scene and converts
 * the hits to engine types. A typical query builds a PhysicsQueryFilter from the layer mask and
 * trigger setting, runs the PhysX call and converts what comes back. Single-hit queries let the
 * filter report blocking hits, while collecting queries report touches, which pass through a
 * DrainingCallback or a fixed buffer. Several collecting queries return references to per-thread
 * vectors, which the next call of the same query on that thread overwrites.
 * PhysicsRaycastInterface offers part of this to callers that know only IRaycast.
 */
#include "Runtime/Physics/PhysicsQueries.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"
#include "External/PhysX/PxSceneQuery.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ContactsAndTriggers.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Scene/GameObject.h"

namespace
{
// PhysX query flags added up: static 1, dynamic 2, pre-filter 4, post-filter 8. So 15 asks for
// everything, 7 leaves out the post-filter, and 5 also leaves out dynamic actors.
constexpr physx::PxQueryFlags kQueryAllFilters = 15;
constexpr physx::PxQueryFlags kQueryPreFilter = 7;
constexpr physx::PxQueryFlags kQueryStaticPreFilter = 5;
constexpr physx::PxHitFlags kHitOutput =
    physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL | physx::PxHitFlag::eDISTANCE | physx::PxHitFlag::eUV;
constexpr physx::PxU32 kQueryBufferSize = 128;
constexpr physx::PxU32 kBatchShapeLimit = 256;
// A mask value, not a bit position: it tests bit 4 of word2.
constexpr uint32_t kCollisionsDisabledBit = 16;

// Replaces positive infinity, which callers may pass for an unlimited query, with the largest
// finite float. Other values, NaN included, pass through unchanged.
float FiniteDistance(float d) { return d == std::numeric_limits<float>::infinity() ? std::numeric_limits<float>::max() : d; }

bool HitsTriggers(int interaction)
{
    if (interaction == kQueryTriggerIgnore)
        return false;
    if (interaction == kQueryTriggerCollide)
        return true;
    // Neither ignore nor collide was asked for, so the project-wide setting decides. Without a
    // manager triggers are hit.
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager == nullptr || manager->GetQueriesHitTriggers();
}

// The filter of every query: the ignored actor, triggers, bodies with
// collisions off, ignore pairs, then the layer mask; hits at distance 0
// (the query started inside) are dropped by the post-filter.
class PhysicsQueryFilter final : public physx::PxQueryFilterCallback
{
public:
    // The type is what an accepted shape counts as. eBLOCK lets PhysX stop at the nearest or first
    // hit; eTOUCH lets the query go on and report further shapes behind it.
    PhysicsQueryFilter(physx::PxQueryHitType::Enum type, const physx::PxRigidActor* ignore, uint32_t mask, bool triggers)
        : m_Type(type), m_Ignore(ignore), m_Mask(mask), m_Triggers(triggers)
    {
    }
    physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& data, const physx::PxShape* shape, const physx::PxRigidActor* actor,
                                          physx::PxHitFlags&) override
    {
        // Body sweeps pass their own actor here so that the body does not hit itself. The other
        // queries pass null, which matches no actor.
        if (actor == m_Ignore)
            return physx::PxQueryHitType::eNONE;
        if ((shape->getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE) != 0 && !m_Triggers)
            return physx::PxQueryHitType::eNONE;
        if ((shape->getSimulationFilterData().word2 & kCollisionsDisabledBit) != 0)
            return physx::PxQueryHitType::eNONE;
        const physx::PxFilterData own = shape->getQueryFilterData();
        // Word 1 leads to a collider, and zero means there is none. The pair test therefore needs
        // both sides and is skipped for a query that brings no collider of its own.
        if (data.word1 != 0 && own.word1 != 0)
        {
            const Collider* a = ColliderFromFilterWord(data.word1);
            const Collider* b = ColliderFromFilterWord(own.word1);
            if (a != nullptr && b != nullptr && a->IsIgnoring(*b))
                return physx::PxQueryHitType::eNONE;
        }
        // The low five bits of word0 are the layer. With layer 8 and mask 0x100 the shift gives 1
        // and the shape is accepted; with mask 0x1 it gives 0. Masking with 31 keeps the shift
        // below the width of the 32-bit mask, beyond which it would be undefined.
        return ((m_Mask >> (own.word0 & 31)) & 1u) != 0 ? m_Type : physx::PxQueryHitType::eNONE;
    }
    physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData&, const physx::PxQueryHit& hit) override
    {
        // Runs only for queries that set the post-filter flag, so those using kQueryPreFilter keep
        // shapes they already overlap at the start.
        return hit.distance > 0.0f ? m_Type : physx::PxQueryHitType::eNONE;
    }

private:
    physx::PxQueryHitType::Enum m_Type;
    const physx::PxRigidActor* m_Ignore;
    uint32_t m_Mask;
    bool m_Triggers;
};

// Gives the triangle's number in the source mesh, or -1 when there is none to name. Cooking may
// reorder triangles, so the face PhysX reports must go through the remap table: if entry 5 holds
// 12, face 5 answers 12. CalculateRaycastTexCoord relies on this numbering.
int FaceIndexOf(const physx::PxShape* shape, physx::PxU32 face)
{
    // The geometry type is tested before the geometry is read as a triangle mesh. Hulls and
    // primitive shapes stop here, as does 0xffffffff, the PhysX mark for an unknown face.
    if (shape == nullptr || shape->getGeometryType() != physx::PxGeometryType::eTRIANGLEMESH || face == 0xffffffffu)
        return -1;
    const physx::PxTriangleMesh* mesh = shape->getGeometry().triangleMesh().triangleMesh;
    if (mesh == nullptr || face >= mesh->getNbTriangles())
        return -1;
    return int(mesh->getTrianglesRemap()[face]);
}

RaycastHit ConvertRayHit(const physx::PxRaycastHit& h)
{
    RaycastHit hit;
    hit.point = FromPx(h.position);
    hit.normal = FromPx(h.normal);
    hit.distance = h.distance;
    hit.faceIndex = FaceIndexOf(h.shape, h.faceIndex);
    hit.barycentricCoordinate = Vector2f(h.u, h.v);
    // The shape's userData is taken to be its Collider. It may be null, so users of the hit must
    // check the collider.
    hit.collider = h.shape != nullptr ? static_cast<Collider*>(h.shape->userData) : nullptr;
    return hit;
}

// A sweep hit carries no u and v, so the barycentric coordinate keeps its default value.
RaycastHit ConvertSweepHit(const physx::PxSweepHit& h)
{
    RaycastHit hit;
    hit.point = FromPx(h.position);
    hit.normal = FromPx(h.normal);
    hit.distance = h.distance;
    hit.faceIndex = FaceIndexOf(h.shape, h.faceIndex);
    hit.collider = h.shape != nullptr ? static_cast<Collider*>(h.shape->userData) : nullptr;
    return hit;
}

// A touch buffer of 128 drained into the result array each time it fills,
// and once more at the end. The buffer is left unset: the query writes a
// touch before it is read, and clearing 128 hits cost more than a small
// query.
template<class HitType, class Out>
class DrainingCallback final : public physx::PxHitCallback<HitType>
{
public:
    // The base is constructed before m_Buffer, which is fine because it is given only the address
    // and size of the array and reads no element yet.
    explicit DrainingCallback(Out convert) : physx::PxHitCallback<HitType>(m_Buffer.hits, kQueryBufferSize), m_Convert(convert) {}
    bool processTouches(const HitType* buffer, physx::PxU32 count) override
    {
        for (physx::PxU32 i = 0; i < count; ++i)
            m_Convert(buffer[i]);
        // True tells PhysX to go on with the query after the buffer has been emptied; false would
        // end it at the first 128 touches.
        return true;
    }
    // Must be called after the query, or the last, partly filled buffer is lost. With 300 touches,
    // two full buffers of 128 may be passed on during the query and the remaining 44 here. Setting
    // the count to zero makes a second call add nothing.
    void Drain()
    {
        processTouches(this->touches, this->nbTouches);
        this->nbTouches = 0;
    }

private:
    // The union neither constructs nor destroys its hits, which is only valid for types that can
    // be copied as raw bytes and need no destructor.
    static_assert(std::is_trivially_copyable_v<HitType> && std::is_trivially_destructible_v<HitType>);
    union Buffer
    {
        Buffer() {}
        HitType hits[kQueryBufferSize];
    };
    Buffer m_Buffer;
    Out m_Convert;
};

// The capsule between two points: its axis (x) turned onto point2 - point1.
physx::PxTransform CapsulePose(const Vector3f& point1, const Vector3f& point2)
{
    const Vector3f d = point2 - point1;
    const float length = Magnitude(d);
    const Vector3f axis = Cross(Vector3f(1, 0, 0), d);
    float w = length + d.x;
    physx::PxQuat q(axis.x, axis.y, axis.z, w);
    // When d points along negative x, length and d.x cancel and the quaternion is nearly zero, so
    // normalizing would divide by zero. For d = (-3,0,0), w is 3 - 3 = 0, and a half turn about z
    // is used instead. Equal points also end up here; the capsule is then a sphere and its
    // rotation does not matter.
    if (w < 1e-4f)
        q = physx::PxQuat(0, 0, 1, 0);
    const float n = std::sqrt(q.magnitudeSquared());
    q = physx::PxQuat(q.x / n, q.y / n, q.z / n, q.w / n);
    return physx::PxTransform(ToPx((point1 + point2) * 0.5f), q);
}

physx::PxCapsuleGeometry CapsuleBetween(const Vector3f& point1, const Vector3f& point2, float radius)
{
    // PhysX wants half the distance between the centres of the end caps, without the radius:
    // points 2 apart give 1.
    return physx::PxCapsuleGeometry(radius, Magnitude(point2 - point1) * 0.5f);
}

// Body sweeps take their mask from the layer's row in the collision matrix, so a body is only
// stopped by layers it collides with. A layer out of range, or a missing manager, gives a mask
// with all bits set.
uint32_t SweepMask(int layer)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr || layer < 0 || layer >= kPhysicsLayerCount)
        return 0xFFFFFFFFu;
    return manager->GetLayerCollisionMatrix()[size_t(layer)];
}

// Only dynamic actors can be swept. For another actor type the result is null, and the sweep tests
// report no hit.
physx::PxRigidBody* AsBody(physx::PxRigidActor& actor)
{
    return actor.getType() == physx::PxActorType::eRIGID_DYNAMIC ? static_cast<physx::PxRigidBody*>(&actor) : nullptr;
}

// Prefers the attached rigidbody's ID, so colliders on one body share an ID, and falls back to the
// collider's own.
int RigidbodyOrColliderID(const Collider& collider)
{
    const Velka::Component* body = GetAttachedRigidbody(collider);
    return body != nullptr ? body->GetInstanceID() : collider.GetInstanceID();
}
} // namespace

bool PhysicsQueries::RaycastAny(const Ray& ray, float maxDistance, uint32_t layerMask, int triggers) const
{
    const physx::PxScene* scene = GetMainPhysicsScene();
    if (scene == nullptr)
        return false;
    PhysicsQueryFilter filter(physx::PxQueryHitType::eBLOCK, nullptr, layerMask, HitsTriggers(triggers));
    // Needed by the PhysX call but not read, since only the yes or no matters; hence no output
    // flags are asked for.
    physx::PxRaycastHit hit;
    return physx::PxSceneQueryExt::raycastAny(*scene, ToPx(ray.GetOrigin()), ToPx(ray.GetDirection()), FiniteDistance(maxDistance), hit,
                                              physx::PxQueryFilterData(kQueryAllFilters), &filter);
}

bool PhysicsQueries::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t layerMask, int triggers) const
{
    const physx::PxScene* scene = GetMainPhysicsScene();
    if (scene == nullptr)
        return false;
    PhysicsQueryFilter filter(physx::PxQueryHitType::eBLOCK, nullptr, layerMask, HitsTriggers(triggers));
    physx::PxRaycastHit found;
    if (!physx::PxSceneQueryExt::raycastSingle(*scene, ToPx(ray.GetOrigin()), ToPx(ray.GetDirection()), FiniteDistance(maxDistance),
                                               kHitOutput, found, physx::PxQueryFilterData(kQueryAllFilters), &filter))
        return false;
    // Reached only on success, so a miss leaves the caller's hit as it was.
    hit = ConvertRayHit(found);
    return true;
}

// Adds to the vector without clearing it and touches no per-thread result, so callers can gather
// hits in storage of their own. PhysX reports touches in no fixed order, so sort by distance if
// order matters.
void PhysicsQueries::AppendRaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask, int triggers, std::vector<RaycastHit>& out)
{
    const physx::PxScene* scene = GetMainPhysicsScene();
    if (scene == nullptr)
        return;
    PhysicsQueryFilter filter(physx::PxQueryHitType::eTOUCH, nullptr, layerMask, HitsTriggers(triggers));
    auto append = [&out](const physx::PxRaycastHit& h) { out.push_back(ConvertRayHit(h)); };
    DrainingCallback<physx::PxRaycastHit, decltype(append)> hits(append);
    physx::PxSceneRaycast(*scene, ToPx(ray.GetOrigin()), ToPx(ray.GetDirection()), FiniteDistance(maxDistance), hits, kHitOutput,
                          physx::PxQueryFilterData(kQueryAllFilters), &filter);
    hits.Drain();
}

// One vector per thread and kind of query. A ray query thus does not disturb capsule results still
// in use, and threads do not share results. Keeping the vectors also lets later calls reuse their
// capacity.
thread_local std::vector<RaycastHit> PhysicsQueries::m_RaycastHits;
thread_local std::vector<RaycastHit> PhysicsQueries::m_CapsuleHits;
thread_local std::vector<RaycastHit> PhysicsQueries::m_SweepHits;
thread_local std::vector<Collider*> PhysicsQueries::m_OverlapColliders;

const std::vector<RaycastHit>& PhysicsQueries::RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask, int triggers)
{
    m_RaycastHits.clear();
    AppendRaycastAll(ray, maxDistance, layerMask, triggers, m_RaycastHits);
    return m_RaycastHits;
}

bool PhysicsQueries::CapsuleCast(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction, float maxDistance,
                                 RaycastHit& hit, uint32_t layerMask, int triggers) const
{
    const physx::PxScene* scene = GetMainPhysicsScene();
    if (scene == nullptr)
        return false;
    PhysicsQueryFilter filter(physx::PxQueryHitType::eBLOCK, nullptr, layerMask, HitsTriggers(triggers));
    physx::PxSweepHit found;
    if (!physx::PxSceneQueryExt::sweepSingle(*scene, CapsuleBetween(point1, point2, radius), CapsulePose(point1, point2), ToPx(direction),
                                             FiniteDistance(maxDistance), kHitOutput, found, physx::PxQueryFilterData(kQueryAllFilters),
                                             &filter, 0.0f))
        return false;
    hit = ConvertSweepHit(found);
    return true;
}

const std::vector<RaycastHit>& PhysicsQueries::CapsuleCastAll(const Vector3f& point1, const Vector3f& point2, float radius,
                                                              const Vector3f& direction, float maxDistance, uint32_t layerMask,
                                                              int triggers)
{
    // Cleared before the scene is looked up, so that a missing scene gives an empty result and not
    // the previous one.
    m_CapsuleHits.clear();
    const physx::PxScene* scene = GetMainPhysicsScene();
    if (scene == nullptr)
        return m_CapsuleHits;
    PhysicsQueryFilter filter(physx::PxQueryHitType::eTOUCH, nullptr, layerMask, HitsTriggers(triggers));
    // Captures nothing, because the target is a static member; it writes to the calling thread's
    // own vector.
    auto append = [](const physx::PxSweepHit& h) { m_CapsuleHits.push_back(ConvertSweepHit(h)); };
    DrainingCallback<physx::PxSweepHit, decltype(append)> hits(append);
    physx::PxSceneSweep(*scene, CapsuleBetween(point1, point2, radius), CapsulePose(point1, point2), ToPx(direction),
                        FiniteDistance(maxDistance), hits, kHitOutput | physx::PxHitFlag::eMESH_BOTH_SIDES,
                        physx::PxQueryFilterData(kQueryPreFilter), &filter);
    hits.Drain();
    return m_CapsuleHits;
}

bool PhysicsQueries::CheckSphere(const Vector3f& center, float radius, uint32_t layerMask, int triggers) const
{
    const physx::PxScene* scene = GetMainPhysicsScene();
    if (scene == nullptr)
        return false;
    PhysicsQueryFilter filter(physx::PxQueryHitType::eBLOCK, nullptr, layerMask, HitsTriggers(triggers));
    physx::PxOverlapHit hit;
    return physx::PxSceneQueryExt::overlapAny(*scene, physx::PxSphereGeometry(radius), physx::PxTransform(ToPx(center)), hit,
                                              physx::PxQueryFilterData(kQueryPreFilter), &filter);
}

bool PhysicsQueries::CheckCapsule(const Vector3f& point1, const Vector3f& point2, float radius, uint32_t layerMask, int triggers) const
{
    const physx::PxScene* scene = GetMainPhysicsScene();
    if (scene == nullptr)
        return false;
    PhysicsQueryFilter filter(physx::PxQueryHitType::eBLOCK, nullptr, layerMask, HitsTriggers(triggers));
    physx::PxOverlapHit hit;
    return physx::PxSceneQueryExt::overlapAny(*scene, CapsuleBetween(point1, point2, radius), CapsulePose(point1, point2), hit,
                                              physx::PxQueryFilterData(kQueryPreFilter), &filter);
}

// Answers one entry per overlapping shape and not per body, so a body with three colliders in the
// sphere appears three times.
const std::vector<Collider*>& PhysicsQueries::OverlapSphere(const Vector3f& center, float radius, uint32_t layerMask, int triggers)
{
    m_OverlapColliders.clear();
    const physx::PxScene* scene = GetMainPhysicsScene();
    if (scene == nullptr)
        return m_OverlapColliders;
    PhysicsQueryFilter filter(physx::PxQueryHitType::eTOUCH, nullptr, layerMask, HitsTriggers(triggers));
    auto append = [](const physx::PxOverlapHit& h) {
        // A shape without a collider is left out, so callers get no null entries.
        if (h.shape != nullptr && h.shape->userData != nullptr)
            m_OverlapColliders.push_back(static_cast<Collider*>(h.shape->userData));
    };
    DrainingCallback<physx::PxOverlapHit, decltype(append)> hits(append);
    physx::PxSceneOverlap(*scene, physx::PxSphereGeometry(radius), physx::PxTransform(ToPx(center)), hits,
                          physx::PxQueryFilterData(kQueryPreFilter), &filter);
    hits.Drain();
    return m_OverlapColliders;
}

bool PhysicsQueries::SweepTest(physx::PxRigidActor& body, const Vector3f& direction, float maxDistance, RaycastHit& hit, int layer,
                               int triggers) const
{
    physx::PxScene* scene = GetMainPhysicsScene();
    physx::PxRigidBody* rigid = AsBody(body);
    if (scene == nullptr || rigid == nullptr)
        return false;
    PhysicsQueryFilter filter(physx::PxQueryHitType::eBLOCK, &body, SweepMask(layer), HitsTriggers(triggers));
    physx::PxSweepHit found;
    // Tells which of the body's shapes hit first; the call requires it, but the result does not
    // carry it.
    physx::PxU32 shapeIndex = 0;
    if (!physx::PxRigidBodySweepExt::linearSweepSingle(*rigid, *scene, ToPx(direction), FiniteDistance(maxDistance), kHitOutput, found,
                                                       shapeIndex, physx::PxQueryFilterData(kQueryAllFilters), &filter))
        return false;
    hit = ConvertSweepHit(found);
    return true;
}

const std::vector<RaycastHit>& PhysicsQueries::SweepTestAll(physx::PxRigidActor& body, const Vector3f& direction, float maxDistance,
                                                            int layer, int triggers)
{
    m_SweepHits.clear();
    physx::PxScene* scene = GetMainPhysicsScene();
    physx::PxRigidBody* rigid = AsBody(body);
    if (scene == nullptr || rigid == nullptr)
        return m_SweepHits;
    PhysicsQueryFilter filter(physx::PxQueryHitType::eTOUCH, &body, SweepMask(layer), HitsTriggers(triggers));
    // A fixed buffer, not a draining one, so one call reports at most 128 hits.
    std::vector<physx::PxSweepHit> touches(kQueryBufferSize);
    physx::PxSweepHit block;
    physx::PxI32 blockIndex = -1;
    bool overflow = false;
    const physx::PxI32 count = physx::PxRigidBodySweepExt::linearSweepMultiple(
        *rigid, *scene, ToPx(direction), FiniteDistance(maxDistance), kHitOutput, touches.data(), nullptr, kQueryBufferSize, block,
        blockIndex, overflow, physx::PxQueryFilterData(kQueryAllFilters), &filter);
    // A negative count is taken to mean that the buffer was filled, so 128 entries are kept; a
    // count of 5 keeps five.
    const physx::PxI32 kept = count < 0 ? physx::PxI32(kQueryBufferSize) : count;
    for (physx::PxI32 i = 0; i < kept; ++i)
        m_SweepHits.push_back(ConvertSweepHit(touches[size_t(i)]));
    return m_SweepHits;
}

// Overlaps one box around the whole batch to find candidate shapes, then tests the rays against
// just those. Writes at most one result per ray, so results needs room for count entries, and
// returns the number written.
size_t PhysicsQueries::BatchedRaycast(const ::BatchedRaycast* rays, size_t count, BatchedRaycastResult* results, uint32_t layerMask,
                                      bool staticOnly, int triggers)
{
    const physx::PxScene* scene = GetMainPhysicsScene();
    if (scene == nullptr || count == 0)
        return 0;
    constexpr float kWiden = 1e-5f;
    const MinMaxAABB all = IRaycast::ComputeBatchAABB(rays, count);
    // Rays in one plane give a box with no thickness: if all lie at y = 2, the y extent would be
    // 0, which is not a valid PhysX box. The small margin keeps it positive and also catches
    // shapes that just touch the edge.
    const Vector3f half = (all.GetMax() - all.GetMin()) * 0.5f + Vector3f(kWiden, kWiden, kWiden);
    const Vector3f centre = (all.GetMax() + all.GetMin()) * 0.5f;

    PhysicsQueryFilter filter(physx::PxQueryHitType::eTOUCH, nullptr, layerMask, HitsTriggers(triggers));
    // At most 256 shapes take part in a batch.
    std::vector<physx::PxOverlapHit> found(kBatchShapeLimit);
    physx::PxOverlapBuffer overlap(found.data(), kBatchShapeLimit);
    physx::PxSceneOverlap(*scene, physx::PxBoxGeometry(ToPx(half)), physx::PxTransform(ToPx(centre)), overlap,
                          physx::PxQueryFilterData(staticOnly ? kQueryStaticPreFilter : kQueryPreFilter), &filter);
    const size_t shapeCount = overlap.nbTouches;
    if (shapeCount == 0)
        return 0;
    // World bounds are worked out once per shape and reused for the rays, widened like the batch
    // box so that flat shapes keep some thickness.
    std::vector<AABB> bounds(shapeCount);
    for (size_t s = 0; s < shapeCount; ++s)
    {
        const physx::PxBounds3 b = physx::PxShapeWorldBounds(*found[s].shape);
        const Vector3f lo = FromPx(b.minimum), hi = FromPx(b.maximum);
        bounds[s] = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f + Vector3f(kWiden, kWiden, kWiden));
    }
    size_t written = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const ::BatchedRaycast& ray = rays[i];
        // A cheap test that drops rays missing all the bounds before any exact work is done.
        if (!IRaycast::IntersectAny(ray, bounds.data(), bounds.size()))
            continue;
        const Vector3f d = ray.end - ray.start;
        const float length = Magnitude(d);
        // A ray of almost no length has no usable direction, and dividing by its length would give
        // huge or invalid values.
        if (length <= 1e-6f)
            continue;
        const Vector3f dir = d / length;
        // The box around this ray's segment; shapes whose bounds do not meet it skip the costlier
        // exact raycast.
        const AABB segment((ray.start + ray.end) * 0.5f, Abs(d) * 0.5f + Vector3f(kWiden, kWiden, kWiden));
        bool any = false;
        physx::PxRaycastHit best;
        float bestSquared = 0.0f;
        for (size_t s = 0; s < shapeCount; ++s)
        {
            if (!IntersectAABBAABBInclusive(segment, bounds[s]))
                continue;
            const physx::PxShape& shape = *found[s].shape;
            const auto* collider = static_cast<const Collider*>(shape.userData);
            // Triggers are left out here even if the trigger setting let them through the overlap.
            if (collider == nullptr || collider->GetIsTrigger())
                continue;
            physx::PxRaycastHit hit;
            // This call tests one shape directly and does not go through the query filter, so the
            // rule that drops hits at distance 0 is repeated by hand. Writing it as a negated
            // comparison rejects NaN as well.
            if (physx::PxShapeRaycast(shape, ToPx(ray.start), ToPx(dir), length,
                                      physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eNORMAL | physx::PxHitFlag::eDISTANCE, hit) == 0 ||
                !(hit.distance > 0.0f))
                continue;
            const float squared = SqrMagnitude(FromPx(hit.position) - ray.start);
            // Keeps the nearest hit. Squared distances order the same way as distances and save a
            // square root: 2 and 3 compare as 4 and 9. On a tie the shape found first stays.
            if (!any || squared < bestSquared)
            {
                best = hit;
                bestSquared = squared;
                any = true;
            }
        }
        if (!any)
            continue;
        const auto& collider = *static_cast<const Collider*>(best.shape->userData);
        BatchedRaycastResult& r = results[written++];
        // Results are packed, so the index is what leads back to the ray. If rays 0 and 2 of three
        // hit, results 0 and 1 hold the indices 0 and 2, and the return value is 2.
        r.index = uint32_t(i);
        r.point = FromPx(best.position);
        r.normal = FromPx(best.normal);
        r.colliderInstanceID = collider.GetInstanceID();
        r.rigidbodyInstanceID = RigidbodyOrColliderID(collider);
    }
    return written;
}

// Blends the texture coordinates of the hit triangle's corners. Answers (0,0) when the collider is
// no MeshCollider, the face index is negative, or the mesh lacks the triangle or a usable channel.
Vector2f PhysicsQueries::CalculateRaycastTexCoord(const Collider* collider, const Vector2f& barycentric, const Vector3f&, int faceIndex,
                                                  int textureSet)
{
    const auto* meshCollider = dynamic_cast<const MeshCollider*>(collider);
    if (meshCollider == nullptr || faceIndex < 0)
        return Vector2f(0, 0);
    const Mesh* mesh = meshCollider->GetSharedMeshReference();
    if (mesh == nullptr)
        return Vector2f(0, 0);
    uint32_t t[3];
    if (!mesh->ExtractTriangle(uint32_t(faceIndex), t))
        return Vector2f(0, 0);
    int set;
    // The second set is used only if it was asked for and exists; otherwise the first set stands
    // in, also for other values of textureSet.
    if (textureSet == 1 && mesh->HasChannel(kShaderChannelTexCoord1))
        set = 1;
    else if (mesh->HasChannel(kShaderChannelTexCoord0))
        set = 0;
    else
        return Vector2f(0, 0);
    const uint32_t vertices = mesh->GetVertexCount();
    // The indices are used below to read the uv array, which has one pair per vertex, so a larger
    // index would read past its end.
    if (t[0] >= vertices || t[1] >= vertices || t[2] >= vertices)
        return Vector2f(0, 0);
    // Unpacks the coordinates of the whole mesh to read three of them, so the cost of a call grows
    // with the vertex count.
    std::vector<float> uv(size_t(vertices) * 2);
    mesh->ExtractUvArray(set, uv.data(), 2);
    const auto at = [&uv](uint32_t v) { return Vector2f(uv[size_t(v) * 2], uv[size_t(v) * 2 + 1]); };
    // The three weights add up to 1; x belongs to the second corner and y to the third. With
    // barycentric (0.25, 0.5) the first corner weighs 0.25, and corners at (0,0), (1,0) and (0,1)
    // give (0.25, 0.5).
    const float w = 1.0f - barycentric.x - barycentric.y;
    return at(t[0]) * w + at(t[1]) * barycentric.x + at(t[2]) * barycentric.y;
}

PhysicsQueries& GetPhysicsQueries()
{
    // Created at the first call; the language makes that creation happen once even if several
    // threads call at the same time.
    static PhysicsQueries queries;
    return queries;
}

size_t PhysicsRaycastInterface::BatchIntersect(const ::BatchedRaycast* rays, size_t count, BatchedRaycastResult* results,
                                               uint32_t layerMask, bool staticOnly, int queryTriggerInteraction) const
{
    return PhysicsQueries::BatchedRaycast(rays, count, results, layerMask, staticOnly, queryTriggerInteraction);
}

bool PhysicsRaycastInterface::Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, int queryTriggerInteraction,
                                      RaycastHit& hit) const
{
    // The manager's single-hit ray keeps no shared state.
    return GetPhysicsQueries().Raycast(ray, maxDistance, hit, layerMask, queryTriggerInteraction);
}

void PhysicsRaycastInterface::RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask, int queryTriggerInteraction,
                                         std::vector<RaycastHit>& hits) const
{
    // Gathers into a local vector, so the hits the caller already holds are kept and the
    // per-thread results stay untouched.
    std::vector<RaycastHit> found;
    PhysicsQueries::AppendRaycastAll(ray, maxDistance, layerMask, queryTriggerInteraction, found);
    hits.reserve(hits.size() + found.size());
    hits.insert(hits.end(), found.begin(), found.end());
}

Velka::GameObject* PhysicsRaycastInterface::GetHitGameObject(const RaycastHit& hit) const
{
    if (hit.collider == nullptr)
        return nullptr;
    // A collider attached to a rigidbody answers with the body's object, so hitting a child part
    // of a compound body names the body as a whole.
    const Velka::Component* body = GetAttachedRigidbody(*hit.collider);
    return body != nullptr ? body->GetGameObjectPtr() : hit.collider->GetGameObjectPtr();
}
