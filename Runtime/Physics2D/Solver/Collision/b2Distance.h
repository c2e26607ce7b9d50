#pragma once
// Closest points of two convex shape children (GJK over a simplex cache).
// Pure functions over caller-owned records; main thread only because of the
// process-wide statistics counters.
#include "Runtime/Physics2D/Solver/Common/b2Math.h"

#include <cstdint>

class b2Shape;

// Vertices of one convex child: a pointer into the shape, or for an edge or a
// chain child into the proxy's own two-vertex buffer. A copy of such a proxy
// points at its own buffer, so it never reads the original's after that is gone.
struct b2DistanceProxy
{
    b2DistanceProxy() : m_vertices(nullptr), m_count(0), m_radius(0.0f) {}
    b2DistanceProxy(const b2DistanceProxy& other) { *this = other; }
    b2DistanceProxy& operator=(const b2DistanceProxy& other)
    {
        m_buffer[0] = other.m_buffer[0];
        m_buffer[1] = other.m_buffer[1];
        m_vertices = other.m_vertices == other.m_buffer ? m_buffer : other.m_vertices;
        m_count = other.m_count;
        m_radius = other.m_radius;
        return *this;
    }

    void Set(const b2Shape* shape, int32_t index);
    // Index of the vertex furthest along d; the first one on ties.
    int32_t GetSupport(const b2Vec2& d) const;
    int32_t GetVertexCount() const { return m_count; }
    const b2Vec2& GetVertex(int32_t index) const { return m_vertices[index]; }

    const b2Vec2* m_vertices;
    int32_t m_count;
    float m_radius;
    b2Vec2 m_buffer[2];
};

// Warm start for the next query of the same pair; count 0 means none.
struct b2SimplexCache
{
    float metric;
    uint16_t count;
    uint8_t indexA[3];
    uint8_t indexB[3];
};

struct b2DistanceInput
{
    b2DistanceProxy proxyA;
    b2DistanceProxy proxyB;
    b2Transform transformA;
    b2Transform transformB;
    bool useRadii;
};

struct b2DistanceOutput
{
    b2Vec2 pointA;
    b2Vec2 pointB;
    float distance;
    int32_t iterations;
};

struct b2SimplexVertex
{
    b2Vec2 wA;
    b2Vec2 wB;
    b2Vec2 w;
    float a;
    int32_t indexA;
    int32_t indexB;
};

struct b2Simplex
{
    b2SimplexVertex m_v1, m_v2, m_v3;
    int32_t m_count;
};

// Updated by every query, never read by the solver.
extern int32_t b2_gjkCalls;
extern int32_t b2_gjkIters;
extern int32_t b2_gjkMaxIters;

// At most 20 support iterations whatever the input, non-finite values included.
void b2Distance(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input);
