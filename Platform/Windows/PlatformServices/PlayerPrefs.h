#pragma once
// Player preferences: integer, float and string values that a game keeps
// between runs, one registry value each under the current user's key
// "Software\<company>\<product>". The value of key K is named K + "_h" + the
// decimal of HashKey(K); reads fall back to the plain name K, which other
// writers use. Formats: integers REG_DWORD (4 bytes), floats an 8-byte
// double under REG_DWORD, strings REG_BINARY with a trailing zero. Every
// write reaches the store at once; Save does nothing.
//
// The names come from the identity provider (the player settings). Without
// one, or with an empty company or product name, nothing is opened:
// getters answer their default, setters and HasKey false, deletions nothing.
// A "\" or "/" in a name becomes "_", and a name made only of dots has them
// turned into "_", so a name is always one key below its parent.
//
// Threading: main thread (as the scripting calls and the shell use it); the
// store itself may be written by other processes at the same time.
// Errors: nothing is reported; see above.
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"

namespace PlayerPrefs
{
// The company and product come from PlatformHooks::playerIdentity.
bool SetInt(const VelkaStr& key, int value);
bool SetFloat(const VelkaStr& key, float value);
bool SetString(const VelkaStr& key, const VelkaStr& value);
int GetInt(const VelkaStr& key, int defaultValue = 0);
float GetFloat(const VelkaStr& key, float defaultValue = 0.0f);
VelkaStr GetString(const VelkaStr& key, const VelkaStr& defaultValue = VelkaStr());
bool HasKey(const VelkaStr& key);
void DeleteKey(const VelkaStr& key);
// Deletes the product's key with everything below it; the company key stays.
void DeleteAll();
// Every write is already stored.
void Save();

// 5381, then per byte hash = hash * 33 ^ (the byte as a signed 8-bit value),
// wrapping at 32 bits.
uint32_t HashKey(const VelkaStr& key);
VelkaStr HashedValueName(const VelkaStr& key);
// "Software\<company>\<product>" with both names made safe; empty when
// either name is empty.
VelkaStr PreferencesKeyPath(const VelkaStr& companyName, const VelkaStr& productName);
} // namespace PlayerPrefs
