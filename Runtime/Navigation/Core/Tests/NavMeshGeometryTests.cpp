/*
 * Checks the mesh geometry functions against small cases worked out by hand and against stepwise
 * reference versions on random points. The Ref functions do the arithmetic one rounded operation
 * at a time, and the random test demands exactly equal floats, so merely reordering operations in
 * a tested function can make it fail. The generator has a fixed seed, and a failing random case
 * prints its number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Navigation/Core/NavMeshGeometry.h"

namespace
{
// The reference evaluates each operation in double and rounds it to float.
float R(double v) { return float(v); }

// One +, -, * or / on floats done in double and then rounded gives the same value as the float
// operation, so this equals plain float code without fused multiply-add. t stays 0 for a segment
// with no x/z length.
float RefSegXZ(const float p[3], const float a[3], const float b[3], float& t)
{
    const float dx = R(double(b[0]) - a[0]), dz = R(double(b[2]) - a[2]);
    const float len = R(double(R(double(dx) * dx)) + R(double(dz) * dz));
    t = 0.0f;
    if (len > 0.0f)
    {
        const float num = R(double(R(double(R(double(p[0]) - a[0])) * dx)) + R(double(R(double(p[2]) - a[2])) * dz));
        t = std::clamp(R(double(num) / len), 0.0f, 1.0f);
    }
    const float ex = R(double(R(double(a[0]) + R(double(t) * dx))) - p[0]);
    const float ez = R(double(R(double(a[2]) + R(double(t) * dz))) - p[2]);
    return R(double(R(double(ex) * ex)) + R(double(ez) * ez));
}

// Twice the signed area in x/z, positive when a, b, c turn clockwise with x to the right and z up:
// (0, 0), (0, 1), (1, 0) gives 1 * 1 - 0 * 0 = 1.
float RefTriArea(const float a[3], const float b[3], const float c[3])
{
    return R(double(R(double(R(double(b[2]) - a[2])) * R(double(c[0]) - a[0]))) -
             R(double(R(double(c[2]) - a[2])) * R(double(b[0]) - a[0])));
}

// Solves for p in x/z as a + u * (c - a) + v * (b - a). height is written only for a point inside,
// so inside must be looked at first.
void RefHeight(const float p[3], const float a[3], const float b[3], const float c[3], bool& inside, float& height)
{
    auto sub = [](const float* x, const float* y, float* out) {
        for (int k = 0; k < 3; ++k)
            out[k] = R(double(x[k]) - y[k]);
    };
    auto dotXZ = [](const float* x, const float* y) { return R(double(R(double(x[0]) * y[0])) + R(double(x[2]) * y[2])); };
    float v0[3], v1[3], v2[3];
    sub(c, a, v0);
    sub(b, a, v1);
    sub(p, a, v2);
    const float d00 = dotXZ(v0, v0), d01 = dotXZ(v0, v1), d02 = dotXZ(v0, v2), d11 = dotXZ(v1, v1), d12 = dotXZ(v1, v2);
    const float denom = R(double(R(double(d00) * d11)) - R(double(d01) * d01));
    inside = false;
    if (denom == 0.0f)
        return;
    // Multiplying by a rounded inverse can differ in the last bit from dividing, and the results
    // are compared exactly, so this form matters.
    const float inv = R(1.0 / denom);
    const float u = R(double(R(double(R(double(d11) * d02)) - R(double(d01) * d12))) * inv);
    const float v = R(double(R(double(R(double(d00) * d12)) - R(double(d01) * d02))) * inv);
    inside = u >= -1e-4f && v >= -1e-4f && R(double(u) + v) <= 1.0001f;
    if (inside)
        height = R(double(R(double(a[1]) + R(double(v0[1]) * u))) + R(double(v1[1]) * v));
}

void RandomPoint(std::mt19937& rng, float p[3])
{
    std::uniform_real_distribution<float> d(-10.0f, 10.0f);
    for (int i = 0; i < 3; ++i)
        p[i] = d(rng);
}
} // namespace

TEST(NavMeshGeometry, SegmentDistanceEdgeCases)
{
    const struct
    {
        // Expected are squared distances with their t, first in x/z and then in 3D. For p = (6, 1,
        // 0) the nearest point is the end (4, 0, 0): x/z gives 2 * 2 = 4, and 3D adds the height
        // for 4 + 1 = 5.
        float p[3], a[3], b[3];
        float xz, xzT, full, fullT;
    } cases[] = {
        // Zero-length segment: distance to the point, t = 0.
        {{3, 0, 4}, {0, 0, 0}, {0, 0, 0}, 25.0f, 0.0f, 25.0f, 0.0f},
        // Before the start and past the end clamp.
        {{-2, 0, 0}, {0, 0, 0}, {4, 0, 0}, 4.0f, 0.0f, 4.0f, 0.0f},
        {{6, 1, 0}, {0, 0, 0}, {4, 0, 0}, 4.0f, 1.0f, 5.0f, 1.0f},
        // Height ignored in XZ only.
        {{2, 3, 1}, {0, 0, 0}, {4, 0, 0}, 1.0f, 0.5f, 10.0f, 0.5f},
        // A vertical segment has zero XZ length.
        {{1, 5, 0}, {0, 0, 0}, {0, 10, 0}, 1.0f, 0.0f, 1.0f, 0.5f},
    };
    for (const auto& c : cases)
    {
        float t = -1;
        EXPECT_FLOAT_EQ(DistancePtSegSqrXZ(c.p, c.a, c.b, t), c.xz);
        EXPECT_FLOAT_EQ(t, c.xzT);
        EXPECT_FLOAT_EQ(DistancePtSegSqr(c.p, c.a, c.b, t), c.full);
        EXPECT_FLOAT_EQ(t, c.fullT);
    }
}

TEST(NavMeshGeometry, RandomCasesMatchTheStepwiseReference)
{
    std::mt19937 rng(12345);
    for (int i = 0; i < 10000; ++i)
    {
        float p[3], a[3], b[3], c[3];
        RandomPoint(rng, p);
        RandomPoint(rng, a);
        RandomPoint(rng, b);
        RandomPoint(rng, c);
        float t = 0, refT = 0;
        ASSERT_EQ(DistancePtSegSqrXZ(p, a, b, t), RefSegXZ(p, a, b, refT)) << i;
        ASSERT_EQ(t, refT) << i;
        ASSERT_EQ(TriArea2DXZ(a, b, c), RefTriArea(a, b, c)) << i;
        // The 3D distance agrees with the XZ one when all heights are equal.
        float flatP[3] = {p[0], 1.0f, p[2]}, flatA[3] = {a[0], 1.0f, a[2]}, flatB[3] = {b[0], 1.0f, b[2]};
        float t3 = 0;
        ASSERT_EQ(DistancePtSegSqr(flatP, flatA, flatB, t3), RefSegXZ(p, a, b, refT)) << i;
        bool refInside = false;
        float refHeight = 0;
        RefHeight(p, a, b, c, refInside, refHeight);
        float h = 0;
        ASSERT_EQ(ClosestHeightPointTriangle(p, a, b, c, h), refInside) << i;
        if (refInside)
        {
            ASSERT_EQ(h, refHeight) << i;
        }
        // The closest point of the triangle is never farther than any vertex.
        float closest[3];
        ClosestPtPointTriangle(closest, p, a, b, c);
        auto d2 = [&](const float* v) {
            return (v[0] - p[0]) * (v[0] - p[0]) + (v[1] - p[1]) * (v[1] - p[1]) + (v[2] - p[2]) * (v[2] - p[2]);
        };
        // The slack covers rounding. Its absolute part matters when p is almost on a vertex and
        // the relative part shrinks to nearly nothing.
        ASSERT_LE(d2(closest), std::min({d2(a), d2(b), d2(c)}) * (1.0f + 1e-5f) + 1e-5f) << i;
    }
}

TEST(NavMeshGeometry, TriangleHeightTolerance)
{
    // With these corners u is simply p.x and v is p.z, so the cases probe the tolerance directly:
    // -0.00005 is above -1e-4 and inside, -0.001 is not, and 0.50004 twice sums to 1.00008, still
    // within 1.0001. The triangle lies level at height 1, hence the one expected height.
    const float a[3] = {0, 1, 0}, b[3] = {0, 1, 1}, c[3] = {1, 1, 0};
    const struct
    {
        float x, z;
        bool inside;
    } cases[] = {{0.25f, 0.25f, true}, {-0.00005f, 0.5f, true}, {-0.001f, 0.5f, false}, {0.6f, 0.6f, false}, {0.50004f, 0.50004f, true}};
    for (const auto& c2 : cases)
    {
        const float p[3] = {c2.x, 0, c2.z};
        float h = -7;
        EXPECT_EQ(ClosestHeightPointTriangle(p, a, b, c, h), c2.inside) << c2.x << "," << c2.z;
        if (c2.inside)
        {
            EXPECT_FLOAT_EQ(h, 1.0f);
        }
    }
    // Passing a twice makes one edge vector zero, so the denominator is 0 and no point counts as
    // inside.
    const float d[3] = {2, 0, 2};
    const float p[3] = {0.1f, 0, 0.1f};
    float h = 0;
    EXPECT_FALSE(ClosestHeightPointTriangle(p, a, a, d, h)) << "degenerate";
}

TEST(NavMeshGeometry, PolygonTests)
{
    // Unit square wound as the tile writer winds it.
    const float square[12] = {0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0};
    const struct
    {
        float x, z;
        bool inside;
    } points[] = {{0.5f, 0.5f, true}, {0.0f, 0.5f, true}, {1.0f, 1.0f, true}, {1.01f, 0.5f, false}, {0.5f, -0.01f, false}};
    for (const auto& pt : points)
    {
        const float p[3] = {pt.x, 0, pt.z};
        EXPECT_EQ(PointInConvexPolyXZ(p, square, 4), pt.inside) << pt.x << "," << pt.z;
    }
    const float anywhere[3] = {50, 0, 50};
    // Without vertices there is no edge to reject the point, so even a far one is expected inside.
    EXPECT_TRUE(PointInConvexPolyXZ(anywhere, square, 0));

    // Shares only the edge x = 1 with the square; contact without common area is not an overlap.
    const float touching[12] = {1, 0, 0, 1, 0, 1, 2, 0, 1, 2, 0, 0};
    const float overlapping[12] = {0.5f, 0, 0, 0.5f, 0, 1, 1.5f, 0, 1, 1.5f, 0, 0};
    const float apart[12] = {3, 0, 0, 3, 0, 1, 4, 0, 1, 4, 0, 0};
    EXPECT_FALSE(OverlapPolyPolyXZ(square, 4, touching, 4));
    EXPECT_TRUE(OverlapPolyPolyXZ(square, 4, overlapping, 4));
    EXPECT_FALSE(OverlapPolyPolyXZ(square, 4, apart, 4));

    float tmin, tmax;
    int segMin, segMax;
    const float outA[3] = {-1, 0, 2}, outB[3] = {2, 0, 2};
    EXPECT_FALSE(IntersectSegmentPolyXZ(outA, outB, square, 4, tmin, tmax, segMin, segMax));
    // From x = -1 to 0.5 is a length of 1.5, and the square begins after 1, so tmin is 2/3. The
    // segment ends inside, which leaves tmax at 1 and segMax at -1. Going on to x = 3 makes the
    // length 4: entry at 1/4 and exit at 2/4.
    const float start[3] = {-1, 0, 0.5f}, inside[3] = {0.5f, 0, 0.5f};
    ASSERT_TRUE(IntersectSegmentPolyXZ(start, inside, square, 4, tmin, tmax, segMin, segMax));
    EXPECT_EQ(segMax, -1);
    EXPECT_NE(segMin, -1);
    EXPECT_FLOAT_EQ(tmin, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(tmax, 1.0f);
    const float through[3] = {3, 0, 0.5f};
    ASSERT_TRUE(IntersectSegmentPolyXZ(start, through, square, 4, tmin, tmax, segMin, segMax));
    EXPECT_FLOAT_EQ(tmin, 0.25f);
    EXPECT_FLOAT_EQ(tmax, 0.5f);

    float ed[4], et[4];
    const float outside[3] = {0.5f, 0, 2};
    // The distances are filled in for an outside point too: from z = 2 to the edge at z = 1 it is
    // 1.
    EXPECT_FALSE(DistancePtPolyEdgesSqr(outside, square, 4, ed, et));
    EXPECT_FLOAT_EQ(*std::min_element(ed, ed + 4), 1.0f);
    EXPECT_TRUE(DistancePtPolyEdgesSqr(inside, square, 4, ed, et));
}

TEST(NavMeshGeometry, ProfilesAndLists)
{
    const float points[9] = {1, 0.0f, 2, 1, 0.5f, 1, 1, 1.0f, 0};
    NavProfilePoint out[3];
    ProjectEdgeProfile(0, points, 3, out);
    EXPECT_EQ(out[0].u, 0.0f); // reversed so that u increases
    EXPECT_EQ(out[0].height, 1.0f);
    EXPECT_EQ(out[2].u, 2.0f);
    ProjectEdgeProfile(1, points, 3, out);
    EXPECT_EQ(out[1].u, 0.0f);
    EXPECT_EQ(out[1].height, 0.0f);

    const NavProfilePoint flat[2] = {{0, 0}, {1, 0}};
    const NavProfilePoint near[2] = {{0, 0.09f}, {1, 0.09f}};
    const NavProfilePoint far[2] = {{0, 0.2f}, {1, 0.2f}};
    // Its ends are 1.2 and 0.8 away from the height of far, but the lines meet at u = 0.6, where
    // -1 + 2 * 0.6 = 0.2. Comparing only the ends would miss this overlap.
    const NavProfilePoint crossing[2] = {{0, -1}, {1, 1}};
    const NavProfilePoint disjoint[2] = {{1.005f, 0}, {2, 0}};
    EXPECT_TRUE(EdgeProfilesOverlap(flat, 2, near, 2, 0.01f, 0.05f));
    EXPECT_FALSE(EdgeProfilesOverlap(flat, 2, far, 2, 0.01f, 0.05f));
    EXPECT_TRUE(EdgeProfilesOverlap(far, 2, crossing, 2, 0.01f, 0.05f));
    EXPECT_FALSE(EdgeProfilesOverlap(flat, 2, disjoint, 2, 0.01f, 0.05f));

    NavProfileEntry list[3];
    int count = 0;
    const float v[3] = {0, 0, 0};
    // Four values go into room for three: the list stays sorted, the repeated 0.5 is kept, and 0.9
    // is dropped because the list is already full.
    for (float t : {0.5f, 0.2f, 0.5f, 0.9f})
        InsertProfilePoint(list, count, 3, t, v);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<float>({list[0].t, list[1].t, list[2].t}), std::vector<float>({0.2f, 0.5f, 0.5f}));

    NavInterval intervals[kNavMaxIntervals];
    int n = 0;
    InsertInterval(intervals, n, 10, 20, 1);
    InsertInterval(intervals, n, 0, 5, 2);
    InsertInterval(intervals, n, 30, 40, 3);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(std::vector<PolyRef>({intervals[0].ref, intervals[1].ref, intervals[2].ref}), std::vector<PolyRef>({2, 1, 3}));
    // With the three intervals above this makes 23 insertions, so the check that the count stops
    // at the capacity needs kNavMaxIntervals to be no more than 23.
    for (int k = 0; k < 20; ++k)
        InsertInterval(intervals, n, 50, 60, 9);
    EXPECT_EQ(n, kNavMaxIntervals);

    // The box spans 0..2, 0..4 and 0..6. Bits 0, 1 and 2 of a corner number select the far side in
    // x, y and z: corner 5 is binary 101, so x and z are far and y is near, giving (2, 0, 6). The
    // box edge table of the obstacle shapes relies on such a numbering.
    const float centre[3] = {1, 2, 3}, ext[3] = {1, 2, 3};
    const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    float corners[8][3];
    OrientedBoxCorners(centre, ext, x, y, z, corners);
    EXPECT_EQ(std::vector<float>(corners[0], corners[0] + 3), std::vector<float>({0, 0, 0}));
    EXPECT_EQ(std::vector<float>(corners[5], corners[5] + 3), std::vector<float>({2, 0, 6}));
    EXPECT_EQ(std::vector<float>(corners[6], corners[6] + 3), std::vector<float>({0, 4, 6}));
}
