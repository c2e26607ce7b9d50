/*
 * Turns the points round an obstacle into a convex set of planes for carving, and holds the
 * polygon helpers that this needs. The box and capsule builders reject non-finite input, produce
 * points relative to the tile centre and hand them to BuildCarveVolume. There the points are
 * flattened to (x, z), hulled, thinned, pushed out by r and turned into side planes, after which a
 * slab and sometimes two horizontal caps limit the height. The clockwise winding of the hull has
 * to survive these steps, because the side normals depend on it.
 */
#include "Runtime/Navigation/Carving/CarveVolume.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Navigation/Core/NavObstacleShapes.h"

namespace
{
Vector2f NormalizeOrZero(const Vector2f& v)
{
    float len = std::sqrt(v.x * v.x + v.y * v.y);
    if (len <= 1e-5f)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(v.x / len, v.y / len);
}

// The normal is the edge direction turned by a quarter, (-dz, dx) / len, and d puts the plane
// through a. For a = (0, 0) and b = (1, 0) the plane is (0, 0, 1, 0), so a clockwise polygon lies
// at z <= 0. The zero plane of a very short edge has distance 0 everywhere and therefore clips
// nothing.
Vector4f VerticalEdgePlane(float ax, float az, float bx, float bz)
{
    float dx = bx - ax;
    float dz = bz - az;
    float len = std::sqrt(dz * dz + dx * dx);
    if (len <= 1e-5f)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    float nx = -dz / len;
    float nz = dx / len;
    return Vector4f(nx, 0.0f, nz, -(nx * ax + nz * az));
}

bool IsFiniteShape(const CarveShape& shape)
{
    return IsFinite(shape.centre) && IsFinite(shape.extents) && IsFinite(shape.xAxis) && IsFinite(shape.yAxis) && IsFinite(shape.zAxis) &&
           IsFinite(shape.bounds.GetMin()) && IsFinite(shape.bounds.GetMax());
}
} // namespace

void ConvexHull2D(dynamic_array<Vector2f>& points, dynamic_array<Vector2f>& out)
{
    out.clear();
    if (points.empty())
        return;
    // The crowd's hull works on the same layout of (x, z) pairs.
    dynamic_array<NavPoint2D> in(points.size(), kMemTempAlloc);
    dynamic_array<NavPoint2D> hull(points.size() * 2, kMemTempAlloc);
    if (in.size() != points.size() || hull.size() != points.size() * 2)
        return;
    for (size_t i = 0; i < points.size(); ++i)
        in[i] = NavPoint2D{points[i].x, points[i].y};
    int count = ConvexHull2D(in.data(), int(in.size()), hull.data());
    // The hull call reorders its input, and that order is copied back so that the caller's points
    // end up sorted as the header promises.
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = Vector2f(in[i].x, in[i].z);
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        out.push_back(Vector2f(hull[i].x, hull[i].z));
}

// The neighbours are the vertices still present, so a removal changes the test for the next
// vertex. The result can shrink to two vertices, which callers must expect.
void SimplifyPolygon2D(dynamic_array<Vector2f>& polygon, float tolerance)
{
    float tolSq = tolerance * tolerance;
    size_t i = 0;
    while (i < polygon.size() && polygon.size() >= 3)
    {
        size_t n = polygon.size();
        const Vector2f& a = polygon[(i + n - 1) % n];
        const Vector2f& b = polygon[(i + 1) % n];
        const Vector2f& v = polygon[i];
        float dx = b.x - a.x;
        float dy = b.y - a.y;
        float lenSq = dx * dx + dy * dy;
        float t = 0.0f;
        if (lenSq > 0.0f)
            t = std::clamp(((v.x - a.x) * dx + (v.y - a.y) * dy) / lenSq, 0.0f, 1.0f);
        float px = a.x + dx * t - v.x;
        float py = a.y + dy * t - v.y;
        // After an erase the next vertex slides into slot i, so i only advances when the vertex is
        // kept.
        if (px * px + py * py < tolSq)
            polygon.erase(polygon.begin() + i);
        else
            ++i;
    }
}

void OffsetConvexPolygon2D(const dynamic_array<Vector2f>& polygon, float distance, dynamic_array<Vector2f>& out)
{
    out.clear();
    size_t n = polygon.size();
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& p = polygon[(i + n - 1) % n];
        const Vector2f& v = polygon[i];
        const Vector2f& q = polygon[(i + 1) % n];
        Vector2f in = NormalizeOrZero(Vector2f(v.x - p.x, v.y - p.y));
        Vector2f outDir = NormalizeOrZero(Vector2f(q.x - v.x, q.y - v.y));
        float dot = outDir.x * in.x + outDir.y * in.y;
        if (dot >= -0.0001f)
        {
            // The mean of the two edge normals divided by its squared length reaches the point
            // where both shifted edges meet. For a right angle with normals (0, 1) and (1, 0) the
            // mean is (0.5, 0.5), its squared length 0.5, and the corner moves by (distance,
            // distance). The small negative limit on dot keeps right angles here despite rounding.
            Vector2f m((-outDir.y - in.y) * 0.5f, (outDir.x + in.x) * 0.5f);
            float lenSq = m.x * m.x + m.y * m.y;
            if (lenSq > 0.0f)
                m = Vector2f(m.x / lenSq, m.y / lenSq);
            out.push_back(Vector2f(v.x + distance * m.x, v.y + distance * m.y));
        }
        else
        {
            // k grows from about 0.25 just past a right angle to 1 at a full reversal; dot = -0.5
            // gives 0.625. This limits how far a sharp corner reaches, where a single mitre vertex
            // would run away.
            float k = std::fabs(dot) * 0.75f + 0.25f;
            Vector2f base(v.x + k * distance * in.x, v.y + k * distance * in.y);
            out.push_back(Vector2f(base.x + distance * -in.y, base.y + distance * in.x));
            out.push_back(Vector2f(base.x + distance * -outDir.y, base.y + distance * outDir.x));
        }
    }
}

void PolygonEdgePlanes(const dynamic_array<Vector3f>& polygon, dynamic_array<Vector4f>& planes)
{
    size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f& a = polygon[i];
        const Vector3f& b = polygon[(i + 1) % n];
        planes.push_back(VerticalEdgePlane(a.x, a.z, b.x, b.z));
    }
}

// The distances are computed first, so that the uncut cases return without touching out. out must
// be a different array from in, since it is cleared while in is still being read.
int ClipPolygonByPlane(const Vector4f& plane, const dynamic_array<Vector3f>& in, dynamic_array<Vector3f>& out)
{
    size_t n = in.size();
    if (n == 0)
        return -1;
    // Polygons grow by a vertex per plane, so many planes outgrow any fixed
    // buffer; the common small case stays on the stack.
    float local[32];
    dynamic_array<float> heap(kMemTempAlloc);
    float* dist = local;
    if (n > 32)
    {
        heap.resize_uninitialized(n);
        if (heap.size() != n)
            return -1;
        dist = heap.data();
    }
    float lo = 0.0f;
    float hi = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        float s = plane.x * in[i].x + plane.y * in[i].y + plane.z * in[i].z + plane.w;
        dist[i] = s;
        lo = i == 0 ? s : std::min(lo, s);
        hi = i == 0 ? s : std::max(hi, s);
    }
    // Testing this first means that a polygon lying exactly in the plane counts as inside. One
    // that only touches the plane from outside is cut instead, and leaves just its touching
    // vertices, so out may hold fewer than three.
    if (hi <= 0.0f)
        return -1;
    if (lo > 0.0f)
        return 1;
    out.clear();
    size_t prev = n - 1;
    for (size_t cur = 0; cur < n; ++cur)
    {
        float sp = dist[prev];
        float sc = dist[cur];
        // Only a strict change of sign makes a new vertex, because a vertex on the plane is kept
        // by the next test and would otherwise appear twice. With sp = -1 and sc = 3 the cut lies
        // at -1 / -4 = 0.25 of the way.
        if ((sp < 0.0f && sc > 0.0f) || (sp > 0.0f && sc < 0.0f))
            out.push_back(in[prev] + (in[cur] - in[prev]) * (sp / (sp - sc)));
        if (sc <= 0.0f)
            out.push_back(in[cur]);
        prev = cur;
    }
    return 0;
}

void ClipPolygonByPlanes(dynamic_array<Vector3f>& polygon, const dynamic_array<Vector4f>& planes, dynamic_array<Vector3f>& scratch)
{
    for (size_t p = 0; p < planes.size(); ++p)
    {
        int side = ClipPolygonByPlane(planes[p], polygon, scratch);
        if (side == 1)
        {
            polygon.clear();
            return;
        }
        // Swapping makes the cut result the input of the next plane and reuses both buffers, so
        // scratch holds nothing useful afterwards.
        if (side == 0)
            polygon.swap(scratch);
    }
}

bool BuildCarveVolume(const Vector3f* points, int count, const CarveShape& shape, const Vector3f& tileCentre, float a, float r,
                      CarveVolume& volume)
{
    volume.clear();
    dynamic_array<Vector2f> footprint(kMemTempAlloc);
    dynamic_array<Vector2f> hull(kMemTempAlloc);
    dynamic_array<Vector2f> offset(kMemTempAlloc);
    footprint.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        footprint.push_back(Vector2f(points[i].x, points[i].z));
    ConvexHull2D(footprint, hull);
    SimplifyPolygon2D(hull, 0.1f * r);
    OffsetConvexPolygon2D(hull, r, offset);
    // A single-point hull stops here, and so does an empty one, which keeps points[0] below from
    // being read when count is zero. A two-point hull passes, as each of its ends becomes two
    // bevel vertices.
    if (offset.size() <= 2)
        return false;

    size_t n = offset.size();
    volume.reserve(n + 4);
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& p = offset[i];
        const Vector2f& q = offset[(i + 1) % n];
        volume.push_back(VerticalEdgePlane(p.x, p.y, q.x, q.y));
    }

    // World up bent towards the shape's thin directions, so that a tilted
    // slab hugs a tilted box.
    float wX = std::max(shape.extents.y, shape.extents.z);
    float wY = std::max(shape.extents.x, shape.extents.z);
    float wZ = std::max(shape.extents.x, shape.extents.y);
    // With equal weights the three terms add up to world up. Each weight is the larger of the
    // other two extents, so the long axis counts least: extents (4, 1, 1) with x raised by 45
    // degrees give about (-1.5, 2.5, 0) before normalizing. Flipping an axis changes nothing, as
    // its sign enters twice.
    Vector3f v = shape.xAxis * (shape.xAxis.y * wX) + shape.yAxis * (shape.yAxis.y * wY) + shape.zAxis * (shape.zAxis.y * wZ);
    float len = Magnitude(v);
    v = len <= 1e-5f ? Vector3f(0.0f, 0.0f, 0.0f) : v / len;
    if (SqrMagnitude(v) <= 1e-10f)
        v = Vector3f(0.0f, 1.0f, 0.0f);

    float lo = Dot(v, points[0]);
    float hi = lo;
    for (int i = 1; i < count; ++i)
    {
        float d = Dot(v, points[i]);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    // Inside means lo - a <= v.p <= hi. Points spanning 0 to 2 with a = 2 give a slab from -2 to
    // 2.
    volume.push_back(Vector4f(-v, lo - a));
    volume.push_back(Vector4f(v, -hi));

    // A tilted slab rises or falls without limit away from the shape, so the world bounds cap it.
    // They are moved into tile space by subtracting tileCentre.y.
    if (std::fabs(v.y) <= std::cos(10.0f * 3.14159265358979f / 180.0f))
    {
        volume.push_back(Vector4f(0.0f, -1.0f, 0.0f, shape.bounds.GetMin().y - tileCentre.y - a));
        volume.push_back(Vector4f(0.0f, 1.0f, 0.0f, -(shape.bounds.GetMax().y - tileCentre.y)));
    }
    return true;
}

void CarveBoxPoints(const CarveShape& shape, const Vector3f& tileCentre, Vector3f out[8])
{
    Vector3f c = shape.centre - tileCentre;
    for (int i = 0; i < 8; ++i)
    {
        float sx = (i & 1) ? shape.extents.x : -shape.extents.x;
        float sy = (i & 2) ? shape.extents.y : -shape.extents.y;
        float sz = (i & 4) ? shape.extents.z : -shape.extents.z;
        out[i] = c + shape.xAxis * sx + shape.yAxis * sy + shape.zAxis * sz;
    }
}

void CarveCapsulePoints(const CarveShape& shape, const Vector3f& tileCentre, Vector3f out[kCarveCapsulePointCount])
{
    float extents[3] = {shape.extents.x, shape.extents.y, shape.extents.z};
    float rho = 0.0f;
    float h = 0.0f;
    CapsuleRadiusAndHalfHeight(extents, rho, h);
    // The octagon round the circle, and a ring half way up the end caps.
    float R = rho / std::cos(3.14159265358979f / 8.0f);
    float S = R * 0.70710677f;
    Vector3f c0 = shape.centre - tileCentre;
    int k = 0;
    for (int i = 0; i < 8; ++i)
    {
        float theta = float(i) * 3.14159265358979f / 4.0f;
        Vector3f dir = shape.xAxis * std::cos(theta) + shape.zAxis * std::sin(theta);
        out[k++] = c0 + dir * R - shape.yAxis * h;
        out[k++] = c0 + dir * R + shape.yAxis * h;
        out[k++] = c0 + dir * S - shape.yAxis * (h + S);
        out[k++] = c0 + dir * S + shape.yAxis * (h + S);
    }
    // Eight directions with four points each and these two poles fill exactly the 34 slots of out.
    out[k++] = c0 - shape.yAxis * (R + h);
    out[k++] = c0 + shape.yAxis * (R + h);
}

bool BuildBoxCarveVolume(CarveVolume& volume, const CarveShape& shape, const Vector3f& tileCentre, float a, float r)
{
    // Cleared here as well, because the rejection below returns before BuildCarveVolume could
    // empty it.
    volume.clear();
    if (!IsFiniteShape(shape) || !IsFinite(tileCentre))
        return false;
    Vector3f points[8];
    CarveBoxPoints(shape, tileCentre, points);
    return BuildCarveVolume(points, 8, shape, tileCentre, a, r, volume);
}

bool BuildCapsuleCarveVolume(CarveVolume& volume, const CarveShape& shape, const Vector3f& tileCentre, float a, float r)
{
    volume.clear();
    if (!IsFiniteShape(shape) || !IsFinite(tileCentre))
        return false;
    Vector3f points[kCarveCapsulePointCount];
    CarveCapsulePoints(shape, tileCentre, points);
    return BuildCarveVolume(points, kCarveCapsulePointCount, shape, tileCentre, a, r, volume);
}
