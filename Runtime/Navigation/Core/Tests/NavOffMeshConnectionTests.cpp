/*
 * Checks how off-mesh connections attach to a tiled mesh by walking the link lists on both sides.
 * Each of a connection's two ends is tied to a polygon once a tile within reach exists, and let go
 * when tiles are removed. A shared fixture builds flat tiles, adds connections with fixed
 * attributes and reads links back as (target, edge) pairs, where edge 0 is the start and edge 1
 * the end. The mesh must hold a tile before it accepts a connection. Later tests cover slot reuse,
 * the change stamp, refused references and failed allocation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "Runtime/Navigation/Core/NavMeshAlloc.h"
#include "Runtime/Navigation/Core/NavMeshGeometry.h"
#include "Runtime/Navigation/Core/TiledNavMesh.h"
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"

namespace
{
// Keeps a mesh together with the tile bytes handed to it, and turns link lists into values that
// can be compared whole.
struct ConnectionMesh
{
    TiledNavMesh mesh;
    // Words rather than bytes give the tile data four-byte alignment. When the outer vector grows,
    // the inner ones are moved and keep their buffers, so the pointers passed to AddTile stay
    // good.
    std::vector<std::vector<uint32_t>> blocks;

    ConnectionMesh()
    {
        // The tests count on cells one unit wide: x 2.25 falls in cell 2 and 4.75 in cell 4.
        const NavMeshParams params = {1.0f, 2.0f, 0.5f, 0.4f, 0.1f};
        EXPECT_EQ(mesh.Init(params), kNavSuccess);
    }
    // Members are destroyed in reverse order, blocks before mesh, so the mesh is released here
    // while the tile bytes still exist.
    ~ConnectionMesh() { mesh.Release(); }

    // A flat 2 x 2-quad floor tile at the given height.
    PolyRef Add(int x, int y, float height = 0.0f, int owner = 1)
    {
        NavTileDesc desc;
        desc.x = x;
        desc.y = y;
        desc.height = [height](float, float) { return height; };
        const std::vector<unsigned char> bytes = WriteNavMeshTile(desc, MakeNavFloorSoup(x + 1, y + 1, 1.0f, 2));
        // Rounds up to whole words: 10 bytes take (10 + 3) / 4 = 3 words. AddTile still gets the
        // exact byte count.
        blocks.emplace_back((bytes.size() + 3) / 4);
        std::memcpy(blocks.back().data(), bytes.data(), bytes.size());
        PolyRef ref = 0;
        EXPECT_EQ(mesh.AddTile(reinterpret_cast<unsigned char*>(blocks.back().data()), int(bytes.size()), 0, owner, &ref), kNavSuccess);
        return ref;
    }

    // Returns 0 when the mesh refuses the connection. Direction 1 lets it be entered from both
    // ends, 0 from the start alone. The fixed flags, area, link type and user id are the values
    // later tests read back.
    PolyRef Connect(float sx, float sy, float sz, float ex, float ey, float ez, uint8_t direction = 1)
    {
        OffMeshConnectionParams params = {};
        const float start[3] = {sx, sy, sz};
        const float end[3] = {ex, ey, ez};
        std::memcpy(params.startPos, start, sizeof(start));
        std::memcpy(params.endPos, end, sizeof(end));
        params.radius = 0.5f;
        params.costModifier = -1.0f;
        params.direction = direction;
        params.flags = 1u << 3;
        params.area = 3;
        params.linkType = 7;
        params.userId = 42;
        return mesh.AddOffMeshConnection(params);
    }

    // (target, edge) of the connection's links, in list order.
    std::vector<std::pair<PolyRef, int>> ConnectionLinks(PolyRef connection) const
    {
        std::vector<std::pair<PolyRef, int>> links;
        const OffMeshConnection* record = mesh.GetOffMeshConnection(connection);
        // A reference that does not resolve starts at -1 and gives an empty list. Links are
        // chained by index, and a negative index ends the chain.
        for (int i = record != nullptr ? record->firstLink : -1; i >= 0; i = mesh.GetLink(i)->next)
        {
            const NavLink& link = *mesh.GetLink(i);
            // Connection links belong to no tile border, so side and bounds are fixed; the check
            // runs for every list read through this helper.
            EXPECT_EQ(link.side, kNavLinkInternal);
            EXPECT_EQ(link.bmin, 0);
            EXPECT_EQ(link.bmax, 0);
            links.push_back({link.ref, link.edge});
        }
        return links;
    }

    // The edges of the polygon's links into the connection.
    std::vector<int> PolyLinksTo(PolyRef poly, PolyRef connection) const
    {
        // Repeated links are kept, so comparing with a one-element vector also proves that there
        // is no second link.
        std::vector<int> edges;
        const NavMeshTile* tile = nullptr;
        const NavPoly* p = nullptr;
        // A dead polygon reference also gives an empty result, so emptiness proves a link gone
        // only if the polygon still exists.
        if (NavStatusFailed(mesh.GetTileAndPolyByRef(poly, &tile, &p)))
            return edges;
        for (int i = tile->firstLinks[DecodeNavPolyIndex(poly)]; i >= 0; i = mesh.GetLink(i)->next)
            if (mesh.GetLink(i)->ref == connection)
                edges.push_back(mesh.GetLink(i)->edge);
        return edges;
    }

    // Every link of every tile polygon: (from, to, edge).
    std::multiset<std::tuple<PolyRef, PolyRef, int>> PolyLinks() const
    {
        // A multiset ignores list order but counts duplicates, which lets two states of the mesh
        // be compared even if links were chained differently.
        std::multiset<std::tuple<PolyRef, PolyRef, int>> rows;
        for (int t = 0; t < mesh.GetTileCapacity(); ++t)
        {
            const NavMeshTile* tile = mesh.GetTile(t);
            // Slots without a header hold no tile.
            if (tile->header == nullptr)
                continue;
            // The polygon number is placed in the low bits of the tile's reference to form the
            // polygon's own.
            for (int p = 0; p < tile->header->polyCount; ++p)
                for (int i = tile->firstLinks[p]; i >= 0; i = mesh.GetLink(i)->next)
                    rows.insert({mesh.GetTileRef(tile) | PolyRef(p), mesh.GetLink(i)->ref, mesh.GetLink(i)->edge});
        }
        return rows;
    }

    // Tests the plan position alone; height plays no part. The count is 0 for a reference without
    // polygon geometry, such as a connection, and the answer is then false.
    bool PolyContains(PolyRef poly, const float point[3]) const
    {
        float verts[3 * kNavMaxVertsPerPoly];
        const int n = mesh.GetPolyGeometry(poly, verts, nullptr, 0);
        return n > 0 && PointInConvexPolyXZ(point, verts, n);
    }
};

void ExpectVec(const float* actual, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(actual[0], x);
    EXPECT_FLOAT_EQ(actual[1], y);
    EXPECT_FLOAT_EQ(actual[2], z);
}
} // namespace

TEST(NavOffMeshConnections, WaitForTheirCellsAndConnectBothWays)
{
    ConnectionMesh m;
    // This tile is far from both ends and serves to let the connection be added at all.
    m.Add(0, 0);
    const PolyRef c = m.Connect(2.25f, 0.2f, 0.25f, 4.75f, -0.1f, 0.75f);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(DecodeNavPolyKind(c), uint32_t(kNavPolyKindOffMeshConnection));
    EXPECT_TRUE(m.mesh.IsValidPolyRef(c));
    // The pointer is read again after tiles are added, which is fine, but adding a connection can
    // reallocate the storage, so take records after the last Connect.
    const OffMeshConnection* record = m.mesh.GetOffMeshConnection(c);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->endPoints[0].tileX, 2);
    EXPECT_EQ(record->endPoints[1].tileX, 4);
    // Both cells are still empty, so the connection is valid yet has no links: it waits.
    EXPECT_EQ(record->endPoints[0].connected, 0);
    EXPECT_EQ(record->endPoints[1].connected, 0);
    EXPECT_TRUE(m.ConnectionLinks(c).empty());
    EXPECT_EQ(m.mesh.GetFirstLink(c), nullptr);

    m.Add(2, 0);
    EXPECT_EQ(record->endPoints[0].connected, 1);
    EXPECT_EQ(record->endPoints[1].connected, 0);
    // The end was given at height 0.2, within the climb of 0.4, and snaps down to the floor; pos
    // keeps the given value.
    ExpectVec(record->endPoints[0].snappedPos, 2.25f, 0.0f, 0.25f);
    auto links = m.ConnectionLinks(c);
    ASSERT_EQ(links.size(), 1u);
    const PolyRef startPoly = links[0].first;
    EXPECT_EQ(links[0].second, 0);
    EXPECT_TRUE(m.PolyContains(startPoly, record->endPoints[0].pos));
    // The link back carries the same edge number as the connection's own link.
    EXPECT_EQ(m.PolyLinksTo(startPoly, c), std::vector<int>{0});

    m.Add(4, 0);
    EXPECT_EQ(record->endPoints[1].connected, 1);
    ExpectVec(record->endPoints[1].snappedPos, 4.75f, 0.0f, 0.75f);
    links = m.ConnectionLinks(c);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].second, 1); // newest at the head
    const PolyRef endPoly = links[0].first;
    EXPECT_TRUE(m.PolyContains(endPoly, record->endPoints[1].pos));
    EXPECT_EQ(m.PolyLinksTo(endPoly, c), std::vector<int>{1});
    EXPECT_EQ(m.mesh.GetFirstLink(c)->ref, endPoly);

    // Travel order follows the polygon the connection is entered from.
    float start[3];
    float end[3];
    // The positions returned are the given ones, heights 0.2 and -0.1, not the snapped ones.
    ASSERT_EQ(m.mesh.GetOffMeshConnectionEndPoints(startPoly, c, start, end), kNavSuccess);
    ExpectVec(start, 2.25f, 0.2f, 0.25f);
    ExpectVec(end, 4.75f, -0.1f, 0.75f);
    ASSERT_EQ(m.mesh.GetOffMeshConnectionEndPoints(endPoly, c, start, end), kNavSuccess);
    ExpectVec(start, 4.75f, -0.1f, 0.75f);
    ExpectVec(end, 2.25f, 0.2f, 0.25f);
    // Both references are valid here but the polygon is not linked to the connection, so the
    // status is a plain failure without the invalid parameter bit.
    EXPECT_EQ(m.mesh.GetOffMeshConnectionEndPoints(m.mesh.GetTileRefAt(0, 0, 1), c, start, end), kNavFailure);

    uint32_t flags = 0;
    uint8_t area = 0;
    m.mesh.GetPolyFlagsAndArea(c, &flags, &area);
    EXPECT_EQ(flags, 1u << 3);
    EXPECT_EQ(area, 3);
    EXPECT_EQ(m.mesh.GetPolyGeometry(c, nullptr, nullptr, 0), 0);
}

TEST(NavOffMeshConnections, OneWayCanOnlyBeEnteredAtItsStart)
{
    for (uint8_t direction : {uint8_t(0), uint8_t(1)})
    {
        ConnectionMesh m;
        m.Add(0, 0);
        // The ends lie in different quads of the same tile, so both connect at once and the
        // polygons can be told apart.
        const PolyRef c = m.Connect(0.25f, 0.0f, 0.25f, 0.75f, 0.0f, 0.75f, direction);
        const auto links = m.ConnectionLinks(c);
        // The connection links to both polygons whatever its direction; what a one-way connection
        // lacks is the end polygon's link back.
        ASSERT_EQ(links.size(), 2u);
        // Keyed by edge, so the test does not depend on list order; two entries prove that the
        // edges differ.
        std::map<int, PolyRef> byEdge = {{links[0].second, links[0].first}, {links[1].second, links[1].first}};
        ASSERT_EQ(byEdge.size(), 2u);
        EXPECT_NE(byEdge[0], byEdge[1]);
        EXPECT_EQ(m.PolyLinksTo(byEdge[0], c), std::vector<int>{0});
        EXPECT_EQ(m.PolyLinksTo(byEdge[1], c), direction ? std::vector<int>{1} : std::vector<int>{}) << int(direction);
    }
}

TEST(NavOffMeshConnections, EndPointsSnapOnlyWithinReach)
{
    // Floor of tile (0, 0) at height 0; radius 0.5, climb 0.4.
    struct Case
    {
        float pos[3];
        bool connected;
        float snapped[3];
    } cases[] = {
        {{0.5f, 0.3f, 0.5f}, true, {0.5f, 0.0f, 0.5f}},
        {{0.5f, -0.39f, 0.2f}, true, {0.5f, 0.0f, 0.2f}},
        {{0.5f, 0.45f, 0.5f}, false, {}},
        {{1.3f, 0.0f, 0.5f}, true, {1.0f, 0.0f, 0.5f}},
        {{0.5f, 0.0f, -0.45f}, true, {0.5f, 0.0f, 0.0f}},
        // The box reaches the corner polygon, the distance does not.
        {{1.4f, 0.0f, 1.4f}, false, {}},
        {{1.6f, 0.0f, 0.5f}, false, {}},
    };
    // Height 0.45 exceeds the climb. The point (1.4, 1.4) is about 0.566 from the corner (1, 1),
    // and x 1.6 is 0.6 from the border, both over the radius 0.5; x 1.3 is 0.3 away and snaps to
    // 1.0.
    for (const Case& k : cases)
    {
        ConnectionMesh m;
        m.Add(0, 0);
        const PolyRef c = m.Connect(k.pos[0], k.pos[1], k.pos[2], 0.25f, 0.0f, 0.25f);
        const OffMeshConnection* record = m.mesh.GetOffMeshConnection(c);
        ASSERT_NE(record, nullptr);
        SCOPED_TRACE(testing::Message() << k.pos[0] << ", " << k.pos[1] << ", " << k.pos[2]);
        EXPECT_EQ(record->endPoints[0].connected, k.connected ? 1 : 0);
        // The second end is always over the floor, which shows that a failed start does not hold
        // it back.
        EXPECT_EQ(record->endPoints[1].connected, 1);
        // The point (0.5, 0.5) is shared by four quads, yet the end must link to one polygon and
        // no more.
        int startLinks = 0;
        for (const auto& link : m.ConnectionLinks(c))
            startLinks += link.second == 0;
        EXPECT_EQ(startLinks, k.connected ? 1 : 0);
        if (k.connected)
            ExpectVec(record->endPoints[0].snappedPos, k.snapped[0], k.snapped[1], k.snapped[2]);
    }
}

TEST(NavOffMeshConnections, RemovingTheTileUnderOneEndDisconnectsOnlyThatEnd)
{
    ConnectionMesh m;
    m.Add(0, 0);
    const PolyRef right = m.Add(1, 0);
    // Taken before the connection exists, as the state to compare with once it is removed.
    const auto withoutConnection = m.PolyLinks();
    const PolyRef c = m.Connect(0.25f, 0.2f, 0.25f, 1.75f, 0.2f, 0.75f);
    const OffMeshConnection* record = m.mesh.GetOffMeshConnection(c);
    ASSERT_EQ(m.ConnectionLinks(c).size(), 2u);

    // The record stays valid with one end loose; its position is kept, which lets the end connect
    // again later.
    ASSERT_EQ(m.mesh.RemoveTile(right, nullptr, nullptr), kNavSuccess);
    EXPECT_EQ(record->endPoints[0].connected, 1);
    EXPECT_EQ(record->endPoints[1].connected, 0);
    auto links = m.ConnectionLinks(c);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].second, 0);

    // The tile comes back higher: the end snaps to its new surface.
    m.Add(1, 0, 0.3f);
    EXPECT_EQ(record->endPoints[1].connected, 1);
    ExpectVec(record->endPoints[1].snappedPos, 1.75f, 0.3f, 0.75f);
    links = m.ConnectionLinks(c);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].second, 1);
    EXPECT_EQ(m.PolyLinksTo(links[0].first, c), std::vector<int>{1});

    // Removing the connection takes every link both ways.
    ASSERT_EQ(m.mesh.RemoveOffMeshConnection(c), kNavSuccess);
    std::multiset<std::tuple<PolyRef, PolyRef, int>> rest;
    // The right tile was replaced at another height, so just the links inside tile 0 are compared.
    // Connection references carry tile index 0 as well, so the filter would keep a leftover link
    // and the sets would differ.
    for (const auto& row : m.PolyLinks())
    {
        EXPECT_NE(std::get<1>(row), c);
        if (DecodeNavTileIndex(std::get<0>(row)) == 0 && DecodeNavTileIndex(std::get<1>(row)) == 0)
            rest.insert(row);
    }
    std::multiset<std::tuple<PolyRef, PolyRef, int>> before;
    for (const auto& row : withoutConnection)
        if (DecodeNavTileIndex(std::get<0>(row)) == 0 && DecodeNavTileIndex(std::get<1>(row)) == 0)
            before.insert(row);
    EXPECT_EQ(rest, before);
}

TEST(NavOffMeshConnections, AnyOwnersTileAtTheCellDisconnectsTheEnd)
{
    ConnectionMesh m;
    m.Add(0, 0);
    // Two tiles share the cell and are told apart by owner. The end at height 3.1 can reach just
    // the upper one at 3.0.
    const PolyRef lower = m.Add(1, 0, 0.0f, 1);
    m.Add(1, 0, 3.0f, 2);
    // The end lies on the upper floor of cell (1, 0), owned by 2.
    const PolyRef c = m.Connect(0.25f, 0.0f, 0.25f, 1.5f, 3.1f, 0.5f);
    const OffMeshConnection* record = m.mesh.GetOffMeshConnection(c);
    ASSERT_EQ(record->endPoints[1].connected, 1);
    PolyRef upperPoly = 0;
    for (const auto& link : m.ConnectionLinks(c))
        if (link.second == 1)
            upperPoly = link.first;
    ASSERT_NE(upperPoly, 0u);
    EXPECT_EQ(m.mesh.GetTileByRef(upperPoly)->owner, 2);

    ASSERT_EQ(m.mesh.RemoveTile(lower, nullptr, nullptr), kNavSuccess);
    // Removing a tile drops every end in its cell, even one that rests on another owner's tile.
    // The upper tile is still there, so both directions of the link had to be cleared.
    EXPECT_EQ(record->endPoints[1].connected, 0);
    EXPECT_TRUE(m.PolyLinksTo(upperPoly, c).empty());
    ASSERT_EQ(m.ConnectionLinks(c).size(), 1u);

    m.Add(1, 0, 0.0f, 1);
    // Adding any tile to the cell makes the loose end look again, and it finds the same upper
    // polygon as before.
    EXPECT_EQ(record->endPoints[1].connected, 1);
    EXPECT_EQ(m.PolyLinksTo(upperPoly, c), std::vector<int>{1});
}

TEST(NavOffMeshConnections, PendingConnectionsConnectNewestFirst)
{
    ConnectionMesh m;
    m.Add(0, 0);
    // The end in tile (0, 0) connects at once; the start waits for cell (2, 0). The two
    // connections are identical, so the slot order alone tells them apart.
    const PolyRef older = m.Connect(2.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f);
    const PolyRef newer = m.Connect(2.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f);
    EXPECT_EQ(DecodeNavPolyIndex(older), 0u);
    EXPECT_EQ(DecodeNavPolyIndex(newer), 1u);
    m.Add(2, 0);
    // Both start links were made now, at the head of each connection's list.
    const PolyRef poly = m.ConnectionLinks(older)[0].first;
    // The start link leads the list because it was made after the end's link.
    ASSERT_EQ(m.ConnectionLinks(older)[0].second, 0);
    ASSERT_EQ(m.ConnectionLinks(newer)[0].first, poly);
    ASSERT_EQ(DecodeNavTileIndex(poly), 1u);
    // The newest is connected first, so the older one's link ends up at the
    // head of the polygon's list.
    const NavLink* first = m.mesh.GetFirstLink(poly);
    ASSERT_NE(first, nullptr);
    // New links go in at the head: newer is linked first, then older in front of it. Changing the
    // order in which waiting ends are visited would swap the two.
    EXPECT_EQ(first->ref, older);
    ASSERT_GE(first->next, 0);
    EXPECT_EQ(m.mesh.GetLink(first->next)->ref, newer);
}

TEST(NavOffMeshConnections, StorageDoublesAndSaltsAdvance)
{
    ConnectionMesh m;
    m.Add(0, 0);
    std::vector<PolyRef> refs;
    for (int i = 0; i < 5; ++i)
    {
        refs.push_back(m.Connect(0.5f, 0.0f, 0.5f, 0.25f, 0.0f, 0.25f));
        // Storage starts at 4 slots and doubles when the fifth connection needs room.
        EXPECT_EQ(m.mesh.GetOffMeshConnectionCapacity(), i < 4 ? 4 : 8);
        // Slots are taken in ascending order, each with a first salt of 1 and tile index 0.
        EXPECT_EQ(refs.back(), EncodeNavPolyRef(1, 0, kNavPolyKindOffMeshConnection, uint32_t(i)));
    }
    // Slot 2 is handed out again ahead of the unused slots 5 to 7, with salt 2, so the old
    // reference no longer matches and cannot reach the new connection.
    ASSERT_EQ(m.mesh.RemoveOffMeshConnection(refs[2]), kNavSuccess);
    EXPECT_FALSE(m.mesh.IsValidPolyRef(refs[2]));
    EXPECT_EQ(m.mesh.GetOffMeshConnection(refs[2]), nullptr);
    EXPECT_EQ(m.mesh.RemoveOffMeshConnection(refs[2]), kNavFailure | kNavInvalidParam);
    const PolyRef again = m.Connect(0.5f, 0.0f, 0.5f, 0.25f, 0.0f, 0.25f);
    EXPECT_EQ(again, EncodeNavPolyRef(2, 0, kNavPolyKindOffMeshConnection, 2));
    EXPECT_FALSE(m.mesh.IsValidPolyRef(refs[2]));
    EXPECT_TRUE(m.mesh.IsValidPolyRef(again));

    // A slot in an empty cell, cycled until its salt wraps past 0xFFFF to 1.
    PolyRef cycled = m.Connect(5.5f, 0.0f, 5.5f, 5.5f, 0.0f, 5.5f);
    const uint32_t slot = DecodeNavPolyIndex(cycled);
    while (DecodeNavSalt(cycled) != 0xffff)
    {
        ASSERT_EQ(m.mesh.RemoveOffMeshConnection(cycled), kNavSuccess);
        cycled = m.Connect(5.5f, 0.0f, 5.5f, 5.5f, 0.0f, 5.5f);
        ASSERT_EQ(DecodeNavPolyIndex(cycled), slot);
    }
    ASSERT_EQ(m.mesh.RemoveOffMeshConnection(cycled), kNavSuccess);
    // The salt after 0xffff is 1; 0 is skipped.
    EXPECT_EQ(m.Connect(5.5f, 0.0f, 5.5f, 5.5f, 0.0f, 5.5f), EncodeNavPolyRef(1, 0, kNavPolyKindOffMeshConnection, slot));
}

TEST(NavOffMeshConnections, AttributesAndTheChangeStamp)
{
    ConnectionMesh m;
    const uint32_t initial = m.mesh.GetChangeStamp();
    EXPECT_EQ(initial, 1u);
    // Returning 0 leaves the stamp alone, as do the refused positions with NaN or infinity below.
    EXPECT_EQ(m.Connect(0.5f, 0.0f, 0.5f, 0.25f, 0.0f, 0.25f), 0u) << "no tile yet";
    m.Add(0, 0);
    EXPECT_EQ(m.mesh.GetChangeStamp(), initial) << "tiles do not advance it";
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(m.Connect(nan, 0.0f, 0.5f, 0.25f, 0.0f, 0.25f), 0u);
    EXPECT_EQ(m.Connect(0.5f, 0.0f, 0.5f, 0.25f, inf, 0.25f), 0u);
    EXPECT_EQ(m.mesh.GetChangeStamp(), initial);

    const PolyRef c = m.Connect(0.5f, 0.0f, 0.5f, 0.25f, 0.0f, 0.25f);
    ASSERT_NE(c, 0u);
    // The stamp advances by one for each accepted change to a connection, so a holder of an old
    // value can tell that something changed.
    EXPECT_EQ(m.mesh.GetChangeStamp(), initial + 1);
    const OffMeshConnection* record = m.mesh.GetOffMeshConnection(c);
    EXPECT_FLOAT_EQ(record->radius, 0.5f);
    EXPECT_EQ(record->linkType, 7);
    uint32_t user = 0;
    ASSERT_EQ(m.mesh.GetOffMeshConnectionUserID(c, &user), kNavSuccess);
    EXPECT_EQ(user, 42u);

    struct Cost
    {
        float given;
        // Any negative modifier is stored as -1, while 0 is kept as a real value.
        float stored;
    } costs[] = {{2.5f, 2.5f}, {0.0f, 0.0f}, {-5.0f, -1.0f}, {-0.5f, -1.0f}};
    uint32_t expected = m.mesh.GetChangeStamp();
    for (const Cost& cost : costs)
    {
        ASSERT_EQ(m.mesh.SetOffMeshConnectionCostModifier(c, cost.given), kNavSuccess);
        EXPECT_EQ(record->costModifier, cost.stored) << cost.given;
        // The last two costs both store -1, and the stamp still advances for the second: it counts
        // calls that succeed, not differences.
        EXPECT_EQ(m.mesh.GetChangeStamp(), ++expected);
    }
    ASSERT_EQ(m.mesh.SetOffMeshConnectionFlags(c, 0x30), kNavSuccess);
    EXPECT_EQ(m.mesh.GetPolyFlags(c), 0x30u);
    // Setting flags replaces them all and leaves the area as it was.
    EXPECT_EQ(m.mesh.GetPolyArea(c), 3);
    EXPECT_EQ(m.mesh.GetChangeStamp(), ++expected);
    ASSERT_EQ(m.mesh.RemoveOffMeshConnection(c), kNavSuccess);
    EXPECT_EQ(m.mesh.GetChangeStamp(), ++expected);
    // A removed connection reads as flags 0 rather than as an error.
    EXPECT_EQ(m.mesh.GetPolyFlags(c), 0u);
}

TEST(NavOffMeshConnections, InvalidReferencesAreRefused)
{
    ConnectionMesh m;
    const PolyRef tile = m.Add(0, 0);
    const PolyRef c = m.Connect(0.5f, 0.0f, 0.5f, 0.25f, 0.0f, 0.25f);
    const uint32_t stamp = m.mesh.GetChangeStamp();
    // Each entry breaks one part of the reference: null, a polygon's kind, the salt flipped from 1
    // to 0, slot 4 when 0 to 3 exist, and tile index 1 where connections use 0.
    const PolyRef refs[] = {
        0,
        tile,
        c ^ (PolyRef(1) << 48),                                   // salt
        EncodeNavPolyRef(1, 0, kNavPolyKindOffMeshConnection, 4), // beyond the capacity
        c | (PolyRef(1) << 20),                                   // a tile index
    };
    for (PolyRef ref : refs)
    {
        SCOPED_TRACE(testing::Message() << std::hex << ref);
        const NavStatus refused = kNavFailure | kNavInvalidParam;
        // The value 5 must survive, so a refused call leaves the output untouched.
        uint32_t user = 5;
        float a[3];
        float b[3];
        EXPECT_EQ(m.mesh.SetOffMeshConnectionCostModifier(ref, 1.0f), refused);
        EXPECT_EQ(m.mesh.SetOffMeshConnectionFlags(ref, 1), refused);
        EXPECT_EQ(m.mesh.GetOffMeshConnectionUserID(ref, &user), refused);
        EXPECT_EQ(user, 5u);
        // The polygon is valid here, so the refusal comes from the connection reference and does
        // carry the invalid parameter bit.
        EXPECT_EQ(m.mesh.GetOffMeshConnectionEndPoints(tile, ref, a, b), refused);
        EXPECT_EQ(m.mesh.GetOffMeshConnection(ref), nullptr);
        EXPECT_EQ(m.mesh.RemoveOffMeshConnection(ref), refused);
    }
    // None of the refused calls counts as a change, and the good connection is unharmed.
    EXPECT_EQ(m.mesh.GetChangeStamp(), stamp);
    EXPECT_TRUE(m.mesh.IsValidPolyRef(c));
}

namespace
{
int g_ReallocCalls = 0;
int g_FailReallocAt = 0;
void* Alloc(size_t size) { return std::malloc(size); }
void Free(void* p) { std::free(p); }
// The counter is raised before the comparison, so calls number from 1 and a g_FailReallocAt of 0
// never fails one. A failure returns null without touching the old block, as realloc does.
void* Realloc(void* p, size_t size) { return ++g_ReallocCalls == g_FailReallocAt ? nullptr : std::realloc(p, size); }
} // namespace

TEST(NavOffMeshConnections, NoStorageAddsNothing)
{
    const NavAllocators hooks = {&Alloc, &Free, &Alloc, &Free, &Realloc};
    // The hooks are set before the mesh exists and reset after its scope closes, so its memory is
    // allocated and freed by the same pair. The checks inside are EXPECT, which do not return
    // early and so cannot skip the reset.
    SetNavAllocators(&hooks);
    {
        ConnectionMesh m;
        m.Add(0, 0);
        const int links = m.mesh.GetLinkCapacity();
        // Counting starts afresh after the tile is added, so the call that fails is the first one
        // Connect makes.
        g_ReallocCalls = 0;
        g_FailReallocAt = 1;
        EXPECT_EQ(m.Connect(0.5f, 0.0f, 0.5f, 0.25f, 0.0f, 0.25f), 0u);
        // Capacity, stamp and link storage are all as before: the failed add leaves no half-made
        // slot behind.
        EXPECT_EQ(m.mesh.GetOffMeshConnectionCapacity(), 0);
        EXPECT_EQ(m.mesh.GetChangeStamp(), 1u);
        EXPECT_EQ(m.mesh.GetLinkCapacity(), links);
        g_FailReallocAt = 0;
        // The same mesh accepts the connection once memory is available, so a failure does no
        // lasting harm.
        EXPECT_NE(m.Connect(0.5f, 0.0f, 0.5f, 0.25f, 0.0f, 0.25f), 0u);
    }
    SetNavAllocators(nullptr);
}

TEST(NavOffMeshConnections, AnEndSnappedAcrossACellBorderLetsGoOfTheRemovedTile)
{
    ConnectionMesh m;
    const PolyRef left = m.Add(0, 0);
    // The one-way end lies in the empty cell (1, 0), 0.1 from tile (0, 0).
    const PolyRef c = m.Connect(0.25f, 0.0f, 0.25f, 1.1f, 0.0f, 0.5f, 0);
    const OffMeshConnection* record = m.mesh.GetOffMeshConnection(c);
    // Being one-way, the connection has no link back from the end's polygon, so removal cannot
    // rely on the polygon's own list to find it.
    ASSERT_EQ(record->endPoints[1].connected, 1);
    ExpectVec(record->endPoints[1].snappedPos, 1.0f, 0.0f, 0.5f);
    ASSERT_EQ(m.ConnectionLinks(c).size(), 2u);

    ASSERT_EQ(m.mesh.RemoveTile(left, nullptr, nullptr), kNavSuccess);
    // The end's own cell is (1, 0), yet it rested on the removed tile; a link kept because of the
    // cell would point to a polygon that is gone.
    EXPECT_TRUE(m.ConnectionLinks(c).empty());
    EXPECT_EQ(record->endPoints[0].connected, 0);
    EXPECT_EQ(record->endPoints[1].connected, 0);
    // A tile at the end's own cell connects it again.
    m.Add(1, 0);
    EXPECT_EQ(record->endPoints[1].connected, 1);
    // Now the point lies over a floor, so x stays 1.1 instead of being pulled to the border at
    // 1.0.
    ExpectVec(record->endPoints[1].snappedPos, 1.1f, 0.0f, 0.5f);
}
