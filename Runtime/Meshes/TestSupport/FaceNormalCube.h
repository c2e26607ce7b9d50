#pragma once
// The lit object of the read-back tests: a cube from -1 to 1 on each axis,
// each face with its own four vertices and normal, uploaded to the current
// device. The caller owns the mesh (the object model destroys it).
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

inline Mesh* MakeFaceNormalCube()
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f})
        {
            const Vector3f n = axes[axis] * sign;
            const Vector3f u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
            const uint16_t first = uint16_t(positions.size());
            for (auto [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}})
            {
                positions.push_back(n + u * a + v * b);
                normals.push_back(n);
            }
            for (uint16_t i : {0, 1, 2, 0, 2, 3})
                indices.push_back(uint16_t(first + i));
        }
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    mesh->UploadMeshData(false);
    return mesh;
}
