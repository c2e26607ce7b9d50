// DownloadHandlerAssetBundle on the real runtime against the tests' HTTP
// server: a bundle served in blocks streams into its bundle; bytes that
// are no web stream fail the transfer; with a version the download fills
// the bundle cache, and the next request is served from there alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/MainThreadTask.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Files/Loading/Cache/AssetBundleCache.h"
#include "Runtime/Files/Loading/Fixtures/AssetBundleFixtures.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Files/Loading/WebStreams/LegacyWebStream.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Network/WebRequest/VelkaWebRequest.h"
#include "Runtime/Network/WebRequest/WebRequestBindings.h"
#include "TestSupport/HttpTestServer.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace
{
std::string Call(const char* method, const std::vector<std::string>& arguments = {})
{
    std::vector<void*> values;
    for (const std::string& argument : arguments)
        values.push_back(scripting_string_new(argument.c_str()));
    return MonoTestRuntime::CallStaticString("WebRequestProbe", method, values.data());
}

// Two text assets in a bundle file of the fixture writer.
std::string TextBundle()
{
    ScriptFileFixture texts(false, true);
    texts.AddTextAsset(11, StoredTextAsset{"wall", "wall text", ""});
    texts.AddTextAsset(12, StoredTextAsset{"floor", "floor text", ""});
    StoredAssetBundle bundle;
    bundle.name = "texts";
    bundle.assetBundleName = "texts";
    bundle.runtimeCompatibility = 1;
    bundle.preloadTable = {{0, 11}, {0, 12}};
    bundle.container = {{"assets/wall.txt", {0, 1, {0, 11}}}, {"assets/floor.txt", {1, 1, {0, 12}}}};
    bundle.mainAsset = {0, 1, {0, 11}};
    AddStoredAssetBundle(texts.Description(), 1, bundle);
    return WriteRawBundle({{"CAB-texts", SerializedFileBytes(texts.Description())}});
}

// Starts the script's request and pumps the main thread's share (the
// completion, the cached load's integration) until it is done.
std::string Fetch(const std::string& url, const std::string& version)
{
    EXPECT_EQ(Call("StartBundle", {url, version}), "started");
    EXPECT_TRUE(WaitUntil([] {
        PumpWebRequests();
        GetPreloadManager().UpdatePreloading();
        return Call("BundleDone") == "True";
    })) << url;
    return Call("BundleResult");
}
} // namespace

TEST(WebRequestBundle, BundlesStreamFromTheServerOrComeFromTheCache)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("WebRequestBundle.BundlesStreamFromTheServerOrComeFromTheCache");
    AddInternalCallRegistration(&RegisterWebRequestInternalCalls);
    ASSERT_TRUE(ScriptComponentTest::SetUp({&RegisterClass_AssetBundle, &RegisterClass_AssetBundleManifest}));
    const Thread::ThreadID savedMainThread = Thread::mainThreadId;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    GetFileSystem()->MountMemoryFileSystem();
    InstallHookRows(LegacyWebStreamHookRows());
    TemporaryFolder folder("velka-webrequest-bundles");
    SetCacheRootOverride(folder.PathOf("cache").c_str());
    GetCachingManager().GetCurrentCache()->WaitUntilReady();
    InitializeWebRequestModule();
    CreateWebRequestJobQueue();

    HttpTestServer server;
    server.Route("/texts.bundle", HttpTestServer::Chunked(TextBundle(), 1000));
    server.Route("/garbage", HttpTestServer::Respond(200, "OK", std::string(4000, 'g')));
    ASSERT_TRUE(server.Start());
    const std::string url = server.Url("/texts.bundle");
    const std::string kDestroyed = "NullReferenceException: DownloadHandlerAssetBundle has already been destroyed";

    LogCapture log;
    EXPECT_EQ(Fetch(url, ""), "assets/floor.txt,assets/wall.txt code=200 error=<null> " + kDestroyed);
    EXPECT_TRUE(log.Messages(LogType_Error).empty()) << log.Messages(LogType_Error).front();
    EXPECT_FALSE(GetCachingManager().IsVersionCached(url.c_str(), Hash128(0, 0, 0, 3)));

    EXPECT_EQ(Fetch(server.Url("/garbage"), ""), "no bundle code=0 error=Unable to write data " + kDestroyed);
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Unable to parse Velka Web Stream, header is invalid or corrupt"}));
    log.Clear();

    // The download with a version fills the cache; the next request finds
    // it there and sends nothing.
    EXPECT_EQ(Fetch(url, "3"), "assets/floor.txt,assets/wall.txt code=200 error=<null> " + kDestroyed);
    EXPECT_TRUE(GetCachingManager().IsVersionCached(url.c_str(), Hash128(0, 0, 0, 3)));
    const size_t sent = server.Requests().size();
    EXPECT_EQ(sent, 3u);
    EXPECT_EQ(Fetch(url, "3"), "assets/floor.txt,assets/wall.txt code=0 error=<null> " + kDestroyed);
    EXPECT_EQ(server.Requests().size(), sent);
    EXPECT_TRUE(log.Messages(LogType_Error).empty()) << log.Messages(LogType_Error).front();
    EXPECT_TRUE(log.Messages(LogType_Warning).empty()) << log.Messages(LogType_Warning).front();

    // Clean-up does not wait for a cached load that nobody integrates any
    // more: the request ends aborted.
    EXPECT_EQ(Call("StartBundle", {url, "3"}), "started");
    ShutdownWebRequestModule();
    EXPECT_EQ(Call("BundleResult"), "no bundle code=0 error=Request aborted " + kDestroyed);
    InitializeWebRequestModule();
    EXPECT_TRUE(WaitUntil([] {
        GetPreloadManager().UpdatePreloading();
        return !GetPreloadManager().IsLoadingOrQueued();
    }));

    server.Stop();
    EXPECT_TRUE(WaitUntil([] {
        // The operations the script dropped hold their requests until the
        // collector finalizes them.
        MonoTestRuntime::WaitForTheFinalizerThread();
        Call("Collect");
        PumpWebRequests();
        return GetLiveWebRequestCount() == 0;
    }));
    ShutdownWebRequestModule();
    EXPECT_EQ(LegacyWebStream::GetLiveStreamCount(), 0u);
    DestroyCachingManager();
    SetCacheRootOverride("");
    LegacyWebStream::CleanupShared();
    StopPreloadManager();
    Thread::mainThreadId = savedMainThread;
    FinishNewTestProcess();
}
