#pragma once
// What the sky tests expect of a projected sky: the stored probe of a sky
// colour function, Σ over the cube faces of ∫ colour × Y dω times each
// coefficient's normalisation factor, by a fine midpoint rule over each face
// and the real SH basis written from its square roots (nothing shared with
// the projection's own code).
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

inline constexpr double kSkyTestPi = 3.14159265358979323846;

// The real SH basis Y0 … Y8 in the coefficient order of SphericalHarmonicsL2.
inline void SkyTestRealBasis(double x, double y, double z, double out[9])
{
    const double c0 = 0.5 * std::sqrt(1.0 / kSkyTestPi);
    const double c1 = std::sqrt(3.0 / (4.0 * kSkyTestPi));
    const double c2 = 0.5 * std::sqrt(15.0 / kSkyTestPi);
    const double c20 = 0.25 * std::sqrt(5.0 / kSkyTestPi);
    out[0] = c0;
    out[1] = -c1 * y;
    out[2] = c1 * z;
    out[3] = -c1 * x;
    out[4] = c2 * x * y;
    out[5] = -c2 * y * z;
    out[6] = c20 * (3.0 * z * z - 1.0);
    out[7] = -c2 * x * z;
    out[8] = 0.5 * c2 * (x * x - y * y);
}

// colourAt (face, unit direction x, y, z, rgb out) for faces +X, -X, +Y,
// -Y, +Z, -Z.
template<class ColourAt>
SphericalHarmonicsL2 SkyReferenceProbe(ColourAt colourAt, int samples = 400)
{
    double sums[3][9] = {};
    for (int face = 0; face < 6; ++face)
    {
        const int axis = face / 2;
        const double sign = face % 2 == 0 ? 1.0 : -1.0;
        for (int a = 0; a < samples; ++a)
            for (int b = 0; b < samples; ++b)
            {
                const double p = -1.0 + (2.0 * a + 1.0) / samples, q = -1.0 + (2.0 * b + 1.0) / samples;
                double point[3];
                point[axis] = sign;
                point[(axis + 1) % 3] = p;
                point[(axis + 2) % 3] = q;
                const double r2 = 1.0 + p * p + q * q;
                const double r = std::sqrt(r2);
                // dω = dp dq / r³ on the face at distance 1.
                const double solidAngle = (2.0 / samples) * (2.0 / samples) / (r2 * r);
                double basis[9], rgb[3];
                SkyTestRealBasis(point[0] / r, point[1] / r, point[2] / r, basis);
                colourAt(face, point[0] / r, point[1] / r, point[2] / r, rgb);
                for (int c = 0; c < 3; ++c)
                    for (int k = 0; k < 9; ++k)
                        sums[c][k] += rgb[c] * basis[k] * solidAngle;
            }
    }
    const double sqrtPi = std::sqrt(kSkyTestPi);
    const double normalization[9] = {1.0 / (2.0 * sqrtPi),
                                     -std::sqrt(3.0) / (3.0 * sqrtPi),
                                     std::sqrt(3.0) / (3.0 * sqrtPi),
                                     -std::sqrt(3.0) / (3.0 * sqrtPi),
                                     std::sqrt(15.0) / (8.0 * sqrtPi),
                                     -std::sqrt(15.0) / (8.0 * sqrtPi),
                                     std::sqrt(5.0) / (16.0 * sqrtPi),
                                     -std::sqrt(15.0) / (8.0 * sqrtPi),
                                     std::sqrt(15.0) / (16.0 * sqrtPi)};
    SphericalHarmonicsL2 out;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
            out.GetCoefficient(c, k) = float(sums[c][k] * normalization[k]);
    return out;
}

// A sky of one colour per face (+X, -X, +Y, -Y, +Z, -Z), each channel
// raised to exponent.
inline SphericalHarmonicsL2 FaceColourReference(const ColorRGBAf colours[6], double exponent)
{
    return SkyReferenceProbe([&](int face, double, double, double, double rgb[3]) {
        rgb[0] = std::pow(double(colours[face].r), exponent);
        rgb[1] = std::pow(double(colours[face].g), exponent);
        rgb[2] = std::pow(double(colours[face].b), exponent);
    });
}

inline void ExpectProbeNear(const SphericalHarmonicsL2& actual, const SphericalHarmonicsL2& expected, float tolerance)
{
    for (int i = 0; i < kSHFloatCount; ++i)
        EXPECT_NEAR(actual.sh[i], expected.sh[i], tolerance) << "coefficient " << i;
}
