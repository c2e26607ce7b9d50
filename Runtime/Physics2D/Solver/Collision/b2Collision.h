#pragma once
// Boxes and ray records shared by the shapes and the broad-phase. Plain
// values, any thread.
#include "Runtime/Physics2D/Solver/Common/b2Math.h"

struct b2RayCastInput
{
    b2Vec2 p1, p2;
    float maxFraction;
};

struct b2RayCastOutput
{
    b2Vec2 normal;
    float fraction;
};

struct b2AABB
{
    b2Vec2 lowerBound;
    b2Vec2 upperBound;

    bool IsValid() const
    {
        const b2Vec2 d = upperBound - lowerBound;
        return d.x >= 0.0f && d.y >= 0.0f && lowerBound.IsValid() && upperBound.IsValid();
    }
    b2Vec2 GetCenter() const { return 0.5f * (lowerBound + upperBound); }
    b2Vec2 GetExtents() const { return 0.5f * (upperBound - lowerBound); }
    float GetPerimeter() const
    {
        const float wx = upperBound.x - lowerBound.x;
        const float wy = upperBound.y - lowerBound.y;
        return 2.0f * (wx + wy);
    }
    void Combine(const b2AABB& aabb)
    {
        lowerBound = b2Min(lowerBound, aabb.lowerBound);
        upperBound = b2Max(upperBound, aabb.upperBound);
    }
    void Combine(const b2AABB& a, const b2AABB& b)
    {
        lowerBound = b2Min(a.lowerBound, b.lowerBound);
        upperBound = b2Max(a.upperBound, b.upperBound);
    }
    bool Contains(const b2AABB& aabb) const
    {
        return lowerBound.x <= aabb.lowerBound.x && lowerBound.y <= aabb.lowerBound.y &&
               aabb.upperBound.x <= upperBound.x && aabb.upperBound.y <= upperBound.y;
    }
};

// Touching boxes overlap.
inline bool b2TestOverlap(const b2AABB& a, const b2AABB& b)
{
    const b2Vec2 d1 = b.lowerBound - a.upperBound;
    const b2Vec2 d2 = a.lowerBound - b.upperBound;
    if (d1.x > 0.0f || d1.y > 0.0f)
        return false;
    if (d2.x > 0.0f || d2.y > 0.0f)
        return false;
    return true;
}
