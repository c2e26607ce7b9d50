// DilateAndDownsample of a 512 x 512 meta-pass render (one dilation pass,
// one 2 x 2 downsample, as the albedo input does) beside a plain loop that
// does the same neighbour arithmetic on the same texels: the difference is
// the copies into and out of the work buffers and the per-texel lookups.
// Figures only: nothing here asserts a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
constexpr int kDilateSize = 512;

// Charts as 24-texel squares with a 4-texel empty gutter; colours vary.
std::vector<uint8_t> MakeMetaRender()
{
    std::vector<uint8_t> texels(size_t(kDilateSize) * kDilateSize * 4, 0);
    for (int y = 0; y < kDilateSize; ++y)
        for (int x = 0; x < kDilateSize; ++x)
        {
            if (x % 28 >= 24 || y % 28 >= 24)
                continue;
            uint8_t* t = &texels[(size_t(y) * kDilateSize + size_t(x)) * 4];
            t[0] = uint8_t(x * 7);
            t[1] = uint8_t(y * 5);
            t[2] = uint8_t(x + y);
            t[3] = uint8_t(128 + (x ^ y) % 128);
        }
    return texels;
}

void BM_DilateAndDownsample(benchmark::State& state)
{
    std::vector<uint8_t> render = MakeMetaRender();
    ImageReference image(kDilateSize, kDilateSize, kDilateSize * 4, kTexFormatARGB32, render.data());
    std::vector<uint8_t> out(render.size());
    for (auto _ : state)
    {
        DilateAndDownsample(image, 1, 1, out.data(), nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDilateSize * kDilateSize);
}
BENCHMARK(BM_DilateAndDownsample)->Unit(benchmark::kMicrosecond);

// The same pass and downsample as one plain loop over preallocated buffers.
void BM_PlainDilateDownsampleLoop(benchmark::State& state)
{
    const std::vector<uint8_t> render = MakeMetaRender();
    std::vector<uint8_t> dilated(render.size()), out(render.size() / 4);
    const int w = kDilateSize, h = kDilateSize;
    for (auto _ : state)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* t = &render[(size_t(y) * w + size_t(x)) * 4];
                uint8_t* d = &dilated[(size_t(y) * w + size_t(x)) * 4];
                if (t[3] != 0)
                {
                    std::memcpy(d, t, 4);
                    continue;
                }
                float sw = 0, sr = 0, sg = 0, sb = 0;
                int n = 0;
                for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
                    for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx)
                    {
                        const uint8_t* q = &render[(size_t(ny) * w + size_t(nx)) * 4];
                        if (q[3] == 0)
                            continue;
                        const float a = float(q[3] / 255.0);
                        sw += a;
                        sr += a * float(q[0] / 255.0);
                        sg += a * float(q[1] / 255.0);
                        sb += a * float(q[2] / 255.0);
                        ++n;
                    }
                if (n == 0)
                {
                    std::memset(d, 0, 4);
                    continue;
                }
                d[0] = uint8_t(1.0 / sw * sr * 255.0);
                d[1] = uint8_t(1.0 / sw * sg * 255.0);
                d[2] = uint8_t(1.0 / sw * sb * 255.0);
                d[3] = uint8_t(1.0 / n * sw * 255.0);
            }
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    const size_t i = (size_t(2 * y) * w + size_t(2 * x)) * 4 + size_t(c);
                    out[(size_t(y) * (w / 2) + size_t(x)) * 4 + size_t(c)] =
                        uint8_t((unsigned(dilated[i]) + dilated[i + 4] + dilated[i + size_t(w) * 4] + dilated[i + size_t(w) * 4 + 4]) >> 2);
                }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDilateSize * kDilateSize);
}
BENCHMARK(BM_PlainDilateDownsampleLoop)->Unit(benchmark::kMicrosecond);
} // namespace
