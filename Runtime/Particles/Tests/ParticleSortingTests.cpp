// Particle drawing order: distance and age keys, the integer comparison,
// the in-place permutation of particles and render attributes, and the
// stack and heap homes of the keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemSorting.h"

namespace
{
// The camera at the origin with no rotation looks along +z; its view
// matrix flips z, and so does the inverse the sort is given.
Matrix4x4f CameraToWorld()
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(2, 2) = -1.0f;
    return m;
}

void MakeParticles(ParticleSystemParticles& ps, const std::vector<float>& z, const std::vector<float>& ages)
{
    ASSERT_TRUE(ps.Resize(z.size()));
    for (size_t i = 0; i < z.size(); ++i)
    {
        ps.position[i] = Vector3f(float(i), 0.0f, z[i]);
        ps.velocity[i] = Vector3f(0.0f, float(i), 0.0f);
        ps.size[i] = float(i);
        ps.agePercent[i] = i < ages.size() ? ages[i] : 0.0f;
    }
}

TEST(ParticleSortingTest, KeysAndDrawingOrderOfEachMode)
{
    const float behind = -1.1920929e-07f;
    struct Case
    {
        int mode;
        std::vector<float> z;
        std::vector<float> ages;
        std::vector<float> keys;
        // The original index of each slot after the sort.
        std::vector<int> order;
    };
    const Case cases[] = {
        {1, {1, 5, 3}, {}, {-1, -5, -3}, {1, 2, 0}},
        // Behind the camera: the smallest key, drawn after all in front.
        {1, {1, 5, -2, 3}, {}, {-1, -5, behind, -3}, {1, 3, 0, 2}},
        // On the camera plane too.
        {1, {0, 4}, {}, {behind, -4}, {1, 0}},
        {3, {0, 0, 0}, {10, 80, 40}, {10, 80, 40}, {1, 2, 0}},
        {2, {0, 0, 0}, {10, 80, 40}, {90, 20, 60}, {0, 2, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " first z " << c.z[0]);
        ParticleSystemParticles ps;
        MakeParticles(ps, c.z, c.ages);
        const Matrix4x4f m = CameraToWorld();
        const float plane[4] = {m.m_Data[2], m.m_Data[6], m.m_Data[10], 0.0f};
        std::vector<ParticleSortKey> keys(c.z.size());
        CalculateSortKeys(keys.data(), plane, ps, c.mode);
        for (size_t i = 0; i < keys.size(); ++i)
        {
            EXPECT_EQ(keys[i].index, i);
            EXPECT_FLOAT_EQ(keys[i].key, c.keys[i]) << i;
        }
        SortParticles(m, ps, c.mode, nullptr, false);
        for (size_t i = 0; i < c.order.size(); ++i)
        {
            // Every array moved together.
            EXPECT_EQ(ps.position[i].x, float(c.order[i])) << i;
            EXPECT_EQ(ps.velocity[i].y, float(c.order[i])) << i;
            EXPECT_EQ(ps.size[i], float(c.order[i])) << i;
        }
    }
}

TEST(ParticleSortingTest, TheCameraPositionIsTheZeroOfTheDistance)
{
    Matrix4x4f m = CameraToWorld();
    m.Get(2, 3) = 10.0f; // camera at z = 10, looking along +z
    ParticleSystemParticles ps;
    MakeParticles(ps, {11, 9, 20}, {});
    SortParticles(m, ps, 1, nullptr, false);
    EXPECT_EQ(ps.position[0].z, 20.0f);
    EXPECT_EQ(ps.position[1].z, 11.0f);
    EXPECT_EQ(ps.position[2].z, 9.0f);
}

TEST(ParticleSortingTest, AttributesMoveOnlyWhenAsked)
{
    for (bool permute : {false, true})
    {
        ParticleSystemParticles ps;
        MakeParticles(ps, {1, 5, 3}, {});
        ColorRGBA32 colors[3] = {ColorRGBA32(0, 0, 0, 0), ColorRGBA32(1, 1, 1, 1), ColorRGBA32(2, 2, 2, 2)};
        float sizes[3] = {0, 1, 2};
        float frames[3] = {0.0f, 0.1f, 0.2f};
        ParticleRenderAttributes attributes;
        attributes.color = colors;
        attributes.size = sizes;
        attributes.sheetFrame = frames;
        attributes.capacity = 3;
        SortParticles(CameraToWorld(), ps, 1, &attributes, permute);
        const int moved[3] = {1, 2, 0};
        for (int i = 0; i < 3; ++i)
        {
            const int expected = permute ? moved[i] : i;
            EXPECT_EQ(sizes[i], float(expected)) << permute << i;
            EXPECT_EQ(colors[i].r, expected) << permute << i;
            EXPECT_FLOAT_EQ(frames[i], 0.1f * expected) << permute << i;
        }
    }
}

// 248 keys fit the stack buffer, 249 take the heap; both sort alike and
// move every array and the attributes with their particle.
TEST(ParticleSortingTest, KeysOnTheStackUpTo248AndOnTheHeapBeyond)
{
    EXPECT_TRUE(ParticleSortKeysFitOnStack(248));
    EXPECT_FALSE(ParticleSortKeysFitOnStack(249));
    for (size_t n : {size_t(248), size_t(249), size_t(5000)})
    {
        std::vector<float> z(n);
        for (size_t i = 0; i < n; ++i)
            z[i] = float((i * 7919) % n) + 1.0f;
        ParticleSystemParticles ps;
        ps.SetUsesAxisOfRotation();
        MakeParticles(ps, z, {});
        std::vector<ColorRGBA32> colors(n);
        std::vector<float> sizes(n);
        for (size_t i = 0; i < n; ++i)
        {
            ps.axisOfRotation[i] = Vector3f(0.0f, 0.0f, float(i));
            colors[i] = ColorRGBA32(uint8_t(i), uint8_t(i >> 8), 0, 255);
            sizes[i] = float(i);
        }
        ParticleRenderAttributes attributes;
        attributes.color = colors.data();
        attributes.size = sizes.data();
        attributes.capacity = n;
        SortParticles(CameraToWorld(), ps, 1, &attributes, true);
        for (size_t i = 0; i + 1 < n; ++i)
            ASSERT_GT(ps.position[i].z, ps.position[i + 1].z) << n << " at " << i;
        // Every array and attribute moved with its particle.
        for (size_t i = 0; i < n; ++i)
        {
            const float was = ps.position[i].x;
            const size_t from = size_t(was);
            ASSERT_EQ(ps.velocity[i].y, was) << n << " at " << i;
            ASSERT_EQ(ps.size[i], was) << n << " at " << i;
            ASSERT_EQ(ps.axisOfRotation[i].z, was) << n << " at " << i;
            ASSERT_EQ(sizes[i], was) << n << " at " << i;
            ASSERT_EQ(colors[i].r, uint8_t(from)) << n << " at " << i;
            ASSERT_EQ(colors[i].g, uint8_t(from >> 8)) << n << " at " << i;
        }
        // The permutation moved, not copied: every particle is still there.
        std::vector<bool> seen(n, false);
        for (size_t i = 0; i < n; ++i)
            seen[size_t(ps.position[i].x)] = true;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), std::ptrdiff_t(n));
    }
}

TEST(ParticleSortingTest, EqualKeysKeepEveryParticle)
{
    ParticleSystemParticles ps;
    MakeParticles(ps, {2, 2, 2, 7}, {});
    SortParticles(CameraToWorld(), ps, 1, nullptr, false);
    EXPECT_EQ(ps.position[0].x, 3.0f);
    float sum = 0;
    for (size_t i = 1; i < 4; ++i)
        sum += ps.position[i].x;
    EXPECT_EQ(sum, 3.0f);
}
}
