// Decoding every block of a 64 MB container through ArchiveStorageReader::Read,
// in whole-block reads and in 64 KiB sequential reads, against direct
// LZ4_decompress_safe / LzmaDecode calls on the same blocks held in memory, in
// the same run. Kinds: LZ4 and LZ4HC blocks of 128 KiB, LZMA whole blocks of
// 1 MiB, LZMA streamed blocks of 16 MiB. The reader's clock moves one second
// per look, so no cache entry is kept warm across reads: every block read is
// a decode. Containers are written once into the tests' temporary folder.
#include <benchmark/benchmark.h>

#include <lz4.h>
#include <lzma/LzmaDec.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Fixtures/ArchiveWriter.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Each benchmark first asks GetContainer for its kind, and the first such call builds the
// containers for the whole run, before that benchmark's timed loop. The index passed as range(0)
// picks the same entry in kKinds and s_Containers, so the two must stay in the same order. A
// container keeps the file's path for the reader benchmarks and copies of the stored blocks for
// the in-memory decode. Finish then reports throughput on uncompressed bytes, which lets kinds
// with different block sizes be compared. A failed setup step or a failed decode aborts the
// process, so no figure comes from a partial run.
constexpr size_t kStreamSize = size_t(64) << 20;

struct Kind
{
    const char* name;
    archivefixtures::Block block;
};
// Each block gives its uncompressed size, then its compression type, then an optional flag for
// streaming. Type 1 goes to the LZMA decoder in the direct benchmarks and other types go to LZ4.
// The sizes must divide kStreamSize exactly, because the block count comes from an integer
// division.
const Kind kKinds[] = {
    {"LZ4", {128 << 10, 2}},
    {"LZ4HC", {128 << 10, 3}},
    {"LZMA", {1 << 20, 1}},
    {"LZMAStreamed", {16 << 20, 1, true}},
};

struct Container
{
    std::string path;
    std::vector<std::string> packed; // each block's stored bytes
    std::vector<uint32_t> sizes;     // each block's uncompressed size
};

TemporaryFolder* s_Folder = nullptr;
std::vector<Container> s_Containers;

// Shared by the readers that take this clock and never reset, so time keeps rising from one
// benchmark to the next. The first look returns 1.0.
double s_Clock = 0;
double AdvancingClock() { return s_Clock += 1.0; }

// Valid for 0 to 3. The vector is filled completely before the first return and not changed later,
// so the returned reference stays good for the rest of the run.
const Container& GetContainer(int kind)
{
    if (s_Containers.empty())
    {
        CreateFileSystem();
        s_Folder = new TemporaryFolder("velka-archive-bench");
        archivefixtures::Stream stream;
        stream.bytes = archivefixtures::MakeCompressibleBytes(kStreamSize, 7);
        stream.nodes.push_back({"data", 0, kStreamSize, 0});
        for (const Kind& k : kKinds)
        {
            archivefixtures::FSOptions options;
            options.lzmaLevel = 1;
            // 64 MiB gives 512 blocks of 128 KiB, 64 blocks of 1 MiB or 4 blocks of 16 MiB.
            options.blocks.assign(kStreamSize / k.block.uncompressedSize, k.block);
            std::string bytes = archivefixtures::WriteVelkaFS(stream, options);
            Container c;
            c.path = s_Folder->PathOf(k.name);
            FILE* f = fopen(c.path.c_str(), "wb");
            // The test for a failed open comes first, so fwrite never gets a null file. fclose is
            // checked too, since buffered bytes may reach the disk only there, and the reader
            // opens the file next.
            if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0)
                abort();
            ArchiveStorageReader reader;
            if (reader.Open(c.path.c_str()) != 0)
                abort();
            // Stored blocks lie back to back from the data offset, so each one starts where the
            // compressed size of the one before it ends.
            uint64_t at = reader.GetDataOffset();
            for (const StorageBlock& block : reader.GetBlocks())
            {
                c.packed.push_back(bytes.substr(at, block.compressedSize));
                c.sizes.push_back(block.uncompressedSize);
                at += block.compressedSize;
            }
            s_Containers.push_back(std::move(c));
        }
    }
    return s_Containers[kind];
}

void Finish(benchmark::State& state, const Container& c)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamSize));
    uint64_t packed = 0;
    for (const std::string& p : c.packed)
        packed += p.size();
    // Stored size over uncompressed size: 0.25 means the blocks take a quarter of the stream.
    state.counters["ratio"] = double(packed) / double(kStreamSize);
}

void BM_ReaderWholeBlocks(benchmark::State& state)
{
    const Container& c = GetContainer(int(state.range(0)));
    ArchiveStorageReader reader(AdvancingClock);
    if (reader.Open(c.path.c_str()) != 0)
        abort();
    // The blocks of one container share one uncompressed size, so the first size fits them all.
    std::vector<char> out(c.sizes[0]);
    for (auto _ : state)
    {
        // Offsets passed to Read count uncompressed bytes of the stream, not positions in the
        // file.
        uint64_t at = 0;
        for (uint32_t size : c.sizes)
        {
            uint64_t count = 0;
            if (!reader.Read(at, size, out.data(), &count) || count != size)
                abort();
            at += size;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(kKinds[state.range(0)].name);
    Finish(state, c);
}

void BM_ReaderSequential64K(benchmark::State& state)
{
    const Container& c = GetContainer(int(state.range(0)));
    ArchiveStorageReader reader(AdvancingClock);
    if (reader.Open(c.path.c_str()) != 0)
        abort();
    // A 128 KiB block takes two of these reads, a 1 MiB block 16 and a 16 MiB block 256.
    std::vector<char> out(64 << 10);
    for (auto _ : state)
    {
        // The stream is a multiple of 64 KiB, so 1,024 full reads cover it and a short count is an
        // error.
        for (uint64_t at = 0; at < kStreamSize; at += out.size())
        {
            uint64_t count = 0;
            if (!reader.Read(at, out.size(), out.data(), &count) || count != out.size())
                abort();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(kKinds[state.range(0)].name);
    Finish(state, c);
}

void* SdkAlloc(void*, size_t size) { return malloc(size); }
void SdkFree(void*, void* address) { free(address); }
// LzmaDecode takes its working memory through these callbacks, so the direct LZMA time includes a
// malloc and a free for each block.
ISzAlloc g_Alloc = {SdkAlloc, SdkFree};

void BM_DirectDecode(benchmark::State& state)
{
    const Container& c = GetContainer(int(state.range(0)));
    // LZ4HC differs from LZ4 in how it compresses, not in its format, so types 2 and 3 share one
    // decoder.
    int type = kKinds[state.range(0)].block.type;
    std::vector<char> out(c.sizes[0]);
    for (auto _ : state)
    {
        for (size_t i = 0; i < c.packed.size(); ++i)
        {
            const std::string& p = c.packed[i];
            if (type == 1)
            {
                // Both lengths are in-out: capacity and input size going in, bytes produced and
                // consumed coming out. They must be set again for each block. The stored block
                // begins with the LZMA properties, which are not part of the compressed input.
                SizeT outLength = c.sizes[i], inLength = p.size() - LZMA_PROPS_SIZE;
                ELzmaStatus status;
                // LZMA_FINISH_ANY does not require the output to be finished, so the length is
                // compared as well as the status.
                if (LzmaDecode(reinterpret_cast<Byte*>(out.data()), &outLength, reinterpret_cast<const Byte*>(p.data()) + LZMA_PROPS_SIZE,
                               &inLength, reinterpret_cast<const Byte*>(p.data()), LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status,
                               &g_Alloc) != SZ_OK ||
                    outLength != c.sizes[i])
                    abort();
            }
            else if (LZ4_decompress_safe(p.data(), out.data(), int(p.size()), int(c.sizes[i])) != int(c.sizes[i]))
                abort();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(kKinds[state.range(0)].name);
    Finish(state, c);
}

// The same direct calls on blocks read from the file with pread first: the
// reference that pays for the file read as the reader does.
void BM_DirectDecodeFromFile(benchmark::State& state)
{
    const Container& c = GetContainer(int(state.range(0)));
    int type = kKinds[state.range(0)].block.type;
    int fd = open(c.path.c_str(), O_RDONLY);
    if (fd < 0)
        abort();
    // Opened just to learn where the block data starts; the bytes themselves come through fd.
    ArchiveStorageReader reader;
    if (reader.Open(c.path.c_str()) != 0)
        abort();
    // Twice the first block's stored size leaves room for blocks that compress less well, which
    // keeps the resize below rare inside the timed loop.
    std::vector<char> out(c.sizes[0]), in(c.packed[0].size() * 2 + 64);
    for (auto _ : state)
    {
        // pread takes an explicit offset and leaves the file position alone, so each pass restarts
        // by resetting this variable.
        off_t at = off_t(reader.GetDataOffset());
        for (size_t i = 0; i < c.packed.size(); ++i)
        {
            size_t length = c.packed[i].size();
            if (in.size() < length)
                in.resize(length);
            if (pread(fd, in.data(), length, at) != ssize_t(length))
                abort();
            at += off_t(length);
            if (type == 1)
            {
                SizeT outLength = c.sizes[i], inLength = length - LZMA_PROPS_SIZE;
                ELzmaStatus status;
                if (LzmaDecode(reinterpret_cast<Byte*>(out.data()), &outLength, reinterpret_cast<const Byte*>(in.data()) + LZMA_PROPS_SIZE,
                               &inLength, reinterpret_cast<const Byte*>(in.data()), LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status,
                               &g_Alloc) != SZ_OK)
                    abort();
            }
            else if (LZ4_decompress_safe(in.data(), out.data(), int(length), int(c.sizes[i])) != int(c.sizes[i]))
                abort();
        }
        benchmark::DoNotOptimize(out.data());
    }
    close(fd);
    state.SetLabel(kKinds[state.range(0)].name);
    Finish(state, c);
}

// Wall time is used so that waiting on the file counts, not just processor time.
BENCHMARK(BM_DirectDecode)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
// Runs for the two LZ4 kinds, indices 0 and 1.
BENCHMARK(BM_DirectDecodeFromFile)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReaderWholeBlocks)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReaderSequential64K)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
}
