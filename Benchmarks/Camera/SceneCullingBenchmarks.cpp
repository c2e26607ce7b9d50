// Scene culling of 100,000 renderers (random boxes in 8 layers, a third of
// them outside the frustum, no LOD, no occlusion) through CullScene on the
// job queue with 1, 2 and 8 threads (the main thread helps while it waits),
// beside a single-thread loop doing the same mask and packed-plane tests
// over the same arrays. Then CalculateLODMasks for 10,000 groups beside a
// plain loop of the same distance bands, and culling-group bands of 100,000
// spheres beside a scalar loop of the same formula. Figures only: nothing
// here asserts a time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Benchmarks/Camera/CameraBenchmarkStartUp.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/TestSupport/SceneCullingTestSupport.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"

// Named: the benchmarks of this folder build as one unit.
namespace SceneCullingBenchmarks
{
// Times culling code against hand-written loops over the same input. The input comes from three
// worlds with fixed seeds, each built on first use and kept for the life of the process. A
// benchmark fetches its world, and creates a job queue if it needs one, before the timed loop, and
// destroys the queue afterwards. The "visible" counters let the scene-cull benchmarks be checked
// against each other.
constexpr int kRendererCount = 100000;
constexpr int kLODGroupCount = 10000;
constexpr int kSphereCount = 100000;
constexpr float kHalfSize = 100.0f;

// Runs during static initialisation, so the Camera class is handed over before TheWorld starts the
// scene and produces a camera.
const bool kSceneCullingClassesListed = AddCameraBenchmarkClasses(&RegisterClass_Camera);

// Index i means the same renderer in all three vectors. The nodes point into renderers, and the
// cull data points at bounds and nodes, so no vector may be resized once TheWorld has filled it.
struct CullWorld
{
    std::vector<ArrayRenderer> renderers;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    Camera* camera = nullptr;
};

// The planes face inwards and bound a cube from -100 to 100 on each axis. For the plane (-1, 0, 0)
// with distance 100, a centre at x = 110 gives -10, further out than the largest half-size of 1.5,
// so that box is culled.
void SetFrustum(CullingParameters& p)
{
    const Plane planes[6] = {Plane(Vector3f(1, 0, 0), kHalfSize), Plane(Vector3f(-1, 0, 0), kHalfSize),
                             Plane(Vector3f(0, 1, 0), kHalfSize), Plane(Vector3f(0, -1, 0), kHalfSize),
                             Plane(Vector3f(0, 0, 1), kHalfSize), Plane(Vector3f(0, 0, -1), kHalfSize)};
    SetCullingPlanes(p, planes, 6);
    // Layers are drawn from 0 to 7, so the mask rejects nothing and the planes alone decide what
    // is visible.
    p.cullingMask = 0xFFu; // layers 0-7
    p.layerCull = kLayerCullNone;
}

CullWorld& TheWorld()
{
    static CullWorld* world = [] {
        StartCameraBenchmarkScene();
        auto* w = new CullWorld;
        w->renderers.resize(kRendererCount);
        w->nodes.resize(kRendererCount);
        w->bounds.resize(kRendererCount);
        // Repeated runs of one build get the same boxes. Another compiler may give others, since
        // the order in which constructor arguments are evaluated is unspecified.
        std::mt19937 random(1234);
        // The margin of 2 exceeds the largest half-size of 1.5, so a box drawn here reaches at
        // most 99.5 and never straddles a plane.
        std::uniform_real_distribution<float> inside(-kHalfSize + 2, kHalfSize - 2);
        std::uniform_real_distribution<float> extent(0.1f, 1.5f);
        for (int i = 0; i < kRendererCount; ++i)
        {
            // A centre.x of -40 that gets moved ends at 100 + 10 + 40 = 150. About 66,700 of the
            // 100,000 boxes stay where they are and visible.
            Vector3f centre(inside(random), inside(random), inside(random));
            // Every third box lies beyond the right plane.
            if (random() % 3 == 0)
                centre.x = kHalfSize + 10 + std::fabs(centre.x);
            w->bounds[size_t(i)] = AABB(centre, Vector3f(extent(random), extent(random), extent(random)));
            w->nodes[size_t(i)].renderer = &w->renderers[size_t(i)];
            w->nodes[size_t(i)].layer = uint32_t(random() % 8);
        }
        w->camera = static_cast<Camera*>(Object::Produce(CLASS_ID(Camera), 0, kMemBaseObject, kObjectCreationLocked));
        w->camera->Reset();
        return w;
    }();
    return *world;
}

// CullScene over the dynamic list; Arg is the thread count (workers + main).
void BM_CullSceneJobs(benchmark::State& state)
{
    CullWorld& w = TheWorld();
    const int threads = int(state.range(0));
    // The calling thread is counted in Arg, so Arg(1) makes a queue with no workers and the jobs
    // run on the main thread.
    CreateJobQueue(threads - 1);
    size_t visible = 0;
    for (auto _ : state)
    {
        // Built and destroyed in every iteration, so setting up and freeing the results is part of
        // the measured time.
        CullResults results;
        SceneCullingParameters& p = results.sceneCullingParameters;
        SetFrustum(p);
        p.renderers[kDynamicRenderers] = RendererCullData(w.bounds.data(), w.nodes.data(), kRendererCount);
        results.AllocateSceneOutput(p.renderers);
        CullScene(p, *w.camera, results);
        visible = results.visibleRenderers.size();
        benchmark::DoNotOptimize(results.visibleRenderers.data());
    }
    DestroyJobQueue();
    state.counters["visible"] = double(visible);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRendererCount);
}
// Wall-clock time is used because the main thread's CPU time would leave out the work done on the
// workers.
BENCHMARK(BM_CullSceneJobs)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Only the block jobs and their combine steps of the same cull (the visible
// lists, before the visible-renderer records are built).
void BM_SceneCullingBlockJobs(benchmark::State& state)
{
    CullWorld& w = TheWorld();
    const int threads = int(state.range(0));
    CreateJobQueue(threads - 1);
    // Parameters and index lists are made once and reused, so this figure leaves out the
    // allocations that BM_CullSceneJobs includes.
    SceneCullingParameters p;
    SetFrustum(p);
    p.renderers[kDynamicRenderers] = RendererCullData(w.bounds.data(), w.nodes.data(), kRendererCount);
    SceneCullingOutput output;
    AllocateIndexLists(p.renderers, output.visible);
    for (auto _ : state)
    {
        JobGroupID fence;
        ScheduleSceneCullingJobs(fence, JobGroupID(), p, output);
        // The jobs of one iteration must finish before the next one writes to the same output
        // lists, and before the size is read below.
        GetJobQueue()->WaitForJobGroup(fence, false);
        benchmark::DoNotOptimize(output.visible[kDynamicRenderers].indices);
    }
    state.counters["visible"] = double(output.visible[kDynamicRenderers].size);
    FreeIndexLists(output.visible);
    DestroyJobQueue();
    state.SetItemsProcessed(int64_t(state.iterations()) * kRendererCount);
}
BENCHMARK(BM_SceneCullingBlockJobs)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same mask and plane tests in one loop, with the same packed planes.
void BM_CullSceneSingleThreadLoop(benchmark::State& state)
{
    CullWorld& w = TheWorld();
    CullingParameters p;
    SetFrustum(p);
    std::vector<int> out(static_cast<size_t>(kRendererCount));
    size_t visible = 0;
    for (auto _ : state)
    {
        int count = 0;
        for (int i = 0; i < kRendererCount; ++i)
        {
            const SceneNode& node = w.nodes[size_t(i)];
            // The cheap bit test comes first: layer 5 tests 1 << 5 = 0x20 against 0xFF and goes on
            // to the planes.
            if ((p.cullingMask & (1u << node.layer)) == 0 || node.renderer == nullptr)
                continue;
            if (IntersectAABBPackedPlanes(w.bounds[size_t(i)], p.packedCullingPlanes, p.packedCullingPlaneVectorCount))
                out[size_t(count++)] = i;
        }
        visible = size_t(count);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["visible"] = double(visible);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRendererCount);
}
BENCHMARK(BM_CullSceneSingleThreadLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct LODWorld
{
    LODGroupManager manager;
    std::vector<Vector3f> points;
    float distances[3];
};

LODWorld& TheLODWorld()
{
    static LODWorld* world = [] {
        auto* w = new LODWorld;
        std::mt19937 random(99);
        std::uniform_real_distribution<float> position(-50, 50);
        LODGroupDescription d;
        d.lodCount = 3;
        d.heights[0] = 0.6f;
        d.heights[1] = 0.3f;
        d.heights[2] = 0.1f;
        for (int i = 0; i < kLODGroupCount; ++i)
        {
            const Vector3f p(position(random), position(random), position(random));
            w->points.push_back(p);
            w->manager.AddLODGroup(nullptr, d, p, 1.0f);
        }
        // A group of size 1 covers 1 / (k * distance) of the view height, with k = 2 * tan(half
        // the field of view). Heights 0.6, 0.3 and 0.1 are therefore reached at k * distance =
        // 1.67, 3.33 and 10.
        for (int i = 0; i < 3; ++i)
            w->distances[i] = 1.0f / d.heights[i];
        return w;
    }();
    return *world;
}

CullingParameters LODCamera()
{
    CullingParameters p;
    p.lodPosition = Vector3f(3, -2, 1);
    p.lodFieldOfView = 60;
    return p;
}

void BM_CalculateLODMasks(benchmark::State& state)
{
    LODWorld& w = TheLODWorld();
    CameraLODData data;
    data.masks.resize_initialized(size_t(w.manager.GetRecordCount()), 0);
    data.fades.resize_initialized(size_t(w.manager.GetRecordCount()), 0.0f);
    const CullingParameters p = LODCamera();
    for (auto _ : state)
    {
        w.manager.CalculateLODMasks(data, p, 0.016f);
        benchmark::DoNotOptimize(data.masks.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLODGroupCount);
}
BENCHMARK(BM_CalculateLODMasks)->Unit(benchmark::kMicrosecond);

// The same distance bands over plain arrays.
void BM_CalculateLODMasksPlainLoop(benchmark::State& state)
{
    LODWorld& w = TheLODWorld();
    std::vector<uint8_t> masks(static_cast<size_t>(kLODGroupCount));
    const CullingParameters p = LODCamera();
    const float k = 2.0f * std::tan(p.lodFieldOfView * 0.5f * float(M_PI) / 180.0f);
    float squared[3];
    // Both sides are non-negative, so comparing squares orders them as the distances would,
    // without a square root per group.
    for (int i = 0; i < 3; ++i)
        squared[i] = w.distances[i] * w.distances[i];
    for (auto _ : state)
    {
        for (int g = 0; g < kLODGroupCount; ++g)
        {
            const float v = k * k * SqrMagnitude(p.lodPosition - w.points[size_t(g)]);
            // Finds the first band that ends beyond the group. At 60 degrees k is about 1.155, so
            // distance 5 gives v = 33.3 against 2.78, 11.1 and 100: i stops at 2 and the mask is
            // 4. Past the last band the mask is 0.
            int i = 0;
            while (i < 3 && v >= squared[i])
                ++i;
            masks[size_t(g)] = i < 3 ? uint8_t(1u << i) : 0;
        }
        benchmark::DoNotOptimize(masks.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLODGroupCount);
}
BENCHMARK(BM_CalculateLODMasksPlainLoop)->Unit(benchmark::kMicrosecond);

// A sphere holds its centre in x, y, z and its radius in w. Each entry of squared repeats one
// squared distance four times, so 5 becomes {25, 25, 25, 25}.
struct SphereWorld
{
    std::vector<Vector4f> spheres;
    std::vector<CullingGroupDistance> squared;
    std::vector<float> distances = {5, 10, 20, 40};
    Vector3f reference{1, 2, 3};
};

SphereWorld& TheSphereWorld()
{
    static SphereWorld* world = [] {
        auto* w = new SphereWorld;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> position(-60, 60);
        std::uniform_real_distribution<float> radius(0, 3);
        for (int i = 0; i < kSphereCount; ++i)
            w->spheres.push_back(Vector4f(position(random), position(random), position(random), radius(random)));
        for (float d : w->distances)
            w->squared.push_back(CullingGroupDistance{{d * d, d * d, d * d, d * d}});
        return w;
    }();
    return *world;
}

void BM_CullingGroupBands(benchmark::State& state)
{
    SphereWorld& w = TheSphereWorld();
    std::vector<uint8_t> states(static_cast<size_t>(kSphereCount));
    for (auto _ : state)
    {
        CalculateCullingGroupBands(w.spheres.data(), kSphereCount, w.reference, w.squared.data(), int(w.squared.size()), states.data());
        benchmark::DoNotOptimize(states.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSphereCount);
}
BENCHMARK(BM_CullingGroupBands)->Unit(benchmark::kMicrosecond);

void BM_CullingGroupBandsScalarLoop(benchmark::State& state)
{
    SphereWorld& w = TheSphereWorld();
    std::vector<uint8_t> states(static_cast<size_t>(kSphereCount));
    std::vector<float> squared;
    for (float d : w.distances)
        squared.push_back(d * d);
    for (auto _ : state)
    {
        for (int i = 0; i < kSphereCount; ++i)
        {
            const Vector4f& s = w.spheres[size_t(i)];
            const float dx = s.x - w.reference.x, dy = s.y - w.reference.y, dz = s.z - w.reference.z;
            // The radius is taken off in squared form, which differs from (distance - radius)
            // squared: 12 units away with radius 3 gives 144 - 9 = 135. A reference point inside
            // the sphere gives a negative value and so band 0.
            const float d2 = dx * dx + dy * dy + dz * dz - s.w * s.w;
            // Counts the squared distances below d2: 135 passes 25 and 100 but not 400 or 1600, so
            // band 2. A value equal to a limit stays in the nearer band.
            int band = 0;
            for (float d : squared)
                band += d < d2 ? 1 : 0;
            states[size_t(i)] = uint8_t(band);
        }
        benchmark::DoNotOptimize(states.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSphereCount);
}
BENCHMARK(BM_CullingGroupBandsScalarLoop)->Unit(benchmark::kMicrosecond);
} // namespace SceneCullingBenchmarks
