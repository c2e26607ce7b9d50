/*
 * Scales collider sizes with absolute values and lower limits, so mirrored or zero scales still
 * give positive dimensions, and supplies the matching capsule rotation, contact flags and matrix
 * check.
 */
#include "Runtime/Physics/ColliderGeometry.h"

#include <algorithm>
#include <cmath>

namespace
{
float AtLeast(float value, float minimum) { return value < minimum ? minimum : value; }
int ValidDirection(int direction) { return direction >= 0 && direction <= 2 ? direction : 0; }
} // namespace

Vector3f ScaledBoxHalfExtents(const Vector3f& size, const Vector3f& scale)
{
    return Vector3f(AtLeast(std::fabs(size.x * scale.x * 0.5f), kMinHalfExtent),
                    AtLeast(std::fabs(size.y * scale.y * 0.5f), kMinHalfExtent),
                    AtLeast(std::fabs(size.z * scale.z * 0.5f), kMinHalfExtent));
}

float ScaledSphereRadius(float radius, const Vector3f& scale)
{
    // A sphere cannot stretch, so the largest axis wins: radius 0.5 with scale (1, -3, 2) gives
    // 1.5.
    const float largest = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    return AtLeast(std::fabs(radius * largest), kMinRadius);
}

CapsuleDimensions ScaledCapsuleDimensions(float radius, float height, int direction, const Vector3f& scale)
{
    const int d = ValidDirection(direction);
    const float s[3] = {scale.x, scale.y, scale.z};
    const float h = AtLeast(std::fabs(height * s[d]), kMinRadius);
    // Radius 0.5, height 2, direction 1 and scale (2, 3, 1) give h = 6, r = 1 and a cylinder of 4.
    const float r = radius * std::max(std::fabs(s[(d + 1) % 3]), std::fabs(s[(d + 2) % 3]));
    return {AtLeast(r, kMinRadius), AtLeast(h - 2.0f * r, kMinRadius)};
}

Quaternionf CapsuleAxisRotation(int direction)
{
    // 0.7853982 is 45 degrees, since a quaternion holds half of the 90 degree turn.
    const float s = std::sin(0.7853982f), c = std::cos(0.7853982f);
    if (direction == 1)
        return Quaternionf(0.0f, 0.0f, -s, c);
    if (direction == 2)
        return Quaternionf(0.0f, s, 0.0f, c);
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

uint32_t ContactReportFlags(uint32_t supportedMessages)
{
    // Tested first because 0x21C already includes every bit of 0x214.
    if (supportedMessages & kSupportsCollisionStay)
        return 0x21C;
    if (supportedMessages & kSupportsCollisionEnterExit)
        return 0x214;
    return 0;
}

bool IsFiniteColliderMatrix(const Matrix4x4f& m)
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            if (row == 3 && column < 3)
                continue;
            if (!std::isfinite(m.Get(row, column)))
                return false;
        }
    return true;
}
