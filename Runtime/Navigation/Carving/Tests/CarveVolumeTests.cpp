// Carve volumes and the convex helpers: hulls, simplification, offsets with
// their bevels, plane clipping, and the volumes of upright, tilted, thin and
// degenerate shapes.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "Runtime/Navigation/Carving/CarveVolume.h"

namespace
{
dynamic_array<Vector2f> Poly2(std::initializer_list<Vector2f> points) { return dynamic_array<Vector2f>(points, kMemTempAlloc); }

dynamic_array<Vector3f> Poly3(std::initializer_list<Vector3f> points) { return dynamic_array<Vector3f>(points, kMemTempAlloc); }

// A plane holds an outward normal and an offset, and the inside is where the sum is zero or less.
// A point exactly on a plane counts as inside, a zero plane excludes nothing, and an empty volume
// contains every point.
bool Inside(const CarveVolume& volume, const Vector3f& p)
{
    for (const Vector4f& pl : volume)
        if (pl.x * p.x + pl.y * p.y + pl.z * p.z + pl.w > 0.0f)
            return false;
    return true;
}

CarveShape Box(const Vector3f& centre, const Vector3f& extents, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    CarveShape shape;
    shape.kind = kCarveShapeBox;
    shape.centre = centre;
    shape.extents = extents;
    shape.xAxis = x;
    shape.yAxis = y;
    shape.zAxis = z;
    // Along a world axis, the half size adds up the extents, each weighted by how far its box axis
    // leans that way. The plank tilted by 45 degrees further down gets 0.1 * 0.7071 + 2 * 0.7071 =
    // 1.485 in y. The axes must have unit length for this to hold.
    Vector3f half(extents.x * std::fabs(x.x) + extents.y * std::fabs(y.x) + extents.z * std::fabs(z.x),
                  extents.x * std::fabs(x.y) + extents.y * std::fabs(y.y) + extents.z * std::fabs(z.y),
                  extents.x * std::fabs(x.z) + extents.y * std::fabs(y.z) + extents.z * std::fabs(z.z));
    shape.bounds = MinMaxAABB(centre - half, centre + half);
    return shape;
}

CarveShape UprightBox(const Vector3f& centre, const Vector3f& extents)
{
    return Box(centre, extents, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
}

// Shoelace sum: with y drawn upwards, counter-clockwise points give a positive area and clockwise
// ones a negative area. The corners (0,0), (2,0), (2,2), (0,2) give +4. An empty polygon gives
// zero.
float SignedArea(const dynamic_array<Vector2f>& p)
{
    float a = 0.0f;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const Vector2f& u = p[i];
        const Vector2f& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a * 0.5f;
}
} // namespace

TEST(CarveConvex, SquareHullsToTheSameClockwiseVerticesInAnyOrderAndDropsEdgePoints)
{
    Vector2f corners[4] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    // The loop ends when next_permutation wraps round to ascending order, so only a sorted start
    // makes it cover all 24 orders.
    int order[4] = {0, 1, 2, 3};
    dynamic_array<Vector2f> first(kMemTempAlloc);
    do
    {
        dynamic_array<Vector2f> points(kMemTempAlloc);
        for (int i : order)
            points.push_back(corners[i]);
        points.push_back(Vector2f(2, 1)); // on an edge
        points.push_back(Vector2f(1, 1)); // inside
        dynamic_array<Vector2f> hull(kMemTempAlloc);
        ConvexHull2D(points, hull);
        ASSERT_EQ(hull.size(), 4u);
        EXPECT_LT(SignedArea(hull), 0.0f) << "clockwise in (x, z)";
        EXPECT_FLOAT_EQ(std::fabs(SignedArea(hull)), 4.0f);
        if (first.empty())
            first = hull;
        // Comparing index by index pins the starting vertex too, not just the cyclic order.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(hull[i], first[i]);
    } while (std::next_permutation(order, order + 4));
}

TEST(CarveConvex, SimplifyDropsOnlyVerticesNearTheirNeighboursSegment)
{
    // The second point lies 0.004 from the segment between its neighbours, under the tolerance of
    // 0.01, so it goes and (2, 0) moves down to index 1. In the next polygon the same point lies
    // 0.02 away and stays.
    dynamic_array<Vector2f> poly = Poly2({{0, 0}, {1, 0.004f}, {2, 0}, {2, 2}, {0, 2}});
    SimplifyPolygon2D(poly, 0.01f);
    ASSERT_EQ(poly.size(), 4u);
    EXPECT_EQ(poly[1], Vector2f(2, 0));

    dynamic_array<Vector2f> kept = Poly2({{0, 0}, {1, 0.02f}, {2, 0}, {2, 2}});
    SimplifyPolygon2D(kept, 0.01f);
    EXPECT_EQ(kept.size(), 4u);

    // The test runs while three vertices remain, so a line stops at two.
    dynamic_array<Vector2f> line = Poly2({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    SimplifyPolygon2D(line, 0.5f);
    EXPECT_EQ(line.size(), 2u);
}

TEST(CarveConvex, OffsetMovesRightAnglesToTheCornerPointAndBevelsSharperCorners)
{
    // Clockwise square: each corner moves diagonally by r along both edges.
    dynamic_array<Vector2f> square(kMemTempAlloc);
    {
        // These points run counter-clockwise; the hull turns them into the clockwise winding that
        // the offset is given here.
        dynamic_array<Vector2f> pts = Poly2({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        ConvexHull2D(pts, square);
    }
    dynamic_array<Vector2f> out(kMemTempAlloc);
    OffsetConvexPolygon2D(square, 0.5f, out);
    ASSERT_EQ(out.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        // Pairing vertices by index works only because no right angle is bevelled, so each input
        // corner yields one output vertex in the same order.
        Vector2f d(out[i].x - square[i].x, out[i].y - square[i].y);
        EXPECT_NEAR(std::fabs(d.x), 0.5f, 1e-6f);
        EXPECT_NEAR(std::fabs(d.y), 0.5f, 1e-6f);
        // Away from the square's centre.
        EXPECT_GT(d.x * (square[i].x - 0.5f) + d.y * (square[i].y - 0.5f), 0.0f);
    }

    // A pointed outline: the sharp tip becomes two vertices, the right
    // angles and the obtuse corners one each.
    dynamic_array<Vector2f> thin(kMemTempAlloc);
    {
        // The tip at the origin opens by about 19 degrees. A plain corner point there would lie
        // 0.5 * sqrt(37), about 3.04, from the tip, so it is cut into two vertices, which makes
        // six from five.
        dynamic_array<Vector2f> pts = Poly2({{0, 0}, {6, 1}, {8, 1}, {8, -1}, {6, -1}});
        ConvexHull2D(pts, thin);
    }
    ASSERT_EQ(thin.size(), 5u);
    // The output still holds the square's four vertices here, so a size of six also shows that the
    // call replaces old contents.
    OffsetConvexPolygon2D(thin, 0.5f, out);
    EXPECT_EQ(out.size(), 6u);
    // Every offset vertex keeps at least r from the triangle.
    for (const Vector2f& v : out)
    {
        float nearest = std::numeric_limits<float>::max();
        for (size_t i = 0; i < thin.size(); ++i)
        {
            const Vector2f& a = thin[i];
            const Vector2f& b = thin[(i + 1) % thin.size()];
            float dx = b.x - a.x, dy = b.y - a.y;
            // This projects the vertex onto the edge as a fraction of its length. Without the
            // clamp the distance would be to the endless line, which can pass much closer to the
            // vertex than the edge itself does.
            float t = std::clamp(((v.x - a.x) * dx + (v.y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
            float px = a.x + dx * t - v.x, py = a.y + dy * t - v.y;
            nearest = std::min(nearest, std::sqrt(px * px + py * py));
        }
        EXPECT_GE(nearest, 0.5f - 1e-4f);
    }
}

TEST(CarveConvex, EdgePlanesPointOutwardsAndShortEdgesGiveTheZeroPlane)
{
    // Plane i belongs to the edge from vertex i to the next one. Vertices 1 and 2 are about
    // 0.000001 apart, too close to give a direction, yet their edge still fills slot 1, so plane
    // and edge indices stay in step.
    dynamic_array<Vector3f> poly = Poly3({{0, 0, 0}, {0, 0, 1}, {0, 0, 1.000001f}, {1, 0, 1}, {1, 0, 0}});
    dynamic_array<Vector4f> planes(kMemTempAlloc);
    PolygonEdgePlanes(poly, planes);
    ASSERT_EQ(planes.size(), 5u);
    EXPECT_EQ(planes[1], Vector4f(0, 0, 0, 0));
    Vector3f centre(0.5f, 3.0f, 0.5f);
    for (size_t i = 0; i < planes.size(); ++i)
    {
        if (i == 1)
            continue;
        const Vector4f& p = planes[i];
        EXPECT_FLOAT_EQ(p.y, 0.0f);
        EXPECT_NEAR(p.x * p.x + p.z * p.z, 1.0f, 1e-6f);
        EXPECT_LT(p.x * centre.x + p.z * centre.z + p.w, 0.0f) << "edge " << i;
    }
}

TEST(CarveConvex, ClipByPlaneClassifiesAndCuts)
{
    const Vector4f xBelow1(1, 0, 0, -1); // inside: x <= 1
    struct Case
    {
        const char* name;
        dynamic_array<Vector3f> polygon;
        // -1 means wholly inside, 1 wholly outside and 0 cut; the output count is checked for cut
        // polygons alone.
        int side;
        size_t outCount;
    };
    Case cases[] = {
        {"touching at a vertex stays whole", Poly3({{1, 0, 0}, {0, 0, 1}, {0, 0, -1}}), -1, 0},
        {"wholly outside", Poly3({{2, 0, 0}, {3, 0, 1}, {3, 0, -1}}), 1, 0},
        {"a vertex outside: one corner becomes two", Poly3({{2, 0, 0}, {0, 0, 1}, {0, 0, -1}}), 0, 4},
        {"two vertices outside", Poly3({{0, 0, 0}, {2, 0, 1}, {2, 0, -1}}), 0, 3},
    };
    for (Case& c : cases)
    {
        // The marker vertex tells an untouched output from one that was cleared. For the third
        // case the cuts fall at (1, 0, 0.5) and (1, 0, -0.5), which join the two vertices kept to
        // make four.
        dynamic_array<Vector3f> out = Poly3({{9, 9, 9}});
        int side = ClipPolygonByPlane(xBelow1, c.polygon, out);
        EXPECT_EQ(side, c.side) << c.name;
        if (side == 0)
        {
            EXPECT_EQ(out.size(), c.outCount) << c.name;
            for (const Vector3f& v : out)
                EXPECT_LE(v.x, 1.0f + 1e-6f) << c.name;
        }
        else
        {
            EXPECT_EQ(out.size(), 1u) << c.name << ": output untouched";
        }
    }
}

TEST(CarveConvex, ClippingByManyPlanesGrowsPastThirtyTwoVertices)
{
    // A large square clipped by 64 planes tangent to a circle: the result is
    // the 64-gon, well past any fixed buffer of distances.
    dynamic_array<Vector3f> poly = Poly3({{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}});
    dynamic_array<Vector4f> planes(kMemTempAlloc);
    const int kPlanes = 64;
    for (int i = 0; i < kPlanes; ++i)
    {
        float a = float(i) * 2.0f * 3.14159265f / float(kPlanes);
        // The normals point away from the origin and each plane lies at distance 1, so the origin
        // stays inside all of them and the polygon left over has an inradius of 1.
        planes.push_back(Vector4f(std::cos(a), 0.0f, std::sin(a), -1.0f));
    }
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    ClipPolygonByPlanes(poly, planes, scratch);
    EXPECT_EQ(poly.size(), size_t(kPlanes));
    for (const Vector3f& v : poly)
        EXPECT_LE(std::sqrt(v.x * v.x + v.z * v.z), 1.0f / std::cos(3.14159265f / kPlanes) + 1e-4f);
    float area = 0.0f;
    for (size_t i = 0; i < poly.size(); ++i)
    {
        const Vector3f& u = poly[i];
        const Vector3f& v = poly[(i + 1) % poly.size()];
        area += u.x * v.z - v.x * u.z;
    }
    // A regular n-gon with inradius 1 has area n * tan(pi / n), here about 3.144, and its corners
    // lie 1 / cos(pi / n) from the centre, about 1.0012. The loop above checks against that corner
    // distance.
    EXPECT_NEAR(std::fabs(area) * 0.5f, float(kPlanes) * std::tan(3.14159265f / kPlanes), 1e-3f);

    dynamic_array<Vector4f> away(kMemTempAlloc);
    away.push_back(Vector4f(-1, 0, 0, 10)); // inside: x >= 10
    ClipPolygonByPlanes(poly, away, scratch);
    EXPECT_TRUE(poly.empty());
}

TEST(CarveVolumes, ThinUprightBoxIsItsWidenedFootprintWithASlabFromAgentHeightBelowToItsTop)
{
    // Volumes are built relative to the tile centre, so the box at world (5, 1, 5) is probed round
    // (0, 1, 0).
    const Vector3f tile(5, 0, 5);
    const float a = 2.0f, r = 0.5f;
    CarveShape shape = UprightBox(Vector3f(5, 1, 5), Vector3f(0.05f, 1.0f, 1.0f));
    CarveVolume volume(kMemTempAlloc);
    ASSERT_TRUE(BuildBoxCarveVolume(volume, shape, tile, a, r));
    EXPECT_EQ(volume.size(), 6u) << "four sides and the slab, no caps";
    struct Probe
    {
        Vector3f p;
        bool inside;
    };
    // Relative to the tile centre: the box spans x +-0.05, y 0..2, z +-1.
    Probe probes[] = {
        {{0, 1, 0}, true},      {{0.54f, 1, 0}, true},    {{0.56f, 1, 0}, false},    {{0, 1, 1.49f}, true},
        {{0, 1, 1.51f}, false}, {{0, -1.99f, 0}, true},   {{0, -2.01f, 0}, false},   {{0, 1.99f, 0}, true},
        {{0, 2.01f, 0}, false}, {{0.5f, 1, 1.45f}, true}, {{0.54f, 1, 1.49f}, true},
    };
    // The probes lie 0.01 either side of each limit: x at 0.05 + 0.5 = 0.55, z at 1 + 0.5 = 1.5,
    // and y from 0 - 2 = -2 up to 2. The last one, near both side limits, is more than the radius
    // from the box corner, so it passes only if the corner is not rounded or bevelled.
    for (const Probe& pr : probes)
        EXPECT_EQ(Inside(volume, pr.p), pr.inside) << pr.p.x << " " << pr.p.y << " " << pr.p.z;
}

TEST(CarveVolumes, BoxTiltedFortyFiveDegreesAddsTheTwoHorizontalCaps)
{
    const Vector3f tile(0, 0, 0);
    const float a = 2.0f, r = 0.5f;
    const float c = 0.70710677f;
    // A plank: a cube's bent axis would stay upright.
    CarveShape shape = Box(Vector3f(0, 3, 0), Vector3f(1, 0.1f, 2), Vector3f(1, 0, 0), Vector3f(0, c, c), Vector3f(0, -c, c));
    CarveVolume volume(kMemTempAlloc);
    ASSERT_TRUE(BuildBoxCarveVolume(volume, shape, tile, a, r));
    ASSERT_GE(volume.size(), 4u);
    // The caps are the last two planes, the lower one first. The box spans y from 1.515 to 4.485,
    // so the lower cap keeps y >= 1.515 - 2 = -0.485 and the upper one y <= 4.485.
    const Vector4f& low = volume[volume.size() - 2];
    const Vector4f& high = volume[volume.size() - 1];
    EXPECT_EQ(low, Vector4f(0, -1, 0, shape.bounds.GetMin().y - a));
    EXPECT_EQ(high, Vector4f(0, 1, 0, -shape.bounds.GetMax().y));
    EXPECT_TRUE(Inside(volume, Vector3f(0, 3, 0)));
    EXPECT_FALSE(Inside(volume, Vector3f(0, shape.bounds.GetMax().y + 0.01f, 0)));

    // Upright and scaled: no caps.
    CarveShape upright = UprightBox(Vector3f(0, 3, 0), Vector3f(2, 0.5f, 3));
    ASSERT_TRUE(BuildBoxCarveVolume(volume, upright, tile, a, r));
    EXPECT_EQ(volume.size(), 6u);
}

TEST(CarveVolumes, CollinearFootprintBecomesABevelledOutlineAndAPointFails)
{
    const float a = 1.0f, r = 0.5f;
    CarveShape shape = UprightBox(Vector3f(0, 0, 0), Vector3f(1, 1, 0));
    // Seen from above, these four points fall on just two places, (-1, 0) and (1, 0), so the
    // footprint has length but no area.
    Vector3f segment[4] = {{-1, 0, 0}, {1, 0, 0}, {-1, 1, 0}, {1, 1, 0}};
    CarveVolume volume(kMemTempAlloc);
    ASSERT_TRUE(BuildCarveVolume(segment, 4, shape, Vector3f(0, 0, 0), a, r, volume));
    EXPECT_EQ(volume.size(), 4u + 2u) << "four outline planes round the segment, then the slab";
    EXPECT_TRUE(Inside(volume, Vector3f(0, 0.5f, 0.45f)));
    EXPECT_FALSE(Inside(volume, Vector3f(0, 0.5f, 0.55f)));
    EXPECT_TRUE(Inside(volume, Vector3f(1.2f, 0.5f, 0)));

    Vector3f point[2] = {{0, 0, 0}, {0, 1, 0}};
    // A stray plane goes in first, so the empty volume afterwards shows that a failed build clears
    // what it was given.
    volume.push_back(Vector4f(1, 2, 3, 4));
    EXPECT_FALSE(BuildCarveVolume(point, 2, shape, Vector3f(0, 0, 0), a, r, volume));
    EXPECT_TRUE(volume.empty());
}

TEST(CarveVolumes, CapsuleMakesThirtyFourPointsAndCoversItsWidenedCircle)
{
    CarveShape shape = UprightBox(Vector3f(3, 2, 4), Vector3f(0.5f, 1.5f, 0.5f));
    shape.kind = kCarveShapeCapsule;
    Vector3f points[kCarveCapsulePointCount];
    // The half height of 1.5 includes the round end, so the inner segment reaches 1.5 - 0.5 = 1
    // from the centre. The octagon encloses the circle, which makes its corner radius 0.5 /
    // cos(22.5 degrees), about 0.541, and puts the poles at 2 +- 1.541.
    CarveCapsulePoints(shape, Vector3f(3, 0, 4), points);
    // The poles sit at the segment's ends plus the octagon's radius.
    const float R = 0.5f / std::cos(3.14159265f / 8.0f);
    EXPECT_NEAR(points[32].y, 2.0f - (R + 1.0f), 1e-5f);
    EXPECT_NEAR(points[33].y, 2.0f + (R + 1.0f), 1e-5f);

    CarveVolume volume(kMemTempAlloc);
    const float a = 2.0f, r = 0.25f;
    ASSERT_TRUE(BuildCapsuleCarveVolume(volume, shape, Vector3f(3, 0, 4), a, r));
    EXPECT_EQ(volume.size(), 8u + 2u);
    // Steps of 22.5 degrees meet both the flats and the corners of the octagon. Its flats lie at
    // 0.5 + 0.25 = 0.75 and its corners at about 0.812, so 0.74 is inside and 0.9 outside in each
    // direction.
    for (int k = 0; k < 16; ++k)
    {
        float t = float(k) * 3.14159265f / 8.0f;
        EXPECT_TRUE(Inside(volume, Vector3f(std::cos(t) * 0.74f, 1.0f, std::sin(t) * 0.74f)));
        EXPECT_FALSE(Inside(volume, Vector3f(std::cos(t) * 0.9f, 1.0f, std::sin(t) * 0.9f)));
    }
}

TEST(CarveVolumes, NonFiniteShapesFailLikeDegenerateOnes)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CarveShape good = UprightBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    CarveShape bad[4] = {good, good, good, good};
    // Each copy spoils one field, so centre, extents, axes and bounds must each be enough to
    // refuse the shape. The last has finite corners and fails through its bounds alone.
    bad[0].centre.x = nan;
    bad[1].extents.y = inf;
    bad[2].yAxis.z = nan;
    bad[3].bounds = MinMaxAABB(Vector3f(-inf, 0, 0), Vector3f(1, 1, 1));
    CarveVolume volume(kMemTempAlloc);
    // This leaves planes in the volume, so the first bad shape has something to clear.
    ASSERT_TRUE(BuildBoxCarveVolume(volume, good, Vector3f(0, 0, 0), 1, 0.5f));
    for (const CarveShape& s : bad)
    {
        EXPECT_FALSE(BuildBoxCarveVolume(volume, s, Vector3f(0, 0, 0), 1, 0.5f));
        EXPECT_TRUE(volume.empty());
        EXPECT_FALSE(BuildCapsuleCarveVolume(volume, s, Vector3f(0, 0, 0), 1, 0.5f));
    }
}
