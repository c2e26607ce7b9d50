/*
 * Both IntersectAny overloads reduce their segment to a start and a half vector for one shared
 * loop, which stops at the first match; ComputeBatchAABB grows a box over all end points.
 */
#include "Runtime/Serialize/Interfaces/IRaycast.h"

#include "Runtime/Math/Geometry/Ray.h"

namespace
{
bool SegmentBoxTouchesAny(const Vector3f& start, const Vector3f& half, const AABB* boxes, size_t count)
{
    // Abs keeps the extents positive for any direction: x from 4 to 0 gives half -2, centre 2,
    // extent 2.
    const AABB segment(start + half, Abs(half));
    for (size_t i = 0; i < count; ++i)
        if (IntersectAABBAABBInclusive(segment, boxes[i]))
            return true;
    return false;
}
}

bool IRaycast::IntersectAny(const Ray& ray, float distance, const AABB* boxes, size_t count)
{
    return SegmentBoxTouchesAny(ray.GetOrigin(), ray.GetDirection() * distance * 0.5f, boxes, count);
}

bool IRaycast::IntersectAny(const BatchedRaycast& ray, const AABB* boxes, size_t count)
{
    return SegmentBoxTouchesAny(ray.start, (ray.end - ray.start) * 0.5f, boxes, count);
}

MinMaxAABB IRaycast::ComputeBatchAABB(const BatchedRaycast* rays, size_t count)
{
    MinMaxAABB box;
    for (size_t i = 0; i < count; ++i)
    {
        box.Encapsulate(rays[i].start);
        box.Encapsulate(rays[i].end);
    }
    return box;
}
