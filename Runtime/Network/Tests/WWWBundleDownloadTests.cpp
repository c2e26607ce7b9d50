// The bundle cache's downloads over WWW requests: a cached download's web
// stream writes the bundle into the cache entry of its address and version;
// an uncached one keeps it in memory; the rows fill the loading table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Fixtures/ArchiveWriter.h"
#include "Runtime/Files/Loading/Cache/AssetBundleCache.h"
#include "Runtime/Files/Loading/Cache/WWWCached.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Files/Loading/WebStreams/LegacyWebStream.h"
#include "Runtime/Network/WWWBundleDownload.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/HttpTestServer.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace
{
// Downloads a small bundle from a local HTTP server and checks what is left in the bundle cache.
// The fixture puts the cache in a temporary folder, installs the hook rows and starts the server.
// Start then creates a download through the loading hook table, as the loading code would reach
// it, and waits for it to end. The cache is asked by address and version, before or after the
// download.
const std::vector<std::pair<std::string, std::string>> kBundleFiles = {
    {"CAB-main", archivefixtures::MakeCompressibleBytes(5000, 3)},
};

class WWWBundleDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Remembers whether the file system was made here, so that TearDown destroys it only in
        // that case.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        GetFileSystem()->MountMemoryFileSystem();
        ASSERT_TRUE(m_Folder.IsValid());
        // The root is moved before the caching manager is asked for its current cache, so that the
        // entries land in the temporary folder.
        SetCacheRootOverride(m_Folder.PathOf("Velka").c_str());
        GetCachingManager().GetCurrentCache()->WaitUntilReady();
        InstallHookRows(LegacyWebStreamHookRows());
        InstallHookRows(NetworkHookRows());
        m_Server.Route("/bundle", HttpTestServer::Respond(200, "OK", archivefixtures::WriteLegacy(kBundleFiles, {})));
        m_Server.Route("/missing", HttpTestServer::Respond(404, "Not Found", "gone"));
        ASSERT_TRUE(m_Server.Start());
    }
    void TearDown() override
    {
        m_Server.Stop();
        m_Hooks.Restore();
        // Downloads are locals of the test body and are gone by now, so a stream still alive has
        // been leaked. This is checked before the shared stream state is cleaned up.
        EXPECT_EQ(LegacyWebStream::GetLiveStreamCount(), 0u);
        DestroyCachingManager();
        SetCacheRootOverride(VelkaStr());
        LegacyWebStream::CleanupShared();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    static std::unique_ptr<CachedBundleDownload> Start(const std::string& url, bool caching, const Hash128& version)
    {
        auto create = GetLoadingHooks().cachedBundleDownload;
        // Shows that the installed rows filled the table with the WWW version; the download is
        // created through that same pointer.
        EXPECT_EQ(create, &CreateWWWBundleDownload);
        std::unique_ptr<CachedBundleDownload> download(create(url.c_str(), caching, version, 0));
        download->WaitStep();
        // If the wait runs out, the failure is recorded and the unfinished download is still
        // returned, so the caller's checks run as well.
        EXPECT_TRUE(WaitUntil([&] { return download->IsDone(); }, 60)) << url;
        return download;
    }

    HookOverride<&GetLoadingHooks, &SetLoadingHooks> m_Hooks;
    TemporaryFolder m_Folder{"velka-www-cache"};
    HttpTestServer m_Server;
    bool m_CreatedFileSystem = false;
};

TEST_F(WWWBundleDownloadTest, ACachedDownloadFillsTheCacheEntryOfItsVersion)
{
    const Hash128 version(5, 6, 7, 8);
    const std::string url = m_Server.Url("/bundle");
    // Makes sure the entry found after the download was put there by it.
    EXPECT_FALSE(GetCachingManager().IsVersionCached(url.c_str(), version));
    const std::unique_ptr<CachedBundleDownload> download = Start(url, true, version);
    EXPECT_EQ(download->GetError(), "");
    EXPECT_TRUE(download->HasDownloadedOK());
    EXPECT_TRUE(download->IsCaching());
    EXPECT_FALSE(download->WantsFreshDownload());
    EXPECT_EQ(download->GetProgress(), 1.0f);
    // The server sent the same archive, written from the same files, so its length is the expected
    // size.
    EXPECT_EQ(download->GetSize(), int(archivefixtures::WriteLegacy(kBundleFiles, {}).size()));
    EXPECT_TRUE(GetCachingManager().IsVersionCached(url.c_str(), version));
    // An entry belongs to one version: the same address with another hash is not cached.
    EXPECT_FALSE(GetCachingManager().IsVersionCached(url.c_str(), Hash128(1, 1, 1, 1)));
}

TEST_F(WWWBundleDownloadTest, UncachedAndFailedDownloadsLeaveTheCacheAlone)
{
    const Hash128 version(5, 6, 7, 8);
    // The error text keeps the carriage return that ends an HTTP status line. The missing bundle
    // is requested with caching on, so its failure has to be what keeps the cache empty.
    const struct
    {
        const char* path;
        bool caching;
        std::string error;
    } kCases[] = {
        {"/bundle", false, ""},
        {"/missing", true, "404 Not Found\r"},
    };
    for (const auto& c : kCases)
    {
        const std::string url = m_Server.Url(c.path);
        const std::unique_ptr<CachedBundleDownload> download = Start(url, c.caching, version);
        EXPECT_EQ(download->GetError(), c.error) << c.path;
        EXPECT_EQ(download->HasDownloadedOK(), c.error.empty()) << c.path;
        // Without a stream the flag it was made with answers.
        EXPECT_EQ(download->IsCaching(), c.caching) << c.path;
        EXPECT_FALSE(GetCachingManager().IsVersionCached(url.c_str(), version)) << c.path;
    }
}
} // namespace
