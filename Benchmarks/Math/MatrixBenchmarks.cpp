/*
 * Times the engine's 4x4 products and inverses over 256 seeded matrices, as the counterpart to the
 * glm benchmarks. All four benchmarks share one static operand set, built on first use, and write
 * to the same out array, whose contents carry nothing from one benchmark to the next. Each pass
 * covers the whole set, and the rate is reported per matrix.
 */
#include <benchmark/benchmark.h>

#include "Benchmarks/Math/BenchmarkData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Simd/MatrixSimd.h"

namespace
{
struct Operands
{
    // Aligned like the reference's operands, so both read whole cache lines.
    alignas(64) Matrix4x4f a[kBenchMatrixCount];
    alignas(64) Matrix4x4f b[kBenchMatrixCount];
    alignas(64) Matrix4x4f out[kBenchMatrixCount];
    Operands()
    {
        // One call fills the whole array through the first element's floats, so Matrix4x4f must be
        // exactly 16 contiguous floats without padding.
        FillBenchMatrices(a[0].m_Data, kBenchMatrixCount, 1);
        FillBenchMatrices(b[0].m_Data, kBenchMatrixCount, 2);
    }
};

Operands& Data()
{
    static Operands s;
    return s;
}

void BM_Velka_Multiply4x4_Scalar(benchmark::State& state)
{
    Operands& d = Data();
    for (auto _ : state)
    {
        for (int i = 0; i < kBenchMatrixCount; ++i)
            MultiplyMatrices4x4(&d.a[i], &d.b[i], &d.out[i]);
        // Makes the results count as used, so the loop cannot be optimised away.
        benchmark::DoNotOptimize(d.out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBenchMatrixCount);
}
BENCHMARK(BM_Velka_Multiply4x4_Scalar);

void BM_Velka_Multiply4x4_Simd(benchmark::State& state)
{
    Operands& d = Data();
    for (auto _ : state)
    {
        // The operands go in as b, a, the reverse of the scalar call and the same as in
        // BM_Kernel_Multiply4x4Simd. Matrix products do not commute, so swapping them changes the
        // result.
        for (int i = 0; i < kBenchMatrixCount; ++i)
            MultiplyMatrices4x4Simd(&d.b[i], &d.a[i], &d.out[i]);
        benchmark::DoNotOptimize(d.out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBenchMatrixCount);
}
BENCHMARK(BM_Velka_Multiply4x4_Simd);

void BM_Velka_Invert_Full(benchmark::State& state)
{
    Operands& d = Data();
    for (auto _ : state)
    {
        for (int i = 0; i < kBenchMatrixCount; ++i)
            Matrix4x4f::Invert_Full(d.a[i], d.out[i]);
        benchmark::DoNotOptimize(d.out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBenchMatrixCount);
}
BENCHMARK(BM_Velka_Invert_Full);

void BM_Velka_Invert_General3D(benchmark::State& state)
{
    Operands& d = Data();
    for (auto _ : state)
    {
        // Reads the same inputs as BM_Velka_Invert_Full, so the two timings compare directly.
        for (int i = 0; i < kBenchMatrixCount; ++i)
            Matrix4x4f::Invert_General3D(d.a[i], d.out[i]);
        benchmark::DoNotOptimize(d.out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBenchMatrixCount);
}
BENCHMARK(BM_Velka_Invert_General3D);
}
