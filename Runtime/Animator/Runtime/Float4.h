#pragma once
// float4, the animation runtime's four-float value, and the quaternion and
// vector operations on it that clip, root-motion and pose evaluation share.
// A quaternion is (x, y, z, w) with w the scalar part; rotations are unit
// length. All operations are pure: any thread, no allocation, no error
// reports. Reciprocals start from the processor's estimate and take one
// Newton step, so results may differ in the last bits between processors.
#include <cmath>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace math
{
struct alignas(16) float4
{
    float x, y, z, w;

    constexpr float4() : x(0), y(0), z(0), w(0) {}
    constexpr float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};
static_assert(sizeof(float4) == 16);

namespace detail
{
inline __m128 Load(const float4& v) { return _mm_load_ps(&v.x); }
inline float4 Store(__m128 v)
{
    float4 r;
    _mm_store_ps(&r.x, v);
    return r;
}
// (a.yzx * b.zxy - a.zxy * b.yzx) with w = 0: the cross product of the xyz parts.
inline __m128 Cross(__m128 a, __m128 b)
{
    const __m128 aYZX = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bYZX = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 c = _mm_sub_ps(_mm_mul_ps(a, bYZX), _mm_mul_ps(aYZX, b));
    const __m128 r = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
    return _mm_and_ps(r, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
}
inline __m128 Dot4(__m128 a, __m128 b)
{
    __m128 m = _mm_mul_ps(a, b);
    m = _mm_add_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
}
inline __m128 Dot3(__m128 a, __m128 b)
{
    const __m128 m = _mm_mul_ps(a, b);
    const __m128 x = _mm_shuffle_ps(m, m, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 y = _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ps(_mm_add_ps(x, y), z);
}
// 1/sqrt(d) in every lane: the estimate scaled by 0.9999998, at most the
// largest float (the estimate of 0 is infinite), and one Newton step.
inline __m128 ReciprocalSqrt(__m128 d)
{
    __m128 r = _mm_mul_ps(_mm_set1_ps(0.9999998f), _mm_rsqrt_ps(d));
    r = _mm_min_ps(r, _mm_set1_ps(3.4028235e38f));
    const __m128 drr = _mm_mul_ps(_mm_mul_ps(d, r), r);
    return _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), r), _mm_sub_ps(_mm_set1_ps(3.0000002f), drr));
}
// 1/s in every lane: the estimate scaled by 0.9999996, clamped to the
// largest float either way, and one Newton step.
inline __m128 Reciprocal(__m128 s)
{
    __m128 r = _mm_mul_ps(_mm_set1_ps(0.9999996f), _mm_rcp_ps(s));
    r = _mm_max_ps(_mm_min_ps(r, _mm_set1_ps(3.4028235e38f)), _mm_set1_ps(-3.4028235e38f));
    return _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(s, r)), r);
}
inline __m128 Normalize(__m128 q) { return _mm_mul_ps(q, ReciprocalSqrt(Dot4(q, q))); }
inline __m128 Conjugate(__m128 q) { return _mm_xor_ps(q, _mm_set_ps(0.0f, -0.0f, -0.0f, -0.0f)); }
// The Hamilton product a * b.
inline __m128 Mul(__m128 a, __m128 b)
{
    // x = aw*bx + ax*bw + ay*bz - az*by, and so on cyclically; w = aw*bw - ax*bx - ay*by - az*bz.
    const __m128 aW = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 aXYZX = _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 2, 1, 0));
    const __m128 bWWWX = _mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 3, 3, 3));
    const __m128 aYZXY = _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 2, 1));
    const __m128 bZXYY = _mm_shuffle_ps(b, b, _MM_SHUFFLE(1, 1, 0, 2));
    const __m128 aZXYZ = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 1, 0, 2));
    const __m128 bYZXZ = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 0, 2, 1));
    const __m128 signW = _mm_set_ps(-0.0f, 0.0f, 0.0f, 0.0f);
    __m128 r = _mm_mul_ps(aW, b);
    r = _mm_add_ps(r, _mm_xor_ps(_mm_mul_ps(aXYZX, bWWWX), signW));
    r = _mm_add_ps(r, _mm_xor_ps(_mm_mul_ps(aYZXY, bZXYY), signW));
    return _mm_sub_ps(r, _mm_mul_ps(aZXYZ, bYZXZ));
}
// v rotated by the unit quaternion q: u = 2 (q.xyz x v); v + q.w u + q.xyz x u.
inline __m128 Rotate(__m128 q, __m128 v)
{
    const __m128 u = _mm_add_ps(Cross(q, v), Cross(q, v));
    const __m128 qW = _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(qW, u)), Cross(q, u));
}
} // namespace detail

inline float4 operator+(const float4& a, const float4& b) { return detail::Store(_mm_add_ps(detail::Load(a), detail::Load(b))); }
inline float4 operator-(const float4& a, const float4& b) { return detail::Store(_mm_sub_ps(detail::Load(a), detail::Load(b))); }
inline float4 operator*(const float4& a, const float4& b) { return detail::Store(_mm_mul_ps(detail::Load(a), detail::Load(b))); }
inline float4 operator*(const float4& a, float s) { return detail::Store(_mm_mul_ps(detail::Load(a), _mm_set1_ps(s))); }
inline float4 operator-(const float4& a) { return detail::Store(_mm_xor_ps(detail::Load(a), _mm_set1_ps(-0.0f))); }

// q times the reciprocal length of q. A zero quaternion gives no rotation
// (the reciprocal is clamped to the largest float): callers normalise only
// non-zero ones.
inline float4 QuatNormalize(const float4& q) { return detail::Store(detail::Normalize(detail::Load(q))); }
inline float4 QuatConjugate(const float4& q) { return detail::Store(detail::Conjugate(detail::Load(q))); }
inline float4 QuatMul(const float4& a, const float4& b) { return detail::Store(detail::Mul(detail::Load(a), detail::Load(b))); }
// v rotated by the unit quaternion q (w of v carried along).
inline float4 QuatMulVec(const float4& q, const float4& v) { return detail::Store(detail::Rotate(detail::Load(q), detail::Load(v))); }
// The normalised blend from a toward b, with b flipped onto a's hemisphere
// when their dot product has its sign bit set.
float4 QuatNlerp(const float4& a, const float4& b, float weight);
// The unnormalised rotation turning direction u onto v: (u x v, |u| |v| + u . v).
float4 QuatFromTo(const float4& u, const float4& v);
// The rotation about y left in q once its tilt is removed.
float4 QuatProjectY(const float4& q);
// q scaled toward the identity: QuatNormalize(q.xyz * weight.xyz, q.w).
float4 QuatWeight(const float4& q, const float4& weight);
// The rotation of angle |v| about v; the identity for the zero vector.
float4 QuatExp(const float4& v);
// The rotation vector (axis times angle, w = 0) of q; zero for the identity.
// Inline with the two below: root motion runs them in a chain every step.
inline float4 QuatToRotationVector(const float4& q)
{
    const float4 n = QuatNormalize(q);
    const float s = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (s == 0.0f)
        return float4(0, 0, 0, 0);
    // asin(s), without the library call.
    const float arcSin = 1.57046f - std::sqrt(1.0f - s) * (1.57046f - 0.202755f * s + 0.0472596f * s * s);
    const float k = 2.0f * arcSin / s;
    // n.xyz * k in one vector: built from scalars, the result would be
    // stored in halves and read back whole, which stalls the read.
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return detail::Store(_mm_and_ps(_mm_mul_ps(detail::Load(n), _mm_set1_ps(k)), xyz));
}
// (q.xyz / q.w, 0), dividing by 1e-6 where q.w is 0.
inline float4 QuatTangent(const float4& q)
{
    const float d = q.w == 0.0f ? 1e-6f : q.w;
    return float4(q.x / d, q.y / d, q.z / d, 0.0f);
}
inline float4 QuatFromTangent(const float4& v) { return QuatNormalize(float4(v.x, v.y, v.z, 1.0f)); }
// 2 atan of each component.
float4 TwiceArcTan(const float4& v);
// tan(phi / 2) of the angle wrapped into [-pi, pi], the half angle clamped
// to +-1.5707954.
float TanHalfAngle(float angle);
// value moved toward target by |deltaTime| / (|deltaTime| + dampTime);
// target itself when dampTime is not above 0.
float DampFloat(float dampTime, float value, float target, float deltaTime);
// The polynomial sine and cosine of an angle in radians that QuatExp and
// TanHalfAngle use (no library calls in per-frame evaluation).
float FastSin(float angle);
float FastCos(float angle);
} // namespace math
