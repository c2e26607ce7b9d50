/*
 * Implements the 4x4 matrix products, transposition, determinant, point transforms and
 * comparisons. Products made through the operators and the array function go through one selector,
 * which picks the SIMD or the scalar kernel by g_MathUseSimd. The scalar kernels and the transpose
 * gather their result in a local array before storing it, which is what lets the output be one of
 * the inputs. The bulk point transforms share one strided loop, with the translation switched on
 * or off at compile time.
 */
#include "Runtime/Math/Matrix4x4.h"

#include <cmath>
#include <cstring>

#include "Runtime/Math/Simd/MatrixSimd.h"

Matrix4x4f::Matrix4x4f(const float data[16]) { std::memcpy(m_Data, data, sizeof(m_Data)); }

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m) { *this = m; }

// Widens to an affine transform without translation; every element is written, so nothing of the
// old matrix survives.
Matrix4x4f& Matrix4x4f::operator=(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
        Get(3, c) = 0.0f;
    }
    m_Data[12] = m_Data[13] = m_Data[14] = 0.0f;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f Matrix4x4f::CreateIdentity() { return identity; }

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    *this = identity;
    return *this;
}

bool Matrix4x4f::IsIdentity(float epsilon) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(std::fabs(Get(r, c) - (r == c ? 1.0f : 0.0f)) <= epsilon))
                return false;
    return true;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    // Source and target are the same matrix here, which works because TransposeMatrix4x4 finishes
    // reading before it writes.
    TransposeMatrix4x4(m_Data, this);
    return *this;
}

double Matrix4x4f::GetDeterminant() const
{
    // Every permutation of the columns with its sign.
    static const unsigned char kPermutations[24][5] = {
        {0, 1, 2, 3, 0}, {0, 1, 3, 2, 1}, {0, 2, 1, 3, 1}, {0, 2, 3, 1, 0}, {0, 3, 1, 2, 0}, {0, 3, 2, 1, 1},
        {1, 0, 2, 3, 1}, {1, 0, 3, 2, 0}, {1, 2, 0, 3, 0}, {1, 2, 3, 0, 1}, {1, 3, 0, 2, 1}, {1, 3, 2, 0, 0},
        {2, 0, 1, 3, 0}, {2, 0, 3, 1, 1}, {2, 1, 0, 3, 1}, {2, 1, 3, 0, 0}, {2, 3, 0, 1, 0}, {2, 3, 1, 0, 1},
        {3, 0, 1, 2, 1}, {3, 0, 2, 1, 0}, {3, 1, 0, 2, 0}, {3, 1, 2, 0, 1}, {3, 2, 0, 1, 1}, {3, 2, 1, 0, 0},
    };
    double det = 0.0;
    for (const auto& p : kPermutations)
    {
        // Widened before multiplying, so that large terms which nearly cancel lose less precision
        // than they would in float.
        double product = double(Get(0, p[0])) * double(Get(1, p[1])) * double(Get(2, p[2])) * double(Get(3, p[3]));
        det += p[4] ? -product : product;
    }
    return det;
}

bool Matrix4x4f::PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f& out) const
{
    // Only the size of w is tested, not its sign, so points with negative w are divided too and
    // change sign: (4, 2, 0) with w = -2 gives (-2, -1, 0). A NaN w fails the test and takes the
    // zero branch.
    float w = m_Data[3] * p.x + m_Data[7] * p.y + m_Data[11] * p.z + m_Data[15];
    if (std::fabs(w) > 1.0e-7f)
    {
        out = MultiplyPoint3(p) / w;
        return true;
    }
    out = Vector3f::zero;
    return false;
}

bool Matrix4x4f::PerspectiveMultiplyVector3(const Vector3f& v, Vector3f& out) const
{
    // m_Data[15] is left out because a direction has no fourth component. With an affine matrix w
    // is therefore 0, and the result is zero and false.
    float w = m_Data[3] * v.x + m_Data[7] * v.y + m_Data[11] * v.z;
    if (std::fabs(w) > 1.0e-7f)
    {
        out = MultiplyVector3(v) / w;
        return true;
    }
    out = Vector3f::zero;
    return false;
}

Vector3f Matrix4x4f::InverseMultiplyPoint3Affine(const Vector3f& p) const { return InverseMultiplyVector3Affine(p - GetPosition()); }

Vector3f Matrix4x4f::InverseMultiplyVector3Affine(const Vector3f& v) const
{
    // Dot products with the axes multiply by the transposed 3x3. With an X axis of (2, 0, 0), the
    // vector (1, 0, 0) maps to (2, 0, 0) and comes back as (4, 0, 0), so scaled matrices need a
    // real inverse.
    return Vector3f(Dot(GetAxisX(), v), Dot(GetAxisY(), v), Dot(GetAxisZ(), v));
}

// Both branches yield lhs * rhs. The SIMD kernel takes its operands in the opposite order, so the
// swapped arguments are needed; matching them to the scalar call would reverse the product.
static inline void MultiplyMatrices4x4Selected(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out)
{
    if (g_MathUseSimd)
        MultiplyMatrices4x4Simd(rhs, lhs, out);
    else
        MultiplyMatrices4x4(lhs, rhs, out);
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& m)
{
    // The separate result keeps both operands intact while the kernel runs, whichever one is
    // chosen.
    Matrix4x4f result;
    MultiplyMatrices4x4Selected(this, &m, &result);
    *this = result;
    return *this;
}

Matrix4x4f operator*(const Matrix4x4f& lhs, const Matrix4x4f& rhs)
{
    Matrix4x4f result;
    MultiplyMatrices4x4Selected(&lhs, &rhs, &result);
    return result;
}

void MultiplyMatrices4x4(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out)
{
    // Summed as ((k0 + k1) + k2) + k3, like the four-wide kernel, so both
    // give the same bits.
    const float* a = lhs->m_Data;
    const float* b = rhs->m_Data;
    // Column j of the result is the columns of a weighted by column j of b. Writing straight to
    // out would spoil elements still to be read when it aliases an operand.
    float r[16];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            r[i + 4 * j] = ((a[i] * b[4 * j] + a[i + 4] * b[4 * j + 1]) + a[i + 8] * b[4 * j + 2]) + a[i + 12] * b[4 * j + 3];
    std::memcpy(out->m_Data, r, sizeof(r));
}

void MultiplyMatrices3x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out)
{
    const float* a = lhs.m_Data;
    const float* b = rhs.m_Data;
    float r[16];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 3; ++i)
            r[i + 4 * j] = a[i] * b[4 * j] + a[i + 4] * b[4 * j + 1] + a[i + 8] * b[4 * j + 2];
    // The loop skips the fourth term of each sum. With a bottom row of (0, 0, 0, 1) in rhs, that
    // term is zero except in the last column, where it is the position of lhs. Translations of 1
    // and 2 along x thus give 2 + 1 = 3.
    r[12] += a[12];
    r[13] += a[13];
    r[14] += a[14];
    r[3] = r[7] = r[11] = 0.0f;
    r[15] = 1.0f;
    std::memcpy(out.m_Data, r, sizeof(r));
}

void MultiplyMatrixArrays4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Holds base * a[i], so a[i] has been fully read before out[i] is written. base is read
        // again on each pass, so out must not cover it.
        Matrix4x4f tmp;
        MultiplyMatrices4x4Selected(base, &a[i], &tmp);
        MultiplyMatrices4x4Selected(&tmp, &b[i], &out[i]);
    }
}

void TransposeMatrix4x4(const float* in, Matrix4x4f* out)
{
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i + 4 * j] = in[j + 4 * i];
    std::memcpy(out->m_Data, r, sizeof(r));
}

namespace
{
// The flag is a compile-time constant, so directions pay nothing for the translation they skip.
// The bottom row is not used and there is no division by w.
template<bool kWithPosition>
inline Vector3f TransformOne(const float* m, const Vector3f& p)
{
    Vector3f r(m[0] * p.x + m[4] * p.y + m[8] * p.z, m[1] * p.x + m[5] * p.y + m[9] * p.z, m[2] * p.x + m[6] * p.y + m[10] * p.z);
    if (kWithPosition)
    {
        r.x += m[12];
        r.y += m[13];
        r.z += m[14];
    }
    return r;
}

// Strides are counted in bytes so that vectors can sit inside larger records: with a stride of 32,
// element 3 starts at byte 96.
template<bool kWithPosition>
void TransformPointsStrided(const Matrix4x4f& matrix, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count)
{
    const float* m = matrix.m_Data;
    const unsigned char* src = reinterpret_cast<const unsigned char*>(in);
    unsigned char* dst = reinterpret_cast<unsigned char*>(out);
    auto at = [](const unsigned char* base, size_t stride, size_t i) { return reinterpret_cast<const Vector3f*>(base + stride * i); };
    auto atOut = [](unsigned char* base, size_t stride, size_t i) { return reinterpret_cast<Vector3f*>(base + stride * i); };
    size_t i = 0;
    // All four points are read before any is written, so in may equal out.
    for (; i + 4 <= count; i += 4)
    {
        Vector3f p0 = *at(src, inStride, i), p1 = *at(src, inStride, i + 1);
        Vector3f p2 = *at(src, inStride, i + 2), p3 = *at(src, inStride, i + 3);
        Vector3f r0 = TransformOne<kWithPosition>(m, p0), r1 = TransformOne<kWithPosition>(m, p1);
        Vector3f r2 = TransformOne<kWithPosition>(m, p2), r3 = TransformOne<kWithPosition>(m, p3);
        *atOut(dst, outStride, i) = r0;
        *atOut(dst, outStride, i + 1) = r1;
        *atOut(dst, outStride, i + 2) = r2;
        *atOut(dst, outStride, i + 3) = r3;
    }
    for (; i < count; ++i)
    {
        Vector3f p = *at(src, inStride, i);
        *atOut(dst, outStride, i) = TransformOne<kWithPosition>(m, p);
    }
}
}

// Ignores the position column, as directions need. This overload takes tightly packed vectors.
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count)
{
    TransformPointsStrided<false>(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count)
{
    TransformPointsStrided<false>(m, in, inStride, out, outStride, count);
}

// Adds the position column, as points need.
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count)
{
    TransformPointsStrided<true>(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count)
{
    TransformPointsStrided<true>(m, in, inStride, out, outStride, count);
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    // The tolerance is absolute, whatever the size of the elements. Equal infinities also fail,
    // since their difference is NaN.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= epsilon))
            return false;
    return true;
}

// Judges by the lengths of the three axes alone, so a mirrored axis of length 1 still counts as no
// scale. Lengths 2, 2, 2 are uniform with a ratio of 1, while 1, 2, 2 give a ratio of 2 and are
// non-uniform.
int ComputeMatrixScaleType(const Matrix4x4f& m, float epsilon)
{
    float s0 = Magnitude(m.GetAxisX());
    float s1 = Magnitude(m.GetAxisY());
    float s2 = Magnitude(m.GetAxisZ());
    float minScale = s0 < s1 ? s0 : s1;
    minScale = s2 < minScale ? s2 : minScale;
    float maxScale = s0 > s1 ? s0 : s1;
    maxScale = s2 > maxScale ? s2 : maxScale;
    if (minScale >= 1.0f - epsilon && maxScale <= 1.0f + epsilon)
        return kNoScaleTransform;
    // The zero test guards the division; a matrix with a zero-length axis, even with all three, is
    // reported as non-uniform.
    if (minScale != 0.0f && maxScale / minScale < 1.0f + epsilon)
        return kUniformScaleTransform;
    return kNonUniformScaleTransform;
}
