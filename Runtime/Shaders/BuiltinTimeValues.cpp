/*
 * Turns the clock and the colour space into ten vectors and writes each to the slot its name
 * resolves to. SetBuiltinTimeAndColorSpaceValues gathers the inputs and needs a device;
 * FillBuiltinTimeAndColorSpaceValues takes everything from its arguments, so the arithmetic does
 * not depend on the device or the time manager.
 */
#include "Runtime/Shaders/BuiltinTimeValues.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Scene/Managers/TimeManager.h"

namespace
{
int BuiltinVectorSlot(const char* name)
{
    // Stays -1 if the lookup sets no slot, and StoreBuiltinVector then writes nothing.
    int index = -1;
    IsBuiltinVectorParam(name, index);
    return index;
}

void StoreBuiltinVector(BuiltinShaderParamValues& values, const char* name, const Vector4f& value)
{
    const int index = BuiltinVectorSlot(name);
    if (index >= 0)
        values.vectors[index] = value;
}

float ToFloat(double value) { return static_cast<float>(value); }
} // namespace

namespace Corvex
{
void FillBuiltinTimeAndColorSpaceValues(const BuiltinTimeInputs& inputs, BuiltinShaderParamValues& values)
{
    const float t = inputs.time;
    // Products and sines are worked out in double and rounded once when stored.
    const double td = t;
    // The lower bound keeps the reciprocals finite: a delta of 0 becomes 0.005, and its reciprocal
    // 200.
    const float dt = std::clamp(inputs.deltaTime, 0.005f, 0.2f);
    const float sdt = std::clamp(inputs.smoothDeltaTime, 0.005f, 0.2f);
    // A float constant widened to double, so _PiTime wraps at the float value of pi.
    const double pi = 3.1415927f;

    StoreBuiltinVector(values, "_Time", Vector4f(ToFloat(td * 0.05), t, ToFloat(td * 2.0), ToFloat(td * 3.0)));
    StoreBuiltinVector(
        values, "_SinTime",
        Vector4f(ToFloat(std::sin(td / 8.0)), ToFloat(std::sin(td / 4.0)), ToFloat(std::sin(td / 2.0)), ToFloat(std::sin(td))));
    StoreBuiltinVector(
        values, "_CosTime",
        Vector4f(ToFloat(std::cos(td / 8.0)), ToFloat(std::cos(td / 4.0)), ToFloat(std::cos(td / 2.0)), ToFloat(std::cos(td))));
    StoreBuiltinVector(values, "_PiTime",
                       Vector4f(ToFloat(std::fmod(td, pi)), ToFloat(std::fmod(td * 2.0, pi)), ToFloat(std::fmod(td * 3.0, pi)),
                                ToFloat(std::fmod(td * 4.0, pi))));
    StoreBuiltinVector(values, "velka_DeltaTime", Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt));

    const bool linear = inputs.linearColorSpace;
    const float grey = linear ? GammaToLinearSpace(0.5f) : 0.5f;
    StoreBuiltinVector(values, "velka_ColorSpaceGrey", Vector4f(grey, grey, grey, 0.5f));
    const float twice = linear ? GammaToLinearSpace(2.0f) : 2.0f;
    StoreBuiltinVector(values, "velka_ColorSpaceDouble", Vector4f(twice, twice, twice, 2.0f));
    // In linear space the value goes to gamma and back, ending near 0.04; in gamma space it stays
    // encoded.
    float specular = LinearToGammaSpace(0.04f);
    if (linear)
        specular = GammaToLinearSpace(specular);
    StoreBuiltinVector(values, "velka_ColorSpaceDielectricSpec", Vector4f(specular, specular, specular, 1.0f - specular));
    // The fourth component differs too: 1 in linear space, 0 in gamma space.
    if (linear)
    {
        const ColorRGBAf luminance = GammaToLinearSpace(ColorRGBAf(0.22f, 0.707f, 0.071f, 1.0f));
        StoreBuiltinVector(values, "velka_ColorSpaceLuminance", Vector4f(luminance.r, luminance.g, luminance.b, 1.0f));
    }
    else
    {
        StoreBuiltinVector(values, "velka_ColorSpaceLuminance", Vector4f(0.22f, 0.707f, 0.071f, 0.0f));
    }
    Vector4f gammaConstants(0.7853982f, 0.15915494f, 8.0f, std::sqrt(0.6366197f));
    // Here the fourth component is converted as well, unlike the fixed ones of grey and double.
    if (!linear)
        for (int c = 0; c < 4; ++c)
            gammaConstants[c] = GammaToLinearSpace(gammaConstants[c]);
    StoreBuiltinVector(values, "velka_LightGammaCorrectionConsts", gammaConstants);
}

void SetBuiltinTimeAndColorSpaceValues(float timeOverride)
{
    if (!IsGfxDeviceCreated())
        return;
    BuiltinTimeInputs inputs{0.0f, 0.0f, 0.0f, GetActiveColorSpace() == kLinearColorSpace};
    if (const TimeManager* time = GetTimeManagerPtr())
    {
        inputs.time = static_cast<float>(time->GetCurTime());
        inputs.deltaTime = time->GetDeltaTime();
        inputs.smoothDeltaTime = time->GetSmoothDeltaTime();
    }
    // Only the time is replaced; the deltas still come from the manager. A negative value keeps
    // the clock.
    if (timeOverride >= 0.0f)
        inputs.time = timeOverride;
    FillBuiltinTimeAndColorSpaceValues(inputs, GetGfxDevice().GetBuiltinParamValues());
}
} // namespace Corvex
