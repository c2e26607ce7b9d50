#pragma once
// The colour space the player renders in. Main thread. The player settings
// and the graphics device come later in the start-up and answer through
// MathHooks (Runtime/Math/MathHooks.h); until they do, the answers are those
// of no settings and no device.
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
