/*
 * Implements 3D vector arithmetic, products, lengths and tolerance tests as inline functions.
 * Length goes from Dot through SqrMagnitude to Magnitude, and both normalize functions divide by
 * it. Changing Vector3f::epsilon shifts what NormalizeSafe treats as zero length, and what
 * IsNormalized and CompareApproximately accept from callers that pass no tolerance of their own.
 */
#pragma once
// Three-component float vector and the tolerance shared by the math code. A
// plain value: any thread, no allocation, no error reports. Default
// construction gives (0, 0, 0).
#include <cmath>
#include <limits>

struct Vector3f
{
    float x, y, z;

    constexpr Vector3f() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    // v must point to at least three floats. explicit keeps a bare pointer from turning into a
    // vector unnoticed in a call.
    explicit Vector3f(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    static constexpr const char* GetTypeString() { return "Vector3f"; }

    void Set(float inX, float inY, float inZ)
    {
        x = inX;
        y = inY;
        z = inZ;
    }
    void Set(const float* v)
    {
        x = v[0];
        y = v[1];
        z = v[2];
    }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    // i runs from 0 to 2 and counts floats from x, so the fields must stay adjacent and in this
    // order.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    constexpr bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    constexpr bool operator!=(const Vector3f& v) const { return !(*this == v); }

    Vector3f& operator+=(const Vector3f& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3f& operator-=(const Vector3f& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    // s is passed by value, so v *= v.x uses the old x for the three components.
    Vector3f& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3f& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    constexpr Vector3f operator-() const { return Vector3f(-x, -y, -z); }

    // 1e-5 as a float: zero-length tests, identity and scale checks.
    static constexpr float epsilon = 0.00001f;
    static constexpr float infinity = std::numeric_limits<float>::infinity();

    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
    static const Vector3f infinityVec;
};

inline constexpr Vector3f Vector3f::zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3f Vector3f::one{1.0f, 1.0f, 1.0f};
inline constexpr Vector3f Vector3f::xAxis{1.0f, 0.0f, 0.0f};
inline constexpr Vector3f Vector3f::yAxis{0.0f, 1.0f, 0.0f};
inline constexpr Vector3f Vector3f::zAxis{0.0f, 0.0f, 1.0f};
inline constexpr Vector3f Vector3f::infinityVec{Vector3f::infinity, Vector3f::infinity, Vector3f::infinity};

inline constexpr Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
inline constexpr Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
inline constexpr Vector3f operator*(const Vector3f& v, float s) { return Vector3f(v.x * s, v.y * s, v.z * s); }
inline constexpr Vector3f operator*(float s, const Vector3f& v) { return Vector3f(v.x * s, v.y * s, v.z * s); }
inline constexpr Vector3f operator/(const Vector3f& v, float s) { return Vector3f(v.x / s, v.y / s, v.z / s); }

inline constexpr Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }
inline constexpr float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Order matters: swapping a and b flips the sign. For xAxis and yAxis the z component is 1 * 1 - 0
// * 0 = 1, which gives zAxis.
inline constexpr Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// Needs no root, so it suits comparisons of length. Components beyond about 1.8e19 overflow to
// infinity when squared.
inline constexpr float SqrMagnitude(const Vector3f& v) { return Dot(v, v); }
inline float Magnitude(const Vector3f& v) { return std::sqrt(SqrMagnitude(v)); }
// No zero test: a zero vector gives NaNs. Use NormalizeSafe where it may occur.
inline Vector3f Normalize(const Vector3f& v) { return v / Magnitude(v); }
inline Vector3f NormalizeSafe(const Vector3f& v, const Vector3f& fallback = Vector3f::zero)
{
    float len = Magnitude(v);
    // A length equal to epsilon already takes the fallback, and so does a NaN length, since the
    // comparison is then false. The fallback is returned as given, not normalized.
    return len > Vector3f::epsilon ? v / len : fallback;
}
// At t = 0.5, components 1 and -4 give 1 + (-5) * 0.5 = -1.5; t outside 0 to 1 extrapolates.
inline constexpr Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t) { return a + (b - a) * t; }
inline Vector3f Abs(const Vector3f& v) { return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }
inline Vector3f min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
inline Vector3f max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}
inline bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Tests the squared length, which drifts about twice as fast as the length: 1.00001 squares to
// about 1.00002 and fails the default, so the length itself must lie within roughly 5e-6 of 1.
inline bool IsNormalized(const Vector3f& v, float epsilon = Vector3f::epsilon) { return std::fabs(SqrMagnitude(v) - 1.0f) <= epsilon; }

// Measures the straight-line distance, not each component: gaps of 0.8e-5 in both x and y give
// about 1.13e-5 and fail the default, though each is below 1e-5. A NaN in either vector gives
// false.
inline bool CompareApproximately(const Vector3f& a, const Vector3f& b, float epsilon = Vector3f::epsilon)
{
    return SqrMagnitude(a - b) <= epsilon * epsilon;
}
