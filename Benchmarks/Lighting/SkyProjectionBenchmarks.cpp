// The projection of one 128 x 128 sky face of four floats per texel onto
// spherical harmonics (a linear probe in linear space, so no power is
// taken), through ProjectSkyboxFace and beside a plain loop of the same
// arithmetic over the same texels: texel direction and weight, the nine
// basis values, 27 weighted sums and the weight sum in float, scaled once at
// the end. Figures only: nothing here asserts a time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "Runtime/Lighting/SkyboxProjection.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
// Projects one synthetic sky face onto 27 coefficients, through the engine's function and through
// PlainProjection. Both read the same static image, built on first use, and use the same face axes
// with the third negated, so they see the same texel directions. Each iteration starts from zeroed
// coefficients, and the rate counts texels.
constexpr int kFace = kSkyboxSHFaceSize;

struct SkyFace
{
    Image image{kFace, kFace, kTexFormatARGBFloat};
    SkyFace()
    {
        for (int y = 0; y < kFace; ++y)
            for (int x = 0; x < kFace; ++x)
            {
                // Alpha comes first in memory, then red rising with x, green rising with y and a
                // blue wave between 0.25 and 0.75, so the three channels give different sums.
                const float argb[4] = {1.0f, float(x) / kFace, float(y) / kFace, 0.5f + 0.25f * std::sin(float(x + y) * 0.1f)};
                std::memcpy(image.GetRowPtr(y) + size_t(x) * sizeof(argb), argb, sizeof(argb));
            }
    }
};

const SkyFace& TheFace()
{
    static const SkyFace face;
    return face;
}

void BM_ProjectSkyboxFace(benchmark::State& state)
{
    const ImageReference& image = TheFace().image;
    const SkyboxFaceAxes& axes = kSkyboxFaceAxes[4];
    for (auto _ : state)
    {
        SphericalHarmonicsL2 sh;
        sh.SetZero();
        ProjectSkyboxFace(image, true, true, axes.first, axes.second, axes.third * -1.0f, sh);
        benchmark::DoNotOptimize(sh);
    }
    state.SetItemsProcessed(state.iterations() * kFace * kFace);
}
BENCHMARK(BM_ProjectSkyboxFace);

// Adds the projection of one face to out, which must therefore hold zeros or earlier sums on
// entry. first and second span the face and centre points to its middle.
void PlainProjection(const ImageReference& image, const Vector3f& first, const Vector3f& second, const Vector3f& centre,
                     SphericalHarmonicsL2& out)
{
    float sums[27] = {};
    float weight = 0.0f;
    // Equals 2 / kFace, the distance between texel centres. For 128 texels it is 0.015625, and the
    // centres run from -0.9921875 to 0.9921875.
    const float step = 2.0f * (1.0f - 1.0f / kFace) / float(kFace - 1);
    for (int j = 0; j < kFace; ++j)
    {
        const float v = -1.0f + 1.0f / kFace + float(j) * step;
        const float* row = reinterpret_cast<const float*>(image.GetRowPtr(j));
        for (int i = 0; i < kFace; ++i)
        {
            const float u = -1.0f + 1.0f / kFace + float(i) * step;
            const float t = 1.0f / (1.0f + u * u + v * v);
            // Weights a texel by the solid angle it covers: about 4 in the middle of the face and
            // about 0.77 near a corner, where u and v approach 1.
            const float w = 4.0f * t * std::sqrt(t);
            Vector3f d = centre + first * u + second * v;
            // The basis polynomials below hold only for a unit direction.
            d = d * (1.0f / std::sqrt(Dot(d, d)));
            const float basis[9] = {0.2820948f,
                                    -0.48860251903533936f * d.y,
                                    0.48860251903533936f * d.z,
                                    -0.48860251903533936f * d.x,
                                    1.0925484895706177f * d.x * d.y,
                                    -1.0925484895706177f * d.y * d.z,
                                    0.946174681186676f * (d.z * d.z - 1.0f / 3.0f),
                                    -1.0925484895706177f * d.x * d.z,
                                    0.5462742447853088f * (d.x * d.x - d.y * d.y)};
            for (int c = 0; c < 3; ++c)
            {
                // The + 1 skips alpha. Coefficients are stored nine to a channel, so green's third
                // is at 1 * 9 + 2 = 11.
                const float value = row[i * 4 + c + 1] * w;
                for (int k = 0; k < 9; ++k)
                    sums[c * 9 + k] += value * basis[k];
            }
            weight += w;
        }
    }
    const float* normalization = GetSHNormalization();
    // Dividing by the summed weight makes this face count as exactly a sixth of the full sphere, 4
    // pi / 6, whatever the discrete weights add up to.
    const float factor = 12.566370964050293f / weight / 6.0f;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
            out.sh[c * 9 + k] += sums[c * 9 + k] * normalization[k] * factor;
}

void BM_PlainFaceProjectionLoop(benchmark::State& state)
{
    const ImageReference& image = TheFace().image;
    const SkyboxFaceAxes& axes = kSkyboxFaceAxes[4];
    for (auto _ : state)
    {
        SphericalHarmonicsL2 sh;
        sh.SetZero();
        PlainProjection(image, axes.first, axes.second, axes.third * -1.0f, sh);
        benchmark::DoNotOptimize(sh);
    }
    state.SetItemsProcessed(state.iterations() * kFace * kFace);
}
BENCHMARK(BM_PlainFaceProjectionLoop);
} // namespace
