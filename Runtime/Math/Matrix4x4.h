#pragma once
// 4x4 float matrix, column-major: element (row r, column c) at index r + 4c.
// For a transform, columns 0-2 are the X, Y, Z axes and column 3 the
// position. Vectors are columns, so M * N applies N first. Projections map a
// camera looking down -Z to clip depth -w (near) ... +w (far).
// A plain value: any thread, no allocation, no logging; no argument checks
// (degenerate builder input gives infinities or NaNs, singular inverses give
// all zeros and false). Default construction gives all zeros.
#include <cstddef>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Matrix4x4f
{
public:
    float m_Data[16];

    constexpr Matrix4x4f() : m_Data{} {}
    // The floats in storage (column-major) order.
    constexpr Matrix4x4f(float d0, float d1, float d2, float d3, float d4, float d5, float d6, float d7, float d8, float d9, float d10,
                         float d11, float d12, float d13, float d14, float d15)
        : m_Data{d0, d1, d2, d3, d4, d5, d6, d7, d8, d9, d10, d11, d12, d13, d14, d15}
    {
    }
    explicit Matrix4x4f(const float data[16]);
    explicit Matrix4x4f(const Matrix3x3f& m);
    Matrix4x4f& operator=(const Matrix3x3f& m);

    static constexpr const char* GetTypeString() { return "Matrix4x4f"; }

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetAxis(int i) const { return Vector3f(m_Data[i * 4], m_Data[i * 4 + 1], m_Data[i * 4 + 2]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    Vector4f GetRow(int i) const { return Vector4f(m_Data[i], m_Data[i + 4], m_Data[i + 8], m_Data[i + 12]); }
    Vector4f GetColumn(int i) const { return Vector4f(m_Data[i * 4], m_Data[i * 4 + 1], m_Data[i * 4 + 2], m_Data[i * 4 + 3]); }

    // Rows 0-2 only; row 3 is left as it is.
    void SetAxisX(const Vector3f& v) { SetAxis(0, v); }
    void SetAxisY(const Vector3f& v) { SetAxis(1, v); }
    void SetAxisZ(const Vector3f& v) { SetAxis(2, v); }
    void SetAxis(int i, const Vector3f& v)
    {
        m_Data[i * 4] = v.x;
        m_Data[i * 4 + 1] = v.y;
        m_Data[i * 4 + 2] = v.z;
    }
    void SetPosition(const Vector3f& v) { SetAxis(3, v); }
    void SetRow(int i, const Vector4f& v)
    {
        m_Data[i] = v.x;
        m_Data[i + 4] = v.y;
        m_Data[i + 8] = v.z;
        m_Data[i + 12] = v.w;
    }
    void SetColumn(int i, const Vector4f& v)
    {
        m_Data[i * 4] = v.x;
        m_Data[i * 4 + 1] = v.y;
        m_Data[i * 4 + 2] = v.z;
        m_Data[i * 4 + 3] = v.w;
    }

    Matrix4x4f& Copy(const Matrix4x4f& m)
    {
        *this = m;
        return *this;
    }
    static Matrix4x4f CreateIdentity();
    Matrix4x4f& SetIdentity();
    bool IsIdentity(float epsilon = Vector3f::epsilon) const;
    // Exact tests of the bottom row against (0, 0, 0, 1).
    bool IsPerspective() const { return m_Data[3] != 0.0f || m_Data[7] != 0.0f || m_Data[11] != 0.0f || m_Data[15] != 1.0f; }
    Matrix4x4f& Transpose();
    double GetDeterminant() const;

    // Rows 0-2 of M * (p, 1); no division by w.
    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                        m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                        m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }
    void MultiplyPoint3(const Vector3f& p, Vector3f& out) const { out = MultiplyPoint3(p); }
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z, m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
    void MultiplyVector3(const Vector3f& v, Vector3f& out) const { out = MultiplyVector3(v); }
    Vector4f MultiplyVector4(const Vector4f& v) const
    {
        return Vector4f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12] * v.w,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13] * v.w,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14] * v.w,
                        m_Data[3] * v.x + m_Data[7] * v.y + m_Data[11] * v.z + m_Data[15] * v.w);
    }
    void MultiplyVector4(const Vector4f& v, Vector4f& out) const { out = MultiplyVector4(v); }
    // Divides by w = row 3 * (p, 1); when |w| <= 1e-7 writes (0, 0, 0) and
    // returns false.
    bool PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f& out) const;
    // The same for (v, 0).
    bool PerspectiveMultiplyVector3(const Vector3f& v, Vector3f& out) const;
    // transpose(3x3) * (p - position): an inverse only without scale.
    Vector3f InverseMultiplyPoint3Affine(const Vector3f& p) const;
    Vector3f InverseMultiplyVector3Affine(const Vector3f& v) const;

    // this = this * m; m may be this matrix.
    Matrix4x4f& operator*=(const Matrix4x4f& m);

    // Builders: each overwrites the whole matrix unless it says otherwise.
    Matrix4x4f& SetScale(const Vector3f& s);
    // this = this * diag(s, 1).
    Matrix4x4f& Scale(const Vector3f& s);
    Matrix4x4f& SetTranslate(const Vector3f& t);
    // this = this * T(t).
    Matrix4x4f& Translate(const Vector3f& t);
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetPositionAndOrthoNormalBasis(const Vector3f& p, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetTR(const Vector3f& p, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s);
    // The inverse of SetTR(p, q) for a unit q.
    Matrix4x4f& SetTRInverse(const Vector3f& p, const Quaternionf& q);
    Matrix4x4f& SetFromToRotation(const Vector3f& from, const Vector3f& to);
    // Vertical field of view in degrees.
    Matrix4x4f& SetPerspective(float fovY, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    // Off-centre perspective; note top comes before bottom here, unlike SetFrustum.
    Matrix4x4f& SetPerspective(float left, float right, float top, float bottom, float zNear, float zFar);
    Matrix4x4f& SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

    // Inverses; in and out may be the same matrix. On failure out is all zeros.
    static bool Invert_Full(const Matrix4x4f& in, Matrix4x4f& out);
    // In place; a singular matrix becomes all zeros.
    Matrix4x4f& Invert_Full();
    // For affine matrices (row 3 taken as (0, 0, 0, 1)).
    static bool Invert_General3D(const Matrix4x4f& in, Matrix4x4f& out);

    static const Matrix4x4f identity;
};

inline constexpr Matrix4x4f Matrix4x4f::identity{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                                 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

// out = lhs * rhs (scalar). out may alias either operand.
void MultiplyMatrices4x4(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out);
// Affine product: both bottom rows taken as (0, 0, 0, 1); out's is set so.
void MultiplyMatrices3x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out);
// out[i] = base * a[i] * b[i]; out may be the array a. Picks the SSE product
// when the processor has it.
void MultiplyMatrixArrays4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
// lhs * rhs, through the SSE product when the processor has it.
Matrix4x4f operator*(const Matrix4x4f& lhs, const Matrix4x4f& rhs);

// Writes the transpose of 16 column-major floats into out.
void TransposeMatrix4x4(const float* in, Matrix4x4f* out);
bool InvertMatrix4x4Full(const float* in, float* out);
bool InvertMatrix4x4General3D(const float* in, float* out);

// in and out may be the same array; strides are in bytes.
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count);
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count);
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count);
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, size_t count);

// |a[i] - b[i]| <= epsilon for all 16 elements; NaN fails.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon = Vector3f::epsilon);

enum MatrixScaleType
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
};
// Scale carried by the upper 3x3 (every caller passes Vector3f::epsilon).
int ComputeMatrixScaleType(const Matrix4x4f& m, float epsilon = Vector3f::epsilon);
