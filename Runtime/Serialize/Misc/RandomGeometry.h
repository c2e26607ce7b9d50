#pragma once
// Random points and directions drawn from a Rand: on and inside the unit
// circle and sphere. Plain functions over the caller's generator (any
// thread that owns it); each documents how many draws it takes.
#include <cmath>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Misc/Rand.h"

constexpr float kRandomTwoPi = 6.2831855f;

// Two draws: z uniform in [-1, 1], then the angle about z.
inline Vector3f RandomUnitVector(Rand& r)
{
    const float z = 1.0f - 2.0f * r.GetFloat();
    const float theta = (1.0f - r.GetFloat()) * kRandomTwoPi;
    const float rho = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
    return Vector3f(rho * std::cos(theta), rho * std::sin(theta), z);
}

// One draw.
inline Vector2f RandomPointOnUnitCircle(Rand& r)
{
    const float theta = (1.0f - r.GetFloat()) * kRandomTwoPi;
    return Vector2f(std::cos(theta), std::sin(theta));
}

// Two draws; uniform over the disc.
inline Vector2f RandomPointInsideUnitCircle(Rand& r)
{
    const Vector2f p = RandomPointOnUnitCircle(r);
    const float scale = std::sqrt(1.0f - r.GetFloat());
    return Vector2f(p.x * scale, p.y * scale);
}

// Three draws; uniform over the ball.
inline Vector3f RandomPointInsideUnitSphere(Rand& r)
{
    const Vector3f v = RandomUnitVector(r);
    return v * std::pow(r.GetFloat(), 1.0f / 3.0f);
}
