/*
 * Checks conversions between quaternions and matrices, interpolation, the angle between rotations,
 * and the look-at and from-to builders. Components are in x, y, z, w order, and q and -q stand for
 * the same rotation, so some comparisons accept either sign while others deliberately pin one.
 * Inputs are chosen on both sides of each branch, and random rotations then cover the space
 * between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/TestSupport/MathTestUtilities.h"

using mathtest::MatricesNear;
using mathtest::QuaternionsNear;
using mathtest::RandomRotation;
using mathtest::VectorsNear;

namespace
{
// Sine and cosine of 45 degrees: a quaternion holds half the angle, so this value appears in
// quarter turns.
const float kH = 0.70710678f;

// The axis must have unit length, or the result is not a unit quaternion.
Quaternionf AxisAngle(const Vector3f& axis, float angle)
{
    float s = std::sin(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

// q and -q are the same rotation.
::testing::AssertionResult SameRotation(const Quaternionf& a, const Quaternionf& b, float tolerance)
{
    if (QuaternionsNear(a, b, tolerance) || QuaternionsNear(a, -b, tolerance))
        return ::testing::AssertionSuccess();
    // Neither sign matched, so this repeats the first comparison to return its failure message.
    return QuaternionsNear(a, b, tolerance);
}
}

TEST(MathQuaternionConversion, QuaternionToMatrix)
{
    Matrix3x3f m;
    QuaternionToMatrix(Quaternionf(0, 0, kH, kH), m); // a quarter turn about Z
    EXPECT_TRUE(MatricesNear(m, Matrix3x3f(0, -1, 0, 1, 0, 0, 0, 0, 1), 1e-6f));
    QuaternionToMatrix(Quaternionf::identity(), m);
    EXPECT_TRUE(m.IsIdentity(0.0f));

    Matrix4x4f m4;
    for (float& e : m4.m_Data)
        e = 5.0f;
    // The 4x4 constructor takes its elements column by column, so the second group (0, 0, 1, 0) is
    // the image of Y under a quarter turn about X. The 3x3 constructor used above takes rows.
    QuaternionToMatrix4x4(Quaternionf(kH, 0, 0, kH), m4);
    EXPECT_TRUE(MatricesNear(m4, Matrix4x4f(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1), 1e-6f));
}

TEST(MathQuaternionConversion, MatrixToQuaternionBranches)
{
    // The traces are 3 for the identity, 1 for the quarter turn and -1 for the half turns, where w
    // is 0 and cannot serve as a divisor. Each half turn about an axis has a different largest
    // diagonal element, and the one about (1, 1, 0) ties x with y. The signs of the results are
    // pinned too.
    struct Case
    {
        const char* name;
        Matrix3x3f m;
        Quaternionf expected;
    } cases[] = {
        {"identity (trace branch)", Matrix3x3f::identity, {0, 0, 0, 1}},
        {"half turn about X", Matrix3x3f(1, 0, 0, 0, -1, 0, 0, 0, -1), {1, 0, 0, 0}},
        {"half turn about Y", Matrix3x3f(-1, 0, 0, 0, 1, 0, 0, 0, -1), {0, 1, 0, 0}},
        {"half turn about Z", Matrix3x3f(-1, 0, 0, 0, -1, 0, 0, 0, 1), {0, 0, 1, 0}},
        {"half turn about (1, 1, 0)", Matrix3x3f(0, 1, 0, 1, 0, 0, 0, 0, -1), {kH, kH, 0, 0}},
        {"quarter turn about Z", Matrix3x3f(0, -1, 0, 1, 0, 0, 0, 0, 1), {0, 0, kH, kH}},
    };
    for (const Case& c : cases)
    {
        Quaternionf q;
        MatrixToQuaternion(c.m, q);
        EXPECT_TRUE(QuaternionsNear(q, c.expected, 1e-6f)) << c.name;
        Matrix4x4f wide(c.m);
        // The translation must not affect the conversion, so both overloads have to agree exactly.
        wide.SetPosition(Vector3f(4, 5, 6));
        Quaternionf q4;
        MatrixToQuaternion(wide, q4);
        EXPECT_EQ(q4, q) << c.name;
    }
}

TEST(MathQuaternionConversion, MatrixRoundTripThroughQuaternion)
{
    std::mt19937 rng(77);
    int negativeTrace = 0;
    for (int i = 0; i < 500; ++i)
    {
        Quaternionf q = RandomRotation(rng);
        Matrix3x3f m;
        QuaternionToMatrix(q, m);
        // The trace is 1 + 2 cos(angle), so it is zero or negative for turns of 120 degrees or
        // more. The comparison adds 0 or 1 to the count.
        negativeTrace += (m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2)) <= 0.0f;
        Quaternionf back;
        MatrixToQuaternion(m, back);
        EXPECT_NEAR(Magnitude(back), 1.0f, 1e-6f);
        // The sign of q is lost in the matrix, so the way back may return -q. The matrices
        // compared below have no such ambiguity.
        EXPECT_TRUE(SameRotation(back, q, 1e-5f)) << i;
        Matrix3x3f again;
        QuaternionToMatrix(back, again);
        EXPECT_TRUE(MatricesNear(again, m, 1e-5f)) << i;
    }
    EXPECT_GT(negativeTrace, 50); // both branches were exercised
}

TEST(MathQuaternionConversion, SlerpBranches)
{
    const Quaternionf a = Quaternionf::identity();
    // cos(theta) = 0.9: the sine weights give the exact half-way rotation.
    float theta = std::acos(0.9f);
    // Since a is (0, 0, 0, 1), the dot product of a and b is simply b.w, which selects the branch
    // under test.
    Quaternionf b(0, 0, std::sin(theta), 0.9f);
    EXPECT_TRUE(QuaternionsNear(Slerp(a, b, 0.5f), Quaternionf(0, 0, std::sin(theta * 0.5f), std::cos(theta * 0.5f)), 1e-6f));
    EXPECT_TRUE(QuaternionsNear(Slerp(a, b, 0.0f), a, 1e-6f));
    EXPECT_TRUE(QuaternionsNear(Slerp(a, b, 1.0f), b, 1e-6f));
    // t is not clamped: t = 2 continues to twice the angle.
    EXPECT_TRUE(QuaternionsNear(Slerp(a, b, 2.0f), Quaternionf(0, 0, std::sin(2 * theta), std::cos(2 * theta)), 1e-5f));
    EXPECT_TRUE(QuaternionsNear(Slerp(a, b, -1.0f), Quaternionf(0, 0, -std::sin(theta), std::cos(theta)), 1e-5f));

    // cos(theta) = 0.96: the normalised linear blend, measurably off the true arc.
    theta = std::acos(0.96f);
    Quaternionf c(0, 0, std::sin(theta), 0.96f);
    Quaternionf linear = a + 0.25f * (c - a);
    linear = linear / Magnitude(linear);
    Quaternionf arc(0, 0, std::sin(theta * 0.25f), std::cos(theta * 0.25f));
    // A quarter of the way is used because at t = 0.5 the normalised blend and the true arc
    // coincide by symmetry, and the check against arc could not tell them apart.
    Quaternionf r = Slerp(a, c, 0.25f);
    EXPECT_TRUE(QuaternionsNear(r, linear, 1e-6f));
    EXPECT_FALSE(QuaternionsNear(r, arc, 1e-4f));

    // The shorter way: -b is the same rotation as b.
    EXPECT_TRUE(QuaternionsNear(Slerp(a, -b, 1.0f), b, 1e-6f));
    std::mt19937 rng(12);
    Quaternionf q = RandomRotation(rng);
    // The dot product is -1. Without flipping one end, the half-way blend would be q - q = 0,
    // which has no direction to normalise.
    EXPECT_TRUE(QuaternionsNear(Slerp(q, -q, 0.5f), q, 1e-6f));
}

TEST(MathQuaternionConversion, AngleBetweenRotations)
{
    std::mt19937 rng(13);
    Quaternionf q = RandomRotation(rng);
    // The dot product here is about -1, so its sign has to be dropped to report equal rotations as
    // zero apart.
    EXPECT_EQ(QuaternionAngle(q, -q), 0.0f);
    EXPECT_NEAR(QuaternionAngle(Quaternionf::identity(), Quaternionf(kH, 0, 0, kH)), 1.5707964f, 1e-6f);
    EXPECT_NEAR(QuaternionAngle(AxisAngle(Vector3f::yAxis, 0.3f), AxisAngle(Vector3f::yAxis, -0.5f)), 0.8f, 1e-5f);
    // A dot product rounded above 1 is clamped instead of giving NaN.
    EXPECT_EQ(QuaternionAngle(Quaternionf(0, 0, 0, 1.0000001f), Quaternionf(0, 0, 0, 1.0000001f)), 0.0f);
}

TEST(MathQuaternionConversion, LookAndFromToRotations)
{
    Quaternionf q;
    // The rotation takes Z to the view direction and Y to up, matching the columns of the matrix
    // version.
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 0), Vector3f(0, 1, 0), &q));
    EXPECT_TRUE(VectorsNear(RotateVectorByQuat(q, Vector3f::zAxis), Vector3f::xAxis, 1e-6f));
    EXPECT_TRUE(VectorsNear(RotateVectorByQuat(q, Vector3f::yAxis), Vector3f::yAxis, 1e-6f));

    // Failure leaves q as it was, although the matrix routine wrote the identity.
    const Quaternionf sentinel(0.5f, 0.5f, 0.5f, 0.5f);
    struct Case
    {
        Vector3f view, up;
    } failing[] = {{{0, 0, 0}, {0, 1, 0}}, {{0, 2, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 0}}};
    for (const Case& c : failing)
    {
        // Reset for each case, so a write in one iteration cannot carry over into the next.
        q = sentinel;
        EXPECT_FALSE(LookRotationToQuaternion(c.view, c.up, &q));
        EXPECT_EQ(q, sentinel);
    }

    EXPECT_EQ(FromToQuaternion(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), Quaternionf::identity());
    // A length of 5e-6 is treated like zero, since its direction cannot be relied on.
    EXPECT_EQ(FromToQuaternion(Vector3f(1, 0, 0), Vector3f(0, 5e-6f, 0)), Quaternionf::identity());
    // Lengths do not matter, only directions.
    Quaternionf xToY = FromToQuaternion(Vector3f(3, 0, 0), Vector3f(0, 0.5f, 0));
    EXPECT_TRUE(QuaternionsNear(xToY, Quaternionf(0, 0, kH, kH), 1e-6f));
    Quaternionf opposite = FromToQuaternion(Vector3f(2, 0, 0), Vector3f(-1, 0, 0));
    // Reversing X is a half turn about Y, whose quaternion may carry either sign, so the
    // comparison accepts both.
    EXPECT_TRUE(SameRotation(opposite, Quaternionf(0, 1, 0, 0), 1e-6f));

    std::mt19937 rng(14);
    for (int i = 0; i < 50; ++i)
    {
        // The lengths 2 and 0.5 show that inputs are normalised inside. The check must normalise
        // them as well, because a rotation cannot change length.
        Vector3f from = RotateVectorByQuat(RandomRotation(rng), Vector3f(2, 0, 0));
        Vector3f to = RotateVectorByQuat(RandomRotation(rng), Vector3f(0.5f, 0, 0));
        Quaternionf r = FromToQuaternion(from, to);
        EXPECT_TRUE(VectorsNear(RotateVectorByQuat(r, Normalize(from)), Normalize(to), 1e-5f)) << i;
    }
}
