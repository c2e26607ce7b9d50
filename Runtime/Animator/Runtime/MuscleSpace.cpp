/*
 * Converts joint rotations to muscle values and back. One way takes a rotation into the joint's
 * axes frame, splits it into three angles by the axes type and divides them by the limits; the
 * other way undoes these steps in reverse order. Each step has a matching inverse here, so a
 * change to one half of a pair must be made in the other too. Angles are in radians, and the twist
 * and swing forms work on tangents of half angles in between.
 */
#include "Runtime/Animator/Runtime/MuscleSpace.h"

#include <cmath>

namespace math
{
namespace
{
constexpr float kHalfPi = 1.57079633f;
constexpr float kPi = 3.14159265f;

// Polynomial atan2 and asin: no library calls in per-frame evaluation.
float FastAtan2(float y, float x)
{
    const float ax = std::fabs(x), ay = std::fabs(y);
    // The smaller magnitude over the larger keeps r in 0 ... 1, where the polynomial holds. The
    // tiny floor turns 0 / 0 into 0, so the angle of (0, 0) is 0.
    const float r = std::fmin(ax, ay) / std::fmax(std::fmax(ax, ay), 1.17549435e-38f);
    float a = r * (0.97056276f - 0.18951416f * r * r);
    // The two folds undo the swap and the mirroring. For y = 1, x = -1, r is 1 and a is 0.781; the
    // second fold gives 2.361, close to the exact 2.356.
    if (ax < ay)
        a = kHalfPi - a;
    if (x < 0.0f)
        a = kPi - a;
    return std::copysign(a, y);
}

// Approximates pi/2 - acos(|u|) and restores the sign. The fmax keeps the root real when rounding
// pushes |u| just past 1, which then gives pi/2.
float FastAsin(float u)
{
    const float au = std::fabs(u);
    const float a = kHalfPi - std::sqrt(std::fmax(1.0f - au, 0.0f)) * (1.57046f - 0.202755f * au + 0.0472596f * u * u);
    return std::copysign(a, u);
}

// Each side of zero has its own limit, so the rest pose stays at 0 even when the range is
// lopsided. With limits -2 and 1, the angle -1 gives -0.5 and the angle 0.5 gives 0.5.
float NormalizeOne(float a, float lo, float hi)
{
    if (a < 0.0f)
        return lo < 0.0f ? -a / lo : (lo > 0.0f ? a : 0.0f);
    return hi > 0.0f ? a / hi : (hi < 0.0f ? a : 0.0f);
}

float ScaleOne(float m, float lo, float hi)
{
    if (m < 0.0f)
        return lo < 0.0f ? -m * lo : (lo > 0.0f ? m : 0.0f);
    return hi > 0.0f ? m * hi : (hi < 0.0f ? m : 0.0f);
}

// Only the sign bits of sgn count, not its size. Flipping twice restores v, so both directions use
// the same call.
float4 FlipBySign(const float4& v, const float4& sgn)
{
    return float4(std::signbit(sgn.x) ? -v.x : v.x, std::signbit(sgn.y) ? -v.y : v.y, std::signbit(sgn.z) ? -v.z : v.z, v.w);
}

float Length4(const float4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w); }
} // namespace

float4 QuatFromAxes(const float4& xAxis, const float4& yAxis, const float4& zAxis)
{
    // m_rc: row r, column c; the columns are the axes.
    const float m00 = xAxis.x, m10 = xAxis.y, m20 = xAxis.z;
    const float m01 = yAxis.x, m11 = yAxis.y, m21 = yAxis.z;
    const float m02 = zAxis.x, m12 = zAxis.y, m22 = zAxis.z;
    float4 q;
    // The branches pick a component whose term, four times its square, is at least 1 for
    // orthonormal right-handed axes, so normalising never starts from a tiny vector. A half turn
    // about x has m00 = 1 and m11 = m22 = -1 and gives (4, 0, 0, 0), hence (1, 0, 0, 0).
    if (m00 >= 0.0f)
    {
        if (m11 + m22 >= 0.0f)
            q = float4(m21 - m12, m02 - m20, m10 - m01, 1.0f + m00 + m11 + m22);
        else
            q = float4(1.0f + m00 - m11 - m22, m10 + m01, m02 + m20, m21 - m12);
    }
    else if (m11 - m22 >= 0.0f)
        q = float4(m10 + m01, 1.0f - m00 + m11 - m22, m21 + m12, m02 - m20);
    else
        q = float4(m02 + m20, m21 + m12, 1.0f - m00 - m11 + m22, m10 - m01);
    return QuatNormalize(q);
}

float4 QuatClampAngle(const float4& q, float maxAngle)
{
    float4 n = QuatNormalize(q);
    if (n.w < 0.0f)
        n = -n;
    const float c = FastCos(maxAngle * 0.5f);
    if (!(n.w < c))
        return q;
    // Here 0 <= n.w < c, so the division is by a positive number. h is 0 at the limit, where the
    // result meets the unclamped rotation, and reaches 1 at a half turn, where the result is the
    // identity.
    const float h = (c - n.w) / c;
    return float4((1.0f - h) * n.x, (1.0f - h) * n.y, (1.0f - h) * n.z, c + h * (1.0f - c));
}

float4 EulerToQuat(const float4& euler)
{
    const float4 qx(FastSin(euler.x * 0.5f), 0, 0, FastCos(euler.x * 0.5f));
    const float4 qy(0, FastSin(euler.y * 0.5f), 0, FastCos(euler.y * 0.5f));
    const float4 qz(0, 0, FastSin(euler.z * 0.5f), FastCos(euler.z * 0.5f));
    return QuatMul(QuatMul(qz, qy), qx);
}

float4 QuatToEuler(const float4& q)
{
    // For a unit q, d is minus half the sine of the y angle: 30 degrees about y gives -0.25. Near
    // +-0.5 the x and z turns share one axis, so x takes the whole turn.
    const float d = q.x * q.z - q.y * q.w;
    if (d >= 0.499999f)
        return float4(FastAtan2(q.x * q.w - q.y * q.z, -q.x * q.z - q.y * q.w), -kHalfPi, 0, 0);
    if (d <= -0.499999f)
        return float4(FastAtan2(q.x * q.y - q.w * q.z, q.y * q.y + q.w * q.w - 0.5f), kHalfPi, 0, 0);
    return float4(FastAtan2(q.x * q.w + q.y * q.z, q.z * q.z + q.w * q.w - 0.5f), -FastAsin(2.0f * d),
                  FastAtan2(q.x * q.y + q.w * q.z, q.x * q.x + q.w * q.w - 0.5f), 0);
}

// The expanded product of swing (0, y, z, 1) and twist (x, 0, 0, 1), with the twist applied first.
// The reverse order below only changes the signs of the cross terms.
float4 SwingTwistToQuat(const float4& v) { return QuatNormalize(float4(v.x, v.y + v.x * v.z, v.z - v.x * v.y, 1.0f)); }

float4 TwistSwingToQuat(const float4& v) { return QuatNormalize(float4(v.x, v.y - v.x * v.z, v.z + v.x * v.y, 1.0f)); }

float4 QuatToSwingTwist(const float4& q)
{
    const float4 t = QuatTangent(q);
    // Solves the two cross-term equations for y and z. The divisor is at least 1. Tangents (1,
    // 0.5, -0.5) give k = 2 and return x = 1, y = 0.5, z = 0.
    const float k = 1.0f + t.x * t.x;
    return float4(t.x, (t.y - t.x * t.z) / k, (t.z + t.x * t.y) / k, 0);
}

float4 QuatToTwistSwing(const float4& q)
{
    const float4 t = QuatTangent(q);
    const float k = 1.0f + t.x * t.x;
    return float4(t.x, (t.y + t.x * t.z) / k, (t.z - t.x * t.y) / k, 0);
}

float4 ScaleByLimit(const Limit& limit, const float4& m)
{
    return float4(ScaleOne(m.x, limit.m_Min.x, limit.m_Max.x), ScaleOne(m.y, limit.m_Min.y, limit.m_Max.y),
                  ScaleOne(m.z, limit.m_Min.z, limit.m_Max.z), 0);
}

float4 NormalizeByLimit(const Limit& limit, const float4& a)
{
    return float4(NormalizeOne(a.x, limit.m_Min.x, limit.m_Max.x), NormalizeOne(a.y, limit.m_Min.y, limit.m_Max.y),
                  NormalizeOne(a.z, limit.m_Min.z, limit.m_Max.z), 0);
}

// Undone exactly by FromAxesSpace only while m_PreQ and m_PostQ are unit quaternions, since
// conjugates stand in for inverses.
float4 ToAxesSpace(const Axes& axes, const float4& q)
{
    return QuatNormalize(QuatMul(QuatMul(QuatConjugate(axes.m_PreQ), q), axes.m_PostQ));
}

float4 FromAxesSpace(const Axes& axes, const float4& q)
{
    return QuatNormalize(QuatMul(QuatMul(axes.m_PreQ, q), QuatConjugate(axes.m_PostQ)));
}

float4 RotationToMuscles(const Axes& axes, const float4& q)
{
    const float4 a = ToAxesSpace(axes, q);
    float4 angles;
    switch (axes.m_Type)
    {
    case 1: angles = TwiceArcTan(FlipBySign(QuatToSwingTwist(a), axes.m_Sgn)); break;
    case 2: angles = TwiceArcTan(FlipBySign(QuatToTwistSwing(a), axes.m_Sgn)); break;
    // Euler axes ignore m_Sgn, here and in MusclesToRotation.
    case 3: angles = QuatToEuler(a); break;
    default: angles = TwiceArcTan(FlipBySign(QuatTangent(a), axes.m_Sgn)); break;
    }
    return NormalizeByLimit(axes.m_Limit, angles);
}

float4 MusclesToRotation(const Axes& axes, const float4& muscles)
{
    const float4 angles = ScaleByLimit(axes.m_Limit, muscles);
    float4 a;
    if (axes.m_Type == 3)
    {
        // Scaled by the limits like the other kinds, so that limited Euler
        // axes invert RotationToMuscles; the default limits pass through.
        a = EulerToQuat(angles);
    }
    else
    {
        const float4 v = FlipBySign(float4(TanHalfAngle(angles.x), TanHalfAngle(angles.y), TanHalfAngle(angles.z), 0), axes.m_Sgn);
        switch (axes.m_Type)
        {
        case 1: a = SwingTwistToQuat(v); break;
        case 2: a = TwistSwingToQuat(v); break;
        default: a = QuatFromTangent(v); break;
        }
    }
    return FromAxesSpace(axes, a);
}

float4 xformMulVec(const xform& x, const float4& v) { return x.t + QuatMulVec(x.q, x.s * v); }

float4 AimRotation(const float4& root, const float4& target, const float4& q, const float4& dir, const float4& end, const float4& weight)
{
    const float4 a = end - root;
    const float l = Length4(end - target);
    // b runs from root to the point that lies l back from the target along the rotated dir. When
    // end is already there, a equals b and no turn is needed.
    const float4 b = target - QuatMulVec(q, dir * l) - root;
    return QuatWeight(QuatNormalize(QuatFromTo(b, a)), weight);
}
} // namespace math
