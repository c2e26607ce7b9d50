#pragma once
// Convex-polyhedron clippers of the shadow and light code: a frustum slice
// clipped to the scene bounds and extruded towards the light, and a light
// volume clipped at a plane and projected to normalised device coordinates.
// Any thread, no error reports. Scratch space lives on the stack and moves to
// the heap only for inputs that outgrow it, so no input overruns a buffer.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Math/Vector3.h"

class Matrix4x4f;
class MinMaxAABB;
class Plane;

using ShadowCasterPoints = std::vector<Vector3f, stl_allocator<Vector3f, MemLabelIdentifier::kMemTempAlloc>>;

// Clips the slice (corners in frustum order) to box and appends to out every
// vertex of the result, each followed by the point where a ray from it along
// -lightDirection leaves box (when it does). A slice outside box appends
// nothing.
void CalculateShadowCasterVolumePoints(const Vector3f slice[8], const Vector3f& lightDirection, const MinMaxAABB& box,
                                       ShadowCasterPoints& out);
// Clips each face (faceCounts[f] vertices, stored one face after another in
// vertices) at plane, transforms every remaining vertex by m with division by
// w (|w| <= 1e-7 gives the origin) and folds it into box, which keeps its
// incoming contents; box x and y are then clamped to [-1, 1].
void ClipPolyhedronAndProjectBounds(const Vector3f* vertices, const uint8_t* faceCounts, int faceCount, const Plane& plane,
                                    const Matrix4x4f& m, MinMaxAABB& box);
