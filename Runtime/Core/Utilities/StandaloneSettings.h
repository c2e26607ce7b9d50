#pragma once
// Strings in the current user's registry, and the player's own settings kept
// under "Software\Velka\VelkaStandalone" (booleans as "yes" and "no").
//
// Threading: any thread may call; every call goes to the registry store, so
// other processes of the same user see a write at once. Errors: a failed
// write is reported by the result only; a missing or unreadable value reads
// as the default.
#include "Runtime/Core/Containers/VelkaStr.h"

inline constexpr const char* kStandaloneSettingsKey = "Software\\Velka\\VelkaStandalone";

// Creates the sub key when needed and writes a string value.
bool RegistrySetString(const char* subKey, const char* valueName, const char* value);
// The stored string value, or defaultValue when the key or value is absent
// or the value is not a string.
VelkaStr RegistryGetString(const char* subKey, const char* valueName, const char* defaultValue);

bool SetStandaloneString(const char* name, const char* value);
// The stored value or the empty string.
VelkaStr GetStandaloneString(const char* name);
bool SetStandaloneBool(const char* name, bool value);
// "yes" is true and "no" false, exactly as written; anything else is defaultValue.
bool GetStandaloneBool(const char* name, bool defaultValue);
