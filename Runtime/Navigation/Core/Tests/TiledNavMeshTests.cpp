/*
 * Exercises TiledNavMesh through its public calls while counting allocator hooks track the blocks
 * it takes and gives back. Tiles are built in memory by WriteNavMeshTile, copied into hook memory
 * and handed to AddTile; links, references and query results are then compared with values worked
 * out by hand or by brute force. The fixture installs the hooks before its mesh exists and, once
 * the mesh is destroyed, expects no block to be left, so a leak in a fixture test fails in
 * TearDown. The hooks are plain function pointers without state of their own, so they share one
 * global record and only one CountingHooks can be in use at a time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Navigation/Core/NavMeshAlloc.h"
#include "Runtime/Navigation/Core/TiledNavMesh.h"
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"

namespace
{
// Counting hooks that can fail the N-th allocation (counted from 1).
struct Counting
{
    // Blocks handed out and not yet returned. An empty set after teardown is the proof that
    // nothing leaked.
    std::set<void*> live;
    int calls = 0;
    // Zero means no failure: calls is at least 1 when the hooks compare the two.
    int failAt = 0;
};
Counting g_Counting;

void* CountedAlloc(size_t size)
{
    // The call is counted even when it fails. With failAt = 3 the third call returns null and the
    // fourth succeeds again, so one run sees a single failure.
    if (++g_Counting.calls == g_Counting.failAt)
        return nullptr;
    void* p = std::malloc(size);
    g_Counting.live.insert(p);
    return p;
}
void CountedFree(void* p)
{
    // erase returns 0 for a pointer that is not in the set, so both a foreign block and a second
    // free of the same block are reported here.
    EXPECT_EQ(g_Counting.live.erase(p), 1u) << "freed a block the hooks never gave";
    std::free(p);
}
// Shares the call counter with CountedAlloc, so failAt counts both kinds of request in one
// sequence. On failure p stays valid and stays in the live set, which is the contract of
// std::realloc. A null p simply erases nothing.
void* CountedRealloc(void* p, size_t size)
{
    if (++g_Counting.calls == g_Counting.failAt)
        return nullptr;
    void* q = std::realloc(p, size);
    g_Counting.live.erase(p);
    g_Counting.live.insert(q);
    return q;
}

struct CountingHooks
{
    CountingHooks()
    {
        // Starts a new record before the hooks go in, so call numbers begin at 1 for each user and
        // nothing from an earlier test is still listed as live.
        g_Counting = Counting();
        const NavAllocators hooks = {&CountedAlloc, &CountedFree, &CountedAlloc, &CountedFree, &CountedRealloc};
        SetNavAllocators(&hooks);
    }
    ~CountingHooks() { SetNavAllocators(nullptr); }
};

// A tile block in memory from the hooks, so the mesh may own it.
unsigned char* NavCopy(const std::vector<unsigned char>& bytes)
{
    void* p = NavAlloc(bytes.size());
    std::memcpy(p, bytes.data(), bytes.size());
    return static_cast<unsigned char*>(p);
}

// Only the tile size differs between tests. With a size of 1 a cell's coordinates are the floor of
// the world x and z, which the box query test relies on.
NavMeshParams Params(float tileSize) { return NavMeshParams{tileSize, 2.0f, 0.5f, 0.4f, 0.1f}; }

// Writes the tile for cell (x, y) with quads x quads square polygons: 2 gives 4 polygons, 3 gives
// 9 and 8 gives 64. With tree false the mesh has to fall back to testing polygon bounds one by
// one.
std::vector<unsigned char> FloorTile(int x, int y, int quads, bool tree = true)
{
    NavTileDesc desc;
    desc.x = x;
    desc.y = y;
    desc.bvTree = tree;
    // The floor spans x + 1 by y + 1 cells, just enough to reach the cell that desc selects.
    return WriteNavMeshTile(desc, MakeNavFloorSoup(x + 1, y + 1, 1.0f, quads));
}

// Gathers everything a query delivers. The set loses the order but exposes duplicates, because
// insert reports whether the reference was new; batches and largest record how the deliveries were
// cut up.
struct Collect : NavPolyQuery
{
    std::set<PolyRef> refs;
    int batches = 0;
    int largest = 0;
    void Process(const NavMeshTile*, const NavPoly* const* polys, const PolyRef* r, int count) override
    {
        ++batches;
        largest = std::max(largest, count);
        for (int i = 0; i < count; ++i)
        {
            EXPECT_TRUE(refs.insert(r[i]).second) << "polygon delivered twice";
            EXPECT_NE(polys[i], nullptr);
        }
    }
};

// Gives each test an initialised mesh with cells of size 1. hooks is a member, so it is
// constructed before SetUp and destroyed after TearDown, and every block of the mesh passes
// through the counting functions.
struct TiledNavMeshTiles : ::testing::Test
{
    CountingHooks hooks;
    TiledNavMesh* mesh = nullptr;
    void SetUp() override
    {
        mesh = CreateTiledNavMesh();
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->Init(Params(1.0f)), kNavSuccess);
    }
    void TearDown() override
    {
        DestroyTiledNavMesh(mesh);
        EXPECT_TRUE(g_Counting.live.empty()) << g_Counting.live.size() << " blocks outstanding";
    }
    // Hands the mesh a copy it will own and release with NavFree, hence the NavCopy. Returns the
    // tile's reference, or 0 if AddTile refused, in which case the expectation has already failed.
    PolyRef Add(const std::vector<unsigned char>& bytes, int owner = 1)
    {
        PolyRef ref = 0;
        EXPECT_EQ(mesh->AddTile(NavCopy(bytes), int(bytes.size()), kNavTileFreeData, owner, &ref), kNavSuccess);
        return ref;
    }
};
} // namespace

TEST(TiledNavMeshRefs, EncodeAndDecode)
{
    // The expected values spell out the layout: 16 bits of salt, 28 of tile index, 4 of kind and
    // 16 of polygon index, from the top down. In the last case 0x1234, 0x0abcdef, 1 and 0x8000
    // stand side by side as 0x1234'0abcdef'1'8000. The third case fills every field except kind,
    // so a field spilling into its neighbour would show.
    struct Case
    {
        uint32_t salt, tile, kind, index;
        PolyRef ref;
    } cases[] = {
        {1, 0, 0, 0, 0x0001000000000000ull},
        {1, 3, 0, 7, 0x0001000000300007ull},
        {0xffff, 0xfffffff, 0, 0xffff, 0xffffffffff0ffffull | 0xf000000000000000ull},
        {2, 0, 1, 5, 0x0002000000010005ull},
        {0x1234, 0x0abcdef, 1, 0x8000, 0x12340abcdef18000ull},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(EncodeNavPolyRef(c.salt, c.tile, c.kind, c.index), c.ref);
        EXPECT_EQ(DecodeNavSalt(c.ref), c.salt);
        EXPECT_EQ(DecodeNavTileIndex(c.ref), c.tile);
        EXPECT_EQ(DecodeNavPolyKind(c.ref), c.kind);
        EXPECT_EQ(DecodeNavPolyIndex(c.ref), c.index);
    }
}

TEST(TiledNavMeshRefs, CellHashAndTileLocation)
{
    const struct
    {
        int x, y;
        uint32_t hash;
    } hashes[] = {{0, 0, 0}, {1, 0, 835}, {0, 1, 65}, {-1, 0, 189}, {3, -7, 2}, {100, 100, 912}};
    // The third argument is the bucket mask, so results lie in 0 to 1023. Negative cells must hash
    // into that range too.
    for (const auto& h : hashes)
        EXPECT_EQ(NavTileHash(h.x, h.y, 1023), h.hash) << h.x << "," << h.y;

    TiledNavMesh mesh;
    CountingHooks hooks;
    // A size that would make cells of NaN is refused.
    for (float size : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        EXPECT_EQ(mesh.Init(Params(size)), kNavFailure | kNavInvalidParam) << size;
    ASSERT_EQ(mesh.Init(Params(2.0f)), kNavSuccess);
    // With a tile size of 2, x = -0.5 becomes -0.25 and floors to cell -1, not 0 as truncation
    // would give; z = -4.01 becomes -2.005 and floors to -3. The last row runs into the clamp at
    // plus and minus 2^24.
    const struct
    {
        float x, z;
        int cx, cy;
    } locs[] = {
        {-0.5f, 0.0f, -1, 0},
        {3.99f, 4.0f, 1, 2},
        {-4.0f, -4.01f, -2, -3},
        {1e30f, -1e30f, 1 << 24, -(1 << 24)},
    };
    for (const auto& l : locs)
    {
        const float p[3] = {l.x, 5.0f, l.z};
        int x = 0, y = 0;
        mesh.CalcTileLoc(p, &x, &y);
        EXPECT_EQ(x, l.cx) << l.x;
        EXPECT_EQ(y, l.cy) << l.z;
    }
    // Released by hand because this mesh is a local without the fixture. It must happen while the
    // counting hooks are still installed and before the live set is checked.
    mesh.Release();
    EXPECT_TRUE(g_Counting.live.empty());
}

TEST_F(TiledNavMeshTiles, AddTileRefusalsHaveExactStatusAndKeepNothing)
{
    const std::vector<unsigned char> good = FloorTile(0, 0, 2);
    Add(good);
    // Taken after a first tile is in, so the slot array already exists and any difference later
    // comes from the refused tile alone.
    const size_t liveBefore = g_Counting.live.size();
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        NavStatus status;
    };
    // Apart from the occupied-cell case, the tiles are written for cell (1, 0), which is free. A
    // plain kNavFailure for the wrong size therefore cannot come from the check for a tile already
    // at the cell.
    std::vector<Case> cases;
    std::vector<unsigned char> magic = FloorTile(1, 0, 2);
    magic[0] ^= 1;
    cases.push_back({"magic", magic, kNavFailure | kNavWrongMagic});
    std::vector<unsigned char> version = FloorTile(1, 0, 2);
    version[4] = 15;
    cases.push_back({"version", version, kNavFailure | kNavWrongVersion});
    cases.push_back({"same owner at the cell", good, kNavFailure});
    std::vector<unsigned char> longer = FloorTile(1, 0, 2);
    longer.resize(longer.size() + 4);
    cases.push_back({"size", longer, kNavFailure});
    std::vector<unsigned char> damaged = FloorTile(1, 0, 2);
    // The header takes 72 bytes and 2 x 2 quads have 9 vertices of 12 bytes, so the polygons begin
    // at byte 180 and this writes byte 208.
    damaged[72 + 12 * 9 + 28] = 9; // the first polygon's vertCount
    cases.push_back({"damaged polygon", damaged, kNavFailure | kNavInvalidParam});
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PolyRef ref = 77;
        // The copy goes into 32-bit words because the mesh reads the block through structs and
        // float pointers, which need that alignment. Flags are 0, so the mesh would not own the
        // vector's memory even if it took the tile.
        std::vector<uint32_t> aligned((c.bytes.size() + 3) / 4);
        std::memcpy(aligned.data(), c.bytes.data(), c.bytes.size());
        EXPECT_EQ(mesh->AddTile(reinterpret_cast<unsigned char*>(aligned.data()), int(c.bytes.size()), 0, 1, &ref), c.status);
        // 77 is only a marker: a refusal must leave the caller's reference untouched.
        EXPECT_EQ(ref, 77u);
        EXPECT_EQ(mesh->GetTileCount(), 1);
        EXPECT_EQ(g_Counting.live.size(), liveBefore);
    }
}

TEST_F(TiledNavMeshTiles, OtherOwnerSharesTheCellAndIsQueried)
{
    // Tiles may share a cell as long as their owners differ. Each has 4 polygons and the box
    // covers the whole cell, so 8 distinct references must arrive.
    const PolyRef first = Add(FloorTile(0, 0, 2), 1);
    const PolyRef second = Add(FloorTile(0, 0, 2), 2);
    EXPECT_NE(first, second);
    const NavMeshTile* tiles[4];
    EXPECT_EQ(mesh->GetTilesAt(0, 0, tiles, 4), 2);
    EXPECT_EQ(mesh->GetTileRefAt(0, 0, 1), first);
    EXPECT_EQ(mesh->GetTileRefAt(0, 0, 2), second);
    EXPECT_EQ(mesh->GetTileRefAt(0, 0, 3), 0u);
    Collect all;
    const float c[3] = {0.5f, 0.0f, 0.5f};
    const float e[3] = {1.0f, 1.0f, 1.0f};
    mesh->QueryPolygons(c, e, &all);
    EXPECT_EQ(all.refs.size(), 8u);
    // Neither tile's polygons link into the other's.
    for (PolyRef tileRef : {first, second})
        for (uint32_t p = 0; p < 4; ++p)
            for (const NavLink* l = mesh->GetFirstLink(tileRef | p); l != nullptr; l = l->next >= 0 ? mesh->GetLink(l->next) : nullptr)
                EXPECT_EQ(DecodeNavTileIndex(l->ref), DecodeNavTileIndex(tileRef));
}

TEST_F(TiledNavMeshTiles, TilesAtTheEndsOfTheGridHaveNoNeighboursBeyond)
{
    const int kMin = std::numeric_limits<int32_t>::min();
    const int kMax = std::numeric_limits<int32_t>::max();
    NavTileDesc desc;
    desc.x = kMax;
    desc.y = kMin;
    // The writer places the polygons by cell; the mesh only reads the header's cell.
    std::vector<unsigned char> bytes = WriteNavMeshTile(desc, {});
    const PolyRef far = Add(bytes);
    const NavMeshTile* tiles[4];
    // Sides 0, 1, 5, 6 and 7 would step outside the int range from this corner, while 2, 3 and 4
    // lead to cells that exist but are empty. All eight have to report no tiles.
    for (int side = 0; side < 8; ++side)
        EXPECT_EQ(mesh->GetNeighbourTilesAt(kMax, kMin, side, tiles, 4), 0) << side;
    EXPECT_EQ(mesh->GetTilesAt(kMax, kMin, tiles, 4), 1);
    EXPECT_EQ(mesh->RemoveTile(far, nullptr, nullptr), kNavSuccess);
}

TEST_F(TiledNavMeshTiles, APolygonNamingItselfDoesNotBreakTheLinkPool)
{
    std::vector<unsigned char> odd = FloorTile(0, 0, 2);
    NavPoly poly;
    const size_t at = 72 + 12 * 9; // the first polygon, after 9 vertices
    std::memcpy(&poly, odd.data() + at, sizeof(poly));
    // Neighbour codes are polygon index plus one, with 0 for no neighbour, so 1 in polygon 0
    // points back at polygon 0.
    poly.neis[0] = 1; // itself
    std::memcpy(odd.data() + at, &poly, sizeof(poly));
    ASSERT_EQ(mesh->RemoveTile(Add(odd), nullptr, nullptr), kNavSuccess);
    // A link freed twice would be handed out twice now.
    const PolyRef ref = Add(FloorTile(0, 0, 3));
    const NavMeshTile* tile = mesh->GetTileByRef(ref);
    std::set<int> seen;
    size_t links = 0;
    // The walk stops at 1000 links because a damaged free list could turn a chain into a ring. A 3
    // x 3 grid has 12 inner edges and each is linked from both sides, which makes 24 links, all
    // with different indices.
    for (int p = 0; p < tile->header->polyCount; ++p)
        for (int i = tile->firstLinks[p]; i >= 0 && links < 1000; i = mesh->GetLink(i)->next, ++links)
            seen.insert(i);
    EXPECT_EQ(links, 24u);
    EXPECT_EQ(seen.size(), links);
}

TEST_F(TiledNavMeshTiles, RemovalAdvancesSaltsAndInvalidatesReferences)
{
    const std::vector<unsigned char> bytes = FloorTile(2, 3, 2);
    PolyRef ref = Add(bytes);
    const PolyRef firstRef = ref;
    // A tile reference has polygon index 0, so a polygon's reference is formed by OR-ing its index
    // in. The tile has polygons 0 to 3, and 4 is the first one out of range.
    EXPECT_TRUE(mesh->IsValidPolyRef(ref | 3));
    EXPECT_FALSE(mesh->IsValidPolyRef(ref | 4));
    // Salts run from 1 to 0xffff and skip 0, which makes 0xffff values. That many removals in the
    // same slot bring the salt back to where it began, and the oldest reference becomes valid
    // again.
    for (int round = 0; round < 0xffff; ++round)
    {
        ASSERT_EQ(mesh->RemoveTile(ref, nullptr, nullptr), kNavSuccess);
        EXPECT_EQ(mesh->RemoveTile(ref, nullptr, nullptr), kNavFailure | kNavInvalidParam);
        for (uint32_t p = 0; p < 4; ++p)
            ASSERT_FALSE(mesh->IsValidPolyRef(ref | p));
        const PolyRef again = Add(bytes);
        const uint32_t expected = DecodeNavSalt(ref) == 0xffff ? 1 : DecodeNavSalt(ref) + 1;
        ASSERT_EQ(DecodeNavSalt(again), expected) << "round " << round;
        // The freed slot goes to the head of the free list, so the next tile takes the same index
        // and only the salt tells the two apart.
        ASSERT_EQ(DecodeNavTileIndex(again), DecodeNavTileIndex(ref));
        ref = again;
    }
    // 0xffff removals from salt 1 wrap past 0xffff to 1 again.
    EXPECT_EQ(DecodeNavSalt(ref), 1u);
    EXPECT_EQ(ref, firstRef);

    EXPECT_EQ(mesh->RemoveTile(0, nullptr, nullptr), kNavFailure | kNavInvalidParam);
    // The slot array starts with 4 entries, so index 4 is the first one past its end.
    EXPECT_EQ(mesh->RemoveTile(EncodeNavPolyRef(1, 4, 0, 0), nullptr, nullptr), kNavFailure | kNavInvalidParam);

    int minX, minY, maxX, maxY;
    mesh->GetTileBounds(&minX, &minY, &maxX, &maxY);
    ASSERT_EQ(mesh->RemoveTile(ref, nullptr, nullptr), kNavSuccess);
    int afterMinX, afterMinY, afterMaxX, afterMaxY;
    mesh->GetTileBounds(&afterMinX, &afterMinY, &afterMaxX, &afterMaxY);
    EXPECT_EQ(std::vector<int>({minX, minY, maxX, maxY}), std::vector<int>({2, 3, 2, 3}));
    // Removal does not shrink the bounds: they still name cell (2, 3) although the mesh is empty.
    EXPECT_EQ(std::vector<int>({afterMinX, afterMinY, afterMaxX, afterMaxY}), std::vector<int>({2, 3, 2, 3}));
}

TEST_F(TiledNavMeshTiles, RemovingAnUnownedTileHandsTheBlockBack)
{
    const std::vector<unsigned char> bytes = FloorTile(0, 0, 1);
    std::vector<uint32_t> aligned((bytes.size() + 3) / 4);
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    unsigned char* block = reinterpret_cast<unsigned char*>(aligned.data());
    PolyRef ref = 0;
    ASSERT_EQ(mesh->AddTile(block, int(bytes.size()), 0, 1, &ref), kNavSuccess);
    // Without kNavTileFreeData the caller keeps ownership, so RemoveTile returns the same pointer
    // and size instead of freeing the block.
    unsigned char* back = nullptr;
    int size = 0;
    ASSERT_EQ(mesh->RemoveTile(ref, &back, &size), kNavSuccess);
    EXPECT_EQ(back, block);
    EXPECT_EQ(size, int(bytes.size()));
}

TEST_F(TiledNavMeshTiles, ConnectionReferenceResolvesAgainstSlotZero)
{
    // Connection references carry tile index 0, and GetTileAndPolyByRef checks their salt against
    // tile slot 0 and not against a connection record. The outcome therefore changes as slot 0 is
    // filled and emptied, though no connection is ever added here.
    const PolyRef connection = EncodeNavPolyRef(1, 0, kNavPolyKindOffMeshConnection, 3);
    // Deliberately not null, so that the null results further down prove the call wrote them.
    const NavMeshTile* tile = reinterpret_cast<const NavMeshTile*>(1);
    const NavPoly* poly = reinterpret_cast<const NavPoly*>(1);
    EXPECT_EQ(mesh->GetTileAndPolyByRef(connection, &tile, &poly), kNavFailure | kNavInvalidParam);
    const PolyRef ref = Add(FloorTile(0, 0, 1));
    ASSERT_EQ(DecodeNavTileIndex(ref), 0u);
    EXPECT_EQ(mesh->GetTileAndPolyByRef(connection, &tile, &poly), kNavSuccess);
    EXPECT_EQ(tile, nullptr);
    EXPECT_EQ(poly, nullptr);
    EXPECT_EQ(mesh->GetTileAndPolyByRef(EncodeNavPolyRef(2, 0, kNavPolyKindOffMeshConnection, 3), &tile, &poly),
              kNavFailure | kNavInvalidParam);
    ASSERT_EQ(mesh->RemoveTile(ref, nullptr, nullptr), kNavSuccess);
    // Removing the tile raised slot 0's salt to 2, so the reference with salt 1 no longer matches.
    EXPECT_EQ(mesh->GetTileAndPolyByRef(connection, &tile, &poly), kNavFailure | kNavInvalidParam);
    EXPECT_EQ(mesh->GetTileAndPolyByRef(0, &tile, &poly), kNavFailure);
}

TEST_F(TiledNavMeshTiles, InternalLinksFollowTheNeighbourCodesInEdgeOrder)
{
    const std::vector<unsigned char> bytes = FloorTile(0, 0, 3);
    const PolyRef tileRef = Add(bytes);
    const NavMeshTile* tile = mesh->GetTileByRef(tileRef);
    ASSERT_NE(tile, nullptr);
    for (int p = 0; p < tile->header->polyCount; ++p)
    {
        const NavPoly& poly = tile->polys[p];
        // Built straight from the stored neighbour codes in ascending edge order. Comparing whole
        // vectors checks the order of the links as well as their content.
        std::vector<std::pair<int, PolyRef>> expected;
        for (int e = 0; e < poly.vertCount; ++e)
            if (poly.neis[e] != 0 && !(poly.neis[e] & kNavExtLink))
                expected.push_back({e, tileRef | PolyRef(poly.neis[e] - 1)});
        std::vector<std::pair<int, PolyRef>> links;
        for (int i = tile->firstLinks[p]; i >= 0; i = mesh->GetLink(i)->next)
        {
            EXPECT_EQ(mesh->GetLink(i)->side, kNavLinkInternal);
            links.push_back({mesh->GetLink(i)->edge, mesh->GetLink(i)->ref});
        }
        EXPECT_EQ(links, expected) << "polygon " << p;

        // Room for 6 vertices of 3 floats, and for 6 edges with 2 neighbour slots each. An inner
        // edge has one neighbour, so its second slot must stay 0.
        float verts[18];
        PolyRef neighbours[12];
        ASSERT_EQ(mesh->GetPolyGeometry(tileRef | PolyRef(p), verts, neighbours, 2), poly.vertCount);
        for (int e = 0; e < poly.vertCount; ++e)
        {
            EXPECT_EQ(std::memcmp(verts + 3 * e, tile->verts + 3 * poly.verts[e], 12), 0);
            const bool internal = poly.neis[e] != 0 && !(poly.neis[e] & kNavExtLink);
            EXPECT_EQ(neighbours[2 * e], internal ? tileRef | PolyRef(poly.neis[e] - 1) : 0u);
            EXPECT_EQ(neighbours[2 * e + 1], 0u);
        }
    }
    // Preset to 9 to show that a bad polygon index still writes both outputs, as zeros. The tile
    // has 9 polygons, so index 99 does not exist.
    uint32_t flags = 9;
    uint8_t area = 9;
    mesh->GetPolyFlagsAndArea(tileRef | 99, &flags, &area);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(area, 0u);
    EXPECT_EQ(mesh->GetPolyFlags(tileRef | 1), 1u);
}

TEST_F(TiledNavMeshTiles, BoxQueriesVisitWhatTheBoundsSay)
{
    // 8 x 8 quads per tile: more than one batch per tile.
    for (bool tree : {true, false})
    {
        SCOPED_TRACE(tree ? "tree" : "no tree");
        TiledNavMesh* local = CreateTiledNavMesh();
        ASSERT_EQ(local->Init(Params(1.0f)), kNavSuccess);
        std::vector<PolyRef> tiles;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
            {
                const std::vector<unsigned char> bytes = FloorTile(x, y, 8, tree);
                PolyRef ref = 0;
                ASSERT_EQ(local->AddTile(NavCopy(bytes), int(bytes.size()), kNavTileFreeData, 1, &ref), kNavSuccess);
                tiles.push_back(ref);
            }
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        // Besides ordinary boxes these include a point on the border between two tiles, boxes
        // beside and above the floor, and boxes with NaN or infinity. The border point at x = 1
        // lies in cell 1 alone, so quads of cell 0 that merely end at x = 1 are not expected.
        const struct
        {
            float c[3];
            float e[3];
        } boxes[] = {
            {{1.0f, 0.0f, 1.0f}, {2.0f, 1.0f, 2.0f}},  {{0.3f, 0.0f, 0.7f}, {0.01f, 0.1f, 0.01f}},
            {{1.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.0f}},  {{1.55f, 0.0f, 1.2f}, {0.3f, 0.5f, 0.05f}},
            {{5.0f, 0.0f, 5.0f}, {1.0f, 1.0f, 1.0f}},  {{0.5f, 3.0f, 0.5f}, {1.0f, 1.0f, 1.0f}},
            {{-3.0f, 0.0f, 0.5f}, {1.0f, 1.0f, 1.0f}}, {{nan, 0.0f, 0.5f}, {1.0f, 1.0f, 1.0f}},
            {{0.5f, 0.0f, 0.5f}, {inf, 1.0f, 1.0f}},
        };
        for (const auto& box : boxes)
        {
            const float qmin[3] = {box.c[0] - box.e[0], box.c[1] - box.e[1], box.c[2] - box.e[2]};
            const float qmax[3] = {box.c[0] + box.e[0], box.c[1] + box.e[1], box.c[2] + box.e[2]};
            std::set<PolyRef> expected;
            // One NaN or infinity makes the sum non-finite, so a single test covers all six
            // numbers. Such a box must succeed and deliver nothing.
            const bool finite = std::isfinite(qmin[0] + qmin[1] + qmin[2] + qmax[0] + qmax[1] + qmax[2]);
            for (PolyRef tileRef : tiles)
            {
                const NavMeshTile* tile = local->GetTileByRef(tileRef);
                const NavMeshTileHeader& h = *tile->header;
                if (!finite)
                    continue;
                // Cells the box covers.
                const int cx0 = int(std::floor(qmin[0])), cx1 = int(std::floor(qmax[0]));
                const int cz0 = int(std::floor(qmin[2])), cz1 = int(std::floor(qmax[2]));
                if (h.x < cx0 || h.x > cx1 || h.y < cz0 || h.y > cz1)
                    continue;
                for (int p = 0; p < h.polyCount; ++p)
                {
                    const NavPoly& poly = tile->polys[p];
                    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
                    for (int j = 0; j < poly.vertCount; ++j)
                        for (int a = 0; a < 3; ++a)
                        {
                            lo[a] = std::min(lo[a], tile->verts[3 * poly.verts[j] + a]);
                            hi[a] = std::max(hi[a], tile->verts[3 * poly.verts[j] + a]);
                        }
                    bool hit = true;
                    // With a tree the mesh compares 16-bit quantised bounds, so the expectation
                    // has to use the same rounded box; the exact float bounds could disagree at
                    // the edges. Each leaf stores its polygon index in i, and the inner nodes'
                    // negative values never equal p.
                    if (tree)
                    {
                        uint16_t qlo[3], qhi[3];
                        QuantizeNavQueryBox(h, qmin, qmax, qlo, qhi);
                        for (int n = 0; n < h.bvNodeCount; ++n)
                            if (tile->bvTree[n].i == p)
                                for (int a = 0; a < 3; ++a)
                                    hit &= tile->bvTree[n].bmin[a] <= qhi[a] && tile->bvTree[n].bmax[a] >= qlo[a];
                    }
                    else
                        for (int a = 0; a < 3; ++a)
                            hit &= lo[a] <= qmax[a] && hi[a] >= qmin[a];
                    if (hit)
                        expected.insert(tileRef | PolyRef(p));
                }
            }
            Collect got;
            EXPECT_EQ(local->QueryPolygons(box.c, box.e, &got), kNavSuccess);
            EXPECT_EQ(got.refs, expected) << "box at " << box.c[0] << "," << box.c[2];
            EXPECT_LE(got.largest, kNavQueryBatch);
        }
        Collect whole;
        const float c[3] = {1.0f, 0.0f, 1.0f};
        const float e[3] = {5.0f, 5.0f, 5.0f};
        local->QueryPolygons(c, e, &whole);
        EXPECT_EQ(whole.refs.size(), 256u);
        EXPECT_EQ(whole.batches, 8); // 64 polygons a tile: two full batches each
        DestroyTiledNavMesh(local);
    }
}

TEST(TiledNavMeshMemory, EveryFailedAllocationLeavesTheMeshAsItWas)
{
    // Tiles of a 3 x 3 floor added one by one; each allocation of each add
    // is failed in turn, and the mesh must hold the tile fully or not at all.
    for (int failAt = 1;; ++failAt)
    {
        CountingHooks hooks;
        TiledNavMesh* mesh = CreateTiledNavMesh();
        ASSERT_EQ(mesh->Init(Params(1.0f)), kNavSuccess);
        std::vector<unsigned char*> blocks;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
            {
                NavTileDesc desc;
                desc.x = x;
                desc.y = y;
                blocks.push_back(NavCopy(WriteNavMeshTile(desc, MakeNavFloorSoup(3, 3, 1.0f, 2))));
            }
        // Counted from here, so a failure can only hit an allocation made inside AddTile, not
        // those of Init or of the tile copies.
        const int base = g_Counting.calls;
        g_Counting.failAt = base + failAt;
        bool failedOne = false;
        for (size_t t = 0; t < blocks.size(); ++t)
        {
            const int count = mesh->GetTileCount();
            // h points into the block. It stays readable in both branches: after a failure the
            // block still belongs to this test, and after success the mesh keeps it until it is
            // destroyed.
            const NavMeshTileHeader* h = reinterpret_cast<const NavMeshTileHeader*>(blocks[t]);
            const int size = int(ComputeNavMeshTileLayout(*h).size);
            const NavStatus status = mesh->AddTile(blocks[t], size, kNavTileFreeData, 1, nullptr);
            if (NavStatusFailed(status))
            {
                failedOne = true;
                EXPECT_EQ(status, kNavFailure | kNavOutOfMemory);
                EXPECT_EQ(mesh->GetTileCount(), count);
                EXPECT_EQ(mesh->GetTileRefAt(h->x, h->y, 1), 0u);
                // AddTile takes the block over only when it succeeds. A refused one must be freed
                // here, or the live check below would count it.
                NavFree(blocks[t]);
            }
            else
            {
                EXPECT_EQ(mesh->GetTileCount(), count + 1);
                const PolyRef ref = mesh->GetTileRefAt(h->x, h->y, 1);
                for (int p = 0; p < h->polyCount; ++p)
                    EXPECT_TRUE(mesh->IsValidPolyRef(ref | PolyRef(p)));
            }
        }
        DestroyTiledNavMesh(mesh);
        EXPECT_TRUE(g_Counting.live.empty()) << "fail at " << failAt;
        if (!failedOne)
            break;
    }
}

TEST_F(TiledNavMeshTiles, ABoxOverFarApartTilesVisitsThemInCellOrder)
{
    // One quad per tile at cells far apart, so that a box over all of them
    // spans some 10^10 cells; two owners share one cell.
    const int cells[][3] = {{100000, 100000, 1}, {0, 0, 1}, {100000, 0, 1}, {0, 100000, 1}, {100000, 0, 2}};
    std::vector<PolyRef> tileRefs;
    for (const auto& cell : cells)
    {
        // The four corners are written around the cell's own origin in world units, so the quad
        // fills its cell exactly.
        NavTileDesc desc;
        desc.x = cell[0];
        desc.y = cell[1];
        NavSoupPolygon quad;
        quad.vertCount = 4;
        const float x0 = float(cell[0]), z0 = float(cell[1]);
        const float xz[4][2] = {{x0, z0}, {x0, z0 + 1}, {x0 + 1, z0 + 1}, {x0 + 1, z0}};
        std::memcpy(quad.xz, xz, sizeof(xz));
        tileRefs.push_back(Add(WriteNavMeshTile(desc, {quad}), cell[2]));
    }
    // Keeps the sequence of references. Collect would sort them in its set and hide a wrong order.
    struct Ordered : NavPolyQuery
    {
        std::vector<PolyRef> refs;
        void Process(const NavMeshTile*, const NavPoly* const*, const PolyRef* r, int count) override
        {
            refs.insert(refs.end(), r, r + count);
        }
    };
    // Row by row (z, then x), and within a cell in the cell's own order.
    Ordered expected;
    // The expected order comes from one small query per occupied cell: (0, 0), (100000, 0), (0,
    // 100000), (100000, 100000). Index 4 is absent because the query for index 2 already returns
    // both owners' tiles in that cell.
    for (int k : {1, 2, 3, 0})
    {
        const float c[3] = {float(cells[k][0]) + 0.5f, 0.0f, float(cells[k][1]) + 0.5f};
        const float e[3] = {0.25f, 1.0f, 0.25f};
        mesh->QueryPolygons(c, e, &expected);
    }
    ASSERT_EQ(expected.refs.size(), 5u);
    Ordered all;
    // The box reaches from -10000 to 110000 and is cut to the tile bounds. That leaves 100001 x
    // 100001 cells against 5 tiles, which sends QueryPolygons down its tile-by-tile path, while
    // the small boxes above used the cell loop.
    const float c[3] = {50000.0f, 0.0f, 50000.0f};
    const float e[3] = {60000.0f, 1.0f, 60000.0f};
    mesh->QueryPolygons(c, e, &all);
    EXPECT_EQ(all.refs, expected.refs);
}
