/*
 * Keeps cached bundles on disk as root/cache/entry folders, next to a "Temp" folder for entries
 * being written. CachingManager owns the current AssetBundleCache and publishes it through
 * SetCache. Each cache can read its folder on a thread into an index keyed by last use time, which
 * FreeSpace walks to evict entries. The mutex guards the index, the occupied total and the in-use
 * set. Deletions go through helpers that check that the path lies in the cache and is not locked.
 * GetCachingManager sets everything up on first use.
 */
#include "Runtime/Files/Loading/Cache/AssetBundleCache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Utilities/GUID.h"
#include "Runtime/Files/ApplicationPaths.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Loading/Cache/CacheInfo.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"

namespace
{
// Null means the system time.
CacheClockFunction s_Clock = nullptr;
VelkaStr s_RootOverride;
VelkaStr s_Root;
// s_Root counts only while this is true; setting an override clears it.
bool s_RootChosen = false;
CachingManager* s_CachingManager = nullptr;

const char* const kCacheFolder = "BundleCache";
const char* const kCacheFolderBlank = "Bundle Cache";

enum class PathKind
{
    kMissing,
    kFolder,
    kLink,
    kOther,
};

// What the path names, a link at its end not followed.
PathKind KindOf(const VelkaStr& path)
{
    struct stat st;
    // A path that lstat cannot examine for whatever reason counts as missing.
    if (path.empty() || lstat(path.c_str(), &st) != 0)
        return PathKind::kMissing;
    if (S_ISLNK(st.st_mode))
        return PathKind::kLink;
    return S_ISDIR(st.st_mode) ? PathKind::kFolder : PathKind::kOther;
}

// The root when it is a folder (followed: a user may have put the cache
// elsewhere on purpose), or a folder below the root every step to which is
// a folder of its own. Anyone who can write the cache can put links in it,
// and one on the way could lead the cleaning and eviction out of it.
bool IsCacheFolder(const VelkaStr& path)
{
    const VelkaStr root = GetCacheRoot();
    if (root.empty() || path.size() < root.size() || path.compare(0, root.size(), root) != 0)
        return false;
    if (path.size() == root.size())
        return IsDirectoryCreated(root.c_str());
    // Stops a mere prefix match: with root "/c/B", the path "/c/B2" passes the comparison above
    // but has '2' where a slash must be.
    if (path[root.size()] != '/')
        return false;
    // Checks each step below the root in turn: for root "/c" and path "/c/a/b" it examines "/c/a",
    // then "/c/a/b". Empty steps are refused, so a doubled or trailing slash fails. "." and ".."
    // are refused by name because lstat would report them as ordinary folders.
    size_t at = root.size() + 1;
    for (;;)
    {
        const size_t slash = path.find('/', at);
        const size_t end = slash == VelkaStr::npos ? path.size() : slash;
        const VelkaStr step = path.substr(at, end - at);
        if (step.empty() || step == "." || step == ".." || KindOf(path.substr(0, end)) != PathKind::kFolder)
            return false;
        if (slash == VelkaStr::npos)
            return true;
        at = slash + 1;
    }
}

// The cache makes no links: one in a cache folder is removed itself.
bool RemoveCacheLink(const VelkaStr& path)
{
    // The parent must be a cache folder, so a root that is itself a link survives: its parent lies
    // outside the cache.
    return KindOf(path) == PathKind::kLink && IsCacheFolder(DeleteLastPathNameComponent(path)) &&
           DeleteFileOrDirectory(path.c_str(), false);
}

// What ListCacheFolder found, as full paths. Plain files appear in neither list.
struct CacheListing
{
    std::vector<VelkaStr> folders;
    std::vector<VelkaStr> links;
};

// The sub-folders and the links of a cache folder, each in path order;
// nothing for a path that is not a cache folder. The folder is opened
// without following a link, and its entries are looked at the same way.
CacheListing ListCacheFolder(const VelkaStr& path)
{
    CacheListing listing;
    if (!IsCacheFolder(path))
        return listing;
    // The root may be a link, so only folders below it are opened with O_NOFOLLOW.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (path == GetCacheRoot() ? 0 : O_NOFOLLOW);
    const int fd = open(path.c_str(), flags);
    if (fd < 0)
        return listing;
    // On success the stream takes over the descriptor and closedir closes it; only on failure must
    // it be closed by hand.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr)
    {
        close(fd);
        return listing;
    }
    while (const dirent* d = readdir(dir))
    {
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0)
            continue;
        struct stat st;
        // Looked up relative to the open folder, so the result belongs to the folder being read
        // even if its path now names something else.
        if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            listing.folders.push_back(AppendPathName(path, d->d_name));
        else if (S_ISLNK(st.st_mode))
            listing.links.push_back(AppendPathName(path, d->d_name));
    }
    closedir(dir);
    std::sort(listing.folders.begin(), listing.folders.end());
    std::sort(listing.links.begin(), listing.links.end());
    return listing;
}

void RemoveCacheLinks(const CacheListing& listing)
{
    for (const VelkaStr& link : listing.links)
        RemoveCacheLink(link);
}

// The last '@' of the last path component counts: "a@2@7" gives 7. Without an '@', or with no
// digits after it, the result is 0.
int NumberAfterAt(const VelkaStr& path)
{
    const VelkaStr name = GetLastPathNameComponent(path);
    const size_t at = name.rfind('@');
    if (at == VelkaStr::npos)
        return 0;
    return atoi(name.c_str() + at + 1);
}
} // namespace

void SetCacheClockForTests(CacheClockFunction clock) { s_Clock = clock; }

// Seconds since the epoch, unless a test clock is set.
int64_t CacheNow() { return s_Clock != nullptr ? s_Clock() : int64_t(time(nullptr)); }

void SetCacheRootOverride(const VelkaStr& root)
{
    s_RootOverride = root;
    s_RootChosen = false;
}

VelkaStr GetCacheRoot()
{
    // The choice looks at the disk once and is then kept, so a folder created later does not move
    // the root while the program runs.
    if (!s_RootChosen)
    {
        const VelkaStr base = s_RootOverride.empty() ? AppendPathName(DefaultUserCacheFolder(), "Velka") : s_RootOverride;
        if (base.empty())
            s_Root.clear();
        else
        {
            // The spelling without the blank wins when both exist.
            const VelkaStr plain = AppendPathName(base, kCacheFolder);
            const VelkaStr blank = AppendPathName(base, kCacheFolderBlank);
            // The name with the blank is taken only if that folder exists and the plain one does
            // not; when neither exists, the plain name is used.
            s_Root = !IsDirectoryCreated(plain.c_str()) && IsDirectoryCreated(blank.c_str()) ? blank : plain;
        }
        s_RootChosen = true;
    }
    return s_Root;
}

// Without create this only composes the path and does not look whether it exists. An empty result
// means there is no root or the folder could not be made.
VelkaStr GetCachePath(const VelkaStr& relative, bool create)
{
    const VelkaStr root = GetCacheRoot();
    if (root.empty())
        return VelkaStr();
    const VelkaStr path = relative.empty() ? root : AppendPathName(root, relative);
    if (!create)
        return path;
    // Folders are made in the cache, never in what a link in it names.
    for (size_t slash = path.find('/', root.size() + 1); slash != VelkaStr::npos; slash = path.find('/', slash + 1))
        RemoveCacheLink(path.substr(0, slash));
    // The loop stops at the last slash, so for "/c/a/b" under "/c" it covers "/c/a" and this call
    // covers the full path.
    RemoveCacheLink(path);
    if (!GetFileSystem()->CreateDirectoryRecursive(path.c_str()))
        return VelkaStr();
    return path;
}

// Only composes a path and creates no folder there. The fresh GUID keeps writers working at the
// same time in separate folders.
VelkaStr BundleCache::GetTempFolder()
{
    GUID guid;
    guid.Init();
    // The new folder is made under "Temp": never in what a link there names.
    const VelkaStr temp = AppendPathName(GetCacheRoot(), "Temp");
    RemoveCacheLink(temp);
    return AppendPathName(temp, GUIDToString(guid));
}

// Adds up file lengths. A path that is missing or a link gives 0, and links inside are skipped so
// that their targets are not counted.
uint64_t GetFolderSize(const VelkaStr& path)
{
    if (KindOf(path) != PathKind::kFolder)
        return 0;
    FileEntryInfoArray records;
    EnumerateDirectory(path.c_str(), records, true, 0);
    uint64_t size = 0;
    for (const FileEntryInfo& info : records)
        if (!info.isDirectory && !info.isSymLink)
            size += GetFileLength(info.path);
    return size;
}

// A link is removed itself, with no lock check, and what it names stays. The root is refused, as
// is a folder outside the cache or one that is locked. True means that the path was deleted.
bool DeleteCacheFolderIfUnlocked(const VelkaStr& path)
{
    if (KindOf(path) == PathKind::kLink)
        return RemoveCacheLink(path);
    if (path == GetCacheRoot() || !IsCacheFolder(path) || IsFileLocked(path.c_str()))
        return false;
    return DeleteFileOrDirectory(path.c_str(), true);
}

bool MoveCacheFolder(const VelkaStr& from, const VelkaStr& to)
{
    // Into a cache folder only, never through a link to somewhere else.
    if (!ParentDirectoryExists(to.c_str()) || !IsCacheFolder(DeleteLastPathNameComponent(to)))
        return false;
    FileEntryData destination(to.c_str());
    // An existing destination folder is refused unless the two paths differ only in letter case:
    // where the file system ignores case, renaming "Foo" to "foo" finds the source itself as the
    // destination.
    if (strcasecmp(from.c_str(), to.c_str()) != 0 && destination.ExistsAsDirectory())
        return false;
    FileEntryData source(from.c_str());
    if (!source.MoveWithBackup(destination, kFileCopyDeleteDestination | kFileCopyKeepBackup))
        return false;
    SetFileFlags(to.c_str(), 1, 0);
    return true;
}

// ---------------------------------------------------------------------------

AssetBundleCache::AssetBundleCache() = default;

// The reading thread works on this object's members, so it must end before they are destroyed.
// Setting the flag first makes it stop at the next folder instead of measuring all of them.
AssetBundleCache::~AssetBundleCache()
{
    m_Stopping = true;
    if (m_Thread.IsRunning())
        m_Thread.WaitForExit();
}

VelkaStr AssetBundleCache::GetFolder() const { return AppendPathName(GetCacheRoot(), m_Name); }

// Without readIndex only the expiry is loaded and the cache is ready at once with no index read,
// which suffices for checking or renewing the expiry. With it, the index is filled in the
// background, and callers that need it complete use WaitUntilReady.
bool AssetBundleCache::Initialize(const VelkaStr& name, bool readIndex)
{
    m_Name = name;
    // Stands when the folder has no readable info; otherwise the stored expiry replaces it.
    m_Expiry = uint64_t(CacheNow() + m_ExpirationDelay);
    uint64_t expiry = 0;
    if (ReadCacheInfo(GetFolder(), &expiry, nullptr))
        m_Expiry = expiry;
    if (readIndex)
    {
        {
            Mutex::AutoLock lock(m_Mutex);
            m_Ready = false;
            m_Index.clear();
            m_Occupied = 0;
        }
        m_Thread.SetName("ReadCacheIndex");
        // Started last, because the thread reads m_Name and adds to the index cleared above.
        m_Thread.Run(&AssetBundleCache::IndexThread, this);
    }
    else
        m_Ready = true;
    return true;
}

void* AssetBundleCache::IndexThread(void* self)
{
    static_cast<AssetBundleCache*>(self)->ReadIndex();
    return nullptr;
}

// Runs on the reading thread. Links are removed first, then each remaining folder becomes an index
// entry or, if expired, is deleted by AddEntry.
void AssetBundleCache::ReadIndex()
{
    const CacheListing listing = ListCacheFolder(GetFolder());
    RemoveCacheLinks(listing);
    for (const VelkaStr& folder : listing.folders)
    {
        // Stopping early still runs the code after the loop, so the cache is marked ready either
        // way.
        if (m_Stopping.load(std::memory_order_acquire) || m_Thread.IsQuitSignaled())
            break;
        // The size is measured before AddEntry takes the mutex, so a large folder does not hold up
        // other callers.
        AddEntry(folder, GetFolderSize(folder));
    }
    Mutex::AutoLock lock(m_Mutex);
    // WriteCacheInfo takes the mutex again on this thread, so this relies on a mutex that its
    // owner may lock twice.
    WriteCacheInfo(false);
    m_Ready.store(true, std::memory_order_release);
}

// Waits for the reading thread to end; returns at once when none is running.
void AssetBundleCache::WaitUntilReady()
{
    if (m_Thread.IsRunning())
        m_Thread.WaitForExit(false);
}

uint64_t AssetBundleCache::GetSpaceOccupied()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Occupied;
}

// Signed, because entries found on disk can exceed the limit: a maximum of 100 with 130 occupied
// gives -30.
int64_t AssetBundleCache::GetSpaceFree()
{
    Mutex::AutoLock lock(m_Mutex);
    return int64_t(m_MaximumSpace - m_Occupied);
}

void AssetBundleCache::SetExpirationDelay(int seconds)
{
    if (seconds > kCacheMaxExpirationDelay)
    {
        DebugStringToFileFormatted(__FILE__, __LINE__, kError, 0, "Cache expiration may not be higher then %d", kCacheMaxExpirationDelay);
        seconds = kCacheMaxExpirationDelay;
    }
    m_ExpirationDelay = seconds;
    // Renews the expiry with the new delay: at time 1000, a delay of 600 stores 1600.
    WriteCacheInfo(true);
}

// Does nothing while the cache's folder does not exist. With renew, the expiry is counted again
// from now; otherwise the current one is written back. The time of the index's first entry is
// stored beside it, or 0 for an empty index.
void AssetBundleCache::WriteCacheInfo(bool renew)
{
    const VelkaStr folder = GetFolder();
    if (!IsCacheFolder(folder))
        return;
    Mutex::AutoLock lock(m_Mutex);
    if (renew)
        m_Expiry = uint64_t(CacheNow() + m_ExpirationDelay);
    WriteCacheInfoFile(folder, m_Expiry, m_Index.empty() ? 0 : m_Index.begin()->second.time);
}

// Deletes entries from the start of the index until enough room is free. With a maximum of 100, 90
// occupied and 30 needed, removing an entry of 25 leaves 35 free and ends the loop. The answer
// says whether the room was reached.
bool AssetBundleCache::FreeSpace(uint64_t needed)
{
    Mutex::AutoLock lock(m_Mutex);
    auto it = m_Index.begin();
    while (int64_t(m_MaximumSpace - m_Occupied) < int64_t(needed) && it != m_Index.end())
    {
        const Entry& entry = it->second;
        const PathKind kind = KindOf(entry.path);
        // Entries that are in use, locked or gone from the disk are passed over and stay counted.
        if ((kind == PathKind::kFolder || kind == PathKind::kLink) && m_InUse.count(entry.path) == 0 &&
            DeleteCacheFolderIfUnlocked(entry.path))
        {
            m_Occupied -= entry.size;
            it = m_Index.erase(it);
        }
        else
            ++it;
    }
    return int64_t(m_MaximumSpace - m_Occupied) >= int64_t(needed);
}

void AssetBundleCache::AddEntry(const VelkaStr& path, uint64_t size)
{
    int32_t time = 0;
    const bool read = ReadEntryInfo(path, &time, nullptr);
    // Strictly greater: with a delay of 100 and a last use at 1000, the entry is kept at 1100 and
    // deleted at 1101. An entry whose time is unreadable or not positive is not judged by age.
    if (read && time > 0 && CacheNow() - int64_t(time) > m_ExpirationDelay)
    {
        DeleteCacheFolderIfUnlocked(path);
        return;
    }
    Mutex::AutoLock lock(m_Mutex);
    m_Occupied += size;
    // An unknown time is stored as 0, below any real time of use.
    Entry entry{path, uint32_t(size), NumberAfterAt(path), read && time > 0 ? uint64_t(time) : 0};
    m_Index.emplace(entry.time, entry);
}

void AssetBundleCache::TouchEntry(const VelkaStr& path, uint64_t time)
{
    Mutex::AutoLock lock(m_Mutex);
    for (auto it = m_Index.begin(); it != m_Index.end(); ++it)
        if (it->second.path == path)
        {
            // Time is the index key, so the entry has to be taken out and inserted again. The copy
            // comes first because erase destroys the original.
            Entry entry = it->second;
            entry.time = time;
            m_Index.erase(it);
            m_Index.emplace(time, entry);
            return;
        }
}

// FreeSpace compares these paths with the entries' own, so they must be spelled the same. Uses are
// not counted: one RemoveInUse releases the path however often it was added.
void AssetBundleCache::AddInUse(const VelkaStr& path)
{
    Mutex::AutoLock lock(m_Mutex);
    m_InUse.insert(path);
}

void AssetBundleCache::RemoveInUse(const VelkaStr& folder)
{
    Mutex::AutoLock lock(m_Mutex);
    m_InUse.erase(folder);
}

bool AssetBundleCache::IsInUse(const VelkaStr& path)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_InUse.count(path) != 0;
}

// Returns copies, so the caller can go through them without holding the mutex.
std::vector<AssetBundleCache::Entry> AssetBundleCache::GetEntries()
{
    Mutex::AutoLock lock(m_Mutex);
    std::vector<Entry> entries;
    for (const auto& item : m_Index)
        entries.push_back(item.second);
    return entries;
}

bool AssetBundleCache::Clean()
{
    // Must come before the lock: the reading thread needs the mutex to add entries, so waiting for
    // it with the mutex held would never end.
    if (!IsReady() && m_Thread.IsRunning())
        m_Thread.WaitForExit(true);
    Mutex::AutoLock lock(m_Mutex);
    // The index is reset only after the folder is really gone; on failure both stay as they were.
    if (!GetCachingManager().CleanCacheFolder(m_Name))
        return false;
    m_Occupied = 0;
    m_Index.clear();
    return true;
}

// ---------------------------------------------------------------------------

VelkaStr GetEntryFolderName(const AssetBundleCache& cache, const VelkaStr& address, const Hash128& hash)
{
    // The player's own cache never appends; other caches add the product's
    // bundle identifier.
    VelkaStr qualifier;
    // Without player settings the qualifier stays empty.
    if (cache.GetAppendQualifier())
        if (const PlayerSettings* settings = GetPlayerSettingsPtr())
            qualifier = settings->bundleIdentifier;
    return MakeEntryFolderName(address, qualifier, hash);
}

void CleanTempFolders()
{
    const VelkaStr temp = AppendPathName(GetCacheRoot(), "Temp");
    // If "Temp" itself was a link, removing it leaves nothing to clean.
    if (RemoveCacheLink(temp))
        return;
    const CacheListing listing = ListCacheFolder(temp);
    RemoveCacheLinks(listing);
    for (const VelkaStr& folder : listing.folders)
    {
        // A writer holds "__lock" open in its folder.
        if (IsFileCreated(AppendPathName(folder, "__lock").c_str()) && IsFileLocked(folder.c_str()))
            continue;
        DeleteCacheFolderIfUnlocked(folder);
    }
}

void CleanExpiredCaches()
{
    const VelkaStr root = GetCacheRoot();
    if (root.empty())
        return;
    const CacheListing listing = ListCacheFolder(root);
    RemoveCacheLinks(listing);
    for (const VelkaStr& folder : listing.folders)
    {
        const VelkaStr name = GetLastPathNameComponent(folder);
        // Holds entries being written rather than a cache; CleanTempFolders deals with it.
        if (name == "Temp")
            continue;
        AssetBundleCache cache;
        // With the time at 501, a stored expiry of 500 is over and one of 501 is not. A folder
        // without readable info has its expiry counted from now, so missing info is not read as an
        // expiry of 0.
        if (!cache.Initialize(name, false) || cache.GetExpiry() < uint64_t(CacheNow()))
            DeleteCacheFolderIfUnlocked(folder);
    }
}

VelkaStr GetGameCacheFolderName()
{
    const VelkaStr company = GetPlayerSettingsCompanyName();
    const VelkaStr product = GetPlayerSettingsProductName();
    const VelkaStr legacy = SanitizeCacheNameLegacy(company) + "_" + SanitizeCacheNameLegacy(product);
    const VelkaStr root = GetCacheRoot();
    // An existing folder under the legacy spelling is kept in use, so the bundles already in it
    // are still found.
    if (!root.empty() && IsDirectoryCreated(AppendPathName(root, legacy).c_str()))
        return legacy;
    return SanitizeCacheName(company) + "_" + SanitizeCacheName(product);
}

CachingManager::CachingManager() = default;

CachingManager::~CachingManager()
{
    DropCacheList();
    // Withdrawn only if it is this manager's own cache, since another one may have been installed,
    // and before the delete so that the global pointer does not dangle.
    if (GetCachePtr() == m_Cache)
        SetCache(nullptr);
    delete m_Cache;
}

void CachingManager::Initialize()
{
    if (GetCachePtr() == m_Cache)
        SetCache(nullptr);
    delete m_Cache;
    m_Cache = nullptr;
    // Comes before CleanExpiredCaches, because it renews the expiry of the game's own folder,
    // which could otherwise be deleted as expired.
    InitializeCache(GetGameCacheFolderName(), kCacheUnlimitedSpace, false);
    CleanExpiredCaches();
    CleanTempFolders();
    m_Enabled = true;
}

bool CachingManager::InitializeCache(const VelkaStr& name, uint64_t maximumSpace, bool appendQualifier)
{
    AssetBundleCache* cache = new AssetBundleCache();
    if (IsDirectoryCreated(AppendPathName(GetCacheRoot(), name).c_str()))
    {
        // Renew the expiry on disk before the index is read.
        AssetBundleCache renew;
        renew.Initialize(name, false);
        // Written through a separate object; the new cache then reads this expiry back in its own
        // Initialize.
        renew.WriteCacheInfo(true);
    }
    // The limits are set before Initialize starts the reading thread.
    cache->SetMaximumDiskSpaceAvailable(maximumSpace);
    cache->SetAppendQualifier(appendQualifier);
    cache->Initialize(name, true);
    if (GetCachePtr() == m_Cache)
        SetCache(nullptr);
    // Deleting the old cache also waits for its reading thread.
    delete m_Cache;
    m_Cache = cache;
    SetCache(cache);
    return true;
}

// Refuses names such as "..", "a/b" and "C:x", and also "Temp". False is also the answer when the
// folder is locked or cannot be deleted.
bool CachingManager::CleanCacheFolder(const VelkaStr& name)
{
    // Scripts name the folder: nothing but one existing folder directly
    // under the root may go.
    if (name.empty() || name == "." || name == ".." || name == "Temp" || name.find('/') != VelkaStr::npos ||
        name.find('\\') != VelkaStr::npos || (name.size() >= 2 && name[1] == ':'))
        return false;
    const VelkaStr root = GetCacheRoot();
    if (root.empty())
        return false;
    // Frees the listed caches, whose reading threads may work in these folders; pointers obtained
    // from GetCacheList are invalid from here on.
    DropCacheList();
    const VelkaStr path = AppendPathName(root, name);
    return DeleteCacheFolderIfUnlocked(path);
}

bool CachingManager::CleanCache() { return m_Cache != nullptr && m_Cache->Clean(); }

uint64_t CachingManager::GetSpaceOccupied() { return m_Cache != nullptr ? m_Cache->GetSpaceOccupied() : 0; }

int64_t CachingManager::GetSpaceFree() { return m_Cache != nullptr ? m_Cache->GetSpaceFree() : 0; }

void CachingManager::DropCacheList()
{
    for (AssetBundleCache* cache : m_CacheList)
        delete cache;
    m_CacheList.clear();
}

// Rebuilt from the disk on each call, which deletes the caches returned before. The game's own
// folder appears as a second object, separate from m_Cache and with its own in-use set.
const std::vector<AssetBundleCache*>& CachingManager::GetCacheList()
{
    DropCacheList();
    const VelkaStr root = GetCacheRoot();
    if (root.empty())
        return m_CacheList;
    const CacheListing listing = ListCacheFolder(root);
    for (const VelkaStr& folder : listing.folders)
    {
        const VelkaStr name = GetLastPathNameComponent(folder);
        if (name == "Temp")
            continue;
        AssetBundleCache* cache = new AssetBundleCache();
        cache->Initialize(name, true);
        // Waits, so the caller sees full entries and totals rather than a half-read index.
        cache->WaitUntilReady();
        m_CacheList.push_back(cache);
    }
    return m_CacheList;
}

// Only composes the path; the entry need not exist. Empty when there is no cache or no root.
VelkaStr CachingManager::GetEntryFolder(const VelkaStr& address, const Hash128& hash)
{
    if (m_Cache == nullptr || GetCacheRoot().empty())
        return VelkaStr();
    return AppendPathName(AppendPathName(GetCacheRoot(), m_Cache->GetName()), GetEntryFolderName(*m_Cache, address, hash));
}

bool CachingManager::IsVersionCached(const VelkaStr& address, const Hash128& hash)
{
    const VelkaStr folder = GetEntryFolder(address, hash);
    std::vector<VelkaStr> names;
    // An entry counts as cached when its info can be read, not merely when its folder exists.
    return !folder.empty() && ReadEntryInfo(folder, nullptr, &names);
}

bool CachingManager::MarkAsUsed(const VelkaStr& address, const Hash128& hash)
{
    const VelkaStr folder = GetEntryFolder(address, hash);
    std::vector<VelkaStr> names;
    if (folder.empty() || !ReadEntryInfo(folder, nullptr, &names))
        return false;
    const int64_t now = CacheNow();
    if (WriteEntryInfo(folder, names, now) == 0)
        return false;
    // The index follows only after the disk was written, so a failed write leaves the old time in
    // both.
    m_Cache->TouchEntry(folder, uint64_t(now));
    return true;
}

CachingManager& GetCachingManager()
{
    if (s_CachingManager == nullptr)
    {
        // Stored before Initialize runs, so a nested call during setup gets this object instead of
        // making another.
        s_CachingManager = new CachingManager();
        s_CachingManager->Initialize();
    }
    return *s_CachingManager;
}

// Unlike GetCachingManager this creates nothing: null before the first use and after
// DestroyCachingManager.
CachingManager* GetCachingManagerPtr() { return s_CachingManager; }

void DestroyCachingManager()
{
    delete s_CachingManager;
    s_CachingManager = nullptr;
}
