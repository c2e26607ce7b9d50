// Particles against the module's planes or the physics world: planes found
// per particle (the planes, this step's rays or the voxel cache), the
// crossing test, the bounce, the kills and the recorded events.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/Particles/Modules/ShapeCollisionModules.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Serialize/Interfaces/IRaycast.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

namespace
{
// Marks a record without a plane. ResolveCollisions tests for exactly this value, so it must be
// stored unchanged.
constexpr float kNoPlane = FLT_MAX;
// Lifts the contact slightly along the normal, so that a particle doesn't come to rest exactly on
// the surface it hit.
constexpr float kWorldContactOffset = 0.00001f;
// Collider bits all ones: no collider yet.
constexpr uint32_t kNoCollider = 0xFFFFFFFEu;


CollisionPlaneRecord EmptyRecord(bool ownRay)
{
    return CollisionPlaneRecord{Vector3f(0.0f, 0.0f, 0.0f), kNoPlane, kNoCollider | (ownRay ? 1u : 0u), -1};
}

// Packs the collider ID above a flag in the lowest bit: ID 5 gives 11 with the particle's own ray
// and 10 with a cached plane. The shift drops the ID's top bit.
uint32_t ColliderBits(int colliderInstanceID, bool ownRay) { return (uint32_t(colliderInstanceID) << 1) | (ownRay ? 1u : 0u); }

// The reflection, damped, with its normal part scaled by the bounce.
inline Vector3f Reflect(const Vector3f& x, const Vector3f n, float inverseDampen, float inverseBounce)
{
    // Needs n at unit length. For x (1, -2, 0), n (0, 1, 0), inverseDampen 1 and inverseBounce
    // 0.5, mirrored is (1, 2, 0) and the result (1, 1, 0).
    const Vector3f mirrored = (x - n * (2.0f * Dot(n, x))) * inverseDampen;
    return mirrored - n * (Dot(n, mirrored) * inverseBounce);
}
}

// The settings of one Update, worked out once and shared by the plane and world paths. The inverse
// values are one minus the module's setting, so 0 means nothing is lost.
struct CollisionModule::Parameters
{
    float inverseBounce;
    // A fraction of the whole lifetime; it is multiplied by 100 before being added to agePercent,
    // so 0.25 ages a particle by 25 points.
    float energyLoss;
    float minKillSpeedSqr;
    float radius;
    float inverseDampen;
    bool world;
    bool subEmitters;
    bool localSpace;
    bool recordEvents;
    Matrix4x4f localToWorld;
};

// Rebuilds the plane list that CollidePlanes reads, so it has to run before Update whenever the
// referenced transforms or the particles' space have moved. Null references are left out.
void CollisionModule::PreparePlanes(const ParticleSystemReadOnlyState& roState, ParticleSystemState& state) const
{
    state.collisionPlanes.clear();
    for (const PPtr<Transform>& reference : m_Planes)
    {
        const Transform* transform = reference;
        if (transform == nullptr)
            continue;
        const Matrix4x4f matrix = transform->GetLocalToWorldMatrixNoScale();
        Vector3f normal = matrix.MultiplyVector3(Vector3f(0.0f, 1.0f, 0.0f));
        Vector3f point = transform->GetPosition();
        // Particles that move with the transform are stored in its local space, so the plane is
        // brought there too.
        if (roState.moveWithTransform)
        {
            point = state.worldToLocal.MultiplyPoint3(point);
            normal = state.worldToLocal.MultiplyVector3(normal);
        }
        const float length = Magnitude(normal);
        // A plane without a direction or at NaN would make every particle's test NaN.
        if (!(length > 0.0f) || !IsFinite(point) || !IsFinite(normal))
            continue;
        Plane plane(normal, -Dot(normal, point));
        // The local matrix may scale the normal, so normal and distance are divided by the same
        // length, which leaves the plane where it was: normal (0, 2, 0) with distance -6 becomes
        // (0, 1, 0) with -3.
        plane.normal /= length;
        plane.distance /= length;
        state.collisionPlanes.push_back(plane);
    }
}

void CollisionModule::CollidePlanes(const Parameters& p, const ParticleSystemState& state, ParticleSystemParticles& ps, size_t first,
                                    float dt, ParticleSystem& system) const
{
    const Plane* planes = state.collisionPlanes.data();
    const size_t planeCount = state.collisionPlanes.size();
    if (planeCount == 0)
        return;
    const float r = p.radius;
    const float inverseDampen = p.inverseDampen, inverseBounce = p.inverseBounce;
    const float energyLoss = p.energyLoss * 100.0f, minKillSpeedSqr = p.minKillSpeedSqr;
    size_t count = ps.array_size();
    // Raw pointers: without strict aliasing every store would reload the
    // arrays' data pointers. Killing only shrinks the arrays, so they stay.
    Vector3f* position = ps.position.data();
    Vector3f* velocity = ps.velocity.data();
    const Vector3f* animated = ps.animatedVelocity.data();
    float* age = ps.agePercent.data();
    // The test and the response in one pass: a particle's plane depends on
    // its own position only, so the one moved into a killed one's place is
    // tested afresh.
    for (size_t i = first; i < count;)
    {
        const Vector3f x = position[i];
        size_t k = 0;
        float D = 0.0f;
        // Takes the first plane in list order that the particle is within r of, not the nearest. D
        // keeps that plane's distance for the contact below. A NaN position fails each comparison
        // and so counts as no hit.
        while (k < planeCount && !((D = planes[k].GetDistanceToPoint(x)) <= r))
            ++k;
        if (k == planeCount)
        {
            ++i;
            continue;
        }
        const Vector3f n = planes[k].normal;
        const Vector3f u = velocity[i] + animated[i];
        const Vector3f s = u * dt;
        const float ns = Dot(n, s);
        // A step parallel to the plane has no contact point, and the division by ns below would
        // fail.
        if (ns == 0.0f)
        {
            ++i;
            continue;
        }
        // Respond's work, written out for the many particles of a plane
        // pass: planes record no events.
        const Vector3f contact = x + s * (-(D - r) / ns);
        const Vector3f bounced = Reflect(u, n, inverseDampen, inverseBounce);
        // The contact is where the step's line is r away from the plane. With r 0.5, D 0.2 and a
        // step of -0.6 along the normal, the particle goes back half a step to 0.5; reflecting the
        // remaining -0.3 without losses puts it at 0.8.
        position[i] = contact + Reflect(x - contact, n, inverseDampen, inverseBounce);
        velocity[i] = bounced - animated[i];
        if (p.subEmitters)
            system.EmitCollisionSubEmitters(ps, i);
        age[i] += energyLoss;
        // Written as a negation so that a NaN age also kills; an age of exactly 100 survives. The
        // speed compared is the one after the bounce, animated part included.
        if (!(age[i] <= 100.0f) || minKillSpeedSqr > SqrMagnitude(bounced))
        {
            system.KillParticle(ps, i);
            --count;
            continue;
        }
        ++i;
    }
}

// Applies one hit to particle i: bounce, sub-emission, ageing, event, then the kill test. Returns
// true if the particle was killed; index i then holds another particle or lies past the end, so
// the caller must not advance.
bool CollisionModule::Respond(const Parameters& p, ParticleSystemParticles& ps, size_t i, const Vector3f& contactIn, const Vector3f& nIn,
                              const Vector3f& uIn, int collider, int body, ParticleSystem& system) const
{
    // Copies: the stores below could alias anything reached by reference.
    const Vector3f contact = contactIn, n = nIn, u = uIn;
    const float inverseDampen = p.inverseDampen, inverseBounce = p.inverseBounce;
    const auto reflect = [n, inverseDampen, inverseBounce](const Vector3f& x) { return Reflect(x, n, inverseDampen, inverseBounce); };
    Vector3f* position = ps.position.data();
    Vector3f* velocity = ps.velocity.data();
    const Vector3f animated = ps.animatedVelocity.data()[i];
    const Vector3f bounced = reflect(u);
    position[i] = contact + reflect(position[i] - contact);
    velocity[i] = bounced - animated;
    // Emission and the event come before the kill, while index i still refers to the particle that
    // collided.
    if (p.subEmitters)
        system.EmitCollisionSubEmitters(ps, i);
    float& age = ps.agePercent.data()[i];
    age += p.energyLoss * 100.0f;
    // A collider ID of 0 records no event. The event keeps u, the velocity before the bounce.
    if (p.recordEvents && collider != 0)
    {
        ParticleCollisionEvent event{contact, n, u, collider, body};
        // Events are reported in world space, so a local simulation converts them here.
        if (p.localSpace)
        {
            event.intersection = p.localToWorld.MultiplyPoint3(contact);
            event.normal = p.localToWorld.MultiplyVector3(n);
            event.velocity = p.localToWorld.MultiplyVector3(u);
        }
        ps.collisionEvents[ps.currentCollisionEventIndex].push_back(event);
    }
    if (!(age <= 100.0f) || p.minKillSpeedSqr > SqrMagnitude(bounced))
    {
        system.KillParticle(ps, i);
        return true;
    }
    return false;
}

// Writes one record for each particle from first on, so records must have room for count - first
// of them. Returns whether a plane was found at all, and in rays how many rays were cast.
bool CollisionModule::CollideWorld(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state,
                                   const ParticleSystemParticles& ps, size_t first, size_t firstRay, float dt, const IRaycast& raycast,
                                   CollisionPlaneRecord* records, int& rays)
{
    // At quality 0 each particle gets its own ray, whatever the budget. Higher qualities cast only
    // for a window of particles and look the others up in the voxel cache.
    const bool useCache = m_Quality >= 1;
    const bool local = roState.moveWithTransform;
    const size_t count = ps.array_size();
    const long long budget = state.rayBudget > 0 ? state.rayBudget : 0;
    const size_t windowStart = useCache ? firstRay : first;
    // With firstRay 100 and budget 50 the window ends at 150, or at 120 if there are only 120
    // particles. The sum is made in 64 bits so that a large budget can't overflow.
    const size_t windowEnd = useCache ? size_t(std::min<long long>(count, (long long)firstRay + budget)) : count;
    const float voxel = m_VoxelSize;
    bool any = false;

    dynamic_array<BatchedRaycast> batch(kMemTempAlloc);
    batch.reserve(windowEnd > windowStart ? windowEnd - windowStart : 0);
    for (size_t i = first; i < count; ++i)
        records[i - first] = EmptyRecord(!useCache);
    for (size_t i = windowStart; i < windowEnd; ++i)
    {
        const Vector3f step = (ps.velocity[i] + ps.animatedVelocity[i]) * dt;
        // The position already includes this step, so the ray starts where the particle was before
        // it.
        Vector3f start = ps.position[i] - step;
        Vector3f end = ps.position[i];
        if (useCache)
        {
            const float length = Magnitude(step);
            // A ray for the cache has a length of four voxels instead of the step's, so it can
            // find a plane the particle has yet to reach. A particle at rest gets a ray of no
            // length.
            end = length > 0.0f ? start + step / length * (4.0f * voxel) : start;
        }
        if (local)
        {
            start = state.localToWorld.MultiplyPoint3(start);
            end = state.localToWorld.MultiplyPoint3(end);
        }
        // A NaN particle would spoil the batch's box and the cache key.
        if (!IsFinite(start) || !IsFinite(end))
            continue;
        batch.push_back(BatchedRaycast{int32_t(i), start, end});
    }
    rays = int(batch.size());
    if (!batch.empty())
    {
        dynamic_array<BatchedRaycastResult> results(kMemTempAlloc);
        results.resize_uninitialized(batch.size());
        const size_t hits = raycast.BatchIntersect(batch.data(), batch.size(), results.data(), m_CollidesWith, useCache, 0);
        for (size_t h = 0; h < hits && h < batch.size(); ++h)
        {
            const BatchedRaycastResult& hit = results[h];
            // hit.index counts within the batch, not among the particles. The two differ once the
            // window starts later or a particle was skipped, so ray.index leads back to the
            // particle.
            if (hit.index >= batch.size())
                continue;
            const BatchedRaycast& ray = batch[hit.index];
            Vector3f point = hit.point, normal = hit.normal;
            if (local)
            {
                point = state.worldToLocal.MultiplyPoint3(point);
                normal = state.worldToLocal.MultiplyVector3(normal);
            }
            CollisionPlaneRecord& record = records[size_t(ray.index) - first];
            record.normal = normal;
            // Chosen so that Dot(normal, point) + distance is zero at the hit, the form
            // ResolveCollisions solves.
            record.distance = -Dot(point, normal);
            record.colliderBits = ColliderBits(hit.colliderInstanceID, !useCache);
            record.bodyInstanceID = hit.rigidbodyInstanceID;
            any = true;
            // The key is the ray in world space while the stored plane is in the particles' space;
            // the lookup below relies on both.
            if (useCache)
                m_PlaneCache.Insert(ray.start, ray.end - ray.start, Plane(record.normal, record.distance), hit.colliderInstanceID,
                                    hit.rigidbodyInstanceID, voxel);
        }
    }
    if (!useCache)
        return any;
    // Outside the ray window the cache answers.
    for (size_t i = first; i < count; ++i)
    {
        if (i >= windowStart && i < windowEnd)
            continue;
        const Vector3f step = (ps.velocity[i] + ps.animatedVelocity[i]) * dt;
        Vector3f start = ps.position[i] - step;
        Vector3f direction = step;
        if (local)
        {
            start = state.localToWorld.MultiplyPoint3(start);
            direction = state.localToWorld.MultiplyVector3(direction);
        }
        CollisionPlaneCache::Entry entry;
        // On a miss the record stays empty and the particle passes through this step without a
        // collision.
        if (!m_PlaneCache.Find(start, direction, voxel, entry))
            continue;
        CollisionPlaneRecord& record = records[i - first];
        record.normal = entry.plane.normal;
        record.distance = entry.plane.distance;
        // The false flag makes ResolveCollisions check that the particle really crosses this
        // plane, since the ray that found it belonged to another particle or step.
        record.colliderBits = ColliderBits(entry.colliderInstanceID, false);
        record.bodyInstanceID = entry.bodyInstanceID;
        any = true;
    }
    return any;
}

// Turns the records into bounces. Record i - first must belong to particle i throughout, so a kill
// moves the last record along with the last particle.
void CollisionModule::ResolveCollisions(const Parameters& p, ParticleSystemParticles& ps, size_t first, float dt,
                                        dynamic_array<CollisionPlaneRecord>& records, ParticleSystem& system) const
{
    size_t count = ps.array_size();
    for (size_t i = first; i < count;)
    {
        CollisionPlaneRecord& record = records[i - first];
        if (record.distance == kNoPlane)
        {
            ++i;
            continue;
        }
        const Vector3f n = record.normal;
        const Vector3f u = ps.velocity[i] + ps.animatedVelocity[i];
        const Vector3f s = u * dt;
        const Vector3f q = ps.position[i] - s;
        const float N = Dot(n, s);
        // A step parallel to the plane never crosses it, own ray or not.
        const bool ownRay = (record.colliderBits & 1u) != 0;
        // A plane from the cache also counts only when the particle moves against its normal, so
        // that one leaving the surface isn't caught again.
        if (N == 0.0f || (!ownRay && N >= 0.0f))
        {
            ++i;
            continue;
        }
        // The share of the step at which the plane is met: starting 1 above it with N -4 gives t
        // 0.25. A cached plane needs t from 0 to 1, while an own ray has already shown the hit.
        const float t = -(Dot(n, q) + record.distance) / N;
        if (!std::isfinite(t) || (!ownRay && (t < 0.0f || t > 1.0f)))
        {
            ++i;
            continue;
        }
        const Vector3f contact = q + s * t + n * kWorldContactOffset;
        const int body = record.bodyInstanceID;
        if (Respond(p, ps, i, contact, n, u, record.ColliderInstanceID(), body, system))
        {
            // The last particle took this place; so does its record.
            record = records[count - 1 - first];
            --count;
            continue;
        }
        ++i;
    }
}

// Runs one collision step for the particles from first on, against planes or the world, then moves
// the ray window on and sorts the events. Particles may be killed, so the array can be shorter
// afterwards.
void CollisionModule::Update(const ParticleSystemReadOnlyState& roState, ParticleSystemState& state, ParticleSystemParticles& ps,
                             size_t first, float dt, ParticleSystem& system, const IRaycast* raycast)
{
    const size_t count = ps.array_size();
    if (count <= first)
        return;
    if (ps.GetUsesCollisionEvents() != m_CollisionMessages)
        ps.SetUsesCollisionEvents(m_CollisionMessages);
    const size_t next = state.nextRaycastIndex > 0 ? size_t(state.nextRaycastIndex) : 0;
    // Continues where the last window ended, and starts again at first once that index is past the
    // particles: next 100 with 80 particles goes back to first.
    const size_t firstRay = next < count ? std::max(next, first) : first;

    Parameters p;
    p.inverseBounce = 1.0f - m_Bounce;
    p.energyLoss = m_EnergyLossOnCollision;
    p.minKillSpeedSqr = m_MinKillSpeed * m_MinKillSpeed;
    p.radius = m_ParticleRadius;
    p.inverseDampen = 1.0f - m_Dampen;
    p.world = m_Type == 1;
    p.subEmitters = system.GetSubModule().GetEnabled();
    p.localSpace = roState.moveWithTransform;
    p.recordEvents = ps.GetUsesCollisionEvents();
    p.localToWorld = state.localToWorld;

    int rays = 0;
    if (!p.world)
    {
        CollidePlanes(p, state, ps, first, dt, system);
    }
    else if (const IRaycast* world = raycast != nullptr ? raycast : GetRaycastInterface())
    {
        dynamic_array<CollisionPlaneRecord> records(kMemTempAlloc);
        // Left uninitialized because CollideWorld sets each record to empty before it casts.
        records.resize_uninitialized(count - first);
        if (CollideWorld(roState, state, ps, first, firstRay, dt, *world, records.data(), rays))
            ResolveCollisions(p, ps, first, dt, records, system);
    }
    const long long budget = state.rayBudget > 0 ? state.rayBudget : 0;
    // Advances by the whole budget, not by the rays cast, so particles skipped for not being
    // finite don't hold the window back. The sum is capped to fit an int.
    state.nextRaycastIndex = int(std::min<long long>((long long)firstRay + budget, 0x7FFFFFFF));
    // Quality 0 can cast more rays than the budget holds, so what is left stops at zero.
    state.rayBudget = int(std::max<long long>(budget - rays, 0));
    if (p.recordEvents)
    {
        dynamic_array<ParticleCollisionEvent>& events = ps.collisionEvents[ps.currentCollisionEventIndex];
        // Puts events with the same ID next to each other; the stable sort keeps them in the order
        // they were recorded.
        std::stable_sort(events.begin(), events.end(), [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b) {
            return a.rigidBodyOrColliderInstanceID < b.rigidBodyOrColliderInstanceID;
        });
    }
}
