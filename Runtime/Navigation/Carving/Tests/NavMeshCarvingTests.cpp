// The carving object over a small world of baked floor tiles: obstacles
// carving and moving away, removal restoring the baked bytes, new surfaces
// under standing obstacles, touching bounds, registration order, and jobs
// still in flight when the carving goes.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Navigation/Carving/NavMeshCarving.h"
#include "Runtime/Navigation/Core/NavMeshAlloc.h"
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"

namespace
{
// Edge length of a cell, so cell x covers world x from 10 * x to 10 * x + 10: a box centred at x =
// 15 stands in cell 1.
const float kSize = 10.0f;

struct BakedTile
{
    int surface;
    int x;
    int y;
    // Held as 32-bit words so that the block is aligned for the tile header that gets read
    // straight out of it.
    std::vector<uint32_t> words;
    // Exact byte count. The words may run up to three bytes past it, so words.size() * 4 can't
    // stand in for it.
    int size;
    const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(words.data()); }
};

// Surfaces of baked floor tiles over one tiled mesh, as the world keeps them.
class TestWorld : public CarveTileServices
{
public:
    TestWorld()
    {
        m_Params = {kSize, 2.0f, 0.5f, 0.4f, 0.1f};
        EXPECT_EQ(mesh.Init(m_Params), kNavSuccess);
    }
    // The mesh points into the blocks owned by tiles, and tiles is destroyed before mesh because
    // it is declared later. Releasing in the destructor body lets go of the tiles while their
    // bytes still exist.
    ~TestWorld() override { mesh.Release(); }

    // tilesX x 1 floor tiles from cell (x0, 0), at height y.
    void LoadSurface(int surface, int x0, int tilesX, float height)
    {
        for (int t = 0; t < tilesX; ++t)
        {
            NavTileDesc desc;
            desc.x = x0 + t;
            desc.tileSize = kSize;
            desc.height = [height](float, float) { return height; };
            std::vector<NavSoupPolygon> soup;
            // Each tile is written from the whole floor, which is asked for x0 + tilesX cells wide
            // so that it reaches the last cell even when x0 isn't zero.
            for (const NavSoupPolygon& p : MakeNavFloorSoup(x0 + tilesX, 1, kSize, 2))
                soup.push_back(p);
            std::vector<unsigned char> bytes = WriteNavMeshTile(desc, soup);
            auto tile = std::make_unique<BakedTile>();
            tile->surface = surface;
            tile->x = x0 + t;
            tile->y = 0;
            tile->size = int(bytes.size());
            // Rounds up to whole words: 13 bytes take (13 + 3) / 4 = 4 words.
            tile->words.resize((bytes.size() + 3) / 4);
            std::memcpy(tile->words.data(), bytes.data(), bytes.size());
            // Flag 0 leaves ownership of the block with tiles, so the mesh doesn't free it on
            // removal. The surface id goes in as the layer, which lets two surfaces both fill cell
            // (0, 0).
            EXPECT_EQ(mesh.AddTile(const_cast<unsigned char*>(tile->Bytes()), tile->size, 0, surface, nullptr), kNavSuccess);
            tiles.push_back(std::move(tile));
        }
    }

    // Reads the baked headers, not the mesh, so a cell is still reported while its tile is carved,
    // removed or hidden.
    void CollectTileBounds(std::vector<CarveTileBounds>& out) const override
    {
        for (const auto& t : tiles)
        {
            const NavMeshTileHeader* h = reinterpret_cast<const NavMeshTileHeader*>(t->Bytes());
            out.push_back({MinMaxAABB(Vector3f(h->bmin[0], h->bmin[1], h->bmin[2]), Vector3f(h->bmax[0], h->bmax[1], h->bmax[2])), h->x,
                           h->y, t->surface});
        }
    }
    // Gives null and size 0 both for a cell that was never loaded and for the one tile that a test
    // has put in hidden.
    const unsigned char* FindBakedTileData(int surface, int x, int y, int& size) const override
    {
        const BakedTile* t = Find(surface, x, y);
        if (t == hidden)
            t = nullptr;
        size = t ? t->size : 0;
        return t ? t->Bytes() : nullptr;
    }
    void RestoreBakedTile(int surface, int x, int y) override
    {
        const BakedTile* t = Find(surface, x, y);
        const NavMeshTile* current = mesh.GetTileAt(x, y, surface);
        // Pointer identity tells the baked block from a carved copy, even one with equal bytes. A
        // cell already holding the baked block is left alone and not counted. An empty cell goes
        // on and is filled.
        if (t == nullptr || (current != nullptr && current->data == t->Bytes()))
            return;
        // The old tile has to go first to free the cell for the baked one. If it was carved, the
        // mesh frees its data here.
        RemoveTileAt(surface, x, y);
        mesh.AddTile(const_cast<unsigned char*>(t->Bytes()), t->size, 0, surface, nullptr);
        ++restores;
    }
    void RemoveTileAt(int surface, int x, int y) override
    {
        PolyRef ref = mesh.GetTileRefAt(x, y, surface);
        if (ref != 0)
            mesh.RemoveTile(ref, nullptr, nullptr);
    }
    // Takes ownership of data. The mesh frees the block when the tile goes, and if it refuses the
    // tile the block is freed here, so the caller must not touch it afterwards.
    void AddCarvedTile(unsigned char* data, int size, int surface) override
    {
        if (mesh.AddTile(data, size, kNavTileFreeData, surface, nullptr) != kNavSuccess)
            NavFree(data);
    }
    const NavMeshParams& GetCarveParams() const override { return m_Params; }

    const BakedTile* Find(int surface, int x, int y) const
    {
        for (const auto& t : tiles)
            if (t->surface == surface && t->x == x && t->y == y)
                return t.get();
        return nullptr;
    }
    // The bytes the mesh holds at a cell: null, the baked block, or a copy.
    const unsigned char* Current(int surface, int x) const
    {
        const NavMeshTile* tile = mesh.GetTileAt(x, 0, surface);
        return tile ? tile->data : nullptr;
    }
    // True only when the mesh holds the baked block itself. An emptied cell gives false as well,
    // so false alone doesn't prove that a carved tile is there. The cell must have been loaded,
    // since the result of Find is dereferenced.
    bool IsBaked(int surface, int x) const { return Current(surface, x) == Find(surface, x, 0)->Bytes(); }
    // Returns a copy, which stays valid after the tile is replaced. An empty cell gives an empty
    // vector.
    std::vector<unsigned char> CurrentBytes(int surface, int x) const
    {
        const NavMeshTile* tile = mesh.GetTileAt(x, 0, surface);
        return tile ? std::vector<unsigned char>(tile->data, tile->data + tile->dataSize) : std::vector<unsigned char>();
    }

    TiledNavMesh mesh;
    std::vector<std::unique_ptr<BakedTile>> tiles;
    // Counts the restores that replaced or filled a cell. Calls that found the baked block in
    // place don't add to it.
    int restores = 0;
    // Tile that FindBakedTileData denies having. Find and the mesh still see it.
    const BakedTile* hidden = nullptr;

private:
    NavMeshParams m_Params;
};

class TestObstacle : public CarveObstacle
{
public:
    explicit TestObstacle(const Vector3f& centre, const Vector3f& extents = Vector3f(0.5f, 0.5f, 0.5f)) { Place(centre, extents); }
    // Extents are half sizes: the default box at (5, 0.5, 5) spans x 4.5..5.5 and y 0..1, standing
    // on a floor at height 0. The version goes up on every call, even for an unchanged place, and
    // is already 1 after construction.
    void Place(const Vector3f& centre, const Vector3f& extents = Vector3f(0.5f, 0.5f, 0.5f))
    {
        m_Shape.kind = kCarveShapeBox;
        m_Shape.centre = centre;
        m_Shape.extents = extents;
        m_Shape.xAxis = Vector3f(1, 0, 0);
        m_Shape.yAxis = Vector3f(0, 1, 0);
        m_Shape.zAxis = Vector3f(0, 0, 1);
        m_Shape.bounds = MinMaxAABB(centre - extents, centre + extents);
        ++m_Version;
    }
    int32_t GetCarveVersion() const override { return m_Version; }
    void GetCarveShape(CarveShape& shape) const override { shape = m_Shape; }
    // Written by the carving through the pointer given to AddObstacle: a slot index while
    // registered, -1 otherwise.
    int32_t handle = -1;

private:
    CarveShape m_Shape;
    int32_t m_Version = 0;
};

class NavMeshCarvingTest : public ::testing::Test
{
protected:
    // The queue outlives the test body, so a carving local to a test can still wait for its jobs
    // when it is destroyed.
    void SetUp() override { CreateJobQueue(2); }
    void TearDown() override { DestroyJobQueue(); }
    // One frame of the late hook outside play mode.
    size_t Frame(NavMeshCarving& carving)
    {
        carving.CollectRequests();
        size_t requests = carving.GetRequestCount();
        carving.ScheduleRebuild();
        carving.ApplyResults();
        return requests;
    }
};
} // namespace

TEST_F(NavMeshCarvingTest, ObstacleCarvesItsTileAndTheTileItLeftGetsItsBakedBytesBack)
{
    TestWorld world;
    world.LoadSurface(1, 0, 3, 0.0f);
    NavMeshCarving carving(world);
    TestObstacle box(Vector3f(5, 0.5f, 5));
    carving.AddObstacle(&box, &box.handle);
    EXPECT_EQ(box.handle, 0);
    EXPECT_EQ(Frame(carving), 1u);
    EXPECT_FALSE(world.IsBaked(1, 0));
    EXPECT_TRUE(world.IsBaked(1, 1));
    // IsBaked is also false for an empty cell, so this makes sure that a carved tile took the
    // place of the baked one.
    ASSERT_NE(world.Current(1, 0), nullptr);

    // Nothing changed: nothing is collected.
    EXPECT_EQ(Frame(carving), 0u);

    box.Place(Vector3f(25, 0.5f, 5));
    EXPECT_EQ(Frame(carving), 2u) << "the tile it left and the tile it reached";
    EXPECT_TRUE(world.IsBaked(1, 0));
    EXPECT_TRUE(world.IsBaked(1, 1));
    EXPECT_FALSE(world.IsBaked(1, 2));

    // The last obstacle goes: its tile gets its baked bytes back, once.
    carving.RemoveObstacle(&box.handle);
    EXPECT_EQ(box.handle, -1);
    // Sampled after RemoveObstacle, so the one restore expected below has to come from the frame
    // and not from the removal.
    int restores = world.restores;
    EXPECT_EQ(Frame(carving), 1u);
    EXPECT_TRUE(world.IsBaked(1, 2));
    EXPECT_EQ(world.restores, restores + 1);
    EXPECT_EQ(Frame(carving), 0u);
    world.RestoreBakedTile(1, 2, 0);
    EXPECT_EQ(world.restores, restores + 1) << "restoring a baked tile again does nothing";
}

// Each pass builds a fresh world, so the two obstacles swap slots. The carved bytes must match
// exactly, which means the result can't depend on slot order. Both boxes stand in one tile and
// make one request.
TEST_F(NavMeshCarvingTest, TwoObstaclesInEitherOrderGiveTheSameTile)
{
    std::vector<unsigned char> first;
    for (int order = 0; order < 2; ++order)
    {
        TestWorld world;
        world.LoadSurface(1, 0, 1, 0.0f);
        NavMeshCarving carving(world);
        TestObstacle a(Vector3f(3, 0.5f, 3));
        TestObstacle b(Vector3f(6, 0.5f, 6.5f), Vector3f(1, 0.5f, 0.4f));
        TestObstacle* list[2] = {order == 0 ? &a : &b, order == 0 ? &b : &a};
        for (TestObstacle* o : list)
            carving.AddObstacle(o, &o->handle);
        EXPECT_EQ(Frame(carving), 1u);
        std::vector<unsigned char> bytes = world.CurrentBytes(1, 0);
        // Two empty tiles would compare equal, so an empty result has to fail here.
        ASSERT_FALSE(bytes.empty());
        if (order == 0)
            first = bytes;
        else
            EXPECT_EQ(bytes, first);
    }
}

TEST_F(NavMeshCarvingTest, NewSurfaceUnderAStandingObstacleIsCarvedWhereItOverlaps)
{
    TestWorld world;
    world.LoadSurface(1, 0, 1, 0.0f);
    NavMeshCarving carving(world);
    TestObstacle box(Vector3f(5, 0.5f, 5));
    carving.AddObstacle(&box, &box.handle);
    EXPECT_EQ(Frame(carving), 1u);
    std::vector<unsigned char> carvedFirst = world.CurrentBytes(1, 0);

    // A second surface: a floor over cells 0..1 at the same height.
    world.LoadSurface(2, 0, 2, 0.0f);
    // The obstacle hasn't moved, so this call is what leads to the request. Of the three loaded
    // tiles only cell 0 of surface 2 is both new and under the box, hence one request.
    carving.AddSurface(2);
    EXPECT_EQ(Frame(carving), 1u);
    EXPECT_FALSE(world.IsBaked(2, 0));
    EXPECT_TRUE(world.IsBaked(2, 1)) << "left as loaded";
    EXPECT_EQ(world.CurrentBytes(1, 0), carvedFirst) << "the first surface is not rebuilt";
}

TEST_F(NavMeshCarvingTest, WithoutObstaclesANewSurfaceWaitsForTheNextCollectionThatRuns)
{
    TestWorld world;
    world.LoadSurface(1, 0, 2, 0.0f);
    NavMeshCarving carving(world);
    carving.AddSurface(1);
    EXPECT_EQ(Frame(carving), 0u);
    TestObstacle box(Vector3f(15, 0.5f, 5));
    carving.AddObstacle(&box, &box.handle);
    // The surface is still new: its overlapping tile is carved.
    EXPECT_EQ(Frame(carving), 1u);
    EXPECT_FALSE(world.IsBaked(1, 1));
    EXPECT_TRUE(world.IsBaked(1, 0));
}

TEST_F(NavMeshCarvingTest, BoundsTouchingATileAlongAFaceStillRebuildIt)
{
    TestWorld world;
    world.LoadSurface(1, 0, 3, 0.0f);
    NavMeshCarving carving(world);
    // Tile 2 spans x 20..30, widened by 0.5 * 1.415; the box ends exactly there.
    const float edge = 20.0f - 0.5f * 1.415f;
    // The box spans x 18.2925..19.2925 and so lies inside tile 1, while its far face meets the
    // widened bound of tile 2. The overlap test has to count equality for tile 2 to be requested.
    TestObstacle box(Vector3f(edge - 0.5f, 0.5f, 5));
    carving.AddObstacle(&box, &box.handle);
    // The steps are called one by one instead of through Frame so that the requests can be looked
    // at before the results are applied.
    carving.CollectRequests();
    ASSERT_EQ(carving.GetRequestCount(), 2u);
    EXPECT_EQ(carving.GetRequest(0).x, 1);
    EXPECT_EQ(carving.GetRequest(1).x, 2);
    carving.ScheduleRebuild();
    carving.ApplyResults();
    EXPECT_FALSE(world.IsBaked(1, 1));
    // The check is by pointer, so a rebuild that cuts nothing must leave the baked block in the
    // mesh, not an identical copy.
    EXPECT_TRUE(world.IsBaked(1, 2)) << "touching only: the shape's volume cuts nothing there";
}

// Three obstacles take slots 0, 1 and 2. Slot 0 is released, then slot 2, so the next two
// registrations get 2 and then 0.
TEST_F(NavMeshCarvingTest, FreedSlotsAreReusedLastReleasedFirst)
{
    TestWorld world;
    NavMeshCarving carving(world);
    TestObstacle o[4] = {TestObstacle(Vector3f(1, 0, 1)), TestObstacle(Vector3f(2, 0, 1)), TestObstacle(Vector3f(3, 0, 1)),
                         TestObstacle(Vector3f(4, 0, 1))};
    for (int i = 0; i < 3; ++i)
        carving.AddObstacle(&o[i], &o[i].handle);
    carving.RemoveObstacle(&o[0].handle);
    carving.RemoveObstacle(&o[2].handle);
    carving.AddObstacle(&o[3], &o[3].handle);
    EXPECT_EQ(o[3].handle, 2);
    carving.AddObstacle(&o[0], &o[0].handle);
    EXPECT_EQ(o[0].handle, 0);
}

TEST_F(NavMeshCarvingTest, JobsInFlightWhenTheCarvingGoesAreWaitedForAndDiscarded)
{
    TestWorld world;
    world.LoadSurface(1, 0, 3, 0.0f);
    {
        NavMeshCarving carving(world);
        // Declared after the carving, so the boxes are destroyed first while still registered and
        // with jobs scheduled. Neither the jobs nor the carving's destructor may read an obstacle.
        TestObstacle boxes[3] = {TestObstacle(Vector3f(5, 0.5f, 5)), TestObstacle(Vector3f(15, 0.5f, 5)),
                                 TestObstacle(Vector3f(25, 0.5f, 5))};
        for (TestObstacle& b : boxes)
            carving.AddObstacle(&b, &b.handle);
        carving.CollectRequests();
        carving.ScheduleRebuild();
        EXPECT_EQ(carving.GetRequestCount(), 3u);
    }
    // ApplyResults was not called, so the mesh must still hold the baked blocks.
    for (int x = 0; x < 3; ++x)
        EXPECT_TRUE(world.IsBaked(1, x));
}

TEST_F(NavMeshCarvingTest, InPlayResultsGoLiveAtTheNextApplyWhileTheMainThreadReadsTheMesh)
{
    TestWorld world;
    world.LoadSurface(1, 0, 4, 0.0f);
    NavMeshCarving carving(world);
    TestObstacle boxes[4] = {TestObstacle(Vector3f(5, 0.5f, 5)), TestObstacle(Vector3f(15, 0.5f, 3)), TestObstacle(Vector3f(25, 0.5f, 7)),
                             TestObstacle(Vector3f(35, 0.5f, 5))};
    for (TestObstacle& b : boxes)
        carving.AddObstacle(&b, &b.handle);
    for (int frame = 0; frame < 20; ++frame)
    {
        // Slot 0: last frame's results go live.
        carving.ApplyResults();
        for (int x = 0; x < 4 && frame > 0; ++x)
            EXPECT_FALSE(world.IsBaked(1, x)) << "frame " << frame;
        // Slot 1: obstacles move, collection and scheduling.
        boxes[frame % 4].Place(Vector3f(10.0f * float(frame % 4) + 3.0f + float(frame % 3), 0.5f, 5));
        carving.CollectRequests();
        carving.ScheduleRebuild();
        // The jobs run into the next frame while the main thread walks the
        // mesh as the crowd would.
        int polys = 0;
        for (int x = 0; x < 4; ++x)
        {
            const NavMeshTile* tile = world.mesh.GetTileAt(x, 0, 1);
            ASSERT_NE(tile, nullptr);
            polys += tile->header->polyCount;
        }
        EXPECT_GT(polys, 0);
    }
    // Takes in the jobs of the last loop frame, which no further frame would apply.
    carving.ApplyResults();
    EXPECT_FALSE(carving.HasJobsInFlight());
}

namespace
{
// Jobs allocate the carved tiles on the workers.
std::atomic<int> g_Live{0};
void* CountingAlloc(size_t size)
{
    ++g_Live;
    return std::malloc(size);
}
// Freeing null releases nothing and must not lower the count.
void CountingFree(void* p)
{
    g_Live -= p != nullptr;
    std::free(p);
}
// With a null pointer realloc acts as malloc and adds a block. Resizing an existing block leaves
// the count as it was.
void* CountingRealloc(void* p, size_t size)
{
    g_Live += p == nullptr;
    return std::realloc(p, size);
}
} // namespace

TEST_F(NavMeshCarvingTest, AHundredFramesOfMovingObstaclesLeaveNothingAllocated)
{
    const NavAllocators hooks = {&CountingAlloc, &CountingFree, &CountingAlloc, &CountingFree, &CountingRealloc};
    // Installed before the world is built and reset after it is gone, so each block is allocated
    // and freed by the same set of hooks and the count stays balanced.
    SetNavAllocators(&hooks);
    g_Live = 0;
    {
        TestWorld world;
        world.LoadSurface(1, 0, 3, 0.0f);
        // Count with just the loaded mesh alive. The baked blocks sit in standard vectors, which
        // don't go through these hooks.
        const int meshOnly = g_Live.load();
        {
            NavMeshCarving carving(world);
            TestObstacle boxes[3] = {TestObstacle(Vector3f(5, 0.5f, 5)), TestObstacle(Vector3f(15, 0.5f, 5)),
                                     TestObstacle(Vector3f(25, 0.5f, 5))};
            for (TestObstacle& b : boxes)
                carving.AddObstacle(&b, &b.handle);
            for (int frame = 0; frame < 100; ++frame)
            {
                carving.ApplyResults();
                TestObstacle& b = boxes[frame % 3];
                // Steps through x 0.5..28.5, so boxes keep crossing between the three tiles: frame
                // 3 puts box 0 at 21 % 29 + 0.5 = 21.5, in tile 2. Tiles are carved, carved again
                // and restored along the way.
                b.Place(Vector3f(float((frame * 7) % 29) + 0.5f, 0.5f, 5.0f + float(frame % 4)));
                carving.CollectRequests();
                carving.ScheduleRebuild();
            }
            // The last frame's results are discarded with the carving.
        }
        // Carved tiles still in the mesh count as live. Swapping the baked blocks back in makes
        // the mesh free them, so the count can return to meshOnly.
        for (int x = 0; x < 3; ++x)
            world.RestoreBakedTile(1, x, 0);
        EXPECT_EQ(g_Live, meshOnly) << "carved tiles freed by the mesh or the carving";
    }
    EXPECT_EQ(g_Live, 0);
    SetNavAllocators(nullptr);
}

TEST_F(NavMeshCarvingTest, ATileWithoutBakedBytesIsRemoved)
{
    TestWorld world;
    world.LoadSurface(1, 0, 2, 0.0f);
    NavMeshCarving carving(world);
    TestObstacle box(Vector3f(15, 0.5f, 5));
    carving.AddObstacle(&box, &box.handle);
    // The asset's record of cell 1 is gone (its bytes stay for the mesh).
    world.hidden = world.Find(1, 1, 0);
    EXPECT_EQ(Frame(carving), 1u);
    EXPECT_EQ(world.Current(1, 1), nullptr);
    EXPECT_TRUE(world.IsBaked(1, 0));
}
