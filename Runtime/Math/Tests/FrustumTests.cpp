/*
 * Checks how frustum corners are recovered from an inverse clip matrix, cut into slices and
 * enclosed in spheres, and how pyramid corners are placed by a transform. The data flows in that
 * order: a clip-to-world matrix yields eight corners, two fractions pick a slice of them, and the
 * slice yields a centre and radius. These steps share one corner layout, near face in 0 to 3 and
 * far face in 4 to 7, with i and i + 4 on the same side edge.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/TestSupport/MathTestUtilities.h"

using mathtest::VectorsNear;

namespace
{
// The order matters: entries i and i + 4 differ only in z, and the tests use i < 4 to mean the
// near face.
const Vector3f kClipCorners[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};

// Clip-to-world of a camera at position looking down -Z.
Matrix4x4f PerspectiveClipToWorld(const Vector3f& position, float nearPlane, float farPlane)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, nearPlane, farPlane);
    Matrix4x4f view;
    // The camera has no rotation, so moving the world by -position is the whole view transform.
    view.SetTranslate(-position);
    Matrix4x4f clipToWorld;
    Matrix4x4f::Invert_Full(projection * view, clipToWorld);
    return clipToWorld;
}
}

TEST(GeometryFrustum, CornersFromMatrix)
{
    Matrix4x4f ortho;
    // The camera looks down -Z, so clip z = -1 corresponds to z = +1 here. That is why the
    // expected corners below negate z.
    ortho.SetOrtho(-1, 1, -1, 1, -1, 1);
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::Invert_Full(ortho, inverse));
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(inverse, corners);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(VectorsNear(corners[i], Vector3f(kClipCorners[i].x, kClipCorners[i].y, -kClipCorners[i].z), 1e-6f)) << i;

    // A perspective frustum: near corners at z = -0.5, far at z = -100, and
    // each corner projects back onto its clip corner.
    const Matrix4x4f clipToWorld = PerspectiveClipToWorld({0, 0, 0}, 0.5f, 100.0f);
    Matrix4x4f worldToClip;
    ASSERT_TRUE(Matrix4x4f::Invert_Full(clipToWorld, worldToClip));
    GetFrustumCornersFromMatrix(clipToWorld, corners);
    for (int i = 0; i < 8; ++i)
    {
        // The far corners get a looser tolerance because float error in the inverse grows with
        // depth.
        EXPECT_NEAR(corners[i].z, i < 4 ? -0.5f : -100.0f, i < 4 ? 1e-5f : 1e-2f) << i;
        Vector3f back;
        worldToClip.PerspectiveMultiplyPoint3(corners[i], back);
        EXPECT_TRUE(VectorsNear(back, kClipCorners[i], 1e-3f)) << i;
    }

    // A corner whose w is zero comes out as the origin.
    Matrix4x4f flat = Matrix4x4f::identity;
    flat.Get(3, 3) = 0.0f;
    flat.Get(3, 0) = 1.0f;
    flat.Get(3, 1) = 1.0f; // w = x + y: zero at corners 1, 3, 5 and 7
    GetFrustumCornersFromMatrix(flat, corners);
    EXPECT_EQ(corners[1], Vector3f::zero);
    EXPECT_EQ(corners[3], Vector3f::zero);
    EXPECT_EQ(corners[7], Vector3f::zero);
    // Corner 0 is (-1, -1, -1) with w = -2, so the divide gives 0.5 in each component; a negative
    // w is divided like any other.
    EXPECT_TRUE(VectorsNear(corners[0], Vector3f(0.5f, 0.5f, 0.5f), 1e-6f));
}

TEST(GeometryFrustum, Slices)
{
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(PerspectiveClipToWorld({1, 2, 3}, 1.0f, 50.0f), corners);

    Vector3f slice[8];
    // The full range has to return the corners bit for bit, so the interpolation may not add
    // rounding at fractions 0 and 1.
    GetFrustumSlice(corners, 0.0f, 1.0f, slice);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(slice[i], corners[i]) << i;

    // Fractions run linearly along the side edges in world space, not in clip depth. With planes
    // at 1 and 50, 0.25 lies at depth 13.25 and 0.5 at 25.5.
    GetFrustumSlice(corners, 0.25f, 0.5f, slice);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(VectorsNear(slice[i], Lerp(corners[i], corners[i + 4], 0.25f), 1e-4f)) << i;
        EXPECT_TRUE(VectorsNear(slice[i + 4], Lerp(corners[i], corners[i + 4], 0.5f), 1e-4f)) << i;
    }
}

TEST(GeometryFrustum, SliceBoundingSphereCandidates)
{
    struct Case
    {
        const char* name;
        float nearHalf, farHalf, nearZ, farZ, farShiftX;
        Vector3f center;
        // For the cube, a sphere on the near diagonal has radius sqrt(2), but the far corners are
        // sqrt(6) from its centre, so the circumsphere of radius sqrt(3) is expected. In the far
        // diagonal row the near corners are only about 0.52 from the centre, well within sqrt(8).
        float radius;
    } cases[] = {
        // The unit cube: neither diagonal sphere holds the other end.
        {"cube: circumsphere", 1, 1, -1, 1, 0, {0, 0, 0}, std::sqrt(3.0f)},
        // A small near face close to a large far face: the far diagonal.
        {"far diagonal", 0.1f, 2, 1, 1.5f, 0, {0, 0, 1.5f}, std::sqrt(8.0f)},
        // A small far face next to the near face's left edge: the edge s0-s3.
        {"near edge", 2, 0.1f, 0, 0.5f, -2, {-2, 0, 0}, 2},
    };
    for (const Case& c : cases)
    {
        Vector3f slice[8];
        for (int i = 0; i < 8; ++i)
        {
            const bool far = i >= 4;
            const float h = far ? c.farHalf : c.nearHalf;
            // Scales the clip square separately for each end; only the far face is shifted in x.
            slice[i] = Vector3f(kClipCorners[i].x * h + (far ? c.farShiftX : 0.0f), kClipCorners[i].y * h, far ? c.farZ : c.nearZ);
        }
        Vector3f center;
        float radius = -1;
        CalculateFrustumSliceBoundingSphere(slice, center, radius);
        EXPECT_TRUE(VectorsNear(center, c.center, 1e-5f)) << c.name;
        EXPECT_NEAR(radius, c.radius, 1e-5f) << c.name;
    }

    // Slices of a real camera frustum are held whole.
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(PerspectiveClipToWorld({4, -1, 2}, 0.3f, 200.0f), corners);
    // Neighbouring ranges share an end, so together they cover the frustum from near to far.
    const float splits[][2] = {{0, 0.05f}, {0.05f, 0.2f}, {0.2f, 0.6f}, {0.6f, 1}};
    for (const auto& split : splits)
    {
        Vector3f slice[8];
        GetFrustumSlice(corners, split[0], split[1], slice);
        Vector3f center;
        float radius;
        // Only containment is checked, so a larger sphere than necessary also passes. The relative
        // part of the allowance matters for the last split, whose radius is in the hundreds.
        CalculateFrustumSliceBoundingSphere(slice, center, radius);
        for (int i = 0; i < 8; ++i)
            EXPECT_LE(Magnitude(slice[i] - center), radius * 1.0001f + 1e-4f) << "split " << split[0] << " corner " << i;
    }
}

TEST(GeometryFrustum, CircumsphereThroughFourPoints)
{
    std::mt19937 rng(5);
    // Normalising three normal draws gives directions spread evenly over the sphere, with no bias
    // towards the corners of a cube.
    std::normal_distribution<float> d(0.0f, 1.0f);
    for (int trial = 0; trial < 20; ++trial)
    {
        const Vector3f center(d(rng) * 5, d(rng) * 5, d(rng) * 5);
        const float radius = 1.0f + std::fabs(d(rng)) * 3;
        Vector3f points[4];
        for (Vector3f& p : points)
            p = center + Normalize(Vector3f(d(rng), d(rng), d(rng))) * radius;
        Vector3f outCenter;
        float outRadius;
        // Four points that do not share a plane lie on exactly one sphere, so the one they were
        // built from has to come back. Nearly coplanar points magnify rounding, hence the loose
        // 1e-2.
        CalculateCircumsphere(points, outCenter, outRadius);
        EXPECT_TRUE(VectorsNear(outCenter, center, 1e-2f)) << trial;
        EXPECT_NEAR(outRadius, radius, 1e-2f) << trial;
    }
}

TEST(GeometryFrustum, PyramidCorners)
{
    Matrix4x4f m;
    m.SetTR({1, 2, 3}, Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f))); // 90° about Y: z -> x
    Vector3f out[5];
    CalculatePyramidCorners(4.0f, 2.0f, m, out);
    // The apex comes first, at the transform's position. The base corners are (-2, -2, 4), (2, -2,
    // 4), (2, 2, 4) and (-2, 2, 4) in local space; the turn maps z to x and x to -z, so the first
    // lands at (1 + 4, 2 - 2, 3 + 2) = (5, 0, 5).
    const Vector3f expected[5] = {{1, 2, 3}, {5, 0, 5}, {5, 0, 1}, {5, 4, 1}, {5, 4, 5}};
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(VectorsNear(out[i], expected[i], 1e-5f)) << i;
}
