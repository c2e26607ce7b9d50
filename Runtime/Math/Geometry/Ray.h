#pragma once
// A ray origin + t·direction. The direction is not normalised here, so ray
// parameters are in units of its length. A plain value: any thread.
#include "Runtime/Math/Vector3.h"

class Ray
{
public:
    Vector3f m_Origin;
    Vector3f m_Direction;

    constexpr Ray() = default;
    constexpr Ray(const Vector3f& origin, const Vector3f& direction) : m_Origin(origin), m_Direction(direction) {}

    const Vector3f& GetOrigin() const { return m_Origin; }
    const Vector3f& GetDirection() const { return m_Direction; }
    constexpr Vector3f GetPoint(float t) const { return m_Origin + m_Direction * t; }
};
