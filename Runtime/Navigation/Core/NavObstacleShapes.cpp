/*
 * Reduces solid boxes and capsules to flat x/z shapes for a height range, then measures or offsets
 * those shapes. A box goes from its eight corners through BoxSliceXZ to an unordered point set,
 * which ConvexHull2D puts in clockwise order; the hull then yields either shifted edges or the
 * depth of a circle. A capsule needs no hull, since its section is a point or segment with a
 * radius. Clockwise winding is the shared rule: the edge normals and the inside test both take
 * their sign from it.
 */
#include "Runtime/Navigation/Core/NavObstacleShapes.h"

#include <algorithm>
#include <cmath>

namespace
{
float Clamp01f(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The parameter num / den clamped to [0, 1]; 0 for a flat segment, whose
// every point is as good.
float SegmentParameter(float num, float den) { return den > 0.0f ? Clamp01f(num / den) : 0.0f; }

NavPoint2D Lerp(const float a[3], const float b[3], float t) { return {a[0] + (b[0] - a[0]) * t, a[2] + (b[2] - a[2]) * t}; }

float DistancePointSegment2D(const NavPoint2D& p, const NavPoint2D& a, const NavPoint2D& b)
{
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    const float len2 = dx * dx + dz * dz;
    float t = 0.0f;
    if (len2 > 0.0f)
        t = Clamp01f(((p.x - a.x) * dx + (p.z - a.z) * dz) / len2);
    const float qx = a.x + dx * t - p.x;
    const float qz = a.z + dz * t - p.z;
    return std::sqrt(qx * qx + qz * qz);
}

// Positive when p lies left of h0->h1 with x to the right and z up, negative for a clockwise turn,
// zero for collinear or repeated points. (0, 0), (0, 1), (1, 1) gives 0 * 1 - 1 * 1 = -1.
float HullTurn(const NavPoint2D& h0, const NavPoint2D& h1, const NavPoint2D& p)
{
    return (h1.x - h0.x) * (p.z - h0.z) - (h1.z - h0.z) * (p.x - h0.x);
}

// The two corners of each pair differ in one bit of their number: four edges within 0..3, four
// within 4..7 and four that join i + 4 to i. The order of the rows is also the order of the
// crossings in BoxSliceXZ.
const int kBoxEdges[12][2] = {{1, 0}, {3, 1}, {2, 3}, {0, 2}, {5, 4}, {7, 5}, {6, 7}, {4, 6}, {4, 0}, {5, 1}, {6, 2}, {7, 3}};

int SliceHull(const float corners[8][3], float low, float high, NavPoint2D* hull)
{
    NavPoint2D slice[kNavMaxSlicePoints];
    const int n = BoxSliceXZ(corners, 8, low, high, slice);
    return ConvexHull2D(slice, n, hull);
}
} // namespace

void CapsuleRadiusAndHalfHeight(const float extents[3], float& radius, float& halfHeight)
{
    radius = std::max(extents[0], extents[2]);
    halfHeight = std::max(extents[1] - radius, 0.0f);
}

void CapsuleBoundsExtents(const float extents[3], const float axisY[3], float out[3])
{
    float r, h;
    CapsuleRadiusAndHalfHeight(extents, r, h);
    for (int k = 0; k < 3; ++k)
        out[k] = h * std::fabs(axisY[k]) + r;
}

void BoxBoundsExtents(const float extents[3], const float axisX[3], const float axisY[3], const float axisZ[3], float out[3])
{
    for (int k = 0; k < 3; ++k)
        out[k] = extents[0] * std::fabs(axisX[k]) + extents[1] * std::fabs(axisY[k]) + extents[2] * std::fabs(axisZ[k]);
}

int CapsuleSliceXZ(const float centre[3], const float extents[3], const float axisY[3], float ymin, float ymax, NavPoint2D points[2],
                   float& sectionRadius)
{
    float r, h;
    CapsuleRadiusAndHalfHeight(extents, r, h);
    float y[3] = {axisY[0], axisY[1], axisY[2]};
    // Reversing the axis leaves the capsule unchanged, so it is made to point upwards. Top is then
    // never lower than bottom, which the branches and the sign of span depend on.
    if (y[1] < 0.0f)
        for (float& v : y)
            v = -v;
    float bottom[3], top[3];
    for (int k = 0; k < 3; ++k)
    {
        bottom[k] = centre[k] - y[k] * h;
        top[k] = centre[k] + y[k] * h;
    }
    const float s = (1.0f - y[1]) * r;
    const float span = top[1] - bottom[1];
    sectionRadius = 0.0f;
    if (bottom[1] > ymax)
    {
        const float dy = bottom[1] - ymax;
        if (dy > r)
            return 0;
        points[0] = {bottom[0], bottom[2]};
        sectionRadius = std::sqrt(r * r - dy * dy);
        // points[1] stays unwritten for a nearly upright axis, so a caller must look at the
        // returned kind before reading it.
        if (y[1] > 0.99f)
            return 1;
        if (top[1] - ymax < r)
            points[1] = {top[0], top[2]};
        else
            points[1] = Lerp(bottom, top, SegmentParameter(s + dy, span));
        return 2;
    }
    if (top[1] < ymin)
    {
        const float dy = ymin - top[1];
        if (dy > r)
            return 0;
        points[0] = {top[0], top[2]};
        sectionRadius = std::sqrt(r * r - dy * dy);
        if (y[1] > 0.99f)
            return 1;
        if (ymin - bottom[1] < r)
            points[1] = {bottom[0], bottom[2]};
        else
            points[1] = Lerp(bottom, top, SegmentParameter((ymin - bottom[1]) - s, span));
        return 2;
    }
    // Here the axis segment itself meets the height range, so the full radius applies and the
    // segment is cut to the range widened by s. With r = 1, y[1] = 0.8, bottom at height 0, span 4
    // and a range of 1..3, s is 0.2 and the cuts fall at (1 - 0.2) / 4 = 0.2 and (0.2 + 3) / 4 =
    // 0.8.
    points[0] = {bottom[0], bottom[2]};
    if (bottom[1] < ymin)
        points[0] = Lerp(bottom, top, SegmentParameter((ymin - bottom[1]) - s, span));
    points[1] = {top[0], top[2]};
    if (ymax < top[1])
        points[1] = Lerp(bottom, top, SegmentParameter(s + (ymax - bottom[1]), span));
    sectionRadius = r;
    return 2;
}

bool CapsulePenetrationXZ(const float centre[3], const float extents[3], const float axisY[3], const float pos[3], float radius, float ymin,
                          float ymax, float& depth)
{
    depth = 0.0f;
    NavPoint2D points[2];
    float sectionRadius = 0.0f;
    const int kind = CapsuleSliceXZ(centre, extents, axisY, ymin, ymax, points, sectionRadius);
    if (kind == 0)
        return false;
    const NavPoint2D p = {pos[0], pos[2]};
    const float distance = DistancePointSegment2D(p, points[0], kind == 1 ? points[0] : points[1]);
    // Distance 3, section radius 2 and circle radius 1.5 give a depth of 0.5. Mere contact, d ==
    // 0, returns true with depth 0.
    const float d = distance - sectionRadius - radius;
    if (d > 0.0f)
        return false;
    depth = -d;
    return true;
}

void BoxEdgeCorners(int edge, int& a, int& b)
{
    a = kBoxEdges[edge][0];
    b = kBoxEdges[edge][1];
}

int BoxSliceXZ(const float (*corners)[3], int cornerCount, float ymin, float ymax, NavPoint2D* out)
{
    if (cornerCount != 8)
        return 0;
    int n = 0;
    for (int i = 0; i < 8; ++i)
        if (corners[i][1] > ymin && corners[i][1] < ymax)
            out[n++] = {corners[i][0], corners[i][2]};
    for (const auto& edge : kBoxEdges)
    {
        const float* low = corners[edge[0]];
        const float* high = corners[edge[1]];
        if (low[1] > high[1])
            std::swap(low, high);
        // Used as a divisor only when a limit lies strictly between the two heights, which makes
        // it positive, so level edges never divide by zero. An edge from height 0 to 4 crosses
        // ymax = 3 at 0.75.
        const float span = high[1] - low[1];
        if (low[1] < ymax && ymax < high[1])
            out[n++] = Lerp(low, high, (ymax - low[1]) / span);
        if (low[1] < ymin && ymin < high[1])
            out[n++] = Lerp(low, high, (ymin - low[1]) / span);
    }
    return n;
}

bool PointLessXZ(const NavPoint2D& a, const NavPoint2D& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); }

NavPoint2D PolygonCentroid2D(const NavPoint2D* points, int count)
{
    NavPoint2D c = {0.0f, 0.0f};
    if (count <= 0)
        return c;
    for (int i = 0; i < count; ++i)
    {
        c.x += points[i].x;
        c.z += points[i].z;
    }
    c.x /= float(count);
    c.z /= float(count);
    return c;
}

bool ClearanceToConvexPolygon2D(const NavPoint2D* polygon, int count, const NavPoint2D& p, float radius, float& depth)
{
    depth = 0.0f;
    if (count <= 0)
        return false;
    const NavPoint2D c = PolygonCentroid2D(polygon, count);
    const float ux = p.x - c.x;
    const float uz = p.z - c.z;
    // The signs of this product pick the edge a->b that the ray from the centroid through p
    // crosses. In the square (0, 0), (0, 1), (1, 1), (1, 0), p = (1.25, 0.5) selects (1, 1)->(1,
    // 0); d is 0.25 and side is positive, so radius 0.5 gives depth 0.25. With p at the centroid
    // all products are 0 and the first edge tested is taken.
    auto cross = [&](const NavPoint2D& v) { return uz * (v.x - c.x) - (v.z - c.z) * ux; };
    for (int i = 0; i < count; ++i)
    {
        const NavPoint2D& a = polygon[(i + count - 1) % count];
        const NavPoint2D& b = polygon[i];
        if (!(cross(a) <= 0.0f && cross(b) >= 0.0f))
            continue;
        const float d = DistancePointSegment2D(p, a, b);
        const float side = (p.z - a.z) * (b.x - a.x) - (b.z - a.z) * (p.x - a.x);
        if (side < 0.0f)
        {
            depth = d + radius;
            return true;
        }
        if (d * d >= radius * radius)
            return false;
        depth = radius - d;
        return true;
    }
    return false;
}

int ConvexHull2D(NavPoint2D* points, int count, NavPoint2D* out)
{
    if (count <= 0)
        return 0;
    std::sort(points, points + count, PointLessXZ);
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        while (n >= 2 && HullTurn(out[n - 2], out[n - 1], points[i]) >= 0.0f)
            --n;
        out[n++] = points[i];
    }
    // The first pass has built the chain from the leftmost to the rightmost point. This bound
    // keeps the way back from popping any of it, as at least one point must follow the rightmost
    // before a turn can be judged.
    const int k = n + 1;
    for (int i = count - 2; i >= 0; --i)
    {
        while (n >= k && HullTurn(out[n - 2], out[n - 1], points[i]) >= 0.0f)
            --n;
        out[n++] = points[i];
    }
    // The way back ends by adding the first point again, which is not counted. Points all on one
    // line give 2, their two extremes.
    return n - 1;
}

int ObstacleHullSegments(float* segments, float* vertices, const float corners[8][3], float low, float high, float r)
{
    NavPoint2D hull[2 * kNavMaxSlicePoints];
    const int n = SliceHull(corners, low, high, hull);
    if (n < 3)
        return 0;
    for (int j = 0; j < n; ++j)
    {
        const NavPoint2D& a = hull[j];
        const NavPoint2D& b = hull[(j + 1) % n];
        // For a clockwise hull this normal points outwards: the edge (0, 0)->(0, 1) gives (-1, 0).
        // An edge too short to normalize gets a zero normal below and is not moved.
        float nx = -(b.z - a.z);
        float nz = b.x - a.x;
        const float len = std::sqrt(nx * nx + nz * nz);
        if (len > 1e-5f)
        {
            nx /= len;
            nz /= len;
        }
        else
        {
            nx = 0.0f;
            nz = 0.0f;
        }
        vertices[2 * j] = a.x;
        vertices[2 * j + 1] = a.z;
        segments[4 * j] = a.x + nx * r;
        segments[4 * j + 1] = a.z + nz * r;
        segments[4 * j + 2] = b.x + nx * r;
        segments[4 * j + 3] = b.z + nz * r;
    }
    return n;
}

bool ObstacleHullDistance(float& distance, const float corners[8][3], const float p[3], float radius, float low, float high)
{
    distance = 0.0f;
    NavPoint2D hull[2 * kNavMaxSlicePoints];
    const int n = SliceHull(corners, low, high, hull);
    if (n <= 2)
        return false;
    return ClearanceToConvexPolygon2D(hull, n, {p[0], p[2]}, radius, distance);
}
