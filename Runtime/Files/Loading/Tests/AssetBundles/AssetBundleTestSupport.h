#pragma once
// Shared by the asset-bundle tests: the loading test base with the bundle
// and manifest classes, a script class (115) and build settings; bundle
// files written by the fixture writer into the temporary folder; doubles of
// the web stream (it decodes "VelkaRaw" bytes with the real archive reader
// and writes the files below "mem:/"), of the cache lock and the cache, and
// of a download.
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
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "TestSupport/LogCapture.h"

namespace bundletest
{
using Strings = std::vector<std::string>;

inline Strings ToStrings(const std::vector<VelkaStr>& names)
{
    return Strings(names.begin(), names.end());
}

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
    int kind = kMemory;
    std::vector<WebStreamFileEntry> table;
};

// Decodes what it was fed as a "VelkaRaw" container when waited on; the
// handler appears only once the directory decoded.
class FakeWebStream : public WebStream
{
public:
    static inline std::atomic<int> live{0};
    static inline std::atomic<int> made{0};
    static inline int nextKind = WebStreamHandler::kMemory;
    static inline WebStreamCreateInfo lastInfo;

    FakeWebStream() : m_Number(++made)
    {
        ++live;
        m_Handler.kind = nextKind;
    }

    WebStreamHandler* GetHandler() override { return m_Decoded.load() ? &m_Handler : nullptr; }
    void Feed(const void* bytes, size_t length, bool last) override
    {
        m_Bytes.append(static_cast<const char*>(bytes), length);
        m_Last = last;
    }
    void WaitAndUpdate() override
    {
        if (m_Decoded.load() || !m_Last)
            return;
        const std::string prefix = "mem:/webstream" + std::to_string(m_Number);
        const std::string container = prefix + ".raw";
        if (!WriteBytesToFile(m_Bytes.data(), m_Bytes.size(), container.c_str()))
            return;
        ArchiveStorageReader reader;
        if (reader.Open(container.c_str()) != 0)
            return;
        for (const ArchiveNode& node : reader.GetNodes())
        {
            std::string bytes(node.size, '\0');
            uint64_t read = 0;
            if (!reader.Read(node.offset, node.size, bytes.data(), &read) || read != node.size)
                return;
            const std::string written = prefix + "-" + std::string(node.path.c_str());
            WriteBytesToFile(bytes.data(), bytes.size(), written.c_str());
            m_Handler.table.push_back({node.path, written.c_str()});
        }
        m_Decoded = true;
    }
    // Decoded at once with the given table (files need not exist).
    void SetDecoded(int kind, std::vector<WebStreamFileEntry> table)
    {
        m_Handler.kind = kind;
        m_Handler.table = std::move(table);
        m_Decoded = true;
    }
    void UpdateProgress() override { ++progressUpdates; }
    float GetProgressOfRequiredLevels() override { return m_Decoded.load() ? 1.0f : 0.5f; }

    std::atomic<int> progressUpdates{0};

protected:
    ~FakeWebStream() override { --live; }

private:
    FakeWebStreamHandler m_Handler;
    std::string m_Bytes;
    bool m_Last = false;
    std::atomic<bool> m_Decoded{false};
    int m_Number;
};

inline int FakeParseHeader(const void* bytes, size_t length)
{
    static const char kRaw[] = "VelkaRaw";
    return length >= sizeof(kRaw) && std::memcmp(bytes, kRaw, sizeof(kRaw)) == 0 ? WebStream::kParsed : WebStream::kInvalid;
}

inline WebStream* FakeCreateWebStream(const WebStreamCreateInfo& info)
{
    FakeWebStream::lastInfo = info;
    return new FakeWebStream();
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
        RegisterClass_AssetBundle();
        RegisterClass_AssetBundleManifest();
        RegisterClass_BuildSettings();
        RegisterInitializeClassCallback(kScript, &RegisterLoadingTestClass<TestAsset, kScript>, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
        GetFileSystem()->MountMemoryFileSystem();
        InitializeManagerContext();
        FakeWebStream::nextKind = WebStreamHandler::kMemory;
        FakeCacheLock::destroyed = 0;
        WebStreamServices services;
        services.parseHeader = &FakeParseHeader;
        services.create = &FakeCreateWebStream;
        SetWebStreamServices(services);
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
        SetWebStreamServices(WebStreamServices());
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

    static int IDOf(const std::string& path, SInt64 localID) { return GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), localID); }

    // Build settings holding the given class hashes.
    BuildSettings& InstallBuildSettings()
    {
        BuildSettings* settings = static_cast<BuildSettings*>(Object::Produce(CLASS_ID(BuildSettings), 0, kMemBaseObject, kObjectCreationLocked));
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
