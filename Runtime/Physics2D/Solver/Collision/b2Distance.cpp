/*
 * Finds the closest points between two convex vertex sets by running GJK on the difference points
 * w = wB - wA, where distance zero means the origin is reached. A proxy reduces a shape to
 * vertices plus a radius; the main query seeds a simplex from the caller's cache, then alternates
 * between reducing it to the feature nearest the origin and adding a new support vertex. The
 * weights left by the reduction turn the simplex back into one point on each shape. The cache is
 * both input and output, so its count must be set before the first call, and radii are applied
 * only after it has been rewritten.
 */
#include "Runtime/Physics2D/Solver/Collision/b2Distance.h"

#include "Runtime/Physics2D/Solver/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"

int32_t b2_gjkCalls = 0;
int32_t b2_gjkIters = 0;
// The two counters above add up over calls, while this one keeps the largest iteration count of a
// single call.
int32_t b2_gjkMaxIters = 0;

// Circles and polygons are referenced in place, so the shape must outlive the proxy; index matters
// only for chains, where it picks the segment.
void b2DistanceProxy::Set(const b2Shape* shape, int32_t index)
{
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
    {
        const b2CircleShape* circle = static_cast<const b2CircleShape*>(shape);
        m_vertices = &circle->m_p;
        m_count = 1;
        m_radius = circle->m_radius;
        break;
    }
    case b2Shape::e_polygon:
    {
        const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
        m_vertices = polygon->m_vertices;
        m_count = polygon->m_count;
        m_radius = polygon->m_radius;
        break;
    }
    case b2Shape::e_chain:
    {
        const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
        m_buffer[0] = chain->m_vertices[index];
        // The segment after the last vertex wraps to the first: with 4 vertices, index 3 gives the
        // pair 3 and 0.
        m_buffer[1] = index + 1 < chain->m_count ? chain->m_vertices[index + 1] : chain->m_vertices[0];
        m_vertices = m_buffer;
        m_count = 2;
        m_radius = chain->m_radius;
        break;
    }
    case b2Shape::e_edge:
    {
        // Copied like a chain child: the edge's two vertices are separate members.
        const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(shape);
        m_buffer[0] = edge->m_vertex1;
        m_buffer[1] = edge->m_vertex2;
        m_vertices = m_buffer;
        m_count = 2;
        m_radius = edge->m_radius;
        break;
    }
    default:
        m_vertices = nullptr;
        m_count = 0;
        m_radius = 0.0f;
        break;
    }
}

// Scans linearly from vertex 0, which is read before the loop, so the proxy needs at least one
// vertex. d must be in the proxy's local frame; its length does not affect the choice.
int32_t b2DistanceProxy::GetSupport(const b2Vec2& d) const
{
    int32_t bestIndex = 0;
    float bestValue = b2Dot(m_vertices[0], d);
    for (int32_t i = 1; i < m_count; ++i)
    {
        const float value = b2Dot(m_vertices[i], d);
        // The strict comparison keeps the lower index on ties, so equal queries repeat the same
        // index and the duplicate test in b2Distance can recognise it.
        if (value > bestValue)
        {
            bestIndex = i;
            bestValue = value;
        }
    }
    return bestIndex;
}

namespace
{
// Lets loops index the simplex as an array, which relies on m_v1, m_v2 and m_v3 staying adjacent
// and in this order.
b2SimplexVertex* Vertices(b2Simplex& s) { return &s.m_v1; }

// Measures simplex size: edge length for two vertices, twice the signed area for three. A
// clockwise triangle therefore gives a negative value.
float GetMetric(const b2Simplex& s)
{
    switch (s.m_count)
    {
    case 2: return b2Distance(s.m_v1.w, s.m_v2.w);
    case 3: return b2Cross(s.m_v2.w - s.m_v1.w, s.m_v3.w - s.m_v1.w);
    default: return 0.0f;
    }
}

void SetVertex(b2SimplexVertex* v, int32_t indexA, int32_t indexB, const b2DistanceProxy& proxyA, const b2Transform& transformA,
               const b2DistanceProxy& proxyB, const b2Transform& transformB)
{
    v->indexA = indexA;
    v->indexB = indexB;
    v->wA = b2Mul(transformA, proxyA.GetVertex(indexA));
    v->wB = b2Mul(transformB, proxyB.GetVertex(indexB));
    // Every simplex vertex follows this B minus A order; the search direction and both support
    // calls depend on the sign.
    v->w = v->wB - v->wA;
}

// A cache whose indices do not fit the proxies (written for other shapes) is
// treated as empty rather than read out of bounds.
bool CacheFits(const b2SimplexCache& cache, const b2DistanceProxy& proxyA, const b2DistanceProxy& proxyB)
{
    if (cache.count > 3)
        return false;
    for (int32_t i = 0; i < cache.count; ++i)
    {
        if (cache.indexA[i] >= proxyA.m_count || cache.indexB[i] >= proxyB.m_count)
            return false;
    }
    return true;
}

// Rebuilds the simplex from cached indices under the current transforms, since the positions may
// have changed while the indices still make a good start. It leaves between one and three
// vertices.
void ReadCache(b2Simplex* simplex, const b2SimplexCache& cache, const b2DistanceProxy& proxyA, const b2Transform& transformA,
               const b2DistanceProxy& proxyB, const b2Transform& transformB)
{
    simplex->m_count = CacheFits(cache, proxyA, proxyB) ? cache.count : 0;
    b2SimplexVertex* vertices = Vertices(*simplex);
    for (int32_t i = 0; i < simplex->m_count; ++i)
    {
        SetVertex(vertices + i, cache.indexA[i], cache.indexB[i], proxyA, transformA, proxyB, transformB);
        // A placeholder weight: Solve2 or Solve3 computes the real ones, and a lone vertex is used
        // without its weight.
        vertices[i].a = 0.0f;
    }

    // Drop a cache from a very different configuration.
    if (simplex->m_count > 1)
    {
        // A single vertex has no size to compare. Otherwise, with a cached metric of 2, the
        // simplex survives only if its new metric lies between 1 and 4; the epsilon test also
        // drops collapsed and clockwise ones.
        const float metric1 = cache.metric;
        const float metric2 = GetMetric(*simplex);
        if (metric2 < 0.5f * metric1 || 2.0f * metric1 < metric2 || metric2 < b2_epsilon)
            simplex->m_count = 0;
    }

    if (simplex->m_count == 0)
    {
        // Cold start from vertex 0 of each proxy; any vertex pair would do, as the iterations move
        // on from there.
        SetVertex(&simplex->m_v1, 0, 0, proxyA, transformA, proxyB, transformB);
        simplex->m_v1.a = 1.0f;
        simplex->m_count = 1;
    }
}

void WriteCache(const b2Simplex& simplex, b2SimplexCache* cache)
{
    cache->metric = GetMetric(simplex);
    cache->count = static_cast<uint16_t>(simplex.m_count);
    const b2SimplexVertex* vertices = &simplex.m_v1;
    for (int32_t i = 0; i < simplex.m_count; ++i)
    {
        // Indices are narrowed to 8 bits, so they survive the round trip only below 256. For a
        // chain they are 0 or 1, positions in the proxy's buffer rather than in the chain.
        cache->indexA[i] = static_cast<uint8_t>(vertices[i].indexA);
        cache->indexB[i] = static_cast<uint8_t>(vertices[i].indexB);
    }
}

// Returns an unnormalized direction from the simplex towards the origin. Expects one or two
// vertices, because a full triangle ends the loop earlier.
b2Vec2 GetSearchDirection(const b2Simplex& s)
{
    if (s.m_count == 1)
        return -s.m_v1.w;
    const b2Vec2 e12 = s.m_v2.w - s.m_v1.w;
    // The sign tells on which side of the edge the origin lies. For w1 = (1,-1) and w2 = (1,1),
    // e12 is (0,2) and sgn is 2, so the left normal (-2,0) is returned, pointing at the origin.
    const float sgn = b2Cross(e12, -s.m_v1.w);
    if (sgn > 0.0f)
        return b2Cross(1.0f, e12);
    return b2Cross(e12, 1.0f);
}

// Applies the same weights to the wA and wB points, which gives matching points on the two shapes.
void GetWitnessPoints(const b2Simplex& s, b2Vec2* pA, b2Vec2* pB)
{
    switch (s.m_count)
    {
    case 1:
        *pA = s.m_v1.wA;
        *pB = s.m_v1.wB;
        break;
    case 2:
        *pA = s.m_v1.a * s.m_v1.wA + s.m_v2.a * s.m_v2.wA;
        *pB = s.m_v1.a * s.m_v1.wB + s.m_v2.a * s.m_v2.wB;
        break;
    // With the origin inside the triangle the weighted wA and wB sums coincide, so copying pA
    // makes the distance exactly zero instead of a rounding remainder.
    case 3:
        *pA = s.m_v1.a * s.m_v1.wA + s.m_v2.a * s.m_v2.wA + s.m_v3.a * s.m_v3.wA;
        *pB = *pA;
        break;
    default:
        pA->SetZero();
        pB->SetZero();
        break;
    }
}

// Closest point of the segment to the origin by barycentric regions.
void Solve2(b2Simplex* s)
{
    const b2Vec2 w1 = s->m_v1.w;
    const b2Vec2 w2 = s->m_v2.w;
    const b2Vec2 e12 = w2 - w1;

    // A value of zero or less puts the origin beyond w1. Coincident points give zero here too, so
    // they leave before the division below.
    const float d12_2 = -b2Dot(w1, e12);
    if (d12_2 <= 0.0f)
    {
        s->m_v1.a = 1.0f;
        s->m_count = 1;
        return;
    }

    const float d12_1 = b2Dot(w2, e12);
    if (d12_1 <= 0.0f)
    {
        s->m_v2.a = 1.0f;
        s->m_count = 1;
        // Live vertices must fill the first m_count slots, so the survivor moves to slot 1, after
        // its weight is set so that the weight is copied along.
        s->m_v1 = s->m_v2;
        return;
    }

    // The sum equals the squared edge length. For w1 = (1,-1) and w2 = (1,3) the terms are 12 and
    // 4, giving weights 0.75 and 0.25 and the closest point (1,0).
    const float inv_d12 = 1.0f / (d12_1 + d12_2);
    s->m_v1.a = d12_1 * inv_d12;
    s->m_v2.a = d12_2 * inv_d12;
    s->m_count = 2;
}

// Closest feature of the triangle: three vertex, three edge regions or inside.
void Solve3(b2Simplex* s)
{
    const b2Vec2 w1 = s->m_v1.w;
    const b2Vec2 w2 = s->m_v2.w;
    const b2Vec2 w3 = s->m_v3.w;

    const b2Vec2 e12 = w2 - w1;
    const float d12_1 = b2Dot(w2, e12);
    const float d12_2 = -b2Dot(w1, e12);

    const b2Vec2 e13 = w3 - w1;
    const float d13_1 = b2Dot(w3, e13);
    const float d13_2 = -b2Dot(w1, e13);

    const b2Vec2 e23 = w3 - w2;
    const float d23_1 = b2Dot(w3, e23);
    const float d23_2 = -b2Dot(w2, e23);

    // Multiplying each sub-area by the triangle's own signed area makes the tests independent of
    // winding: a positive product means the origin is on the inner side of the edge opposite that
    // vertex.
    const float n123 = b2Cross(e12, e13);
    const float d123_1 = n123 * b2Cross(w2, w3);
    const float d123_2 = n123 * b2Cross(w3, w1);
    const float d123_3 = n123 * b2Cross(w1, w2);

    if (d12_2 <= 0.0f && d13_2 <= 0.0f)
    {
        s->m_v1.a = 1.0f;
        s->m_count = 1;
        return;
    }

    if (d12_1 > 0.0f && d12_2 > 0.0f && d123_3 <= 0.0f)
    {
        const float inv_d12 = 1.0f / (d12_1 + d12_2);
        s->m_v1.a = d12_1 * inv_d12;
        s->m_v2.a = d12_2 * inv_d12;
        s->m_count = 2;
        return;
    }

    if (d13_1 > 0.0f && d13_2 > 0.0f && d123_2 <= 0.0f)
    {
        const float inv_d13 = 1.0f / (d13_1 + d13_2);
        s->m_v1.a = d13_1 * inv_d13;
        s->m_v3.a = d13_2 * inv_d13;
        s->m_count = 2;
        // Closes the gap left by dropping w2; the weight of w3 travels with the copy.
        s->m_v2 = s->m_v3;
        return;
    }

    if (d12_1 <= 0.0f && d23_2 <= 0.0f)
    {
        s->m_v2.a = 1.0f;
        s->m_count = 1;
        s->m_v1 = s->m_v2;
        return;
    }

    if (d13_1 <= 0.0f && d23_1 <= 0.0f)
    {
        s->m_v3.a = 1.0f;
        s->m_count = 1;
        s->m_v1 = s->m_v3;
        return;
    }

    if (d23_1 > 0.0f && d23_2 > 0.0f && d123_1 <= 0.0f)
    {
        const float inv_d23 = 1.0f / (d23_1 + d23_2);
        s->m_v2.a = d23_1 * inv_d23;
        s->m_v3.a = d23_2 * inv_d23;
        s->m_count = 2;
        s->m_v1 = s->m_v3;
        return;
    }

    // The sum is the square of n123. For (-1,-1), (1,-1) and (0,1) the products are 4, 4 and 8,
    // giving weights 0.25, 0.25 and 0.5, which combine to the origin.
    const float inv_d123 = 1.0f / (d123_1 + d123_2 + d123_3);
    s->m_v1.a = d123_1 * inv_d123;
    s->m_v2.a = d123_2 * inv_d123;
    s->m_v3.a = d123_3 * inv_d123;
    s->m_count = 3;
}
}

void b2Distance(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input)
{
    ++b2_gjkCalls;

    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;
    const b2Transform transformA = input->transformA;
    const b2Transform transformB = input->transformB;

    b2Simplex simplex;
    ReadCache(&simplex, *cache, *proxyA, transformA, *proxyB, transformB);

    b2SimplexVertex* vertices = Vertices(simplex);
    const int32_t k_maxIters = 20;

    int32_t saveA[3], saveB[3];
    int32_t iter = 0;
    while (iter < k_maxIters)
    {
        // Indices are saved before the reduction, because a vertex dropped by it may have its slot
        // overwritten and would otherwise be added again without being noticed.
        const int32_t saveCount = simplex.m_count;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            saveA[i] = vertices[i].indexA;
            saveB[i] = vertices[i].indexB;
        }

        if (simplex.m_count == 2)
            Solve2(&simplex);
        else if (simplex.m_count == 3)
            Solve3(&simplex);

        // The origin is inside the triangle.
        if (simplex.m_count == 3)
            break;

        const b2Vec2 d = GetSearchDirection(simplex);
        // With one vertex a tiny d means the vertex sits on the origin; with two, d has the edge's
        // length, so it means a collapsed edge. Neither gives a usable direction.
        if (d.LengthSquared() < b2_epsilon * b2_epsilon)
            break;

        // One or two vertices remain here, so the next slot exists. It stays provisional until
        // m_count is raised.
        b2SimplexVertex* vertex = vertices + simplex.m_count;
        // Directions are rotated into each local frame to search the untransformed vertices. A is
        // searched against d and B along it, which pushes wB - wA furthest towards the origin.
        vertex->indexA = proxyA->GetSupport(b2MulT(transformA.q, -d));
        vertex->wA = b2Mul(transformA, proxyA->GetVertex(vertex->indexA));
        vertex->indexB = proxyB->GetSupport(b2MulT(transformB.q, d));
        vertex->wB = b2Mul(transformB, proxyB->GetVertex(vertex->indexB));
        vertex->w = vertex->wB - vertex->wA;

        // An iteration is a support-point call.
        ++iter;
        ++b2_gjkIters;

        // A support pair already in the simplex means no progress: done.
        bool duplicate = false;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            if (vertex->indexA == saveA[i] && vertex->indexB == saveB[i])
            {
                duplicate = true;
                break;
            }
        }
        if (duplicate)
            break;

        ++simplex.m_count;
    }

    b2_gjkMaxIters = b2Max(b2_gjkMaxIters, iter);

    GetWitnessPoints(simplex, &output->pointA, &output->pointB);
    output->distance = b2Distance(output->pointA, output->pointB);
    output->iterations = iter;

    // Stored before the radii are applied; the cache describes only the vertex simplex and can
    // serve queries with either useRadii setting.
    WriteCache(simplex, cache);

    if (input->useRadii)
    {
        const float rA = proxyA->m_radius;
        const float rB = proxyB->m_radius;
        // The epsilon test protects the normalization below when both radii are zero and the
        // points nearly coincide.
        if (output->distance > rA + rB && output->distance > b2_epsilon)
        {
            // Both points move towards each other onto the rounded surfaces: distance 2 with radii
            // 0.5 and 0.25 becomes 1.25. The normal is taken before either point moves.
            output->distance -= rA + rB;
            b2Vec2 normal = output->pointB - output->pointA;
            normal.Normalize();
            output->pointA += rA * normal;
            output->pointB -= rB * normal;
        }
        else
        {
            // The rounded shapes touch or overlap, so both outputs collapse to the midpoint.
            const b2Vec2 p = 0.5f * (output->pointA + output->pointB);
            output->pointA = p;
            output->pointB = p;
            output->distance = 0.0f;
        }
    }
}
