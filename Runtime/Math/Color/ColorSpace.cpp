#include "Runtime/Math/Color/ColorSpace.h"

namespace
{
PlayerSettingsColorSpaceFunc s_PlayerSettingsColorSpace = nullptr;
DeviceSupportsSRGBFunc s_DeviceSupportsSRGB = nullptr;
}

void SetPlayerSettingsColorSpaceHook(PlayerSettingsColorSpaceFunc func)
{
    s_PlayerSettingsColorSpace = func;
}

void SetDeviceSupportsSRGBHook(DeviceSupportsSRGBFunc func)
{
    s_DeviceSupportsSRGB = func;
}

int GetActiveColorSpace()
{
    int space = kUninitializedColorSpace;
    if (s_PlayerSettingsColorSpace == nullptr || !s_PlayerSettingsColorSpace(space))
        return kUninitializedColorSpace;
    if (s_DeviceSupportsSRGB == nullptr || !s_DeviceSupportsSRGB())
        return kGammaColorSpace;
    return space;
}
