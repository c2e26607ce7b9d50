#pragma once
// What asset bundles need of the bundle cache: the lock held on a cache
// entry while a bundle loaded from it lives (destroying it closes and
// deletes the entry's "__lock"), and the cache's set of entry folders in
// use. Only the interface lives here; the cache installs itself with
// SetCache (tests install doubles).
// Threading: main thread.
// Ownership: a bundle owns its lock and deletes it; the cache is not owned.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"

class CachedAssetBundleLock
{
public:
    virtual ~CachedAssetBundleLock() = default;
    // The entry folder and the names of the bundle's files in it, the
    // bundle's main file first.
    virtual const VelkaStr& GetFolder() const = 0;
    virtual const std::vector<VelkaStr>& GetFileNames() const = 0;
};

class Cache
{
public:
    virtual ~Cache() = default;
    virtual void RemoveInUse(const VelkaStr& folder) = 0;
};

// Null while no cache exists.
Cache* GetCachePtr();
void SetCache(Cache* cache);
