/*
 * Checks how curve keys with an infinite tangent hold their value. A segment between two keys
 * steps when the left key's out slope or the right key's in slope is positive infinity; the Apply
 * functions then replace the interpolated value, slope or cached coefficients, and otherwise leave
 * them alone. Vector3f decides per component, while a quaternion's value steps as a whole.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Math/Curves/SteppedKeys.h"
#include "Runtime/Math/TestSupport/MathTestUtilities.h"

TEST(SteppedKey, FloatStepsOnlyOnPositiveInfinity)
{
    // Negative infinity and a huge finite slope such as 1e38 do not count as stepped.
    const struct
    {
        float lhsOut, rhsIn;
        bool stepped;
    } cases[] = {{mathtest::kInf, 0.0f, true},
                 {0.0f, mathtest::kInf, true},
                 {-mathtest::kInf, 0.0f, false},
                 {0.0f, -mathtest::kInf, false},
                 {1e38f, 3.0f, false}};
    for (const auto& c : cases)
    {
        KeyframeTpl<float> lhs(0.0f, 2.0f, 0.0f, c.lhsOut);
        KeyframeTpl<float> rhs(1.0f, 5.0f, c.rhsIn, 0.0f);
        float value = 3.5f, slope = 1.25f;
        ApplySteppedValue(lhs, rhs, value);
        ApplySteppedSlope(lhs, rhs, slope);
        EXPECT_EQ(value, c.stepped ? 2.0f : 3.5f) << c.lhsOut << " " << c.rhsIn;
        EXPECT_EQ(slope, c.stepped ? mathtest::kInf : 1.25f) << c.lhsOut << " " << c.rhsIn;
    }
}

TEST(SteppedKey, Vector3fStepsPerComponent)
{
    // Only y steps, through the right key's in slope, and takes 2 from the left key; the negative
    // infinity in z has no effect.
    KeyframeTpl<Vector3f> lhs(0.0f, Vector3f(1, 2, 3), Vector3f(), Vector3f(0, 0, -mathtest::kInf));
    KeyframeTpl<Vector3f> rhs(1.0f, Vector3f(7, 8, 9), Vector3f(0, mathtest::kInf, 0), Vector3f());
    Vector3f value(4, 5, 6), slope(0.5f, 0.5f, 0.5f);
    ApplySteppedValue(lhs, rhs, value);
    ApplySteppedSlope(lhs, rhs, slope);
    EXPECT_EQ(value, Vector3f(4, 2, 6));
    EXPECT_EQ(slope, Vector3f(0.5f, mathtest::kInf, 0.5f));
}

TEST(SteppedKey, QuaternionValueStepsWholeSlopePerComponent)
{
    const Quaternionf lhsValue(0.1f, 0.2f, 0.3f, 0.9f);
    // Infinity in w alone is enough to replace the four components of the value, yet the slope
    // changes in w only.
    KeyframeTpl<Quaternionf> lhs(0.0f, lhsValue, Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, mathtest::kInf));
    KeyframeTpl<Quaternionf> rhs(1.0f, Quaternionf(1, 1, 1, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0));
    Quaternionf value(5, 5, 5, 5), slope(2, 2, 2, 2);
    ApplySteppedValue(lhs, rhs, value);
    ApplySteppedSlope(lhs, rhs, slope);
    EXPECT_EQ(value, lhsValue);
    EXPECT_EQ(slope, Quaternionf(2, 2, 2, mathtest::kInf));
    Quaternionf coeff[4] = {Quaternionf(1, 1, 1, 1), Quaternionf(2, 2, 2, 2), Quaternionf(3, 3, 3, 3), Quaternionf(4, 4, 4, 4)};
    // Zeroing the first three coefficients leaves just the last, which holds the left key's value.
    ApplySteppedCache(coeff, lhs, rhs);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(coeff[i], Quaternionf(0, 0, 0, 0)) << i;
    EXPECT_EQ(coeff[3], lhsValue);

    // Nothing stepped: every output stays.
    lhs.outSlope = Quaternionf(0, 0, 0, -mathtest::kInf);
    Quaternionf untouched[4] = {Quaternionf(1, 1, 1, 1), Quaternionf(2, 2, 2, 2), Quaternionf(3, 3, 3, 3), Quaternionf(4, 4, 4, 4)};
    ApplySteppedCache(untouched, lhs, rhs);
    EXPECT_EQ(untouched[0], Quaternionf(1, 1, 1, 1));
    EXPECT_EQ(untouched[3], Quaternionf(4, 4, 4, 4));
    value = Quaternionf(5, 5, 5, 5);
    ApplySteppedValue(lhs, rhs, value);
    EXPECT_EQ(value, Quaternionf(5, 5, 5, 5));
}
