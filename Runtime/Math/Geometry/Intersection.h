#pragma once
// Rays against boxes, planes and triangles, a segment against a plane, the
// line two planes share, barycentric coordinates, triangle area, the distance
// from a 2D point to a segment, rounding and comparison by units in the last
// place. Pure functions: any thread, no allocation, no logging. On a false
// result an output is written only where its comment says so.
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class AABB;
class MinMaxAABB;
class Plane;
class Ray;

// Slab test. On success both parameters are written; tEnter is negative when
// the origin is inside the box. Fails when the box lies behind the origin.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& tEnter, float& tExit);
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& tEnter);
// The point where a ray starting at t = 0 leaves the box (also when the
// origin lies outside it); false when the ray misses.
bool RayMinMaxAABBExitPoint(const Vector3f& origin, const Vector3f& direction, const MinMaxAABB& box, Vector3f& outPoint);
// False without writing t when the ray is parallel within 1e-6; otherwise t
// is written and the result is t > 0.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t);
// The crossing for t in [0, 1] of p0 + (p1 - p0)·t; false (point untouched)
// when parallel within 1e-6 or outside the segment.
bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f& outPoint);
// Two-sided; t = 0 counts as a hit; t is written only on a hit.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
// A point of the common line and its unit direction; false (ray untouched)
// for parallel planes.
bool IntersectTwoPlanes(const Plane& a, const Plane& b, Ray& outRay);
// (u, v, w) with p = u·a + v·b + w·c for p in the plane of the triangle
// (a, b, c). A degenerate triangle divides by zero.
Vector3f CalculateBarycentricCoordinates(const Vector3f triangle[3], const Vector3f& p);
float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c);
float DistancePointToSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b);
// floor(x + 0.5): halves round up (-2.5 gives -2).
float RoundToNearest(float x);
// At most maxUlps representable floats apart; +0 equals -0, other values of
// opposite sign differ.
bool CompareApproximatelyUlps(float a, float b, int maxUlps);
