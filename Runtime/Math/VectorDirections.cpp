/*
 * Builds orthonormal frames, moves or blends one vector towards another, and normalises long
 * vectors without overflow. The OrthoNormalize forms run NormalizeFirst before anything else,
 * because the projections after it assume a unit u. RotateTowards and SlerpVector3 share a plan:
 * split both vectors into length and direction, choose an axis and an angle, turn the start
 * direction and scale it to the new length. Both fall back to straight-line motion when a length
 * is near zero or the directions nearly agree, and take their axis from PerpendicularUnitVector
 * when the directions are opposite.
 */
#include "Runtime/Math/VectorDirections.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/MathConstantsInternal.h"
#include "Runtime/Math/Matrix3x3.h"

namespace
{
// Float constant compared in double.
constexpr float kParallelLimit = 0.99999f;
}

// Expects a unit n. It drops one component and gives the other two a quarter turn; the z test
// picks a pair that cannot both be near zero, which keeps the divisor away from zero. (0, 0, 1)
// gives (0, -1, 0), and (1, 0, 0) gives (0, 1, 0).
Vector3f PerpendicularUnitVector(const Vector3f& n)
{
    if (std::fabs(n.z) > 0.70710677f)
    {
        float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

static inline void NormalizeFirst(Vector3f& u)
{
    float len = Magnitude(u);
    if (len > Vector3f::epsilon)
        u /= len;
    else
        u = Vector3f::xAxis;
}

void OrthoNormalize(Vector3f& u, Vector3f& v)
{
    NormalizeFirst(u);
    // Takes away the part of v that lies along u: with u = (1, 0, 0), v = (3, 4, 0) becomes (0, 4,
    // 0), then (0, 1, 0).
    v -= u * Dot(u, v);
    float len = Magnitude(v);
    if (len >= Vector3f::epsilon)
        v /= len;
    else
        v = PerpendicularUnitVector(u);
}

void OrthoNormalize(Vector3f& u, Vector3f& v, Vector3f& w)
{
    NormalizeFirst(u);
    v -= u * Dot(u, v);
    float len = Magnitude(v);
    // Strictly greater here, unlike the two-vector form.
    if (len > Vector3f::epsilon)
        v /= len;
    else
        v = PerpendicularUnitVector(u);

    // u and v are perpendicular units by now, so both dots can be taken from the unchanged w, and
    // Cross(u, v) below already has unit length.
    float dotU = Dot(u, w);
    float dotV = Dot(v, w);
    w -= u * dotU;
    w -= v * dotV;
    len = Magnitude(w);
    if (len > Vector3f::epsilon)
        w /= len;
    else
        w = Cross(u, v);
}

void OrthoNormalize(Matrix3x3f& m)
{
    Vector3f u = m.GetColumn(0), v = m.GetColumn(1), w = m.GetColumn(2);
    OrthoNormalize(u, v, w);
    m.SetBasis(u, v, w);
}

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance)
{
    Vector3f delta = target - current;
    // Comparing squares spares the root when the target is within reach, and returning target
    // itself makes repeated steps land on it exactly. The square also drops the sign: with a gap
    // of 5, a maxDistance of -1 steps one unit away.
    if (SqrMagnitude(delta) > maxDistance * maxDistance)
    {
        float len = Magnitude(delta);
        if (len > Vector3f::epsilon)
            return current + delta / len * maxDistance;
        return current;
    }
    return target;
}

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadians, float maxMagnitude)
{
    float currentLength = Magnitude(current);
    float targetLength = Magnitude(target);
    if (currentLength <= Vector3f::epsilon || targetLength <= Vector3f::epsilon)
        return MoveTowards(current, target, maxMagnitude);

    Vector3f a = current / currentLength;
    Vector3f b = target / targetLength;
    float d = Dot(a, b);
    // Nearly equal directions give a cross product too short to serve as an axis.
    if (double(d) > double(kParallelLimit))
        return MoveTowards(current, target, maxMagnitude);

    Vector3f axis;
    float angle;
    if (double(d) < -double(kParallelLimit))
    {
        axis = PerpendicularUnitVector(a);
        // The turn left is close to pi here, and maxRadians is used as given, without the min of
        // the other branch.
        angle = maxRadians;
    }
    else
    {
        axis = Normalize(Cross(a, b));
        angle = std::min(maxRadians, std::acos(d));
    }
    Matrix3x3f rotation;
    rotation.SetAxisAngle(axis, angle);
    Vector3f direction = rotation.MultiplyVector3(a);

    // The length moves on its own, apart from the turn: 2 towards 5 with maxMagnitude 1 gives 3,
    // and 5 towards 2 gives 4.
    float diff = targetLength - currentLength;
    float length;
    if (diff > 0.0f)
        length = currentLength + std::min(diff, maxMagnitude);
    else
        length = currentLength - std::min(-diff, maxMagnitude);
    return direction * length;
}

Vector3f SlerpVector3(const Vector3f& a, const Vector3f& b, float t)
{
    float la = Magnitude(a);
    float lb = Magnitude(b);
    if (la < Vector3f::epsilon || lb < Vector3f::epsilon)
        return a * (1.0f - t) + b * t;

    // Lengths 2 and 4 with t = 0.25 give 2.5.
    float length = lb * t + la * (1.0f - t);
    float d = Dot(a, b) / (lb * la);
    if (double(d) > double(kParallelLimit))
        return a * (1.0f - t) + b * t;

    Vector3f axis;
    float angle;
    if (double(d) < -double(kParallelLimit))
    {
        axis = PerpendicularUnitVector(a / la);
        angle = t * kPI;
    }
    else
    {
        axis = Normalize(Cross(a, b));
        // The two limit tests have already kept d inside the range acos accepts, even after
        // rounding.
        angle = std::acos(d) * t;
    }
    Matrix3x3f rotation;
    rotation.SetAxisAngle(axis, angle);
    return rotation.MultiplyVector3(a / la) * length;
}

Vector3f NormalizeByMaxComponent(const Vector3f& v, float& invLength)
{
    Vector3f c = v;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(c[i]) <= Vector3f::epsilon)
            c[i] = 0.0f;

    float ax = std::fabs(c.x), ay = std::fabs(c.y), az = std::fabs(c.z);
    int dominant;
    // On a tie x wins over y and z, and y wins over z.
    if (ay > ax && ay >= az)
        dominant = 1;
    else if (ax >= ay && ax >= az)
        dominant = 0;
    else
        dominant = 2;

    float maxComponent = std::fabs(c[dominant]);
    // An exact test is enough, since components within the tolerance were set to zero above.
    if (maxComponent == 0.0f)
    {
        invLength = 0.0f;
        return Vector3f::yAxis;
    }
    int i1 = (dominant + 1) % 3, i2 = (dominant + 2) % 3;
    // Ratios to the largest component stay within -1 and 1, so their squares cannot overflow. (0,
    // 3, 4) has z dominant and ratios 0 and 0.75, so p = 1 / 1.25 = 0.8; the result is (0, 0.6,
    // 0.8) and invLength 0.8 / 4 = 0.2.
    float r1 = c[i1] / maxComponent;
    float r2 = c[i2] / maxComponent;
    float p = 1.0f / std::sqrt(r1 * r1 + r2 * r2 + 1.0f);
    Vector3f result;
    result[dominant] = c[dominant] > 0.0f ? p : -p;
    result[i1] = r1 * p;
    result[i2] = r2 * p;
    invLength = p / maxComponent;
    return result;
}
