#pragma once
// View-frustum and light-pyramid geometry for the shadow and light code.
// Frustum corners follow the face-ring order of GetMinMaxAABBCorners, taken
// from the clip-space cube: 0 (-1,-1,-1), 1 (+1,-1,-1), 2 (+1,+1,-1),
// 3 (-1,+1,-1), then 4-7 the same at z = +1. Corners 0-3 are on the near
// plane, 4-7 on the far plane, and i and i + 4 share an edge.
// Pure functions: any thread, no allocation, no error reports.
#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

// A corner whose w is within 1e-7 of zero comes out as (0, 0, 0).
void GetFrustumCornersFromMatrix(const Matrix4x4f& clipToWorld, Vector3f out[8]);
// The part between depth fractions a and b (0 near, 1 far). out may not alias
// corners.
void GetFrustumSlice(const Vector3f corners[8], float a, float b, Vector3f out[8]);
// A sphere holding the slice: one of two diagonal spheres when it holds the
// other points, else the circumsphere of corners 0, 3, 5 and 7.
void CalculateFrustumSliceBoundingSphere(const Vector3f slice[8], Vector3f& outCenter, float& outRadius);
// The sphere through four points; coplanar points divide by zero.
void CalculateCircumsphere(const Vector3f points[4], Vector3f& outCenter, float& outRadius);
// out[0] = m's position, out[1..4] the base corners (±h, ±h, distance) with
// h = distance / divisor, under m, in the order (-,-), (+,-), (+,+), (-,+).
void CalculatePyramidCorners(float distance, float divisor, const Matrix4x4f& m, Vector3f out[5]);
