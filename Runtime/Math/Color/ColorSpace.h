#pragma once
// The colour space the player renders in. Main thread. The player settings
// and the graphics device come later in the start-up: they install the two
// hooks below; until then the query answers as if they did not exist.
enum ColorSpace
{
    kUninitializedColorSpace = -1,
    kGammaColorSpace = 0,
    kLinearColorSpace = 1
};

// Returns false when no player settings are loaded; otherwise stores their
// "m_ActiveColorSpace" in outColorSpace.
typedef bool (*PlayerSettingsColorSpaceFunc)(int& outColorSpace);
// True when the device can read and write sRGB surfaces.
typedef bool (*DeviceSupportsSRGBFunc)();

void SetPlayerSettingsColorSpaceHook(PlayerSettingsColorSpaceFunc func);
void SetDeviceSupportsSRGBHook(DeviceSupportsSRGBFunc func);

// -1 without player settings; the settings' space when the device supports
// sRGB; gamma (0) when it does not, or when no device has reported yet.
int GetActiveColorSpace();
