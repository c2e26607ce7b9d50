/*
 * Casts segments against a list of simple shapes and keeps the nearest hit for each. Positions
 * along a ray are fractions t of the segment vector d, which is not normalized: 0 is the start, 1
 * the end. A shape test may return a t outside that range, so Nearest checks it before comparing,
 * and the batch and single queries then turn the winning t into a point. Hits are tracked by
 * pointers into the shape list, so it must not change during a cast.
 */
#include "Runtime/Particles/TestSupport/RaycastDouble.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Geometry/Ray.h"

RaycastDouble::Shape RaycastDouble::Plane(const Vector3f& point, const Vector3f& normal, int collider, int body)
{
    Shape s;
    s.kind = Shape::kPlane;
    s.center = point;
    s.vector = normal;
    s.colliderInstanceID = collider;
    // A body of 0 falls back to the collider's ID: Plane(p, n, 7) reports 7 for both.
    s.bodyInstanceID = body != 0 ? body : collider;
    return s;
}

RaycastDouble::Shape RaycastDouble::Box(const Vector3f& center, const Vector3f& halfExtents, int collider, int body)
{
    Shape s = Plane(center, halfExtents, collider, body);
    s.kind = Shape::kBox;
    return s;
}

RaycastDouble::Shape RaycastDouble::Sphere(const Vector3f& center, float radius, int collider, int body)
{
    Shape s = Plane(center, Vector3f(0, 0, 0), collider, body);
    s.kind = Shape::kSphere;
    s.radius = radius;
    return s;
}

void RaycastDouble::SetScriptedHit(float t, const Vector3f& normal, int collider, int body)
{
    m_Scripted = true;
    m_ScriptedT = t;
    // The plane only carries the normal and IDs here. BatchIntersect reports this normal as given,
    // without turning it toward the ray.
    m_ScriptedShape = Plane(Vector3f(0, 0, 0), normal, collider, body);
}

namespace
{
bool HitPlane(const RaycastDouble::Shape& s, const Vector3f& start, const Vector3f& d, float& t, Vector3f& normal)
{
    const float denom = Dot(s.vector, d);
    if (denom == 0.0f)
        return false;
    t = Dot(s.vector, s.center - start) / denom;
    // Flip the normal when the ray comes from behind, so it always faces the side the ray started
    // on.
    normal = denom < 0.0f ? s.vector : -s.vector;
    return true;
}

bool HitSphere(const RaycastDouble::Shape& s, const Vector3f& start, const Vector3f& d, float& t, Vector3f& normal)
{
    const Vector3f m = start - s.center;
    const float a = Dot(d, d), b = Dot(m, d), c = Dot(m, m) - s.radius * s.radius;
    // A ray starting inside sees no surface ahead of it.
    if (c <= 0.0f)
        return false;
    const float discriminant = b * b - a * c;
    if (discriminant < 0.0f)
        return false;
    // Outside the sphere both roots have the same sign, so the smaller one is the entry. From 3
    // units before a unit sphere's centre with d 4 long: a = 16, b = -12, c = 8, t = (12 - 4) / 16
    // = 0.5.
    t = (-b - std::sqrt(discriminant)) / a;
    normal = Normalize(start + d * t - s.center);
    return true;
}

bool HitBox(const RaycastDouble::Shape& s, const Vector3f& start, const Vector3f& d, float& t, Vector3f& normal)
{
    float enter = -INFINITY, leave = INFINITY;
    int axis = -1;
    float sign = 0.0f;
    for (int a = 0; a < 3; ++a)
    {
        const float lo = s.center[a] - s.vector[a], hi = s.center[a] + s.vector[a];
        // Parallel to this pair of faces: dividing would give infinity or NaN, so the start must
        // already lie between them, edges included.
        if (d[a] == 0.0f)
        {
            if (start[a] < lo || start[a] > hi)
                return false;
            continue;
        }
        float t0 = (lo - start[a]) / d[a], t1 = (hi - start[a]) / d[a];
        // Moving up an axis enters through the low face, whose normal is -1; moving down swaps the
        // two times and the sign.
        float faceSign = -1.0f;
        if (t0 > t1)
        {
            std::swap(t0, t1);
            faceSign = 1.0f;
        }
        if (t0 > enter)
        {
            enter = t0;
            axis = a;
            sign = faceSign;
        }
        leave = std::min(leave, t1);
    }
    // No axis means d is zero; enter > leave means the ray passes beside the box; a negative enter
    // means it starts inside or the box lies behind.
    if (axis < 0 || enter > leave || enter < 0.0f)
        return false;
    t = enter;
    normal = Vector3f(0, 0, 0);
    normal[axis] = sign;
    return true;
}
}

bool RaycastDouble::Nearest(const Vector3f& start, const Vector3f& d, uint32_t layerMask, bool staticOnly, float& t, Vector3f& normal,
                            const Shape*& shape) const
{
    shape = nullptr;
    for (const Shape& s : m_Shapes)
    {
        if ((layerMask & (1u << (s.layer & 31))) == 0 || (staticOnly && !s.isStatic))
            continue;
        float ts = 0.0f;
        Vector3f n;
        const bool hit = s.kind == Shape::kPlane ? HitPlane(s, start, d, ts, n)
                         : s.kind == Shape::kBox ? HitBox(s, start, d, ts, n)
                                                 : HitSphere(s, start, d, ts, n);
        // The strict comparison lets the shape added first win a tie, and t is read only once a
        // shape has set it.
        if (hit && ts >= 0.0f && ts <= 1.0f && (shape == nullptr || ts < t))
        {
            t = ts;
            normal = n;
            shape = &s;
        }
    }
    return shape != nullptr;
}

size_t RaycastDouble::BatchIntersect(const BatchedRaycast* rays, size_t count, BatchedRaycastResult* results, uint32_t layerMask,
                                     bool staticOnly, int) const
{
    m_Batches.fetch_add(1, std::memory_order_relaxed);
    m_Rays.fetch_add(count, std::memory_order_relaxed);
    size_t written = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f d = rays[i].end - rays[i].start;
        if (Magnitude(d) <= 0.000001f)
            continue;
        float t = 0.0f;
        Vector3f normal;
        const Shape* shape = nullptr;
        if (m_Scripted)
        {
            t = m_ScriptedT;
            normal = m_ScriptedShape.vector;
            shape = &m_ScriptedShape;
        }
        else if (!Nearest(rays[i].start, d, layerMask, staticOnly, t, normal, shape))
        {
            continue;
        }
        // Results are packed without gaps, so index is the only link back to the ray; the array
        // needs room for up to count entries.
        BatchedRaycastResult& r = results[written++];
        r.index = uint32_t(i);
        r.point = rays[i].start + d * t;
        r.normal = normal;
        r.colliderInstanceID = shape->colliderInstanceID;
        r.rigidbodyInstanceID = shape->bodyInstanceID;
    }
    return written;
}

bool RaycastDouble::Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, int, RaycastHit& hit) const
{
    m_Rays.fetch_add(1, std::memory_order_relaxed);
    const Vector3f d = ray.GetDirection() * maxDistance;
    float t = 0.0f;
    Vector3f normal;
    const Shape* shape = nullptr;
    // An infinite distance times a zero direction component is NaN, so such casts miss, though
    // they are still counted.
    if (!std::isfinite(maxDistance) || !Nearest(ray.GetOrigin(), d, layerMask, false, t, normal, shape))
        return false;
    hit.point = ray.GetOrigin() + d * t;
    hit.normal = normal;
    hit.distance = t * maxDistance;
    hit.collider = nullptr;
    return true;
}

void RaycastDouble::RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask, int queryTriggerInteraction,
                               std::vector<RaycastHit>& hits) const
{
    RaycastHit hit;
    if (Raycast(ray, maxDistance, layerMask, queryTriggerInteraction, hit))
        hits.push_back(hit);
}
