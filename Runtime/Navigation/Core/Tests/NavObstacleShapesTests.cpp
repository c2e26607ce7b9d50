/*
 * Checks the plan-view geometry of capsule and box obstacles cut by a horizontal slab of heights.
 * A shape is given by centre, extents and axes, and its slice between ymin and ymax becomes points
 * in the xz plane. Slicing, hull building and clearance are tested singly before the functions
 * that take box corners straight to offset segments or a distance. Results come back through out
 * parameters, while the return value tells the kind, the count or whether there is a hit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Navigation/Core/NavMeshGeometry.h"
#include "Runtime/Navigation/Core/NavObstacleShapes.h"

namespace
{
const float kUp[3] = {0.0f, 1.0f, 0.0f};
const float kX[3] = {1.0f, 0.0f, 0.0f};
const float kZ[3] = {0.0f, 0.0f, 1.0f};

// Axes are the world axes, so the corners lie at centre plus or minus extents.
void Box(const float centre[3], const float extents[3], float corners[8][3]) { OrientedBoxCorners(centre, extents, kX, kUp, kZ, corners); }
} // namespace

TEST(NavObstacleShapes, BoundsOfRotatedShapes)
{
    const float extents[3] = {0.5f, 2.0f, 0.25f};
    float r, h;
    // The half height covers just the straight part of the capsule: 2.0 less the radius 0.5 leaves
    // 1.5.
    CapsuleRadiusAndHalfHeight(extents, r, h);
    EXPECT_FLOAT_EQ(r, 0.5f);
    EXPECT_FLOAT_EQ(h, 1.5f);
    // A capsule lying along x.
    float out[3];
    // The straight half 1.5 plus the radius 0.5 gives 2.0 along x; across the axis the radius
    // alone remains.
    CapsuleBoundsExtents(extents, kX, out);
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    EXPECT_FLOAT_EQ(out[2], 0.5f);
    // An eighth of a turn about y: both horizontal extents project onto x and z, so each becomes
    // (0.5 + 0.25) * s, about 0.53, while the height stays 2.0.
    const float s = std::sqrt(0.5f);
    const float ax[3] = {s, 0.0f, s};
    const float az[3] = {-s, 0.0f, s};
    BoxBoundsExtents(extents, ax, kUp, az, out);
    EXPECT_FLOAT_EQ(out[0], 0.75f * s);
    EXPECT_FLOAT_EQ(out[1], 2.0f);
    EXPECT_FLOAT_EQ(out[2], 0.75f * s);
}

TEST(NavObstacleShapes, CapsuleSlices)
{
    const float extents[3] = {0.5f, 1.5f, 0.5f}; // r 0.5, h 1
    const float tilted[3] = {std::sqrt(0.5f), std::sqrt(0.5f), 0.0f};
    const float down[3] = {0.0f, -1.0f, 0.0f};
    struct Case
    {
        const char* name;
        float centre[3];
        const float* axis;
        float ymin, ymax;
        // Kind 0 is no slice, 1 a circle around points[0], and 2 a segment between both points,
        // widened by the radius.
        int kind;
        float radius;
    };
    // The capsule's inner segment reaches 1 above and below the centre when upright. At centre 2.1
    // its lower end is at 1.1, 0.6 over the slab; at -1.7 its upper end is at -0.7, 0.7 under it.
    // Both gaps exceed the radius 0.5. In the first row the gap is 0.3 and the circle has radius
    // 0.4.
    const Case cases[] = {
        // Bottom at 0.8, slab top 0.5: the sphere reaches 0.3 into it.
        {"upright, sphere entering from above", {0, 1.8f, 0}, kUp, 0.0f, 0.5f, 1, std::sqrt(0.25f - 0.09f)},
        {"upright, negated axis the same", {0, 1.8f, 0}, down, 0.0f, 0.5f, 1, std::sqrt(0.25f - 0.09f)},
        {"above by more than r", {0, 2.1f, 0}, kUp, 0.0f, 0.5f, 0, 0.0f},
        {"below by more than r", {0, -1.7f, 0}, kUp, 0.0f, 0.5f, 0, 0.0f},
        {"crossing the slab", {0, 0.25f, 0}, kUp, 0.0f, 0.5f, 2, 0.5f},
        {"tilted above", {0, 1.3f, 0}, tilted, 0.0f, 0.5f, 2, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavPoint2D points[2];
        float radius = -1.0f;
        EXPECT_EQ(CapsuleSliceXZ(c.centre, extents, c.axis, c.ymin, c.ymax, points, radius), c.kind);
        if (c.kind == 1)
        {
            EXPECT_NEAR(radius, c.radius, 1e-6f);
            EXPECT_FLOAT_EQ(points[0].x, 0.0f);
        }
        // This compares pointers, not vectors, so the tilted row skips the block and its 0.0
        // radius is not compared; the code after the loop checks that slice.
        if (c.kind == 2 && c.axis == kUp)
        {
            // An upright capsule crossing the slab collapses to its axis.
            EXPECT_FLOAT_EQ(radius, c.radius);
            EXPECT_FLOAT_EQ(points[0].x, points[1].x);
        }
    }
    // A tilted capsule whose bottom lies above the slab: the bottom point
    // and the point of the segment at t = (s + dy) / span.
    NavPoint2D points[2];
    float radius;
    const float centre[3] = {0, 1.3f, 0};
    ASSERT_EQ(CapsuleSliceXZ(centre, extents, tilted, 0.0f, 0.5f, points, radius), 2);
    const float bottomY = 1.3f - tilted[1];
    // The lower end sits at about 0.593, so dy is 0.093 and the circle there has radius 0.491.
    const float dy = bottomY - 0.5f;
    EXPECT_NEAR(radius, std::sqrt(0.25f - dy * dy), 1e-6f);
    EXPECT_NEAR(points[0].x, -tilted[0], 1e-6f);
    // With r 0.5, s is about 0.146 and the vertical span 1.414, so t is 0.239 / 1.414, about
    // 0.169, which puts the second point at x -0.468. The cap at 1 keeps it on the segment.
    const float s = (1.0f - tilted[1]) * 0.5f;
    const float t = std::min((s + dy) / (2.0f * tilted[1]), 1.0f);
    EXPECT_NEAR(points[1].x, -tilted[0] + 2.0f * tilted[0] * t, 1e-5f);
}

TEST(NavObstacleShapes, CapsulePenetrationMeasuresTheOverlap)
{
    const float extents[3] = {0.5f, 1.5f, 0.5f};
    const float centre[3] = {0.0f, 1.0f, 0.0f};
    float depth = -1.0f;
    const float near[3] = {0.8f, 0.0f, 0.0f};
    // The radii add up to 0.9 and the point is 0.8 from the axis, which leaves a depth of 0.1. At
    // distance 1.0 they no longer meet.
    EXPECT_TRUE(CapsulePenetrationXZ(centre, extents, kUp, near, 0.4f, 0.0f, 2.0f, depth));
    EXPECT_NEAR(depth, 0.1f, 1e-6f);
    const float far[3] = {1.0f, 0.0f, 0.0f};
    EXPECT_FALSE(CapsulePenetrationXZ(centre, extents, kUp, far, 0.4f, 0.0f, 2.0f, depth));
    // This point is on the axis, so height alone separates the two: the capsule's top is at 1 + 1
    // + 0.5 = 2.5, below the slab's 3.6.
    const float above[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(CapsulePenetrationXZ(centre, extents, kUp, above, 0.4f, 3.6f, 5.0f, depth));
}

TEST(NavObstacleShapes, BoxSlices)
{
    const float centre[3] = {0.0f, 1.0f, 0.0f};
    const float extents[3] = {1.0f, 1.0f, 2.0f};
    float corners[8][3];
    Box(centre, extents, corners);
    NavPoint2D out[kNavMaxSlicePoints];
    // The box spans 0..2: a slab inside it crosses the four vertical edges
    // at both heights and holds no corner.
    ASSERT_EQ(BoxSliceXZ(corners, 8, 0.5f, 1.5f, out), 8);
    for (const NavPoint2D& p : std::vector<NavPoint2D>(out, out + 8))
    {
        EXPECT_FLOAT_EQ(std::fabs(p.x), 1.0f);
        EXPECT_FLOAT_EQ(std::fabs(p.z), 2.0f);
    }
    // A slab holding the whole box: its 8 corners and no crossing.
    EXPECT_EQ(BoxSliceXZ(corners, 8, -1.0f, 3.0f, out), 8);
    // Exactly at a face height a corner is neither inside nor crossed.
    EXPECT_EQ(BoxSliceXZ(corners, 8, 0.0f, 1.0f, out), 4);
    // A count other than 8 is no box, so nothing is sliced.
    EXPECT_EQ(BoxSliceXZ(corners, 7, 0.5f, 1.5f, out), 0);
    // Vertical edges leaning towards +x: per edge in order, the crossing at
    // ymax comes before the one at ymin. Edge 0 (1, 0) is flat; edge 1 (3, 1)
    // is the first to cross.
    int a, b;
    BoxEdgeCorners(1, a, b);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 1);
    // This axis is neither unit length nor square to the others: x shifts by 0.5 for each unit of
    // height, so the crossings at 1.5 and 0.5 lie 0.5 apart in x and their order can be told.
    const float leaning[3] = {0.5f, 1.0f, 0.0f};
    OrientedBoxCorners(centre, extents, kX, leaning, kZ, corners);
    ASSERT_EQ(BoxSliceXZ(corners, 8, 0.5f, 1.5f, out), 8);
    EXPECT_FLOAT_EQ(out[0].x, corners[1][0] + 0.5f * (1.5f - corners[1][1]));
    EXPECT_FLOAT_EQ(out[1].x, corners[1][0] + 0.5f * (0.5f - corners[1][1]));
    EXPECT_FLOAT_EQ(out[0].z, corners[1][2]);
}

TEST(NavObstacleShapes, HullOfASquareInAnyOrder)
{
    const NavPoint2D square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<NavPoint2D> expected;
    {
        NavPoint2D in[4] = {square[0], square[1], square[2], square[3]};
        // The hull buffer is twice the input count in each ConvexHull2D call of these tests; keep
        // that ratio when adding points.
        NavPoint2D hull[8];
        const int n = ConvexHull2D(in, 4, hull);
        ASSERT_EQ(n, 4);
        expected.assign(hull, hull + n);
        // Clockwise: every turn negative.
        for (int i = 0; i < n; ++i)
        {
            const NavPoint2D& p = hull[i];
            const NavPoint2D& q = hull[(i + 1) % n];
            const NavPoint2D& r = hull[(i + 2) % n];
            EXPECT_LT((q.x - p.x) * (r.z - p.z) - (q.z - p.z) * (r.x - p.x), 0.0f);
        }
    }
    // next_permutation visits all 24 orders only when it starts from the sorted one.
    int order[4] = {0, 1, 2, 3};
    do
    {
        // A point on an edge and a repeated corner never stay.
        NavPoint2D in[6] = {square[order[0]], square[order[1]], {0.5f, 0.0f}, square[order[2]], square[order[3]], square[order[0]]};
        NavPoint2D hull[12];
        const int n = ConvexHull2D(in, 6, hull);
        ASSERT_EQ(n, 4);
        // Comparing index by index fixes the starting vertex too, not just the winding.
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(hull[i].x, expected[i].x);
            EXPECT_EQ(hull[i].z, expected[i].z);
        }
    } while (std::next_permutation(order, order + 4));

    NavPoint2D one[1] = {{2, 3}};
    NavPoint2D hull[2];
    // A lone point makes no hull, and points on one line reduce to its two ends, so callers must
    // expect counts below 3.
    EXPECT_EQ(ConvexHull2D(one, 1, hull), 0);
    NavPoint2D line[3] = {{0, 0}, {2, 0}, {1, 0}};
    NavPoint2D lineHull[6];
    EXPECT_EQ(ConvexHull2D(line, 3, lineHull), 2);
}

TEST(NavObstacleShapes, ClearanceToAConvexPolygon)
{
    NavPoint2D in[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    NavPoint2D hull[8];
    // Taking the polygon from ConvexHull2D gives it the clockwise winding checked above.
    const int n = ConvexHull2D(in, 4, hull);
    struct Case
    {
        const char* name;
        NavPoint2D p;
        bool hit;
        float depth;
    };
    const Case cases[] = {
        {"inside, 0.25 from the edge", {0.75f, 0.0f}, true, 0.25f + 0.5f},
        {"outside within the radius", {1.2f, 0.0f}, true, 0.5f - 0.2f},
        {"outside beyond the radius", {1.7f, 0.0f}, false, 0.0f},
        {"outside exactly at the radius", {1.5f, 0.0f}, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The start value of -1 shows that a miss writes 0 to the depth. Inside, the distance to
        // the nearest edge adds to the radius; outside, it is taken off. Touching exactly at the
        // radius is no hit.
        float depth = -1.0f;
        EXPECT_EQ(ClearanceToConvexPolygon2D(hull, n, c.p, 0.5f, depth), c.hit);
        EXPECT_NEAR(depth, c.depth, 1e-6f);
    }
    const NavPoint2D c = PolygonCentroid2D(hull, n);
    EXPECT_FLOAT_EQ(c.x, 0.0f);
    EXPECT_FLOAT_EQ(c.z, 0.0f);
}

TEST(NavObstacleShapes, BoxHullSegmentsMoveOutByTheRadius)
{
    const float centre[3] = {0.0f, 1.0f, 0.0f};
    const float extents[3] = {1.0f, 1.0f, 1.0f};
    float corners[8][3];
    Box(centre, extents, corners);
    // A segment takes four floats, x and z of both ends, and a vertex two.
    float segments[4 * kNavMaxSlicePoints];
    float vertices[2 * kNavMaxSlicePoints];
    const int n = ObstacleHullSegments(segments, vertices, corners, 0.5f, 1.5f, 0.25f);
    // The slab cuts four edges at two heights, but the crossings coincide in plan, so 8 points
    // shrink to 4 vertices.
    ASSERT_EQ(n, 4);
    for (int j = 0; j < n; ++j)
    {
        const float* s = &segments[4 * j];
        const float* a = &vertices[2 * j];
        const float* b = &vertices[2 * ((j + 1) % n)];
        // Each end 0.25 from its vertex, away from the centre.
        EXPECT_NEAR(std::hypot(s[0] - a[0], s[1] - a[1]), 0.25f, 1e-6f);
        EXPECT_NEAR(std::hypot(s[2] - b[0], s[3] - b[1]), 0.25f, 1e-6f);
        // The sum of the ends is twice the midpoint, so a longer sum means the edge moved
        // outwards: here from 2 to 2.5.
        EXPECT_GT(std::hypot(s[0] + s[2], s[1] + s[3]), std::hypot(a[0] + b[0], a[1] + b[1]));
    }
    // A slab above the box slices nothing.
    EXPECT_EQ(ObstacleHullSegments(segments, vertices, corners, 2.5f, 3.0f, 0.25f), 0);

    float distance = -1.0f;
    const float inside[3] = {0.5f, 0.0f, 0.0f};
    // The point is 0.5 inside the nearest side, plus the radius 0.25. Note that the radius comes
    // before the slab heights in this call.
    EXPECT_TRUE(ObstacleHullDistance(distance, corners, inside, 0.25f, 0.5f, 1.5f));
    EXPECT_NEAR(distance, 0.75f, 1e-6f);
    const float far[3] = {3.0f, 0.0f, 0.0f};
    EXPECT_FALSE(ObstacleHullDistance(distance, corners, far, 0.25f, 0.5f, 1.5f));
    // A miss resets the distance, so the 0.75 from the earlier call does not linger.
    EXPECT_EQ(distance, 0.0f);
    EXPECT_FALSE(ObstacleHullDistance(distance, corners, inside, 0.25f, 2.5f, 3.0f));
}
