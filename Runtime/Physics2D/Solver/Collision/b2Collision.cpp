/*
 * Evaluates manifolds in world space, clips segments for the polygon routines and tests two shapes
 * for overlap by distance. Initialize takes the local data left by the collide routines together
 * with the current transforms, so one manifold can be evaluated again after the bodies move.
 */
#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"

#include "Runtime/Physics2D/Solver/Collision/b2Distance.h"

void b2WorldManifold::Initialize(const b2Manifold* manifold, const b2Transform& xfA, float radiusA, const b2Transform& xfB, float radiusB)
{
    // Nothing is written for an empty manifold, so the caller must not read the normal, points or
    // separations then.
    if (manifold->pointCount == 0)
        return;

    switch (manifold->type)
    {
    case b2Manifold::e_circles:
    {
        // Stands in when the centres coincide and give no direction to normalize.
        normal.Set(1.0f, 0.0f);
        const b2Vec2 pointA = b2Mul(xfA, manifold->localPoint);
        const b2Vec2 pointB = b2Mul(xfB, manifold->points[0].localPoint);
        if (b2DistanceSquared(pointA, pointB) > b2_epsilon * b2_epsilon)
        {
            normal = pointB - pointA;
            normal.Normalize();
        }
        const b2Vec2 cA = pointA + radiusA * normal;
        const b2Vec2 cB = pointB - radiusB * normal;
        // The point is halfway between the two surfaces. With unit circles at x = 0 and 1.5, cA is
        // at 1 and cB at 0.5, so the point is at 0.75 and the separation is -0.5.
        points[0] = 0.5f * (cA + cB);
        separations[0] = b2Dot(cB - cA, normal);
        break;
    }
    case b2Manifold::e_faceA:
    {
        normal = b2Mul(xfA.q, manifold->localNormal);
        const b2Vec2 planePoint = b2Mul(xfA, manifold->localPoint);
        for (int32_t i = 0; i < manifold->pointCount; ++i)
        {
            const b2Vec2 clipPoint = b2Mul(xfB, manifold->points[i].localPoint);
            // Moves the clip point along the normal onto A's face, then out by radiusA, to reach
            // A's surface opposite it.
            const b2Vec2 cA = clipPoint + (radiusA - b2Dot(clipPoint - planePoint, normal)) * normal;
            const b2Vec2 cB = clipPoint - radiusB * normal;
            points[i] = 0.5f * (cA + cB);
            separations[i] = b2Dot(cB - cA, normal);
        }
        break;
    }
    case b2Manifold::e_faceB:
    {
        normal = b2Mul(xfB.q, manifold->localNormal);
        const b2Vec2 planePoint = b2Mul(xfB, manifold->localPoint);
        for (int32_t i = 0; i < manifold->pointCount; ++i)
        {
            const b2Vec2 clipPoint = b2Mul(xfA, manifold->points[i].localPoint);
            const b2Vec2 cB = clipPoint + (radiusB - b2Dot(clipPoint - planePoint, normal)) * normal;
            const b2Vec2 cA = clipPoint - radiusA * normal;
            points[i] = 0.5f * (cA + cB);
            // The normal still points from B to A in this loop, hence cA - cB; it may be negated
            // only afterwards.
            separations[i] = b2Dot(cA - cB, normal);
        }
        // The normal always points from A to B.
        normal = -normal;
        break;
    }
    default: break;
    }
}

// vOut must not be vIn: if only vIn[1] is kept it lands in vOut[0], and the crossing below still
// needs vIn[0].
int32_t b2ClipSegmentToLine(b2ClipVertex vOut[2], const b2ClipVertex vIn[2], const b2Vec2& normal, float offset, int32_t vertexIndexA)
{
    int32_t numOut = 0;

    const float distance0 = b2Dot(normal, vIn[0].v) - offset;
    const float distance1 = b2Dot(normal, vIn[1].v) - offset;

    if (distance0 <= 0.0f)
        vOut[numOut++] = vIn[0];
    if (distance1 <= 0.0f)
        vOut[numOut++] = vIn[1];

    // The points are on opposite sides: add the crossing.
    if (distance0 * distance1 < 0.0f)
    {
        // Fraction of the way from vIn[0] to the line: distances -1 and 3 give -1 / -4 = 0.25.
        // Opposite signs mean that just one input was kept, so this is the second output at most.
        const float interp = distance0 / (distance0 - distance1);
        vOut[numOut].v = vIn[0].v + interp * (vIn[1].v - vIn[0].v);
        vOut[numOut].id.cf.indexA = static_cast<uint8_t>(vertexIndexA);
        vOut[numOut].id.cf.indexB = vIn[0].id.cf.indexB;
        vOut[numOut].id.cf.typeA = b2ContactFeature::e_vertex;
        vOut[numOut].id.cf.typeB = b2ContactFeature::e_face;
        ++numOut;
    }

    return numOut;
}

bool b2TestOverlap(const b2Shape* shapeA, int32_t indexA, const b2Shape* shapeB, int32_t indexB, const b2Transform& xfA,
                   const b2Transform& xfB)
{
    b2DistanceInput input;
    input.proxyA.Set(shapeA, indexA);
    input.proxyB.Set(shapeB, indexB);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = true;

    b2SimplexCache cache;
    // A count of 0 tells b2Distance that there is no earlier simplex to start from, so the rest of
    // the cache can stay unset.
    cache.count = 0;

    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);

    return output.distance < 10.0f * b2_epsilon;
}
