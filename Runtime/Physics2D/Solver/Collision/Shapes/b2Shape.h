#pragma once
// Base of the four collision shapes. A shape is a plain record owned by a
// fixture (a clone in the world's block allocator); operations are pure and
// main-thread only. Degenerate input falls back to a defined result.
#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"

#include <cstdint>

class b2BlockAllocator;

struct b2MassData
{
    float mass;
    b2Vec2 center; // shape-local
    float I;       // about the shape origin
};

class b2Shape
{
public:
    enum Type
    {
        e_circle = 0,
        e_edge = 1,
        e_polygon = 2,
        e_chain = 3,
        e_typeCount = 4
    };

    virtual ~b2Shape() = default;
    virtual b2Shape* Clone(b2BlockAllocator* allocator) const = 0;
    virtual int32_t GetChildCount() const = 0;
    virtual bool TestPoint(const b2Transform& xf, const b2Vec2& p) const = 0;
    virtual bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32_t childIndex) const = 0;
    virtual void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex) const = 0;
    virtual void ComputeMass(b2MassData* massData, float density) const = 0;

    Type GetType() const { return m_type; }

    Type m_type;
    float m_radius;

protected:
    b2Shape() = default;
    b2Shape(const b2Shape&) = default;
    b2Shape& operator=(const b2Shape&) = default;
};
