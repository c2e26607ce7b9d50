// Posting against the local test server: bodies in batches with their
// hash, retries after failures on the test's clock, archived blocks posted
// by a later handler, and downloads with ETags.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Network/Cloud/Tests/CloudTestSupport.h"
#include "TestSupport/HttpTestServer.h"

namespace cloudtests
{

namespace
{
// Gives the tests a running server whose /collect route answers with m_Status, on top of what
// CloudTest sets up. Tests that need other answers add a route and point the config's url at it.
class CloudPosting : public CloudTest
{
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        // The status is read per request, so a test can turn a refusing endpoint into an accepting
        // one while the server runs.
        m_Server.Route("/collect", [this](const HttpTestServer::Request&, HttpTestServer::Connection& connection) {
            connection.Send(HttpTestServer::Answer(m_Status.load(), "Status", "", {}, true));
        });
        ASSERT_TRUE(m_Server.Start());
    }
    void TearDown() override
    {
        // The base is taken down while the server still runs, so a post under way at that moment
        // can still be answered.
        CloudTest::TearDown();
        m_Server.Stop();
    }
    // Without intervals a failed post waits 60 seconds, the delay that several tests below wait
    // for.
    CloudServiceConfig Config(int perRequest, std::vector<int> intervals = {}) const
    {
        CloudServiceConfig config;
        config.eventsPerRequest = perRequest;
        config.url = m_Server.Url("/collect");
        config.retryIntervals = std::move(intervals);
        return config;
    }
    // Picks requests by target alone and returns copies, in the order the server lists them. A
    // post sent again counts as another entry; requests to other routes are left out.
    std::vector<HttpTestServer::Request> Posts() const
    {
        std::vector<HttpTestServer::Request> posts;
        for (const HttpTestServer::Request& request : m_Server.Requests())
            if (request.target == "/collect")
                posts.push_back(request);
        return posts;
    }

    HttpTestServer m_Server;
    // Atomic because the test changes it while the server may be answering a request.
    std::atomic<int> m_Status{200};
};
} // namespace

TEST_F(CloudPosting, FlushedBlocksArePostedInBatchesWithTheirHashAndThenDeleted)
{
    CloudServiceHandler* handler = MakeHandler();
    ASSERT_TRUE(handler->StartEventHandler("{\"s\":1}", 3, 1000));
    ASSERT_TRUE(handler->StartEventDispatcher(Config(2), {{"X-Extra", "yes"}}));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(handler->QueueEvent(Event("{\"n\":" + std::to_string(i) + "}")));
    // Stopping flushes the second block, which holds two events of three and would otherwise still
    // be filling.
    ASSERT_TRUE(handler->StopEventHandler());
    // The server knows of a post before the handler has dealt with its answer. Waiting for the
    // count alone could end while the last block is still on disk.
    ASSERT_TRUE(TickUntil(*handler, [&] { return Posts().size() >= 3 && ArchiveEntries().empty() && handler->GetDispatcher().IsIdle(); }));

    const std::vector<HttpTestServer::Request> posts = Posts();
    ASSERT_EQ(posts.size(), 3u);
    // Five events make a block of three and one of two. A batch does not reach across blocks:
    // event 2 goes alone although the batch has room for event 3.
    const char* const bodies[] = {
        "{\"header\":{\"s\":1},\"events\":[{\"n\":0},{\"n\":1}]}",
        "{\"header\":{\"s\":1},\"events\":[{\"n\":2}]}",
        "{\"header\":{\"s\":1},\"events\":[{\"n\":3},{\"n\":4}]}",
    };
    for (size_t i = 0; i < posts.size(); ++i)
    {
        EXPECT_EQ(posts[i].method, "POST");
        EXPECT_EQ(posts[i].body, bodies[i]);
        // Hashed again from the body as received, so the header must match the very bytes that
        // were sent.
        EXPECT_EQ(posts[i].Header("data_block_id"), CloudDataBlockID(posts[i].body));
        EXPECT_EQ(posts[i].Header("Content-Type"), "application/json");
        EXPECT_EQ(posts[i].Header("Accept"), "*/*");
        EXPECT_EQ(posts[i].Header("X-Extra"), "yes");
    }
}

TEST_F(CloudPosting, AFailedPostIsSentAgainWithTheSameBodyOnceTheDelayHasPassed)
{
    m_Status = 500;
    CloudServiceHandler* handler = MakeHandler();
    ASSERT_TRUE(handler->StartEventHandler("", 10, 1000));
    ASSERT_TRUE(handler->StartEventDispatcher(Config(5), {}));
    // The flag closes the block at one event of ten, so it can be posted without stopping the
    // handler.
    ASSERT_TRUE(handler->QueueEvent(Event("{\"a\":1}", CloudEvent::kFlushNow)));
    // The delay shows that the failure has been handled. The request's arrival would be too early
    // a sign, since the clock is moved next and the wait must already have begun.
    ASSERT_TRUE(TickUntil(*handler, [&] { return handler->GetDispatcher().GetRetryDelay() == 60; }));
    // Accepting from here on means that a post sent too early would succeed and empty the archive,
    // which the checks below would notice.
    m_Status = 200;
    Now() = Now() + 59.5;
    // Nothing should happen here, so there is no event to wait for. The condition already holds,
    // and the checks afterwards look for a second post.
    for (int i = 0; i < 5; ++i)
        TickUntil(*handler, [] { return true; });
    EXPECT_EQ(Posts().size(), 1u) << "sent again before the delay";
    EXPECT_EQ(ArchiveEntries().size(), 1u);
    // 59.5 and 0.5 make exactly the 60 seconds, so a retry is due when the delay is reached, not
    // some time after it.
    Now() = Now() + 0.5;
    ASSERT_TRUE(TickUntil(*handler, [&] { return Posts().size() == 2 && ArchiveEntries().empty(); }));
    const std::vector<HttpTestServer::Request> posts = Posts();
    EXPECT_EQ(posts[0].body, "{\"events\":[{\"a\":1}]}");
    EXPECT_EQ(posts[1].body, posts[0].body);
    EXPECT_EQ(posts[1].Header("data_block_id"), posts[0].Header("data_block_id"));
    // A post that goes through clears the delay.
    EXPECT_EQ(handler->GetDispatcher().GetRetryDelay(), 0);
}

TEST_F(CloudPosting, RetryDelaysGrowAndAResetShortensAWait)
{
    m_Status = 204; // anything but 200 fails
    CloudServiceHandler* handler = MakeHandler();
    ASSERT_TRUE(handler->StartEventHandler("", 10, 1000));
    ASSERT_TRUE(handler->StartEventDispatcher(Config(5, {5, 30, 300}), {}));
    ASSERT_TRUE(handler->QueueEvent(Event("1", CloudEvent::kFlushNow)));
    // The first failure moves the index from 0 to 1 and so waits 30; the 5 at the front of the
    // list is reached only through a reset.
    ASSERT_TRUE(TickUntil(*handler, [&] { return handler->GetDispatcher().GetRetryDelay() == 30; }));
    Now() = Now() + 30;
    // Both parts are needed: the second post reaches the server before its failure has raised the
    // delay to 300.
    ASSERT_TRUE(TickUntil(*handler, [&] { return Posts().size() == 2 && handler->GetDispatcher().GetRetryDelay() == 300; }));
    // Called in the middle of the 300 second wait, the reset replaces that wait and not just the
    // next one: 5 seconds later the third post goes out. Its failure moves the index to 1 again,
    // hence 30.
    handler->ResetNetworkRetryIndex();
    EXPECT_EQ(handler->GetDispatcher().GetRetryDelay(), 5);
    EXPECT_EQ(handler->GetDispatcher().GetRetryIndex(), 0u);
    Now() = Now() + 5;
    ASSERT_TRUE(TickUntil(*handler, [&] { return Posts().size() == 3 && handler->GetDispatcher().GetRetryDelay() == 30; }));
    EXPECT_EQ(ArchiveEntries().size(), 1u) << "a failed post drops nothing";
}

TEST_F(CloudPosting, EventsQueuedBeforeACloseArePostedByTheNextHandlerOnce)
{
    {
        CloudServiceHandler* first = MakeHandler();
        // The limit of 100 is far above the three events, so it is Close that brings the block to
        // its end. No dispatcher is started, so nothing is posted in this run.
        ASSERT_TRUE(first->StartEventHandler("{\"run\":1}", 100, 1000));
        for (const char* text : {"{\"e\":1}", "{\"e\":2}", "{\"e\":3}"})
            ASSERT_TRUE(first->QueueEvent(Event(text)));
        ASSERT_TRUE(first->Close());
    }
    const std::vector<std::string> archived = ArchiveEntries();
    ASSERT_EQ(archived.size(), 1u);
    // A block is a folder with its events in "e", one per line, and the header in "s". The next
    // handler has just these files to build the body from.
    EXPECT_EQ(ReadFileOrMissing((Archive() / archived[0] / "e").string()), "{\"e\":1}\n{\"e\":2}\n{\"e\":3}\n");
    EXPECT_EQ(ReadFileOrMissing((Archive() / archived[0] / "s").string()), "{\"run\":1}");

    CloudServiceHandler* second = MakeHandler();
    ASSERT_TRUE(second->StartEventHandler("{\"run\":2}", 100, 1000));
    // A block still filling, already on disk: the scan leaves it alone.
    ASSERT_TRUE(second->QueueEvent(Event("{\"e\":4}", CloudEvent::kSaveNow)));
    // Queued events are written by the scheduler. Without this wait the dispatcher might scan
    // before the second block is on disk, and the test would not show that the scan skips it.
    second->GetScheduler().WaitForIdle();
    ASSERT_EQ(ArchiveEntries().size(), 2u);
    ASSERT_TRUE(second->StartEventDispatcher(Config(10), {}));
    ASSERT_TRUE(TickUntil(*second, [&] { return Posts().size() == 1 && ArchiveEntries().size() == 1; }));
    // Gives the block that is still filling a chance to be posted by mistake before the posts are
    // counted.
    for (int i = 0; i < 5; ++i)
        TickUntil(*second, [] { return true; });
    const std::vector<HttpTestServer::Request> posts = Posts();
    ASSERT_EQ(posts.size(), 1u);
    // The header is that of the run that queued the events, read back from "s", although the
    // posting handler was started with run 2.
    EXPECT_EQ(posts[0].body, "{\"header\":{\"run\":1},\"events\":[{\"e\":1},{\"e\":2},{\"e\":3}]}");
    ASSERT_EQ(ArchiveEntries().size(), 1u);
    EXPECT_NE(ArchiveEntries()[0], archived[0]);
    // The event's flags are kept on disk: "(2)" is kSaveNow written as a prefix of the line.
    EXPECT_EQ(ReadFileOrMissing((Archive() / ArchiveEntries()[0] / "e").string()), "(2){\"e\":4}\n");
}

// Archived blocks of three events go in batches of two. The endpoint takes
// a few posts and then refuses: the blocks not posted yet, one of them read
// while the last post was on its way, stay whole on disk; once it answers
// again every event arrives exactly once, in order.
TEST_F(CloudPosting, ArchivedBlocksSurviveARefusalMidwayAndArePostedOnce)
{
    struct Case
    {
        int accepted;          // posts answered 200 before the refusals
        size_t blocksLeft;     // archive entries while refused
        const char* firstLeft; // "e" of the first entry left
    };
    // The posts run {0,1}, {2}, {3,4}, {5}, {6,7}, {8}. After one accepted post the first block
    // stays with event 2 alone in "e", so three entries are left; after two that block is gone and
    // the next is whole.
    const Case cases[] = {
        {1, 3, "{\"n\":2}\n"},
        {2, 2, "{\"n\":3}\n{\"n\":4}\n{\"n\":5}\n"},
        {3, 2, "{\"n\":5}\n"},
        {4, 1, "{\"n\":6}\n{\"n\":7}\n{\"n\":8}\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.accepted);
        // A project of its own gives each case its own archive, so no block from an earlier case
        // is counted or posted.
        const std::string project = "p" + std::to_string(c.accepted);
        std::mutex lock;
        std::vector<std::string> bodies;
        std::atomic<int> answered{0};
        std::atomic<bool> refusing{true};
        // The handler refers to locals of this round of the loop, so the route is set anew for
        // each case.
        m_Server.Route("/take", [&](const HttpTestServer::Request& request, HttpTestServer::Connection& connection) {
            // The counter comes first in the condition so that it counts every request. Behind
            // refusing it would be skipped whenever the endpoint accepts.
            const bool take = answered.fetch_add(1) < c.accepted || !refusing.load();
            if (take)
            {
                std::lock_guard<std::mutex> guard(lock);
                // Refused bodies are not recorded, so the list holds what the endpoint took and a
                // repeated post shows up as a duplicate.
                bodies.push_back(request.body);
            }
            connection.Send(HttpTestServer::Answer(take ? 200 : 500, "Status", "", {}, true));
        });
        {
            CloudServiceHandler* first = MakeHandler(project);
            ASSERT_TRUE(first->StartEventHandler("", 3, 1000));
            for (int i = 0; i < 9; ++i)
                ASSERT_TRUE(first->QueueEvent(Event("{\"n\":" + std::to_string(i) + "}")));
            ASSERT_TRUE(first->Close());
        }
        ASSERT_EQ(ArchiveEntries(project).size(), 3u);

        CloudServiceHandler* second = MakeHandler(project);
        CloudServiceConfig config = Config(2);
        config.url = m_Server.Url("/take");
        // This handler queues no events of its own: the dispatcher works from the archive alone.
        ASSERT_TRUE(second->StartEventDispatcher(config, {}));
        // A delay of 60 means that the refusal has been handled, so what is left on disk can be
        // read without racing the dispatcher.
        ASSERT_TRUE(TickUntil(*second, [&] { return second->GetDispatcher().GetRetryDelay() == 60; }));
        const std::vector<std::string> left = ArchiveEntries(project);
        ASSERT_EQ(left.size(), c.blocksLeft);
        EXPECT_EQ(ReadFileOrMissing((Archive(project) / left[0] / "e").string()), c.firstLeft);
        for (size_t i = 1; i < left.size(); ++i)
        {
            // Blocks leave from the front, so the entries left are the last ones. With two left,
            // entry 1 is block 3 - 2 + 1 = 2, which holds events 6 to 8.
            const size_t block = 3 - left.size() + i;
            std::string whole;
            for (size_t n = 3 * block; n < 3 * block + 3; ++n)
                whole += "{\"n\":" + std::to_string(n) + "}\n";
            EXPECT_EQ(ReadFileOrMissing((Archive(project) / left[i] / "e").string()), whole) << "a block not posted yet is whole";
        }

        // Set before the clock moves, since the retry falls due with the 60 seconds and would
        // otherwise be refused once more.
        refusing = false;
        Now() = Now() + 60;
        ASSERT_TRUE(TickUntil(*second, [&] { return ArchiveEntries(project).empty() && second->GetDispatcher().IsIdle(); }));
        // Joining the bodies checks order, duplicates and batch limits in one comparison. One text
        // serves all four cases because a refusal does not change how the events are cut into
        // batches.
        std::string events;
        {
            std::lock_guard<std::mutex> guard(lock);
            for (const std::string& body : bodies)
                events += body;
        }
        // Blocks of three in batches of two.
        const std::string expected = "{\"events\":[{\"n\":0},{\"n\":1}]}{\"events\":[{\"n\":2}]}{\"events\":[{\"n\":3},{\"n\":4}]}"
                                     "{\"events\":[{\"n\":5}]}{\"events\":[{\"n\":6},{\"n\":7}]}{\"events\":[{\"n\":8}]}";
        EXPECT_EQ(events, expected);
        // Closed within the round, while the locals that the route's handler refers to still
        // exist.
        ASSERT_TRUE(second->Close());
    }
}

TEST_F(CloudPosting, ASentBlockFolderGoesWholeWhateverItHolds)
{
    namespace fs = std::filesystem;
    struct Case
    {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers. An ASSERT that
        // fails in one leaves just that lambda; the failure is recorded and the test goes on.
        void (*add)(const fs::path& block);
    };
    const Case cases[] = {
        {"e and s only", [](const fs::path&) {}},
        {"a stray file", [](const fs::path& block) { ASSERT_TRUE(WriteWholeFile((block / "x").string(), "x")); }},
        {"a folder of files",
         [](const fs::path& block) {
             fs::create_directory(block / "d");
             ASSERT_TRUE(WriteWholeFile((block / "d" / "y").string(), "y"));
         }},
        {"no s", [](const fs::path& block) { fs::remove(block / "s"); }},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string project = "w" + std::to_string(index++);
        {
            CloudServiceHandler* first = MakeHandler(project);
            // Four events in blocks of two, posted in batches of two, make one post per block, so
            // the posts can be counted as blocks.
            ASSERT_TRUE(first->StartEventHandler("h", 2, 1000));
            for (int i = 0; i < 4; ++i)
                ASSERT_TRUE(first->QueueEvent(Event(std::to_string(i))));
            ASSERT_TRUE(first->Close());
        }
        const std::vector<std::string> blocks = ArchiveEntries(project);
        ASSERT_EQ(blocks.size(), 2u);
        for (const std::string& block : blocks)
            c.add(Archive(project) / block);

        // The server keeps its requests from case to case, so each case counts from where the last
        // one ended.
        const size_t before = Posts().size();
        CloudServiceHandler* second = MakeHandler(project);
        ASSERT_TRUE(second->StartEventDispatcher(Config(2), {}));
        ASSERT_TRUE(TickUntil(*second, [&] { return Posts().size() == before + 2 && second->GetDispatcher().IsIdle(); }));
        // The condition above does not look at the folders, so the queued work is run to its end
        // before the archive is checked.
        second->GetScheduler().WaitForIdle();
        EXPECT_TRUE(ArchiveEntries(project).empty());
        EXPECT_EQ(Posts().size(), before + 2) << "each block once";
        ASSERT_TRUE(second->Close());
    }
}

namespace
{
// The threads of this process that carry the name (transfers are "WWWCurl").
int ThreadsNamed(const std::string& name)
{
    int count = 0;
    std::error_code error;
    // Linux lists a folder per thread here. With the error code a folder that cannot be opened
    // gives an empty loop and a count of 0 instead of an exception.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        std::string comm = ReadFileOrMissing((task.path() / "comm").string());
        // The kernel ends comm with a newline, which would make every comparison fail. The check
        // for an empty string comes first because back() needs a character.
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        count += comm == name ? 1 : 0;
    }
    return count;
}
} // namespace

// A post that ends while the dispatcher is paused is seen only by the ticks
// once it runs again: the block stays whole until then.
TEST_F(CloudPosting, APostEndingWhilePausedIsSeenOnceTheDispatcherRuns)
{
    {
        CloudServiceHandler* first = MakeHandler();
        ASSERT_TRUE(first->StartEventHandler("", 10, 1000));
        ASSERT_TRUE(first->QueueEvent(Event("{\"p\":1}")));
        ASSERT_TRUE(first->Close());
    }
    ASSERT_EQ(ArchiveEntries().size(), 1u);
    std::atomic<bool> answer{false};
    m_Server.Route("/held", [&](const HttpTestServer::Request&, HttpTestServer::Connection& connection) {
        // Holds the answer until the test has paused the dispatcher. The limit keeps a test that
        // stops early from blocking the server for good.
        WaitUntil([&] { return answer.load(); }, 20);
        connection.Send(HttpTestServer::Answer(200, "OK", "", {}, true));
    });
    CloudServiceHandler* handler = MakeHandler();
    CloudServiceConfig config = Config(10);
    config.url = m_Server.Url("/held");
    ASSERT_TRUE(handler->StartEventDispatcher(config, {}));
    // The request must have arrived before the pause, or there would be no post to end during it.
    // It arrives without a tick: starting the dispatcher is enough.
    ASSERT_TRUE(WaitUntil([&] { return m_Server.Requests().size() == 1; }));
    ASSERT_TRUE(handler->PauseEventDispatcher());
    // Released after the pause, so the post's end falls within it.
    answer = true;
    // Once the transfer's thread is gone, what it scheduled as it ended is
    // queued; the queue then runs it.
    ASSERT_TRUE(WaitUntil([] { return ThreadsNamed("WWWCurl") == 0; }));
    handler->GetScheduler().WaitForIdle();
    // A tick while paused must not take up the finished post. The second wait runs whatever the
    // tick may have scheduled before the archive is checked.
    handler->Tick();
    handler->GetScheduler().WaitForIdle();
    EXPECT_EQ(ArchiveEntries().size(), 1u) << "the end was seen while paused";
    // The post still counts as open although its transfer is over, because its result has not been
    // taken up.
    EXPECT_FALSE(handler->GetDispatcher().IsIdle());

    ASSERT_TRUE(handler->StartEventDispatcher(config, {}));
    ASSERT_TRUE(TickUntil(*handler, [&] { return ArchiveEntries().empty() && handler->GetDispatcher().IsIdle(); }));
    // Running again takes up the answer already received: the block is deleted without a second
    // request.
    EXPECT_EQ(m_Server.Requests().size(), 1u) << "posted once";
}

TEST_F(CloudPosting, NothingIsPostedWithoutADispatcherURL)
{
    CloudServiceHandler* handler = MakeHandler();
    // One event fills a block, so each event here is flushed without a flag. The first is archived
    // before the dispatcher starts and the second while it runs, which covers both ways a block
    // can reach it.
    ASSERT_TRUE(handler->StartEventHandler("", 1, 1000));
    ASSERT_TRUE(handler->QueueEvent(Event("1")));
    handler->GetScheduler().WaitForIdle();
    CloudServiceConfig config = Config(5);
    config.url.clear();
    ASSERT_TRUE(handler->StartEventDispatcher(config, {}));
    // A block flushed while the dispatcher runs without an endpoint stays too.
    ASSERT_TRUE(handler->QueueEvent(Event("2")));
    for (int i = 0; i < 5; ++i)
        TickUntil(*handler, [] { return true; });
    // Looks at every request, not just those to /collect, since an empty url names no target to
    // filter by.
    EXPECT_TRUE(m_Server.Requests().empty());
    EXPECT_EQ(ArchiveEntries().size(), 2u);
    EXPECT_EQ(handler->GetDispatcher().GetRetryDelay(), 0) << "nothing was tried";
}

TEST_F(CloudPosting, QueuedDownloadsRunOneAfterTheOtherAndReportTheirETags)
{
    m_Server.Route("/a", HttpTestServer::Respond(200, "OK", "alpha", {"ETag: v2"}));
    m_Server.Route("/b", HttpTestServer::Respond(304, "Not Modified", "", {"ETag: v1"}));
    m_Server.Route("/c", HttpTestServer::Respond(200, "OK", "gamma"));
    CloudServiceHandler* handler = MakeHandler();
    // The file must exist beforehand: the 304 for "b" brings no content, and "old" must still be
    // there at the end.
    ASSERT_TRUE(handler->SaveFile("b", std::string("old")));
    std::vector<CloudDownloadResult> results;
    auto record = [&](const CloudDownloadResult& result) { results.push_back(result); };
    // The three downloads are queued before the first tick, so the later ones have to wait for
    // their turn.
    ASSERT_TRUE(handler->SaveFileFromServer("a", m_Server.Url("/a"), {{"If-None-Match", "v1"}}, record));
    ASSERT_TRUE(handler->SaveFileFromServer("b", m_Server.Url("/b"), {{"If-None-Match", "v1"}}, record));
    ASSERT_TRUE(handler->SaveFileFromServer("c", m_Server.Url("/c"), {}, record));
    ASSERT_TRUE(TickUntil(*handler, [&] { return results.size() == 3; }));

    // A 304 reports its ETag and code but modified is false and the file stays as it was. A
    // response without the header, as for "c", gives an empty ETag.
    const struct
    {
        const char* name;
        const char* etag;
        bool modified;
        int code;
        const char* content;
    } expected[] = {
        {"a", "v2", true, 200, "alpha"},
        {"b", "v1", false, 304, "old"},
        {"c", "", true, 200, "gamma"},
    };
    const std::vector<HttpTestServer::Request> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(results[i].fileName, expected[i].name);
        EXPECT_EQ(results[i].etag, expected[i].etag) << expected[i].name;
        EXPECT_EQ(results[i].modified, expected[i].modified) << expected[i].name;
        EXPECT_EQ(results[i].responseCode, expected[i].code) << expected[i].name;
        EXPECT_EQ(ReadFileOrMissing((ServiceFolder() / expected[i].name).string()), expected[i].content);
        EXPECT_EQ(requests[i].target, std::string("/") + expected[i].name) << "one download at a time, in order";
    }
    EXPECT_EQ(handler->GetDownloadCount(), 0u);
}
} // namespace cloudtests

namespace cloudtests
{
namespace
{
// Adds nothing to the fixture, but gives these tests a suite name of their own, so a filter such
// as CloudThreads.* can run them apart.
class CloudThreads : public CloudPosting
{
};
} // namespace

// The worker adds, flushes and posts while the main thread queues, ticks and
// polls: every event arrives exactly once.
TEST_F(CloudThreads, EventsQueuedWhileTickingArePostedOnce)
{
    CloudServiceHandler* handler = MakeHandler();
    ASSERT_TRUE(handler->StartEventHandler("{\"t\":1}", 7, 1));
    ASSERT_TRUE(handler->StartEventDispatcher(Config(3), {}));
    constexpr int kEvents = 200;
    for (int i = 0; i < kEvents; ++i)
    {
        // Events 0, 50, 100 and 150 ask to be saved at once, so blocks are also written while they
        // are still filling.
        ASSERT_TRUE(handler->QueueEvent(Event("{\"n\":" + std::to_string(i) + "}", i % 50 == 0 ? uint32_t(CloudEvent::kSaveNow) : 0u)));
        handler->Tick();
        // The clock moves in small steps during the loop, so work that depends on time mixes with
        // the queueing.
        if (i % 20 == 0)
            Now() = Now() + 1;
    }
    // 200 events in blocks of 7 need not end on a full block; stopping flushes what remains.
    ASSERT_TRUE(handler->StopEventHandler());
    auto countPosted = [&] {
        size_t count = 0;
        // The marker matches events only: the header holds "t", not "n". Several events share a
        // body, so each search starts one character past the last find.
        for (const HttpTestServer::Request& post : Posts())
            for (size_t at = post.body.find("{\"n\":"); at != std::string::npos; at = post.body.find("{\"n\":", at + 1))
                ++count;
        return count;
    };
    // With >= an event posted twice still ends the wait, and the check per event below then names
    // it. With == the count could step past 200 and the test would just time out.
    ASSERT_TRUE(TickUntil(*handler, [&] { return countPosted() >= size_t(kEvents) && ArchiveEntries().empty(); }));
    std::vector<int> seen(kEvents, 0);
    for (const HttpTestServer::Request& post : Posts())
        for (size_t at = post.body.find("{\"n\":"); at != std::string::npos; at = post.body.find("{\"n\":", at + 1))
            ++seen[size_t(std::atoi(post.body.c_str() + at + 5))];
    for (int i = 0; i < kEvents; ++i)
        EXPECT_EQ(seen[size_t(i)], 1) << "event " << i;
}

// Archived blocks go on to their next batch and block without a frame: the
// worker sees each accepted post end. The server answers each post only
// when the test lets it, and refuses one midway, which waits for the ticks
// and their retry. One post at a time, in order, and each event accepted once.
TEST_F(CloudThreads, AcceptedPostsGoOnWithoutTicksInOrderAndOnce)
{
    // Six batches need seven answers, because the fourth post is refused and comes again as the
    // fifth.
    const int kAnswers[] = {200, 200, 200, 500, 200, 200, 200};
    std::mutex lock;
    std::vector<std::string> bodies; // in the order answered
    // How many posts may be answered: the post with index n waits until this is above n, so
    // raising it by one lets one more go.
    std::atomic<int> released{0};
    std::atomic<int> arrived{0};
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    m_Server.Route("/slow", [&](const HttpTestServer::Request& request, HttpTestServer::Connection& connection) {
        const int index = arrived.fetch_add(1);
        const int now = inFlight.fetch_add(1) + 1;
        int most = mostInFlight.load();
        // Keeps the highest count seen. A failed exchange loads the current value into most, so
        // the loop ends once another request has stored one at least as high.
        while (now > most && !mostInFlight.compare_exchange_weak(most, now))
        {
        }
        WaitUntil([&] { return released.load() > index; }, 20);
        // A post beyond the seven is accepted and recorded as well, so it shows up as a wrong
        // number of bodies instead of an index out of range.
        const int status = index < int(std::size(kAnswers)) ? kAnswers[index] : 200;
        {
            std::lock_guard<std::mutex> guard(lock);
            bodies.push_back(request.body);
        }
        // Counted down before the answer is sent. The client may start its next post as soon as it
        // has the answer, and that one would otherwise be counted as a second at the same time.
        inFlight.fetch_sub(1);
        connection.Send(HttpTestServer::Answer(status, "Status", "", {}, true));
    });
    {
        CloudServiceHandler* first = MakeHandler();
        ASSERT_TRUE(first->StartEventHandler("", 3, 1000));
        for (int i = 0; i < 9; ++i)
            ASSERT_TRUE(first->QueueEvent(Event("{\"n\":" + std::to_string(i) + "}")));
        ASSERT_TRUE(first->Close());
    }
    ASSERT_EQ(ArchiveEntries().size(), 3u);

    CloudServiceHandler* handler = MakeHandler();
    CloudServiceConfig config = Config(2);
    config.url = m_Server.Url("/slow");
    ASSERT_TRUE(handler->StartEventDispatcher(config, {}));
    for (int answer = 0; answer < int(std::size(kAnswers)); ++answer)
    {
        SCOPED_TRACE(answer);
        // WaitUntil runs no ticks, so after an accepted post the next one must start from the
        // worker alone.
        ASSERT_TRUE(WaitUntil([&] { return arrived.load() == answer + 1; }, 20)) << "the next post did not start";
        released = answer + 1;
        if (kAnswers[answer] != 200)
        {
            // A refusal does need the ticks: they take up the failure, and once the clock has
            // moved 60 seconds they send the batch again. At answer 3 that is the fifth arrival,
            // hence answer + 2.
            ASSERT_TRUE(TickUntil(*handler, [&] { return handler->GetDispatcher().GetRetryDelay() == 60; }));
            Now() = Now() + 60;
            ASSERT_TRUE(TickUntil(*handler, [&] { return arrived.load() == answer + 2; }));
        }
    }
    // The end is awaited without ticks too, so the last block must also be deleted without a
    // frame.
    ASSERT_TRUE(WaitUntil([&] { return ArchiveEntries().empty() && handler->GetDispatcher().IsIdle(); }, 20));
    handler->GetScheduler().WaitForIdle();

    const char* const expected[] = {
        "{\"events\":[{\"n\":0},{\"n\":1}]}", "{\"events\":[{\"n\":2}]}",           "{\"events\":[{\"n\":3},{\"n\":4}]}",
        "{\"events\":[{\"n\":5}]}", // refused, then sent again
        "{\"events\":[{\"n\":5}]}",           "{\"events\":[{\"n\":6},{\"n\":7}]}", "{\"events\":[{\"n\":8}]}",
    };
    std::lock_guard<std::mutex> guard(lock);
    // Refused bodies are recorded here as well, so {"n":5} stands in the list twice and the count
    // is seven.
    ASSERT_EQ(bodies.size(), std::size(expected));
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(bodies[i], expected[i]) << "post " << i;
    EXPECT_EQ(mostInFlight.load(), 1);
}
} // namespace cloudtests
