/*
 * Collides two convex polygons by separating axes and clipping. FindMaxSeparation runs once for
 * each polygon's faces, and a gap wider than the summed radii ends the work. Otherwise the polygon
 * with the larger separation supplies the reference face, FindIncidentEdge picks the opposing edge
 * of the other, and that edge is clipped to the sides of the reference face. What remains close
 * enough to the face becomes the zero to two manifold points.
 */
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"

namespace
{
// Largest separation of poly1's faces against poly2's vertices, every face
// against every vertex; the first face on ties.
float FindMaxSeparation(int32_t* edgeIndex, const b2PolygonShape* poly1, const b2Transform& xf1, const b2PolygonShape* poly2,
                        const b2Transform& xf2)
{
    const int32_t count1 = poly1->m_count;
    const int32_t count2 = poly2->m_count;
    const b2Vec2* n1s = poly1->m_normals;
    const b2Vec2* v1s = poly1->m_vertices;
    const b2Vec2* v2s = poly2->m_vertices;
    // Maps poly1's frame straight into poly2's, so the vertices of poly2 need no transform in the
    // inner loop.
    const b2Transform xf = b2MulT(xf2, xf1);

    int32_t bestIndex = 0;
    float maxSeparation = -b2_maxFloat;
    for (int32_t i = 0; i < count1; ++i)
    {
        // Face normal and vertex in poly2's frame.
        const b2Vec2 n = b2Mul(xf.q, n1s[i]);
        const b2Vec2 v1 = b2Mul(xf, v1s[i]);

        // The smallest value belongs to the vertex of poly2 deepest behind this face; a negative
        // one is a depth, a positive one a gap.
        float si = b2_maxFloat;
        for (int32_t j = 0; j < count2; ++j)
        {
            const float sij = b2Dot(n, v2s[j] - v1);
            if (sij < si)
                si = sij;
        }

        // The largest of these minima is the axis of least overlap. For two aligned 2 x 2 boxes
        // with centres 1.9 apart in x, the facing side gives -0.1, the far side -3.9 and the other
        // two -2, so the facing side wins.
        if (si > maxSeparation)
        {
            maxSeparation = si;
            bestIndex = i;
        }
    }

    *edgeIndex = bestIndex;
    return maxSeparation;
}

// The face of poly2 most anti-parallel to poly1's reference face, in world terms.
void FindIncidentEdge(b2ClipVertex c[2], const b2PolygonShape* poly1, const b2Transform& xf1, int32_t edge1, const b2PolygonShape* poly2,
                      const b2Transform& xf2)
{
    const b2Vec2* normals1 = poly1->m_normals;
    const int32_t count2 = poly2->m_count;
    const b2Vec2* vertices2 = poly2->m_vertices;
    const b2Vec2* normals2 = poly2->m_normals;

    // Only rotations apply, because a normal is a direction. It is brought into poly2's frame to
    // be compared with the stored normals there.
    const b2Vec2 normal1 = b2MulT(xf2.q, b2Mul(xf1.q, normals1[edge1]));

    int32_t index = 0;
    float minDot = b2_maxFloat;
    for (int32_t i = 0; i < count2; ++i)
    {
        const float dot = b2Dot(normal1, normals2[i]);
        if (dot < minDot)
        {
            minDot = dot;
            index = i;
        }
    }

    const int32_t i1 = index;
    const int32_t i2 = i1 + 1 < count2 ? i1 + 1 : 0;

    // The ends go out in world space, where the clipping is done. Each id names the reference face
    // and the incident vertex; the indices must fit in a byte.
    c[0].v = b2Mul(xf2, vertices2[i1]);
    c[0].id.cf.indexA = static_cast<uint8_t>(edge1);
    c[0].id.cf.indexB = static_cast<uint8_t>(i1);
    c[0].id.cf.typeA = b2ContactFeature::e_face;
    c[0].id.cf.typeB = b2ContactFeature::e_vertex;

    c[1].v = b2Mul(xf2, vertices2[i2]);
    c[1].id.cf.indexA = static_cast<uint8_t>(edge1);
    c[1].id.cf.indexB = static_cast<uint8_t>(i2);
    c[1].id.cf.typeA = b2ContactFeature::e_face;
    c[1].id.cf.typeB = b2ContactFeature::e_vertex;
}
}

void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polyA, const b2Transform& xfA, const b2PolygonShape* polyB,
                       const b2Transform& xfB)
{
    manifold->pointCount = 0;
    const float totalRadius = polyA->m_radius + polyB->m_radius;

    int32_t edgeA = 0;
    const float separationA = FindMaxSeparation(&edgeA, polyA, xfA, polyB, xfB);
    // One face axis with a gap above totalRadius proves that the polygons are apart, so the second
    // search can be skipped.
    if (separationA > totalRadius)
        return;

    int32_t edgeB = 0;
    const float separationB = FindMaxSeparation(&edgeB, polyB, xfB, polyA, xfA);
    if (separationB > totalRadius)
        return;

    // Prefer A as the reference so the choice does not flip between steps.
    const b2PolygonShape* poly1;
    const b2PolygonShape* poly2;
    b2Transform xf1, xf2;
    int32_t edge1;
    bool flip;
    const float k_tol = 0.1f * b2_linearSlop;
    // B has to win by more than k_tol. Aligned boxes that give the same value both ways therefore
    // keep A, and small rounding noise does not swap the face and with it the contact ids.
    if (separationB > separationA + k_tol)
    {
        poly1 = polyB;
        poly2 = polyA;
        xf1 = xfB;
        xf2 = xfA;
        edge1 = edgeB;
        manifold->type = b2Manifold::e_faceB;
        flip = true;
    }
    else
    {
        poly1 = polyA;
        poly2 = polyB;
        xf1 = xfA;
        xf2 = xfB;
        edge1 = edgeA;
        manifold->type = b2Manifold::e_faceA;
        flip = false;
    }

    b2ClipVertex incidentEdge[2];
    FindIncidentEdge(incidentEdge, poly1, xf1, edge1, poly2, xf2);

    const int32_t count1 = poly1->m_count;
    const b2Vec2* vertices1 = poly1->m_vertices;
    const int32_t iv1 = edge1;
    const int32_t iv2 = edge1 + 1 < count1 ? edge1 + 1 : 0;

    b2Vec2 v11 = vertices1[iv1];
    b2Vec2 v12 = vertices1[iv2];

    b2Vec2 localTangent = v12 - v11;
    localTangent.Normalize();
    // Turns the counter-clockwise edge direction to the right, which gives the outward normal.
    const b2Vec2 localNormal = b2Cross(localTangent, 1.0f);
    const b2Vec2 planePoint = 0.5f * (v11 + v12);

    const b2Vec2 tangent = b2Mul(xf1.q, localTangent);
    const b2Vec2 normal = b2Cross(tangent, 1.0f);

    v11 = b2Mul(xf1, v11);
    v12 = b2Mul(xf1, v12);

    const float frontOffset = b2Dot(normal, v11);
    // The side planes stand totalRadius beyond the ends of the face, so contacts in the skin past
    // a corner are kept. For a face from (1,-1) to (1,1) and a totalRadius of 0.02, both offsets
    // are 1.02 and y is limited to -1.02..1.02.
    const float sideOffset1 = -b2Dot(tangent, v11) + totalRadius;
    const float sideOffset2 = b2Dot(tangent, v12) + totalRadius;

    b2ClipVertex clipPoints1[2];
    b2ClipVertex clipPoints2[2];
    // Fewer than two points means that the incident edge does not cross the strip; pointCount is
    // still 0 at this return. iv1 labels a point newly made on this plane.
    if (b2ClipSegmentToLine(clipPoints1, incidentEdge, -tangent, sideOffset1, iv1) < 2)
        return;
    if (b2ClipSegmentToLine(clipPoints2, clipPoints1, tangent, sideOffset2, iv2) < 2)
        return;

    manifold->localNormal = localNormal;
    manifold->localPoint = planePoint;

    int32_t pointCount = 0;
    // clipPoints2 has two entries, so b2_maxManifoldPoints must not be larger than that.
    for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
    {
        const float separation = b2Dot(normal, clipPoints2[i].v) - frontOffset;
        // Clipping bounds the edge only sideways; an end that is tilted too far from the face is
        // dropped here.
        if (separation <= totalRadius)
        {
            b2ManifoldPoint* cp = manifold->points + pointCount;
            // Kept in the frame of the incident polygon, so the point follows that body when the
            // manifold is evaluated with newer transforms. The impulses are not written here.
            cp->localPoint = b2MulT(xf2, clipPoints2[i].v);
            cp->id = clipPoints2[i].id;
            // The clip ids put the reference polygon first. Swapping the halves makes indexA and
            // typeA refer to polyA whichever polygon was the reference.
            if (flip)
            {
                const b2ContactFeature cf = cp->id.cf;
                cp->id.cf.indexA = cf.indexB;
                cp->id.cf.indexB = cf.indexA;
                cp->id.cf.typeA = cf.typeB;
                cp->id.cf.typeB = cf.typeA;
            }
            ++pointCount;
        }
    }

    manifold->pointCount = pointCount;
}
