/*
 * Opens an archive container and serves reads from its uncompressed stream, decoding blocks on
 * demand. Open parses the header through Initialize, builds running offset tables that map stream
 * positions to blocks and clips node sizes; Read refuses to work before that is done. Read splits
 * a request by block and hands the pieces to ReadFromBlock, which goes straight to the file for
 * stored blocks and through a cache of decoded entries for compressed ones. Entries are shared
 * between threads by a use count and a busy flag, handed out under m_CacheMutex, while m_FileMutex
 * serialises data reads. In a VelkaWeb stream the directory is itself compressed, so FindFiles
 * finds its nodes only after Read has delivered those bytes.
 */
#include "Runtime/Files/Archive/ArchiveStorageReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/Files/Archive/Decompressor.h"
#include "Runtime/Files/MemoryFileSystem.h"

// One decoded block, or a moving window over a streamed one. An entry is retargeted only when busy
// is won and users is 0, both checked under m_CacheMutex. Whole blocks may have many users at
// once, since their data is fixed after the fill; a streamed entry has one owner, because each
// read can move its window and decoder state.
struct ArchiveStorageReader::CachedBlock
{
    // -1 means the entry holds no block, either because it is new or because its fill failed.
    int blockIndex = -1;
    // Position of data[0] within the block's uncompressed bytes, not within the archive's stream.
    uint32_t windowStart = UINT32_MAX;
    dynamic_array<uint8_t> data{kMemFile};
    // Readers holding the entry, including those still waiting for a fill. Above 0 the entry keeps
    // its memory and is not given to another block.
    std::atomic<int> users{0};
    // 1 while one thread has the entry to itself: during the fill of a whole block, for the full
    // read of a streamed one, and briefly while AcquireCachedBlock weighs it for reuse.
    std::atomic<int> busy{0};
    // Never used: free for reuse at once, whatever the clock reads.
    double lastUsed = -std::numeric_limits<double>::infinity();
    // Decoder state of a streamed block, to be released by the decompressor of contextType. It
    // survives between reads so that sequential reading need not start over.
    void* context = nullptr;
    int contextType = -1;
    dynamic_array<uint8_t> compressed{kMemFile};
    // Bytes of the compressed buffer already given to the decoder. Fresh input is read only when
    // this reaches the buffer's size.
    uint32_t consumed = 0;
    // Bytes of the block's compressed data read from the file so far, and so also the place within
    // the block where the next input read begins.
    uint32_t fetched = 0;
};

// A null time source selects GetTimeSinceStartup. The source is called with m_CacheMutex held, so
// a custom one must not call back into this reader.
ArchiveStorageReader::ArchiveStorageReader(ArchiveTimeSource timeSource)
    : m_Blocks(kMemFile)
    , m_Nodes(kMemFile)
    , m_UncompressedOffsets(kMemFile)
    , m_CompressedOffsets(kMemFile)
    , m_DirectoryComplete(false)
    , m_DirectoryBuffer(nullptr)
    , m_DataOffset(0)
    , m_LzmaSizeSkip(false)
    , m_Opened(false)
    , m_DataAreaSize(0)
    , m_Cache(kMemFile)
    , m_TimeSource(timeSource ? timeSource : GetTimeSinceStartup)
{
    memset(m_Hash, 0, sizeof(m_Hash));
    for (Decompressor*& slot : m_Decompressors)
        slot = nullptr;
}

// Takes no cache lock, so no read may still be running. Stream contexts go back first because
// releasing them needs the decompressors, which are deleted right after.
ArchiveStorageReader::~ArchiveStorageReader()
{
    if (m_DirectoryBuffer)
        m_DirectoryBuffer->Release();
    for (CachedBlock* entry : m_Cache)
        if (entry->context)
            if (Decompressor* decompressor = GetDecompressor(entry->contextType))
                decompressor->ReleaseStreamContext(entry->context);
    for (Decompressor*& slot : m_Decompressors)
        VELKA_DELETE(slot, kMemFile);
    for (CachedBlock* entry : m_Cache)
        VELKA_DELETE(entry, kMemFile);
    m_Accessor.Close();
}

// Locked because a reader may be growing the array. The count does not fall while the reader
// lives: entries are reused, and deleted only in the destructor.
size_t ArchiveStorageReader::GetCachedBlockCount()
{
    Mutex::AutoLock lock(m_CacheMutex);
    return m_Cache.size();
}

// Creates each decompressor on first use and keeps it until the destructor, so callers may go on
// using the pointer after the lock is dropped. One instance serves several threads at once, as
// different blocks can be decoding in parallel. A type outside the slots gives null, which callers
// must handle.
Decompressor* ArchiveStorageReader::GetDecompressor(int type)
{
    if (type < 0 || type >= kDecompressorSlots)
        return nullptr;
    Mutex::AutoLock lock(m_DecompressorMutex);
    if (m_Decompressors[type] == nullptr)
        m_Decompressors[type] = CreateDecompressor(type, kMemFile);
    return m_Decompressors[type];
}

// ---------------------------------------------------------------------------
// Opening

int ArchiveStorageReader::Open(const char* path)
{
    FileEntryData entry(path);
    return Open(entry);
}

// Returns 0 on success, 1 when the file ends too early or a section cannot be placed or unpacked,
// and -1 when the file cannot be opened or its header is refused. Only the -1 cases are logged
// here, so a caller has to report 1 itself. The accessor is closed on every failure.
int ArchiveStorageReader::Open(const FileEntryData& entry)
{
    if (!m_Accessor.Open(entry, kFileOpenRead, 0))
    {
        m_Accessor.Close();
        VELKA_ERROR_FORMAT_RETURN(-1, "Unable to open archive file: %s", entry.GetPath());
    }
    int result = Initialize();
    if (result != 0)
    {
        m_Accessor.Close();
        if (result == -1)
            VELKA_ERROR_FORMAT_RETURN(-1, "Unable to read header from archive file: %s", entry.GetPath());
        return result;
    }
    size_t count = m_Blocks.size();
    // One entry more than there are blocks, so the last one is the end of the stream. Uncompressed
    // sizes 100 and 50 give 0, 100, 150. The sums are 64-bit because many 32-bit sizes can add up
    // past 4 GB.
    m_UncompressedOffsets.resize_uninitialized(count + 1);
    m_CompressedOffsets.resize_uninitialized(count + 1);
    m_UncompressedOffsets[0] = 0;
    m_CompressedOffsets[0] = 0;
    for (size_t i = 0; i < count; ++i)
    {
        m_UncompressedOffsets[i + 1] = m_UncompressedOffsets[i] + m_Blocks[i].uncompressedSize;
        m_CompressedOffsets[i + 1] = m_CompressedOffsets[i] + m_Blocks[i].compressedSize;
    }
    uint64_t fileSize = m_Accessor.Size();
    m_DataAreaSize = fileSize > m_DataOffset ? fileSize - m_DataOffset : 0;
    // The 8 skipped bytes lie in the file but not in the positions ReadRaw is given, so the size
    // of the data area must leave them out too.
    if (m_LzmaSizeSkip)
        m_DataAreaSize = m_DataAreaSize > 8 ? m_DataAreaSize - 8 : 0;
    // Needs the offset tables and m_DataAreaSize, so it cannot move up into Initialize. Nodes
    // parsed later are clipped by TryReadDirectory instead.
    ClipNodesToData(m_Nodes);
    m_Opened = true;
    return 0;
}

uint64_t ArchiveStorageReader::GetReachableDataEnd() const
{
    // The blocks' sizes come from the header; what the file really holds can
    // be less. Past the first block the file cannot fill, nothing is readable.
    uint64_t end = 0;
    // With two stored blocks of 100 bytes and only 150 bytes in the file, the first delivers 100,
    // the second 50, and the loop stops with 150. For compressed blocks the result is an upper
    // bound taken from the most the decoder could produce, since nothing is decoded here.
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        const StorageBlock& block = m_Blocks[i];
        uint64_t offset = m_CompressedOffsets[i];
        uint64_t inFile = offset < m_DataAreaSize ? std::min<uint64_t>(block.compressedSize, m_DataAreaSize - offset) : 0;
        int type = block.GetCompressionType();
        uint64_t deliverable = type == kCompressionNone ? std::min<uint64_t>(block.uncompressedSize, inFile)
                                                        : std::min<uint64_t>(block.uncompressedSize, GetMaxDecompressedSize(type, inFile));
        end += deliverable;
        if (deliverable < block.uncompressedSize)
            break;
    }
    return end;
}

void ArchiveStorageReader::ClipNodesToData(ArchiveNodeArray& nodes) const
{
    // A node larger than the data behind it would have its readers size
    // buffers from the claim; they see the bytes that exist instead.
    uint64_t end = GetReachableDataEnd();
    for (ArchiveNode& node : nodes)
    {
        // The size is compared with what is left after the offset, because offset plus size could
        // wrap around for a forged node. With an end of 150, a node at 120 claiming 50 bytes is
        // cut to 30, and one at 200 to 0.
        if (node.IsDirectory() || (node.offset <= end && node.size <= end - node.offset))
            continue;
        uint64_t size = node.offset < end ? end - node.offset : 0;
        DebugStringToFileFormatted(__FILE__, __LINE__, kWarning, 0, "Archive entry %s claims %llu bytes but the archive holds %llu of them",
                                   node.path.c_str(), static_cast<unsigned long long>(node.size), static_cast<unsigned long long>(size));
        node.size = size;
    }
}

int ArchiveStorageReader::Initialize()
{
    ArchiveSource source(m_Accessor, 0);
    int result = ArchiveStorageHeader::ReadSignature(source, m_Header);
    if (result != 0)
        return result;
    const VelkaStr& signature = m_Header.signature;
    if (signature == kArchiveSignatureFS)
        result = InitializeFS(source);
    else if (signature == kArchiveSignatureArchive)
    {
        m_Header.flags = kArchiveBlocksAndDirectoryCombined;
        result = ArchiveStorageHeader::ReadArchiveHeader(source, m_Header, m_Blocks, m_Nodes, m_DataOffset);
        m_DirectoryComplete = result == 0;
    }
    else if (signature == kArchiveSignatureRaw)
    {
        m_Header.flags = kArchiveBlocksAndDirectoryCombined;
        result = InitializeLegacy(source, false);
    }
    else
    {
        // Clears the compression type and the combined-directory bit, as the directory here is not
        // next to the header but inside the compressed data.
        m_Header.flags &= ~0x7fu;
        result = InitializeLegacy(source, true);
    }
    if (result != 0)
        return result;
    if (!m_Accessor.Seek(static_cast<int64_t>(m_DataOffset), kFileSeekBegin))
        return 1;
    // The compressed data starts with 5 property bytes and an 8-byte size, and ReadRaw hides the
    // size from the decoder. The block shrinks by the same 8 bytes, and this has to happen before
    // Open sums the compressed offsets. A block of 8 bytes or fewer is left alone, so the
    // subtraction cannot wrap.
    if (signature == kArchiveSignatureWeb && !m_Blocks.empty() && m_Blocks[0].compressedSize > 8)
    {
        m_LzmaSizeSkip = true;
        m_Blocks[0].compressedSize -= 8;
    }
    return 0;
}

int ArchiveStorageReader::InitializeLegacy(ArchiveSource& source, bool compressed)
{
    LegacyStreamHeader legacy;
    int result = LegacyStreamHeader::Read(source, legacy);
    if (result != 0)
        return result;
    m_Header.version = legacy.version;
    m_Header.bundleVersion = legacy.bundleVersion;
    m_Header.engineRevision = legacy.engineRevision;
    m_Header.totalSize = legacy.fileSize;
    m_DataOffset = legacy.headerSize;
    // The whole payload is one block, decoded front to back.
    m_Blocks.clear();
    // Without levels there is no block at all, and Read then refuses every request.
    if (!legacy.levelEnds.empty())
    {
        StorageBlock block;
        block.uncompressedSize = legacy.GetUncompressedEnd();
        block.compressedSize = legacy.GetCompressedEnd();
        block.flags = static_cast<uint16_t>((compressed ? kCompressionLzma : kCompressionNone) | kStorageBlockStreamed);
        m_Blocks.push_back(block);
    }
    if (compressed)
    {
        m_DirectoryComplete = false;
        return 0;
    }
    // An uncompressed payload has its directory readable in the file at the data offset, so it is
    // parsed now, and a failure here fails the opening. The compressed form has to wait for
    // decoded bytes.
    ArchiveSource directory(m_Accessor, m_DataOffset);
    result = ReadLegacyDirectory(directory, m_Nodes);
    m_DirectoryComplete = result == 0;
    return result;
}

int ArchiveStorageReader::InitializeFS(ArchiveSource& source)
{
    int result = ArchiveStorageHeader::ReadHeader(source, m_Header);
    if (result != 0)
        return result;
    uint64_t blocksInfo = m_Header.GetBlocksInfoOffset();
    uint64_t fileSize = m_Accessor.Size();
    // Besides catching a section that cannot be placed, this keeps the subtraction from fileSize
    // further down from wrapping.
    if (blocksInfo == UINT64_MAX || blocksInfo > fileSize)
        return 1;
    bool withDirectory = (m_Header.flags & kArchiveBlocksAndDirectoryCombined) != 0;
    int type = m_Header.flags & kCompressionTypeMask;
    if (type == kCompressionNone)
    {
        // A source of its own, because the section may lie at the end of the file instead of where
        // the header source stopped. The directory is read from the same source, as it follows the
        // block table directly.
        ArchiveSource section(m_Accessor, blocksInfo);
        result = ArchiveStorageHeader::ReadBlocksInfo(section, m_Hash, m_Blocks);
        if (result == 0 && withDirectory)
            result = ArchiveStorageHeader::ReadDirectoryInfo(section, m_Nodes);
    }
    else
    {
        Decompressor* decompressor = GetDecompressor(type);
        if (decompressor == nullptr)
            return -1;
        uint32_t compressedSize = m_Header.blocksInfoCompressedSize;
        uint32_t uncompressedSize = m_Header.blocksInfoUncompressedSize;
        // Sizes that the file or the decoder cannot back are refused before
        // anything is allocated for them.
        if (compressedSize > fileSize - blocksInfo || uncompressedSize > GetMaxDecompressedSize(type, compressedSize))
            return 1;
        dynamic_array<uint8_t> packed(kMemTempAlloc), unpacked(kMemTempAlloc);
        packed.resize_uninitialized(compressedSize);
        unpacked.resize_uninitialized(uncompressedSize);
        uint64_t count = 0;
        if (compressedSize > 0 && (!m_Accessor.ReadAt(blocksInfo, compressedSize, packed.data(), &count) || count != compressedSize))
            return 1;
        uint32_t sourceSize = compressedSize, outputSize = uncompressedSize;
        // Output shorter than the header promises is refused, since the buffer was not initialised
        // and its tail would be parsed as garbage.
        if (!decompressor->Decompress(packed.data(), &sourceSize, unpacked.data(), &outputSize) || outputSize != uncompressedSize)
            return 1;
        ArchiveSource section(unpacked.data(), uncompressedSize);
        result = ArchiveStorageHeader::ReadBlocksInfo(section, m_Hash, m_Blocks);
        if (result == 0 && withDirectory)
            result = ArchiveStorageHeader::ReadDirectoryInfo(section, m_Nodes);
    }
    if (result != 0)
        return result;
    m_DirectoryComplete = true;
    m_DataOffset = m_Header.GetDataOffset();
    return 0;
}

// ---------------------------------------------------------------------------
// Reading

bool ArchiveStorageReader::ReadRaw(uint64_t position, uint64_t size, void* destination, uint64_t* bytesRead)
{
    *bytesRead = 0;
    if (size == 0)
        return true; // an empty block may have no buffer at all
    // The data area has one accessor for all threads, so file reads take turns while decoding runs
    // in parallel outside this lock.
    Mutex::AutoLock lock(m_FileMutex);
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (m_LzmaSizeSkip && position < 5)
    {
        // The properties come from the file as they are; the 8-byte size
        // field after them is not part of the presented data.
        uint64_t head = std::min<uint64_t>(size, 5 - position);
        uint64_t count = 0;
        bool ok = m_Accessor.ReadAt(m_DataOffset + position, head, out, &count);
        *bytesRead = count;
        if (!ok || count < head || head == size)
            return ok;
        position += head;
        size -= head;
        out += head;
    }
    // With the size skipped, presented position 5 lies at data offset + 13. A read of 10 bytes
    // from position 3 takes 2 bytes at data offset + 3 above, then 8 bytes at data offset + 13
    // here.
    uint64_t filePosition = m_DataOffset + position + (m_LzmaSizeSkip ? 8 : 0);
    uint64_t count = 0;
    bool ok = m_Accessor.ReadAt(filePosition, size, out, &count);
    *bytesRead += count;
    return ok;
}

// Returns false before Open, for an offset at or past the end, and when a block fails to decode or
// read. Reaching the end of the data early is no failure: the result is true with a smaller count,
// so callers must check bytesRead. On failure the count still covers bytes delivered before it.
bool ArchiveStorageReader::Read(uint64_t offset, uint64_t size, void* destination, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (!m_Opened || m_Blocks.empty())
        return false;
    const uint64_t* begin = m_UncompressedOffsets.begin();
    const uint64_t* end = m_UncompressedOffsets.end();
    // Finds the last block starting at or before the offset. With offsets 0, 100, 150, offset 100
    // gives block 1 and offset 150 gives 2, which is past the last block. An empty block shares
    // its start with the next one and is stepped over. The subtraction cannot wrap, as the first
    // offset is 0.
    size_t block = static_cast<size_t>(std::upper_bound(begin, end, offset) - begin) - 1;
    if (block >= m_Blocks.size())
        return false;

    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t total = 0;
    bool ok = true;
    uint64_t position = offset - m_UncompressedOffsets[block];
    for (; total < size && block < m_Blocks.size(); ++block, position = 0)
    {
        uint64_t want = std::min<uint64_t>(size - total, m_Blocks[block].uncompressedSize - position);
        if (want == 0)
            continue; // an empty block adds nothing to the stream
        uint64_t got = 0;
        if (!ReadFromBlock(static_cast<int>(block), position, want, out + total, &got))
        {
            ok = false;
            total += got;
            break;
        }
        total += got;
        if (got == 0)
            break;
    }
    if (!m_DirectoryComplete && total > 0)
        FeedDirectoryData(offset, destination, total);
    if (bytesRead)
        *bytesRead = total;
    return ok;
}

bool ArchiveStorageReader::ReadFromBlock(int block, uint64_t position, uint64_t size, uint8_t* destination, uint64_t* bytesRead)
{
    *bytesRead = 0;
    const StorageBlock& info = m_Blocks[block];
    // Stored blocks bypass the cache, even when flagged as streamed: there is nothing to decode,
    // and any position can be read directly.
    if (info.GetCompressionType() == kCompressionNone)
    {
        // Stored bytes never reach into the next block, whatever the table says.
        if (position >= info.compressedSize)
            return true;
        size = std::min<uint64_t>(size, info.compressedSize - position);
        return ReadRaw(m_CompressedOffsets[block] + position, size, destination, bytesRead);
    }
    bool streamed = info.IsStreamed();
    int code = 0;
    CachedBlock* entry = FindCachedBlock(block, position);
    if (entry == nullptr)
        entry = AcquireCachedBlock(block, code);
    if (entry == nullptr)
        return code >= 0;

    uint64_t total = 0;
    while (total < size)
    {
        uint64_t at = position + total;
        // Widened to 64 bits because a window near the top of a 4 GB block could wrap in 32.
        uint64_t windowEnd = uint64_t(entry->windowStart) + entry->data.size();
        if (at >= entry->windowStart && at < windowEnd)
        {
            uint64_t piece = std::min(size - total, windowEnd - at);
            memcpy(destination + total, entry->data.data() + (at - entry->windowStart), static_cast<size_t>(piece));
            total += piece;
            continue;
        }
        // Outside its window a whole block has nothing more to give, and a streamed one can only
        // move forward. Going back means a new decode from the block's start, which
        // FindCachedBlock brings about by not offering the entry.
        if (!streamed || at < entry->windowStart)
            break;
        code = DecodeStreamedChunk(*entry);
        if (code != 0 || entry->data.empty())
            break;
    }
    ReleaseCachedBlock(*entry, streamed);
    *bytesRead = total;
    // Code 1, data ending early, counts as success with a short count; negative codes are
    // failures.
    return code >= 0;
}

void ArchiveStorageReader::ReleaseCachedBlock(CachedBlock& entry, bool streamed)
{
    Mutex::AutoLock lock(m_CacheMutex);
    // Stamped before the use is given up, so the entry's idle time counts from the end of this
    // read and not from its start.
    entry.lastUsed = m_TimeSource();
    entry.users.fetch_sub(1, std::memory_order_acq_rel);
    if (streamed)
        entry.busy.store(0, std::memory_order_release);
}

// Returns an entry with a use taken, or null. For a streamed block the caller also owns busy and
// must end with ReleaseCachedBlock. Several entries may follow the same streamed block at
// different places, so one that is busy or badly placed is passed over and the search goes on.
ArchiveStorageReader::CachedBlock* ArchiveStorageReader::FindCachedBlock(int block, uint64_t position)
{
    bool streamed = m_Blocks[block].IsStreamed();
    m_CacheMutex.Lock();
    for (CachedBlock* entry : m_Cache)
    {
        if (entry->blockIndex != block)
            continue;
        if (!streamed)
        {
            entry->users.fetch_add(1, std::memory_order_acq_rel);
            // The lock has to go before waiting: a thread whose fill fails needs it to mark the
            // entry, and clears busy only after that.
            m_CacheMutex.Unlock();
            return WaitForWholeBlock(*entry, block);
        }
        int expected = 0;
        if (!entry->busy.compare_exchange_strong(expected, 1, std::memory_order_acquire))
            continue;
        // The end of the window counts, so sequential reading stays in the entry.
        if (position >= entry->windowStart && position <= uint64_t(entry->windowStart) + entry->data.size())
        {
            entry->users.fetch_add(1, std::memory_order_acq_rel);
            m_CacheMutex.Unlock();
            return entry;
        }
        entry->busy.store(0, std::memory_order_release);
    }
    m_CacheMutex.Unlock();
    return nullptr;
}

// The caller holds a use of the entry; it is returned once no reader fills it
// any more, or released when the fill failed and left it for another block.
ArchiveStorageReader::CachedBlock* ArchiveStorageReader::WaitForWholeBlock(CachedBlock& entry, int block)
{
    while (entry.busy.load(std::memory_order_acquire) != 0)
        Thread::Sleep(kBusyPollSeconds);
    Mutex::AutoLock lock(m_CacheMutex);
    // The use taken earlier keeps the entry from being retargeted, so a different index here can
    // only be the -1 of a failed fill.
    if (entry.blockIndex != block)
    {
        entry.users.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    return &entry;
}

// Returns an entry filled for the block, with a use taken and, if streamed, with busy still held.
// On null, result carries the decode code. The entry is picked under the lock but decoded outside
// it, so a slow decode does not stop readers of other blocks.
ArchiveStorageReader::CachedBlock* ArchiveStorageReader::AcquireCachedBlock(int block, int& result)
{
    bool streamed = m_Blocks[block].IsStreamed();
    CachedBlock* chosen = nullptr;
    CachedBlock* filled = nullptr;
    {
        Mutex::AutoLock lock(m_CacheMutex);
        // Another reader may have taken an entry for this whole block since
        // the lookup found none: share its decode rather than make a second.
        if (!streamed)
        {
            for (CachedBlock* entry : m_Cache)
            {
                if (entry->blockIndex == block)
                {
                    entry->users.fetch_add(1, std::memory_order_acq_rel);
                    filled = entry;
                    break;
                }
            }
        }
        if (filled == nullptr)
        {
            double now = m_TimeSource();
            for (CachedBlock* entry : m_Cache)
            {
                int expected = 0;
                if (!entry->busy.compare_exchange_strong(expected, 1, std::memory_order_acquire))
                    continue;
                // Picks the entry idle the longest among those unused for at least
                // kCacheReuseSeconds. If entries last used at 90, 80 and 95 all qualify, the one
                // from 80 wins, and busy is given back on the others. When none qualifies the
                // cache grows, so its size follows the number of blocks in recent use.
                if (entry->users.load(std::memory_order_acquire) > 0 || now - entry->lastUsed < kCacheReuseSeconds ||
                    (chosen && entry->lastUsed >= chosen->lastUsed))
                {
                    entry->busy.store(0, std::memory_order_release);
                    continue;
                }
                if (chosen)
                    chosen->busy.store(0, std::memory_order_release);
                chosen = entry;
            }
            if (chosen == nullptr)
            {
                chosen = VELKA_NEW(CachedBlock, kMemFile)();
                chosen->busy.store(1, std::memory_order_relaxed);
                m_Cache.push_back(chosen);
            }
            // Must happen before the lock is dropped: other readers then find the entry under its
            // new block and wait on busy instead of starting a second decode.
            RetargetCachedBlock(*chosen, block);
            chosen->users.store(1, std::memory_order_release);
        }
    }
    if (filled)
    {
        result = 0;
        return WaitForWholeBlock(*filled, block);
    }
    if (streamed)
        m_Statistics.streamRestarts.fetch_add(1, std::memory_order_relaxed);
    int code = streamed ? DecodeStreamedChunk(*chosen) : DecodeWholeBlock(*chosen);
    result = code;
    // A whole block cut short is useless and is dropped, while a streamed one stays because the
    // bytes before the cut can still be served. The index is cleared before busy, so a waiter that
    // wakes sees the failure.
    if (code < 0 || (code == 1 && !streamed))
    {
        Mutex::AutoLock lock(m_CacheMutex);
        chosen->blockIndex = -1;
        chosen->users.fetch_sub(1, std::memory_order_acq_rel);
        chosen->busy.store(0, std::memory_order_release);
        return nullptr;
    }
    // The release pairs with the acquire in WaitForWholeBlock, so waiters see the finished data. A
    // streamed entry stays busy, since its window may move while it is being read.
    if (!streamed)
        chosen->busy.store(0, std::memory_order_release);
    return chosen;
}

void ArchiveStorageReader::RetargetCachedBlock(CachedBlock& entry, int block)
{
    const StorageBlock& info = m_Blocks[block];
    int type = info.GetCompressionType();
    // A context is kept only for another streamed block of the same type, and is then passed to
    // CreateStreamContext again below. Otherwise it goes back to the decompressor that made it,
    // before contextType is overwritten.
    if (entry.context && (!info.IsStreamed() || type != entry.contextType))
    {
        if (Decompressor* old = GetDecompressor(entry.contextType))
            old->ReleaseStreamContext(entry.context);
        entry.context = nullptr;
        entry.contextType = -1;
    }
    entry.blockIndex = block;
    entry.windowStart = 0;
    entry.data.resize_uninitialized(0);
    if (info.IsStreamed() && type != kCompressionNone)
    {
        if (Decompressor* decompressor = GetDecompressor(type))
        {
            if (decompressor->CreateStreamContext(&entry.context))
            {
                entry.contextType = type;
                // Neither the block nor what the file holds of it can need more history.
                uint64_t offset = m_CompressedOffsets[block];
                uint64_t inFile = offset < m_DataAreaSize ? std::min<uint64_t>(info.compressedSize, m_DataAreaSize - offset) : 0;
                uint64_t limit = std::min<uint64_t>(info.uncompressedSize, GetMaxDecompressedSize(type, inFile));
                // The cast loses nothing, because the limit is at most the block's 32-bit
                // uncompressed size.
                SetStreamContextDictionaryLimit(type, entry.context, static_cast<uint32_t>(limit));
            }
        }
    }
    entry.compressed.resize_uninitialized(0);
    entry.consumed = 0;
    entry.fetched = 0;
}

// Returns 0 when the block is complete, 1 when the file holds too little of it, -1 when it cannot
// be decoded and -2 when the file read fails. The caller must own busy, as the buffers are
// rewritten without a lock.
int ArchiveStorageReader::DecodeWholeBlock(CachedBlock& entry)
{
    const StorageBlock& info = m_Blocks[entry.blockIndex];
    int type = info.GetCompressionType();
    Decompressor* decompressor = GetDecompressor(type);
    if (type != kCompressionNone && decompressor == nullptr)
        return -1;
    uint64_t compressedOffset = m_CompressedOffsets[entry.blockIndex];
    // Equal sizes mean the block was stored as it is despite its type, so a block with 4096 for
    // both is read straight into data.
    bool decode = decompressor != nullptr && info.compressedSize != info.uncompressedSize;
    uint64_t stored = decode ? info.compressedSize : info.uncompressedSize;
    // What the file cannot hold is a short read, found before allocating.
    if (compressedOffset > m_DataAreaSize || stored > m_DataAreaSize - compressedOffset)
        return 1;
    if (decode && info.uncompressedSize > GetMaxDecompressedSize(type, info.compressedSize))
        return -1;
    entry.data.resize_uninitialized(info.uncompressedSize);
    uint64_t count = 0;
    if (decode)
    {
        entry.compressed.resize_uninitialized(info.compressedSize);
        if (!ReadRaw(compressedOffset, info.compressedSize, entry.compressed.data(), &count))
            return -2;
        if (count < info.compressedSize)
            return 1;
        uint32_t sourceSize = info.compressedSize, outputSize = info.uncompressedSize;
        if (!decompressor->Decompress(entry.compressed.data(), &sourceSize, entry.data.data(), &outputSize) ||
            outputSize != info.uncompressedSize)
            return -1;
    }
    else
    {
        if (!ReadRaw(compressedOffset, info.uncompressedSize, entry.data.data(), &count))
            return -2;
        if (count < info.uncompressedSize)
            return 1;
    }
    entry.windowStart = 0;
    m_Statistics.wholeBlockDecodes.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// Replaces the window with the next chunk of the block, dropping the previous one. Uses the same
// codes as DecodeWholeBlock, with 1 also covering a decoder that stops making progress. The caller
// must own busy.
int ArchiveStorageReader::DecodeStreamedChunk(CachedBlock& entry)
{
    const StorageBlock& info = m_Blocks[entry.blockIndex];
    int type = info.GetCompressionType();
    Decompressor* decompressor = GetDecompressor(type);
    if (type != kCompressionNone && decompressor == nullptr)
        return -1;
    // After a retarget data is empty, so the first call stays at 0. If the chunk limit were 100, a
    // block of 250 bytes would get windows at 0, 100 and 200, the last one 50 long.
    entry.windowStart += static_cast<uint32_t>(entry.data.size());
    uint32_t chunk = std::min<uint32_t>(info.uncompressedSize - entry.windowStart, kStreamChunkSize);
    entry.data.resize_uninitialized(chunk);
    uint64_t compressedOffset = m_CompressedOffsets[entry.blockIndex];
    uint32_t produced = 0;
    int code = 0;
    while (produced < chunk)
    {
        if (entry.consumed == entry.compressed.size())
        {
            uint32_t want = std::min<uint32_t>(info.compressedSize - entry.fetched, kStreamChunkSize);
            entry.compressed.resize_uninitialized(want);
            entry.consumed = 0;
            if (want > 0)
            {
                uint64_t count = 0;
                bool ok = ReadRaw(compressedOffset + entry.fetched, want, entry.compressed.data(), &count);
                // Cut to what really arrived, so a short read cannot pass leftover memory to the
                // decoder as input.
                entry.compressed.resize_uninitialized(static_cast<size_t>(count));
                entry.fetched += static_cast<uint32_t>(count);
                if (!ok)
                {
                    code = -2;
                    break;
                }
            }
        }
        uint32_t left = static_cast<uint32_t>(entry.compressed.size()) - entry.consumed;
        bool finishing =
            entry.fetched + uint64_t(left) == info.compressedSize && uint64_t(entry.windowStart) + chunk == info.uncompressedSize;
        if (left == 0 && (decompressor == nullptr || !finishing))
        {
            code = 1;
            break;
        }
        uint32_t used, made;
        if (decompressor)
        {
            used = left;
            made = chunk - produced;
            const uint8_t* input = left ? entry.compressed.data() + entry.consumed : nullptr;
            if (!decompressor->DecompressStream(entry.context, input, &used, entry.data.data() + produced, &made, finishing))
            {
                code = -1;
                break;
            }
            // A decoder that neither takes input nor makes output would keep this loop running
            // forever.
            if (used == 0 && made == 0)
            {
                code = 1;
                break;
            }
        }
        else
        {
            used = made = std::min(left, chunk - produced);
            memcpy(entry.data.data() + produced, entry.compressed.data() + entry.consumed, made);
        }
        entry.consumed += used;
        produced += made;
    }
    // The size must match the bytes really produced, because the window checks and the next
    // advance of windowStart both rely on it.
    entry.data.resize_uninitialized(produced);
    m_Statistics.streamedChunkDecodes.fetch_add(1, std::memory_order_relaxed);
    return code;
}

// ---------------------------------------------------------------------------
// The directory of a stream whose directory comes with its data

void ArchiveStorageReader::FeedDirectoryData(uint64_t offset, const void* bytes, uint64_t length)
{
    // A first read from offset 0 often holds the complete directory, and parsing it in place
    // avoids the copy. The collecting buffer is created only when that fails.
    if (m_DirectoryBuffer == nullptr && offset == 0 && TryReadDirectory(bytes, length))
    {
        m_DirectoryComplete = true;
        return;
    }
    if (m_DirectoryBuffer == nullptr)
        m_DirectoryBuffer = VELKA_NEW(MemoryBlockFile, kMemFile)(kMemFile);
    // Only bytes that continue the collected run are taken: a gap would be
    // parsed as zeros.
    uint64_t have = m_DirectoryBuffer->Size();
    if (offset > have || offset + length <= have)
        return;
    // Drops the part already collected. With 100 bytes held, a read of 70 at offset 60 skips 40
    // and appends 30 at position 100.
    uint64_t skip = have - offset;
    m_DirectoryBuffer->Write(have, length - skip, static_cast<const uint8_t*>(bytes) + skip);
    void* whole = nullptr;
    m_DirectoryBuffer->Lock(&whole);
    bool complete = TryReadDirectory(whole, m_DirectoryBuffer->Size());
    m_DirectoryBuffer->Unlock(whole);
    if (complete)
    {
        m_DirectoryComplete = true;
        m_DirectoryBuffer->Release();
        m_DirectoryBuffer = nullptr;
    }
}

bool ArchiveStorageReader::TryReadDirectory(const void* bytes, uint64_t length)
{
    if (bytes == nullptr)
        return false;
    ArchiveSource source(bytes, length);
    // Parsed into a local array and swapped in only on success, so an attempt on incomplete bytes
    // leaves m_Nodes untouched.
    ArchiveNodeArray nodes(kMemFile);
    bool legacy = m_Header.signature == kArchiveSignatureWeb || m_Header.signature == kArchiveSignatureRaw;
    int result = legacy ? ReadLegacyDirectory(source, nodes) : ArchiveStorageHeader::ReadDirectoryInfo(source, nodes);
    if (result != 0)
        return false;
    if (m_Opened)
        ClipNodesToData(nodes);
    m_Nodes.swap(nodes);
    return true;
}

// Appends to out without clearing it. A null or empty prefix matches every node, and the result is
// true even when nothing matched; only a null out gives false. The prefix is compared as plain
// characters, so "a/b" also matches "a/bc".
bool ArchiveStorageReader::FindFiles(const char* prefix, FileEntryInfoArray* out, uint32_t filterFlags)
{
    if (out == nullptr)
        return false;
    size_t prefixLength = prefix ? strlen(prefix) : 0;
    bool matched = false;
    for (const ArchiveNode& node : m_Nodes)
    {
        if (prefixLength > 0 && node.path.compare(0, prefixLength, prefix) != 0)
        {
            // The directory is sorted by path: the matches are one run.
            if (matched)
                break;
            continue;
        }
        matched = true;
        FileEntryInfo info{};
        // A path that does not fit the entry is logged and left out, and the listing goes on with
        // the next node.
        if (!SetFileEntryInfoPath(info, node.path.c_str()))
        {
            LogFilePathTooLong("FindFiles", node.path.size());
            continue;
        }
        if (FileEntryInfoPassesFilter(info, filterFlags))
            out->push_back(info);
    }
    return true;
}
