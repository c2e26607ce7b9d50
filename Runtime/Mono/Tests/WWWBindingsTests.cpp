// VelkaEngine.WWW, Hash128 and Caching on the real runtime against the
// tests' HTTP server: a script's reads of a finished download (text, bytes,
// headers, a 404's error and body), reads before the end, header pairs as
// the server received them, disposal, a file:// read, the hash texts, the
// expiration limit, and a coroutine that yields a download and resumes once
// it is done.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <png.h>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/MainThreadTask.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Files/Loading/Cache/AssetBundleCache.h"
#include "Runtime/Files/Loading/Fixtures/AssetBundleFixtures.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Files/Loading/WebStreams/LegacyWebStream.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Network/WWWBundleDownload.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Textures/Fixtures/ImageFileWriter.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/HttpTestServer.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace wwwbindingstest
{
// Lets a script talk to a local HTTP server through WWWProbe and compares the text the script
// reports with what the server sent. The probe keeps the current request between calls, so Start,
// Done, Read and Dispose have to come in that order, and Finishes polls Done in between. Some
// waits need more than polling: CachedFinishes also drives the preload manager, and the coroutine
// test runs whole frames, because that work moves on only when the main thread is stepped. This
// constant is the refusal logged for reads that come before the end.
const char kNotDone[] = "You are trying to load data from a www stream which has not completed the download yet.\nYou need to yield "
                        "the download or wait until isDone returns true.";

// Each argument becomes a managed string, and the call receives an array of pointers to them, in
// order. The texts go through c_str(), so an argument cannot carry a NUL.
std::string Call(const char* method, const std::vector<std::string>& arguments = {})
{
    std::vector<void*> values;
    for (const std::string& argument : arguments)
        values.push_back(scripting_string_new(argument.c_str()));
    return MonoTestRuntime::CallStaticString("WWWProbe", method, values.data());
}

// Asks the script instead of the native request, so the wait ends on the state that managed code
// sees. The result tells whether that happened before WaitUntil gave up.
bool Finishes()
{
    return WaitUntil([] { return Call("Done") == "True"; });
}

// Puts a newline between lines and none at the end. The separator is left out as long as the text
// is empty, so the first line must not be empty itself.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}
} // namespace wwwbindingstest

TEST(WWWBindings, ScriptsReadFinishedDownloadsAndTheirErrors)
{
    using namespace wwwbindingstest;
    ASSERT_TRUE(MonoTestRuntime::Start());
    HttpTestServer server;
    server.Route("/text", HttpTestServer::Respond(200, "OK", "hello there", {"Content-Type: text/plain"}));
    server.Route("/gone", HttpTestServer::Respond(404, "Not Found", "no such page", {"Content-Type: text/html"}));
    ASSERT_TRUE(server.Start());

    struct Row
    {
        const char* path;
        std::vector<std::string> expected;
    };
    // "hello there" is 11 bytes and "no such page" is 12, which the byte counts repeat. For the
    // 404, size answers 0 although bytes and bytesDownloaded count the body. The error text keeps
    // the carriage return that ends the status line, while status comes without it.
    const Row rows[] = {
        {"/text",
         {"text=hello there", "bytes=11", "size=11", "bytesDownloaded=11", "status=HTTP/1.1 200 OK", "type=text/plain", "error=<null>",
          "progress=1", "isDone=True"}},
        // The error is the status line; the body still arrives.
        {"/gone",
         {"text=no such page", "bytes=12", "size=0", "bytesDownloaded=12", "status=HTTP/1.1 404 Not Found", "type=text/html",
          "error=404 Not Found\r", "progress=1", "isDone=True"}},
    };
    for (const Row& row : rows)
    {
        const std::string url = server.Url(row.path);
        LogCapture log;
        EXPECT_EQ(Call("Start", {url}), "started");
        ASSERT_TRUE(Finishes()) << row.path;
        // The address depends on the running server, so its line is added here to a copy and not
        // kept in the table.
        std::vector<std::string> expected = row.expected;
        expected.push_back("url=" + url);
        EXPECT_EQ(Call("Read"), Lines(expected)) << row.path;
        // The probe is done with this request before the next row starts another.
        EXPECT_EQ(Call("Dispose"), "disposed");
    }
}

TEST(WWWBindings, ReadsBeforeTheEndAreRefusedAndADisposedRequestRaises)
{
    using namespace wwwbindingstest;
    ASSERT_TRUE(MonoTestRuntime::Start());
    HttpTestServer server;
    // Headers and a first block, then nothing until the request goes.
    server.Route("/held", [](const HttpTestServer::Request&, HttpTestServer::Connection& connection) {
        // The header promises 100 bytes but only the 5 of "first" follow, so the request stays
        // unfinished with bytesDownloaded=5.
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst");
        // Returning would end the response, so the handler stays here for as long as the client
        // keeps the connection.
        connection.HoldUntilClosed();
    });
    ASSERT_TRUE(server.Start());

    LogCapture log;
    EXPECT_EQ(Call("Start", {server.Url("/held")}), "started");
    // Waits until the 5 bytes have arrived, after which nothing more can change and the next read
    // sees a fixed state.
    ASSERT_TRUE(WaitUntil([] { return Call("Read").find("bytesDownloaded=5") != std::string::npos; }));
    // Every read made while polling was refused and logged too. Clearing here leaves only the
    // messages of the single read that follows.
    log.Clear();
    const std::string read = Call("Read");
    EXPECT_NE(read.find("text=\nbytes=0\nsize=0\nbytesDownloaded=5\n"), std::string::npos) << read;
    EXPECT_NE(read.find("isDone=False"), std::string::npos) << read;
    // bytes twice (once for text) and size: each refusal says why.
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{kNotDone, kNotDone, kNotDone}));

    const std::string kDisposed = "NullReferenceException: WWW class has already been disposed.";
    // Nine reads raise the same exception, and the last line shows that a second disposal goes
    // through without one.
    EXPECT_EQ(Call("ReadDisposed"),
              Lines({kDisposed, kDisposed, kDisposed, kDisposed, kDisposed, kDisposed, kDisposed, kDisposed, kDisposed, "disposed twice"}));
    // The held handler returns once the request is gone, so the disposal above has to come before
    // the server is stopped.
    server.Stop();
}

TEST(WWWBindings, HeaderPairsGoOutAsTheLastValueOfEachNameWithoutAnOddTail)
{
    using namespace wwwbindingstest;
    ASSERT_TRUE(MonoTestRuntime::Start());
    HttpTestServer server;
    server.Route("/echo", HttpTestServer::Respond(200, "OK", "seen"));
    ASSERT_TRUE(server.Start());
    // Names and values alternate: X-Pick is first, X-Other is kept, X-Pick is then second, and
    // X-Odd has no value behind it. The later X-Pick replaces the earlier one, and X-Odd is not
    // sent.
    EXPECT_EQ(Call("StartWithHeaderPairs", {server.Url("/echo"), "X-Pick|first|X-Other|kept|X-Pick|second|X-Odd"}), "started");
    ASSERT_TRUE(Finishes());
    EXPECT_EQ(Call("Dispose"), "disposed");
    const std::vector<HttpTestServer::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    std::vector<std::string> custom;
    // Only names that begin with X- are compared, because the client also sends headers of its
    // own. X-Velka-Version is such an addition too: the test did not ask for it.
    for (const auto& [name, value] : requests[0].headers)
        if (name.rfind("X-", 0) == 0)
            custom.push_back(name + ": " + value);
    EXPECT_EQ(custom, (std::vector<std::string>{"X-Other: kept", "X-Pick: second", "X-Velka-Version: 5.2.4f1"}));
}

TEST(WWWBindings, GetURLHashTextsAndTheExpirationLimit)
{
    using namespace wwwbindingstest;
    ASSERT_TRUE(MonoTestRuntime::Start());
    TemporaryFolder folder("velka-www-bindings");
    const std::string path = folder.PathOf("page.txt");
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the script reads it.
    std::ofstream(path, std::ios::binary) << "file bytes";
    EXPECT_EQ(Call("GetURL", {"file://" + path}), "file bytes");

    // A short text is filled up with zeros on the right to 32 digits: 4 given and 28 added.
    EXPECT_EQ(Call("Hash", {"0a1b"}), "0a1b" + std::string(28, '0'));
    EXPECT_EQ(Call("Hash", {"00112233445566778899aabbccddeeff"}), "00112233445566778899aabbccddeeff");

    // Set before the cache is initialized, so that it is created inside the temporary folder.
    SetCacheRootOverride(folder.PathOf("cache").c_str());
    ASSERT_TRUE(GetCachingManager().InitializeCache("Game", kCacheUnlimitedSpace, false));
    LogCapture log;
    EXPECT_EQ(Call("ExpirationDelay", {"3600"}), "3600");
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    // 3600 above lies below the limit and comes back unchanged; 20000000 lies over it and is cut
    // to 12960000. The message is then read without a type filter, whereas the first value was
    // checked for errors only.
    EXPECT_EQ(Call("ExpirationDelay", {"20000000"}), "12960000");
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Cache expiration may not be higher then 12960000"}));
    // The manager and the root belong to the whole process, which other tests may share. Both are
    // undone while the temporary folder still exists.
    DestroyCachingManager();
    SetCacheRootOverride("");
}

namespace wwwbindingstest
{
// Adds a hand-driven player loop to the script component fixture, so a test decides when time
// passes and when delayed calls run.
class WWWCoroutineTests : public ScriptComponentFixture
{
protected:
    void SetUp() override
    {
        ScriptComponentFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be checked here before going on.
        if (HasFatalFailure())
            return;
        EnsureTimeManager();
    }

    // One frame in the player loop's order.
    void Frame()
    {
        ++m_Frame;
        // All clocks get the same time, an eighth for each frame, so frame 8 stands at 1.0. An
        // eighth is exact in binary, so no rounding error enters.
        TimeManagerTestAccess::SetClocks(GetTimeManager(), m_Frame * 0.125, m_Frame * 0.125, m_Frame * 0.125, m_Frame);
        // The delayed calls run in phases between the behaviour updates, and the frame phase comes
        // twice, once after the updates and once after the late updates. A coroutine waiting for
        // one of these phases resumes there, so the order decides what it finds already done.
        DelayedCallManager& delayed = *GetDelayedCallManager();
        delayed.Update(kDelayedCallFrameStart);
        GetFixedBehaviourManager().Update();
        delayed.Update(kDelayedCallFixedStep);
        GetBehaviourManager().Update();
        delayed.Update(kDelayedCallFrame);
        GetLateBehaviourManager().Update();
        delayed.Update(kDelayedCallFrame);
        delayed.Update(kDelayedCallEndOfFrame);
        // Runs last, so whatever a task schedules here is picked up by the phases of the next
        // frame at the earliest.
        RunMainThreadTasks();
    }

    // Raised at the start of Frame, so the first frame is number 1 and the clocks only move
    // forward.
    int m_Frame = 0;
};
} // namespace wwwbindingstest
using wwwbindingstest::WWWCoroutineTests;

// The coroutine waits through the request's done call: it resumes in a frame
// after the download is done and reads everything that arrived.
TEST_F(WWWCoroutineTests, ACoroutineYieldingADownloadResumesOnceItIsDone)
{
    using namespace wwwbindingstest;
    // The answer waits for the test, so the script's first look sees the
    // request running however fast the loopback answers.
    std::promise<void> answer;
    // The handler keeps its own copy of this, and a plain future cannot be copied.
    std::shared_future<void> answered = answer.get_future().share();
    HttpTestServer server;
    HttpTestServer::Handler page = HttpTestServer::Respond(200, "OK", "page body", {"Content-Type: text/plain"});
    // The handler blocks until the test releases it and only then hands over to the ready-made
    // answer.
    server.Route("/page", [page, answered](const HttpTestServer::Request& request, HttpTestServer::Connection& connection) {
        answered.wait();
        page(request, connection);
    });
    ASSERT_TRUE(server.Start());
    // Released before the server stops, also when an assertion ends the test.
    struct Release
    {
        std::promise<void>& answer;
        bool done = false;
        void operator()()
        {
            // A promise may be fulfilled only once; a second set_value throws. The flag lets the
            // test release early and the destructor run afterwards without harm.
            if (!done)
                answer.set_value();
            done = true;
        }
        // Locals are destroyed in reverse order. This one is declared after the server, so a
        // handler that is still waiting is let go before the server is torn down.
        ~Release() { (*this)(); }
    } release{answer};
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("downloader", true);
    m_Made.push_back(go->GetInstanceID());
    MonoBehaviour* runner = ScriptComponentTest::AddScript(*go, "DownloadRunner");
    ASSERT_NE(runner, nullptr);

    LogCapture log;
    ScriptingInvocation invocation(runner->FindMethod("Fetch"));
    invocation.object = runner->GetInstance();
    invocation.AddObject(reinterpret_cast<MonoObject*>(scripting_string_new(server.Url("/page").c_str())));
    invocation.Invoke();
    // The script runs up to its first yield inside Invoke, so this line is there before any frame
    // has run. The answer is still held back, hence done=False.
    EXPECT_EQ(ScriptComponentTest::Journal(log), (std::vector<std::string>{"waiting done=False"}));
    // Emptied so that the loop below can take the first new entry as the sign that the coroutine
    // has resumed.
    log.Clear();
    release();
    ASSERT_TRUE(WaitUntil([&] {
        Frame();
        return !ScriptComponentTest::Journal(log).empty();
    }));
    // The journal is read right after the frame that first filled it, so all five lines come from
    // one resumption. "page body" is 9 bytes.
    EXPECT_EQ(ScriptComponentTest::Journal(log),
              (std::vector<std::string>{"resumed done=True progress=1", "text=page body", "bytes=9", "type=text/plain", "error=<null>"}));
    // The finished wait must leave no delayed call behind.
    EXPECT_EQ(GetDelayedCallManager()->GetScheduledCount(), 0u);
}

namespace wwwbindingstest
{
// A bundle of two text assets in an uncompressed stream.
std::string TextBundle()
{
    ScriptFileFixture texts(false, true);
    // The IDs 11 and 12 tie the bundle together. Container entries point into the preload table by
    // position: wall starts at entry 0, which is object 11, and floor at entry 1, which is object
    // 12, and each covers one entry.
    texts.AddTextAsset(11, StoredTextAsset{"wall", "wall text", ""});
    texts.AddTextAsset(12, StoredTextAsset{"floor", "floor text", ""});
    StoredAssetBundle bundle;
    bundle.name = "texts";
    bundle.assetBundleName = "texts";
    bundle.runtimeCompatibility = 1;
    bundle.preloadTable = {{0, 11}, {0, 12}};
    bundle.container = {{"assets/wall.txt", {0, 1, {0, 11}}}, {"assets/floor.txt", {1, 1, {0, 12}}}};
    bundle.mainAsset = {0, 1, {0, 11}};
    // The bundle object joins the same file as the two texts, so this has to happen before the
    // description is turned into bytes below.
    AddStoredAssetBundle(texts.Description(), 1, bundle);
    return WriteRawBundle({{"CAB-texts", SerializedFileBytes(texts.Description())}});
}

// Finishes only asks the script. Here each poll first runs the preload manager's step on the main
// thread, so that the load from the cache can move on while the test waits.
bool CachedFinishes()
{
    return WaitUntil([] {
        GetPreloadManager().UpdatePreloading();
        return Call("Done") == "True";
    });
}
} // namespace wwwbindingstest

// LoadFromCacheOrDownload downloads into the bundle cache and loads from
// there; the second time, with the server gone, the cache alone serves it.
TEST(WWWBindings, LoadFromCacheOrDownloadLoadsFromTheCacheOnceTheServerIsGone)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("WWWBindings.LoadFromCacheOrDownloadLoadsFromTheCacheOnceTheServerIsGone");
    using namespace wwwbindingstest;
    ASSERT_TRUE(ScriptComponentTest::SetUp({&RegisterClass_AssetBundle, &RegisterClass_AssetBundleManifest}));
    GetFileSystem()->MountMemoryFileSystem();
    // Both sets of hook rows have to be in place before the first cached download is started.
    InstallHookRows(LegacyWebStreamHookRows());
    InstallHookRows(NetworkHookRows());
    TemporaryFolder folder("velka-www-cached");
    SetCacheRootOverride(folder.PathOf("cache").c_str());
    // The cache gets ready on its own time. Without this wait, the first state query could still
    // answer ready=False.
    GetCachingManager().GetCurrentCache()->WaitUntilReady();
    HttpTestServer server;
    server.Route("/texts.bundle", HttpTestServer::Respond(200, "OK", TextBundle()));
    ASSERT_TRUE(server.Start());
    const std::string url = server.Url("/texts.bundle");

    // The state before the download, with nothing occupied and nothing cached. The same query
    // after it shows that the download is what filled the cache.
    EXPECT_EQ(Call("CacheState", {url, "3"}), "occupied=none cached=False ready=True");
    LogCapture log;
    EXPECT_EQ(Call("StartCached", {url, "3"}), "started");
    ASSERT_TRUE(CachedFinishes());
    // The names come back with floor before wall, although the bundle's container lists wall
    // first.
    EXPECT_EQ(Call("CachedBundle"), "assets/floor.txt,assets/wall.txt error=<null>");
    EXPECT_EQ(Call("CacheState", {url, "3"}), "occupied=some cached=True ready=True");
    EXPECT_EQ(server.Requests().size(), 1u);

    server.Stop();
    EXPECT_EQ(Call("StartCached", {url, "3"}), "started");
    ASSERT_TRUE(CachedFinishes());
    EXPECT_EQ(Call("CachedBundle"), "assets/floor.txt,assets/wall.txt error=<null>");
    // The part behind << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.Messages(LogType_Error).empty()) << log.Messages(LogType_Error).front();
    // The caching manager goes first, while its root override is still set and the temporary
    // folder still exists.
    DestroyCachingManager();
    SetCacheRootOverride("");
    LegacyWebStream::CleanupShared();
    StopPreloadManager();
    FinishNewTestProcess();
}

namespace wwwbindingstest
{
// A 3 x 2 picture, every pixel its own colour, top row first.
std::string PictureBytes()
{
    PNGFixture png;
    png.width = 3;
    png.height = 2;
    png.colorType = PNG_COLOR_TYPE_RGB;
    // Nine bytes a row: 10 to 90 on top and 100 to 180 below. The texture stores rows bottom
    // first, so its pixel 0,0 is 100,110,120, and the picture's upper right pixel, 70,80,90,
    // becomes pixel 2,1.
    png.rows = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180};
    const std::vector<uint8_t> file = WritePNGFixture(png);
    // The string serves as a byte buffer. Building it from the range keeps zero bytes inside the
    // PNG, and its size is the true length that the server sends.
    return std::string(file.begin(), file.end());
}

bool StartTextureDownloads(RecordingGfxDevice& device)
{
    // The caps and the device are set before the engine starts, and the caller's device has to
    // outlive the textures that use it.
    gGraphicsCaps.npotTextures = 2;
    gGraphicsCaps.maxTextureSize = 4096;
    SetGfxDevice(&device);
    return ScriptComponentTest::SetUp({&RegisterClass_Texture, &RegisterClass_Texture2D});
}
} // namespace wwwbindingstest

// A downloaded PNG read as a new texture (a new one each read) and loaded
// into a texture the script made; before the end, both stay without it.
TEST(WWWBindings, ADownloadedPictureBecomesATextureOrFillsOne)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("WWWBindings.ADownloadedPictureBecomesATextureOrFillsOne");
    using namespace wwwbindingstest;
    RecordingGfxDevice device;
    ASSERT_TRUE(StartTextureDownloads(device));
    const std::string picture = PictureBytes();
    HttpTestServer server;
    server.Route("/picture.png", HttpTestServer::Respond(200, "OK", picture, {"Content-Type: image/png"}));
    // The headers and half the picture, then nothing until the request goes.
    server.Route("/held.png", [picture](const HttpTestServer::Request&, HttpTestServer::Connection& connection) {
        // Announces the full length but sends only half, so the request stays open with a byte
        // count the test can wait for.
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(picture.size()) + "\r\n\r\n" +
                        picture.substr(0, picture.size() / 2));
        connection.HoldUntilClosed();
    });
    ASSERT_TRUE(server.Start());

    {
        LogCapture log;
        EXPECT_EQ(Call("Start", {server.Url("/picture.png")}), "started");
        ASSERT_TRUE(Finishes());
        // Rows are stored bottom first: (0, 0) is the picture's lower left.
        EXPECT_EQ(Call("Textures"), Lines({"texture=3x2 100,110,120 70,80,90", "new each time=True", "loaded=3x2 100,110,120 70,80,90"}));
        // front() is reached only when there is an error to show.
        EXPECT_TRUE(log.Messages(LogType_Error).empty()) << log.Messages(LogType_Error).front();
        EXPECT_EQ(Call("Dispose"), "disposed");
    }
    {
        EXPECT_EQ(Call("Start", {server.Url("/held.png")}), "started");
        const std::string half = "bytesDownloaded=" + std::to_string(picture.size() / 2);
        ASSERT_TRUE(WaitUntil([&] { return Call("Read").find(half) != std::string::npos; }));
        // The capture starts only now, because the reads made while polling log refusals that
        // would be counted below.
        LogCapture log;
        const std::string seen = Call("TexturesBeforeTheEnd");
        // The read still gives a texture, but not one of the picture's size, and the texture the
        // script made keeps its own 2x2.
        EXPECT_EQ(seen.rfind("texture=True ", 0), 0u) << seen;
        EXPECT_EQ(seen.find("3x2"), std::string::npos) << seen;
        EXPECT_NE(seen.find(" loaded=2x2"), std::string::npos) << seen;
        // One refusal for the texture that was read and one for the load into the existing
        // texture.
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{kNotDone, kNotDone}));
        EXPECT_EQ(Call("Dispose"), "disposed");
    }
    // No audio module in this process: neither a clip nor a movie, and that
    // answer comes before the disposed check.
    EXPECT_EQ(Call("Start", {server.Url("/picture.png")}), "started");
    ASSERT_TRUE(Finishes());
    // The probe disposes the request itself halfway through this answer, so no Dispose call
    // follows. The nulls behind "disposed" show that these members do not raise as the other reads
    // do.
    EXPECT_EQ(Call("ClipAndMovie"), "clip=null compressed=null movie=null disposed clip=null movie=null");
    server.Stop();
    FinishNewTestProcess();
}
