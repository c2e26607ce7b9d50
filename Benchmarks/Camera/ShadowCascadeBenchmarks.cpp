// The cascade set-up of one directional light with four cascades over 1,000
// casters (fits, per-cascade caster masks, tile packing), in stable and in
// close fit. The reference, in the same run, is a plain loop doing only the
// per-caster sphere and plane tests against the cascades the set-up made.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Shadows/ShadowCascades.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scene/Managers/QualitySettings.h"

namespace
{
// Times SetupDirectionalShadowCascades on a hand-filled ShadowMapJobData, and a caster loop that
// reuses the cascades it made. CascadeBenchWorld fills in camera matrices and planes, split
// distances, and caster records that point at its boxes. Each benchmark builds its own world from
// the same seed before timing, so all three work on the same casters.
constexpr int kCascadeBenchCasters = 1000;

// A camera at the origin looking down -z with near 0.3, far 500 and shadow
// distance 150; casters in a 200-wide field before it.
struct CascadeBenchWorld
{
    // results and light are declared before data because data is initialised with references to
    // them. data also ends up pointing at receivers and boxes, so a world must not be copied or
    // moved.
    CullResults results;
    ActiveLight light;
    ShadowMapJobData data{results, light, nullptr};
    MinMaxAABB receivers{Vector3f(-100, -2, -200), Vector3f(100, 2, 0)};
    std::vector<AABB> boxes;

    explicit CascadeBenchWorld(int projection)
    {
        Matrix4x4f projectionMatrix;
        projectionMatrix.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 500.0f);
        ShadowCullContext& c = data.cullContext;
        // The camera sits at the origin with an identity transform, so the projection alone takes
        // world space to clip space.
        c.worldToClip = projectionMatrix;
        Matrix4x4f::Invert_Full(projectionMatrix, c.clipToWorld);
        ExtractProjectionPlanes(c.worldToClip, c.cameraFrustumPlanes);
        ExtractProjectionPlanes(c.worldToClip, c.shadowFrustumPlanes);
        // Replaces the far plane: z + 150 >= 0 keeps points down to z = -150, while
        // cameraFrustumPlanes still reaches to 500.
        c.shadowFrustumPlanes[5] = Plane(Vector3f(0, 0, 1), 150.0f);
        c.shadowDistance = 150.0f;
        c.projectionNear = 0.3f;
        c.projectionFar = 500.0f;
        data.camera.nearClip = 0.3f;
        data.camera.shadowProjection = projection;
        data.camera.sphereOffset = 0.4f * (1.0f - 60.0f / 180.0f);
        data.camera.shadowNearPlaneOffset = 2.0f;
        data.camera.cameraToWorld.SetIdentity();
        Matrix4x4f::Invert_Full(projectionMatrix, data.camera.projectionInverse);
        data.lightRotation = EulerToQuaternion(Vector3f(0.87f, -0.52f, 0.0f));
        data.receiverBounds = &receivers;
        data.width = data.height = 2048;
        data.cascadeCount = 4;
        QualitySetting quality;
        quality.shadowCascade4Split = Vector3f(0.067f, 0.2f, 0.467f);
        CalculateCascadeSplitDistances(0.3f, 150.0f, data.splitDistances, data.splitFractions, 4, quality);
        boxes.reserve(kCascadeBenchCasters);
        uint32_t seed = 12345;
        // A linear congruential generator on wrapping 32-bit arithmetic. Only the upper 24 bits
        // are used, which a float holds exactly, so the result starts at 0 and never reaches 1.
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        for (int i = 0; i < kCascadeBenchCasters; ++i)
        {
            // x runs from -100 to 100, y from 0 to 4 and z from 0 down to -200, so some casters
            // lie past the shadow distance of 150.
            const Vector3f centre(next() * 200.0f - 100.0f, next() * 4.0f, -next() * 200.0f);
            boxes.emplace_back(centre, Vector3f(0.5f, 1.0f + next(), 0.5f));
            data.casterBounds.Encapsulate(boxes.back().CalculateMin());
            data.casterBounds.Encapsulate(boxes.back().CalculateMax());
        }
        data.casters.resize_initialized(size_t(kCascadeBenchCasters));
        // Addresses are taken only now that boxes has stopped growing; a reallocation would leave
        // them dangling.
        for (int i = 0; i < kCascadeBenchCasters; ++i)
            data.casters[size_t(i)].worldAABB = &boxes[size_t(i)];
    }
};

void CascadeSetup(benchmark::State& state, int projection)
{
    CascadeBenchWorld world(projection);
    for (auto _ : state)
    {
        SetupDirectionalShadowCascades(world.data);
        benchmark::DoNotOptimize(world.data.worldToShadow);
        benchmark::DoNotOptimize(world.data.casters.data());
    }
    // Four cascades are asked for, so a counter below 4 shows that the set-up turned some off.
    int enabled = 0;
    for (const ShadowCascadeInfo& cascade : world.data.cascades)
        enabled += cascade.enabled ? 1 : 0;
    state.counters["enabled"] = enabled;
    state.SetItemsProcessed(int64_t(state.iterations()) * kCascadeBenchCasters);
}

void BM_ShadowCascadeSetupStableFit(benchmark::State& state) { CascadeSetup(state, 1); }
void BM_ShadowCascadeSetupCloseFit(benchmark::State& state) { CascadeSetup(state, 0); }

// The same caster tests as a plain loop: sphere distance on the light's x
// and y axes, then the cascade's planes, for every caster and cascade.
void BM_ShadowCascadeCasterLoopReference(benchmark::State& state)
{
    CascadeBenchWorld world(1);
    SetupDirectionalShadowCascades(world.data);
    const ShadowMapJobData& data = world.data;
    // Distances are measured on these two axes only, which makes the sphere test a cylinder along
    // the light: a caster far up-light of a cascade still counts.
    const Vector3f x = RotateVectorByQuat(data.lightRotation, Vector3f(1, 0, 0));
    const Vector3f y = RotateVectorByQuat(data.lightRotation, Vector3f(0, 1, 0));
    ShadowCasterCullPlanes planes[4];
    for (int i = 0; i < 4; ++i)
    {
        // Only the last two flags depend on the cascade: the first cascade sets index 4, the last
        // sets index 5, and the middle two set neither.
        const bool excluded[6] = {true, true, true, true, i == 0, i == 3};
        CalculateShadowCasterCullPlanes(false, data.cullContext.shadowFrustumPlanes, data.cullContext.clipToWorld, Vector3f(0, 0, 0), 1.0f,
                                        1.0f, kShadowLightDirectional, data.lightDirection, planes[i], excluded);
    }
    std::vector<uint32_t> masks(static_cast<size_t>(kCascadeBenchCasters));
    for (auto _ : state)
    {
        for (int c = 0; c < kCascadeBenchCasters; ++c)
        {
            const AABB& box = world.boxes[size_t(c)];
            // r is the half-diagonal of the box, the radius of a sphere around it, so a box that
            // touches the cylinder is not rejected.
            const float cx = Dot(box.GetCenter(), x), cy = Dot(box.GetCenter(), y), r = Magnitude(box.GetExtent());
            uint32_t mask = 15;
            for (int i = 0; i < 4; ++i)
            {
                const ShadowCascadeInfo& cascade = data.cascades[i];
                const float dx = Dot(cascade.sphereCenter, x) - cx, dy = Dot(cascade.sphereCenter, y) - cy;
                const float reach = cascade.sphereRadius + r;
                // With a cascade radius of 10 and r = 2, reach squared is 144; offsets of 9 and 9
                // give 162, so the caster misses and the plane test is skipped. For cascade 2 that
                // turns mask 15 into 15 & ~4 = 11.
                if (reach * reach < dx * dx + dy * dy || !IntersectAABBPlaneBounds(box, planes[i].planes, planes[i].count))
                    mask &= ~(1u << i);
            }
            masks[size_t(c)] = mask;
        }
        benchmark::DoNotOptimize(masks.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCascadeBenchCasters);
}
} // namespace

BENCHMARK(BM_ShadowCascadeSetupStableFit);
BENCHMARK(BM_ShadowCascadeSetupCloseFit);
BENCHMARK(BM_ShadowCascadeCasterLoopReference);
