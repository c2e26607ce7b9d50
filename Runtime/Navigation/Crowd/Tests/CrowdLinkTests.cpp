/*
 * Checks how crowd agents cross an off-mesh link and how their corridors survive changes of the
 * mesh under them. The link tests build two islands, add the connection when a test wants it, and
 * step the crowd until an agent changes state, then compare its position and animation with
 * numbers worked out by hand. The mesh tests take a tile out, put the same bytes back, and watch
 * the paths the agents hold. The order of mesh changes, requests and updates within a test is part
 * of what it checks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Navigation/Crowd/Tests/CrowdTestSupport.h"

namespace crowdtest
{
namespace
{
// Two 4 x 4 islands on one tile, 8 apart, joined by a link of length 10.
struct Islands : CrowdWorld
{
    PolyRef link = 0;
    // The base gets a tile size of 20 so that both islands, which reach x = 16, fit in the single
    // tile that AddSoup writes. The link is left out here, so a test can plan a path while the
    // islands are still separate.
    Islands() : CrowdWorld(20.0f)
    {
        AddSoup({Rect(0, 0, 4, 4), Rect(12, 0, 16, 4)}, 1, 1);
        EXPECT_TRUE(InitCrowd());
    }
    // Changes the mesh, so a corridor planned before the call turns stale. The link starts 1
    // inside the first island's edge at x = 4 and lands 1 inside the second one, which begins at x
    // = 12.
    void AddLink()
    {
        OffMeshConnectionParams p = {};
        p.startPos[0] = 3.0f;
        p.startPos[2] = 2.0f;
        p.endPos[0] = 13.0f;
        p.endPos[2] = 2.0f;
        p.radius = 0.5f;
        p.costModifier = -1.0f;
        p.flags = 1;
        link = mesh.AddOffMeshConnection(p);
        EXPECT_NE(link, 0u);
    }
};

const uint8_t kWalk = kCrowdAutoBraking | kCrowdAutoRepath | kCrowdAutoTraverseOffMesh;
} // namespace

TEST(CrowdLinks, CrossingTakesTheFramesOfTwiceTheSpeed)
{
    Islands w;
    w.AddLink();
    // Starts 2.5 before the link, outside the trigger distance of 1.125, so the agent has to walk
    // first and the next-link query can succeed while the current-link one still fails.
    const CrowdHandle h = w.Add(0.5f, 2.0f, Params(0.5f, 3.5f, kWalk));
    ASSERT_TRUE(w.Request(h, 15.0f, 2.0f));
    OffMeshLinkData next;
    w.crowd.Update(0.02f);
    OffMeshLinkData none;
    // Filled with junk so the memcmp proves that a failing query clears the struct instead of
    // leaving it untouched.
    std::memset(&none, 0x5a, sizeof(none));
    EXPECT_FALSE(w.crowd.GetCurrentOffMeshLinkData(h, none));
    const OffMeshLinkData zeros = {};
    EXPECT_EQ(std::memcmp(&none, &zeros, sizeof(none)), 0);
    ASSERT_TRUE(w.crowd.GetNextOffMeshLinkData(h, next));
    EXPECT_EQ(next.valid, 1);
    EXPECT_EQ(next.activated, 1);
    EXPECT_FLOAT_EQ(next.startPos[0], 3.0f);
    EXPECT_FLOAT_EQ(next.endPos[0], 13.0f);
    ASSERT_GT(w.RunUntil([&] { return w.Agent(h).state == kCrowdAgentOffMesh; }, 500), 0);

    const CrowdAgentAnimation& anim = *w.crowd.GetAgentAnimation(h);
    EXPECT_EQ(anim.polyRef, w.link);
    EXPECT_TRUE(w.crowd.IsLinkOccupied(w.link));
    EXPECT_FLOAT_EQ(anim.tmax, 10.0f);
    // The trigger: within 2.25 radii of the link start.
    EXPECT_LT(DistXZ(anim.initPos, anim.startPos), 2.25f * 0.5f);
    // First frame on the ramp of min(0.15 * 10, 2.25 * 0.5) = 1.125.
    const float step = 2.0f * 3.5f * 0.02f;
    EXPECT_FLOAT_EQ(anim.t, step);
    // The ramp blends from where the agent was caught to the link start. With a step of 2 * 3.5 *
    // 0.02 = 0.14 out of 1.125, one frame covers about 12 percent of that gap.
    const float u = step / 1.125f;
    EXPECT_NEAR(w.Agent(h).npos[0], anim.initPos[0] + (anim.startPos[0] - anim.initPos[0]) * u, 1e-5f);
    OffMeshLinkData current;
    ASSERT_TRUE(w.crowd.GetCurrentOffMeshLinkData(h, current));
    EXPECT_FLOAT_EQ(current.endPos[0], 13.0f);
    EXPECT_EQ(w.Agent(h).cornerCount, 0);
    EXPECT_EQ(w.crowd.GetRemainingDistance(h), std::numeric_limits<float>::infinity());
    float steering[3];
    w.crowd.GetSteeringTarget(h, steering);
    EXPECT_FLOAT_EQ(steering[0], 13.0f);

    // Starts at 1 because RunUntil returned on a frame that already moved along the link. At 0.14
    // per frame, 71 frames reach 9.94 and the 72nd passes 10 and ends the crossing, so 71 are
    // counted. The cap of 1000 keeps a stuck agent from hanging the test.
    int onLink = 1;
    while (w.Agent(h).state == kCrowdAgentOffMesh && onLink < 1000)
    {
        w.crowd.Update(0.02f);
        if (w.Agent(h).state == kCrowdAgentOffMesh)
            ++onLink;
    }
    // Completion on the frame whose progress reaches the length.
    EXPECT_EQ(onLink, int(std::ceil(10.0f / step)) - 1);
    EXPECT_EQ(w.Agent(h).state, kCrowdAgentWalking);
    EXPECT_FALSE(w.crowd.IsLinkOccupied(w.link));
    EXPECT_GE(w.Agent(h).npos[0], 13.0f);
    EXPECT_GT(w.RunUntil([&] { return w.Agent(h).npos[0] == 15.0f && w.Agent(h).vel[0] == 0.0f; }, 500), 0);
}

TEST(CrowdLinks, TheSecondAgentWaitsUntilTheLinkIsFree)
{
    Islands w;
    w.AddLink();
    // The first agent is 1.2 from the link start and the second 2.6, so the first takes the link
    // before the second arrives.
    const CrowdHandle a = w.Add(1.8f, 2.0f, Params(0.5f, 3.5f, kWalk));
    const CrowdHandle b = w.Add(0.4f, 2.0f, Params(0.5f, 3.5f, kWalk));
    ASSERT_TRUE(w.Request(a, 15.0f, 2.0f));
    ASSERT_TRUE(w.Request(b, 15.0f, 3.0f));
    bool waited = false;
    ASSERT_GT(w.RunUntil(
                  [&] {
                      if (w.Agent(b).state == kCrowdAgentAtOffMeshLink)
                      {
                          // Occupied by the first (or freed by it later in
                          // the same update).
                          waited |= w.Agent(a).state == kCrowdAgentOffMesh;
                      }
                      return w.Agent(b).state == kCrowdAgentOffMesh;
                  },
                  1000),
              0);
    EXPECT_TRUE(waited);
    EXPECT_EQ(w.Agent(a).state, kCrowdAgentWalking);
}

TEST(CrowdLinks, StoppedManualAndSlowAgents)
{
    Islands w;
    w.AddLink();
    // Stopped on the link: no progress.
    const CrowdHandle h = w.Add(0.5f, 2.0f, Params(0.5f, 3.5f, kWalk));
    ASSERT_TRUE(w.Request(h, 15.0f, 2.0f));
    ASSERT_GT(w.RunUntil([&] { return w.Agent(h).state == kCrowdAgentOffMesh; }, 500), 0);
    w.crowd.SetStopped(h, true);
    const float t = w.crowd.GetAgentAnimation(h)->t;
    w.RunUntil([] { return false; }, 10);
    EXPECT_EQ(w.crowd.GetAgentAnimation(h)->t, t);
    EXPECT_EQ(w.Agent(h).state, kCrowdAgentOffMesh);

    // Without auto-traverse the agent stays until completed, then snaps.
    Islands m;
    m.AddLink();
    const CrowdHandle g = m.Add(0.5f, 2.0f, Params(0.5f, 3.5f, kCrowdAutoBraking));
    ASSERT_TRUE(m.Request(g, 15.0f, 2.0f));
    ASSERT_GT(m.RunUntil([&] { return m.Agent(g).state == kCrowdAgentOffMesh; }, 500), 0);
    const float held = m.Agent(g).npos[0];
    m.RunUntil([] { return false; }, 20);
    EXPECT_EQ(m.Agent(g).npos[0], held);
    // Completion puts the agent exactly on the link end (13, 2), clears its animation link and
    // sets it walking, so the rest of the corridor is followed without a new request.
    m.crowd.CompleteOffMeshLink(g, true);
    EXPECT_EQ(m.Agent(g).npos[0], 13.0f);
    EXPECT_EQ(m.Agent(g).npos[2], 2.0f);
    EXPECT_EQ(m.Agent(g).state, kCrowdAgentWalking);
    EXPECT_EQ(m.crowd.GetAgentAnimationLink(g), 0u);
    EXPECT_GT(m.RunUntil([&] { return m.Agent(g).npos[0] == 15.0f && m.Agent(g).vel[0] == 0.0f; }, 500), 0);

    // Far from the link and slow: still walking.
    Islands s;
    s.AddLink();
    const CrowdHandle slow = s.Add(0.2f, 2.0f, Params(0.5f, 0.5f, kWalk));
    ASSERT_TRUE(s.Request(slow, 15.0f, 2.0f));
    // At 0.5 per second, five frames of 0.02 cover at most 0.05 of the 2.8 to the link. The link
    // is already the last corner in view, but that alone must not start the crossing.
    s.RunUntil([] { return false; }, 5);
    ASSERT_GT(s.Agent(slow).cornerCount, 0);
    EXPECT_EQ(s.Agent(slow).cornerFlags[s.Agent(slow).cornerCount - 1] & kNavStraightPathOffMeshConnection,
              kNavStraightPathOffMeshConnection);
    EXPECT_EQ(s.Agent(slow).state, kCrowdAgentWalking);
}

TEST(CrowdLinks, APartialPathIsReplannedNearItsEndAfterAMeshChange)
{
    Islands w;
    const CrowdHandle h = w.Add(0.5f, 2.0f, Params(0.5f, 3.5f, kWalk));
    ASSERT_TRUE(w.Request(h, 15.0f, 2.0f));
    w.crowd.Update(0.02f);
    ASSERT_TRUE(w.Agent(h).corridor.IsPartial());
    // The link changes the mesh: the corridor is stale but followed on.
    w.AddLink();
    w.crowd.Update(0.02f);
    ASSERT_TRUE(w.Agent(h).corridor.IsStale());
    ASSERT_TRUE(w.Agent(h).corridor.IsPartial());
    float lastDistance = 0.0f;
    {
        NavMeshQuery* q = CreateNavMeshQuery(&w.mesh, 2048);
        const float s0[3] = {1, 0, 1}, s1[3] = {38, 0, 1}, ext[3] = {1, 1, 1};
        PolyRef r0, r1;
        float p0[3], p1[3];
        QueryFilter f;
        q->FindNearestPoly(s0, ext, &f, &r0, p0);
        q->FindNearestPoly(s1, ext, &f, &r1, p1);
        NavStatus st = q->InitPathSearch(r0, r1, p0, p1, &f);
        int done;
        st = q->UpdatePathSearch(10000, &done);
        int n;
        st = q->FinalizePathSearch(&n);
        printf("fresh path status %x count %d\n", st, n);
        DestroyNavMeshQuery(q);
    }
    // lastDistance is written only while the corridor is still partial, so when the loop ends it
    // holds the distance from the frame before the replan. The point (4, 0, 2) is the spot on the
    // first island nearest to the target, where the partial path ends.
    const int frames = w.RunUntil(
        [&] {
            if (!w.Agent(h).corridor.IsPartial())
                return true;
            const float end[3] = {4.0f, 0.0f, 2.0f};
            lastDistance = DistXZ(w.Agent(h).npos, end);
            return false;
        },
        500);
    ASSERT_GT(frames, 10);
    // Replanned once within one radius of the partial end.
    EXPECT_LT(lastDistance, 0.5f);
    const PathCorridor& c = w.Agent(h).corridor;
    EXPECT_NE(std::find(c.GetPath(), c.GetPath() + c.GetPathCount(), w.link), c.GetPath() + c.GetPathCount());
}

TEST(CrowdMeshChange, ATileRemovedAndReaddedIsRepairedUnderWalkingAgents)
{
    CrowdWorld w;
    w.AddFloor(4, 1, 2);
    ASSERT_TRUE(w.InitCrowd());
    std::vector<CrowdHandle> agents;
    for (int i = 0; i < 4; ++i)
    {
        agents.push_back(w.Add(1.0f, 1.0f + 2.0f * float(i), Params(0.4f, 3.5f, kCrowdAutoBraking | kCrowdAutoRepath | kCrowdAvoidance)));
        ASSERT_TRUE(w.Request(agents.back(), 38.0f, 1.0f + 2.0f * float(i)));
    }
    auto allValid = [&] {
        for (CrowdHandle h : agents)
        {
            const PathCorridor& c = w.Agent(h).corridor;
            for (int i = 0; i < c.GetPathCount(); ++i)
                if (!w.mesh.IsValidPolyRef(c.GetPath()[i]))
                    return false;
        }
        return true;
    };
    // Puts the bytes handed back by RemoveTile in again. The geometry is the same, but the polygon
    // references are not, which is what makes the stored paths invalid.
    auto replace = [&](int x) {
        unsigned char* data = nullptr;
        int size = 0;
        EXPECT_FALSE(NavStatusFailed(w.mesh.RemoveTile(w.mesh.GetTileRefAt(x, 0, 1), &data, &size)));
        PolyRef ref = 0;
        EXPECT_FALSE(NavStatusFailed(w.mesh.AddTile(data, size, 0, 1, &ref)));
    };
    w.RunUntil([] { return false; }, 20);
    // Tiles ahead of and under the agents come back with new references.
    for (int x : {2, 0, 1, 3})
    {
        replace(x);
        // Guards the test itself: some path must really hold old references here, or the repair
        // after a single update would prove nothing.
        EXPECT_FALSE(allValid());
        w.crowd.Update(0.02f);
        EXPECT_TRUE(allValid());
        w.RunUntil([] { return false; }, 25);
    }
    const int frames = w.RunUntil(
        [&] {
            for (CrowdHandle h : agents)
                if (w.Agent(h).npos[0] != 38.0f || w.Agent(h).vel[0] != 0.0f)
                    return false;
            return true;
        },
        3000);
    EXPECT_GT(frames, 0);
}

TEST(CrowdMeshChange, ABrokenPolygonIsRepairedOnlyWithinEightOfTheAgent)
{
    // A row of 16 one-polygon tiles: path index i is tile i.
    CrowdWorld w(2.0f);
    w.AddFloor(16, 1, 1);
    ASSERT_TRUE(w.InitCrowd());
    // Only auto-braking is set, without auto-repath, so a repaired path cannot be the work of an
    // automatic new plan.
    const CrowdHandle h = w.Add(0.5f, 1.0f, Params(0.4f, 3.5f, kCrowdAutoBraking));
    ASSERT_TRUE(w.Request(h, 31.0f, 1.0f));
    w.crowd.Update(0.02f);
    const PathCorridor& c = w.Agent(h).corridor;
    ASSERT_EQ(c.GetPathCount(), 16);
    ASSERT_LT(w.Agent(h).npos[0], 2.0f);
    const PolyRef old = c.GetPath()[8];
    unsigned char* data = nullptr;
    int size = 0;
    ASSERT_FALSE(NavStatusFailed(w.mesh.RemoveTile(w.mesh.GetTileRefAt(8, 0, 1), &data, &size)));
    PolyRef tile = 0;
    ASSERT_FALSE(NavStatusFailed(w.mesh.AddTile(data, size, 0, 1, &tile)));
    // Gives the place of the old reference in the current path, or -1 once it is gone. It starts
    // at 8 and drops to 7 when the agent leaves tile 0 and the path loses its first polygon.
    auto index = [&] {
        const PolyRef* end = c.GetPath() + c.GetPathCount();
        const PolyRef* at = std::find(c.GetPath(), end, old);
        return at == end ? -1 : int(at - c.GetPath());
    };
    float repairedAt = -1.0f;
    ASSERT_GT(w.RunUntil(
                  [&] {
                      const int i = index();
                      // The check looks at the first eight; the move at the
                      // end of a frame may bring it to index 7.
                      if (i >= 0)
                      {
                          EXPECT_GE(i, 7);
                      }
                      if (i < 0 && repairedAt < 0.0f)
                          repairedAt = w.Agent(h).npos[0];
                      return i < 0;
                  },
                  400),
              0);
    // Repaired once the agent stood on tile 1, by reconnecting, not by
    // planning again: the new polygon of tile 8 sits in the old place.
    EXPECT_GE(repairedAt, 2.0f);
    EXPECT_LT(repairedAt, 4.0f);
    EXPECT_EQ(w.crowd.GetMoveQueueCount(), 0);
    for (int i = 0; i < c.GetPathCount(); ++i)
        EXPECT_TRUE(w.mesh.IsValidPolyRef(c.GetPath()[i]));
    EXPECT_TRUE(c.IsValid());
    EXPECT_GT(w.RunUntil([&] { return w.Agent(h).npos[0] == 31.0f && w.Agent(h).vel[0] == 0.0f; }, 1000), 0);
}

TEST(CrowdMeshChange, AgentsStopAtAGapAndGoOnWhenAskedAgain)
{
    CrowdWorld w;
    w.AddFloor(4, 1, 2);
    ASSERT_TRUE(w.InitCrowd());
    const CrowdHandle h = w.Add(1.0f, 5.0f, Params(0.4f, 3.5f, kCrowdAutoBraking | kCrowdAutoRepath));
    ASSERT_TRUE(w.Request(h, 38.0f, 5.0f));
    w.RunUntil([] { return false; }, 20);
    unsigned char* data = nullptr;
    int size = 0;
    ASSERT_FALSE(NavStatusFailed(w.mesh.RemoveTile(w.mesh.GetTileRefAt(2, 0, 1), &data, &size)));
    // The tile under x 20..30 is gone: the agent never walks into the gap.
    float furthest = 0.0f;
    w.RunUntil(
        [&] {
            furthest = std::max(furthest, w.Agent(h).npos[0]);
            return false;
        },
        400);
    EXPECT_LE(furthest, 20.0f);
    // The 400 frames are 8 seconds, enough for the 19 units to the edge at 3.5 per second, so this
    // bound shows that the agent walked up to the gap instead of giving up on the way.
    EXPECT_GT(furthest, 19.0f);
    EXPECT_TRUE(w.Agent(h).corridor.IsPartial());
    PolyRef ref = 0;
    ASSERT_FALSE(NavStatusFailed(w.mesh.AddTile(data, size, 0, 1, &ref)));
    // The path held so far ends before the gap, so the test asks for the goal again once the tile
    // is back.
    ASSERT_TRUE(w.Request(h, 38.0f, 5.0f));
    EXPECT_GT(w.RunUntil([&] { return w.Agent(h).npos[0] == 38.0f && w.Agent(h).vel[0] == 0.0f; }, 1000), 0);
}
} // namespace crowdtest
