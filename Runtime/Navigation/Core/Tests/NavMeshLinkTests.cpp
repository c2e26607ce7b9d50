/*
 * Builds small navigation meshes from generated floor tiles and checks which polygons become
 * linked across and inside tiles, and which points a long border edge keeps. Tile bytes go from
 * the writer into word-aligned blocks and then into AddTile; the blocks stay allocated until the
 * mesh is released. The link tests read the state back as sorted rows, so two states compare equal
 * whatever order the mesh stores its links in. The last test rebuilds the expected edge profile
 * from the tile's own detail points and compares it float by float.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "Runtime/Navigation/Core/TiledNavMesh.h"
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"

namespace
{
typedef std::tuple<PolyRef, PolyRef, int, int, int, int> LinkRow; // from, to, edge, side, bmin, bmax

// The destructor body runs before any member is destroyed, so Release still finds the memory of
// all added tiles in place.
struct LinkMesh
{
    TiledNavMesh mesh;
    // Words instead of bytes give each tile at least 4-byte alignment. When the outer vector grows
    // it moves the inner ones, whose buffers keep their addresses, so pointers already handed to
    // AddTile stay valid.
    std::vector<std::vector<uint32_t>> blocks;

    LinkMesh()
    {
        const NavMeshParams params = {1.0f, 2.0f, 0.5f, 0.4f, 0.1f};
        EXPECT_EQ(mesh.Init(params), kNavSuccess);
    }
    ~LinkMesh() { mesh.Release(); }

    // The whole tile gets one constant height. Failures are reported with EXPECT because the
    // ASSERT macros cannot be used in a function that returns a value.
    PolyRef Add(int x, int y, const std::vector<NavSoupPolygon>& soup, float height = 0.0f, int owner = 1)
    {
        NavTileDesc desc;
        desc.x = x;
        desc.y = y;
        desc.height = [height](float, float) { return height; };
        const std::vector<unsigned char> bytes = WriteNavMeshTile(desc, soup);
        // Rounds up to whole words, so 10 bytes take 3 words. AddTile is still told the exact byte
        // count.
        blocks.emplace_back((bytes.size() + 3) / 4);
        std::memcpy(blocks.back().data(), bytes.data(), bytes.size());
        PolyRef ref = 0;
        EXPECT_EQ(mesh.AddTile(reinterpret_cast<unsigned char*>(blocks.back().data()), int(bytes.size()), 0, owner, &ref), kNavSuccess);
        return ref;
    }

    // With external set, returns the links whose side is not kNavLinkInternal, otherwise those
    // whose side is. A multiset keeps duplicates, so a link made twice shows up in the size and in
    // comparisons.
    std::multiset<LinkRow> Links(bool external) const
    {
        std::multiset<LinkRow> rows;
        for (int t = 0; t < mesh.GetTileCapacity(); ++t)
        {
            const NavMeshTile* tile = mesh.GetTile(t);
            if (tile->header == nullptr)
                continue;
            // ORing a polygon index into the tile's ref gives that polygon's ref, the same form as
            // the target in l.ref.
            const PolyRef base = mesh.GetTileRef(tile);
            // firstLinks holds the head of each polygon's list and a negative index ends it, so a
            // polygon without links adds no row.
            for (int p = 0; p < tile->header->polyCount; ++p)
                for (int i = tile->firstLinks[p]; i >= 0; i = mesh.GetLink(i)->next)
                {
                    const NavLink& l = *mesh.GetLink(i);
                    if (external == (l.side != kNavLinkInternal))
                        rows.insert({base | PolyRef(p), l.ref, l.edge, l.side, l.bmin, l.bmax});
                }
        }
        return rows;
    }
};
} // namespace

TEST(NavMeshLinks, NeighbourTilesLinkEveryBorderEdgeBothWays)
{
    LinkMesh m;
    const std::vector<NavSoupPolygon> soup = MakeNavFloorSoup(3, 1, 1.0f, 2);
    const PolyRef left = m.Add(0, 0, soup);
    const PolyRef right = m.Add(1, 0, soup);
    const std::multiset<LinkRow> links = m.Links(true);
    // Two border quads on each side of the shared edge, one full-width link each way.
    ASSERT_EQ(links.size(), 4u);
    for (const LinkRow& row : links)
    {
        // Row refs carry a polygon index as well, so only the decoded tile indices can be compared
        // with what Add returned.
        const bool fromLeft = DecodeNavTileIndex(std::get<0>(row)) == DecodeNavTileIndex(left);
        EXPECT_EQ(DecodeNavTileIndex(std::get<1>(row)), DecodeNavTileIndex(fromLeft ? right : left));
        // Side 0 is the +x side of the left tile and side 4 the -x side of the right one.
        EXPECT_EQ(std::get<3>(row), fromLeft ? 0 : 4);
        EXPECT_EQ(std::get<4>(row), 0);
        EXPECT_EQ(std::get<5>(row), 255);
        // Every link has its reverse.
        bool reverse = false;
        // Compares whole refs, so the reverse has to join the same two polygons and not merely the
        // same two tiles.
        for (const LinkRow& other : links)
            reverse |= std::get<0>(other) == std::get<1>(row) && std::get<1>(other) == std::get<0>(row);
        EXPECT_TRUE(reverse);
    }
}

TEST(NavMeshLinks, BorderHeightsDecideWhetherTilesLink)
{
    // cellSize 0.1: heights within 2 * cellSize / 2 of each other link.
    const struct
    {
        float height;
        size_t links;
    } cases[] = {{0.0f, 2}, {0.05f, 2}, {0.09f, 2}, {0.11f, 0}, {3.0f, 0}};
    // Each tile is a single quad, so a linked pair gives two rows, one each way. The cases 0.09
    // and 0.11 bracket the limit of 0.1 without touching it, where float rounding would decide.
    for (const auto& c : cases)
    {
        LinkMesh m;
        const std::vector<NavSoupPolygon> soup = MakeNavFloorSoup(2, 1, 1.0f, 1);
        m.Add(0, 0, soup, 0.0f);
        m.Add(1, 0, soup, c.height);
        EXPECT_EQ(m.Links(true).size(), c.links) << "height " << c.height;
    }
}

TEST(NavMeshLinks, AnEdgeOverTwoNeighbourPolygonsGetsTwoRanges)
{
    LinkMesh m;
    const PolyRef wide = m.Add(0, 0, MakeNavFloorSoup(1, 1, 1.0f, 1));
    m.Add(1, 0, MakeNavFloorSoup(2, 1, 1.0f, 2));
    std::vector<std::pair<int, int>> ranges;
    for (const LinkRow& row : m.Links(true))
        if (std::get<0>(row) == wide)
            ranges.push_back({std::get<4>(row), std::get<5>(row)});
    // The wide quad's +x edge runs from z = 1 to z = 0; the neighbour's halves
    // cover z 0..0.5 and 0.5..1, that is t 0.5..1 and 0..0.5 along the edge.
    std::sort(ranges.begin(), ranges.end());
    // 127.5 truncates to 127, and both ranges share that bound: 0..127 and 127..255.
    const int half = int(0.5f * 255.0f);
    EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{0, half}, {half, 255}}));
}

TEST(NavMeshLinks, RemovingATileRemovesExactlyTheLinksIntoIt)
{
    LinkMesh m;
    const std::vector<NavSoupPolygon> soup = MakeNavFloorSoup(3, 3, 1.0f, 2);
    std::vector<PolyRef> tiles;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            tiles.push_back(m.Add(x, y, soup));
    // Tiles are added row by row, so x 1, y 1 is at index 1 * 3 + 1 = 4.
    const PolyRef centre = tiles[4];
    std::multiset<LinkRow> expected;
    // Taken before the removal. Internal links are included so that the test also notices a
    // removal that disturbs links inside the remaining tiles.
    for (bool external : {false, true})
        for (const LinkRow& row : m.Links(external))
            if (DecodeNavTileIndex(std::get<0>(row)) != DecodeNavTileIndex(centre) &&
                DecodeNavTileIndex(std::get<1>(row)) != DecodeNavTileIndex(centre))
                expected.insert(row);
    // 12 shared borders of two edges each, every edge linked both ways.
    EXPECT_EQ(m.Links(true).size(), 48u);
    ASSERT_EQ(m.mesh.RemoveTile(centre, nullptr, nullptr), kNavSuccess);
    std::multiset<LinkRow> after = m.Links(false);
    for (const LinkRow& row : m.Links(true))
        after.insert(row);
    EXPECT_EQ(after, expected);
}

TEST(NavMeshLinks, DifferentOwnersNeverLink)
{
    LinkMesh m;
    const std::vector<NavSoupPolygon> soup = MakeNavFloorSoup(2, 1, 1.0f, 2);
    m.Add(0, 0, soup, 0.0f, 1);
    m.Add(1, 0, soup, 0.0f, 2);
    // Shares its place with the first tile but not its owner. The owner 1 tile borders x 1 just as
    // closely, so only the owner can keep it unlinked.
    m.Add(0, 0, soup, 0.0f, 2);
    const std::multiset<LinkRow> links = m.Links(true);
    // Only the two tiles of owner 2 link, across their shared border.
    EXPECT_EQ(links.size(), 4u);
    for (const LinkRow& row : links)
    {
        const NavMeshTile* from = m.mesh.GetTileByRef(std::get<0>(row));
        const NavMeshTile* to = m.mesh.GetTileByRef(std::get<1>(row));
        EXPECT_EQ(from->owner, 2);
        EXPECT_EQ(to->owner, 2);
    }
}

TEST(NavMeshLinks, LongBorderProfilesKeepTheirMostSignificantPoints)
{
    LinkMesh m;
    NavTileDesc desc;
    desc.borderDetailPoints = 21;
    // Uneven along both axes so that the points differ in significance.
    desc.height = [](float x, float z) { return 0.3f * std::sin(7.0f * z) * z + 0.2f * std::sin(5.0f * x) * x; };
    // Written directly because Add sets a flat height and leaves borderDetailPoints alone.
    const std::vector<unsigned char> bytes = WriteNavMeshTile(desc, MakeNavFloorSoup(1, 1, 1.0f, 1));
    m.blocks.emplace_back((bytes.size() + 3) / 4);
    std::memcpy(m.blocks.back().data(), bytes.data(), bytes.size());
    PolyRef ref = 0;
    ASSERT_EQ(m.mesh.AddTile(reinterpret_cast<unsigned char*>(m.blocks.back().data()), int(bytes.size()), 0, 1, &ref), kNavSuccess);
    const NavMeshTile& tile = *m.mesh.GetTileByRef(ref);
    const NavPoly& poly = tile.polys[0];
    const NavPolyDetail& detail = tile.detailMeshes[0];
    // Four portal edges of 21 points each and the centre.
    ASSERT_EQ(detail.vertCount, 4 * 21 + 1);
    // 21 points cut an edge into 22 pieces, which makes 88 triangles over the four edges.
    EXPECT_EQ(detail.triCount, 4 * 22);

    for (int edge = 0; edge < poly.vertCount; ++edge)
    {
        const float* va = tile.verts + 3 * poly.verts[edge];
        const float* vb = tile.verts + 3 * poly.verts[(edge + 1) % poly.vertCount];
        // The edge's own points in order along it, end points included.
        std::vector<std::pair<double, std::array<float, 3>>> list = {{0.0, {va[0], va[1], va[2]}}, {1.0, {vb[0], vb[1], vb[2]}}};
        // Length and t are measured in x and z only, so the uneven heights do not shift a point
        // along the edge.
        const double length = std::hypot(double(vb[0]) - va[0], double(vb[2]) - va[2]);
        for (int i = 0; i < detail.vertCount; ++i)
        {
            const float* v = tile.detailVerts + 3 * (detail.vertBase + i);
            // Divided by the length, the cross product is the distance from the edge's line in
            // plan. That rejects the centre and the other edges' points; the open range of t
            // rejects the corners, which the list already holds.
            const double cross = (double(vb[0]) - va[0]) * (double(v[2]) - va[2]) - (double(vb[2]) - va[2]) * (double(v[0]) - va[0]);
            const double t = std::hypot(double(v[0]) - va[0], double(v[2]) - va[2]) / length;
            if (std::fabs(cross / length) < 1e-3 && t > 1e-3 && t < 0.999)
                list.push_back({t, {v[0], v[1], v[2]}});
        }
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        ASSERT_EQ(list.size(), 23u);
        // Drop the interior point nearest the segment between its neighbours,
        // the first on ties, until 16 are left.
        while (list.size() > 16)
        {
            // The scan leaves out both ends, so they are never dropped. Distances are computed
            // afresh in each of the seven rounds from 23 to 16, because a removal changes the
            // neighbours of the points beside it.
            size_t weakest = 1;
            double weakestDistance = 1e30;
            for (size_t i = 1; i + 1 < list.size(); ++i)
            {
                const auto& p = list[i].second;
                const auto& a = list[i - 1].second;
                const auto& b = list[i + 1].second;
                double d[3], e[3], dd = 0, de = 0;
                for (int k = 0; k < 3; ++k)
                {
                    d[k] = double(b[k]) - a[k];
                    e[k] = double(p[k]) - a[k];
                    dd += d[k] * d[k];
                    de += d[k] * e[k];
                }
                // Clamping measures to the segment and not to its infinite line. Neighbours that
                // coincide have dd 0 and fall back to the distance from a.
                const double t = std::clamp(dd > 0 ? de / dd : 0.0, 0.0, 1.0);
                double dist = 0;
                for (int k = 0; k < 3; ++k)
                    dist += (e[k] - t * d[k]) * (e[k] - t * d[k]);
                if (dist < weakestDistance)
                {
                    weakestDistance = dist;
                    weakest = i;
                }
            }
            list.erase(list.begin() + std::ptrdiff_t(weakest));
        }
        float profile[3 * 16];
        ASSERT_EQ(m.mesh.GetEdgeProfile(tile, 0, edge, profile, 16), 16) << "edge " << edge;
        // Exact equality holds because the list keeps the tile's floats untouched and uses doubles
        // only to choose among them.
        for (size_t i = 0; i < 16; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(profile[3 * i + k], list[i].second[size_t(k)]) << "edge " << edge << " point " << i;
    }
}
