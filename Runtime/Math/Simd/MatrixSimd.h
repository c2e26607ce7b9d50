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
// One result column for the right column (x, y, z, w) in registers; other
// four-wide products that must match the scalar bits call it too.
inline __m128 ProductColumn(__m128 l0, __m128 l1, __m128 l2, __m128 l3, __m128 r)
{
    __m128 sum = _mm_mul_ps(l0, _mm_shuffle_ps(r, r, _MM_SHUFFLE(0, 0, 0, 0)));
    sum = _mm_add_ps(sum, _mm_mul_ps(l1, _mm_shuffle_ps(r, r, _MM_SHUFFLE(1, 1, 1, 1))));
    sum = _mm_add_ps(sum, _mm_mul_ps(l2, _mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 2, 2, 2))));
    return _mm_add_ps(sum, _mm_mul_ps(l3, _mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 3, 3, 3))));
}
}

// The column-major product L x R, column by column: every pointer is a
// 16-byte-aligned column of four floats. Each result column is
// ((l0 * x + l1 * y) + l2 * z) + l3 * w for its right column (x, y, z, w),
// the grouping of the scalar form, so both give the same bits. Results are
// stored c0 to c3 while the inputs may still be read: a result column must
// not share memory with an input column.
inline void MultiplyMatrices4x4Kernel(const float* l0, const float* l1, const float* l2, const float* l3, const float* r0, const float* r1,
                                      const float* r2, const float* r3, float* c0, float* c1, float* c2, float* c3)
{
    const __m128 a0 = _mm_load_ps(l0);
    const __m128 a1 = _mm_load_ps(l1);
    const __m128 a2 = _mm_load_ps(l2);
    const __m128 a3 = _mm_load_ps(l3);
    _mm_store_ps(c0, simdmath::ProductColumn(a0, a1, a2, a3, _mm_load_ps(r0)));
    _mm_store_ps(c1, simdmath::ProductColumn(a0, a1, a2, a3, _mm_load_ps(r1)));
    _mm_store_ps(c2, simdmath::ProductColumn(a0, a1, a2, a3, _mm_load_ps(r2)));
    _mm_store_ps(c3, simdmath::ProductColumn(a0, a1, a2, a3, _mm_load_ps(r3)));
}

// out = lhs * rhs; note the operand order (rhs first). The operands are
// copied into aligned columns of its own and the result is copied out last,
// so none of them needs alignment and any of them may alias.
inline void MultiplyMatrices4x4Simd(const Matrix4x4f* rhs, const Matrix4x4f* lhs, Matrix4x4f* out)
{
    alignas(16) float l[16], r[16], c[16];
    for (int i = 0; i < 16; i += 4)
    {
        _mm_store_ps(l + i, _mm_loadu_ps(lhs->m_Data + i));
        _mm_store_ps(r + i, _mm_loadu_ps(rhs->m_Data + i));
    }
    MultiplyMatrices4x4Kernel(l, l + 4, l + 8, l + 12, r, r + 4, r + 8, r + 12, c, c + 4, c + 8, c + 12);
    for (int i = 0; i < 16; i += 4)
        _mm_storeu_ps(out->m_Data + i, _mm_load_ps(c + i));
}
