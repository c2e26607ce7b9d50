/*
 * Solves small ray, segment, plane and triangle problems in closed form, mostly by finding a
 * parameter t along a line and checking its range. The box tests narrow an interval of t one axis
 * or face at a time and stop once it is empty. Shorter overloads forward to the fuller ones and
 * drop the extra output.
 */
#include "Runtime/Math/Geometry/Intersection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/Ray.h"

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& tEnter, float& tExit)
{
    float enter = -Vector3f::infinity;
    float exit = Vector3f::infinity;
    for (int i = 0; i < 3; ++i)
    {
        // A zero component gives an infinite slab parameter, so an origin
        // outside that slab fails and one inside it never limits the range.
        const float k = 1.0f / ray.m_Direction[i];
        const float s = box.m_Center[i] - ray.m_Origin[i];
        const float t1 = (s - box.m_Extent[i]) * k;
        const float t2 = (s + box.m_Extent[i]) * k;
        // A negative direction component swaps the two sides of the slab. From origin 0 with
        // direction -1, a slab centred at -5 with extent 1 gives t1 = 6 and t2 = 4, so the ray
        // enters at 4 and leaves at 6.
        if (t1 > t2)
        {
            enter = std::max(enter, t2);
            exit = std::min(exit, t1);
        }
        else
        {
            enter = std::max(enter, t1);
            exit = std::min(exit, t2);
        }
        // The range is empty, or the box ends behind the origin.
        if (enter > exit || exit < 0.0f)
            return false;
    }
    tEnter = enter;
    tExit = exit;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& tEnter)
{
    float tExit;
    return IntersectRayAABB(ray, box, tEnter, tExit);
}

namespace
{
// One face of the parametric clip; false when the ray misses.
bool ClipRayToFace(float q, float r, float& tEnter, float& tExit)
{
    // The inner side of the face is where t * q <= r, so a negative q means entering and a
    // positive q leaving. From origin 0 with direction 1, a box from 2 to 4 gives q = -1, r = -2,
    // entering at 2, then q = 1, r = 4, leaving at 4.
    const float t = r / q;
    if (q < -1e-10f)
    {
        if (t > tExit)
            return false;
        tEnter = std::max(tEnter, t);
    }
    else if (q > 1e-10f)
    {
        if (t < tEnter)
            return false;
        tExit = std::min(tExit, t);
    }
    else if (!(r >= 0.0f))
    {
        return false; // parallel and outside (or NaN)
    }
    return true;
}
}

bool RayMinMaxAABBExitPoint(const Vector3f& origin, const Vector3f& direction, const MinMaxAABB& box, Vector3f& outPoint)
{
    // Starting at 0 rather than at negative infinity makes a box behind the origin a miss.
    float tEnter = 0.0f;
    float tExit = 1e30f;
    for (int axis = 2; axis >= 0; --axis)
    {
        if (!ClipRayToFace(-direction[axis], origin[axis] - box.m_Min[axis], tEnter, tExit))
            return false;
        if (!ClipRayToFace(direction[axis], box.m_Max[axis] - origin[axis], tEnter, tExit))
            return false;
    }
    outPoint = origin + direction * tExit;
    return true;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t)
{
    const float q = Dot(plane.normal, ray.m_Direction);
    if (std::fabs(q) <= 1e-6f)
        return false;
    t = (-Dot(plane.normal, ray.m_Origin) - plane.distance) / q;
    return t > 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f& outPoint)
{
    // Left at full length, so t is a fraction of the segment and the parallel threshold below
    // scales with that length.
    const Vector3f e = p1 - p0;
    const float q = Dot(plane.normal, e);
    if (std::fabs(q) <= 1e-6f)
        return false;
    const float t = (-Dot(plane.normal, p0) - plane.distance) / q;
    if (t < 0.0f || t > 1.0f)
        return false;
    outPoint = p0 + e * t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t)
{
    const Vector3f e1 = b - a;
    const Vector3f e2 = c - a;
    // The Möller-Trumbore method: u and v are the weights of b and c at the hit point, and each is
    // checked before the next is computed. The sign of det tells which side the ray comes from;
    // testing its absolute value accepts both.
    const Vector3f p = Cross(ray.m_Direction, e2);
    const float det = Dot(e1, p);
    if (std::fabs(det) < 1e-6f)
        return false;
    const Vector3f toOrigin = ray.m_Origin - a;
    const float u = Dot(toOrigin, p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(toOrigin, e1);
    const float v = Dot(ray.m_Direction, q) / det;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float hit = Dot(e2, q) / det;
    if (hit < 0.0f)
        return false;
    t = hit;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return IntersectRayTriangle(ray, a, b, c, t);
}

bool IntersectTwoPlanes(const Plane& a, const Plane& b, Ray& outRay)
{
    const Vector3f& na = a.normal;
    const Vector3f& nb = b.normal;
    const float da = a.distance;
    const float db = b.distance;
    const Vector3f dir = Cross(na, nb);
    const float X = dir.x * dir.x, Y = dir.y * dir.y, Z = dir.z * dir.z;
    const float kEpsilon = 1.1920929e-7f;
    Vector3f point;
    // Divides by the component of dir with the largest square and sets that coordinate of the
    // point to 0, which the line is sure to reach. For the planes x = 2 and y = 3, with distances
    // -2 and -3, dir is (0, 0, 1) and the point is (2, 3, 0).
    if (Z > Y && Z > X && Z > kEpsilon)
        point.Set((db * na.y - da * nb.y) / dir.z, (da * nb.x - db * na.x) / dir.z, 0.0f);
    else if (Y > X && Y > kEpsilon)
        point.Set((db * na.z - da * nb.z) / -dir.y, 0.0f, (da * nb.x - db * na.x) / -dir.y);
    else if (X > kEpsilon)
        point.Set(0.0f, (db * na.z - da * nb.z) / dir.x, (da * nb.y - db * na.y) / dir.x);
    else
        return false;
    outRay.m_Origin = point;
    outRay.m_Direction = dir / std::sqrt(X + Y + Z);
    return true;
}

Vector3f CalculateBarycentricCoordinates(const Vector3f triangle[3], const Vector3f& p)
{
    const Vector3f& a = triangle[0];
    const Vector3f& b = triangle[1];
    const Vector3f& c = triangle[2];
    const Vector3f n = Cross(b - a, c - a);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // The two axes of the projection plane and its denominator.
    int s, r;
    float denominator;
    // Dropping the axis where the normal is largest keeps the projected triangle as big as
    // possible, and so the division as accurate. The minus sign for y matches the orientation of
    // the x-z projection.
    if (ax >= ay && ax >= az)
    {
        s = 1;
        r = 2;
        denominator = n.x;
    }
    else if (ay >= ax && ay >= az)
    {
        s = 0;
        r = 2;
        denominator = -n.y;
    }
    else
    {
        s = 0;
        r = 1;
        denominator = n.z;
    }
    const Vector3f pb = p - b, bc = b - c, pc = p - c, ca = c - a;
    // Twice the signed area of the triangle p, b, c in the projection; a1 is the same for p, c, a.
    // At p = a this equals denominator, giving weights (1, 0, 0).
    const float a0 = pb[s] * bc[r] - pb[r] * bc[s];
    const float a1 = pc[s] * ca[r] - pc[r] * ca[s];
    const float u = a0 / denominator;
    const float v = a1 / denominator;
    return Vector3f(u, v, 1.0f - u - v);
}

float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c) { return 0.5f * Magnitude(Cross(b - a, c - a)); }

float DistancePointToSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f e = b - a;
    const float length = Magnitude(e);
    // A very short segment keeps its raw direction, which avoids dividing by a length near 0.
    const Vector2f direction = length > 1e-5f ? e / length : e;
    float s = Dot(p - a, direction);
    // Clamping picks the nearer end when p lies past the segment: from (0, 0) to (4, 0), the point
    // (6, 3) gives s = 6, cut to 4.
    s = std::clamp(s, 0.0f, length);
    return Magnitude(a + direction * s - p);
}

float RoundToNearest(float x) { return std::floor(x + 0.5f); }

bool CompareApproximatelyUlps(float a, float b, int maxUlps)
{
    uint32_t ua, ub;
    std::memcpy(&ua, &a, 4);
    std::memcpy(&ub, &b, 4);
    if ((ua ^ ub) & 0x80000000u)
        return a == b;
    // Maps the bits to integers in the same order as the floats, so neighbours differ by 1:
    // 0x3F800000 (1.0) and 0x3F800001 are one step apart.
    auto ordered = [](uint32_t bits) -> int64_t { return (bits & 0x80000000u) ? -int64_t(bits & 0x7FFFFFFFu) : int64_t(bits); };
    int64_t diff = ordered(ua) - ordered(ub);
    if (diff < 0)
        diff = -diff;
    return diff <= int64_t(maxUlps);
}
