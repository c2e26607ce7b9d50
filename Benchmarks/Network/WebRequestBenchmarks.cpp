// Web requests against libcurl called directly, from the same local server.
// Run in Release, pinned:
//   taskset -c 10,11 build-rel/Benchmarks/Network/VelkaWebRequestBenchmarks --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// 1,000 GETs of 4 KiB sent at once through the request system (its sixteen
// workers, the main thread pumping completions) against sixteen threads
// running libcurl's easy interface with the same options; and one 64 MiB
// body into a buffer handler against libcurl writing into a buffer sized for
// the body beforehand.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Network/WebRequest/VelkaWebRequest.h"
#include "Runtime/Network/WebRequest/WebRequestHandlers.h"
#include "TestSupport/HttpTestServer.h"

namespace
{
constexpr size_t kSmallSize = 4096;
constexpr size_t kLargeSize = 64u << 20;
constexpr int kRequests = 1000;

struct Server
{
    HttpTestServer http;
    Server()
    {
        std::string large(kLargeSize, '\0');
        for (size_t i = 0; i < large.size(); ++i)
            large[i] = char(i * 131 + (i >> 12));
        http.Route("/small", HttpTestServer::Respond(200, "OK", large.substr(0, kSmallSize)));
        http.Route("/large", HttpTestServer::Respond(200, "OK", large));
        if (!http.Start())
            abort();
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeWebRequestModule();
        CreateWebRequestJobQueue();
    }
};

Server& GetServer()
{
    static Server server;
    return server;
}

// The main thread of a player pumps once a frame and does other work
// between; a pump spinning on its own would take a core from the workers
// and the server on the two the benchmark runs on. This one sleeps until a
// completion is queued (the texture decodes that also need the main thread
// do not come up here).
void PumpLikeAFrameLoop()
{
    PumpWebRequests();
    WaitForWebRequestMainThreadWork(1);
}

// Sends count requests at once and pumps until every one is done; answers
// the bytes received.
size_t SendAll(const std::string& url, int count)
{
    std::vector<VelkaWebRequest*> requests;
    std::vector<WebRequestAsyncOperation*> operations;
    for (int i = 0; i < count; ++i)
    {
        VelkaWebRequest* request = VelkaWebRequest::Create();
        request->SetUrl(url);
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
        request->SetDownloadHandler(buffer);
        buffer->Release();
        operations.push_back(request->Begin());
        requests.push_back(request);
    }
    size_t bytes = 0;
    for (size_t i = 0; i < requests.size(); ++i)
    {
        while (!operations[i]->IsDone())
            PumpLikeAFrameLoop();
        if (requests[i]->GetState() == kWebStateDone)
            bytes += requests[i]->GetDownloadHandler()->GetDataSize();
    }
    for (size_t i = 0; i < requests.size(); ++i)
    {
        // The job's reference goes once its worker has seen the completion.
        while (requests[i]->GetRefCount() > 2)
            PumpLikeAFrameLoop();
        operations[i]->Release();
        requests[i]->Release();
    }
    return bytes;
}

void BM_WebRequestGets(benchmark::State& state)
{
    const std::string url = GetServer().http.Url("/small");
    for (auto _ : state)
        if (SendAll(url, kRequests) != kRequests * kSmallSize)
            state.SkipWithError("not every body arrived whole");
    state.SetItemsProcessed(int64_t(state.iterations()) * kRequests);
}
BENCHMARK(BM_WebRequestGets)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Sink
{
    std::vector<uint8_t>* bytes;
    size_t size = 0;
};

size_t WriteToSink(char* data, size_t size, size_t count, void* user)
{
    Sink& sink = *static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink.size + n > sink.bytes->size())
        sink.bytes->resize(sink.size + n);
    memcpy(sink.bytes->data() + sink.size, data, n);
    sink.size += n;
    return n;
}

size_t IgnoreHeader(char*, size_t size, size_t count, void*) { return size * count; }
int IgnoreProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return 0; }

// One transfer with the options a request sets.
bool CurlGet(const std::string& url, std::vector<uint8_t>& into)
{
    Sink sink{&into};
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    headers = curl_slist_append(headers, "X-Velka-Version: 5.2.4f1");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &IgnoreProgress);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteToSink);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "identity");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, CurlTransport::kUserAgent);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &IgnoreHeader);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    return result == CURLE_OK;
}

void BM_CurlThreadsGets(benchmark::State& state)
{
    const std::string url = GetServer().http.Url("/small");
    for (auto _ : state)
    {
        std::atomic<int> next{0};
        std::atomic<size_t> bytes{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 16; ++t)
            threads.emplace_back([&] {
                std::vector<uint8_t> body;
                while (next.fetch_add(1) < kRequests)
                {
                    body.clear();
                    if (CurlGet(url, body))
                        bytes += body.size();
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        if (bytes != kRequests * kSmallSize)
            state.SkipWithError("not every body arrived whole");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRequests);
}
BENCHMARK(BM_CurlThreadsGets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WebRequestLargeBody(benchmark::State& state)
{
    const std::string url = GetServer().http.Url("/large");
    for (auto _ : state)
        if (SendAll(url, 1) != kLargeSize)
            state.SkipWithError("the body did not arrive whole");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeSize));
}
BENCHMARK(BM_WebRequestLargeBody)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlLargeBody(benchmark::State& state)
{
    const std::string url = GetServer().http.Url("/large");
    for (auto _ : state)
    {
        // A fresh buffer sized for the body, as a request's own memory is new.
        std::vector<uint8_t> body;
        body.reserve(kLargeSize);
        if (!CurlGet(url, body) || body.size() != kLargeSize)
            state.SkipWithError("the body did not arrive whole");
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeSize));
}
BENCHMARK(BM_CurlLargeBody)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
