/*
 * Builds convex polygons and answers point, ray, bounds and mass queries about them. Set and
 * SetAsBox fill the vertices, normals and centroid together, and one of them must run before the
 * queries, which only read those arrays. Edge i runs from vertex i to vertex i + 1, the last one
 * wrapping to vertex 0, and normal i is its outward unit normal; the collide routines index the
 * arrays the same way. Set reports no error: input without a usable hull ends in SetAsBox. Here
 * m_radius only widens the AABB, while point, ray and mass work on the bare polygon.
 */
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"

#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"

#include <new>

namespace
{
// Sums the signed triangles between the origin and each edge, weighting each triangle's centroid
// by its area. For the square (0,0), (1,0), (1,1), (0,1) the two edges that miss the origin give
// 0.5 each, so area is 1 and the result (0.5, 0.5). The area must not be zero, because the sum is
// divided by it.
b2Vec2 ComputeCentroid(const b2Vec2* vs, int32_t count)
{
    b2Vec2 c(0.0f, 0.0f);
    float area = 0.0f;
    const float inv3 = 1.0f / 3.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const b2Vec2 p2 = vs[i];
        const b2Vec2 p3 = i + 1 < count ? vs[i + 1] : vs[0];
        const float triangleArea = 0.5f * b2Cross(p2, p3);
        area += triangleArea;
        c += triangleArea * inv3 * (p2 + p3);
    }
    c *= 1.0f / area;
    return c;
}
}

b2PolygonShape::b2PolygonShape()
{
    m_type = e_polygon;
    m_radius = b2_runtimeSettings.polygonRadius;
    m_count = 0;
    m_centroid.SetZero();
}

b2Shape* b2PolygonShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2PolygonShape));
    // Placement new constructs the object in the raw block first; the assignment then replaces the
    // constructor's defaults, including m_radius, with this shape's values.
    b2PolygonShape* clone = new (mem) b2PolygonShape;
    *clone = *this;
    return clone;
}

int32_t b2PolygonShape::GetChildCount() const { return 1; }

// Takes half-extents, so (1, 1) gives a box 2 wide and 2 high. The order is counter-clockwise for
// positive hx and hy, and m_radius keeps its value.
void b2PolygonShape::SetAsBox(float hx, float hy)
{
    m_count = 4;
    m_vertices[0].Set(-hx, -hy);
    m_vertices[1].Set(hx, -hy);
    m_vertices[2].Set(hx, hy);
    m_vertices[3].Set(-hx, hy);
    m_normals[0].Set(0.0f, -1.0f);
    m_normals[1].Set(1.0f, 0.0f);
    m_normals[2].Set(0.0f, 1.0f);
    m_normals[3].Set(-1.0f, 0.0f);
    m_centroid.SetZero();
}

void b2PolygonShape::Set(const b2Vec2* vertices, int32_t count)
{
    if (count < 3)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }
    // Points past b2_maxPolygonVertices are ignored, which also keeps ps and hull within their
    // bounds.
    int32_t n = b2Min(count, b2_maxPolygonVertices);

    // Non-finite points have no hull; they get the same box as too few points.
    for (int32_t i = 0; i < n; ++i)
    {
        if (!vertices[i].IsValid())
        {
            SetAsBox(1.0f, 1.0f);
            return;
        }
    }

    // Weld with the fixed slop, not the run-time skin.
    b2Vec2 ps[b2_maxPolygonVertices];
    int32_t tempCount = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        const b2Vec2 v = vertices[i];
        bool unique = true;
        for (int32_t j = 0; j < tempCount; ++j)
        {
            // Compares squares to avoid a root. The earlier of two close points stays, and the
            // later one is dropped.
            if (b2DistanceSquared(v, ps[j]) < (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop))
            {
                unique = false;
                break;
            }
        }
        if (unique)
            ps[tempCount++] = v;
    }

    n = tempCount;
    if (n < 3)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }

    // Starts at the rightmost point, the lowest one on a tie, because such an extreme point is
    // sure to be a hull corner. Of (1,1), (1,-1) and (-1,0) it picks (1,-1).
    int32_t i0 = 0;
    float x0 = ps[0].x;
    for (int32_t i = 1; i < n; ++i)
    {
        const float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y))
        {
            i0 = i;
            x0 = x;
        }
    }

    // Gift wrapping: from the current corner, find the point that leaves all others on the left,
    // step to it, and repeat until the walk is back at i0. This yields counter-clockwise order.
    int32_t hull[b2_maxPolygonVertices];
    int32_t m = 0;
    int32_t ih = i0;
    for (;;)
    {
        hull[m] = ih;

        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j)
        {
            // The candidate begins at index 0, which may be the current corner itself; a
            // zero-length r could not be compared, so j replaces it outright.
            if (ie == ih)
            {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[hull[m]];
            const b2Vec2 v = ps[j] - ps[hull[m]];
            const float c = b2Cross(r, v);
            if (c < 0.0f)
                ie = j;
            // On a tie in direction the farther point wins, so points in the middle of an edge
            // drop out. From (1,-1), the point (1,1) beats (1,0).
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared())
                ie = j;
        }

        ++m;
        ih = ie;
        // A hull visits each point at most once; the bound also keeps a
        // rounding-induced cycle from running forever.
        if (ie == i0 || m == n)
            break;
    }

    // All points collinear: no area, so the polygon is the same box as for
    // too few points rather than a zero-area shape with an undefined centroid.
    if (m < 3 || ih != i0)
    {
        // Collinear points give m = 2, out to the far end and back. A walk stopped by the bound
        // before it returned to i0 has no closed hull and ends here too.
        SetAsBox(1.0f, 1.0f);
        return;
    }

    m_count = m;
    for (int32_t i = 0; i < m; ++i)
        m_vertices[i] = ps[hull[i]];

    for (int32_t i = 0; i < m; ++i)
    {
        const int32_t i1 = i;
        const int32_t i2 = i + 1 < m ? i + 1 : 0;
        const b2Vec2 edge = m_vertices[i2] - m_vertices[i1];
        // Crossing with 1 turns the edge a quarter turn clockwise, which is outward for this
        // winding: edge (2,0) gives (0,-2), then (0,-1).
        m_normals[i] = b2Cross(edge, 1.0f);
        m_normals[i].Normalize();
    }

    m_centroid = ComputeCentroid(m_vertices, m);
}

bool b2PolygonShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    const b2Vec2 pLocal = b2MulT(xf.q, p - xf.p);
    for (int32_t i = 0; i < m_count; ++i)
    {
        const float dot = b2Dot(m_normals[i], pLocal - m_vertices[i]);
        if (dot > 0.0f)
            return false;
    }
    return true;
}

// Clips the ray against each face's half-plane, keeping the fractions between lower and upper that
// are still inside. For the 2 x 2 box and a ray from (-3,0) to (3,0), the left face raises lower
// to 1/3 and the right face cuts upper to 2/3, so the hit is at 1/3.
bool b2PolygonShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    const b2Vec2 p1 = b2MulT(xf.q, input.p1 - xf.p);
    const b2Vec2 p2 = b2MulT(xf.q, input.p2 - xf.p);
    const b2Vec2 d = p2 - p1;

    float lower = 0.0f;
    float upper = input.maxFraction;
    int32_t index = -1;

    for (int32_t i = 0; i < m_count; ++i)
    {
        const float numerator = b2Dot(m_normals[i], m_vertices[i] - p1);
        const float denominator = b2Dot(m_normals[i], d);

        if (denominator == 0.0f)
        {
            // The ray runs parallel to this face, and a negative numerator puts its start outside,
            // so it can never enter.
            if (numerator < 0.0f)
                return false;
        }
        else
        {
            // Tests numerator / denominator > lower without dividing; the sign turns because
            // denominator is negative.
            if (denominator < 0.0f && numerator < lower * denominator)
            {
                lower = numerator / denominator;
                index = i;
            }
            else if (denominator > 0.0f && numerator < upper * denominator)
            {
                upper = numerator / denominator;
            }
        }

        if (upper < lower)
            return false;
    }

    // index stays -1 when no face was entered after fraction 0, so a ray that starts inside is a
    // miss and output is left unwritten.
    if (index >= 0)
    {
        output->fraction = lower;
        output->normal = b2Mul(xf.q, m_normals[index]);
        return true;
    }
    return false;
}

void b2PolygonShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t) const
{
    b2Vec2 lower = b2Mul(xf, m_vertices[0]);
    b2Vec2 upper = lower;
    for (int32_t i = 1; i < m_count; ++i)
    {
        const b2Vec2 v = b2Mul(xf, m_vertices[i]);
        lower = b2Min(lower, v);
        upper = b2Max(upper, v);
    }
    const b2Vec2 r(m_radius, m_radius);
    aabb->lowerBound = lower - r;
    aabb->upperBound = upper + r;
}

void b2PolygonShape::ComputeMass(b2MassData* massData, float density) const
{
    b2Vec2 center(0.0f, 0.0f);
    float area = 0.0f;
    float I = 0.0f;

    // Triangles about the vertex average keep the sums small for shapes far
    // from their origin.
    b2Vec2 s(0.0f, 0.0f);
    for (int32_t i = 0; i < m_count; ++i)
        s += m_vertices[i];
    s *= 1.0f / static_cast<float>(m_count);

    const float k_inv3 = 1.0f / 3.0f;
    for (int32_t i = 0; i < m_count; ++i)
    {
        const b2Vec2 e1 = m_vertices[i] - s;
        const b2Vec2 e2 = i + 1 < m_count ? m_vertices[i + 1] - s : m_vertices[0] - s;
        // D is twice the signed area of the triangle s, vertex i, vertex i + 1, positive for
        // counter-clockwise order.
        const float D = b2Cross(e1, e2);
        const float triangleArea = 0.5f * D;
        area += triangleArea;
        center += triangleArea * k_inv3 * (e1 + e2);

        const float ex1 = e1.x, ey1 = e1.y;
        const float ex2 = e2.x, ey2 = e2.y;
        const float intx2 = ex1 * ex1 + ex2 * ex1 + ex2 * ex2;
        const float inty2 = ey1 * ey1 + ey2 * ey1 + ey2 * ey2;
        I += (0.25f * k_inv3 * D) * (intx2 + inty2);
    }

    massData->mass = density * area;
    center *= 1.0f / area;
    massData->center = center + s;
    massData->I = density * I;
    // Parallel axis shift from s to the shape origin: take off the mass times the squared centroid
    // distance from s, and add that from the origin. A 2 x 2 box of density 1 has mass 4 and I =
    // 8/3 about its middle; centred at (3,0) it gains 4 * 9 = 36.
    massData->I += massData->mass * (b2Dot(massData->center, massData->center) - b2Dot(center, center));
}
