/*
 * Drives CachedReader and CachedWriter over byte arrays, memory pages and files, and compares the
 * outcome with a known byte pattern. A reader is opened on a source with a start and a size, works
 * with absolute source positions, and returns the position it reached from Close. Sources hand out
 * memory through AcquireBlock and ReleaseBlock; their lock and block-read counters show how the
 * bytes were fetched. A writer is opened on a sink, and the array behind it is compared after
 * Close, which settles its final size. Access outside the range is judged by zeros in the output
 * and by the messages a LogCapture collects.
 */
#include "Runtime/Serialize/Tests/FileSystemScope.h"
#include "Runtime/Serialize/Tests/MemoryStreamMessages.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <unistd.h>

namespace
{
// The i * 7 term repeats after 256 bytes, so the i >> 8 term shifts each following group of 256 by
// one: byte 0 is 0, while byte 256 is 1792 + 1, stored as 1. A read taken from the same offset of
// the neighbouring 256-byte block therefore gives different values and fails the comparison.
SerializeByteArray Pattern(size_t size)
{
    SerializeByteArray bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<UInt8>(i * 7 + (i >> 8));
    return bytes;
}

// A byte array handed out in 16-byte blocks and never in one piece: a
// reader opened on it goes through its blocks.
class SmallBlockSource : public CacheReaderBase
{
public:
    explicit SmallBlockSource(const SerializeByteArray& bytes) : m_Bytes(bytes) {}
    // Direct reads take the same AcquireBlock path as cached ones, so no route through this source
    // gets at the array in one piece.
    void ReadUncached(void* destination, size_t position, size_t size) override { ReadThroughBlocks(*this, destination, position, size); }
    void AcquireBlock(size_t block, UInt8** start, UInt8** end) override
    {
        // With 700 bytes, block 43 begins at 688 and ends after the 12 bytes that remain, while
        // block 44 would begin at 704 and gives null for both pointers. A reader has to take the
        // null start as the end of the source.
        const size_t begin = block * 16;
        *start = begin < m_Bytes.size() ? const_cast<UInt8*>(m_Bytes.data()) + begin : nullptr;
        *end = *start != nullptr ? *start + std::min<size_t>(16, m_Bytes.size() - begin) : nullptr;
    }
    // Blocks are pointers into m_Bytes and not copies, so there is nothing to give back.
    void ReleaseBlock(size_t) override {}
    size_t BlockSize() const override { return 16; }
    const char* PathName() const override { return "MemoryStream"; }
    size_t Length() const override { return m_Bytes.size(); }

private:
    // Held by reference: the array must outlive the source and must not be resized while a reader
    // holds pointers into it.
    const SerializeByteArray& m_Bytes;
};
} // namespace

TEST(CacheReader, ReadsOfEverySizeAndAlignmentMatchTheSource)
{
    SerializeByteArray bytes = Pattern(3000);
    ByteArrayCacheReader source(bytes);
    struct Case
    {
        // The cases sit around multiples of 256, the block size of the byte array source: 255+2
        // crosses from one block into the next, 256+256 is exactly one block, 10+1000 begins and
        // ends inside blocks with whole ones between, and 2999+1 is the last byte.
        size_t position, size;
    } cases[] = {{0, 4}, {250, 12}, {255, 2}, {256, 256}, {10, 1000}, {3, 2990}, {2999, 1}, {512, 768}};
    for (const Case& c : cases)
    {
        LogCapture log;
        CachedReader reader;
        reader.Open(source, 0, bytes.size());
        reader.Seek(c.position);
        // Filled with 0xCC so that bytes the read leaves untouched show up as a mismatch instead
        // of passing as zeros.
        std::vector<UInt8> out(c.size, 0xCC);
        reader.Read(out.data(), c.size);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + c.position)) << c.position << "+" << c.size;
        EXPECT_EQ(reader.GetPosition(), c.position + c.size);
        // Close returns the absolute position in the source, the same value GetPosition gave just
        // before.
        EXPECT_EQ(reader.Close(), c.position + c.size);
        EXPECT_TRUE(log.Entries().empty());
    }
    // The source is shared by all the cases, so one block acquired and not released in any of them
    // would leave this count above zero.
    EXPECT_EQ(source.GetLockCount(), 0);
}

TEST(CacheReader, AByteArrayIsReadInPlaceWithoutTakingItsBlocks)
{
    SerializeByteArray bytes = Pattern(3000);
    ByteArrayCacheReader source(bytes);
    CachedReader reader;
    reader.Open(source, 0, bytes.size());
    reader.Seek(250);
    // Bytes across the source's 256-byte blocks lie in the reader's one block.
    EXPECT_EQ(reader.PeekInBlock(600), bytes.data() + 250);
    std::vector<UInt8> out(2000);
    reader.Read(out.data(), out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 250));
    EXPECT_EQ(source.GetLockCount(), 0);
    // The read ended at 250 + 2000 = 2250, which leaves 750 of the 3000 bytes. Asking for 751 must
    // give null even though the rest is contiguous, because a non-null result promises that many
    // readable bytes.
    EXPECT_EQ(reader.PeekInBlock(751), nullptr);
    EXPECT_EQ(reader.Close(), 2250u);
    EXPECT_EQ(source.GetLockCount(), 0);
}

// The same bytes read in place and block by block: the same values,
// positions, bytes left and messages, whatever the range and the reads.
TEST(CacheReader, InPlaceAndBlockByBlockReadsAgree)
{
    const SerializeByteArray bytes = Pattern(700);
    struct Case
    {
        // Seek is an absolute position, not an offset into the range. With {100, 400, 300, 250}
        // the range ends at 500, so 200 bytes are left and the read runs 50 past the end, although
        // the source goes on to 700. With {0, 700, 690, 11} it runs over by a single byte.
        size_t rangeStart, rangeSize, seek, readSize;
    } cases[] = {{0, 700, 0, 4},       {0, 700, 14, 4},      {0, 700, 10, 300},  {0, 700, 690, 10}, {0, 700, 690, 11},
                 {100, 400, 100, 400}, {100, 400, 300, 250}, {100, 400, 499, 1}, {0, 700, 700, 0},  {0, 300, 296, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rangeStart) + "+" + std::to_string(c.rangeSize) + " at " + std::to_string(c.seek) + " read " +
                     std::to_string(c.readSize));
        struct Outcome
        {
            std::vector<UInt8> read;
            std::vector<size_t> state;
            std::vector<std::string> messages;
        };
        // Runs one case against one source and returns all that can be observed, so the two kinds
        // of source can be compared field by field. The inPlace flag changes what is expected of
        // PeekInBlock and nothing else.
        const auto run = [&](CacheReaderBase& source, bool inPlace) {
            Outcome outcome;
            LogCapture log;
            CachedReader reader;
            reader.Open(source, c.rangeStart, c.rangeSize);
            reader.Seek(c.seek);
            const size_t left = reader.BytesLeft();
            // The last two sizes test the edge itself: left bytes must still be available, and
            // left + 1 must not be. The loop only queries the reader, so the read below still
            // starts at c.seek.
            for (size_t n : {size_t(0), size_t(1), size_t(16), left, left + 1})
            {
                EXPECT_EQ(reader.HasBytesLeft(n), left >= n) << n;
                const UInt8* peeked = reader.PeekInBlock(n);
                if (peeked != nullptr)
                {
                    EXPECT_EQ(peeked, bytes.data() + c.seek) << n;
                }
                // In place, every byte left lies in the one block (at the
                // source's end there is no block to point into).
                if (inPlace && n != 0)
                {
                    EXPECT_EQ(peeked != nullptr, n <= left) << n;
                }
                else
                {
                    // A peek must not reach over the end of a 16-byte block. At seek 14 the offset
                    // in the block is 14, so one byte may be peeked (15 <= 16), but sixteen may
                    // not (30 > 16). Null is accepted here even where the bytes would fit, since
                    // the block may not have been fetched yet.
                    EXPECT_TRUE(peeked == nullptr || c.seek % 16 + n <= 16) << n;
                }
            }
            outcome.read.assign(c.readSize, 0xCC);
            reader.Read(outcome.read.data(), c.readSize);
            // A second, small read follows to compare what happens after the first one: it
            // continues normally where bytes remain, and fails where the range is used up or was
            // already overrun.
            UInt32 next = 0xCCCCCCCC;
            reader.Read(next);
            outcome.read.insert(outcome.read.end(), reinterpret_cast<UInt8*>(&next), reinterpret_cast<UInt8*>(&next) + 4);
            // A braced list is evaluated from left to right, so Close runs last, after the
            // position and the bytes left have been asked for.
            outcome.state = {left, reader.GetPosition(), reader.BytesLeft(), size_t(reader.IsOutOfBounds()), reader.Close()};
            outcome.messages = log.Messages();
            return outcome;
        };
        ByteArrayCacheReader inPlace(bytes);
        SmallBlockSource blocks(bytes);
        const Outcome a = run(inPlace, true);
        const Outcome b = run(blocks, false);
        EXPECT_EQ(a.read, b.read);
        EXPECT_EQ(a.state, b.state);
        EXPECT_EQ(a.messages, b.messages);
        // What was read inside the range is the source's.
        const size_t inRange = std::min(c.readSize, c.rangeStart + c.rangeSize - c.seek);
        // Contents are checked against the source only where the whole read fits. For {0, 700,
        // 690, 11} the minimum is 10, not 11, so that case rests on both sources agreeing with
        // each other.
        if (inRange == c.readSize)
        {
            EXPECT_TRUE(std::equal(a.read.begin(), a.read.begin() + std::ptrdiff_t(inRange), bytes.begin() + std::ptrdiff_t(c.seek)));
        }
    }
}

TEST(CacheReader, StoredBoolBytesReadAsValidBools)
{
    const SerializeByteArray bytes = {0, 1, 17, 0xFF};
    ByteArrayCacheReader source(bytes);
    CachedReader reader;
    reader.Open(source, 0, bytes.size());
    for (const bool expected : {false, true, true, true})
    {
        // Starting from the opposite value makes a read that stores nothing fail.
        bool value = !expected;
        reader.Read(value);
        // Compared as its byte: a bool holding 17 would pass EXPECT_EQ(value, true).
        unsigned char byte;
        std::memcpy(&byte, &value, 1);
        EXPECT_EQ(byte, expected ? 1 : 0);
    }
    EXPECT_EQ(reader.GetPosition(), 4u);
    reader.Close();
}

TEST(CacheReader, OutOfRangeReadGivesZerosAndOneMessage)
{
    SerializeByteArray bytes = Pattern(1000);
    ByteArrayCacheReader source(bytes);
    LogCapture log;
    CachedReader reader;
    reader.Open(source, 100, 50);
    std::vector<UInt8> out(60, 0xCC);
    reader.Read(out.data(), out.size());
    // All 60 bytes are zero, including the first 50, which were inside the range: a read that does
    // not fit as a whole delivers none of its data.
    EXPECT_EQ(out, std::vector<UInt8>(60, 0));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, kMemoryStreamCorrupted);
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);

    // Later reads, even of bytes inside the range, give zeros silently.
    reader.Seek(100);
    // Starts as nonzero so that the zero below must have been written by the read. Position 100 is
    // the start of the range, so the bounds alone would allow it.
    UInt32 value = 1;
    reader.Read(value);
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(reader.IsOutOfBounds());
    // Once out of bounds, the reader reports nothing left wherever it is positioned, so loops that
    // run on BytesLeft come to an end.
    EXPECT_EQ(reader.BytesLeft(), 0u);
    reader.Close();
    // Close adds no message of its own to the one already reported.
    EXPECT_EQ(log.Entries().size(), 1u);
}

TEST(CacheReader, RangeEndHoldsInEveryBlockNotOnlyTheFirst)
{
    SerializeByteArray bytes = Pattern(1000);
    ByteArrayCacheReader source(bytes);
    LogCapture log;
    CachedReader reader;
    reader.Open(source, 0, 300);
    // The range ends at 300, beyond the source's first 256-byte block. Reading 4 bytes from 296
    // uses it up exactly and must be silent; the next 4 must fail even though the array holds 1000
    // bytes.
    reader.Seek(296);
    UInt32 last, beyond = 7;
    reader.Read(last);
    EXPECT_TRUE(log.Entries().empty());
    reader.Read(beyond); // bytes 300..303 exist in the source but not in the range
    EXPECT_EQ(beyond, 0u);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{kMemoryStreamCorrupted});
}

TEST(CacheReader, CloseAfterExactRangeIsSilent)
{
    SerializeByteArray bytes = Pattern(600);
    ByteArrayCacheReader source(bytes);
    LogCapture log;
    CachedReader reader;
    reader.Open(source, 100, 400);
    std::vector<UInt8> out(400);
    reader.Read(out.data(), out.size());
    // The absolute end of the range, 100 + 400. Standing exactly at the end is not out of bounds.
    EXPECT_EQ(reader.Close(), 500u);
    EXPECT_TRUE(log.Entries().empty());
}

TEST(CacheReader, SeekOutsideRangeReports)
{
    SerializeByteArray bytes = Pattern(600);
    ByteArrayCacheReader source(bytes);
    // One byte before the start at 100 and one byte past the end at 500. The seek itself reports,
    // without waiting for a read.
    for (size_t target : {size_t(99), size_t(501)})
    {
        LogCapture log;
        CachedReader reader;
        reader.Open(source, 100, 400);
        reader.Seek(target);
        EXPECT_TRUE(reader.IsOutOfBounds()) << target;
        EXPECT_EQ(log.Messages(), std::vector<std::string>{kMemoryStreamCorrupted});
    }
}

TEST(CacheSources, ByteArrayBlocksAndAddresses)
{
    SerializeByteArray bytes = Pattern(512);
    ByteArrayCacheReader source(bytes);
    UInt8 *start, *end;
    source.AcquireBlock(1, &start, &end);
    EXPECT_EQ(start, bytes.data() + 256);
    EXPECT_EQ(end, bytes.data() + 512);
    source.ReleaseBlock(1);
    // The 512 bytes fill blocks 0 and 1, so block 2 starts exactly at the end and gives null for
    // both pointers, not an empty block with valid ones. It is released like the others.
    source.AcquireBlock(2, &start, &end);
    EXPECT_EQ(start, nullptr);
    EXPECT_EQ(end, nullptr);
    source.ReleaseBlock(2);
    EXPECT_EQ(source.GetAddressOfMemory(), bytes.data());
    EXPECT_STREQ(source.PathName(), "MemoryStream");
}

TEST(CacheSources, BaseHasNoAddressOfMemory)
{
    // This struct and the writer after it leave GetAddressOfMemory, and CompleteWriting for the
    // writer, to the base classes, whose behaviour is what the test looks at.
    struct NoMemory : CacheReaderBase
    {
        void ReadUncached(void*, size_t, size_t) override {}
        void AcquireBlock(size_t, UInt8** s, UInt8** e) override { *s = *e = nullptr; }
        void ReleaseBlock(size_t) override {}
        size_t BlockSize() const override { return 16; }
        const char* PathName() const override { return "x"; }
        size_t Length() const override { return 0; }
    } reader;
    struct NoMemoryWriter : CacheWriterBase
    {
        bool Finish(size_t) override { return true; }
        void AcquireBlock(size_t, UInt8** s, UInt8** e) override { *s = *e = nullptr; }
        void ReleaseBlock(size_t) override {}
        size_t BlockSize() const override { return 16; }
        const char* PathName() const override { return "x"; }
        size_t Length() const override { return 0; }
    } writer;
    LogCapture log;
    EXPECT_EQ(reader.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(writer.GetAddressOfMemory(), nullptr);
    // The base answers false without logging: the two messages expected below both come from
    // GetAddressOfMemory.
    EXPECT_FALSE(writer.CompleteWriting());
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"GetAddressOfMemory called on CacheReaderBase which does not support it",
                                                        "GetAddressOfMemory called on CacheWriterBase which does not support it"}));
}

TEST(CacheSources, PagedMemoryReadsAcrossBlocks)
{
    SerializeByteArray bytes = Pattern(700);
    // The 700 bytes make pages of 256, 256 and 188. The last page is short, and the source knows
    // this from the total length it is given, not from the pointer table.
    UInt8* blocks[3] = {bytes.data(), bytes.data() + 256, bytes.data() + 512};
    PagedMemoryCacheReader source(blocks, bytes.size(), 256);
    std::vector<UInt8> direct(500);
    // Bytes 100 to 599 touch all three pages: 156 bytes of the first, 256 of the second and 88 of
    // the third.
    ReadThroughBlocks(source, direct.data(), 100, 500);
    EXPECT_TRUE(std::equal(direct.begin(), direct.end(), bytes.begin() + 100));
    CachedReader reader;
    reader.Open(source, 0, bytes.size());
    reader.Seek(250);
    std::vector<UInt8> cached(450);
    reader.Read(cached.data(), cached.size());
    EXPECT_TRUE(std::equal(cached.begin(), cached.end(), bytes.begin() + 250));
    EXPECT_EQ(reader.Close(), 700u);
    EXPECT_STREQ(source.PathName(), "none");
    // The address given is that of the first page. It says nothing about where the following pages
    // lie, which here adjoin it because they are cut from one array.
    EXPECT_EQ(source.GetAddressOfMemory(), bytes.data());
}

TEST(CacheWriter, WritesGrowInBlocksAndFinishExactly)
{
    // The totals cover an empty stream, sizes just under and exactly at the 256-byte block, and
    // sizes that end partway into a later block.
    for (size_t total : {size_t(0), size_t(3), size_t(255), size_t(256), size_t(300), size_t(5000)})
    {
        SerializeByteArray source = Pattern(total);
        SerializeByteArray out;
        ByteArrayCacheWriter sink(out);
        CachedWriter writer;
        writer.Open(sink);
        // Mixed small and large writes.
        size_t done = 0;
        // Steps grow as 1, 4, 13, 40, 121, 364 and so on, cut to what is left. For a total of 300
        // the first five give 179 bytes and the sixth writes the remaining 121, which crosses the
        // boundary at 256.
        for (size_t step = 1; done < total; step = step * 3 + 1)
        {
            size_t n = std::min(step, total - done);
            writer.Write(source.data() + done, n);
            done += n;
        }
        EXPECT_EQ(writer.Position(), total);
        EXPECT_TRUE(writer.Close());
        EXPECT_EQ(out, source) << total;
        // The array grows in blocks while it is written, so Close must also drop the surplus
        // capacity, not just set the size.
        EXPECT_EQ(out.capacity(), total);
    }
}

TEST(CacheWriter, AReusedArrayKeepsItsCapacity)
{
    const SerializeByteArray source = Pattern(5000);
    SerializeByteArray out;
    // Capacity that was there before the write belongs to the caller and is kept, unlike that of
    // the initially empty array in the previous test, which ends trimmed to its size.
    out.reserve(8192);
    // Kept to notice a reallocation that ends with the same capacity but at another address.
    const UInt8* memory = out.data();
    for (int pass = 0; pass < 3; ++pass)
    {
        SCOPED_TRACE(pass);
        // Clearing sets the size to 0 and keeps the memory, so each pass starts with the same 8192
        // bytes of room.
        out.clear();
        ByteArrayCacheWriter sink(out);
        CachedWriter writer;
        writer.Open(sink);
        writer.Write(source.data(), source.size());
        EXPECT_TRUE(writer.Close());
        EXPECT_EQ(out, source);
        // Neither trimmed by the write nor regrown by the next one.
        EXPECT_EQ(out.capacity(), 8192u);
        EXPECT_EQ(out.data(), memory);
    }
}

TEST(CacheWriter, InPlaceWritesLandWhereWritesWouldPutThem)
{
    SerializeByteArray out;
    ByteArrayCacheWriter sink(out);
    CachedWriter writer;
    writer.Open(sink);
    const SerializeByteArray head = Pattern(250);
    writer.Write(head.data(), head.size());
    // 6 bytes are left in the first block: room for 5, not for 6.
    EXPECT_EQ(writer.RoomInBlock(6), nullptr);
    UInt8* room = writer.RoomInBlock(5);
    ASSERT_NE(room, nullptr);
    const UInt8 text[5] = {'h', 'e', 'l', 'l', 'o'};
    std::memcpy(room, text, sizeof(text));
    writer.Advance(sizeof(text));
    // Position counts the 5 bytes only after Advance: asking for room and filling it does not move
    // the writer.
    EXPECT_EQ(writer.Position(), 255u);
    // One byte goes into the last place of the first block and nine into the second, so an
    // ordinary write must continue correctly after an in-place one.
    writer.Write(head.data(), 10);
    ASSERT_NE(writer.RoomInBlock(100), nullptr);
    // Room that was asked for may go unused. Advancing by 0 leaves nothing of it in the output,
    // which the comparison with expected confirms.
    writer.Advance(0);
    EXPECT_TRUE(writer.Close());
    SerializeByteArray expected = head;
    expected.insert(expected.end(), text, text + 5);
    expected.insert(expected.end(), head.begin(), head.begin() + 10);
    EXPECT_EQ(out, expected);
}

TEST(CacheWriter, AlignWritesZeros)
{
    SerializeByteArray out;
    ByteArrayCacheWriter sink(out);
    CachedWriter writer;
    writer.Open(sink);
    UInt8 one = 0xFF;
    writer.Write(one);
    writer.Align4();
    // The position is already 4 after the first call, so this one adds nothing; otherwise the last
    // 0xFF would not be the fifth byte.
    writer.Align4();
    writer.Write(one);
    writer.Close();
    EXPECT_EQ(out, (SerializeByteArray{0xFF, 0, 0, 0, 0xFF}));
}

// Bytes filled in place and passed with their padding, from every offset of
// the first block and past it: the bytes and zeros that writing them and
// Align4 give, whatever the room held before.
TEST(CacheWriter, AnInPlaceWritePassedWithItsPaddingEndsAsWriteThenAlign)
{
    // With 262 bytes the offsets run from 0 to 262, past the 256-byte boundary, so each alignment
    // remainder is met on both sides of it.
    const SerializeByteArray head = Pattern(262);
    const UInt8 text[9] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
    const UInt8 marker = 0x5A;
    // Cases without room are skipped, so this counter guards against a test that passes by
    // skipping nearly everything. There are 263 offsets times 10 sizes, 2630 pairs in all.
    int inPlace = 0;
    for (size_t at = 0; at <= head.size(); ++at)
        for (size_t size = 0; size <= sizeof(text); ++size)
        {
            SCOPED_TRACE("at " + std::to_string(at) + ", " + std::to_string(size) + " bytes");
            SerializeByteArray expected;
            {
                ByteArrayCacheWriter sink(expected);
                CachedWriter writer;
                writer.Open(sink);
                writer.Write(head.data(), at);
                writer.Write(text, size);
                writer.Align4();
                writer.Write(marker);
                ASSERT_TRUE(writer.Close());
            }
            SerializeByteArray out;
            ByteArrayCacheWriter sink(out);
            CachedWriter writer;
            writer.Open(sink);
            writer.Write(head.data(), at);
            // Padding adds at most 3 bytes, so asking for size + 3 covers the text and any padding
            // before the final position is known. At offset 250 with 3 bytes this asks for 6 and
            // gets null, because a block with 6 bytes left has room for 5.
            UInt8* room = writer.RoomInBlock(size + 3);
            if (room == nullptr)
                continue;
            ++inPlace;
            // Garbage in the room proves that AdvanceAndAlign4 writes the padding zeros itself and
            // does not count on the memory being clear.
            std::memset(room, 0xCC, size + 3);
            std::memcpy(room, text, size);
            writer.AdvanceAndAlign4(size);
            // The marker shows that the position after the padding is right too, since it would
            // otherwise land at a different offset than in expected.
            writer.Write(marker);
            ASSERT_TRUE(writer.Close());
            EXPECT_EQ(out, expected);
        }
    // Most offsets of both blocks have room.
    EXPECT_GT(inPlace, 2000);
}

TEST(CacheResourceImage, LoadedImageHoldsTheFileStreamedOnlyThePath)
{
    FileSystemScope fileSystem;
    TemporaryFolder folder("velka-resimage");
    ASSERT_TRUE(folder.IsValid());
    const std::string path = folder.PathOf("image.res");
    const char text[] = "0123456789";
    // The explicit length keeps the terminating zero out of the file, which gives the size of 10
    // checked below.
    ASSERT_TRUE(WriteWholeFile(path, std::string(text, 10)));
    ResourceImage loaded(path.c_str(), true);
    ResourceImage streamed(path.c_str(), false);
    ResourceImage missing("/nonexistent/velka/image.res", true);
    // The file is removed before the checks, so the data of the loaded image must already be in
    // memory.
    unlink(path.c_str());
    ASSERT_EQ(loaded.GetSize(), 10u);
    EXPECT_EQ(memcmp(loaded.GetData(), text, 10), 0);
    // An image has either data or a path: the loaded one keeps no path, and the streamed one below
    // has a path and null data.
    EXPECT_TRUE(loaded.GetPath().empty());
    EXPECT_EQ(streamed.GetData(), nullptr);
    EXPECT_EQ(streamed.GetPath(), path.c_str());
    // A failed load is not reported through the constructor; it shows as null data with size 0.
    EXPECT_EQ(missing.GetData(), nullptr);
    EXPECT_EQ(missing.GetSize(), 0u);
}

#include "Runtime/Serialize/Transfer/FileCacheReader.h"

namespace
{
// The bytes as a file in folder; empty when it cannot be written.
std::string WriteTempFile(const TemporaryFolder& folder, const SerializeByteArray& bytes)
{
    // The name is fixed, so a folder can hold one such file at a time. The tests each make their
    // own folder.
    std::string path = folder.PathOf("cache.bin");
    if (!WriteWholeFile(path, std::string(bytes.begin(), bytes.end())))
        return {};
    return path;
}
} // namespace

TEST(CacheFileReader, ReadAheadFetchesTheNextBlock)
{
    FileSystemScope fileSystem;
    SerializeByteArray bytes = Pattern(3 * 7168 + 100);
    TemporaryFolder folder("velka-filecache");
    std::string path = WriteTempFile(folder, bytes);
    ASSERT_FALSE(path.empty());
    FileCacheReader file(path.c_str(), 7168, 2);
    EXPECT_EQ(file.Length(), bytes.size());
    EXPECT_STREQ(file.PathName(), path.c_str());
    // Total blocks read from the file after each step. The length of 3 * 7168 + 100 makes four
    // blocks. Acquiring block 0 reads 0 and 1, block 1 brings in 2, block 2 brings in 3, and block
    // 3 has nothing after it, so the count stays at 4.
    size_t expectedReads[] = {2, 3, 4, 4};
    for (size_t block = 0; block < 4; ++block)
    {
        UInt8 *start, *end;
        file.AcquireBlock(block, &start, &end);
        ASSERT_NE(start, nullptr);
        // The last block holds 100 bytes, and its end pointer must stop there, not at the full
        // block size.
        size_t size = std::min<size_t>(7168, bytes.size() - block * 7168);
        EXPECT_EQ(static_cast<size_t>(end - start), size);
        EXPECT_TRUE(std::equal(start, end, bytes.begin() + block * 7168));
        file.ReleaseBlock(block);
        // Each block after the first was already fetched by the read-ahead.
        EXPECT_EQ(file.GetBlockReadCount(), expectedReads[block]) << block;
    }
    UInt8 *start, *end;
    file.AcquireBlock(4, &start, &end);
    EXPECT_EQ(start, nullptr);
    unlink(path.c_str());
}

TEST(CacheFileReader, CachedReadsMatchTheFile)
{
    FileSystemScope fileSystem;
    SerializeByteArray bytes = Pattern(5 * 7168 + 11);
    TemporaryFolder folder("velka-filecache");
    std::string path = WriteTempFile(folder, bytes);
    ASSERT_FALSE(path.empty());
    FileCacheReader file(path.c_str(), 7168);
    LogCapture log;
    CachedReader reader;
    // Starting at 10 puts the range out of step with the 7168-byte blocks. The size is reduced by
    // the same 10, so the range ends exactly at the end of the file.
    reader.Open(file, 10, bytes.size() - 10);
    std::vector<UInt8> small(100), large(4 * 7168);
    reader.Read(small.data(), small.size());
    reader.Read(large.data(), large.size()); // whole blocks go around the cache
    EXPECT_TRUE(std::equal(small.begin(), small.end(), bytes.begin() + 10));
    EXPECT_TRUE(std::equal(large.begin(), large.end(), bytes.begin() + 110));
    UInt32 value;
    reader.Read(value);
    // The large read began at 110 and covered four block lengths, so this value lies at 28782. It
    // checks that the cached position is right again after a read that bypassed the cache.
    EXPECT_EQ(memcmp(&value, bytes.data() + 110 + large.size(), 4), 0);
    reader.Close();
    EXPECT_TRUE(log.Entries().empty());
    unlink(path.c_str());
}

TEST(CacheFileReader, MissingFileReadsAsCorrupted)
{
    FileSystemScope fileSystem;
    // A file that cannot be opened still gives a usable source with length 0. The failure reaches
    // the user when something is read from it.
    FileCacheReader file("/nonexistent/velka/data.assets", 7168);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Length(), 0u);
    LogCapture log;
    CachedReader reader;
    reader.Open(file, 0, 16);
    UInt32 value = 5;
    reader.Read(value);
    EXPECT_EQ(value, 0u);
    // Opening a range of 16 bytes on the empty source and reading from it give one message between
    // them. It names the path, which the source supplies through PathName.
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{
                  "The file '/nonexistent/velka/data.assets' is corrupted! Remove it and launch velka again!\n[Position out of bounds!]"});
}
