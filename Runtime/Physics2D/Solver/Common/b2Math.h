/*
 * Supplies the vectors, matrices, rotations and transforms the solver computes with, and the free
 * functions that combine them. Matrices are stored by columns, rotations as a sine and cosine
 * pair, and a transform rotates first and translates second. b2Mul applies a rotation, matrix or
 * transform; b2MulT applies the transpose, which for rotations and transforms is the inverse as
 * long as sine and cosine stay of unit length. Default constructors leave the members
 * uninitialized, so a value must be set before it is read.
 */
#pragma once
// Single-precision math types of the 2D solver. Plain values; no allocation,
// any thread.
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

#include <cmath>

inline bool b2IsValid(float x) { return std::isfinite(x); }

// Needs x above zero; zero gives infinity and a negative x gives NaN.
inline float b2InvSqrt(float x) { return 1.0f / std::sqrt(x); }

inline float b2Sqrt(float x) { return std::sqrt(x); }

inline float b2Atan2(float y, float x) { return std::atan2(y, x); }

struct b2Vec2
{
    float x, y;

    b2Vec2() = default;
    constexpr b2Vec2(float xIn, float yIn) : x(xIn), y(yIn) {}

    void SetZero()
    {
        x = 0.0f;
        y = 0.0f;
    }
    void Set(float x_, float y_)
    {
        x = x_;
        y = y_;
    }
    b2Vec2 operator-() const { return b2Vec2(-x, -y); }
    float operator()(int i) const { return (&x)[i]; }
    float& operator()(int i) { return (&x)[i]; }
    void operator+=(const b2Vec2& v)
    {
        x += v.x;
        y += v.y;
    }
    void operator-=(const b2Vec2& v)
    {
        x -= v.x;
        y -= v.y;
    }
    void operator*=(float a)
    {
        x *= a;
        y *= a;
    }

    float Length() const { return std::sqrt(x * x + y * y); }
    // Saves the square root when lengths are only compared, provided the limit is squared too.
    float LengthSquared() const { return x * x + y * y; }

    // Unit length; a vector shorter than b2_epsilon is left as it is and 0 returned.
    float Normalize()
    {
        const float length = Length();
        if (length < b2_epsilon)
            return 0.0f;
        const float invLength = 1.0f / length;
        x *= invLength;
        y *= invLength;
        return length;
    }

    bool IsValid() const { return b2IsValid(x) && b2IsValid(y); }
    // Quarter turn counterclockwise: (1, 0) becomes (0, 1). Equals b2Cross(1, v).
    b2Vec2 Skew() const { return b2Vec2(-y, x); }
};

struct b2Vec3
{
    float x, y, z;

    b2Vec3() = default;
    constexpr b2Vec3(float xIn, float yIn, float zIn) : x(xIn), y(yIn), z(zIn) {}

    void SetZero()
    {
        x = 0.0f;
        y = 0.0f;
        z = 0.0f;
    }
    b2Vec3 operator-() const { return b2Vec3(-x, -y, -z); }
    void operator+=(const b2Vec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
    }
    void operator-=(const b2Vec3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
    }
    void operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
    }
};

// ex and ey are columns, so the element in row 1, column 2 is ey.x.
struct b2Mat22
{
    b2Vec2 ex, ey;

    b2Mat22() = default;
    constexpr b2Mat22(const b2Vec2& c1, const b2Vec2& c2) : ex(c1), ey(c2) {}

    void SetIdentity()
    {
        ex = b2Vec2(1.0f, 0.0f);
        ey = b2Vec2(0.0f, 1.0f);
    }
    void SetZero()
    {
        ex.SetZero();
        ey.SetZero();
    }

    // A zero determinant gives the zero matrix.
    b2Mat22 GetInverse() const
    {
        const float a = ex.x, b = ey.x, c = ex.y, d = ey.y;
        float det = a * d - b * c;
        // Only an exact zero is caught, and det then stays 0 and clears every product below. A
        // nearly singular matrix still yields very large elements.
        if (det != 0.0f)
            det = 1.0f / det;
        return b2Mat22(b2Vec2(det * d, -det * c), b2Vec2(-det * b, det * a));
    }

    // Solves A x = b; a zero determinant gives the zero vector.
    b2Vec2 Solve(const b2Vec2& b) const
    {
        // Cramer's rule, without forming the inverse. With columns (2, 0) and (0, 4) and b = (2,
        // 8), det is 8, its reciprocal 0.125, and the result (1, 2).
        const float a11 = ex.x, a12 = ey.x, a21 = ex.y, a22 = ey.y;
        float det = a11 * a22 - a12 * a21;
        if (det != 0.0f)
            det = 1.0f / det;
        return b2Vec2(det * (a22 * b.x - a12 * b.y), det * (a11 * b.y - a21 * b.x));
    }
};

struct b2Mat33
{
    b2Vec3 ex, ey, ez;

    b2Mat33() = default;
    constexpr b2Mat33(const b2Vec3& c1, const b2Vec3& c2, const b2Vec3& c3) : ex(c1), ey(c2), ez(c3) {}

    void SetZero()
    {
        ex.SetZero();
        ey.SetZero();
        ez.SetZero();
    }

    b2Vec3 Solve33(const b2Vec3& b) const;
    b2Vec2 Solve22(const b2Vec2& b) const;
    void GetInverse22(b2Mat33* M) const;
    void GetSymInverse33(b2Mat33* M) const;
};

// Keeping sine and cosine instead of the angle lets vectors be rotated without trigonometric
// calls. The two must come from one angle, since the inverse operations rely on s * s + c * c
// being 1.
struct b2Rot
{
    float s, c;

    b2Rot() = default;
    explicit b2Rot(float angle) : s(std::sin(angle)), c(std::cos(angle)) {}

    void Set(float angle)
    {
        s = std::sin(angle);
        c = std::cos(angle);
    }
    void SetIdentity()
    {
        s = 0.0f;
        c = 1.0f;
    }
    // The result lies within -pi to pi, so whole turns given to Set are lost.
    float GetAngle() const { return b2Atan2(s, c); }
    b2Vec2 GetXAxis() const { return b2Vec2(c, s); }
    b2Vec2 GetYAxis() const { return b2Vec2(-s, c); }
};

struct b2Transform
{
    b2Vec2 p;
    b2Rot q;

    b2Transform() = default;
    b2Transform(const b2Vec2& position, const b2Rot& rotation) : p(position), q(rotation) {}

    void SetIdentity()
    {
        p.SetZero();
        q.SetIdentity();
    }
    void Set(const b2Vec2& position, float angle)
    {
        p = position;
        q.Set(angle);
    }
};

struct b2Sweep
{
    b2Vec2 localCenter;
    b2Vec2 c0, c;
    float a0, a;
    float alpha0;

    void GetTransform(b2Transform* xf, float beta) const;
    void Advance(float alpha);
    void Normalize();
};

extern const b2Vec2 b2Vec2_zero;

inline float b2Dot(const b2Vec2& a, const b2Vec2& b) { return a.x * b.x + a.y * b.y; }
// Positive when b lies counterclockwise of a: (1, 0) with (0, 1) gives 1, and swapping the
// arguments gives -1.
inline float b2Cross(const b2Vec2& a, const b2Vec2& b) { return a.x * b.y - a.y * b.x; }
// Argument order sets the direction of the turn. For a = (1, 0) and s = 1 this form gives (0, -1),
// a clockwise quarter turn, while the scalar-first form gives (0, 1).
inline b2Vec2 b2Cross(const b2Vec2& a, float s) { return b2Vec2(s * a.y, -s * a.x); }
inline b2Vec2 b2Cross(float s, const b2Vec2& a) { return b2Vec2(-s * a.y, s * a.x); }
inline b2Vec2 b2Mul(const b2Mat22& A, const b2Vec2& v) { return b2Vec2(A.ex.x * v.x + A.ey.x * v.y, A.ex.y * v.x + A.ey.y * v.y); }
// Dotting v with each column multiplies by the transpose without building it.
inline b2Vec2 b2MulT(const b2Mat22& A, const b2Vec2& v) { return b2Vec2(b2Dot(v, A.ex), b2Dot(v, A.ey)); }
inline b2Vec2 operator+(const b2Vec2& a, const b2Vec2& b) { return b2Vec2(a.x + b.x, a.y + b.y); }
inline b2Vec2 operator-(const b2Vec2& a, const b2Vec2& b) { return b2Vec2(a.x - b.x, a.y - b.y); }
inline b2Vec2 operator*(float s, const b2Vec2& a) { return b2Vec2(s * a.x, s * a.y); }
// Exact comparison with no tolerance; a NaN component makes a vector unequal even to itself.
inline bool operator==(const b2Vec2& a, const b2Vec2& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const b2Vec2& a, const b2Vec2& b) { return a.x != b.x || a.y != b.y; }
inline float b2Distance(const b2Vec2& a, const b2Vec2& b) { return (a - b).Length(); }
inline float b2DistanceSquared(const b2Vec2& a, const b2Vec2& b)
{
    const b2Vec2 c = a - b;
    return b2Dot(c, c);
}

inline b2Vec3 operator*(float s, const b2Vec3& a) { return b2Vec3(s * a.x, s * a.y, s * a.z); }
inline b2Vec3 operator+(const b2Vec3& a, const b2Vec3& b) { return b2Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline b2Vec3 operator-(const b2Vec3& a, const b2Vec3& b) { return b2Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline float b2Dot(const b2Vec3& a, const b2Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline b2Vec3 b2Cross(const b2Vec3& a, const b2Vec3& b)
{
    return b2Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline b2Vec3 b2Mul(const b2Mat33& A, const b2Vec3& v) { return v.x * A.ex + v.y * A.ey + v.z * A.ez; }
// Uses just the upper-left 2x2 block of A; ez and the z components play no part.
inline b2Vec2 b2Mul22(const b2Mat33& A, const b2Vec2& v) { return b2Vec2(A.ex.x * v.x + A.ey.x * v.y, A.ex.y * v.x + A.ey.y * v.y); }

// Angle addition formulas: the result turns by the angle of q plus that of r. Nothing renormalizes
// the pair, so rounding error builds up over long chains of products.
inline b2Rot b2Mul(const b2Rot& q, const b2Rot& r)
{
    b2Rot qr;
    qr.s = q.s * r.c + q.c * r.s;
    qr.c = q.c * r.c - q.s * r.s;
    return qr;
}
// Angle of r minus angle of q, that is, r as seen from q.
inline b2Rot b2MulT(const b2Rot& q, const b2Rot& r)
{
    b2Rot qr;
    qr.s = q.c * r.s - q.s * r.c;
    qr.c = q.c * r.c + q.s * r.s;
    return qr;
}
inline b2Vec2 b2Mul(const b2Rot& q, const b2Vec2& v) { return b2Vec2(q.c * v.x - q.s * v.y, q.s * v.x + q.c * v.y); }
inline b2Vec2 b2MulT(const b2Rot& q, const b2Vec2& v) { return b2Vec2(q.c * v.x + q.s * v.y, -q.s * v.x + q.c * v.y); }

// Example: a quarter turn (s = 1, c = 0) with p = (10, 0) takes (1, 0) to (0, 1) and then to (10,
// 1).
inline b2Vec2 b2Mul(const b2Transform& T, const b2Vec2& v)
{
    return b2Vec2((T.q.c * v.x - T.q.s * v.y) + T.p.x, (T.q.s * v.x + T.q.c * v.y) + T.p.y);
}
// Undoes b2Mul in reverse order: the translation must come off before the rotation is turned back.
// With the transform above, (10, 1) becomes (0, 1) and then (1, 0).
inline b2Vec2 b2MulT(const b2Transform& T, const b2Vec2& v)
{
    const float px = v.x - T.p.x;
    const float py = v.y - T.p.y;
    return b2Vec2(T.q.c * px + T.q.s * py, -T.q.s * px + T.q.c * py);
}
// B acts first, then A, so transforming by the product equals transforming by B and then by A, up
// to rounding.
inline b2Transform b2Mul(const b2Transform& A, const b2Transform& B) { return b2Transform(b2Mul(A.q, B.p) + A.p, b2Mul(A.q, B.q)); }
// Gives B relative to A; a point local to B comes out local to A.
inline b2Transform b2MulT(const b2Transform& A, const b2Transform& B) { return b2Transform(b2MulT(A.q, B.p - A.p), b2MulT(A.q, B.q)); }

inline float b2Abs(float a) { return std::fabs(a); }
inline b2Vec2 b2Abs(const b2Vec2& a) { return b2Vec2(std::fabs(a.x), std::fabs(a.y)); }
// A comparison with NaN is false, so b is returned if either argument is NaN; b2Max behaves
// likewise.
template<typename T>
inline T b2Min(T a, T b)
{
    return a < b ? a : b;
}
template<typename T>
inline T b2Max(T a, T b)
{
    return a > b ? a : b;
}
// The lower limit is applied last and wins if the limits cross: clamping 5 to low 3 and high 1
// gives 3. With ordered limits a NaN input gives high.
template<typename T>
inline T b2Clamp(T a, T low, T high)
{
    return b2Max(low, b2Min(a, high));
}
// Works per component, so the result may equal neither argument: (1, 4) and (3, 2) give (1, 2).
inline b2Vec2 b2Min(const b2Vec2& a, const b2Vec2& b) { return b2Vec2(b2Min(a.x, b.x), b2Min(a.y, b.y)); }
inline b2Vec2 b2Max(const b2Vec2& a, const b2Vec2& b) { return b2Vec2(b2Max(a.x, b.x), b2Max(a.y, b.y)); }
template<typename T>
inline void b2Swap(T& a, T& b)
{
    T tmp = a;
    a = b;
    b = tmp;
}
