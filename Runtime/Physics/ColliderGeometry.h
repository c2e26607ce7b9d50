#pragma once
// The numbers the colliders hand the physics engine: dimensions scaled by
// the Transform's lossy scale and kept above small minimums (degenerate
// sizes never fail), the capsule's axis rotation (engine capsules lie along
// local x), the contact-report flags a game object's scripts request, and
// the finiteness check of a collider's relative frame.
// Plain functions: any thread. Errors: none; callers log.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

inline constexpr float kMinHalfExtent = 1.1920929e-7f;
inline constexpr float kMinRadius = 1e-5f;

Vector3f ScaledBoxHalfExtents(const Vector3f& size, const Vector3f& scale);
float ScaledSphereRadius(float radius, const Vector3f& scale);

struct CapsuleDimensions
{
    float radius;
    // The cylinder between the caps; the engine's half height is half of it.
    float cylinderLength;
};
// Directions outside 0..2 are treated as 0 (x), as the axis rotation does.
CapsuleDimensions ScaledCapsuleDimensions(float radius, float height, int direction, const Vector3f& scale);
// Direction 1: -90 degrees about z; 2: +90 degrees about y; else identity.
Quaternionf CapsuleAxisRotation(int direction);

// Supported-message bits of a game object (scripts' messages).
inline constexpr uint32_t kSupportsCollisionStay = 1u << 0;
inline constexpr uint32_t kSupportsCollisionEnterExit = 1u << 1;
inline constexpr uint32_t kSupportsTriggerStay = 1u << 9;
// 0x21C with a stay handler, 0x214 with only enter or exit, else 0.
uint32_t ContactReportFlags(uint32_t supportedMessages);

// Every element but the bottom row's three zeros is finite.
bool IsFiniteColliderMatrix(const Matrix4x4f& m);
