#pragma once
// Rotation quaternion (x, y, z, w), w the scalar part. A plain value: any
// thread, no allocation, no error reports. Default construction gives the
// identity (0, 0, 0, 1). Nothing here normalises its inputs unless it says so.
#include "Runtime/Math/Vector3.h"

class Matrix3x3f;
class Matrix4x4f;

struct Quaternionf
{
    float x, y, z, w;

    constexpr Quaternionf() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    static constexpr const char* GetTypeString() { return "Quaternionf"; }
    static constexpr Quaternionf identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }

    void Set(float inX, float inY, float inZ, float inW)
    {
        x = inX;
        y = inY;
        z = inZ;
        w = inW;
    }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    constexpr bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    constexpr bool operator!=(const Quaternionf& q) const { return !(*this == q); }

    Quaternionf& operator+=(const Quaternionf& q)
    {
        x += q.x;
        y += q.y;
        z += q.z;
        w += q.w;
        return *this;
    }
    Quaternionf& operator-=(const Quaternionf& q)
    {
        x -= q.x;
        y -= q.y;
        z -= q.z;
        w -= q.w;
        return *this;
    }
    Quaternionf& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    Quaternionf& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }
    constexpr Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }
};

inline constexpr Quaternionf operator+(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline constexpr Quaternionf operator-(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline constexpr Quaternionf operator*(const Quaternionf& q, float s) { return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s); }
inline constexpr Quaternionf operator*(float s, const Quaternionf& q) { return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s); }
inline constexpr Quaternionf operator/(const Quaternionf& q, float s) { return Quaternionf(q.x / s, q.y / s, q.z / s, q.w / s); }

// Hamilton product: a * b applies b first.
inline constexpr Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

inline constexpr float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline constexpr float SqrMagnitude(const Quaternionf& q) { return Dot(q, q); }
inline float Magnitude(const Quaternionf& q) { return std::sqrt(SqrMagnitude(q)); }
inline Quaternionf Normalize(const Quaternionf& q) { return q / Magnitude(q); }
inline constexpr Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
inline constexpr Quaternionf Inverse(const Quaternionf& q) { return Conjugate(q); }

// The rotation of v by a unit q, through the same terms as the rotation matrix.
inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return Vector3f((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
                    (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
                    (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z);
}

inline bool CompareApproximately(const Quaternionf& a, const Quaternionf& b, float epsilon = Vector3f::epsilon)
{
    return SqrMagnitude(a - b) <= epsilon * epsilon;
}
inline bool IsFinite(const Quaternionf& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

// Conversions. Euler angles are radians and mean R = Ry * Rx * Rz (Z applied
// first); angles coming back are wrapped into about [0, 2pi).
void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& out);
// The rotation in the upper 3x3; column 3 and row 3 of the identity.
void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out);
// Unit quaternion of a rotation matrix.
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q);
void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q);
Quaternionf EulerToQuaternion(const Vector3f& euler);
// False in the two gimbal-lock cases (rotation of +-90 degrees about X), where
// z is 0 and y carries the whole turn about the vertical.
bool MatrixToEuler(const Matrix3x3f& m, Vector3f& euler);
Vector3f QuaternionToEuler(const Quaternionf& q);

// t is not clamped. Takes the shorter way; nearly equal rotations blend
// linearly and normalise.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
// Radians between two unit rotations.
float QuaternionAngle(const Quaternionf& a, const Quaternionf& b);
// Rotation whose Z axis is view and Y axis nearest to up; false with q
// unchanged when there is none.
bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf* q);
// Turns the direction of from onto that of to; the identity when either is
// shorter than Vector3f::epsilon.
Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to);
