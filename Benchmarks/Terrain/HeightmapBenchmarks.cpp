// Brush-style editing of a 1025 heightmap: every 64 × 64 block written with
// the level-of-detail update deferred, then the deferred patches computed,
// against a plain loop in this file that stores the same samples and
// computes the same patch errors and ranges. Run pinned, in Release:
//   taskset -c 6,7 VelkaTerrainBenchmarks --benchmark_filter=Heightmap
// and compare the two figures of the same run.
#include "Runtime/Terrain/Heightmap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
// 1025 samples are 64 patches of 16 steps plus the closing edge, and 6 halvings bring 64 patches a
// side down to 1. The division 1025 / 64 gives 16 blocks a side, covering samples 0 to 1023; the
// last row and column are not written.
constexpr int kSize = 1025, kLevels = 6, kBlock = 64;

// The waves use map coordinates rather than block coordinates, so neighbouring blocks join without
// a step. Values stay between 0.1 and 0.9, row by row in z.
std::vector<float> BlockValues(int bx, int bz)
{
    std::vector<float> v(kBlock * kBlock);
    for (int x = 0; x < kBlock; ++x)
        for (int z = 0; z < kBlock; ++z)
            v[static_cast<size_t>(z) * kBlock + x] = 0.5f + 0.4f * std::sin(0.013f * static_cast<float>(bx * kBlock + x)) *
                                                                std::cos(0.011f * static_cast<float>(bz * kBlock + z));
    return v;
}

// Computed before timing starts. Both benchmarks walk the blocks with one running index, so their
// loops must keep this order, bz outside and bx inside.
std::vector<std::vector<float>> AllBlocks()
{
    std::vector<std::vector<float>> blocks;
    for (int bz = 0; bz < kSize / kBlock; ++bz)
        for (int bx = 0; bx < kSize / kBlock; ++bx)
            blocks.push_back(BlockValues(bx, bz));
    return blocks;
}

void BM_HeightmapDeferredBlockEdits(benchmark::State& state)
{
    const std::vector<std::vector<float>> blocks = AllBlocks();
    Heightmap map(nullptr);
    map.SetResolution(kSize);
    std::vector<int> recomputed;
    for (auto _ : state)
    {
        size_t i = 0;
        for (int bz = 0; bz < kSize / kBlock; ++bz)
            for (int bx = 0; bx < kSize / kBlock; ++bx)
                map.SetHeights(bx * kBlock, bz * kBlock, kBlock, kBlock, blocks[i++].data(), true);
        // Running once after all 256 writes, this computes a patch touched by several blocks a
        // single time.
        map.RecomputeInvalidPatches(recomputed);
        benchmark::DoNotOptimize(recomputed.data());
    }
    state.counters["patches"] = static_cast<double>(recomputed.size());
}
BENCHMARK(BM_HeightmapDeferredBlockEdits)->Unit(benchmark::kMillisecond);

// The same work written out plainly over flat arrays.
struct PlainHeightmap
{
    // Stored with z running fastest, the transpose of the input blocks. Values go from 0 to 32766.
    std::vector<int16_t> heights = std::vector<int16_t>(static_cast<size_t>(kSize) * kSize, 0);
    // An infinite error marks a patch as waiting to be recomputed; the range holds a low and a
    // high value for each patch.
    std::vector<float> error = std::vector<float>(static_cast<size_t>(Heightmap::GetPatchCount(kLevels)), 0.0f);
    std::vector<float> range = std::vector<float>(error.size() * 2, 0.0f);

    // Levels lie one after another, finest first. Level 2, x 3, z 1 gives 4096 + 1024 + 1 * 16 + 3
    // = 5139.
    static int Index(int x, int z, int level)
    {
        int index = 0;
        for (int k = 0; k < level; ++k)
            index += 1 << (2 * (kLevels - k));
        return index + z * (1 << (kLevels - level)) + x;
    }
    float At(int x, int z) const
    {
        x = std::clamp(x, 0, kSize - 1);
        z = std::clamp(z, 0, kSize - 1);
        return static_cast<float>(heights[static_cast<size_t>(z) + static_cast<size_t>(x) * kSize]) / 32766.0f;
    }
    // The block must lie inside the map, as there is no bounds check. Input is rounded to the
    // nearest step and then clamped, so values outside 0 to 1 end at the limits.
    void Write(int xBase, int zBase, const float* input)
    {
        for (int x = 0; x < kBlock; ++x)
            for (int z = 0; z < kBlock; ++z)
            {
                const float v = std::floor(input[z * kBlock + x] * 32766.0f + 0.5f);
                heights[static_cast<size_t>(zBase + z) + static_cast<size_t>(xBase + x) * kSize] =
                    static_cast<int16_t>(std::clamp(v, 0.0f, 32766.0f));
            }
        for (int level = 0; level <= kLevels; ++level)
        {
            // The overlap test is inclusive and reaches one coarse step past the patch, because
            // neighbours share edge samples. At level 0 a block starting at 64 marks patches 3 to
            // 8 along that axis; patch 3 covers 48 to 64 and shares sample 64.
            const int s = 1 << level, n = 1 << (kLevels - level);
            for (int z = 0; z < n; ++z)
                for (int x = 0; x < n; ++x)
                    if (16 * s * x + 17 * s >= xBase && xBase + kBlock >= 16 * s * x && 16 * s * z + 17 * s >= zBase &&
                        16 * s * z <= zBase + kBlock)
                        error[Index(x, z, level)] = std::numeric_limits<float>::infinity();
        }
    }
    void Recompute(std::vector<int>& out)
    {
        out.clear();
        for (int level = 0; level <= kLevels; ++level)
        {
            const int s = 1 << level, n = 1 << (kLevels - level);
            for (int z = 0; z < n; ++z)
                for (int x = 0; x < n; ++x)
                {
                    const int index = Index(x, z, level);
                    if (error[index] != std::numeric_limits<float>::infinity())
                        continue;
                    float p[289];
                    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
                    for (int r = 0; r < 17; ++r)
                        for (int c = 0; c < 17; ++c)
                        {
                            // r steps along x and c along z, s samples at a time. The furthest
                            // coordinate is 1024, so the clamp in At does not come into play here.
                            p[r * 17 + c] = At(s * (16 * x + r), s * (16 * z + c));
                            lo = std::min(lo, p[r * 17 + c]);
                            hi = std::max(hi, p[r * 17 + c]);
                        }
                    range[2 * index] = lo;
                    range[2 * index + 1] = hi;
                    float e = 0.0f;
                    // Level 0 uses every sample, so its error stays 0. Coarser patches are
                    // compared with each full-resolution sample they cover, which at level 6 is
                    // the whole map.
                    if (level > 0)
                        for (int i = 0; i <= 16 * s; ++i)
                        {
                            // At s = 2, i = 5 lies halfway between coarse samples 2 and 3. At the
                            // far edge a is 16 and fa is 0, so the clamp on a1 just keeps the read
                            // inside p.
                            const int a = i / s, a1 = std::min(a + 1, 16);
                            const float fa = static_cast<float>(i - a * s) / static_cast<float>(s);
                            for (int j = 0; j <= 16 * s; ++j)
                            {
                                const int b = j / s, b1 = std::min(b + 1, 16);
                                const float fb = static_cast<float>(j - b * s) / static_cast<float>(s);
                                const float coarse = (p[a1 * 17 + b] * fa + p[a * 17 + b] * (1.0f - fa)) * (1.0f - fb) +
                                                     (p[a1 * 17 + b1] * fa + p[a * 17 + b1] * (1.0f - fa)) * fb;
                                e = std::max(e, std::fabs(coarse - At(16 * s * x + i, 16 * s * z + j)));
                            }
                        }
                    // A finite value replaces the infinity, so the patch is skipped until a write
                    // marks it again.
                    error[index] = e;
                    out.push_back(index);
                }
        }
    }
};

void BM_PlainLoopDeferredBlockEdits(benchmark::State& state)
{
    const std::vector<std::vector<float>> blocks = AllBlocks();
    PlainHeightmap map;
    std::vector<int> recomputed;
    for (auto _ : state)
    {
        size_t i = 0;
        for (int bz = 0; bz < kSize / kBlock; ++bz)
            for (int bx = 0; bx < kSize / kBlock; ++bx)
                map.Write(bx * kBlock, bz * kBlock, blocks[i++].data());
        map.Recompute(recomputed);
        benchmark::DoNotOptimize(recomputed.data());
    }
    // The writes touch all patches of all levels, so this is 4096 + 1024 + 256 + 64 + 16 + 4 + 1 =
    // 5461. A different figure from the other benchmark would mean the two do unequal work.
    state.counters["patches"] = static_cast<double>(recomputed.size());
}
BENCHMARK(BM_PlainLoopDeferredBlockEdits)->Unit(benchmark::kMillisecond);
} // namespace
