// The same operations through glm, measured in the same run as reference:
// its plain operator* and inverse, and its SSE product on aligned columns.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/simd/matrix.h>

#include "Benchmarks/Math/BenchmarkData.h"

namespace
{
// Each array takes 256 * 64 bytes = 16 KB, so the three together span 48 KB. Only out is written
// after construction.
struct GlmOperands
{
    // Aligned for the SSE columns (every element is 64 bytes).
    alignas(64) glm::mat4 a[kBenchMatrixCount];
    alignas(64) glm::mat4 b[kBenchMatrixCount];
    alignas(64) glm::mat4 out[kBenchMatrixCount];
    GlmOperands()
    {
        // Scratch space used for both fills: a must be copied out before the second fill
        // overwrites it. Seeds 1 and 2 match those in MatrixBenchmarks.cpp, so both sides work on
        // equal numbers.
        static float raw[kBenchMatrixCount * 16];
        FillBenchMatrices(raw, kBenchMatrixCount, 1);
        for (int i = 0; i < kBenchMatrixCount; ++i)
            a[i] = glm::make_mat4(raw + 16 * i);
        FillBenchMatrices(raw, kBenchMatrixCount, 2);
        for (int i = 0; i < kBenchMatrixCount; ++i)
            b[i] = glm::make_mat4(raw + 16 * i);
    }
};

GlmOperands& GlmData()
{
    // Constructed on the first call, which each benchmark makes ahead of its timed loop.
    static GlmOperands s;
    return s;
}

void BM_Glm_Multiply4x4(benchmark::State& state)
{
    GlmOperands& d = GlmData();
    for (auto _ : state)
    {
        for (int i = 0; i < kBenchMatrixCount; ++i)
            d.out[i] = d.a[i] * d.b[i];
        // Together these two calls force the products to be written to memory in each iteration,
        // although nothing reads them.
        benchmark::DoNotOptimize(d.out);
        benchmark::ClobberMemory();
    }
    // One iteration handles 256 matrices, so the reported rate is per matrix and not per pass.
    state.SetItemsProcessed(state.iterations() * kBenchMatrixCount);
}
BENCHMARK(BM_Glm_Multiply4x4);

void BM_Glm_Multiply4x4_SseColumns(benchmark::State& state)
{
    GlmOperands& d = GlmData();
    for (auto _ : state)
    {
        // The casts view each matrix as four consecutive SSE columns, which holds only while mat4
        // is 16 packed floats.
        for (int i = 0; i < kBenchMatrixCount; ++i)
            glm_mat4_mul(reinterpret_cast<const glm_vec4*>(&d.a[i]), reinterpret_cast<const glm_vec4*>(&d.b[i]),
                         reinterpret_cast<glm_vec4*>(&d.out[i]));
        benchmark::DoNotOptimize(d.out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBenchMatrixCount);
}
BENCHMARK(BM_Glm_Multiply4x4_SseColumns);

void BM_Glm_Inverse(benchmark::State& state)
{
    GlmOperands& d = GlmData();
    for (auto _ : state)
    {
        // The diagonal lies around 3..5 and the other elements within -1..1, so the inputs suit
        // inversion.
        for (int i = 0; i < kBenchMatrixCount; ++i)
            d.out[i] = glm::inverse(d.a[i]);
        benchmark::DoNotOptimize(d.out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBenchMatrixCount);
}
BENCHMARK(BM_Glm_Inverse);
}
