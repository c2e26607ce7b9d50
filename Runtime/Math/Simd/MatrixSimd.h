#pragma once
// Four-wide 4x4 product and the flag that selects it. The flag is set once
// at start-up from the processor's SSE bit; tests switch it to compare the
// paths, which give the same product.
class Matrix4x4f;

extern bool g_MathUseSimd;

// out = lhs * rhs; note the operand order (rhs first). Operands are copied
// into 16-byte-aligned temporaries, so any of them may alias.
void MultiplyMatrices4x4Simd(const Matrix4x4f* rhs, const Matrix4x4f* lhs, Matrix4x4f* out);
