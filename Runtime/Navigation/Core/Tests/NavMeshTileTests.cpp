/*
 * Exercises the navigation tile format end to end: a fixture writer produces tile bytes, and the
 * tests check their size and structure, swap their byte order, damage them and feed them back to
 * the validator. Each test copies the bytes into a Block, which gives aligned access to the
 * records at the offsets computed from the header's own counts. Refusals are checked for the exact
 * status bits or, for the byte order swaps, for a block left as it was. A last test checks how
 * query boxes are quantised against a header's bounds and needs no tile.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Navigation/Core/NavMeshTile.h"
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"

namespace
{
typedef std::vector<unsigned char> Bytes;

// Blocks are read in place as records, so tests keep them 4-byte aligned.
struct Block
{
    // The byte count is rounded up to whole words, so a 73-byte input takes 19 words. The true
    // length is kept in size, because the words alone can't tell 73 bytes from 76.
    std::vector<uint32_t> words;
    int size = 0;
    explicit Block(const Bytes& bytes) : words((bytes.size() + 3) / 4), size(int(bytes.size()))
    {
        std::memcpy(words.data(), bytes.data(), bytes.size());
    }
    unsigned char* Data() { return reinterpret_cast<unsigned char*>(words.data()); }
    NavMeshTileHeader& Header() { return *reinterpret_cast<NavMeshTileHeader*>(Data()); }
    // The layout is computed afresh from the header on every call, so the record accessors below
    // follow the current counts. A test that changes a count and then asks for polygons or nodes
    // gets pointers for the changed layout; damage to a record has to be done while the header
    // counts are still right.
    NavMeshTileLayout Layout() { return ComputeNavMeshTileLayout(Header()); }
    NavPoly* Polys() { return reinterpret_cast<NavPoly*>(Data() + Layout().polys); }
    NavPolyDetail* Details() { return reinterpret_cast<NavPolyDetail*>(Data() + Layout().detailMeshes); }
    NavDetailTri* Tris() { return reinterpret_cast<NavDetailTri*>(Data() + Layout().detailTris); }
    NavBVNode* Nodes() { return reinterpret_cast<NavBVNode*>(Data() + Layout().bvTree); }
    // Copies size bytes only, so the padding in the last word never takes part in a comparison.
    Bytes ToBytes() const
    {
        Bytes bytes(static_cast<size_t>(size));
        std::memcpy(bytes.data(), words.data(), bytes.size());
        return bytes;
    }
    NavStatus Validate() { return ValidateNavMeshTileData(Data(), size); }
};

struct TileCase
{
    const char* name;
    NavTileDesc desc;
    std::vector<NavSoupPolygon> soup;
};

// Tiles shared by the size test and the byte order test. They vary what changes the layout: with
// and without a tree, flat and sloped, quads and a hexagon, and no polygons at all.
std::vector<TileCase> WriterTiles()
{
    NavTileDesc plain;
    NavTileDesc noTree;
    noTree.bvTree = false;
    NavTileDesc ramp;
    ramp.x = 1;
    ramp.y = -2;
    ramp.tileSize = 4.0f;
    ramp.cellSize = 0.25f;
    // The bytes of this word don't read the same backwards (swapped it is 0x0DF0A5A5), so a swap
    // that forgot the field would show up against the foreign tile.
    ramp.reserved = 0xA5A5F00Du;
    ramp.height = [](float x, float z) { return 0.25f * x - 0.1f * z; };
    NavSoupPolygon hexagon;
    // Six vertices is the largest polygon these tests expect to be accepted; seven is refused in
    // the damage test. The ring stays between 0.1 and 0.9, so none of its edges lies on the border
    // of a unit tile.
    hexagon.vertCount = 6;
    const float ring[6][2] = {{0.5f, 0.1f}, {0.2f, 0.3f}, {0.2f, 0.7f}, {0.5f, 0.9f}, {0.8f, 0.7f}, {0.8f, 0.3f}};
    std::memcpy(hexagon.xz, ring, sizeof(ring));
    hexagon.area = 7;
    return {
        {"floor 4x4", plain, MakeNavFloorSoup(1, 1, 1.0f, 4)},
        {"floor without tree", noTree, MakeNavFloorSoup(1, 1, 1.0f, 3)},
        {"ramp tile of a larger floor", ramp, MakeNavFloorSoup(3, 3, 4.0f, 2)},
        {"area strips", plain, MakeNavAreaStripsSoup(1, 1, 1.0f, 4, 3, 4)},
        {"hexagon", plain, {hexagon}},
        {"empty", plain, {}},
    };
}

// Spells out the record sizes by hand instead of using sizeof or the layout function, so a change
// to either breaks the test. With every count at zero only the 72 header bytes remain, which are
// the 18 words the header swap test walks.
int64_t FormulaSize(const NavMeshTileHeader& h)
{
    return 72 + 12 * int64_t(h.vertCount) + 32 * int64_t(h.polyCount) + 12 * int64_t(h.detailMeshCount) + 12 * int64_t(h.detailVertCount) +
           8 * int64_t(h.detailTriCount) + 16 * int64_t(h.bvNodeCount);
}
} // namespace

TEST(NavMeshTileFormat, WriterTilesPassAndHaveTheFormulaSizeOnly)
{
    for (const TileCase& c : WriterTiles())
    {
        SCOPED_TRACE(c.name);
        Bytes bytes = WriteNavMeshTile(c.desc, c.soup);
        Block block(bytes);
        EXPECT_EQ(FormulaSize(block.Header()), int64_t(bytes.size()));
        EXPECT_EQ(block.Validate(), kNavSuccess);

        // The size must match exactly: one spare byte at the end is refused just like one missing
        // byte.
        Bytes longer = bytes;
        longer.push_back(0);
        Block longBlock(longer);
        EXPECT_EQ(longBlock.Validate(), kNavFailure);
        Block shortBlock(bytes);
        // Only the claimed size shrinks. The storage stays whole, so the validator must notice
        // from the number it is given.
        shortBlock.size -= 1;
        EXPECT_EQ(shortBlock.Validate(), kNavFailure);
    }
}

TEST(NavMeshTileFormat, RefusesWrongMagicAndVersionWithTheirDetailBits)
{
    Block block(WriteNavMeshTile(NavTileDesc(), MakeNavFloorSoup(1, 1, 1.0f, 2)));
    block.Header().version = 15;
    EXPECT_EQ(block.Validate(), kNavFailure | kNavWrongVersion);
    // Restored before the magic is damaged, so that each status can come from one cause only.
    block.Header().version = kNavMeshVersion;
    // The right magic, 0x444E4156, with its bytes reversed. Validation does not accept a tile in
    // foreign byte order; the tile has to be swapped first.
    block.Header().magic = 0x56414E44u;
    EXPECT_EQ(block.Validate(), kNavFailure | kNavWrongMagic);
    // One byte less than the header. The magic is still wrong here, yet no detail bit is expected,
    // so the size must be checked before the magic is looked at.
    EXPECT_EQ(ValidateNavMeshTileData(block.Data(), 71), kNavFailure);
}

TEST(NavMeshTileFormat, WriterStructureMatchesTheFloor)
{
    // A 2 x 2 quad tile: each quad has two internal neighbours and two portal
    // edges, on the sides its position says; the tree holds each polygon once.
    NavTileDesc desc;
    desc.x = 3;
    desc.y = 5;
    desc.tileSize = 2.0f;
    // The floor has 5 x 6 tiles, so tile (3, 5) has a floor tile beside it at x = 4 but none
    // beyond its far z border. Portal edges are expected on both borders: they depend on the
    // edge's position, not on a neighbour being there.
    Block block(WriteNavMeshTile(desc, MakeNavFloorSoup(5, 6, 2.0f, 2)));
    const NavMeshTileHeader& h = block.Header();
    ASSERT_EQ(h.polyCount, 4);
    // Corners are shared between quads: 3 x 3 vertices, not 4 x 4.
    EXPECT_EQ(h.vertCount, 9);
    EXPECT_EQ(h.x, 3);
    EXPECT_EQ(h.y, 5);
    // Tile coordinates times tile size: 3 * 2 = 6 for the minimum x, and (5 + 1) * 2 = 12 for the
    // maximum z.
    EXPECT_FLOAT_EQ(h.bmin[0], 6.0f);
    EXPECT_FLOAT_EQ(h.bmax[2], 12.0f);
    const float* verts = reinterpret_cast<const float*>(block.Data() + block.Layout().verts);
    for (int p = 0; p < h.polyCount; ++p)
    {
        const NavPoly& poly = block.Polys()[p];
        ASSERT_EQ(poly.vertCount, 4);
        std::multiset<int> sides;
        int internal = 0;
        for (int e = 0; e < 4; ++e)
        {
            const uint16_t nei = poly.neis[e];
            const float* a = verts + 3 * poly.verts[e];
            const float* b = verts + 3 * poly.verts[(e + 1) % 4];
            if (nei & kNavExtLink)
            {
                // The low byte of a portal code is the side: 0 is maximum x, 2 maximum z, 4
                // minimum x, and what remains is taken as minimum z. Both ends of the edge must
                // lie on that border.
                const int side = nei & 0xff;
                sides.insert(side);
                const float border = side == 0 ? h.bmax[0] : side == 4 ? h.bmin[0] : side == 2 ? h.bmax[2] : h.bmin[2];
                const int axis = (side == 0 || side == 4) ? 0 : 2;
                EXPECT_FLOAT_EQ(a[axis], border);
                EXPECT_FLOAT_EQ(b[axis], border);
            }
            else
            {
                // Zero would mean an edge with no neighbour, and this floor has none. Other
                // internal codes are the polygon index plus one, hence nei - 1 below.
                ASSERT_NE(nei, 0);
                ++internal;
                const NavPoly& other = block.Polys()[nei - 1];
                // Two polygons with the same winding run along their shared edge in opposite
                // directions, so the neighbour must have an edge from this edge's end to its
                // start.
                bool back = false;
                for (int f = 0; f < 4; ++f)
                    back |= other.verts[f] == poly.verts[(e + 1) % 4] && other.verts[(f + 1) % 4] == poly.verts[e];
                EXPECT_TRUE(back) << "edge " << e << " of polygon " << p;
            }
        }
        EXPECT_EQ(internal, 2);
        // A quad in a 2 x 2 tile is always in a corner, so it touches two borders.
        EXPECT_EQ(sides.size(), 2u);
    }
    // Nodes with an index of zero or more are leaves naming a polygon. A multiset keeps
    // duplicates, so a polygon stored twice fails as surely as one left out.
    std::multiset<int> leaves;
    for (int n = 0; n < h.bvNodeCount; ++n)
        if (block.Nodes()[n].i >= 0)
            leaves.insert(block.Nodes()[n].i);
    EXPECT_EQ(leaves, (std::multiset<int>{0, 1, 2, 3}));
    // Inner nodes hold a negated count of nodes to skip. Skipping at the root must step past the
    // whole tree, which ends a traversal.
    EXPECT_EQ(block.Nodes()[0].i, -h.bvNodeCount);
}

TEST(NavMeshTileFormat, SwapRoundTripsRestoreTheBlockAndMatchTheForeignWriter)
{
    for (const TileCase& c : WriterTiles())
    {
        SCOPED_TRACE(c.name);
        const Bytes native = WriteNavMeshTile(c.desc, c.soup);
        NavTileDesc foreignSpec = c.desc;
        foreignSpec.foreignByteOrder = true;
        const Bytes foreign = WriteNavMeshTile(foreignSpec, c.soup);
        ASSERT_NE(native, foreign);

        Block block(native);
        // The data swap reads its counts from the header, so the header must be in native order at
        // that moment: data first, then header on the way out, and header first, then data on the
        // way back.
        ASSERT_TRUE(NavMeshDataSwapEndian(block.Data(), block.size));
        ASSERT_TRUE(NavMeshHeaderSwapEndian(block.Data()));
        EXPECT_EQ(block.ToBytes(), foreign);
        // Data swap refuses a foreign header.
        EXPECT_FALSE(NavMeshDataSwapEndian(block.Data(), block.size));
        EXPECT_EQ(block.ToBytes(), foreign);
        ASSERT_TRUE(NavMeshHeaderSwapEndian(block.Data()));
        ASSERT_TRUE(NavMeshDataSwapEndian(block.Data(), block.size));
        EXPECT_EQ(block.ToBytes(), native);
    }
}

// The header swap works in both directions, so it has to recognise either order. Magic and version
// must agree on which one it is; a mix of the two is refused.
TEST(NavMeshTileFormat, HeaderSwapRefusesHalfSwappedOrUnknownHeaders)
{
    const Bytes native = WriteNavMeshTile(NavTileDesc(), MakeNavFloorSoup(1, 1, 1.0f, 1));
    struct Case
    {
        const char* name;
        uint32_t magic;
        uint32_t version;
        bool accepted;
    } cases[] = {
        {"native", 0x444E4156u, 16u, true},
        {"swapped", 0x56414E44u, 0x10000000u, true},
        {"only the magic swapped", 0x56414E44u, 16u, false},
        {"only the version swapped", 0x444E4156u, 0x10000000u, false},
        {"wrong version", 0x444E4156u, 15u, false},
        {"wrong magic", 0x444E4157u, 16u, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Block block(native);
        // Written as raw words, since magic and version are the first two words of the block.
        block.words[0] = c.magic;
        block.words[1] = c.version;
        const Bytes before = block.ToBytes();
        EXPECT_EQ(NavMeshHeaderSwapEndian(block.Data()), c.accepted);
        if (!c.accepted)
        {
            EXPECT_EQ(block.ToBytes(), before);
            continue;
        }
        // Every header field is 32 bits wide, floats included, so the whole header swaps as 18
        // plain words.
        for (int w = 0; w < 18; ++w)
            EXPECT_EQ(block.words[size_t(w)], __builtin_bswap32(reinterpret_cast<const uint32_t*>(before.data())[w]));
    }
}

TEST(NavMeshTileFormat, DataSwapLeavesABlockWithWrongCountsUntouched)
{
    // A header that claims more than the block holds must not make the swap
    // write past the block, and one that claims less must not half-swap it.
    const Bytes native = WriteNavMeshTile(NavTileDesc(), MakeNavFloorSoup(1, 1, 1.0f, 2));
    // The first entry claims 12 bytes too many and the second 16 too few. The last needs 64-bit
    // arithmetic: 32 * 0x7fffffff wraps to -32 in 32 bits.
    const std::function<void(NavMeshTileHeader&)> damage[] = {
        [](NavMeshTileHeader& h) { h.vertCount += 1; },
        [](NavMeshTileHeader& h) { h.bvNodeCount -= 1; },
        [](NavMeshTileHeader& h) { h.detailTriCount = -1; },
        [](NavMeshTileHeader& h) { h.polyCount = 0x7fffffff; },
    };
    for (size_t k = 0; k < std::size(damage); ++k)
    {
        SCOPED_TRACE(k);
        Block block(native);
        damage[k](block.Header());
        // Taken after the damage, so the comparison shows only what the swap itself wrote.
        const Bytes before = block.ToBytes();
        EXPECT_FALSE(NavMeshDataSwapEndian(block.Data(), block.size));
        EXPECT_EQ(block.ToBytes(), before);
    }
}

TEST(NavMeshTileFormat, DamagedTilesAreRefusedAsInvalid)
{
    NavTileDesc desc;
    desc.tileSize = 2.0f;
    const Bytes native = WriteNavMeshTile(desc, MakeNavFloorSoup(1, 1, 2.0f, 2));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Many cases sit just past a limit. The tile has 4 polygons and 9 vertices, so neighbour codes
    // run from 1 to 4 and 5 is refused, and vertex indices end at 8. A root escape of -bvNodeCount
    // is valid and one step further is not. The smallest int32 is there because negating it
    // overflows.
    struct Case
    {
        const char* name;
        std::function<void(Block&)> damage;
    } cases[] = {
        {"negative vertex count", [](Block& b) { b.Header().vertCount = -1; }},
        {"negative tree size", [](Block& b) { b.Header().bvNodeCount = -3; }},
        {"polygon of 2 vertices", [](Block& b) { b.Polys()[1].vertCount = 2; }},
        {"polygon of 7 vertices", [](Block& b) { b.Polys()[1].vertCount = 7; }},
        {"vertex index at vertCount", [](Block& b) { b.Polys()[2].verts[3] = uint16_t(b.Header().vertCount); }},
        {"area 32", [](Block& b) { b.Polys()[0].area = 32; }},
        {"neighbour beyond polyCount", [](Block& b) { b.Polys()[0].neis[0] = uint16_t(b.Header().polyCount + 1); }},
        {"largest neighbour code", [](Block& b) { b.Polys()[3].neis[2] = 0x7fff; }},
        {"portal side 8", [](Block& b) { b.Polys()[0].neis[0] = uint16_t(kNavExtLink | 8); }},
        {"detail triangles beyond the array", [](Block& b) { b.Details()[3].triBase += 1; }},
        {"detail vertices beyond the array", [](Block& b) { b.Details()[0].vertCount = 1; }},
        {"detail triangle index beyond the polygon", [](Block& b) { b.Tris()[0].v[2] = 4; }},
        {"tree leaf beyond polyCount",
         [](Block& b) {
             // Moves every leaf to polyCount, one past the last polygon, so the result doesn't
             // depend on which leaf is checked first.
             for (int n = 0; n < b.Header().bvNodeCount; ++n)
                 if (b.Nodes()[n].i >= 0)
                     b.Nodes()[n].i = b.Header().polyCount;
         }},
        {"escape index leaving the tree", [](Block& b) { b.Nodes()[0].i = -(b.Header().bvNodeCount + 1); }},
        {"smallest escape index", [](Block& b) { b.Nodes()[0].i = std::numeric_limits<int32_t>::min(); }},
        {"NaN bound", [nan](Block& b) { b.Header().bmin[1] = nan; }},
        {"infinite vertex", [inf](Block& b) { reinterpret_cast<float*>(b.Data() + b.Layout().verts)[4] = -inf; }},
        {"infinite bound", [inf](Block& b) { b.Header().bmax[0] = inf; }},
        {"infinite quantisation factor", [inf](Block& b) { b.Header().bvQuantFactor = inf; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Block block(native);
        // The untouched copy must pass first; otherwise a refusal would prove nothing about the
        // damage.
        ASSERT_EQ(block.Validate(), kNavSuccess);
        c.damage(block);
        // A plain size mismatch gives the failure bit alone. The negative counts also break the
        // size, so they have to be caught before the sizes are compared.
        EXPECT_EQ(block.Validate(), kNavFailure | kNavInvalidParam);
    }
}

// Worked through for x in the first case, with a factor of 4: (11.3 - 10) * 4 = 5.2 becomes 5,
// then 4 as the even minimum; (12.1 - 10) * 4 = 8.4 becomes 8, then 9 as the odd maximum. On z the
// box has no depth, yet it still gets 4 to 5, so a minimum never equals a maximum. Clamping comes
// first: an x of 100 is cut to 14, giving 16 and then 17.
TEST(NavMeshTileFormat, QuantisesQueryBoxesClampedToTheBounds)
{
    NavMeshTileHeader h = {};
    h.bmin[0] = 10.0f;
    h.bmin[1] = -1.0f;
    h.bmin[2] = 20.0f;
    h.bmax[0] = 14.0f;
    h.bmax[1] = 1.0f;
    h.bmax[2] = 24.0f;
    h.bvQuantFactor = 4.0f;
    struct Case
    {
        float qmin[3];
        float qmax[3];
        uint16_t min[3];
        uint16_t max[3];
    } cases[] = {
        // Inside: minimum rounded down to even, maximum up to odd.
        {{11.3f, 0.0f, 21.0f}, {12.1f, 0.5f, 21.0f}, {4, 4, 4}, {9, 7, 5}},
        // At the bounds.
        {{10.0f, -1.0f, 20.0f}, {14.0f, 1.0f, 24.0f}, {0, 0, 0}, {17, 9, 17}},
        // Beyond the bounds on every side.
        {{-100.0f, -50.0f, 0.0f}, {100.0f, 50.0f, 99.0f}, {0, 0, 0}, {17, 9, 17}},
        // Entirely past the maximum collapses onto it.
        {{20.0f, 5.0f, 30.0f}, {30.0f, 6.0f, 40.0f}, {16, 8, 16}, {17, 9, 17}},
    };
    for (const Case& c : cases)
    {
        uint16_t qmin[3];
        uint16_t qmax[3];
        QuantizeNavQueryBox(h, c.qmin, c.qmax, qmin, qmax);
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_EQ(qmin[a], c.min[a]) << "axis " << a << " of box at " << c.qmin[0];
            EXPECT_EQ(qmax[a], c.max[a]) << "axis " << a << " of box at " << c.qmin[0];
        }
    }
}
