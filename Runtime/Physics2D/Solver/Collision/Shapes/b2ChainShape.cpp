/*
 * Turns a run of points into a series of one-sided-neighbour-aware edges that have no mass and no
 * interior. CreateChain fills the vertex array, and the per-child methods then read two
 * consecutive entries of it by child index. GetChildEdge also hands each edge its adjacent
 * vertices, taken from the array or, at the two ends, from the optional previous and next vertex.
 * Child indexes are not checked, so callers must stay below GetChildCount.
 */
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2ChainShape.h"

#include "Runtime/Physics2D/Solver/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"

#include <cstring>
#include <new>

b2ChainShape::b2ChainShape()
{
    m_type = e_chain;
    m_radius = b2_runtimeSettings.polygonRadius;
    m_vertices = nullptr;
    m_count = 0;
    m_prevVertex.SetZero();
    m_nextVertex.SetZero();
    m_hasPrevVertex = false;
    m_hasNextVertex = false;
}

b2ChainShape::~b2ChainShape()
{
    b2Free(m_vertices);
    m_vertices = nullptr;
    m_count = 0;
}

// A count of zero or less leaves a null array and no children. The old array is released before
// the copy, so the source points must not lie inside it.
void b2ChainShape::CreateChain(const b2Vec2* vertices, int32_t count)
{
    b2Free(m_vertices);
    m_vertices = nullptr;
    m_count = count > 0 ? count : 0;
    if (m_count > 0)
    {
        m_vertices = static_cast<b2Vec2*>(b2Alloc(m_count * static_cast<int32_t>(sizeof(b2Vec2))));
        std::memcpy(m_vertices, vertices, static_cast<size_t>(m_count) * sizeof(b2Vec2));
    }
    // End neighbours belong to the old points, so SetPrevVertex and SetNextVertex have to be
    // called after this method.
    m_prevVertex.SetZero();
    m_nextVertex.SetZero();
    m_hasPrevVertex = false;
    m_hasNextVertex = false;
}

void b2ChainShape::SetPrevVertex(const b2Vec2& prevVertex)
{
    m_prevVertex = prevVertex;
    m_hasPrevVertex = true;
}

void b2ChainShape::SetNextVertex(const b2Vec2& nextVertex)
{
    m_nextVertex = nextVertex;
    m_hasNextVertex = true;
}

b2Shape* b2ChainShape::Clone(b2BlockAllocator* allocator) const
{
    void* mem = allocator->Allocate(sizeof(b2ChainShape));
    // The new chain takes the current polygonRadius from its constructor.
    b2ChainShape* clone = new (mem) b2ChainShape;
    clone->CreateChain(m_vertices, m_count);
    // These follow CreateChain because it clears both end vertices and their flags.
    clone->m_prevVertex = m_prevVertex;
    clone->m_nextVertex = m_nextVertex;
    clone->m_hasPrevVertex = m_hasPrevVertex;
    clone->m_hasNextVertex = m_hasNextVertex;
    return clone;
}

int32_t b2ChainShape::GetChildCount() const
{
    // A chain of fewer than two vertices has no edges.
    return m_count > 1 ? m_count - 1 : 0;
}

void b2ChainShape::GetChildEdge(b2EdgeShape* edge, int32_t index) const
{
    edge->m_type = e_edge;
    edge->m_radius = m_radius;
    edge->m_vertex1 = m_vertices[index + 0];
    edge->m_vertex2 = m_vertices[index + 1];

    // With four vertices, child 1 runs from vertex 1 to 2 and takes 0 and 3 as neighbours. Child 2
    // fails the later test (2 < 2), so its far neighbour is m_nextVertex.
    if (index > 0)
    {
        edge->m_vertex0 = m_vertices[index - 1];
        edge->m_hasVertex0 = true;
    }
    else
    {
        edge->m_vertex0 = m_prevVertex;
        edge->m_hasVertex0 = m_hasPrevVertex;
    }

    if (index < m_count - 2)
    {
        edge->m_vertex3 = m_vertices[index + 2];
        edge->m_hasVertex3 = true;
    }
    else
    {
        edge->m_vertex3 = m_nextVertex;
        edge->m_hasVertex3 = m_hasNextVertex;
    }
}

bool b2ChainShape::TestPoint(const b2Transform&, const b2Vec2&) const { return false; }

bool b2ChainShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const
{
    // Neighbour vertices stay unset because the edge's ray cast reads only its two end points.
    b2EdgeShape edgeShape;
    const int32_t i1 = childIndex;
    int32_t i2 = childIndex + 1;
    if (i2 == m_count)
        i2 = 0;
    edgeShape.m_vertex1 = m_vertices[i1];
    edgeShape.m_vertex2 = m_vertices[i2];
    return edgeShape.RayCast(output, input, xf, 0);
}

void b2ChainShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex) const
{
    const int32_t i1 = childIndex;
    int32_t i2 = childIndex + 1;
    if (i2 == m_count)
        i2 = 0;
    const b2Vec2 v1 = b2Mul(xf, m_vertices[i1]);
    const b2Vec2 v2 = b2Mul(xf, m_vertices[i2]);
    // The box encloses the bare segment; m_radius is not added, unlike in
    // b2EdgeShape::ComputeAABB.
    aabb->lowerBound = b2Min(v1, v2);
    aabb->upperBound = b2Max(v1, v2);
}

void b2ChainShape::ComputeMass(b2MassData* massData, float) const
{
    massData->mass = 0.0f;
    massData->center.SetZero();
    massData->I = 0.0f;
}
