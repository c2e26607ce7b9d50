/*
 * Builds, multiplies, transposes and inverts column-major 3x3 matrices in place. Most operations
 * return the matrix itself so that calls can be chained. Inversion is handed to the 4x4 code by
 * widening the matrix and narrowing the result, and the normal matrix is made from Invert followed
 * by Transpose.
 */
#include "Runtime/Math/Matrix3x3.h"

#include <cmath>

#include "Runtime/Math/Matrix4x4.h"

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m) { *this = m; }

// Keeps the upper-left block; the position column and the bottom row are dropped.
Matrix3x3f& Matrix3x3f::operator=(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    *this = zero;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetColumn(0, x);
    SetColumn(1, y);
    SetColumn(2, z);
    return *this;
}

// For orthonormal axes this is the inverse of the SetBasis rotation: it takes a vector to its
// coordinates along x, y and z.
Matrix3x3f& Matrix3x3f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* rows[3] = {&x, &y, &z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Get(r, c) = (*rows[r])[c];
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& s)
{
    *this = zero;
    // Indices 0, 4 and 8 are the diagonal, where r + 3c has r equal to c.
    m_Data[0] = s.x;
    m_Data[4] = s.y;
    m_Data[8] = s.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::Scale(const Vector3f& s)
{
    // Scales whole columns, so the scale acts on a vector before the existing matrix does.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= s[c];
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(float f)
{
    for (float& e : m_Data)
        e *= f;
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& m)
{
    // Collected separately because m may be this matrix, and each element needs the old values.
    Matrix3x3f result;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            result.Get(r, c) = Get(r, 0) * m.Get(0, c) + Get(r, 1) * m.Get(1, c) + Get(r, 2) * m.Get(2, c);
    *this = result;
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix4x4f& m) { return *this *= Matrix3x3f(m); }

Matrix3x3f& Matrix3x3f::Transpose()
{
    float t;
    t = Get(0, 1);
    Get(0, 1) = Get(1, 0);
    Get(1, 0) = t;
    t = Get(0, 2);
    Get(0, 2) = Get(2, 0);
    Get(2, 0) = t;
    t = Get(1, 2);
    Get(1, 2) = Get(2, 1);
    Get(2, 1) = t;
    return *this;
}

// Three products along the falling diagonals minus three along the rising ones. A diagonal of 2,
// 3, 4 gives 24; a negative value means the matrix mirrors.
float Matrix3x3f::GetDeterminant() const
{
    const Matrix3x3f& m = *this;
    return m.Get(0, 0) * m.Get(1, 1) * m.Get(2, 2) + m.Get(0, 1) * m.Get(1, 2) * m.Get(2, 0) + m.Get(0, 2) * m.Get(1, 0) * m.Get(2, 1) -
           m.Get(0, 2) * m.Get(1, 1) * m.Get(2, 0) - m.Get(0, 0) * m.Get(1, 2) * m.Get(2, 1) - m.Get(0, 1) * m.Get(1, 0) * m.Get(2, 2);
}

bool Matrix3x3f::IsIdentity(float epsilon) const
{
    // The negated comparison makes a NaN element fail.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(Get(r, c) - (r == c ? 1.0f : 0.0f)) <= epsilon))
                return false;
    return true;
}

bool Matrix3x3f::Invert()
{
    // The widened matrix has no translation and a 1 in the corner, so the upper block of its
    // inverse is the 3x3 inverse. On failure that block is all zeros.
    Matrix4x4f m(*this);
    bool ok = Matrix4x4f::Invert_Full(m, m);
    *this = m;
    return ok;
}

// Keeps normals perpendicular to surfaces under uneven scale: a diagonal of 2, 1, 1 becomes 0.5,
// 1, 1. A singular matrix ends as zeros, with no signal to the caller.
void Matrix3x3f::InvertTranspose()
{
    Invert();
    Transpose();
}
