#pragma once
// The program-binary cache of the GLES/core device: one file per linked
// program in a folder under the temporary cache path, named by the MD5 of
// the five stage texts; a file holds the driver's 4-byte binary format
// (little-endian) and then the driver's binary.
//
// Threading: main thread. Ownership: the folder path is one process-wide
// string. Errors: the files are outside data; a file that is short, too big
// or unreadable is a miss, never an error. The folder is the user's own: it
// is made mode 0700, and one that is not a directory owned by this user is
// refused (no caching), so no other account can plant or read binaries.
// Files are written under a temporary name and renamed, so a crash never
// leaves a truncated binary under the real name.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"

// Sets the folder path and makes the folder; false (and an empty path) when
// the folder cannot be made or is refused.
bool InitShaderBinaryCache();
// The folder path with its trailing "/", empty before InitShaderBinaryCache
// succeeded.
const VelkaStr& GetShaderCachePath();

// 32 lowercase hex digits of the MD5 of the five texts concatenated; out
// receives them and a terminator.
void ComputeProgramCacheName(const VelkaStr stages[5], char out[33]);

// Files larger than this are misses: no driver binary comes near it.
constexpr uint64_t kMaxProgramCacheFileSize = 64u * 1024u * 1024u;

struct ProgramCacheEntryGLES
{
    uint32_t format = 0;
    const uint8_t* binary = nullptr;
    size_t length = 0;
};
// Splits the bytes of a cache file; false when shorter than 4 bytes.
bool ParseProgramCacheFile(const uint8_t* bytes, size_t size, ProgramCacheEntryGLES& entry);
// The whole file; false when missing, unreadable or over the size limit.
bool ReadProgramCacheFile(const char* path, std::vector<uint8_t>& bytes);
// Writes format and binary through a temporary file renamed over path;
// false (and no file under path changed) when any step fails.
bool WriteProgramCacheFile(const char* path, uint32_t format, const void* binary, size_t length);
