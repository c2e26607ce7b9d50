#pragma once
// The text files of the asset-bundle cache and the names it makes.
//
// Cache "__info" (in a game cache folder): "%llu\n%d\n%llu\n" with the
// expiry time, 1 and the oldest entry's last-used time. Entry "__info" (in
// an entry folder): -1, the last-used time (signed 32-bit), the file count
// and one relative path per file, each line ended by "\n". Numbers are read
// back as signed 32-bit decimals: leading white space, an optional sign and
// the leading digits; text without digits reads as 0.
//
// Threading: plain functions; any thread. Errors: false / 0 / empty.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/Hash128.h"

int32_t ReadCacheNumber(const std::string& line);

// Over the text of an entry "__info"; names, when wanted, must be plain
// relative paths (they are joined to the entry folder again).
bool ParseEntryInfo(const std::string& text, int32_t* time, std::vector<VelkaStr>* names);
std::string FormatEntryInfo(const std::vector<VelkaStr>& names, int64_t time);
bool ParseCacheInfo(const std::string& text, uint64_t* expiry, uint64_t* oldest);
std::string FormatCacheInfo(uint64_t expiry, uint64_t oldest);

bool ReadEntryInfo(const VelkaStr& folder, int32_t* time, std::vector<VelkaStr>* names);
// Bytes written, 0 on failure.
uint64_t WriteEntryInfo(const VelkaStr& folder, const std::vector<VelkaStr>& names, int64_t time);
bool ReadCacheInfo(const VelkaStr& folder, uint64_t* expiry, uint64_t* oldest);
bool WriteCacheInfoFile(const VelkaStr& folder, uint64_t expiry, uint64_t oldest);

// Company and product names in folder names: every character that is not
// an ASCII letter, digit or white space becomes "_". The legacy form marks
// the character after each invalid one instead (walking from the end).
VelkaStr SanitizeCacheName(const VelkaStr& name);
VelkaStr SanitizeCacheNameLegacy(const VelkaStr& name);

// The SHA-1 of the bytes as 40 lower-case hexadecimal digits (OpenSSL's EVP
// interface, as the platform's GenerateHash); empty on failure.
VelkaStr CacheSha1Hex(const void* data, size_t length);

// The entry folder's name for an address and version: the SHA-1 of the
// address's last component (cut at "?"), the qualifier and, when the hash
// is not zero, its 32 hexadecimal digits.
VelkaStr MakeEntryFolderName(const VelkaStr& address, const VelkaStr& qualifier, const Hash128& versionHash);
