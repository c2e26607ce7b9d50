/*
 * Samples a particle colour straight from the stored gradients, or flattens them into key tables
 * for repeated sampling.
 */
#include "Runtime/Particles/Modules/MinMaxGradient.h"

void FastGradient::InitFromGradient(const Gradient& gradient)
{
    FlattenedGradient flat;
    gradient.FlattenGradient(flat);
    keyCount = flat.count;
    // Slots past the key count are zeroed, so the whole table is defined.
    for (int i = 0; i < 16; ++i)
    {
        const bool used = i < flat.count;
        colors[i] = used ? flat.colors[i].GetUInt32() : 0u;
        times[i] = used ? flat.times[i] : 0u;
        inverseDeltas[i] = used ? flat.scales[i] : 0u;
    }
}

ColorRGBA32 MinMaxGradient::Evaluate(float t, int b) const
{
    switch (minMaxState)
    {
    case kMinMaxGradientColor: return maxColor;
    case kMinMaxGradientGradient: return maxGradient.Evaluate(t);
    case kMinMaxGradientRandomColors: return LerpColor32(minColor, maxColor, b);
    default: return LerpGradients(*this, t, b);
    }
}

void MinMaxGradient::InitFastGradients(FastGradient out[2]) const
{
    // In the other modes out[1] stays unwritten, so LerpFastGradients needs a pair built in mode
    // 3.
    out[0].InitFromGradient(maxGradient);
    if (minMaxState == kMinMaxGradientRandomGradients)
        out[1].InitFromGradient(minGradient);
}
