/*
 * Compares the quaternion, transform and damping functions of the math namespace with independent
 * references: double precision formulas, the standard library's trigonometry and hand-worked
 * cases. AxisAngle and RandomValues produce the inputs, ReferenceProduct and MapPoint spell out
 * the expected algebra, and ExpectNear4 compares the four components. Tolerances carry meaning: 0
 * demands the exact result, about 1e-6 allows float rounding, and larger ones allow for polynomial
 * approximations or for translations of several units. Each test makes its own generator, so the
 * tests do not depend on the order they run in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Animator/Runtime/Float4.h"
#include "Runtime/Animator/Runtime/XForm.h"

namespace
{
using math::float4;
using math::xform;

constexpr float kPi = 3.14159265f;

// Dividing by the length lets callers pass an axis of any size except zero. A quarter turn about y
// gives (0, 0.7071, 0, 0.7071), since both the sine and the cosine take half the angle.
float4 AxisAngle(float x, float y, float z, float angle)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    const float s = std::sin(angle * 0.5f) / length;
    return float4(x * s, y * s, z * s, std::cos(angle * 0.5f));
}

// The comparison is sensitive to sign: q and -q are the same rotation but fail here, so expected
// values must lie on the same hemisphere as the result.
void ExpectNear4(const float4& actual, const float4& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
    EXPECT_NEAR(actual.w, expected.w, tolerance) << what;
}

// Rotations on either hemisphere, scales and translations from a fixed seed.
struct RandomValues
{
    // The fixed seed makes a failure repeatable. The order in which a call's arguments are
    // evaluated is unspecified, so which draw lands in which component can differ between
    // compilers, and tests must not rely on particular values.
    std::mt19937 engine{1234};
    float Uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(engine); }
    // The offset keeps z between 1.5 and 3.5, so the axis never comes near zero length. Half the
    // angle stays within 1.5 radians, which keeps w at about 0.07 or more.
    float4 Rotation() { return AxisAngle(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1) + 2.5f, Uniform(-3.0f, 3.0f)); }
    float4 Vector() { return float4(Uniform(-5, 5), Uniform(-5, 5), Uniform(-5, 5), 0); }
    // Scale factors stay between 0.5 and 2, so inverses can divide by them without large errors.
    // Uniform transforms draw one factor and the others three, so the flag also changes the values
    // that follow.
    xform Transform(bool uniformScale)
    {
        xform x;
        x.t = Vector();
        x.q = Rotation();
        const float s = Uniform(0.5f, 2.0f);
        x.s = uniformScale ? float4(s, s, s, 1) : float4(s, Uniform(0.5f, 2.0f), Uniform(0.5f, 2.0f), 1);
        return x;
    }
};

// The Hamilton product in double precision.
float4 ReferenceProduct(const float4& a, const float4& b)
{
    // Widening first means that the sums are formed in double and rounded to float once, at the
    // end. For i times j only ax and by are 1, so z = ax * by = 1 and the rest is 0.
    const double ax = a.x, ay = a.y, az = a.z, aw = a.w, bx = b.x, by = b.y, bz = b.z, bw = b.w;
    return float4(float(aw * bx + ax * bw + ay * bz - az * by), float(aw * by + ay * bw + az * bx - ax * bz),
                  float(aw * bz + az * bw + ax * by - ay * bx), float(aw * bw - ax * bx - ay * by - az * bz));
}

// The order is scale, then rotation, then translation. With scale 2, a quarter turn about y and t
// = (0, 0, 5), the point (1, 0, 0) becomes (2, 0, 0), then (0, 0, -2), then (0, 0, 3).
float4 MapPoint(const xform& x, const float4& p) { return x.t + math::QuatMulVec(x.q, x.s * p); }

TEST(AnimationQuaternions, ProductIsHamiltonsWithTheIdentityNeutralOnBothSides)
{
    RandomValues random;
    const float4 identity(0, 0, 0, 1);
    for (int i = 0; i < 100; ++i)
    {
        const float4 a = random.Rotation(), b = random.Rotation();
        ExpectNear4(math::QuatMul(a, b), ReferenceProduct(a, b), 1e-6f, "a * b");
        const float4 left = math::QuatMul(identity, a), right = math::QuatMul(a, identity);
        // Plain equality is fair here: multiplying by 1 and adding products with 0 loses no bits.
        EXPECT_TRUE(left.x == a.x && left.y == a.y && left.z == a.z && left.w == a.w);
        EXPECT_TRUE(right.x == a.x && right.y == a.y && right.z == a.z && right.w == a.w);
    }
    // i * j = k, and the conjugate undoes a rotation.
    ExpectNear4(math::QuatMul(float4(1, 0, 0, 0), float4(0, 1, 0, 0)), float4(0, 0, 1, 0), 0, "i j");
    const float4 q = random.Rotation();
    ExpectNear4(math::QuatMul(math::QuatConjugate(q), q), identity, 1e-6f, "q* q");
}

TEST(AnimationQuaternions, NormalizeAndRotateAgreeWithDoublePrecision)
{
    RandomValues random;
    for (int i = 0; i < 100; ++i)
    {
        // With w at 0.1 or more the length cannot be zero, so both the function and the reference
        // division are defined.
        const float4 q(random.Uniform(-3, 3), random.Uniform(-3, 3), random.Uniform(-3, 3), random.Uniform(0.1f, 3));
        const double length = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
        const float4 n = math::QuatNormalize(q);
        ExpectNear4(n, float4(float(q.x / length), float(q.y / length), float(q.z / length), float(q.w / length)), 4e-7f, "normalised");
        // Rotating by q is the sandwich q v q*.
        const float4 unit = n, v = random.Vector();
        // The conjugate equals the inverse only for a unit quaternion, which is why the normalised
        // value is used. The vector has w = 0, so the w left in the sandwich is mere rounding and
        // is replaced by 0 in the comparison.
        const float4 sandwich = ReferenceProduct(ReferenceProduct(unit, v), math::QuatConjugate(unit));
        ExpectNear4(math::QuatMulVec(unit, v), float4(sandwich.x, sandwich.y, sandwich.z, 0), 2e-5f, "rotated");
    }
}

TEST(AnimationQuaternions, NlerpFlipsTheSecondOperandOntoTheFirst)
{
    RandomValues random;
    for (float weight : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        // The negated operand is the same rotation, so the result must stay at a for any weight.
        // Without the flip, weight 0.5 would add a and -a to zero, leaving nothing to normalise.
        const float4 a = random.Rotation();
        ExpectNear4(math::QuatNlerp(a, -a, weight), a, 1e-6f, "a toward -a");
    }
    // A quarter turn toward a half turn about y given on the far hemisphere.
    const float4 a = AxisAngle(0, 1, 0, 0.0f), b = -AxisAngle(0, 1, 0, kPi * 0.5f);
    // After the flip the operands are the identity and a quarter turn, and equal weights bisect
    // the angle: 45 degrees. Only the midpoint is compared with an exact angle, since a normalised
    // lerp does not turn evenly at weights in between.
    ExpectNear4(math::QuatNlerp(a, b, 0.5f), AxisAngle(0, 1, 0, kPi * 0.25f), 1e-6f, "halfway");
}

TEST(AnimationQuaternions, ProjectYKeepsOnlyTheTurnAboutY)
{
    // The expected result is what remains when x and z are dropped and the rest is normalised. In
    // the last case y = sin 0.3 * cos 0.2 and w = cos 0.3 * cos 0.2; the common factor cancels and
    // leaves the turn of 0.6. A pure tilt has y = 0 and leaves the identity.
    const struct
    {
        float4 q;
        float4 expected;
    } cases[] = {
        {AxisAngle(1, 0, 0, 0.7f), float4(0, 0, 0, 1)},
        {AxisAngle(0, 0, 1, -1.2f), float4(0, 0, 0, 1)},
        {AxisAngle(0, 1, 0, 0.9f), AxisAngle(0, 1, 0, 0.9f)},
        // A turn about y after a tilt about x keeps the turn.
        {math::QuatMul(AxisAngle(0, 1, 0, 0.6f), AxisAngle(1, 0, 0, 0.4f)), AxisAngle(0, 1, 0, 0.6f)},
    };
    for (const auto& c : cases)
        ExpectNear4(math::QuatProjectY(c.q), c.expected, 1e-5f, "projected");
}

TEST(AnimationQuaternions, ExpAndRotationVectorInvertEachOtherBelowHalfATurn)
{
    // A zero vector has no direction to divide by, so both ways need a defined result at zero, and
    // tolerance 0 asks for it exactly.
    ExpectNear4(math::QuatExp(float4(0, 0, 0, 0)), float4(0, 0, 0, 1), 0, "exp of zero");
    ExpectNear4(math::QuatToRotationVector(float4(0, 0, 0, 1)), float4(0, 0, 0, 0), 0, "vector of the identity");
    RandomValues random;
    for (int i = 0; i < 200; ++i)
    {
        float4 v = random.Vector();
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // The vector is rescaled to a length from 0.01 to 3.1, just under pi. Beyond a half turn
        // the same rotation has a shorter vector pointing the other way, so the way back would not
        // return v.
        v = v * (random.Uniform(0.01f, 3.1f) / length);
        const float angle = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // The polynomial sine and arc sine are good to a few parts in 10^4.
        const float4 q = math::QuatExp(v);
        // The vector's length is the full angle of the turn, and AxisAngle does the halving. It
        // also normalises v, so v can serve as the axis directly.
        ExpectNear4(q, AxisAngle(v.x, v.y, v.z, angle), 4e-4f, "exp");
        // The error allowed grows with the angle: 2e-3 up to one radian, 6.2e-3 at 3.1.
        ExpectNear4(math::QuatToRotationVector(q), v, 2e-3f * std::max(1.0f, angle), "back");
    }
}

TEST(AnimationQuaternions, PolynomialSineAndCosine)
{
    // The quintic is within 3.9e-4 of the sine over a quarter turn either
    // way; the turn reduction keeps that bound for any angle, and the values
    // at the quarter turns are exact to float rounding.
    for (float angle = -10.0f; angle <= 10.0f; angle += 0.01f)
    {
        // Both functions get the same angle, so the rounding that builds up in the loop variable
        // does not matter.
        EXPECT_NEAR(math::FastSin(angle), std::sin(angle), 4e-4f) << angle;
        EXPECT_NEAR(math::FastCos(angle), std::cos(angle), 4e-4f) << angle;
    }
    // These angles run from -4 pi to 4 pi, a little past the sweep above, and are held to a bound
    // 400 times tighter.
    for (int quarter = -8; quarter <= 8; ++quarter)
    {
        const float angle = float(quarter) * kPi / 2;
        EXPECT_NEAR(math::FastSin(angle), std::sin(angle), 1e-6f) << angle;
        EXPECT_NEAR(math::FastCos(angle), std::cos(angle), 1e-6f) << angle;
    }
}

TEST(AnimationQuaternions, TangentsAndTheHalfAngle)
{
    // w = 0 divides by 1e-6 instead of 0.
    ExpectNear4(math::QuatTangent(float4(1e-6f, -2e-6f, 0, 0)), float4(1, -2, 0, 0), 1e-6f, "tangent at w = 0");
    // One radian about z has the tangent tan 0.5 = 0.5463 in z. A quaternion and its negative
    // share one tangent, so the way back matches q only because its w is positive.
    const float4 q = AxisAngle(0, 0, 1, 1.0f);
    ExpectNear4(math::QuatTangent(q), float4(q.x / q.w, q.y / q.w, q.z / q.w, 0), 1e-6f, "tangent");
    ExpectNear4(math::QuatFromTangent(math::QuatTangent(q)), q, 1e-6f, "back from the tangent");
    // Twice the arc tangent of 1 is pi / 2, and a huge input such as 1e30 must level off at pi.
    ExpectNear4(math::TwiceArcTan(float4(1, -1, 0, 1e30f)), float4(kPi / 2, -kPi / 2, 0, kPi), 1e-6f, "2 atan");
    const struct
    {
        // A quarter turn gives tan 45 degrees = 1. Adding whole turns leaves the result unchanged:
        // 0.5 + 2 pi wraps to 0.5, whose half angle has the tangent 0.2553.
        float angle, expected;
    } halves[] = {
        {0.0f, 0.0f},
        {kPi / 2, 1.0f},
        {-kPi / 2, -1.0f},
        {0.5f + 2 * kPi, std::tan(0.25f)},   // wrapped into [-pi, pi]
        {-0.5f - 4 * kPi, std::tan(-0.25f)}, // from below too
    };
    for (const auto& h : halves)
        EXPECT_NEAR(math::TanHalfAngle(h.angle), h.expected, 1e-3f) << h.angle;
    // At a half turn the half angle is clamped: large, finite, signed.
    const float atHalfTurn = math::TanHalfAngle(kPi);
    // The absolute value leaves the sign open, since a half turn can be reached from either side.
    EXPECT_TRUE(std::isfinite(atHalfTurn) && std::fabs(atHalfTurn) > 1e5f) << atHalfTurn;
}

TEST(AnimationTransforms, CompositionAppliesTheRightOperandFirst)
{
    RandomValues random;
    for (int i = 0; i < 50; ++i)
    {
        const xform a = random.Transform(false), b = random.Transform(false);
        const float4 p = random.Vector();
        // Points: (A o B)(p) = A(B(p)); exact for any scales, since B's scale is applied before A's rotation.
        const xform ab = math::xformMul(a, b);
        // The origin is the point to test with unequal scales: b's rotation and scale drop out and
        // only b.t passes through a. For other points a's scale would act on axes already turned
        // by b, which a single t, q and s cannot express in general.
        ExpectNear4(MapPoint(ab, float4(0, 0, 0, 0)), MapPoint(a, MapPoint(b, float4(0, 0, 0, 0))), 1e-4f, "origin");
        ExpectNear4(ab.q, math::QuatNormalize(ReferenceProduct(a.q, b.q)), 1e-6f, "rotation");
        ExpectNear4(ab.s, a.s * b.s, 0, "scale");
        // Inverses: X^-1 o X is the identity and X o (X^-1 o Y) is Y.
        const xform identity = math::xformInvMul(a, a);
        ExpectNear4(identity.t, float4(0, 0, 0, 0), 1e-5f, "X^-1 X t");
        ExpectNear4(identity.q, float4(0, 0, 0, 1), 1e-6f, "X^-1 X q");
        ExpectNear4(identity.s, float4(1, 1, 1, 1), 1e-6f, "X^-1 X s");
        // The inverse must stand on the left here, since composition does not commute.
        const xform back = math::xformMul(a, math::xformInvMul(a, b));
        ExpectNear4(back.t, b.t, 1e-4f, "X (X^-1 Y) t");
        ExpectNear4(back.q, b.q, 1e-6f, "X (X^-1 Y) q");
        ExpectNear4(back.s, b.s, 1e-6f, "X (X^-1 Y) s");
        ExpectNear4(math::xformInvMulVec(a, MapPoint(a, p)), p, 1e-4f, "inverse of a point");
        // The NoScale variants ignore the scales of both operands, so the result's scale is
        // exactly 1 and the way back must use the matching NoScale product.
        const xform n = math::xformInvMulNoScale(a, b);
        ExpectNear4(n.s, float4(1, 1, 1, 1), 0, "no scale");
        ExpectNear4(math::xformMulNoScale(a, n).t, b.t, 1e-4f, "no-scale inverse");
        // The point is built without a.s, because this inverse does not divide by it; MapPoint's
        // result would not return p.
        ExpectNear4(math::xformInvMulVecNoScale(a, a.t + math::QuatMulVec(a.q, p)), p, 1e-4f, "no-scale point");
    }
}

TEST(AnimationTransforms, MulInvUndoesAComposition)
{
    RandomValues random;
    for (int i = 0; i < 50; ++i)
    {
        // With uniform scales (b o b^-1 is then exactly the identity).
        const xform a = random.Transform(true), b = random.Transform(true);
        // An inverse divides by the scale after turning back, whereas an xform scales first. Only
        // equal factors make the two orders agree, so that b^-1 is itself an xform.
        const xform back = math::xformMulInv(math::xformMul(a, b), b);
        ExpectNear4(back.t, a.t, 1e-4f, "t");
        ExpectNear4(back.q, a.q, 1e-6f, "q");
        ExpectNear4(back.s, a.s, 1e-6f, "s");
    }
}

TEST(AnimationTransforms, BlendWeightMirrorAndPowers)
{
    RandomValues random;
    const xform a = random.Transform(false), b = random.Transform(false);
    const xform half = math::xformBlend(a, b, 0.5f);
    ExpectNear4(half.t, (a.t + b.t) * 0.5f, 1e-6f, "blended t");
    // Tolerance 0 ties the blended rotation to QuatNlerp itself, including its choice of
    // hemisphere.
    ExpectNear4(half.q, math::QuatNlerp(a.q, b.q, 0.5f), 0, "blended q");
    ExpectNear4(half.s, (a.s + b.s) * 0.5f, 1e-6f, "blended s");
    ExpectNear4(math::xformBlend(a, b, 0).q, a.q, 1e-6f, "weight 0");

    // Weight 0 must remove the motion entirely and weight 1 must keep the rotation; the scale is
    // not checked in either case.
    const xform none = math::xformWeight(a, float4(0, 0, 0, 0));
    ExpectNear4(none.t, float4(0, 0, 0, 0), 0, "weight 0 t");
    ExpectNear4(none.q, float4(0, 0, 0, 1), 1e-6f, "weight 0 q");
    ExpectNear4(math::xformWeight(a, float4(1, 1, 1, 1)).q, a.q, 1e-6f, "weight 1 q");

    const xform mirrored = math::xformMirror(a);
    ExpectNear4(mirrored.t, float4(-a.t.x, a.t.y, a.t.z, a.t.w), 0, "mirrored t");
    const xform twice = math::xformMirror(mirrored);
    ExpectNear4(twice.t, a.t, 0, "mirrored twice t");
    ExpectNear4(twice.q, a.q, 1e-6f, "mirrored twice q");
    // The mirrored transform maps a mirrored point to the mirror image of
    // where the transform maps the point.
    const auto mirror = [](const float4& v) { return float4(-v.x, v.y, v.z, v.w); };
    const float4 p = random.Vector();
    // This holds with unequal scales too, because scaling along the axes and negating x can be
    // done in either order.
    ExpectNear4(MapPoint(mirrored, mirror(p)), mirror(MapPoint(a, p)), 1e-4f, "mirrored point");

    // Powers are repeated composition: 0 gives no motion, 1 gives a itself, and 2 must match a
    // composed with itself bit for bit in t and q. From 2 on the reference is the NoScale product,
    // so the scale is compared for power 1 alone.
    const xform zero = math::xformPow(a, 0), one = math::xformPow(a, 1), two = math::xformPow(a, 2), three = math::xformPow(a, 3);
    ExpectNear4(zero.q, float4(0, 0, 0, 1), 0, "pow 0");
    ExpectNear4(zero.t, float4(0, 0, 0, 0), 0, "pow 0 t");
    ExpectNear4(one.s, a.s, 0, "pow 1 keeps the scale");
    const xform squared = math::xformMulNoScale(a, a);
    ExpectNear4(two.t, squared.t, 0, "pow 2 t");
    ExpectNear4(two.q, squared.q, 0, "pow 2 q");
    ExpectNear4(three.t, math::xformMulNoScale(squared, a).t, 1e-5f, "pow 3 keeps composing");
}

TEST(AnimationScalars, DampFloat)
{
    const struct
    {
        // The expected values follow value + (target - value) * dt / (dt + dampTime), with dt
        // taken by its size. The last case gives 0.3 / 0.4 = 0.75 of the way, and equal times give
        // half, from 1 to 3.
        float dampTime, value, target, deltaTime, expected;
    } cases[] = {
        {0.0f, 1.0f, 5.0f, 0.1f, 5.0f},  // no damping: the target
        {-1.0f, 1.0f, 5.0f, 0.1f, 5.0f}, // a negative time too
        {0.5f, 1.0f, 5.0f, 0.0f, 1.0f},  // no time: unchanged
        {0.5f, 1.0f, 5.0f, 0.5f, 3.0f},  // halfway
        {0.5f, 1.0f, 5.0f, -0.5f, 3.0f}, // a negative step counts by its size
        {0.1f, 0.0f, 1.0f, 0.3f, 0.75f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(math::DampFloat(c.dampTime, c.value, c.target, c.deltaTime), c.expected) << c.dampTime << " " << c.deltaTime;
}
} // namespace
