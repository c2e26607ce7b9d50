#include "Runtime/Files/Loading/AssetBundles/WebStream.h"

#include "Runtime/Files/Loading/AssetBundles/CachedAssetBundleLock.h"

namespace
{
WebStreamServices s_WebStreamServices;
Cache* s_Cache = nullptr;
} // namespace

void SetWebStreamServices(const WebStreamServices& services)
{
    s_WebStreamServices = services;
}

const WebStreamServices& GetWebStreamServices()
{
    return s_WebStreamServices;
}

int ParseWebStreamHeader(const void* bytes, size_t length)
{
    if (s_WebStreamServices.parseHeader == nullptr)
        return WebStream::kInvalid;
    return s_WebStreamServices.parseHeader(bytes, length);
}

WebStream* CreateWebStream(const WebStreamCreateInfo& info)
{
    return s_WebStreamServices.create ? s_WebStreamServices.create(info) : nullptr;
}

Cache* GetCachePtr()
{
    return s_Cache;
}

void SetCache(Cache* cache)
{
    s_Cache = cache;
}
