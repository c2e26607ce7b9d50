/*
 * Implements a single segment with optional neighbour vertices, which are stored here but play no
 * part in the ray cast, bounds or mass. Queries take the body transform and ignore the child
 * index, as there is just one child.
 */
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2EdgeShape.h"

#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"

#include <new>

b2EdgeShape::b2EdgeShape()
{
    m_type = e_edge;
    m_radius = b2_runtimeSettings.polygonRadius;
    m_vertex1.SetZero();
    m_vertex2.SetZero();
    m_vertex0.SetZero();
    m_vertex3.SetZero();
    m_hasVertex0 = false;
    m_hasVertex3 = false;
}

void b2EdgeShape::Set(const b2Vec2& v1, const b2Vec2& v2)
{
    m_vertex1 = v1;
    m_vertex2 = v2;
    m_hasVertex0 = false;
    m_hasVertex3 = false;
}

b2Shape* b2EdgeShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2EdgeShape));
    b2EdgeShape* clone = new (mem) b2EdgeShape;
    *clone = *this;
    return clone;
}

int32_t b2EdgeShape::GetChildCount() const { return 1; }

bool b2EdgeShape::TestPoint(const b2Transform&, const b2Vec2&) const { return false; }

// Solves for the ray's crossing with the edge's line, then checks that it lies between the ends.
// For an edge (0,0) to (2,0) and a ray (1,1) to (1,-1), the normal is (0,-1), numerator 1 and
// denominator 2, so t = 0.5, the hit is (1,0) and s = 0.5.
bool b2EdgeShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    const b2Vec2 p1 = b2MulT(xf.q, input.p1 - xf.p);
    const b2Vec2 p2 = b2MulT(xf.q, input.p2 - xf.p);
    const b2Vec2 d = p2 - p1;

    const b2Vec2 v1 = m_vertex1;
    const b2Vec2 v2 = m_vertex2;
    const b2Vec2 e = v2 - v1;
    b2Vec2 normal(e.y, -e.x);
    normal.Normalize();

    const float numerator = b2Dot(normal, v1 - p1);
    const float denominator = b2Dot(normal, d);
    // A ray parallel to the edge misses, even when it runs along it.
    if (denominator == 0.0f)
        return false;

    const float t = numerator / denominator;
    // Written as negated comparisons so that a NaN fraction counts as a miss.
    if (!(t >= 0.0f) || !(t <= input.maxFraction))
        return false;

    const b2Vec2 q = p1 + t * d;
    const b2Vec2 r = v2 - v1;
    const float rr = b2Dot(r, r);
    if (rr == 0.0f)
        return false;

    const float s = b2Dot(q - v1, r) / rr;
    if (!(s >= 0.0f) || !(s <= 1.0f))
        return false;

    output->fraction = t;
    // The normal is flipped to face the ray's start, so both sides can be hit; the example above
    // reports (0,1) before rotation.
    output->normal = numerator > 0.0f ? -b2Mul(xf.q, normal) : b2Mul(xf.q, normal);
    return true;
}

void b2EdgeShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t) const
{
    const b2Vec2 v1 = b2Mul(xf, m_vertex1);
    const b2Vec2 v2 = b2Mul(xf, m_vertex2);
    const b2Vec2 r(m_radius, m_radius);
    aabb->lowerBound = b2Min(v1, v2) - r;
    aabb->upperBound = b2Max(v1, v2) + r;
}

void b2EdgeShape::ComputeMass(b2MassData* massData, float) const
{
    massData->mass = 0.0f;
    // The centre is the midpoint although the mass is zero.
    massData->center = 0.5f * (m_vertex1 + m_vertex2);
    massData->I = 0.0f;
}
