// Reflection probes. The selection of the two probes and their blend for
// 10,000 renderers against the 64 cube probes of the manager's arrays,
// beside a plain loop doing the same box-overlap arithmetic over the same
// boxes (min/max overlap, keep the two best by importance and overlap, one
// blend division). Figures only: nothing here asserts a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Runtime/Lighting/ReflectionProbeSelection.h"

namespace
{
constexpr int kSelectionRenderers = 10000;
constexpr int kSelectionProbes = 64;

struct ProbeSelectionWorld
{
    std::vector<AABB> boxes;
    std::vector<CubeProbeData> data;
    std::vector<AABB> renderers;
    ReflectionProbeBlendData defaults;

    ProbeSelectionWorld()
    {
        // A 4 x 4 x 4 grid of overlapping 14-unit boxes 10 apart.
        for (int i = 0; i < kSelectionProbes; ++i)
        {
            const Vector3f center(float(i % 4) * 10.0f, float((i / 4) % 4) * 10.0f, float(i / 16) * 10.0f);
            boxes.emplace_back(center, Vector3f(7, 7, 7));
            CubeProbeData d;
            d.texture = TextureID(100 + i);
            d.hdrDecode = Vector4f(1, 1, 0, 0);
            d.positionAndBoxProjection = Vector4f(center.x, center.y, center.z, float(i % 2));
            d.importance = i % 3;
            data.push_back(d);
        }
        for (int i = 0; i < kSelectionRenderers; ++i)
        {
            const Vector3f p(float(i % 25) * 1.6f - 5.0f, float((i / 25) % 20) * 2.0f - 5.0f, float(i / 500) * 2.0f - 5.0f);
            renderers.emplace_back(p, Vector3f(0.5f + float(i % 3) * 0.25f, 0.5f, 0.5f));
        }
    }
    ReflectionProbeArrays View() const { return ReflectionProbeArrays{boxes, data, &defaults}; }
};

const ProbeSelectionWorld& TheProbeSelectionWorld()
{
    static const ProbeSelectionWorld world;
    return world;
}

void BM_ReflectionProbeSelection(benchmark::State& state)
{
    const ProbeSelectionWorld& w = TheProbeSelectionWorld();
    const ReflectionProbeArrays arrays = w.View();
    ReflectionProbeBlendData out;
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (const AABB& bounds : w.renderers)
        {
            GetReflectionProbeBlendData(arrays, bounds, nullptr, 1, out);
            sum += out.blend;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSelectionRenderers);
}
BENCHMARK(BM_ReflectionProbeSelection)->Unit(benchmark::kMillisecond);

void BM_PlainLoopBoxOverlap(benchmark::State& state)
{
    const ProbeSelectionWorld& w = TheProbeSelectionWorld();
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (const AABB& q : w.renderers)
        {
            const Vector3f qLo = q.GetCenter() - q.GetExtent(), qHi = q.GetCenter() + q.GetExtent();
            float bestWeight[2] = {-1.0f, -1.0f};
            int bestImportance[2] = {-1, -1};
            for (size_t i = 0; i < w.boxes.size(); ++i)
            {
                const AABB& b = w.boxes[i];
                const Vector3f bLo = b.GetCenter() - b.GetExtent(), bHi = b.GetCenter() + b.GetExtent();
                float volume = 1.0f;
                for (int a = 0; a < 3; ++a)
                    volume *= std::max(0.0f, std::min(qHi[a], bHi[a]) - std::max(qLo[a], bLo[a]));
                if (volume <= 0.0f)
                    continue;
                const int importance = w.data[i].importance;
                if (importance > bestImportance[0] || (importance == bestImportance[0] && volume > bestWeight[0]))
                {
                    bestWeight[1] = bestWeight[0];
                    bestImportance[1] = bestImportance[0];
                    bestWeight[0] = volume;
                    bestImportance[0] = importance;
                }
                else if (importance > bestImportance[1] || (importance == bestImportance[1] && volume > bestWeight[1]))
                {
                    bestWeight[1] = volume;
                    bestImportance[1] = importance;
                }
            }
            const Vector3f e = q.GetExtent();
            sum += bestWeight[1] > 0.0f ? bestWeight[0] / (8.0f * e.x * e.y * e.z) : 1.0f;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSelectionRenderers);
}
BENCHMARK(BM_PlainLoopBoxOverlap)->Unit(benchmark::kMillisecond);
} // namespace
