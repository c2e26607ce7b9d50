#pragma once
// xform, a rigid transform with per-axis scale: a point p maps to
// t + q (s * p). A o B applies B first, then A. Every operation that makes a
// rotation normalises it. Pure functions: any thread, no allocation, no
// error reports; an output may be one of the inputs.
#include "Runtime/Animator/Runtime/Float4.h"

namespace math
{
struct xform
{
    float4 t = float4(0, 0, 0, 0);
    float4 q = float4(0, 0, 0, 1);
    float4 s = float4(1, 1, 1, 1);
};
static_assert(sizeof(xform) == 48);

// parent o child.
xform xformMul(const xform& parent, const xform& child);
// Inline with the one below: root motion composes a few every step.
inline xform xformMulNoScale(const xform& a, const xform& b)
{
    const __m128 aq = detail::Load(a.q);
    xform r;
    r.t = detail::Store(_mm_add_ps(detail::Load(a.t), detail::Rotate(aq, detail::Load(b.t))));
    r.q = detail::Store(detail::Normalize(detail::Mul(aq, detail::Load(b.q))));
    r.s = float4(1, 1, 1, 1);
    return r;
}
// parent^-1 o x.
xform xformInvMul(const xform& parent, const xform& x);
inline xform xformInvMulNoScale(const xform& parent, const xform& x)
{
    const __m128 inverse = detail::Conjugate(detail::Load(parent.q));
    xform r;
    r.t = detail::Store(detail::Rotate(inverse, _mm_sub_ps(detail::Load(x.t), detail::Load(parent.t))));
    r.q = detail::Store(detail::Normalize(detail::Mul(inverse, detail::Load(x.q))));
    r.s = float4(1, 1, 1, 1);
    return r;
}
// a o b^-1, the scale's reciprocal from the processor's estimate.
xform xformMulInv(const xform& a, const xform& b);
xform xformBlend(const xform& a, const xform& b, float weight);
xform xformWeight(const xform& x, const float4& weight);
// The reflection through the plane x = 0.
xform xformMirror(const xform& x);
float4 xformInvMulVec(const xform& x, const float4& p);
float4 xformInvMulVecNoScale(const xform& x, const float4& p);
// x composed with itself n times without scale: the identity for n <= 0.
xform xformPow(const xform& x, int n);
} // namespace math
