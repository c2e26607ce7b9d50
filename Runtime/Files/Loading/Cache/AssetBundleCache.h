#pragma once
// The on-disk asset-bundle cache. Root: $XDG_CACHE_HOME (default ~/.cache)
// + "/Velka/" + the cache folder ("BundleCache", or "Bundle Cache" when only
// that spelling exists), overridable for tests. In it one folder per game
// (sanitized company "_" product) with its "__info" and one entry folder
// per cached bundle version; new entries are written under "Temp".
//
// A cache is indexed in the background by the thread "ReadCacheIndex"; the
// index is a list ordered by last-used time (oldest first). Entries held by
// a loaded bundle are in the in-use set and keep a "__lock" open; POSIX
// lets open files be deleted, so every deletion asks IsFileLocked first.
// Anyone who can write the cache can put links in it: its folders are listed
// without following links, and a link found in the cache is removed, never
// entered (the root itself may be a link).
//
// Threading: the cache's mutex guards the index, the in-use set and the
// counters; the index thread, the main thread, the preload thread and the
// web-stream threads meet there. The caching manager is made and replaced
// on the main thread. Errors: false answers; "Cache expiration may not be
// higher then %d" is logged.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Files/Loading/AssetBundles/CachedAssetBundleLock.h"

inline constexpr uint64_t kCacheNewExpiry = 2147483647;
inline constexpr int kCacheMaxExpirationDelay = 12960000;
inline constexpr uint64_t kCacheUnlimitedSpace = 9223372036854775807ull;

// The wall clock of the cache (seconds since 1970); only tests replace it,
// null restores time().
using CacheClockFunction = int64_t (*)();
void SetCacheClockForTests(CacheClockFunction clock);
int64_t CacheNow();

// Empty restores the default root; the folder choice is made again.
void SetCacheRootOverride(const VelkaStr& root);
VelkaStr GetCacheRoot();
// Root joined with relative; with create the folders are made (empty on
// failure), links in their place removed first.
VelkaStr GetCachePath(const VelkaStr& relative, bool create);
namespace BundleCache
{
// Root/"Temp"/a new GUID: the folder a new entry is written in. Not the
// system's temporary folder, which the platform's GetTempFolder answers.
VelkaStr GetTempFolder();
} // namespace BundleCache
// 0 for anything but a folder; a link to a folder is not one.
uint64_t GetFolderSize(const VelkaStr& path);
// Folders below the root are deleted only when nothing in them is held open.
// The cache makes no links: a link in a cache folder is removed itself, and
// no path that passes through a link below the root is deleted or entered.
bool DeleteCacheFolderIfUnlocked(const VelkaStr& path);
// Into a folder of the cache only (see above).
bool MoveCacheFolder(const VelkaStr& from, const VelkaStr& to);

class AssetBundleCache : public Cache
{
public:
    struct Entry
    {
        VelkaStr path;
        uint32_t size = 0;
        int number = 0;
        uint64_t time = 0;
    };

    AssetBundleCache();
    ~AssetBundleCache() override;

    bool Initialize(const VelkaStr& name, bool readIndex);
    const VelkaStr& GetName() const { return m_Name; }
    VelkaStr GetFolder() const;

    uint64_t GetExpiry() const { return m_Expiry; }
    uint64_t GetSpaceOccupied();
    int64_t GetSpaceFree();
    uint64_t GetMaximumDiskSpaceAvailable() const { return m_MaximumSpace; }
    void SetMaximumDiskSpaceAvailable(uint64_t bytes) { m_MaximumSpace = bytes; }
    int GetExpirationDelay() const { return m_ExpirationDelay; }
    void SetExpirationDelay(int seconds);
    bool IsReady() const { return m_Ready.load(std::memory_order_acquire); }
    void WaitUntilReady();
    bool GetAppendQualifier() const { return m_AppendQualifier; }
    void SetAppendQualifier(bool append) { m_AppendQualifier = append; }

    bool FreeSpace(uint64_t needed);
    void AddEntry(const VelkaStr& path, uint64_t size);
    void TouchEntry(const VelkaStr& path, uint64_t time);
    void AddInUse(const VelkaStr& path);
    void RemoveInUse(const VelkaStr& folder) override;
    bool IsInUse(const VelkaStr& path);
    bool Clean();
    // With renew the expiry becomes now + the expiration delay.
    void WriteCacheInfo(bool renew);
    std::vector<Entry> GetEntries();

private:
    static void* IndexThread(void* self);
    void ReadIndex();

    VelkaStr m_Name;
    bool m_AppendQualifier = false;
    uint64_t m_Expiry = kCacheNewExpiry;
    uint64_t m_Occupied = 0;
    uint64_t m_MaximumSpace = kCacheUnlimitedSpace;
    int m_ExpirationDelay = kCacheMaxExpirationDelay;
    std::atomic<bool> m_Ready{false};
    std::atomic<bool> m_Stopping{false};
    Mutex m_Mutex;
    std::multimap<uint64_t, Entry> m_Index;
    std::multiset<VelkaStr> m_InUse;
    Thread m_Thread;
};

class CachingManager
{
public:
    CachingManager();
    ~CachingManager();

    void Initialize();
    bool InitializeCache(const VelkaStr& name, uint64_t maximumSpace, bool appendQualifier);
    AssetBundleCache* GetCurrentCache() { return m_Cache; }
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    // Only one plain component naming an existing folder directly under the
    // root: no empty name, no "." / ".." / "Temp", no separators. Drops the
    // cache list first.
    bool CleanCacheFolder(const VelkaStr& name);
    // The scripts' calls on the current cache: false, 0 and 0 without one.
    bool CleanCache();
    bool CleanNamedCache(const VelkaStr& name) { return CleanCacheFolder(name); }
    uint64_t GetSpaceOccupied();
    int64_t GetSpaceFree();
    // Every game cache under the root, in path order, each with its index
    // read. The list is the manager's and lives until the next call, a
    // CleanCacheFolder or the manager's end.
    const std::vector<AssetBundleCache*>& GetCacheList();
    bool IsVersionCached(const VelkaStr& address, const Hash128& hash);
    bool MarkAsUsed(const VelkaStr& address, const Hash128& hash);
    // Root/cache name/entry name, or empty without a cache.
    VelkaStr GetEntryFolder(const VelkaStr& address, const Hash128& hash);

private:
    void DropCacheList();

    AssetBundleCache* m_Cache = nullptr;
    bool m_Enabled = false;
    std::vector<AssetBundleCache*> m_CacheList;
};

// Created (and initialised) on first use; DestroyCachingManager ends it.
CachingManager& GetCachingManager();
CachingManager* GetCachingManagerPtr();
void DestroyCachingManager();

VelkaStr GetEntryFolderName(const AssetBundleCache& cache, const VelkaStr& address, const Hash128& hash);
// Deletes the temporary folders that no writer holds.
void CleanTempFolders();
// Deletes every game cache whose expiry has passed.
void CleanExpiredCaches();
// The game cache folder's name from the player settings: the legacy form
// when a folder of that name exists under the root.
VelkaStr GetGameCacheFolderName();
