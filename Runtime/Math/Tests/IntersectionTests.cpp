/*
 * Checks ray, segment, plane, box and triangle queries, along with barycentric weights, area,
 * distance, rounding and float comparison helpers. Most tests run a table of named cases through
 * one function. Outputs are filled with a marker value beforehand, so the tables also pin down
 * which failures leave an output alone and which still write it. Ray parameters are in units of
 * the direction's length, not in world distance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Math/TestSupport/MathTestUtilities.h"

using mathtest::VectorsNear;

TEST(GeometryIntersection, RayAgainstAABB)
{
    // Built from centre and half size, so the box spans -1 to 1. From x = -5 along +x the ray
    // enters at t = 4 and leaves at t = 6; a direction of length 2 halves both to 2 and 3.
    const AABB unit(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const float kUnset = 123.0f;
    // A ray that starts inside still hits, with a negative entry parameter, while a box wholly
    // behind the origin is a miss. Touching an edge counts as a hit. Misses must leave both
    // parameters at kUnset.
    struct Case
    {
        const char* name;
        Ray ray;
        bool hit;
        float tEnter, tExit;
    } cases[] = {
        {"from outside along +x", Ray({-5, 0, 0}, {1, 0, 0}), true, 4, 6},
        {"direction length 2", Ray({-5, 0, 0}, {2, 0, 0}), true, 2, 3},
        {"from inside", Ray({0, 0, 0}, {0, 0, 1}), true, -1, 1},
        {"box behind the origin", Ray({5, 0, 0}, {1, 0, 0}), false, kUnset, kUnset},
        {"parallel, outside the y slab", Ray({-5, 2, 0}, {1, 0, 0}), false, kUnset, kUnset},
        {"diagonal miss", Ray({-5, 0, 0}, {1, 1, 0}), false, kUnset, kUnset},
        {"diagonal hit", Ray({-2, -2, 0}, {1, 1, 0}), true, 1, 3},
        {"grazing an edge", Ray({-5, 1, 1}, {1, 0, 0}), true, 4, 6},
    };
    for (const Case& c : cases)
    {
        float tEnter = kUnset, tExit = kUnset;
        EXPECT_EQ(IntersectRayAABB(c.ray, unit, tEnter, tExit), c.hit) << c.name;
        EXPECT_FLOAT_EQ(tEnter, c.tEnter) << c.name;
        EXPECT_FLOAT_EQ(tExit, c.tExit) << c.name;
        // The overload with one output must agree with the other on the hit and return the entry
        // parameter, which can be negative.
        float only = kUnset;
        EXPECT_EQ(IntersectRayAABB(c.ray, unit, only), c.hit) << c.name;
        EXPECT_FLOAT_EQ(only, c.tEnter) << c.name;
    }
}

TEST(GeometryIntersection, RayExitPointOfMinMaxAABB)
{
    // Unlike AABB above, this type is given its minimum and maximum corners.
    const MinMaxAABB box(Vector3f(-1, -2, -3), Vector3f(1, 2, 3));
    const Vector3f kUnset(7, 7, 7);
    // The result is the point where the ray leaves the box: starting at x = -5 along +x it is x =
    // 1, not the near face at x = -1. Direction length does not matter, as the -0.5 case shows. A
    // ray running within a face counts as inside, one beyond it does not.
    struct Case
    {
        const char* name;
        Vector3f origin, direction;
        bool hit;
        Vector3f point;
    } cases[] = {
        {"centre along +x", {0, 0, 0}, {1, 0, 0}, true, {1, 0, 0}},
        {"centre along -z", {0, 0, 0}, {0, 0, -0.5f}, true, {0, 0, -3}},
        {"inside towards a corner", {0, 0, 0}, {1, 2, 3}, true, {1, 2, 3}},
        {"outside, pointing through", {-5, 0, 0}, {1, 0, 0}, true, {1, 0, 0}},
        {"outside, pointing away", {-5, 0, 0}, {-1, 0, 0}, false, kUnset},
        {"parallel outside the y faces", {0, 3, 0}, {1, 0, 0}, false, kUnset},
        {"parallel on the max y face", {0, 2, 0}, {1, 0, 0}, true, {1, 2, 0}},
    };
    for (const Case& c : cases)
    {
        Vector3f point = kUnset;
        EXPECT_EQ(RayMinMaxAABBExitPoint(c.origin, c.direction, box, point), c.hit) << c.name;
        EXPECT_TRUE(VectorsNear(point, c.point, 1e-6f)) << c.name;
    }
}

TEST(GeometryIntersection, RayAndSegmentAgainstPlane)
{
    // The plane equation is dot(normal, p) + d = 0, so d = -2 with normal +z puts the plane at
    // positive z.
    const Plane z2(Vector3f(0, 0, 1), -2); // z = 2
    const float kUnset = 99.0f;
    // A hit needs t > 0: an origin on the plane gives t = 0 and returns false. A plane behind the
    // origin also returns false but still writes its negative t, so callers must test the return
    // value rather than t. Near-parallel rays return before t is written.
    struct Case
    {
        const char* name;
        Ray ray;
        bool hit;
        float t;
    } cases[] = {
        {"in front", Ray({0, 0, 0}, {0, 0, 1}), true, 2},
        {"direction length 4", Ray({1, 1, 0}, {0, 0, 4}), true, 0.5f},
        {"plane behind: t written", Ray({0, 0, 0}, {0, 0, -1}), false, -2},
        {"parallel: t untouched", Ray({0, 0, 0}, {1, 0, 0}), false, kUnset},
        {"within 1e-6 of parallel", Ray({0, 0, 0}, {1, 0, 1e-6f}), false, kUnset},
        {"on the plane", Ray({0, 0, 2}, {0, 0, 1}), false, 0},
    };
    for (const Case& c : cases)
    {
        float t = kUnset;
        EXPECT_EQ(IntersectRayPlane(c.ray, z2, t), c.hit) << c.name;
        EXPECT_FLOAT_EQ(t, c.t) << c.name;
    }

    const Vector3f kNone(7, 7, 7);
    // Segments include both end points, unlike the ray query, which rejects t = 0. From z = 0 to z
    // = 4 the plane z = 2 is met at t = 2 / 4 = 0.5, and a miss leaves the point alone.
    struct SegmentCase
    {
        const char* name;
        Vector3f p0, p1;
        bool hit;
        Vector3f point;
    } segments[] = {
        {"crosses", {1, 0, 0}, {1, 0, 4}, true, {1, 0, 2}},
        {"crosses downwards", {0, 1, 3}, {0, 1, 1}, true, {0, 1, 2}},
        {"ends on the plane (t = 1)", {0, 0, 0}, {3, 0, 2}, true, {3, 0, 2}},
        {"starts on the plane (t = 0)", {0, 0, 2}, {0, 0, 5}, true, {0, 0, 2}},
        {"stops short", {0, 0, 0}, {0, 0, 1.5f}, false, kNone},
        {"parallel", {0, 0, 0}, {5, 0, 0}, false, kNone},
    };
    for (const SegmentCase& c : segments)
    {
        Vector3f point = kNone;
        EXPECT_EQ(IntersectSegmentPlane(c.p0, c.p1, z2, point), c.hit) << c.name;
        EXPECT_TRUE(VectorsNear(point, c.point, 1e-6f)) << c.name;
    }
}

TEST(GeometryIntersection, RayAgainstTriangle)
{
    // With these corners the weights of b and c, called u and v in the case names, are simply the
    // x and y of the hit point. The point (0.6, 0.6) is outside because u + v = 1.2 exceeds 1.
    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    const float kUnset = 55.0f;
    // Both faces can be hit, since there is no culling by winding. Edges, vertices and t = 0 count
    // as hits, whereas the ray against plane query refuses t = 0.
    struct Case
    {
        const char* name;
        Ray ray;
        bool hit;
        float t;
    } cases[] = {
        {"front side", Ray({0.25f, 0.25f, 1}, {0, 0, -1}), true, 1},
        {"back side", Ray({0.25f, 0.25f, -2}, {0, 0, 1}), true, 2},
        {"through the edge u + v = 1", Ray({0.5f, 0.5f, 1}, {0, 0, -1}), true, 1},
        {"through vertex a", Ray({0, 0, 3}, {0, 0, -1}), true, 3},
        {"origin on the triangle: t = 0", Ray({0.25f, 0.25f, 0}, {0, 0, 1}), true, 0},
        {"outside the edge", Ray({0.6f, 0.6f, 1}, {0, 0, -1}), false, kUnset},
        {"u < 0", Ray({-0.1f, 0.5f, 1}, {0, 0, -1}), false, kUnset},
        {"triangle behind", Ray({0.25f, 0.25f, 1}, {0, 0, 1}), false, kUnset},
        {"parallel to the plane", Ray({0.25f, 0.25f, 1}, {1, 0, 0}), false, kUnset},
    };
    for (const Case& k : cases)
    {
        float t = kUnset;
        EXPECT_EQ(IntersectRayTriangle(k.ray, a, b, c, t), k.hit) << k.name;
        EXPECT_FLOAT_EQ(t, k.t) << k.name;
        // The overload without t must give the same answer.
        EXPECT_EQ(IntersectRayTriangle(k.ray, a, b, c), k.hit) << k.name;
    }

    // A degenerate triangle (collinear points) is never hit.
    float t = kUnset;
    EXPECT_FALSE(IntersectRayTriangle(Ray({0.5f, 0, 1}, {0, 0, -1}), a, b, Vector3f(2, 0, 0), t));
    EXPECT_EQ(t, kUnset);
}

TEST(GeometryIntersection, TwoPlanes)
{
    // The four-number planes hold normal and d, so x = 1 is written (1, 0, 0, -1). The cases vary
    // the dominant axis of the line direction, and the slanted pair has no zero component to hide
    // a mistake.
    struct Case
    {
        const char* name;
        Plane a, b;
    } cases[] = {
        {"z = 0 and x = 0", Plane(0, 0, 1, 0), Plane(1, 0, 0, 0)},
        {"x = 1 and y = 2 (z-dominant direction)", Plane(1, 0, 0, -1), Plane(0, 1, 0, -2)},
        {"y = 3 and z = -1 (x-dominant direction)", Plane(0, 1, 0, -3), Plane(0, 0, 1, 1)},
        {"slanted", Plane(Normalize(Vector3f(1, 2, 3)), 4), Plane(Normalize(Vector3f(-2, 1, 0.5f)), -1)},
    };
    for (const Case& c : cases)
    {
        Ray line;
        ASSERT_TRUE(IntersectTwoPlanes(c.a, c.b, line)) << c.name;
        // The direction must come back normalised even for the slanted planes, whose normals are
        // not perpendicular to each other.
        EXPECT_NEAR(Magnitude(line.m_Direction), 1.0f, 1e-6f) << c.name;
        // Points along the line lie on both planes.
        for (float t : {0.0f, 2.5f, -7.0f})
        {
            const Vector3f p = line.GetPoint(t);
            EXPECT_NEAR(c.a.GetDistanceToPoint(p), 0.0f, 1e-5f) << c.name << " t " << t;
            EXPECT_NEAR(c.b.GetDistanceToPoint(p), 0.0f, 1e-5f) << c.name << " t " << t;
        }
    }

    Ray line;
    ASSERT_TRUE(IntersectTwoPlanes(Plane(0, 0, 1, 0), Plane(1, 0, 0, 0), line));
    // The direction is the cross product of the normals in argument order: (0, 0, 1) x (1, 0, 0) =
    // (0, 1, 0). Swapping the planes would reverse it.
    EXPECT_EQ(line.m_Direction, Vector3f(0, 1, 0));
    EXPECT_EQ(line.m_Origin.x, 0.0f);
    EXPECT_EQ(line.m_Origin.z, 0.0f);

    // Parallel planes have no single line in common. The two normals here point opposite ways,
    // which must be recognised as parallel too, and the ray passed in must keep its old contents.
    const Ray sentinel(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    line = sentinel;
    EXPECT_FALSE(IntersectTwoPlanes(Plane(0, 1, 0, 0), Plane(0, -1, 0, 5), line));
    EXPECT_EQ(line.m_Origin, sentinel.m_Origin);
    EXPECT_EQ(line.m_Direction, sentinel.m_Direction);
}

TEST(GeometryIntersection, BarycentricCoordinatesInEveryProjection)
{
    // The first triangles each lie in a coordinate plane, where projecting along the wrong axis
    // flattens them: the XY triangle seen in XZ has z = 0 throughout and no area. Reversed winding
    // changes the sign of the area but must not change the weights.
    struct Case
    {
        const char* name;
        Vector3f tri[3];
    } cases[] = {
        {"XY plane", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},  {"XZ plane", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}},
        {"YZ plane", {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}},  {"XZ, wound the other way", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}},
        {"slanted", {{1, 2, 3}, {4, -1, 2}, {0, 5, -2}}},
    };
    for (const Case& c : cases)
    {
        // Each vertex has weight 1 for itself.
        for (int v = 0; v < 3; ++v)
        {
            const Vector3f w = CalculateBarycentricCoordinates(c.tri, c.tri[v]);
            Vector3f expected(0, 0, 0);
            expected[v] = 1;
            EXPECT_TRUE(VectorsNear(w, expected, 1e-5f)) << c.name << " vertex " << v;
        }
        // And interior or exterior points in the plane come back.
        const Vector3f weightsList[] = {{0.2f, 0.3f, 0.5f}, {1.5f, -0.25f, -0.25f}, {0.5f, 0.5f, 0}};
        for (const Vector3f& weights : weightsList)
        {
            const Vector3f p = c.tri[0] * weights.x + c.tri[1] * weights.y + c.tri[2] * weights.z;
            EXPECT_TRUE(VectorsNear(CalculateBarycentricCoordinates(c.tri, p), weights, 1e-5f)) << c.name;
        }
    }
}

TEST(GeometryIntersection, AreaDistanceAndRounding)
{
    EXPECT_FLOAT_EQ(TriangleArea3D({0, 0, 0}, {2, 0, 0}, {0, 3, 0}), 3.0f);
    // The edges from the first corner are (0, 0, 2) and (0, 4, 0), so the area is 2 * 4 / 2 = 4.
    // The next triangle is collinear and must give exactly 0.
    EXPECT_FLOAT_EQ(TriangleArea3D({1, 1, 1}, {1, 1, 3}, {1, 5, 1}), 4.0f);
    EXPECT_EQ(TriangleArea3D({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), 0.0f);

    // Beyond an end the distance is to that end point: (5, 4) is 3 and 4 away from (2, 0), hence
    // 5. Zero-length and very short segments must not lead to a division by a vanishing length.
    struct SegmentCase
    {
        Vector2f p, a, b;
        float distance;
    } segments[] = {
        {{1, 1}, {0, 0}, {2, 0}, 1},     // above the middle
        {{-3, 4}, {0, 0}, {2, 0}, 5},    // past a
        {{5, 4}, {0, 0}, {2, 0}, 5},     // past b
        {{1, 0}, {0, 0}, {2, 0}, 0},     // on it
        {{3, 4}, {0, 0}, {0, 0}, 5},     // a point segment
        {{0, 1}, {0, 0}, {5e-6f, 0}, 1}, // shorter than 1e-5: not normalised
    };
    for (const SegmentCase& c : segments)
        EXPECT_NEAR(DistancePointToSegment2D(c.p, c.a, c.b), c.distance, 1e-5f) << c.p.x << "," << c.p.y;

    // Halves go towards positive infinity, as floor(x + 0.5) does: 2.5 gives 3 but -2.5 gives -2.
    // Rounding halves away from zero would give -3 and fail.
    struct RoundCase
    {
        float x, rounded;
    } rounds[] = {{-2.5f, -2}, {2.5f, 3}, {2.4999f, 2}, {-2.5001f, -3}, {0.0f, 0}, {-0.4f, 0}};
    for (const RoundCase& c : rounds)
        EXPECT_EQ(RoundToNearest(c.x), c.rounded) << c.x;
}

TEST(GeometryIntersection, CompareByUlps)
{
    // nextafter yields adjacent floats, so the distances in the table are known exactly to be 1 or
    // 2 steps.
    const float next = std::nextafter(1.0f, 2.0f);
    const float twoAbove = std::nextafter(next, 2.0f);
    const float belowMinusOne = std::nextafter(-1.0f, -2.0f);
    const float tiny = std::numeric_limits<float>::denorm_min();
    // The two zeros are equal even with 0 ulps allowed, but other values of opposite sign differ
    // however generous the limit. From 1 to 2 there are 2^23 = 8388608 steps, far more than the
    // 1000 allowed.
    struct Case
    {
        const char* name;
        float a, b;
        int maxUlps;
        bool equal;
    } cases[] = {
        {"+0 and -0", 0.0f, -0.0f, 0, true},
        {"next above 1, 1 ulp", 1.0f, next, 1, true},
        {"next above 1, 0 ulps", 1.0f, next, 0, false},
        {"two above 1, 1 ulp", 1.0f, twoAbove, 1, false},
        {"two above 1, 2 ulps", twoAbove, 1.0f, 2, true},
        {"negative neighbours", -1.0f, belowMinusOne, 1, true},
        {"negative, 0 ulps", belowMinusOne, -1.0f, 0, false},
        {"opposite signs near zero", tiny, -tiny, 1000, false},
        {"equal", 3.5f, 3.5f, 0, true},
        {"far apart", 1.0f, 2.0f, 1000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareApproximatelyUlps(c.a, c.b, c.maxUlps), c.equal) << c.name;
}
