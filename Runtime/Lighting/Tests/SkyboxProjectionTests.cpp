// The projection of sky face images onto spherical harmonics, checked
// against the integrals of SkyReference.h; and the scaled ambient colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Lighting/SkyboxProjection.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Lighting/Tests/SkyReference.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
// An n x n face of one colour: four floats A, R, G, B (format 6) or four
// bytes A, R, G, B (format 5) per texel.
void FillSkyFace(Image& image, const float argb[4])
{
    // The colour is given in stored units: floats go in as they are, while for bytes each value is
    // cast directly, so 64.0 becomes 64 and a fraction such as 0.5 would become 0.
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            // Each format other than ARGBFloat is written as four bytes a texel, so callers may
            // pass only these two layouts.
            if (image.GetFormat() == kTexFormatARGBFloat)
                std::memcpy(image.GetRowPtr(y) + size_t(x) * 16, argb, 16);
            else
                for (int c = 0; c < 4; ++c)
                    image.GetRowPtr(y)[size_t(x) * 4 + size_t(c)] = uint8_t(argb[c]);
        }
}

// ProjectSkyboxFace adds to the probe it is given, so the probe is zeroed once and then collects
// all six faces. The images must come in the order of kSkyboxFaceAxes.
SphericalHarmonicsL2 ProjectSkySixFaces(const std::vector<std::unique_ptr<Image>>& faces, bool linearSpace, bool linearProbe)
{
    SphericalHarmonicsL2 out;
    out.SetZero();
    for (int f = 0; f < 6; ++f)
    {
        const SkyboxFaceAxes& axes = kSkyboxFaceAxes[f];
        // The third axis points away from the face, so it is negated to give the direction of the
        // face's centre.
        ProjectSkyboxFace(*faces[size_t(f)], linearSpace, linearProbe, axes.first, axes.second, axes.third * -1.0f, out);
    }
    return out;
}

} // namespace

TEST(SkyboxProjection, ASkyOfOneColourPerFaceMatchesTheFaceIntegrals)
{
    const ColorRGBAf colours[6] = {{1.0f, 0.0f, 0.0f, 1}, {0.0f, 1.0f, 0.0f, 1},   {0.0f, 0.0f, 1.0f, 1},
                                   {0.5f, 0.5f, 0.0f, 1}, {0.0f, 0.25f, 0.75f, 1}, {0.125f, 0.0f, 0.5f, 1}};
    std::vector<std::unique_ptr<Image>> faces;
    for (const ColorRGBAf& c : colours)
    {
        faces.push_back(std::make_unique<Image>(kSkyboxSHFaceSize, kSkyboxSHFaceSize, kTexFormatARGBFloat));
        const float argb[4] = {1.0f, c.r, c.g, c.b};
        FillSkyFace(*faces.back(), argb);
    }
    // Float faces in linear space make a linear probe of the values as they are.
    const SphericalHarmonicsL2 projected = ProjectSkySixFaces(faces, true, true);
    // The colours are listed in the face order of the reference, +X, -X, +Y, -Y, +Z, -Z, so an
    // axis table in another order would show up as a mismatch.
    const SphericalHarmonicsL2 reference = FaceColourReference(colours, 1.0);
    // The projection sums over its texels and the reference over 400 × 400 midpoints a face, so
    // the two agree only to within the error of both sums.
    ExpectProbeNear(projected, reference, 1e-3f);
    // The faces are not alike, so the axis terms and the zonal and sectoral
    // terms carry light (the mixed terms vanish on every face): a face taken
    // for another would not pass.
    for (int k : {1, 2, 3, 6, 8})
        EXPECT_GT(std::fabs(reference.GetCoefficient(0, k)) + std::fabs(reference.GetCoefficient(2, k)), 0.01f) << k;
}

// Float faces are converted only when the two spaces differ: 1 / 2.2 = 0.4545 from linear to
// gamma, 2.2 from gamma to linear. Byte faces ignore linearSpace: the power is 2.2 for a linear
// probe and 1 for a gamma probe, with a scale of 1 / 255 = 0.003921569.
TEST(SkyboxProjection, ExponentAndScaleFollowTheImageFormatAndTheColourSpaces)
{
    // A constant sky of value x gives only the constant term x^e × 2√π × 0.2820948.
    const struct
    {
        TextureFormat format;
        bool linearSpace, linearProbe;
        float exponent, scale;
    } rows[] = {
        {kTexFormatARGBFloat, true, true, 1.0f, 1.0f},       {kTexFormatARGBFloat, true, false, 0.45454547f, 1.0f},
        {kTexFormatARGBFloat, false, true, 2.2f, 1.0f},      {kTexFormatARGBFloat, false, false, 1.0f, 1.0f},
        {kTexFormatARGB32, true, true, 2.2f, 0.003921569f},  {kTexFormatARGB32, true, false, 1.0f, 0.003921569f},
        {kTexFormatARGB32, false, true, 2.2f, 0.003921569f}, {kTexFormatARGB32, false, false, 1.0f, 0.003921569f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(int(row.format)) + (row.linearSpace ? " linear space" : " gamma space") +
                     (row.linearProbe ? " linear probe" : " gamma probe"));
        float exponent = 0, scale = 0;
        ASSERT_TRUE(GetSkyboxFaceExponentAndScale(row.format, row.linearSpace, row.linearProbe, exponent, scale));
        // Compared exactly, so the function must return these very floats and not merely values
        // close to them.
        EXPECT_EQ(exponent, row.exponent);
        EXPECT_EQ(scale, row.scale);

        const bool isFloat = row.format == kTexFormatARGBFloat;
        // Red, green, blue as stored: floats, or bytes 64, 128, 255.
        const float stored[4] = {isFloat ? 1.0f : 255.0f, isFloat ? 0.25f : 64.0f, isFloat ? 0.5f : 128.0f, isFloat ? 1.0f : 255.0f};
        std::vector<std::unique_ptr<Image>> faces;
        for (int f = 0; f < 6; ++f)
        {
            // 40 texels a row: one whole chunk of the sums and a short one.
            faces.push_back(std::make_unique<Image>(40, 40, row.format));
            FillSkyFace(*faces.back(), stored);
        }
        const SphericalHarmonicsL2 sh = ProjectSkySixFaces(faces, row.linearSpace, row.linearProbe);
        for (int c = 0; c < 3; ++c)
        {
            // Index c + 1 skips alpha, which is stored first. The scale comes before the power:
            // byte 64 gives (64 / 255)^2.2, about 0.048, while the other order would give about
            // 36.9.
            const double value = std::pow(double(stored[c + 1]) * double(row.scale), double(row.exponent));
            // The integral of Y0 over the sphere is 2√π, about 3.545, and the normalisation is 1 /
            // (2√π), about 0.2821. Their product is 1, so the expected term is the converted value
            // itself.
            EXPECT_NEAR(sh.GetCoefficient(c, 0), value * 2.0 * std::sqrt(kSkyTestPi) * 0.2820948, 2e-5) << "channel " << c;
            // The higher basis functions integrate to zero over the whole sphere, so a term left
            // over here means that the texels or faces are weighted unevenly.
            for (int k = 1; k < 9; ++k)
                EXPECT_NEAR(sh.GetCoefficient(c, k), 0.0f, 1e-5f) << "channel " << c << " coefficient " << k;
        }
    }
}

TEST(SkyboxProjection, ImagesItCannotReadAddNothing)
{
    float exponent = -1, scale = -1;
    for (TextureFormat format : {kTexFormatRGBA32, kTexFormatRFloat, kTexFormatRGBAFloat, kTexFormatRGBAHalf, kTexFormatRGB24})
    {
        SCOPED_TRACE(int(format));
        EXPECT_FALSE(GetSkyboxFaceExponentAndScale(format, true, true, exponent, scale));
    }
    const struct
    {
        const char* what;
        int width, height;
        TextureFormat format;
    } rows[] = {
        {"one float per texel", 8, 8, kTexFormatRFloat},
        {"RGBA bytes", 8, 8, kTexFormatRGBA32},
        {"not square", 8, 4, kTexFormatARGBFloat},
        {"a single texel", 1, 1, kTexFormatARGBFloat},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        Image image(row.width, row.height, row.format);
        // Gives every texel a value other than zero (as a float, these bytes are about 0.747), so
        // an image accepted by mistake would change the sums instead of adding nothing unnoticed.
        std::memset(image.GetImageData(), 0x3F, size_t(image.GetRowBytes()) * size_t(row.height));
        SphericalHarmonicsL2 sh;
        // Each coefficient starts at its own value, so clearing the probe shows just as adding to
        // it does.
        for (int i = 0; i < kSHFloatCount; ++i)
            sh.sh[i] = float(i);
        ProjectSkyboxFace(image, true, true, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), sh);
        for (int i = 0; i < kSHFloatCount; ++i)
            EXPECT_EQ(sh.sh[i], float(i)) << i;
    }
}

TEST(SkyboxProjection, ValuesThatAreNoLightCountAsBlack)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (bool linearProbe : {true, false})
    {
        SCOPED_TRACE(linearProbe ? "linear probe, no power" : "gamma probe, power 0.4545");
        // The two faces differ only in the three texels written below, so any difference between
        // the probes comes from those.
        Image clean(8, 8, kTexFormatARGBFloat), dirty(8, 8, kTexFormatARGBFloat);
        const float plain[4] = {1.0f, 0.5f, 0.25f, 0.75f};
        FillSkyFace(clean, plain);
        FillSkyFace(dirty, plain);
        // Texels the clean face has black.
        const float black[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        // The -0.5 is used only with the power 0.4545, where a negative base and a fractional
        // exponent give NaN. With no power applied, that texel is plain black in both images.
        const float bad[3][4] = {{1.0f, nan, 0.0f, 0.0f}, {1.0f, 0.0f, inf, -inf}, {1.0f, 0.0f, 0.0f, linearProbe ? 0.0f : -0.5f}};
        for (int t = 0; t < 3; ++t)
        {
            // The offset is three texels of 16 bytes, so the fourth texel of rows 0, 1 and 2 is
            // replaced.
            std::memcpy(clean.GetRowPtr(t) + 16 * 3, black, 16);
            std::memcpy(dirty.GetRowPtr(t) + 16 * 3, bad[t], 16);
        }
        SphericalHarmonicsL2 a, b;
        a.SetZero();
        b.SetZero();
        ProjectSkyboxFace(clean, true, linearProbe, Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), a);
        ProjectSkyboxFace(dirty, true, linearProbe, Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), b);
        for (int i = 0; i < kSHFloatCount; ++i)
        {
            // A single NaN added to a sum makes the whole coefficient NaN, and this check names
            // that failure directly.
            EXPECT_TRUE(std::isfinite(b.sh[i])) << i;
            EXPECT_FLOAT_EQ(b.sh[i], a.sh[i]) << i;
        }
    }
}

namespace
{
class SkyboxAmbientColorTest : public LightingTest
{
};
} // namespace

TEST_F(SkyboxAmbientColorTest, TheScaledColoursAreTheStoredOnesTimesTheIntensityInGammaSpace)
{
    // Has to run before the first call of Settings(), while there are no render settings to read
    // from.
    EXPECT_EQ(GetAmbientSkyColorScaled(), ColorRGBAf(0, 0, 0, 0)) << "no render settings";
    RenderSettings& settings = Settings();
    settings.SetAmbientSkyColor(ColorRGBAf(0.5f, 0.25f, 0.125f, 0.5f));
    settings.SetAmbientEquatorColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f));
    settings.SetAmbientGroundColor(ColorRGBAf(0.0f, 0.5f, 1.0f, 0.25f));
    settings.SetAmbientIntensity(2.0f);
    // The same numbers are expected in both spaces, since the stored colour is scaled without
    // conversion. Alpha is scaled too (0.5 × 2 = 1), and nothing is clamped: the ground's blue
    // goes from 1 to 2.
    for (int space : {0, 1})
    {
        SCOPED_TRACE(space);
        g_TestColorSpace = space;
        EXPECT_EQ(GetAmbientSkyColorScaled(), ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
        EXPECT_EQ(GetAmbientEquatorColorScaled(), ColorRGBAf(0.2f, 0.4f, 0.6f, 2.0f));
        EXPECT_EQ(GetAmbientGroundColorScaled(), ColorRGBAf(0.0f, 1.0f, 2.0f, 0.5f));
    }
}
