#pragma once
// The bundle cache's downloads (LoadingHooks::cachedBundleDownload): a WWW
// request of the URL with no post data and no headers, cached when asked,
// with the version hash and the CRC, so that its web stream writes the
// bundle into the cache; WWWCached then loads the cached entry.
// Threading: main thread, like WWWCached. Ownership: WWWCached deletes the
// download, which drops its reference on the request.
#include <cstdint>
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"

class CachedBundleDownload;
struct Hash128;

CachedBundleDownload* CreateWWWBundleDownload(const char* url, bool caching, const Hash128& versionHash, uint32_t crc);

// The network library's rows: the loading table's bundle downloads.
std::span<const HookRow> NetworkHookRows();
