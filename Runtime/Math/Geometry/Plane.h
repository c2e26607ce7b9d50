#pragma once
// A plane n · p + d = 0. Points with n · p + d >= 0 are on its inner side
// (frustum planes point inwards); with a unit normal that value is the signed
// distance. Nothing here normalises the normal. A plain value: any thread.
#include "Runtime/Math/Vector3.h"

class Plane
{
public:
    Vector3f normal;
    float distance = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(const Vector3f& n, float d) : normal(n), distance(d) {}
    constexpr Plane(float a, float b, float c, float d) : normal(a, b, c), distance(d) {}

    const Vector3f& GetNormal() const { return normal; }
    void SetNormalAndPosition(const Vector3f& n, const Vector3f& p)
    {
        normal = n;
        distance = -Dot(n, p);
    }
    constexpr float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
};
