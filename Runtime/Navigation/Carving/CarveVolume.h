#pragma once
// Carve volumes: an obstacle's shape turned into a convex set of planes,
// widened sideways by the agent radius and reaching down by the agent height,
// relative to the centre of the tile being rebuilt; and the small convex
// helpers the tile rebuild uses over and over. 2D points are world (x, z);
// polygons wind so that (b - a) x (c - a) is negative, which makes the edge
// normal (-d.y, d.x) point outwards. Pure functions, any thread; temporary
// arrays live under kMemTempAlloc.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

enum CarveShapeKind : int32_t
{
    kCarveShapeCapsule = 0,
    kCarveShapeBox = 1,
};

// An obstacle's carve shape in world space; extents already scaled.
struct CarveShape
{
    int32_t kind;
    Vector3f centre;
    Vector3f extents;
    Vector3f xAxis;
    Vector3f yAxis;
    Vector3f zAxis;
    MinMaxAABB bounds;
};

// Planes (n.x, n.y, n.z, d): p is inside when n.p + d <= 0 for every plane.
typedef dynamic_array<Vector4f> CarveVolume;

// Clears out and writes the clockwise hull of points (sorted in place).
void ConvexHull2D(dynamic_array<Vector2f>& points, dynamic_array<Vector2f>& out);
// Drops vertices closer than tolerance to the segment of their neighbours,
// testing while at least 3 remain.
void SimplifyPolygon2D(dynamic_array<Vector2f>& polygon, float tolerance);
// Moves every edge of a clockwise convex polygon out by distance; corners
// sharper than a right angle become two bevel vertices.
void OffsetConvexPolygon2D(const dynamic_array<Vector2f>& polygon, float distance, dynamic_array<Vector2f>& out);
// One vertical outward plane per edge (the zero plane for an edge of 1e-5 or
// less), appended.
void PolygonEdgePlanes(const dynamic_array<Vector3f>& polygon, dynamic_array<Vector4f>& planes);
// -1 wholly inside (out untouched), 1 wholly outside, 0 cut with the inside
// part in out.
int ClipPolygonByPlane(const Vector4f& plane, const dynamic_array<Vector3f>& in, dynamic_array<Vector3f>& out);
// The polygon becomes its intersection with the planes, or empty.
void ClipPolygonByPlanes(dynamic_array<Vector3f>& polygon, const dynamic_array<Vector4f>& planes, dynamic_array<Vector3f>& scratch);

// The volume round points (relative to tileCentre) of shape: the widened
// footprint's side planes, a slab along the shape's bent up axis reaching a
// below, and horizontal caps when that axis tilts more than 10 degrees.
// False, with the volume empty, when the footprint degenerates.
bool BuildCarveVolume(const Vector3f* points, int count, const CarveShape& shape, const Vector3f& tileCentre, float a, float r,
                      CarveVolume& volume);
// The shape's points, then BuildCarveVolume. A shape with a non-finite
// centre, extent or axis fails like a degenerate one.
bool BuildBoxCarveVolume(CarveVolume& volume, const CarveShape& shape, const Vector3f& tileCentre, float a, float r);
bool BuildCapsuleCarveVolume(CarveVolume& volume, const CarveShape& shape, const Vector3f& tileCentre, float a, float r);

// The eight corners of a box shape (bit 0 +x, bit 1 +y, bit 2 +z) and the 34
// points round a capsule shape, relative to tileCentre.
void CarveBoxPoints(const CarveShape& shape, const Vector3f& tileCentre, Vector3f out[8]);
static const int kCarveCapsulePointCount = 34;
void CarveCapsulePoints(const CarveShape& shape, const Vector3f& tileCentre, Vector3f out[kCarveCapsulePointCount]);
