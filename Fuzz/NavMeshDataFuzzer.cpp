// Reads a fuzzed stored NavMeshData through the native and the byte-swapping
// streamed readers and the read-by-name reader, loads what it read into a
// navigation world (twice, as two surfaces), samples heights, snaps points
// to the mesh and runs the world's queries between them (raycast, nearest
// point, closest edge, path and corners, triangulation), then unloads it by
// destroying the asset, where the sanitizers see any tile, height mesh or
// link the load let through. Aborts when the world keeps a surface of a
// destroyed asset.
// Input: one mode byte (0 native, 1 byte-swapped, 2 by name), three floats
// of a point (native order), then the stored bytes.
// Built with VELKA_NAV_MESH_DATA_SEEDS it is instead the seed writer:
//   VelkaNavMeshDataSeeds <dir>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Fuzz/FuzzedObjectRead.h"
#include "Fuzz/SeedFiles.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Crowd/CrowdHeightSampler.h"
#include "Runtime/Navigation/Fixtures/NavMeshDataFixtures.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"

namespace
{
void Start() { StartObjectModel({&RegisterClass_NavMeshData}); }

[[maybe_unused]] NavMeshData* NewData()
{
    auto* data = static_cast<NavMeshData*>(Object::Produce(CLASS_ID(NavMeshData), 0, kMemBaseObject, kObjectCreationLocked));
    data->Reset();
    return data;
}

[[maybe_unused]] constexpr size_t kPointBytes = 3 * sizeof(float);
} // namespace

#ifdef VELKA_NAV_MESH_DATA_SEEDS
int main(int argc, char** argv)
{
    return RunSeedWriter(argc, argv, Start, [](SeedCorpus& corpus) {
        auto add = [&](uint8_t mode, const float point[3], const SerializeByteArray& bytes) {
            SerializeByteArray seed;
            seed.push_back(mode);
            const uint8_t* p = reinterpret_cast<const uint8_t*>(point);
            seed.insert(seed.end(), p, p + kPointBytes);
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            corpus.Write(corpus.Next("nav-mesh-data-"), seed);
        };
        StoredNavMeshData floor = MakeStoredFloorNavMesh(2, 2, 1.0f, 2);
        floor.heightMeshes.push_back(MakeStoredBumpyHeightMesh(4, 0.5f, true, 2));
        floor.heightMeshes.push_back(MakeStoredBumpyHeightMesh(2, 1.0f, false));
        floor.heightmaps.push_back({{0, 0, 0}, 0, 0});
        floor.links.push_back({{0.5f, 0, 0.5f}, {1.5f, 0, 1.5f}, 0.5f, 1, 2, 1});
        floor.links.push_back({{1.5f, 0, 0.5f}, {9.0f, 0, 9.0f}, 0.5f, 0, 40, 0});
        StoredNavMeshData damaged = floor;
        damaged.heightMeshes[0].nodes[0].i = -1000;
        damaged.tiles[1].useRaw = true;
        damaged.tiles[1].raw.assign(80, 0x44);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float points[][3] = {{0.6f, 0.0f, 0.4f}, {1.7f, 0.2f, 1.9f}, {nan, 0.0f, 1.0f}};
        for (const StoredNavMeshData* stored : {&floor, &damaged})
            for (uint8_t mode : {0, 1, 2})
            {
                const SerializedFileDescription file = MakeNavMeshDataFile(*stored, mode == 1, false);
                for (const auto& point : points)
                    add(mode, point, file.objects[0].data);
            }
    });
}
#else
namespace
{
struct FuzzState
{
    TypeTree currentTree;

    FuzzState()
    {
        AddLogCallback([](LogType, const char*, va_list) { return true; });
        Start();
        NavMeshData* data = NewData();
        BuildTypeTree(*data, currentTree, kDontRequireAllMetaFlags);
        DestroySingleObject(data);
        CreateNavMeshWorld();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    static FuzzState* state = new FuzzState;
    if (size < 1 + kPointBytes)
        return 0;
    float xyz[3];
    std::memcpy(xyz, input + 1, kPointBytes);
    NavMeshData* data = NewData();
    FuzzReadEveryWay(*data, state->currentTree, input[0], SerializeByteArray(input + 1 + kPointBytes, input + size));
    NavMeshWorld& world = *GetNavMeshWorld();
    world.LoadAdditionalData(*data);
    world.LoadAdditionalData(*data);
    volatile float sink = 0.0f;
    if (world.GetMesh() != nullptr)
    {
        const float points[][3] = {{xyz[0], xyz[1], xyz[2]}, {xyz[2], xyz[0], xyz[1]}, {0.5f, 0.0f, 0.5f}};
        PolyRef refs[3] = {};
        float snapped[3][3] = {};
        QueryFilter filter;
        const Vector3f& e = world.GetQueryExtents();
        const float extents[3] = {e.x, e.y, e.z};
        for (int i = 0; i < 3; ++i)
        {
            Vector3f pos(points[i][0], points[i][1], points[i][2]);
            world.GetHeightQuery()->SampleHeight(pos);
            sink = sink + pos.y;
            world.GetQuery()->FindNearestPoly(points[i], extents, &filter, &refs[i], snapped[i]);
        }
        (void)refs;
        (void)snapped;
        const Vector3f a(points[0][0], points[0][1], points[0][2]);
        const Vector3f b(points[1][0], points[1][1], points[1][2]);
        NavMeshQueryHit hit;
        world.Raycast(hit, a, b, filter);
        world.SamplePosition(hit, b, filter, 2.0f);
        world.FindClosestEdge(hit, a, filter);
        sink = sink + hit.distance;
        NavMeshPath path;
        const int count = world.CalculatePolygonPath(path, a, b, filter);
        Vector3f corners[16];
        sink = sink + float(count + world.CalculatePathCorners(corners, 16, path));
        NavMeshTriangulation triangles;
        world.Triangulate(triangles);
        for (int32_t index : triangles.indices)
            if (index < 0 || size_t(index) >= triangles.vertices.size())
                abort(); // an index outside the triangulation's vertices
    }
    (void)sink;
    DestroySingleObject(data);
    if (!world.GetSurfaces().empty())
        abort(); // a surface outlived its asset
    return 0;
}
#endif
