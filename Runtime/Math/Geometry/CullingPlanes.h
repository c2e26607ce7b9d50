#pragma once
// Conservative visibility tests against plane sets: a box or sphere is
// rejected only when it lies entirely on the outer side (n · p + d < 0) of
// one plane. Normals need not be unit length. Pure functions: any thread, no
// allocation, no error reports.
#include <cstdint>
#include <xmmintrin.h>

#include "Runtime/Math/Vector3.h"

class AABB;
class Matrix4x4f;
class Plane;
class Sphere;

// False when the box is fully outside any of the first count planes.
bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int count);
bool IntersectAABBFrustumFull(const AABB& box, const Plane planes[6]);
// Tests the planes whose bits are set in mask (bit i selects planes[i]; all
// 32 bits are usable). planes must hold the highest selected index.
bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask);
// All count planes, as the mask form with the low count bits set; planes past
// the 32 a mask can select are tested too. count <= 0 tests nothing (true).
bool TestPlanesAABB(const Plane* planes, int count, const AABB& box);

// Blocks of four planes as four vectors: normal x of the four, y, z, then the
// distances. A partial last block repeats the last plane in its empty lanes.
// out must hold 4·ceil(count / 4) vectors. Returns that number (0 when
// count <= 0), which is what the packed tests take as vectorCount.
int PackPlanesForSimd(const Plane* planes, int count, __m128* out);
bool IntersectAABBPackedPlanes(const AABB& box, const __m128* packed, int vectorCount);
// False when n · centre + d < -radius for any plane.
bool IntersectSpherePackedPlanes(const Sphere& sphere, const __m128* packed, int vectorCount);

// Squared distance from the centre to the box < radius²: touching is not
// intersecting.
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);
// Of the planes the point is behind, the smallest distance behind them
// (positive); 0 when it is behind none.
float SmallestDistanceBehindPlanes(const Vector3f& point, const Plane* planes, int count);
// A world-space sphere against localBox carried by matrix; scaleClass is
// ComputeMatrixScaleType(matrix). Conservative for sheared matrices.
bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& matrix, int scaleClass, const Sphere& sphere);
