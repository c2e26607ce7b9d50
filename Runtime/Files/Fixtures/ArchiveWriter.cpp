/*
 * Builds archive files in memory, as byte strings, in the VelkaFS, VelkaArchive and
 * VelkaWeb/VelkaRaw layouts. For the first two, a stream of joined files is cut into blocks, each
 * block is packed on its own, and the tables describing them are written ahead of or behind the
 * data. The legacy layouts instead pack one payload that carries its own directory. Integers are
 * written big-endian, except for the length inside the legacy LZMA data. Sizes and offsets are
 * stored in the output, so a field added to a layout must also be counted in the sums that precede
 * it. A failing compressor throws std::runtime_error.
 */
#include "Runtime/Files/Fixtures/ArchiveWriter.h"

#include <lz4.h>
#include <lz4hc.h>
#include <lzma/LzmaEnc.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace archivefixtures
{
namespace
{
void* SdkAlloc(void*, size_t size) { return malloc(size); }
void SdkFree(void*, void* address) { free(address); }
ISzAlloc g_SdkAlloc = {SdkAlloc, SdkFree};

// Returns the LZMA property bytes followed directly by the packed data, with no length between
// them; WriteLegacyPayload relies on that split. The output buffer leaves room for input that
// grows: 3000 bytes get 3000 + 1000 + 256 after the properties.
std::string EncodeLzma(const std::string& bytes, int level, uint32_t dictionary)
{
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = level;
    props.dictSize = dictionary;
    // Streams without an end mark: the sizes come from the container.
    std::string out(LZMA_PROPS_SIZE + bytes.size() + bytes.size() / 3 + 256, '\0');
    SizeT propsSize = LZMA_PROPS_SIZE;
    // Holds the free room going in and the written length coming out, which is why the resize
    // below can use it.
    SizeT destLength = out.size() - LZMA_PROPS_SIZE;
    SRes result = LzmaEncode(reinterpret_cast<Byte*>(&out[LZMA_PROPS_SIZE]), &destLength, reinterpret_cast<const Byte*>(bytes.data()),
                             bytes.size(), &props, reinterpret_cast<Byte*>(&out[0]), &propsSize, 0, nullptr, &g_SdkAlloc, &g_SdkAlloc);
    if (result != SZ_OK)
        throw std::runtime_error("LzmaEncode failed");
    out.resize(LZMA_PROPS_SIZE + destLength);
    return out;
}

void AppendNodes(std::string& out, const std::vector<Node>& nodes)
{
    AppendU32(out, static_cast<uint32_t>(nodes.size()));
    for (const Node& node : nodes)
    {
        AppendU64(out, node.offset);
        AppendU64(out, node.size);
        AppendU32(out, node.flags);
        AppendString(out, node.path);
    }
}

struct CutBlock
{
    Block plan;
    std::string stored;
};

// Cuts the stream by the planned sizes, in order and without gaps. The last block takes whatever
// is left, whatever its plan says: 100 bytes planned as 40, 40, 10 become 40, 40, 20. Plans beyond
// the end shrink, to zero if need be, and an empty plan becomes one block over the whole stream.
std::vector<CutBlock> CutStream(const std::string& stream, std::vector<Block> blocks, int lzmaLevel, uint32_t dictionary)
{
    if (blocks.empty())
        blocks.push_back(Block{});
    std::vector<CutBlock> out;
    size_t at = 0;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        Block plan = blocks[i];
        size_t size = i + 1 == blocks.size() ? stream.size() - std::min(at, stream.size())
                                             : std::min<size_t>(plan.uncompressedSize, stream.size() - at);
        plan.uncompressedSize = static_cast<uint32_t>(size);
        std::string plain = stream.substr(at, size);
        at += size;
        // A block marked stored keeps its plain bytes while its plan still carries the type, so
        // the tables can name a compression that was not applied.
        out.push_back({plan, plan.stored ? plain : CompressBlock(plan.type, plain, lzmaLevel, dictionary)});
    }
    return out;
}
}

// Overwrites four bytes that are already there, for values known only later; at + 4 must not pass
// the end of the string.
void PutU32(std::string& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>(value >> (24 - 8 * i));
}
void AppendU16(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}
void AppendU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(value >> (24 - 8 * i)));
}
void AppendU64(std::string& out, uint64_t value)
{
    AppendU32(out, static_cast<uint32_t>(value >> 32));
    AppendU32(out, static_cast<uint32_t>(value));
}
void AppendString(std::string& out, const std::string& text)
{
    out += text;
    out.push_back('\0');
}

std::string MakeCompressibleBytes(size_t size, uint32_t seed)
{
    // Words from a small vocabulary with random numbers between them: text-like,
    // compressing to about a third.
    static const char* const kWords[] = {"mesh ", "texture ", "vertex ", "shader ", "bundle ", "scene ", "object ", "asset "};
    std::string out;
    out.reserve(size);
    // The bytes depend on size and seed alone, so equal arguments give equal output; the unsigned
    // arithmetic is meant to wrap.
    uint32_t state = seed * 2654435761u + 1;
    while (out.size() < size)
    {
        state = state * 1103515245u + 12345u;
        out += kWords[(state >> 16) & 7];
        state = state * 1103515245u + 12345u;
        out += std::to_string((state >> 8) & 0xffff);
        out.push_back((state & 0x100) ? '\n' : ' ');
    }
    // The loop stops only after reaching the size, so the last word or number may be cut here.
    out.resize(size);
    return out;
}

Stream MakeStream(const std::vector<std::pair<std::string, std::string>>& files)
{
    Stream stream;
    for (const auto& file : files)
    {
        // The offset is read before the bytes are appended: files of 10 and 5 bytes start at 0 and
        // 10.
        stream.nodes.push_back(Node{file.first, stream.bytes.size(), file.second.size(), 0});
        stream.bytes += file.second;
    }
    return stream;
}

// Type 1 is LZMA, 2 is LZ4 and 3 is LZ4 HC; any other type returns the bytes unchanged. The level
// and dictionary matter to type 1 only.
std::string CompressBlock(int type, const std::string& bytes, int lzmaLevel, uint32_t lzmaDictionary)
{
    switch (type)
    {
    case 1: return EncodeLzma(bytes, lzmaLevel, lzmaDictionary);
    case 2:
    case 3:
    {
        std::string out(LZ4_compressBound(static_cast<int>(bytes.size())), '\0');
        int length = type == 2 ? LZ4_compress_default(bytes.data(), &out[0], static_cast<int>(bytes.size()), static_cast<int>(out.size()))
                               : LZ4_compress_HC(bytes.data(), &out[0], static_cast<int>(bytes.size()), static_cast<int>(out.size()),
                                                 LZ4HC_CLEVEL_DEFAULT);
        if (length <= 0 && !bytes.empty())
            throw std::runtime_error("LZ4 compression failed");
        out.resize(length > 0 ? length : 0);
        return out;
    }
    default: return bytes;
    }
}

std::string WriteVelkaFS(const Stream& stream, const FSOptions& options)
{
    std::vector<CutBlock> blocks = CutStream(stream.bytes, options.blocks, options.lzmaLevel, options.lzmaDictionary);
    std::string info(16, '\x5a');
    AppendU32(info, static_cast<uint32_t>(blocks.size()));
    std::string data;
    for (const CutBlock& block : blocks)
    {
        // The plain size comes first here, whereas the header below puts the packed size of the
        // info first.
        AppendU32(info, block.plan.uncompressedSize);
        AppendU32(info, static_cast<uint32_t>(block.stored.size()));
        // The low six bits hold the type and 0x40 marks a streamed block: type 3, streamed, gives
        // 0x43.
        AppendU16(info, static_cast<uint16_t>((block.plan.type & 0x3f) | (block.plan.streamed ? 0x40 : 0)));
        data += block.stored;
    }
    if (options.flags & 0x40)
        AppendNodes(info, stream.nodes);
    int infoType = options.flags & 0x3f;
    std::string packedInfo = CompressBlock(infoType, info, options.lzmaLevel, options.lzmaDictionary);

    std::string header;
    AppendString(header, "VelkaFS");
    AppendU32(header, options.version);
    AppendString(header, options.bundleVersion);
    AppendString(header, options.engineRevision);
    // Counts the whole file, including this field (8 bytes) and the three 32-bit values after it
    // (12). The info must therefore be packed before the header is finished.
    uint64_t total = header.size() + 8 + 12 + packedInfo.size() + data.size();
    AppendU64(header, total);
    AppendU32(header, static_cast<uint32_t>(packedInfo.size()));
    AppendU32(header, static_cast<uint32_t>(info.size()));
    AppendU32(header, options.flags);
    // Flag 0x80 moves the info behind the data; the total is the same either way.
    return (options.flags & 0x80) ? header + data + packedInfo : header + packedInfo + data;
}

std::string WriteVelkaArchive(const Stream& stream, const ArchiveOptions& options)
{
    std::vector<CutBlock> blocks;
    // CutStream would turn an empty plan into one block, so it is skipped: the block count is then
    // 0 and no stream bytes are written.
    if (!options.blocks.empty())
        blocks = CutStream(stream.bytes, options.blocks, 5, 1u << 20);
    std::string out;
    AppendString(out, "VelkaArchive");
    // Counts the 8 bytes of the field itself: 13 for the terminated name plus 8 puts the body at
    // 21.
    uint64_t headerPosition = out.size() + 8;
    AppendU64(out, headerPosition);
    std::string body;
    AppendU32(body, 5);
    AppendString(body, "5.x.x");
    AppendString(body, "5.2.4f1");
    body += std::string(16, '\x11');
    AppendU32(body, 7);
    AppendU32(body, 9);
    // Counted from the start of the body, not of the file, and pointing just past this field: 42
    // bytes before it give 46.
    uint32_t tablesPosition = static_cast<uint32_t>(body.size() + 4);
    AppendU32(body, tablesPosition);

    std::string tables;
    std::string tail;
    AppendNodes(tail, stream.nodes);
    AppendU32(tail, static_cast<uint32_t>(blocks.size()));
    if (!blocks.empty())
    {
        uint64_t running = 0;
        AppendU64(tail, running);
        // One more value than there are blocks: sizes 40 and 60 give 0, 40, 100.
        for (const CutBlock& block : blocks)
            AppendU64(tail, running += block.plan.uncompressedSize);
        // Running compressed offsets start anywhere: only differences count.
        uint64_t compressed = 1000;
        for (const CutBlock& block : blocks)
        {
            AppendU64(tail, compressed);
            AppendU32(tail, static_cast<uint32_t>(block.plan.type));
            AppendU32(tail, block.plan.streamed ? 1 : 0);
            compressed += block.stored.size();
        }
        // The closing offset gives the last block its length: stored sizes 30 and 50 give 1000,
        // 1030, 1080.
        AppendU64(tail, compressed);
        AppendU32(tail, options.closingType);
        AppendU32(tail, options.closingStreamed);
    }
    // Counted from the start of the file; the 4 is this offset's own field in tables, which sits
    // between body and tail.
    uint64_t dataOffset = headerPosition + body.size() + 4 + tail.size();
    AppendU32(tables, static_cast<uint32_t>(dataOffset));
    out += body + tables + tail;
    for (const CutBlock& block : blocks)
        out += block.stored;
    return out;
}

std::string LegacyPayload(const std::vector<std::pair<std::string, std::string>>& files)
{
    // The directory's size is needed first, since offsets count from the start of the payload.
    // Files "a" (3 bytes) and "bc" need 4 + 10 + 11 = 25, so their data starts at 25 and 28.
    size_t directorySize = 4;
    for (const auto& file : files)
        directorySize += file.first.size() + 1 + 8;
    std::string payload;
    AppendU32(payload, static_cast<uint32_t>(files.size()));
    uint32_t offset = static_cast<uint32_t>(directorySize);
    for (const auto& file : files)
    {
        AppendString(payload, file.first);
        AppendU32(payload, offset);
        AppendU32(payload, static_cast<uint32_t>(file.second.size()));
        offset += static_cast<uint32_t>(file.second.size());
    }
    for (const auto& file : files)
        payload += file.second;
    return payload;
}

std::string WriteLegacy(const std::vector<std::pair<std::string, std::string>>& files, const LegacyOptions& options)
{
    return WriteLegacyPayload(LegacyPayload(files), options);
}

std::string WriteLegacyPayload(const std::string& payload, const LegacyOptions& options)
{
    std::string stored;
    if (options.compressed)
    {
        std::string lzma = EncodeLzma(payload, options.lzmaLevel, options.lzmaDictionary);
        stored = lzma.substr(0, 5);
        uint64_t size = payload.size();
        // The plain length goes between the properties and the packed data, lowest byte first,
        // unlike the other integers.
        for (int i = 0; i < 8; ++i)
            stored.push_back(static_cast<char>(size >> (8 * i)));
        stored += lzma.substr(5);
    }
    else
        stored = payload;

    std::vector<uint32_t> ends = options.levelEnds;
    // The last level must end at the payload's end, so that end is added when the options leave it
    // out; an empty payload gets a single end of 0.
    if (ends.empty() || ends.back() != payload.size())
        ends.push_back(static_cast<uint32_t>(payload.size()));
    std::string header;
    AppendString(header, options.compressed ? "VelkaWeb" : "VelkaRaw");
    AppendU32(header, options.version);
    AppendString(header, "5.x.x");
    AppendString(header, "5.2.4f1");
    if (options.version >= 4)
    {
        header += std::string(16, '\x22');
        AppendU32(header, 0);
    }
    size_t tableAt = header.size();
    AppendU32(header, 0); // first value
    AppendU32(header, 0); // header size, set below
    AppendU32(header, options.levelsRequired);
    AppendU32(header, static_cast<uint32_t>(ends.size()));
    for (uint32_t end : ends)
    {
        // A middle level's packed end is only scaled by proportion: 50 stored bytes for a payload
        // of 200 put end 100 at 25. The last level gets the exact stored size, and an empty
        // payload avoids the division by zero.
        uint64_t compressedEnd = payload.empty() ? stored.size() : uint64_t(stored.size()) * end / payload.size();
        AppendU32(header, static_cast<uint32_t>(end == ends.back() ? stored.size() : compressedEnd));
        AppendU32(header, end);
    }
    size_t fileSizeAt = header.size();
    if (options.version >= 2)
        AppendU32(header, 0);
    if (options.version >= 3)
        AppendU32(header, 0);
    // Measured once every field is in place; patching does not change the length.
    PutU32(header, tableAt + 4, static_cast<uint32_t>(header.size()));
    // Version 1 has no file size field, so writing there would run past the header's end.
    if (options.version >= 2)
        PutU32(header, fileSizeAt, static_cast<uint32_t>(header.size() + stored.size()));
    return header + stored;
}
}
