#pragma once
// The lock a bundle loaded from a cache entry holds: "__lock" in the entry
// folder stays open (and so locked) while the bundle lives, and cleanup and
// eviction leave the entry alone. Destroying it closes and deletes
// "__lock".
// Threading: made on the preload thread, destroyed on the main thread.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/Loading/AssetBundles/CachedAssetBundleLock.h"

class CacheEntryLock : public CachedAssetBundleLock
{
public:
    CacheEntryLock(const Hash128& versionHash, std::vector<VelkaStr> names, const VelkaStr& folder);
    ~CacheEntryLock() override;

    const VelkaStr& GetFolder() const override { return m_Folder; }
    const std::vector<VelkaStr>& GetFileNames() const override { return m_Names; }
    const Hash128& GetVersionHash() const { return m_VersionHash; }
    bool IsHeld() const { return m_File.IsValid(); }

private:
    Hash128 m_VersionHash;
    std::vector<VelkaStr> m_Names;
    VelkaStr m_Folder;
    File m_File;
};
