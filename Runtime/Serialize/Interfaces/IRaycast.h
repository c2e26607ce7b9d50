#pragma once
// The raycast interface of the 3D physics module (installed with
// SetRaycastInterface) and the static helpers every implementation shares.
// The helpers are pure functions: any thread, no allocation.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

class Ray;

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

    // Whether the segment origin .. origin + direction * distance touches
    // any of the boxes (touching faces count).
    static bool IntersectAny(const Ray& ray, float distance, const AABB* boxes, size_t count);
    // The same for the batched ray's segment from start to end.
    static bool IntersectAny(const BatchedRaycast& ray, const AABB* boxes, size_t count);
    // The smallest box holding every start and end point; the inverted box
    // (+inf .. -inf) for an empty batch.
    static MinMaxAABB ComputeBatchAABB(const BatchedRaycast* rays, size_t count);
};
