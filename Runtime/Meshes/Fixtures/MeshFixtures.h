#pragma once
// Meshes for tests, fuzz seeds and benchmarks: live meshes filled with
// values a test can recompute (MakeFixtureMesh), written into serialized
// files in either byte order (the engine itself writes meshes in its own
// order only), and the oldest per-channel layout written field by field,
// which the current class can only read by name. The Mesh class must be
// registered. Main thread; never linked into the engine.
#include <cstdint>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct MeshFixtureOptions
{
    const char* name = "Fixture";
    uint32_t vertexCount = 24;
    // Vertex, normal, colour, two texture coordinates, tangent.
    uint32_t channels = 0x9Fu;
    int subMeshCount = 2;
    bool skin = true;
    bool blendShapes = true;
    uint8_t compression = 0;
    // Colours kept in the device's blue-first order.
    bool swizzled = false;
    int usageFlags = 0;
    bool readable = true;
    bool keepVertices = false;
    bool keepIndices = false;
    // 1 to 4: the second texture coordinate as that many signed bytes
    // instead of two floats. 1 to 3 is a layout no writer makes, which
    // shifts the later channels off 4-byte alignment: such a mesh is only
    // for writing out, as a damaged file would hold it.
    uint8_t byteTexCoord1 = 0;
};

// The fixture's red-first colour of vertex v.
inline uint32_t MeshFixtureColor(uint32_t v)
{
    return ((v * 37u + 11u) & 0xFFu) | ((v * 11u + 200u) & 0xFFu) << 8 | ((v * 5u + 3u) & 0xFFu) << 16 | (255u - v % 7u) << 24;
}

// Vertices on a ring (unit normals and tangents), triangles over them split
// into sub-meshes, one to four bone weights per vertex summing to 1, a bind
// pose per bone and two blend-shape channels.
Mesh* MakeFixtureMesh(const MeshFixtureOptions& options);

// The mesh's stored bytes in the chosen byte order.
void WriteMeshBytes(Mesh& mesh, bool bigEndian, SerializeByteArray& out, UInt32 flags = kTransferFromFile);
// Adds the mesh under localID in the description's byte order, its type once.
void AddMeshFixture(SerializedFileDescription& description, Mesh& mesh, SInt64 localID);

// The per-channel layout of mesh versions up to 5; sub-meshes of version 1
// store a strip flag instead of the topology. Needs stored type trees.
struct LegacyMeshFixture
{
    int version = 5;
    int subMeshVersion = 2;
    const char* name = "Legacy";
    std::vector<float> vertices, normals, uv, uv1, tangents; // 3, 3, 2, 2, 4 per vertex
    std::vector<uint32_t> colors;                            // red in the low byte
    std::vector<uint16_t> indices;
    struct Range
    {
        uint32_t firstIndex, indexCount;
        bool strip;
    };
    std::vector<Range> subMeshes;
};
void AddLegacyMeshFixture(SerializedFileDescription& description, const LegacyMeshFixture& mesh, SInt64 localID);
