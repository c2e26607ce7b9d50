/*
 * Tests the crowd's everyday behaviour on flat floors: setup, slots, requests, path searches,
 * braking, pushing apart, area costs and bad handles. A typical test builds its own CrowdWorld,
 * adds agents, requests a target and steps updates until the state it wants appears, then reads
 * the agent and its corridor directly. Where agents push each other, the test repeats the
 * arithmetic itself and compares with a small tolerance. A request may either move the corridor's
 * target at once or go through the move queue and a search spread over several frames, and several
 * tests depend on which of the two happens.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Navigation/Crowd/Tests/CrowdTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace crowdtest
{

TEST(Crowd, JobCountFollowsAgentsAndWorkers)
{
    struct Case
    {
        int agents, workers, jobs;
    };
    // The rows fit one job per 50 agents, at least 1 and at most 16, and a single job with no
    // workers: 300 agents give 6, 49 give 1, and 1000 would give 20 but stop at 16.
    const Case cases[] = {{49, 8, 1}, {100, 1, 2}, {1000, 8, 16}, {1000, 0, 1}, {10, 3, 1}, {200, 1, 4}, {400, 1, 8}, {300, 3, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(CrowdJobCount(c.agents, c.workers), c.jobs) << c.agents << " agents, " << c.workers << " workers";
}

TEST(Crowd, InitHoldsTheDefaultSetsAndFilter)
{
    CrowdWorld w;
    w.AddFloor(1, 1, 1);
    ASSERT_TRUE(w.InitCrowd());
    // Set 0 is the one InitCrowd leaves alone, so these are the values from Crowd::Init; set 1 was
    // written by InitCrowd and shows its depth of 1.
    const ObstacleAvoidanceParams& p = w.crowd.GetObstacleAvoidanceParams(0);
    EXPECT_FLOAT_EQ(p.velBias, 0.7f);
    EXPECT_FLOAT_EQ(p.weightDesVel, 0.2f);
    EXPECT_FLOAT_EQ(p.weightCurVel, 0.1f);
    EXPECT_FLOAT_EQ(p.weightToi, 2.0f);
    EXPECT_EQ(p.divisions, 7);
    EXPECT_EQ(p.rings, 3);
    EXPECT_EQ(p.depth, 3);
    EXPECT_EQ(w.crowd.GetObstacleAvoidanceParams(1).depth, 1);
    EXPECT_EQ(w.crowd.GetAgentCapacity(), 4);
    EXPECT_EQ(w.crowd.GetObstacleCapacity(), 4);
    // InitCrowd passes 10 * 0.05 = 0.5 to InitQueries; the extents come out as twice that across
    // and one and a half times that in height.
    EXPECT_FLOAT_EQ(w.crowd.GetQueryExtents()[0], 1.0f);
    EXPECT_FLOAT_EQ(w.crowd.GetQueryExtents()[1], 0.75f);
    for (float cost : w.crowd.GetDefaultFilter().areaCost)
        EXPECT_EQ(cost, 1.0f);
}

TEST(Crowd, AddAgentSnapsAndGrowsByDoubling)
{
    CrowdWorld w;
    w.AddFloor(1, 1, 2);
    // Initialised by hand with room for no agents, so that each growth step shows; InitCrowd would
    // start with room for 4.
    ASSERT_TRUE(w.crowd.Init(0));
    ASSERT_TRUE(w.crowd.InitQueries(&w.mesh, &w.sampler, 0.5f, 256));
    EXPECT_EQ(w.crowd.GetAgentCapacity(), 0);
    const float off[3] = {30.0f, 0.0f, 30.0f};
    // Starts as 7 so that the -1 after a refusal is known to be written by AddAgent. The point
    // (30, 30) lies far off the 10 x 10 floor.
    CrowdHandle h = 7;
    EXPECT_FALSE(w.crowd.AddAgent(off, Params(), h));
    EXPECT_EQ(h, -1);
    std::vector<int> capacities;
    for (int i = 0; i < 5; ++i)
    {
        // The height of 0.3 is within reach of the floor, so the agent is added and lowered to 0.
        const float pos[3] = {1.0f + float(i), 0.3f, 2.0f};
        ASSERT_TRUE(w.crowd.AddAgent(pos, Params(), h));
        EXPECT_EQ(h, i);
        capacities.push_back(w.crowd.GetAgentCapacity());
        const CrowdAgent& a = w.Agent(h);
        EXPECT_FLOAT_EQ(a.npos[1], 0.0f);
        EXPECT_EQ(a.flags, kCrowdAgentActive);
        EXPECT_EQ(a.state, kCrowdAgentIdle);
        EXPECT_EQ(a.remainingDistance, -1.0f);
        EXPECT_EQ(a.requestedTarget[0], a.npos[0]);
        EXPECT_EQ(a.corridor.GetPathCount(), 1);
        EXPECT_EQ(a.corridor.GetCapacity(), 32);
    }
    // Capacity after each add: 0 grows to 1, then 2, then 4; the fourth agent fits, and the fifth
    // doubles it to 8.
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 4, 8}));
    // RemoveAgent clears the caller's handle, and the freed slot 1 is handed out next instead of a
    // new slot 5.
    CrowdHandle second = 1;
    w.crowd.RemoveAgent(second);
    EXPECT_EQ(second, -1);
    const float pos[3] = {4.0f, 0.0f, 4.0f};
    ASSERT_TRUE(w.crowd.AddAgent(pos, Params(), h));
    EXPECT_EQ(h, 1);
}

TEST(Crowd, AnAgentArrivesWithAutoBrakingAndStopsOnTheTarget)
{
    CrowdWorld w;
    w.AddFloor(2, 1, 2);
    ASSERT_TRUE(w.InitCrowd());
    CrowdAgentParams params = Params(0.5f, 3.5f, kCrowdAutoBraking);
    // A low limit of 2 keeps normal speed changes to 0.04 per frame, so a sudden drop by braking
    // stands out.
    params.maxAcceleration = 2.0f;
    const CrowdHandle h = w.Add(1.0f, 5.0f, params);
    ASSERT_TRUE(w.Request(h, 15.0f, 5.0f));
    const CrowdAgent& a = w.Agent(h);
    bool brakedAtOnce = false;
    bool overshot = false;
    float lastSpeed = 0.0f;
    const int frames = w.RunUntil(
        [&] {
            const float speed = std::hypot(a.vel[0], a.vel[2]);
            // Braking takes the slower desired velocity without the
            // acceleration limit (2 * 0.02 per frame).
            if ((a.flags & kCrowdAgentBraking) && lastSpeed - speed > params.maxAcceleration * 0.02f + 1e-4f)
                brakedAtOnce = true;
            if (a.npos[0] > 15.0f + 1e-4f)
                overshot = true;
            lastSpeed = speed;
            // Zero speed alone is not enough, since an agent that never got going would pass as
            // arrived.
            return a.vel[0] == 0.0f && a.vel[2] == 0.0f && a.npos[0] > 10.0f;
        },
        2000);
    ASSERT_GT(frames, 0);
    EXPECT_FALSE(overshot);
    EXPECT_TRUE(brakedAtOnce);
    EXPECT_FLOAT_EQ(a.npos[0], 15.0f);
    EXPECT_FLOAT_EQ(a.npos[2], 5.0f);
    EXPECT_EQ(a.desiredSpeed, 0.0f);
    EXPECT_EQ(a.corridor.GetPathCount(), 1);
    EXPECT_NEAR(w.crowd.GetRemainingDistance(h), 0.0f, 1e-5f);
    // Frames: accelerating 1.75 s to full speed covers 3.0625 m, the rest at
    // 3.5 m/s; braking starts within two radii of the end.
    EXPECT_GT(frames, int((1.75f + (14.0f - 3.0625f - 1.0f) / 3.5f) / 0.02f));
}

TEST(Crowd, ATargetOnTheCurrentLastPolygonMovesWithoutQueueing)
{
    CrowdWorld w;
    w.AddFloor(1, 1, 1);
    ASSERT_TRUE(w.InitCrowd());
    // One polygon: a fresh agent's current corridor already ends on it.
    const CrowdHandle h = w.Add(2.0f, 2.0f);
    ASSERT_FALSE(w.Agent(h).corridor.IsStale());
    ASSERT_TRUE(w.Request(h, 7.0f, 3.0f));
    EXPECT_EQ(w.crowd.GetMoveQueueCount(), 0);
    EXPECT_EQ(w.Agent(h).targetState, kCrowdTargetNone);
    EXPECT_EQ(w.Agent(h).corridor.GetTarget()[0], 7.0f);
    EXPECT_EQ(w.Agent(h).corridor.GetTarget()[2], 3.0f);
    float destination[3];
    ASSERT_TRUE(w.crowd.GetDestination(h, destination));
    EXPECT_EQ(destination[0], 7.0f);

    w.crowd.Update(0.02f);
    EXPECT_EQ(w.Agent(h).state, kCrowdAgentWalking);
    EXPECT_GT(w.Agent(h).vel[0], 0.0f);

    // A stale corridor queues the same request.
    CrowdAgentParams params = Params();
    params.areaMask = 0x7fffffffu;
    // Dropping one bit of the area mask changes what the agent may walk on, and that alone makes
    // the corridor stale.
    w.crowd.UpdateAgentParameters(h, params);
    ASSERT_TRUE(w.Agent(h).corridor.IsStale());
    ASSERT_TRUE(w.Request(h, 6.0f, 3.0f));
    // Queued but not yet processed, as no update has run since the request; the fresh corridor
    // above left the queue empty.
    EXPECT_EQ(w.crowd.GetMoveQueueCount(), 1);
    EXPECT_EQ(w.Agent(h).targetState, kCrowdTargetRequesting);
}

TEST(Crowd, AnUnsnappableTargetIsRefusedAndThePathKept)
{
    CrowdWorld w;
    w.AddFloor(2, 1, 2);
    ASSERT_TRUE(w.InitCrowd());
    const CrowdHandle h = w.Add(1.0f, 1.0f);
    ASSERT_TRUE(w.Request(h, 18.0f, 8.0f));
    w.RunUntil([&] { return w.Agent(h).cornerCount > 0; }, 10);
    const std::vector<PolyRef> path(w.Agent(h).corridor.GetPath(), w.Agent(h).corridor.GetPath() + w.Agent(h).corridor.GetPathCount());
    const float target[3] = {w.Agent(h).corridor.GetTarget()[0], 0.0f, w.Agent(h).corridor.GetTarget()[2]};
    // The floor is 20 x 10, so (40, 40) has no polygon near it. The refusal must leave no trace:
    // same path, same target, still walking, nothing queued.
    EXPECT_FALSE(w.Request(h, 40.0f, 40.0f));
    const CrowdAgent& a = w.Agent(h);
    EXPECT_EQ(std::vector<PolyRef>(a.corridor.GetPath(), a.corridor.GetPath() + a.corridor.GetPathCount()), path);
    EXPECT_EQ(a.corridor.GetTarget()[0], target[0]);
    EXPECT_EQ(a.targetState, kCrowdTargetNone);
    EXPECT_EQ(a.state, kCrowdAgentWalking);
    EXPECT_EQ(w.crowd.GetMoveQueueCount(), 0);
    EXPECT_EQ(a.targetRef, 0u);
}

TEST(Crowd, AgentsOnOnePointArePushedApartSidewaysBySlotOrder)
{
    CrowdWorld w;
    w.AddFloor(1, 1, 1);
    ASSERT_TRUE(w.InitCrowd());
    const CrowdHandle a = w.Add(5.0f, 5.0f, Params(0.5f, 3.5f, kCrowdAvoidance));
    const CrowdHandle b = w.Add(5.0f, 5.0f, Params(0.5f, 3.5f, kCrowdAvoidance));
    ASSERT_TRUE(w.Request(a, 9.0f, 5.0f));
    ASSERT_TRUE(w.Request(b, 9.0f, 5.0f));
    w.crowd.Update(0.02f);
    const CrowdAgent& A = w.Agent(a);
    const CrowdAgent& B = w.Agent(b);
    // The sideways push is taken from the desired direction, so it has to be non-zero before the
    // arithmetic below divides by its length.
    ASSERT_GT(A.dvel[0], 0.0f);
    // The first iteration pushes slot 0 by 0.01 along (dvel.z, -dvel.x) and
    // slot 1 the other way; the next three share the overlap (0.5 each,
    // 0.7 of it).
    const float dl = std::hypot(A.dvel[0], A.dvel[2]);
    float p0[2] = {5.0f + 0.01f * A.dvel[2] / dl, 5.0f - 0.01f * A.dvel[0] / dl};
    float p1[2] = {5.0f - 0.01f * A.dvel[2] / dl, 5.0f + 0.01f * A.dvel[0] / dl};
    // For a direction straight along x the agents enter this loop at z 4.99 and 5.01. The gap is
    // 0.02, s is 0.5 * 0.98 * 0.7 / 0.02 = 17.15, and each moves 0.343 further out, to 4.647 and
    // 5.353.
    for (int iter = 1; iter < 4; ++iter)
    {
        const float dx = p0[0] - p1[0];
        const float dz = p0[1] - p1[1];
        const float d = std::hypot(dx, dz);
        const float s = 0.5f * (1.0f - d) * 0.7f / d;
        p0[0] += dx * s;
        p0[1] += dz * s;
        p1[0] -= dx * s;
        p1[1] -= dz * s;
    }
    EXPECT_NEAR(A.npos[0], p0[0], 1e-5f);
    EXPECT_NEAR(A.npos[2], p0[1], 1e-5f);
    EXPECT_NEAR(B.npos[0], p1[0], 1e-5f);
    EXPECT_NEAR(B.npos[2], p1[1], 1e-5f);
    EXPECT_LT(A.npos[2], B.npos[2]);
}

TEST(Crowd, TheMoreImportantAgentIsNeverPushedByTheLessImportant)
{
    struct Case
    {
        uint8_t priorityA, priorityB;
        float shareA, shareB;
    };
    // A higher number wins: at 60 against 50 the second agent takes the whole push, at equal
    // numbers each takes half.
    const Case cases[] = {{60, 50, 0.0f, 1.0f}, {50, 50, 0.5f, 0.5f}, {40, 50, 1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.priorityA));
        CrowdWorld w;
        w.AddFloor(1, 1, 1);
        ASSERT_TRUE(w.InitCrowd());
        CrowdAgentParams pa = Params(0.5f, 3.5f, kCrowdAvoidance);
        CrowdAgentParams pb = pa;
        pa.priority = c.priorityA;
        pb.priority = c.priorityB;
        const CrowdHandle a = w.Add(5.0f, 5.0f, pa);
        const CrowdHandle b = w.Add(5.5f, 5.0f, pb);
        w.crowd.Update(0.02f);
        // The test's own four iterations along x.
        float xa = 5.0f, xb = 5.5f;
        // The two shares add up to 1, so the gap grows the same way whoever moves: 0.5, 0.85,
        // 0.955, 0.9865, 0.99595.
        for (int iter = 0; iter < 4; ++iter)
        {
            const float d = xb - xa;
            const float overlap = (1.0f - d) * 0.7f;
            xa -= c.shareA * overlap;
            xb += c.shareB * overlap;
        }
        EXPECT_NEAR(w.Agent(a).npos[0], xa, 1e-5f);
        EXPECT_NEAR(w.Agent(b).npos[0], xb, 1e-5f);
        if (c.shareA == 0.0f)
        {
            // The more important agent does not even list the other as a neighbour.
            EXPECT_EQ(w.Agent(a).neiCount, 0);
        }
    }
}

TEST(Crowd, ASearchOutOfNodesGivesAStaleCorridor)
{
    CrowdWorld w;
    w.AddFloor(1, 1, 10);
    // Six search nodes are too few to cross a 10 x 10 grid of polygons. The search still yields a
    // path of several polygons, but its stamp is 0 and it counts as stale.
    ASSERT_TRUE(w.InitCrowd(6));
    const CrowdHandle h = w.Add(0.5f, 0.5f);
    ASSERT_TRUE(w.Request(h, 9.5f, 9.5f));
    ASSERT_GT(w.RunUntil([&] { return w.Agent(h).targetState == kCrowdTargetNone; }, 50), 0);
    EXPECT_EQ(w.Agent(h).corridor.GetStamp(), 0u);
    EXPECT_TRUE(w.Agent(h).corridor.IsStale());
    EXPECT_GT(w.Agent(h).corridor.GetPathCount(), 1);

    // The same request with the default 4096 nodes completes within one update and is not stale,
    // so the node limit is what made the difference.
    CrowdWorld enough;
    enough.AddFloor(1, 1, 10);
    ASSERT_TRUE(enough.InitCrowd());
    const CrowdHandle e = enough.Add(0.5f, 0.5f);
    ASSERT_TRUE(enough.Request(e, 9.5f, 9.5f));
    enough.crowd.Update(0.02f);
    EXPECT_FALSE(enough.Agent(e).corridor.IsStale());
}

TEST(Crowd, ABudgetOfOneIterationReachesTheSameCorridorLater)
{
    // Each call builds a new world from the same floor, so polygon references match and the two
    // paths can be compared directly.
    auto plan = [](int budget, int& frames) {
        CrowdWorld w;
        w.AddFloor(2, 2, 4);
        EXPECT_TRUE(w.InitCrowd());
        w.crowd.SetPathfindingIterationsPerFrame(budget);
        const CrowdHandle h = w.Add(0.5f, 0.5f);
        EXPECT_TRUE(w.Request(h, 19.0f, 17.0f));
        frames = w.RunUntil([&] { return w.Agent(h).targetState == kCrowdTargetNone; }, 500);
        const PathCorridor& c = w.Agent(h).corridor;
        return std::vector<PolyRef>(c.GetPath(), c.GetPath() + c.GetPathCount());
    };
    int slow = 0, fast = 0;
    const std::vector<PolyRef> slowPath = plan(1, slow);
    const std::vector<PolyRef> fastPath = plan(100, fast);
    EXPECT_EQ(fast, 1);
    EXPECT_GT(slow, 10);
    EXPECT_EQ(slowPath, fastPath);
}

// A tile swapped for another (as a carving does) under a search in flight
// ends that search; the agent asks again and stays pending, so it never
// shows the one-polygon wait as an arrival, and walks the whole way.
TEST(Crowd, ASearchATileIsSwappedUnderIsAskedAgainAndStaysPending)
{
    CrowdWorld w;
    w.AddFloor(3, 1, 4);
    ASSERT_TRUE(w.InitCrowd());
    w.crowd.SetPathfindingIterationsPerFrame(1);
    const CrowdHandle h = w.Add(0.5f, 5.0f);
    ASSERT_TRUE(w.Request(h, 29.5f, 5.0f));
    // Far enough for the search to hold nodes in the middle tile.
    for (int frame = 0; frame < 6; ++frame)
        w.crowd.Update(0.02f);
    // The swap only matters while the search is running; if it had finished already, the test
    // would check nothing.
    ASSERT_EQ(w.Agent(h).targetState, kCrowdTargetWaitingForPath);
    unsigned char* data = nullptr;
    int size = 0;
    ASSERT_FALSE(NavStatusFailed(w.mesh.RemoveTile(w.mesh.GetTileRefAt(1, 0, 1), &data, &size)));
    ASSERT_FALSE(NavStatusFailed(w.mesh.AddTile(data, size, 0, 1, nullptr)));

    const float goal[3] = {29.5f, 0.0f, 5.0f};
    const int frames = w.RunUntil(
        [&] {
            const CrowdAgent& a = w.Agent(h);
            if (a.targetState != kCrowdTargetNone)
                return false;
            EXPECT_GT(a.corridor.GetPathCount(), 1);
            EXPECT_TRUE(a.corridor.IsValid());
            // More than 20 of the 29 units must be left, which rules out a path that ends near the
            // start.
            EXPECT_GT(w.crowd.GetRemainingDistance(h), 20.0f);
            return true;
        },
        500);
    ASSERT_GT(frames, 0);
    EXPECT_GT(w.RunUntil([&] { return DistXZ(w.Agent(h).npos, goal) < 0.05f; }, 1000), 0);
}

TEST(Crowd, RemovingAnAgentClearsItsQueueEntryAndSearch)
{
    CrowdWorld w;
    w.AddFloor(2, 2, 4);
    ASSERT_TRUE(w.InitCrowd());
    w.crowd.SetPathfindingIterationsPerFrame(1);
    CrowdHandle h = w.Add(0.5f, 0.5f);
    const CrowdHandle other = w.Add(1.5f, 0.5f);
    ASSERT_TRUE(w.Request(h, 19.0f, 17.0f));
    ASSERT_TRUE(w.Request(other, 19.0f, 1.0f));
    w.crowd.Update(0.02f);
    ASSERT_EQ(w.Agent(h).targetState, kCrowdTargetWaitingForPath);
    // The first agent's search is the one in flight, while the second agent still waits in the
    // queue.
    EXPECT_NE(w.crowd.GetPathQueueRequest(), 0);
    w.crowd.RemoveAgent(h);
    EXPECT_EQ(w.crowd.GetPathQueueRequest(), 0);
    EXPECT_EQ(w.crowd.GetMoveQueueCount(), 1);
    // The search slot must be usable again after the removal, or the second agent would wait
    // forever.
    EXPECT_GT(w.RunUntil([&] { return w.Agent(other).targetState == kCrowdTargetNone; }, 500), 0);
    EXPECT_GT(w.Agent(other).corridor.GetPathCount(), 1);
}

TEST(Crowd, ResetPathAndStopping)
{
    CrowdWorld w;
    w.AddFloor(2, 1, 2);
    ASSERT_TRUE(w.InitCrowd());
    const CrowdHandle h = w.Add(1.0f, 5.0f);
    ASSERT_TRUE(w.Request(h, 18.0f, 5.0f));
    w.RunUntil([] { return false; }, 20);
    EXPECT_TRUE(w.crowd.HasPath(h));
    w.crowd.SetStopped(h, true);
    // Two seconds are ample: from 3.5 at 8 per second squared the agent needs about 0.44 s to
    // stand.
    w.RunUntil([] { return false; }, 100);
    EXPECT_EQ(w.Agent(h).desiredSpeed, 0.0f);
    EXPECT_NEAR(std::hypot(w.Agent(h).vel[0], w.Agent(h).vel[2]), 0.0f, 1e-6f);
    w.crowd.ResetPath(h);
    const CrowdAgent& a = w.Agent(h);
    EXPECT_EQ(a.state, kCrowdAgentIdle);
    EXPECT_EQ(a.flags & (kCrowdAgentStopped | kCrowdAgentHasTarget | kCrowdAgentRepath), 0);
    EXPECT_EQ(a.corridor.GetPathCount(), 1);
    EXPECT_FALSE(w.crowd.HasPath(h));
    EXPECT_EQ(a.requestedTarget[0], a.npos[0]);
}
TEST(Crowd, AreaCostsMarkOnlyChangedAgentsStale)
{
    CrowdWorld w;
    w.AddFloor(2, 1, 2);
    ASSERT_TRUE(w.InitCrowd());
    const CrowdHandle walking = w.Add(1.0f, 5.0f);
    const CrowdHandle idle = w.Add(3.0f, 5.0f);
    ASSERT_TRUE(w.Request(walking, 18.0f, 5.0f));
    w.crowd.Update(0.02f);
    ASSERT_FALSE(w.Agent(walking).corridor.IsStale());
    const float costs[32] = {4.0f};
    w.crowd.SetAreaCosts(walking, costs, 1);
    EXPECT_EQ(w.crowd.GetAgentFilter(walking)->areaCost[0], 4.0f);
    // Setting the costs of one agent changes its filter but leaves its corridor current; the
    // change of a default cost below does mark it stale.
    EXPECT_FALSE(w.Agent(walking).corridor.IsStale());
    w.crowd.SetAreaCost(walking, 0, 4.0f); // unchanged
    EXPECT_FALSE(w.Agent(walking).corridor.IsStale());
    w.crowd.SetDefaultAreaCost(0, 2.0f);
    EXPECT_EQ(w.crowd.GetDefaultFilter().areaCost[0], 2.0f);
    EXPECT_EQ(w.crowd.GetAgentFilter(idle)->areaCost[0], 2.0f);
    EXPECT_TRUE(w.Agent(walking).corridor.IsStale());
    // One polygon, no corners: nothing to go stale.
    EXPECT_FALSE(w.Agent(idle).corridor.IsStale());
}
TEST(Crowd, MovingAndPlacingAgents)
{
    CrowdWorld w;
    w.AddFloor(2, 1, 2);
    ASSERT_TRUE(w.InitCrowd());
    const CrowdHandle idle = w.Add(1.0f, 1.0f);
    // Idle: the corridor follows along the surface, stopped by the edge.
    const float outside[3] = {-3.0f, 0.0f, 4.0f};
    w.crowd.SetAgentPosition(idle, outside);
    EXPECT_EQ(w.Agent(idle).npos[0], 0.0f);
    EXPECT_FLOAT_EQ(w.Agent(idle).npos[2], 4.0f);
    EXPECT_EQ(w.Agent(idle).corridor.GetPos()[0], 0.0f);
    EXPECT_EQ(w.Agent(idle).corridor.GetPathCount(), 1);
    EXPECT_EQ(w.Agent(idle).remainingDistance, -1.0f);
    // Walking: only the simulated position changes until the next update.
    const CrowdHandle walking = w.Add(1.0f, 8.0f);
    ASSERT_TRUE(w.Request(walking, 18.0f, 8.0f));
    w.crowd.Update(0.02f);
    const float corridorX = w.Agent(walking).corridor.GetPos()[0];
    const float jump[3] = {3.0f, 0.0f, 8.5f};
    w.crowd.SetAgentPosition(walking, jump);
    EXPECT_EQ(w.Agent(walking).npos[0], 3.0f);
    EXPECT_EQ(w.Agent(walking).corridor.GetPos()[0], corridorX);
    // MoveAgent goes along the surface for any state.
    const float across[3] = {12.0f, 0.0f, 8.0f};
    // Crosses the tile border at x = 10, so the corridor has to move to another polygon and not
    // just to another point.
    w.crowd.MoveAgent(walking, across);
    EXPECT_FLOAT_EQ(w.Agent(walking).npos[0], 12.0f);
    EXPECT_FLOAT_EQ(w.Agent(walking).corridor.GetPos()[0], 12.0f);
}

TEST(Crowd, HandlesNamingNoAgentAreAContractAndIgnored)
{
    CrowdWorld w;
    w.AddFloor(1, 1, 1);
    ASSERT_TRUE(w.InitCrowd());
    CrowdHandle h = w.Add(5.0f, 5.0f);
    // RemoveAgent sets the handle it is given to -1, so a copy is passed and h keeps naming the
    // emptied slot.
    CrowdHandle removed = h;
    w.crowd.RemoveAgent(removed);
    // Created only now so that it sees just the calls below: one assert for each of the five, from
    // GetAgent to RemoveObstacle.
    LogCapture log;
    const float pos[3] = {6.0f, 0.0f, 6.0f};
    EXPECT_EQ(w.crowd.GetAgent(h), nullptr);
    EXPECT_FALSE(w.crowd.RequestMoveTarget(h, pos));
    w.crowd.SetAgentPosition(99, pos);
    w.crowd.CompleteOffMeshLink(-1, true);
    CrowdHandle obstacle = 3;
    w.crowd.RemoveObstacle(obstacle);
    EXPECT_EQ(obstacle, 3);
#if VELKA_ASSERTS
    EXPECT_EQ(log.Messages(LogType_Assert).size(), 5u);
#endif
    w.crowd.Update(0.02f);
}
} // namespace crowdtest
