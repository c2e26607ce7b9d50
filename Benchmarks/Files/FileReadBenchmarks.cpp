// Sequential reads of a 256 MB file through File, against plain read(2) in
// the same run, in the block sizes the loaders use. The file is written once
// and read from the page cache, so the figures measure the engine path's own
// cost per call.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
constexpr size_t kFileSize = size_t(256) << 20;

TemporaryFolder* s_Folder = nullptr;
std::string s_Path;

void RemoveFile()
{
    delete s_Folder;
    s_Folder = nullptr;
    DestroyFileSystem();
}

const std::string& TestFile()
{
    if (!s_Path.empty())
        return s_Path;
    CreateFileSystem();
    s_Folder = new TemporaryFolder("velka-read-bench");
    if (!s_Folder->IsValid())
    {
        perror("temporary folder");
        abort();
    }
    std::string path = s_Folder->PathOf("data");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
    {
        perror("open");
        abort();
    }
    std::vector<char> chunk(1 << 20);
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>(i * 31);
    for (size_t done = 0; done < kFileSize; done += chunk.size())
        if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
            abort();
    close(fd);
    s_Path = path;
    atexit(RemoveFile);
    return s_Path;
}

void BM_FileRead(benchmark::State& state)
{
    const std::string& path = TestFile();
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        File file;
        if (!file.Open(path.c_str(), kFileOpenRead))
        {
            state.SkipWithError("open failed");
            return;
        }
        uint64_t total = 0;
        while (uint64_t n = file.Read(buffer.data(), static_cast<uint32_t>(buffer.size())))
            total += n;
        file.Close();
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

void BM_PlainRead(benchmark::State& state)
{
    const std::string& path = TestFile();
    std::vector<char> buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
        {
            state.SkipWithError("open failed");
            return;
        }
        uint64_t total = 0;
        ssize_t n;
        while ((n = read(fd, buffer.data(), buffer.size())) > 0)
            total += static_cast<uint64_t>(n);
        close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

// 4 KiB (serialized-file cache blocks), 64 KiB (copy chunks), 128 KiB
// (archive blocks), 256 KiB (work buffers), 1 MiB.
// On a shared machine the fastest repetition is the steadiest figure, so a
// "min" statistic is reported beside the mean and median.
double Fastest(const std::vector<double>& values)
{
    double best = values.empty() ? 0.0 : values[0];
    for (double v : values)
        best = v < best ? v : best;
    return best;
}
#define VELKA_READ_SIZES Arg(4 << 10)->Arg(64 << 10)->Arg(128 << 10)->Arg(256 << 10)->Arg(1 << 20)
BENCHMARK(BM_PlainRead)->VELKA_READ_SIZES->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileRead)->VELKA_READ_SIZES->ComputeStatistics("min", Fastest)->Unit(benchmark::kMillisecond);
#undef VELKA_READ_SIZES
}
