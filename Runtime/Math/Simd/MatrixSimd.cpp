#include "Runtime/Math/Simd/MatrixSimd.h"

#include "Runtime/Core/Misc/CPUInfo.h"

bool g_MathUseSimd = false;

// After feature detection (priority 101) and before any ordinary static
// initialiser, so products made during static construction already take the
// path the processor supports.
__attribute__((constructor(102))) static void SelectMathSimd() { g_MathUseSimd = CPUFeatures.sse != 0; }
