#pragma once
// The colour space the player renders in. Main thread. The player settings
// and the graphics device come later in the start-up and answer through
// MathHooks (Runtime/Math/MathHooks.h); until they do, the answers are those
// of no settings and no device.
// The gamma conversions are plain functions of their arguments (any thread).
#include "Runtime/Math/Color/ColorRGBA.h"

enum ColorSpace
{
    kUninitializedColorSpace = -1,
    kGammaColorSpace = 0,
    kLinearColorSpace = 1
};

// -1 without player settings; the settings' space when the device supports
// sRGB; gamma (0) when it does not, or when no device has reported yet.
int GetActiveColorSpace();
// Whether the installed device reads and writes sRGB surfaces (false
// without a device).
bool DeviceSupportsSRGB();

// value / 12.92 up to 0.04045; ((value + 0.055) / 1.055)^2.4 below 1;
// value^2.2 from 1 on.
float GammaToLinearSpace(float value);
// 0 up to 0; value * 12.92 up to 0.0031308; 1.055 * value^0.41666 - 0.055
// below 1; value^0.45454547 from 1 on.
float LinearToGammaSpace(float value);
// Red, green and blue converted, alpha copied.
ColorRGBAf GammaToLinearSpace(const ColorRGBAf& color);
ColorRGBAf LinearToGammaSpace(const ColorRGBAf& color);
