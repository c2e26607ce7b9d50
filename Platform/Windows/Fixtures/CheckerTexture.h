#pragma once
// A size x size RGBA32 checker texture of the player games: texel (i, j) is
// colours[(i + j) % 2], point filtered and clamped so a test can compute
// flat texels.
// Threading: one writer per process at a time.
#include <cstdint>

#include "Runtime/Serialize/Transfer/SerializeTypes.h"

struct SerializedFileDescription;

void AddCheckerTexture(SerializedFileDescription& description, SInt64 localID, const char* name, int size, const uint8_t (&colours)[2][4]);
