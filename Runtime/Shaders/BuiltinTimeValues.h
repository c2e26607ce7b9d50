#pragma once
// The built-in time and colour-space vectors shaders read from the device's
// built-in block: "_Time", "_SinTime", "_CosTime", "_PiTime",
// "velka_DeltaTime" and the colour-space constants. Written at graphics
// start-up and before each camera renders, so every draw of a frame sees
// the same time. Main thread; no errors (without a device nothing is
// written, without a time manager the clock reads 0).
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

namespace Corvex
{
struct BuiltinTimeInputs
{
    float time;
    float deltaTime;
    float smoothDeltaTime;
    bool linearColorSpace;
};

// The ten vectors of the inputs; delta times are clamped to [0.005, 0.2].
void FillBuiltinTimeAndColorSpaceValues(const BuiltinTimeInputs& inputs, BuiltinShaderParamValues& values);
// From the time manager and the active colour space into the device's block;
// a time override of 0 or more replaces the clock.
void SetBuiltinTimeAndColorSpaceValues(float timeOverride);
}
