#include <gtest/gtest.h>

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

struct LinkMesh
{
    TiledNavMesh mesh;
    std::vector<std::vector<uint32_t>> blocks;

    LinkMesh()
    {
        const NavMeshParams params = {1.0f, 2.0f, 0.5f, 0.4f, 0.1f};
        EXPECT_EQ(mesh.Init(params), kNavSuccess);
    }
    ~LinkMesh() { mesh.Release(); }

    PolyRef Add(int x, int y, const std::vector<NavSoupPolygon>& soup, float height = 0.0f, int owner = 1)
    {
        NavTileDesc desc;
        desc.x = x;
        desc.y = y;
        desc.height = [height](float, float) { return height; };
        const std::vector<unsigned char> bytes = WriteNavMeshTile(desc, soup);
        blocks.emplace_back((bytes.size() + 3) / 4);
        std::memcpy(blocks.back().data(), bytes.data(), bytes.size());
        PolyRef ref = 0;
        EXPECT_EQ(mesh.AddTile(reinterpret_cast<unsigned char*>(blocks.back().data()), int(bytes.size()), 0, owner, &ref), kNavSuccess);
        return ref;
    }

    std::multiset<LinkRow> Links(bool external) const
    {
        std::multiset<LinkRow> rows;
        for (int t = 0; t < mesh.GetTileCapacity(); ++t)
        {
            const NavMeshTile* tile = mesh.GetTile(t);
            if (tile->header == nullptr)
                continue;
            const PolyRef base = mesh.GetTileRef(tile);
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
        const bool fromLeft = DecodeNavTileIndex(std::get<0>(row)) == DecodeNavTileIndex(left);
        EXPECT_EQ(DecodeNavTileIndex(std::get<1>(row)), DecodeNavTileIndex(fromLeft ? right : left));
        EXPECT_EQ(std::get<3>(row), fromLeft ? 0 : 4);
        EXPECT_EQ(std::get<4>(row), 0);
        EXPECT_EQ(std::get<5>(row), 255);
        // Every link has its reverse.
        bool reverse = false;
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
    const PolyRef centre = tiles[4];
    std::multiset<LinkRow> expected;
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
