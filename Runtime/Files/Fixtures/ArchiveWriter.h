#pragma once
// Test-data side of archive containers: writes "VelkaFS" (any version and
// flags, blocks stored, LZMA, LZ4 or LZ4HC, whole or streamed),
// "VelkaArchive" version 5, and the legacy "VelkaWeb"/"VelkaRaw" streams
// with their level tables and directory. Used by the tests, the fuzz seeds
// and the benchmarks; one thread per call. Encoders: liblz4 and the LZMA SDK.
#include <cstdint>
#include <string>
#include <vector>

namespace archivefixtures
{
struct Node
{
    std::string path;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t flags = 0;
};

// A data stream made of the files back to back, with their nodes.
struct Stream
{
    std::string bytes;
    std::vector<Node> nodes;
};
Stream MakeStream(const std::vector<std::pair<std::string, std::string>>& files);

struct Block
{
    uint32_t uncompressedSize = 0;
    int type = 0;
    bool streamed = false;
    // Written as the plain bytes whatever the type (equal sizes).
    bool stored = false;
};

struct FSOptions
{
    uint32_t version = 6;
    std::string bundleVersion = "5.x.x";
    std::string engineRevision = "5.2.4f1";
    // Bits 0-5 compress the blocks info; 0x40 puts the directory in it,
    // 0x80 puts it at the end of the file.
    uint32_t flags = 0x40;
    // How the stream is cut; the last block takes what is left. Empty: one
    // stored block.
    std::vector<Block> blocks;
    int lzmaLevel = 5;
    uint32_t lzmaDictionary = 1u << 20;
};

// Bytes of one block of the given type (LZMA: 5 properties bytes, then the
// stream without an end mark).
std::string CompressBlock(int type, const std::string& bytes, int lzmaLevel = 5, uint32_t lzmaDictionary = 1u << 20);

std::string WriteVelkaFS(const Stream& stream, const FSOptions& options);

struct ArchiveOptions
{
    std::vector<Block> blocks; // none: block count 0
    // Type and streamed flag of the closing record, which readers ignore.
    uint32_t closingType = 0;
    uint32_t closingStreamed = 0;
};
std::string WriteVelkaArchive(const Stream& stream, const ArchiveOptions& options);

struct LegacyOptions
{
    bool compressed = true; // "VelkaWeb", else "VelkaRaw"
    uint32_t version = 3;
    // Split of the payload into levels (uncompressed ends); empty: one level.
    std::vector<uint32_t> levelEnds;
    uint32_t levelsRequired = 1;
    int lzmaLevel = 5;
    uint32_t lzmaDictionary = 1u << 20;
};
// The payload is the stream directory followed by the files; node offsets
// are recomputed to be relative to the payload.
std::string WriteLegacy(const std::vector<std::pair<std::string, std::string>>& files, const LegacyOptions& options);
// A stream around any decoded payload (a directory written by hand).
std::string WriteLegacyPayload(const std::string& payload, const LegacyOptions& options);
// The decoded payload of WriteLegacy for the same files.
std::string LegacyPayload(const std::vector<std::pair<std::string, std::string>>& files);

void PutU32(std::string& out, size_t at, uint32_t value);
void AppendU16(std::string& out, uint16_t value);
void AppendU32(std::string& out, uint32_t value);
void AppendU64(std::string& out, uint64_t value);
void AppendString(std::string& out, const std::string& text);

// Deterministic bytes that compress to roughly the given fraction of their size.
std::string MakeCompressibleBytes(size_t size, uint32_t seed);
}
