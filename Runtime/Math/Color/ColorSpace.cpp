#include "Runtime/Math/Color/ColorSpace.h"

#include "Runtime/Math/MathHooks.h"

namespace
{
MathHooks s_Hooks;
}

const MathHooks& GetMathHooks() { return s_Hooks; }
void SetMathHooks(const MathHooks& hooks) { s_Hooks = hooks; }

bool DeviceSupportsSRGB()
{
    return s_Hooks.deviceSupportsSRGB != nullptr && s_Hooks.deviceSupportsSRGB();
}

int GetActiveColorSpace()
{
    int space = kUninitializedColorSpace;
    if (s_Hooks.playerSettingsColorSpace == nullptr || !s_Hooks.playerSettingsColorSpace(space))
        return kUninitializedColorSpace;
    if (!DeviceSupportsSRGB())
        return kGammaColorSpace;
    return space;
}
