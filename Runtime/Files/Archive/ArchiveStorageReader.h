#pragma once
// The reader of every archive container ("VelkaFS", "VelkaArchive",
// "VelkaWeb", "VelkaRaw"): it keeps the block table and the directory and
// answers reads of any byte range of the data stream, decoding only the
// blocks a read touches into a shared cache of decoded blocks.
//
// Threading: Read may be called from any number of threads at once once the
// directory is complete; before that (a "VelkaWeb" container whose directory
// is still being decoded) one thread at a time. The file mutex makes each
// positioned read of the container atomic; the cache mutex guards the cache
// array and block indices and is never held while the file mutex is taken,
// nor while decoding or reading the file.
// Ownership: the reader owns its accessor, its cache and its decompressors;
// callers own the reader. Nodes stay valid until the reader is destroyed.
// Errors: Open logs "Unable to open archive file: %s" and "Unable to read
// header from archive file: %s"; nothing else here logs. Results as the
// header functions (0, 1, -1); -2 inside the reader for a failed file read.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/Files/Archive/ArchiveStorageHeader.h"
#include "Runtime/Files/FileAccessor.h"

class Decompressor;
class MemoryBlockFile;

// Seconds of process time; the cache's reuse rule reads it. The readers
// use the engine's start-up clock unless a test gives another.
using ArchiveTimeSource = double (*)();

class ArchiveStorageReader
{
public:
    static constexpr uint32_t kStreamChunkSize = 131072;
    // An entry is not reused within this long of its last use.
    static constexpr double kCacheReuseSeconds = 0.5;
    static constexpr double kBusyPollSeconds = 0.01;
    static constexpr int kDecompressorSlots = 5;

    explicit ArchiveStorageReader(ArchiveTimeSource timeSource = GetTimeSinceStartup);
    ~ArchiveStorageReader();
    ArchiveStorageReader(const ArchiveStorageReader&) = delete;
    ArchiveStorageReader& operator=(const ArchiveStorageReader&) = delete;

    int Open(const char* path);
    int Open(const FileEntryData& entry);
    int Initialize();

    bool Read(uint64_t offset, uint64_t size, void* destination, uint64_t* bytesRead);
    bool FindFiles(const char* prefix, FileEntryInfoArray* out, uint32_t filterFlags);

    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const StorageBlockArray& GetBlocks() const { return m_Blocks; }
    const ArchiveNodeArray& GetNodes() const { return m_Nodes; }
    bool IsDirectoryComplete() const { return m_DirectoryComplete; }
    uint64_t GetDataOffset() const { return m_DataOffset; }
    // The length of the data stream; 0 before a successful Open.
    uint64_t GetStreamLength() const { return m_UncompressedOffsets.empty() ? 0 : m_UncompressedOffsets.back(); }
    const VelkaStr& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name; }

    // What the cache has done, for tests and benchmarks.
    struct Statistics
    {
        std::atomic<uint64_t> wholeBlockDecodes{0};
        std::atomic<uint64_t> streamedChunkDecodes{0};
        std::atomic<uint64_t> streamRestarts{0};
    };
    const Statistics& GetStatistics() const { return m_Statistics; }
    size_t GetCachedBlockCount();

private:
    struct CachedBlock;

    int InitializeLegacy(ArchiveSource& source, bool compressed);
    int InitializeFS(ArchiveSource& source);
    uint64_t GetReachableDataEnd() const;
    void ClipNodesToData(ArchiveNodeArray& nodes) const;
    bool ReadRaw(uint64_t position, uint64_t size, void* destination, uint64_t* bytesRead);
    bool ReadFromBlock(int block, uint64_t position, uint64_t size, uint8_t* destination, uint64_t* bytesRead);
    CachedBlock* FindCachedBlock(int block, uint64_t position);
    CachedBlock* AcquireCachedBlock(int block, int& result);
    CachedBlock* WaitForWholeBlock(CachedBlock& entry, int block);
    void RetargetCachedBlock(CachedBlock& entry, int block);
    int DecodeWholeBlock(CachedBlock& entry);
    int DecodeStreamedChunk(CachedBlock& entry);
    void ReleaseCachedBlock(CachedBlock& entry, bool streamed);
    Decompressor* GetDecompressor(int type);
    void FeedDirectoryData(uint64_t offset, const void* bytes, uint64_t length);
    bool TryReadDirectory(const void* bytes, uint64_t length);

    ArchiveStorageHeader m_Header;
    uint8_t m_Hash[16];
    StorageBlockArray m_Blocks;
    ArchiveNodeArray m_Nodes;
    dynamic_array<uint64_t> m_UncompressedOffsets;
    dynamic_array<uint64_t> m_CompressedOffsets;
    bool m_DirectoryComplete;
    MemoryBlockFile* m_DirectoryBuffer;
    FileAccessor m_Accessor;
    uint64_t m_DataOffset;
    Mutex m_FileMutex;
    VelkaStr m_Name;
    bool m_LzmaSizeSkip;
    bool m_Opened;
    // Bytes of the data area as presented, as far as the file goes.
    uint64_t m_DataAreaSize;

    dynamic_array<CachedBlock*> m_Cache;
    Mutex m_CacheMutex;
    Decompressor* m_Decompressors[kDecompressorSlots];
    Mutex m_DecompressorMutex;
    ArchiveTimeSource m_TimeSource;
    Statistics m_Statistics;
};
