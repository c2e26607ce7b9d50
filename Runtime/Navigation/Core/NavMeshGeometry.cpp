/*
 * Works out distances, overlaps, clips and projections on float triples that callers own, with no
 * state kept between calls. Segment distance feeds the polygon edge test, which in turn feeds the
 * closest boundary point. The inside test and the segment clip share one winding rule: an edge
 * running towards +z has its inside towards +x. Inputs are not checked for NaN or infinity, so
 * callers have to do that.
 */
#include "Runtime/Navigation/Core/NavMeshGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Navigation/Core/TiledNavMesh.h"

// Projects p onto the line through a and b, then clamps. With a (0,0,0), b (10,0,0) and p (12,5,3)
// the raw value 120/100 becomes t = 1 and the result is 4 + 9 = 13; the height 5 plays no part.
float DistancePtSegSqrXZ(const float p[3], const float a[3], const float b[3], float& t)
{
    const float dx = b[0] - a[0];
    const float dz = b[2] - a[2];
    const float len = dx * dx + dz * dz;
    t = 0.0f;
    if (len > 0.0f)
        t = std::clamp(((p[0] - a[0]) * dx + (p[2] - a[2]) * dz) / len, 0.0f, 1.0f);
    const float ex = a[0] + t * dx - p[0];
    const float ez = a[2] + t * dz - p[2];
    return ex * ex + ez * ez;
}

float DistancePtSegSqr(const float p[3], const float a[3], const float b[3], float& t)
{
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float len = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    t = 0.0f;
    if (len > 0.0f)
        t = std::clamp(((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1] + (p[2] - a[2]) * d[2]) / len, 0.0f, 1.0f);
    const float e[3] = {a[0] + t * d[0] - p[0], a[1] + t * d[1] - p[1], a[2] + t * d[2] - p[2]};
    return e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
}

// Twice the signed area of abc, positive when c lies on the +x side of a line a-b that runs
// towards +z. For a (0,0,0), b (0,0,1), c (1,0,0) it gives 1; swapping b and c gives -1.
// FindStraightPath depends on this sign.
float TriArea2DXZ(const float a[3], const float b[3], const float c[3])
{
    return (b[2] - a[2]) * (c[0] - a[0]) - (c[2] - a[2]) * (b[0] - a[0]);
}

bool VEqual(const float a[3], const float b[3])
{
    const float epsilon = 1.0f / 16384.0f;
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < epsilon * epsilon;
}

void ProjectEdgeProfile(int side, const float* points, int count, NavProfilePoint* out)
{
    int axis = -1;
    if (side == 0 || side == 4)
        axis = 2;
    else if (side == 2 || side == 6)
        axis = 0;
    if (axis < 0 || count <= 0)
    {
        std::fill(out, out + std::max(count, 0), NavProfilePoint{0.0f, 0.0f});
        return;
    }
    // Only the two end points decide the direction, so the points between must already run one
    // way. Side 0 with z values 5, 3, 1 is read backwards and gives u = 1, 3, 5.
    const bool forward = points[3 * (count - 1) + axis] > points[axis];
    for (int i = 0; i < count; ++i)
    {
        const float* p = points + 3 * (forward ? i : count - 1 - i);
        out[i] = NavProfilePoint{p[axis], p[1]};
    }
}

void InsertProfilePoint(NavProfileEntry* list, int& count, int capacity, float t, const float point[3])
{
    if (count >= capacity)
        return;
    int at = 0;
    // Stops at the first entry that is not smaller, so a new point with an equal t goes in front
    // of the existing one.
    while (at < count && list[at].t < t)
        ++at;
    for (int i = count; i > at; --i)
        list[i] = list[i - 1];
    list[at].t = t;
    std::copy(point, point + 3, list[at].point);
    ++count;
}

namespace
{
float HeightAt(const NavProfilePoint& p0, const NavProfilePoint& p1, float u)
{
    const float du = p1.u - p0.u;
    if (du == 0.0f)
        return p0.height;
    return p0.height + (p1.height - p0.height) * ((u - p0.u) / du);
}
} // namespace

bool EdgeProfilesOverlap(const NavProfilePoint* a, int na, const NavProfilePoint* b, int nb, float alongTolerance, float heightTolerance)
{
    const float limit = (2.0f * heightTolerance) * (2.0f * heightTolerance);
    for (int i = 0; i + 1 < na; ++i)
        for (int j = 0; j + 1 < nb; ++j)
        {
            const float lo = std::max(a[i].u, b[j].u) + alongTolerance;
            const float hi = std::min(a[i + 1].u, b[j + 1].u) - alongTolerance;
            if (lo > hi)
                continue;
            // Both heights are linear in u, so their difference is smallest at an end of the
            // stretch, or is zero in between when the signs differ. Two ends are therefore enough.
            // Stretches 0..4 and 3..8 with alongTolerance 0.1 are compared at 3.1 and 3.9.
            const float dlo = HeightAt(b[j], b[j + 1], lo) - HeightAt(a[i], a[i + 1], lo);
            const float dhi = HeightAt(b[j], b[j + 1], hi) - HeightAt(a[i], a[i + 1], hi);
            if (dlo * dhi < 0.0f || limit >= dlo * dlo || limit >= dhi * dhi)
                return true;
        }
    return false;
}

namespace
{
float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float DistSqr(const float a[3], const float b[3])
{
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    return Dot3(d, d);
}
float PerpXZ(const float u[3], const float w[3]) { return u[2] * w[0] - u[0] * w[2]; }
void Set(float out[3], const float v[3])
{
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
}
} // namespace

void ClosestPtPointTriangle(float out[3], const float p[3], const float a[3], const float b[3], const float c[3])
{
    const float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float ap[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
    const float d1 = Dot3(ab, ap);
    const float d2 = Dot3(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return Set(out, a);
    const float bp[3] = {p[0] - b[0], p[1] - b[1], p[2] - b[2]};
    const float d3 = Dot3(ab, bp);
    const float d4 = Dot3(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return Set(out, b);
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
    {
        // d1 - d3 is the squared length of ab, so v is the fraction along the edge. With a
        // (0,0,0), b (4,0,0), c (0,0,4) and p (1,0,-2), d1 = 4 and d3 = -12 give v = 0.25, the
        // point (1,0,0).
        const float v = d1 / (d1 - d3);
        for (int i = 0; i < 3; ++i)
            out[i] = a[i] + v * ab[i];
        return;
    }
    const float cp[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
    const float d5 = Dot3(ab, cp);
    const float d6 = Dot3(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return Set(out, c);
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
    {
        const float w = d2 / (d2 - d6);
        for (int i = 0; i < 3; ++i)
            out[i] = a[i] + w * ac[i];
        return;
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
    {
        const float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        for (int i = 0; i < 3; ++i)
            out[i] = b[i] + w * (c[i] - b[i]);
        return;
    }
    const float denom = 1.0f / (va + vb + vc);
    const float v = vb * denom;
    const float w = vc * denom;
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] + ab[i] * v + ac[i] * w;
}

bool ClosestHeightPointTriangle(const float p[3], const float a[3], const float b[3], const float c[3], float& height)
{
    const float v0[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float v1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v2[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
    const float d00 = v0[0] * v0[0] + v0[2] * v0[2];
    const float d01 = v0[0] * v1[0] + v0[2] * v1[2];
    const float d02 = v0[0] * v2[0] + v0[2] * v2[2];
    const float d11 = v1[0] * v1[0] + v1[2] * v1[2];
    const float d12 = v1[0] * v2[0] + v1[2] * v2[2];
    const float denom = d00 * d11 - d01 * d01;
    if (denom == 0.0f)
        return false;
    const float inv = 1.0f / denom;
    // u is the weight of c and v that of b, from XZ alone. With a (0,1,0), b (2,3,0), c (0,5,2)
    // and p at x = z = 0.5, both are 0.25 and the height is 1 + 4 * 0.25 + 2 * 0.25 = 2.5.
    const float u = (d11 * d02 - d01 * d12) * inv;
    const float v = (d00 * d12 - d01 * d02) * inv;
    // The slack keeps rounding from dropping a point on an edge shared by two triangles. height is
    // written on success only.
    if (u >= -1e-4f && v >= -1e-4f && (u + v) <= 1.0001f)
    {
        height = a[1] + v0[1] * u + v1[1] * v;
        return true;
    }
    return false;
}

bool PointInConvexPolyXZ(const float p[3], const float* verts, int n)
{
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const float* vi = verts + 3 * i;
        const float* vj = verts + 3 * j;
        // Rejects p once it lies on the outer side of an edge, so the vertices must follow the
        // order (0,0), (0,1), (1,1), (1,0) in x and z; reversed, interior points would fail.
        if ((vi[0] - vj[0]) * (p[2] - vj[2]) > (vi[2] - vj[2]) * (p[0] - vj[0]))
            return false;
    }
    return true;
}

void OrientedBoxCorners(const float centre[3], const float extents[3], const float axisX[3], const float axisY[3], const float axisZ[3],
                        float corners[8][3])
{
    for (int i = 0; i < 8; ++i)
    {
        const float ex = (i & 1) ? extents[0] : -extents[0];
        const float ey = (i & 2) ? extents[1] : -extents[1];
        const float ez = (i & 4) ? extents[2] : -extents[2];
        for (int k = 0; k < 3; ++k)
            corners[i][k] = centre[k] + ex * axisX[k] + ey * axisY[k] + ez * axisZ[k];
    }
}

bool IntersectSegmentPolyXZ(const float p0[3], const float p1[3], const float* verts, int n, float& tmin, float& tmax, int& segMin,
                            int& segMax)
{
    tmin = 0.0f;
    tmax = 1.0f;
    segMin = -1;
    segMax = -1;
    const float dir[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const float* vi = verts + 3 * i;
        const float* vj = verts + 3 * j;
        const float edge[3] = {vi[0] - vj[0], vi[1] - vj[1], vi[2] - vj[2]};
        const float diff[3] = {p0[0] - vj[0], p0[1] - vj[1], p0[2] - vj[2]};
        // num is the side of p0 against the edge line, at least 0 when inside; den is how fast the
        // segment moves outwards. The line is met at num / den.
        const float num = PerpXZ(edge, diff);
        const float den = PerpXZ(dir, edge);
        // Nearly parallel to the edge: there is no usable crossing, and the segment misses the
        // polygon if it starts outside this edge.
        if (std::fabs(den) < 1e-8f)
        {
            if (num < 0.0f)
                return false;
            continue;
        }
        const float t = num / den;
        if (den < 0.0f)
        {
            // Strict comparisons leave segMin at -1 for a segment starting inside, and segMax at
            // -1 for one ending inside or exactly on an edge. Going from x = 0.5 to x = 2.5 at z =
            // 0.5, the unit square is left at t = 0.25.
            if (t > tmin)
            {
                tmin = t;
                segMin = j;
                if (tmin > tmax)
                    return false;
            }
        }
        else if (t < tmax)
        {
            tmax = t;
            segMax = j;
            if (tmax < tmin)
                return false;
        }
    }
    return true;
}

bool DistancePtPolyEdgesSqr(const float p[3], const float* verts, int n, float* ed, float* et)
{
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const float* vi = verts + 3 * i;
        const float* vj = verts + 3 * j;
        // Comparing with > at both ends counts a vertex level with p once, and guarantees
        // differing z values, so the division is never by zero.
        if (((vi[2] > p[2]) != (vj[2] > p[2])) && (p[0] < (vj[0] - vi[0]) * (p[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            inside = !inside;
        ed[j] = DistancePtSegSqrXZ(p, vj, vi, et[j]);
    }
    return inside;
}

void ClosestPointOnPolyBoundaryXZ(const float p[3], const NavMeshTile& tile, const NavPoly& poly, float out[3])
{
    // Cleared: the optimiser cannot see that vertCount >= 3 fills them.
    float verts[3 * kNavMaxVertsPerPoly] = {};
    float ed[kNavMaxVertsPerPoly] = {};
    float et[kNavMaxVertsPerPoly] = {};
    const int n = poly.vertCount;
    for (int i = 0; i < n; ++i)
        Set(verts + 3 * i, tile.verts + 3 * poly.verts[i]);
    // An inside point is returned as it is, its own height included; only an outside point is
    // moved to the nearest edge, where the height is interpolated.
    if (DistancePtPolyEdgesSqr(p, verts, n, ed, et))
        return Set(out, p);
    int best = 0;
    for (int i = 1; i < n; ++i)
        if (ed[i] < ed[best])
            best = i;
    const float* va = verts + 3 * best;
    const float* vb = verts + 3 * ((best + 1) % n);
    for (int k = 0; k < 3; ++k)
        out[k] = va[k] + (vb[k] - va[k]) * et[best];
}

namespace
{
void ProjectPoly(const float axis[3], const float* verts, int n, float& lo, float& hi)
{
    lo = hi = axis[0] * verts[0] + axis[2] * verts[2];
    for (int i = 1; i < n; ++i)
    {
        const float d = axis[0] * verts[3 * i] + axis[2] * verts[3 * i + 2];
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
}

bool SeparatedByEdgesOf(const float* poly, int n, const float* a, int na, const float* b, int nb)
{
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const float* vi = poly + 3 * i;
        const float* vj = poly + 3 * j;
        // Normal of the edge in XZ, not scaled to unit length, so the 1e-4 below depends on the
        // edge: for one of length 2 it stands for 5e-5 units.
        const float axis[3] = {vi[2] - vj[2], 0.0f, -(vi[0] - vj[0])};
        float aMin, aMax, bMin, bMax;
        ProjectPoly(axis, a, na, aMin, aMax);
        ProjectPoly(axis, b, nb, bMin, bMax);
        if (aMin + 1e-4f > bMax || bMin > aMax - 1e-4f)
            return true;
    }
    return false;
}
} // namespace

bool OverlapPolyPolyXZ(const float* a, int na, const float* b, int nb)
{
    return !SeparatedByEdgesOf(a, na, a, na, b, nb) && !SeparatedByEdgesOf(b, nb, a, na, b, nb);
}

void ClosestPointOnDetailTriangles(const NavMeshTile& tile, const NavPoly& poly, const float p[3], float out[3])
{
    // The index comes from the address, so poly must be an element of tile.polys and not a copy.
    const int polyIndex = int(&poly - tile.polys);
    const NavPolyDetail& detail = tile.detailMeshes[polyIndex];
    float best = std::numeric_limits<float>::max();
    for (int t = 0; t < detail.triCount; ++t)
    {
        const NavDetailTri& tri = tile.detailTris[detail.triBase + uint32_t(t)];
        const float* v[3];
        // Indices below vertCount name polygon corners, the rest count on into the detail
        // vertices: with vertCount 5, index 7 is detailVerts entry vertBase + 2.
        for (int k = 0; k < 3; ++k)
            v[k] = tri.v[k] < poly.vertCount ? tile.verts + 3 * poly.verts[tri.v[k]]
                                             : tile.detailVerts + 3 * (detail.vertBase + uint32_t(tri.v[k] - poly.vertCount));
        float closest[3];
        ClosestPtPointTriangle(closest, p, v[0], v[1], v[2]);
        const float d = DistSqr(p, closest);
        if (d < best)
        {
            best = d;
            Set(out, closest);
        }
    }
}

void InsertInterval(NavInterval* list, int& count, int16_t tmin, int16_t tmax, PolyRef ref)
{
    if (count + 1 > kNavMaxIntervals)
        return;
    int at = 0;
    // Compares the new tmax with the stored tmin, which sorts intervals that do not overlap: (-1,
    // 0) goes in front of (0, 100), and (100, 255) behind it. With the list full the interval is
    // dropped.
    while (at < count && list[at].tmin < tmax)
        ++at;
    for (int i = count; i > at; --i)
        list[i] = list[i - 1];
    list[at] = NavInterval{ref, tmin, tmax};
    ++count;
}
