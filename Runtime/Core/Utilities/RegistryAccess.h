#pragma once
// Registry reads and writes shared by system information, the graphics
// detection, the font folder and the engine's own settings: the root orders
// they search, the value types they accept and the text rules.
//
// Text is UTF-8 throughout: the registry store keeps names and data as the
// bytes they were written with, so no wide conversion stands between.
// use32BitView picks the 32-bit registry view; the store has one view, so it
// is accepted and changes nothing but the rights asked for.
//
// Threading: no state; any thread. Errors: nothing is logged; reads answer
// false or the default, writes false.
#include <cstdint>

#include "External/Win32/Registry.h"
#include "Runtime/Core/Containers/VelkaStr.h"

// True only for a REG_DWORD or REG_BINARY value of exactly 4 bytes.
bool RegistryReadDword(HKEY root, const char* subKey, const char* valueName, uint32_t* out, bool use32BitView);
// REG_SZ and REG_MULTI_SZ: the stored bytes less one trailing zero when there
// is one (a multi-string keeps its inner separators); REG_EXPAND_SZ: "%NAME%"
// references expanded from the environment (the raw text when the expansion
// does not fit 2047 bytes). A value larger than 4096 bytes, an empty one or
// one of another type is false.
bool RegistryReadString(HKEY root, const char* subKey, const char* valueName, VelkaStr& out, bool use32BitView);
// The current user's value, else the machine's, else the class root's; else
// defaultValue (empty when null).
VelkaStr RegistryReadStringAnyRoot(const char* subKey, const char* valueName, const char* defaultValue, bool use32BitView);
// Creates the key when needed; the text is stored as REG_SZ with its zero.
bool RegistryWriteString(HKEY root, const char* subKey, const char* valueName, const char* text, bool use32BitView);

VelkaStr RegistryGetString(const char* subKey, const char* valueName, const char* defaultValue, bool use32BitView = false);
// The current user's value, else the machine's, else defaultValue.
uint32_t RegistryGetDword(const char* subKey, const char* valueName, uint32_t defaultValue, bool use32BitView = false);
// Under the current user.
bool RegistrySetString(const char* subKey, const char* valueName, const char* text, bool use32BitView = false);
