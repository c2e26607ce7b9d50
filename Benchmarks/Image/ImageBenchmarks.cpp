// Image conversion, scaling, DXT decoding and encoding, each against a plain
// loop or a direct library call doing the same work on the same buffers.
// Items are pixels: items_per_second / 1e6 is megapixels a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/TextureCompression.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>
#undef STB_IMAGE_RESIZE_STATIC
#undef STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#include <stb/stb_dxt.h>
#undef STB_DXT_STATIC
#undef STB_DXT_IMPLEMENTATION

namespace
{
// Divisible by 4, so the DXT benchmarks cover the image with whole 4x4 blocks.
constexpr int kSide = 1024;

// A linear congruential generator with a fixed seed, so each run gets the same bytes. The top byte
// of the state is used because the low bits of such a generator repeat after short periods.
std::vector<uint8_t> Noise(size_t bytes)
{
    std::vector<uint8_t> v(bytes);
    uint32_t s = 12345;
    for (uint8_t& b : v)
    {
        s = s * 1664525u + 1013904223u;
        b = uint8_t(s >> 24);
    }
    return v;
}

// Gradients give the scaler and the block encoder smoother input than noise. The casts wrap: red
// restarts at 0 when x reaches 256, and alpha falls to 0 at x = 511 and jumps to 255 at x = 512.
std::vector<uint8_t> Smooth(int w, int h)
{
    std::vector<uint8_t> v(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = &v[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t((x + y) / 2);
            p[3] = uint8_t(255 - x / 2);
        }
    return v;
}

// `pixels` is the count for one iteration. The scaling benchmarks pass the destination's pixels,
// not the source's.
void Finish(benchmark::State& state, int64_t pixels) { state.SetItemsProcessed(int64_t(state.iterations()) * pixels); }

void BM_Blit_RGBA32ToBGRA32(benchmark::State& state)
{
    std::vector<uint8_t> src = Noise(size_t(kSide) * kSide * 4), dst(src.size());
    // Both references are built over the vectors' memory with the row pitch in bytes, so the
    // vectors must outlive them.
    const ImageReference s(kSide, kSide, kSide * 4, kTexFormatRGBA32, src.data());
    ImageReference d(kSide, kSide, kSide * 4, kTexFormatBGRA32, dst.data());
    for (auto _ : state)
    {
        d.BlitImage(s, 0);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Finish(state, int64_t(kSide) * kSide);
}
BENCHMARK(BM_Blit_RGBA32ToBGRA32);

void BM_Plain_RGBA32ToBGRA32(benchmark::State& state)
{
    std::vector<uint8_t> src = Noise(size_t(kSide) * kSide * 4), dst(src.size());
    for (auto _ : state)
    {
        for (int y = 0; y < kSide; ++y)
        {
            const uint8_t* s = src.data() + size_t(y) * kSide * 4;
            uint8_t* d = dst.data() + size_t(y) * kSide * 4;
            for (int x = 0; x < kSide; ++x)
            {
                // Swaps bytes 0 and 2, red and blue, and leaves green and alpha in place.
                d[x * 4 + 0] = s[x * 4 + 2];
                d[x * 4 + 1] = s[x * 4 + 1];
                d[x * 4 + 2] = s[x * 4 + 0];
                d[x * 4 + 3] = s[x * 4 + 3];
            }
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Finish(state, int64_t(kSide) * kSide);
}
BENCHMARK(BM_Plain_RGBA32ToBGRA32);

void BM_Blit_RGB565ToRGBA32(benchmark::State& state)
{
    // The source has two bytes per pixel and the destination four, hence the different sizes and
    // pitches.
    std::vector<uint8_t> src = Noise(size_t(kSide) * kSide * 2), dst(size_t(kSide) * kSide * 4);
    const ImageReference s(kSide, kSide, kSide * 2, kTexFormatRGB565, src.data());
    ImageReference d(kSide, kSide, kSide * 4, kTexFormatRGBA32, dst.data());
    for (auto _ : state)
    {
        d.BlitImage(s, 0);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Finish(state, int64_t(kSide) * kSide);
}
BENCHMARK(BM_Blit_RGB565ToRGBA32);

void BM_Plain_RGB565ToRGBA32(benchmark::State& state)
{
    std::vector<uint8_t> src = Noise(size_t(kSide) * kSide * 2), dst(size_t(kSide) * kSide * 4);
    for (auto _ : state)
    {
        for (int y = 0; y < kSide; ++y)
        {
            const uint8_t* s = src.data() + size_t(y) * kSide * 2;
            uint8_t* d = dst.data() + size_t(y) * kSide * 4;
            for (int x = 0; x < kSide; ++x)
            {
                // Builds the 16-bit pixel from its bytes, low byte first, so neither alignment nor
                // host byte order matters.
                const uint32_t v = uint32_t(s[x * 2]) | uint32_t(s[x * 2 + 1]) << 8;
                const uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
                // Repeating the top bits in the low ones stretches each channel to the full range:
                // 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132. Green has six bits, so
                // its shifts differ.
                d[x * 4 + 0] = uint8_t(r << 3 | r >> 2);
                d[x * 4 + 1] = uint8_t(g << 2 | g >> 4);
                d[x * 4 + 2] = uint8_t(b << 3 | b >> 2);
                // RGB565 carries no alpha, so the pixel is made opaque.
                d[x * 4 + 3] = 255;
            }
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Finish(state, int64_t(kSide) * kSide);
}
BENCHMARK(BM_Plain_RGB565ToRGBA32);

// One and a half times the source side, so most destination pixels fall between source pixels and
// need real interpolation.
constexpr int kBig = 1536;

void BM_Blit_Bilinear1024To1536(benchmark::State& state)
{
    std::vector<uint8_t> src = Smooth(kSide, kSide), dst(size_t(kBig) * kBig * 4);
    const ImageReference s(kSide, kSide, kSide * 4, kTexFormatRGBA32, src.data());
    ImageReference d(kBig, kBig, kBig * 4, kTexFormatRGBA32, dst.data());
    for (auto _ : state)
    {
        d.BlitImage(s, 2);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Finish(state, int64_t(kBig) * kBig);
}
BENCHMARK(BM_Blit_Bilinear1024To1536);

// The same 16.16 coordinates and 8-bit weights, channel by channel.
void BM_Plain_Bilinear1024To1536(benchmark::State& state)
{
    std::vector<uint8_t> src = Smooth(kSide, kSide), dst(size_t(kBig) * kBig * 4);
    // Maps the first pixel to source 0 and the last close to source 1023, in 16.16 fixed point.
    // The division gives 43,676, and 1535 steps of it end at pixel 1022 with weight 253. Rounding
    // down keeps the coordinate from passing the last pixel.
    const uint32_t step = ((uint32_t(kSide) << 16) - 0x10000u) / (kBig - 1);
    for (auto _ : state)
    {
        uint32_t fy = 0;
        for (int y = 0; y < kBig; ++y, fy += step)
        {
            // The integer part selects the row, and the top 8 bits of the fraction weight the next
            // one. The min keeps that next row inside the image.
            const uint32_t y0 = fy >> 16, y1 = std::min<uint32_t>(y0 + 1, kSide - 1), wy = (fy & 0xFFFF) >> 8;
            const uint8_t* r0 = src.data() + size_t(y0) * kSide * 4;
            const uint8_t* r1 = src.data() + size_t(y1) * kSide * 4;
            uint8_t* d = dst.data() + size_t(y) * kBig * 4;
            uint32_t fx = 0;
            for (int x = 0; x < kBig; ++x, fx += step)
            {
                const uint32_t x0 = fx >> 16, x1 = std::min<uint32_t>(x0 + 1, kSide - 1), wx = (fx & 0xFFFF) >> 8;
                for (int c = 0; c < 4; ++c)
                {
                    // The two weights add up to 256, so the shift by 8 divides by their sum.
                    // Values 100 and 200 with wx = 128 give (12,800 + 25,600) >> 8 = 150. Both
                    // rows are blended horizontally first, then the two results vertically, each
                    // step rounding down.
                    const uint32_t top = (r0[x0 * 4 + c] * (256 - wx) + r0[x1 * 4 + c] * wx) >> 8;
                    const uint32_t bottom = (r1[x0 * 4 + c] * (256 - wx) + r1[x1 * 4 + c] * wx) >> 8;
                    d[x * 4 + c] = uint8_t((top * (256 - wy) + bottom * wy) >> 8);
                }
            }
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Finish(state, int64_t(kBig) * kBig);
}
BENCHMARK(BM_Plain_Bilinear1024To1536);

void BM_Blit_HighQuality1024To1536(benchmark::State& state)
{
    std::vector<uint8_t> src = Smooth(kSide, kSide), dst(size_t(kBig) * kBig * 4);
    const ImageReference s(kSide, kSide, kSide * 4, kTexFormatRGBA32, src.data());
    ImageReference d(kBig, kBig, kBig * 4, kTexFormatRGBA32, dst.data());
    for (auto _ : state)
    {
        d.BlitImage(s, 3);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    // Counts 1536 * 1536 destination pixels, as the stb version does, so the two rates compare.
    Finish(state, int64_t(kBig) * kBig);
}
BENCHMARK(BM_Blit_HighQuality1024To1536)->Unit(benchmark::kMillisecond);

void BM_Stb_Resize1024To1536(benchmark::State& state)
{
    std::vector<uint8_t> src = Smooth(kSide, kSide), dst(size_t(kBig) * kBig * 4);
    for (auto _ : state)
    {
        // Four channels with alpha at index 3. With flags of 0 stb treats the colours as not
        // premultiplied and weights them by alpha while filtering. The linear colour space avoids
        // any sRGB conversion, and clamped edges repeat the border pixels.
        stbir_resize(src.data(), kSide, kSide, kSide * 4, dst.data(), kBig, kBig, kBig * 4, STBIR_TYPE_UINT8, 4, 3, 0, STBIR_EDGE_CLAMP,
                     STBIR_EDGE_CLAMP, STBIR_FILTER_CUBICBSPLINE, STBIR_FILTER_CUBICBSPLINE, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    Finish(state, int64_t(kBig) * kBig);
}
BENCHMARK(BM_Stb_Resize1024To1536)->Unit(benchmark::kMillisecond);

// Makes the input for both decoders, so they read identical blocks. A block covers 4x4 pixels,
// giving 65,536 blocks: 512 KiB at 8 bytes each, or 1 MiB at 16 bytes with alpha. It runs before
// the timed loop.
std::vector<uint8_t> EncodedBlocks(bool alpha)
{
    const std::vector<uint8_t> rgba = Smooth(kSide, kSide);
    std::vector<uint8_t> blocks(size_t(kSide / 4) * (kSide / 4) * (alpha ? 16 : 8));
    CompressImageDXT(kSide, kSide, rgba.data(), blocks.data(), alpha, false);
    return blocks;
}

void DecodeWithEngine(benchmark::State& state, TextureFormat format)
{
    // Only DXT5 asks for the 16-byte blocks; another format gets the 8-byte ones.
    const std::vector<uint8_t> blocks = EncodedBlocks(format == kTexFormatDXT5);
    std::vector<uint32_t> out(size_t(kSide) * kSide);
    for (auto _ : state)
    {
        DecompressDXTImage(format, kSide, kSide, blocks.data(), kSide, kSide, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Finish(state, int64_t(kSide) * kSide);
}

// A straightforward decoder: palette per block, then 16 lookups.
void DecodeWithPlainLoop(benchmark::State& state, bool dxt5)
{
    const std::vector<uint8_t> blocks = EncodedBlocks(dxt5);
    std::vector<uint32_t> out(size_t(kSide) * kSide);
    const int blockBytes = dxt5 ? 16 : 8;
    for (auto _ : state)
    {
        // Blocks are stored row by row without gaps, so one pointer advances by blockBytes through
        // the whole image.
        const uint8_t* b = blocks.data();
        for (int by = 0; by < kSide / 4; ++by)
            for (int bx = 0; bx < kSide / 4; ++bx, b += blockBytes)
            {
                // A DXT5 block begins with 8 bytes of alpha, and its colour part follows.
                const uint8_t* c = dxt5 ? b + 8 : b;
                const uint32_t c0 = c[0] | c[1] << 8, c1 = c[2] | c[3] << 8;
                uint32_t rgb[4][3];
                // The endpoints are widened to 8 bits per channel before interpolation, with the
                // same bit repetition as in the RGB565 loop.
                const uint32_t cs[2] = {c0, c1};
                for (int i = 0; i < 2; ++i)
                {
                    const uint32_t r = cs[i] >> 11, g = (cs[i] >> 5) & 63, bl = cs[i] & 31;
                    rgb[i][0] = r << 3 | r >> 2;
                    rgb[i][1] = g << 2 | g >> 4;
                    rgb[i][2] = bl << 3 | bl >> 2;
                }
                uint32_t palette[4];
                for (int k = 0; k < 3; ++k)
                {
                    // The order of the raw 16-bit endpoints selects the mode. If c0 is larger,
                    // entries 2 and 3 lie at one and two thirds: red 255 and 0 give 170 and 85.
                    // Otherwise entry 2 is the midpoint and entry 3 is black.
                    rgb[2][k] = c0 > c1 ? (2 * rgb[0][k] + rgb[1][k]) / 3 : (rgb[0][k] + rgb[1][k]) / 2;
                    rgb[3][k] = c0 > c1 ? (rgb[0][k] + 2 * rgb[1][k]) / 3 : 0;
                }
                // Packs red into the lowest byte and alpha into the highest. Entry 3 is
                // transparent only in the mode with the midpoint.
                for (int i = 0; i < 4; ++i)
                    palette[i] = rgb[i][0] | rgb[i][1] << 8 | rgb[i][2] << 16 | ((i == 3 && c0 <= c1) ? 0u : 0xFF000000u);
                uint32_t alphaTable[8] = {};
                uint64_t alphaBits = 0;
                if (dxt5)
                {
                    const uint32_t a0 = b[0], a1 = b[1];
                    alphaTable[0] = a0;
                    alphaTable[1] = a1;
                    // If a0 is larger, six values are interpolated in sevenths; otherwise four in
                    // fifths, followed by fixed 0 and 255. Adding 3 or 2 before dividing rounds to
                    // nearest. With a0 = 255 and a1 = 0, entry 2 is (6 * 255 + 3) / 7 = 219 and
                    // entry 7 is 36.
                    for (uint32_t i = 1; i <= 6; ++i)
                        alphaTable[i + 1] =
                            a0 > a1 ? ((7 - i) * a0 + i * a1 + 3) / 7 : (i <= 4 ? ((5 - i) * a0 + i * a1 + 2) / 5 : (i == 5 ? 0 : 255));
                    // Gathers 16 alpha indices of 3 bits, 48 bits in all, low byte first. An index
                    // may cross a byte boundary, so one 64-bit value is simpler to read from.
                    for (int i = 0; i < 6; ++i)
                        alphaBits |= uint64_t(b[2 + i]) << (8 * i);
                }
                for (int y = 0; y < 4; ++y)
                {
                    // Finds the pixel row within the whole image, since the four rows of a block
                    // lie kSide pixels apart in the output.
                    uint32_t* row = out.data() + size_t(by * 4 + y) * kSide + bx * 4;
                    for (int x = 0; x < 4; ++x)
                    {
                        // Each row of a block has one byte with four 2-bit indices, the leftmost
                        // pixel in the lowest bits. Pixel x = 2 uses bits 4 and 5.
                        uint32_t p = palette[(c[4 + y] >> (2 * x)) & 3];
                        // Replaces the palette's alpha with the one from the alpha part. The pixel
                        // at x = 1, y = 2 is number 9, so its index starts at bit 27.
                        if (dxt5)
                            p = (p & 0xFFFFFFu) | alphaTable[(alphaBits >> (3 * (y * 4 + x))) & 7] << 24;
                        row[x] = p;
                    }
                }
            }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Finish(state, int64_t(kSide) * kSide);
}

void BM_Decode_DXT1(benchmark::State& state) { DecodeWithEngine(state, kTexFormatDXT1); }
BENCHMARK(BM_Decode_DXT1);
void BM_Plain_DecodeDXT1(benchmark::State& state) { DecodeWithPlainLoop(state, false); }
BENCHMARK(BM_Plain_DecodeDXT1);
void BM_Decode_DXT5(benchmark::State& state) { DecodeWithEngine(state, kTexFormatDXT5); }
BENCHMARK(BM_Decode_DXT5);
void BM_Plain_DecodeDXT5(benchmark::State& state) { DecodeWithPlainLoop(state, true); }
BENCHMARK(BM_Plain_DecodeDXT5);

// Smaller than the decoding image, though still divisible by 4, as the block loop below requires.
constexpr int kEncodeSide = 256;

void BM_Compress_DXT5(benchmark::State& state)
{
    const std::vector<uint8_t> rgba = Smooth(kEncodeSide, kEncodeSide);
    // DXT5 uses 16 bytes for 16 pixels, so one byte per pixel is exactly enough.
    std::vector<uint8_t> out(size_t(kEncodeSide) * kEncodeSide);
    for (auto _ : state)
    {
        CompressImageDXT(kEncodeSide, kEncodeSide, rgba.data(), out.data(), true, false);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Finish(state, int64_t(kEncodeSide) * kEncodeSide);
}
BENCHMARK(BM_Compress_DXT5)->Unit(benchmark::kMillisecond);

void BM_Stb_CompressDXT5(benchmark::State& state)
{
    const std::vector<uint8_t> rgba = Smooth(kEncodeSide, kEncodeSide);
    std::vector<uint8_t> out(size_t(kEncodeSide) * kEncodeSide);
    for (auto _ : state)
    {
        // Returns to the start of the output in each iteration; the loops then advance it by one
        // 16-byte block at a time.
        uint8_t* d = out.data();
        unsigned char block[64];
        for (int y = 0; y < kEncodeSide; y += 4)
            for (int x = 0; x < kEncodeSide; x += 4, d += 16)
            {
                // stb takes the 16 pixels as 64 contiguous bytes, while in the image the rows lie
                // a full pitch apart. The copy is therefore part of the measured time.
                for (int r = 0; r < 4; ++r)
                    std::memcpy(block + r * 16, rgba.data() + (size_t(y + r) * kEncodeSide + x) * 4, 16);
                // The 1 asks for an alpha block as well, which makes the output 16 bytes and
                // matches the step of `d`.
                stb_compress_dxt_block(d, block, 1, STB_DXT_NORMAL);
            }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Finish(state, int64_t(kEncodeSide) * kEncodeSide);
}
BENCHMARK(BM_Stb_CompressDXT5)->Unit(benchmark::kMillisecond);
} // namespace
