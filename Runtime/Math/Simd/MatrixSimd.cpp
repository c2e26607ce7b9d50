#include "Runtime/Math/Simd/MatrixSimd.h"

#include <cstring>
#include <xmmintrin.h>

#include "Runtime/Math/Matrix4x4.h"

static bool DetectSimd()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse");
}

// Zero (the scalar path) until static construction reaches this file, which
// gives the same product.
bool g_MathUseSimd = DetectSimd();

void MultiplyMatrices4x4Simd(const Matrix4x4f* rhs, const Matrix4x4f* lhs, Matrix4x4f* out)
{
    alignas(16) float a[16];
    alignas(16) float b[16];
    std::memcpy(a, lhs->m_Data, sizeof(a));
    std::memcpy(b, rhs->m_Data, sizeof(b));

    const __m128 c0 = _mm_load_ps(a);
    const __m128 c1 = _mm_load_ps(a + 4);
    const __m128 c2 = _mm_load_ps(a + 8);
    const __m128 c3 = _mm_load_ps(a + 12);
    alignas(16) float r[16];
    for (int j = 0; j < 4; ++j)
    {
        __m128 sum = _mm_mul_ps(c0, _mm_set1_ps(b[4 * j]));
        sum = _mm_add_ps(sum, _mm_mul_ps(c1, _mm_set1_ps(b[4 * j + 1])));
        sum = _mm_add_ps(sum, _mm_mul_ps(c2, _mm_set1_ps(b[4 * j + 2])));
        sum = _mm_add_ps(sum, _mm_mul_ps(c3, _mm_set1_ps(b[4 * j + 3])));
        _mm_store_ps(r + 4 * j, sum);
    }
    std::memcpy(out->m_Data, r, sizeof(r));
}
