/*
 * Rejects a box or sphere as soon as one plane has it wholly on the outer side. The scalar box
 * tests share one formula, repeated four planes at a time in SSE; planes must first go through
 * PackPlanesForSimd, whose return value is the vectorCount of the packed tests. Sphere-against-box
 * tests and a distance query stand beside them, the one for transformed boxes choosing its method
 * by the kind of scale in the matrix.
 */
#include "Runtime/Math/Geometry/CullingPlanes.h"

#include <cmath>
#include <emmintrin.h>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Operations in the same order as the packed form, so both give the same
// answer at the boundary.
inline bool IsAABBOutsidePlane(const AABB& box, const Plane& p)
{
    const Vector3f& n = p.normal;
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    const float dist = n.x * c.x + n.y * c.y + n.z * c.z + p.distance;
    // The half-width of the box along n, so dist + radius is the plane value at its innermost
    // corner. With n = (1, 0, 0), distance -5 and centre x 3, an extent x of 1 gives -2 + 1 = -1,
    // outside; an extent x of 2 gives 0, which is kept.
    const float radius = std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z;
    return dist + radius < 0.0f;
}
}

// True means not rejected rather than surely visible: a box near a corner of the volume can miss
// it and still reach the inner side of each plane. A count of 0 or less gives true.
bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (IsAABBOutsidePlane(box, planes[i]))
            return false;
    }
    return true;
}

bool IntersectAABBFrustumFull(const AABB& box, const Plane planes[6]) { return IntersectAABBPlaneBounds(box, planes, 6); }

bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask)
{
    // Walk plane indices rather than doubling a bit value up to the mask: the
    // doubling overflows to 0 when bit 31 is set and would never end.
    for (int i = 0; mask != 0; ++i, mask >>= 1)
    {
        if ((mask & 1u) && IsAABBOutsidePlane(box, planes[i]))
            return false;
    }
    return true;
}

bool TestPlanesAABB(const Plane* planes, int count, const AABB& box)
{
    // Also keeps a negative count away from the shift below, where it would be undefined.
    if (count <= 0)
        return true;
    const int masked = count < 32 ? count : 32;
    // A shift by 32 is undefined, so a full mask is spelled out.
    const uint32_t mask = masked == 32 ? 0xFFFFFFFFu : (1u << masked) - 1u;
    if (!IntersectAABBPlaneMask(box, planes, mask))
        return false;
    // Takes the planes from index 32 on: 40 planes leave 8 for this call, while 6 planes leave 0
    // and it returns true.
    return IntersectAABBPlaneBounds(box, planes + masked, count - masked);
}

int PackPlanesForSimd(const Plane* planes, int count, __m128* out)
{
    if (count <= 0)
        return 0;
    const int blocks = (count + 3) / 4;
    for (int block = 0; block < blocks; ++block)
    {
        alignas(16) float lanes[4][4];
        for (int lane = 0; lane < 4; ++lane)
        {
            // Six planes make two blocks, in which indices 6 and 7 fall back to plane 5. Testing a
            // plane twice cannot change the answer.
            int index = block * 4 + lane;
            if (index >= count)
                index = count - 1;
            const Plane& p = planes[index];
            lanes[0][lane] = p.normal.x;
            lanes[1][lane] = p.normal.y;
            lanes[2][lane] = p.normal.z;
            lanes[3][lane] = p.distance;
        }
        for (int k = 0; k < 4; ++k)
            out[block * 4 + k] = _mm_load_ps(lanes[k]);
    }
    return blocks * 4;
}

bool IntersectAABBPackedPlanes(const AABB& box, const __m128* packed, int vectorCount)
{
    const __m128 cx = _mm_set1_ps(box.m_Center.x);
    const __m128 cy = _mm_set1_ps(box.m_Center.y);
    const __m128 cz = _mm_set1_ps(box.m_Center.z);
    const __m128 ex = _mm_set1_ps(box.m_Extent.x);
    const __m128 ey = _mm_set1_ps(box.m_Extent.y);
    const __m128 ez = _mm_set1_ps(box.m_Extent.z);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 zero = _mm_setzero_ps();
    for (int i = 0; i + 4 <= vectorCount; i += 4)
    {
        const __m128 nx = packed[i], ny = packed[i + 1], nz = packed[i + 2], d = packed[i + 3];
        const __m128 dist = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy)), _mm_mul_ps(nz, cz)), d);
        const __m128 radius = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_and_ps(nx, absMask), ex), _mm_mul_ps(_mm_and_ps(ny, absMask), ey)),
                                         _mm_mul_ps(_mm_and_ps(nz, absMask), ez));
        // Each lane that is outside sets one bit, so a non-zero mask means at least one of the
        // four planes rejects the box.
        if (_mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(dist, radius), zero)) != 0)
            return false;
    }
    return true;
}

bool IntersectSpherePackedPlanes(const Sphere& sphere, const __m128* packed, int vectorCount)
{
    const __m128 cx = _mm_set1_ps(sphere.m_Center.x);
    const __m128 cy = _mm_set1_ps(sphere.m_Center.y);
    const __m128 cz = _mm_set1_ps(sphere.m_Center.z);
    const __m128 negRadius = _mm_set1_ps(-sphere.m_Radius);
    for (int i = 0; i + 4 <= vectorCount; i += 4)
    {
        const __m128 nx = packed[i], ny = packed[i + 1], nz = packed[i + 2], d = packed[i + 3];
        const __m128 dist = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy)), _mm_mul_ps(nz, cz)), d);
        if (_mm_movemask_ps(_mm_cmplt_ps(dist, negRadius)) != 0)
            return false;
    }
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    // The strict comparison means a sphere of radius 0 never intersects, even with its centre in
    // the box.
    return CalculateSqrDistance(sphere.m_Center, box) < sphere.m_Radius * sphere.m_Radius;
}

float SmallestDistanceBehindPlanes(const Vector3f& point, const Plane* planes, int count)
{
    // Negative infinity marks that no plane has qualified yet. Distances 2, -3 and -0.5 leave best
    // at -0.5, and the result is 0.5.
    float best = -Vector3f::infinity;
    for (int i = 0; i < count; ++i)
    {
        const float s = planes[i].GetDistanceToPoint(point);
        if (s < 0.0f && s > best)
            best = s;
    }
    return best == -Vector3f::infinity ? 0.0f : -best;
}

bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& matrix, int scaleClass, const Sphere& sphere)
{
    const float radius = sphere.m_Radius;
    if ((scaleClass & kNonUniformScaleTransform) == 0)
    {
        // Rotation and uniform scale: bring the sphere into the box's space.
        const float k = scaleClass == kNoScaleTransform ? 1.0f : 1.0f / Magnitude(matrix.GetAxisX());
        const Vector3f offset = sphere.m_Center - matrix.GetPosition();
        const Vector3f local(Dot(matrix.GetAxisX(), offset), Dot(matrix.GetAxisY(), offset), Dot(matrix.GetAxisZ(), offset));
        // Each dot product carries the scale once, so reaching box units takes k twice. With scale
        // 2 and an offset of 6 along the x axis, k is 0.5, the dot is 12 and local x becomes 3; a
        // radius of 1 shrinks to 0.5.
        const Vector3f q = local * (k * k);
        const float r = k * radius;
        return CalculateSqrDistance(q, localBox) < r * r;
    }

    const Vector3f o = sphere.m_Center - matrix.MultiplyPoint3(localBox.m_Center);
    if (radius * radius > SqrMagnitude(o))
        return true;

    Vector3f axes[3];
    float lengths[3];
    for (int i = 0; i < 3; ++i)
    {
        axes[i] = matrix.GetAxis(i);
        lengths[i] = Magnitude(axes[i]);
        // A zero axis stays zero instead of turning into NaN; its separation then comes out as 0
        // and rejects nothing.
        if (lengths[i] > 0.0f)
            axes[i] /= lengths[i];
    }

    float skew = std::fabs(Dot(axes[0], axes[1]));
    skew = std::fmax(skew, std::fabs(Dot(axes[1], axes[2])));
    skew = std::fmax(skew, std::fabs(Dot(axes[0], axes[2])));
    const bool replaced = skew > 0.0001f;
    if (replaced)
    {
        // Separating along the edge directions of a sheared box is not
        // conservative; the parallelepiped's face normals are.
        Matrix4x4f basis;
        basis.SetBasis(axes[0], axes[1], axes[2]);
        Matrix4x4f inverse;
        InvertMatrix4x4General3D(basis.GetPtr(), inverse.GetPtr());
        inverse.Transpose();
        for (int i = 0; i < 3; ++i)
        {
            const Vector3f n = inverse.GetAxis(i);
            const float len = Magnitude(n);
            axes[i] = len > 1e-5f ? n / len : Vector3f::zero;
        }
    }

    float s[3];
    for (int i = 0; i < 3; ++i)
    {
        // Each replaced axis is perpendicular to the other two edges of the box, so edge i alone
        // gives the half-width along it.
        const float h = replaced ? localBox.m_Extent[i] * Dot(axes[i], matrix.GetAxis(i)) : localBox.m_Extent[i] * lengths[i];
        const float separation = std::fabs(Dot(axes[i], o)) - std::fabs(h);
        s[i] = separation > 0.0f ? separation : 0.0f;
    }
    // Orthogonal axes let the gaps combine by Pythagoras: 3, 4 and 0 make a distance of 5. Face
    // normals of a sheared box are not perpendicular to each other, so there only the largest gap
    // counts, which cannot exceed the true distance.
    if (!replaced)
        return s[0] * s[0] + s[1] * s[1] + s[2] * s[2] < radius * radius;
    float largest = s[0] > s[1] ? s[0] : s[1];
    largest = s[2] > largest ? s[2] : largest;
    return largest < radius;
}
