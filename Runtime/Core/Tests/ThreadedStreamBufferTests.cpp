#include "Runtime/Core/Tests/JobTestSupport.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"

#include <cstring>
#include <thread>
#include <vector>

namespace
{
struct Piece100
{
    unsigned char bytes[100];
};

// Deterministic record sizes and contents shared by writer and reader.
struct Lcg
{
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};
}

TEST(ThreadedStreamBuffer, PieceThatDoesNotFitMovesToTheNextLap)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 1024);
    const char* base = static_cast<const char*>(buffer.GetBuffer());

    std::vector<unsigned char> first(1000, 0x11);
    buffer.WriteData(first.data(), first.size());
    buffer.WriteSubmitData();
    std::vector<unsigned char> readBack(1000);
    buffer.ReadData(readBack.data(), readBack.size());
    buffer.ReadReleaseData();
    EXPECT_EQ(readBack, first);

    Piece100 piece;
    for (int i = 0; i < 100; ++i)
        piece.bytes[i] = static_cast<unsigned char>(i * 3 + 1);
    void* where = buffer.GetWriteDataPointer(sizeof(piece));
    EXPECT_EQ(where, base) << "offset 0 of the next lap";
    std::memcpy(where, &piece, sizeof(piece));
    buffer.WriteSubmitData();
    EXPECT_EQ(buffer.GetPublishedWritePosition(), 1024u + 100u);

    const void* found = buffer.GetReadDataPointer(sizeof(piece));
    EXPECT_EQ(found, base);
    EXPECT_EQ(std::memcmp(found, &piece, sizeof(piece)), 0);
    buffer.ReadReleaseData();
    EXPECT_EQ(buffer.GetPublishedReadPosition(), 1024u + 100u);
}

TEST(ThreadedStreamBuffer, HasDataIgnoresReservedButUnsubmittedBytes)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 256);
    EXPECT_FALSE(buffer.HasData());
    buffer.WriteValueType<uint32_t>(7);
    EXPECT_FALSE(buffer.HasData());
    buffer.WriteSubmitData();
    EXPECT_TRUE(buffer.HasData());
    EXPECT_EQ(buffer.ReadValueType<uint32_t>(), 7u);
    buffer.ReadReleaseData();
    buffer.WriteValueType<uint32_t>(8); // reserved, not submitted
    EXPECT_FALSE(buffer.HasData());
}

TEST(ThreadedStreamBuffer, GrowableStreamGrowsWithoutWaiting)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 8192);
    std::vector<unsigned char> data(20000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + (i >> 8));
    for (size_t i = 0; i < data.size(); i += 1000)
        buffer.WriteData(&data[i], 1000);
    EXPECT_EQ(buffer.GetDataSize(), 20000u);
    EXPECT_GE(buffer.GetBufferSize(), 20000u);
    EXPECT_EQ(buffer.GetWriterWaitTime(), 0.0);
    EXPECT_EQ(std::memcmp(buffer.GetBuffer(), data.data(), data.size()), 0);

    // One large piece grows by its own size, not just the step.
    buffer.WriteData(data.data(), data.size());
    EXPECT_EQ(buffer.GetDataSize(), 40000u);
    buffer.WriteSubmitData();
    std::vector<unsigned char> back(20000);
    buffer.ReadData(back.data(), back.size());
    EXPECT_EQ(back, data);

    buffer.ResetGrowable();
    EXPECT_EQ(buffer.GetDataSize(), 0u);
    buffer.WriteValueType<uint64_t>(0x0123456789ABCDEFull);
    EXPECT_EQ(buffer.GetDataSize(), 8u);
    buffer.WriteSubmitData();
    EXPECT_EQ(buffer.ReadValueType<uint64_t>(), 0x0123456789ABCDEFull);
}

TEST(ThreadedStreamBuffer, ExternalMemoryIsReadInPlaceAndNotFreed)
{
    alignas(16) unsigned char memory[64];
    uint32_t values[4] = {1, 2, 3, 0xDEADBEEF};
    std::memcpy(memory, values, sizeof(values));
    {
        ThreadedStreamBuffer buffer;
        buffer.CreateFromMemory(memory, sizeof(memory));
        EXPECT_EQ(buffer.GetMode(), ThreadedStreamBuffer::kModeReadOnly);
        for (uint32_t v : values)
            EXPECT_EQ(buffer.ReadValueType<uint32_t>(), v);
        EXPECT_EQ(buffer.GetDataSize(), sizeof(memory));
    }
    EXPECT_EQ(memory[0], 1); // still ours
}

TEST(ThreadedStreamBuffer, BlockedWriterResumesWhenTheReaderReleases)
{
    jobtest::Watchdog dog("blocked writer");
    static std::atomic<int> writerSleeps, writerWakes;
    writerSleeps = 0;
    writerWakes = 0;
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 1024);
    buffer.SetWriterWaitHookForTests([](int waiting) { (waiting ? writerSleeps : writerWakes).fetch_add(1); });

    std::atomic<bool> writerDone{false};
    std::thread writer([&] {
        for (uint32_t i = 0; i < 256; ++i) // fills the ring exactly
            buffer.WriteValueType<uint32_t>(i);
        buffer.WriteSubmitData();
        buffer.WriteValueType<uint32_t>(256); // no room until the reader releases
        buffer.WriteSubmitData();
        writerDone.store(true);
    });
    ASSERT_TRUE(WaitUntil([&] { return writerSleeps.load() > 0; }));
    EXPECT_FALSE(writerDone.load());
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(buffer.ReadValueType<uint32_t>(), i);
    buffer.ReadReleaseData();
    EXPECT_EQ(buffer.ReadValueType<uint32_t>(), 256u);
    buffer.ReadReleaseData();
    writer.join();
    EXPECT_TRUE(writerDone.load());
    EXPECT_EQ(writerWakes.load(), writerSleeps.load());
    EXPECT_GT(buffer.GetWriterWaitTime(), 0.0);
}

// Fills a 1024-byte ring with 0..255 and submits (ringFull), then writes
// 256..259, which wait for room, and submits (writerDone).
std::thread FillRingThenWriteSixteenBytes(ThreadedStreamBuffer& buffer, std::atomic<bool>& ringFull, std::atomic<bool>& writerDone)
{
    return std::thread([&buffer, &ringFull, &writerDone] {
        for (uint32_t i = 0; i < 256; ++i)
            buffer.WriteValueType<uint32_t>(i);
        buffer.WriteSubmitData();
        ringFull.store(true);
        for (uint32_t i = 256; i < 260; ++i)
            buffer.WriteValueType<uint32_t>(i);
        buffer.WriteSubmitData();
        writerDone.store(true);
    });
}

// A writer that found the ring full waits for more room than its piece, but
// never for room the reader cannot free: here the reader released 16 bytes
// and then waits for data the writer has not submitted yet.
TEST(ThreadedStreamBuffer, FullRingWriterTakesALittleRoomWhenTheReaderWaitsForData)
{
    jobtest::Watchdog dog("writer waiting for a block");
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 1024);
    std::atomic<bool> ringFull{false};
    std::atomic<bool> writerDone{false};
    std::thread writer = FillRingThenWriteSixteenBytes(buffer, ringFull, writerDone);
    ASSERT_TRUE(WaitUntil([&] { return ringFull.load(); }));
    for (uint32_t i = 0; i < 4; ++i)
        ASSERT_EQ(buffer.ReadValueType<uint32_t>(), i);
    buffer.ReadReleaseData();
    for (uint32_t i = 4; i < 260; ++i)
        ASSERT_EQ(buffer.ReadValueType<uint32_t>(), i);
    buffer.ReadReleaseData();
    writer.join();
    EXPECT_EQ(buffer.GetPublishedWritePosition(), 1040u);
}

// The same full ring, but the reader stays busy (it holds data it has not
// read, so it never runs out): the writer, asleep for a larger block, must
// still go on with the 16 bytes there are instead of waiting for the reader.
TEST(ThreadedStreamBuffer, FullRingWriterTakesTheFreedRoomWhileTheReaderIsBusy)
{
    jobtest::Watchdog dog("writer waiting for a busy reader");
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 1024);
    std::atomic<bool> ringFull{false};
    std::atomic<bool> writerDone{false};
    std::thread writer = FillRingThenWriteSixteenBytes(buffer, ringFull, writerDone);
    ASSERT_TRUE(WaitUntil([&] { return ringFull.load(); }));
    for (uint32_t i = 0; i < 4; ++i)
        ASSERT_EQ(buffer.ReadValueType<uint32_t>(), i);
    buffer.ReadReleaseData();
    EXPECT_TRUE(WaitUntil([&] { return writerDone.load(); }, 20));
    for (uint32_t i = 4; i < 260; ++i)
        ASSERT_EQ(buffer.ReadValueType<uint32_t>(), i);
    buffer.ReadReleaseData();
    writer.join();
    EXPECT_EQ(buffer.GetPublishedWritePosition(), 1040u);
}

// Batched submits and releases with batches larger than the ring: neither
// side ever reaches its batch, so every hand-over is the writer publishing
// before it waits for room and the reader releasing before it waits for data.
TEST(ThreadedStreamBuffer, BatchesLargerThanTheRingStillHandOverEveryValue)
{
    jobtest::Watchdog dog("batched ring");
    constexpr size_t kNever = size_t(1) << 40;
    constexpr uint32_t kValues = 5000; // about twenty laps of the ring
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 1024);
    std::thread writer([&] {
        for (uint32_t i = 0; i < kValues; ++i)
        {
            buffer.WriteValueType<uint32_t>(i);
            buffer.WriteSubmitDataBatched(kNever);
        }
        buffer.WriteSubmitData();
    });
    uint32_t mismatches = 0;
    for (uint32_t i = 0; i < kValues; ++i)
    {
        mismatches += buffer.ReadValueType<uint32_t>() != i;
        buffer.ReadReleaseDataBatched(kNever);
    }
    buffer.ReadReleaseData();
    writer.join();
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(buffer.GetPublishedReadPosition(), uint64_t(kValues) * 4u);
    EXPECT_EQ(buffer.GetPublishedWritePosition(), uint64_t(kValues) * 4u);
}

// Below the batch nothing is published; reaching it publishes all of it.
TEST(ThreadedStreamBuffer, BatchedSubmitAndReleasePublishOnceTheBatchIsReached)
{
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 1024);
    buffer.WriteValueType<uint32_t>(1);
    buffer.WriteSubmitDataBatched(8);
    EXPECT_EQ(buffer.GetPublishedWritePosition(), 0u);
    buffer.WriteValueType<uint32_t>(2);
    buffer.WriteSubmitDataBatched(8);
    EXPECT_EQ(buffer.GetPublishedWritePosition(), 8u);
    EXPECT_EQ(buffer.ReadValueType<uint32_t>(), 1u);
    buffer.ReadReleaseDataBatched(8);
    EXPECT_EQ(buffer.GetPublishedReadPosition(), 0u);
    EXPECT_EQ(buffer.ReadValueType<uint32_t>(), 2u);
    buffer.ReadReleaseDataBatched(8);
    EXPECT_EQ(buffer.GetPublishedReadPosition(), 8u);
}

TEST(ThreadedStreamBuffer, StreamedBlockLargerThanTheRingArrivesIntact)
{
    jobtest::Watchdog dog("streamed block");
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 4096);
    std::vector<unsigned char> block(10 * 1024 + 3);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>((i * 131) ^ (i >> 5));

    std::thread writer([&] {
        buffer.WriteStreamingData(block.data(), block.size(), 16, 1024);
        buffer.WriteValueType<uint32_t>(0xABCD0001);
        buffer.WriteStreamingData(block.data(), block.size(), 4, 1024);
        buffer.WriteValueType<uint32_t>(0xABCD0002);
        buffer.WriteSubmitData();
    });
    std::vector<unsigned char> received(block.size());
    buffer.ReadStreamingData(received.data(), received.size(), 16, 1024);
    EXPECT_EQ(buffer.ReadValueType<uint32_t>(), 0xABCD0001u);
    // Skipped without a destination; what follows still lines up.
    buffer.ReadStreamingData(nullptr, block.size(), 4, 1024);
    EXPECT_EQ(buffer.ReadValueType<uint32_t>(), 0xABCD0002u);
    buffer.ReadReleaseData();
    writer.join();
    EXPECT_EQ(received, block);
}

TEST(ThreadedStreamBuffer, StreamedBlockLayout)
{
    // Size word, then each chunk padded to the alignment with a 1234 marker after it.
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeGrowable, 0);
    const unsigned char data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    buffer.WriteStreamingData(data, sizeof(data), 8, 6);
    const unsigned char* raw = static_cast<const unsigned char*>(buffer.GetBuffer());
    uint32_t word;
    std::memcpy(&word, raw, 4);
    EXPECT_EQ(word, 10u);
    EXPECT_EQ(std::memcmp(raw + 8, data, 6), 0); // rounded up to 8
    std::memcpy(&word, raw + 16, 4);             // 6 padded to 8
    EXPECT_EQ(word, 1234u);
    EXPECT_EQ(std::memcmp(raw + 24, data + 6, 4), 0);
    std::memcpy(&word, raw + 32, 4);
    EXPECT_EQ(word, 1234u);
    EXPECT_EQ(buffer.GetDataSize(), 36u);
}

// Two threads pass records of varying size and alignment through a small
// ring, both sides sleeping often; every record is checked. The writer keeps
// less unsubmitted and the reader less unreleased than the ring holds (the
// stream's contract), so neither can wait on the other forever. Starting the
// stream positions just below 2^31 and 2^32 takes the run across those
// boundaries.
class ThreadedStreamBufferStress : public ::testing::TestWithParam<uint64_t>
{
};

INSTANTIATE_TEST_SUITE_P(StartPositions, ThreadedStreamBufferStress,
                         ::testing::Values(uint64_t(0), uint64_t(0x7FFFFFFFu) - 5000, uint64_t(0xFFFFFFFFu) - 5000));

TEST_P(ThreadedStreamBufferStress, RecordsArriveInOrderWithMatchingChecksums)
{
    jobtest::Watchdog dog("stream stress", 100);
    const uint64_t start = GetParam();
    const int kRecords = 40000;
    ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, 4096);
    buffer.StartAtPosition(start);

    std::thread writer([&] {
        Lcg lcg{12345};
        for (int r = 0; r < kRecords; ++r)
        {
            uint32_t size = 1 + lcg.Next() % 300;
            size_t alignment = size_t(1) << (lcg.Next() % 5); // 1 … 16
            buffer.WriteValueType<uint32_t>(size);
            unsigned char* p = static_cast<unsigned char*>(buffer.GetWriteDataPointer(size, alignment));
            uint32_t sum = 0;
            for (uint32_t i = 0; i < size; ++i)
            {
                p[i] = static_cast<unsigned char>(lcg.Next());
                sum = sum * 31 + p[i];
            }
            buffer.WriteValueType<uint32_t>(sum);
            if (r % 4 == 3)
                buffer.WriteSubmitData();
        }
        buffer.WriteSubmitData();
    });

    Lcg lcg{12345};
    int bad = 0;
    for (int r = 0; r < kRecords; ++r)
    {
        uint32_t size = 1 + lcg.Next() % 300;
        size_t alignment = size_t(1) << (lcg.Next() % 5);
        uint32_t storedSize = buffer.ReadValueType<uint32_t>();
        if (storedSize != size)
        {
            ++bad;
            break;
        }
        const unsigned char* p = static_cast<const unsigned char*>(buffer.GetReadDataPointer(size, alignment));
        uint32_t sum = 0;
        bool same = true;
        for (uint32_t i = 0; i < size; ++i)
        {
            same &= p[i] == static_cast<unsigned char>(lcg.Next());
            sum = sum * 31 + p[i];
        }
        if (!same || buffer.ReadValueType<uint32_t>() != sum)
            ++bad;
        if (r % 3 == 0)
            buffer.ReadReleaseData();
    }
    buffer.ReadReleaseData();
    writer.join();
    EXPECT_EQ(bad, 0);
    EXPECT_FALSE(buffer.HasData());
    EXPECT_EQ(buffer.GetPublishedReadPosition(), buffer.GetPublishedWritePosition());
    // Far more than one lap's worth passed: the positions went past the start.
    EXPECT_GT(buffer.GetPublishedWritePosition(), start + uint64_t(kRecords) * 8);
    if (start > 0)
    {
        uint64_t boundary = (start | 0xFFFFu) + 1; // 2^31 or 2^32
        EXPECT_GT(buffer.GetPublishedWritePosition(), boundary);
    }
}
