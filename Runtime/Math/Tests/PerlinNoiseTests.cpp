/*
 * Checks a 2D Perlin noise function against its permutation table, precomputed values and the
 * properties that callers can rely on. The noise is zero at integer points, even in x and in y,
 * and repeats with period 256. The same rules are then pushed to huge and infinite inputs, and
 * finally to several threads at once, where equal inputs must give equal results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "Runtime/Math/PerlinNoise.h"

TEST(PerlinNoise, PermutationIsTheReferenceTableTwice)
{
    const int start[] = {151, 160, 137, 91, 90, 15};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(GetPerlinPermutation(i), start[i]);
    EXPECT_EQ(GetPerlinPermutation(255), 180);
    // With 256 entries in [0, 256) and no repeats, the first half must hold every value once.
    bool seen[256] = {};
    for (int i = 0; i < 256; ++i)
    {
        const int v = GetPerlinPermutation(i);
        // The range checks are fatal because v indexes seen just below.
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 256);
        EXPECT_FALSE(seen[v]) << v;
        seen[v] = true;
        EXPECT_EQ(GetPerlinPermutation(i + 256), v);
    }
}

TEST(PerlinNoise, ReferenceValues)
{
    // Computed independently in double precision from the same table.
    const struct
    {
        float x, y;
        double expected;
    } cases[] = {
        {0.5f, 0.5f, 0.125},
        {1.25f, 3.75f, -0.10083675384521484},
        {10.1f, -7.3f, -0.3814004035199997},
        {123.456f, 78.9f, -0.1028962657489253},
        {0.3f, 0.0f, -0.13692},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(PerlinNoise2D(c.x, c.y), c.expected, 2e-5) << c.x << ", " << c.y;
    // The script variant shifts and scales the raw noise: 0.125 becomes 0.815 / 1.483, about
    // 0.5496.
    EXPECT_NEAR(PerlinNoise2DForScripts(0.5f, 0.5f), (0.125 + 0.69) / 1.483, 1e-6);
}

TEST(PerlinNoise, LatticeSymmetryAndPeriod)
{
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j)
            EXPECT_EQ(PerlinNoise2D(float(i * 17), float(j * 5)), 0.0f) << i << "," << j;
    const float points[][2] = {{0.375f, 1.625f}, {5.5f, 2.25f}, {100.125f, 3.875f}, {0.3f, 0.7f}};
    for (const auto& p : points)
    {
        const float v = PerlinNoise2D(p[0], p[1]);
        EXPECT_EQ(PerlinNoise2D(-p[0], p[1]), v);
        EXPECT_EQ(PerlinNoise2D(p[0], -p[1]), v);
        // Shifted by whole periods; larger magnitudes keep fewer fraction bits.
        EXPECT_NEAR(PerlinNoise2D(p[0] + 256.0f, p[1]), v, 1e-4f);
        EXPECT_NEAR(PerlinNoise2D(p[0], p[1] + 512.0f), v, 1e-4f);
    }
}

TEST(PerlinNoise, HugeInputsReduceInsteadOfOverflowing)
{
    // Floats from 2^31 on are multiples of 256: they sample like 0, not like
    // an out-of-range conversion.
    const float huge[] = {2147483648.0f, 3.5e9f, 1e20f, -1e30f, std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity()};
    for (float y : {0.5f, 0.3f, 7.75f})
    {
        const float atZero = PerlinNoise2D(0.0f, y);
        // Guards the comparisons below: if the noise at x = 0 were zero, a result that had
        // collapsed to zero would pass unnoticed.
        ASSERT_NE(atZero, 0.0f) << y;
        for (float h : huge)
        {
            EXPECT_EQ(PerlinNoise2D(h, y), atZero) << h;
            EXPECT_EQ(PerlinNoise2D(y, h), PerlinNoise2D(y, 0.0f)) << h;
        }
    }
}

TEST(PerlinNoise, SameValueOnEveryThread)
{
    float values[4] = {};
    std::thread threads[4];
    for (int i = 0; i < 4; ++i)
        threads[i] = std::thread([&values, i] { values[i] = PerlinNoise2D(12.34f, 56.78f); });
    // Joining first makes the writes to values visible here and ends the threads before the array
    // goes out of scope.
    for (std::thread& t : threads)
        t.join();
    for (float v : values)
        EXPECT_EQ(v, PerlinNoise2D(12.34f, 56.78f));
}
