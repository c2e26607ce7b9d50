/*
 * Checks how the crowd finds what is near an agent, from the bottom up. The first tests drive a
 * ProximityGrid and a LocalBoundary by hand; the later ones build a CrowdWorld, step it with
 * Update and read the resulting cell size or neighbour lists. Expected values are worked out from
 * positions and cell sizes, so moving an item or agent means reworking the numbers beside it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Navigation/Crowd/Tests/CrowdTestSupport.h"

namespace crowdtest
{
// The pool counts cell entries, not items: an item takes one in each cell its box touches. Buckets
// round up to a power of two, so 100 gives 128, and a request for 200000 is capped at 0xFFFF
// entries.
TEST(ProximityGrid, PoolBucketsAndBounds)
{
    ProximityGrid grid;
    ASSERT_TRUE(grid.Init(100));
    EXPECT_EQ(grid.GetPoolSize(), 100);
    EXPECT_EQ(grid.GetBucketCount(), 128);
    ASSERT_TRUE(grid.Init(200000));
    EXPECT_EQ(grid.GetPoolSize(), 0xFFFF);
    EXPECT_EQ(grid.GetBucketCount(), 0x10000);
    int bounds[4];
    // Before anything is added the bounds are inverted, minimum above maximum, so the query below
    // has no cell to visit.
    grid.GetBounds(bounds);
    EXPECT_EQ(bounds[0], 0xFFFF);
    EXPECT_EQ(bounds[2], -0xFFFF);
    uint16_t ids[8];
    EXPECT_EQ(grid.QueryItems(-10, -10, 10, 10, ids, 8), 0);

    // A full pool takes no more items, silently.
    ASSERT_TRUE(grid.Init(3));
    grid.Clear(1.0f, 1.0f);
    grid.AddItem(1, 0.1f, 0.1f, 1.9f, 1.9f); // four cells, three fit
    EXPECT_EQ(grid.GetItemCount(), 3);
    grid.AddItem(2, 5.0f, 5.0f, 5.5f, 5.5f);
    EXPECT_EQ(grid.GetItemCount(), 3);
    // Negative positions floor.
    ASSERT_TRUE(grid.Init(8));
    grid.Clear(2.0f, 2.0f);
    // With cells of 2, -0.5 / 2 = -0.25 falls in cell -1 and -2.5 / 2 = -1.25 in cell -2; cutting
    // towards zero would give 0 and -1.
    grid.AddItem(3, -0.5f, -2.5f, -0.1f, -2.1f);
    grid.GetBounds(bounds);
    EXPECT_EQ(bounds[0], -1);
    EXPECT_EQ(bounds[1], -2);
}

// A query inside one cell hands back its entries as they are, while one over several cells removes
// repeated ids. Callers therefore have to expect duplicates from small queries.
TEST(ProximityGrid, OneCellRepeatsIdsSeveralCellsDoNot)
{
    ProximityGrid grid;
    ASSERT_TRUE(grid.Init(64));
    grid.Clear(1.0f, 1.0f);
    // Id 5 twice in cell (0, 0) and once in each of three more cells.
    grid.AddItem(5, 0.2f, 0.2f, 0.4f, 0.4f);
    grid.AddItem(5, 0.1f, 0.1f, 1.5f, 1.5f);
    grid.AddItem(6, 0.5f, 0.5f, 0.6f, 0.6f);
    uint16_t ids[16];
    const int one = grid.QueryItems(0.3f, 0.3f, 0.7f, 0.7f, ids, 16);
    EXPECT_EQ(std::count(ids, ids + one, 5), 2);
    EXPECT_EQ(std::count(ids, ids + one, 6), 1);
    const int several = grid.QueryItems(0.3f, 0.3f, 1.7f, 1.7f, ids, 16);
    EXPECT_EQ(several, 2);
    EXPECT_EQ(std::count(ids, ids + several, 5), 1);
    EXPECT_EQ(grid.QueryItems(0.3f, 0.3f, 1.7f, 1.7f, ids, 1), 1);
}

TEST(ProximityGrid, SeveralCellsAreVisitedInASquareSpiral)
{
    ProximityGrid grid;
    ASSERT_TRUE(grid.Init(64));
    grid.Clear(1.0f, 1.0f);
    // One item per cell, inset by 0.25 so that it touches no other; the id z * 5 + x tells which
    // cell it came from.
    for (int z = 0; z < 5; ++z)
        for (int x = 0; x < 5; ++x)
            grid.AddItem(uint16_t(z * 5 + x), float(x) + 0.25f, float(z) + 0.25f, float(x) + 0.75f, float(z) + 0.75f);
    uint16_t ids[32];
    ASSERT_EQ(grid.QueryItems(0.5f, 0.5f, 4.5f, 4.5f, ids, 32), 25);
    // From the centre: +x, +z, then legs growing by one, turning each time.
    const int cells[25][2] = {{2, 2}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {4, 3}, {4, 4},
                              {3, 4}, {2, 4}, {1, 4}, {0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(ids[i], cells[i][1] * 5 + cells[i][0]) << i;
    // A query clamped to the occupied cells still starts at its centre.
    ASSERT_EQ(grid.QueryItems(1.5f, 1.5f, 3.5f, 3.5f, ids, 4), 4);
    // Cells 1 to 3 have their centre at (2, 2), id 2 * 5 + 2 = 12. Room for four of the nine ids
    // ends the walk early, which keeps those nearest the centre.
    EXPECT_EQ(ids[0], 12);
    EXPECT_EQ(ids[1], 13);
}

TEST(LocalBoundary, KeepsTheEightNearestSorted)
{
    LocalBoundary b;
    EXPECT_EQ(b.GetCentre()[0], 3.4028235e38f);
    const float seg[6] = {0, 0, 0, 1, 0, 0};
    const float order[] = {5, 3, 9, 1, 7, 2, 8, 6, 4, 0.5f, 10};
    // The first eight distances fill the list; 4 and 0.5 then have to push out 9 and 8, and 10
    // finds no place.
    for (float d : order)
        b.AddSegment(d, seg);
    ASSERT_EQ(b.GetSegmentCount(), 8);
    const float expected[8] = {0.5f, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(b.GetSegment(i).distanceSqr, expected[i]);
    b.Reset();
    EXPECT_EQ(b.GetSegmentCount(), 0);
}

TEST(LocalBoundary, CollectsWallsInRange)
{
    CrowdWorld w;
    w.AddFloor(1, 1, 2);
    NavMeshQuery* query = CreateNavMeshQuery(&w.mesh, 64);
    ASSERT_NE(query, nullptr);
    const QueryFilter filter;
    const float pos[3] = {1.0f, 0.0f, 2.5f};
    const float ext[3] = {0.1f, 1.0f, 0.1f};
    PolyRef ref = 0;
    float s[3];
    query->FindNearestPoly(pos, ext, &filter, &ref, s);
    LocalBoundary b;
    b.Update(ref, pos, 1.5f, *query, filter);
    // The wall at x = 0 (1 away) is in range, the one at z = 0 (2.5) not.
    ASSERT_GE(b.GetSegmentCount(), 1);
    EXPECT_FLOAT_EQ(b.GetSegment(0).distanceSqr, 1.0f);
    for (int i = 0; i < b.GetSegmentCount(); ++i)
        EXPECT_LE(b.GetSegment(i).distanceSqr, 1.5f * 1.5f);
    EXPECT_EQ(b.GetCentre()[0], 1.0f);
    // Polygon 0 means none, and Update has to empty the list for it rather than keep the old
    // walls.
    b.Update(0, pos, 1.5f, *query, filter);
    EXPECT_EQ(b.GetSegmentCount(), 0);
    DestroyNavMeshQuery(query);
}

// The cell size on each axis is the agent's diameter plus the distance it covers in the prediction
// time, and at least 1. Here that is 1.6 + t * 0.5 along x and 1.6 + t * 0.25 along z, whatever
// the sign of the velocity.
TEST(CrowdGrid, OneAgentsCellSize)
{
    CrowdWorld w;
    w.AddFloor(1, 1, 1);
    ASSERT_TRUE(w.InitCrowd());
    const CrowdHandle h = w.Add(5.0f, 5.0f, Params(0.8f));
    const float vel[3] = {0.5f, 0.0f, -0.25f};
    w.crowd.SetAgentVelocity(h, vel);
    w.crowd.Update(0.02f); // builds the lists and the grid
    // The expected sizes need exactly this velocity, whatever Update made of it, so it is set
    // again before the grid is rebuilt.
    w.crowd.SetAgentVelocity(h, vel);
    w.crowd.UpdateProximityGrid();
    const float t = w.crowd.GetAvoidancePredictionTime();
    EXPECT_FLOAT_EQ(1.0f / w.crowd.GetGrid().GetInvCellSizeX(), std::max(1.0f, 2.0f * 0.8f + t * 0.5f));
    EXPECT_FLOAT_EQ(1.0f / w.crowd.GetGrid().GetInvCellSizeZ(), std::max(1.0f, 2.0f * 0.8f + t * 0.25f));
}

TEST(CrowdNeighbours, PrioritiesDirectionHeightAndCount)
{
    CrowdWorld w;
    w.AddFloor(2, 2, 1);
    ASSERT_TRUE(w.InitCrowd());
    const uint8_t avoid = kCrowdAvoidance;
    CrowdAgentParams important = Params(0.5f, 3.5f, avoid);
    important.priority = 80;
    const CrowdHandle self = w.Add(5.0f, 5.0f, Params(0.5f, 3.5f, avoid));
    const CrowdHandle boss = w.Add(7.0f, 5.0f, important);
    const CrowdHandle behind = w.Add(3.0f, 5.0f, Params(0.5f, 3.5f, avoid));
    w.crowd.Update(0.02f);
    auto lists = [&](CrowdHandle who, CrowdHandle whom) {
        const CrowdAgent& a = w.Agent(who);
        for (int i = 0; i < a.neiCount; ++i)
            if (a.neis[i].index == whom) // handles equal active positions here
                return true;
        return false;
    };
    EXPECT_TRUE(lists(self, boss));
    // Listing can be one-sided: the two agents have equal parameters but for the priority, and
    // boss, with 80, does not list self.
    EXPECT_FALSE(lists(boss, self));
    EXPECT_TRUE(lists(self, behind)); // standing still, behind counts

    // Walking towards +x, the agent behind drops out.
    ASSERT_TRUE(w.Request(self, 18.0f, 5.0f));
    w.RunUntil([] { return false; }, 3);
    // Shows that self really heads for +x; without that the next check would prove nothing about
    // direction.
    EXPECT_GT(w.Agent(self).dvel[0], 0.01f);
    EXPECT_FALSE(lists(self, behind));
}

// Ten candidates compete for eight places: nine agents and the low box, the high one being ruled
// out by its height. Seven agents and the low box remain.
TEST(CrowdNeighbours, ObstaclesAboveTheHeadAndTheEightEarliest)
{
    CrowdWorld w;
    w.AddFloor(2, 2, 1);
    ASSERT_TRUE(w.InitCrowd());
    const CrowdHandle self = w.Add(10.0f, 10.0f, Params(0.5f, 3.5f, kCrowdAvoidance));
    // Nine others at growing distances round it.
    std::vector<CrowdHandle> others;
    for (int i = 0; i < 9; ++i)
    {
        const float angle = float(i) * 0.7f;
        // Distances run from 1.2 to 4.4 in steps of 0.4, so the order of creation is also the
        // order of distance.
        const float d = 1.2f + 0.4f * float(i);
        others.push_back(w.Add(10.0f + d * std::cos(angle), 10.0f + d * std::sin(angle), Params(0.5f, 3.5f, 0)));
    }
    const float extents[3] = {0.5f, 0.5f, 0.5f};
    const float ax[3] = {1, 0, 0}, ay[3] = {0, 1, 0}, az[3] = {0, 0, 1};
    const float zero[3] = {0, 0, 0};
    CrowdHandle high = -1, low = -1;
    ASSERT_TRUE(w.crowd.AddObstacle(high));
    ASSERT_TRUE(w.crowd.AddObstacle(low));
    w.crowd.SetBoxObstacle(high, extents, ax, ay, az);
    w.crowd.SetBoxObstacle(low, extents, ax, ay, az);
    const float highPos[3] = {10.0f, 3.0f, 9.0f}; // bottom 2.5, head at 2
    const float lowPos[3] = {10.0f, 1.0f, 8.0f};
    w.crowd.SetObstaclePosition(high, highPos, zero);
    w.crowd.SetObstaclePosition(low, lowPos, zero);
    w.crowd.Update(0.02f);
    const CrowdAgent& a = w.Agent(self);
    ASSERT_EQ(a.neiCount, 8);
    // Obstacles are numbered after the active agents. Self and nine others make 10, so the high
    // box is 10 and the low one 11.
    const int agents = w.crowd.GetActiveAgentCount();
    bool sawLow = false;
    for (int i = 0; i < a.neiCount; ++i)
    {
        if (i > 0)
        {
            EXPECT_LE(a.neis[i - 1].time, a.neis[i].time);
        }
        EXPECT_NE(a.neis[i].index, agents + 0); // the high obstacle
        sawLow |= a.neis[i].index == agents + 1;
        // The two farthest agents are the ones left out.
        EXPECT_NE(a.neis[i].index, others[8]);
        EXPECT_NE(a.neis[i].index, others[7]);
    }
    EXPECT_TRUE(sawLow);
}
} // namespace crowdtest
