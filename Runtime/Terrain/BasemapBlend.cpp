/*
 * Blends weighted terrain layers into one square RGBA image. For each output texel it picks a row
 * of weights from the alpha map and one texel from each layer, using 16.16 fixed-point
 * coordinates, and sums the products per channel. BlendBasemap chooses between a plain loop, a
 * loop with two channels to a word and an SSE2 loop; for gamma jobs the three give the same bytes.
 * The blends do not check their input, so a job has to satisfy Validate first.
 */
#include "Runtime/Terrain/BasemapBlend.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <vector>

bool BasemapBlendJob::Validate() const
{
    // rowPitch may exceed side x 4; the extra bytes at the end of a row are left untouched.
    if (layerCount <= 0 || layers == nullptr || weights == nullptr || output == nullptr || side <= 0 || alphaResolution <= 0 ||
        rowPitch < size_t(side) * 4)
        return false;
    for (int p = 0; p < layerCount; ++p)
    {
        const BasemapLayerSampling& layer = layers[p];
        // Masks of 2^16 × size − 1 keep every step inside the texels.
        if (layer.pixels == nullptr || layer.width <= 0 || layer.height <= 0 || layer.maskU != uint32_t(layer.width) * 65536u - 1u ||
            layer.maskV != uint32_t(layer.height) * 65536u - 1u)
            return false;
    }
    return true;
}

// The reference for the packed versions and the only one that handles linear jobs. Weights are
// interleaved, one byte per layer for each alpha texel. startU and startV are used before any mask
// is applied, so they must already lie within it.
void BlendBasemapPlain(const BasemapBlendJob& job)
{
    const int layers = job.layerCount;
    const int base = job.side;
    const int r = job.alphaResolution;
    // 16.16 alpha texels per output texel, rounded down so that the last index stays below r. With
    // r = 512 and a side of 1024 the step is 32768, and x = 1023 reads column 511.
    const uint32_t alphaStep = uint32_t((uint64_t(r) * 65536u) / uint32_t(base));
    std::vector<uint32_t> vs(layers);
    for (int p = 0; p < layers; ++p)
        vs[p] = job.layers[p].startV;
    for (int z = 0; z < base; ++z)
    {
        uint8_t* row = job.output + size_t(z) * job.rowPitch;
        const size_t alphaRow = size_t((uint64_t(z) * alphaStep) >> 16) * r;
        std::vector<uint32_t> us(layers);
        for (int p = 0; p < layers; ++p)
            us[p] = job.layers[p].startU;
        for (int x = 0; x < base; ++x)
        {
            const size_t texel = alphaRow + size_t((uint64_t(x) * alphaStep) >> 16);
            const uint8_t* w = &job.weights[texel * layers];
            uint32_t acc[4] = {0, 0, 0, 0};
            float facc[4] = {0, 0, 0, 0};
            for (int p = 0; p < layers; ++p)
            {
                const BasemapLayerSampling& layer = job.layers[p];
                const ColorRGBA32& c = layer.pixels[size_t(vs[p] >> 16) * layer.width + (us[p] >> 16)];
                if (job.linear)
                {
                    const float weight = w[p] / 255.0f;
                    for (int ch = 0; ch < 4; ++ch)
                    {
                        // Squaring stands in for the conversion to linear light and the square
                        // root below for the way back. Alpha goes through the same steps.
                        const float f = c[ch] / 255.0f;
                        facc[ch] += f * f * weight;
                    }
                }
                else
                    for (int ch = 0; ch < 4; ++ch)
                        acc[ch] += (uint32_t(c[ch]) * w[p]) >> 8;
                // The mask wraps the coordinate. For width 4 it is 0x3FFFF: 3.75 plus a step of
                // 0.5 is 0x44000, which becomes 0x4000, or 0.25.
                us[p] = (us[p] + layer.stepU) & layer.maskU;
            }
            for (int ch = 0; ch < 4; ++ch)
                row[x * 4 + ch] =
                    job.linear ? uint8_t(std::min(std::lround(std::sqrt(facc[ch]) * 255.0f), 255l)) : uint8_t(std::min(acc[ch], 255u));
        }
        for (int p = 0; p < layers; ++p)
            vs[p] = (vs[p] + job.layers[p].stepV) & job.layers[p].maskV;
    }
}

namespace
{
// Two channels a word: (c × w) >> 8 of red and blue (or green and alpha)
// stay in their own 16-bit halves, since each product is below 2^16; the
// halves' sums stay below 2^16 for up to 258 layers.
constexpr int kMaxPackedLayers = 256;

// The texels the packed blends read, in the plain loop's order. Every row
// walks the same columns: the alpha map's and each layer's (u restarts at
// its start on each row); v steps once a row.
struct PackedWalk
{
    const BasemapBlendJob& job;
    const int layers;
    const uint32_t alphaStep;
    std::vector<uint32_t> alphaColumns;
    std::vector<uint32_t> layerColumns;
    std::vector<uint32_t> vs;
    std::vector<const ColorRGBA32*> rows;

    // The job is held by reference and must outlive the walk. alphaStep reads the job member, so
    // job has to stay declared before it.
    PackedWalk(const BasemapBlendJob& blendJob, int layerCount)
        : job(blendJob)
        , layers(layerCount)
        , alphaStep(uint32_t((uint64_t(job.alphaResolution) * 65536u) / uint32_t(job.side)))
        , alphaColumns(static_cast<size_t>(job.side))
        , layerColumns(size_t(job.side) * size_t(layers))
        , vs(static_cast<size_t>(layers))
        , rows(static_cast<size_t>(layers))
    {
        const int base = job.side;
        for (int x = 0; x < base; ++x)
            alphaColumns[size_t(x)] = uint32_t((uint64_t(x) * alphaStep) >> 16) * uint32_t(layers);
        for (int p = 0; p < layers; ++p)
        {
            const BasemapLayerSampling& layer = job.layers[p];
            uint32_t u = layer.startU;
            for (int x = 0; x < base; ++x)
            {
                // Columns are grouped by output texel, then by layer, so the inner loops read them
                // in sequence.
                layerColumns[size_t(x) * layers + p] = u >> 16;
                u = (u + layer.stepU) & layer.maskU;
            }
            vs[size_t(p)] = layer.startV;
        }
    }

    // Points rows at row z of each layer and returns row z's weights.
    const uint8_t* NextRow(int z)
    {
        // Moves v on by one step whatever z is, so NextRow must be called once per row, in
        // ascending order from 0.
        for (int p = 0; p < layers; ++p)
        {
            const BasemapLayerSampling& layer = job.layers[p];
            rows[size_t(p)] = layer.pixels + size_t(vs[size_t(p)] >> 16) * layer.width;
            vs[size_t(p)] = (vs[size_t(p)] + layer.stepV) & layer.maskV;
        }
        return job.weights + size_t((uint64_t(z) * alphaStep) >> 16) * size_t(job.alphaResolution) * size_t(layers);
    }
};

// A kLayers of 0 means the count is known only at run time; other values fix the inner loop's
// length at compile time.
template<int kLayers>
void BlendGammaPacked(const BasemapBlendJob& job, int layerCount)
{
    const int layers = kLayers > 0 ? kLayers : layerCount;
    const int base = job.side;
    PackedWalk walk(job, layers);
    for (int z = 0; z < base; ++z)
    {
        uint8_t* out = job.output + size_t(z) * job.rowPitch;
        const uint8_t* alphaRow = walk.NextRow(z);
        const uint32_t* columns = walk.layerColumns.data();
        for (int x = 0; x < base; ++x, columns += layers)
        {
            const uint8_t* w = alphaRow + walk.alphaColumns[size_t(x)];
            uint32_t rb = 0, ga = 0;
            for (int p = 0; p < layers; ++p)
            {
                uint32_t word;
                std::memcpy(&word, walk.rows[size_t(p)] + columns[p], 4);
                const uint32_t weight = w[p];
                // Red 200 and blue 100 at weight 129 give 0x326464C8. Shifted by 8 that is
                // 0x00326464, and the mask removes blue's low byte from red's half, leaving blue
                // 50 and red 100.
                rb += (((word & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
                ga += ((((word >> 8) & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
            }
            // Clamping waits until the layers are summed, as in the plain loop; clamping earlier
            // could not be undone by the mask and would change nothing but cost.
            const uint32_t red = std::min(rb & 0xFFFFu, 255u), blue = std::min(rb >> 16, 255u);
            const uint32_t green = std::min(ga & 0xFFFFu, 255u), alpha = std::min(ga >> 16, 255u);
            const uint8_t bytes[4] = {uint8_t(red), uint8_t(green), uint8_t(blue), uint8_t(alpha)};
            std::memcpy(out + size_t(x) * 4, bytes, 4);
        }
    }
}
// Groups of four layers, one texel at a time in 16-bit lanes: the products
// and their shifts are the plain loop's, and the saturating pack is its
// clamp while the sums stay below 2^15 (up to 128 layers).
constexpr int kMaxVectorLayers = 128;

template<int kGroups>
void BlendGammaVector(const BasemapBlendJob& job, int groupCount)
{
    const int groups = kGroups > 0 ? kGroups : groupCount;
    const int layers = groups * 4;
    const int base = job.side;
    PackedWalk walk(job, layers);
    const __m128i zero = _mm_setzero_si128();
    for (int z = 0; z < base; ++z)
    {
        uint8_t* out = job.output + size_t(z) * job.rowPitch;
        const uint8_t* alphaRow = walk.NextRow(z);
        const uint32_t* columns = walk.layerColumns.data();
        for (int x = 0; x < base; ++x, columns += layers)
        {
            const uint8_t* w = alphaRow + walk.alphaColumns[size_t(x)];
            __m128i sum = zero;
            for (int g = 0; g < groups; ++g)
            {
                const int p = g * 4;
                int32_t texel[4], weights;
                // The four layers have separate columns, so their texels are gathered one by one.
                for (int i = 0; i < 4; ++i)
                    std::memcpy(&texel[i], walk.rows[size_t(p + i)] + columns[p + i], 4);
                std::memcpy(&weights, w + p, 4);
                const __m128i texels = _mm_set_epi32(texel[3], texel[2], texel[1], texel[0]);
                // w0 … w3 each over the four channels of its texel.
                __m128i spread = _mm_unpacklo_epi8(_mm_cvtsi32_si128(weights), zero);
                // The lanes now hold w0 w0 w1 w1 w2 w2 w3 w3. Unpacking them once more in 32-bit
                // pairs gives four copies of w0 and w1 for the low texels, and of w2 and w3 for
                // the high ones.
                spread = _mm_unpacklo_epi16(spread, spread);
                // The largest product, 255 x 255 = 65025, fits an unsigned 16-bit lane, so the low
                // half is the full product and the shift below has to be the logical one.
                const __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(texels, zero), _mm_unpacklo_epi32(spread, spread));
                const __m128i high = _mm_mullo_epi16(_mm_unpackhi_epi8(texels, zero), _mm_unpackhi_epi32(spread, spread));
                sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8)));
            }
            // The lower four lanes hold layers 0 and 2 of each group and the upper four hold 1 and
            // 3; this adds them together. The pack reads lanes as signed, and 128 layers of at
            // most 254 reach 32512, still below 32768.
            sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
            const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(sum, zero));
            std::memcpy(out + size_t(x) * 4, &packed, 4);
        }
    }
}
} // namespace

void BlendBasemap(const BasemapBlendJob& job)
{
    static_assert(sizeof(ColorRGBA32) == 4 && std::endian::native == std::endian::little, "a texel's word holds red in its low byte");
    // Linear jobs need the float path, and beyond 256 layers the 16-bit halves could carry into
    // each other.
    if (job.linear || job.layerCount > kMaxPackedLayers)
    {
        BlendBasemapPlain(job);
        return;
    }
    // Counts divisible by 4 from 132 to 256 fail the second test and go to the packed loop below.
    if (job.layerCount % 4 == 0 && job.layerCount <= kMaxVectorLayers)
    {
        switch (job.layerCount)
        {
        case 4: BlendGammaVector<1>(job, 1); break;
        case 8: BlendGammaVector<2>(job, 2); break;
        // Twelve layers, for example, run here as three groups counted at run time.
        default: BlendGammaVector<0>(job, job.layerCount / 4); break;
        }
        return;
    }
    switch (job.layerCount)
    {
    case 1: BlendGammaPacked<1>(job, 1); break;
    case 2: BlendGammaPacked<2>(job, 2); break;
    case 3: BlendGammaPacked<3>(job, 3); break;
    case 5: BlendGammaPacked<5>(job, 5); break;
    default: BlendGammaPacked<0>(job, job.layerCount); break;
    }
}
