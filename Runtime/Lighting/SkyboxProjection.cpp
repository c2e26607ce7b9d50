/*
 * Projects one square sky image onto nine spherical harmonic coefficients per colour channel, and
 * scales the scene's ambient colours by their intensity. ProjectSkyboxFace derives a power and a
 * scale from the image format, picks a matching texel reader and passes it to SumSkyFace, which
 * gathers weighted sums in floats per row and doubles per face. The sums are then normalized to
 * one sixth of the sphere and added to the output. Because the output is added to, the caller
 * zeroes it once and then passes the six faces in turn.
 */
#include "Runtime/Lighting/SkyboxProjection.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/TextureFormat.h"

// In each entry third is first cross second, so the axes form a pure rotation and do not mirror:
// for entry 0, (0,0,-1) x (0,-1,0) = (-1,0,0). The same axes serve to draw a face and to turn its
// texels back into directions.
const SkyboxFaceAxes kSkyboxFaceAxes[6] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)}, {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},   {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},  {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
};
// Indexed by face, not by pass: face 0 (+X) is drawn with pass 2 and face 4 (+Z) with pass 0.
const int kSkyboxFacePasses[6] = {2, 3, 4, 5, 0, 1};

namespace
{
constexpr float kSkySHBand0 = 0.2820948f;
constexpr float kSkySHBand1 = 0.48860251903533936f;
constexpr float kSkySHBand2 = 1.0925484895706177f;
// Goes with z * z - 1/3, so the factor 3 of the usual 3 * z * z - 1 form is already in it.
constexpr float kSkySHBand2Zonal = 0.946174681186676f;
constexpr float kSkySHBand2Sectoral = 0.5462742447853088f;
constexpr double kSkyFourPi = 12.566370964050293;

struct SkyFaceSums
{
    // Doubles keep rounding errors small: a 128 x 128 face adds up 16384 texels.
    double channel[3][kSHCoefficientCount] = {};
    // Total of the texel weights. The result is divided by it, so the weights need to be right
    // only relative to each other.
    double weight = 0.0;
};

// Channel values of one texel (red, green, blue), already scaled and raised
// to the exponent; the power is taken only when it is not 1.
template<bool TakePower>
struct SkyFloatTexels
{
    float exponent;
    void Read(const uint8_t* row, int i, float rgb[3]) const
    {
        float argb[4];
        // Element 0 is alpha and is skipped, hence c + 1 below. Copying the bytes makes no demand
        // on the row's alignment.
        std::memcpy(argb, row + size_t(i) * sizeof(argb), sizeof(argb));
        for (int c = 0; c < 3; ++c)
        {
            // A single NaN or infinity would otherwise spread through the sums into every
            // coefficient of its channel.
            const float v = std::isfinite(argb[c + 1]) ? argb[c + 1] : 0.0f;
            // A power of a negative value has no meaning.
            if constexpr (TakePower)
                rgb[c] = v > 0.0f ? std::pow(v, exponent) : 0.0f;
            else
                rgb[c] = v;
        }
    }
};

struct SkyByteTexels
{
    float table[256];
    SkyByteTexels(float exponent, float scale)
    {
        // The power is taken once per byte value instead of three times per texel. With exponent
        // 2.2 and scale 1/255, byte 128 becomes 0.502 ^ 2.2, about 0.22.
        for (int b = 0; b < 256; ++b)
            table[b] = exponent == 1.0f ? scale * float(b) : std::pow(scale * float(b), exponent);
    }
    void Read(const uint8_t* row, int i, float rgb[3]) const
    {
        const uint8_t* argb = row + size_t(i) * 4;
        rgb[0] = table[argb[1]];
        rgb[1] = table[argb[2]];
        rgb[2] = table[argb[3]];
    }
};

// A row is taken in chunks of texels: first the weighted basis values and
// the channel values of the chunk, then the 27 sums over it in eight lanes
// (independent float sums the compiler can keep in vector registers). A
// row's lanes are added into the face's double sums.
constexpr int kSkyChunk = 32;
// kSkyChunk must stay a multiple of this, because the lane loops read t + l without a bounds
// check.
constexpr int kSkyLanes = 8;

// Adds one face to sums, not yet normalized. It relies on ProjectSkyboxFace having checked that
// the image is square with a side of at least 2.
template<class Texels>
void SumSkyFace(const ImageReference& image, const Texels& texels, const Vector3f& first, const Vector3f& second, const Vector3f& centre,
                SkyFaceSums& sums)
{
    const int n = image.GetWidth();
    const float invN = 1.0f / float(n);
    // Samples lie at texel centres: for n = 128 the step is 2 * (127/128) / 127 = 1/64, and u runs
    // from -0.9921875 to 0.9921875.
    const float step = 2.0f * (1.0f - invN) / float(n - 1);
    alignas(16) float weighted[kSHCoefficientCount][kSkyChunk];
    alignas(16) float values[3][kSkyChunk];
    alignas(16) float weights[kSkyChunk];
    for (int j = 0; j < n; ++j)
    {
        const float v = -1.0f + invN + float(j) * step;
        const uint8_t* row = image.GetRowPtr(j);
        alignas(16) float lanes[3][kSHCoefficientCount][kSkyLanes] = {};
        alignas(16) float weightLanes[kSkyLanes] = {};
        for (int i0 = 0; i0 < n; i0 += kSkyChunk)
        {
            const int count = n - i0 < kSkyChunk ? n - i0 : kSkyChunk;
            for (int t = 0; t < count; ++t)
            {
                const float u = -1.0f + invN + float(i0 + t) * step;
                const float r = 1.0f / (1.0f + u * u + v * v);
                // Proportional to the solid angle of the texel, 4 / (1 + u * u + v * v) ^ 1.5: 4
                // at the face centre, falling towards 0.77 at a corner, where a texel spans less
                // of the sphere.
                const float w = 4.0f * r * std::sqrt(r);
                Vector3f d = centre + first * u + second * v;
                d = d * (1.0f / std::sqrt(Dot(d, d)));
                weights[t] = w;
                // The index k is shared with GetSHNormalization and GetCoefficient, so the order
                // and signs of these nine terms cannot change here alone.
                weighted[0][t] = kSkySHBand0 * w;
                weighted[1][t] = -kSkySHBand1 * d.y * w;
                weighted[2][t] = kSkySHBand1 * d.z * w;
                weighted[3][t] = -kSkySHBand1 * d.x * w;
                weighted[4][t] = kSkySHBand2 * d.x * d.y * w;
                weighted[5][t] = -kSkySHBand2 * d.y * d.z * w;
                weighted[6][t] = kSkySHBand2Zonal * (d.z * d.z - 1.0f / 3.0f) * w;
                weighted[7][t] = -kSkySHBand2 * d.x * d.z * w;
                weighted[8][t] = kSkySHBand2Sectoral * (d.x * d.x - d.y * d.y) * w;
                float rgb[3];
                texels.Read(row, i0 + t, rgb);
                values[0][t] = rgb[0];
                values[1][t] = rgb[1];
                values[2][t] = rgb[2];
            }
            // The tail of a short chunk adds zeros.
            for (int t = count; t < kSkyChunk; ++t)
            {
                // The arrays are reused, so without this the lanes would add leftovers of the
                // previous chunk, or uninitialized values when n is below 32.
                weights[t] = 0.0f;
                values[0][t] = values[1][t] = values[2][t] = 0.0f;
                for (int k = 0; k < kSHCoefficientCount; ++k)
                    weighted[k][t] = 0.0f;
            }
            for (int t = 0; t < kSkyChunk; t += kSkyLanes)
                for (int l = 0; l < kSkyLanes; ++l)
                    weightLanes[l] += weights[t + l];
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < kSHCoefficientCount; ++k)
                    for (int t = 0; t < kSkyChunk; t += kSkyLanes)
                        for (int l = 0; l < kSkyLanes; ++l)
                            lanes[c][k][l] += values[c][t + l] * weighted[k][t + l];
        }
        for (int l = 0; l < kSkyLanes; ++l)
        {
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < kSHCoefficientCount; ++k)
                    sums.channel[c][k] += double(lanes[c][k][l]);
            sums.weight += double(weightLanes[l]);
        }
    }
}

// Alpha is scaled too and nothing is clamped: 0.8 at intensity 2 gives 1.6.
ColorRGBAf SkyScaledColor(const ColorRGBAf& c, float s) { return ColorRGBAf(c.r * s, c.g * s, c.b * s, c.a * s); }
} // namespace

bool GetSkyboxFaceExponentAndScale(int format, bool linearColorSpace, bool linearProbe, float& exponent, float& scale)
{
    const bool isFloat = format == kTexFormatARGBFloat;
    if (!isFloat && format != kTexFormatARGB32)
        return false;
    // Float texels count as linear only in linear colour space; byte texels count as gamma in
    // both. The power 2.2 turns gamma into linear, and 0.45454547 (1 / 2.2) does the reverse.
    if (isFloat && linearColorSpace)
        exponent = linearProbe ? 1.0f : 0.45454547f;
    else
        exponent = linearProbe ? 2.2f : 1.0f;
    scale = isFloat ? 1.0f : 0.003921569f;
    return true;
}

void ProjectSkyboxFace(const ImageReference& image, bool linearColorSpace, bool linearProbe, const Vector3f& first, const Vector3f& second,
                       const Vector3f& centre, SphericalHarmonicsL2& out)
{
    float exponent = 1.0f, scale = 1.0f;
    if (!GetSkyboxFaceExponentAndScale(image.GetFormat(), linearColorSpace, linearProbe, exponent, scale))
        return;
    const int n = image.GetWidth();
    // The texel spacing divides by n - 1.
    if (!image.HasPixels() || n < 2 || image.GetHeight() != n)
        return;
    SkyFaceSums sums;
    // Without a power, negative values are kept. The scale is not passed to the float readers
    // because it is 1 for that format.
    if (image.GetFormat() == kTexFormatARGBFloat && exponent == 1.0f)
        SumSkyFace(image, SkyFloatTexels<false>{exponent}, first, second, centre, sums);
    else if (image.GetFormat() == kTexFormatARGBFloat)
        SumSkyFace(image, SkyFloatTexels<true>{exponent}, first, second, centre, sums);
    else
        SumSkyFace(image, SkyByteTexels(exponent, scale), first, second, centre, sums);
    const float* normalization = GetSHNormalization();
    // Makes the face's weights total 4 pi / 6 whatever its size. The divisor is not zero, as n is
    // at least 2 and each weight is positive.
    const double factor = kSkyFourPi / sums.weight / 6.0;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < kSHCoefficientCount; ++k)
            out.GetCoefficient(c, k) += float(sums.channel[c][k] * double(normalization[k]) * factor);
}

ColorRGBAf GetAmbientSkyColorScaled()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? SkyScaledColor(settings->GetAmbientSkyColor(), settings->GetAmbientIntensity()) : ColorRGBAf(0, 0, 0, 0);
}

ColorRGBAf GetAmbientEquatorColorScaled()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? SkyScaledColor(settings->GetAmbientEquatorColor(), settings->GetAmbientIntensity())
                               : ColorRGBAf(0, 0, 0, 0);
}

ColorRGBAf GetAmbientGroundColorScaled()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? SkyScaledColor(settings->GetAmbientGroundColor(), settings->GetAmbientIntensity())
                               : ColorRGBAf(0, 0, 0, 0);
}
