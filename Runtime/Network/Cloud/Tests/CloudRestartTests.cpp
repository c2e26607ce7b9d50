// Across a restart: a first player process queues events while the endpoint
// refuses them and quits through the engine's clean-up; the archive then
// holds its blocks, and a second run posts exactly those events once and
// deletes their folders, leaving a block still filling alone.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Network/Cloud/CloudServiceHandler.h"
#include "Runtime/Network/Cloud/Tests/CloudTestSupport.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/HttpTestServer.h"

namespace
{
// One test body serves two processes. The parent owns the temporary folder and the HTTP server,
// passes their locations through these two environment variables and starts itself again as the
// child. The child queues three events, is refused and quits. The parent then reads the archive
// the child left and runs a second handler on the same folder against the same server.
const char kFolderVariable[] = "VELKA_CLOUD_RESTART_FOLDER";
const char kUrlVariable[] = "VELKA_CLOUD_RESTART_URL";

// A plain function, since the handler takes its path source as a function pointer. An unset
// variable gives an empty string, because building a std::string from null is undefined.
std::string PersistentFromEnvironment()
{
    const char* folder = getenv(kFolderVariable);
    return folder != nullptr ? folder : "";
}
} // namespace

TEST(CloudRestart, EventsOfARunThatQuitArePostedByTheNextRunOnce)
{
    if (IsInNewTestProcess())
    {
        // The first run: a block of two is refused, the third event waits in
        // the current block when the player quits.
        CloudServiceHandler::SetPersistentDataPathForTests(&PersistentFromEnvironment);
        // Taken from the shared registry, not made with new, so that CloseAllCloudServices below
        // reaches it.
        CloudServiceHandler* handler = cloudservices::GetOrCreateHandler(kCloudServiceAnalytics);
        ASSERT_TRUE(handler->Initialize("proj"));
        ASSERT_TRUE(handler->StartEventHandler("{\"run\":1}", 2, 1000));
        CloudServiceConfig config;
        config.eventsPerRequest = 10;
        config.url = getenv(kUrlVariable);
        ASSERT_TRUE(handler->StartEventDispatcher(config, {}));
        for (const char* text : {"{\"e\":1}", "{\"e\":2}", "{\"e\":3}"})
            ASSERT_TRUE(handler->QueueEvent(cloudtests::Event(text)));
        // A nonzero retry delay is the sign that a refusal has come back. Quitting before that
        // could leave the server without a single request to count.
        ASSERT_TRUE(WaitUntil([&] {
            handler->GetScheduler().WaitForIdle();
            handler->Tick();
            return handler->GetDispatcher().GetRetryDelay() != 0;
        }));
        // What the manager does before the engine cleans up (its callback
        // is tested with the manager).
        cloudservices::CloseAllCloudServices();
        FinishNewTestProcess();
    }
    TemporaryFolder folder("velka-cloud-restart");
    const std::string persistent = folder.PathOf("persistent");
    // Declared before the server, so it outlives the route that refers to it. It is atomic because
    // the route may read it while the test changes it.
    std::atomic<int> status{503};
    HttpTestServer server;
    server.Route("/collect", [&](const HttpTestServer::Request&, HttpTestServer::Connection& connection) {
        connection.Send(HttpTestServer::Answer(status.load(), "Status", "", {}, true));
    });
    ASSERT_TRUE(server.Start());
    // Set before the child starts, since a process gets its copy of the environment at launch.
    setenv(kFolderVariable, persistent.c_str(), 1);
    setenv(kUrlVariable, server.Url("/collect").c_str(), 1);
    EXPECT_EQ(RunTestInNewProcess("CloudRestart.EventsOfARunThatQuitArePostedByTheNextRunOnce").exitStatus, kNewTestProcessPassed);
    unsetenv(kFolderVariable);
    unsetenv(kUrlVariable);

    const std::filesystem::path archive = std::filesystem::path(persistent) / "Velka" / "proj" / "Analytics" / "ArchivedEvents";
    std::vector<std::string> blocks;
    for (const auto& entry : std::filesystem::directory_iterator(archive))
        blocks.push_back(entry.path().filename().string());
    // Directory order is unspecified. Sorted by name, the blocks must give the events back in the
    // order they were queued.
    std::sort(blocks.begin(), blocks.end());
    ASSERT_EQ(blocks.size(), 2u);
    std::string events;
    for (const std::string& block : blocks)
    {
        events += ReadFileOrMissing((archive / block / "e").string());
        EXPECT_EQ(ReadFileOrMissing((archive / block / "s").string()), "{\"run\":1}");
    }
    EXPECT_EQ(events, "{\"e\":1}\n{\"e\":2}\n{\"e\":3}\n");
    // Retries can make this more than one, so the count is kept and used below to skip the first
    // run's requests.
    const size_t refused = server.Requests().size();
    EXPECT_GE(refused, 1u);

    // The second run, the endpoint answering.
    status = 200;
    cloudtests::PersistentPath() = persistent;
    CloudServiceHandler::SetPersistentDataPathForTests(&cloudtests::PersistentPathSource);
    CloudServiceHandler* handler = new CloudServiceHandler();
    handler->SetServiceType(kCloudServiceAnalytics);
    ASSERT_TRUE(handler->Initialize("proj"));
    ASSERT_TRUE(handler->StartEventHandler("{\"run\":2}", 100, 1000));
    // Saving at once puts the filling block on disk although it is far from its 100 events. The
    // archive then holds three folders, and the count of one awaited below means both old blocks
    // are gone. Unsaved, one would be reached after a single deletion.
    ASSERT_TRUE(handler->QueueEvent(cloudtests::Event("{\"e\":4}", CloudEvent::kSaveNow)));
    handler->GetScheduler().WaitForIdle();
    CloudServiceConfig config;
    config.eventsPerRequest = 10;
    config.url = server.Url("/collect");
    ASSERT_TRUE(handler->StartEventDispatcher(config, {}));
    auto remaining = [&] {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(archive))
            ++count;
        return count;
    };
    ASSERT_TRUE(WaitUntil([&] {
        handler->GetScheduler().WaitForIdle();
        handler->Tick();
        // Lets work scheduled by the tick finish before the folders are counted.
        handler->GetScheduler().WaitForIdle();
        return remaining() == 1 && handler->GetDispatcher().IsIdle();
    }));
    std::string posted;
    const std::vector<HttpTestServer::Request> requests = server.Requests();
    for (size_t i = refused; i < requests.size(); ++i)
        posted += requests[i].body + "\n";
    // Three events would fit one request of ten, yet each block is posted alone under the session
    // header of the run that queued it.
    EXPECT_EQ(posted, "{\"header\":{\"run\":1},\"events\":[{\"e\":1},{\"e\":2}]}\n{\"header\":{\"run\":1},\"events\":[{\"e\":3}]}\n");
    std::string filling;
    for (const auto& entry : std::filesystem::directory_iterator(archive))
        filling = ReadFileOrMissing((entry.path() / "e").string());
    EXPECT_EQ(filling, "(2){\"e\":4}\n");
    handler->Release();
    CloudServiceHandler::SetPersistentDataPathForTests(nullptr);
}
