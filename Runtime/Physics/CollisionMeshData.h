#pragma once
// The triangles mesh colliders cook: a mesh's vertex positions and the
// triangles of every sub-mesh (strips unrolled without their degenerate
// triangles), equal vertices welded. Non-readable meshes, sub-meshes
// without indices or with indices outside the vertex range, and
// topologies other than triangles and strips are refused with an error that
// identifies the mesh.
// Threading: main thread (reads the mesh). Errors: logged, false returned.
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"

class Mesh;

struct CollisionMeshTriangles
{
    dynamic_array<Vector3f> vertices;
    dynamic_array<uint16_t> indices;
    dynamic_array<uint16_t> remap;
};

bool ExtractCollisionTriangles(const Mesh& mesh, CollisionMeshTriangles& out);
// "Mesh asset path \"\" Mesh name \"<name>\"", after the owner's scene path
// when there is one.
VelkaStr DescribeMeshForLog(const Mesh& mesh);
// 0 "Triangles" .. 5 "Points", otherwise "Unknown type".
const char* PrimitiveTypeName(int topology);
