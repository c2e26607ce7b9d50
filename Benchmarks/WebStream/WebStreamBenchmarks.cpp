// Decoding throughput of legacy web streams. Run in Release, pinned:
//   taskset -c 0,1 build/rel/Benchmarks/WebStream/VelkaWebStreamBenchmarks --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <lzma/LzmaDec.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Fixtures/ArchiveWriter.h"
#include "Runtime/Files/Loading/Cache/AssetBundleCache.h"
#include "Runtime/Files/Loading/Cache/CachedWebStreamHandlers.h"
#include "Runtime/Files/Loading/WebStreams/LegacyWebStream.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Measures how fast a compressed web stream is decoded into memory and into the disk cache,
// against one plain LZMA call over the same data. All three take their bytes from GetPayload,
// which loads or makes the stream once. The two stream benchmarks feed it in small pieces through
// FeedWhole and release the stream outside the timing. All report decoded bytes, not compressed
// ones, so their rates can be compared directly.
constexpr size_t kPayloadSize = 64u << 20;
constexpr size_t kPieceSize = 16384;

// The stream is a header followed by the LZMA data, which begins at headerSize. Both sizes are
// read back from the parsed header.
struct Payload
{
    std::string stream;
    size_t headerSize = 0;
    size_t decodedSize = 0;
};

// Compressing 64 MB is slow: done once, kept beside the benchmark.
const Payload& GetPayload()
{
    static Payload payload = [] {
        Payload made;
        std::ifstream in(VELKA_WEB_STREAM_PAYLOAD, std::ios::binary);
        made.stream.assign(std::istreambuf_iterator<char>(in), {});
        // A file that cannot be opened reads as empty and leads here. An existing file is used as
        // it is, so a change to the options or sizes below takes effect only once that file is
        // removed.
        if (made.stream.empty())
        {
            archivefixtures::LegacyOptions options;
            options.lzmaLevel = 1;
            options.lzmaDictionary = 8u << 20;
            // 63 MB and 1 MB, together the 64 MB of kPayloadSize.
            const std::vector<std::pair<std::string, std::string>> files = {
                {"CAB-bench", archivefixtures::MakeCompressibleBytes(kPayloadSize - (1u << 20), 7)},
                {"CAB-bench.resS", archivefixtures::MakeCompressibleBytes(1u << 20, 8)},
            };
            made.stream = archivefixtures::WriteLegacy(files, options);
            std::ofstream(VELKA_WEB_STREAM_PAYLOAD, std::ios::binary) << made.stream;
        }
        WebStreamHeader header;
        if (LegacyWebStream::ParseHeader(header, made.stream.data(), made.stream.size()) != 0)
            abort();
        made.headerSize = header.fields.headerSize;
        made.decodedSize = header.fields.GetUncompressedEnd();
        return made;
    }();
    return payload;
}

// The static's initializer runs once, so each benchmark can call this without mounting the file
// system again.
void Start()
{
    static bool started = [] {
        CreateFileSystem();
        GetFileSystem()->MountMemoryFileSystem();
        return true;
    }();
    (void)started;
}

// The last argument of Feed marks the final piece: 40000 bytes go in as 16384, 16384 and 7232, and
// only the third is flagged. The wait at the end puts the remaining decoding inside the measured
// time.
void FeedWhole(LegacyWebStream& stream, const std::string& bytes)
{
    for (size_t at = 0; at < bytes.size(); at += kPieceSize)
    {
        const size_t count = std::min(kPieceSize, bytes.size() - at);
        stream.Feed(bytes.data() + at, count, at + count == bytes.size());
    }
    stream.WaitAndUpdate();
}

void BM_WebStreamIntoMemory(benchmark::State& state)
{
    Start();
    const Payload& payload = GetPayload();
    for (auto _ : state)
    {
        LegacyWebStream* stream = new LegacyWebStream(WebStreamCreateInfo());
        FeedWhole(*stream, payload.stream);
        if (stream->HasError())
            state.SkipWithError(stream->GetError().c_str());
        state.PauseTiming();
        stream->Release();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload.decodedSize));
}
// Real time, because time spent waiting in WaitAndUpdate would not show up as CPU time of this
// thread.
BENCHMARK(BM_WebStreamIntoMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WebStreamIntoCache(benchmark::State& state)
{
    Start();
    const Payload& payload = GetPayload();
    TemporaryFolder folder("velka-webstream-bench");
    SetCacheRootOverride(folder.PathOf("Velka").c_str());
    // The cache must be ready before the loop, or the first iteration would include its start-up.
    GetCachingManager().GetCurrentCache()->WaitUntilReady();
    for (auto _ : state)
    {
        WebStreamCreateInfo info;
        info.cacheName = "http://127.0.0.1/bench.bundle";
        LegacyWebStream* stream = new LegacyWebStream(info);
        FeedWhole(*stream, payload.stream);
        // Having no error is not enough: the handler kind shows that the stream really took the
        // cached path and not the one in memory.
        if (stream->HasError() || stream->GetHandler()->GetKind() != WebStreamHandler::kLzmaCached)
            state.SkipWithError("not cached");
        state.PauseTiming();
        stream->Release();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload.decodedSize));
    // The manager goes before the override is cleared, and the folder, a local, goes last, when
    // the function returns.
    DestroyCachingManager();
    SetCacheRootOverride(VelkaStr());
}
BENCHMARK(BM_WebStreamIntoCache)->Unit(benchmark::kMillisecond)->UseRealTime();

// The SDK takes its working memory through these two callbacks; the first parameter is its context
// pointer, which is not needed here.
void* SdkAlloc(void*, size_t size) { return malloc(size); }
void SdkFree(void*, void* address) { free(address); }
ISzAlloc s_SdkAlloc = {SdkAlloc, SdkFree};

// The reference: the SDK decoding the same LZMA data in one call.
void BM_LzmaDecodeOneShot(benchmark::State& state)
{
    const Payload& payload = GetPayload();
    const Byte* lzma = reinterpret_cast<const Byte*>(payload.stream.data()) + payload.headerSize;
    const size_t lzmaSize = payload.stream.size() - payload.headerSize;
    // Allocated and zeroed outside the loop, so the timing covers decoding alone.
    std::vector<Byte> out(payload.decodedSize);
    for (auto _ : state)
    {
        SizeT outSize = out.size();
        // LZMA data opens with 13 bytes: 5 of properties, passed separately below, and 8 of
        // decoded size. Both sizes are in-out arguments that LzmaDecode overwrites, so they are
        // set anew in each iteration.
        SizeT inSize = lzmaSize - 13;
        ELzmaStatus status;
        // LZMA_FINISH_ANY accepts output that stops anywhere, so a short result could still return
        // SZ_OK; comparing outSize catches that.
        if (LzmaDecode(out.data(), &outSize, lzma + 13, &inSize, lzma, LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &s_SdkAlloc) != SZ_OK ||
            outSize != payload.decodedSize)
            state.SkipWithError("LzmaDecode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload.decodedSize));
}
BENCHMARK(BM_LzmaDecodeOneShot)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
