// The legacy web stream and its memory handlers on real threads and "mem:/".
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Fixtures/ArchiveWriter.h"
#include "Runtime/Files/Loading/WebStreams/LegacyWebStream.h"
#include "Runtime/Files/Loading/WebStreams/WebStreamHandlers.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

namespace
{
using Files = std::vector<std::pair<std::string, std::string>>;
using archivefixtures::LegacyOptions;

// Streams are given back with Release rather than delete, so a unique_ptr can stand for one
// reference. Resetting the pointer, or leaving its scope, is what lets go of the stream in these
// tests.
struct StreamDeleter
{
    void operator()(LegacyWebStream* stream) const { stream->Release(); }
};
using StreamPtr = std::unique_ptr<LegacyWebStream, StreamDeleter>;

// An expected CRC of 0 means no check at all: the CRC test feeds good data with 0 and expects no
// error. The caller gets the sole StreamPtr.
StreamPtr MakeStream(uint32_t crc = 0)
{
    WebStreamCreateInfo info;
    info.expectedCRC = crc;
    return StreamPtr(new LegacyWebStream(info));
}

// Feeds in pieces of the given size (0: all at once) and waits for the end.
void FeedInPieces(LegacyWebStream& stream, const std::string& bytes, size_t piece)
{
    // With empty input the piece stays 0, which would never advance the loop below, but that loop
    // does not run for zero bytes.
    if (piece == 0)
        piece = bytes.size();
    // Only the feed that reaches the last byte carries the end flag. 25 bytes in pieces of 12 go
    // in as 12, 12 and 1, and just the third is flagged.
    for (size_t at = 0; at < bytes.size(); at += piece)
    {
        const size_t size = std::min(piece, bytes.size() - at);
        stream.Feed(bytes.data() + at, size, at + size == bytes.size());
    }
    // Empty input skips the loop, so the end has to be told in a feed of its own; otherwise the
    // wait below would be for a stream that was never ended.
    if (bytes.empty())
        stream.Feed(nullptr, 0, true);
    stream.WaitAndUpdate();
}

// A failed read gives a marker instead of an empty string. That keeps a file that was never
// written apart from one written with zero bytes, which the test with empty files depends on.
std::string ReadWhole(const VelkaStr& path)
{
    VelkaStr out;
    if (!ReadStringFromFile(&out, path.c_str()))
        return "<missing>";
    // Built from pointer and length, so zero bytes inside binary content are kept.
    return std::string(out.data(), out.size());
}

// The reference checksum, taken from zlib so that it does not depend on the code under test. One
// running value goes through the contents of all files in order; names, offsets and sizes are not
// part of it, and an empty file leaves it unchanged.
uint32_t ZlibCRC(const Files& files)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const auto& file : files)
        crc = crc32(crc, reinterpret_cast<const Bytef*>(file.second.data()), uInt(file.second.size()));
    return uint32_t(crc);
}

// A payload whose directory is written by hand: (name, offset, size) and the
// bytes after it.
std::string HandPayload(const std::vector<std::tuple<std::string, uint32_t, uint32_t>>& entries, const std::string& data)
{
    // Offsets count from the start of the payload, directory included, and are written as given
    // without any check, so a test can state impossible ones. One entry with an 8-character name
    // makes a directory of 4 + 9 + 8 = 21 bytes: the count, the name, then offset and size.
    std::string payload;
    archivefixtures::AppendU32(payload, uint32_t(entries.size()));
    for (const auto& [name, offset, size] : entries)
    {
        archivefixtures::AppendString(payload, name);
        archivefixtures::AppendU32(payload, offset);
        archivefixtures::AppendU32(payload, size);
    }
    return payload + data;
}

// The order and names matter as well as the contents: the first name decides the output folder,
// mem:/CAB-first, and the second needs a subfolder inside it. Several tests spell out that folder,
// so renaming the first entry breaks them.
const Files kTwoFiles = {
    {"CAB-first", archivefixtures::MakeCompressibleBytes(300000, 1)},
    {"sub/second.resS", archivefixtures::MakeCompressibleBytes(70000, 2)},
};

class WebStreamTest : public ::testing::Test
{
protected:
    // A file system that already exists is used and left alone; the flag records whether this
    // fixture made one and so has to destroy it.
    void SetUp() override
    {
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        GetFileSystem()->MountMemoryFileSystem();
    }
    void TearDown() override
    {
        // The test body's StreamPtr locals are gone by now, so a count above zero means a stream
        // was leaked. The order below matters too: shared stream state is cleaned up while the
        // file system still exists.
        EXPECT_EQ(LegacyWebStream::GetLiveStreamCount(), 0u);
        LegacyWebStream::CleanupShared();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    // Every contained file, read back from where the handler wrote it.
    static void ExpectWritten(LegacyWebStream& stream, const Files& files)
    {
        // A failed ASSERT leaves only this helper, not the calling test, so the caller's later
        // lines still run. Inside the helper they guard the handler pointer and the table indexing
        // that follow.
        ASSERT_TRUE(stream.IsFinished());
        ASSERT_FALSE(stream.HasError()) << stream.GetError();
        ASSERT_NE(stream.GetHandler(), nullptr);
        const std::vector<WebStreamFileEntry>& table = stream.GetHandler()->GetFileTable();
        ASSERT_EQ(table.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i)
        {
            // Entries are compared index by index, so the table must keep the order in which the
            // files were packed, not just hold the same set.
            EXPECT_EQ(std::string(table[i].name.c_str()), files[i].first);
            EXPECT_EQ(ReadWhole(table[i].writtenPath), files[i].second) << files[i].first;
        }
    }

    bool m_CreatedFileSystem = false;
};

// The three answers are 0 for parsed, 1 for more bytes needed and 2 for invalid. The difference
// between 1 and 2 matters to a stream that arrives in pieces: a short but so far correct start
// must not count as an error.
TEST_F(WebStreamTest, ParseHeaderAnswersParsedMoreOrInvalid)
{
    const std::string web = archivefixtures::WriteLegacy(kTwoFiles, LegacyOptions());
    LegacyOptions rawOptions;
    rawOptions.compressed = false;
    const std::string raw = archivefixtures::WriteLegacy(kTwoFiles, rawOptions);
    LegacyOptions tooMany;
    tooMany.levelsRequired = 2; // one level only
    std::string wrongSignature = raw;
    // The first five bytes stay right. Those five alone answer 1 in the table below, so it is this
    // changed byte that turns the answer into 2.
    wrongSignature[5] = 'X';
    struct Case
    {
        const char* label;
        std::string bytes;
        // How much of the string the parser is shown. It is separate from the string's own size so
        // that a case can cut a good stream, such as the raw one after 30 bytes.
        size_t length;
        int result;
    };
    WebStreamHeader header;
    const Case cases[] = {
        {"compressed", web, web.size(), 0},
        {"stored", raw, raw.size(), 0},
        {"signature cut", raw, 5, 1},
        {"fields cut", raw, 30, 1},
        {"another signature", wrongSignature, wrongSignature.size(), 2},
        {"more levels required than there are", archivefixtures::WriteLegacy(kTwoFiles, tooMany), 200, 2},
        {"nothing", std::string(), 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LegacyWebStream::ParseHeader(header, c.bytes.data(), c.length), c.result) << c.label;
    // Parsed afresh, because the loop reused the same header and its last case was the empty
    // input.
    ASSERT_EQ(LegacyWebStream::ParseHeader(header, web.data(), web.size()), 0);
    EXPECT_TRUE(header.compressed);
    // Every field is there, the payload's start is not.
    EXPECT_EQ(LegacyWebStream::ParseHeader(header, web.data(), header.fields.headerSize - 1), 1);
    // The uncompressed end is the size of the whole payload, directory included, so it is more
    // than the 370000 bytes of the two files. It is read after the parse that asked for one more
    // byte, so the fields have to hold good values even then.
    EXPECT_EQ(header.fields.GetUncompressedEnd(), archivefixtures::LegacyPayload(kTwoFiles).size());
}

// Every header version, both payload kinds and feeds that cut the stream
// anywhere write the same files.
TEST_F(WebStreamTest, FeedsOfAnySizeWriteTheContainedFiles)
{
    // One-byte feeds run for version 3 only, which leaves 13 combinations for each payload kind
    // and 26 in all.
    for (bool compressed : {true, false})
        for (uint32_t version : {1u, 2u, 3u, 4u})
            for (size_t piece : {size_t(1), size_t(12), size_t(131071), size_t(0)})
            {
                if (piece == 1 && version != 3)
                    continue; // one-byte feeds are slow; one version shows them
                LegacyOptions options;
                options.compressed = compressed;
                options.version = version;
                const std::string bytes = archivefixtures::WriteLegacy(kTwoFiles, options);
                StreamPtr stream = MakeStream();
                FeedInPieces(*stream, bytes, piece);
                // ExpectWritten reports only file names, so the trace is what tells which
                // combination failed.
                SCOPED_TRACE(testing::Message() << "compressed " << compressed << " version " << version << " piece " << piece);
                ExpectWritten(*stream, kTwoFiles);
                EXPECT_EQ(stream->GetHandler()->GetKind(), compressed ? WebStreamHandler::kLzmaMemory : WebStreamHandler::kRawMemory);
                EXPECT_EQ(std::string(stream->GetOutputHandler()->GetOutputFolder().c_str()), "mem:/CAB-first");
                EXPECT_TRUE(stream->IsReady());
            }
}

TEST_F(WebStreamTest, AWholeStoredStreamIsWrittenBeforeFeedReturns)
{
    LegacyOptions options;
    options.compressed = false;
    const std::string bytes = archivefixtures::WriteLegacy(kTwoFiles, options);
    StreamPtr stream = MakeStream();
    // Fed directly and not through FeedInPieces, whose WaitAndUpdate would hide whether the work
    // was already done when Feed returned.
    stream->Feed(bytes.data(), bytes.size(), true);
    EXPECT_TRUE(stream->IsFinished());
    ExpectWritten(*stream, kTwoFiles);
}

TEST_F(WebStreamTest, TheOutputGoesWithTheStream)
{
    // Declared outside the block because the name is still needed once the stream has been
    // released.
    VelkaStr folder;
    {
        StreamPtr stream = MakeStream();
        FeedInPieces(*stream, archivefixtures::WriteLegacy(kTwoFiles, LegacyOptions()), 0);
        folder = stream->GetOutputHandler()->GetOutputFolder();
        ASSERT_TRUE(IsFileCreated(AppendPathName(folder, "sub/second.resS").c_str()));
        // "__lock" is held while the stream lives.
        EXPECT_TRUE(IsFileCreated(AppendPathName(folder, "__lock").c_str()));
    }
    // The folder itself must be gone, not only the files in it.
    EXPECT_FALSE(IsFileOrDirectoryCreated(folder.c_str()));
}

TEST_F(WebStreamTest, MemoryFolderNamesFollowTheFirstFile)
{
    const Files plain = {{"level0", "abc"}};
    const Files player = {{"dir/BuildPlayer-Web.sharedAssets", "abc"}};
    // All four streams stay alive to the end of the test. The second gets a numbered name only
    // because the first still holds mem:/CAB-first, and the numbers depend on the feeding order
    // below.
    StreamPtr first = MakeStream(), second = MakeStream(), third = MakeStream(), fourth = MakeStream();
    FeedInPieces(*first, archivefixtures::WriteLegacy(kTwoFiles, LegacyOptions()), 0);
    FeedInPieces(*second, archivefixtures::WriteLegacy(kTwoFiles, LegacyOptions()), 0);
    FeedInPieces(*third, archivefixtures::WriteLegacy(plain, LegacyOptions()), 0);
    FeedInPieces(*fourth, archivefixtures::WriteLegacy(player, LegacyOptions()), 0);
    EXPECT_EQ(std::string(first->GetOutputHandler()->GetOutputFolder().c_str()), "mem:/CAB-first");
    EXPECT_EQ(std::string(second->GetOutputHandler()->GetOutputFolder().c_str()), "mem:/VelkaWebStream-1");
    // level0 is not taken as a folder name even though it is free, so this stream gets the next
    // number.
    EXPECT_EQ(std::string(third->GetOutputHandler()->GetOutputFolder().c_str()), "mem:/VelkaWebStream-2");
    // Only the last component of the contained name is used; the leading dir/ is dropped.
    EXPECT_EQ(std::string(fourth->GetOutputHandler()->GetOutputFolder().c_str()), "mem:/BuildPlayer-Web.sharedAssets");
    ExpectWritten(*third, plain);
    ExpectWritten(*fourth, player);
}

TEST_F(WebStreamTest, TheCRCCoversTheFilesInPayloadOrder)
{
    const uint32_t right = ZlibCRC(kTwoFiles);
    // The engine's own CRC, chained over the files, has to agree with zlib before the stream cases
    // can rely on that value.
    uint32_t ours = kCRC32Start;
    for (const auto& file : kTwoFiles)
        ours = CRC32Update(ours, file.second.data(), file.second.size());
    ASSERT_EQ(CRC32Finish(ours), right);
    struct Case
    {
        const char* label;
        uint32_t crc;
        std::string error;
    };
    char mismatch[200];
    // The provided value comes first and the calculated one second, both as plain lower-case hex
    // without padding. The test compares the whole message.
    snprintf(mismatch, sizeof(mismatch), "CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load AssetBundle",
             right + 1, right);
    const Case cases[] = {
        {"match", right, ""},
        {"mismatch", right + 1, mismatch},
        {"none", 0, ""},
    };
    for (bool compressed : {true, false})
        for (const Case& c : cases)
        {
            LegacyOptions options;
            options.compressed = compressed;
            StreamPtr stream = MakeStream(c.crc);
            FeedInPieces(*stream, archivefixtures::WriteLegacy(kTwoFiles, options), 50000);
            EXPECT_EQ(stream->GetError(), c.error) << c.label;
            EXPECT_EQ(stream->HasError(), !c.error.empty()) << c.label;
        }
}

TEST_F(WebStreamTest, APayloadThatEndsEarlyHasABadLength)
{
    for (bool compressed : {true, false})
    {
        LegacyOptions options;
        options.compressed = compressed;
        std::string bytes = archivefixtures::WriteLegacy(kTwoFiles, options);
        // The cut comes after the header was written, so the header still promises the full length
        // and the stream ends 1000 bytes before it.
        bytes.resize(bytes.size() - 1000);
        StreamPtr stream = MakeStream();
        FeedInPieces(*stream, bytes, 40000);
        EXPECT_TRUE(stream->IsFinished());
        EXPECT_EQ(stream->GetError(), "Bad file length.") << compressed;
        EXPECT_EQ(stream->GetHandler(), nullptr);
    }
}

// The header is written for the short payload, so only the directory tells
// that files are missing: the stream still fails, and nothing is written.
TEST_F(WebStreamTest, APayloadShorterThanItsDirectoryHasABadLength)
{
    const std::string whole = archivefixtures::LegacyPayload(kTwoFiles);
    // The cut takes bytes from the end, while the directory stands in front and still lists both
    // files at full size.
    const std::string shortPayload = whole.substr(0, whole.size() - 100);
    // A directory that alone names a file past the payload.
    const std::string pastEnd = HandPayload({{"CAB-aaaa", 4 + 9 + 8, 1000}}, std::string(64, 'x'));
    struct Case
    {
        const char* label;
        std::string payload;
        // The end of the furthest file according to the directory. For the hand-written payload
        // that is 21 + 1000 = 1021, while only 21 + 64 = 85 bytes exist.
        uint64_t promised;
    };
    const Case cases[] = {
        {"100 bytes short", shortPayload, whole.size()},
        {"file past the end", pastEnd, 4 + 9 + 8 + 1000},
    };
    for (const Case& c : cases)
        for (bool compressed : {false, true})
            for (uint32_t version : {1u, 3u})
                for (size_t piece : {size_t(0), size_t(40000)})
                {
                    SCOPED_TRACE(testing::Message()
                                 << c.label << " compressed " << compressed << " version " << version << " piece " << piece);
                    LegacyOptions options;
                    options.compressed = compressed;
                    options.version = version;
                    StreamPtr stream = MakeStream();
                    FeedInPieces(*stream, archivefixtures::WriteLegacyPayload(c.payload, options), piece);
                    EXPECT_TRUE(stream->IsFinished());
                    EXPECT_EQ(stream->GetError(), "Bad file length.");
                    EXPECT_EQ(stream->GetHandler(), nullptr);
                    // The output handler is there even for a failed stream, unlike the handler
                    // checked above, which stays null. It tells how much was promised and how much
                    // came.
                    ASSERT_NE(stream->GetOutputHandler(), nullptr);
                    EXPECT_EQ(stream->GetOutputHandler()->GetExpectedSize(), c.promised);
                    EXPECT_LT(stream->GetOutputHandler()->GetProcessedSize(), c.promised);
                    EXPECT_TRUE(stream->GetOutputHandler()->GetOutputFolder().empty());
                    EXPECT_FALSE(IsFileOrDirectoryCreated("mem:/CAB-first"));
                }
}

TEST_F(WebStreamTest, StreamErrorsAreReported)
{
    LegacyOptions web;
    // A header whose payload holds only 12 bytes of the LZMA header.
    std::string shortLzma = archivefixtures::WriteLegacy(kTwoFiles, web);
    WebStreamHeader header;
    // The header size found here serves the other two streams as well, since all three are packed
    // from the same files with the same options.
    ASSERT_EQ(LegacyWebStream::ParseHeader(header, shortLzma.data(), shortLzma.size()), 0);
    // An LZMA header takes 13 bytes, so 12 bytes after the stream header leave it one short; the
    // expected message names both numbers.
    shortLzma.resize(header.fields.headerSize + 12);
    std::string badProps = archivefixtures::WriteLegacy(kTwoFiles, web);
    badProps[header.fields.headerSize] = char(0xff); // lc/lp/pb out of range
    std::string garbage = archivefixtures::WriteLegacy(kTwoFiles, web);
    // The 13 bytes of the LZMA header are left intact, so its properties decode and the failure
    // comes from the data behind them.
    for (size_t i = header.fields.headerSize + 13; i < garbage.size(); ++i)
        garbage[i] = char(i * 7);
    struct Case
    {
        const char* label;
        std::string bytes;
        std::string error;
    };
    const Case cases[] = {
        {"not a stream", "VelkaFS\0 and more", "Invalid Velka Web File (Can't parse header)."},
        {"LZMA header cut", shortLzma, "Invalid Velka Web File (LZMA header to short, got 12, needed 13)."},
        {"bad properties", badProps, "Invalid Velka Web File (Couldn't Decode LZMA Header, Error 4, props: ff"},
        {"garbage data", garbage, "Invalid Velka Web File"},
    };
    for (const Case& c : cases)
    {
        StreamPtr stream = MakeStream();
        FeedInPieces(*stream, c.bytes, 0);
        EXPECT_TRUE(stream->HasError()) << c.label;
        // Only the beginning is compared, because some messages go on with details that the table
        // does not spell out.
        EXPECT_EQ(stream->GetError().substr(0, c.error.size()), c.error) << c.label << ": " << stream->GetError();
    }
}

// Names that would leave the output folder, and directories that do not fit
// the payload, fail before anything is written.
TEST_F(WebStreamTest, HostileDirectoriesAreRefused)
{
    const std::string data(64, 'x');
    const uint32_t base = 4 + 9 + 8; // one entry of an 8-character name
    const std::vector<std::string> names = {"../x", "/abs/x", "C:\\x", "a\\b", "a/./b", "a//b", "", "a/..", "a/"};
    std::vector<std::string> payloads;
    // Offset 40 and size 4 fit each of these payloads, so the name is the only ground for refusal.
    // With ../x the directory takes 4 + 5 + 8 = 17 bytes and the payload 81.
    for (const std::string& name : names)
        payloads.push_back(HandPayload({{name, 40, 4}}, data));
    payloads.push_back(HandPayload({{"CAB-aaaa", base, 8}, {"CAB-bbbb", base + 4, 8}}, data)); // overlapping
    payloads.push_back(HandPayload({{"CAB-aaaa", base, 1}, {"CAB-aaaa", base + 2, 1}}, data)); // the same name twice
    std::string hugeCount;
    archivefixtures::AppendU32(hugeCount, 0xfffffff0u);
    payloads.push_back(hugeCount + data); // a count no payload of this size holds
    for (bool compressed : {true, false})
        for (size_t i = 0; i < payloads.size(); ++i)
        {
            LegacyOptions options;
            options.compressed = compressed;
            StreamPtr stream = MakeStream();
            FeedInPieces(*stream, archivefixtures::WriteLegacyPayload(payloads[i], options), 0);
            EXPECT_EQ(stream->GetError(), "Invalid Velka Web File (Can't read Directory).") << i << " " << compressed;
            EXPECT_TRUE(stream->GetOutputHandler()->GetOutputFolder().empty()) << i;
            // The escaped file is looked for both at the root of the memory file system and in the
            // working directory.
            EXPECT_FALSE(IsFileOrDirectoryCreated("mem:/x"));
            EXPECT_FALSE(IsFileOrDirectoryCreated("x"));
        }
}

TEST_F(WebStreamTest, EmptyFilesAndSharedPiecesAreWritten)
{
    // A zero-size file, a directory arriving in several pieces, and files
    // packed so that one piece spans three of them.
    const Files files = {{"CAB-e", ""}, {"a", "12"}, {"b", "3"}, {"c/d", std::string(5000, 'd')}, {"z", ""}};
    // A feed of 3 bytes cannot hold a whole 4-byte field, so numbers have to be put together
    // across feeds.
    for (bool compressed : {true, false})
        for (size_t piece : {size_t(3), size_t(0)})
        {
            LegacyOptions options;
            options.compressed = compressed;
            // The right CRC is passed in, so the empty files and the cuts must not disturb the
            // checksum either.
            StreamPtr stream = MakeStream(ZlibCRC(files));
            FeedInPieces(*stream, archivefixtures::WriteLegacy(files, options), piece);
            ExpectWritten(*stream, files);
        }
}

TEST_F(WebStreamTest, LevelsCountAsTheyArrive)
{
    const Files files = {{"CAB-l", std::string(400000, 'l')}, {"CAB-l.resS", archivefixtures::MakeCompressibleBytes(400000, 3)}};
    // Taking the 800000 bytes of content from the payload size leaves the size of the directory.
    const uint32_t directory = uint32_t(archivefixtures::LegacyPayload(files).size() - 800000);
    LegacyOptions options;
    // In a stored stream the fed bytes match the payload bytes one to one, which makes it possible
    // to work out below which level a feed has passed.
    options.compressed = false;
    // Level ends count from the start of the payload, so the directory is added: the first level
    // ends with the first file, and the second takes in the rest.
    options.levelEnds = {directory + 400000};
    options.levelsRequired = 1;
    const std::string bytes = archivefixtures::WriteLegacy(files, options);
    WebStreamHeader header;
    ASSERT_EQ(LegacyWebStream::ParseHeader(header, bytes.data(), bytes.size()), 0);
    StreamPtr stream = MakeStream();
    EXPECT_EQ(stream->GetProgressOfRequiredLevels(), 0.0f);
    // Four whole chunks, more than the first level: it is counted, the
    // second is not.
    const size_t part = 4 * kWebStreamChunkSize + 1000;
    // Guards the sizes chosen above. Whoever changes them must also keep the first part smaller
    // than the whole stream, as the second feed is the difference of the two.
    ASSERT_GT(4 * kWebStreamChunkSize, header.fields.headerSize + directory + 400000);
    stream->Feed(bytes.data(), part, false);
    // The count is polled, with UpdateProgress called before each look at it, because the feed
    // does not promise that the chunks are dealt with when it returns.
    ASSERT_TRUE(WaitUntil([&] {
        stream->UpdateProgress();
        return stream->GetLevelsReady() == 1;
    }));
    EXPECT_TRUE(stream->IsReady());
    EXPECT_EQ(stream->GetProgressForScene(0), 1.0f);
    EXPECT_LT(stream->GetProgressForScene(1), 1.0f);
    EXPECT_EQ(LegacyWebStream::GetLiveStreamCount(), 1u);
    {
        // There are two scenes, 0 and 1, so index 2 is out of range: it answers 0 and logs once.
        // The capture is kept to this block so that it sees just that message.
        LogCapture log;
        EXPECT_EQ(stream->GetProgressForScene(2), 0.0f);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"GetProgressForScene scene index is out of range"});
    }
    stream->Feed(bytes.data() + part, bytes.size() - part, true);
    stream->WaitAndUpdate();
    EXPECT_EQ(stream->GetLevelsReady(), 2);
    // Every level arrived: the stream leaves the list of live streams.
    EXPECT_EQ(LegacyWebStream::GetLiveStreamCount(), 0u);
}

TEST_F(WebStreamTest, NoRequiredLevelsMeansReadyWithoutComplaint)
{
    LegacyOptions options;
    options.levelsRequired = 0;
    StreamPtr stream = MakeStream();
    // The capture starts before the feed, so complaints made while loading count as well as those
    // from the progress call, which has to answer 1 for zero required levels.
    LogCapture log;
    FeedInPieces(*stream, archivefixtures::WriteLegacy(kTwoFiles, options), 0);
    EXPECT_EQ(stream->GetProgressOfRequiredLevels(), 1.0f);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(WebStreamTest, ATenthBufferWaitsOnlyWhileTheDecoderRuns)
{
    // Ten chunks' worth after the decoder ended (stop or error): Feed
    // holds nine buffers, drops the rest and returns.
    const std::string bytes(10 * kWebStreamChunkSize, 'q');
    {
        StreamPtr stream = MakeStream();
        // Aborting first means nothing will ever take a buffer, so a Feed that waited for room
        // would hang the test here.
        stream->Abort();
        stream->Feed(bytes.data(), bytes.size(), false);
        EXPECT_EQ(stream->GetHeldChunkCount(), kWebStreamMaxChunks);
    }
    {
        StreamPtr stream = MakeStream();
        stream->Feed("not a stream", 12, false);
        stream->Feed(bytes.data(), bytes.size(), false);
        // Checked without WaitAndUpdate: the error has to be visible by the time the second Feed
        // returns.
        EXPECT_TRUE(stream->HasError());
        EXPECT_LE(stream->GetHeldChunkCount(), kWebStreamMaxChunks);
    }
    // Both streams are released by now, and the buffers kept for reuse must not exceed the pool's
    // limit.
    EXPECT_LE(LegacyWebStream::GetPooledBufferCount(), size_t(kWebStreamPoolSize));
}

TEST_F(WebStreamTest, ContainedNamesAreCheckedComponentByComponent)
{
    // Dots are refused only as a whole component: ..a/b. passes, while .., . and an empty
    // component do not. A drive prefix fails even without a slash, as in C:x.
    const std::pair<const char*, bool> cases[] = {
        {"CAB-x", true}, {"a/b/c.resS", true}, {"..a/b.", true}, {"", false},     {"../x", false}, {"/abs/x", false}, {"C:\\x", false},
        {"C:x", false},  {"a\\b", false},      {"a/./b", false}, {"a//b", false}, {"a/..", false}, {".", false},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(IsSafeContainedName(std::string(name)), safe) << name;
}

// Parallel streams share the one dictionary buffer; the others allocate
// their own.
TEST_F(WebStreamTest, WebStreamStressParallelStreamsShareTheDictionary)
{
    LegacyOptions options;
    // The dictionary is as large as the shared buffer, which makes all four streams candidates for
    // it at the same time.
    options.lzmaDictionary = uint32_t(kWebStreamSharedDictionarySize);
    options.lzmaLevel = 1;
    std::vector<Files> contents;
    std::vector<std::string> streams;
    for (int i = 0; i < 4; ++i)
    {
        contents.push_back({{"CAB-p" + std::to_string(i), archivefixtures::MakeCompressibleBytes(200000, 10 + i)}});
        streams.push_back(archivefixtures::WriteLegacy(contents.back(), options));
    }
    std::vector<StreamPtr> made;
    for (int i = 0; i < 4; ++i)
        made.push_back(MakeStream());
    std::vector<std::thread> feeders;
    // The index is captured by value because the loop goes on changing it. The vectors are
    // captured by reference, so made and streams must be complete before the first thread starts.
    for (int i = 0; i < 4; ++i)
        feeders.emplace_back([&, i] { FeedInPieces(*made[i], streams[i], 16384); });
    for (std::thread& feeder : feeders)
        feeder.join();
    for (int i = 0; i < 4; ++i)
        ExpectWritten(*made[i], contents[i]);
    // The streams are still alive here, so the shared buffer has to be given back when decoding
    // ends and not only on release.
    EXPECT_FALSE(IsWebStreamSharedDictionaryInUse());
}

TEST_F(WebStreamTest, WebStreamStressAbortWhileFeeding)
{
    const std::string bytes = archivefixtures::WriteLegacy(kTwoFiles, LegacyOptions());
    for (int round = 0; round < 5; ++round)
    {
        StreamPtr stream = MakeStream();
        // The end flag is never set, so whatever the timing of the abort, the stream has no way to
        // finish.
        std::thread feeder([&] {
            for (size_t at = 0; at < bytes.size(); at += 1000)
                stream->Feed(bytes.data() + at, std::min<size_t>(1000, bytes.size() - at), false);
        });
        stream->Abort();
        // A feeder stuck waiting for a free buffer after the abort would hang this join. It also
        // has to come before the end of the round, since the thread uses the stream by reference.
        feeder.join();
        // The feeder came back; the stream never finished.
        EXPECT_EQ(stream->GetHandler(), nullptr);
        EXPECT_LE(stream->GetHeldChunkCount(), kWebStreamMaxChunks);
    }
}
} // namespace
