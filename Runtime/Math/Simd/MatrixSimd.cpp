#include "Runtime/Math/Simd/MatrixSimd.h"

static bool DetectSimd()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse");
}

// False (the scalar path) until static construction reaches this file, which
// gives the same product.
bool g_MathUseSimd = DetectSimd();
