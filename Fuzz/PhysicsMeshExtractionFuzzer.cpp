// Cooks fuzzed meshes into collision meshes through the engine's path: the
// triangles are extracted from the mesh (strips unrolled, unsupported
// topologies refused, vertices welded), optionally transformed, and cooked
// into a convex hull or a triangle mesh by the physics layer, then cooked
// again as bytes and read back. Aborts when a hull exceeds 256 vertices or
// 255 polygons, or a triangle mesh names a vertex it does not have.
// Input: one mode byte (bit 0 convex, bit 1 transform, bit 2 mirroring
// transform, bits 3-5 the topology), a 16-bit vertex count, that many
// vertices as three raw floats (NaN, infinities and huge values included),
// then 16-bit indices to the end.
// Built with VELKA_PHYSICS_MESH_EXTRACTION_SEEDS it is instead the seed writer
// (meshes of the physics fixture writer):
//   VelkaPhysicsMeshExtractionSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "External/PhysX/PxCooking.h"
#include "External/PhysX/PxExtensions.h"
#include "External/PhysX/PxPhysics.h"
#include "Fuzz/SeedFiles.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/Fixtures/PhysicsFixtures.h"
#include "Runtime/Physics/PhysicsMeshCooking.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

namespace
{
void Start()
{
    StartObjectModel({&RegisterClass_Mesh});
    StartPhysicsSDK();
}

} // namespace

#ifdef VELKA_PHYSICS_MESH_EXTRACTION_SEEDS
namespace
{
// The input form of a mesh: what the fuzzer reads back.
std::vector<uint8_t> Encode(const Mesh& mesh, uint8_t mode)
{
    std::vector<uint8_t> out{mode};
    const uint16_t count = uint16_t(mesh.GetVertexCount());
    out.push_back(uint8_t(count & 0xFF));
    out.push_back(uint8_t(count >> 8));
    std::vector<Vector3f> vertices(count);
    mesh.ExtractVertexArray(vertices.data());
    const uint8_t* v = reinterpret_cast<const uint8_t*>(vertices.data());
    out.insert(out.end(), v, v + vertices.size() * sizeof(Vector3f));
    const auto& indices = mesh.GetIndexBuffer();
    out.insert(out.end(), indices.begin(), indices.end());
    return out;
}
} // namespace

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
    const std::pair<CollisionMeshShape, int> shapes[] = {
        {CollisionMeshShape::kCubeTriangles, 0},
        {CollisionMeshShape::kCubeStrip, 1},
        {CollisionMeshShape::kQuads, 2},
        {CollisionMeshShape::kLines, 3},
    };
    for (auto [shape, topology] : shapes)
    {
        Mesh* mesh = MakeCollisionMesh(shape);
        for (uint8_t flags : {0, 1, 3, 7})
            ok &= WriteSeedFile(argv[1], "seed" + std::to_string(n++), Encode(*mesh, uint8_t(flags | topology << 3)));
        DestroySingleObject(mesh);
    }
    return ok ? 0 : 1;
}
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (Start(), true);
    (void)started;
    if (size < 3)
        return 0;
    const uint8_t mode = data[0];
    const size_t count = size_t(data[1]) | size_t(data[2]) << 8;
    size_t at = 3;
    if (size - at < count * sizeof(Vector3f))
        return 0;
    std::vector<Vector3f> vertices(count);
    if (count > 0)
        memcpy(vertices.data(), data + at, count * sizeof(Vector3f));
    at += count * sizeof(Vector3f);
    std::vector<uint16_t> indices((size - at) / 2);
    if (!indices.empty())
        memcpy(indices.data(), data + at, indices.size() * 2);

    Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    mesh->Reset();
    mesh->SetVertices(vertices.data(), vertices.size());
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, GfxPrimitiveType((mode >> 3) & 7));
    const bool convex = mode & 1;
    Matrix4x4f matrix;
    matrix.SetTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, mode & 4 ? -1.0f : 0.5f, 3));
    const int transformFlags = (mode & 2 ? 2 : 0) | (mode & 4 ? 4 : 0);
    void* cooked = CreateCollisionMesh(*mesh, convex, matrix, transformFlags);
    if (cooked != nullptr && convex)
    {
        auto* hull = static_cast<physx::PxConvexMesh*>(cooked);
        if (hull->getNbVertices() > 256 || hull->getNbPolygons() > physx::kPxMaxHullPolygons)
            abort();
        hull->release();
    }
    else if (cooked != nullptr)
    {
        auto* triangles = static_cast<physx::PxTriangleMesh*>(cooked);
        const auto* index = static_cast<const uint32_t*>(triangles->getTriangles());
        for (uint32_t i = 0; i < triangles->getNbTriangles() * 3; ++i)
            if (index[i] >= triangles->getNbVertices())
                abort();
        triangles->release();
    }
    std::vector<uint8_t> bytes;
    if (CookCollisionMesh(*mesh, convex, mode & 2, bytes))
    {
        physx::PxDefaultMemoryInputData input(bytes.data(), uint32_t(bytes.size()));
        if (convex)
        {
            if (physx::PxConvexMesh* again = GetPhysicsSDK()->createConvexMesh(input))
                again->release();
        }
        else if (physx::PxTriangleMesh* again = GetPhysicsSDK()->createTriangleMesh(input))
            again->release();
    }
    DestroySingleObject(mesh);
    return 0;
}
#endif
