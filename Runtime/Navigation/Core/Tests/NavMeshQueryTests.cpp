/*
 * Runs the navigation queries on meshes built in memory and checks their results, status flags,
 * memory use and behaviour when tiles change under a search. QueryMesh keeps the mesh, the tile
 * memory, one query object created on first use and the filter together. Its Find takes two
 * positions through the whole chain: nearest polygons, a sliced search, finalizing, copying the
 * corridor and turning it into corner points. The memory tests install counting allocators with
 * global counters, and have to put the defaults back once their mesh is gone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <vector>

#include "Runtime/Navigation/Core/NavMeshAlloc.h"
#include "Runtime/Navigation/Core/NavMeshGeometry.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Core/TestSupport/ReferencePathSearch.h"
#include "Runtime/Navigation/Core/TiledNavMesh.h"
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"
#include "TestSupport/LogCapture.h"

namespace
{
// What one Find produced. points holds three floats for each entry of flags and pointRefs. When
// the corridor is empty these three stay empty and straightStatus stays 0, so finalStatus has to
// be looked at first.
struct Path
{
    NavStatus searchStatus = 0;
    NavStatus finalStatus = 0;
    std::vector<PolyRef> polys;
    std::vector<float> points;
    std::vector<uint8_t> flags;
    std::vector<PolyRef> pointRefs;
    NavStatus straightStatus = 0;
};

// Tests change filter between calls, and Nearest and Find pass it to the query each time. query
// stays null until first use, so a test can put in one of another size beforehand.
struct QueryMesh
{
    TiledNavMesh mesh;
    std::vector<std::vector<uint32_t>> blocks;
    NavMeshQuery* query = nullptr;
    QueryFilter filter;

    explicit QueryMesh(float tileSize = 1.0f)
    {
        const NavMeshParams params = {tileSize, 2.0f, 0.5f, 0.4f, 0.1f};
        EXPECT_EQ(mesh.Init(params), kNavSuccess);
    }
    // The query was created on a pointer to this mesh, so it goes first. The tile blocks are
    // members and outlive both steps.
    ~QueryMesh()
    {
        DestroyNavMeshQuery(query);
        mesh.Release();
    }
    PolyRef Add(const std::vector<unsigned char>& bytes, int owner = 1)
    {
        // Whole 32-bit words keep the tile data aligned: 10 bytes take 3 words. The inner buffers
        // do not move when blocks grows, so earlier tiles keep their addresses.
        blocks.emplace_back((bytes.size() + 3) / 4);
        std::memcpy(blocks.back().data(), bytes.data(), bytes.size());
        PolyRef ref = 0;
        EXPECT_EQ(mesh.AddTile(reinterpret_cast<unsigned char*>(blocks.back().data()), int(bytes.size()), 0, owner, &ref), kNavSuccess);
        return ref;
    }
    // Every tile gets the same whole soup and differs only in its x and y. tileSize has to match
    // the size given to the constructor, as in QueryMesh(4.0f) with AddSoup(1, 1, soup, 4.0f).
    void AddSoup(int tilesX, int tilesZ, const std::vector<NavSoupPolygon>& soup, float tileSize = 1.0f, NavHeightFunction height = {})
    {
        for (int y = 0; y < tilesZ; ++y)
            for (int x = 0; x < tilesX; ++x)
            {
                NavTileDesc desc;
                desc.x = x;
                desc.y = y;
                desc.tileSize = tileSize;
                desc.height = height;
                Add(WriteNavMeshTile(desc, soup));
            }
    }
    // maxNodes counts only in the call that creates the query; later calls return the existing
    // object whatever they ask for.
    NavMeshQuery& Query(int maxNodes = 2048)
    {
        if (query == nullptr)
            query = CreateNavMeshQuery(&mesh, maxNodes);
        EXPECT_NE(query, nullptr);
        return *query;
    }
    // Returns 0 when no polygon is in reach, which the query itself counts as success. The
    // vertical extent of 1 keeps floors that lie 3 apart from being mistaken for each other.
    PolyRef Nearest(const float p[3], float snapped[3] = nullptr)
    {
        const float extents[3] = {0.5f, 1.0f, 0.5f};
        PolyRef ref = 0;
        float point[3];
        EXPECT_EQ(Query().FindNearestPoly(p, extents, &filter, &ref, point), kNavSuccess);
        if (snapped != nullptr)
            std::memcpy(snapped, point, sizeof(point));
        return ref;
    }
    // budget is handed to each update slice, so a small one stretches the same search over many
    // calls. maxPath and maxPoints set the capacities reported to the query, which lets a test
    // provoke kNavBufferTooSmall.
    Path Find(const float start[3], const float end[3], int budget = 65535, int maxPath = 256, int maxPoints = 256)
    {
        Path path;
        float s[3];
        float e[3];
        const PolyRef startRef = Nearest(start, s);
        const PolyRef endRef = Nearest(end, e);
        NavMeshQuery& q = Query();
        path.searchStatus = q.InitPathSearch(startRef, endRef, s, e, &filter);
        // Stops as soon as the in-progress bit is gone, also when InitPathSearch failed. The cap
        // on slices turns a search that never ends into a failed expectation instead of a hang.
        for (int slices = 0; (path.searchStatus & kNavInProgress) && slices < 1000000; ++slices)
            path.searchStatus = q.UpdatePathSearch(budget, nullptr);
        int count = 0;
        path.finalStatus = q.FinalizePathSearch(&count);
        // At least one element, so that data() points at storage even for a maxPath of 0. The
        // vector is then cut to the number of polygons copied.
        path.polys.resize(size_t(std::max(maxPath, 1)));
        q.CopyPathSearchResult(path.polys.data(), &count, maxPath);
        path.polys.resize(size_t(count));
        // The straight path needs a first polygon to start from, so an empty corridor skips it.
        if (count > 0)
        {
            path.points.resize(3 * size_t(maxPoints));
            path.flags.resize(size_t(maxPoints));
            path.pointRefs.resize(size_t(maxPoints));
            int points = 0;
            path.straightStatus = q.FindStraightPath(s, e, path.polys.data(), count, path.points.data(), path.flags.data(),
                                                     path.pointRefs.data(), &points, maxPoints);
            // Cut to the real number of corners, so the tests can use flags.size() as the corner
            // count and back() as the goal.
            path.points.resize(3 * size_t(points));
            path.flags.resize(size_t(points));
            path.pointRefs.resize(size_t(points));
        }
        return path;
    }
    // Averages the corner points, which for the rectangles used here is the centre. A count of 0
    // skips the loop and leaves the origin.
    void Centroid(PolyRef ref, float out[3]) const
    {
        float verts[3 * kNavMaxVertsPerPoly];
        const int n = mesh.GetPolyGeometry(ref, verts, nullptr, 0);
        out[0] = out[1] = out[2] = 0.0f;
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                out[k] += verts[3 * i + k] / float(n);
    }
};

// A floor of 4 x 4 m with a hole over x 1.5..2.5, z 1..3: the eight
// rectangles of a 3 x 3 grid round it, so that every corridor holds the
// shortest way.
std::vector<NavSoupPolygon> FloorWithHole()
{
    const float xs[4] = {0.0f, 1.5f, 2.5f, 4.0f};
    const float zs[4] = {0.0f, 1.0f, 3.0f, 4.0f};
    std::vector<NavSoupPolygon> soup;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
        {
            if (row == 1 && col == 1)
                continue;
            NavSoupPolygon quad;
            quad.vertCount = 4;
            // Corners run from low x and low z along +z first, then +x, the same winding as the
            // quads built for the area cost test.
            const float corners[4][2] = {{xs[col], zs[row]}, {xs[col], zs[row + 1]}, {xs[col + 1], zs[row + 1]}, {xs[col + 1], zs[row]}};
            std::memcpy(quad.xz, corners, sizeof(corners));
            soup.push_back(quad);
        }
    return soup;
}

void ExpectPoint(const float* p, float x, float z)
{
    // Height is left out on purpose; tests that care about it check the y value themselves.
    EXPECT_NEAR(p[0], x, 1e-4f);
    EXPECT_NEAR(p[2], z, 1e-4f);
}
} // namespace

TEST(NavMeshQueryObject, PoolsAreSizedFromTheNodeCount)
{
    QueryMesh m;
    // The expected sizes are a quarter of the node count brought up to a power of two: 500 / 4 =
    // 125 gives 128, 65535 gives 16384, and a single node still gets one bucket.
    struct Case
    {
        int maxNodes;
        int hashSize;
    } cases[] = {{4096, 1024}, {500, 128}, {1, 1}, {65535, 16384}};
    for (const Case& c : cases)
    {
        NavMeshQuery* q = CreateNavMeshQuery(&m.mesh, c.maxNodes);
        ASSERT_NE(q, nullptr) << c.maxNodes;
        EXPECT_EQ(q->GetNodePool().GetHashSize(), c.hashSize) << c.maxNodes;
        DestroyNavMeshQuery(q);
    }
    // 65535 is accepted above and 65536 refused. Init returns the reason, while the creating
    // function can only answer with null.
    NavMeshQuery q;
    EXPECT_EQ(q.Init(&m.mesh, 65536), kNavFailure | kNavInvalidParam);
    EXPECT_EQ(CreateNavMeshQuery(&m.mesh, 65536), nullptr);
}

TEST(NavMeshQueryPaths, GoesRoundTheHoleOnItsShorterSide)
{
    QueryMesh m(4.0f);
    m.AddSoup(1, 1, FloorWithHole(), 4.0f);
    // Past the hole's z 1 side the way is about 1.17 + 1 + 1.08 = 3.24 m, past its z 3 side about
    // 4.61 m. The gap is wide enough that rounding cannot swap the two.
    const float start[3] = {0.5f, 0.0f, 1.6f};
    const float end[3] = {3.5f, 0.0f, 1.4f};
    const Path path = m.Find(start, end);
    EXPECT_EQ(path.finalStatus, kNavSuccess);
    ASSERT_EQ(path.flags.size(), 4u);
    ExpectPoint(&path.points[0], 0.5f, 1.6f);
    ExpectPoint(&path.points[3], 1.5f, 1.0f);
    ExpectPoint(&path.points[6], 2.5f, 1.0f);
    ExpectPoint(&path.points[9], 3.5f, 1.4f);
    EXPECT_EQ(path.flags, (std::vector<uint8_t>{kNavStraightPathStart, 0, 0, kNavStraightPathEnd}));
    EXPECT_EQ(path.pointRefs.front(), path.polys.front());
    // The goal entry carries ref 0 rather than the polygon it lies in.
    EXPECT_EQ(path.pointRefs.back(), 0u);
    // Mirrored, the other side is the shorter one.
    const float start2[3] = {0.5f, 0.0f, 2.4f};
    const float end2[3] = {3.5f, 0.0f, 2.6f};
    const Path other = m.Find(start2, end2);
    ASSERT_EQ(other.flags.size(), 4u);
    ExpectPoint(&other.points[3], 1.5f, 3.0f);
    ExpectPoint(&other.points[6], 2.5f, 3.0f);
}

namespace
{
// The cells of the maze's one way from cell a to cell b.
std::vector<int> MazeWay(const NavMaze& maze, int a, int b)
{
    // A breadth-first search in which parent also marks visited cells; a is its own parent so that
    // it is not entered again. b has to be reachable from a, because the way back follows parents
    // until it meets a.
    std::vector<int> parent(maze.open.size(), -1);
    std::queue<int> open;
    open.push(a);
    parent[size_t(a)] = a;
    const int dx[4] = {1, 0, -1, 0};
    const int dz[4] = {0, 1, 0, -1};
    // Same order as dx and dz, so index d means one direction in all three arrays.
    const uint8_t bit[4] = {NavMaze::kOpenPosX, NavMaze::kOpenPosZ, NavMaze::kOpenNegX, NavMaze::kOpenNegZ};
    while (!open.empty())
    {
        const int cell = open.front();
        open.pop();
        for (int d = 0; d < 4; ++d)
            if (maze.open[size_t(cell)] & bit[d])
            {
                // A step in z is a whole row: with a width of 8, cell 10 leads to 18. There is no
                // bounds test, so the open bits alone keep next inside the grid.
                const int next = cell + dz[d] * maze.width + dx[d];
                if (parent[size_t(next)] < 0)
                {
                    parent[size_t(next)] = cell;
                    open.push(next);
                }
            }
    }
    std::vector<int> way;
    // Walks back from b and inserts in front, which yields the order from a to b. For a equal to b
    // the loop does nothing and the way is that one cell.
    for (int cell = b; cell != a; cell = parent[size_t(cell)])
        way.insert(way.begin(), cell);
    way.insert(way.begin(), a);
    return way;
}

// Unit cells in an 8 x 8 grid are spread over 4 x 4 tiles of size 2. The base is built first, then
// maze, then the constructor body runs, so the soup is ready when AddSoup reads it.
struct MazeMesh : QueryMesh
{
    NavMaze maze = MakeNavMaze(8, 8, 1.0f, 5);
    MazeMesh() : QueryMesh(2.0f) { AddSoup(4, 4, maze.soup, 2.0f); }

    // The cells the corridor passes, in order (passages on a cell boundary
    // belong to neither).
    std::vector<int> Cells(const std::vector<PolyRef>& polys) const
    {
        // A centroid on a whole number in x or z marks a passage and is skipped. Otherwise (2.5,
        // 1.5) becomes cell 1 * 8 + 2 = 10. Neighbouring polygons of one cell count once, but a
        // cell entered again later is listed again, so a detour would show.
        std::vector<int> cells;
        for (PolyRef ref : polys)
        {
            float c[3];
            Centroid(ref, c);
            if (std::fabs(c[0] - std::round(c[0])) < 1e-4f || std::fabs(c[2] - std::round(c[2])) < 1e-4f)
                continue;
            const int cell = int(std::floor(c[2])) * maze.width + int(std::floor(c[0]));
            if (cells.empty() || cells.back() != cell)
                cells.push_back(cell);
        }
        return cells;
    }
};
} // namespace

TEST(NavMeshQueryPaths, TheMazeCorridorIsItsOneWayWhateverTheBudget)
{
    MazeMesh m;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> cell(0, 63);
    for (int pair = 0; pair < 500; ++pair)
    {
        const int a = cell(rng);
        // The offset lies in 1..63, so b is never a. With a = 10, a draw of 62 gives 73 % 64 = 9,
        // and a draw of 63 wraps to an offset of 1 and gives 11.
        const int b = (a + 1 + cell(rng) % 63) % 64;
        // The centre of the cell: 10 gives x 2.5 and z 1.5.
        const float start[3] = {float(a % 8) + 0.5f, 0.0f, float(a / 8) + 0.5f};
        const float end[3] = {float(b % 8) + 0.5f, 0.0f, float(b / 8) + 0.5f};
        const Path path = m.Find(start, end);
        ASSERT_EQ(path.finalStatus, kNavSuccess) << a << " -> " << b;
        EXPECT_EQ(m.Cells(path.polys), MazeWay(m.maze, a, b)) << a << " -> " << b;
        for (int budget : {1, 7})
        {
            // Slicing is repeated for the first 50 pairs only, which keeps the run short. The
            // polygon lists have to be identical, which is stricter than the comparison of cells
            // above.
            if (pair < 50)
            {
                EXPECT_EQ(m.Find(start, end, budget).polys, path.polys) << "budget " << budget;
            }
        }
        // Corners turn only round the inner corners of the maze's squares
        // and passages, a quarter cell in from the cell lines.
        for (size_t i = 1; i + 1 < path.flags.size(); ++i)
        {
            EXPECT_EQ(path.flags[i], 0);
            for (int axis : {0, 2})
            {
                // The fractional part of the coordinate, so a corner at x 2.75 gives 0.75 and
                // passes.
                const float f = path.points[3 * i + size_t(axis)] - std::floor(path.points[3 * i + size_t(axis)]);
                EXPECT_TRUE(std::fabs(f - 0.25f) < 1e-4f || std::fabs(f - 0.75f) < 1e-4f) << a << " -> " << b << " corner " << i;
            }
        }
        // Every leg of the corners is walkable and the last is the goal.
        ASSERT_GE(path.flags.size(), 2u);
        EXPECT_EQ(path.flags.back(), kNavStraightPathEnd);
        ExpectPoint(&path.points[path.points.size() - 3], end[0], end[2]);
        for (size_t i = 0; i + 1 < path.flags.size(); ++i)
        {
            const float* p = &path.points[3 * i];
            const float* q = &path.points[3 * i + 3];
            // Both ends are drawn in by a thousandth of the leg. Corners lie exactly on wall
            // corners, where rounding would decide which polygon is nearest and whether the ray
            // touches the wall.
            const float from[3] = {p[0] + 1e-3f * (q[0] - p[0]), p[1], p[2] + 1e-3f * (q[2] - p[2])};
            const float to[3] = {q[0] - 1e-3f * (q[0] - p[0]), q[1], q[2] - 1e-3f * (q[2] - p[2])};
            NavRaycastHit hit;
            ASSERT_EQ(m.Query().Raycast(m.Nearest(from), from, to, &m.filter, &hit, nullptr, nullptr, 0), kNavSuccess);
            // A t of exactly 1 means the ray got to its end without meeting a wall.
            EXPECT_EQ(hit.t, 1.0f) << a << " -> " << b << " leg " << i;
        }
    }
}

TEST(NavMeshQueryPaths, OutOfNodesAndUnreachableGoalsGivePartialPaths)
{
    {
        MazeMesh m;
        // Set before anything calls Query, which would otherwise create one with 2048 nodes. Eight
        // nodes cannot reach across the maze, and they also bound the length of the partial
        // corridor.
        m.query = CreateNavMeshQuery(&m.mesh, 8);
        const float start[3] = {0.5f, 0.0f, 0.5f};
        const float end[3] = {7.5f, 0.0f, 7.5f};
        const Path path = m.Find(start, end);
        EXPECT_TRUE(path.searchStatus & kNavOutOfNodes);
        EXPECT_EQ(path.finalStatus, kNavSuccess | kNavOutOfNodes | kNavPartialResult);
        EXPECT_FALSE(path.polys.empty());
        EXPECT_LE(path.polys.size(), 8u);
    }
    // Two floors of tiles with a gap: the goal's floor cannot be reached.
    QueryMesh m;
    // One descriptor serves both floors. Only x changes, from 0 to 2, so place 1 stays empty and
    // the two tiles share no border.
    NavTileDesc desc;
    m.Add(WriteNavMeshTile(desc, MakeNavFloorSoup(1, 1, 1.0f, 2)));
    desc.x = 2;
    m.Add(WriteNavMeshTile(desc, MakeNavFloorSoup(3, 1, 1.0f, 2)));
    const float start[3] = {0.25f, 0.0f, 0.25f};
    const float end[3] = {2.75f, 0.0f, 0.75f};
    const Path path = m.Find(start, end);
    // kNavOutOfNodes is absent here: the search ended because it had tried everything it could
    // reach, not because the pool was full.
    EXPECT_EQ(path.finalStatus, kNavSuccess | kNavPartialResult);
    ASSERT_FALSE(path.polys.empty());
    // It ends in the polygon nearest the goal: the one at x 0.5..1, z 0.5..1.
    float c[3];
    m.Centroid(path.polys.back(), c);
    EXPECT_FLOAT_EQ(c[0], 0.75f);
    EXPECT_FLOAT_EQ(c[2], 0.75f);
}

TEST(NavMeshQueryPaths, BuffersReachedExactlySayTheyAreTooSmall)
{
    QueryMesh m;
    // A row of three tiles with one polygon each, so the corridor is exactly three long and the
    // straight way has no corner between its ends.
    m.AddSoup(3, 1, MakeNavFloorSoup(3, 1, 1.0f, 1));
    const float start[3] = {0.5f, 0.0f, 0.5f};
    const float end[3] = {2.5f, 0.0f, 0.5f};
    const Path whole = m.Find(start, end);
    ASSERT_EQ(whole.polys.size(), 3u);
    EXPECT_EQ(whole.flags.size(), 2u);
    EXPECT_EQ(whole.straightStatus, kNavSuccess);
    // A buffer filled to the last entry counts as too small even if nothing was left out, so three
    // polygons need room for four before the flag stays away.
    struct Case
    {
        int maxPath;
        size_t count;
        bool tooSmall;
    } cases[] = {{2, 2, true}, {3, 3, true}, {4, 3, false}};
    for (const Case& c : cases)
    {
        float s[3];
        float e[3];
        NavMeshQuery& q = m.Query();
        const PolyRef a = m.Nearest(start, s);
        const PolyRef b = m.Nearest(end, e);
        ASSERT_EQ(q.InitPathSearch(a, b, s, e, &m.filter), kNavInProgress);
        ASSERT_EQ(q.UpdatePathSearch(100, nullptr), kNavSuccess);
        // Finalizing reports the full corridor of 3. The copy then overwrites count with the
        // number it wrote, which is 2 for a maxPath of 2.
        int count = 0;
        ASSERT_EQ(q.FinalizePathSearch(&count), kNavSuccess);
        EXPECT_EQ(count, 3);
        std::vector<PolyRef> path(4);
        EXPECT_EQ(q.CopyPathSearchResult(path.data(), &count, c.maxPath), kNavSuccess | (c.tooSmall ? kNavBufferTooSmall : 0));
        EXPECT_EQ(size_t(count), c.count);
        EXPECT_EQ(path[0], whole.polys[0]);
    }
    // Two corners into a buffer of two: full, though nothing was dropped.
    const Path exact = m.Find(start, end, 65535, 256, 2);
    EXPECT_EQ(exact.flags.size(), 2u);
    EXPECT_EQ(exact.straightStatus, kNavSuccess | kNavBufferTooSmall);
}

TEST(NavMeshQueryPaths, WithinOnePolygon)
{
    QueryMesh m;
    m.AddSoup(1, 1, MakeNavFloorSoup(1, 1, 1.0f, 1));
    const float start[3] = {0.2f, 0.0f, 0.2f};
    const float end[3] = {0.8f, 0.0f, 0.7f};
    const Path path = m.Find(start, end);
    ASSERT_EQ(path.polys.size(), 1u);
    EXPECT_EQ(path.finalStatus, kNavSuccess);
    ASSERT_EQ(path.flags, (std::vector<uint8_t>{kNavStraightPathStart, kNavStraightPathEnd}));
    ExpectPoint(&path.points[3], 0.8f, 0.7f);
    // A goal only 1/32768 from the start merges with it. One point is left, and it carries the end
    // flag rather than the start flag.
    const float near[3] = {0.2f + 1.0f / 32768.0f, 0.0f, 0.2f};
    const Path same = m.Find(start, near);
    ASSERT_EQ(same.flags.size(), 1u);
    EXPECT_EQ(same.flags[0], kNavStraightPathEnd);
    // An invalid corridor start.
    const PolyRef none = 0;
    float points[6];
    // Preset to something other than 0, so the check below proves that the failing call clears it.
    int count = 5;
    EXPECT_EQ(m.Query().FindStraightPath(start, end, &none, 1, points, nullptr, nullptr, &count, 2), kNavFailure | kNavInvalidParam);
    EXPECT_EQ(count, 0);
}

TEST(NavMeshQueryPaths, ConnectionsJoinFloorsAndOneWayIsNeverTakenBackwards)
{
    QueryMesh m;
    const NavTwoFloors floors = MakeNavTwoFloorsSoup(2, 2, 1.0f, 2, 3.0f);
    m.AddSoup(2, 2, floors.soup);
    // Up at the first join one way, both ways at the second.
    PolyRef connections[2];
    for (int i = 0; i < 2; ++i)
    {
        // Zeroing the struct first gives the fields not set here a defined value. The loop index
        // doubles as direction: 0 for the one-way join, 1 for the two-way one.
        OffMeshConnectionParams params = {};
        std::memcpy(params.startPos, floors.joins[size_t(i)].first.data(), sizeof(params.startPos));
        std::memcpy(params.endPos, floors.joins[size_t(i)].second.data(), sizeof(params.endPos));
        params.costModifier = -1.0f;
        params.direction = uint8_t(i);
        params.flags = 1;
        connections[i] = m.mesh.AddOffMeshConnection(params);
        ASSERT_NE(connections[i], 0u);
    }
    // The two points differ in height alone, so a way between them has to use a connection.
    const float low[3] = {0.75f, 0.0f, 0.5f};
    const float high[3] = {0.75f, 3.0f, 0.5f};
    const Path up = m.Find(low, high);
    EXPECT_EQ(up.finalStatus, kNavSuccess);
    ASSERT_GE(up.flags.size(), 3u);
    // The one-way connection near the start is the short way up.
    size_t entry = 0;
    // Index 0 is the start point, so an entry still 0 after the loop means that no connection was
    // found. If there were several, the last would be kept.
    for (size_t i = 0; i < up.flags.size(); ++i)
        if (up.flags[i] == kNavStraightPathOffMeshConnection)
            entry = i;
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(up.pointRefs[entry], connections[0]);
    ExpectPoint(&up.points[3 * entry], floors.joins[0].first[0], floors.joins[0].first[2]);
    EXPECT_FLOAT_EQ(up.points[3 * entry + 1], 0.0f);

    // Down again it must use the two-way connection at the far corner.
    const Path down = m.Find(high, low);
    EXPECT_EQ(down.finalStatus, kNavSuccess);
    bool usedOneWay = false;
    bool usedTwoWay = false;
    for (PolyRef ref : down.polys)
    {
        usedOneWay |= ref == connections[0];
        usedTwoWay |= ref == connections[1];
    }
    EXPECT_FALSE(usedOneWay);
    EXPECT_TRUE(usedTwoWay);
    float left[3];
    float right[3];
    // Asked for the portal from the upper floor into the one-way connection, the query answers
    // with plain failure, without kNavInvalidParam.
    EXPECT_EQ(m.Query().GetPortalPoints(down.polys[0], connections[0], left, right), kNavFailure);
}

TEST(NavMeshQueryPaths, AreaCostsDecideBetweenDetourAndCrossing)
{
    // A band of area 3 over z 1..2 with a gap of area 0 at x 2.5..3; the walk
    // from z 0.5 to z 2.5 at x 0.5 crosses the band or goes round by the gap.
    std::vector<NavSoupPolygon> soup;
    const float xs[3] = {0.0f, 2.5f, 3.0f};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 2; ++col)
        {
            NavSoupPolygon quad;
            quad.vertCount = 4;
            const float z0 = float(row);
            const float corners[4][2] = {{xs[col], z0}, {xs[col], z0 + 1.0f}, {xs[col + 1], z0 + 1.0f}, {xs[col + 1], z0}};
            std::memcpy(quad.xz, corners, sizeof(corners));
            // Only the wide quad of the middle row is costly; the narrow one beside it is the gap.
            quad.area = row == 1 && col == 0 ? 3 : 0;
            soup.push_back(quad);
        }
    const float start[3] = {0.5f, 0.0f, 0.5f};
    const float end[3] = {0.5f, 0.0f, 2.5f};
    // Through: 2 m on area 0 and 1 m on area 3. Round: to the gap and back,
    // at least the two legs to its near corners and the metre through it.
    const float around = 2.0f * std::hypot(2.0f, 0.5f) + 1.0f;
    for (float cost3 : {1.5f, 2.0f, 10.0f, 50.0f})
    {
        const bool through = 2.0f + cost3 < around;
        QueryMesh m(4.0f);
        m.AddSoup(1, 1, soup, 4.0f);
        m.filter.areaCost[3] = cost3;
        const Path path = m.Find(start, end);
        ASSERT_EQ(path.finalStatus, kNavSuccess);
        bool crossed = false;
        for (PolyRef ref : path.polys)
            crossed |= m.mesh.GetPolyArea(ref) == 3;
        EXPECT_EQ(crossed, through) << "cost " << cost3;
        // Crossing takes one quad per row. Going round adds the two narrow quads at the turns,
        // which makes five.
        EXPECT_EQ(path.polys.size(), crossed ? 3u : 5u) << "cost " << cost3;
    }
}

TEST(NavMeshQuerySpatial, RaycastsStopAtWallsAndFilteredPolygons)
{
    QueryMesh m;
    m.AddSoup(2, 1, MakeNavAreaStripsSoup(2, 1, 1.0f, 2, 3, 4));
    m.filter.areaCost[3] = 2.0f;
    m.filter.areaCost[4] = 5.0f;
    NavMeshQuery& q = m.Query();
    const float a[3] = {0.1f, 0.0f, 0.1f};
    const float b[3] = {0.4f, 0.0f, 0.4f};
    NavRaycastHit hit;
    PolyRef path[4];
    int count = 0;
    const PolyRef start = m.Nearest(a);
    ASSERT_EQ(q.Raycast(start, a, b, &m.filter, &hit, path, &count, 4), kNavSuccess);
    EXPECT_EQ(hit.t, 1.0f);
    EXPECT_EQ(hit.normal[0], 0.0f);
    EXPECT_EQ(hit.normal[1], 0.0f);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(hit.lastRef, start);
    EXPECT_EQ(hit.hitRef, start);
    // The ray stays in area 3, so its length of about 0.424 is weighted by 2 and costs about
    // 0.849. Having met nothing, it names the start polygon as both last and hit.
    EXPECT_NEAR(hit.pathCost, 2.0f * std::sqrt(0.18f), 1e-5f);

    // Into the wall at z = 0 from inside: t at the wall, normal along -z.
    const float c[3] = {0.25f, 0.0f, 0.5f};
    const float d[3] = {0.25f, 0.0f, -0.5f};
    ASSERT_EQ(q.Raycast(m.Nearest(c), c, d, &m.filter, &hit, path, &count, 4), kNavSuccess);
    EXPECT_NEAR(hit.t, 0.5f, 1e-5f);
    EXPECT_NEAR(hit.normal[0], 0.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(hit.normal[1]), 1.0f, 1e-6f);
    // A real wall has no polygon behind it, so hitRef is 0. That tells it apart from a stop at a
    // polygon the filter refuses.
    EXPECT_EQ(hit.hitRef, 0u);

    // Across x: strip 4 is filtered out, so the ray stops entering it.
    QueryFilter only3 = m.filter;
    // The mask has one bit per area, so this lets in area 3 alone.
    only3.includeMask = 1u << 3;
    const float e[3] = {0.25f, 0.0f, 0.25f};
    const float f[3] = {1.75f, 0.0f, 0.25f};
    ASSERT_EQ(q.Raycast(m.Nearest(e), e, f, &only3, &hit, path, &count, 4), kNavSuccess);
    // The strip ends at x 0.5, which is 0.25 along a ray 1.5 long, so t is about 0.167. hitRef
    // names the refused polygon, but it is not counted in the path.
    EXPECT_NEAR(hit.t, 0.25f / 1.5f, 1e-5f);
    ASSERT_NE(hit.hitRef, 0u);
    EXPECT_EQ(m.mesh.GetPolyArea(hit.hitRef), 4);
    EXPECT_EQ(count, 1);
    // A path buffer too small to hold the crossed polygons says so.
    ASSERT_EQ(q.Raycast(m.Nearest(e), e, f, &m.filter, &hit, path, &count, 2), kNavSuccess | kNavBufferTooSmall);
    // The buffer limits only the list of polygons; the ray itself still runs to its end.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(hit.t, 1.0f);
}

TEST(NavMeshQuerySpatial, MoveAlongSurfaceReachesTheTargetOrSlidesAlongTheWall)
{
    QueryMesh m;
    m.AddSoup(2, 1, MakeNavFloorSoup(2, 1, 1.0f, 2));
    NavMeshQuery& q = m.Query();
    const float start[3] = {0.25f, 0.0f, 0.25f};
    const PolyRef ref = m.Nearest(start);
    float result[3];
    PolyRef visited[16];
    int count = 0;
    const float target[3] = {1.3f, 0.0f, 0.6f};
    ASSERT_EQ(q.MoveAlongSurface(ref, start, target, &m.filter, result, visited, &count, 16), kNavSuccess);
    ExpectPoint(result, 1.3f, 0.6f);
    ASSERT_GE(count, 2);
    // The chain begins with the start polygon and ends with the one under the result. In the wall
    // case further down it never leaves the start polygon, so its count is 1.
    EXPECT_EQ(visited[0], ref);
    EXPECT_EQ(visited[count - 1], m.Nearest(target));
    // Beyond the wall at z = 0: the nearest point on it.
    const float beyond[3] = {0.4f, 0.0f, -0.3f};
    ASSERT_EQ(q.MoveAlongSurface(ref, start, beyond, &m.filter, result, visited, &count, 16), kNavSuccess);
    ExpectPoint(result, 0.4f, 0.0f);
    EXPECT_EQ(count, 1);
    // A chain of exactly maxVisited entries is reported as cut.
    ASSERT_EQ(q.MoveAlongSurface(ref, start, target, &m.filter, result, visited, &count, 16), kNavSuccess);
    const int whole = count;
    EXPECT_EQ(q.MoveAlongSurface(ref, start, target, &m.filter, result, visited, &count, whole), kNavSuccess | kNavBufferTooSmall);
    EXPECT_EQ(count, whole);
}

TEST(NavMeshQuerySpatial, HeightsNearestPolygonsAndBadInput)
{
    QueryMesh m;
    const NavHeightFunction ramp = MakeNavRampHeight(0.5f, 2.5f, 1.0f);
    // The lambda is called once and the returned vector is bound to the range, so the tiles live
    // until the loop is done.
    for (const std::vector<unsigned char>& tile : [&] {
             NavTileDesc desc;
             desc.height = ramp;
             return WriteNavFloorTiles(desc, 3, 1, 4);
         }())
        m.Add(tile);
    NavMeshQuery& q = m.Query();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> x(0.0f, 3.0f);
    std::uniform_real_distribution<float> z(0.0f, 1.0f);
    for (int i = 0; i < 1000; ++i)
    {
        // The height is filled in from the ramp, so that the search box, which reaches just 0.5 up
        // and down, is centred on the surface.
        float p[3] = {x(rng), 0.0f, z(rng)};
        p[1] = ramp(p[0], p[2]);
        PolyRef ref = 0;
        float point[3];
        const float extents[3] = {0.1f, 0.5f, 0.1f};
        ASSERT_EQ(q.FindNearestPoly(p, extents, &m.filter, &ref, point), kNavSuccess);
        ASSERT_NE(ref, 0u);
        float h = 0.0f;
        ASSERT_EQ(q.GetPolyHeight(ref, p, &h), kNavSuccess);
        EXPECT_NEAR(h, ramp(p[0], p[2]), 1e-4f) << p[0] << ", " << p[2];
        EXPECT_NEAR(point[1], ramp(p[0], p[2]), 1e-4f);
    }
    // Outside every detail triangle: the nearest triangle edge's height.
    const float outside[3] = {1.6f, 0.0f, -0.5f};
    const float inside[3] = {1.6f, ramp(1.6f, 0.1f), 0.1f};
    float h = 0.0f;
    ASSERT_EQ(q.GetPolyHeight(m.Nearest(inside), outside, &h), kNavSuccess);
    EXPECT_NEAR(h, ramp(1.6f, 0.0f), 1e-4f);

    const float far[3] = {10.0f, 0.0f, 10.0f};
    const float extents[3] = {0.5f, 1.0f, 0.5f};
    // ref and point start with other values, so the zeros below prove that a miss writes its
    // outputs. Finding nothing is a success with ref 0, not a failure.
    PolyRef ref = 7;
    float point[3] = {1, 1, 1};
    EXPECT_EQ(q.FindNearestPoly(far, extents, &m.filter, &ref, point), kNavSuccess);
    EXPECT_EQ(ref, 0u);
    EXPECT_EQ(point[0], 0.0f);
    EXPECT_EQ(point[1], 0.0f);
    EXPECT_EQ(point[2], 0.0f);

    // NaN compares false with every number, so ordinary range tests do not catch it. The calls
    // below put it in a position, an extent or a radius, and each has to refuse with
    // kNavInvalidParam.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float bad[3] = {nan, 0.0f, 0.0f};
    const PolyRef good = m.Nearest(inside);
    NavRaycastHit hit;
    float result[3];
    PolyRef refs[4];
    int count = 3;
    float distance;
    float normal[3];
    EXPECT_EQ(q.FindNearestPoly(bad, extents, &m.filter, &ref, point), kNavFailure | kNavInvalidParam);
    EXPECT_EQ(q.FindNearestPoly(inside, bad, &m.filter, &ref, point), kNavFailure | kNavInvalidParam);
    EXPECT_EQ(q.InitPathSearch(good, good, bad, inside, &m.filter), kNavFailure | kNavInvalidParam);
    EXPECT_EQ(q.Raycast(good, inside, bad, &m.filter, &hit, nullptr, nullptr, 0), kNavFailure | kNavInvalidParam);
    EXPECT_EQ(q.MoveAlongSurface(good, bad, inside, &m.filter, result, refs, &count, 4), kNavFailure | kNavInvalidParam);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(q.FindLocalNeighbourhood(good, inside, nan, &m.filter, refs, nullptr, &count, 4), kNavFailure | kNavInvalidParam);
    EXPECT_EQ(q.FindDistanceToWall(good, bad, &m.filter, &distance, point, normal, nullptr), kNavFailure | kNavInvalidParam);
}

TEST(NavMeshQuerySpatial, WallsAndTheDistanceToThem)
{
    // A corridor 0.5 wide along x over two tiles: z 0.25..0.75.
    QueryMesh m;
    std::vector<NavSoupPolygon> soup;
    // Quads are 0.25 wide, and their first corner carries their lowest z. The test keeps the rows
    // starting at 0.25 and 0.5 and drops the ones at 0 and 0.75.
    for (const NavSoupPolygon& quad : MakeNavFloorSoup(2, 1, 1.0f, 4))
        if (quad.xz[0][1] >= 0.25f && quad.xz[0][1] < 0.75f)
            soup.push_back(quad);
    m.AddSoup(2, 1, soup);
    NavMeshQuery& q = m.Query();
    // On the middle line both walls are equally near and either may be returned. The checks
    // therefore take the side from hitPos and expect the normal to point from that wall into the
    // corridor.
    const float centre[3] = {0.9f, 0.0f, 0.5f};
    float distance = 0.0f;
    float hitPos[3];
    float normal[3];
    uint32_t flags = 0;
    ASSERT_EQ(q.FindDistanceToWall(m.Nearest(centre), centre, &m.filter, &distance, hitPos, normal, &flags), kNavSuccess);
    EXPECT_NEAR(distance, 0.25f, 1e-5f);
    EXPECT_NEAR(std::fabs(hitPos[2] - 0.5f), 0.25f, 1e-5f);
    EXPECT_NEAR(normal[0], 0.0f, 1e-5f);
    EXPECT_NEAR(normal[2], hitPos[2] < 0.5f ? 1.0f : -1.0f, 1e-5f);
    EXPECT_EQ(flags, 1u);

    // The corridor's last quad of tile 1: a wall edge at x = 2 (a portal
    // side without neighbour) and walls at z 0.25 and 0.75.
    const float end[3] = {1.9f, 0.0f, 0.3f};
    const PolyRef last = m.Nearest(end);
    // Six floats per segment, the x, y and z of its two ends.
    float segments[6 * 16];
    PolyRef refs[16];
    int count = 0;
    ASSERT_EQ(q.GetPolyWallSegments(last, &m.filter, segments, refs, &count, 16), kNavSuccess);
    // The quad covers x 1.75..2 and z 0.25..0.5. Its edges at x 2 and z 0.25 are walls with ref 0;
    // those at x 1.75 and z 0.5 lead to neighbours.
    int walls = 0;
    int portals = 0;
    bool wholeBorder = false;
    for (int i = 0; i < count; ++i)
    {
        const float* s = &segments[6 * i];
        walls += refs[i] == 0;
        portals += refs[i] != 0;
        // Both ends at x 2 and a length of nearly the whole 0.25 show that the edge came back in
        // one piece.
        wholeBorder |= refs[i] == 0 && std::fabs(s[0] - 2.0f) < 1e-5f && std::fabs(s[3] - 2.0f) < 1e-5f && std::fabs(s[2] - s[5]) > 0.2499f;
    }
    EXPECT_TRUE(wholeBorder) << "the unlinked portal edge is one wall";
    EXPECT_EQ(walls, 2);
    EXPECT_EQ(portals, 2);
    int wallsOnly = 0;
    // Without an array for refs, only the walls are reported and the segments leading to
    // neighbours are left out.
    ASSERT_EQ(q.GetPolyWallSegments(last, &m.filter, segments, nullptr, &wallsOnly, 16), kNavSuccess);
    EXPECT_EQ(wallsOnly, walls);
    EXPECT_EQ(q.GetPolyWallSegments(last, &m.filter, segments, refs, &count, 2), kNavSuccess | kNavBufferTooSmall);
    EXPECT_EQ(count, 2);

    // The neighbourhood within 0.3 of the centre along the corridor.
    PolyRef found[16];
    PolyRef parents[16];
    ASSERT_EQ(q.FindLocalNeighbourhood(m.Nearest(centre), centre, 0.3f, &m.filter, found, parents, &count, 16), kNavSuccess);
    // The start polygon comes first and has parent 0.
    EXPECT_EQ(found[0], m.Nearest(centre));
    EXPECT_EQ(parents[0], 0u);
    for (int i = 1; i < count; ++i)
    {
        float c[3];
        m.Centroid(found[i], c);
        // A polygon can be in reach while its centroid is not, so the bound allows a further quad
        // width of 0.25.
        EXPECT_LT(std::fabs(c[0] - 0.9f), 0.3f + 0.25f);
    }
    EXPECT_GE(count, 3);
}

namespace
{
// Counts attempts, including the one that is made to fail. g_FailAt is compared after the
// increment, so 1 fails the first attempt and 0 fails none. g_Live is the number of blocks handed
// out and not yet freed.
int g_Allocations = 0;
int g_FailAt = 0;
int g_Live = 0;
void* CountingAlloc(size_t size)
{
    if (++g_Allocations == g_FailAt)
        return nullptr;
    ++g_Live;
    return std::malloc(size);
}
void CountingFree(void* p)
{
    // Freeing null leaves the balance alone, since no block was counted for it.
    g_Live -= p != nullptr;
    std::free(p);
}
void* CountingRealloc(void* p, size_t size)
{
    if (++g_Allocations == g_FailAt)
        return nullptr;
    // Only a null pointer makes this a new block; resizing an existing one leaves the count as it
    // is.
    g_Live += p == nullptr;
    return std::realloc(p, size);
}
} // namespace

TEST(NavMeshQueryMemory, AFailedCreationFreesWhatItTook)
{
    // The same functions fill both pairs, so allocations of either kind land in the same counters.
    const NavAllocators hooks = {&CountingAlloc, &CountingFree, &CountingAlloc, &CountingFree, &CountingRealloc};
    // Installed before the mesh exists and taken out after the inner block has destroyed it.
    // Otherwise a block could be allocated by one set of functions and freed by the other.
    SetNavAllocators(&hooks);
    {
        QueryMesh m;
        m.AddSoup(1, 1, MakeNavFloorSoup(1, 1, 1.0f, 1));
        // Taken once the mesh and its tile are in place, so differences from here on come from the
        // query alone.
        const int live = g_Live;
        g_Allocations = 0;
        NavMeshQuery* q = CreateNavMeshQuery(&m.mesh, 500);
        ASSERT_NE(q, nullptr);
        const int allocations = g_Allocations;
        DestroyNavMeshQuery(q);
        EXPECT_EQ(g_Live, live);
        // The query, the tiny pool's three arrays, the node pool's three and
        // the open list's heap.
        EXPECT_EQ(allocations, 8);
        // Makes each allocation fail in turn, which stops the creation at every stage it can
        // reach. Each time the result is null and the number of live blocks is back where it was.
        for (int n = 1; n <= allocations; ++n)
        {
            g_Allocations = 0;
            g_FailAt = n;
            EXPECT_EQ(CreateNavMeshQuery(&m.mesh, 500), nullptr) << "allocation " << n;
            EXPECT_EQ(g_Live, live) << "allocation " << n;
        }
        // Has to be cleared before the counters are used again, or a later allocation with this
        // number would fail too.
        g_FailAt = 0;
    }
    SetNavAllocators(nullptr);
}

TEST(NavMeshQueryContracts, QueriesNeverLogButAWallSearchInsideAPathSearchDoes)
{
    MazeMesh m;
    LogCapture log;
    const float start[3] = {0.5f, 0.0f, 0.5f};
    const float end[3] = {7.5f, 0.0f, 7.5f};
    // A budget of 2 makes the search run in many slices, so silence is checked across resumed
    // updates as well.
    EXPECT_EQ(m.Find(start, end, 2).finalStatus, kNavSuccess);
    NavRaycastHit hit;
    m.Query().Raycast(m.Nearest(start), start, end, &m.filter, &hit, nullptr, nullptr, 0);
    EXPECT_TRUE(log.Messages().empty());
#if VELKA_ASSERTS
    // The new search is started and never finished, so the wall search on the same query object
    // falls between its steps. The assertion arrives as a log message and the test carries on to
    // read it.
    float s[3];
    float e[3];
    const PolyRef a = m.Nearest(start, s);
    ASSERT_EQ(m.Query().InitPathSearch(a, m.Nearest(end, e), s, e, &m.filter), kNavInProgress);
    float d;
    float hitPos[3];
    float normal[3];
    m.Query().FindDistanceToWall(a, s, &m.filter, &d, hitPos, normal, nullptr);
    EXPECT_EQ(log.Messages(LogType_Assert),
              std::vector<std::string>{"FindDistanceToWall ran between the steps of a path search of the same query"});
#endif
}

TEST(NavMeshQueryMemory, SearchesAndQueriesAllocateNothing)
{
    const NavAllocators hooks = {&CountingAlloc, &CountingFree, &CountingAlloc, &CountingFree, &CountingRealloc};
    SetNavAllocators(&hooks);
    {
        MazeMesh m;
        m.Query();
        // Sampled once the mesh and the query exist, because creating those does allocate. The
        // vectors in Path use the standard allocator and do not reach these counters.
        const int before = g_Allocations;
        const float start[3] = {0.5f, 0.0f, 0.5f};
        const float end[3] = {7.5f, 0.0f, 7.5f};
        const Path path = m.Find(start, end, 3);
        EXPECT_EQ(path.finalStatus, kNavSuccess);
        float d;
        float hit[3];
        float normal[3];
        NavMeshQuery& q = m.Query();
        const PolyRef ref = m.Nearest(start);
        // Runs after Find has finalized its search, so it does not interrupt one.
        q.FindDistanceToWall(ref, start, &m.filter, &d, hit, normal, nullptr);
        NavRaycastHit ray;
        PolyRef refs[16];
        PolyRef parents[16];
        int count = 0;
        q.Raycast(ref, start, end, &m.filter, &ray, refs, &count, 16);
        q.MoveAlongSurface(ref, start, end, &m.filter, hit, refs, &count, 16);
        q.FindLocalNeighbourhood(ref, start, 2.0f, &m.filter, refs, parents, &count, 16);
        float segments[6 * 16];
        q.GetPolyWallSegments(ref, &m.filter, segments, refs, &count, 16);
        // Attempts are compared instead of live blocks, so memory taken and given back within a
        // call would be noticed too.
        EXPECT_EQ(g_Allocations, before);
    }
    SetNavAllocators(nullptr);
}

TEST(NavMeshQueryPaths, ChangesToTheSearchedTilesEndTheSearch)
{
    // A row of six one-polygon tiles searched from tile 0 towards tile 5, and
    // a seventh tile apart from the row that the search never reaches. After
    // three steps tiles 0 to 2 are closed and only tile 3 is open, so the
    // next node popped never shows a change behind the front.
    enum Change
    {
        kRemove,
        kRemoveAndAddAgain,
        kRemoveConnection,
    };
    struct Case
    {
        const char* name;
        // Index into tiles, or -1 for the case that removes the connection and touches no tile.
        int tile;
        Change change;
        NavStatus expected;
    };
    const Case cases[] = {
        {"the start tile", 0, kRemove, kNavFailure},
        {"a tile the search has passed", 1, kRemove, kNavFailure},
        {"the goal tile", 5, kRemove, kNavFailure},
        {"a passed tile put back", 1, kRemoveAndAddAgain, kNavFailure},
        {"a connection the search holds", -1, kRemoveConnection, kNavFailure},
        {"a tile apart from the search", 6, kRemove, kNavSuccess},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QueryMesh m;
        std::vector<PolyRef> tiles;
        // The written bytes are kept so that a removed tile can be added again with identical
        // contents.
        std::vector<std::vector<unsigned char>> data;
        for (int x = 0; x < 7; ++x)
        {
            NavTileDesc desc;
            // The first six tiles form the row at y 0; the last goes to x 0, y 3, which borders
            // none of them.
            desc.x = x < 6 ? x : 0;
            desc.y = x < 6 ? 0 : 3;
            data.push_back(WriteNavMeshTile(desc, MakeNavFloorSoup(6, 1, 1.0f, 1)));
            tiles.push_back(m.Add(data.back()));
        }
        // A connection inside tile 0 whose node the first step makes.
        OffMeshConnectionParams link = {};
        // Runs from x 0.1 to x 0.9 at z 0.5, both inside tile 0, and begins right at the start of
        // the search.
        link.startPos[0] = 0.1f;
        link.startPos[2] = 0.5f;
        link.endPos[0] = 0.9f;
        link.endPos[2] = 0.5f;
        link.radius = 0.5f;
        link.costModifier = -1.0f;
        link.flags = 1;
        link.direction = 1;
        const PolyRef connection = m.mesh.AddOffMeshConnection(link);
        ASSERT_NE(connection, 0u);

        float s[3];
        float e[3];
        const float start[3] = {0.1f, 0.0f, 0.5f};
        const float end[3] = {5.9f, 0.0f, 0.5f};
        const PolyRef a = m.Nearest(start, s);
        const PolyRef b = m.Nearest(end, e);
        NavMeshQuery& q = m.Query();
        ASSERT_EQ(q.InitPathSearch(a, b, s, e, &m.filter), kNavInProgress);
        // Still in progress after three steps, so each case changes the mesh in the middle of a
        // live search.
        ASSERT_EQ(q.UpdatePathSearch(3, nullptr), kNavInProgress);
        if (c.change == kRemoveConnection)
            ASSERT_EQ(m.mesh.RemoveOffMeshConnection(connection), kNavSuccess);
        else
            ASSERT_EQ(m.mesh.RemoveTile(tiles[c.tile], nullptr, nullptr), kNavSuccess);
        // The tile returns to the same place with the same shape, yet the search has to fail: what
        // it recorded belongs to the tile that was removed.
        if (c.change == kRemoveAndAddAgain)
            m.Add(data[c.tile]);
        // Single steps from here on. The bound of 1000 makes a search that never settles fail the
        // status check instead of hanging.
        NavStatus status = kNavInProgress;
        for (int slice = 0; slice < 1000 && (status & kNavInProgress); ++slice)
            status = q.UpdatePathSearch(1, nullptr);
        EXPECT_EQ(status, c.expected);
        int count = 0;
        const NavStatus finished = q.FinalizePathSearch(&count);
        if (c.expected == kNavFailure)
        {
            // Finalizing a failed search repeats the failure and reports an empty corridor, not
            // the part found before the change.
            EXPECT_EQ(finished, kNavFailure);
            EXPECT_EQ(count, 0);
        }
        else
        {
            EXPECT_EQ(finished, kNavSuccess);
            EXPECT_GT(count, 0);
        }
    }
}

namespace
{
// The writer's 100 x 100-tile floor with whole tiles left out as holes.
bool FloorHole(int x, int y) { return (x % 7 == 3 && y % 9 != 0) || (y % 11 == 5 && x % 13 > 2); }
} // namespace

TEST(NavMeshQueryPaths, TheSearchMatchesThePlainReferenceSearch)
{
    // size is the side of the square area in metres; the random positions are drawn from it and
    // the tile size is chosen by it.
    struct Mesh
    {
        const char* name;
        std::function<void(QueryMesh&)> build;
        float size;
    } meshes[] = {
        {"maze",
         [](QueryMesh& m) {
             const NavMaze maze = MakeNavMaze(8, 8, 1.0f, 5);
             m.AddSoup(4, 4, maze.soup, 2.0f);
         },
         8.0f},
        {"floor",
         [](QueryMesh& m) {
             NavTileDesc desc;
             const std::vector<std::vector<unsigned char>> tiles = WriteNavFloorTiles(desc, 100, 100, 1);
             // The writer returns the tiles row by row, and holes are skipped only when adding.
             // The index y * 100 + x therefore stays right for every tile that is kept.
             for (int y = 0; y < 100; ++y)
                 for (int x = 0; x < 100; ++x)
                     if (!FloorHole(x, y))
                         m.Add(tiles[size_t(y * 100 + x)]);
         },
         100.0f},
    };
    for (const Mesh& mesh : meshes)
    {
        // The tile size has to be known before build adds any tile: 2 for the maze, which is 8
        // wide, and 1 for the floor.
        QueryMesh m(mesh.size == 8.0f ? 2.0f : 1.0f);
        mesh.build(m);
        // Set before Nearest can create the default query, whose 2048 nodes could run out on a
        // floor of this size and give a partial path. The reference search is built on the same
        // query and filter.
        m.query = CreateNavMeshQuery(&m.mesh, 65535);
        ReferencePathSearch reference(m.mesh, *m.query, m.filter);
        std::mt19937 rng(21);
        std::uniform_real_distribution<float> coordinate(0.05f, mesh.size - 0.05f);
        int compared = 0;
        for (int pair = 0; pair < 200; ++pair)
        {
            const float start[3] = {coordinate(rng), 0.0f, coordinate(rng)};
            const float end[3] = {coordinate(rng), 0.0f, coordinate(rng)};
            float s[3];
            float e[3];
            const PolyRef a = m.Nearest(start, s);
            const PolyRef b = m.Nearest(end, e);
            // A position in the middle of a hole may have no polygon in reach. Such pairs are
            // skipped, and the count after the loop makes sure that more than half of the 200 were
            // really compared.
            if (a == 0 || b == 0)
                continue;
            // Only the corridor is compared, so room for two corner points is enough.
            const Path path = m.Find(start, end, 65535, 65535, 2);
            // The lists have to agree polygon by polygon, so between ways of equal cost both
            // searches must make the same choice.
            EXPECT_EQ(path.polys, reference.Find(a, b, s, e)) << mesh.name << " pair " << pair;
            ++compared;
        }
        EXPECT_GT(compared, 100) << mesh.name;
    }
}
