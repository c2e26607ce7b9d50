// 100,000 light-probe interpolations along a slow path through the cube
// fixture's cells, each starting at the cell found for the point before
// (the renderers' warm hint), beside a plain loop that does the same
// barycentric arithmetic and four-probe blend on the cell already known for
// each point. Figures only: nothing here asserts a time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

namespace
{
constexpr int kProbePoints = 100000;

// The probes of one benchmark, destroyed when it ends. The object model
// starts only where no other benchmark started one with this class: starting
// it again would take down the reflection probe benchmarks' room.
struct ProbePath
{
    LightProbes* probes = nullptr;
    std::vector<Vector3f> points;
    std::vector<SInt32> cells;

    ProbePath()
    {
        if (Object::ClassIDToRTTI(CLASS_ID(LightProbes)) == nullptr)
            StartObjectModel({&RegisterClass_LightProbes});
        probes = static_cast<LightProbes*>(Object::Produce(CLASS_ID(LightProbes), 0, kMemBaseObject, kObjectCreationLocked));
        FillFixtureLightProbes(*probes);
        probes->AwakeFromLoad(kDefaultAwakeFromLoad);
        SInt32 cell = -1;
        for (int i = 0; i < kProbePoints; ++i)
        {
            const float s = float(i);
            points.emplace_back(0.9f * std::sin(s * 0.001f), 0.9f * std::cos(s * 0.0013f), 0.9f * std::sin(s * 0.0007f + 1.0f));
            Vector4f weights;
            probes->GetData().FindTetrahedron(points.back(), cell, weights);
            cells.push_back(cell);
        }
    }
    ~ProbePath() { DestroySingleObject(probes); }
    ProbePath(const ProbePath&) = delete;
    ProbePath& operator=(const ProbePath&) = delete;
};

void BM_InterpolateWithWarmHint(benchmark::State& state)
{
    const ProbePath path;
    for (auto _ : state)
    {
        SInt32 cell = -1;
        SphericalHarmonicsL2 total = {};
        for (const Vector3f& p : path.points)
        {
            Vector4f weights;
            SphericalHarmonicsL2 sh;
            path.probes->GetInterpolatedLightProbe(p, 1.0f, cell, weights, sh);
            for (int j = 0; j < kSHFloatCount; ++j)
                total.sh[j] += sh.sh[j];
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kProbePoints);
}
BENCHMARK(BM_InterpolateWithWarmHint);

void BM_PlainBarycentricOnKnownCell(benchmark::State& state)
{
    const ProbePath path;
    const LightProbeData& data = path.probes->GetData();
    const SphericalHarmonicsL2* baked = path.probes->GetBakedCoefficients();
    for (auto _ : state)
    {
        // Every coefficient is summed, so none of the blend is left out.
        SphericalHarmonicsL2 total = {};
        for (size_t i = 0; i < path.points.size(); ++i)
        {
            const Tetrahedron& t = data.m_Tetrahedralization.m_Tetrahedra[size_t(path.cells[i])];
            const Vector3f d = path.points[i] - data.m_Positions[size_t(t.indices[3])];
            float w[4];
            for (int r = 0; r < 3; ++r)
                w[r] = float(double(t.matrix.Get(r, 0)) * double(d.x) + double(t.matrix.Get(r, 1)) * double(d.y) +
                             double(t.matrix.Get(r, 2)) * double(d.z));
            w[3] = 1.0f - w[0] - w[1] - w[2];
            SphericalHarmonicsL2 sh;
            for (int j = 0; j < kSHFloatCount; ++j)
                sh.sh[j] = 0.0f + baked[t.indices[0]].sh[j] * w[0] + baked[t.indices[1]].sh[j] * w[1] + baked[t.indices[2]].sh[j] * w[2] +
                           baked[t.indices[3]].sh[j] * w[3];
            for (int j = 0; j < kSHFloatCount; ++j)
                total.sh[j] += sh.sh[j];
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kProbePoints);
}
BENCHMARK(BM_PlainBarycentricOnKnownCell);
} // namespace
