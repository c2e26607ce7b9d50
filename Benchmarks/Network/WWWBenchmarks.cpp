// Download throughput of WWW against libcurl called directly. Run in Release, pinned:
//   taskset -c 6,7 build-rel/Benchmarks/Network/VelkaNetworkBenchmarks --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// Both sides read the same 64 MiB answer from the same local server; the
// direct transfer sets the options WWW sets and writes into a buffer sized
// for the body beforehand, so the difference is the request's own work:
// its thread, the buffer growth and the locking in the write callback.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Runtime/Network/WWWCurl.h"
#include "TestSupport/HttpTestServer.h"

namespace
{
constexpr size_t kBodySize = 64u << 20;

struct Server
{
    HttpTestServer http;
    Server()
    {
        std::string body(kBodySize, '\0');
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = char(i * 131 + (i >> 12));
        http.Route("/sized", HttpTestServer::Respond(200, "OK", body));
        http.Route("/unsized", HttpTestServer::Respond(200, "OK", body, {}, false));
        if (!http.Start())
            abort();
    }
};

Server& GetServer()
{
    static Server server;
    return server;
}

const char* PathOf(int64_t sized) { return sized != 0 ? "/sized" : "/unsized"; }

void BM_WWWDownload(benchmark::State& state)
{
    const std::string url = GetServer().http.Url(PathOf(state.range(0)));
    for (auto _ : state)
    {
        WWW* www = WWW::Create(url.c_str(), nullptr, -1, WWWHeaders(), false, false, Hash128(), 0);
        www->WaitUntilDone();
        if (www->PeekSize() != kBodySize || !www->GetError().empty())
            state.SkipWithError("the download did not arrive whole");
        benchmark::DoNotOptimize(www->PeekData());
        www->Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
}
BENCHMARK(BM_WWWDownload)->ArgName("contentLength")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Sink
{
    uint8_t* bytes = nullptr;
    size_t size = 0;
};

size_t WriteToSink(char* data, size_t size, size_t count, void* user)
{
    Sink& sink = *static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink.size + n > kBodySize)
        return 0;
    memcpy(sink.bytes + sink.size, data, n);
    sink.size += n;
    return n;
}

size_t IgnoreHeader(char*, size_t size, size_t count, void*) { return size * count; }

int IgnoreProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return 0; }

void BM_CurlDirect(benchmark::State& state)
{
    const std::string url = GetServer().http.Url(PathOf(state.range(0)));
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // A request owns new memory for each body, so the fair buffer is a fresh
    // one sized for the body; a buffer kept from the last transfer (reused:
    // 1) has its pages mapped already and shows what first touching them costs.
    const bool reuse = state.range(1) != 0;
    std::unique_ptr<uint8_t[]> kept(reuse ? new uint8_t[kBodySize]() : nullptr);
    Sink sink;
    for (auto _ : state)
    {
        std::unique_ptr<uint8_t[]> fresh(reuse ? nullptr : new uint8_t[kBodySize]);
        sink.bytes = reuse ? kept.get() : fresh.get();
        sink.size = 0;
        CURL* curl = curl_easy_init();
        char message[CURL_ERROR_SIZE] = {};
        curl_slist* headers = curl_slist_append(nullptr, "X-Velka-Version: 5.2.4f1");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteToSink);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "identity");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &IgnoreProgress);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 32L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "VelkaPlayer/5.2.4f1 (https://velka.invalid)");
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &IgnoreHeader);
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        const CURLcode result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
        if (result != CURLE_OK || sink.size != kBodySize)
            state.SkipWithError("the direct transfer did not arrive whole");
        benchmark::DoNotOptimize(sink.bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
}
BENCHMARK(BM_CurlDirect)
    ->ArgNames({"contentLength", "reused"})
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
