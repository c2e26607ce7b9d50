/*
 * Fills wind parameters with a different number in each float by walking the struct as a float
 * array, so a swapped field shows.
 */
#include "Runtime/Terrain/Wind/Fixtures/WindFixtures.h"

#include <cstddef>

float& WindParameterFloat(SpeedTreeWindParameters& params, size_t offset)
{
    // The stored part is a run of floats followed by the switches.
    return *reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(&params) + offset);
}

SpeedTreeWindParameters MakeDistinctWindParameters(uint32_t switchMask)
{
    SpeedTreeWindParameters params;
    // Stops at the switches; float 0 gets 1000.25, float 336 gets 1336.25.
    for (size_t i = 0; i < offsetof(SpeedTreeWindParameters, m_abOptions) / 4; ++i)
        WindParameterFloat(params, i * 4) = 1000.0f + float(i) + 0.25f;
    for (int n = 0; n < kWindOptionCount; ++n)
        params.m_abOptions[n] = (switchMask >> n) & 1u;
    return params;
}
