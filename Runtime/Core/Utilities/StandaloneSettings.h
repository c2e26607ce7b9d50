#pragma once
// The player's own settings, kept under "Software\Velka\VelkaStandalone"
// (booleans as "yes" and "no").
//
// Threading: any thread may call; every call goes to the registry store, so
// other processes of the same user see a write at once. Errors: a failed
// write is reported by the result only; a missing or unreadable value reads
// as the default.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/RegistryAccess.h"

inline constexpr const char* kStandaloneSettingsKey = "Software\\Velka\\VelkaStandalone";

bool SetStandaloneString(const char* name, const char* value);
// The stored value or the empty string.
VelkaStr GetStandaloneString(const char* name);
bool SetStandaloneBool(const char* name, bool value);
// "yes" is true and "no" false, exactly as written; anything else is defaultValue.
bool GetStandaloneBool(const char* name, bool defaultValue);
