// Rebuilding one detailed 10 m tile (bumped floor, centre and border detail
// vertices) with 1, 4 and 16 box obstacles, beside the same run's putting the
// baked tile back (remove and re-add) as the reference; and one frame in
// which 16 obstacles stop on the 100 x 100-tile floor: collection, the jobs
// and the swap of the results.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Navigation/Carving/CarvedTile.h"
#include "Runtime/Navigation/Carving/NavMeshCarving.h"
#include "Runtime/Navigation/Core/NavMeshAlloc.h"
#include "Runtime/Navigation/Core/TiledNavMesh.h"
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"

namespace
{
// Times carving at two scales. BuildCarvedTile runs alone on one tile's bytes, and its reference
// swaps the same tile out of and into a mesh. For the frame benchmark, Floor implements
// CarveTileServices over a live mesh, so NavMeshCarving reads baked bytes from it and hands carved
// tiles back through it. The mesh uses the baked bytes in place, so Floor keeps them for as long
// as the mesh may refer to them. Each frame collects requests, schedules the rebuild and applies
// the results, in that order, while the job queue exists.
const float kSize = 10.0f;

// The bytes come back in uint32_t words so that the buffer is aligned for the casts made on it.
// size gets the true byte count, which can be up to three less than the words hold.
std::vector<uint32_t> DetailedTile(int x, int y, int& size)
{
    NavTileDesc desc;
    desc.x = x;
    desc.y = y;
    desc.tileSize = kSize;
    desc.detailCentre = true;
    desc.borderDetailPoints = 2;
    // Both factors lie between -1 and 1, so the bumps stay within 0.05 m of zero.
    desc.height = [](float px, float pz) { return 0.05f * std::sin(px * 0.4f) * std::cos(pz * 0.3f); };
    std::vector<NavSoupPolygon> soup;
    for (NavSoupPolygon p : MakeNavFloorSoup(1, 1, kSize, 4))
    {
        // Moves the copied polygon from the origin to the tile's own square: tile (2, 1) would
        // shift it by 20 m in x and 10 m in z.
        for (int k = 0; k < p.vertCount; ++k)
        {
            p.xz[k][0] += float(x) * kSize;
            p.xz[k][1] += float(y) * kSize;
        }
        soup.push_back(p);
    }
    std::vector<unsigned char> bytes = WriteNavMeshTile(desc, soup);
    size = int(bytes.size());
    // Rounds up to whole words: 10 bytes need 13 / 4 = 3 words. The vector starts zeroed, so the
    // padding after the copied bytes is defined.
    std::vector<uint32_t> words((bytes.size() + 3) / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

// An upright box of 0.8 x 1.0 x 0.6 m standing on y = 0. Its axes are the world axes, which is why
// centre minus and plus extents gives the exact bounds; a turned box would need them worked out
// from its axes.
CarveShape Box(float x, float z)
{
    CarveShape s;
    s.kind = kCarveShapeBox;
    s.centre = Vector3f(x, 0.5f, z);
    s.extents = Vector3f(0.4f, 0.5f, 0.3f);
    s.xAxis = Vector3f(1, 0, 0);
    s.yAxis = Vector3f(0, 1, 0);
    s.zAxis = Vector3f(0, 0, 1);
    s.bounds = MinMaxAABB(s.centre - s.extents, s.centre + s.extents);
    return s;
}

void BM_BuildCarvedTile(benchmark::State& state)
{
    int size = 0;
    std::vector<uint32_t> tile = DetailedTile(0, 0, size);
    const int n = int(state.range(0));
    // The smallest square grid with room for n boxes: 1, 4 and 16 give sides of 1, 2 and 4. Each
    // box sits in the middle of its grid cell, so with n = 4 box 3 lands at 10 * 1.5 / 2 = 7.5 m
    // on both axes.
    const int side = int(std::ceil(std::sqrt(float(n))));
    std::vector<CarveShape> shapes;
    for (int i = 0; i < n; ++i)
        shapes.push_back(Box(kSize * (float(i % side) + 0.5f) / float(side), kSize * (float(i / side) + 0.5f) / float(side)));
    // The shapes are put in CarveShapeLess order before the build sees them, once and outside the
    // timed loop.
    std::sort(shapes.begin(), shapes.end(), CarveShapeLess);
    for (auto _ : state)
    {
        // The caller owns the built tile, so each pass frees it with NavFree; the release is
        // therefore part of the measured time.
        unsigned char* data = nullptr;
        int outSize = 0;
        CarveStatus status =
            BuildCarvedTile(data, outSize, reinterpret_cast<unsigned char*>(tile.data()), size, n, shapes.data(), 2.0f, 0.5f, kSize);
        benchmark::DoNotOptimize(status);
        NavFree(data);
    }
}
BENCHMARK(BM_BuildCarvedTile)->Arg(1)->Arg(4)->Arg(16);

// The reference: what putting the baked tile back costs the mesh.
void BM_RestoreBakedTileReference(benchmark::State& state)
{
    int size = 0;
    std::vector<uint32_t> tile = DetailedTile(0, 0, size);
    TiledNavMesh mesh;
    const NavMeshParams params = {kSize, 2.0f, 0.5f, 0.4f, 0.1f};
    mesh.Init(params);
    PolyRef ref = 0;
    // Flag 0 leaves the bytes with the vector, so they can be added again after each removal. The
    // reference returned here starts the loop, and each AddTile there renews it for the next
    // RemoveTile.
    mesh.AddTile(reinterpret_cast<unsigned char*>(tile.data()), size, 0, 1, &ref);
    for (auto _ : state)
    {
        mesh.RemoveTile(ref, nullptr, nullptr);
        mesh.AddTile(reinterpret_cast<unsigned char*>(tile.data()), size, 0, 1, &ref);
    }
    mesh.Release();
}
BENCHMARK(BM_RestoreBakedTileReference);

struct Floor : CarveTileServices
{
    static const int kTiles = 100;
    // The mesh keeps pointers into the inner vectors. They survive growth of the outer vector,
    // because a moved vector keeps its buffer. An entry must not be resized while its tile is in
    // the mesh.
    std::vector<std::vector<uint32_t>> blocks;
    std::vector<int> sizes;
    TiledNavMesh mesh;
    NavMeshParams params = {kSize, 2.0f, 0.5f, 0.4f, 0.1f};

    Floor()
    {
        mesh.Init(params);
        NavTileDesc desc;
        desc.tileSize = kSize;
        for (const std::vector<unsigned char>& bytes : WriteNavFloorTiles(desc, kTiles, kTiles, 2))
        {
            blocks.emplace_back((bytes.size() + 3) / 4);
            std::memcpy(blocks.back().data(), bytes.data(), bytes.size());
            sizes.push_back(int(bytes.size()));
            mesh.AddTile(reinterpret_cast<unsigned char*>(blocks.back().data()), int(bytes.size()), 0, 1, nullptr);
        }
    }
    ~Floor() override { mesh.Release(); }
    const NavMeshTileHeader* Header(size_t i) const { return reinterpret_cast<const NavMeshTileHeader*>(blocks[i].data()); }
    // Lists the baked tiles from their own headers and not from the mesh, so a tile that is carved
    // or removed at the moment is still reported with its baked bounds.
    void CollectTileBounds(std::vector<CarveTileBounds>& out) const override
    {
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            const NavMeshTileHeader* h = Header(i);
            out.push_back(
                {MinMaxAABB(Vector3f(h->bmin[0], h->bmin[1], h->bmin[2]), Vector3f(h->bmax[0], h->bmax[1], h->bmax[2])), h->x, h->y, 1});
        }
    }
    // Tiles lie row by row, so tile (3, 2) is entry 203. Both coordinates must be from 0 to 99,
    // and the surface is ignored because the floor has just one.
    const unsigned char* FindBakedTileData(int, int x, int y, int& size) const override
    {
        size_t i = size_t(y) * kTiles + size_t(x);
        size = sizes[i];
        return reinterpret_cast<const unsigned char*>(blocks[i].data());
    }
    void RestoreBakedTile(int surface, int x, int y) override
    {
        int size = 0;
        const unsigned char* baked = FindBakedTileData(surface, x, y, size);
        // Comparing pointers is enough: a baked tile in the mesh refers to the very block in
        // blocks, while a carved one has memory of its own. The early return saves a needless
        // remove and add.
        const NavMeshTile* current = mesh.GetTileAt(x, y, surface);
        if (current != nullptr && current->data == baked)
            return;
        RemoveTileAt(surface, x, y);
        mesh.AddTile(const_cast<unsigned char*>(baked), size, 0, surface, nullptr);
    }
    // A reference of 0 means that the cell has no tile, and then nothing is done.
    void RemoveTileAt(int surface, int x, int y) override
    {
        PolyRef ref = mesh.GetTileRefAt(x, y, surface);
        if (ref != 0)
            mesh.RemoveTile(ref, nullptr, nullptr);
    }
    // Takes over the data. On success kNavTileFreeData passes it to the mesh; on failure it is
    // freed here, so it neither leaks nor is freed twice.
    void AddCarvedTile(unsigned char* data, int size, int surface) override
    {
        if (mesh.AddTile(data, size, kNavTileFreeData, surface, nullptr) != kNavSuccess)
            NavFree(data);
    }
    const NavMeshParams& GetCarveParams() const override { return params; }
};

// The version goes up with each change of shape, so a change can be noticed without comparing
// shapes.
struct Obstacle : CarveObstacle
{
    CarveShape shape;
    int32_t version = 0;
    int32_t handle = -1;
    int32_t GetCarveVersion() const override { return version; }
    void GetCarveShape(CarveShape& out) const override { out = shape; }
};

void BM_CarvingFrameSixteenObstaclesStop(benchmark::State& state)
{
    // The inner block makes the carving and the floor go away before DestroyJobQueue runs.
    CreateJobQueue(int(state.range(0)));
    {
        Floor floor;
        NavMeshCarving carving(floor);
        Obstacle obstacles[16];
        for (int i = 0; i < 16; ++i)
            carving.AddObstacle(&obstacles[i], &obstacles[i].handle);
        int frame = 0;
        size_t requests = 0;
        for (auto _ : state)
        {
            // Each frame the 16 stop somewhere else in the floor's middle.
            ++frame;
            for (int i = 0; i < 16; ++i)
            {
                // Obstacle 0 in frame 1 stands at x = 313.3, z = 329.7. The modulo keeps positions
                // between 300 and 700 m, and a step of 13 m in x is longer than a tile, so each
                // obstacle changes tile every frame.
                float x = 300.0f + float((i * 37 + frame * 13) % 400) + 0.3f;
                float z = 300.0f + float((i * 53 + frame * 29) % 400) + 0.7f;
                obstacles[i].shape = Box(x, z);
                ++obstacles[i].version;
            }
            carving.CollectRequests();
            // The requests are counted between collecting and scheduling, for the average number
            // of tiles per frame.
            requests += carving.GetRequestCount();
            carving.ScheduleRebuild();
            carving.ApplyResults();
        }
        // The max avoids dividing by zero if no frame ran.
        state.counters["tiles/frame"] = benchmark::Counter(double(requests) / double(std::max(frame, 1)));
    }
    DestroyJobQueue();
}
BENCHMARK(BM_CarvingFrameSixteenObstaclesStop)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
} // namespace
