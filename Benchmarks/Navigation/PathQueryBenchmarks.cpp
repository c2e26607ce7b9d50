// Path queries on the writer's 100 x 100-tile floor with holes (whole tiles
// left out): snap both ends, search in slices to the end, copy the corridor
// and pull it straight; beside the same A* run by the plain reference search
// over flat copies of the same polygons (snapping included). Also nearest
// polygon and raycast queries.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Core/TestSupport/ReferencePathSearch.h"
#include "Runtime/Navigation/Core/TiledNavMesh.h"
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"

namespace
{
// Compares two path searches over the same endpoints and times two smaller queries. The four
// benchmarks share one World, which holds the mesh, the query, the reference search and a fixed
// list of points. RunPairs does the snapping and counting and takes the search as a callable, so
// the two path benchmarks differ only in that callable. The query keeps its search between the
// init, update, finalize and copy calls, so these must run in that order, one search at a time.
const int kTiles = 100;
const int kPairs = 256;
const float kSnapExtents[3] = {0.5f, 1.0f, 0.5f};

// Makes walls with gaps, so paths must go around. Tile (3, 1) is left out, while (3, 9) stays
// because 9 is a multiple of 9; in row 5, tile (2, 5) stays and (4, 5) is left out.
bool Hole(int x, int y) { return (x % 7 == 3 && y % 9 != 0) || (y % 11 == 5 && x % 13 > 2); }

// The query holds the address of mesh, so a World must stay where it was built.
struct World
{
    std::vector<std::vector<uint32_t>> blocks;
    TiledNavMesh mesh;
    NavMeshQuery* query = nullptr;
    QueryFilter filter;
    ReferencePathSearch* reference = nullptr;
    // Six floats a pair, three for each end. The single-point benchmarks read the same array as
    // 512 points of three floats.
    std::vector<float> points; // start and end of each pair

    World()
    {
        const NavMeshParams params = {1.0f, 2.0f, 0.5f, 0.4f, 0.1f};
        mesh.Init(params);
        NavTileDesc desc;
        const std::vector<std::vector<unsigned char>> tiles = WriteNavFloorTiles(desc, kTiles, kTiles, 2);
        for (int y = 0; y < kTiles; ++y)
            for (int x = 0; x < kTiles; ++x)
            {
                if (Hole(x, y))
                    continue;
                // The writer's tiles lie row by row, holes included, so the index is y * 100 + x.
                // Entries of blocks do not match that index, since the holes are skipped.
                const std::vector<unsigned char>& bytes = tiles[size_t(y * kTiles + x)];
                blocks.emplace_back((bytes.size() + 3) / 4);
                std::memcpy(blocks.back().data(), bytes.data(), bytes.size());
                mesh.AddTile(reinterpret_cast<unsigned char*>(blocks.back().data()), int(bytes.size()), 0, 1, nullptr);
            }
        query = CreateNavMeshQuery(&mesh, 65535);
        reference = new ReferencePathSearch(mesh, *query, filter);
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> cell(0, kTiles - 1);
        // Draws again when a point falls in a hole. Points add three floats each, so the loop
        // stops at exactly 6 * 256 = 1536.
        while (points.size() < 6 * size_t(kPairs))
        {
            const int x = cell(rng);
            const int y = cell(rng);
            // The offsets put the point inside its 1 m tile, away from the edges.
            if (!Hole(x, y))
                points.insert(points.end(), {float(x) + 0.3f, 0.0f, float(y) + 0.6f});
        }
    }
    // Gives 0 if the query sets no polygon, because ref starts at 0.
    PolyRef Snap(const float* p, float* snapped) const
    {
        PolyRef ref = 0;
        query->FindNearestPoly(p, kSnapExtents, &filter, &ref, snapped);
        return ref;
    }
    // Snaps and runs find (giving the corridor length) over every pair once
    // per iteration, so both sides do the same work.
    template<class Find>
    void RunPairs(benchmark::State& state, Find&& find) const
    {
        int64_t polys = 0;
        for (auto _ : state)
            for (int pair = 0; pair < kPairs; ++pair)
            {
                float s[3];
                float e[3];
                // Pair 2 has its start at float 12 and its end at float 15.
                const PolyRef a = Snap(&points[6 * size_t(pair)], s);
                const PolyRef b = Snap(&points[6 * size_t(pair) + 3], e);
                polys += find(a, b, s, e);
            }
        const double paths = double(state.iterations()) * kPairs;
        state.counters["polys/path"] = double(polys) / paths;
        state.counters["paths/s"] = benchmark::Counter(paths, benchmark::Counter::kIsRate);
    }
};

// Built on the first call, before the caller's timed loop, and never deleted, so nothing is torn
// down at exit.
World& GetWorld()
{
    static World* world = new World;
    return *world;
}

void BM_PathQuery(benchmark::State& state)
{
    World& w = GetWorld();
    // Both buffers are made once, outside the timing: up to 4096 corridor polygons and 256 corners
    // of three floats.
    std::vector<PolyRef> path(4096);
    std::vector<float> corners(3 * 256);
    w.RunPairs(state, [&](PolyRef a, PolyRef b, const float* s, const float* e) {
        NavStatus status = w.query->InitPathSearch(a, b, s, e, &w.filter);
        // Only the in-progress bit keeps the slices going, so a search that succeeds or fails,
        // even at its start, leaves the loop.
        while (status & kNavInProgress)
            status = w.query->UpdatePathSearch(1024, nullptr);
        int count = 0;
        w.query->FinalizePathSearch(&count);
        // Replaces count with the number of polygons copied, at most the size of path; that number
        // feeds the polys/path counter.
        w.query->CopyPathSearchResult(path.data(), &count, int(path.size()));
        int points = 0;
        // An empty corridor has nothing to pull straight, and points then stays 0.
        if (count > 0)
            w.query->FindStraightPath(s, e, path.data(), count, corners.data(), nullptr, nullptr, &points, 256);
        benchmark::DoNotOptimize(points);
        return int64_t(count);
    });
}

void BM_ReferencePathSearch(benchmark::State& state)
{
    World& w = GetWorld();
    w.RunPairs(state, [&](PolyRef a, PolyRef b, const float* s, const float* e) {
        const std::vector<PolyRef> path = w.reference->Find(a, b, s, e);
        benchmark::DoNotOptimize(path.data());
        return int64_t(path.size());
    });
}

void BM_FindNearestPoly(benchmark::State& state)
{
    World& w = GetWorld();
    int i = 0;
    for (auto _ : state)
    {
        float snapped[3];
        benchmark::DoNotOptimize(w.Snap(&w.points[3 * size_t(i)], snapped));
        // Cycles through the 512 points, starts and ends alike.
        i = (i + 1) % (2 * kPairs);
    }
    state.counters["queries/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Raycast(benchmark::State& state)
{
    World& w = GetWorld();
    int i = 0;
    for (auto _ : state)
    {
        const float* start = &w.points[3 * size_t(i)];
        // Sends the ray 4 m in x and 3 m in z, so 5 m long, whether or not a hole lies in the way.
        // It starts at the snapped point, while its end is measured from the point before
        // snapping.
        const float end[3] = {start[0] + 4.0f, 0.0f, start[2] + 3.0f};
        i = (i + 1) % (2 * kPairs);
        float s[3];
        const PolyRef ref = w.Snap(start, s);
        NavRaycastHit hit;
        // The null pointers and the 0 ask for no list of the polygons crossed, so just the hit is
        // wanted.
        w.query->Raycast(ref, s, end, &w.filter, &hit, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(hit.t);
    }
    state.counters["queries/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(BM_PathQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferencePathSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNearestPoly)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Raycast)->Unit(benchmark::kNanosecond);
