// The quaternion, xform and scalar operations of Float4.h and XForm.h that
// are not inline.
#include <algorithm>
#include <cmath>

#include "Runtime/Animator/Runtime/Float4.h"
#include "Runtime/Animator/Runtime/XForm.h"

namespace math
{
namespace
{
using detail::Load;
using detail::Store;

// t (6.2831855 - 41.283184 t^2 + 76.03546 t^4) for t the distance, in turns,
// of the angle from a quarter turn: the sine of 2 pi t near t = 0.
float TurnPolynomial(float t)
{
    const float t2 = t * t;
    return t * (6.2831855f - 41.283184f * t2 + 76.03546f * t2 * t2);
}

float NearestInteger(float x) { return std::nearbyint(x); }
} // namespace

// The angle becomes turns, and its distance from the nearest whole turn, 0 to 0.5, leaves a
// polynomial argument within a quarter turn of zero. For pi that distance is 0.5, the argument
// -0.25 and the result about -1.
float FastCos(float angle)
{
    const float x = angle * 0.15915494f;
    return TurnPolynomial(0.25f - std::fabs(x - NearestInteger(x)));
}

float FastSin(float angle)
{
    // The sine is the cosine a quarter turn earlier. Angle 0 gives x = -0.25 and a polynomial
    // argument of exactly 0.
    const float x = angle * 0.15915494f - 0.25f;
    return TurnPolynomial(0.25f - std::fabs(x - NearestInteger(x)));
}

float4 QuatNlerp(const float4& a, const float4& b, float weight)
{
    const __m128 va = Load(a);
    __m128 vb = Load(b);
    // The dot product's sign bit, so a dot of -0 flips too.
    const __m128 sign = _mm_and_ps(detail::Dot4(va, vb), _mm_set1_ps(-0.0f));
    // Dot4 puts the same sum in all lanes, so this negates all of b or none of it. Both signs are
    // the same rotation, and the flip makes the blend take the shorter way.
    vb = _mm_xor_ps(vb, sign);
    return Store(detail::Normalize(_mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(vb, va), _mm_set1_ps(weight)))));
}

float4 QuatFromTo(const float4& u, const float4& v)
{
    const __m128 vu = Load(u), vv = Load(v);
    // For unit vectors at angle a the result is (axis * sin a, 1 + cos a), a scaled half-angle
    // quaternion: 90 degrees gives xyz of length 1 and w = 1. Opposite vectors give all zeros.
    const float lengths = std::sqrt(_mm_cvtss_f32(detail::Dot3(vu, vu))) * std::sqrt(_mm_cvtss_f32(detail::Dot3(vv, vv)));
    float4 r = Store(detail::Cross(vu, vv));
    r.w = lengths + _mm_cvtss_f32(detail::Dot3(vu, vv));
    return r;
}

float4 QuatProjectY(const float4& q)
{
    const float4 up(0, 1, 0, 0);
    // Turning q's up axis back onto y, applied after q, leaves only the turn about y; the x and z
    // dropped below are rounding residue.
    const float4 r = QuatMul(QuatFromTo(QuatMulVec(q, up), up), q);
    return QuatNormalize(float4(0, r.y, 0, r.w));
}

float4 QuatWeight(const float4& q, const float4& weight)
{
    // w stays unscaled, so zero weights leave no rotation as long as q.w is not 0; weight.w is
    // unused.
    return QuatNormalize(float4(q.x * weight.x, q.y * weight.y, q.z * weight.z, q.w));
}

float4 QuatExp(const float4& v)
{
    const float angle = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Without this the division by angle below would be 0/0.
    if (angle == 0.0f)
        return float4(0, 0, 0, 1);
    const float half = angle * 0.5f;
    // Dividing by the angle also makes the axis unit length: v = (0, pi, 0) gives s = 1/pi and
    // about (0, 1, 0, 0).
    const float s = FastSin(half) / angle;
    return float4(v.x * s, v.y * s, v.z * s, FastCos(half));
}

float4 TwiceArcTan(const float4& v)
{
    return float4(2.0f * std::atan(v.x), 2.0f * std::atan(v.y), 2.0f * std::atan(v.z), 2.0f * std::atan(v.w));
}

float TanHalfAngle(float angle)
{
    constexpr float kPi = 3.14159265f;
    constexpr float kTwoPi = 6.28318531f;
    const float b = std::fabs(angle) + kPi;
    const float phi = std::copysign(b - std::trunc(b / kTwoPi) * kTwoPi - kPi, angle);
    // The bound lies just under pi/2, where the cosine reaches zero, so the division below stays
    // finite.
    const float h = std::clamp(phi * 0.5f, -1.5707954f, 1.5707954f);
    return FastSin(h) / FastCos(h);
}

float DampFloat(float dampTime, float value, float target, float deltaTime)
{
    // Written as a negation so that a NaN dampTime also returns the target; it keeps 0/0 out of
    // the blend too.
    if (!(dampTime > 0.0f))
        return target;
    const float d = std::fabs(deltaTime);
    // Equal deltaTime and dampTime move the value halfway.
    return value + (target - value) * d / (d + dampTime);
}

xform xformMul(const xform& parent, const xform& child)
{
    const __m128 pq = Load(parent.q), ps = Load(parent.s);
    xform r;
    // The child's translation is scaled, then rotated, then offset; the inverse functions below
    // undo these steps in reverse order.
    r.t = Store(_mm_add_ps(Load(parent.t), detail::Rotate(pq, _mm_mul_ps(ps, Load(child.t)))));
    r.q = Store(detail::Normalize(detail::Mul(pq, Load(child.q))));
    r.s = Store(_mm_mul_ps(ps, Load(child.s)));
    return r;
}

xform xformInvMul(const xform& parent, const xform& x)
{
    const __m128 inverse = detail::Conjugate(Load(parent.q)), ps = Load(parent.s);
    xform r;
    // The conjugate is the inverse only for a unit parent.q. All four lanes are divided, so
    // parent.s.w must be non-zero as well.
    r.t = Store(_mm_div_ps(detail::Rotate(inverse, _mm_sub_ps(Load(x.t), Load(parent.t))), ps));
    r.q = Store(detail::Normalize(detail::Mul(inverse, Load(x.q))));
    r.s = Store(_mm_div_ps(Load(x.s), ps));
    return r;
}

xform xformMulInv(const xform& a, const xform& b)
{
    const __m128 inverse = detail::Conjugate(Load(b.q));
    const __m128 reciprocal = detail::Reciprocal(Load(b.s));
    xform bInverse;
    // With no rotation, scale 2 and t.x 4, the inverse has scale 0.5 and t.x -2, up to the
    // estimate's rounding.
    bInverse.t = Store(_mm_mul_ps(_mm_xor_ps(detail::Rotate(inverse, Load(b.t)), _mm_set1_ps(-0.0f)), reciprocal));
    bInverse.q = Store(inverse);
    bInverse.s = Store(reciprocal);
    return xformMul(a, bInverse);
}

xform xformBlend(const xform& a, const xform& b, float weight)
{
    const __m128 w = _mm_set1_ps(weight);
    xform r;
    r.t = Store(_mm_add_ps(Load(a.t), _mm_mul_ps(_mm_sub_ps(Load(b.t), Load(a.t)), w)));
    r.q = QuatNlerp(a.q, b.q, weight);
    r.s = Store(_mm_add_ps(Load(a.s), _mm_mul_ps(_mm_sub_ps(Load(b.s), Load(a.s)), w)));
    return r;
}

xform xformWeight(const xform& x, const float4& weight)
{
    xform r;
    r.t = x.t * weight;
    r.q = QuatWeight(x.q, weight);
    // The scale of x is dropped, not weighted.
    r.s = float4(1, 1, 1, 1);
    return r;
}

xform xformMirror(const xform& x)
{
    xform r;
    r.t = float4(-x.t.x, x.t.y, x.t.z, x.t.w);
    // Mirroring across the x = 0 plane keeps turns about x and reverses those about y and z.
    r.q = QuatNormalize(float4(x.q.x, -x.q.y, -x.q.z, x.q.w));
    r.s = x.s;
    return r;
}

float4 xformInvMulVec(const xform& x, const float4& p)
{
    return Store(_mm_div_ps(detail::Rotate(detail::Conjugate(Load(x.q)), _mm_sub_ps(Load(p), Load(x.t))), Load(x.s)));
}

float4 xformInvMulVecNoScale(const xform& x, const float4& p)
{
    return Store(detail::Rotate(detail::Conjugate(Load(x.q)), _mm_sub_ps(Load(p), Load(x.t))));
}

xform xformPow(const xform& x, int n)
{
    if (n <= 0)
        return xform();
    if (n == 1)
        return x;
    // Whole-cycle displacements for any count: repeated squaring of the
    // composition (powers of one transform commute), log2(n) products.
    xform base = x;
    base.s = float4(1, 1, 1, 1);
    xform r;
    bool first = true;
    // For n = 5, binary 101, r takes x, base is squared to x^2 and x^4, and r becomes x^5. The
    // first factor is copied to save a product with the identity.
    for (unsigned k = unsigned(n); k != 0; k >>= 1)
    {
        if (k & 1u)
        {
            r = first ? base : xformMulNoScale(r, base);
            first = false;
        }
        // No bits remain after the last one, so its squaring is skipped.
        if (k > 1)
            base = xformMulNoScale(base, base);
    }
    return r;
}
} // namespace math
