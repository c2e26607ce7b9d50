#pragma once
// The byte layouts of archive containers: the "VelkaFS" header, block table
// and directory, the "VelkaArchive" header and tables, and the legacy
// "VelkaWeb"/"VelkaRaw" stream header and directory. All integers are
// big-endian, strings end with one zero byte, nothing is padded.
//
// Every Read* answers 0 when the fields were read, 1 when the source ended
// (or a read failed) before a field was complete, and -1 when a complete field
// holds a value the format forbids. A count is checked against the bytes left
// before any array is sized by it, so a forged count costs nothing.
// Threading: plain data and functions over a caller's source; no locks.
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class FileAccessor;

inline constexpr uint32_t kArchiveBlocksAndDirectoryCombined = 0x40;
inline constexpr uint32_t kArchiveBlocksInfoAtTheEnd = 0x80;
inline constexpr uint16_t kStorageBlockStreamed = 0x40;

inline constexpr const char* kArchiveSignatureFS = "VelkaFS";
inline constexpr const char* kArchiveSignatureArchive = "VelkaArchive";
inline constexpr const char* kArchiveSignatureWeb = "VelkaWeb";
inline constexpr const char* kArchiveSignatureRaw = "VelkaRaw";

// The smallest stored record of each table, for the count checks.
inline constexpr uint64_t kStorageBlockRecordSize = 10;
inline constexpr uint64_t kArchiveNodeMinSize = 21;
inline constexpr uint64_t kLegacyNodeMinSize = 9;
inline constexpr uint64_t kLegacyLevelRecordSize = 8;

struct StorageBlock
{
    uint32_t uncompressedSize = 0;
    uint32_t compressedSize = 0;
    uint16_t flags = 0;

    int GetCompressionType() const { return flags & 0x3f; }
    bool IsStreamed() const { return (flags & kStorageBlockStreamed) != 0; }
};

struct ArchiveNode
{
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t flags = 0;
    VelkaStr path;

    bool IsDirectory() const { return (flags & 1) != 0; }
};

using StorageBlockArray = dynamic_array<StorageBlock>;
using ArchiveNodeArray = dynamic_array<ArchiveNode>;

// Big-endian reads from an open accessor at a running position (buffered), or
// from bytes in memory.
class ArchiveSource
{
public:
    ArchiveSource(FileAccessor& accessor, uint64_t position);
    ArchiveSource(const void* data, uint64_t size);

    bool ReadBytes(void* out, uint64_t size);
    bool Skip(uint64_t size);
    bool ReadU16(uint16_t& value);
    bool ReadU32(uint32_t& value);
    bool ReadU64(uint64_t& value);
    // Up to and including the zero byte; false when the source ends first or
    // when maxLength characters come without one.
    bool ReadString(VelkaStr& value, uint64_t maxLength = UINT64_MAX);
    uint64_t Position() const { return m_Position; }
    void SetPosition(uint64_t position) { m_Position = position; }
    // Bytes between the position and the end of the source.
    uint64_t Remaining() const { return m_Size > m_Position ? m_Size - m_Position : 0; }

private:
    bool Fill();

    FileAccessor* m_Accessor;
    const uint8_t* m_Data;
    uint64_t m_Size;
    uint64_t m_Position;
    // The accessor's bytes from m_BufferStart, m_BufferLength of them.
    uint8_t m_Buffer[4096];
    uint64_t m_BufferStart;
    uint64_t m_BufferLength;
};

struct ArchiveStorageHeader
{
    VelkaStr signature = kArchiveSignatureFS;
    uint32_t version = 6;
    VelkaStr bundleVersion = "5.x.x";
    VelkaStr engineRevision = "5.2.4f1";
    uint64_t totalSize = 0;
    uint32_t blocksInfoCompressedSize = 0;
    uint32_t blocksInfoUncompressedSize = 0;
    uint32_t flags = 0;

    // The "VelkaFS" header's length: its strings plus 27.
    uint64_t GetHeaderLength() const;
    // UINT64_MAX when the section cannot be placed (total size 0 at the end).
    uint64_t GetBlocksInfoOffset() const;
    uint64_t GetDataOffset() const;

    static int ReadSignature(ArchiveSource& source, ArchiveStorageHeader& header);
    static int ReadHeader(ArchiveSource& source, ArchiveStorageHeader& header);
    static int ReadBlocksInfo(ArchiveSource& source, uint8_t hash[16], StorageBlockArray& blocks);
    static int ReadDirectoryInfo(ArchiveSource& source, ArchiveNodeArray& nodes);
    // "VelkaArchive", from just after the signature: the header body and the
    // tables, turned into blocks and nodes; dataOffset is the absolute file
    // position of the first block.
    static int ReadArchiveHeader(ArchiveSource& source, ArchiveStorageHeader& header, StorageBlockArray& blocks, ArchiveNodeArray& nodes,
                                 uint64_t& dataOffset);
};

// The legacy stream header after its signature.
struct LegacyStreamHeader
{
    uint32_t version = 0;
    VelkaStr bundleVersion;
    VelkaStr engineRevision;
    uint32_t headerSize = 0;
    uint32_t levelsRequired = 0;
    // Compressed end, uncompressed end per level.
    dynamic_array<uint32_t> levelEnds;
    uint32_t fileSize = 0;

    static int Read(ArchiveSource& source, LegacyStreamHeader& header);
    uint32_t GetCompressedEnd() const { return levelEnds.empty() ? 0 : levelEnds[levelEnds.size() - 2]; }
    uint32_t GetUncompressedEnd() const { return levelEnds.empty() ? 0 : levelEnds.back(); }
};

// The legacy stream directory: names with u32 offsets and sizes.
int ReadLegacyDirectory(ArchiveSource& source, ArchiveNodeArray& nodes);
