// The 4x4 product through the vector kernel against glm's SSE product and a
// plain scalar loop, on a hot set of 1,000 pairs (in cache) and 1,000,000
// streamed pairs (64 MB per operand array); and the colour swizzle called
// once per colour, as the mesh calls it, against a plain byte-shuffle loop.
// Every contender reads the same floats.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Simd/MatrixSimd.h"

#if defined(VELKA_BENCH_GLM)
#include <glm/glm.hpp>
#include <glm/simd/matrix.h>
#endif

namespace
{
constexpr size_t kHotPairs = 1000;
constexpr size_t kStreamedPairs = 1000000;

// Column-major float matrices, 64-byte aligned, shared by every contender.
struct PairSet
{
    float* a;
    float* b;
    float* out;
    size_t count;

    explicit PairSet(size_t n) : count(n)
    {
        const size_t bytes = n * 64;
        a = static_cast<float*>(std::aligned_alloc(64, bytes));
        b = static_cast<float*>(std::aligned_alloc(64, bytes));
        out = static_cast<float*>(std::aligned_alloc(64, bytes));
        std::mt19937 rng{static_cast<unsigned>(n)};
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (size_t i = 0; i < n * 16; ++i)
        {
            a[i] = d(rng);
            b[i] = d(rng);
        }
        std::memset(out, 0, bytes);
    }
};

PairSet& Pairs(size_t n)
{
    static PairSet hot(kHotPairs);
    if (n == kHotPairs)
        return hot;
    static PairSet streamed(kStreamedPairs);
    return streamed;
}

template<class Multiply>
void RunProduct(benchmark::State& state, Multiply multiply)
{
    PairSet& p = Pairs(size_t(state.range(0)));
    for (auto _ : state)
    {
        for (size_t i = 0; i < p.count; ++i)
            multiply(p.a + 16 * i, p.b + 16 * i, p.out + 16 * i);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.count));
}

void BM_Kernel_Multiply4x4Simd(benchmark::State& state)
{
    RunProduct(state, [](const float* a, const float* b, float* out) {
        MultiplyMatrices4x4Simd(reinterpret_cast<const Matrix4x4f*>(b), reinterpret_cast<const Matrix4x4f*>(a),
                                reinterpret_cast<Matrix4x4f*>(out));
    });
}
BENCHMARK(BM_Kernel_Multiply4x4Simd)->Arg(kHotPairs)->Arg(kStreamedPairs);

// The kernel itself on the aligned columns, without the copies.
void BM_Kernel_Direct(benchmark::State& state)
{
    RunProduct(state, [](const float* a, const float* b, float* out) {
        MultiplyMatrices4x4Kernel(a, a + 4, a + 8, a + 12, b, b + 4, b + 8, b + 12, out, out + 4, out + 8, out + 12);
    });
}
BENCHMARK(BM_Kernel_Direct)->Arg(kHotPairs)->Arg(kStreamedPairs);

void BM_Kernel_PlainScalarLoop(benchmark::State& state)
{
    RunProduct(state, [](const float* a, const float* b, float* out) {
        float r[16];
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
            {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                    sum += a[i + 4 * k] * b[k + 4 * j];
                r[i + 4 * j] = sum;
            }
        std::memcpy(out, r, sizeof(r));
    });
}
BENCHMARK(BM_Kernel_PlainScalarLoop)->Arg(kHotPairs)->Arg(kStreamedPairs);

#if defined(__GNUC__) && !defined(__clang__)
// The same loop kept scalar: at -O3 gcc turns the one above into four-wide code.
__attribute__((optimize("no-tree-vectorize", "no-tree-slp-vectorize"))) void ScalarProduct(const float* a, const float* b, float* out)
{
    float r[16];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[i + 4 * k] * b[k + 4 * j];
            r[i + 4 * j] = sum;
        }
    std::memcpy(out, r, sizeof(r));
}

void BM_Kernel_PlainScalarLoopNotVectorized(benchmark::State& state) { RunProduct(state, &ScalarProduct); }
BENCHMARK(BM_Kernel_PlainScalarLoopNotVectorized)->Arg(kHotPairs)->Arg(kStreamedPairs);
#endif

#if defined(VELKA_BENCH_GLM)
void BM_Kernel_GlmSse(benchmark::State& state)
{
    RunProduct(state, [](const float* a, const float* b, float* out) {
        glm_mat4_mul(reinterpret_cast<const glm_vec4*>(a), reinterpret_cast<const glm_vec4*>(b), reinterpret_cast<glm_vec4*>(out));
    });
}
BENCHMARK(BM_Kernel_GlmSse)->Arg(kHotPairs)->Arg(kStreamedPairs);
#endif

constexpr size_t kColours = 1000000;

ColorRGBA32* Colours()
{
    static ColorRGBA32* colours = [] {
        auto* c = static_cast<ColorRGBA32*>(std::aligned_alloc(64, kColours * sizeof(ColorRGBA32)));
        std::mt19937 rng(5);
        for (size_t i = 0; i < kColours; ++i)
            c[i] = ColorRGBA32(uint32_t(rng()));
        return c;
    }();
    return colours;
}

// As the mesh's colour transforms call it: one call per element, in place.
void BM_Swizzle_PerColour(benchmark::State& state)
{
    ColorRGBA32* colours = Colours();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kColours; ++i)
            colours[i] = SwizzleColorRGBA32(colours[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kColours));
}
BENCHMARK(BM_Swizzle_PerColour);

void BM_Swizzle_PlainByteLoop(benchmark::State& state)
{
    uint8_t* bytes = reinterpret_cast<uint8_t*>(Colours());
    for (auto _ : state)
    {
        for (size_t i = 0; i < kColours * 4; i += 4)
        {
            const uint8_t r = bytes[i];
            bytes[i] = bytes[i + 2];
            bytes[i + 2] = r;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kColours));
}
BENCHMARK(BM_Swizzle_PlainByteLoop);
} // namespace
