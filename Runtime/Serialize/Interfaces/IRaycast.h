#pragma once
// The raycast interface of the 3D physics module (installed with
// SetRaycastInterface) and the static helpers every implementation shares.
// The helpers are pure functions: any thread, no allocation.
// The virtual operations only read the physics scene: several job workers
// may call them at once, as long as the main thread does not step or change
// the scene meanwhile (the physics fixed step and script changes to
// colliders and bodies wait for the jobs that call them). They keep no
// state between calls; hits name colliders that live until the main thread
// changes the scene.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Ray;
class Collider;
namespace Velka
{
class GameObject;
}

// The physics hit record.
struct RaycastHit
{
    Vector3f point{0, 0, 0};
    Vector3f normal{0, 0, 0};
    // the triangle in the collider's mesh; -1 when the shape is no triangle mesh
    int faceIndex = -1;
    float distance = 0.0f;
    // u and v of the hit on its triangle; 0 for sweeps
    Vector2f barycentricCoordinate{0, 0};
    Collider* collider = nullptr;
};

// What a batched ray hit first.
struct BatchedRaycastResult
{
    uint32_t index = 0; // the ray's place in the batch
    Vector3f point{0, 0, 0};
    Vector3f normal{0, 0, 0};
    int colliderInstanceID = 0;
    // the collider's own ID when it has no rigidbody
    int rigidbodyInstanceID = 0;
};

// One ray of a batch, as the physics module fills arrays of them.
struct BatchedRaycast
{
    int32_t index; // the caller's number for the ray
    Vector3f start;
    Vector3f end;
};

class IRaycast
{
public:
    virtual ~IRaycast() {}
    // Each ray's nearest hit from start towards end, non-trigger colliders
    // only (staticOnly: colliders without rigidbodies), written to results
    // (room for count entries); answers how many were written. A ray whose
    // start equals its end hits nothing.
    virtual size_t BatchIntersect(const BatchedRaycast* rays, size_t count, BatchedRaycastResult* results, uint32_t layerMask,
                                  bool staticOnly, int queryTriggerInteraction) const = 0;
    // The closest hit; queryTriggerInteraction 0 follows the physics
    // settings, 1 never hits triggers, 2 does.
    virtual bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, int queryTriggerInteraction, RaycastHit& hit) const = 0;
    // Every hit, appended to hits.
    virtual void RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask, int queryTriggerInteraction,
                            std::vector<RaycastHit>& hits) const = 0;
    // The game object of the hit collider's rigidbody, else of the collider;
    // null without a collider.
    virtual Velka::GameObject* GetHitGameObject(const RaycastHit& hit) const = 0;

    // Whether the segment origin .. origin + direction * distance touches
    // any of the boxes (touching faces count).
    static bool IntersectAny(const Ray& ray, float distance, const AABB* boxes, size_t count);
    // The same for the batched ray's segment from start to end.
    static bool IntersectAny(const BatchedRaycast& ray, const AABB* boxes, size_t count);
    // The smallest box holding every start and end point; the inverted box
    // (+inf .. -inf) for an empty batch.
    static MinMaxAABB ComputeBatchAABB(const BatchedRaycast* rays, size_t count);
};
