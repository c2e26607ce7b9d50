#pragma once
// Scene queries of the physics manager: rays (any, closest, all), capsule
// casts, sphere and capsule overlaps, the sphere overlap listing colliders,
// sweeps of a rigidbody's own shapes, the texture coordinate of a ray hit
// and the batched rays of IRaycast, all against the main scene through one
// filter (layer mask, triggers, ignored actor, ignore pairs, bodies with
// collisions off). A query that starts inside a collider does not report it.
// Threading: any thread, the scene's queries waiting for a step in flight.
// Each thread has one result array per kind (an all-hits query overwrites
// the array the previous one of its kind returned on that thread). PhysicsRaycastInterface's operations
// only read and may run on job workers (see IRaycast.h).
// Errors: none are reported; no scene or no layer answers no hit.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Interfaces/IRaycast.h"

class Collider;
class Ray;
namespace physx
{
class PxRigidActor;
}

// Query trigger interaction: the manager's m_QueriesHitTriggers, never, always.
enum QueryTriggerInteraction : int
{
    kQueryTriggerUseGlobal = 0,
    kQueryTriggerIgnore = 1,
    kQueryTriggerCollide = 2,
};

class PhysicsQueries
{
public:
    // maxDistance +infinity is taken as the largest float.
    bool RaycastAny(const Ray& ray, float maxDistance, uint32_t layerMask, int triggers) const;
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t layerMask, int triggers) const;
    const std::vector<RaycastHit>& RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask, int triggers);
    bool CapsuleCast(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction, float maxDistance,
                     RaycastHit& hit, uint32_t layerMask, int triggers) const;
    const std::vector<RaycastHit>& CapsuleCastAll(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction,
                                                  float maxDistance, uint32_t layerMask, int triggers);
    bool CheckSphere(const Vector3f& center, float radius, uint32_t layerMask, int triggers) const;
    bool CheckCapsule(const Vector3f& point1, const Vector3f& point2, float radius, uint32_t layerMask, int triggers) const;
    const std::vector<Collider*>& OverlapSphere(const Vector3f& center, float radius, uint32_t layerMask, int triggers);
    // The body's own shapes moved along direction; layer is the body's
    // layer: its row of the layer matrix is the mask (all layers outside
    // 0..31). The body itself is never hit.
    bool SweepTest(physx::PxRigidActor& body, const Vector3f& direction, float maxDistance, RaycastHit& hit, int layer, int triggers) const;
    const std::vector<RaycastHit>& SweepTestAll(physx::PxRigidActor& body, const Vector3f& direction, float maxDistance, int layer,
                                                int triggers);

    // The rays' nearest non-trigger hits (see IRaycast::BatchIntersect).
    static size_t BatchedRaycast(const ::BatchedRaycast* rays, size_t count, BatchedRaycastResult* results, uint32_t layerMask,
                                 bool staticOnly, int triggers);
    // The all-hits ray into the caller's array (for IRaycast).
    static void AppendRaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask, int triggers, std::vector<RaycastHit>& out);

    // The texture coordinate at a hit on a mesh collider: set 1 when asked
    // and present, else set 0; (0, 0) without mesh, triangle or channel.
    static Vector2f CalculateRaycastTexCoord(const Collider* collider, const Vector2f& barycentric, const Vector3f& point, int faceIndex,
                                             int textureSet);

private:
    // Per thread: scripts may query from threads of their own.
    static thread_local std::vector<RaycastHit> m_RaycastHits;
    static thread_local std::vector<RaycastHit> m_CapsuleHits;
    static thread_local std::vector<RaycastHit> m_SweepHits;
    static thread_local std::vector<Collider*> m_OverlapColliders;
};

PhysicsQueries& GetPhysicsQueries();

// The IRaycast of the physics module (no state of its own).
class PhysicsRaycastInterface final : public IRaycast
{
public:
    size_t BatchIntersect(const ::BatchedRaycast* rays, size_t count, BatchedRaycastResult* results, uint32_t layerMask, bool staticOnly,
                          int queryTriggerInteraction) const override;
    bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, int queryTriggerInteraction, RaycastHit& hit) const override;
    void RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask, int queryTriggerInteraction,
                    std::vector<RaycastHit>& hits) const override;
    Velka::GameObject* GetHitGameObject(const RaycastHit& hit) const override;
};
