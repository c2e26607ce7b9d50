#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/Sphere.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/TestSupport/MathTestUtilities.h"

namespace
{
// Six inward planes of the box [-1, 1]³.
void UnitCubePlanes(Plane out[6])
{
    out[0] = Plane(1, 0, 0, 1);
    out[1] = Plane(-1, 0, 0, 1);
    out[2] = Plane(0, 1, 0, 1);
    out[3] = Plane(0, -1, 0, 1);
    out[4] = Plane(0, 0, 1, 1);
    out[5] = Plane(0, 0, -1, 1);
}

// n planes that every box near the origin passes, and one at index reject
// that rejects everything (x >= 100).
std::vector<Plane> PassingPlanesWithOneRejecting(int n, int reject)
{
    std::vector<Plane> planes(size_t(n), Plane(0, 1, 0, 50));
    if (reject >= 0)
        planes[size_t(reject)] = Plane(1, 0, 0, -100);
    return planes;
}
}

TEST(GeometryCulling, BoxAgainstPlaneSets)
{
    Plane cube[6];
    UnitCubePlanes(cube);
    struct Case
    {
        const char* name;
        AABB box;
        bool visible;
    } cases[] = {
        {"inside", AABB({0, 0, 0}, {0.5f, 0.5f, 0.5f}), true},
        {"straddling a plane", AABB({1.2f, 0, 0}, {0.5f, 0.5f, 0.5f}), true},
        {"touching from outside (|n|·e + n·c + d = 0)", AABB({2, 0, 0}, {1, 1, 1}), true},
        {"just outside +x", AABB({2.0001f, 0, 0}, {1, 1, 1}), false},
        {"outside -z", AABB({0, 0, -3}, {1, 1, 1}), false},
        {"outside two planes", AABB({5, 5, 0}, {1, 1, 1}), false},
        {"enclosing", AABB({0, 0, 0}, {10, 10, 10}), true},
    };
    alignas(16) __m128 packed[8];
    const int vectors = PackPlanesForSimd(cube, 6, packed);
    for (const Case& c : cases)
    {
        EXPECT_EQ(IntersectAABBPlaneBounds(c.box, cube, 6), c.visible) << c.name;
        EXPECT_EQ(IntersectAABBFrustumFull(c.box, cube), c.visible) << c.name;
        EXPECT_EQ(IntersectAABBPlaneMask(c.box, cube, 63u), c.visible) << c.name;
        EXPECT_EQ(TestPlanesAABB(cube, 6, c.box), c.visible) << c.name;
        EXPECT_EQ(IntersectAABBPackedPlanes(c.box, packed, vectors), c.visible) << c.name;
    }

    // Scale of a plane does not change the answer.
    Plane scaled[6];
    for (int i = 0; i < 6; ++i)
        scaled[i] = Plane(cube[i].normal * 7.0f, cube[i].distance * 7.0f);
    for (const Case& c : cases)
        EXPECT_EQ(IntersectAABBPlaneBounds(c.box, scaled, 6), c.visible) << c.name;
}

TEST(GeometryCulling, MaskSelectsPlanesAndCountBuildsTheMask)
{
    const AABB box({0, 0, 0}, {1, 1, 1});
    // Plane 6 rejects: count 6 (mask 63) does not reach it, count 7 does.
    std::vector<Plane> planes = PassingPlanesWithOneRejecting(7, 6);
    EXPECT_TRUE(TestPlanesAABB(planes.data(), 6, box));
    EXPECT_TRUE(IntersectAABBPlaneMask(box, planes.data(), 63u));
    EXPECT_FALSE(TestPlanesAABB(planes.data(), 7, box));
    EXPECT_FALSE(IntersectAABBPlaneMask(box, planes.data(), 64u));
    EXPECT_TRUE(IntersectAABBPlaneMask(box, planes.data(), 0x3Fu));
    EXPECT_TRUE(IntersectAABBPlaneMask(box, planes.data(), 0u));

    // Nothing to test is a pass, whatever the planes hold.
    EXPECT_TRUE(TestPlanesAABB(planes.data(), 0, box));
    EXPECT_TRUE(TestPlanesAABB(planes.data(), -3, box));
}

TEST(GeometryCulling, MasksWithBit31AndSetsOf32OrMorePlanesAreTested)
{
    const AABB box({0, 0, 0}, {1, 1, 1});
    struct Case
    {
        int count;
        int reject; // -1: none
        bool visible;
    } cases[] = {
        {31, 30, false}, {32, 31, false}, {32, -1, true}, {33, 32, false},
        {40, 35, false}, {40, 39, false}, {40, -1, true}, {64, 63, false},
    };
    for (const Case& c : cases)
    {
        std::vector<Plane> planes = PassingPlanesWithOneRejecting(c.count, c.reject);
        EXPECT_EQ(TestPlanesAABB(planes.data(), c.count, box), c.visible) << c.count << " planes, rejecting " << c.reject;
        EXPECT_EQ(IntersectAABBPlaneBounds(box, planes.data(), c.count), c.visible) << c.count;
    }

    // The top bit alone and the full mask end and test plane 31.
    std::vector<Plane> planes = PassingPlanesWithOneRejecting(32, 31);
    EXPECT_FALSE(IntersectAABBPlaneMask(box, planes.data(), 0x80000000u));
    EXPECT_FALSE(IntersectAABBPlaneMask(box, planes.data(), 0xFFFFFFFFu));
    EXPECT_TRUE(IntersectAABBPlaneMask(box, planes.data(), 0x7FFFFFFFu));
    planes = PassingPlanesWithOneRejecting(32, -1);
    EXPECT_TRUE(IntersectAABBPlaneMask(box, planes.data(), 0xFFFFFFFFu));
}

TEST(GeometryCulling, PackedLayoutRepeatsTheLastPlane)
{
    Plane planes[5];
    for (int i = 0; i < 5; ++i)
        planes[i] = Plane(float(i) + 0.1f, float(i) + 0.2f, float(i) + 0.3f, float(i) + 0.4f);
    alignas(16) __m128 packed[8];
    ASSERT_EQ(PackPlanesForSimd(planes, 5, packed), 8);
    for (int vector = 0; vector < 8; ++vector)
    {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, packed[vector]);
        const int component = vector % 4;
        for (int lane = 0; lane < 4; ++lane)
        {
            int plane = (vector / 4) * 4 + lane;
            if (plane > 4)
                plane = 4;
            const float expected = component < 3 ? planes[plane].normal[component] : planes[plane].distance;
            EXPECT_EQ(lanes[lane], expected) << "vector " << vector << " lane " << lane;
        }
    }
    EXPECT_EQ(PackPlanesForSimd(planes, 4, packed), 4);
    EXPECT_EQ(PackPlanesForSimd(planes, 1, packed), 4);
    EXPECT_EQ(PackPlanesForSimd(planes, 0, packed), 0);
    EXPECT_EQ(PackPlanesForSimd(planes, -1, packed), 0);
}

TEST(GeometryCulling, PackedTestsMatchTheScalarOnes)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
    std::uniform_real_distribution<float> size(0.0f, 3.0f);
    std::uniform_int_distribution<int> planeCount(1, 13);
    int visible = 0, culled = 0;
    for (int trial = 0; trial < 2000; ++trial)
    {
        const int count = planeCount(rng);
        Plane planes[13];
        for (int i = 0; i < count; ++i)
            planes[i] = Plane(coord(rng), coord(rng), coord(rng), coord(rng) * 3.0f);
        alignas(16) __m128 packed[16];
        const int vectors = PackPlanesForSimd(planes, count, packed);
        for (int b = 0; b < 8; ++b)
        {
            const AABB box({coord(rng), coord(rng), coord(rng)}, {size(rng), size(rng), size(rng)});
            const bool scalar = IntersectAABBPlaneBounds(box, planes, count);
            ASSERT_EQ(IntersectAABBPackedPlanes(box, packed, vectors), scalar) << "trial " << trial;
            (scalar ? visible : culled)++;

            const Sphere sphere(box.m_Center, size(rng));
            bool sphereVisible = true;
            for (int i = 0; i < count; ++i)
                if (planes[i].GetDistanceToPoint(sphere.m_Center) < -sphere.m_Radius)
                    sphereVisible = false;
            ASSERT_EQ(IntersectSpherePackedPlanes(sphere, packed, vectors), sphereVisible) << "trial " << trial;
        }
    }
    // Both outcomes were exercised.
    EXPECT_GT(visible, 1000);
    EXPECT_GT(culled, 1000);
}

TEST(GeometryCulling, SphereAgainstPackedPlanes)
{
    Plane cube[6];
    UnitCubePlanes(cube);
    alignas(16) __m128 packed[8];
    const int vectors = PackPlanesForSimd(cube, 6, packed);
    EXPECT_TRUE(IntersectSpherePackedPlanes(Sphere({0, 0, 0}, 0.1f), packed, vectors));
    EXPECT_TRUE(IntersectSpherePackedPlanes(Sphere({2, 0, 0}, 1.0f), packed, vectors)); // touching
    EXPECT_FALSE(IntersectSpherePackedPlanes(Sphere({2.01f, 0, 0}, 1.0f), packed, vectors));
    EXPECT_FALSE(IntersectSpherePackedPlanes(Sphere({0, -4, 0}, 2.9f), packed, vectors));
}

TEST(GeometryCulling, SphereAgainstBoxAndDistanceBehindPlanes)
{
    const AABB box({0, 0, 0}, {1, 1, 1});
    EXPECT_FALSE(IntersectAABBSphere(box, Sphere({3, 0, 0}, 2.0f))); // squared distance = radius²
    EXPECT_TRUE(IntersectAABBSphere(box, Sphere({3, 0, 0}, 2.001f)));
    EXPECT_TRUE(IntersectAABBSphere(box, Sphere({0.5f, 0, 0}, 0.01f)));
    EXPECT_FALSE(IntersectAABBSphere(box, Sphere({2, 2, 2}, 1.7f))); // sqrt(3) away
    EXPECT_TRUE(IntersectAABBSphere(box, Sphere({2, 2, 2}, 1.75f)));

    Plane cube[6];
    UnitCubePlanes(cube);
    EXPECT_EQ(SmallestDistanceBehindPlanes({0.5f, 0, 0}, cube, 6), 0.0f);
    // 2 behind x >= -1 and 5 behind y >= -1.
    EXPECT_EQ(SmallestDistanceBehindPlanes({-3, -6, 0}, cube, 6), 2.0f);
    EXPECT_EQ(SmallestDistanceBehindPlanes({-3, -6, 0}, cube, 0), 0.0f);
}

TEST(GeometryCulling, SphereAgainstTransformedBox)
{
    const AABB unit({0, 0, 0}, {1, 1, 1});

    // Identity without scale: the same as the plain box test.
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> coord(-3.0f, 3.0f);
    for (int i = 0; i < 200; ++i)
    {
        const Sphere s({coord(rng), coord(rng), coord(rng)}, coord(rng) + 3.0f);
        EXPECT_EQ(IntersectSphereTransformedAABB(unit, Matrix4x4f::identity, kNoScaleTransform, s), IntersectAABBSphere(unit, s));
    }

    struct Case
    {
        const char* name;
        Matrix4x4f m;
        Sphere sphere;
        bool hit;
    };
    Matrix4x4f uniform;
    uniform.SetTRS({5, 0, 0}, Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)), {2, 2, 2});
    Matrix4x4f stretched;
    stretched.SetTRS({10, 0, 0}, Quaternionf(), {1, 2, 3}); // world box [9, 11] x [-2, 2] x [-3, 3]
    // Axes 45° apart: x runs along (1, 0, 0), y along (1, 1, 0), z doubled.
    Matrix4x4f sheared = Matrix4x4f::identity;
    sheared.SetAxisY({1, 1, 0});
    sheared.SetAxisZ({0, 0, 2});
    const Case cases[] = {
        {"uniform: 3 away, radius above", uniform, Sphere({5, 5, 0}, 3.01f), true},
        {"uniform: 3 away, radius below", uniform, Sphere({5, 5, 0}, 2.99f), false},
        {"stretched: touching", stretched, Sphere({13, 0, 0}, 2.0f), false},
        {"stretched: just over", stretched, Sphere({13, 0, 0}, 2.01f), true},
        {"stretched: near a z edge", stretched, Sphere({12, 0, 4}, 1.5f), true},
        {"stretched: beyond a z edge", stretched, Sphere({12, 0, 4}, 1.4f), false},
        {"stretched: box centre inside", stretched, Sphere({10.5f, 0, 0}, 1.0f), true},
        // Nearest face x - y = 1 is sqrt(2) away from (3, 0, 0).
        {"sheared: past the slanted face", sheared, Sphere({3, 0, 0}, 1.5f), true},
        {"sheared: short of the slanted face", sheared, Sphere({3, 0, 0}, 1.3f), false},
        // The y = 1 face is 2 below (0, 3, 0).
        {"sheared: above the top face", sheared, Sphere({0, 3, 0}, 2.1f), true},
        {"sheared: short of the top face", sheared, Sphere({0, 3, 0}, 1.9f), false},
    };
    for (const Case& c : cases)
    {
        const int scaleClass = ComputeMatrixScaleType(c.m);
        EXPECT_EQ(IntersectSphereTransformedAABB(unit, c.m, scaleClass, c.sphere), c.hit)
            << c.name << " (scale class " << scaleClass << ")";
    }
    EXPECT_EQ(ComputeMatrixScaleType(uniform), kUniformScaleTransform);
    EXPECT_EQ(ComputeMatrixScaleType(sheared), kNonUniformScaleTransform);
}
