// The navigation world's surfaces: creation from the first asset, further
// assets under the same bake settings, surface ids, tile failures (and the
// tiles of a failed surface taken out again), auto links, unloading.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Navigation/Core/NavMeshAlloc.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Core/NavMeshTile.h"
#include "Runtime/Navigation/Crowd/Crowd.h"
#include "Runtime/Navigation/Crowd/CrowdHeightSampler.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Navigation/Tests/NavigationTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Checks what a world keeps and what it gives back when surfaces are loaded, refused, carved and
// unloaded. Floors are built in memory, turned into assets by the fixture's Load and added to a
// world; the checks then compare surface records, tiles per owner and logged messages. Tiles
// borrow the asset's bytes, so a test resets the world or unloads the asset before destroying it,
// except where the destruction itself is under test. Two sets of allocation hooks, one failing a
// chosen allocation and one recording frees, cover failure and ownership.
class NavMeshWorldTest : public NavMeshDataTest
{
protected:
    // A floor of tilesX x 1 tiles starting at tile column x0.
    NavMeshData* Floor(int x0, int tilesX, float tileSize = 1.0f)
    {
        StoredNavMeshData stored = MakeStoredFloorNavMesh(tilesX, 1, tileSize, 1);
        for (StoredNavTile& tile : stored.tiles)
            tile.desc.x += x0;
        return Load(stored);
    }
    NavMeshData* Load(const StoredNavMeshData& stored)
    {
        // The qualified name is needed because this overload hides the base fixture's Load. A null
        // asset is reported here but still returned, so the caller's next step sees it.
        NavMeshData* data = NavMeshDataTest::Load(MakeNavMeshDataFile(stored, false, true));
        EXPECT_NE(data, nullptr);
        return data;
    }
    // Walks the mesh's slots rather than the surface records, so that a tile left behind by a
    // failed load is counted even when its record is gone. A slot without a header holds no tile,
    // and a world without a mesh counts as 0.
    int TilesOf(const NavMeshWorld& world, int owner) const
    {
        int count = 0;
        const TiledNavMesh* mesh = world.GetMesh();
        for (int i = 0; mesh != nullptr && i < mesh->GetTileCapacity(); ++i)
            if (const NavMeshTile* tile = mesh->GetTile(i); tile->header != nullptr && tile->owner == owner)
                ++count;
        return count;
    }
};

// Builds a real tile and then flips bits in its first byte. An exclusive or with a nonzero value
// changes the byte whatever it held, and the rest stays intact, so a load can fail on nothing but
// the magic.
std::vector<unsigned char> BadMagic()
{
    std::vector<unsigned char> bytes = WriteNavMeshTile(NavTileDesc{}, MakeNavFloorSoup(1, 1, 1.0f, 1));
    bytes[0] ^= 0x5a;
    return bytes;
}
} // namespace

TEST_F(NavMeshWorldTest, FurtherAssetsLoadOnlyWithTheSameBakeSettings)
{
    struct Case
    {
        const char* name;
        // Index into stored.params of the one value that is overwritten, so that each case differs
        // from the first asset in a single setting.
        int field; // 0 tileSize ... 4 cellSize
        float second;
        bool loads;
    };
    // The compared settings have a small tolerance: a tile size 0.000005 off still loads, one
    // 0.0001 off does not. The last case shows that a different cell size is no reason to refuse.
    const Case cases[] = {
        {"tile size within 0.00001", 0, 1.000005f, true},
        {"tile size 0.0001 apart", 0, 1.0001f, false},
        {"height apart", 1, 2.1f, false},
        {"radius apart", 2, 0.6f, false},
        {"climb apart", 3, 0.5f, false},
        {"cell size alone", 4, 0.3f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshWorld world;
        NavMeshData* first = Floor(0, 2);
        StoredNavMeshData stored = MakeStoredFloorNavMesh(2, 1, 1.0f, 1);
        // Columns 4 and 5 are clear of the first asset's 0 and 1, so a refusal cannot come from a
        // taken cell.
        for (StoredNavTile& tile : stored.tiles)
            tile.desc.x += 4;
        stored.params[c.field] = c.second;
        NavMeshData* second = Load(stored);
        EXPECT_EQ(world.LoadAdditionalData(*first), 1);
        LogCapture log;
        EXPECT_EQ(world.LoadAdditionalData(*second), c.loads ? 2 : 0);
        EXPECT_EQ(log.Messages(), c.loads
                                      ? std::vector<std::string>{}
                                      : std::vector<std::string>{
                                            "Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings."});
        // A refused asset leaves no record behind and does not disturb the two tiles of the first
        // surface.
        EXPECT_EQ(world.GetSurfaces().size(), c.loads ? 2u : 1u);
        EXPECT_EQ(TilesOf(world, 1), 2);
        EXPECT_EQ(TilesOf(world, 2), c.loads ? 2 : 0);
        world.Reset();
        DestroySingleObject(first);
        DestroySingleObject(second);
    }
}

TEST_F(NavMeshWorldTest, SurfaceIdsRestartAfterTheLastSurfaceGoes)
{
    NavMeshWorld world;
    NavMeshData* a = Floor(0, 2);
    NavMeshData* b = Floor(3, 1);
    // A tile size of 2 does not match the 1 of the other two floors, so this asset can load only
    // after the mesh they share is gone.
    StoredNavMeshData wide = MakeStoredFloorNavMesh(1, 1, 2.0f, 1);
    NavMeshData* c = Load(wide);
    EXPECT_EQ(world.LoadAdditionalData(*a), 1);
    EXPECT_EQ(world.LoadAdditionalData(*b), 2);
    ASSERT_NE(world.GetMesh(), nullptr);
    EXPECT_NE(world.GetQuery(), nullptr);
    ASSERT_NE(world.GetHeightQuery(), nullptr);
    EXPECT_FLOAT_EQ(world.GetHeightQuery()->GetVerticalOffset(), 0.4f * 1.05f);
    EXPECT_EQ(world.GetQueryExtents().x, 0.5f);
    EXPECT_EQ(world.GetQueryExtents().y, 2.0f);
    const std::vector<std::pair<int32_t, int32_t>> cells = {{0, 0}, {1, 0}};
    // The record lists the x, y cells in the order of the asset's tiles.
    EXPECT_EQ(world.GetSurfaces().at(1).tiles, cells);
    std::set<int> loaded;
    world.CollectLoadedData(loaded);
    EXPECT_EQ(loaded, (std::set<int>{a->GetInstanceID(), b->GetInstanceID()}));

    world.UnloadSurface(1);
    // The id is no longer known on the second call, which must do nothing and above all leave
    // surface 2 alone.
    world.UnloadSurface(1);
    EXPECT_EQ(TilesOf(world, 1), 0);
    EXPECT_EQ(TilesOf(world, 2), 1);
    world.UnloadSurface(2);
    // The last surface takes the mesh and both queries with it. That is what lets the next asset
    // start again at id 1 and bring its own tile size.
    EXPECT_EQ(world.GetMesh(), nullptr);
    EXPECT_EQ(world.GetQuery(), nullptr);
    EXPECT_EQ(world.GetHeightQuery(), nullptr);
    // A new mesh from the new asset's parameters, whatever the old ones were.
    EXPECT_EQ(world.LoadAdditionalData(*c), 1);
    EXPECT_EQ(world.GetParams().tileSize, 2.0f);
    // Unloads by asset instead of by surface id; the caller need not know which id the asset was
    // given.
    world.UnloadData(*c);
    EXPECT_TRUE(world.GetSurfaces().empty());
    DestroySingleObject(a);
    DestroySingleObject(b);
    DestroySingleObject(c);
}

TEST_F(NavMeshWorldTest, AFailingTileLeavesNoTileOfItsSurface)
{
    struct Case
    {
        const char* name;
        bool firstSurface;
        // Index of the tile whose bytes are spoiled; -1 picks the other failure, where tile 2 is
        // moved onto the cell of tile 0.
        int badIndex;
        const char* error;
    };
    // With a bad index of 2, tiles 0 and 1 are already in the mesh when the load fails, so they
    // have to be taken out again. With a bad index of 0 there is nothing to take out. The cases
    // beside a loaded surface check that this cleaning up stops at the failed surface's own tiles.
    const Case cases[] = {
        {"a first tile with a bad magic", true, 0, "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {"a third tile with a bad magic", true, 2, "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {"a third tile with a bad magic beside a loaded surface", false, 2,
         "Loading NavMesh failed - wrong format. Please rebake the NavMesh."},
        {"a tile at a taken cell beside a loaded surface", false, -1, "Loading NavMesh tile #2 failed. Error code: 80000000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshWorld world;
        // Column 10 is clear of the failing floor's columns 0 to 3. The asset is made in each case
        // but loaded only where a surface is to stand beside the failing one.
        NavMeshData* other = Floor(10, 1);
        if (!c.firstSurface)
        {
            ASSERT_EQ(world.LoadAdditionalData(*other), 1);
        }
        StoredNavMeshData stored = MakeStoredFloorNavMesh(4, 1, 1.0f, 1);
        if (c.badIndex >= 0)
        {
            stored.tiles[size_t(c.badIndex)].useRaw = true;
            stored.tiles[size_t(c.badIndex)].raw = BadMagic();
        }
        else
            stored.tiles[2].desc.x = 0; // the cell of tile 0, for the same owner
        NavMeshData* data = Load(stored);
        LogCapture log;
        EXPECT_EQ(world.LoadAdditionalData(*data), 0);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.error});
        // The id the failed surface would have had: 1 in an empty world, 2 beside the other floor.
        const int id = c.firstSurface ? 1 : 2;
        EXPECT_EQ(TilesOf(world, id), 0);
        EXPECT_EQ(world.GetSurfaces().size(), c.firstSurface ? 0u : 1u);
        // A mesh created for a first surface goes again when that surface fails; a mesh that
        // already served another surface has to stay.
        EXPECT_EQ(world.GetMesh() == nullptr, c.firstSurface);
        if (!c.firstSurface)
        {
            EXPECT_EQ(world.GetMesh()->GetTileCount(), 1);
        }
        world.Reset();
        DestroySingleObject(data);
        DestroySingleObject(other);
    }
}

TEST_F(NavMeshWorldTest, EmptyTileRecordsAndRefusedLinksAreSkippedSilently)
{
    NavMeshWorld world;
    StoredNavMeshData stored = MakeStoredFloorNavMesh(2, 1, 1.0f, 1);
    // An empty raw buffer between the two real tiles: skipping it must not end the loop, or the
    // tile at cell 1, 0 would be missing from the record below.
    stored.tiles.insert(stored.tiles.begin() + 1, StoredNavTile{{}, {}, true, {}});
    // Both ways, one way, and one that the mesh refuses (a non-finite end).
    stored.links.push_back({{0.5f, 0, 0.5f}, {1.5f, 0, 0.5f}, 0.5f, 3, 4, 1});
    stored.links.push_back({{1.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, 0.5f, 0, 37, 0});
    stored.links.push_back({{0.5f, 0, 0.5f}, {std::numeric_limits<float>::quiet_NaN(), 0, 0.5f}, 0.5f, 0, 0, 1});
    stored.heightMeshes.push_back(MakeStoredBumpyHeightMesh(2, 1.0f, true, 2));
    NavMeshData* data = Load(stored);
    LogCapture log;
    ASSERT_EQ(world.LoadAdditionalData(*data), 1);
    EXPECT_TRUE(log.Messages().empty());
    const NavSurfaceRecord& record = world.GetSurfaces().at(1);
    EXPECT_EQ(record.tiles, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}}));
    // Three links were stored and two are recorded, in their stored order, so index 0 is the
    // two-way link and index 1 the one-way link.
    ASSERT_EQ(record.offMeshConnections.size(), 2u);
    const OffMeshConnection* both = world.GetMesh()->GetOffMeshConnection(record.offMeshConnections[0]);
    const OffMeshConnection* oneWay = world.GetMesh()->GetOffMeshConnection(record.offMeshConnections[1]);
    ASSERT_TRUE(both != nullptr && oneWay != nullptr);
    // The flags hold a single bit for the area: area 4 gives 1 << 4, and area 37 gives 37 % 32 =
    // 5, so 1 << 5.
    EXPECT_EQ(both->flags, 1u << 4);
    EXPECT_EQ(oneWay->flags, 1u << 5); // area 37 taken modulo 32
    EXPECT_EQ(both->costModifier, -1.0f);
    EXPECT_TRUE(world.GetHeightQuery()->HasData());

    // Destroying the asset first unloads what the mesh borrowed from it.
    world.UnloadData(*data);
    EXPECT_EQ(world.GetMesh(), nullptr);
    DestroySingleObject(data);
}

TEST_F(NavMeshWorldTest, DestroyingALoadedAssetUnloadsItsSurfacesFirst)
{
    // The destruction below is handed no world, so the surfaces have to be found through the
    // global one. The other tests keep a world on the stack and empty it themselves.
    CreateNavMeshWorld();
    NavMeshWorld& world = *GetNavMeshWorld();
    NavMeshData* kept = Floor(0, 1);
    StoredNavMeshData stored = MakeStoredFloorNavMesh(2, 1, 1.0f, 1);
    // Columns 2 and 3, while the kept floor stands in column 0.
    for (StoredNavTile& tile : stored.tiles)
        tile.desc.x += 2;
    stored.links.push_back({{2.5f, 0, 0.5f}, {3.5f, 0, 0.5f}, 0.5f, 0, 0, 1});
    stored.heightMeshes.push_back(MakeStoredBumpyHeightMesh(2, 1.0f, true, 2));
    NavMeshData* gone = Load(stored);
    ASSERT_EQ(world.LoadAdditionalData(*kept), 1);
    ASSERT_EQ(world.LoadAdditionalData(*gone), 2);
    // The same asset again is a surface of its own (scenes guard against it).
    ASSERT_EQ(world.LoadAdditionalData(*gone), 3);
    DestroySingleObject(gone);
    EXPECT_EQ(world.GetSurfaces().size(), 1u);
    // Both surfaces of the asset have to go, not just the first one found: ids 2 and 3 hold the
    // same cells under different owners.
    EXPECT_EQ(TilesOf(world, 2) + TilesOf(world, 3), 0);
    EXPECT_EQ(world.GetMesh()->GetTileCount(), 1);
    // Nothing of the destroyed asset is sampled or linked any more.
    Vector3f pos(2.5f, 0.0f, 0.5f);
    EXPECT_FALSE(world.GetHeightQuery()->SampleHeight(pos));
    const float centre[3] = {3.0f, 0.0f, 0.5f};
    // The box reaches from x 2 to 4 and so covers both columns of the destroyed floor, but not the
    // kept tile, which ends at x 1. A link left behind between 2.5 and 3.5 would be counted too.
    const float extents[3] = {1.0f, 1.0f, 1.0f};
    struct Counter : NavPolyQuery
    {
        int count = 0;
        // Polygons may arrive in several batches, so the counts are added up.
        void Process(const NavMeshTile*, const NavPoly* const*, const PolyRef*, int n) override { count += n; }
    } counter;
    world.GetMesh()->QueryPolygons(centre, extents, &counter);
    EXPECT_EQ(counter.count, 0);
    // The kept asset was the last one loaded, so its destruction also removes the mesh.
    DestroySingleObject(kept);
    EXPECT_EQ(world.GetMesh(), nullptr);
    DestroyNavMeshWorld();
    EXPECT_EQ(GetNavMeshWorld(), nullptr);
}

namespace
{
// The navigation hooks over malloc, failing the g_FailAt-th allocation.
int g_FailAt = 0;
// Counts allocations and reallocations together; it is set back to 0 before each load, so that
// g_FailAt numbers the allocations of that load.
int g_Calls = 0;
// The comparison is for equality, so one allocation fails and the later ones succeed again. With
// g_FailAt at 3, calls 1 and 2 get memory, call 3 gets null and call 4 gets memory.
void* FailingAlloc(size_t size) { return ++g_Calls == g_FailAt ? nullptr : std::malloc(size); }
void* FailingRealloc(void* p, size_t size) { return ++g_Calls == g_FailAt ? nullptr : std::realloc(p, size); }
const NavAllocators kFailing = {&FailingAlloc, &std::free, &FailingAlloc, &std::free, &FailingRealloc};
} // namespace

// Fails the first allocation of a load, then the second and so on, until a load succeeds. Each
// failure must leave no mesh, queries or surfaces and exactly one message, and the distinct
// messages are gathered to show that each stage of the load was reached.
TEST_F(NavMeshWorldTest, EveryFailedAllocationLeavesTheWorldEmptyWithOneMessage)
{
    StoredNavMeshData stored = MakeStoredFloorNavMesh(3, 1, 1.0f, 1);
    stored.links.push_back({{0.5f, 0, 0.5f}, {2.5f, 0, 0.5f}, 0.5f, 0, 0, 1});
    NavMeshData* data = Load(stored);
    std::set<std::string> seen;
    bool loaded = false;
    // The bound of 600 only keeps a load that never succeeds from looping forever; the check of
    // loaded after the loop reports that case.
    for (g_FailAt = 1; g_FailAt < 600 && !loaded; ++g_FailAt)
    {
        SCOPED_TRACE(g_FailAt);
        NavMeshWorld world;
        g_Calls = 0;
        // Installed after the world is constructed, so that its construction uses up none of the
        // numbered allocations.
        SetNavAllocators(&kFailing);
        LogCapture log;
        const int id = world.LoadAdditionalData(*data);
        if (id != 0)
        {
            // A failed connection allocation drops that link silently.
            loaded = true;
            EXPECT_EQ(id, 1);
            // The world is emptied while the hooks are still installed, so that memory taken
            // through them goes back through them.
            world.Reset();
            SetNavAllocators(nullptr);
            break;
        }
        ASSERT_EQ(log.Messages().size(), 1u);
        seen.insert(log.Messages()[0]);
        EXPECT_EQ(world.GetMesh(), nullptr);
        EXPECT_EQ(world.GetQuery(), nullptr);
        EXPECT_EQ(world.GetHeightQuery(), nullptr);
        EXPECT_TRUE(world.GetSurfaces().empty());
        world.Reset();
        SetNavAllocators(nullptr);
    }
    EXPECT_TRUE(loaded);
    // The set holds a message once however often it was logged, so a count of 1 means that at
    // least one failed allocation ended in it.
    for (const char* message : {"Creating NavMesh failed: 'Out of memory'", "Creating NavMesh failed: 'Initialization'",
                                "Creating NavMesh failed: 'Query allocation'", "Creating NavMesh failed: 'Height query allocation'",
                                "Creating NavMesh failed: 'Crowd initialization'", "Loading NavMesh failed - out of memory."})
        EXPECT_EQ(seen.count(message), 1u) << message;
    DestroySingleObject(data);
}

TEST_F(NavMeshWorldTest, SamplePositionFindsTheNearestPointWithinTheDistance)
{
    NavMeshWorld world;
    QueryFilter filter;
    NavMeshQueryHit hit;
    // Without a mesh the query fails but still fills the record: infinite position and distance,
    // and no hit.
    EXPECT_FALSE(world.SamplePosition(hit, Vector3f(0.5f, 0.0f, 0.5f), filter, 1.0f));
    EXPECT_EQ(hit.position.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(hit.distance, std::numeric_limits<float>::infinity());
    EXPECT_EQ(hit.hit, 0);

    NavMeshData* data = Floor(0, 2);
    ASSERT_EQ(world.LoadAdditionalData(*data), 1);
    struct Case
    {
        const char* name;
        Vector3f position;
        float maxDistance;
        bool found;
        float distance;
    };
    // The limit is inclusive and measured as a straight distance, not per axis. The last point
    // lies 0.4 beyond the floor's end at x 2 and 0.4 above it: each offset is under 0.5, but the
    // distance is about 0.57, so nothing is found.
    const Case cases[] = {
        {"on the mesh with distance 0", Vector3f(0.5f, 0.0f, 0.5f), 0.0f, true, 0.0f},
        {"above the mesh with distance 0", Vector3f(0.5f, 0.1f, 0.5f), 0.0f, false, 0.0f},
        {"above within the distance", Vector3f(1.5f, 0.25f, 0.5f), 0.5f, true, 0.25f},
        {"exactly at the distance", Vector3f(1.5f, 0.5f, 0.5f), 0.5f, true, 0.5f},
        {"in the box but beyond the distance", Vector3f(2.4f, 0.4f, 0.5f), 0.5f, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(world.SamplePosition(hit, c.position, filter, c.maxDistance), c.found);
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(hit.hit, c.found ? 1 : 0);
        if (!c.found)
        {
            // The same record is reused from case to case, so this also shows that a miss
            // overwrites the distance of an earlier find.
            EXPECT_EQ(hit.distance, std::numeric_limits<float>::infinity());
            continue;
        }
        EXPECT_NEAR(hit.distance, c.distance, 1e-6f);
        EXPECT_NEAR(hit.position.x, c.position.x, 1e-6f);
        EXPECT_NEAR(hit.position.y, 0.0f, 1e-6f);
        EXPECT_EQ(hit.normal.x, 0.0f);
        const float centre[3] = {c.position.x, 0.0f, c.position.z};
        const float extents[3] = {0.1f, 0.1f, 0.1f};
        PolyRef ref = 0;
        world.GetQuery()->FindNearestPoly(centre, extents, &filter, &ref, nullptr);
        // The mask of the record is the flags of the polygon found, not the mask of the filter.
        // The polygon is looked up again in a small box around the expected point.
        EXPECT_EQ(uint32_t(hit.mask), world.GetMesh()->GetPolyFlags(ref));
    }
    world.Reset();
    DestroySingleObject(data);
}

TEST_F(NavMeshWorldTest, TriangulateFansEveryPolygonAndTheSettingsReset)
{
    NavMeshWorld world;
    NavMeshTriangulation out;
    // A leftover entry, to show that the output is cleared even when there is no mesh to fill it
    // from.
    out.areas.push_back(9);
    world.Triangulate(out);
    EXPECT_TRUE(out.areas.empty() && out.indices.empty() && out.vertices.empty());

    NavMeshData* quad = Floor(0, 1);
    ASSERT_EQ(world.LoadAdditionalData(*quad), 1);
    world.Triangulate(out);
    EXPECT_EQ(out.vertices.size(), 4u);
    // A polygon is fanned out from its first vertex: the four corners give the triangles 0, 1, 2
    // and 0, 2, 3.
    EXPECT_EQ(out.indices, (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    // There is one area per triangle, not per polygon, so the single quad gives two.
    EXPECT_EQ(out.areas.size(), 2u);
    for (const Vector3f& v : out.vertices)
    {
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_TRUE((v.x == 0.0f || v.x == 1.0f) && (v.z == 0.0f || v.z == 1.0f));
    }

    // Negative values are stored as 0.
    world.SetPathfindingIterationsPerFrame(-5);
    world.SetAvoidancePredictionTime(-1.0f);
    EXPECT_EQ(world.GetPathfindingIterationsPerFrame(), 0);
    EXPECT_EQ(world.GetAvoidancePredictionTime(), 0.0f);
    world.SetPathfindingIterationsPerFrame(7);
    world.SetAvoidancePredictionTime(0.5f);
    EXPECT_EQ(world.GetPathfindingIterationsPerFrame(), 7);
    EXPECT_EQ(world.GetAvoidancePredictionTime(), 0.5f);
    ASSERT_NE(world.GetCrowd(), nullptr);
    // The crowd works with its own copy of both settings, so a change in the world has to reach it
    // as well.
    EXPECT_EQ(world.GetCrowd()->GetPathfindingIterationsPerFrame(), 7);
    EXPECT_EQ(world.GetCrowd()->GetAvoidancePredictionTime(), 0.5f);
    world.UnloadSurface(1);
    // Unloading the last surface puts both settings back to their defaults of 100 and 2.0,
    // whatever was set before.
    EXPECT_EQ(world.GetPathfindingIterationsPerFrame(), 100);
    EXPECT_EQ(world.GetAvoidancePredictionTime(), 2.0f);
    DestroySingleObject(quad);
}

TEST_F(NavMeshWorldTest, TheCrowdComesWithTheMeshAndItsQualityLevels)
{
    NavMeshWorld world;
    world.SetAreaCost(3, 5.0f); // no crowd yet: nothing to do
    EXPECT_EQ(world.GetCrowd(), nullptr);
    EXPECT_FALSE(world.IsOffMeshLinkOccupied(1));
    NavMeshData* data = Floor(0, 2);
    ASSERT_EQ(world.LoadAdditionalData(*data), 1);
    Crowd* crowd = world.GetCrowd();
    ASSERT_NE(crowd, nullptr);
    EXPECT_EQ(crowd->GetAgentCapacity(), 4);
    // One row per quality level, in the order divisions, rings, depth.
    const uint8_t levels[5][3] = {{7, 3, 3}, {5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < 5; ++i)
    {
        const ObstacleAvoidanceParams& p = crowd->GetObstacleAvoidanceParams(i);
        EXPECT_EQ(p.divisions, levels[i][0]) << i;
        EXPECT_EQ(p.rings, levels[i][1]) << i;
        EXPECT_EQ(p.depth, levels[i][2]) << i;
        EXPECT_FLOAT_EQ(p.velBias, 0.7f);
    }
    // Snap extents from ten walkable radii.
    EXPECT_FLOAT_EQ(crowd->GetQueryExtents()[0], 20.0f * world.GetParams().walkableRadius);
    EXPECT_FLOAT_EQ(crowd->GetQueryExtents()[1], 15.0f * world.GetParams().walkableRadius);
    world.SetAreaCost(3, 5.0f);
    // The cost lands in the crowd's default filter, which is why the same call did nothing before
    // there was a crowd.
    EXPECT_EQ(crowd->GetDefaultFilter().areaCost[3], 5.0f);
    world.Reset();
    EXPECT_EQ(world.GetCrowd(), nullptr);
    DestroySingleObject(data);
}

TEST_F(NavMeshWorldTest, PolygonPathsAndTheirCorners)
{
    NavMeshWorld world;
    QueryFilter filter;
    NavMeshPath path;
    EXPECT_EQ(world.CalculatePolygonPath(path, Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 0.5f), filter), 0);
    EXPECT_EQ(path.status, NavMeshPath::kInvalid);

    // Tiles 0-2 joined, tile 5 an island.
    StoredNavMeshData stored = MakeStoredFloorNavMesh(6, 1, 1.0f, 1);
    // Erases the tiles at index 3 and 4, which leaves a gap from x 3 to 5 that no path can cross.
    stored.tiles.erase(stored.tiles.begin() + 3, stored.tiles.begin() + 5);
    NavMeshData* data = Load(stored);
    ASSERT_EQ(world.LoadAdditionalData(*data), 1);

    // The result is the number of polygons, here one for each of the tiles 0 to 2. The start lies
    // 0.3 above the floor and is moved down onto it, hence the source height of 0 below.
    ASSERT_EQ(world.CalculatePolygonPath(path, Vector3f(0.2f, 0.3f, 0.5f), Vector3f(2.8f, 0.0f, 0.25f), filter), 3);
    EXPECT_EQ(path.status, NavMeshPath::kComplete);
    EXPECT_EQ(path.changeStamp, world.GetMesh()->GetChangeStamp());
    // The storage grows in blocks of 32 polygons.
    EXPECT_EQ(path.polygons.capacity() % 32, 0u);
    EXPECT_EQ(path.source.y, 0.0f);
    EXPECT_EQ(path.target.x, 2.8f);
    Vector3f corners[4];
    // Nothing bends a path along the straight strip, so the corners are just the two ends.
    EXPECT_EQ(world.CalculatePathCorners(corners, 4, path), 2);
    EXPECT_EQ(corners[0].x, 0.2f);
    EXPECT_EQ(corners[1].x, 2.8f);
    // One slot cannot hold both ends, and the call then gives 0 instead of a lone start.
    EXPECT_EQ(world.CalculatePathCorners(corners, 1, path), 0);

    // Non-finite coordinates and points off the mesh leave the path as it was.
    const NavMeshPath before = path;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const auto& [from, to] :
         {std::pair{Vector3f(nan, 0, 0.5f), Vector3f(1.5f, 0, 0.5f)}, std::pair{Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, inf, 0.5f)},
          std::pair{Vector3f(0.5f, 0, 0.5f), Vector3f(40.0f, 0, 0.5f)}})
    {
        EXPECT_EQ(world.CalculatePolygonPath(path, from, to, filter), 0);
        EXPECT_EQ(path.polygons, before.polygons);
        EXPECT_EQ(path.status, before.status);
        EXPECT_EQ(path.target.x, before.target.x);
    }

    // The island: a partial path to the reachable point nearest the target.
    ASSERT_EQ(world.CalculatePolygonPath(path, Vector3f(0.5f, 0, 0.5f), Vector3f(5.5f, 0, 0.5f), filter), 3);
    EXPECT_EQ(path.status, NavMeshPath::kPartial);
    // The target is replaced by the point where the reachable floor ends: x 3, the far edge of
    // tile 2, at the z that was asked for.
    EXPECT_FLOAT_EQ(path.target.x, 3.0f);
    EXPECT_FLOAT_EQ(path.target.z, 0.5f);
    world.Reset();
    DestroySingleObject(data);
}

TEST_F(NavMeshWorldTest, RaysAndTheClosestEdge)
{
    NavMeshWorld world;
    QueryFilter filter;
    NavMeshQueryHit hit;
    EXPECT_FALSE(world.Raycast(hit, Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, 0.5f), filter));
    EXPECT_EQ(hit.position.z, std::numeric_limits<float>::infinity());
    EXPECT_EQ(hit.distance, std::numeric_limits<float>::infinity());
    EXPECT_FALSE(world.FindClosestEdge(hit, Vector3f(0.5f, 0, 0.5f), filter));

    // A strip 3 long and 1 wide along x.
    NavMeshData* data = Floor(0, 3);
    ASSERT_EQ(world.LoadAdditionalData(*data), 1);
    struct Case
    {
        const char* name;
        Vector3f source, target;
        bool hit;
        Vector3f position;
        Vector3f normal;
    };
    // The result says whether a wall stopped the ray, so an arrival gives false. The normals point
    // back onto the floor: -z at the side wall z 1, and -x at the strip's end x 3.
    const Case cases[] = {
        {"reaching its target", Vector3f(0.5f, 0.3f, 0.5f), Vector3f(2.5f, 0.0f, 0.25f), false, Vector3f(2.5f, 0.0f, 0.25f),
         Vector3f(0, 0, 0)},
        {"into the side wall", Vector3f(0.5f, 0.0f, 0.5f), Vector3f(0.5f, 0.0f, 2.5f), true, Vector3f(0.5f, 0.0f, 1.0f),
         Vector3f(0, 0, -1)},
        {"out of the end", Vector3f(1.5f, 0.0f, 0.5f), Vector3f(4.5f, 0.0f, 0.5f), true, Vector3f(3.0f, 0.0f, 0.5f), Vector3f(-1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(world.Raycast(hit, c.source, c.target, filter), c.hit);
        EXPECT_EQ(hit.hit, c.hit ? 1 : 0);
        EXPECT_NEAR(hit.position.x, c.position.x, 1e-5f);
        EXPECT_NEAR(hit.position.y, c.position.y, 1e-5f);
        EXPECT_NEAR(hit.position.z, c.position.z, 1e-5f);
        EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-5f);
        EXPECT_EQ(hit.normal.y, 0.0f);
        EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-5f);
        const Vector3f d(hit.position.x - c.source.x, hit.position.y - c.source.y, hit.position.z - c.source.z);
        // The distance runs from the source as given, height included. The first case goes 2.0
        // along x, 0.3 down and 0.25 across, which makes about 2.04.
        EXPECT_NEAR(hit.distance, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1e-5f);
        // A wall has no polygon behind it; a ray that arrives names the
        // polygon it ended in.
        if (c.hit)
        {
            EXPECT_EQ(hit.mask, 0);
        }
        else
        {
            const float at[3] = {c.target.x, 0.0f, c.target.z};
            const float extents[3] = {0.1f, 0.1f, 0.1f};
            PolyRef ref = 0;
            world.GetQuery()->FindNearestPoly(at, extents, &filter, &ref, nullptr);
            EXPECT_EQ(uint32_t(hit.mask), world.GetMesh()->GetPolyFlags(ref));
            // Rules out that the comparison above passes merely because both sides are 0.
            EXPECT_NE(hit.mask, 0);
        }
    }

    // The point is 0.3 from the side at z 1 and 0.7 from the side at z 0, so the nearer side wins
    // and its normal points back inside.
    ASSERT_TRUE(world.FindClosestEdge(hit, Vector3f(1.5f, 0.0f, 0.7f), filter));
    EXPECT_NEAR(hit.distance, 0.3f, 1e-5f);
    EXPECT_NEAR(hit.position.z, 1.0f, 1e-5f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-5f);
    EXPECT_EQ(hit.hit, 1);
    world.Reset();
    DestroySingleObject(data);
}

namespace
{
// Addresses given back through the hook below. They are compared as addresses and not read, since
// the memory is gone.
std::set<void*> g_Freed;
void CountingFree(void* p)
{
    g_Freed.insert(p);
    std::free(p);
}
void* PlainAlloc(size_t size) { return std::malloc(size); }
void* PlainRealloc(void* p, size_t size) { return std::realloc(p, size); }
// Only the first free function records. It belongs to the memory that NavAlloc hands out, which is
// how the test makes its carved tiles.
const NavAllocators kCountingFree = {&PlainAlloc, &CountingFree, &PlainAlloc, &std::free, &PlainRealloc};
} // namespace

TEST_F(NavMeshWorldTest, TheCarvingsTileServicesWorkOnTheBakedTilesOfEachSurface)
{
    SetNavAllocators(&kCountingFree);
    {
        NavMeshWorld world;
        // Becomes an empty record followed by the tiles of cells 0 and 1, so a record's index is
        // its cell plus one. The second asset keeps just the tile of cell 2, at index 0.
        StoredNavMeshData first = MakeStoredFloorNavMesh(3, 1, 1.0f, 1);
        first.tiles.erase(first.tiles.begin() + 2);
        first.tiles.insert(first.tiles.begin(), StoredNavTile{{}, {}, true, {}}); // an empty record
        NavMeshData* a = Load(first);
        StoredNavMeshData second = MakeStoredFloorNavMesh(3, 1, 1.0f, 1);
        second.tiles.erase(second.tiles.begin(), second.tiles.begin() + 2);
        NavMeshData* b = Load(second);
        ASSERT_EQ(world.LoadAdditionalData(*a), 1);
        ASSERT_EQ(world.LoadAdditionalData(*b), 2);

        // Starts with one entry to show that the bounds are appended: one old and three new make
        // 4, and the new ones begin at index 1.
        std::vector<NavTileBounds> bounds(1);
        world.CollectTileBounds(bounds);
        ASSERT_EQ(bounds.size(), 4u);
        const int cells[3][3] = {{0, 0, 1}, {1, 0, 1}, {2, 0, 2}}; // x, y, surface
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(bounds[size_t(i) + 1].x, cells[i][0]);
            EXPECT_EQ(bounds[size_t(i) + 1].y, cells[i][1]);
            EXPECT_EQ(bounds[size_t(i) + 1].surface, cells[i][2]);
            EXPECT_FLOAT_EQ(bounds[size_t(i) + 1].bmin[0], float(cells[i][0]));
            EXPECT_FLOAT_EQ(bounds[size_t(i) + 1].bmax[0], float(cells[i][0] + 1));
        }

        // The empty record never matches; another surface's cell neither.
        EXPECT_EQ(world.FindBakedTileData(1, 1, 0), &a->GetNavMeshTiles()[2]);
        EXPECT_EQ(world.FindBakedTileData(1, 2, 0), nullptr);
        EXPECT_EQ(world.FindBakedTileData(2, 2, 0), &b->GetNavMeshTiles()[0]);
        EXPECT_EQ(world.FindBakedTileData(9, 0, 0), nullptr);

        // Removed tiles are still listed, and come back as the baked bytes.
        world.RemoveTileAt(1, 1, 0);
        EXPECT_EQ(world.GetMesh()->GetTileAt(1, 0, 1), nullptr);
        std::vector<NavTileBounds> again;
        world.CollectTileBounds(again);
        EXPECT_EQ(again.size(), 3u);
        world.RestoreBakedTile(1, 1, 0);
        const NavMeshTile* restored = world.GetMesh()->GetTileAt(1, 0, 1);
        ASSERT_NE(restored, nullptr);
        // The pointers are equal, so the restored tile borrows the asset's buffer and is not a
        // copy of it.
        EXPECT_EQ(restored->data, a->GetNavMeshTiles()[2].m_MeshData.data());
        const PolyRef ref = world.GetMesh()->GetTileRef(restored);
        world.RestoreBakedTile(1, 1, 0);
        // Restoring a tile that is already the baked one leaves it in place, so references to it
        // stay valid.
        EXPECT_EQ(world.GetMesh()->GetTileRef(world.GetMesh()->GetTileAt(1, 0, 1)), ref);

        // A carved tile is the mesh's to free: when restored over, and at
        // once when refused (its cell is taken).
        const NavVector<uint8_t>& baked = a->GetNavMeshTiles()[1].m_MeshData;
        // Makes a stand-alone tile from the baked bytes of cell 0. It has to come from NavAlloc,
        // because the mesh frees a carved tile through the matching hook.
        auto carved = [&] {
            auto* copy = static_cast<unsigned char*>(NavAlloc(baked.size()));
            std::memcpy(copy, baked.data(), baked.size());
            return copy;
        };
        // The cell has to be emptied first, since a carved tile is refused where a tile already
        // stands.
        world.RemoveTileAt(1, 0, 0);
        unsigned char* copy = carved();
        world.AddCarvedTile(copy, int(baked.size()), 1);
        ASSERT_NE(world.GetMesh()->GetTileAt(0, 0, 1), nullptr);
        EXPECT_EQ(world.GetMesh()->GetTileAt(0, 0, 1)->data, copy);
        unsigned char* refused = carved();
        // Cleared just before the call, so that a recorded address can only come from that call.
        g_Freed.clear();
        world.AddCarvedTile(refused, int(baked.size()), 1);
        EXPECT_EQ(g_Freed.count(refused), 1u);
        EXPECT_EQ(world.GetMesh()->GetTileAt(0, 0, 1)->data, copy);
        g_Freed.clear();
        world.RestoreBakedTile(1, 0, 0);
        EXPECT_EQ(g_Freed.count(copy), 1u);
        EXPECT_EQ(world.GetMesh()->GetTileAt(0, 0, 1)->data, baked.data());
        // Empties the world but leaves the assets alive, because the next copy still reads the
        // baked bytes of the first one.
        world.Reset();
        // Without a mesh the carved tile is freed too.
        unsigned char* orphan = carved();
        g_Freed.clear();
        world.AddCarvedTile(orphan, int(baked.size()), 1);
        EXPECT_EQ(g_Freed.count(orphan), 1u);
        DestroySingleObject(a);
        DestroySingleObject(b);
    }
    // The hooks go back after the inner scope has ended and the world in it is destroyed.
    SetNavAllocators(nullptr);
}
