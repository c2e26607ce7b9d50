#pragma once
// Four-wide 4x4 product and the flag that selects it. The flag is set once
// at start-up from CPUFeatures.sse; tests switch it to compare the
// paths, which give the same product. Inline so that callers in hot loops pay
// no call. Any thread; no allocation, no error reports.
#include <xmmintrin.h>

#include "Runtime/Math/Matrix4x4.h"

extern bool g_MathUseSimd;

namespace simdmath
{
inline __m128 ProductColumn(__m128 c0, __m128 c1, __m128 c2, __m128 c3, __m128 rhsColumn)
{
    // Summed as (k0 + k1) + (k2 + k3), like the scalar form, so both give the
    // same bits; the pairs keep the dependency chain short.
    __m128 p0 = _mm_mul_ps(c0, _mm_shuffle_ps(rhsColumn, rhsColumn, _MM_SHUFFLE(0, 0, 0, 0)));
    __m128 p1 = _mm_mul_ps(c1, _mm_shuffle_ps(rhsColumn, rhsColumn, _MM_SHUFFLE(1, 1, 1, 1)));
    __m128 p2 = _mm_mul_ps(c2, _mm_shuffle_ps(rhsColumn, rhsColumn, _MM_SHUFFLE(2, 2, 2, 2)));
    __m128 p3 = _mm_mul_ps(c3, _mm_shuffle_ps(rhsColumn, rhsColumn, _MM_SHUFFLE(3, 3, 3, 3)));
    return _mm_add_ps(_mm_add_ps(p0, p1), _mm_add_ps(p2, p3));
}
}

// out = lhs * rhs; note the operand order (rhs first). Unaligned loads stand
// in for copies into aligned temporaries; every operand is read before out is
// written, so any of them may alias.
inline void MultiplyMatrices4x4Simd(const Matrix4x4f* rhs, const Matrix4x4f* lhs, Matrix4x4f* out)
{
    const float* a = lhs->m_Data;
    const float* b = rhs->m_Data;
    const __m128 c0 = _mm_loadu_ps(a);
    const __m128 c1 = _mm_loadu_ps(a + 4);
    const __m128 c2 = _mm_loadu_ps(a + 8);
    const __m128 c3 = _mm_loadu_ps(a + 12);
    const __m128 r0 = simdmath::ProductColumn(c0, c1, c2, c3, _mm_loadu_ps(b));
    const __m128 r1 = simdmath::ProductColumn(c0, c1, c2, c3, _mm_loadu_ps(b + 4));
    const __m128 r2 = simdmath::ProductColumn(c0, c1, c2, c3, _mm_loadu_ps(b + 8));
    const __m128 r3 = simdmath::ProductColumn(c0, c1, c2, c3, _mm_loadu_ps(b + 12));
    float* o = out->m_Data;
    _mm_storeu_ps(o, r0);
    _mm_storeu_ps(o + 4, r1);
    _mm_storeu_ps(o + 8, r2);
    _mm_storeu_ps(o + 12, r3);
}
