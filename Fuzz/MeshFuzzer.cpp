// Reads fuzzed stored meshes through the native and the byte-swapping
// streamed readers and the read-by-name reader (through the current layout's
// tree and the oldest per-channel layout's), which decompresses compressed
// meshes; then wakes the mesh (upload to the recording device), builds its
// reduced skin forms, recalculates bounds and normals and walks every
// sub-mesh's indices into the positions,
// where the sanitizers see any index or range the reader let through. Mode 4
// feeds the packed-vector unpackers alone. Aborts when a sub-mesh range
// survives outside the index buffer or an index outside the vertices.
// Input: one mode byte (0 native, 1 byte-swapped, 2 by name, 3 by name
// through the old layout, 4 packed vectors), then the stored bytes.
// Built with VELKA_MESH_SEEDS it is instead the seed writer:
//   VelkaMeshSeeds <dir>
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzedObjectRead.h"
#include "Fuzz/SeedFiles.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Fixtures/MeshFixtures.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"

namespace
{
void Start() { StartObjectModel({&RegisterClass_Mesh}); }

LegacyMeshFixture LegacySeedMesh()
{
    LegacyMeshFixture legacy;
    legacy.subMeshVersion = 1;
    legacy.vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    legacy.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    legacy.uv = {0, 0, 1, 0};
    legacy.uv1 = {0, 0, 1, 0, 1, 1, 0, 1};
    legacy.tangents = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, -1};
    legacy.colors = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    legacy.indices = {0, 1, 2, 0, 2, 3};
    legacy.subMeshes = {{0, 3, false}, {3, 3, true}};
    return legacy;
}

// The old layout's tree, and its bytes in either order.
void LegacyLayout(bool bigEndian, TypeTree* tree, SerializeByteArray* bytes)
{
    SerializedFileDescription d;
    d.bigEndian = bigEndian;
    AddLegacyMeshFixture(d, LegacySeedMesh(), 1);
    if (tree != nullptr)
        *tree = d.types[0].tree;
    if (bytes != nullptr)
        *bytes = d.objects[0].data;
}
} // namespace

#ifdef VELKA_MESH_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    Start();
    bool ok = true;
    int n = 0;
    auto add = [&](uint8_t mode, const SerializeByteArray& bytes) {
        ok &= WriteModeSeedFile(argv[1], "mesh-" + std::to_string(n++), mode, bytes);
    };
    for (uint8_t level = 0; level <= 3; ++level)
        for (bool swizzled : {false, true})
        {
            MeshFixtureOptions options;
            options.vertexCount = 9;
            options.subMeshCount = 3;
            options.compression = level;
            options.swizzled = swizzled;
            options.skin = level != 2;
            Mesh* mesh = MakeFixtureMesh(options);
            for (uint8_t mode : {0, 1, 2})
            {
                SerializeByteArray bytes;
                WriteMeshBytes(*mesh, mode == 1, bytes);
                add(mode, bytes);
            }
            if (level == 1 && swizzled)
            {
                // The packed vectors of a compressed mesh, one after another.
                CompressedMesh compressed;
                compressed.Compress(*mesh, GetMeshCompressionBitSizes(1));
                SerializeByteArray bytes;
                WriteToBytes(compressed.m_Vertices, bytes);
                WriteToBytes(compressed.m_Weights, bytes);
                PackedQuatVector quats;
                const Quaternionf q[3] = {{0, 0, 0, 1}, {0.5f, -0.5f, 0.5f, -0.5f}, {0, 1, 0, 0}};
                quats.PackQuats(q, 3);
                WriteToBytes(quats, bytes);
                add(4, bytes);
            }
            DestroySingleObject(mesh);
        }
    for (bool bigEndian : {false, true})
    {
        SerializeByteArray bytes;
        LegacyLayout(bigEndian, nullptr, &bytes);
        // The mode's reader is native; the big-endian seed gives it swapped counts to refuse.
        add(3, bytes);
    }
    {
        // A one-byte channel before the tangent in the positions' stream,
        // which leaves every vertex after the first off 4-byte alignment.
        MeshFixtureOptions options;
        options.vertexCount = 9;
        options.skin = false;
        options.byteTexCoord1 = 1;
        Mesh* mesh = MakeFixtureMesh(options);
        for (uint8_t mode : {0, 1, 2})
        {
            SerializeByteArray bytes;
            WriteMeshBytes(*mesh, mode == 1, bytes);
            add(mode, bytes);
        }
        DestroySingleObject(mesh);
    }
    return ok ? 0 : 1;
}
#else
namespace
{
struct FuzzState
{
    RecordingGfxDevice device;
    TypeTree currentTree;
    TypeTree legacyTree;

    FuzzState()
    {
        AddLogCallback([](LogType, const char*, va_list) { return true; });
        Start();
        SetGfxDevice(&device);
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        BuildTypeTree(*mesh, currentTree, kDontRequireAllMetaFlags);
        DestroySingleObject(mesh);
        LegacyLayout(false, &legacyTree, nullptr);
    }
};


void UnpackVectors(const SerializeByteArray& bytes)
{
    PackedFloatVector floats;
    PackedIntVector ints;
    PackedQuatVector quats;
    size_t position = ReadFromBytes(floats, bytes);
    position = ReadFromBytes(ints, bytes, false, 0, std::min(position, bytes.size()));
    ReadFromBytes(quats, bytes, false, 0, std::min(position, bytes.size()));
    // Outputs sized from the stored counts, kept small.
    constexpr uint32_t kLimit = 1u << 16;
    if (floats.m_NumItems <= kLimit)
    {
        std::vector<float> out(floats.m_NumItems);
        floats.UnpackFloats(out.data(), 1, 4);
        for (int per : {2, 3, 4})
            floats.UnpackFloats(out.data(), per, 4 * per, 1, -1);
    }
    if (ints.m_NumItems <= kLimit)
    {
        std::vector<uint32_t> wide(ints.m_NumItems);
        std::vector<uint16_t> narrow(ints.m_NumItems);
        ints.UnpackInts(wide.data());
        ints.UnpackInts(narrow.data());
    }
    if (quats.m_NumItems <= kLimit)
    {
        std::vector<Quaternionf> out(quats.m_NumItems);
        quats.UnpackQuats(out.data());
    }
}

// Every index of every sub-mesh reads its position: nothing may lie outside.
float WalkSubMeshes(Mesh& mesh)
{
    float sum = 0.0f;
    const MeshIndexBuffer& indices = mesh.GetIndexBuffer();
    const uint8_t* positions = mesh.GetChannelPointer(kShaderChannelVertex);
    for (unsigned s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& sub = mesh.GetSubMeshFast(s);
        if (sub.indexCount == 0 || indices.empty())
            continue;
        if (uint64_t(sub.firstByte) + uint64_t(sub.indexCount) * 2 > indices.size())
            abort(); // a range outside the index buffer survived the read
        for (uint32_t i = 0; i < sub.indexCount; ++i)
        {
            uint16_t index;
            std::memcpy(&index, indices.data() + sub.firstByte + size_t(i) * 2, 2);
            if (index >= mesh.GetVertexCount())
                abort(); // an index outside the vertices survived the read
            if (positions != nullptr)
            {
                float x;
                std::memcpy(&x, positions + size_t(index) * mesh.GetStride(kShaderChannelVertex), 4);
                sum += x;
            }
        }
    }
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzState* state = new FuzzState;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 5;
    SerializeByteArray bytes(data + 1, data + size);
    if (mode == 4)
    {
        UnpackVectors(bytes);
        return 0;
    }
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    switch (mode)
    {
    case 0: ReadObjectFromBytes(*mesh, bytes, kTransferFromFile); break;
    case 1: FuzzReadSwapped(*mesh, bytes); break;
    case 2: FuzzReadByName(*mesh, state->currentTree, bytes); break;
    default: FuzzReadByName(*mesh, state->legacyTree, bytes); break;
    }
    // Walked before waking: a mesh that is not readable frees its copy then.
    volatile float sink = WalkSubMeshes(*mesh);
    (void)sink;
    // Bounds and normals index the positions through every sub-mesh too.
    mesh->RecalculateBounds();
    mesh->RecalculateNormals();
    mesh->AwakeFromLoadThreaded();
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    mesh->GetSkinInfluence(2);
    mesh->GetSkinInfluence(1);
    DestroySingleObject(mesh);
    state->device.ClearLog();
    return 0;
}
#endif
