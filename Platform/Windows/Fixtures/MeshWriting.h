#pragma once
// Meshes the data-folder game writers store: one triangle list with normals
// and first UVs, and the box they build from six faces of four vertices.
#include <cstdint>
#include <vector>

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct WrittenMeshData
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> indices;
};

// Writes the mesh (one sub-mesh, bounds recalculated) at localID.
inline void AddMeshToWrite(SerializedFileDescription& description, SInt64 localID, const char* name, const WrittenMeshData& data)
{
    Mesh* mesh = ProduceObjectToWrite<Mesh>(CLASS_ID(Mesh));
    mesh->SetName(name);
    mesh->SetVertices(data.positions.data(), data.positions.size());
    mesh->SetNormals(data.normals.data(), data.normals.size());
    mesh->SetUv(0, data.uvs.data(), data.uvs.size());
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(data.indices.data(), uint32_t(data.indices.size()), 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    AddObjectToDescription(description, *mesh, localID);
    DeleteObjectUnlocked(mesh);
}

// A box of the size around the origin, four vertices per face, so each face
// has its own normal and the whole texture.
inline WrittenMeshData BoxMeshData(const Vector3f& size)
{
    struct Face
    {
        Vector3f normal, u, v;
    };
    const Face faces[] = {
        {Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {Vector3f(0, 0, 1), Vector3f(-1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},  {Vector3f(-1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
        {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},  {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1)},
    };
    WrittenMeshData data;
    for (const Face& f : faces)
    {
        const uint16_t first = uint16_t(data.positions.size());
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners)
        {
            const Vector3f p = f.normal * 0.5f + f.u * (c[0] - 0.5f) + f.v * (c[1] - 0.5f);
            data.positions.push_back(Vector3f(p.x * size.x, p.y * size.y, p.z * size.z));
            data.normals.push_back(f.normal);
            data.uvs.push_back(Vector2f(c[0], c[1]));
        }
        // Clockwise seen from outside: the engine's front faces.
        for (uint16_t i : {0, 2, 1, 0, 3, 2})
            data.indices.push_back(uint16_t(first + i));
    }
    return data;
}
