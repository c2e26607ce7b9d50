/*
 * Pins down the vector, quaternion and rectangle math on small hand-checked values: memory size,
 * constants, default construction, arithmetic, normalization, finiteness and rotation. Where
 * inputs are small integers or binary fractions, the results are exact in float and are compared
 * with ==. The rotations start from a rounded square root and use a tolerance instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

static_assert(sizeof(Vector2f) == 8 && sizeof(Vector3f) == 12 && sizeof(Vector4f) == 16 && sizeof(Quaternionf) == 16);
// Trivially copyable types may be copied with memcpy and held in raw buffers; a user-written copy
// constructor or destructor would break this.
static_assert(std::is_trivially_copyable_v<Vector3f> && std::is_trivially_copyable_v<Quaternionf>);

TEST(MathVector, ConstantsHoldTheirValues)
{
    struct Case
    {
        const char* name;
        Vector3f value;
        Vector3f expected;
    } cases[] = {
        {"zero", Vector3f::zero, {0, 0, 0}},   {"one", Vector3f::one, {1, 1, 1}},     {"xAxis", Vector3f::xAxis, {1, 0, 0}},
        {"yAxis", Vector3f::yAxis, {0, 1, 0}}, {"zAxis", Vector3f::zAxis, {0, 0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;

    EXPECT_EQ(Vector2f::zero, Vector2f(0, 0));
    EXPECT_EQ(Vector2f::one, Vector2f(1, 1));
    EXPECT_EQ(Vector2f::xAxis, Vector2f(1, 0));
    EXPECT_EQ(Vector2f::yAxis, Vector2f(0, 1));

    // Comparing bit patterns pins the exact stored value; 0x7F800000 is positive infinity in IEEE
    // single precision.
    uint32_t bits;
    std::memcpy(&bits, &Vector3f::infinity, 4);
    EXPECT_EQ(bits, 0x7F800000u);
    EXPECT_GT(Vector3f::infinity, 3.4028235e38f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Vector3f::infinityVec[i], Vector3f::infinity);

    std::memcpy(&bits, &Vector3f::epsilon, 4);
    // This literal rounds to the same float as 0.00001, so the header may spell the constant
    // either way.
    float expectedEpsilon = 9.99999975e-6f;
    uint32_t expectedBits;
    std::memcpy(&expectedBits, &expectedEpsilon, 4);
    EXPECT_EQ(bits, expectedBits);
}

TEST(MathVector, DefaultConstructionIsZeroAndQuaternionIsIdentity)
{
    EXPECT_EQ(Vector2f(), Vector2f::zero);
    EXPECT_EQ(Vector3f(), Vector3f::zero);
    EXPECT_EQ(Vector4f(), Vector4f(0, 0, 0, 0));
    // Unlike the vectors, a default quaternion is not zero: w = 1 makes it the rotation that
    // changes nothing.
    EXPECT_EQ(Quaternionf(), Quaternionf(0, 0, 0, 1));
}

TEST(MathVector, ArithmeticAndProducts)
{
    Vector3f a(1, 2, 3), b(-4, 5, 0.5f);
    EXPECT_EQ(a + b, Vector3f(-3, 7, 3.5f));
    EXPECT_EQ(a - b, Vector3f(5, -3, 2.5f));
    EXPECT_EQ(a * 2.0f, Vector3f(2, 4, 6));
    EXPECT_EQ(2.0f * a, Vector3f(2, 4, 6));
    EXPECT_EQ(a / 2.0f, Vector3f(0.5f, 1, 1.5f));
    EXPECT_EQ(-a, Vector3f(-1, -2, -3));
    EXPECT_EQ(Scale(a, b), Vector3f(-4, 10, 1.5f));
    EXPECT_EQ(Dot(a, b), -4 + 10 + 1.5f);
    // Right-handed: x cross y is z.
    EXPECT_EQ(Cross(Vector3f::xAxis, Vector3f::yAxis), Vector3f::zAxis);
    EXPECT_EQ(Cross(Vector3f::yAxis, Vector3f::zAxis), Vector3f::xAxis);
    // Works out to (-14, -12.5, 13).
    EXPECT_EQ(Cross(a, b), Vector3f(2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4));
    // 4 + 9 + 36 = 49, a perfect square, so the root is exact.
    EXPECT_EQ(Magnitude(Vector3f(2, 3, 6)), 7.0f);
    EXPECT_EQ(SqrMagnitude(Vector3f(2, 3, 6)), 49.0f);
    EXPECT_EQ(Lerp(a, b, 0.5f), Vector3f(-1.5f, 3.5f, 1.75f));
    EXPECT_EQ(min(a, b), Vector3f(-4, 2, 0.5f));
    EXPECT_EQ(max(a, b), Vector3f(1, 5, 3));
    EXPECT_EQ(Abs(b), Vector3f(4, 5, 0.5f));

    Vector3f c = a;
    // Adding b and taking a away returns exactly b here because no step rounds.
    c += b;
    c -= a;
    EXPECT_EQ(c, b);
    c *= 2.0f;
    c /= 4.0f;
    EXPECT_EQ(c, b * 0.5f);
    // Index 1, y and the second float behind GetPtr are the same storage.
    c[1] = 9.0f;
    EXPECT_EQ(c.y, 9.0f);
    EXPECT_EQ(c.GetPtr()[1], 9.0f);

    Vector4f v4(Vector3f(1, 2, 3), 4);
    EXPECT_EQ(v4, Vector4f(1, 2, 3, 4));
    EXPECT_EQ(Dot(v4, v4), 30.0f);
    EXPECT_EQ(v4.xyz(), Vector3f(1, 2, 3));
    EXPECT_EQ(Dot(Vector2f(1, 2), Vector2f(3, 4)), 11.0f);
    EXPECT_EQ(Magnitude(Vector2f(3, 4)), 5.0f);
}

TEST(MathVector, NormalizationAndTolerances)
{
    // The length is 5, and 3 / 5 and 4 / 5 round to the same floats as the literals 0.6 and 0.8,
    // so == holds.
    EXPECT_EQ(Normalize(Vector3f(0, 3, 4)), Vector3f(0, 0.6f, 0.8f));
    EXPECT_TRUE(std::isnan(Normalize(Vector3f::zero).x));
    EXPECT_EQ(NormalizeSafe(Vector3f::zero, Vector3f::yAxis), Vector3f::yAxis);
    // Length 5e-6 is below the 1e-5 tolerance, so the default fallback, zero, comes back.
    EXPECT_EQ(NormalizeSafe(Vector3f(5e-6f, 0, 0)), Vector3f::zero);
    EXPECT_EQ(NormalizeSafe(Vector3f(0, 0, -2)), Vector3f(0, 0, -1));
    EXPECT_TRUE(IsNormalized(Vector3f(0, 0.6f, 0.8f)));
    // 0.36 + 0.81 = 1.17, far from 1.
    EXPECT_FALSE(IsNormalized(Vector3f(0, 0.6f, 0.9f)));
    // The gap of 5e-6 is within 1e-5; the next line's 1e-4 is not.
    EXPECT_TRUE(CompareApproximately(Vector3f(1, 1, 1), Vector3f(1, 1, 1.000005f)));
    EXPECT_FALSE(CompareApproximately(Vector3f(1, 1, 1), Vector3f(1, 1, 1.0001f)));
}

// Each component on its own makes the value non-finite.
TEST(MathVector, IsFiniteLooksAtEveryComponent)
{
    const float kBad[] = {NAN, INFINITY, -INFINITY};
    EXPECT_TRUE(IsFinite(Vector2f(1, -2)));
    EXPECT_TRUE(IsFinite(Vector3f(1, 2, 3)));
    EXPECT_TRUE(IsFinite(Vector4f(1, 2, 3, -4)));
    EXPECT_TRUE(IsFinite(Quaternionf(0, 0, 0, 1)));
    EXPECT_TRUE(IsFinite(Rectf(0, 0, 3.5f, 4)));
    EXPECT_FALSE(IsFinite(Vector3f::infinityVec));
    for (float bad : kBad)
        for (int i = 0; i < 4; ++i)
        {
            // One bad component per round. Vector3f leaves out c[3] and Vector2f leaves out c[2]
            // and c[3], so they stay finite when the bad value sits there: i == 3 and i >= 2.
            float c[4] = {1, 2, 3, 4};
            c[i] = bad;
            EXPECT_EQ(IsFinite(Vector4f(c[0], c[1], c[2], c[3])), false) << i << " " << bad;
            EXPECT_EQ(IsFinite(Quaternionf(c[0], c[1], c[2], c[3])), false) << i << " " << bad;
            EXPECT_EQ(IsFinite(Rectf(c[0], c[1], c[2], c[3])), false) << i << " " << bad;
            EXPECT_EQ(IsFinite(Vector3f(c[0], c[1], c[2])), i == 3) << i << " " << bad;
            EXPECT_EQ(IsFinite(Vector2f(c[0], c[1])), i >= 2) << i << " " << bad;
        }
}

TEST(MathQuaternion, ProductConjugateAndRotation)
{
    // A quarter turn about Z: (0, 0, sin 45°, cos 45°).
    const float h = 0.70710678f;
    Quaternionf qz(0, 0, h, h);
    EXPECT_EQ(Quaternionf::identity() * qz, qz);
    EXPECT_EQ(qz * Quaternionf::identity(), qz);
    // A positive quarter turn about Z carries x onto y.
    Vector3f r = RotateVectorByQuat(qz, Vector3f::xAxis);
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.y, 1.0f, 1e-6f);
    EXPECT_NEAR(r.z, 0.0f, 1e-6f);

    // Two quarter turns make a half turn; the product applies its right operand first.
    Quaternionf qx(h, 0, 0, h);
    Vector3f composed = RotateVectorByQuat(qz * qx, Vector3f::yAxis);
    Vector3f stepwise = RotateVectorByQuat(qz, RotateVectorByQuat(qx, Vector3f::yAxis));
    EXPECT_NEAR(composed.x, stepwise.x, 1e-6f);
    EXPECT_NEAR(composed.y, stepwise.y, 1e-6f);
    EXPECT_NEAR(composed.z, stepwise.z, 1e-6f);
    // y turns to z about X; z stays put about Z.
    EXPECT_NEAR(stepwise.z, 1.0f, 1e-6f);
    // In the other order y turns to -x about Z, which stays put about X.
    EXPECT_NEAR(RotateVectorByQuat(qx * qz, Vector3f::yAxis).x, -1.0f, 1e-6f);
    // For a unit quaternion the conjugate is the inverse, so the product is the identity up to
    // rounding.
    EXPECT_TRUE(CompareApproximately(qz * Conjugate(qz), Quaternionf::identity()));
    EXPECT_EQ(Conjugate(Quaternionf(1, -2, 3, 4)), Quaternionf(-1, 2, -3, 4));
    EXPECT_EQ(Dot(Quaternionf(1, 2, 3, 4), Quaternionf(1, 1, 1, 1)), 10.0f);
    EXPECT_NEAR(Magnitude(Normalize(Quaternionf(1, 2, 3, 4))), 1.0f, 1e-6f);
}
