/*
 * Stores player settings as strings under one registry key and layers booleans on top: the bool
 * getter fetches the string, accepts two exact spellings and otherwise hands back the caller's
 * default.
 */
#include "Runtime/Core/Utilities/StandaloneSettings.h"

bool SetStandaloneString(const char* name, const char* value) { return RegistrySetString(kStandaloneSettingsKey, name, value); }

VelkaStr GetStandaloneString(const char* name) { return RegistryGetString(kStandaloneSettingsKey, name, ""); }

bool SetStandaloneBool(const char* name, bool value) { return SetStandaloneString(name, value ? "yes" : "no"); }

bool GetStandaloneBool(const char* name, bool defaultValue)
{
    VelkaStr value = GetStandaloneString(name);
    if (value == "yes")
        return true;
    if (value == "no")
        return false;
    return defaultValue;
}
