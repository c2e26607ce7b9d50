#pragma once
// Conversions between the engine's math types and the physics layer's,
// component by component (no normalising, no checks).
// Threading: pure, any thread.
#include "External/PhysX/PxFoundation.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

inline physx::PxVec3 ToPx(const Vector3f& v) { return physx::PxVec3(v.x, v.y, v.z); }
inline physx::PxQuat ToPx(const Quaternionf& q) { return physx::PxQuat(q.x, q.y, q.z, q.w); }
inline physx::PxTransform ToPx(const Vector3f& position, const Quaternionf& rotation)
{
    return physx::PxTransform(ToPx(position), ToPx(rotation));
}

inline Vector3f FromPx(const physx::PxVec3& v) { return Vector3f(v.x, v.y, v.z); }
inline Quaternionf FromPx(const physx::PxQuat& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
