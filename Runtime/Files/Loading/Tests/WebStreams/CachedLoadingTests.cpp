// Loading bundles from cache entries on the real preload thread, and the
// cached download over a fake download of real streams.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Loading/Cache/AssetBundleCache.h"
#include "Runtime/Files/Loading/Cache/CacheInfo.h"
#include "Runtime/Files/Loading/Cache/CachedWebStreamHandlers.h"
#include "Runtime/Files/Loading/Cache/LoadCachedAssetBundleOperation.h"
#include "Runtime/Files/Loading/Cache/WWWCached.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Files/Loading/Tests/AssetBundles/AssetBundleTestSupport.h"
#include "Runtime/Files/Loading/WebStreams/LegacyWebStream.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"

namespace bundletest
{
namespace
{
namespace fs = std::filesystem;

// The query takes no part in the entry's name when a version is given, so entries made for this
// address depend on "cached.bundle" and the version.
const char* const kAddress = "http://127.0.0.1/bundles/cached.bundle?v=1";

// Adds a caching manager on a temporary root to the asset-bundle fixture, and helpers that place
// an entry on disk and load it on the preload thread.
class CachedLoadingTest : public AssetBundleTest
{
protected:
    void SetUp() override
    {
        AssetBundleTest::SetUp();
        // The root comes before the first use of the manager, because start-up cleans expired and
        // temporary folders under whatever root is set at that time.
        SetCacheRootOverride(PathOf("Velka").c_str());
        // Indexing removes expired entries, and PutEntry writes them with a time of 5. Waiting
        // here makes sure the index is finished before any test adds one.
        GetCachingManager().GetCurrentCache()->WaitUntilReady();
    }
    void TearDown() override
    {
        // The base goes first, while the manager still exists: a bundle loaded from the cache
        // holds a lock and an in-use mark on its entry, and giving them up needs the cache.
        AssetBundleTest::TearDown();
        DestroyCachingManager();
        SetCacheRootOverride(VelkaStr());
    }

    static MainFile Bundle(const char* name, SInt64 bundleLocalID = 1)
    {
        MainFile main;
        main.bundle.name = name;
        main.bundle.assetBundleName = name;
        // The container row, the preload table and the asset list all refer to the object with
        // local ID 10. Changing that number in one place means changing it in all three.
        main.bundle.container = {{"assets/thing.png", {0, 1, {0, 10}}}};
        main.bundle.preloadTable = {{0, 10}};
        main.assets = {{10, {kTexture2D, "thing"}}};
        main.bundleLocalID = bundleLocalID;
        return main;
    }

    // The entry of kAddress holding the files; answers its folder.
    VelkaStr PutEntry(const Hash128& version, const std::vector<std::pair<std::string, std::string>>& files)
    {
        const VelkaStr folder = GetCachingManager().GetEntryFolder(kAddress, version);
        std::vector<VelkaStr> names;
        for (const auto& [name, bytes] : files)
        {
            // Nothing else creates the entry folder, and a name may include a sub-folder, so the
            // parent is made for each file before it is written.
            fs::create_directories(fs::path((folder + "/" + name.c_str()).c_str()).parent_path());
            EXPECT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(folder, name).c_str()));
            names.push_back(name.c_str());
        }
        // The time of 5 is deliberately old, so a test can tell that loading the entry marked it
        // as used.
        EXPECT_NE(WriteEntryInfo(folder, names, 5), 0u);
        return folder;
    }

    // The operation is done with full progress after a failed load too, so tests have to look at
    // GetError to tell the outcome. The caller releases what is returned.
    static LoadCachedAssetBundleOperation* LoadAndWait(const Hash128& version, uint32_t crc)
    {
        LoadCachedAssetBundleOperation* operation = CreateLoadCachedAssetBundleOperation(kAddress, version, crc);
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(operation->GetProgress(), 1.0f);
        return operation;
    }
};

TEST_F(CachedLoadingTest, ACachedBundleLoadsAndHoldsItsEntry)
{
    const Hash128 version(1, 2, 3, 4);
    const std::string main = Bundle("cached").Bytes();
    const VelkaStr folder = PutEntry(version, {{"CAB-cached", main}, {"CAB-cached.resS", "res"}});
    // One running CRC over the bytes of all files, in the order in which the entry lists them:
    // first the main file, then the three bytes of "res". Swapping the two would give a different
    // value.
    const uint32_t crc = CRC32Finish(CRC32Update(CRC32Update(kCRC32Start, main.data(), main.size()), "res", 3));
    // The second round passes 0, which skips the comparison: the real CRC is not 0, and the load
    // still succeeds. It also repeats the load after a complete unload.
    for (uint32_t expected : {crc, 0u})
    {
        LoadCachedAssetBundleOperation* operation = LoadAndWait(version, expected);
        ASSERT_EQ(operation->GetError(), "");
        AssetBundle* bundle = operation->GetAssetBundle();
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(GetAssetBundleManager().FindAssetBundleByName("cached"), bundle);
        // The bundle keeps the entry alive in both ways eviction respects, the lock on the folder
        // and the mark in the current cache, for as long as it is loaded.
        ASSERT_NE(bundle->GetCachedLock(), nullptr);
        EXPECT_EQ(bundle->GetCachedLock()->GetFolder(), folder);
        EXPECT_TRUE(IsFileLocked(folder.c_str()));
        EXPECT_TRUE(GetCachingManager().GetCurrentCache()->IsInUse(folder));
        // The entry was marked used.
        int32_t time = 0;
        EXPECT_TRUE(ReadEntryInfo(folder, &time, nullptr));
        EXPECT_GT(time, 5);

        // The same entry again while the first is loaded.
        LoadCachedAssetBundleOperation* again = LoadAndWait(version, 0);
        // The refusal comes from the file name inside the bundle, which is already registered by
        // the first load. IsAlreadyLoaded separates this case from a damaged or missing entry.
        EXPECT_EQ(again->GetError(), "Cannot load cached AssetBundle. A file of the same name is already loaded from another AssetBundle.");
        EXPECT_TRUE(again->IsAlreadyLoaded());
        EXPECT_EQ(again->GetAssetBundle(), nullptr);
        again->Release();

        // Unloading must give up the lock, the mark and the loaded stream. If the stream stayed
        // registered, the second round would fail with the error checked just above.
        UnloadAssetBundle(*bundle, true);
        operation->Release();
        EXPECT_FALSE(IsFileCreated(AppendPathName(folder, "__lock").c_str()));
        EXPECT_FALSE(GetCachingManager().GetCurrentCache()->IsInUse(folder));
        EXPECT_FALSE(GetPersistentManager().IsStreamLoaded("archive:/CAB-cached/CAB-cached"));
    }
}

TEST_F(CachedLoadingTest, FailuresAreReported)
{
    const Hash128 version(9, 9, 9, 9);
    struct Case
    {
        const char* label;
        std::vector<std::pair<std::string, std::string>> files;
        uint32_t crc;
        std::string error;
        bool entryStays;
    };
    // The first row writes no files, so its folder stays empty and the checks on the entry are
    // skipped. A wrong CRC deletes the entry, while a file that is no bundle leaves it in place.
    // Errors are compared by their beginning, because the CRC message ends with the calculated
    // value; the expected 0x1234 appears in it as hexadecimal digits.
    const std::vector<Case> cases = {
        {"no entry", {}, 0, "Could not read __info file.", false},
        {"wrong CRC", {{"CAB-w", Bundle("w").Bytes()}}, 0x1234, "CRC Mismatch. Provided 1234, calculated ", false},
        {"not a bundle", {{"CAB-n", "not a serialized file"}}, 0, "Cannot load cached AssetBundle.", true},
    };
    for (const Case& c : cases)
    {
        VelkaStr folder;
        if (!c.files.empty())
            folder = PutEntry(version, c.files);
        LoadCachedAssetBundleOperation* operation = LoadAndWait(version, c.crc);
        EXPECT_EQ(operation->GetError().substr(0, c.error.size()), c.error) << c.label << ": " << operation->GetError();
        EXPECT_EQ(operation->GetAssetBundle(), nullptr) << c.label;
        if (!folder.empty())
        {
            EXPECT_EQ(IsDirectoryCreated(folder.c_str()), c.entryStays) << c.label;
        }
        operation->Release();
        ObjectArray<Object*> bundles;
        // A failed load must leave no half-made bundle object and no registered stream behind.
        // Either would get in the way of the next load of the same files.
        Object::FindObjectsOfType(CLASS_ID(AssetBundle), bundles);
        EXPECT_TRUE(bundles.empty()) << c.label;
        for (const auto& file : c.files)
            EXPECT_FALSE(GetPersistentManager().IsStreamLoaded(("archive:/" + file.first + "/" + file.first).c_str())) << c.label;
        // All rows share one address and version and therefore one folder. Removing it keeps the
        // files of one row out of the next.
        if (!folder.empty())
            DeleteFileOrDirectory(folder.c_str(), true);
    }
    // The wrong CRC's entry is gone: the version counts as not cached.
    EXPECT_FALSE(GetCachingManager().IsVersionCached(kAddress, version));
}

TEST_F(CachedLoadingTest, PreloadDataMovesTheBundleToObjectTwo)
{
    const Hash128 version(5, 6, 7, 8);
    MainFile main = Bundle("second", 2);
    // The extra object takes local ID 1, where the loader usually finds the bundle, and the bundle
    // itself is at 2. The instance ID checked below proves that object 2 was picked.
    main.assets.push_back({1, {150, "preload"}});
    PutEntry(version, {{"CAB-second", main.Bytes()}});
    LoadCachedAssetBundleOperation* operation = LoadAndWait(version, 0);
    ASSERT_EQ(operation->GetError(), "");
    AssetBundle* bundle = operation->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetInstanceID(), IDOf("archive:/CAB-second/CAB-second", 2));
    UnloadAssetBundle(*bundle, true);
    operation->Release();
}

TEST_F(CachedLoadingTest, CachedLoadStressWhileTheMainThreadUnloads)
{
    const Hash128 version(7, 7, 7, 7);
    PutEntry(version, {{"CAB-stress", Bundle("stress").Bytes()}});
    for (int round = 0; round < 5; ++round)
    {
        const std::string path = PutBundle("other.bundle", {{"CAB-other", Bundle("other").Bytes()}});
        AssetBundle* other = LoadAssetBundleFromArchiveFile(path.c_str());
        ASSERT_NE(other, nullptr);
        // Starts the load on the preload thread, and the unload on the next line runs on the main
        // thread without waiting for it. The overlap of the two is the point of the test.
        LoadCachedAssetBundleOperation* operation = CreateLoadCachedAssetBundleOperation(kAddress, version, 0);
        UnloadAssetBundle(*other, true);
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        ASSERT_EQ(operation->GetError(), "");
        AssetBundle* bundle = operation->GetAssetBundle();
        ASSERT_NE(bundle, nullptr);
        // Unloaded in every round, since a bundle that is still loaded would make the next load of
        // this entry fail as already loaded.
        UnloadAssetBundle(*bundle, true);
        operation->Release();
    }
}
} // namespace

namespace
{
// A download whose bytes are there at once: a real stream, cached when
// asked.
class FakeCachedDownload : public CachedBundleDownload
{
public:
    // Static because the downloads are created inside WWWCached through a hook, where a test
    // cannot hand anything to the constructor. Both values outlive a test, so the fixture sets
    // them again each time.
    static inline std::string bytes;
    static inline std::vector<bool> started; // the caching flag of each

    FakeCachedDownload(const char* url, bool caching, const Hash128& version) : m_URL(url), m_Caching(caching)
    {
        WebStreamCreateInfo info;
        // Without caching, the stream gets neither name nor version and so does not write to the
        // cache.
        if (caching)
        {
            info.cacheName = url;
            info.versionHash = version;
        }
        m_Stream = CreateWebStream(info);
        // Everything arrives in one piece with the last flag set, so only the stream's own work
        // remains to wait for.
        m_Stream->Feed(bytes.data(), bytes.size(), true);
    }
    // A bundle made from the stream holds a reference of its own.
    ~FakeCachedDownload() override { m_Stream->Release(); }
    // The cast is unchecked. It holds because the fixture installs the legacy web stream hooks
    // before any download is made, so CreateWebStream makes a LegacyWebStream.
    bool IsDone() override { return static_cast<LegacyWebStream*>(m_Stream)->IsFinished(); }
    float GetProgress() override { return 0.5f; }
    int GetSize() override { return int(bytes.size()); }
    std::string GetError() override { return static_cast<LegacyWebStream*>(m_Stream)->GetError(); }
    bool HasDownloadedOK() override { return GetError().empty(); }
    void WaitStep() override { m_Stream->WaitAndUpdate(); }
    void SetThreadPriority(ThreadPriority) override {}
    bool IsCaching() override { return m_Caching; }
    bool WantsFreshDownload() override { return false; }
    // The bundle is extracted at the first call and the same pointer is returned afterwards. This
    // object does not unload it; whoever asked for it does.
    AssetBundle* GetAssetBundle() override
    {
        if (m_Bundle == nullptr)
            m_Bundle = ExtractAssetBundleFromWebStream(m_Stream, m_URL.c_str(), true);
        return m_Bundle;
    }
    void Dispose() override {}

private:
    std::string m_URL;
    bool m_Caching;
    WebStream* m_Stream;
    AssetBundle* m_Bundle = nullptr;
};

// Stands in for the real download through the cachedBundleDownload hook. It records the caching
// flag before building the download, so a test sees how many were started and in which mode. The
// CRC argument is ignored.
CachedBundleDownload* MakeFakeDownload(const char* url, bool caching, const Hash128& version, uint32_t)
{
    FakeCachedDownload::started.push_back(caching);
    return new FakeCachedDownload(url, caching, version);
}

class WWWCachedTest : public CachedLoadingTest
{
protected:
    void SetUp() override
    {
        CachedLoadingTest::SetUp();
        InstallHookRows(LegacyWebStreamHookRows());
        m_Hooks.Edit([](LoadingHooks& hooks) { hooks.cachedBundleDownload = &MakeFakeDownload; });
        // Left over from the test before otherwise, as both are static. The bundle contains
        // "CAB-www", the same name the tests put into cache entries, so either source gives an
        // equivalent bundle.
        FakeCachedDownload::started.clear();
        FakeCachedDownload::bytes = WriteRawBundle({{"CAB-www", Bundle("www").Bytes()}});
    }
    void TearDown() override
    {
        m_Hooks.Restore();
        CachedLoadingTest::TearDown();
    }
    HookOverride<&GetLoadingHooks, &SetLoadingHooks> m_Hooks;
};

TEST_F(WWWCachedTest, ACachedBundleNeedsNoDownload)
{
    const Hash128 version(3, 3, 3, 3);
    PutEntry(version, {{"CAB-www", Bundle("www").Bytes()}});
    ConsoleCapture console;
    WWWCached* request = new WWWCached(kAddress, version, 0);
    // Nothing waits for the request beforehand, so this call has to finish the load itself before
    // it returns.
    AssetBundle* bundle = request->GetAssetBundle();
    const std::string printed = console.Finish();
    ASSERT_NE(bundle, nullptr);
    EXPECT_NE(bundle->GetCachedLock(), nullptr);
    EXPECT_EQ(printed.find("starting www download"), std::string::npos);
    // Neither a message nor a call to the hook: the entry alone was enough.
    EXPECT_TRUE(FakeCachedDownload::started.empty());
    EXPECT_EQ(request->GetProgress(), 1.0f);
    {
        LogCapture log;
        EXPECT_EQ(request->GetData(), nullptr);
        EXPECT_EQ(log.Messages(), Strings{"WWWCached data can only be accessed using the assetBundle property!"});
    }
    UnloadAssetBundle(*bundle, true);
    request->Release();
}

TEST_F(WWWCachedTest, AMissingEntryIsDownloadedIntoTheCacheAndLoadedFromThere)
{
    const Hash128 version(4, 4, 4, 4);
    ConsoleCapture console;
    WWWCached* request = new WWWCached(kAddress, version, 0);
    AssetBundle* bundle = request->GetAssetBundle();
    const std::string printed = console.Finish();
    ASSERT_NE(bundle, nullptr) << request->GetError();
    // Exactly one download, made with caching on. The bundle is then loaded from the entry it
    // wrote and not from the stream, which the lock on that entry's folder shows.
    EXPECT_EQ(FakeCachedDownload::started, std::vector<bool>{true});
    EXPECT_NE(printed.find(std::string("starting www download: ") + kAddress), std::string::npos);
    EXPECT_NE(printed.find(std::string("loading from cache: ") + kAddress), std::string::npos);
    EXPECT_TRUE(request->IsLoadedFromCache());
    ASSERT_NE(bundle->GetCachedLock(), nullptr);
    EXPECT_EQ(bundle->GetCachedLock()->GetFolder(), GetCachingManager().GetEntryFolder(kAddress, version));
    UnloadAssetBundle(*bundle, true);
    request->Release();
}

TEST_F(WWWCachedTest, WithTheCacheDisabledTheBundleComesFromTheDownload)
{
    // Switched off before the request is made. TearDown destroys the manager and a new one starts
    // enabled, so nothing has to be put back.
    GetCachingManager().SetEnabled(false);
    WWWCached* request = new WWWCached(kAddress, Hash128(1, 1, 1, 1), 0);
    AssetBundle* bundle = request->GetAssetBundle();
    ASSERT_NE(bundle, nullptr) << request->GetError();
    EXPECT_EQ(FakeCachedDownload::started, std::vector<bool>{false});
    // No lock, since no cache entry stands behind this bundle: it was extracted straight from the
    // download's stream.
    EXPECT_EQ(bundle->GetCachedLock(), nullptr);
    EXPECT_FALSE(request->IsLoadedFromCache());
    UnloadAssetBundle(*bundle, true);
    request->Release();
}

TEST_F(WWWCachedTest, DisposingUnloadsABundleNeverHandedOut)
{
    const Hash128 version(6, 6, 6, 6);
    PutEntry(version, {{"CAB-www", Bundle("www").Bytes()}});
    WWWCached* request = new WWWCached(kAddress, version, 0);
    // Finishes the load without calling GetAssetBundle, so the bundle exists but has no owner
    // outside the request. Dispose must then unload it, whereas the other tests unload the bundle
    // they were handed.
    request->BlockUntilDone();
    ObjectArray<Object*> bundles;
    Object::FindObjectsOfType(CLASS_ID(AssetBundle), bundles);
    ASSERT_EQ(bundles.size(), 1u);
    request->Dispose();
    // Cleared because the pointer from the first search refers to a bundle that Dispose has
    // destroyed.
    bundles.clear();
    Object::FindObjectsOfType(CLASS_ID(AssetBundle), bundles);
    EXPECT_TRUE(bundles.empty());
    request->Release();
}
} // namespace

namespace
{
class CacheNamesTest : public CachedLoadingTest
{
protected:
    void SetUp() override
    {
        CachedLoadingTest::SetUp();
        AddObjectModelClasses({&RegisterClass_PlayerSettings});
        m_Settings = static_cast<PlayerSettings*>(Object::Produce(CLASS_ID(PlayerSettings), 0, kMemBaseObject, kObjectCreationLocked));
        ASSERT_NE(m_Settings, nullptr);
        // The dot makes the two spellings differ: the standard one gives "My_Co" and the legacy
        // one "My._o", as it replaces the character after the dot.
        m_Settings->companyName = "My.Co";
        m_Settings->productName = "Game";
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Settings);
    }
    void TearDown() override
    {
        // Taken out of the context before the base is torn down, so that nothing reaches the
        // settings object through it after that.
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
        CachedLoadingTest::TearDown();
    }
    PlayerSettings* m_Settings = nullptr;
};

// The legacy spelling counts only when that folder is under the cache root,
// not when the current directory happens to hold one.
TEST_F(CacheNamesTest, TheLegacyGameFolderIsLookedForUnderTheRoot)
{
    const std::string legacy = "My._o_Game";
    EXPECT_EQ(std::string(GetGameCacheFolderName().c_str()), "My_Co_Game");
    const fs::path here = fs::current_path() / legacy;
    // False if the folder was already there, and then it is left alone afterwards: the test
    // removes only what it created in the current directory.
    const bool madeHere = fs::create_directory(here);
    EXPECT_EQ(std::string(GetGameCacheFolderName().c_str()), "My_Co_Game");
    if (madeHere)
        fs::remove(here);
    // The same folder name, now under the cache root, is what switches the answer to the legacy
    // spelling. A cache made under the old name thus stays in use.
    fs::create_directories(fs::path(GetCacheRoot().c_str()) / legacy);
    EXPECT_EQ(std::string(GetGameCacheFolderName().c_str()), legacy);
}
} // namespace
} // namespace bundletest
