/*
 * Answers colour space queries through one replaceable set of callbacks and converts colour
 * channels between gamma and linear by piecewise curves. The queries call the shared hooks each
 * time, so an answer can change after SetMathHooks, while the conversions touch no shared state.
 */
#include "Runtime/Math/Color/ColorSpace.h"

#include "Runtime/Math/MathHooks.h"

#include <cmath>

namespace
{
MathHooks s_Hooks;
}

const MathHooks& GetMathHooks() { return s_Hooks; }
void SetMathHooks(const MathHooks& hooks) { s_Hooks = hooks; }

bool DeviceSupportsSRGB() { return s_Hooks.deviceSupportsSRGB != nullptr && s_Hooks.deviceSupportsSRGB(); }

int GetActiveColorSpace()
{
    int space = kUninitializedColorSpace;
    if (s_Hooks.playerSettingsColorSpace == nullptr || !s_Hooks.playerSettingsColorSpace(space))
        return kUninitializedColorSpace;
    if (!DeviceSupportsSRGB())
        return kGammaColorSpace;
    return space;
}

float GammaToLinearSpace(float value)
{
    // Negative values stay in this branch, so pow never gets a negative base, for which it would
    // return NaN; -0.5 gives about -0.0387.
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    return std::pow(value, 2.2f);
}

float LinearToGammaSpace(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 0.41666f) - 0.055f;
    return std::pow(value, 0.45454547f);
}

ColorRGBAf GammaToLinearSpace(const ColorRGBAf& color)
{
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

ColorRGBAf LinearToGammaSpace(const ColorRGBAf& color)
{
    return ColorRGBAf(LinearToGammaSpace(color.r), LinearToGammaSpace(color.g), LinearToGammaSpace(color.b), color.a);
}
