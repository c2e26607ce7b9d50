/*
 * Parses the headers and tables of several archive formats from a file or a block of memory.
 * ArchiveSource supplies sequential big-endian reads over either one, and a parser goes on from
 * the position the last read left, so the signature has to be read before the header behind it.
 * The parsers share one result code: 0 for success, 1 when the bytes needed cannot be had and -1
 * for contents that are refused. Counts are checked against the bytes remaining before an array is
 * sized by them.
 */
#include "Runtime/Files/Archive/ArchiveStorageHeader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Files/FileAccessor.h"

// ---------------------------------------------------------------------------
// ArchiveSource

ArchiveSource::ArchiveSource(FileAccessor& accessor, uint64_t position)
    : m_Accessor(&accessor), m_Data(nullptr), m_Size(accessor.Size()), m_Position(position), m_BufferStart(0), m_BufferLength(0)
{
}

// The bytes are not copied, so the memory must outlive the source.
ArchiveSource::ArchiveSource(const void* data, uint64_t size)
    : m_Accessor(nullptr), m_Data(static_cast<const uint8_t*>(data)), m_Size(size), m_Position(0), m_BufferStart(0), m_BufferLength(0)
{
}

// The length is zeroed first, so the buffer counts as empty after a failed read. A read of 0 bytes
// is a failure too, which keeps the loop in ReadBytes from running for ever.
bool ArchiveSource::Fill()
{
    m_BufferStart = m_Position;
    m_BufferLength = 0;
    uint64_t count = 0;
    if (!m_Accessor->ReadAt(m_Position, sizeof(m_Buffer), m_Buffer, &count))
        return false;
    m_BufferLength = std::min<uint64_t>(count, sizeof(m_Buffer));
    return m_BufferLength > 0;
}

bool ArchiveSource::ReadBytes(void* out, uint64_t size)
{
    uint8_t* to = static_cast<uint8_t*>(out);
    // A memory source answers in full or not at all. A file source may fail midway, with part of
    // out written and the position moved on.
    if (m_Data != nullptr || m_Accessor == nullptr)
    {
        if (size > Remaining())
            return false;
        memcpy(to, m_Data + m_Position, static_cast<size_t>(size));
        m_Position += size;
        return true;
    }
    while (size > 0)
    {
        // The buffer is used only where it covers m_Position, so Skip can move the position
        // without a reset. With 2 bytes left in it, a 6-byte read copies 2, refills and copies 4.
        if (m_Position < m_BufferStart || m_Position >= m_BufferStart + m_BufferLength)
        {
            // Large reads skip the buffer.
            if (size >= sizeof(m_Buffer))
            {
                uint64_t count = 0;
                if (!m_Accessor->ReadAt(m_Position, size, to, &count) || count != size)
                    return false;
                m_Position += size;
                return true;
            }
            if (!Fill())
                return false;
        }
        uint64_t offset = m_Position - m_BufferStart;
        uint64_t piece = std::min(size, m_BufferLength - offset);
        memcpy(to, m_Buffer + offset, static_cast<size_t>(piece));
        to += piece;
        size -= piece;
        m_Position += piece;
    }
    return true;
}

bool ArchiveSource::Skip(uint64_t size)
{
    if (size > Remaining())
        return false;
    m_Position += size;
    return true;
}

bool ArchiveSource::ReadU16(uint16_t& value)
{
    uint8_t b[2];
    if (!ReadBytes(b, 2))
        return false;
    // The high byte comes first: 0x12 0x34 gives 0x1234.
    value = static_cast<uint16_t>((b[0] << 8) | b[1]);
    return true;
}

bool ArchiveSource::ReadU32(uint32_t& value)
{
    uint8_t b[4];
    if (!ReadBytes(b, 4))
        return false;
    value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    return true;
}

bool ArchiveSource::ReadU64(uint64_t& value)
{
    uint32_t high, low;
    if (!ReadU32(high) || !ReadU32(low))
        return false;
    value = (uint64_t(high) << 32) | low;
    return true;
}

// The closing zero is consumed but not stored. The limit is tested only after a non-zero
// character, so a text of exactly maxLength characters passes and a longer one fails.
bool ArchiveSource::ReadString(VelkaStr& value, uint64_t maxLength)
{
    value.clear();
    for (;;)
    {
        char c;
        if (!ReadBytes(&c, 1))
            return false;
        if (c == 0)
            return true;
        if (value.size() >= maxLength)
            return false;
        value.push_back(c);
    }
}

// ---------------------------------------------------------------------------
// ArchiveStorageHeader

uint64_t ArchiveStorageHeader::GetHeaderLength() const { return signature.size() + bundleVersion.size() + engineRevision.size() + 27; }

// Without the flag the tables follow the header, whose length is the three strings plus 27: their
// 3 closing zeros, 4 bytes of version, 8 of total size and 12 for the two table sizes and the
// flags. With the flag they come last: a total of 1000 and a compressed size of 100 give 900.
// UINT64_MAX means that no offset can be given, and callers have to test for it.
uint64_t ArchiveStorageHeader::GetBlocksInfoOffset() const
{
    if ((flags & kArchiveBlocksInfoAtTheEnd) == 0)
        return GetHeaderLength();
    if (totalSize == 0 || totalSize < blocksInfoCompressedSize)
        return UINT64_MAX;
    return totalSize - blocksInfoCompressedSize;
}

// Tables in front push the data back: a header of 50 bytes and tables of 100 give 150, or 50 when
// the tables are at the end.
uint64_t ArchiveStorageHeader::GetDataOffset() const
{
    if (flags & kArchiveBlocksInfoAtTheEnd)
        return GetHeaderLength();
    return GetHeaderLength() + blocksInfoCompressedSize;
}

int ArchiveStorageHeader::ReadSignature(ArchiveSource& source, ArchiveStorageHeader& header)
{
    // No signature is longer than "VelkaArchive"; a longer run is none of them.
    VelkaStr signature;
    // A failed read that used up the source counts as cut short (1); with bytes left over, the
    // text is refused (-1).
    if (!source.ReadString(signature, 12))
        return source.Remaining() == 0 ? 1 : -1;
    header.signature = signature;
    if (signature == kArchiveSignatureFS || signature == kArchiveSignatureArchive || signature == kArchiveSignatureWeb ||
        signature == kArchiveSignatureRaw)
        return 0;
    return -1;
}

int ArchiveStorageHeader::ReadHeader(ArchiveSource& source, ArchiveStorageHeader& header)
{
    if (!source.ReadU32(header.version))
        return 1;
    if (header.version > 6)
        return -1;
    if (!source.ReadString(header.bundleVersion) || !source.ReadString(header.engineRevision) || !source.ReadU64(header.totalSize) ||
        !source.ReadU32(header.blocksInfoCompressedSize) || !source.ReadU32(header.blocksInfoUncompressedSize))
        return 1;
    if (header.blocksInfoCompressedSize > header.blocksInfoUncompressedSize)
        return -1;
    if (!source.ReadU32(header.flags))
        return 1;
    return header.flags >= 256 ? -1 : 0;
}

int ArchiveStorageHeader::ReadBlocksInfo(ArchiveSource& source, uint8_t hash[16], StorageBlockArray& blocks)
{
    uint32_t count;
    if (!source.ReadBytes(hash, 16) || !source.ReadU32(count))
        return 1;
    // The product is taken in 64 bits, so a huge count cannot wrap round and pass; it fails here
    // before the array is sized.
    if (uint64_t(count) * kStorageBlockRecordSize > source.Remaining())
        return 1;
    blocks.resize_initialized(count);
    for (StorageBlock& block : blocks)
        if (!source.ReadU32(block.uncompressedSize) || !source.ReadU32(block.compressedSize) || !source.ReadU16(block.flags))
            return 1;
    return 0;
}

int ArchiveStorageHeader::ReadDirectoryInfo(ArchiveSource& source, ArchiveNodeArray& nodes)
{
    uint32_t count;
    if (!source.ReadU32(count))
        return 1;
    // Only a lower bound, as records grow with the path: an empty path makes 8 + 8 + 4 + 1 = 21
    // bytes. The reads in the loop still catch a source that ends early, and nodes is then left
    // partly filled.
    if (uint64_t(count) * kArchiveNodeMinSize > source.Remaining())
        return 1;
    nodes.resize_initialized(count);
    for (ArchiveNode& node : nodes)
        if (!source.ReadU64(node.offset) || !source.ReadU64(node.size) || !source.ReadU32(node.flags) || !source.ReadString(node.path))
            return 1;
    return 0;
}

int ArchiveStorageHeader::ReadArchiveHeader(ArchiveSource& source, ArchiveStorageHeader& header, StorageBlockArray& blocks,
                                            ArchiveNodeArray& nodes, uint64_t& dataOffset)
{
    uint64_t headerPosition;
    if (!source.ReadU64(headerPosition))
        return 1;
    // The first value is an absolute position of the header, while the tables position read
    // further down counts from the header.
    source.SetPosition(headerPosition);
    if (!source.ReadU32(header.version))
        return 1;
    if (header.version != 5)
        return -1;
    uint32_t tablesPosition;
    if (!source.ReadString(header.bundleVersion) || !source.ReadString(header.engineRevision) || !source.Skip(16 + 8) ||
        !source.ReadU32(tablesPosition))
        return 1;
    if (headerPosition > UINT64_MAX - tablesPosition)
        return 1;
    source.SetPosition(headerPosition + tablesPosition);

    uint32_t firstBlock;
    if (!source.ReadU32(firstBlock))
        return 1;
    dataOffset = firstBlock;
    int result = ReadDirectoryInfo(source, nodes);
    if (result != 0)
        return result;
    uint32_t count;
    if (!source.ReadU32(count))
        return 1;
    // Emptied before the zero test, so an archive without blocks does not leave the caller's old
    // ones in place.
    blocks.clear();
    if (count == 0)
        return 0;
    // M + 1 running uncompressed offsets, then M + 1 records of 16 bytes.
    uint64_t records = uint64_t(count) + 1;
    // A record costs 8 bytes in the first list and 16 in the second: 2 blocks need 3 * 24 = 72
    // bytes.
    if (records * 24 > source.Remaining())
        return 1;
    dynamic_array<uint64_t> uncompressed(kMemTempAlloc);
    uncompressed.resize_uninitialized(static_cast<size_t>(records));
    for (uint64_t& offset : uncompressed)
        if (!source.ReadU64(offset))
            return 1;
    blocks.resize_initialized(count);
    uint64_t previousCompressed = 0;
    // Sizes are the differences between neighbouring offsets: uncompressed 0, 100, 250 with
    // compressed 0, 60, 140 give blocks of 60 and 80 bytes that unpack to 100 and 150. The last
    // record only closes the last block, so its type is not used.
    for (uint64_t i = 0; i < records; ++i)
    {
        uint64_t compressed;
        uint32_t type, streamed;
        if (!source.ReadU64(compressed) || !source.ReadU32(type) || !source.ReadU32(streamed))
            return 1;
        if (i > 0)
        {
            // Running offsets that go backwards or blocks beyond the 32-bit
            // sizes of a block record cannot be represented: refused, not wrapped.
            StorageBlock& block = blocks[i - 1];
            if (compressed < previousCompressed || uncompressed[i] < uncompressed[i - 1] || compressed - previousCompressed > UINT32_MAX ||
                uncompressed[i] - uncompressed[i - 1] > UINT32_MAX)
                return -1;
            block.compressedSize = static_cast<uint32_t>(compressed - previousCompressed);
            block.uncompressedSize = static_cast<uint32_t>(uncompressed[i] - uncompressed[i - 1]);
        }
        if (i < count)
            blocks[i].flags = static_cast<uint16_t>((type & 0x3f) | ((streamed & 1) ? kStorageBlockStreamed : 0));
        previousCompressed = compressed;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Legacy stream header and directory

int LegacyStreamHeader::Read(ArchiveSource& source, LegacyStreamHeader& header)
{
    // The version decides which fields are present: a 20-byte part from 4 on, the file size from 2
    // and a last value from 3. Fields that are not kept, such as firstValue, must still be
    // consumed, or the reads after them would be shifted.
    uint32_t firstValue, levelCount;
    if (!source.ReadU32(header.version) || !source.ReadString(header.bundleVersion) || !source.ReadString(header.engineRevision))
        return 1;
    if (header.version >= 4 && !source.Skip(16 + 4))
        return 1;
    if (!source.ReadU32(firstValue) || !source.ReadU32(header.headerSize) || !source.ReadU32(header.levelsRequired) ||
        !source.ReadU32(levelCount))
        return 1;
    if (header.levelsRequired > levelCount)
        return -1;
    if (uint64_t(levelCount) * kLegacyLevelRecordSize > source.Remaining())
        return 1;
    // Two values a level, so 3 levels give 6. They may start uninitialised because the loop fills
    // them all or the function fails.
    header.levelEnds.resize_uninitialized(size_t(levelCount) * 2);
    for (uint32_t& end : header.levelEnds)
        if (!source.ReadU32(end))
            return 1;
    header.fileSize = 0;
    if (header.version >= 2 && !source.ReadU32(header.fileSize))
        return 1;
    uint32_t lastValue;
    if (header.version >= 3 && !source.ReadU32(lastValue))
        return 1;
    return 0;
}

int ReadLegacyDirectory(ArchiveSource& source, ArchiveNodeArray& nodes)
{
    uint32_t count;
    if (!source.ReadU32(count))
        return 1;
    if (uint64_t(count) * kLegacyNodeMinSize > source.Remaining())
        return 1;
    // Read into a local array and swapped in at the end, so a failure leaves the caller's nodes
    // untouched, unlike in ReadDirectoryInfo.
    ArchiveNodeArray read(kMemFile);
    read.resize_initialized(count);
    for (ArchiveNode& node : read)
    {
        uint32_t offset, size;
        if (!source.ReadString(node.path) || !source.ReadU32(offset) || !source.ReadU32(size))
            return 1;
        node.offset = offset;
        node.size = size;
        node.flags = 0;
    }
    nodes.swap(read);
    return 0;
}
