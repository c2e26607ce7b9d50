#pragma once
// Merging duplicate vertices of a position array (with optional skin) and
// rewriting an index buffer to match; the physics code welds before it
// builds collision geometry.
// Threading: any thread; touches only its arguments.
// Errors: no welding (false, arrays unchanged) for an empty array or one
// above 65,536 vertices, whose numbers 16-bit indices cannot hold; index
// values that name no vertex are left as they are.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"

inline constexpr uint32_t kMaxWeldVertexCount = 65536;

// True when vertices were merged: each kept vertex is the first occurrence
// of its position (and skin, weights within 1e-6), in input order, and
// remap[j] is the place vertex j went to.
bool WeldVertexArray(dynamic_array<Vector3f>& vertices, dynamic_array<BoneInfluence>& skin, dynamic_array<uint16_t>& indices,
                     dynamic_array<uint16_t>& remap);
bool WeldVertexArray(dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
