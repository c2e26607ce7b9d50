/*
 * Checks second-order spherical harmonics lighting: nine coefficients for each of three colour
 * channels, stored channel after channel, so float i belongs to channel i / 9 and term i % 9. The
 * tests add lights to a cleared probe, or feed unit coefficients to the product, and compare the
 * results with values worked out from the basis functions and normalization constants.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Math/SphericalHarmonicsL2.h"

namespace
{
// Reads the bit pattern through memcpy, which is legal where a pointer cast would break the
// aliasing rules.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

// Fills the object with 0xFF bytes first, which makes each float a NaN. A float that SetZero
// missed would stay NaN and fail the comparisons in the tests.
SphericalHarmonicsL2 Cleared()
{
    SphericalHarmonicsL2 sh;
    std::memset(&sh, 0xFF, sizeof(sh));
    sh.SetZero();
    return sh;
}

// Basis function k alone with weight 1, repeated in the four lanes, so one SHProduct call computes
// the same product four times and a test may read whichever lane it likes.
SHCoefficients4 Unit(int k)
{
    SHCoefficients4 c;
    std::memset(&c, 0, sizeof(c));
    for (int lane = 0; lane < 4; ++lane)
        c.k[k].v[lane] = 1.0f;
    return c;
}
}

TEST(SphericalHarmonics, NormalizationConstantsHaveTheirFloatBits)
{
    const float expected[kSHCoefficientCount] = {0.28209478f, -0.325735f,  0.325735f,   -0.325735f, 0.2731371f,
                                                 -0.2731371f, 0.07884789f, -0.2731371f, 0.13656855f};
    const float* K = GetSHNormalization();
    for (int k = 0; k < kSHCoefficientCount; ++k)
        EXPECT_EQ(Bits(K[k]), Bits(expected[k])) << "K" << k << " = " << K[k];
}

TEST(SphericalHarmonics, AmbientLightEntersOnlyTheConstantTerms)
{
    SphericalHarmonicsL2 sh = Cleared();
    sh.AddAmbientLight(ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f));
    // The two constants multiply to about 1, so a white ambient light of 1 is stored as 1 in the
    // constant term of each channel (i = 0, 9 and 18).
    const float expected = GetSHNormalization()[0] * 3.5449078f;
    EXPECT_NEAR(expected, 1.0f, 1e-6f);
    for (int i = 0; i < kSHFloatCount; ++i)
        EXPECT_EQ(sh.sh[i], (i % 9 == 0) ? expected : 0.0f) << i;

    // Adding accumulates: red becomes 1 + 0.5 = 1.5, green stays at 1 and blue becomes 1 + 2 = 3.
    // The alpha of 7 has no effect on the sums.
    sh.AddAmbientLight(ColorRGBAf(0.5f, 0.0f, 2.0f, 7.0f));
    EXPECT_FLOAT_EQ(sh.GetCoefficient(0, 0), expected * 1.5f);
    EXPECT_FLOAT_EQ(sh.GetCoefficient(1, 0), expected);
    EXPECT_FLOAT_EQ(sh.GetCoefficient(2, 0), expected * 3.0f);
}

TEST(SphericalHarmonics, DirectionalLightProjectsOnTheBasis)
{
    SphericalHarmonicsL2 sh = Cleared();
    // Along +z the terms that contain x or y vanish, leaving 0, 2 and 6. Each stored value is
    // basis times weight w times normalization constant.
    sh.AddDirectionalLight(Vector3f(0.0f, 0.0f, 1.0f), ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    const float w = 2.9567931f;
    EXPECT_FLOAT_EQ(sh.GetCoefficient(0, 0), 0.2820948f * w * 0.28209478f);
    EXPECT_FLOAT_EQ(sh.GetCoefficient(0, 2), 0.4886025f * w * 0.325735f);
    EXPECT_FLOAT_EQ(sh.GetCoefficient(0, 6), 0.9461747f * (1.0f - 0.33333334f) * w * 0.07884789f);
    for (int k : {1, 3, 4, 5, 7, 8})
        EXPECT_EQ(sh.GetCoefficient(0, k), 0.0f) << k;
    for (int i = 9; i < kSHFloatCount; ++i)
        EXPECT_EQ(sh.sh[i], 0.0f) << i;

    // A diagonal direction reaches the mixed terms with their signs.
    SphericalHarmonicsL2 d = Cleared();
    const float s = 1.0f / std::sqrt(3.0f);
    d.AddDirectionalLight(Vector3f(s, s, s), ColorRGBAf(0.0f, 2.0f, 0.0f, 1.0f));
    const float* K = GetSHNormalization();
    // With x = y = z the last term, built on x*x - y*y, cancels to 0, and term 6 nearly does
    // because s*s is about 1/3. Near zero a relative comparison is too strict, hence the absolute
    // tolerance below.
    const float basis[kSHCoefficientCount] = {0.2820948f,
                                              -0.4886025f * s,
                                              0.4886025f * s,
                                              -0.4886025f * s,
                                              1.0925485f * s * s,
                                              -1.0925485f * s * s,
                                              0.9461747f * (s * s - 0.33333334f),
                                              -1.0925485f * s * s,
                                              0.0f};
    for (int k = 0; k < kSHCoefficientCount; ++k)
    {
        EXPECT_NEAR(d.GetCoefficient(1, k), basis[k] * 2.0f * w * K[k], 1e-6f) << k;
        EXPECT_EQ(d.GetCoefficient(0, k), 0.0f);
    }
}

TEST(SphericalHarmonics, SumsAndFirstOrderWidening)
{
    const float l1[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    SphericalHarmonicsL2 sh = Cleared();
    // Stale value in a second-order term; SetFromL1 must overwrite it with 0.
    sh.sh[5] = 99.0f;
    sh.SetFromL1(l1);
    // The input holds constant, x, y, z per channel, while the probe stores constant, y, z, x: 1,
    // 2, 3, 4 turns into 1, 3, 4, 2.
    const float expected[3][9] = {{1, 3, 4, 2, 0, 0, 0, 0, 0}, {5, 7, 8, 6, 0, 0, 0, 0, 0}, {9, 11, 12, 10, 0, 0, 0, 0, 0}};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(sh.GetCoefficient(c, k), expected[c][k]) << c << "," << k;

    SphericalHarmonicsL2 acc = Cleared();
    // Two halves give l1 once; sh is then added and taken away again, so the sum must come back to
    // sh.
    acc.AddWeightedL1(l1, 0.5f);
    acc.AddWeightedL1(l1, 0.5f);
    acc += sh;
    acc.AddWeighted(sh, -1.0f);
    for (int i = 0; i < kSHFloatCount; ++i)
        EXPECT_FLOAT_EQ(acc.sh[i], sh.sh[i]) << i;
}

TEST(SphericalHarmonics, ProductCoefficientsAreTheGauntIntegrals)
{
    // The constant basis function times f projects back to b0 * f.
    SHCoefficients4 out;
    for (int j = 0; j < kSHCoefficientCount; ++j)
    {
        // The same out is reused for each j, so SHProduct has to overwrite its result; adding to
        // it would leave the previous j's 0.28 behind.
        SHProduct(Unit(0), Unit(j), out);
        for (int k = 0; k < kSHCoefficientCount; ++k)
            EXPECT_NEAR(out.k[k].v[0], j == k ? 0.2820948f : 0.0f, 1e-6f) << j << "," << k;
    }
    // y^2 against (z^2 - 1/3): 0.4886025^2 * 0.9461747 * (-8 pi / 45).
    SHProduct(Unit(1), Unit(1), out);
    // Different lanes are read here and below, so that each of the four gets checked.
    EXPECT_NEAR(out.k[6].v[2], -0.1261566f, 1e-6f);
    EXPECT_NEAR(out.k[8].v[2], -0.2185097f, 1e-6f);
    EXPECT_NEAR(out.k[0].v[2], 0.2820948f, 1e-6f);
    SHProduct(Unit(4), Unit(4), out);
    EXPECT_NEAR(out.k[6].v[1], -0.1802237f, 1e-6f);
    SHProduct(Unit(6), Unit(6), out);
    EXPECT_NEAR(out.k[6].v[3], 0.1802237f, 1e-6f);
    SHProduct(Unit(2), Unit(2), out);
    EXPECT_NEAR(out.k[6].v[0], 0.2523133f, 1e-6f);

    // Every coefficient that occurs is one of the known magnitudes.
    const float magnitudes[] = {0.2820948f, 0.1261566f, 0.2185097f, 0.2523133f, 0.1802237f, 0.1560784f, 0.0901119f};
    int nonZero = 0;
    for (int i = 0; i < kSHCoefficientCount; ++i)
        for (int j = 0; j < kSHCoefficientCount; ++j)
        {
            SHProduct(Unit(i), Unit(j), out);
            for (int k = 0; k < kSHCoefficientCount; ++k)
            {
                const float v = std::fabs(out.k[k].v[0]);
                if (v < 1e-6f)
                    continue;
                ++nonZero;
                bool known = false;
                for (float m : magnitudes)
                    known = known || std::fabs(v - m) < 1e-6f;
                EXPECT_TRUE(known) << i << "," << j << "," << k << ": " << v;
            }
        }
    // Keeps the loop above from passing for nothing: an all-zero product would skip each magnitude
    // check.
    EXPECT_GT(nonZero, 50);
}

TEST(SphericalHarmonics, GammaConversion)
{
    SphericalHarmonicsL2 cleared = Cleared();
    ConvertSHToGammaSpace(cleared);
    for (int i = 0; i < kSHFloatCount; ++i)
        EXPECT_EQ(cleared.sh[i], 0.0f) << i;

    // A constant probe stays constant: r0 = cubic in the harmonics domain.
    SphericalHarmonicsL2 sh = Cleared();
    sh.AddAmbientLight(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    const float K0 = GetSHNormalization()[0];
    const float inputs[3] = {0.5f, 0.25f, 1.0f};
    ConvertSHToGammaSpace(sh);
    for (int c = 0; c < 3; ++c)
    {
        // For the input 0.5: v = 0.5, q = 0.0705, t = 0.0099 and r = 1.0126.
        const double v = double(inputs[c]) * K0 * 3.5449078 / K0 * 0.2820948;
        const double q = 0.2820948 * v * v;
        const double t = 0.2820948 * q * v;
        const double r = 0.754545 * t - 2.05455 * q + 2.3 * v;
        EXPECT_NEAR(sh.GetCoefficient(c, 0), r * 3.5449078 * K0, 1e-5) << c;
        for (int k = 1; k < kSHCoefficientCount; ++k)
            EXPECT_NEAR(sh.GetCoefficient(c, k), 0.0f, 1e-7f) << c << "," << k;
    }

    // A directional probe brightens towards its direction (the cubic grows
    // faster than linear near 0) and keeps channels apart.
    SphericalHarmonicsL2 dir = Cleared();
    dir.AddDirectionalLight(Vector3f(0.0f, 1.0f, 0.0f), ColorRGBAf(0.2f, 0.0f, 0.0f, 1.0f));
    SphericalHarmonicsL2 before = dir;
    ConvertSHToGammaSpace(dir);
    for (int k : {0, 1, 6})
    {
        // Ends the test before a zero could become the divisor in the next line. The ratio also
        // fails when a sign flips, since it would be negative.
        ASSERT_NE(before.GetCoefficient(0, k), 0.0f) << k;
        EXPECT_GT(dir.GetCoefficient(0, k) / before.GetCoefficient(0, k), 1.5f) << k;
    }
    for (int k = 0; k < kSHCoefficientCount; ++k)
    {
        EXPECT_EQ(dir.GetCoefficient(1, k), 0.0f);
        EXPECT_EQ(dir.GetCoefficient(2, k), 0.0f);
    }
}
