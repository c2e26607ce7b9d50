// Shadow-caster culling of 4 lights (one directional, one spot, two point)
// over 100,000 renderers (random boxes in 8 layers, a fifth not casting,
// some lightmapped) through ScheduleShadowCasterCulling on the job queue
// with 1, 2 and 8 threads (the main thread helps while it waits), beside a
// single-thread loop doing the same mask, packed-plane and caster-filter
// tests with the same planes over the same arrays. Figures only: nothing
// here asserts a time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Benchmarks/Camera/CameraBenchmarkStartUp.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/ShadowCullContext.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/TestSupport/SceneCullingTestSupport.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"

// Named: the benchmarks of this folder build as one unit.
namespace ShadowCullingBenchmarks
{
// Culls shadow casters per light in two ways over one shared world of renderers, a camera and
// lights. The job path makes new results in each iteration, adds a record per light, schedules the
// culling and syncs before it reads the caster counts. The loop prepares its records and filters
// once, then tests the renderers light by light. Both report the casters of a single iteration, so
// their counters can be compared.
constexpr int kRendererCount = 100000;
constexpr int kLightCount = 4;

// Index i is one renderer across the three vectors. nodes points into renderers, and camera holds
// pointers to bounds and nodes, so the vectors must keep their size after set-up.
struct ShadowWorld
{
    std::vector<ArrayRenderer> renderers;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    ShadowCullContext context;
    SceneCullingParameters camera;
    ShadowCasterLight lights[kLightCount];
};

ShadowWorld& TheShadowWorld()
{
    static ShadowWorld* world = [] {
        StartCameraBenchmarkScene();
        auto* w = new ShadowWorld;
        w->renderers.resize(kRendererCount);
        w->nodes.resize(kRendererCount);
        w->bounds.resize(kRendererCount);
        std::mt19937 random(4321);
        std::uniform_real_distribution<float> position(-150.0f, 150.0f);
        std::uniform_real_distribution<float> extent(0.1f, 2.0f);
        for (int i = 0; i < kRendererCount; ++i)
        {
            // Centres spread over x -150 to 150, y -45 to 45 and z -50 to 250, so some lie behind
            // the camera and some past the shadow distance.
            const Vector3f centre(position(random), position(random) * 0.3f, position(random) + 100.0f);
            w->bounds[size_t(i)] = AABB(centre, Vector3f(extent(random), extent(random), extent(random)));
            w->nodes[size_t(i)].renderer = &w->renderers[size_t(i)];
            w->nodes[size_t(i)].layer = uint32_t(random() % 8);
            // Separate draws decide casting and lightmapping, so about one renderer in twenty is
            // both non-casting and lightmapped.
            if (random() % 5 == 0)
                w->renderers[size_t(i)].SetCastShadows(kShadowCastingOff);
            if (random() % 4 == 0)
                w->renderers[size_t(i)].SetLightmapIndexIntNoDirty(0, kStaticLightmap);
        }
        // A camera at (0, 10, 0) looking down +z, far 200, shadows to 120.
        const Vector3f eye(0, 10, 0);
        Matrix4x4f projection, view, worldToClip;
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 200.0f);
        // The projection looks down -z, so z is flipped to make the camera look down +z, and the
        // eye height is subtracted. World (0, 10, 50) becomes (0, 0, -50) in view space.
        view.SetScale(Vector3f(1, 1, -1));
        view.Get(1, 3) = -eye.y;
        worldToClip = projection * view;
        ShadowCullContext& c = w->context;
        c.worldToClip = c.cullingMatrix = worldToClip;
        Matrix4x4f::Invert_Full(worldToClip, c.clipToWorld);
        ExtractProjectionPlanes(worldToClip, c.shadowFrustumPlanes);
        // Moves the far plane of the shadow frustum in from 200 to 120: -z + 120 >= 0 keeps z up
        // to 120.
        c.shadowFrustumPlanes[5] = Plane(Vector3f(0, 0, -1), 120.0f);
        c.eyePosition = eye;
        c.viewDirection = Vector3f(0, 0, 1);
        c.shadowDistance = 120.0f;
        c.projectionNear = 0.3f;
        c.projectionFar = 200.0f;
        // The shadow distance over the far distance, 120 / 200, so it has to follow if either
        // changes.
        c.shadowDistanceFraction = 0.6f;
        c.layerCullDistances[3] = 60.0f;
        SceneCullingParameters& p = w->camera;
        p.worldToClipMatrix = worldToClip;
        p.position = eye;
        p.cullingMask = 0x7Fu; // layer 7 hidden
        p.renderPath = 1;
        p.renderers[kDynamicRenderers] = RendererCullData(w->bounds.data(), w->nodes.data(), kRendererCount);
        w->lights[0].type = kShadowLightDirectional;
        w->lights[0].forward = Normalize(Vector3f(0.4f, -1.0f, 0.3f));
        w->lights[0].mixedLightmapped = true;
        w->lights[1].type = kShadowLightSpot;
        w->lights[1].position = Vector3f(30, 40, 60);
        w->lights[2].type = kShadowLightPoint;
        w->lights[2].position = Vector3f(-60, 5, 90);
        w->lights[3].type = kShadowLightPoint;
        w->lights[3].position = Vector3f(0, 80, 180);
        // A layer must be set in both the light's and the camera's mask: 0x0F & 0x7F = 0x0F leaves
        // layers 0 to 3 for this light.
        w->lights[3].cullingMask = 0x0Fu;
        return w;
    }();
    return *world;
}

// Arg is the thread count (workers + main).
void BM_ShadowCasterCullingJobs(benchmark::State& state)
{
    ShadowWorld& w = TheShadowWorld();
    // The main thread is the remaining one, so Arg(1) creates no workers.
    CreateJobQueue(int(state.range(0)) - 1);
    size_t casters = 0;
    for (auto _ : state)
    {
        CullResults results;
        // Gives each results object its own copy, leaving the shared context as it was for later
        // iterations.
        results.shadowCullContext = VELKA_NEW(ShadowCullContext, kMemTempAlloc)(w.context);
        // One record per light is added before scheduling, and lightIndex ties it to the entry in
        // w.lights.
        for (int l = 0; l < kLightCount; ++l)
            results.shadowCullData.emplace_back().lightIndex = l;
        ScheduleShadowCasterCulling(kLightCount, w.camera, results, w.lights);
        // The jobs write into results, so they must be done before the sizes are read and before
        // results is destroyed at the end of the iteration.
        results.SyncAllJobs();
        // Reset so the counter shows one iteration, not the sum of them.
        casters = 0;
        for (const ShadowCasterCullData& record : results.shadowCullData)
            casters += size_t(record.visibleCasters[kDynamicRenderers].size);
        benchmark::DoNotOptimize(casters);
    }
    DestroyJobQueue();
    state.counters["casters"] = double(casters);
    // One item is one renderer tested for one light, 400,000 per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * kRendererCount * kLightCount);
}
BENCHMARK(BM_ShadowCasterCullingJobs)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same tests in one loop per light, with the planes the records get.
void BM_ShadowCasterCullingSingleThreadLoop(benchmark::State& state)
{
    ShadowWorld& w = TheShadowWorld();
    ShadowCasterCullData records[kLightCount];
    ShadowCasterFilterSettings filters[kLightCount];
    for (int l = 0; l < kLightCount; ++l)
    {
        // Planes and filters do not depend on the renderer, so they are made once per light
        // outside the timed loop.
        SetupLightShadowCullingParameters(w.context, w.camera, w.lights[l], records[l]);
        filters[l].context = &w.context;
        filters[l].cullingMask = w.lights[l].cullingMask & w.camera.cullingMask;
        filters[l].excludeLightmapped = w.lights[l].mixedLightmapped;
    }
    std::vector<int> out(static_cast<size_t>(kRendererCount));
    size_t casters = 0;
    for (auto _ : state)
    {
        casters = 0;
        for (int l = 0; l < kLightCount; ++l)
        {
            const CullingParameters& p = records[l].cullingParameters;
            int count = 0;
            for (int i = 0; i < kRendererCount; ++i)
            {
                const SceneNode& node = w.nodes[size_t(i)];
                if ((p.cullingMask & (1u << node.layer)) == 0 || node.renderer == nullptr || node.pendingRemoval)
                    continue;
                const AABB& box = w.bounds[size_t(i)];
                // The plane test comes first so that ShadowCasterFilter runs only for boxes that
                // pass it.
                if (IntersectAABBPackedPlanes(box, p.packedCullingPlanes, p.packedCullingPlaneVectorCount) &&
                    ShadowCasterFilter(node, filters[l], box))
                    out[size_t(count++)] = i;
            }
            casters += size_t(count);
            benchmark::DoNotOptimize(out.data());
        }
    }
    for (ShadowCasterCullData& record : records)
        FreeIndexLists(record.visibleCasters);
    state.counters["casters"] = double(casters);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRendererCount * kLightCount);
}
BENCHMARK(BM_ShadowCasterCullingSingleThreadLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace ShadowCullingBenchmarks
