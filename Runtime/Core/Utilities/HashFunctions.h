#pragma once
// The engine's string hash (an FNV-1 variant with a final mix), used for
// input-manager axis names.
//
// Threading: pure function, callable from any thread.
#include <cstdint>

// Bytes are taken as signed chars, so 0x80..0xFF enter sign-extended
// (0xFFFFFF80..0xFFFFFFFF); stored hashes depend on it.
uint32_t HashString(const char* text);
