#pragma once
// Boxes, ray records and contact manifolds shared by the shapes, the
// broad-phase and the narrow phase. Plain values and pure functions; the
// collide routines read the run-time settings, so main thread only.
#include "Runtime/Physics2D/Solver/Common/b2Math.h"

#include <cstdint>

class b2Shape;
class b2CircleShape;
class b2EdgeShape;
class b2PolygonShape;

// The features that meet at a contact point.
struct b2ContactFeature
{
    enum Type
    {
        e_vertex = 0,
        e_face = 1
    };

    uint8_t indexA;
    uint8_t indexB;
    uint8_t typeA;
    uint8_t typeB;
};

// The same four bytes as one key, so a point is matched across steps.
union b2ContactID
{
    b2ContactFeature cf;
    uint32_t key;
};

// localPoint depends on the manifold type; the impulses belong to the
// contact solver's warm start.
struct b2ManifoldPoint
{
    b2Vec2 localPoint;
    float normalImpulse;
    float tangentImpulse;
    b2ContactID id;
};

// Contact points in the first shape's frame, so they survive small motions.
//  e_circles: localPoint = circle A's centre, points[0].localPoint = circle B's.
//  e_faceA: reference face of A (localNormal, localPoint); points in B's frame.
//  e_faceB: the same with A and B exchanged.
struct b2Manifold
{
    enum Type
    {
        e_circles = 0,
        e_faceA = 1,
        e_faceB = 2
    };

    b2ManifoldPoint points[b2_maxManifoldPoints];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    int32_t type;
    int32_t pointCount;
};

// World points and separations of a manifold; normal points from A to B.
struct b2WorldManifold
{
    void Initialize(const b2Manifold* manifold, const b2Transform& xfA, float radiusA, const b2Transform& xfB, float radiusB);

    b2Vec2 normal;
    b2Vec2 points[b2_maxManifoldPoints];
    float separations[b2_maxManifoldPoints];
};

struct b2ClipVertex
{
    b2Vec2 v;
    b2ContactID id;
};

// Each routine starts with pointCount 0 and leaves it so when the shapes are
// further apart than their radii.
void b2CollideCircles(b2Manifold* manifold, const b2CircleShape* circleA, const b2Transform& xfA, const b2CircleShape* circleB,
                      const b2Transform& xfB);
void b2CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2CircleShape* circleB,
                               const b2Transform& xfB);
void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2PolygonShape* polygonB,
                       const b2Transform& xfB);
void b2CollideEdgeAndCircle(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2CircleShape* circleB,
                            const b2Transform& xfB);
// Uses 2 x the run-time polygonRadius as its contact radius, whatever radii
// the two shapes were made with.
void b2CollideEdgeAndPolygon(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2PolygonShape* polygonB,
                             const b2Transform& xfB);

// Keeps the part of the segment behind the line normal . p = offset; returns
// the number of output vertices (0..2).
int32_t b2ClipSegmentToLine(b2ClipVertex vOut[2], const b2ClipVertex vIn[2], const b2Vec2& normal, float offset, int32_t vertexIndexA);

// True when the two children are closer than 10 b2_epsilon, radii included.
bool b2TestOverlap(const b2Shape* shapeA, int32_t indexA, const b2Shape* shapeB, int32_t indexB, const b2Transform& xfA,
                   const b2Transform& xfB);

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
        return lowerBound.x <= aabb.lowerBound.x && lowerBound.y <= aabb.lowerBound.y && aabb.upperBound.x <= upperBound.x &&
               aabb.upperBound.y <= upperBound.y;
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
