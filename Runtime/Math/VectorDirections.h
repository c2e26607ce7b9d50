#pragma once
// Operations on Vector3f directions: orthonormal frames with defined
// fallbacks for degenerate input, moving and turning one vector towards
// another, spherical interpolation. Pure functions for any thread; the
// tolerance is Vector3f::epsilon.
#include "Runtime/Math/Vector3.h"

class Matrix3x3f;

// u normalised ((1, 0, 0) when it is zero); v made perpendicular to u and
// normalised (PerpendicularUnitVector(u) when nothing of it is left).
void OrthoNormalize(Vector3f& u, Vector3f& v);
// As above, then w perpendicular to both (u x v when nothing of it is left).
void OrthoNormalize(Vector3f& u, Vector3f& v, Vector3f& w);
// The three-vector form on columns 0, 1, 2.
void OrthoNormalize(Matrix3x3f& m);

Vector3f PerpendicularUnitVector(const Vector3f& n);
Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance);
// Turns current at most maxRadians towards target and moves its length at
// most maxMagnitude towards target's.
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadians, float maxMagnitude);
// Spherical interpolation of direction, linear of length; t is not clamped.
Vector3f SlerpVector3(const Vector3f& a, const Vector3f& b, float t);
// Unit vector of v and 1 / |v|, without overflow for large components;
// (0, 1, 0) and 0 when every component is within the tolerance of zero.
Vector3f NormalizeByMaxComponent(const Vector3f& v, float& invLength);
