/*
 * Builds the contact manifold, of at most one point, for a circle against a circle or a polygon.
 * Both routines compare distances with the sum of the radii and store the result in shape-local
 * terms, which b2WorldManifold::Initialize later turns into world points. Only pointCount tells
 * whether the other fields mean anything.
 */
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"

void b2CollideCircles(b2Manifold* manifold, const b2CircleShape* circleA, const b2Transform& xfA, const b2CircleShape* circleB,
                      const b2Transform& xfB)
{
    manifold->pointCount = 0;

    const b2Vec2 pA = b2Mul(xfA, circleA->m_p);
    const b2Vec2 pB = b2Mul(xfB, circleB->m_p);

    const b2Vec2 d = pB - pA;
    const float distSqr = b2Dot(d, d);
    const float radius = circleA->m_radius + circleB->m_radius;
    // Touching circles still collide: radii 1 and 2 at distance 3 compare 9 > 9, which is false.
    if (distSqr > radius * radius)
        return;

    manifold->type = b2Manifold::e_circles;
    manifold->localPoint = circleA->m_p;
    // Unused for this type; the world normal comes from the two centres.
    manifold->localNormal.SetZero();
    manifold->pointCount = 1;

    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.key = 0;
}

void b2CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2CircleShape* circleB,
                               const b2Transform& xfB)
{
    manifold->pointCount = 0;

    // The circle centre in the polygon's frame.
    const b2Vec2 c = b2Mul(xfB, circleB->m_p);
    const b2Vec2 cLocal = b2MulT(xfA, c);

    int32_t normalIndex = 0;
    float separation = -b2_maxFloat;
    const float radius = polygonA->m_radius + circleB->m_radius;
    const int32_t vertexCount = polygonA->m_count;
    const b2Vec2* vertices = polygonA->m_vertices;
    const b2Vec2* normals = polygonA->m_normals;

    // Finds the face the centre is farthest in front of, or least deep behind. A single face with
    // more than radius of clearance already rules out contact.
    for (int32_t i = 0; i < vertexCount; ++i)
    {
        const float s = b2Dot(normals[i], cLocal - vertices[i]);
        if (s > radius)
            return;
        if (s > separation)
        {
            separation = s;
            normalIndex = i;
        }
    }

    const int32_t vertIndex1 = normalIndex;
    const int32_t vertIndex2 = vertIndex1 + 1 < vertexCount ? vertIndex1 + 1 : 0;
    const b2Vec2 v1 = vertices[vertIndex1];
    const b2Vec2 v2 = vertices[vertIndex2];

    // Filled in before the region tests, so a later return can leave this point written while
    // pointCount is still 0.
    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.key = 0;

    // The centre is inside the polygon.
    if (separation < b2_epsilon)
    {
        manifold->pointCount = 1;
        manifold->type = b2Manifold::e_faceA;
        manifold->localNormal = normals[normalIndex];
        manifold->localPoint = 0.5f * (v1 + v2);
        return;
    }

    // Vertex regions, then the face region.
    const float u1 = b2Dot(cLocal - v1, v2 - v1);
    // u1 <= 0 puts the centre before v1 along the edge and u2 <= 0 puts it past v2; otherwise it
    // lies over the face.
    const float u2 = b2Dot(cLocal - v2, v1 - v2);
    if (u1 <= 0.0f)
    {
        if (b2DistanceSquared(cLocal, v1) > radius * radius)
            return;
        manifold->pointCount = 1;
        manifold->type = b2Manifold::e_faceA;
        manifold->localNormal = cLocal - v1;
        manifold->localNormal.Normalize();
        manifold->localPoint = v1;
    }
    else if (u2 <= 0.0f)
    {
        // The face test alone is too generous at corners. With corner (1,1), centre (1.5,1.5) and
        // radius 0.6, the face distance 0.5 passes, but the squared corner distance 0.5 exceeds
        // 0.36, so there is no contact.
        if (b2DistanceSquared(cLocal, v2) > radius * radius)
            return;
        manifold->pointCount = 1;
        manifold->type = b2Manifold::e_faceA;
        manifold->localNormal = cLocal - v2;
        manifold->localNormal.Normalize();
        manifold->localPoint = v2;
    }
    else
    {
        const b2Vec2 faceCenter = 0.5f * (v1 + v2);
        const float s = b2Dot(cLocal - faceCenter, normals[vertIndex1]);
        if (s > radius)
            return;
        manifold->pointCount = 1;
        manifold->type = b2Manifold::e_faceA;
        manifold->localNormal = normals[vertIndex1];
        manifold->localPoint = faceCenter;
    }
}
