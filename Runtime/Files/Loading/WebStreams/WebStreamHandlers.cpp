/*
 * Turns the payload of a web stream into files. LZMA payloads are decoded, stored ones are taken
 * as they are, and both pass through WriteDecodedData in payload order. Bytes are collected until
 * the directory at the payload's start parses; then the output folder and the empty files are
 * made, and WriteRanges cuts the data along the files' ranges. Finish, called after the last Feed,
 * checks the directory and the CRC before it completes the output. Once an error is stored, Feed
 * takes no more data, and the output folder is removed with the handler.
 */
#include "Runtime/Files/Loading/WebStreams/WebStreamHandlers.h"

#include <lzma/LzmaDec.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Files/Archive/ArchiveStorageHeader.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"

namespace
{
const char* const kCantReadDirectory = "Invalid Velka Web File (Can't read Directory).";
// 5 property bytes and 8 bytes of uncompressed size.
constexpr size_t kLzmaHeaderSize = 13;
// A dictionary is never larger than what it decodes; past this the header
// is refused rather than allocated.
constexpr uint32_t kMaxDictionary = 64u << 20;

// The one dictionary buffer shared by the decoders, handed to the first
// that asks for exactly its size.
Mutex s_DictionaryMutex;
void* s_SharedDictionary = nullptr;
bool s_SharedDictionaryInUse = false;

// When two decoders want the shared size at once, the first gets the shared buffer and the second
// an allocation of its own. DictionaryFree tells the two apart by address.
void* DictionaryAlloc(void*, size_t size)
{
    if (size == 0)
        return nullptr;
    if (size == kWebStreamSharedDictionarySize)
    {
        Mutex::AutoLock lock(s_DictionaryMutex);
        if (!s_SharedDictionaryInUse)
        {
            if (s_SharedDictionary == nullptr)
                s_SharedDictionary = VELKA_MALLOC_ALIGNED(kMemFile, size, 16);
            s_SharedDictionaryInUse = true;
            return s_SharedDictionary;
        }
    }
    return VELKA_MALLOC_ALIGNED(kMemFile, size, 16);
}

// The shared buffer is only marked free and kept for the next decoder;
// ReleaseWebStreamSharedDictionary is what returns its memory.
void DictionaryFree(void*, void* address)
{
    if (address == nullptr)
        return;
    {
        Mutex::AutoLock lock(s_DictionaryMutex);
        if (address == s_SharedDictionary)
        {
            s_SharedDictionaryInUse = false;
            return;
        }
    }
    VELKA_FREE(kMemFile, address);
}

ISzAlloc s_DictionaryAlloc = {DictionaryAlloc, DictionaryFree};

// Memory folder choice and creation are one step for parallel streams.
Mutex s_MemoryFolderMutex;

std::string FormatError(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatError(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}
} // namespace

bool ReleaseWebStreamSharedDictionary()
{
    Mutex::AutoLock lock(s_DictionaryMutex);
    if (s_SharedDictionaryInUse)
        return false;
    VELKA_FREE(kMemFile, s_SharedDictionary);
    s_SharedDictionary = nullptr;
    return true;
}

bool IsWebStreamSharedDictionaryInUse()
{
    Mutex::AutoLock lock(s_DictionaryMutex);
    return s_SharedDictionaryInUse;
}

// Accepts only relative names whose parts are all real names, because they are appended to the
// output folder. "a/b" and "..x" pass; "/a", "C:a", "a//b" and "a/../b" are refused.
bool IsSafeContainedName(const char* name, size_t length)
{
    if (length == 0 || name[0] == '/')
        return false;
    if (length >= 2 && name[1] == ':')
        return false;
    if (std::memchr(name, '\\', length) != nullptr || std::memchr(name, '\0', length) != nullptr)
        return false;
    size_t begin = 0;
    // Runs once more when begin equals length, so that the empty part after a trailing slash, as
    // in "a/", is refused too.
    while (begin <= length)
    {
        const char* slash = static_cast<const char*>(std::memchr(name + begin, '/', length - begin));
        const size_t end = slash ? size_t(slash - name) : length;
        const size_t size = end - begin;
        if (size == 0 || (size == 1 && name[begin] == '.') || (size == 2 && name[begin] == '.' && name[begin + 1] == '.'))
            return false;
        begin = end + 1;
    }
    return true;
}

// ---------------------------------------------------------------------------

WebStreamOutputHandler::WebStreamOutputHandler(uint32_t expectedCRC) : m_ExpectedCRC(expectedCRC) {}

WebStreamOutputHandler::~WebStreamOutputHandler() { RemoveOutput(); }

// Closes the open file and the lock before deleting the folder that holds them. An empty
// m_OutputFolder means that no folder was made, and nothing is deleted.
void WebStreamOutputHandler::RemoveOutput()
{
    if (m_Open.IsValid())
        m_Open.Close();
    m_OpenIndex = -1;
    if (m_OutputFolder.empty() || !IsDirectoryCreated(m_OutputFolder.c_str()))
        return;
    ReleaseLockFile();
    // Everything in it was written by this handler; names were checked to
    // stay inside, so the folder holds all of it.
    DeleteFileOrDirectory(m_OutputFolder.c_str(), true);
}

void WebStreamOutputHandler::ReleaseLockFile()
{
    if (m_Lock.IsValid())
    {
        m_Lock.Close();
        DeleteFileOrDirectory(AppendPathName(m_OutputFolder, "__lock").c_str(), false);
    }
}

// Changes only the table and moves no file. Entries without a path are files not completely
// written and stay that way.
void WebStreamOutputHandler::MoveWrittenPaths(const VelkaStr& to)
{
    Mutex::AutoLock lock(m_TableMutex);
    for (WebStreamFileEntry& entry : m_Table)
        if (!entry.writtenPath.empty())
            entry.writtenPath = AppendPathName(to, entry.name);
}

void WebStreamOutputHandler::SetError(const std::string& text)
{
    if (m_Error.empty())
        m_Error = text;
}

// The range keeps its table index because the ranges are sorted later while the table stays in
// directory order. The end is exclusive.
void WebStreamOutputHandler::AddFile(const VelkaStr& name, uint32_t start, uint64_t end)
{
    m_Table.push_back({name, VelkaStr()});
    m_Ranges.push_back({name, m_Table.size() - 1, start, end});
}

// Called again with a longer buffer until the directory is complete, so each try starts by
// clearing both lists. False with needMore set asks for more bytes; false without it is a failure,
// with the error stored and both lists empty.
bool WebStreamOutputHandler::ParseDirectory(const uint8_t* bytes, size_t length, bool& needMore)
{
    Mutex::AutoLock lock(m_TableMutex);
    needMore = false;
    m_Table.clear();
    m_Ranges.clear();
    const uint64_t expected = GetPayloadSize();
    ArchiveSource source(bytes, length);
    ArchiveNodeArray nodes(kMemFile);
    const int read = ReadLegacyDirectory(source, nodes);
    if (read != 0)
    {
        // The whole payload is there and still no directory, or the count
        // cannot fit the payload at all.
        uint32_t count = 0;
        ArchiveSource head(bytes, length);
        // A count that cannot fit is refused as soon as its 4 bytes are there, instead of
        // collecting the payload to its end. A count that is not readable yet passes as fitting.
        const bool countFits = !head.ReadU32(count) || 4 + uint64_t(count) * kLegacyNodeMinSize <= expected;
        if (read == 1 && length < expected && countFits)
        {
            needMore = true;
            return false;
        }
        SetError(kCantReadDirectory);
        return false;
    }
    std::set<VelkaStr> names;
    uint64_t directoryEnd = 0;
    for (const ArchiveNode& node : nodes)
    {
        const uint64_t end = node.offset + node.size;
        directoryEnd = std::max(directoryEnd, end);
        // A repeated name is refused as well, since both entries would be written to the same
        // file.
        if (!IsSafeContainedName(node.path.data(), node.path.size()) || !names.insert(node.path).second)
        {
            m_Table.clear();
            m_Ranges.clear();
            SetError(kCantReadDirectory);
            return false;
        }
        AddFile(node.path, static_cast<uint32_t>(node.offset), end);
    }
    // Written in payload order; ranges that share bytes are refused.
    std::vector<size_t> order(m_Ranges.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // WriteRanges has one open file and walks the ranges in this order, so a file can be completed
    // before the next is opened. Equal starts keep directory order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return m_Ranges[a].start < m_Ranges[b].start; });
    std::vector<FileRange> sorted;
    sorted.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i)
    {
        FileRange range = m_Ranges[order[i]];
        if (!sorted.empty() && range.start < sorted.back().end && range.end > range.start)
        {
            m_Table.clear();
            m_Ranges.clear();
            SetError(kCantReadDirectory);
            return false;
        }
        sorted.push_back(range);
    }
    m_Ranges.swap(sorted);
    m_DirectoryEnd.store(directoryEnd, std::memory_order_release);
    // Files that reach past the payload can never be complete: the stream
    // fails now, before anything is written or space is made in the cache.
    if (directoryEnd > expected)
    {
        m_Table.clear();
        m_Ranges.clear();
        SetError(kWebStreamBadFileLength);
        return false;
    }
    return true;
}

// WriteRanges passes over empty ranges, so no piece of payload would ever create these files.
bool WebStreamOutputHandler::CreateEmptyFiles()
{
    for (FileRange& range : m_Ranges)
    {
        if (range.end != range.start)
            continue;
        const VelkaStr path = AppendPathName(m_OutputFolder, range.name);
        GetFileSystem()->CreateDirectoryRecursive(DeleteLastPathNameComponent(path).c_str());
        File file;
        if (!file.Open(path.c_str(), kFileOpenWrite))
        {
            SetError(GetKind() == kRawMemory ? "Couldn't create cache file in memory!" : "Couldn't open the cache file!");
            return false;
        }
        file.Close();
        m_Table[range.tableIndex].writtenPath = path;
    }
    return true;
}

// Writes the part of each file that lies in this piece. For 500 bytes at position 1,000 and a file
// from 1,200 to 2,000, from is 1,200 and to is 1,500: 300 bytes starting at bytes + 200 go to file
// offset 0. The piece at 1,500 then continues at offset 300.
bool WebStreamOutputHandler::WriteRanges(const uint8_t* bytes, size_t count, uint64_t position)
{
    const uint64_t pieceEnd = position + count;
    for (size_t i = 0; i < m_Ranges.size(); ++i)
    {
        FileRange& range = m_Ranges[i];
        if (range.end <= position || range.start >= pieceEnd || range.end == range.start)
            continue;
        const uint64_t from = std::max<uint64_t>(range.start, position);
        const uint64_t to = std::min(range.end, pieceEnd);
        const VelkaStr path = AppendPathName(m_OutputFolder, range.name);
        if (m_OpenIndex != int(i))
        {
            if (m_Open.IsValid())
                m_Open.Close();
            GetFileSystem()->CreateDirectoryRecursive(DeleteLastPathNameComponent(path).c_str());
            if (!m_Open.Open(path.c_str(), kFileOpenWrite))
            {
                m_OpenIndex = -1;
                SetError(GetKind() == kRawMemory ? "Couldn't create cache file in memory!" : "Couldn't open the cache file!");
                return false;
            }
            m_OpenIndex = int(i);
        }
        const uint8_t* data = bytes + (from - position);
        const uint32_t size = static_cast<uint32_t>(to - from);
        if (!m_Open.WriteAt(from - range.start, data, size))
        {
            SetError("Couldn't write to the cache file!");
            return false;
        }
        m_TotalWritten += size;
        // Without an expected CRC nothing reads it.
        if (m_ExpectedCRC != 0)
            m_CRC = CRC32Update(m_CRC, data, size);
        if (to == range.end)
        {
            // Closed before the path enters the table, because a writtenPath stands for a file
            // that is whole.
            m_Open.Close();
            m_OpenIndex = -1;
            Mutex::AutoLock lock(m_TableMutex);
            m_Table[range.tableIndex].writtenPath = path;
        }
    }
    return true;
}

// Takes payload bytes strictly in order: position is the number of bytes processed before this
// call. While the directory is incomplete it only collects and returns true; false ends the
// feeding.
bool WebStreamOutputHandler::WriteDecodedData(const uint8_t* bytes, size_t count)
{
    const uint64_t position = GetProcessedSize();
    bool ok = true;
    if (!m_DirectoryParsed)
    {
        m_Collected.append(reinterpret_cast<const char*>(bytes), count);
        bool needMore = false;
        if (ParseDirectory(reinterpret_cast<const uint8_t*>(m_Collected.data()), m_Collected.size(), needMore))
        {
            m_DirectoryParsed = true;
            ok = PrepareOutput();
            if (ok)
            {
                SetFileFlags(m_OutputFolder.c_str(), 3, 3);
                ok = m_Lock.Open(AppendPathName(m_OutputFolder, "__lock").c_str(), kFileOpenWrite);
                if (!ok)
                    SetError("Couldn't create cache directory!");
            }
            m_CRC = kCRC32Start;
            // The collected bytes start at payload position 0 and may hold
            // the start of the files already.
            if (ok)
                ok = CreateEmptyFiles() && WriteRanges(reinterpret_cast<const uint8_t*>(m_Collected.data()), m_Collected.size(), 0);
            std::string().swap(m_Collected);
        }
        else
            ok = needMore;
    }
    else
        ok = WriteRanges(bytes, count, position);
    // Raised only after writing, because the main thread takes a level as arrived once this value
    // reaches its end, and its files must be there by then.
    m_Processed.store(position + count, std::memory_order_release);
    return ok;
}

// The folder is named after the first file if that name holds one of the three prefixes: "CAB-12"
// gives "mem:/CAB-12". If that folder exists already, or there is no such prefix, the first free
// number from 1 to 9,999 is taken, as in "mem:/VelkaWebStream-1". m_OutputFolder is set only for a
// folder created here, so RemoveOutput does not delete that of another stream.
bool WebStreamOutputHandler::PrepareMemoryOutput()
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
    {
        SetError("Couldn't create cache directory!");
        return false;
    }
    fileSystem->MountMemoryFileSystem();
    Mutex::AutoLock lock(s_MemoryFolderMutex);
    if (!m_Ranges.empty() || !m_Table.empty())
    {
        const VelkaStr first = GetLastPathNameComponent(m_Table.front().name);
        if (first.find("CAB-") != VelkaStr::npos || first.find("BuildPlayer-") != VelkaStr::npos ||
            first.find("CustomAssetBundle-") != VelkaStr::npos)
        {
            const VelkaStr folder = VelkaStr("mem:/") + first;
            if (!IsFileOrDirectoryCreated(folder.c_str()) && fileSystem->CreateDirectoryRecursive(folder.c_str()))
            {
                m_OutputFolder = folder;
                return true;
            }
        }
    }
    for (int number = 1; number <= 9999; ++number)
    {
        const VelkaStr folder = VelkaStr("mem:/VelkaWebStream-") + std::to_string(number).c_str();
        if (!IsFileOrDirectoryCreated(folder.c_str()) && fileSystem->CreateDirectoryRecursive(folder.c_str()))
        {
            m_OutputFolder = folder;
            return true;
        }
    }
    SetError("Couldn't create cache directory!");
    return false;
}

// Does nothing after an abort or an error. An expected CRC of 0 means no check; otherwise a
// mismatch returns before FinishOutput, so the output is not completed.
void WebStreamOutputHandler::Finish()
{
    if (m_Aborted || HasError())
        return;
    if (!m_DirectoryParsed)
    {
        SetError(kCantReadDirectory);
        return;
    }
    if (m_ExpectedCRC != 0)
    {
        const uint32_t calculated = CRC32Finish(m_CRC);
        if (calculated != m_ExpectedCRC)
        {
            SetError(FormatError("CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load AssetBundle", m_ExpectedCRC,
                                 calculated));
            return;
        }
    }
    FinishOutput();
}

// Only sets the flag that Feed and Finish test; files already written stay until RemoveOutput.
void WebStreamOutputHandler::Abort() { m_Aborted = true; }

// ---------------------------------------------------------------------------

struct LzmaWebStreamHandler::Decoder
{
    CLzmaDec state;
};

LzmaWebStreamHandler::LzmaWebStreamHandler(uint32_t expectedCRC) : WebStreamOutputHandler(expectedCRC) {}

LzmaWebStreamHandler::~LzmaWebStreamHandler() { FreeDecoder(); }

// Has to use the same allocator as LzmaDec_Allocate, so that a borrowed shared dictionary is
// handed back. The swap frees the output buffer's memory, which clear would keep. A second call
// finds nothing to free.
void LzmaWebStreamHandler::FreeDecoder()
{
    if (m_Decoder != nullptr)
    {
        LzmaDec_Free(&m_Decoder->state, &s_DictionaryAlloc);
        VELKA_DELETE(m_Decoder, kMemFile);
        m_Decoder = nullptr;
    }
    std::vector<uint8_t>().swap(m_Output);
}

void LzmaWebStreamHandler::Feed(const void* bytes, size_t length)
{
    if (m_Aborted || HasError())
        return;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    if (!m_Initialized)
    {
        // A header split over pieces is collected; too short only once the
        // stream ends (Finish).
        const size_t take = std::min(length, kLzmaHeaderSize - m_HeaderBytes.size());
        // With pieces of 10 and 100 bytes, the first gives 10 header bytes and the second 3, and
        // its other 97 are decoded below.
        m_HeaderBytes.append(reinterpret_cast<const char*>(in), take);
        in += take;
        length -= take;
        if (m_HeaderBytes.size() < kLzmaHeaderSize)
            return;
        const uint8_t* header = reinterpret_cast<const uint8_t*>(m_HeaderBytes.data());
        uint64_t size = 0;
        for (int i = 0; i < 8; ++i)
            size |= uint64_t(header[5 + i]) << (8 * i);
        m_ExpectedSize = uint32_t(size);
        uint8_t props[LZMA_PROPS_SIZE];
        std::memcpy(props, header, LZMA_PROPS_SIZE);
        // Bytes 1 to 4 hold the dictionary size, lowest byte first. Unless it is the shared size,
        // 16,777,216 shrinks to 1,000,000 for that many expected bytes, and to 4,096 for 1,000 of
        // them.
        uint32_t dictionary = props[1] | (props[2] << 8) | (props[3] << 16) | (uint32_t(props[4]) << 24);
        // Matches never reach past what is decoded, so a smaller window
        // decodes the same bytes.
        if (dictionary > m_ExpectedSize && dictionary != kWebStreamSharedDictionarySize)
            dictionary = std::max<uint32_t>(uint32_t(m_ExpectedSize), 4096);
        m_Decoder = VELKA_NEW(Decoder, kMemFile)();
        // LzmaDec_Allocate frees what the state already points to, so the pointers must be cleared
        // first.
        LzmaDec_Construct(&m_Decoder->state);
        // LzmaDec_Allocate reads the dictionary size from props, so the chosen one is written
        // back; the error text below shows the header's own bytes.
        for (int i = 0; i < 4; ++i)
            props[1 + i] = uint8_t(dictionary >> (8 * i));
        const SRes result = dictionary > kMaxDictionary ? SZ_ERROR_UNSUPPORTED
                                                        : LzmaDec_Allocate(&m_Decoder->state, props, LZMA_PROPS_SIZE, &s_DictionaryAlloc);
        if (result != SZ_OK)
        {
            VELKA_DELETE(m_Decoder, kMemFile);
            m_Decoder = nullptr;
            SetError(FormatError("Invalid Velka Web File (Couldn't Decode LZMA Header, Error %d, props: %02x%02x%02x%02x%02x)", int(result),
                                 header[0], header[1], header[2], header[3], header[4]));
            return;
        }
        LzmaDec_Init(&m_Decoder->state);
        m_Output.resize(kWebStreamOutputPieceSize);
        m_Initialized = true;
    }
    if (m_Decoder == nullptr)
        return;
    static const uint8_t kNoInput = 0;
    if (length == 0)
        in = &kNoInput;
    while (m_Decoded < m_ExpectedSize && !HasError())
    {
        // Capping at the remaining size keeps the output from passing m_ExpectedSize; input after
        // that is ignored.
        SizeT room = SizeT(std::min<uint64_t>(kWebStreamOutputPieceSize, m_ExpectedSize - m_Decoded));
        // Both sizes go in as limits and come back as the amounts used. LZMA_FINISH_ANY allows the
        // output to stop in mid-stream when the buffer is full.
        SizeT consumed = length;
        ELzmaStatus status;
        if (LzmaDec_DecodeToBuf(&m_Decoder->state, m_Output.data(), &room, in, &consumed, LZMA_FINISH_ANY, &status) != SZ_OK)
        {
            SetError("Invalid Velka Web File (Decompression Failure).");
            return;
        }
        in += consumed;
        length -= consumed;
        if (room == 0)
        {
            // No output and no input used means that the decoder waits for the next Feed. Input
            // used without output is not an end, so the loop goes on.
            if (consumed == 0 || status == LZMA_STATUS_FINISHED_WITH_MARK)
                break;
            continue;
        }
        m_Decoded += room;
        if (!WriteDecodedData(m_Output.data(), room))
            return;
    }
}

// The short header is reported first; the base class would call it an unreadable directory.
void LzmaWebStreamHandler::Finish()
{
    if (!m_Aborted && !HasError() && !m_Initialized)
    {
        SetError(FormatError("Invalid Velka Web File (LZMA header to short, got %d, needed %d).", int(m_HeaderBytes.size()),
                             int(kLzmaHeaderSize)));
        return;
    }
    WebStreamOutputHandler::Finish();
    // The files are complete, so the decoder and a borrowed shared dictionary need not stay as
    // long as the handler.
    if (!HasError() && !m_Aborted)
        FreeDecoder();
}

void LzmaWebStreamHandler::Abort()
{
    WebStreamOutputHandler::Abort();
    FreeDecoder();
}

// ---------------------------------------------------------------------------

RawMemoryWebStreamHandler::RawMemoryWebStreamHandler(uint64_t expectedSize, uint32_t expectedCRC)
    : WebStreamOutputHandler(expectedCRC), m_ExpectedSize(expectedSize)
{
}

void RawMemoryWebStreamHandler::Feed(const void* bytes, size_t length)
{
    if (m_Aborted || HasError() || length == 0)
        return;
    // With 1,000 expected and 900 processed, a feed of 300 bytes is cut to 100, and the processed
    // size ends at exactly 1,000, the value the stream's length check compares.
    const uint64_t processed = GetProcessedSize();
    if (processed >= m_ExpectedSize)
    {
        VELKA_ERROR_FORMAT_RETURN(, "Processing more than expected, %d < %d", int(processed), int(m_ExpectedSize));
    }
    // Bytes past the expected end belong to no file.
    length = size_t(std::min<uint64_t>(length, m_ExpectedSize - processed));
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    while (length > 0 && !HasError())
    {
        // Written in pieces, so the processed size grows during a long feed and levels can count
        // as arrived before its end.
        const size_t piece = std::min<size_t>(length, kWebStreamOutputPieceSize);
        if (!WriteDecodedData(in, piece))
            return;
        in += piece;
        length -= piece;
    }
}
