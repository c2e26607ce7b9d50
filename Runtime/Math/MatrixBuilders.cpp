/*
 * Builds 4x4 and 3x3 matrices in place for scale, translation, rotation, look and projection; the
 * member builders return *this so calls can be chained. Storage is column-major: element (r, c) of
 * a 4x4 sits at r + 4 * c, which puts the translation in elements 12 to 14. The Set builders
 * replace what the matrix held, while Scale and Translate multiply it on the right and so depend
 * on its current contents.
 */
#include <cmath>
#include <cstring>

#include "Runtime/Math/MathConstantsInternal.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
inline void SetBottomRowAndPosition(Matrix4x4f& m)
{
    m[3] = m[7] = m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    *this = identity;
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    // Scaling columns 0 to 2 over all four rows is this * S: points are scaled before the stored
    // transform acts on them, and the position in column 3 stays as it was.
    for (int r = 0; r < 4; ++r)
    {
        m_Data[r] *= s.x;
        m_Data[r + 4] *= s.y;
        m_Data[r + 8] *= s.z;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    *this = identity;
    SetPosition(t);
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    // Column 3 becomes this * (t, 1), so t is measured in the matrix's own axes. With an x scale
    // of 2, t = (3, 0, 0) moves the position by 6.
    for (int r = 0; r < 4; ++r)
        m_Data[r + 12] = m_Data[r] * t.x + m_Data[r + 4] * t.y + m_Data[r + 8] * t.z + m_Data[r + 12];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetAxisX(x);
    SetAxisY(y);
    SetAxisZ(z);
    SetBottomRowAndPosition(*this);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    // The vectors become rows instead of columns; for an orthonormal basis that is the inverse of
    // the SetBasis rotation.
    const Vector3f* rows[3] = {&x, &y, &z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Get(r, c) = (*rows[r])[c];
    SetBottomRowAndPosition(*this);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndOrthoNormalBasis(const Vector3f& p, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    // SetBasis zeroes the position, so SetPosition has to come second.
    SetBasis(x, y, z);
    SetPosition(p);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& p, const Quaternionf& q)
{
    QuaternionToMatrix4x4(q, *this);
    SetPosition(p);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s)
{
    QuaternionToMatrix4x4(q, *this);
    // Scaling the columns gives R * S, so scale applies before rotation. Three rows are enough
    // because QuaternionToMatrix4x4 has just zeroed row 3.
    for (int r = 0; r < 3; ++r)
    {
        m_Data[r] *= s.x;
        m_Data[r + 4] *= s.y;
        m_Data[r + 8] *= s.z;
    }
    SetPosition(p);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& p, const Quaternionf& q)
{
    // The conjugate is the inverse rotation only for a unit q. Translate must follow, since it
    // pushes -p through those rotated columns, giving R^-1 * T(-p), which sends p to the origin.
    QuaternionToMatrix4x4(Conjugate(q), *this);
    Translate(-p);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f r;
    r.SetFromToRotation(from, to);
    *this = r;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovY, float aspect, float zNear, float zFar)
{
    // fovY is the full vertical angle in degrees: 90 gives a half angle of pi / 4 and a cotangent
    // of 1.
    float half = fovY * 0.5f / 360.0f * (2.0f * kPI);
    float cotangent = std::cos(half) / std::sin(half);
    *this = Matrix4x4f();
    Get(0, 0) = cotangent / aspect;
    Get(1, 1) = cotangent;
    // Depth maps z = -zNear to -1 and z = -zFar to 1 after the divide by w = -z. With planes 1 and
    // 3 the two terms are -2 and -3: z = -1 gives -1 / 1, and z = -3 gives 3 / 3. Equal planes
    // would divide by zero.
    Get(2, 2) = (zNear + zFar) / (zNear - zFar);
    Get(2, 3) = 2.0f * zNear * zFar / (zNear - zFar);
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    *this = Matrix4x4f();
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zNear + zFar) / (zNear - zFar);
    Get(2, 3) = 2.0f * zNear * zFar / (zNear - zFar);
    Get(3, 2) = -1.0f;
    return *this;
}

// Takes top before bottom, while SetFrustum takes bottom before top. The resulting matrix is the
// same, so check the argument order when swapping one call for the other.
Matrix4x4f& Matrix4x4f::SetPerspective(float left, float right, float top, float bottom, float zNear, float zFar)
{
    *this = Matrix4x4f();
    Get(0, 0) = 2.0f * zNear / (right - left);
    Get(0, 2) = (left + right) / (right - left);
    Get(1, 1) = 2.0f * zNear / (top - bottom);
    Get(1, 2) = (top + bottom) / (top - bottom);
    Get(2, 2) = -(zNear + zFar) / (zFar - zNear);
    Get(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    *this = Matrix4x4f();
    Get(0, 0) = 2.0f * zNear / (right - left);
    Get(0, 2) = (left + right) / (right - left);
    Get(1, 1) = 2.0f * zNear / (top - bottom);
    Get(1, 2) = (bottom + top) / (top - bottom);
    Get(2, 2) = -(zNear + zFar) / (zFar - zNear);
    Get(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    *this = Matrix4x4f();
    // Maps each range linearly onto -1 to 1 with w left at 1. For left 0 and right 4 the scale is
    // 0.5 and the offset -1, so x = 4 lands on 1.
    Get(0, 0) = 2.0f / (right - left);
    Get(0, 3) = -(left + right) / (right - left);
    Get(1, 1) = 2.0f / (top - bottom);
    Get(1, 3) = -(bottom + top) / (top - bottom);
    Get(2, 2) = -2.0f / (zFar - zNear);
    Get(2, 3) = -(zNear + zFar) / (zFar - zNear);
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    // Rodrigues' formula, with the angle in radians; axis must have unit length or the result is
    // not a pure rotation. A quarter turn about Z has c = 0 and s = 1, taking X to Y.
    float c = std::cos(angle), s = std::sin(angle), d = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    Get(0, 0) = c + d * x * x;
    Get(0, 1) = d * x * y - s * z;
    Get(0, 2) = d * x * z + s * y;
    Get(1, 0) = d * x * y + s * z;
    Get(1, 1) = c + d * y * y;
    Get(1, 2) = d * y * z - s * x;
    Get(2, 0) = d * x * z - s * y;
    Get(2, 1) = d * y * z + s * x;
    Get(2, 2) = c + d * z * z;
    return *this;
}

// Both vectors must be unit length, because e is used as the cosine of the angle between them.
Matrix3x3f& Matrix3x3f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    // The thresholds are double constants compared with float values.
    const float e = Dot(from, to);
    if (e > 0.999999)
    {
        SetIdentity();
    }
    else if (e < -0.999999)
    {
        // Opposite directions: a half turn about an axis perpendicular to from.
        Vector3f n = Cross(from, Vector3f::xAxis);
        // The cross product vanishes when from lies along X, so Y takes over. For from = (1, 0,
        // 0), n is (0, 0, 1), k is (0, 1, 0) and the result is diag(-1, 1, -1).
        if (SqrMagnitude(n) < 1e-6)
            n = Cross(from, Vector3f::yAxis);
        n = Normalize(n);
        Vector3f k = Cross(n, from);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                Get(r, c) = k[r] * k[c] - from[r] * from[c] - n[r] * n[c];
    }
    else
    {
        Vector3f v = Cross(from, to);
        // For unit vectors h equals 1 / (1 + e). The two branches above keep Dot(v, v) away from
        // zero here.
        float h = (1.0f - e) / Dot(v, v);
        Get(0, 0) = e + h * v.x * v.x;
        Get(0, 1) = h * v.x * v.y - v.z;
        Get(0, 2) = h * v.x * v.z + v.y;
        Get(1, 0) = h * v.x * v.y + v.z;
        Get(1, 1) = e + h * v.y * v.y;
        Get(1, 2) = h * v.y * v.z - v.x;
        Get(2, 0) = h * v.x * v.z - v.y;
        Get(2, 1) = h * v.y * v.z + v.x;
        Get(2, 2) = e + h * v.z * v.z;
    }
    return *this;
}

bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f* out)
{
    float len = Magnitude(view);
    if (len < Vector3f::epsilon)
    {
        out->SetIdentity();
        return false;
    }
    Vector3f z = view / len;
    // The length of x shrinks both with a short up and with an up nearly parallel to view, so
    // either one ends in the failure below.
    Vector3f x = Cross(up, z);
    float lx = Magnitude(x);
    if (lx < Vector3f::epsilon)
    {
        out->SetIdentity();
        return false;
    }
    x /= lx;
    Vector3f y = Cross(z, x);
    // Unlike the two failures above, this one leaves out untouched.
    if (std::fabs(SqrMagnitude(y) - 1.0f) > 1e-6f)
        return false;
    out->SetBasis(x, y, z);
    return true;
}
