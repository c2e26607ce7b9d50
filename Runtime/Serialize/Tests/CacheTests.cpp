#include "Runtime/Serialize/Tests/FileSystemScope.h"
#include "Runtime/Serialize/Tests/MemoryStreamMessages.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <unistd.h>

namespace
{
SerializeByteArray Pattern(size_t size)
{
    SerializeByteArray bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<UInt8>(i * 7 + (i >> 8));
    return bytes;
}
} // namespace

TEST(CacheReader, ReadsOfEverySizeAndAlignmentMatchTheSource)
{
    SerializeByteArray bytes = Pattern(3000);
    ByteArrayCacheReader source(bytes);
    struct Case
    {
        size_t position, size;
    } cases[] = {{0, 4}, {250, 12}, {255, 2}, {256, 256}, {10, 1000}, {3, 2990}, {2999, 1}, {512, 768}};
    for (const Case& c : cases)
    {
        LogCapture log;
        CachedReader reader;
        reader.Open(source, 0, bytes.size());
        reader.Seek(c.position);
        std::vector<UInt8> out(c.size, 0xCC);
        reader.Read(out.data(), c.size);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + c.position)) << c.position << "+" << c.size;
        EXPECT_EQ(reader.GetPosition(), c.position + c.size);
        EXPECT_EQ(reader.Close(), c.position + c.size);
        EXPECT_TRUE(log.Entries().empty());
    }
    EXPECT_EQ(source.GetLockCount(), 0);
}

TEST(CacheReader, StoredBoolBytesReadAsValidBools)
{
    const SerializeByteArray bytes = {0, 1, 17, 0xFF};
    ByteArrayCacheReader source(bytes);
    CachedReader reader;
    reader.Open(source, 0, bytes.size());
    for (const bool expected : {false, true, true, true})
    {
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
    EXPECT_EQ(out, std::vector<UInt8>(60, 0));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, kMemoryStreamCorrupted);
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);

    // Later reads, even of bytes inside the range, give zeros silently.
    reader.Seek(100);
    UInt32 value = 1;
    reader.Read(value);
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(reader.BytesLeft(), 0u);
    reader.Close();
    EXPECT_EQ(log.Entries().size(), 1u);
}

TEST(CacheReader, RangeEndHoldsInEveryBlockNotOnlyTheFirst)
{
    SerializeByteArray bytes = Pattern(1000);
    ByteArrayCacheReader source(bytes);
    LogCapture log;
    CachedReader reader;
    reader.Open(source, 0, 300);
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
    EXPECT_EQ(reader.Close(), 500u);
    EXPECT_TRUE(log.Entries().empty());
}

TEST(CacheReader, SeekOutsideRangeReports)
{
    SerializeByteArray bytes = Pattern(600);
    ByteArrayCacheReader source(bytes);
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
    source.AcquireBlock(2, &start, &end);
    EXPECT_EQ(start, nullptr);
    EXPECT_EQ(end, nullptr);
    source.ReleaseBlock(2);
    EXPECT_EQ(source.GetAddressOfMemory(), bytes.data());
    EXPECT_STREQ(source.PathName(), "MemoryStream");
}

TEST(CacheSources, BaseHasNoAddressOfMemory)
{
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
    EXPECT_FALSE(writer.CompleteWriting());
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"GetAddressOfMemory called on CacheReaderBase which does not support it",
                                                        "GetAddressOfMemory called on CacheWriterBase which does not support it"}));
}

TEST(CacheSources, PagedMemoryReadsAcrossBlocks)
{
    SerializeByteArray bytes = Pattern(700);
    UInt8* blocks[3] = {bytes.data(), bytes.data() + 256, bytes.data() + 512};
    PagedMemoryCacheReader source(blocks, bytes.size(), 256);
    std::vector<UInt8> direct(500);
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
    EXPECT_EQ(source.GetAddressOfMemory(), bytes.data());
}

TEST(CacheWriter, WritesGrowInBlocksAndFinishExactly)
{
    for (size_t total : {size_t(0), size_t(3), size_t(255), size_t(256), size_t(300), size_t(5000)})
    {
        SerializeByteArray source = Pattern(total);
        SerializeByteArray out;
        ByteArrayCacheWriter sink(out);
        CachedWriter writer;
        writer.Open(sink);
        // Mixed small and large writes.
        size_t done = 0;
        for (size_t step = 1; done < total; step = step * 3 + 1)
        {
            size_t n = std::min(step, total - done);
            writer.Write(source.data() + done, n);
            done += n;
        }
        EXPECT_EQ(writer.Position(), total);
        EXPECT_TRUE(writer.Close());
        EXPECT_EQ(out, source) << total;
        EXPECT_EQ(out.capacity(), total);
    }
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
    writer.Align4();
    writer.Write(one);
    writer.Close();
    EXPECT_EQ(out, (SerializeByteArray{0xFF, 0, 0, 0, 0xFF}));
}

TEST(CacheResourceImage, LoadedImageHoldsTheFileStreamedOnlyThePath)
{
    FileSystemScope fileSystem;
    TemporaryFolder folder("velka-resimage");
    ASSERT_TRUE(folder.IsValid());
    const std::string path = folder.PathOf("image.res");
    const char text[] = "0123456789";
    ASSERT_TRUE(WriteWholeFile(path, std::string(text, 10)));
    ResourceImage loaded(path.c_str(), true);
    ResourceImage streamed(path.c_str(), false);
    ResourceImage missing("/nonexistent/velka/image.res", true);
    unlink(path.c_str());
    ASSERT_EQ(loaded.GetSize(), 10u);
    EXPECT_EQ(memcmp(loaded.GetData(), text, 10), 0);
    EXPECT_TRUE(loaded.GetPath().empty());
    EXPECT_EQ(streamed.GetData(), nullptr);
    EXPECT_EQ(streamed.GetPath(), path.c_str());
    EXPECT_EQ(missing.GetData(), nullptr);
    EXPECT_EQ(missing.GetSize(), 0u);
}

#include "Runtime/Serialize/Transfer/FileCacheReader.h"

namespace
{
// The bytes as a file in folder; empty when it cannot be written.
std::string WriteTempFile(const TemporaryFolder& folder, const SerializeByteArray& bytes)
{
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
    size_t expectedReads[] = {2, 3, 4, 4};
    for (size_t block = 0; block < 4; ++block)
    {
        UInt8 *start, *end;
        file.AcquireBlock(block, &start, &end);
        ASSERT_NE(start, nullptr);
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
    reader.Open(file, 10, bytes.size() - 10);
    std::vector<UInt8> small(100), large(4 * 7168);
    reader.Read(small.data(), small.size());
    reader.Read(large.data(), large.size()); // whole blocks go around the cache
    EXPECT_TRUE(std::equal(small.begin(), small.end(), bytes.begin() + 10));
    EXPECT_TRUE(std::equal(large.begin(), large.end(), bytes.begin() + 110));
    UInt32 value;
    reader.Read(value);
    EXPECT_EQ(memcmp(&value, bytes.data() + 110 + large.size(), 4), 0);
    reader.Close();
    EXPECT_TRUE(log.Entries().empty());
    unlink(path.c_str());
}

TEST(CacheFileReader, MissingFileReadsAsCorrupted)
{
    FileSystemScope fileSystem;
    FileCacheReader file("/nonexistent/velka/data.assets", 7168);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Length(), 0u);
    LogCapture log;
    CachedReader reader;
    reader.Open(file, 0, 16);
    UInt32 value = 5;
    reader.Read(value);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(log.Messages(),
              std::vector<std::string>{
                  "The file '/nonexistent/velka/data.assets' is corrupted! Remove it and launch velka again!\n[Position out of bounds!]"});
}
