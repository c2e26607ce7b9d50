// Agent-sized box queries over the writer's 100 x 100-tile floor through the
// tiles' bounding-volume trees, beside a plain loop that tests every polygon's
// vertex bounds in the tiles of the same cells; and adding then removing all
// 10,000 tiles with their links.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Navigation/Core/TiledNavMesh.h"
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"

namespace
{
// Sets the mesh's box query against a brute-force test and times filling and emptying a mesh. One
// shared Floor holds the tile bytes, a filled mesh and random box centres. The two query
// benchmarks walk the centres in the same order and both report polys/query, so their counts can
// be set side by side. The last benchmark uses only the bytes and the parameters and makes a new
// mesh in each pass.
const int kFloorTiles = 100;
const int kQuadsPerSide = 4;
const int kBoxes = 1024;

struct Floor
{
    // Owns the tile bytes, since they are added with flag 0. Entry i goes with sizes[i], and the
    // buffers must stay in place while a mesh uses them.
    std::vector<std::vector<uint32_t>> blocks;
    std::vector<int> sizes;
    std::vector<float> centres;
    TiledNavMesh mesh;

    Floor()
    {
        NavTileDesc desc;
        for (const std::vector<unsigned char>& bytes : WriteNavFloorTiles(desc, kFloorTiles, kFloorTiles, kQuadsPerSide))
        {
            blocks.emplace_back((bytes.size() + 3) / 4);
            std::memcpy(blocks.back().data(), bytes.data(), bytes.size());
            sizes.push_back(int(bytes.size()));
        }
        mesh.Init(Params());
        AddAll(mesh);
        // A fixed seed gives the same boxes in each run. The braces fix the order of the draws, x
        // before z.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> pos(0.0f, float(kFloorTiles));
        for (int i = 0; i < kBoxes; ++i)
            centres.insert(centres.end(), {pos(rng), 0.0f, pos(rng)});
    }
    // Shared by the floor's own mesh and the one in the add and remove benchmark, so both are set
    // up alike.
    static NavMeshParams Params() { return NavMeshParams{1.0f, 2.0f, 0.5f, 0.4f, 0.1f}; }
    void AddAll(TiledNavMesh& target)
    {
        for (size_t i = 0; i < blocks.size(); ++i)
            target.AddTile(reinterpret_cast<unsigned char*>(blocks[i].data()), sizes[i], 0, 1, nullptr);
    }
};

// Built on the first call, outside the callers' timed loops, and kept until the process ends.
Floor& GetFloor()
{
    static Floor* floor = new Floor;
    return *floor;
}

// An agent's search box: radius 0.5, climb 1.
const float kExtents[3] = {0.5f, 1.0f, 0.5f};

// Process is handed polygons in batches, so count adds up n over the calls of one query. A new
// object for each query starts it at 0 again.
struct CountQuery : NavPolyQuery
{
    int64_t count = 0;
    void Process(const NavMeshTile*, const NavPoly* const*, const PolyRef* refs, int n) override
    {
        count += n;
        benchmark::DoNotOptimize(refs);
    }
};

void BM_QueryPolygonsTree(benchmark::State& state)
{
    Floor& floor = GetFloor();
    int64_t visited = 0;
    size_t box = 0;
    for (auto _ : state)
    {
        CountQuery query;
        floor.mesh.QueryPolygons(&floor.centres[3 * box], kExtents, &query);
        visited += query.count;
        box = (box + 1) % kBoxes;
    }
    state.counters["polys/query"] = benchmark::Counter(double(visited) / double(state.iterations()));
}

// The reference: the cells the box covers, every polygon of their tiles
// tested by its vertex bounds.
void BM_QueryPolygonsPlainLoop(benchmark::State& state)
{
    Floor& floor = GetFloor();
    const TiledNavMesh& mesh = floor.mesh;
    int64_t visited = 0;
    size_t box = 0;
    for (auto _ : state)
    {
        const float* c = &floor.centres[3 * box];
        // The box is 1 m wide over tiles of 1 m, so it reaches into a neighbour: a centre at x =
        // 10.2 covers 9.7 to 10.7, tiles 9 and 10. Near the floor's edge, x = 0.2 reaches cell -1,
        // where no tile was added.
        const float qmin[3] = {c[0] - kExtents[0], c[1] - kExtents[1], c[2] - kExtents[2]};
        const float qmax[3] = {c[0] + kExtents[0], c[1] + kExtents[1], c[2] + kExtents[2]};
        int minX, minY, maxX, maxY;
        mesh.CalcTileLoc(qmin, &minX, &minY);
        mesh.CalcTileLoc(qmax, &maxX, &maxY);
        // Sized by the same limit that is passed to GetTilesAt, so a full cell still fits.
        const NavMeshTile* tiles[kNavMaxTilesPerCell];
        for (int y = minY; y <= maxY; ++y)
            for (int x = minX; x <= maxX; ++x)
            {
                const int n = mesh.GetTilesAt(x, y, tiles, kNavMaxTilesPerCell);
                for (int t = 0; t < n; ++t)
                {
                    const NavMeshTile& tile = *tiles[t];
                    for (int p = 0; p < tile.header->polyCount; ++p)
                    {
                        const NavPoly& poly = tile.polys[p];
                        // Starts inside out, so the first vertex sets both the low and the high
                        // bound on each axis.
                        float lo[3] = {1e30f, 1e30f, 1e30f};
                        float hi[3] = {-1e30f, -1e30f, -1e30f};
                        for (int j = 0; j < poly.vertCount; ++j)
                            for (int a = 0; a < 3; ++a)
                            {
                                // Vertices are packed three floats each, so vertex 5 starts at
                                // float 15.
                                lo[a] = std::min(lo[a], tile.verts[3 * poly.verts[j] + a]);
                                hi[a] = std::max(hi[a], tile.verts[3 * poly.verts[j] + a]);
                            }
                        // The boxes must overlap on all three axes; ones that only touch count as
                        // well.
                        if (lo[0] <= qmax[0] && hi[0] >= qmin[0] && lo[1] <= qmax[1] && hi[1] >= qmin[1] && lo[2] <= qmax[2] &&
                            hi[2] >= qmin[2])
                        {
                            ++visited;
                            benchmark::DoNotOptimize(&poly);
                        }
                    }
                }
            }
        box = (box + 1) % kBoxes;
    }
    state.counters["polys/query"] = benchmark::Counter(double(visited) / double(state.iterations()));
}

void BM_AddAndRemoveAllTiles(benchmark::State& state)
{
    Floor& floor = GetFloor();
    for (auto _ : state)
    {
        TiledNavMesh mesh;
        mesh.Init(Floor::Params());
        floor.AddAll(mesh);
        int minX, minY, maxX, maxY;
        // The range is read once, while the mesh is still full. Both ends are inclusive, hence the
        // <= below, and the removal asks for surface 1, the one AddAll used.
        mesh.GetTileBounds(&minX, &minY, &maxX, &maxY);
        for (int y = minY; y <= maxY; ++y)
            for (int x = minX; x <= maxX; ++x)
                mesh.RemoveTile(mesh.GetTileRefAt(x, y, 1), nullptr, nullptr);
        benchmark::DoNotOptimize(mesh.GetTileCount());
        // Releases only what the mesh itself holds; the tile bytes stay with the floor for the
        // next pass.
        mesh.Release();
    }
    state.counters["tiles"] = double(floor.blocks.size());
}
} // namespace

// The unit follows the size of the work: nanoseconds for one query, milliseconds for the 10,000
// tiles.
BENCHMARK(BM_QueryPolygonsTree)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_QueryPolygonsPlainLoop)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_AddAndRemoveAllTiles)->Unit(benchmark::kMillisecond);
