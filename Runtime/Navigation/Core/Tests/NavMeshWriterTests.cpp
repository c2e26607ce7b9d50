/*
 * Checks the tile writer and the soup generators by loading their output into a real TiledNavMesh
 * and walking the links it builds. The floor and byte order tests compare written bytes directly.
 * The maze, two-floor and ramp tests add tiles through WriterMesh, collect the polygon references
 * and flood from one polygon to see what is connected. What the flood reaches is then compared
 * with what the generator promised.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Navigation/Core/NavMeshTile.h"
#include "Runtime/Navigation/Core/TiledNavMesh.h"
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"

namespace
{
// A mesh together with the memory of its tiles. The destructor body releases the mesh before the
// members are destroyed, so blocks outlives the mesh's use of it.
struct WriterMesh
{
    TiledNavMesh mesh;
    std::vector<std::vector<uint32_t>> blocks;

    explicit WriterMesh(float tileSize)
    {
        const NavMeshParams params = {tileSize, 2.0f, 0.5f, 0.4f, 0.1f};
        // Only an EXPECT can be used here: a fatal assertion returns from the function, which a
        // constructor does not allow.
        EXPECT_EQ(mesh.Init(params), kNavSuccess);
    }
    ~WriterMesh() { mesh.Release(); }

    void Add(const std::vector<unsigned char>& bytes)
    {
        // Tile data needs word alignment, so the bytes are copied into words. When the outer
        // vector grows, the inner vectors are moved and their buffers keep their addresses, so
        // pointers given to the mesh earlier stay valid.
        blocks.emplace_back((bytes.size() + 3) / 4);
        std::memcpy(blocks.back().data(), bytes.data(), bytes.size());
        EXPECT_EQ(mesh.AddTile(reinterpret_cast<unsigned char*>(blocks.back().data()), int(bytes.size()), 0, 1, nullptr), kNavSuccess);
    }

    // Walks every tile slot; unused ones have a null header. A polygon's reference is its tile's
    // reference with the polygon index in the low bits, so the result runs by slot and then by
    // index.
    std::vector<PolyRef> Polys() const
    {
        std::vector<PolyRef> refs;
        for (int t = 0; t < mesh.GetTileCapacity(); ++t)
        {
            const NavMeshTile* tile = mesh.GetTile(t);
            if (tile->header != nullptr)
                for (int p = 0; p < tile->header->polyCount; ++p)
                    refs.push_back(mesh.GetTileRef(tile) | PolyRef(p));
        }
        return refs;
    }

    // Polygons reachable from start over links, through connections too;
    // only polygons are returned.
    std::set<PolyRef> Flood(PolyRef start) const
    {
        // Marking a reference as seen when it is first pushed makes the loop end, since links lead
        // back to where they came from. Connections are walked like polygons, because they may be
        // the only way between two areas, and are dropped from the result afterwards.
        std::set<PolyRef> seen = {start};
        std::vector<PolyRef> open = {start};
        while (!open.empty())
        {
            const PolyRef ref = open.back();
            open.pop_back();
            for (const NavLink* link = mesh.GetFirstLink(ref); link != nullptr; link = link->next >= 0 ? mesh.GetLink(link->next) : nullptr)
                if (seen.insert(link->ref).second)
                    open.push_back(link->ref);
        }
        std::set<PolyRef> polys;
        for (PolyRef ref : seen)
            if (DecodeNavPolyKind(ref) == kNavPolyKindGround)
                polys.insert(ref);
        return polys;
    }

    // Takes the height of the first vertex, which stands for the whole polygon only where the
    // polygon is flat.
    float Height(PolyRef ref) const
    {
        float verts[3 * kNavMaxVertsPerPoly];
        mesh.GetPolyGeometry(ref, verts, nullptr, 0);
        return verts[1];
    }
};
} // namespace

TEST(NavMeshWriter, FloorTilesEqualTheTilesOfTheWholeFloor)
{
    for (bool tree : {true, false})
    {
        NavTileDesc desc;
        desc.bvTree = tree;
        // The second round has both no tree and extra border points, so the two ways of writing a
        // floor are compared with different detail data as well.
        desc.borderDetailPoints = tree ? 0 : 3;
        const std::vector<std::vector<unsigned char>> tiles = WriteNavFloorTiles(desc, 3, 2, 2);
        ASSERT_EQ(tiles.size(), 6u);
        const std::vector<NavSoupPolygon> soup = MakeNavFloorSoup(3, 2, 1.0f, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
            {
                // Tiles come row by row: with three columns, tile (2, 1) is at 1 * 3 + 2 = 5. It
                // must match byte for byte the tile cut from the soup of the whole floor.
                desc.x = x;
                desc.y = y;
                EXPECT_EQ(tiles[size_t(y * 3 + x)], WriteNavMeshTile(desc, soup)) << x << ", " << y;
            }
    }
}

TEST(NavMeshWriter, DetailVerticesSurviveBothByteOrders)
{
    NavTileDesc desc;
    desc.borderDetailPoints = 5;
    desc.detailCentre = true;
    // The product of x and z is not a plane, so the added detail points carry heights of their
    // own.
    desc.height = [](float x, float z) { return 0.1f * x * z; };
    std::vector<unsigned char> native = WriteNavMeshTile(desc, MakeNavFloorSoup(1, 1, 1.0f, 2));
    desc.foreignByteOrder = true;
    std::vector<unsigned char> foreign = WriteNavMeshTile(desc, MakeNavFloorSoup(1, 1, 1.0f, 2));
    ASSERT_EQ(ValidateNavMeshTileData(native.data(), int(native.size())), kNavSuccess);
    const NavMeshTileHeader& header = *reinterpret_cast<const NavMeshTileHeader*>(native.data());
    // Four quads with two portal edges of 5 points each and a centre.
    EXPECT_EQ(header.detailVertCount, 4 * 11);
    // Each outline has 4 corners and 2 * 5 border points, 14 in all; a fan around the centre makes
    // one triangle per outline edge, so 14 triangles.
    EXPECT_EQ(header.detailTriCount, 4 * 14);
    // The header goes first, since the data swap needs its counts in native order.
    ASSERT_TRUE(NavMeshHeaderSwapEndian(foreign.data()));
    ASSERT_TRUE(NavMeshDataSwapEndian(foreign.data(), int(foreign.size())));
    EXPECT_EQ(foreign, native);
}

TEST(NavMeshWriter, TheMazeIsPerfectAndItsTilesLinkOnlyThroughOpenWalls)
{
    const int size = 6;
    const NavMaze maze = MakeNavMaze(size, size, 1.0f, 17);
    ASSERT_EQ(maze.open.size(), size_t(size * size));
    // Walls open on both sides alike; a spanning tree of the cells.
    int passages = 0;
    for (int z = 0; z < size; ++z)
        for (int x = 0; x < size; ++x)
        {
            // Cells are stored row by row. The x > 0 and z > 0 tests below also keep the lookup of
            // the neighbouring cell inside the array.
            const uint8_t open = maze.open[size_t(z * size + x)];
            EXPECT_EQ((open & NavMaze::kOpenNegX) != 0, x > 0 && (maze.open[size_t(z * size + x - 1)] & NavMaze::kOpenPosX));
            EXPECT_EQ((open & NavMaze::kOpenNegZ) != 0, z > 0 && (maze.open[size_t((z - 1) * size + x)] & NavMaze::kOpenPosZ));
            EXPECT_FALSE(x == size - 1 && (open & NavMaze::kOpenPosX));
            EXPECT_FALSE(z == size - 1 && (open & NavMaze::kOpenPosZ));
            // Only the positive sides are counted, so a passage shared by two cells counts once.
            passages += ((open & NavMaze::kOpenPosX) != 0) + ((open & NavMaze::kOpenPosZ) != 0);
        }
    // A tree over 36 cells has 35 passages. The count alone doesn't prove that the cells are
    // connected; the flood further down does.
    EXPECT_EQ(passages, size * size - 1);
    EXPECT_EQ(MakeNavMaze(size, size, 1.0f, 17).open, maze.open) << "the layout is fixed by the seed";

    // Tiles of two cells, so passages cross tile borders.
    WriterMesh m(2.0f);
    for (int y = 0; y < size / 2; ++y)
        for (int x = 0; x < size / 2; ++x)
        {
            NavTileDesc desc;
            desc.x = x;
            desc.y = y;
            desc.tileSize = 2.0f;
            m.Add(WriteNavMeshTile(desc, maze.soup));
        }
    const std::vector<PolyRef> polys = m.Polys();
    // A tree is connected only when every passage carries links.
    EXPECT_EQ(m.Flood(polys[0]).size(), polys.size());
    int crossings = 0;
    for (PolyRef ref : polys)
    {
        float verts[3 * kNavMaxVertsPerPoly];
        const int n = m.mesh.GetPolyGeometry(ref, verts, nullptr, 0);
        for (const NavLink* link = m.mesh.GetFirstLink(ref); link != nullptr; link = link->next >= 0 ? m.mesh.GetLink(link->next) : nullptr)
        {
            // A link over a cell boundary line needs the wall there open.
            const float* a = verts + 3 * link->edge;
            const float* b = verts + 3 * ((link->edge + 1) % n);
            const float mx = 0.5f * (a[0] + b[0]);
            const float mz = 0.5f * (a[2] + b[2]);
            // An edge on a wall line between columns has its midpoint at a whole x; the tolerance
            // absorbs float rounding.
            if (std::fabs(mx - std::round(mx)) < 1e-4f)
            {
                // Picks the cell on the negative side of the line. A midpoint of (3, 1.5) gives 1
                // * 6 + 3 - 1 = 8, which is row 1, column 2, whose positive x wall is the one
                // crossed. A link at x = 0 would give -1 in the first row, and in later rows the
                // last cell of the row before, whose positive x wall was found closed above.
                const int cell = int(std::floor(mz)) * size + int(std::round(mx)) - 1;
                ASSERT_GE(cell, 0);
                EXPECT_TRUE(maze.open[size_t(cell)] & NavMaze::kOpenPosX) << mx << ", " << mz;
                ++crossings;
            }
            if (std::fabs(mz - std::round(mz)) < 1e-4f)
            {
                // The same for lines between rows: (0.5, 2) gives (2 - 1) * 6 + 0 = 6, the cell in
                // row 1, column 0.
                const int cell = (int(std::round(mz)) - 1) * size + int(std::floor(mx));
                ASSERT_GE(cell, 0);
                EXPECT_TRUE(maze.open[size_t(cell)] & NavMaze::kOpenPosZ) << mx << ", " << mz;
                ++crossings;
            }
        }
    }
    // Every link between two cells has its reverse; passages on a tile border
    // are the only ones crossed at a cell boundary.
    EXPECT_GT(crossings, 0);
    // A passage is met once from each side, so an odd number would mean a link without its
    // reverse.
    EXPECT_EQ(crossings % 2, 0);
}

TEST(NavMeshWriter, TwoFloorsLinkOnlyWithinEachFloorAndJoinThroughConnections)
{
    const NavTwoFloors floors = MakeNavTwoFloorsSoup(2, 1, 1.0f, 2, 3.0f);
    ASSERT_EQ(floors.joins.size(), 2u);
    WriterMesh m(1.0f);
    for (int x = 0; x < 2; ++x)
    {
        NavTileDesc desc;
        desc.x = x;
        m.Add(WriteNavMeshTile(desc, floors.soup));
    }
    const std::vector<PolyRef> polys = m.Polys();
    // Two tiles with 2 x 2 quads on each of two floors.
    ASSERT_EQ(polys.size(), 16u);
    // Exact floats work as keys because each floor is level. A polygon even slightly off its floor
    // would add a third key and fail the size check.
    std::map<float, std::set<PolyRef>> byHeight;
    for (PolyRef ref : polys)
        byHeight[m.Height(ref)].insert(ref);
    ASSERT_EQ(byHeight.size(), 2u);
    // Equality tests both directions at once: the flood must cover its whole floor, across the
    // tile border, and must not reach the other one.
    for (const auto& floor : byHeight)
        EXPECT_EQ(m.Flood(*floor.second.begin()), floor.second) << "floor at " << floor.first;

    for (const auto& join : floors.joins)
    {
        OffMeshConnectionParams params = {};
        std::memcpy(params.startPos, join.first.data(), sizeof(params.startPos));
        std::memcpy(params.endPos, join.second.data(), sizeof(params.endPos));
        params.direction = 1;
        const PolyRef c = m.mesh.AddOffMeshConnection(params);
        const OffMeshConnection* record = m.mesh.GetOffMeshConnection(c);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->endPoints[0].connected, 1);
        EXPECT_EQ(record->endPoints[1].connected, 1);
        // The snapped heights show that the start landed on the lower floor and the end on the
        // upper one, 3 units above.
        EXPECT_FLOAT_EQ(record->endPoints[0].snappedPos[1], 0.0f);
        EXPECT_FLOAT_EQ(record->endPoints[1].snappedPos[1], 3.0f);
    }
    // The connections join the floors.
    EXPECT_EQ(m.Flood(*byHeight.begin()->second.begin()).size(), polys.size());
}

TEST(NavMeshWriter, ARampsTilesLinkAlongTheSlope)
{
    WriterMesh m(1.0f);
    NavTileDesc desc;
    // One height function shapes all the tiles, so vertices on both sides of a shared border get
    // equal heights and the portals can meet.
    desc.height = MakeNavRampHeight(0.5f, 2.5f, 1.0f);
    for (const std::vector<unsigned char>& tile : WriteNavFloorTiles(desc, 3, 1, 2))
        m.Add(tile);
    const std::vector<PolyRef> polys = m.Polys();
    // Three tiles of 2 x 2 quads.
    ASSERT_EQ(polys.size(), 12u);
    EXPECT_EQ(m.Flood(polys[0]).size(), polys.size());
    // Both start far outside the ramp's range, so the first vertex replaces them.
    float low = 1e9f;
    float high = -1e9f;
    for (PolyRef ref : polys)
    {
        float verts[3 * kNavMaxVertsPerPoly];
        const int n = m.mesh.GetPolyGeometry(ref, verts, nullptr, 0);
        for (int i = 0; i < n; ++i)
        {
            low = std::min(low, verts[3 * i + 1]);
            high = std::max(high, verts[3 * i + 1]);
            EXPECT_FLOAT_EQ(verts[3 * i + 1], desc.height(verts[3 * i], verts[3 * i + 2]));
        }
    }
    // Compared exactly: the lowest and highest vertices must sit on the ramp's end heights, not
    // merely near them.
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 1.0f);
}
