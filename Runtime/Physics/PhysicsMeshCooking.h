#pragma once
// Cooking of collision meshes: a mesh's welded triangles (optionally
// transformed by the upper 3 x 3 of a matrix) cooked into a convex hull of
// at most 256 vertices and 255 polygons or a triangle mesh, as bytes or as
// the layer's mesh object. Serves the mesh's shared cooked forms through
// SceneManagementHooks::physicsMeshCooking.
// Threading: main thread. Errors: extraction errors are logged with the
// mesh's identification; cooking errors come from the layer's error
// callback; failures answer false, null or empty bytes. Without the
// physics layer nothing is cooked.
#include <cstdint>
#include <span>
#include <vector>

#include "Runtime/Core/Utilities/HookTable.h"

class Mesh;
class Matrix4x4f;

namespace physx
{
class PxOutputStream;
class PxConvexMesh;
class PxTriangleMesh;
} // namespace physx

// transformFlags: non-zero applies the matrix; bit 0x4 says it mirrors,
// which flips the triangles' normals.
bool CookMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformFlags, physx::PxOutputStream& out);
// A PxConvexMesh or PxTriangleMesh, null on failure.
void* CreateCollisionMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformFlags);
// Cooked without transform for the PC target (option false) or the other
// target; empty on failure.
bool CookCollisionMesh(const Mesh& mesh, bool convex, bool option, std::vector<uint8_t>& bytes);

// The rows this library answers (the player's wiring installs them).
std::span<const HookRow> PhysicsHookRows();
