/*
 * Times sprite outline generation on one synthetic 512 by 512 alpha mask, at two depths. The first
 * benchmark goes from pixels to a triangulated mesh, the second stops at the generator's paths,
 * and the third merely packs the alpha into bits as a yardstick. All three build the same mask
 * before their timed loop, so their times can be compared directly.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Sprites/SpriteMeshGenerator.h"

namespace
{
constexpr int kSize = 512;

// A blob with a hole and a ragged edge, so tracing and reduction both work.
std::vector<ColorRGBA32> Mask()
{
    std::vector<ColorRGBA32> pixels(size_t(kSize) * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const float dx = float(x) - 256, dy = float(y) - 256;
            const float r = std::sqrt(dx * dx + dy * dy) + 6.0f * std::sin(float(x) * 0.11f) * std::cos(float(y) * 0.07f);
            // Opaque where the rippled radius lies between 60 and 240. The ripple adds at most 6
            // either way, so the centre is always a hole and the shape stays about ten pixels
            // clear of the image border.
            pixels[size_t(x) + size_t(y) * kSize] = ColorRGBA32(255, 255, 255, (r > 60 && r < 240) ? 255 : 0);
        }
    return pixels;
}

void BM_TraceReduceTriangulate512(benchmark::State& state)
{
    const std::vector<ColorRGBA32> texture = Mask();
    std::vector<Vector2f> vertices;
    std::vector<uint16_t> indices;
    Rectf rect;
    SpriteOutlineOutputs outputs;
    // The outputs only point at the local vectors, which must outlive the loop.
    outputs.meshVertices = &vertices;
    outputs.meshIndices = &indices;
    outputs.meshRect = &rect;
    for (auto _ : state)
    {
        GenerateSpriteOutlineFromPixels(texture.data(), kSize, kSize, 100, Rectf(0, 0, kSize, kSize), Vector2f(0, 0), -1, 0, true, 1,
                                        outputs);
        benchmark::DoNotOptimize(indices.data());
    }
    // Shows the size of the last mesh, so a change in timing can be told apart from a change in
    // the result.
    state.counters["indices"] = double(indices.size());
}
BENCHMARK(BM_TraceReduceTriangulate512)->Unit(benchmark::kMillisecond);

void BM_TraceAndReduceOnly512(benchmark::State& state)
{
    const std::vector<ColorRGBA32> texture = Mask();
    for (auto _ : state)
    {
        // A new generator per iteration, so its construction and destruction are timed too and no
        // paths remain from the previous pass.
        SpriteMeshGenerator generator;
        generator.Generate(texture.data(), kSize, kSize, -1, 0, true, 1, 1.0f);
        benchmark::DoNotOptimize(generator.GetPaths().data());
    }
}
BENCHMARK(BM_TraceAndReduceOnly512)->Unit(benchmark::kMillisecond);

// Reference: one pass over the same alpha into a bit set.
void BM_ReferenceAlphaToBits512(benchmark::State& state)
{
    const std::vector<ColorRGBA32> texture = Mask();
    // One bit per pixel: 4096 words of 64. Pixel 130 goes to bit 2 of word 2.
    std::vector<uint64_t> bits(size_t(kSize) * kSize / 64);
    for (auto _ : state)
    {
        for (size_t i = 0; i < texture.size(); ++i)
            if (texture[i].a > 0)
                bits[i / 64] |= uint64_t(1) << (i % 64);
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReferenceAlphaToBits512)->Unit(benchmark::kMillisecond);
} // namespace
