/*
 * Forwards header parsing and stream creation to the loading hooks, answering kInvalid or null
 * while the hook is unset, and stores the process-wide cache pointer, which it does not own.
 */
#include "Runtime/Files/Loading/AssetBundles/WebStream.h"

#include "Runtime/Files/Loading/AssetBundles/CachedAssetBundleLock.h"
#include "Runtime/Files/Loading/LoadingHooks.h"

namespace
{
Cache* s_Cache = nullptr;
} // namespace

int ParseWebStreamHeader(const void* bytes, size_t length)
{
    const auto parseHeader = GetLoadingHooks().webStreams.parseHeader;
    return parseHeader != nullptr ? parseHeader(bytes, length) : int(WebStream::kInvalid);
}

WebStream* CreateWebStream(const WebStreamCreateInfo& info)
{
    const auto create = GetLoadingHooks().webStreams.create;
    return create != nullptr ? create(info) : nullptr;
}

Cache* GetCachePtr() { return s_Cache; }

void SetCache(Cache* cache) { s_Cache = cache; }
