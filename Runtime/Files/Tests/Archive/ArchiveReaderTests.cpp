/*
 * Checks the archive reader from the bytes upwards: container headers and tables, block decoding
 * with its cache, the node directory, the older stream formats and finally the decompressors by
 * themselves. The tests build an archive in memory from known content, often patch or cut its
 * bytes, store it with Put and open it with OpenReader, which also checks the open result. Content
 * is then compared with the original stream by offset. Reads go through cached block entries whose
 * age is measured on a test clock, so cache tests move time by changing Now().
 */
#include <climits>
#include <cstring>

#include "Runtime/Files/Archive/Decompressor.h"
#include "Runtime/Files/Tests/Archive/ArchiveTestSupport.h"

namespace archivetest
{

namespace
{
// Laid end to end these make a stream of 73,500 bytes: "a/1" at 0, "a/2" at 3,000 and "b/1" at
// 73,000. Several tests rely on those offsets.
const Files kThree = MakeFiles({{"a/1", 3000}, {"a/2", 70000}, {"b/1", 500}});

// The file contents without a directory, so its size taken from that of LegacyPayload leaves the
// size of the directory.
std::string Concat(const Files& files)
{
    std::string out;
    for (const auto& f : files)
        out += f.second;
    return out;
}

std::vector<std::string> NodePaths(const ArchiveStorageReader& reader)
{
    std::vector<std::string> out;
    for (const ArchiveNode& node : reader.GetNodes())
        out.push_back(node.path.c_str());
    return out;
}

// ---------------------------------------------------------------------------
// Container layout

TEST_F(ArchiveTest, HeaderSectionsForEveryPlacementAndBlocksInfoCompression)
{
    // The 0x40 bit puts the node directory into the blocks info and 0x80 puts the blocks info at
    // the end of the file; the low bits choose its compression. The loops cover all 4 x 4 x 2 = 32
    // combinations.
    Stream stream = MakeStream(kThree);
    for (uint32_t placement : {0x00u, 0x40u, 0x80u, 0xC0u})
        for (uint32_t infoType : {0u, 1u, 2u, 3u})
            for (bool inMemory : {false, true})
            {
                FSOptions options;
                options.flags = placement | infoType;
                // A length of 0 takes what is left: 73,500 - 40,000 = 33,500 bytes for the third
                // block.
                options.blocks = {{20000, 2}, {20000, 1}, {0, 3}};
                std::string bytes = WriteVelkaFS(stream, options);
                std::string path = Put("fs", bytes, inMemory);
                SCOPED_TRACE(path + " flags " + std::to_string(options.flags));
                auto reader = OpenReader(path);
                const ArchiveStorageHeader& header = reader->GetHeader();
                EXPECT_EQ(header.GetHeaderLength(), 46u);
                EXPECT_EQ(header.version, 6u);
                EXPECT_EQ(header.totalSize, bytes.size());
                uint64_t info = header.blocksInfoCompressedSize;
                // With the info at the end, its place is found by counting back from the total
                // size and the data follows the 46 header bytes directly. Otherwise the info comes
                // first and pushes the data back by its compressed size.
                if (placement & 0x80)
                {
                    EXPECT_EQ(header.GetBlocksInfoOffset(), bytes.size() - info);
                    EXPECT_EQ(reader->GetDataOffset(), 46u);
                }
                else
                {
                    EXPECT_EQ(header.GetBlocksInfoOffset(), 46u);
                    EXPECT_EQ(reader->GetDataOffset(), 46u + info);
                }
                // Without the 0x40 bit the node list is empty, but the directory still counts as
                // complete: no later read will add nodes.
                EXPECT_TRUE(reader->IsDirectoryComplete());
                EXPECT_EQ(NodePaths(*reader),
                          (placement & 0x40) ? (std::vector<std::string>{"a/1", "a/2", "b/1"}) : std::vector<std::string>{});
                ASSERT_EQ(reader->GetBlocks().size(), 3u);
                EXPECT_EQ(Read(*reader, 0, stream.bytes.size()), stream.bytes);
            }
}

// Open has three results: 0 for success, -1 for a file that is refused and 1 for bytes that run
// out before the headers are whole. Of these -1 logs a message and 1 stays silent, so a caller can
// treat 1 as data still to come.
TEST_F(ArchiveTest, OpenResultsAndMessages)
{
    Stream stream = MakeStream(kThree);
    std::string good = WriteVelkaFS(stream, FSOptions{});
    // Copies the good archive and overwrites four bytes, so each case differs from a working file
    // in one field.
    auto patched = [&](size_t at, uint32_t value) {
        std::string bytes = good;
        PutU32(bytes, at, value);
        return bytes;
    };
    FSOptions version0;
    version0.version = 0;
    FSOptions lzmaInfo;
    // 0x41 is the directory bit plus compression type 1 for the blocks info; 0x44 below names type
    // 4, for which there is no decoder.
    lzmaInfo.flags = 0x41;
    FSOptions type4Info;
    type4Info.flags = 0x44;
    FSOptions atEnd;
    atEnd.flags = 0xC0;
    std::string totalZero = WriteVelkaFS(stream, atEnd);
    // The total size has 64 bits, so both halves are cleared. Info at the end is located from that
    // size, and with 0 there is no place to look.
    PutU32(totalZero, 26, 0);
    PutU32(totalZero, 30, 0);
    std::string lzmaInfoCut = WriteVelkaFS(stream, lzmaInfo);
    PutU32(lzmaInfoCut, 38, 40000); // uncompressed size beyond what decodes

    // Offsets in a default header: version 8, total size 26, sizes 34 and 38, flags 42.
    struct Case
    {
        const char* name;
        std::string bytes;
        int result;
    } cases[] = {
        {"good", good, 0},
        {"version 0", WriteVelkaFS(stream, version0), 0},
        {"version 7", patched(8, 7), -1},
        {"flags 0x100", patched(42, 0x100), -1},
        {"compressed info above uncompressed", patched(34, 0x7fffffff), -1},
        {"other signature", "VelkaFX" + good.substr(7), -1},
        {"no zero byte in the signature", std::string(40, 'V'), -1},
        {"blocks info of type 4", WriteVelkaFS(stream, type4Info), -1},
        {"blocks info decodes short", lzmaInfoCut, 1},
        {"at the end with total size 0", totalZero, 1},
        {"block count beyond the bytes", patched(46 + 16, 0xffffffff), 1},
        {"node count beyond the bytes", patched(46 + 16 + 4 + 10, 0x10000000), 1},
        {"empty file", "", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Messages pile up across cases, so the log is emptied before each one.
        ClearLog();
        std::string path = Put("case", c.bytes);
        OpenReader(path, c.result);
        std::vector<std::string> expected;
        if (c.result == -1)
            expected.push_back("Unable to read header from archive file: " + path);
        EXPECT_EQ(LoggedMessages(), expected);
    }
    ClearLog();
    // A missing file gives -1 as well, so the message is what separates it from a refused header.
    OpenReader(PathOf("missing"), -1);
    EXPECT_EQ(LoggedMessages(), std::vector<std::string>{"Unable to open archive file: " + PathOf("missing")});
}

TEST_F(ArchiveTest, EveryTruncationOfTheHeadersIsARanOutResult)
{
    // The four container kinds are cut at each length from 0 up to the end of what Open needs.
    // That end is first measured on the whole file and stored in headersEnd.
    Stream stream = MakeStream(kThree);
    FSOptions fs;
    fs.blocks = {{40000, 1}, {0, 2}};
    ArchiveOptions archive;
    archive.blocks = {{30000, 2}, {0, 0}};
    LegacyOptions raw;
    raw.compressed = false;
    struct Case
    {
        const char* name;
        std::string bytes;
        size_t headersEnd;
    } cases[] = {
        {"VelkaFS", WriteVelkaFS(stream, fs), 0},
        {"VelkaArchive", WriteVelkaArchive(stream, archive), 0},
        {"VelkaWeb", WriteLegacy(kThree, LegacyOptions{}), 0},
        {"VelkaRaw", WriteLegacy(kThree, raw), 0},
    };
    for (Case& c : cases)
    {
        auto whole = OpenReader(Put("whole", c.bytes));
        c.headersEnd = whole->GetDataOffset();
        // A raw stream keeps its directory uncompressed at the start of the data and Open reads
        // it, so the headers reach past the data offset. In the compressed kind the directory
        // arrives with later reads, and Open does not need it.
        if (c.name == std::string("VelkaRaw"))
            c.headersEnd += LegacyPayload(kThree).size() - Concat(kThree).size(); // the directory
        // headersEnd starts at 0; without this check a failed measurement would make the loop
        // below run zero times and pass.
        ASSERT_GT(c.headersEnd, 30u) << c.name;
    }
    for (const Case& c : cases)
        for (size_t cut = 0; cut < c.headersEnd; ++cut)
        {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            ClearLog();
            ArchiveStorageReader reader(TestClock);
            // Asserting stops at the first bad length instead of repeating the failure for the
            // remaining ones.
            ASSERT_EQ(reader.Open(Put("cut", c.bytes.substr(0, cut)).c_str()), 1);
            EXPECT_TRUE(LoggedMessages().empty());
        }
}

TEST_F(ArchiveTest, VelkaArchiveTables)
{
    Stream stream = MakeStream(kThree);
    ArchiveOptions options;
    // Four blocks of 10,000, 30,000, 20,000 and the remaining 13,500 bytes; the third field marks
    // a block as streamed.
    options.blocks = {{10000, 1}, {30000, 2, true}, {20000, 0}, {0, 3}};
    // The closing record names a type nobody decodes: it has no effect.
    options.closingType = 4;
    options.closingStreamed = 1;
    auto reader = OpenReader(Put("archive", WriteVelkaArchive(stream, options)));
    EXPECT_EQ(reader->GetHeader().signature, "VelkaArchive");
    EXPECT_EQ(reader->GetHeader().flags, 0x40u);
    EXPECT_EQ(NodePaths(*reader), (std::vector<std::string>{"a/1", "a/2", "b/1"}));
    ASSERT_EQ(reader->GetBlocks().size(), 4u);
    EXPECT_EQ(reader->GetBlocks()[0].uncompressedSize, 10000u);
    EXPECT_EQ(reader->GetBlocks()[3].GetCompressionType(), 3);
    EXPECT_FALSE(reader->GetBlocks()[3].IsStreamed());
    // Block 1 claims to be streamed LZ4, which cannot be decoded in pieces.
    EXPECT_EQ(Read(*reader, 10000, 10), "<failed>");
    EXPECT_EQ(Read(*reader, 0, 10000), stream.bytes.substr(0, 10000));
    // Starts where block 2 begins, so the unreadable block 1 is not touched. The requested length
    // runs past the end and is clipped to the 33,500 bytes that are left.
    EXPECT_EQ(Read(*reader, 40000, stream.bytes.size()), stream.bytes.substr(40000));

    // Block count 0: the nodes are there, their bytes are not.
    auto empty = OpenReader(Put("empty", WriteVelkaArchive(stream, ArchiveOptions{})));
    EXPECT_EQ(NodePaths(*empty), (std::vector<std::string>{"a/1", "a/2", "b/1"}));
    EXPECT_EQ(Read(*empty, 0, 1), "<failed>");

    // Running offsets that go backwards, or a block beyond 32 bits, are refused.
    std::string bytes = WriteVelkaArchive(stream, options);
    // The tables end where the data starts: 5 records of 16 bytes after 5 running offsets.
    size_t uncompressedAt = reader->GetDataOffset() - 5 * 16 - 5 * 8;
    std::string backwards = bytes;
    // The uncompressed running offsets are 0, 10,000, 40,000, 60,000 and 73,500, stored as 64 bits
    // with the high half first. Adding 4 reaches the low half, so entry 2 becomes 5 and block 1
    // would have a negative size.
    PutU32(backwards, uncompressedAt + 8 * 2 + 4, 5); // entry 2 below entry 1
    std::string wide = bytes;
    // Written to the high half: entry 4 becomes 2^32 + 73,500, which makes the last block 2^32 +
    // 13,500 bytes long, too much for a 32-bit size.
    PutU32(wide, uncompressedAt + 8 * 4, 1); // entry 4 gains 2^32
    PutU32(wide, uncompressedAt + 8 * 5, 1);
    for (const std::string& forged : {backwards, wide})
    {
        ClearLog();
        std::string path = Put("forged", forged);
        OpenReader(path, -1);
        EXPECT_EQ(LoggedMessages(), std::vector<std::string>{"Unable to read header from archive file: " + path});
    }
    std::string version4 = bytes;
    PutU32(version4, 21, 4);
    OpenReader(Put("v4", version4), -1);
}

// ---------------------------------------------------------------------------
// Reading blocks

TEST_F(ArchiveTest, ReadsEveryBlockKindAndSpansBlocks)
{
    Stream stream = MakeStream(MakeFiles({{"all", 600000}}));
    FSOptions options;
    // The blocks begin at 0, 50,000, 100,000, 150,000, 200,000 (streamed), 500,000 and 550,000.
    // Block 5 names a compression type although its two sizes are equal; the full read below has
    // to return it correctly all the same.
    options.blocks = {{50000, 0}, {50000, 1}, {50000, 2}, {50000, 3}, {300000, 1, true}, {50000, 1, false, true}, {0, 2}};
    auto reader = OpenReader(Put("kinds", WriteVelkaFS(stream, options)));
    ASSERT_EQ(reader->GetBlocks().size(), 7u);
    EXPECT_EQ(reader->GetBlocks()[5].compressedSize, reader->GetBlocks()[5].uncompressedSize);
    EXPECT_EQ(reader->GetStreamLength(), stream.bytes.size());

    // Blocks 1-3, each decoded once and copied in order.
    EXPECT_EQ(Read(*reader, 60000, 130000), stream.bytes.substr(60000, 130000));
    // The range 60,000-190,000 touches blocks 1, 2 and 3, the first and last in part. A partly
    // read block is still decoded whole, once, and takes one cache entry.
    EXPECT_EQ(reader->GetStatistics().wholeBlockDecodes.load(), 3u);
    EXPECT_EQ(reader->GetCachedBlockCount(), 3u);
    // The middle one again, at once: its entry serves.
    EXPECT_EQ(Read(*reader, 100000, 50000), stream.bytes.substr(100000, 50000));
    EXPECT_EQ(reader->GetStatistics().wholeBlockDecodes.load(), 3u);

    EXPECT_EQ(Read(*reader, 0, stream.bytes.size()), stream.bytes);
    // An empty read inside the stream succeeds, while at the very end even a length of 0 fails:
    // the start has to lie below the stream length. From the last byte, a request for 10 returns
    // the 1 that exists.
    EXPECT_EQ(Read(*reader, 1234, 0), "");
    EXPECT_EQ(Read(*reader, stream.bytes.size() - 1, 10), stream.bytes.substr(stream.bytes.size() - 1));
    EXPECT_EQ(Read(*reader, stream.bytes.size(), 1), "<failed>");
    EXPECT_EQ(Read(*reader, stream.bytes.size(), 0), "<failed>");
}

TEST_F(ArchiveTest, CacheEntriesAreReusedOnlyWhenIdleForHalfASecond)
{
    Stream stream = MakeStream(MakeFiles({{"all", 40000}}));
    FSOptions options;
    options.blocks = {{10000, 2}, {10000, 2}, {10000, 2}, {10000, 2}};
    auto reader = OpenReader(Put("cache", WriteVelkaFS(stream, options)));
    // Reading one byte decodes its whole block, so the counter tells whether a read was served
    // from an entry or had to decode.
    auto decodes = [&] { return reader->GetStatistics().wholeBlockDecodes.load(); };
    EXPECT_EQ(Read(*reader, 0, 1), stream.bytes.substr(0, 1));
    Now() += 0.1;
    EXPECT_EQ(Read(*reader, 10000, 1), stream.bytes.substr(10000, 1));
    Now() += 0.39;
    // Block 0 was used 0.49 s ago: a third entry is made.
    EXPECT_EQ(Read(*reader, 20000, 1), stream.bytes.substr(20000, 1));
    EXPECT_EQ(reader->GetCachedBlockCount(), 3u);
    // On the test clock, blocks 0, 1 and 2 were used at 0, 0.1 and 0.49 s. This step makes it 0.5
    // s, so block 0's entry has just reached the half second and the other two have not.
    Now() += 0.01;
    // Now block 0's entry (the oldest idle one) takes block 3.
    EXPECT_EQ(Read(*reader, 30000, 1), stream.bytes.substr(30000, 1));
    EXPECT_EQ(reader->GetCachedBlockCount(), 3u);
    EXPECT_EQ(decodes(), 4u);
    // Block 1 was last used 0.4 s ago and still has its entry, so the count stays at 4. Block 0
    // lost its entry to block 3 and has to be decoded a fifth time.
    EXPECT_EQ(Read(*reader, 10000, 1), stream.bytes.substr(10000, 1));
    EXPECT_EQ(decodes(), 4u);
    EXPECT_EQ(Read(*reader, 0, 1), stream.bytes.substr(0, 1));
    EXPECT_EQ(decodes(), 5u);
}

TEST_F(ArchiveTest, StreamedBlockReadInPiecesDecodesEachChunkOnce)
{
    // Five full chunks and a tail of 777 bytes make six chunks, the last one short.
    const size_t size = 5 * ArchiveStorageReader::kStreamChunkSize + 777;
    Stream stream = MakeStream(MakeFiles({{"all", size}}));
    FSOptions options;
    options.blocks = {{uint32_t(size), 1, true}};
    options.lzmaDictionary = 1u << 16;
    for (bool inMemory : {false, true})
    {
        auto reader = OpenReader(Put("streamed", WriteVelkaFS(stream, options), inMemory));
        ASSERT_GT(reader->GetBlocks()[0].compressedSize, ArchiveStorageReader::kStreamChunkSize / 8);
        std::string read;
        // Pieces of 4,096 bytes, the last one clipped by the reader at the end of the stream.
        for (uint64_t at = 0; at < size; at += 4096)
            read += Read(*reader, at, 4096);
        EXPECT_EQ(read, stream.bytes);
        const auto& stats = reader->GetStatistics();
        // Six decodes for many more reads: consecutive pieces in one chunk share its result. The
        // first start of the decoder counts as a restart, hence 1 and not 0.
        EXPECT_EQ(stats.streamedChunkDecodes.load(), 6u);
        EXPECT_EQ(stats.streamRestarts.load(), 1u);

        // Backwards: decoding starts again from the block's start, in a new
        // entry while the used one is fresh, in the same one once it is idle.
        EXPECT_EQ(Read(*reader, 10, 100), stream.bytes.substr(10, 100));
        // The entry used for reading forwards has moved on to the last chunk and cannot go back,
        // so chunk 0 needs a decoder started afresh.
        EXPECT_EQ(stats.streamRestarts.load(), 2u);
        EXPECT_EQ(reader->GetCachedBlockCount(), 2u);
        Now() += 1;
        // No entry holds chunk 3: the oldest idle one starts again and
        // decodes and drops the chunks before it.
        EXPECT_EQ(Read(*reader, 3 * ArchiveStorageReader::kStreamChunkSize + 5, 10),
                  stream.bytes.substr(3 * ArchiveStorageReader::kStreamChunkSize + 5, 10));
        // Six chunks from the forward pass, one from the backwards read, and four here, because
        // chunks 0, 1 and 2 have to be decoded on the way to chunk 3.
        EXPECT_EQ(stats.streamedChunkDecodes.load(), 6u + 1u + 4u);
        EXPECT_EQ(stats.streamRestarts.load(), 3u);
        EXPECT_EQ(reader->GetCachedBlockCount(), 2u);
        // The entry of the backwards read still holds chunk 0.
        EXPECT_EQ(Read(*reader, 0, 10), stream.bytes.substr(0, 10));
        EXPECT_EQ(stats.streamedChunkDecodes.load(), 11u);
        EXPECT_EQ(stats.streamRestarts.load(), 3u);
    }
}

TEST_F(ArchiveTest, ABlockWithoutDecoderFailsWhileOthersRead)
{
    Stream stream = MakeStream(MakeFiles({{"all", 30000}}));
    FSOptions options;
    // Block 1 has type 4, which no decoder handles. The archive still opens, since a block's type
    // matters when the block is read.
    options.blocks = {{10000, 2}, {10000, 4}, {10000, 0}};
    auto reader = OpenReader(Put("type4", WriteVelkaFS(stream, options)));
    EXPECT_EQ(Read(*reader, 10000, 10), "<failed>");
    EXPECT_EQ(Read(*reader, 20000, 10000), stream.bytes.substr(20000));
    EXPECT_EQ(Read(*reader, 0, 10000), stream.bytes.substr(0, 10000));
    // A read that fails partway reports what it copied before.
    std::string out(30000, '\0');
    uint64_t count = 0;
    // The range begins in the middle of block 0: its last 5,000 bytes are copied, then block 1
    // fails. The call returns false and count still says how much of the buffer is good.
    EXPECT_FALSE(reader->Read(5000, 30000, out.data(), &count));
    EXPECT_EQ(count, 5000u);
    EXPECT_EQ(out.substr(0, 5000), stream.bytes.substr(5000, 5000));
    // The failure left nothing behind: the next try decodes again and fails again.
    EXPECT_EQ(Read(*reader, 10000, 10), "<failed>");
}

TEST_F(ArchiveTest, ForgedBlockSizesFailWithoutAllocatingForThem)
{
    Stream stream = MakeStream(MakeFiles({{"all", 30000}}));
    FSOptions options;
    options.blocks = {{10000, 1}, {10000, 2}, {10000, 0}};
    std::string bytes = WriteVelkaFS(stream, options);
    // Records follow the 16 hash bytes and the count: 10 bytes each.
    const size_t records = 46 + 16 + 4;
    struct Case
    {
        const char* name;
        size_t at;
        uint32_t value;
        uint64_t readAt;
        const char* result;
    } cases[] = {
        {"LZMA block claiming 4 GB", records + 0, 0xfffffff0u, 0, "<failed>"},
        {"LZ4 block claiming 4 GB", records + 10, 0xfffffff0u, 10000, "<failed>"},
        // The file ends before the block: a short read, not a failure.
        {"compressed size beyond the file", records + 4, 0x7ffffff0u, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string forged = bytes;
        PutU32(forged, c.at, c.value);
        auto reader = OpenReader(Put("forged", forged));
        // An empty string here means that the read succeeded with 0 bytes, as opposed to
        // "<failed>".
        EXPECT_EQ(Read(*reader, c.readAt, 100), c.result);
        // A block that was refused or came up short is not counted as decoded.
        EXPECT_EQ(reader->GetStatistics().wholeBlockDecodes.load(), 0u);
    }
}

TEST_F(ArchiveTest, NodesAreCutToTheBytesTheArchiveHolds)
{
    // The file ends 1,000 bytes into "a/2": its readers must not size
    // buffers from the 70,000 bytes the directory claims.
    LegacyOptions raw;
    raw.compressed = false;
    std::string rawBytes = WriteLegacy(kThree, raw);
    // Dropping the 500 bytes of "b/1" and 69,000 of the 70,000 in "a/2" leaves 1,000. This
    // arithmetic on file sizes works because both archives store their data uncompressed.
    size_t rawCut = rawBytes.size() - 500 - 69000;
    Stream stream = MakeStream(kThree);
    std::string fsBytes = WriteVelkaFS(stream, FSOptions{});
    size_t fsCut = fsBytes.size() - 500 - 69000;
    struct Case
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"VelkaRaw", rawBytes.substr(0, rawCut)},
        {"VelkaFS", fsBytes.substr(0, fsCut)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearLog();
        auto reader = OpenReader(Put("cut", c.bytes));
        ASSERT_EQ(NodePaths(*reader), (std::vector<std::string>{"a/1", "a/2", "b/1"}));
        const ArchiveNode* nodes = reader->GetNodes().data();
        // The stream now ends at 4,000. "a/1" fits, "a/2" is cut from 70,000 to 1,000, and "b/1"
        // would start at 73,000, beyond the end, and drops to 0. The nodes stay in the list, and
        // each shortened one logs a message.
        EXPECT_EQ(nodes[0].size, 3000u);
        EXPECT_EQ(nodes[1].size, 1000u);
        EXPECT_EQ(nodes[2].size, 0u);
        EXPECT_EQ(Read(*reader, nodes[1].offset, nodes[1].size), kThree[1].second.substr(0, 1000));
        EXPECT_EQ(LoggedMessages(), (std::vector<std::string>{"Archive entry a/2 claims 70000 bytes but the archive holds 1000 of them",
                                                              "Archive entry b/1 claims 500 bytes but the archive holds 0 of them"}));
    }
}

TEST_F(ArchiveTest, FindFilesPrefixAndFilter)
{
    Files files = MakeFiles({{"a/1", 10}, {"a/2", 10}, {"a/.hidden", 10}, {"b/1", 10}});
    auto reader = OpenReader(Put("find", WriteVelkaFS(MakeStream(files), FSOptions{})));
    // Expects success even when nothing matches; an empty result is not an error, but a null
    // output array is.
    auto find = [&](const char* prefix, uint32_t filter) {
        FileEntryInfoArray out;
        EXPECT_TRUE(reader->FindFiles(prefix, &out, filter));
        std::vector<std::string> paths;
        for (const FileEntryInfo& info : out)
        {
            EXPECT_FALSE(info.isDirectory || info.isSymLink || info.isHidden);
            paths.push_back(info.path);
        }
        return paths;
    };
    using Paths = std::vector<std::string>;
    // The prefix is compared as text and the results keep directory order, not sorted order:
    // ".hidden" comes last.
    EXPECT_EQ(find("a/", 0), (Paths{"a/1", "a/2", "a/.hidden"}));
    EXPECT_EQ(find("a/", kEnumerateSkipDotNames), (Paths{"a/1", "a/2"}));
    EXPECT_EQ(find("a/", kEnumerateSkipVisibleFiles), Paths{});
    // Nodes are not marked hidden, so the filter for hidden files keeps "a/.hidden"; the one for
    // dot names above goes by the name and drops it. Skipping directories has no effect on a list
    // of files.
    EXPECT_EQ(find("", kEnumerateSkipHiddenFiles | kEnumerateSkipVisibleDirectories), (Paths{"a/1", "a/2", "a/.hidden", "b/1"}));
    EXPECT_EQ(find("c", 0), Paths{});
    EXPECT_FALSE(reader->FindFiles("a/", nullptr, 0));
}

// ---------------------------------------------------------------------------
// Legacy streams

TEST_F(ArchiveTest, LegacyStreamsOfEveryVersion)
{
    Files files = MakeFiles({{"CAB-one", 5000}, {"CAB-two", 200000}});
    std::string payload = LegacyPayload(files);
    // Eight streams: four versions, each compressed and raw. Even versions are placed in memory
    // and odd ones on disk, so both sources are used without doubling the cases.
    for (uint32_t version : {1u, 2u, 3u, 4u})
        for (bool compressed : {true, false})
        {
            SCOPED_TRACE(std::to_string(version) + (compressed ? " web" : " raw"));
            LegacyOptions options;
            options.version = version;
            options.compressed = compressed;
            options.levelEnds = {uint32_t(payload.size() / 2)};
            options.levelsRequired = 2;
            auto reader = OpenReader(Put("legacy", WriteLegacy(files, options), version % 2 == 0));
            EXPECT_EQ(reader->GetHeader().version, version);
            EXPECT_EQ(reader->GetHeader().flags, compressed ? 0u : 0x40u);
            // The levels in the header do not become blocks: the payload is one streamed block, of
            // type 1 when compressed and type 0 when raw.
            ASSERT_EQ(reader->GetBlocks().size(), 1u);
            EXPECT_TRUE(reader->GetBlocks()[0].IsStreamed());
            EXPECT_EQ(reader->GetBlocks()[0].GetCompressionType(), compressed ? 1 : 0);
            // The raw directory was readable at open. The compressed one has to be decoded first,
            // and that happens with a read and not in Open.
            EXPECT_EQ(reader->IsDirectoryComplete(), !compressed);
            // The first read at offset 0 delivers a directory that fits in it.
            EXPECT_EQ(Read(*reader, 0, 100), payload.substr(0, 100));
            EXPECT_TRUE(reader->IsDirectoryComplete());
            ASSERT_EQ(NodePaths(*reader), (std::vector<std::string>{"CAB-one", "CAB-two"}));
            const ArchiveNode& two = reader->GetNodes()[1];
            // Node offsets count from the start of the payload, directory included, so they can be
            // passed to Read as they are.
            EXPECT_EQ(Read(*reader, two.offset, two.size), files[1].second);
            EXPECT_EQ(Read(*reader, 0, payload.size() + 10), payload);
        }

    LegacyOptions forbidden;
    // The streams above also split the payload with levelEnds. This one requires 2 levels without
    // such a split, and Open refuses it.
    forbidden.levelsRequired = 2;
    OpenReader(Put("required", WriteLegacy(files, forbidden)), -1);
}

TEST_F(ArchiveTest, WebStreamListsNoNodesUntilItsDirectoryHasArrived)
{
    // A directory of many long names that spans several 4 KiB reads.
    Files files;
    // The letters repeat after 26 files, so the number at the end keeps the names apart: files 0
    // and 26 both use 'a' but end in 0 and 26.
    for (int i = 0; i < 60; ++i)
        files.push_back({"CAB-" + std::string(200, char('a' + i % 26)) + std::to_string(i), std::string(50, char(i))});
    std::string payload = LegacyPayload(files);
    auto reader = OpenReader(Put("web", WriteLegacy(files, LegacyOptions{})));
    EXPECT_TRUE(reader->GetNodes().empty());
    size_t directorySize = payload.size() - 60 * 50;
    // Guarantees that the loop below runs at least three times with the directory still
    // incomplete.
    ASSERT_GT(directorySize, 3 * 4096u);
    // A read past a gap adds nothing: the collected run must stay contiguous.
    EXPECT_EQ(Read(*reader, 8192, 16), payload.substr(8192, 16));
    uint64_t at = 0;
    // Strictly less, because a read that ends exactly at the directory's end would complete it and
    // break the checks inside the loop.
    while (at + 4096 < directorySize)
    {
        EXPECT_EQ(Read(*reader, at, 4096), payload.substr(at, 4096));
        EXPECT_FALSE(reader->IsDirectoryComplete()) << at;
        EXPECT_TRUE(reader->GetNodes().empty());
        // Overlapping again adds only what is new.
        EXPECT_EQ(Read(*reader, at + 100, 10), payload.substr(at + 100, 10));
        at += 4096;
    }
    // This read reaches or passes the end of the directory, and the 60 nodes appear at once.
    EXPECT_EQ(Read(*reader, at, 4096), payload.substr(at, 4096));
    EXPECT_TRUE(reader->IsDirectoryComplete());
    ASSERT_EQ(reader->GetNodes().size(), 60u);
    const ArchiveNode& last = reader->GetNodes()[59];
    EXPECT_EQ(last.path, files[59].first.c_str());
    EXPECT_EQ(Read(*reader, last.offset, last.size), files[59].second);
}

TEST_F(ArchiveTest, LegacyCountsThatCannotFitAreNotAllocated)
{
    Files files = MakeFiles({{"CAB-x", 100}});
    std::string bytes = WriteLegacy(files, LegacyOptions{});
    // The level count sits before the level table: 8 bytes of it are left.
    std::string forgedLevels = bytes;
    size_t levelCount = 9 + 4 + 6 + 8 + 4 + 4 + 4;
    // At 8 bytes a level, 0x20000000 levels take exactly 2^32 bytes. That is 0 in 32-bit
    // arithmetic, so a check done in 32 bits would let the count through.
    PutU32(forgedLevels, levelCount, 0x20000000);
    OpenReader(Put("levels", forgedLevels), 1);

    // A stored stream's directory count is read at open: 9 bytes a file at least.
    LegacyOptions raw;
    raw.compressed = false;
    std::string forgedDirectory = WriteLegacy(files, raw);
    auto reader = OpenReader(Put("raw", forgedDirectory));
    // The directory of a raw stream starts at the data offset and its first four bytes are the
    // file count. At 9 bytes a file, 0x7fffffff files would need about 19 GB.
    PutU32(forgedDirectory, reader->GetDataOffset(), 0x7fffffff);
    OpenReader(Put("directory", forgedDirectory), 1);
}

// ---------------------------------------------------------------------------
// Decompressors

TEST(ArchiveDecompressor, FactoryAndEdgeCases)
{
    struct
    {
        int type;
        bool made;
        // Type 3 is made by the same kind of decoder as type 2 and reports 2. Types 0, 4 and 63
        // get no decoder.
        int reported;
    } factory[] = {{0, false, 0}, {1, true, 1}, {2, true, 2}, {3, true, 2}, {4, false, 0}, {63, false, 0}};
    for (const auto& f : factory)
    {
        Decompressor* d = CreateDecompressor(f.type, kMemFile);
        EXPECT_EQ(d != nullptr, f.made) << f.type;
        if (d)
        {
            EXPECT_EQ(d->GetCompressionType(), f.reported);
        }
        VELKA_DELETE(d, kMemFile);
    }

    Decompressor* lzma = CreateDecompressor(1, kMemFile);
    std::string plain = MakeCompressibleBytes(20000, 3);
    // In the calls below, in and made work both ways: they carry the input size and the output
    // room, and come back as the bytes consumed and produced. That is why they are set again
    // before a call that depends on them.
    std::string packed = CompressBlock(1, plain);
    std::string out(plain.size(), '\0');

    // Properties and an empty stream: nothing decoded, 5 bytes used.
    uint32_t in = 5, made = uint32_t(out.size());
    EXPECT_TRUE(lzma->Decompress(packed.data(), &in, out.data(), &made));
    EXPECT_EQ(in, 5u);
    EXPECT_EQ(made, 0u);
    in = 4;
    // One byte short of the 5 properties bytes, so there is nothing to set up a decoder with.
    EXPECT_FALSE(lzma->Decompress(packed.data(), &in, out.data(), &made));
    in = uint32_t(packed.size());
    made = uint32_t(out.size());
    ASSERT_TRUE(lzma->Decompress(packed.data(), &in, out.data(), &made));
    EXPECT_EQ(made, plain.size());
    EXPECT_EQ(out, plain);
    std::string corrupt = packed;
    // An LZMA properties byte holds (pb * 5 + lp) * 9 + lc, with 224 as its highest valid value.
    corrupt[0] = char(250); // properties no decoder accepts
    in = uint32_t(corrupt.size());
    EXPECT_FALSE(lzma->Decompress(corrupt.data(), &in, out.data(), &made));

    // Streams: 3 bytes cannot start one; 5 bytes into no room start one.
    void* context = nullptr;
    // The context belongs to the caller: created once here, reset by further calls with the same
    // pointer, and released at the end.
    EXPECT_TRUE(lzma->CreateStreamContext(&context));
    in = 3;
    made = 0;
    EXPECT_FALSE(lzma->DecompressStream(context, packed.data(), &in, out.data(), &made, false));
    in = 5;
    made = 0;
    EXPECT_TRUE(lzma->DecompressStream(context, packed.data(), &in, out.data(), &made, false));
    EXPECT_EQ(in, 5u);
    EXPECT_EQ(made, 0u);
    // The first pass resets a context that has only seen the properties, the second one that has
    // finished a whole stream. Both must decode the same bytes.
    for (int pass = 0; pass < 2; ++pass)
    {
        // A reset context starts again at the properties bytes.
        EXPECT_TRUE(lzma->CreateStreamContext(&context));
        std::string streamed;
        uint32_t used = 0;
        while (streamed.size() < plain.size())
        {
            char piece[3000];
            // At most 777 bytes in and 3,000 out per call, so input and output run out at
            // different moments and the context has to carry the state between calls.
            uint32_t available = std::min<uint32_t>(uint32_t(packed.size()) - used, 777);
            uint32_t room = std::min<uint32_t>(sizeof(piece), uint32_t(plain.size() - streamed.size()));
            // The final flag is set when this call offers both the last input byte and room for
            // the last output byte. Either one alone may still leave work for another call.
            bool last = used + available == packed.size() && streamed.size() + room == plain.size();
            ASSERT_TRUE(lzma->DecompressStream(context, packed.data() + used, &available, piece, &room, last));
            // A call that succeeds without consuming or producing anything would keep this loop
            // going forever.
            ASSERT_TRUE(available > 0 || room > 0);
            used += available;
            streamed.append(piece, room);
        }
        EXPECT_EQ(streamed, plain);
    }
    lzma->ReleaseStreamContext(context);
    lzma->ReleaseStreamContext(nullptr);
    // Without a context the stream call is refused, even with good input.
    EXPECT_FALSE(lzma->DecompressStream(nullptr, packed.data(), &in, out.data(), &made, false));
    VELKA_DELETE(lzma, kMemFile);

    Decompressor* lz4 = CreateDecompressor(3, kMemFile);
    std::string lz4Packed = CompressBlock(3, plain);
    in = uint32_t(lz4Packed.size());
    made = uint32_t(out.size());
    ASSERT_TRUE(lz4->Decompress(lz4Packed.data(), &in, out.data(), &made));
    EXPECT_EQ(in, lz4Packed.size());
    EXPECT_EQ(out, plain);
    made = uint32_t(out.size() - 1); // output beyond the room
    EXPECT_FALSE(lz4->Decompress(lz4Packed.data(), &in, out.data(), &made));
    // The same packed bytes decoded correctly above; a claimed room of INT_MAX makes the call
    // fail.
    made = uint32_t(INT_MAX);
    EXPECT_FALSE(lz4->Decompress(lz4Packed.data(), &in, out.data(), &made));
    // Still holds the address of the released LZMA context, so it is cleared before the LZ4
    // decoder sees it.
    context = nullptr;
    // The LZ4 decoder has no stream mode: it makes no context and decodes whole blocks. This is
    // why a streamed LZ4 block cannot be read from an archive.
    EXPECT_FALSE(lz4->CreateStreamContext(&context));
    EXPECT_FALSE(lz4->DecompressStream(context, lz4Packed.data(), &in, out.data(), &made, true));
    VELKA_DELETE(lz4, kMemFile);
}
}
} // namespace archivetest
