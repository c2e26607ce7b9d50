// The asset-bundle cache on real folders under a temporary root, its
// "__info" files, names, cleanup and eviction, and streams written into it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Fixtures/ArchiveWriter.h"
#include "Runtime/Files/Loading/Cache/AssetBundleCache.h"
#include "Runtime/Files/Loading/Cache/CacheEntryLock.h"
#include "Runtime/Files/Loading/Cache/CacheInfo.h"
#include "Runtime/Files/Loading/Cache/CachedWebStreamHandlers.h"
#include "Runtime/Files/Loading/WebStreams/LegacyWebStream.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
namespace fs = std::filesystem;
using Names = std::vector<VelkaStr>;

// The clock handed to the cache code through SetCacheClockForTests. SetUp puts it at 100000000,
// which leaves room to subtract the 12960000 limit on the expiration delay and stay positive
// (87039999 for the expired entries), and still fits the signed 32-bit time of an entry's
// "__info".
int64_t s_Now = 1000000;
int64_t TestClock() { return s_Now; }

// The stream is a temporary, so the file is flushed and closed before Put returns. Callers rely on
// that, since they measure folder sizes or start a cache on the files right away. An existing file
// is overwritten, not appended to.
void Put(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that is missing or cannot be opened reads as an empty string, so a comparison with
// expected text fails instead of the test crashing.
std::string Text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own cache root under a temporary folder, with a fixed clock. The root, the
// clock and the file system are global state, so TearDown has to undo whatever SetUp did or it
// would leak into the next test.
class BundleCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Remembered so that TearDown destroys the file system only if this fixture made it. One
        // that was there before belongs to someone else and stays.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        // Needed by the stream test that runs out of cache space: its bundle ends up under a
        // "mem:/" path instead of in a cache folder.
        GetFileSystem()->MountMemoryFileSystem();
        ASSERT_TRUE(m_Folder.IsValid());
        // Set before anything asks for the cache root, because the choice between the two folder
        // spellings is kept after the first question. Creating "BundleCache" below then settles
        // which spelling these tests get.
        SetCacheRootOverride(m_Folder.PathOf("Velka").c_str());
        s_Now = 100000000;
        SetCacheClockForTests(&TestClock);
        m_Root = m_Folder.Path() / "Velka" / "BundleCache";
        fs::create_directories(m_Root);
    }
    void TearDown() override
    {
        // The manager goes first, while the clock and the root it worked with are still in place.
        // Putting those back earlier would let its shutdown run against other settings.
        DestroyCachingManager();
        SetCacheClockForTests(nullptr);
        SetCacheRootOverride(VelkaStr());
        LegacyWebStream::CleanupShared();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    // An entry folder with its files and "__info".
    fs::path PutEntry(const std::string& game, const std::string& name, int64_t time, size_t bytes)
    {
        const fs::path folder = m_Root / game / name;
        // The byte count is that of the data file alone. "__info" adds to the folder's size, so
        // tests that check sizes ask GetFolderSize instead of using this number.
        Put(folder / "CAB-data", std::string(bytes, 'e'));
        EXPECT_NE(WriteEntryInfo(folder.string().c_str(), Names{"CAB-data"}, time), 0u);
        return folder;
    }

    TemporaryFolder m_Folder{"velka-cache"};
    fs::path m_Root;
    bool m_CreatedFileSystem = false;
};

TEST_F(BundleCacheTest, InfoFilesReadAsTheyAreWritten)
{
    EXPECT_EQ(FormatCacheInfo(kCacheNewExpiry, 0), "2147483647\n1\n0\n");
    // The layout is a line with -1, the time, the number of names, then one name per line. Names
    // may contain a sub-folder, as "sub/b.resS" does.
    EXPECT_EQ(FormatEntryInfo({"CAB-a", "sub/b.resS"}, 1234), "-1\n1234\n2\nCAB-a\nsub/b.resS\n");
    // The time's low 32 bits, as a signed number.
    EXPECT_EQ(FormatEntryInfo({}, 0x1ffffffffll), "-1\n-1\n0\n");

    // Each text is parsed twice, once without asking for names and once with. The time is compared
    // only where withoutNames is true and the names only where withNames is true, so the values in
    // the other rows are filler.
    struct Case
    {
        const char* label;
        std::string text;
        bool withoutNames;
        bool withNames;
        int32_t time;
        Names names;
    };
    // Without names, a negative first line, a time line and some count line are enough, so even a
    // count of -4 passes. Asking for names makes the parser strict: the count must be met by the
    // lines that follow, at least one name is needed, and a name may not be absolute or climb out
    // of the folder. Numbers stop at the first character that is no digit, so " +12abc" is 12 and
    // "abc" is 0, and 99999999999 is held at 2147483647.
    const Case cases[] = {
        {"good", "-1\n77\n2\nCAB-a\nb/c\n", true, true, 77, {"CAB-a", "b/c"}},
        {"no trailing line feed", "-1\n77\n1\nCAB-a", true, true, 77, {"CAB-a"}},
        {"no name line after the count", "-1\n77\n0\n", true, false, 77, {}},
        {"names missing", "-1\n77\n3\nCAB-a\n", true, false, 77, {}},
        {"count only", "-1\n77\n", false, false, 77, {}},
        {"first line not negative", "1\n77\n1\nCAB-a\n", false, false, 0, {}},
        {"empty", "", false, false, 0, {}},
        {"negative count", "-1\n77\n-4\nx\n", true, false, 77, {}},
        {"huge count", "-1\n77\n2147483647\nx\n", true, false, 77, {}},
        {"name leaving the folder", "-1\n77\n1\n../../x\n", true, false, 77, {}},
        {"absolute name", "-1\n77\n1\n/etc/x\n", true, false, 77, {}},
        {"numbers read like C", "  -5junk\n +12abc\n1\nCAB-a\n", true, true, 12, {"CAB-a"}},
        {"time without digits", "-1\nabc\n1\nCAB-a\n", true, true, 0, {"CAB-a"}},
        {"time past 32 bits", "-1\n99999999999\n1\nCAB-a\n", true, true, 2147483647, {"CAB-a"}},
    };
    for (const Case& c : cases)
    {
        // No row expects -99, so a parse that reports success without storing the time is caught.
        int32_t time = -99;
        EXPECT_EQ(ParseEntryInfo(c.text, &time, nullptr), c.withoutNames) << c.label;
        if (c.withoutNames)
        {
            EXPECT_EQ(time, c.time) << c.label;
        }
        Names names;
        EXPECT_EQ(ParseEntryInfo(c.text, nullptr, &names), c.withNames) << c.label;
        if (c.withNames)
        {
            EXPECT_EQ(names, c.names) << c.label;
        }
    }

    // The expiry may stand alone, as in "100\n". Once a second line follows, these rows accept it
    // as 1 with a third line after it, and refuse it as 0 or with the third line missing.
    const std::pair<std::string, bool> cacheCases[] = {
        {"2147483647\n1\n55\n", true}, {"100\n", true}, {"100\n0\n55\n", false}, {"100\n1\n", false}, {"", false}};
    for (const auto& [text, ok] : cacheCases)
    {
        uint64_t expiry = 0, oldest = 0;
        EXPECT_EQ(ParseCacheInfo(text, &expiry, &oldest), ok) << text;
        if (ok)
        {
            // The first character tells the two accepted texts apart: 2147483647 starts with '2'
            // and the other one is 100.
            EXPECT_EQ(expiry, text[0] == '2' ? 2147483647u : 100u);
        }
    }
}

TEST_F(BundleCacheTest, EntryNamesAreTheDigestOfNameAndVersion)
{
    const Hash128 none;
    const Hash128 version = StringToHash128("0102030405060708090a0b0c0d0e0f10");
    // The literal names pin the naming scheme. Entries are found again by computing this name, so
    // a change to the scheme would leave every entry already on disk unreachable.
    EXPECT_EQ(std::string(MakeEntryFolderName("http://127.0.0.1/dir/bundle", "", none).c_str()),
              "d59795de8a4d83834e525b589b2bb0c12e4542c1");
    // With a version given, the folders of the address and its query do not count:
    // "dir/bundle?v=2" and "bundle" share one entry. Two different bundles with the same last name
    // and the same version would therefore meet in one folder.
    EXPECT_EQ(MakeEntryFolderName("http://127.0.0.1/dir/bundle?v=2", "", version),
              MakeEntryFolderName("http://127.0.0.1/bundle", "", version));
    EXPECT_EQ(std::string(MakeEntryFolderName("bundle", "", version).c_str()), "d9fd31f358c896c3f4e5d50c61a60530c45fd69c");
    EXPECT_NE(MakeEntryFolderName("bundle", "q", version), MakeEntryFolderName("bundle", "", version));
}

TEST_F(BundleCacheTest, NamesAreSanitizedBothWays)
{
    // The standard form replaces each unwanted byte, so the two bytes of an accented letter become
    // two underscores. The legacy form keeps the unwanted byte and replaces the one after it:
    // "a.b" turns into "a._", and "Co." stays as it is because nothing follows the dot.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"My Company", "My Company", "My Company"},    {"a.b", "a_b", "a._"},         {"Co.", "Co_", "Co."},
        {"\xc3\xa9t\xc3\xa9", "__t__", "\xc3__\xc3_"}, {"x/y\\z", "x_y_z", "x/_\\_"},
    };
    for (const auto& [name, standard, legacy] : cases)
    {
        EXPECT_EQ(std::string(SanitizeCacheName(name).c_str()), standard) << name;
        EXPECT_EQ(std::string(SanitizeCacheNameLegacy(name).c_str()), legacy) << name;
    }
}

TEST_F(BundleCacheTest, TheCacheFolderSpellingIsChosenOnce)
{
    // SetUp made "BundleCache". It has to go so that the spelling with a space is the one found at
    // the first question.
    fs::remove_all(m_Root);
    fs::create_directories(m_Folder.Path() / "Velka" / "Bundle Cache");
    SetCacheRootOverride(m_Folder.PathOf("Velka").c_str());
    EXPECT_EQ(fs::path(GetCacheRoot().c_str()), m_Folder.Path() / "Velka" / "Bundle Cache");
    // Both spellings exist from here on, yet the answer stays the same until the override is set
    // again. After that the choice is made anew and the spelling without a space wins.
    fs::create_directories(m_Root);
    EXPECT_EQ(fs::path(GetCacheRoot().c_str()), m_Folder.Path() / "Velka" / "Bundle Cache");
    SetCacheRootOverride(m_Folder.PathOf("Velka").c_str());
    EXPECT_EQ(fs::path(GetCacheRoot().c_str()), m_Root);
}

TEST_F(BundleCacheTest, ExpirationDelayIsCapped)
{
    fs::create_directories(m_Root / "Co_Game");
    AssetBundleCache cache;
    cache.Initialize("Co_Game", false);
    LogCapture log;
    // A delay above the limit is lowered to it with a message, not refused. The new expiry is
    // written at once: 100000000 + 12960000 gives 112960000 in the first line of the cache's
    // "__info".
    cache.SetExpirationDelay(20000000);
    EXPECT_EQ(cache.GetExpirationDelay(), 12960000);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Cache expiration may not be higher then 12960000"});
    EXPECT_EQ(Text(m_Root / "Co_Game" / "__info"), std::to_string(s_Now + 12960000) + "\n1\n0\n");
}

// Expired entries go while indexing; unreadable ones are first in line.
TEST_F(BundleCacheTest, TheIndexOrdersEntriesByLastUse)
{
    // The older entry has the later name, so an index sorted by folder name would put "a" ahead of
    // "b@7" and fail below.
    PutEntry("Co_Game", "b@7", s_Now - 100, 10);
    PutEntry("Co_Game", "a", s_Now - 50, 20);
    // Older than the limit by a single unit: its age is 12960001 against a delay of 12960000.
    const fs::path expired = PutEntry("Co_Game", "old", s_Now - 12960001, 30);
    // Has no "__info", so its time cannot be read. Such an entry is indexed with time 0 instead of
    // being removed as expired, which puts it first for eviction.
    Put(m_Root / "Co_Game" / "broken" / "CAB-x", std::string(5, 'x'));
    AssetBundleCache cache;
    cache.Initialize("Co_Game", true);
    cache.WaitUntilReady();
    ASSERT_TRUE(cache.IsReady());
    const std::vector<AssetBundleCache::Entry> entries = cache.GetEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(fs::path(entries[0].path.c_str()).filename(), "broken");
    EXPECT_EQ(entries[0].time, 0u);
    EXPECT_EQ(fs::path(entries[1].path.c_str()).filename(), "b@7");
    // The number is read from what follows the '@' in the folder name.
    EXPECT_EQ(entries[1].number, 7);
    EXPECT_EQ(fs::path(entries[2].path.c_str()).filename(), "a");
    EXPECT_FALSE(fs::exists(expired));
    uint64_t sizes = 0;
    for (const AssetBundleCache::Entry& entry : entries)
    {
        EXPECT_EQ(entry.size, GetFolderSize(entry.path));
        sizes += entry.size;
    }
    EXPECT_EQ(cache.GetSpaceOccupied(), sizes);
    // Exactly the five bytes written above, which also shows that indexing added no "__info" to
    // the unreadable entry.
    EXPECT_EQ(GetFolderSize(entries[0].path), 5u);
    // The oldest entry's time (0: unreadable) was written back.
    EXPECT_EQ(Text(m_Root / "Co_Game" / "__info"), std::to_string(s_Now + 12960000) + "\n1\n0\n");
}

TEST_F(BundleCacheTest, FreeSpaceEvictsOldestFirstSkippingHeldEntries)
{
    const fs::path inUse = PutEntry("Co_Game", "1", s_Now - 400, 75);
    const fs::path locked = PutEntry("Co_Game", "2", s_Now - 300, 75);
    const fs::path third = PutEntry("Co_Game", "3", s_Now - 200, 75);
    const fs::path fourth = PutEntry("Co_Game", "4", s_Now - 100, 75);
    // One measurement serves for all four, because their times have the same number of digits.
    // Each entry is 75 bytes of data and 23 of "__info", 98 together.
    const int64_t size = int64_t(GetFolderSize(inUse.string().c_str()));
    AssetBundleCache cache;
    cache.Initialize("Co_Game", true);
    cache.WaitUntilReady();
    // 100 bytes free of four entries of the same size.
    cache.SetMaximumDiskSpaceAvailable(uint64_t(4 * size + 100));
    ASSERT_EQ(cache.GetSpaceFree(), 100);
    // Two different ways to hold an entry: a mark inside this cache object, and a lock on the
    // folder itself. Eviction has to respect both, and the two oldest entries are the held ones so
    // that it must step over them.
    cache.AddInUse(inUse.string().c_str());
    CacheEntryLock lock(Hash128(), {"CAB-data"}, locked.string().c_str());
    ASSERT_TRUE(IsFileLocked(locked.string().c_str()));
    // One byte more than a single eviction brings. In numbers, 199 is asked for and 100 is free;
    // removing "3" gives 198, still one short, so "4" goes as well and 296 are free.
    EXPECT_TRUE(cache.FreeSpace(uint64_t(100 + size + 1)));
    EXPECT_TRUE(fs::exists(inUse));
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_FALSE(fs::exists(third));
    EXPECT_FALSE(fs::exists(fourth));
    EXPECT_EQ(cache.GetSpaceFree(), 100 + 2 * size);
    // Nothing more can go while one is in use and one locked.
    EXPECT_FALSE(cache.FreeSpace(uint64_t(100 + 3 * size)));
    // Dropping the mark makes "1" available, and its 98 bytes take the free space from 296 to
    // exactly the 394 asked for, so meeting the request exactly counts as success. The locked
    // entry still stays.
    cache.RemoveInUse(inUse.string().c_str());
    EXPECT_TRUE(cache.FreeSpace(uint64_t(100 + 3 * size)));
    EXPECT_FALSE(fs::exists(inUse));
    EXPECT_TRUE(fs::exists(locked));
}

TEST_F(BundleCacheTest, CleanCacheFolderTakesOnlyAFolderUnderTheRoot)
{
    CachingManager manager;
    fs::create_directories(m_Root / "Co_Game");
    Put(m_Root / "Co_Game" / "entry" / "CAB-x", "x");
    Put(m_Root / "Temp" / "g" / "CAB-y", "y");
    Put(m_Folder.Path() / "Velka" / "outside", "keep");
    // All of these are refused before anything is deleted: empty and dot names, the "Temp" folder,
    // separators of either kind, a drive prefix, and a folder that does not exist.
    // "../BundleCache" is refused too, although it leads back to the root itself.
    for (const char* name : {"", ".", "..", "Temp", "../BundleCache", "Co_Game/entry", "/Co_Game", "Missing", "C:x", "Co_Game\\entry"})
        EXPECT_FALSE(manager.CleanCacheFolder(name)) << name;
    EXPECT_TRUE(fs::exists(m_Root / "Co_Game" / "entry" / "CAB-x"));
    EXPECT_TRUE(fs::exists(m_Root / "Temp" / "g"));
    EXPECT_TRUE(fs::exists(m_Folder.Path() / "Velka" / "outside"));
    {
        // One locked entry makes the whole clean fail, and its files stay. The inner scope ends
        // the lock, which removes its "__lock" file, and only then does the same call succeed.
        CacheEntryLock lock(Hash128(), {"CAB-x"}, (m_Root / "Co_Game" / "entry").string().c_str());
        EXPECT_FALSE(manager.CleanCacheFolder("Co_Game"));
        EXPECT_TRUE(fs::exists(m_Root / "Co_Game" / "entry" / "CAB-x"));
    }
    EXPECT_FALSE(fs::exists(m_Root / "Co_Game" / "entry" / "__lock"));
    EXPECT_TRUE(manager.CleanCacheFolder("Co_Game"));
    EXPECT_FALSE(fs::exists(m_Root / "Co_Game"));
}

TEST_F(BundleCacheTest, ScriptCallsWorkOnTheCurrentCacheAndListEveryGameCache)
{
    CachingManager manager;
    // No cache has been initialized yet, so the calls on the current cache must answer with false
    // or zero instead of reaching through a null pointer.
    EXPECT_FALSE(manager.CleanCache());
    EXPECT_EQ(manager.GetSpaceOccupied(), 0u);
    EXPECT_EQ(manager.GetSpaceFree(), 0);
    EXPECT_TRUE(manager.GetCacheList().empty());

    const fs::path mine = PutEntry("Co_Game", "a", s_Now - 10, 100);
    const fs::path other = PutEntry("Other_Game", "b", s_Now - 10, 40);
    Put(m_Root / "Temp" / "g" / "CAB-y", "y");
    const uint64_t mineSize = GetFolderSize(mine.string().c_str());
    const uint64_t otherSize = GetFolderSize(other.string().c_str());
    ASSERT_TRUE(manager.InitializeCache("Co_Game", 100000, false));
    manager.GetCurrentCache()->WaitUntilReady();
    EXPECT_EQ(manager.GetSpaceOccupied(), mineSize);
    // Free space is counted for the current cache alone: the files of "Other_Game" and "Temp" do
    // not reduce it.
    EXPECT_EQ(manager.GetSpaceFree(), int64_t(100000 - mineSize));

    // The manager owns the listed caches. Every call to GetCacheList builds them again and frees
    // the earlier ones, so neither this reference's elements nor pointers taken from them may be
    // used after the next call. "Temp" is not listed, although it is a folder under the same root.
    const std::vector<AssetBundleCache*>& list = manager.GetCacheList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->GetName(), "Co_Game");
    EXPECT_EQ(list[0]->GetSpaceOccupied(), mineSize);
    EXPECT_EQ(list[1]->GetName(), "Other_Game");
    EXPECT_EQ(list[1]->GetSpaceOccupied(), otherSize);
    EXPECT_EQ(manager.GetCacheList().size(), 2u); // made anew, the old list freed

    EXPECT_FALSE(manager.CleanNamedCache("Temp"));
    EXPECT_TRUE(manager.CleanNamedCache("Other_Game"));
    EXPECT_FALSE(fs::exists(m_Root / "Other_Game"));
    EXPECT_TRUE(manager.CleanCache());
    EXPECT_FALSE(fs::exists(m_Root / "Co_Game"));
    EXPECT_EQ(manager.GetSpaceOccupied(), 0u);
    EXPECT_TRUE(manager.GetCacheList().empty());
}

TEST_F(BundleCacheTest, DeletionRemovesLinksNotWhatTheyPointTo)
{
    Put(m_Folder.Path() / "precious" / "file", "keep");
    Put(m_Root / "Co_Game" / "entry" / "CAB-x", "x");
    // Removal has to treat this link as a single item. Descending into it would empty "precious",
    // which lies outside the cache root.
    fs::create_directory_symlink(m_Folder.Path() / "precious", m_Root / "Co_Game" / "entry" / "link");
    CachingManager manager;
    EXPECT_TRUE(manager.CleanCacheFolder("Co_Game"));
    EXPECT_FALSE(fs::exists(m_Root / "Co_Game"));
    EXPECT_EQ(Text(m_Folder.Path() / "precious" / "file"), "keep");
}

// Every file below a folder with its contents, links by their target.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    // The iterator does not follow directory links unless told to, so a link is recorded as one
    // item and what it points to is left out.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
    {
        const std::string name = fs::relative(it->path(), folder).string();
        // Asked first because is_directory follows links: a link to a folder would otherwise be
        // recorded as a plain folder, and swapping one for the other would go unnoticed.
        if (it->is_symlink())
            files[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            files[name] = "/";
        else
            files[name] = Text(it->path());
    }
    return files;
}

// A folder outside the cache that looks like a cache: unlocked sub-folders,
// expired entry "__info" files, a cache "__info".
class CacheLinkTest : public BundleCacheTest
{
protected:
    void SetUp() override
    {
        BundleCacheTest::SetUp();
        m_Outside = m_Folder.Path() / "outside";
        for (const char* name : {"a", "b"})
        {
            Put(m_Outside / name / "CAB-data", std::string(40, 'o'));
            // Time 5 is far past the expiration limit when the clock stands at 100000000. Any code
            // that reached these entries through a link would take them for expired and delete
            // them, which is what the tests look for.
            Put(m_Outside / name / "__info", "-1\n5\n1\nCAB-data\n");
        }
        Put(m_Outside / "__info", "5\n1\n0\n");
        // Taken last, once every file is in place. The comparison covers contents as well as
        // names, so a rewritten "__info" or a new "__lock" shows up just like a deletion.
        m_Before = Snapshot(m_Outside);
    }
    void ExpectOutsideUntouched() { EXPECT_EQ(Snapshot(m_Outside), m_Before); }

    fs::path m_Outside;
    std::map<std::string, std::string> m_Before;
};

TEST_F(CacheLinkTest, StartUpCleaningRemovesLinksInTempAndNeverEntersThem)
{
    // "Temp" itself a link, a game folder that is one, then links among the
    // folders of a real "Temp".
    fs::create_directory_symlink(m_Outside, m_Root / "Temp");
    fs::create_directory_symlink(m_Outside, m_Root / "Linked_Game");
    {
        CachingManager manager;
        manager.Initialize();
    }
    ExpectOutsideUntouched();
    // symlink_status looks at the link itself. Plain exists would follow it to the outside folder,
    // which is still there, and so report the link as present for the wrong reason; for a dangling
    // link it would say false even if the link remained.
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_Root / "Temp")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_Root / "Linked_Game")));

    // The first start-up removed the link, so this creates a real "Temp". With the link still
    // there, the file would land in the outside folder.
    Put(m_Root / "Temp" / "stale" / "CAB-a", "a");
    fs::create_directory_symlink(m_Outside, m_Root / "Temp" / "linked");
    fs::create_symlink(m_Outside / "missing", m_Root / "Temp" / "dangling");
    {
        CachingManager manager;
        manager.Initialize();
    }
    ExpectOutsideUntouched();
    EXPECT_TRUE(fs::is_empty(m_Root / "Temp"));
}

TEST_F(CacheLinkTest, IndexingALinkedGameFolderNeitherExpiresNorWritesThroughIt)
{
    fs::create_directory_symlink(m_Outside, m_Root / "Co_Game");
    {
        AssetBundleCache cache;
        cache.Initialize("Co_Game", true);
        cache.WaitUntilReady();
        EXPECT_TRUE(cache.GetEntries().empty());
        EXPECT_EQ(cache.GetSpaceOccupied(), 0u);
        // Setting the delay rewrites the "__info" of the game folder, so this is the call that
        // would write through the link.
        cache.SetExpirationDelay(100);
    }
    ExpectOutsideUntouched();

    // A real game folder: a linked entry is removed, its target kept; an
    // "__info" link is replaced, not written through.
    fs::remove(m_Root / "Co_Game");
    // Put back as a real folder now that the link is gone. The entry is one unit past the limit,
    // so indexing must remove it along with the linked one next to it.
    PutEntry("Co_Game", "real", s_Now - 12960001, 10);
    fs::create_directory_symlink(m_Outside / "a", m_Root / "Co_Game" / "linked");
    fs::create_symlink(m_Outside / "__info", m_Root / "Co_Game" / "__info");
    {
        AssetBundleCache cache;
        cache.Initialize("Co_Game", true);
        cache.WaitUntilReady();
        EXPECT_TRUE(cache.GetEntries().empty());
    }
    ExpectOutsideUntouched();
    EXPECT_FALSE(fs::exists(m_Root / "Co_Game" / "real"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_Root / "Co_Game" / "linked")));
    // Indexing writes the cache's "__info". A regular file here means the link was replaced, and
    // the snapshot above means its target kept the old text.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_Root / "Co_Game" / "__info")));
}

TEST_F(CacheLinkTest, EvictionNeverDeletesThroughALinkedGameFolder)
{
    // Indexed while real, then the game folder becomes a link to a folder
    // with entries of the same names.
    PutEntry("Co_Game", "a", s_Now - 200, 40);
    PutEntry("Co_Game", "b", s_Now - 100, 40);
    AssetBundleCache cache;
    cache.Initialize("Co_Game", true);
    cache.WaitUntilReady();
    ASSERT_EQ(cache.GetEntries().size(), 2u);
    // The limit equals what is occupied, so nothing is free and any request has to evict.
    cache.SetMaximumDiskSpaceAvailable(cache.GetSpaceOccupied());
    // The index keeps the paths it recorded, and after the swap those same paths lead to "a" and
    // "b" in the outside folder. Eviction therefore has to look at the folder again before
    // deleting, and it fails instead.
    fs::rename(m_Root / "Co_Game", m_Folder.Path() / "moved");
    fs::create_directory_symlink(m_Outside, m_Root / "Co_Game");
    EXPECT_FALSE(cache.FreeSpace(50));
    ExpectOutsideUntouched();

    // Linked entries in a real game folder go as links; a link in an entry
    // to a file held elsewhere does not hold the entry.
    fs::remove(m_Root / "Co_Game");
    fs::rename(m_Folder.Path() / "moved", m_Root / "Co_Game");
    fs::remove_all(m_Root / "Co_Game" / "a");
    fs::create_directory_symlink(m_Outside / "a", m_Root / "Co_Game" / "a");
    // A file held open for writing marks a folder as in use when it is that folder's own "__lock".
    // Here it sits outside and is merely linked from "b", so it must not keep "b" from being
    // evicted.
    File held;
    ASSERT_TRUE(held.Open((m_Folder.Path() / "held").string().c_str(), kFileOpenWrite));
    fs::create_symlink(m_Folder.Path() / "held", m_Root / "Co_Game" / "b" / "held");
    // Asking for the whole limit forces every entry out. It also shows that the attempt which
    // failed above left both entries in the index.
    EXPECT_TRUE(cache.FreeSpace(cache.GetMaximumDiskSpaceAvailable()));
    EXPECT_EQ(cache.GetSpaceOccupied(), 0u);
    ExpectOutsideUntouched();
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_Root / "Co_Game" / "a")));
    EXPECT_FALSE(fs::exists(m_Root / "Co_Game" / "b"));
    EXPECT_TRUE(fs::exists(m_Folder.Path() / "held"));
    held.Close();
}

TEST_F(BundleCacheTest, StartUpCleansTempAndExpiredCaches)
{
    Put(m_Root / "Temp" / "unlocked" / "CAB-a", "a");
    Put(m_Root / "Temp" / "stale-lock" / "__lock", "");
    Put(m_Root / "Temp" / "writing" / "CAB-b", "b");
    File held;
    // Held open while Initialize runs. That is the difference from "stale-lock", where the
    // "__lock" file exists but nobody has it open: a lock counts by being held, not by being
    // there.
    ASSERT_TRUE(held.Open((m_Root / "Temp" / "writing" / "__lock").string().c_str(), kFileOpenWrite));
    Put(m_Root / "Expired_Game" / "__info", "5\n1\n0\n");
    // Expires 100 units from now, against 5 for the expired cache, which is long past. The whole
    // game folder goes or stays by this first line.
    Put(m_Root / "Fresh_Game" / "__info", std::to_string(s_Now + 100) + "\n1\n0\n");
    CachingManager manager;
    manager.Initialize();
    EXPECT_FALSE(fs::exists(m_Root / "Temp" / "unlocked"));
    EXPECT_FALSE(fs::exists(m_Root / "Temp" / "stale-lock"));
    EXPECT_TRUE(fs::exists(m_Root / "Temp" / "writing" / "CAB-b"));
    EXPECT_FALSE(fs::exists(m_Root / "Expired_Game"));
    EXPECT_TRUE(fs::exists(m_Root / "Fresh_Game"));
    EXPECT_TRUE(manager.GetEnabled());
    // Without player settings the game folder is "_".
    ASSERT_NE(manager.GetCurrentCache(), nullptr);
    EXPECT_EQ(std::string(manager.GetCurrentCache()->GetName().c_str()), "_");
    held.Close();
}

class CachedStreamTest : public BundleCacheTest
{
protected:
    void SetUp() override { BundleCacheTest::SetUp(); }

    // The caller releases the stream. Giving a cache name is what asks for caching, and the
    // version is the one the tests pass to GetEntryFolder and IsVersionCached, so both sides
    // arrive at the same entry.
    LegacyWebStream* Stream(const char* address)
    {
        WebStreamCreateInfo info;
        info.cacheName = address;
        info.versionHash = StringToHash128("0102030405060708090a0b0c0d0e0f10");
        return new LegacyWebStream(info);
    }
};

TEST_F(CachedStreamTest, ADownloadBecomesACacheEntry)
{
    CachingManager& manager = GetCachingManager();
    const std::vector<std::pair<std::string, std::string>> files = {{"CAB-c", std::string(300000, 'c')}, {"CAB-c.resS", "res"}};
    const Hash128 version = StringToHash128("0102030405060708090a0b0c0d0e0f10");
    // Both rounds use the same address and version, so the second download finds the entry of the
    // first already in place and must still succeed.
    for (bool compressed : {true, false})
    {
        archivefixtures::LegacyOptions options;
        options.compressed = compressed;
        const std::string bytes = archivefixtures::WriteLegacy(files, options);
        const char* address = "http://127.0.0.1/c.bundle";
        LegacyWebStream* stream = Stream(address);
        ConsoleCapture console;
        // Feeds the bundle in pieces of 50000 bytes and sets the last flag on the piece that
        // reaches the end. The raw bundle is over 300000 bytes and so takes at least seven pieces,
        // which makes the writer carry a file across calls.
        for (size_t at = 0; at < bytes.size(); at += 50000)
            stream->Feed(bytes.data() + at, std::min<size_t>(50000, bytes.size() - at), at + 50000 >= bytes.size());
        stream->WaitAndUpdate();
        const std::string printed = console.Finish();
        ASSERT_FALSE(stream->HasError()) << stream->GetError();
        EXPECT_EQ(stream->GetHandler()->GetKind(), compressed ? WebStreamHandler::kLzmaCached : WebStreamHandler::kRawCached);
        const VelkaStr entry = manager.GetEntryFolder(address, version);
        EXPECT_NE(printed.find(std::string(address) + " cached to " + entry.c_str()), std::string::npos);
        EXPECT_TRUE(manager.IsVersionCached(address, version));
        const std::vector<WebStreamFileEntry>& table = stream->GetHandler()->GetFileTable();
        ASSERT_EQ(table.size(), 2u);
        // The table must already name the final entry folder, not a place under "Temp", since
        // loading opens the files by these paths.
        EXPECT_EQ(std::string(table[0].writtenPath.c_str()), std::string(AppendPathName(entry, "CAB-c").c_str()));
        EXPECT_EQ(Text(table[1].writtenPath.c_str()), "res");
        EXPECT_FALSE(IsFileCreated(AppendPathName(entry, "__lock").c_str()));
        EXPECT_EQ(stream->GetLevelsReady(), 1);
        stream->Release();
        // The entry stays after its stream.
        EXPECT_TRUE(IsDirectoryCreated(entry.c_str()));
        EXPECT_TRUE(fs::is_empty(m_Root / "Temp"));
    }
}

TEST_F(CachedStreamTest, ADownloadIsWrittenInTheCacheNotWhereLinksInItPoint)
{
    CachingManager& manager = GetCachingManager();
    // Indexing has to be over before the folders are swapped for links below, or it could be
    // working in them at that moment.
    manager.GetCurrentCache()->WaitUntilReady();
    const fs::path outside = m_Folder.Path() / "outside";
    Put(outside / "keep", "keep");
    fs::remove_all(m_Root / "Temp");
    fs::create_directory_symlink(outside, m_Root / "Temp");
    // "_" is the game folder used without player settings. With it and "Temp" both linked, every
    // folder a download might write to leads outside at first.
    fs::remove_all(m_Root / "_");
    fs::create_directory_symlink(outside, m_Root / "_");
    const std::map<std::string, std::string> before = Snapshot(outside);

    const std::string bytes = archivefixtures::WriteLegacy({{"CAB-l", "linked"}}, archivefixtures::LegacyOptions());
    const char* address = "http://127.0.0.1/l";
    LegacyWebStream* stream = Stream(address);
    ConsoleCapture console;
    stream->Feed(bytes.data(), bytes.size(), true);
    stream->WaitAndUpdate();
    console.Finish();
    ASSERT_FALSE(stream->HasError()) << stream->GetError();
    stream->Release();
    EXPECT_EQ(Snapshot(outside), before);
    const VelkaStr entry = manager.GetEntryFolder(address, StringToHash128("0102030405060708090a0b0c0d0e0f10"));
    EXPECT_EQ(fs::path(entry.c_str()).parent_path(), m_Root / "_");
    // The linked game folder was replaced by a real one, and the entry was written into that.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(m_Root / "_")));
    EXPECT_EQ(Text(fs::path(entry.c_str()) / "CAB-l"), "linked");
}

TEST_F(CachedStreamTest, WithoutSpaceTheBundleStillLoadsFromMemory)
{
    CachingManager& manager = GetCachingManager();
    manager.GetCurrentCache()->WaitUntilReady();
    // Too small for the 1000 bytes the file unpacks to, even with nothing else in the cache. The
    // stream then drops its cache name and unpacks into memory, and the load does not count as an
    // error.
    manager.GetCurrentCache()->SetMaximumDiskSpaceAvailable(100);
    const std::vector<std::pair<std::string, std::string>> files = {{"CAB-m", std::string(1000, 'm')}};
    const std::string bytes = archivefixtures::WriteLegacy(files, archivefixtures::LegacyOptions());
    LegacyWebStream* stream = Stream("http://127.0.0.1/m");
    stream->Feed(bytes.data(), bytes.size(), true);
    stream->WaitAndUpdate();
    ASSERT_FALSE(stream->HasError()) << stream->GetError();
    EXPECT_EQ(stream->GetHandler()->GetKind(), WebStreamHandler::kLzmaMemory);
    EXPECT_TRUE(stream->GetCacheName().empty());
    EXPECT_EQ(std::string(stream->GetHandler()->GetFileTable()[0].writtenPath.c_str()), "mem:/CAB-m/CAB-m");
    EXPECT_FALSE(manager.IsVersionCached("http://127.0.0.1/m", StringToHash128("0102030405060708090a0b0c0d0e0f10")));
    stream->Release();
}

TEST_F(BundleCacheTest, CacheStressIndexAgainstFreeSpace)
{
    for (int i = 0; i < 60; ++i)
        PutEntry("Co_Game", "e" + std::to_string(i), s_Now - 1000 + i, 50);
    for (int round = 0; round < 3; ++round)
    {
        AssetBundleCache cache;
        // Set before indexing starts. The 60 entries take 73 bytes each, 4380 in all against a
        // limit of 3600, so the cache is over its limit from the beginning and evictions really
        // happen.
        cache.SetMaximumDiskSpaceAvailable(60 * 60);
        cache.Initialize("Co_Game", true);
        // Runs while the index may still be filling. What FreeSpace answers depends on timing, so
        // it is ignored; the checks look at the state after both have finished. Later rounds start
        // with the entries that earlier ones left.
        std::thread evictor([&] {
            for (int i = 0; i < 20; ++i)
                cache.FreeSpace(uint64_t(i) * 10);
        });
        evictor.join();
        cache.WaitUntilReady();
        EXPECT_TRUE(cache.IsReady());
        // What is counted is what is left on disk.
        uint64_t sizes = 0;
        for (const AssetBundleCache::Entry& entry : cache.GetEntries())
        {
            EXPECT_TRUE(IsDirectoryCreated(entry.path.c_str()));
            sizes += entry.size;
        }
        EXPECT_EQ(cache.GetSpaceOccupied(), sizes);
    }
}
} // namespace
