#include "Runtime/Core/Utilities/StandaloneSettings.h"

#include <cstring>

#include "External/Win32/Registry.h"

bool RegistrySetString(const char* subKey, const char* valueName, const char* value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    LSTATUS status = RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                    static_cast<DWORD>(strlen(value) + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

VelkaStr RegistryGetString(const char* subKey, const char* valueName, const char* defaultValue)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return VelkaStr(defaultValue);
    VelkaStr result(defaultValue);
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ)
    {
        VelkaStr data(size, '\0');
        if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
        {
            // The stored bytes normally end in a terminator; the text stops at the first one.
            data.resize(size);
            result.assign(data.c_str());
        }
    }
    RegCloseKey(key);
    return result;
}

bool SetStandaloneString(const char* name, const char* value)
{
    return RegistrySetString(kStandaloneSettingsKey, name, value);
}

VelkaStr GetStandaloneString(const char* name)
{
    return RegistryGetString(kStandaloneSettingsKey, name, "");
}

bool SetStandaloneBool(const char* name, bool value)
{
    return SetStandaloneString(name, value ? "yes" : "no");
}

bool GetStandaloneBool(const char* name, bool defaultValue)
{
    VelkaStr value = GetStandaloneString(name);
    if (value == "yes")
        return true;
    if (value == "no")
        return false;
    return defaultValue;
}
