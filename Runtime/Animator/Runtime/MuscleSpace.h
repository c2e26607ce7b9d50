#pragma once
// Bone rotations in muscle space: a local rotation taken into its Axes frame,
// split into twist and swing (or Euler angles) and divided by the joint's
// limits gives up to three muscle values, normally -1 ... 1. Both directions
// share the operation pairs here so that they agree. Pure functions on
// float4: any thread, no allocation, no state.
#include "Runtime/Animator/Runtime/Skeleton.h"

namespace math
{
// The unit quaternion of the rotation matrix whose columns are the axes.
float4 QuatFromAxes(const float4& xAxis, const float4& yAxis, const float4& zAxis);
// q with its angle reduced to maxAngle, not renormalised; q itself, bit for
// bit, when it already turns less.
float4 QuatClampAngle(const float4& q, float maxAngle);
// X turns first, then Y, then Z (radians).
float4 EulerToQuat(const float4& euler);
// At the pole (|2 (xz - yw)| >= 0.999998) z is 0 and y is -+pi/2.
float4 QuatToEuler(const float4& q);
// v holds half-angle tangents: x twist, y and z swing.
float4 SwingTwistToQuat(const float4& v);
float4 QuatToSwingTwist(const float4& q);
float4 TwistSwingToQuat(const float4& v);
float4 QuatToTwistSwing(const float4& q);
// Muscle values to angles and back. A limit of the unexpected sign passes
// values through; a zero limit maps its side to 0. No clamping.
float4 ScaleByLimit(const Limit& limit, const float4& muscles);
float4 NormalizeByLimit(const Limit& limit, const float4& angles);
float4 ToAxesSpace(const Axes& axes, const float4& q);
float4 FromAxesSpace(const Axes& axes, const float4& q);
float4 RotationToMuscles(const Axes& axes, const float4& q);
float4 MusclesToRotation(const Axes& axes, const float4& muscles);
// x.t + x.q (x.s * v).
float4 xformMulVec(const xform& x, const float4& v);
// The weighted rotation that turns the chain root -> end so that end, placed
// dir from target, lands on the target.
float4 AimRotation(const float4& root, const float4& target, const float4& q, const float4& dir, const float4& end, const float4& weight);
} // namespace math
