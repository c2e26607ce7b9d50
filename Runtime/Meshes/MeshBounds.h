#pragma once
// The kernels behind a mesh's bounds and normals (the Mesh members are in
// Mesh.h): strided position and normal arrays, 32-bit triangle lists.
// Threading: pure functions on the caller's arrays, any thread.
// Errors: triangles naming a vertex at or past vertexCount are skipped.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"

// Area-weighted vertex normals: each triangle adds (p1 - p0) x (p2 - p0) to
// its three vertices, then every sum is scaled to unit length; a sum of
// length 0 stays (0, 0, 0). Single precision throughout.
void CalculateAreaWeightedNormals(const uint8_t* positions, size_t positionStride, uint8_t* normals, size_t normalStride,
                                  uint32_t vertexCount, const uint32_t* triangles, size_t indexCount);

// The box of the vertices the indices name (empty when none is in range).
MinMaxAABB CalculateIndexedBounds(const uint8_t* positions, size_t positionStride, uint32_t vertexCount, const uint16_t* indices,
                                  size_t indexCount);
