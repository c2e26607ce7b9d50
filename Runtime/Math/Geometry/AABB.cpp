/*
 * Tests, measures and transforms axis-aligned boxes, working axis by axis on either centre and
 * extents or two corners. Transforms produce an axis-aligned box around the moved one, either from
 * absolute matrix entries or by enclosing eight moved corners. Such a result can be larger than
 * the shape it encloses, so chained transforms may keep growing it.
 */
#include "Runtime/Math/Geometry/AABB.h"

#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

bool AABB::IsInside(const Vector3f& p) const
{
    for (int i = 0; i < 3; ++i)
    {
        if (p[i] < m_Center[i] - m_Extent[i] || p[i] > m_Center[i] + m_Extent[i])
            return false;
    }
    return true;
}

bool MinMaxAABB::IsInside(const Vector3f& p) const
{
    for (int i = 0; i < 3; ++i)
    {
        // The inverted default box contains no finite point, as every coordinate is below its
        // +infinity minimum.
        if (p[i] < m_Min[i] || p[i] > m_Max[i])
            return false;
    }
    return true;
}

void GetAABBCorners(const AABB& box, Vector3f out[8])
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int i = 0; i < 8; ++i)
    {
        // Index 5 has bits 0 and 2 set, so it is the corner (+x, -y, +z).
        out[i].Set((i & 1) ? c.x + e.x : c.x - e.x, (i & 2) ? c.y + e.y : c.y - e.y, (i & 4) ? c.z + e.z : c.z - e.z);
    }
}

void GetMinMaxAABBCorners(const MinMaxAABB& box, Vector3f out[8])
{
    const Vector3f lo = box.m_Min;
    const Vector3f hi = box.m_Max;
    out[0].Set(lo.x, lo.y, lo.z);
    out[1].Set(hi.x, lo.y, lo.z);
    out[2].Set(hi.x, hi.y, lo.z);
    out[3].Set(lo.x, hi.y, lo.z);
    out[4].Set(lo.x, lo.y, hi.z);
    out[5].Set(hi.x, lo.y, hi.z);
    out[6].Set(hi.x, hi.y, hi.z);
    out[7].Set(lo.x, hi.y, hi.z);
}

// Clamps the offset from the centre to the extents and sums the squared excess. For a box at the
// origin with extents 1 and p = (3, 0.5, -2), the excess is 2 on x and -1 on z, so the squared
// distance is 5 and the point (1, 0.5, -1).
void CalculateClosestPoint(const Vector3f& p, const AABB& box, Vector3f& outPoint, float& outSqrDistance)
{
    Vector3f d = p - box.m_Center;
    float sqrDistance = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float e = box.m_Extent[i];
        if (d[i] < -e)
        {
            const float delta = d[i] + e;
            sqrDistance += delta * delta;
            d[i] = -e;
        }
        else if (d[i] > e)
        {
            const float delta = d[i] - e;
            sqrDistance += delta * delta;
            d[i] = e;
        }
    }
    // Inside, c + (p - c) could differ from p in the last bit; hand p back.
    if (sqrDistance != 0.0f)
        outPoint = box.m_Center + d;
    else
        outPoint = p;
    outSqrDistance = sqrDistance;
}

float CalculateSqrDistance(const Vector3f& p, const AABB& box)
{
    Vector3f closest;
    float sqrDistance;
    CalculateClosestPoint(p, box, closest, sqrDistance);
    return sqrDistance;
}

bool IsContainedInAABB(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.CalculateMin(), innerMax = inner.CalculateMax();
    const Vector3f outerMin = outer.CalculateMin(), outerMax = outer.CalculateMax();
    for (int i = 0; i < 3; ++i)
    {
        if (innerMin[i] < outerMin[i] || innerMax[i] > outerMax[i])
            return false;
    }
    return true;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        // Boxes with extents 1 centred at x = 0 and x = 2 give 2 < 2, so touching does not count.
        // The negated test also makes a NaN report no overlap.
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    }
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    }
    return true;
}

bool IntersectMinMaxAABBInclusive(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (a.m_Min[i] > b.m_Max[i] || b.m_Min[i] > a.m_Max[i])
            return false;
    }
    return true;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    if (!IntersectMinMaxAABBInclusive(a, b))
        return false;
    // Both corners are computed before out is written, so out may be a or b. On one axis, [0, 2]
    // and [1, 3] give [1, 2].
    const Vector3f lo = max(a.m_Min, b.m_Min);
    const Vector3f hi = min(a.m_Max, b.m_Max);
    out.m_Min = lo;
    out.m_Max = hi;
    return true;
}

// Absolute entries add up each axis's largest reach, whatever the signs in the matrix. A 45 degree
// turn about z takes extents (1, 1, 1) to about (1.41, 1.41, 1); turning back gives (2, 2, 1), not
// the original.
void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    const Vector3f e = box.m_Extent;
    const Vector3f center = m.MultiplyPoint3(box.m_Center);
    Vector3f extent;
    for (int r = 0; r < 3; ++r)
        extent[r] = std::fabs(m.Get(r, 0)) * e.x + std::fabs(m.Get(r, 1)) * e.y + std::fabs(m.Get(r, 2)) * e.z;
    out.m_Center = center;
    out.m_Extent = extent;
}

void TransformAABBByCorners(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    // Starting inverted lets the first corner set both minimum and maximum.
    MinMaxAABB bounds(Vector3f::infinityVec, -Vector3f::infinityVec);
    for (const Vector3f& corner : corners)
        bounds.Encapsulate(m.MultiplyPoint3(corner));
    out = AABB(bounds);
}

void TransformAABBCorners(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& out)
{
    Vector3f corners[8];
    GetMinMaxAABBCorners(box, corners);
    MinMaxAABB bounds(Vector3f::infinityVec, -Vector3f::infinityVec);
    for (const Vector3f& corner : corners)
        bounds.Encapsulate(m.MultiplyPoint3(corner));
    out = bounds;
}

namespace
{
// The extent half of a rotation: the sign of an entry must not shrink the box, hence fabs.
Vector3f AbsMultiply(const Matrix3x3f& r, const Vector3f& e)
{
    Vector3f out;
    for (int row = 0; row < 3; ++row)
        out[row] = std::fabs(r.Get(row, 0)) * e.x + std::fabs(r.Get(row, 1)) * e.y + std::fabs(r.Get(row, 2)) * e.z;
    return out;
}
}

void RotateAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f r;
    QuaternionToMatrix(rotation, r);
    const Vector3f center = position + r.MultiplyVector3(box.m_Center);
    const Vector3f extent = AbsMultiply(r, box.m_Extent);
    out.m_Center = center;
    out.m_Extent = extent;
}

// Undoes RotateAABB's steps in reverse order, subtracting position before rotating. The centre
// returns up to rounding, but the extents may have grown.
void InverseRotateAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f r;
    // The conjugate is the inverse only for a unit quaternion, so rotation has to be normalised.
    QuaternionToMatrix(Conjugate(rotation), r);
    const Vector3f center = r.MultiplyVector3(box.m_Center - position);
    const Vector3f extent = AbsMultiply(r, box.m_Extent);
    out.m_Center = center;
    out.m_Extent = extent;
}
