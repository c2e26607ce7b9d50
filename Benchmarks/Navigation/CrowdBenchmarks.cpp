// One crowd update of 1,000 agents with high-quality avoidance walking over
// the writer's 100 x 100-tile floor towards random targets (new ones on
// arrival), on job queues of 1, 4 and all workers, with the time of every
// step; the one-worker run is the reference for the others. And the velocity
// sampling of one agent with 8 neighbours and 8 walls at each quality level.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/Navigation/Core/TiledNavMesh.h"
#include "Runtime/Navigation/Crowd/Crowd.h"
#include "Runtime/Navigation/Crowd/CrowdHeightSampler.h"
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"

namespace
{
// Times whole crowd updates on a prepared floor, then the avoidance sampler on its own. CrowdFloor
// owns the tile bytes, mesh, height sampler and crowd, and its Step updates the crowd before
// giving arrived agents new targets, which keeps the load going. The job queue is created before
// the floor and destroyed after it. The sampler benchmark needs neither a mesh nor a queue.
const int kTiles = 100;
const int kAgents = 1000;

// The order of the members matters: they are destroyed in reverse, so the crowd goes before the
// sampler and mesh it was given pointers to, and the tile bytes go last. The fixed seed gives each
// worker count the same starting targets.
struct CrowdFloor
{
    std::vector<std::vector<uint32_t>> blocks;
    TiledNavMesh mesh;
    CrowdHeightSampler sampler;
    Crowd crowd;
    std::vector<CrowdHandle> agents;
    std::mt19937 rng{11};

    CrowdFloor()
    {
        const NavMeshParams params = {1.0f, 2.0f, 0.05f, 0.4f, 0.1f};
        mesh.Init(params);
        NavTileDesc desc;
        for (const std::vector<unsigned char>& bytes : WriteNavFloorTiles(desc, kTiles, kTiles, 1))
        {
            blocks.emplace_back((bytes.size() + 3) / 4);
            std::memcpy(blocks.back().data(), bytes.data(), bytes.size());
            mesh.AddTile(reinterpret_cast<unsigned char*>(blocks.back().data()), int(bytes.size()), 0, 1, nullptr);
        }
        crowd.Init(kAgents);
        ObstacleAvoidanceParams high = crowd.GetObstacleAvoidanceParams(0);
        // Copies set 0 into slot 4, the slot that the agents pick below through avoidanceType.
        crowd.SetObstacleAvoidanceParams(4, high);
        crowd.InitQueries(&mesh, &sampler, 0.5f, 4096);
        CrowdAgentParams p = {};
        p.radius = 0.4f;
        p.height = 2.0f;
        p.maxAcceleration = 8.0f;
        p.maxSpeed = 3.5f;
        p.areaMask = 0xffffffffu;
        p.priority = 49;
        p.updateFlags = kCrowdAvoidance | kCrowdAutoBraking | kCrowdAutoRepath;
        p.avoidanceType = 4;
        // Agents 2 m apart in the middle third, heading for points nearby.
        for (int i = 0; i < kAgents; ++i)
        {
            // Rows of 32, so agent 999 stands in column 7 of row 31, at x = 47, z = 95. Both
            // coordinates run from 33 to 95.
            const float pos[3] = {33.0f + 2.0f * float(i % 32), 0.0f, 33.0f + 2.0f * float(i / 32)};
            CrowdHandle h = -1;
            crowd.AddAgent(pos, p, h);
            agents.push_back(h);
            Retarget(h);
        }
    }
    // Picks a target up to 12 m away on each axis. The agent must already be in the crowd, as its
    // position is read here. The clamp keeps targets on the floor: from x = 95 an offset of 10
    // gives 105, cut to 99.
    void Retarget(CrowdHandle h)
    {
        std::uniform_real_distribution<float> offset(-12.0f, 12.0f);
        const float* at = crowd.GetAgent(h)->npos;
        const float target[3] = {std::fmin(std::fmax(at[0] + offset(rng), 1.0f), 99.0f), 0.0f,
                                 std::fmin(std::fmax(at[2] + offset(rng), 1.0f), 99.0f)};
        crowd.RequestMoveTarget(h, target);
    }
    // Advances 0.02 s. The retargeting runs inside the timed loop too, so it counts in the total
    // time.
    void Step()
    {
        crowd.Update(0.02f);
        for (CrowdHandle h : agents)
            if (crowd.GetAgent(h)->targetState == kCrowdTargetNone && crowd.GetRemainingDistance(h) < 0.5f)
                Retarget(h);
    }
};

void BM_CrowdUpdate1000(benchmark::State& state)
{
    const int workers = int(state.range(0));
    CreateJobQueue(workers);
    {
        CrowdFloor floor;
        // These 50 untimed steps are one simulated second, so timing starts with agents already
        // under way.
        for (int i = 0; i < 50; ++i)
            floor.Step();
        double steps[Crowd::kStepCount] = {};
        for (auto _ : state)
        {
            floor.Step();
            // The crowd reports the times of its last update only, so they are summed after each
            // step.
            for (int s = 0; s < Crowd::kStepCount; ++s)
                steps[s] += floor.crowd.GetLastStepSeconds(Crowd::UpdateStep(s));
        }
        // Indexed by Crowd::UpdateStep, so the names must follow the order of that enum. A new
        // step without a name here would leave a null pointer.
        static const char* kNames[Crowd::kStepCount] = {"pathCheck_us",  "requests_us",  "neighbours_us", "steering_us",  "avoidance_us",
                                                        "collisions_us", "corridors_us", "links_us",      "velocities_us"};
        const double n = double(state.iterations());
        // Turns summed seconds into mean microseconds: 0.05 s over 100 iterations gives 500.
        for (int s = 0; s < Crowd::kStepCount; ++s)
            state.counters[kNames[s]] = steps[s] / n * 1e6;
        state.counters["jobs"] = floor.crowd.GetLastJobCount();
    }
    DestroyJobQueue();
}
// With 8 usable processors the last argument is 7, and with one it is 1 and not 0. Real time is
// used because the main thread's CPU time would miss the work done on the workers.
BENCHMARK(BM_CrowdUpdate1000)
    ->Arg(1)
    ->Arg(4)
    ->Arg(int(UsableProcessorCount()) > 1 ? int(UsableProcessorCount()) - 1 : 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SampleVelocityAdaptive(benchmark::State& state)
{
    // The level picks a row, whose three numbers become the last three fields of params.
    static const uint8_t kLevels[5][3] = {{7, 3, 3}, {5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    const int level = int(state.range(0));
    const ObstacleAvoidanceParams params = {0.7f, 0.2f, 0.1f, 2.0f, kLevels[level][0], kLevels[level][1], kLevels[level][2]};
    ObstacleAvoidanceQuery query;
    const float pos[3] = {0.0f, 0.0f, 0.0f};
    const float vel[3] = {1.5f, 0.0f, 0.2f};
    const float dvel[3] = {2.0f, 0.0f, 0.0f};
    int evaluated = 0;
    for (auto _ : state)
    {
        query.SetAgent(pos, 0.4f, 2.0f);
        for (int i = 0; i < 8; ++i)
        {
            // 0.785 radians is about 45 degrees, so the eight directions make a full circle. Each
            // neighbour stands 2 m out and moves towards the agent at 1 m/s.
            const float angle = float(i) * 0.785f;
            const float other[3] = {2.0f * std::cos(angle), 0.0f, 2.0f * std::sin(angle)};
            const float ov[3] = {-std::cos(angle), 0.0f, -std::sin(angle)};
            query.AddCircle(other, 0.4f, 0.5f, ov);
            // The wall lies 3 m out, across the direction, and is 2 m long: for i = 0 it runs from
            // (3, 1) to (3, -1) in x and z.
            const float p[3] = {3.0f * std::cos(angle) - std::sin(angle), 0.0f, 3.0f * std::sin(angle) + std::cos(angle)};
            const float q[3] = {3.0f * std::cos(angle) + std::sin(angle), 0.0f, 3.0f * std::sin(angle) - std::cos(angle)};
            query.AddWallSegment(p, q);
        }
        float nvel[3];
        evaluated = query.SampleVelocityAdaptive(vel, dvel, 3.5f, nvel, 2.0f, params);
        benchmark::DoNotOptimize(nvel);
    }
    // The count of the last iteration; the inputs are the same in each one.
    state.counters["evaluations"] = evaluated;
}
BENCHMARK(BM_SampleVelocityAdaptive)->DenseRange(1, 4);
} // namespace
