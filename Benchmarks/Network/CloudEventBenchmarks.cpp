// The cloud services' event archive and posting against doing the same
// file and HTTP work directly, in the same run. Run in Release, pinned:
//   taskset -c 14 build-rel/Benchmarks/Network/VelkaCloudEventBenchmarks --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// - 100,000 events of 200 bytes queued with threshold 100 (1,000 archived
//   blocks), against writing the same "e" and "s" files of 1,000 block
//   folders with plain open/write/close;
// - 1,000 archived blocks of 10 events posted to the tests' local server
//   through a dispatcher, against posting the same 1,000 bodies with
//   WWW::Create one after the other.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Files/Download/WWW.h"
#include "Runtime/Network/Cloud/CloudServiceHandler.h"
#include "TestSupport/HttpTestServer.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// The three numbers fit together: 100,000 events at 100 to a block make exactly 1,000 blocks with
// none left partly filled. The folder count in BM_CloudQueueIntoArchive and the block loop in
// BM_DirectBlockFiles both divide these numbers, so keep kEvents a multiple of kThreshold.
constexpr int kEvents = 100000;
constexpr int kThreshold = 100;
constexpr size_t kEventSize = 200;
constexpr int kPostedBlocks = 1000;
constexpr int kEventsPerBlock = 10;
const char kHeader[] = "{\"session\":\"benchmark\"}";

// Returned by reference, so that a benchmark can point it into its own temporary folder. That has
// to happen before OpenHandler, whose handler asks PersistentSource for the path.
std::string& Persistent()
{
    static std::string path;
    return path;
}
std::string PersistentSource() { return Persistent(); }

// Pads the JSON text to exactly kEventSize bytes. For i = 7 the opening part is 14 bytes, so 200 -
// 14 - 2 = 184 'x' follow and the closing quote and brace make 200. The subtraction is unsigned:
// an opening part longer than kEventSize - 2 would wrap to a huge count.
std::string EventText(int i)
{
    std::string text = "{\"n\":" + std::to_string(i) + ",\"pad\":\"";
    text.append(kEventSize - text.size() - 2, 'x');
    return text + "\"}";
}

// The route's handler captures this, so a Server has to stay at one address while it runs;
// GetServer's static keeps it there. The answer is built once and copied into the handler, which
// leaves little work per request.
struct Server
{
    HttpTestServer http;
    // Raised only after the answer was handed to the connection. It is never set back, so a reader
    // takes the difference from an earlier value.
    std::atomic<int> posts{0};
    Server()
    {
        const std::string answer = HttpTestServer::Answer(200, "OK", "", {}, true);
        http.Route("/collect", [this, answer](const HttpTestServer::Request&, HttpTestServer::Connection& connection) {
            connection.Send(answer);
            posts.fetch_add(1);
        });
        if (!http.Start())
            abort();
    }
};
// The first call starts the server, and later calls share it. Both posting benchmarks make that
// first call before their timed loop.
Server& GetServer()
{
    static Server server;
    return server;
}

// Needs Persistent() to be set already. The path source is installed before the handler exists,
// and the caller ends the handler with Release().
CloudServiceHandler* OpenHandler()
{
    CloudServiceHandler::SetPersistentDataPathForTests(&PersistentSource);
    CloudServiceHandler* handler = new CloudServiceHandler();
    handler->SetServiceType(kCloudServiceAnalytics);
    if (!handler->Initialize("bench"))
        abort();
    return handler;
}

// The events are made once, ahead of the clock, and each pass queues the same shared objects. The
// time therefore covers opening the handler, queuing, and writing the blocks, but not making the
// texts.
void BM_CloudQueueIntoArchive(benchmark::State& state)
{
    TemporaryFolder folder("velka-cloud-bench");
    Persistent() = folder.PathOf("persistent");
    std::vector<CloudEventRef> events;
    for (int i = 0; i < kEvents; ++i)
        events.push_back(std::make_shared<const CloudEvent>(CloudEvent{EventText(i), 0}));
    for (auto _ : state)
    {
        CloudServiceHandler* handler = OpenHandler();
        handler->StartEventHandler(kHeader, kThreshold, 100000);
        for (const CloudEventRef& event : events)
            handler->QueueEvent(event);
        // Waiting for the scheduler keeps the remaining block writes inside the measured time, and
        // the folder can only be counted once they are done.
        handler->StopEventHandler();
        handler->GetScheduler().WaitForIdle();
        state.PauseTiming();
        // The path is copied out while the handler is still held, because the check and the
        // removal come after its release.
        const std::string archive = handler->GetArchiveFolder();
        handler->Release();
        if (std::distance(std::filesystem::directory_iterator(archive), std::filesystem::directory_iterator()) != kEvents / kThreshold)
            state.SkipWithError("the archive does not hold every block");
        // Removed off the clock, so that this pass's 1,000 folders cannot be counted again by the
        // next one.
        std::filesystem::remove_all(archive);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}
// Real time is used because much of the work can run on the handler's worker, which the calling
// thread's CPU time would not show.
BENCHMARK(BM_CloudQueueIntoArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

// True only if a single write took all the bytes and the close succeeded as well. A short write
// counts as a failure and is not continued.
bool WritePlain(const std::string& path, const std::string& bytes)
{
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    const bool written = write(file, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    // close comes first in the condition so that the file is closed even when the write failed.
    return close(file) == 0 && written;
}

void BM_DirectBlockFiles(benchmark::State& state)
{
    TemporaryFolder folder("velka-cloud-bench");
    const std::string archive = folder.PathOf("archive");
    std::vector<std::string> texts;
    for (int i = 0; i < kEvents; ++i)
        texts.push_back(EventText(i));
    for (auto _ : state)
    {
        mkdir(archive.c_str(), 0700);
        // The lines are made from the events as the handler makes them.
        for (size_t block = 0; block < texts.size() / kThreshold; ++block)
        {
            // Block 2, for example, joins events 200 to 299, one per line, and its folder name is
            // made with number 3, since the numbers start at 1.
            std::string lines;
            for (size_t i = block * kThreshold; i < (block + 1) * kThreshold; ++i)
                (lines += texts[i]) += '\n';
            const std::string blockFolder = archive + "/" + CloudBlockFileName(block + 1, kHeader);
            // The order matters: the folder has to exist before its files, and the first step that
            // fails skips the rest.
            if (mkdir(blockFolder.c_str(), 0700) != 0 || !WritePlain(blockFolder + "/e", lines) || !WritePlain(blockFolder + "/s", kHeader))
                state.SkipWithError("a block could not be written");
        }
        state.PauseTiming();
        // Without this the next pass would fail at its first block, as mkdir refuses a folder that
        // already exists.
        std::filesystem::remove_all(archive);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}
BENCHMARK(BM_DirectBlockFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The archive of the posting benchmark, written before the clock runs.
std::vector<std::string> ArchiveBodies(const std::string& archivePath, bool write)
{
    CloudServiceConfig config;
    config.eventsPerRequest = kEventsPerBlock;
    // The bodies are returned in both modes. The dispatch benchmark wants only the files and drops
    // them; the direct one wants only the bodies and can pass an empty path, which is then not
    // used.
    std::vector<std::string> bodies;
    for (int block = 0; block < kPostedBlocks; ++block)
    {
        std::vector<CloudEventRef> events;
        std::string lines;
        for (int i = 0; i < kEventsPerBlock; ++i)
        {
            // Events are numbered on across the blocks: event 4 of block 3 is number 3 * 10 + 4 =
            // 34.
            events.push_back(std::make_shared<const CloudEvent>(CloudEvent{EventText(block * kEventsPerBlock + i), 0}));
            AppendCloudEventLine(*events.back(), lines);
        }
        bodies.push_back(BuildCloudPostBody(config, kHeader, events, events.size()));
        if (write)
        {
            // The same layout as in BM_DirectBlockFiles: a folder per block, with the event lines
            // in "e" and the header in "s".
            const std::string blockFolder = archivePath + "/" + CloudBlockFileName(uint64_t(block) + 1, kHeader);
            mkdir(blockFolder.c_str(), 0700);
            WritePlain(blockFolder + "/e", lines);
            WritePlain(blockFolder + "/s", kHeader);
        }
    }
    return bodies;
}

// Each pass opens a handler, fills its archive off the clock and then times the dispatcher until
// every block is posted and its folder is gone. Items are blocks, not events, as in
// BM_DirectPosts.
void BM_CloudDispatchArchive(benchmark::State& state)
{
    TemporaryFolder folder("velka-cloud-bench");
    Persistent() = folder.PathOf("persistent");
    CloudServiceConfig config;
    config.eventsPerRequest = kEventsPerBlock;
    config.url = GetServer().http.Url("/collect");
    for (auto _ : state)
    {
        state.PauseTiming();
        CloudServiceHandler* handler = OpenHandler();
        // The handler has to be open first, since it names the folder, and the dispatcher starts
        // only afterwards, so it finds all 1,000 blocks in place.
        ArchiveBodies(handler->GetArchiveFolder(), true);
        const std::string archive = handler->GetArchiveFolder();
        // The server's count runs on through all passes, so this pass is finished at before +
        // 1,000.
        const int before = GetServer().posts.load();
        state.ResumeTiming();
        handler->StartEventDispatcher(config, {});
        // A frame's tick, then a short sleep that leaves the core to the
        // worker and the transfer (a player's frame leaves it for longer).
        while (GetServer().posts.load() - before < kPostedBlocks || !handler->GetDispatcher().IsIdle())
        {
            handler->Tick();
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        // The last block's folder goes after its post: the worker's last job.
        handler->GetScheduler().WaitForIdle();
        state.PauseTiming();
        // An empty folder shows that the blocks were removed after their posts, not merely sent.
        if (!std::filesystem::is_empty(archive))
            state.SkipWithError("blocks are left in the archive");
        handler->Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPostedBlocks);
}
BENCHMARK(BM_CloudDispatchArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

// Strictly one request at a time: each is waited for and released before the next is created.
// Computing the block's ID is part of the measured time.
void BM_DirectPosts(benchmark::State& state)
{
    const std::vector<std::string> bodies = ArchiveBodies("", false);
    const std::string url = GetServer().http.Url("/collect");
    WWWHeaders headers = {{"Accept", "*/*"}, {"Content-Type", "application/json"}};
    for (auto _ : state)
        for (const std::string& body : bodies)
        {
            // Overwrites the ID of the previous body; the other two headers stay the same for
            // every post.
            headers["data_block_id"] = CloudDataBlockID(body);
            WWW* www = WWW::Create(url.c_str(), body.data(), int(body.size()), headers, false, false, Hash128(), 0);
            www->WaitUntilDone();
            if (!www->GetError().empty())
                state.SkipWithError("a post failed");
            www->Release();
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPostedBlocks);
}
BENCHMARK(BM_DirectPosts)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
