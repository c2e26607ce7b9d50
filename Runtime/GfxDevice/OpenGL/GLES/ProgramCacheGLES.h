#pragma once
// The program-binary cache of the GLES/core device: one file per linked
// program in the folder "Velka/ShaderCache" of the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache), named by the MD5 of the five stage
// texts; a file holds the driver's 4-byte binary format (little-endian) and
// then the driver's binary.
//
// Threading: main thread. Ownership: the folder path and the open folder are
// process-wide; the folder stays open until the next InitShaderBinaryCache.
// Errors: the files are outside data; a file that is short, too big,
// unreadable or not a regular file (a pipe, a device, a link) is a miss,
// never an error, and is never waited on. The folder is the user's own:
// every step below the user's cache folder is entered without following a
// link and must be a folder of this user, the last one is made mode 0700
// (and closed to others when it was not), and one that is refused leaves the
// cache off, so no other account can plant or read binaries. The files are
// opened relative to the folder held open, never by path, so nothing done
// to its parents after the check can lead elsewhere. Files are written
// under a temporary name and renamed, so a crash never leaves a truncated
// binary under the real name.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"

// Sets the folder path, makes the folder and holds it open; false (an empty
// path, no folder) when the folder cannot be made or is refused.
bool InitShaderBinaryCache();
// The folder path with its trailing "/", empty before InitShaderBinaryCache
// succeeded.
const VelkaStr& GetShaderCachePath();
// The open folder, -1 before InitShaderBinaryCache succeeded.
int GetShaderCacheFolder();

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
// The whole file name in the open folder; false when missing, unreadable,
// over the size limit or not a regular file (a link is not followed).
bool ReadProgramCacheFile(int folder, const char* name, std::vector<uint8_t>& bytes);
// Writes format and binary through a temporary file in the open folder
// renamed over name; false (and no file under name changed) when any step
// fails.
bool WriteProgramCacheFile(int folder, const char* name, uint32_t format, const void* binary, size_t length);
