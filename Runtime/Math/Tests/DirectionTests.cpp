/*
 * Runs the direction helpers on hand-worked tables, then puts perpendicular and orthonormal frames
 * through random vectors from fixed seeds. The tables pin what a caller gets for degenerate input
 * (zero, parallel, opposite or tiny vectors), where a fallback axis or a linear blend replaces the
 * usual formula. The groups are linked through the perpendicular fallback: its sign convention
 * decides the expected results when orthonormalising parallel vectors and when turning between
 * opposite ones, so changing it breaks several tables at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/TestSupport/MathTestUtilities.h"
#include "Runtime/Math/VectorDirections.h"

using mathtest::VectorsNear;

TEST(MathDirection, PerpendicularUnitVector)
{
    struct Case
    {
        // n need not be unit length. With a dominant z the result is (0, -z, y) scaled to length
        // 1, so (0, 0.6, 0.8) gives (0, -0.8, 0.6). Otherwise it is (-y, x, 0) scaled, so (0, 3,
        // 0) gives (-1, 0, 0).
        Vector3f n, expected;
    } cases[] = {
        {{0, 0, 1}, {0, -1, 0}},
        {{0, 0, -2}, {0, 1, 0}},
        {{1, 0, 0}, {0, 1, 0}},
        {{0, 3, 0}, {-1, 0, 0}},
        // |z| exactly at the float 1/sqrt(2) takes the x-y branch.
        {{0.70710677f, 0, 0.70710677f}, {0, 1, 0}},
        {{0, 0.6f, 0.8f}, {0, -0.8f, 0.6f}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(VectorsNear(PerpendicularUnitVector(c.n), c.expected, 1e-6f)) << c.n.x << ", " << c.n.y << ", " << c.n.z;

    std::mt19937 rng(51);
    std::uniform_real_distribution<float> d(-3, 3);
    for (int i = 0; i < 100; ++i)
    {
        // C++ leaves the evaluation order of the three draws open, so components may swap between
        // compilers. The checks below hold for whichever order is used.
        Vector3f n(d(rng), d(rng), d(rng));
        Vector3f p = PerpendicularUnitVector(n);
        EXPECT_NEAR(Magnitude(p), 1.0f, 1e-6f);
        // n is not normalised and can be about 5.2 long, which scales up the rounding error in p;
        // hence a wider tolerance than for the length.
        EXPECT_NEAR(Dot(p, n), 0.0f, 1e-5f);
    }
}

TEST(MathDirection, OrthoNormalizeFallbacks)
{
    struct Case
    {
        const char* name;
        Vector3f u, v;
        // A zero u becomes the x axis, and a v parallel to u becomes PerpendicularUnitVector(u),
        // here (0, -1, 0). In the general row u normalises to (1, 0, 0), v loses its projection of
        // 3 along it, and the remaining (0, 4, 0) normalises to (0, 1, 0).
        Vector3f expectedU, expectedV;
    } twoVector[] = {
        {"zero u", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
        {"v parallel to u", {0, 0, 1}, {0, 0, 5}, {0, 0, 1}, {0, -1, 0}},
        {"general", {2, 0, 0}, {3, 4, 0}, {1, 0, 0}, {0, 1, 0}},
        // A residual of exactly 1e-5 is still normalised by the two-vector form.
        {"residual at the tolerance", {1, 0, 0}, {0, 0, 0.00001f}, {1, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : twoVector)
    {
        // OrthoNormalize writes its results over its arguments, so it works on copies of the table
        // row.
        Vector3f u = c.u, v = c.v;
        OrthoNormalize(u, v);
        EXPECT_TRUE(VectorsNear(u, c.expectedU, 1e-6f)) << c.name;
        EXPECT_TRUE(VectorsNear(v, c.expectedV, 1e-6f)) << c.name;
    }

    // The three-vector form needs more than 1e-5 and takes the perpendicular.
    Vector3f u(1, 0, 0), v(0, 0, 0.00001f), w(0, 1, 1);
    OrthoNormalize(u, v, w);
    EXPECT_TRUE(VectorsNear(v, Vector3f(0, 1, 0), 1e-6f));
    // w is projected against the replaced v: (0, 1, 1) loses its y part to v = (0, 1, 0) and
    // leaves (0, 0, 1).
    EXPECT_TRUE(VectorsNear(w, Vector3f(0, 0, 1), 1e-6f));

    // w parallel to u becomes u x v.
    u = Vector3f(0, 2, 0);
    v = Vector3f(1, 1, 0);
    w = Vector3f(0, -3, 0);
    // v loses its y part and becomes (1, 0, 0). Removing the projection on u from w leaves
    // nothing, so w falls back to (0, 1, 0) x (1, 0, 0) = (0, 0, -1).
    OrthoNormalize(u, v, w);
    EXPECT_TRUE(VectorsNear(u, Vector3f(0, 1, 0), 1e-6f));
    EXPECT_TRUE(VectorsNear(v, Vector3f(1, 0, 0), 1e-6f));
    EXPECT_TRUE(VectorsNear(w, Vector3f(0, 0, -1), 1e-6f));
    // Zero tolerance: the fallback has to match the cross product of the returned u and v, not of
    // the incoming ones.
    EXPECT_TRUE(VectorsNear(w, Cross(u, v), 0.0f));

    // Both projections of w use the incoming w.
    std::mt19937 rng(52);
    std::uniform_real_distribution<float> d(-3, 3);
    for (int i = 0; i < 100; ++i)
    {
        Vector3f a(d(rng), d(rng), d(rng)), b(d(rng), d(rng), d(rng)), c(d(rng), d(rng), d(rng));
        // Nearly dependent vectors magnify rounding; keep well-separated frames.
        if (std::fabs(Dot(Cross(a, b), c)) < 0.2f * Magnitude(a) * Magnitude(b) * Magnitude(c))
            continue;
        // Kept because the call overwrites a and c, while the checks below compare against the
        // incoming vectors.
        Vector3f originalA = a, originalC = c;
        OrthoNormalize(a, b, c);
        // The first vector is only rescaled, never turned; the other two adapt to it.
        EXPECT_TRUE(VectorsNear(a, Normalize(originalA), 1e-6f)) << i;
        EXPECT_NEAR(Dot(a, b), 0.0f, 1e-5f) << i;
        EXPECT_NEAR(Dot(a, c), 0.0f, 1e-5f) << i;
        EXPECT_NEAR(Dot(b, c), 0.0f, 1e-5f) << i;
        EXPECT_NEAR(Magnitude(c), 1.0f, 1e-5f) << i;
        EXPECT_GT(Dot(c, originalC), 0.0f) << i; // keeps w's side

        Matrix3x3f m;
        // Column 1 is the already orthonormalised b scaled by 3, while columns 0 and 2 are raw
        // input, so the matrix overload still has lengths and a skewed third column to correct.
        m.SetBasis(originalA, b * 3.0f, originalC);
        OrthoNormalize(m);
        EXPECT_TRUE(VectorsNear(m.GetColumn(0), a, 1e-6f)) << i;
        // Keeping w's side means a left-handed input stays left-handed with determinant -1, so
        // only the absolute value is fixed.
        EXPECT_NEAR(std::fabs(m.GetDeterminant()), 1.0f, 1e-4f) << i;
    }
}

TEST(MathDirection, MoveTowards)
{
    struct Case
    {
        Vector3f current, target;
        // A step longer than the remaining distance ends on the target: 20 against a distance of
        // 10 gives (10, 0, 0), not (20, 0, 0).
        float maxDistance;
        Vector3f expected;
    } cases[] = {
        {{0, 0, 0}, {10, 0, 0}, 3, {3, 0, 0}},        {{0, 0, 0}, {10, 0, 0}, 20, {10, 0, 0}},
        {{0, 0, 0}, {3, 4, 0}, 5, {3, 4, 0}},                                                  // exactly the distance reaches the target
        {{1, 1, 1}, {1, 1, -9}, 2.5f, {1, 1, -1.5f}}, {{0, 0, 0}, {10, 0, 0}, -1, {-1, 0, 0}}, // negative steps move away
    };
    for (const Case& c : cases)
        EXPECT_TRUE(VectorsNear(MoveTowards(c.current, c.target, c.maxDistance), c.expected, 1e-6f)) << c.maxDistance;
    // A difference below the tolerance with a zero step stays put.
    EXPECT_EQ(MoveTowards(Vector3f(1, 1, 1), Vector3f(1, 1, 1.000001f), 0.0f), Vector3f(1, 1, 1));
}

TEST(MathDirection, RotateTowards)
{
    struct Case
    {
        const char* name;
        Vector3f current, target;
        // The limits act separately, one on the angle and one on the length. 0.78539819 radians is
        // 45 degrees of the 90 between the axes. Going from length 2 towards 5 with maxMagnitude 1
        // gives 3, even though the direction arrives fully. The opposite pair turns about (0, 1,
        // 0), which takes x towards -z.
        float maxRadians, maxMagnitude;
        Vector3f expected;
    } cases[] = {
        {"a quarter of the way", {1, 0, 0}, {0, 1, 0}, 0.78539819f, 0, {0.7071068f, 0.7071068f, 0}},
        {"stops at the target direction", {1, 0, 0}, {0, 1, 0}, 10, 0, {0, 1, 0}},
        {"opposite turns about the perpendicular", {1, 0, 0}, {-1, 0, 0}, 0.1f, 0, {0.9950042f, 0, -0.0998334f}},
        {"length moves at most maxMagnitude", {2, 0, 0}, {0, 5, 0}, 10, 1, {0, 3, 0}},
        {"length shrinks towards the target", {4, 0, 0}, {0, 1, 0}, 10, 1, {0, 3, 0}},
        {"zero current moves linearly", {0, 0, 0}, {0, 4, 0}, 1, 1, {0, 1, 0}},
        {"parallel moves linearly", {1, 0, 0}, {5, 0, 0}, 1, 2, {3, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(VectorsNear(RotateTowards(c.current, c.target, c.maxRadians, c.maxMagnitude), c.expected, 1e-6f)) << c.name;
}

TEST(MathDirection, SlerpVector3)
{
    // Length and direction blend independently: 2 and 3 average to 2.5, while the direction lies
    // at 45 degrees.
    Vector3f r = SlerpVector3(Vector3f(2, 0, 0), Vector3f(0, 3, 0), 0.5f);
    EXPECT_NEAR(Magnitude(r), 2.5f, 1e-6f);
    EXPECT_TRUE(VectorsNear(Normalize(r), Vector3f(0.7071068f, 0.7071068f, 0), 1e-6f));

    struct Case
    {
        const char* name;
        Vector3f a, b;
        // t is not clamped: t = 2 doubles the 90 degree turn to 180 and ends at (-1, 0, 0).
        float t;
        Vector3f expected;
    } cases[] = {
        {"t = 0", {2, 0, 0}, {0, 3, 0}, 0, {2, 0, 0}},
        {"t = 1", {2, 0, 0}, {0, 3, 0}, 1, {0, 3, 0}},
        {"t = 2 extrapolates", {1, 0, 0}, {0, 1, 0}, 2, {-1, 0, 0}},
        {"zero a blends linearly", {0, 0, 0}, {0, 4, 0}, 0.25f, {0, 1, 0}},
        {"parallel blends linearly", {1, 0, 0}, {3, 0, 0}, 0.5f, {2, 0, 0}},
        // Opposite: a half turn about PerpendicularUnitVector((1, 0, 0)) = (0, 1, 0).
        {"opposite", {1, 0, 0}, {-1, 0, 0}, 0.5f, {0, 0, -1}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(VectorsNear(SlerpVector3(c.a, c.b, c.t), c.expected, 1e-6f)) << c.name;
}

TEST(MathDirection, NormalizeByMaxComponent)
{
    struct Case
    {
        Vector3f v;
        Vector3f expected;
        // Reciprocal of the input length, or 0 when the vector counts as zero and the y axis is
        // returned. A largest component of 1e-5 still counts as zero. For (3e30, 4e30, 0),
        // dividing by 4e30 first leaves (0.75, 1, 0) of length 1.25, so the reciprocal is 0.8 /
        // 4e30 = 2e-31.
        float invLength;
    } cases[] = {
        {{0, 0, 0}, {0, 1, 0}, 0},
        {{1e-6f, -1e-5f, 1e-5f}, {0, 1, 0}, 0},
        {{1e-6f, 0, 2}, {0, 0, 1}, 0.5f},
        {{3, 4, 0}, {0.6f, 0.8f, 0}, 0.2f},
        {{0, -4, 3}, {0, -0.8f, 0.6f}, 0.2f},
        {{-2, 0, 0}, {-1, 0, 0}, 0.5f},
        // Large components do not overflow the squared length.
        {{3e30f, 4e30f, 0}, {0.6f, 0.8f, 0}, 2e-31f},
        // Ties: y wins over x only when strictly larger; x then wins over z.
        {{2, 2, 2}, {0.57735026f, 0.57735026f, 0.57735026f}, 0.28867513f},
    };
    for (const Case& c : cases)
    {
        // Starts at a value no case expects, so a call that leaves the output unwritten fails,
        // including in the zero rows.
        float invLength = -1.0f;
        Vector3f r = NormalizeByMaxComponent(c.v, invLength);
        EXPECT_TRUE(VectorsNear(r, c.expected, 1e-6f)) << c.v.x << ", " << c.v.y << ", " << c.v.z;
        // The tolerance is relative because expected values run from 2e-31 to 0.5; a fixed 1e-6
        // would accept 0 for the huge vector. Where 0 is expected the tolerance is 0 as well.
        EXPECT_NEAR(invLength, c.invLength, std::fabs(c.invLength) * 1e-6f) << c.v.x << ", " << c.v.y << ", " << c.v.z;
    }
}
