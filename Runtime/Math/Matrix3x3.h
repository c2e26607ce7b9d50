#pragma once
// 3x3 float matrix, column-major: element (row r, column c) at index r + 3c.
// Vectors are columns, so M * v. A plain value: any thread, no allocation, no
// error reports; degenerate input gives the stated fallback. Default
// construction gives all zeros.
#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9];

    constexpr Matrix3x3f() : m_Data{} {}
    constexpr Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
        : m_Data{m00, m10, m20, m01, m11, m21, m02, m12, m22}
    {
    }
    explicit Matrix3x3f(const Matrix4x4f& m);
    Matrix3x3f& operator=(const Matrix4x4f& m);

    static constexpr const char* GetTypeString() { return "Matrix3x3f"; }

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }
    Vector3f GetColumn(int i) const { return Vector3f(m_Data[i * 3], m_Data[i * 3 + 1], m_Data[i * 3 + 2]); }
    void SetColumn(int i, const Vector3f& v)
    {
        m_Data[i * 3] = v.x;
        m_Data[i * 3 + 1] = v.y;
        m_Data[i * 3 + 2] = v.z;
    }

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z, m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    Vector3f MultiplyPoint3(const Vector3f& v) const { return MultiplyVector3(v); }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    // Columns 0, 1, 2 = x, y, z.
    Matrix3x3f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    // Rows 0, 1, 2 = x, y, z.
    Matrix3x3f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix3x3f& SetScale(const Vector3f& s);
    // this * diag(s).
    Matrix3x3f& Scale(const Vector3f& s);

    Matrix3x3f& operator*=(float f);
    Matrix3x3f& operator*=(const Matrix3x3f& m);
    // this * (upper 3x3 of m).
    Matrix3x3f& operator*=(const Matrix4x4f& m);

    Matrix3x3f& Transpose();
    float GetDeterminant() const;
    bool IsIdentity(float epsilon = Vector3f::epsilon) const;

    // Through the general 4x4 inverse; a singular matrix becomes all zeros
    // and Invert returns false.
    bool Invert();
    // The transpose of the inverse (normal matrix).
    void InvertTranspose();

    // Rotation by angle radians about the unit axis (not normalised here).
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    // The rotation taking the unit vector from onto the unit vector to.
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    static const Matrix3x3f identity;
    static const Matrix3x3f zero;
};

inline constexpr Matrix3x3f Matrix3x3f::identity{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Matrix3x3f Matrix3x3f::zero{};

inline Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f r(a);
    r *= b;
    return r;
}

// Rotation whose Z axis is view and whose Y axis is as close to up as
// possible. False with the identity when view is zero or up is parallel to
// it; false with out untouched when the result is not orthonormal.
bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f* out);
