#pragma once
// Clipping of a convex polygon against a plane, keeping its inner side
// (n · v + d >= 0). Pure function: any thread, no allocation, no error
// reports. Counts are ints, so a result of 256 or more vertices is kept.
#include "Runtime/Math/Vector3.h"

class Plane;

// The most vertices one clip can output for count input vertices: count + 1
// for a convex loop, up to count + count / 2 for a loop that winds back and
// forth across the plane.
constexpr int GetClipPolygonOutputCapacity(int count) { return count < 3 ? 0 : count + count / 2; }

// Clips the loop in[0 .. count) into out, which must hold
// GetClipPolygonOutputCapacity(count) vertices (out may not alias in). Each
// crossing point output is also appended to cutPoints at cutCount, which the
// caller sets and which keeps growing across calls; one call appends at most
// count points. The output loop starts with in[1] when in[1] is kept.
// Fewer than 3 input vertices give outCount 0. Returns outCount != 0.
bool ClipPolygonAgainstPlane(int count, const Vector3f* in, const Plane& plane, int& outCount, Vector3f* out, int& cutCount,
                             Vector3f* cutPoints);
