// The navigation world's queries on a NavMeshData of the writer's
// 100 x 100-tile floor: polygon paths with their corners through the world
// beside the same core query calls made directly (both snap the same points
// with the world's extents, so both do the same work); the height sampler
// over the bumpy height mesh through its nodes beside the same clip test
// over every triangle (the mesh without nodes); and loading the asset into
// an empty world, and reading it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Crowd/CrowdHeightSampler.h"
#include "Runtime/Navigation/Fixtures/HeightMeshFixtures.h"
#include "Runtime/Navigation/Fixtures/NavMeshDataFixtures.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"

namespace
{
const int kTiles = 100;
const int kPairs = 256;
// Pairs at most this many tiles apart, so that every search ends within the
// world's 4096 nodes.
const int kReach = 12;
const int kMaxCorners = 256;

NavMeshData* NewData()
{
    auto* data = static_cast<NavMeshData*>(Object::Produce(CLASS_ID(NavMeshData), 0, kMemBaseObject, kObjectCreationLocked));
    data->Reset();
    return data;
}

struct Floor
{
    SerializeByteArray stored;
    NavMeshData* data = nullptr;
    std::vector<Vector3f> points; // source and target of each pair

    Floor()
    {
        StartObjectModel({&RegisterClass_NavMeshData});
        CreateNavMeshWorld();
        StoredNavMeshData floor;
        NavTileDesc desc;
        for (const std::vector<unsigned char>& bytes : WriteNavFloorTiles(desc, kTiles, kTiles, 2))
        {
            StoredNavTile tile;
            tile.useRaw = true;
            tile.raw = bytes;
            floor.tiles.push_back(std::move(tile));
        }
        stored = MakeNavMeshDataFile(floor, false, false).objects[0].data;
        data = NewData();
        ReadObjectFromBytes(*data, stored, kTransferFromFile);
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> cell(0, kTiles - 1);
        std::uniform_int_distribution<int> step(-kReach, kReach);
        while (points.size() < 2 * size_t(kPairs))
        {
            const int x = cell(rng);
            const int y = cell(rng);
            const int tx = std::clamp(x + step(rng), 0, kTiles - 1);
            const int ty = std::clamp(y + step(rng), 0, kTiles - 1);
            points.emplace_back(float(x) + 0.3f, 0.0f, float(y) + 0.6f);
            points.emplace_back(float(tx) + 0.7f, 0.0f, float(ty) + 0.2f);
        }
    }
    NavMeshWorld& LoadedWorld()
    {
        NavMeshWorld& world = *GetNavMeshWorld();
        if (world.GetSurfaces().empty())
            world.LoadAdditionalData(*data);
        return world;
    }
};

Floor& TheFloor()
{
    static Floor* floor = new Floor;
    return *floor;
}

void BM_WorldPathAndCorners(benchmark::State& state)
{
    Floor& floor = TheFloor();
    NavMeshWorld& world = floor.LoadedWorld();
    QueryFilter filter;
    NavMeshPath path;
    std::vector<Vector3f> corners(kMaxCorners);
    int64_t total = 0;
    for (auto _ : state)
        for (int pair = 0; pair < kPairs; ++pair)
        {
            const int n = world.CalculatePolygonPath(path, floor.points[2 * size_t(pair)], floor.points[2 * size_t(pair) + 1], filter);
            total += n + world.CalculatePathCorners(corners.data(), kMaxCorners, path);
        }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_WorldPathAndCorners)->Unit(benchmark::kMicrosecond);

// The same steps on the world's own query: snap target then source, search
// to the end, copy the corridor, pull it straight.
void BM_CorePathAndCorners(benchmark::State& state)
{
    Floor& floor = TheFloor();
    NavMeshWorld& world = floor.LoadedWorld();
    NavMeshQuery& query = *world.GetQuery();
    const Vector3f& e = world.GetQueryExtents();
    const float extents[3] = {e.x, e.y, e.z};
    QueryFilter filter;
    std::vector<PolyRef> polygons;
    std::vector<float> corners(3 * kMaxCorners);
    int64_t total = 0;
    for (auto _ : state)
        for (int pair = 0; pair < kPairs; ++pair)
        {
            const Vector3f& a = floor.points[2 * size_t(pair)];
            const Vector3f& b = floor.points[2 * size_t(pair) + 1];
            const float source[3] = {a.x, a.y, a.z};
            const float target[3] = {b.x, b.y, b.z};
            PolyRef startRef = 0;
            PolyRef endRef = 0;
            float start[3];
            float end[3];
            query.FindNearestPoly(target, extents, &filter, &endRef, end);
            query.FindNearestPoly(source, extents, &filter, &startRef, start);
            NavStatus status = query.InitPathSearch(startRef, endRef, start, end, &filter);
            if (status & kNavInProgress)
                status = query.UpdatePathSearch(65535, nullptr);
            int n = 0;
            if (NavStatusSucceeded(status))
                status = query.FinalizePathSearch(&n);
            polygons.resize(size_t(n));
            if (n > 0)
                query.CopyPathSearchResult(polygons.data(), &n, n);
            int count = 0;
            if (n > 0)
                query.FindStraightPath(start, end, polygons.data(), n, corners.data(), nullptr, nullptr, &count, kMaxCorners);
            total += n + count;
        }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_CorePathAndCorners)->Unit(benchmark::kMicrosecond);

// 64 x 64 cells of 0.25 (8192 triangles), sampled at a 50 x 50 grid.
void SampleBumpyMesh(benchmark::State& state, bool withNodes)
{
    const int cells = 64;
    const float cell = 0.25f;
    NavVector<HeightMeshData> meshes;
    meshes.push_back(ToHeightMeshData(MakeStoredBumpyHeightMesh(cells, cell, withNodes, 4)));
    const NavVector<HeightmapData> noHeightmaps;
    CrowdHeightSampler sampler;
    sampler.Init(0.42f, 0.1f);
    sampler.AddSurface(1, meshes, noHeightmaps, "bumpy");
    std::vector<Vector3f> points;
    for (int j = 0; j < 50; ++j)
        for (int i = 0; i < 50; ++i)
        {
            const float x = (float(i) + 0.37f) * cells * cell / 50.0f;
            const float z = (float(j) + 0.61f) * cells * cell / 50.0f;
            points.emplace_back(x, BumpyHeight(x, z) + 0.1f, z);
        }
    double sum = 0.0;
    for (auto _ : state)
        for (const Vector3f& point : points)
        {
            Vector3f p = point;
            sampler.SampleHeight(p);
            sum += p.y;
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}

void BM_SampleHeightThroughNodes(benchmark::State& state) { SampleBumpyMesh(state, true); }
BENCHMARK(BM_SampleHeightThroughNodes)->Unit(benchmark::kMicrosecond);

void BM_SampleHeightEveryTriangle(benchmark::State& state) { SampleBumpyMesh(state, false); }
BENCHMARK(BM_SampleHeightEveryTriangle)->Unit(benchmark::kMicrosecond);

// The 10,000 tiles into an empty world as one surface, then out again.
void BM_LoadTenThousandTileAsset(benchmark::State& state)
{
    Floor& floor = TheFloor();
    NavMeshWorld& world = *GetNavMeshWorld();
    world.Reset();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(world.LoadAdditionalData(*floor.data));
        state.PauseTiming();
        world.Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTiles * kTiles);
}
BENCHMARK(BM_LoadTenThousandTileAsset)->Unit(benchmark::kMillisecond);

// Reading the stored asset (10,000 tiles of about 1 KB) into a NavMeshData.
void BM_ReadTenThousandTileAsset(benchmark::State& state)
{
    Floor& floor = TheFloor();
    NavMeshData* data = NewData();
    for (auto _ : state)
        ReadObjectFromBytes(*data, floor.stored, kTransferFromFile);
    state.SetBytesProcessed(state.iterations() * int64_t(floor.stored.size()));
}
BENCHMARK(BM_ReadTenThousandTileAsset)->Unit(benchmark::kMillisecond);
} // namespace
