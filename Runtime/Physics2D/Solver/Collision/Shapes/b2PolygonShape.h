#pragma once
// Convex polygon of at most b2_maxPolygonVertices counter-clockwise vertices.
// Takes the run-time polygonRadius when made. Set builds the hull of its
// points; degenerate point sets (too few distinct points, or all collinear)
// give the 2 x 2 box.
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2Shape.h"

class b2PolygonShape : public b2Shape
{
public:
    b2PolygonShape();

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override;
    void Set(const b2Vec2* points, int32_t count);
    void SetAsBox(float hx, float hy);
    bool TestPoint(const b2Transform& transform, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& transform, int32_t childIndex) const override;
    void ComputeMass(b2MassData* massData, float density) const override;

    int32_t GetVertexCount() const { return m_count; }
    const b2Vec2& GetVertex(int32_t index) const { return m_vertices[index]; }

    b2Vec2 m_centroid;
    b2Vec2 m_vertices[b2_maxPolygonVertices];
    b2Vec2 m_normals[b2_maxPolygonVertices];
    int32_t m_count;
};
