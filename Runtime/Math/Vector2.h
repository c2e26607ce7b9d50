/*
 * Implements 2D vector arithmetic inline, so the header can be included from many source files.
 * Member operators change the vector in place and free operators return a new one. The length
 * functions build on each other: Normalize calls Magnitude, which takes the root of SqrMagnitude,
 * which is Dot of the vector with itself.
 */
#pragma once
// Two-component float vector. A plain value: any thread, no allocation, no
// error reports. Default construction gives (0, 0).
#include <cmath>

struct Vector2f
{
    float x, y;

    constexpr Vector2f() : x(0.0f), y(0.0f) {}
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    static constexpr const char* GetTypeString() { return "Vector2f"; }

    void Set(float inX, float inY)
    {
        x = inX;
        y = inY;
    }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    // i is 0 for x and 1 for y; counting starts at x, so y has to stay right behind it.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    // Exact comparison without tolerance: 0 equals -0, and a vector holding a NaN is unequal even
    // to itself.
    constexpr bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    constexpr bool operator!=(const Vector2f& v) const { return !(*this == v); }

    Vector2f& operator+=(const Vector2f& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vector2f& operator-=(const Vector2f& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vector2f& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    // s is a copy, so v /= v.x still divides y by the old x.
    Vector2f& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }
    constexpr Vector2f operator-() const { return Vector2f(-x, -y); }

    // Only declared here: the struct is incomplete inside its own body, so constexpr constants of
    // its own type have to be defined after it.
    static const Vector2f zero;
    static const Vector2f one;
    static const Vector2f xAxis;
    static const Vector2f yAxis;
};

inline constexpr Vector2f Vector2f::zero{0.0f, 0.0f};
inline constexpr Vector2f Vector2f::one{1.0f, 1.0f};
inline constexpr Vector2f Vector2f::xAxis{1.0f, 0.0f};
inline constexpr Vector2f Vector2f::yAxis{0.0f, 1.0f};

inline constexpr Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
inline constexpr Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
inline constexpr Vector2f operator*(const Vector2f& v, float s) { return Vector2f(v.x * s, v.y * s); }
inline constexpr Vector2f operator*(float s, const Vector2f& v) { return Vector2f(v.x * s, v.y * s); }
inline constexpr Vector2f operator/(const Vector2f& v, float s) { return Vector2f(v.x / s, v.y / s); }

inline constexpr Vector2f Scale(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x * b.x, a.y * b.y); }
inline constexpr float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
inline constexpr float SqrMagnitude(const Vector2f& v) { return Dot(v, v); }
inline float Magnitude(const Vector2f& v) { return std::sqrt(SqrMagnitude(v)); }
// A zero vector divides 0 by 0 and yields NaNs.
inline Vector2f Normalize(const Vector2f& v) { return v / Magnitude(v); }
// t is not clamped: 0 gives a, and 2 lands as far beyond b as a lies before it.
inline constexpr Vector2f Lerp(const Vector2f& a, const Vector2f& b, float t) { return a + (b - a) * t; }
inline Vector2f Abs(const Vector2f& v) { return Vector2f(std::fabs(v.x), std::fabs(v.y)); }
// When the comparison is false b is taken, so a NaN on either side yields b's component.
inline Vector2f min(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y); }
inline Vector2f max(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y); }
inline bool IsFinite(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Compares squares to save the root; a difference of (3, 4) with epsilon 5 passes, as 25 <= 25.
inline bool CompareApproximately(const Vector2f& a, const Vector2f& b, float epsilon) { return SqrMagnitude(a - b) <= epsilon * epsilon; }
