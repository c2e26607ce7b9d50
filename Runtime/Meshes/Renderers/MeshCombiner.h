#pragma once
// Combining (mesh, sub-mesh, transform) instances into one mesh, for scripts
// and static batching: vertices of all valid instances in one vertex
// buffer, optionally moved into a common space, with lightmap coordinates
// from each instance's scale and offset, skins with their bone indices
// offset, and either one merged sub-mesh or one per instance.
// Threading: main thread (it edits meshes). Ownership: reads the instances'
// meshes, rewrites the target only.
// Errors: the target unreadable, or also among the inputs: an error and the
// target unchanged; an unusable instance: a warning and it is skipped.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Mesh;

struct CombineInstance
{
    Mesh* mesh = nullptr;
    Mesh* additionalMesh = nullptr;
    int32_t subMeshIndex = 0;
    Matrix4x4f transform; // all zeros
    Vector4f lightmapScaleOffset = Vector4f(1, 1, 0, 0);
    Vector4f realtimeLightmapScaleOffset = Vector4f(1, 1, 0, 0);
    uint32_t vertexOffset = 0;
};

void CombineMeshes(const std::vector<CombineInstance>& instances, Mesh& target, bool mergeSubMeshes, bool useMatrices);
// False, and the target untouched, when the vertices do not fit 16-bit indices.
bool CombineMeshVertices(const std::vector<CombineInstance>& instances, const char* name, Mesh& target, bool useMatrices);
void CombineMeshIndices(const std::vector<CombineInstance>& instances, Mesh& target, bool mergeSubMeshes, bool useStoredOffsets);
