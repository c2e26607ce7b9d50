#pragma once
// Shared by the asset-bundle tests: the loading test base with the bundle
// and manifest classes, a script class (115) and build settings; bundle
// files written by the fixture writer into the temporary folder; the real
// web stream (counted), a double of it that is decoded at once with a given
// file table, doubles of the cache lock and the cache, and of a download.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManager.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Files/Loading/AssetBundles/CachedAssetBundleLock.h"
#include "Runtime/Files/Loading/AssetBundles/WebStream.h"
#include "Runtime/Files/Loading/Fixtures/AssetBundleFixtures.h"
#include "Runtime/Files/Loading/Tests/LoadingTestSupport.h"
#include "Runtime/Files/Loading/WebStreams/LegacyWebStream.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/LogCapture.h"

namespace bundletest
{
using Strings = std::vector<std::string>;

inline Strings ToStrings(const std::vector<VelkaStr>& names) { return Strings(names.begin(), names.end()); }

// Class IDs of the test assets.
constexpr int kMaterial = 21;
constexpr int kTexture2D = 28;
constexpr int kMesh = 43;
constexpr int kScript = 115;

class FakeWebStreamHandler : public WebStreamHandler
{
public:
    int GetKind() const override { return kind; }
    const std::vector<WebStreamFileEntry>& GetFileTable() const override { return table; }
    int kind = kLzmaMemory;
    std::vector<WebStreamFileEntry> table;
};

// A stream that is decoded at once with the given table (files need not
// exist), for the cases that need a kind or table no real stream gives.
class FakeWebStream : public WebStream
{
public:
    static inline std::atomic<int> live{0};
    static inline WebStreamCreateInfo lastInfo;

    FakeWebStream() { ++live; }

    WebStreamHandler* GetHandler() override { return &m_Handler; }
    void Feed(const void*, size_t, bool) override {}
    void WaitAndUpdate() override {}
    void SetDecoded(int kind, std::vector<WebStreamFileEntry> table)
    {
        m_Handler.kind = kind;
        m_Handler.table = std::move(table);
    }
    void UpdateProgress() override {}
    float GetProgressOfRequiredLevels() override { return 1.0f; }
    bool HasFailed() const override { return false; }
    bool IsComplete() const override { return true; }
    std::string GetFailure() const override { return {}; }
    bool HasCacheName() const override { return !lastInfo.cacheName.empty(); }
    void SetDecompressionPriority(ThreadPriority) override {}
    void StopAndJoin() override {}

protected:
    ~FakeWebStream() override { --live; }

private:
    FakeWebStreamHandler m_Handler;
};

inline int RealParseHeader(const void* bytes, size_t length)
{
    WebStreamHeader header;
    return LegacyWebStream::ParseHeader(header, bytes, length);
}

// The real stream, counted with the doubles.
class CountedWebStream : public LegacyWebStream
{
public:
    explicit CountedWebStream(const WebStreamCreateInfo& info) : LegacyWebStream(info) { ++FakeWebStream::live; }

protected:
    ~CountedWebStream() override { --FakeWebStream::live; }
};

inline WebStream* CreateCountedWebStream(const WebStreamCreateInfo& info)
{
    FakeWebStream::lastInfo = info;
    return new CountedWebStream(info);
}

class FakeCacheLock : public CachedAssetBundleLock
{
public:
    static inline int destroyed = 0;
    FakeCacheLock(VelkaStr folder, std::vector<VelkaStr> names) : m_Folder(std::move(folder)), m_Names(std::move(names)) {}
    ~FakeCacheLock() override { ++destroyed; }
    const VelkaStr& GetFolder() const override { return m_Folder; }
    const std::vector<VelkaStr>& GetFileNames() const override { return m_Names; }

private:
    VelkaStr m_Folder;
    std::vector<VelkaStr> m_Names;
};

class RecordingCache : public Cache
{
public:
    void RemoveInUse(const VelkaStr& folder) override { removed.push_back(folder.c_str()); }
    Strings removed;
};

class FakeDownload : public AssetBundleDownload
{
public:
    bool IsDataReady() override
    {
        if (!ready)
            ErrorString("download not ready");
        return ready;
    }
    void Wait() override { ++waits; }
    int GetKind() const override { return kind; }
    const char* GetURL() const override { return url.c_str(); }
    WebStream* GetWebStream() override { return stream; }
    AssetBundle* GetCachedAssetBundle() override { return cached; }

    bool ready = true;
    int waits = 0;
    int kind = 0;
    std::string url = "http://127.0.0.1/bundle";
    WebStream* stream = nullptr;
    AssetBundle* cached = nullptr;
};

class AssetBundleTest : public LoadingTest
{
protected:
    void SetUp() override
    {
        LoadingTest::SetUp();
        AddObjectModelClasses(
            {&RegisterClass_AssetBundle, &RegisterClass_AssetBundleManifest, &RegisterClass_BuildSettings,
             [] { RegisterInitializeClassCallback(kScript, &RegisterLoadingTestClass<TestAsset, kScript>, nullptr, nullptr, nullptr); }});
        GetFileSystem()->MountMemoryFileSystem();
        InitializeManagerContext();
        FakeCacheLock::destroyed = 0;
        LoadingHooks hooks = GetLoadingHooks();
        hooks.webStreams.parseHeader = &RealParseHeader;
        hooks.webStreams.create = &CreateCountedWebStream;
        SetLoadingHooks(hooks);
    }

    void TearDown() override
    {
        // Whatever a failed test left open is closed before the model goes.
        ObjectArray<Object*> bundles;
        Object::FindObjectsOfType(CLASS_ID(AssetBundle), bundles);
        for (Object* bundle : bundles)
            UnloadAssetBundle(*static_cast<AssetBundle*>(bundle), true);
        ObjectArray<Object*> left;
        Object::FindObjectsOfType(CLASS_ID(AssetBundle), left);
        for (Object* bundle : left)
            DestroyObjectByInstanceID(bundle->GetInstanceID());
        CleanupAssetBundleManager();
        LoadingHooks hooks = GetLoadingHooks();
        hooks.webStreams = LoadingHooks::WebStreamEntries();
        SetLoadingHooks(hooks);
        SetCache(nullptr);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
        LoadingTest::TearDown();
    }

    static bool AnythingMounted()
    {
        ArchiveFileSystem* archives = GetArchiveRedirect()->GetArchiveFileSystem();
        return archives != nullptr && archives->HasArchives();
    }

    std::string Put(const std::string& name, const std::string& bytes)
    {
        const std::string path = PathOf(name);
        EXPECT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path.c_str()));
        return path;
    }

    // A bundle file on disk of the given serialized files and other files.
    std::string PutBundle(const std::string& name, const BundleFiles& files) { return Put(name, WriteRawBundle(files)); }

    static int IDOf(const std::string& path, SInt64 localID)
    {
        return GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), localID);
    }

    // Build settings holding the given class hashes.
    BuildSettings& InstallBuildSettings()
    {
        BuildSettings* settings =
            static_cast<BuildSettings*>(Object::Produce(CLASS_ID(BuildSettings), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kBuildSettings, settings);
        return *settings;
    }
};

// A bundle file's main serialized file: the bundle object at local ID 1 and
// assets from local ID 10 on.
struct MainFile
{
    SerializedFileDescription description;
    StoredAssetBundle bundle;
    std::vector<std::pair<SInt64, std::pair<int, std::string>>> assets; // local ID -> (class, name)
    SInt64 bundleLocalID = 1;

    std::string Bytes()
    {
        SerializedFileDescription d = description;
        AddStoredAssetBundle(d, bundleLocalID, bundle);
        for (const auto& [localID, asset] : assets)
            AddStoredObject(d, localID, asset.first, asset.second.c_str());
        return SerializedFileBytes(d);
    }
};
} // namespace bundletest
