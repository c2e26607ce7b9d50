// BuildForwardLightsForRenderer with its sort for 10,000 renderers that
// each meet the same 16 point lights, beside a plain loop that computes the
// same importance keys for the same pairs and orders each renderer's
// entries with std::partial_sort over all of them, highest first. The
// engine side also runs the two sphere tests per pair that decide whether
// a light touches the renderer. Figures only: nothing here asserts a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Runtime/Camera/ForwardLightLists.h"

namespace
{
// Builds per-renderer lists of lights ordered by importance, once through the engine and once with
// a hand-written loop. Both walk the same World, made on first use and then shared, and write into
// a list whose room is reserved before timing starts. The "entries" counter gives the length of
// the last iteration's list, so the two can be checked for covering the same number of pairs.
constexpr int kRenderers = 10000;
constexpr int kLights = 16;

struct World
{
    ActiveLights lights;
    dynamic_array<VisibleRenderer> renderers{kMemDynamicArray};

    World()
    {
        for (int i = 0; i < kLights; ++i)
        {
            ActiveLight l;
            l.lightType = 2;
            l.luminance = 0.25f + 0.125f * float(i);
            // Lights 0, 7 and 14 get mode 1, lights 5, 10 and 15 get mode 2 and the other ten get
            // 0. Light 0 divides by both 7 and 5, and the first test wins.
            l.renderMode = i % 7 == 0 ? 1 : (i % 5 == 0 ? 2 : 0);
            l.cullingMask = ~0u;
            const Vector3f p(float(i % 4) * 2.0f, float(i / 4) * 2.0f, 0.0f);
            // The range must reach every renderer from every light: the farthest pair, light (0,
            // 0, 0) and renderer (49.5, 49.5, 3), is about 70 apart, well inside 100.
            l.positionRange = Vector4f(p, 100.0f);
            l.bounds = AABB(p, Vector3f(100, 100, 100));
            lights.lights.push_back(l);
        }
        lights.visiblePointCount = kLights;
        for (int i = 0; i < kRenderers; ++i)
        {
            VisibleRenderer v;
            const Vector3f p(float(i % 100) * 0.5f, float(i / 100) * 0.5f, 3.0f);
            // The matrix and the two boxes must agree: the local box moved by the matrix is the
            // world box.
            v.transformInfo.worldMatrix.SetTranslate(p);
            v.transformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
            v.transformInfo.worldAABB = AABB(p, Vector3f(0.5f, 0.5f, 0.5f));
            renderers.push_back(v);
        }
    }
};

World& TheWorld()
{
    static World world;
    return world;
}

void BM_BuildForwardLightsForRenderer(benchmark::State& state)
{
    World& w = TheWorld();
    dynamic_array<ForwardLightEntry> list(kMemDynamicArray);
    list.reserve(size_t(kRenderers) * kLights);
    for (auto _ : state)
    {
        list.clear();
        for (VisibleRenderer& v : w.renderers)
            BuildForwardLightsForRenderer(list, w.lights, v, 1u, false);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * kRenderers);
    state.counters["entries"] = double(list.size());
}
BENCHMARK(BM_BuildForwardLightsForRenderer)->Unit(benchmark::kMillisecond);

void BM_PlainLoopPartialSort(benchmark::State& state)
{
    World& w = TheWorld();
    std::vector<ForwardLightEntry> list;
    list.reserve(size_t(kRenderers) * kLights);
    for (auto _ : state)
    {
        list.clear();
        for (const VisibleRenderer& v : w.renderers)
        {
            // Start of this renderer's run in the shared list. Sorting from here leaves the runs
            // of earlier renderers as they are.
            const size_t first = list.size();
            const Vector3f& c = v.transformInfo.worldAABB.GetCenter();
            for (int i = 0; i < kLights; ++i)
            {
                const ActiveLight& l = w.lights.lights[size_t(i)];
                const Vector3f p(l.positionRange.x, l.positionRange.y, l.positionRange.z);
                const float r = l.positionRange.w;
                const float d2 = SqrMagnitude(p - c);
                // Without bias a key is at most the largest luminance, 2.125, so 1000 either way
                // puts every mode 1 light before, and every mode 2 light after, the rest.
                const float bias = l.renderMode == 1 ? 1000.0f : (l.renderMode == 2 ? -1000.0f : 0.0f);
                // Luminance falls with squared distance relative to squared range. Light 6 has
                // luminance 1, so at distance 20 with range 100 its key is 1 / (1 + 25 * 400 /
                // 10000) = 0.5.
                list.push_back(ForwardLightEntry{i, l.luminance / (1.0f + 25.0f * d2 / (r * r)) + bias});
            }
            std::partial_sort(list.begin() + long(first), list.end(), list.end(),
                              [](const ForwardLightEntry& a, const ForwardLightEntry& b) { return a.importance > b.importance; });
        }
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * kRenderers);
    state.counters["entries"] = double(list.size());
}
BENCHMARK(BM_PlainLoopPartialSort)->Unit(benchmark::kMillisecond);
} // namespace
