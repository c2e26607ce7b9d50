/*
 * Keeps four floats side by side and does its arithmetic component by component. The compound
 * operators change the vector in place, while the free operators return a new one. SqrMagnitude
 * and Magnitude rest on Dot, and Lerp on the free operators. Nothing here checks an index, a
 * pointer or a divisor, so those preconditions lie with the caller.
 */
#pragma once
// Four-component float vector. A plain value: any thread, no allocation, no
// error reports. Default construction gives (0, 0, 0, 0).
#include "Runtime/Math/Vector3.h"

struct Vector4f
{
    // The declaration order is the index order: GetPtr and operator[] start at x and count on from
    // there, so no member may be put between or before these four.
    float x, y, z, w;

    constexpr Vector4f() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    constexpr Vector4f(const Vector3f& v, float inW) : x(v.x), y(v.y), z(v.z), w(inW) {}
    // Reads v[0] to v[3], so v must point at four floats or more. Being explicit, it keeps a bare
    // pointer from turning into a vector unasked.
    explicit Vector4f(const float* v) : x(v[0]), y(v[1]), z(v[2]), w(v[3]) {}

    static constexpr const char* GetTypeString() { return "Vector4f"; }

    void Set(float inX, float inY, float inZ, float inW)
    {
        x = inX;
        y = inY;
        z = inZ;
        w = inW;
    }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    // i must lie in 0 to 3; 3 gives w.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    constexpr Vector3f xyz() const { return Vector3f(x, y, z); }

    // Exact comparison without a tolerance: -0 equals 0, and a vector holding a NaN differs even
    // from itself.
    constexpr bool operator==(const Vector4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    constexpr bool operator!=(const Vector4f& v) const { return !(*this == v); }

    Vector4f& operator+=(const Vector4f& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    Vector4f& operator-=(const Vector4f& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
        return *this;
    }
    Vector4f& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    constexpr Vector4f operator-() const { return Vector4f(-x, -y, -z, -w); }

    // Declared const here because the type is still incomplete inside its own body; the constexpr
    // definitions follow the struct.
    static const Vector4f zero;
    static const Vector4f one;
};

inline constexpr Vector4f Vector4f::zero{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Vector4f Vector4f::one{1.0f, 1.0f, 1.0f, 1.0f};

inline constexpr Vector4f operator+(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline constexpr Vector4f operator-(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline constexpr Vector4f operator*(const Vector4f& v, float s) { return Vector4f(v.x * s, v.y * s, v.z * s, v.w * s); }
inline constexpr Vector4f operator*(float s, const Vector4f& v) { return Vector4f(v.x * s, v.y * s, v.z * s, v.w * s); }
// A zero s follows the float rules: infinities, or NaN where the component is zero too.
inline constexpr Vector4f operator/(const Vector4f& v, float s) { return Vector4f(v.x / s, v.y / s, v.z / s, v.w / s); }

inline constexpr float Dot(const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline constexpr float SqrMagnitude(const Vector4f& v) { return Dot(v, v); }
// The squares are summed in float, so a component beyond about 1.8e19 makes the result infinite.
inline float Magnitude(const Vector4f& v) { return std::sqrt(SqrMagnitude(v)); }
// t is not clamped: from 2 to 6, t = 1.5 gives 8.
inline constexpr Vector4f Lerp(const Vector4f& a, const Vector4f& b, float t) { return a + (b - a) * t; }
inline bool IsFinite(const Vector4f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w); }
