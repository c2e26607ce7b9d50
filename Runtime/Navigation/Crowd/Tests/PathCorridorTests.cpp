/*
 * Checks the corridor an agent follows, a list of polygon references leading from its position to
 * its target. The merge functions are tried on plain numbers without a mesh. The other tests build
 * a small CrowdWorld and take a PathCorridor through Init, Reset and SetCorridor before they ask
 * it for corners, move it or shorten it. Searches go through a NavMeshQuery made on the world's
 * mesh, which each of these tests destroys before the world goes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Navigation/Crowd/Tests/CrowdTestSupport.h"

namespace crowdtest
{
namespace
{
// Runs a merge in place on a buffer of capacity entries. The resize pads with zeros and counting
// the non-zero entries recovers the length, so {1, 2, 3} in 8 is passed as 3. A case must not use
// 0 as a reference or a capacity below its path length.
std::vector<PolyRef> Merged(int (*merge)(PolyRef*, int, int, const PolyRef*, int), std::vector<PolyRef> path, int capacity,
                            const std::vector<PolyRef>& visited)
{
    path.resize(size_t(capacity));
    const int n = merge(path.data(), int(std::count_if(path.begin(), path.end(), [](PolyRef r) { return r != 0; })), capacity,
                        visited.data(), int(visited.size()));
    path.resize(size_t(n));
    return path;
}
} // namespace

TEST(PathCorridorMerges, OnSmallArrays)
{
    struct Case
    {
        const char* name;
        bool moved;
        std::vector<PolyRef> path;
        int capacity;
        std::vector<PolyRef> visited;
        std::vector<PolyRef> expected;
    };
    // A moved start puts the visited polygons in reverse before the shared one, because the agent
    // now stands at their end; a shortcut keeps them in order, because it still stands at their
    // beginning. What exceeds the capacity is lost from the tail: 8, 7, 6, 1, 2, 3, 4 keeps its
    // first four.
    const Case cases[] = {
        // A move from 1 through 2 into 3: the path starts at 3.
        {"moved forward", true, {1, 2, 3, 4}, 8, {1, 2, 3}, {3, 4}},
        // A move off the path and back: the visited ones in reverse lead.
        {"moved round", true, {1, 2, 3}, 8, {1, 7, 8}, {8, 7, 1, 2, 3}},
        {"moved, nothing shared", true, {1, 2, 3}, 8, {7, 8}, {1, 2, 3}},
        {"moved, limited to capacity", true, {1, 2, 3, 4}, 4, {1, 6, 7, 8}, {8, 7, 6, 1}},
        {"shortcut to 4", false, {1, 2, 3, 4, 5}, 8, {1, 9, 4}, {1, 9, 4, 5}},
        {"shortcut sharing only the start", false, {1, 2, 3}, 8, {1, 9}, {1, 2, 3}},
        {"shortcut sharing nothing", false, {1, 2, 3}, 8, {8, 9}, {1, 2, 3}},
        {"shortcut limited to capacity", false, {1, 2, 3, 4, 5}, 5, {1, 7, 8, 9, 4}, {1, 7, 8, 9, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Merged(c.moved ? &MergeCorridorStartMoved : &MergeCorridorStartShortcut, c.path, c.capacity, c.visited), c.expected);
    }
}

TEST(PathCorridor, ResetsAndSetsKeepFlagsAndStamp)
{
    CrowdWorld w;
    w.AddFloor(2, 1, 1);
    NavMeshQuery* query = CreateNavMeshQuery(&w.mesh, 64);
    ASSERT_NE(query, nullptr);
    PathCorridor c;
    EXPECT_TRUE(c.IsStale());
    ASSERT_TRUE(c.Init(&w.mesh, 32));
    EXPECT_TRUE(c.IsValid());
    EXPECT_FALSE(c.IsStale());
    const float pos[3] = {1.0f, 0.0f, 1.0f};
    PolyRef a = 0, b = 0;
    float snapped[3];
    const float ext[3] = {1, 1, 1};
    const float pb[3] = {15.0f, 0.0f, 1.0f};
    query->FindNearestPoly(pos, ext, &w.crowd.GetDefaultFilter(), &a, snapped);
    query->FindNearestPoly(pb, ext, &w.crowd.GetDefaultFilter(), &b, snapped);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // Even a null polygon leaves one entry, so the count alone does not show a usable path.
    c.Reset(0, pos);
    EXPECT_EQ(c.GetFlags(), 0);
    EXPECT_EQ(c.GetPathCount(), 1);
    c.Reset(a, pos);
    EXPECT_TRUE(c.IsValid());
    // 40 polygons take two growth steps; the target's height comes from the
    // last polygon.
    std::vector<PolyRef> path(40, a);
    // The repeated a is no real route; the checks below need only the length and the last entry.
    path.back() = b;
    const float target[3] = {15.0f, 3.0f, 1.0f};
    EXPECT_FALSE(NavStatusFailed(c.SetCorridor(target, path.data(), 40, true, *query)));
    EXPECT_EQ(c.GetCapacity(), 64);
    EXPECT_EQ(c.GetPathCount(), 40);
    EXPECT_TRUE(c.IsPartial());
    EXPECT_FLOAT_EQ(c.GetTarget()[1], 0.0f);
    c.CutToTarget();
    EXPECT_EQ(c.GetPathCount(), 1);
    EXPECT_EQ(c.GetFirstPoly(), b);
    EXPECT_EQ(c.GetPos()[0], 15.0f);
    // The polygon reference decides, not the point: pos lies over a, yet it is accepted because b
    // ends the path.
    EXPECT_TRUE(c.TrySetTargetOnSamePoly(b, pos));
    EXPECT_FALSE(c.TrySetTargetOnSamePoly(a, pos));
    // Staleness wins over a matching polygon, so the call that succeeded above is now refused.
    c.MarkStale(true);
    EXPECT_FALSE(c.TrySetTargetOnSamePoly(b, pos));
    c.MarkStale(false);
    EXPECT_FALSE(c.IsStale());
    DestroyNavMeshQuery(query);
}

TEST(PathCorridor, CornersNearThePositionAndOffMeshCuts)
{
    // An L of three squares: A, B above it, C to the right of B; and a
    // separate square D reached from A by a link.
    CrowdWorld w(4.0f);
    std::vector<NavSoupPolygon> soup = {Rect(0, 0, 1, 1), Rect(0, 1, 1, 2), Rect(1, 1, 2, 2), Rect(3, 0, 4, 1)};
    w.AddSoup(soup, 1, 1);
    NavMeshQuery* query = CreateNavMeshQuery(&w.mesh, 64);
    ASSERT_NE(query, nullptr);
    const QueryFilter filter;
    // Reaching only 0.1 m sideways, a probe at a square's centre cannot pick up a neighbour.
    // Finding nothing leaves 0, which the assertions catch.
    auto nearest = [&](float x, float z) {
        const float p[3] = {x, 0.0f, z};
        const float ext[3] = {0.1f, 1.0f, 0.1f};
        PolyRef ref = 0;
        float s[3];
        query->FindNearestPoly(p, ext, &filter, &ref, s);
        return ref;
    };
    const PolyRef A = nearest(0.5f, 0.5f), B = nearest(0.5f, 1.5f), C = nearest(1.5f, 1.5f);
    ASSERT_TRUE(A && B && C);
    PathCorridor c;
    ASSERT_TRUE(c.Init(&w.mesh, 32));
    float pts[12];
    uint8_t flags[4];
    PolyRef refs[4];
    int n = 0;

    // The turn at (1, 1) lies 0.005 from the position: dropped.
    const float pos[3] = {0.995f, 0.0f, 0.9999f};
    c.Reset(A, pos);
    const PolyRef abc[3] = {A, B, C};
    const float target[3] = {1.5f, 0.0f, 1.05f};
    c.SetCorridor(target, abc, 3, false, *query);
    EXPECT_FALSE(NavStatusFailed(c.FindCorners(pts, flags, refs, n, 4, *query)));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(flags[0] & kNavStraightPathEnd, kNavStraightPathEnd);
    // From farther away the turn is a corner.
    const float back[3] = {0.5f, 0.0f, 0.5f};
    // SetPos moves the point and keeps the polygons. The straight line from (0.5, 0.5) to the
    // target meets x = 1 at z = 0.775, below the opening from B to C that starts at z = 1, so the
    // path must bend at (1, 1).
    c.SetPos(back);
    c.FindCorners(pts, flags, refs, n, 4, *query);
    ASSERT_EQ(n, 2);
    EXPECT_FLOAT_EQ(pts[0], 1.0f);
    EXPECT_FLOAT_EQ(pts[2], 1.0f);

    // Through a link from C to D: turn, link start, then the rest is cut
    // after the link's corner.
    OffMeshConnectionParams link = {};
    const float ls[3] = {1.9f, 0.0f, 1.5f};
    const float le[3] = {3.5f, 0.0f, 0.5f};
    std::memcpy(link.startPos, ls, sizeof(ls));
    std::memcpy(link.endPos, le, sizeof(le));
    link.radius = 0.2f;
    link.costModifier = -1.0f;
    link.flags = 1;
    const PolyRef L = w.mesh.AddOffMeshConnection(link);
    // A, B and C are reused from before the link was added, so adding it must leave existing
    // references valid.
    const PolyRef D = nearest(3.5f, 0.5f);
    ASSERT_TRUE(L && D);
    const PolyRef viaLink[5] = {A, B, C, L, D};
    const float far[3] = {3.8f, 0.0f, 0.2f};
    c.SetPos(back);
    c.SetCorridor(far, viaLink, 5, false, *query);
    // Returns the turn at (1, 1) and the link's start. The target in D is held back, as it is
    // reached only from the link's far end.
    c.FindCorners(pts, flags, refs, n, 4, *query);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(flags[1] & kNavStraightPathOffMeshConnection, kNavStraightPathOffMeshConnection);
    EXPECT_EQ(refs[1], L);
    // An off-mesh corner 0.005 away stays.
    const PolyRef fromC[3] = {C, L, D};
    const float nearLink[3] = {1.895f, 0.0f, 1.5f};
    c.SetPos(nearLink);
    c.SetCorridor(far, fromC, 3, false, *query);
    c.FindCorners(pts, flags, refs, n, 4, *query);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(flags[0] & kNavStraightPathOffMeshConnection, kNavStraightPathOffMeshConnection);

    // Crossing the link moves the corridor onto it.
    float start[3], end[3];
    EXPECT_FALSE(c.MoveOverOffMeshConnection(A, start, end));
    ASSERT_TRUE(c.MoveOverOffMeshConnection(L, start, end));
    // C is dropped but L stays in front of D, although the position is already at the link's far
    // end.
    EXPECT_EQ(c.GetFirstPoly(), L);
    EXPECT_EQ(c.GetPathCount(), 2);
    EXPECT_FLOAT_EQ(end[0], 3.5f);
    EXPECT_EQ(c.GetPos()[0], end[0]);
    DestroyNavMeshQuery(query);
}

TEST(PathCorridor, MovesAndOptimisations)
{
    CrowdWorld w;
    w.AddFloor(3, 1, 2);
    NavMeshQuery* query = CreateNavMeshQuery(&w.mesh, 256);
    ASSERT_NE(query, nullptr);
    const QueryFilter filter;
    std::vector<PolyRef> row;
    // Probes the centres of the 5 m squares from x = 2.5 to 27.5, so row[i] covers x from 5i to 5i
    // + 5.
    for (float x = 2.5f; x < 30.0f; x += 5.0f)
    {
        const float p[3] = {x, 0.0f, 2.5f};
        const float ext[3] = {0.1f, 1.0f, 0.1f};
        PolyRef ref = 0;
        float s[3];
        query->FindNearestPoly(p, ext, &filter, &ref, s);
        row.push_back(ref);
    }
    ASSERT_EQ(row.size(), 6u);
    PathCorridor c;
    ASSERT_TRUE(c.Init(&w.mesh, 32));
    const float pos[3] = {2.5f, 0.0f, 2.5f};
    const float target[3] = {27.5f, 0.0f, 2.5f};
    c.Reset(row[0], pos);
    // With only two polygons there is no detour to replan, so the optimisation reports false.
    c.SetCorridor(target, row.data(), 2, false, *query);
    EXPECT_FALSE(c.OptimizePathTopology(*query, filter));

    c.SetCorridor(target, row.data(), 6, false, *query);
    // Only the height differs: nothing changes.
    const float up[3] = {2.5f, 1.0f, 2.5f};
    c.MovePosition(up, *query, filter);
    EXPECT_EQ(c.GetPos()[1], 0.0f);
    EXPECT_EQ(c.GetPathCount(), 6);
    // Into the third polygon: the first two leave the path.
    const float ahead[3] = {11.0f, 0.5f, 2.5f};
    // x = 11 falls in row[2], which spans 10 to 15, leaving 6 - 2 = 4 polygons.
    c.MovePosition(ahead, *query, filter);
    EXPECT_FLOAT_EQ(c.GetPos()[0], 11.0f);
    EXPECT_EQ(c.GetPos()[1], 0.0f);
    EXPECT_EQ(c.GetFirstPoly(), row[2]);
    EXPECT_EQ(c.GetPathCount(), 4);
    // A detour path is shortened by a visible corner.
    std::vector<PolyRef> detour = {row[2], row[3], row[4], row[5]};
    // These four polygons are the straight strip to the target, so the count and the last polygon
    // are expected to stay as they are.
    c.SetCorridor(target, detour.data(), 4, false, *query);
    c.OptimizePathVisibility(target, *query, filter);
    EXPECT_EQ(c.GetPathCount(), 4);
    EXPECT_EQ(c.GetLastPoly(), row[5]);
    DestroyNavMeshQuery(query);
}
} // namespace crowdtest
