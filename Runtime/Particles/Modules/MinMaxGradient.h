#pragma once
// A particle colour that is a constant, a gradient, or a random blend of two
// colours or two gradients, and the packed-colour arithmetic the particle
// modules share. FastGradient is a gradient merged into one key table that a
// module builds on its stack once per update. Plain data: any thread reads;
// nothing is reported.
#include <cstdint>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Color/Gradient.h"

enum MinMaxGradientMode
{
    kMinMaxGradientColor = 0,
    kMinMaxGradientGradient = 1,
    kMinMaxGradientRandomColors = 2,
    kMinMaxGradientRandomGradients = 3
};

// a towards c by f / 256, per channel, in wrap-around word arithmetic.
inline ColorRGBA32 LerpColor32(ColorRGBA32 a, ColorRGBA32 c, int f)
{
    const uint32_t aw = a.GetUInt32();
    const uint32_t cw = c.GetUInt32();
    const uint32_t uf = uint32_t(f);
    const uint32_t aRB = aw & 0x00FF00FFu;
    const uint32_t aGA = aw & 0xFF00FF00u;
    const uint32_t rb = (aRB + ((((cw & 0x00FF00FFu) - aRB) * uf) >> 8)) & 0x00FF00FFu;
    const uint32_t ga = (aGA + ((((cw >> 8) & 0x00FF00FFu) - (aGA >> 8)) * uf)) & 0xFF00FF00u;
    return ColorRGBA32(rb | ga);
}

// Per channel (a × (c + 1)) >> 8: 255 keeps the channel.
inline ColorRGBA32 MultiplyColor32(ColorRGBA32 a, ColorRGBA32 c)
{
    return ColorRGBA32(uint8_t((a.r * (c.r + 1)) >> 8), uint8_t((a.g * (c.g + 1)) >> 8), uint8_t((a.b * (c.b + 1)) >> 8),
                       uint8_t((a.a * (c.a + 1)) >> 8));
}

struct FastGradient
{
    uint32_t colors[16];
    // 16-bit time fractions, sorted, each time once.
    uint32_t times[16];
    // Entry i >= 1: 2^24 / (times[i] - times[i - 1]) + 1.
    uint32_t inverseDeltas[16];
    int keyCount;

    void InitFromGradient(const Gradient& gradient);

    ColorRGBA32 Evaluate(float t) const
    {
        if (keyCount < 2)
            return ColorRGBA32(0xFFFFFFFFu);
        uint32_t w = NormalizedToWord(t);
        if (w < times[0])
            w = times[0];
        if (w > times[keyCount - 1])
            w = times[keyCount - 1];
        for (int i = 1; i < keyCount; ++i)
        {
            if (w <= times[i])
            {
                const uint32_t f = ((w - times[i - 1]) * inverseDeltas[i]) >> 16;
                return LerpColor32(ColorRGBA32(colors[i - 1]), ColorRGBA32(colors[i]), int(f));
            }
        }
        return ColorRGBA32(colors[keyCount - 1]);
    }
};

class MinMaxGradient
{
public:
    MinMaxGradient() : minColor(255, 255, 255, 255), maxColor(255, 255, 255, 255), minMaxState(kMinMaxGradientColor) {}

    static const char* GetTypeString() { return "MinMaxGradient"; }

    // The general rules, per call: mode 0 maxColor, 1 maxGradient (t),
    // 2 the colours blended by b, 3 (and any other) the gradients blended by b.
    ColorRGBA32 Evaluate(float t, int b) const;
    // The max table always; the min table only in mode 3.
    void InitFastGradients(FastGradient out[2]) const;

    MinMaxGradientMode GetMode() const { return MinMaxGradientMode(minMaxState); }
    void SetMode(int mode) { minMaxState = int16_t(mode); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
    }

    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA32 minColor;
    ColorRGBA32 maxColor;
    int16_t minMaxState;
};

inline ColorRGBA32 LerpFastGradients(const FastGradient pair[2], float t, int b)
{
    return LerpColor32(pair[1].Evaluate(t), pair[0].Evaluate(t), b);
}

inline ColorRGBA32 LerpGradients(const MinMaxGradient& g, float t, int b)
{
    return LerpColor32(g.minGradient.Evaluate(t), g.maxGradient.Evaluate(t), b);
}
