/*
 * Reads one archive from several threads at once and compares the results with the bytes it was
 * built from, then resolves redirected paths while another thread edits the redirects. Worker
 * threads note what they see in atomics or in a slot of their own, and the main thread checks
 * these after joining them.
 */
#include <atomic>
#include <thread>

#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/Tests/Archive/ArchiveTestSupport.h"

namespace archivetest
{

namespace
{
class ArchiveThreads : public ArchiveTest
{
};

TEST_F(ArchiveThreads, TwoReadersOfOneWholeBlockShareOneDecode)
{
    const size_t size = 1 << 20;
    Stream stream = MakeStream(MakeFiles({{"big", size}}));
    FSOptions options;
    // One block covers all 1048576 bytes, so both reads need the same block.
    options.blocks = {{uint32_t(size), 1}};
    options.lzmaLevel = 1;
    auto reader = OpenReader(Put("whole", WriteVelkaFS(stream, options)));
    std::atomic<int> ready{0};
    std::string results[2];
    auto read = [&](int which) {
        // Start gate: each thread counts itself in and spins until both have arrived. Without it
        // the first read could finish before the second began, and a single decode would prove
        // nothing about concurrent reads.
        ready.fetch_add(1);
        while (ready.load() < 2)
            std::this_thread::yield();
        results[which] = Read(*reader, 0, size);
    };
    std::thread a(read, 0), b(read, 1);
    a.join();
    b.join();
    EXPECT_TRUE(results[0] == stream.bytes);
    EXPECT_TRUE(results[1] == stream.bytes);
    EXPECT_EQ(reader->GetStatistics().wholeBlockDecodes.load(), 1u);
    EXPECT_EQ(reader->GetCachedBlockCount(), 1u);
}

TEST_F(ArchiveThreads, FourReadersOfOverlappingRangesSeeThePlainBytes)
{
    // Whole LZMA blocks and one streamed block, on the real clock.
    const size_t size = 1 << 20;
    Stream stream = MakeStream(MakeFiles({{"data", size}}));
    FSOptions options;
    options.blocks = {{100000, 1}, {150000, 1}, {300000, 1, true}, {200000, 1}, {0, 1}};
    ArchiveStorageReader reader;
    ASSERT_EQ(reader.Open(Put("threads", WriteVelkaFS(stream, options)).c_str()), 0);
    std::atomic<int> mismatches{0};
    auto work = [&](uint32_t seed) {
        uint32_t state = seed;
        for (int i = 0; i < 40; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // The offset is below size and the length runs from 1 to 180000. From offset 90000,
            // 170000 bytes touch three blocks. Near the end substr clips the expected text, and
            // Read trims its result to the count read.
            uint64_t offset = (state >> 8) % size;
            uint64_t length = 1 + (state % 180000);
            std::string expected = stream.bytes.substr(offset, length);
            if (Read(reader, offset, length) != expected)
                mismatches.fetch_add(1);
        }
    };
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back(work, 17 + t * 101);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(ArchiveThreads, PathsResolveWhileRedirectsChange)
{
    ArchiveRedirectFileSystem redirect("archive:/");
    ASSERT_TRUE(WriteBytesToFile("x", 1, "mem:/target"));
    redirect.AddRedirect("archive:/CAB-keep/x", "mem:/target");
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread changer([&] {
        for (int i = 0; i < 300; ++i)
        {
            redirect.AddRedirect(("archive:/CAB-" + std::to_string(i % 7) + "/x").c_str(), "mem:/target");
            redirect.RemoveRedirect(("archive:/CAB-" + std::to_string((i + 3) % 7) + "/x").c_str());
        }
        done = true;
    });
    while (!done)
    {
        FileEntryData kept("archive:/CAB-keep/x");
        // CAB-2 is added when i % 7 is 2 and removed when it is 6, as (6 + 3) % 7 = 2, so both the
        // target and the unchanged path are right answers.
        FileEntryData changing("archive:/CAB-2/x");
        if (strcmp(kept.GetPath(), "mem:/target") != 0)
            wrong.fetch_add(1);
        if (strcmp(changing.GetPath(), "mem:/target") != 0 && strcmp(changing.GetPath(), "archive:/CAB-2/x") != 0)
            wrong.fetch_add(1);
    }
    changer.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(redirect.IsMountedInFileSystem());
}
}
} // namespace archivetest
