#pragma once
// The animator's name hash: the standard CRC-32 of a name's bytes (paths are
// hashed joined with "/"). Pure; any thread.
#include <cstring>

#include "Runtime/Core/Utilities/CRC32.h"

inline uint32_t ComputeCRC32(const char* bytes, size_t length) { return CRC32(bytes, length); }
inline uint32_t ComputeCRC32(const char* name) { return CRC32(name, strlen(name)); }
