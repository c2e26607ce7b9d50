#pragma once
// Second-order spherical harmonics of light probes: nine coefficients per
// colour channel, coefficient k of channel c at index 9c + k. Plain value:
// any thread, no allocation, no error reports. Directions are used as given
// (unit length expected); colour alpha is ignored.
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

enum
{
    kSHCoefficientCount = 9,
    kSHChannelCount = 3,
    kSHFloatCount = kSHCoefficientCount * kSHChannelCount
};

// The normalisation constants K(0 ... 8) the stored coefficients carry.
const float* GetSHNormalization();

struct SphericalHarmonicsL2
{
    float sh[kSHFloatCount];

    static constexpr const char* GetTypeString() { return "SphericalHarmonicsL2"; }

    float& GetCoefficient(int channel, int k) { return sh[channel * kSHCoefficientCount + k]; }
    float GetCoefficient(int channel, int k) const { return sh[channel * kSHCoefficientCount + k]; }

    void SetZero();
    SphericalHarmonicsL2& operator+=(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    void AddAmbientLight(const ColorRGBAf& color);
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);
    // l1: four floats per channel: constant, x-term, y-term, z-term.
    void SetFromL1(const float* l1);
    void AddWeightedL1(const float* l1, float weight);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[kSHFloatCount] = {"sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]",
                                                          "sh[ 7]", "sh[ 8]", "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]",
                                                          "sh[14]", "sh[15]", "sh[16]", "sh[17]", "sh[18]", "sh[19]", "sh[20]",
                                                          "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
        for (int i = 0; i < kSHFloatCount; ++i)
            transfer.Transfer(sh[i], kNames[i]);
    }
};

// Nine four-wide vectors (red, green, blue, spare) for the products below.
struct alignas(16) SHVector4
{
    float v[4];
};
struct SHCoefficients4
{
    SHVector4 k[kSHCoefficientCount];
};

// Projection of the product of the two functions onto the same nine basis
// functions, lane by lane.
void SHProduct(const SHCoefficients4& a, const SHCoefficients4& b, SHCoefficients4& out);
void SHSquare(const SHCoefficients4& a, SHCoefficients4& out);

// Converts an interpolated linear probe to gamma space in place.
void ConvertSHToGammaSpace(SphericalHarmonicsL2& sh);
