#pragma once
// Open chain of edges over a vertex array from b2Alloc, owned by the shape
// and freed by its destructor. Takes the run-time polygonRadius when made and
// when cloned. Children are the edges between consecutive vertices.
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2Shape.h"

class b2EdgeShape;

class b2ChainShape : public b2Shape
{
public:
    b2ChainShape();
    ~b2ChainShape() override;
    b2ChainShape(const b2ChainShape&) = delete;
    b2ChainShape& operator=(const b2ChainShape&) = delete;

    // Copies the points; a previous vertex array is released first.
    void CreateChain(const b2Vec2* vertices, int32_t count);
    void SetPrevVertex(const b2Vec2& prevVertex);
    void SetNextVertex(const b2Vec2& nextVertex);

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override;
    void GetChildEdge(b2EdgeShape* edge, int32_t index) const;
    bool TestPoint(const b2Transform& transform, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& transform, int32_t childIndex) const override;
    void ComputeMass(b2MassData* massData, float density) const override;

    b2Vec2* m_vertices;
    int32_t m_count;
    b2Vec2 m_prevVertex, m_nextVertex;
    bool m_hasPrevVertex, m_hasNextVertex;
};
