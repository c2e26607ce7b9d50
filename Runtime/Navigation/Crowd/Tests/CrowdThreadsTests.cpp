/*
 * Runs the crowd simulation on small generated floors and checks that agents arrive without
 * leaving the mesh, that a running crowd stops allocating, and that splitting the work changes the
 * job count but not the result. A test builds a CrowdWorld, adds geometry, calls InitCrowd, then
 * adds agents or obstacles and steps Update. The job queue and the allocator hooks are global, so
 * they are set up before the world and outlive it.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Navigation/Core/NavMeshAlloc.h"
#include "Runtime/Navigation/Crowd/Tests/CrowdTestSupport.h"

namespace crowdtest
{
namespace
{
// A 40 x 40 m floor of 2 m quads over 4 x 4 tiles with a 4 x 4 m pillar
// hole in the middle.
const float kPillarMin = 18.0f;
const float kPillarMax = 22.0f;

std::vector<NavSoupPolygon> PillarFloor()
{
    std::vector<NavSoupPolygon> soup;
    for (int z = 0; z < 20; ++z)
        for (int x = 0; x < 20; ++x)
        {
            const float x0 = 2.0f * float(x), z0 = 2.0f * float(z);
            // Skips the quads starting at 18 and 20 on both axes, 4 of 400. The pillar edges must
            // stay multiples of 2, or the hole no longer matches OnPillarFloor.
            if (x0 >= kPillarMin && x0 < kPillarMax && z0 >= kPillarMin && z0 < kPillarMax)
                continue;
            soup.push_back(Rect(x0, z0, x0 + 2.0f, z0 + 2.0f));
        }
    return soup;
}

bool OnPillarFloor(const float* p, float climb)
{
    if (p[0] < 0.0f || p[0] > 40.0f || p[2] < 0.0f || p[2] > 40.0f || std::fabs(p[1]) > climb)
        return false;
    // Strict comparisons keep the pillar's rim walkable for agents sliding along it: (18, 20)
    // passes, (19, 20) does not.
    return !(p[0] > kPillarMin && p[0] < kPillarMax && p[2] > kPillarMin && p[2] < kPillarMax);
}

// Parallel lists: targets[i] holds the x and z goal of agents[i]. The left side fills the first
// half, the right side the second.
struct Group
{
    std::vector<CrowdHandle> agents;
    std::vector<std::array<float, 2>> targets;
};

// Two groups facing each other across the pillar, each agent heading for a
// start point of the other group.
Group Crossing(CrowdWorld& w, int perSide, float spacing, float radius)
{
    Group g;
    const int columns = int(std::ceil(std::sqrt(float(perSide))));
    std::vector<std::array<float, 2>> left, right;
    for (int i = 0; i < perSide; ++i)
    {
        const float dx = float(i % columns) * spacing;
        // Centres the rows on z = 20, in line with the pillar: 25 agents at 1.5 m make 5 columns
        // with rows from 17 to 23.
        const float z = 20.0f - 0.5f * spacing * float(columns - 1) + float(i / columns) * spacing;
        left.push_back({1.5f + dx, z});
        right.push_back({38.5f - dx, z});
    }
    CrowdAgentParams p = Params(radius, 3.5f, kCrowdAvoidance | kCrowdAutoBraking | kCrowdAutoRepath);
    p.avoidanceType = 4;
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < perSide; ++i)
        {
            const auto& from = side == 0 ? left[i] : right[i];
            const auto& to = side == 0 ? right[i] : left[i];
            g.agents.push_back(w.Add(from[0], from[1], p));
            EXPECT_TRUE(w.Request(g.agents.back(), to[0], to[1]));
            g.targets.push_back(to);
        }
    return g;
}

// Ties the global job queue to a scope. Declare it before the CrowdWorld: locals die in reverse
// order, so the world goes while the queue still exists.
struct QueueScope
{
    explicit QueueScope(int workers) { CreateJobQueue(workers); }
    ~QueueScope() { DestroyJobQueue(); }
};

std::atomic<long> g_Allocations{0};
void* CountingAlloc(size_t size)
{
    ++g_Allocations;
    return std::malloc(size);
}
void* CountingRealloc(void* p, size_t size)
{
    ++g_Allocations;
    return std::realloc(p, size);
}
const NavAllocators kCounting = {&CountingAlloc, &std::free, &CountingAlloc, &std::free, &CountingRealloc};

// Returns the final x, y and z of each agent in the order Crossing added them. frames must be at
// least 1, as jobs.front() is read.
std::vector<float> RunCrossing(int workers, int perSide, int frames)
{
    QueueScope queue(workers);
    CrowdWorld w(10.0f);
    w.AddSoup(PillarFloor(), 4, 4);
    EXPECT_TRUE(w.InitCrowd());
    const Group g = Crossing(w, perSide, 1.4f, 0.4f);
    std::vector<int> jobs;
    for (int f = 0; f < frames; ++f)
    {
        w.crowd.Update(0.02f);
        jobs.push_back(w.crowd.GetLastJobCount());
    }
    EXPECT_EQ(jobs.front(), CrowdJobCount(2 * perSide, workers));
    std::vector<float> positions;
    for (CrowdHandle h : g.agents)
        positions.insert(positions.end(), w.Agent(h).npos, w.Agent(h).npos + 3);
    return positions;
}
} // namespace

TEST(CrowdOfFifty, EveryoneCrossesWithoutOverlapsOnTheMesh)
{
    g_Allocations = 0;
    // The hooks stay installed until the inner block has destroyed the world, so its memory is
    // obtained and freed through the same table.
    SetNavAllocators(&kCounting);
    {
        CrowdWorld w(10.0f);
        w.AddSoup(PillarFloor(), 4, 4);
        ASSERT_TRUE(w.InitCrowd());
        const Group g = Crossing(w, 25, 1.5f, 0.4f);
        const float climb = w.mesh.GetParams().walkableClimb;
        float closest = 1e9f;
        bool offMesh = false;
        // -1 means not recorded yet. The first call of the predicate stores the count, and a later
        // allocation makes the final comparison fail.
        long allocationsAfterWarmUp = -1;
        const int frames = w.RunUntil(
            [&] {
                for (size_t i = 0; i < g.agents.size(); ++i)
                {
                    const float* p = w.Agent(g.agents[i]).npos;
                    offMesh |= !OnPillarFloor(p, climb);
                    for (size_t j = i + 1; j < g.agents.size(); ++j)
                        closest = std::min(closest, DistXZ(p, w.Agent(g.agents[j]).npos));
                }
                bool all = true;
                for (size_t i = 0; i < g.agents.size(); ++i)
                {
                    const CrowdAgent& a = w.Agent(g.agents[i]);
                    // Arrival is exact: the agent stands on the very floats it was sent to, with
                    // no horizontal speed left.
                    all &= a.npos[0] == g.targets[i][0] && a.npos[2] == g.targets[i][1] && a.vel[0] == 0.0f && a.vel[2] == 0.0f;
                }
                if (allocationsAfterWarmUp < 0)
                    allocationsAfterWarmUp = g_Allocations;
                return all;
            },
            6000);
        EXPECT_GT(frames, 0) << "not every agent arrived";
        EXPECT_FALSE(offMesh);
        // Half the sum of the radii.
        EXPECT_GE(closest, 0.4f);
        // Once the first frame has grown what it needs nothing allocates.
        EXPECT_EQ(g_Allocations, allocationsAfterWarmUp);
    }
    SetNavAllocators(nullptr);
}

TEST(CrowdThreads, TwoHundredAgentsGiveTheSamePositionsOnAnySplit)
{
    // The same 200 agents run with no workers and with eight. Comparing bytes means that even a
    // difference in the last bit of one coordinate fails.
    const std::vector<float> one = RunCrossing(0, 100, 300);
    const std::vector<float> four = RunCrossing(8, 100, 300);
    ASSERT_EQ(one.size(), four.size());
    EXPECT_EQ(std::memcmp(one.data(), four.data(), one.size() * sizeof(float)), 0);
    // They did move.
    EXPECT_NE(one[0], 1.5f);
}

TEST(CrowdThreads, JobCountObservedThroughTheQueue)
{
    struct Case
    {
        int agents, workers, jobs;
    };
    // 49 agents stay in one job despite eight workers, while 100 agents make two jobs on a single
    // worker, so the count follows neither number alone.
    for (const Case& c : {Case{49, 8, 1}, Case{100, 1, 2}, Case{1000, 8, 16}})
    {
        QueueScope queue(c.workers);
        CrowdWorld w(10.0f);
        w.AddFloor(10, 10, 1);
        ASSERT_TRUE(w.InitCrowd());
        for (int i = 0; i < c.agents; ++i)
            w.Add(0.5f + float(i % 40) * 2.4f, 0.5f + float(i / 40) * 3.8f, Params(0.4f, 3.5f, kCrowdAvoidance));
        w.crowd.Update(0.02f);
        EXPECT_EQ(w.crowd.GetLastJobCount(), c.jobs) << c.agents;
    }
}

TEST(CrowdThreads, AgentsAndMovingObstaclesOnEightWorkers)
{
    QueueScope queue(8);
    CrowdWorld w(10.0f);
    w.AddSoup(PillarFloor(), 4, 4);
    ASSERT_TRUE(w.InitCrowd());
    const Group g = Crossing(w, 100, 1.4f, 0.4f);
    std::vector<CrowdHandle> obstacles;
    const float ax[3] = {1, 0, 0}, ay[3] = {0, 1, 0}, az[3] = {0, 0, 1};
    for (int i = 0; i < 10; ++i)
    {
        CrowdHandle o = -1;
        ASSERT_TRUE(w.crowd.AddObstacle(o));
        const float extents[3] = {0.5f, 1.0f, 0.5f};
        if (i % 2)
            w.crowd.SetBoxObstacle(o, extents, ax, ay, az);
        else
            w.crowd.SetCapsuleObstacle(o, extents, ax, ay, az);
        obstacles.push_back(o);
    }
    const float climb = w.mesh.GetParams().walkableClimb;
    for (int frame = 0; frame < 100; ++frame)
    {
        for (int i = 0; i < 10; ++i)
        {
            const float t = 0.02f * float(frame);
            const float pos[3] = {20.0f + 12.0f * std::cos(t + float(i)), 1.0f, 20.0f + 12.0f * std::sin(t + float(i))};
            // The derivative of the position at one radian per second. t advances by the 0.02
            // given to Update, so velocity and movement agree: obstacle 0 starts at (32, 20)
            // moving 12 m/s along z.
            const float vel[3] = {-12.0f * std::sin(t + float(i)), 0.0f, 12.0f * std::cos(t + float(i))};
            w.crowd.SetObstaclePosition(obstacles[size_t(i)], pos, vel);
        }
        w.crowd.Update(0.02f);
        // 200 agents give four jobs in each frame; the ten obstacles do not raise the count.
        ASSERT_EQ(w.crowd.GetLastJobCount(), 4);
    }
    for (CrowdHandle h : g.agents)
        EXPECT_TRUE(OnPillarFloor(w.Agent(h).npos, climb));
}
} // namespace crowdtest
