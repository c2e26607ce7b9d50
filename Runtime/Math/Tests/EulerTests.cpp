/*
 * Checks the conversions between Euler angles in radians, quaternions and rotation matrices in
 * both directions. A product of three axis rotations serves as a reference that does not pass
 * through the quaternion code. Going back, angles are wrapped into roughly one positive turn, and
 * MatrixToEuler returns false near +-90 degrees about X, where Y and Z can no longer be told
 * apart. The round trip therefore compares rotations, and only for results reported as regular.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/TestSupport/MathTestUtilities.h"

using mathtest::MatricesNear;
using mathtest::QuaternionsNear;

namespace
{
const float kTwoPI = 6.2831855f;

Matrix3x3f Rotation(const Vector3f& axis, float angle)
{
    Matrix3x3f m;
    m.SetAxisAngle(axis, angle);
    return m;
}

// The rightmost factor acts first on a column vector, so the order is Z, then X, then Y. Swapping
// factors would change the convention that the tests below check.
Matrix3x3f EulerMatrix(const Vector3f& e)
{
    return Rotation(Vector3f::yAxis, e.y) * Rotation(Vector3f::xAxis, e.x) * Rotation(Vector3f::zAxis, e.z);
}
}

TEST(MathEuler, EulerToQuaternionAppliesZThenXThenY)
{
    // A quaternion holds half the angle: 90 degrees about Y gives sin 45 in y and cos 45 in w.
    EXPECT_TRUE(QuaternionsNear(EulerToQuaternion(Vector3f(0, 1.5707964f, 0)), Quaternionf(0, 0.7071068f, 0, 0.7071068f), 1e-7f));
    EXPECT_EQ(EulerToQuaternion(Vector3f::zero), Quaternionf::identity());

    std::mt19937 rng(41);
    // Slightly more than a full turn each way, so angles outside a single turn are covered too.
    std::uniform_real_distribution<float> angle(-7.0f, 7.0f);
    for (int i = 0; i < 100; ++i)
    {
        Vector3f e(angle(rng), angle(rng), angle(rng));
        Matrix3x3f fromQuaternion;
        QuaternionToMatrix(EulerToQuaternion(e), fromQuaternion);
        EXPECT_TRUE(MatricesNear(fromQuaternion, EulerMatrix(e), 1e-5f)) << e.x << ", " << e.y << ", " << e.z;
    }
}

TEST(MathEuler, AnglesComeBackWrapped)
{
    struct Case
    {
        const char* name;
        Vector3f in;
        // Angles below -0.0001 gain a full turn: -0.0002 becomes about 6.28299, while -0.00005
        // stays so that rounding noise around zero does not jump to 2 pi.
        Vector3f expected;
    } cases[] = {
        {"-30 degrees about X", {-0.5235988f, 0, 0}, {5.7595865f, 0, 0}},
        {"just inside the low wrap limit", {0, -0.00005f, 0}, {0, -0.00005f, 0}},
        {"just past the low wrap limit", {0, -0.0002f, 0}, {0, kTwoPI - 0.0002f, 0}},
        {"all three axes", {0.25f, 0.5f, 0.75f}, {0.25f, 0.5f, 0.75f}},
        {"negative Z", {0.1f, 0.2f, -1.0f}, {0.1f, 0.2f, kTwoPI - 1.0f}},
        {"a half turn about Y", {0, 3.1415927f, 0}, {0, 3.1415927f, 0}},
    };
    for (const Case& c : cases)
    {
        Vector3f e = QuaternionToEuler(EulerToQuaternion(c.in));
        EXPECT_TRUE(mathtest::VectorsNear(e, c.expected, 2e-5f)) << c.name;
    }

    // At the limit itself: e.x = asin(-m12) equal to the float -0.0001 stays,
    // one step below it wraps.
    Matrix3x3f m = Matrix3x3f::identity;
    Vector3f e;
    m.Get(1, 2) = 0.0001f;
    // The exact comparisons below rely on asin returning this input unchanged. That is expected
    // because the cubic term, about 1.7e-13, is far below half a float step at 0.0001.
    ASSERT_EQ(std::asin(-0.0001f), -0.0001f);
    EXPECT_TRUE(MatrixToEuler(m, e));
    EXPECT_EQ(e.x, -0.0001f);
    // A larger m12 means a smaller angle, as e.x is asin(-m12).
    m.Get(1, 2) = std::nextafter(0.0001f, 1.0f);
    EXPECT_TRUE(MatrixToEuler(m, e));
    EXPECT_EQ(e.x, -std::nextafter(0.0001f, 1.0f) + kTwoPI);
}

TEST(MathEuler, GimbalLock)
{
    Vector3f e;
    // +90 degrees about X: m12 = -1.
    Matrix3x3f up = Rotation(Vector3f::xAxis, 1.5707964f) * Rotation(Vector3f::zAxis, 0.3f);
    EXPECT_FALSE(MatrixToEuler(up, e));
    EXPECT_EQ(e.x, 1.5707964f);
    // Here m01 is -sin 0.3 and m00 is cos 0.3, so atan2 gives -0.3, which wraps to about 5.983.
    // The Z turn comes back as an opposite Y turn because the two axes line up at this pitch.
    EXPECT_FLOAT_EQ(e.y, std::atan2(up.Get(0, 1), up.Get(0, 0)) + kTwoPI);
    EXPECT_EQ(e.z, 0.0f);
    EXPECT_TRUE(MatricesNear(EulerMatrix(e), up, 1e-5f)); // still the same rotation

    // -90 degrees about X: m12 = +1.
    Matrix3x3f down = Rotation(Vector3f::xAxis, -1.5707964f);
    EXPECT_FALSE(MatrixToEuler(down, e));
    // -90 degrees after wrapping, that is 270 degrees.
    EXPECT_EQ(e.x, 4.712389f);
    EXPECT_EQ(e.z, 0.0f);
    EXPECT_TRUE(MatricesNear(EulerMatrix(e), down, 1e-5f));

    // The limit is the float 0.999 compared in double.
    struct Case
    {
        // Only this element of an identity matrix is replaced, so y and z are not checked. NAN
        // fails ordered comparisons and is reported as locked, with the 270 degree x.
        float m12;
        bool regular;
        float x;
    } limits[] = {
        {-0.998f, true, std::asin(0.998f)},         {-0.999f, false, 1.5707964f}, {0.999f, false, 4.712389f},
        {0.998f, true, kTwoPI - std::asin(0.998f)}, {NAN, false, 4.712389f},
    };
    for (const Case& c : limits)
    {
        Matrix3x3f m = Matrix3x3f::identity;
        m.Get(1, 2) = c.m12;
        EXPECT_EQ(MatrixToEuler(m, e), c.regular) << c.m12;
        EXPECT_FLOAT_EQ(e.x, c.x) << c.m12;
    }
}

TEST(MathEuler, RoundTripKeepsTheRotation)
{
    std::mt19937 rng(43);
    std::uniform_real_distribution<float> angle(-7.0f, 7.0f);
    int regular = 0;
    for (int i = 0; i < 300; ++i)
    {
        Quaternionf q = EulerToQuaternion(Vector3f(angle(rng), angle(rng), angle(rng)));
        Matrix3x3f m;
        QuaternionToMatrix(q, m);
        Vector3f e;
        bool exact = MatrixToEuler(m, e);
        // Exact equality: the direct conversion has to give the same floats as going through the
        // matrix.
        EXPECT_EQ(e, QuaternionToEuler(q));
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_GE(e[k], -0.0001f) << i;
            EXPECT_LE(e[k], kTwoPI) << i;
        }
        // Within the lock band (|m12| >= 0.999, about 2.6 degrees from +-90 about
        // X) z is dropped, so only the regular results reproduce the rotation.
        if (!exact)
            continue;
        ++regular;
        Quaternionf back = EulerToQuaternion(e);
        // q and -q are the same rotation, and adding a full turn to one angle flips the sign,
        // hence the absolute value.
        EXPECT_NEAR(std::fabs(Dot(back, q)), 1.0f, 1e-5f) << i;
    }
    // Guards against the skip above emptying the test. The lock band should catch only about 8 of
    // the 300 samples.
    EXPECT_GT(regular, 250);
}
