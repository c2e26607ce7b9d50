/*
 * Reads and writes the plain container. Begin and texture-info share one header parse, which
 * checks the fields and the total size; begin then keeps the caller's data pointer in a heap
 * context, unpack finds a level by adding up the sizes of those before it and copies its rows, and
 * end frees the context. An atomic counter follows the open contexts.
 */
#include "External/Crunch/TestSupport/StoredCrunchBackend.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
constexpr uint32_t kMagic = 0x54435356; // "VSCT"
constexpr uint32_t kHeaderBytes = 24;

std::atomic<int> gOpenContexts{0};

// Builds the word byte by byte, so the host's byte order and the pointer's alignment do not
// matter.
uint32_t ReadWord(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

struct Header
{
    uint32_t format, width, height, levels, faces;
};

bool ReadHeader(const void* data, uint32_t size, Header& h)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The size test comes first, since ReadWord would read past a shorter buffer.
    if (size < kHeaderBytes || ReadWord(p) != kMagic)
        return false;
    h = {ReadWord(p + 4), ReadWord(p + 8), ReadWord(p + 12), ReadWord(p + 16), ReadWord(p + 20)};
    if (h.format > 2 || h.width == 0 || h.height == 0 || h.width > 0x10000 || h.height > 0x10000 || h.levels == 0 ||
        h.levels > kCrunchMaxLevels || h.faces == 0 || h.faces > 6)
        return false;
    uint64_t total = kHeaderBytes;
    for (uint32_t l = 0; l < h.levels; ++l)
        total += uint64_t(StoredCrunchLevelBytes(h.format, h.width, h.height, l)) * h.faces;
    // Equality, so a surplus byte is refused as well as a missing one. One face of 4 x 4 in format
    // 1 with 3 levels needs 24 + 3 * 16 = 72 bytes.
    return total == size;
}

struct Context
{
    // Borrowed, not copied: the container must outlive the context.
    const uint8_t* data;
    uint32_t size;
    Header header;
};

CrunchUnpackContext StoredBegin(const void* data, uint32_t size)
{
    Header h;
    if (!ReadHeader(data, size, h))
        return nullptr;
    ++gOpenContexts;
    return new Context{static_cast<const uint8_t*>(data), size, h};
}

bool StoredGetTextureInfo(const void* data, uint32_t size, CrunchTextureInfo* info)
{
    Header h;
    if (!ReadHeader(data, size, h))
        return false;
    info->m_Width = h.width;
    info->m_Height = h.height;
    info->m_Levels = h.levels;
    info->m_Faces = h.faces;
    info->m_Format = h.format;
    info->m_BytesPerBlock = CrunchGetBytesPerDXTBlock(h.format);
    return true;
}

bool StoredUnpackLevel(CrunchUnpackContext context, void* const* destinations, uint32_t destinationCount, uint32_t destinationSize,
                       uint32_t rowPitch, uint32_t levelIndex)
{
    const Context& c = *static_cast<const Context*>(context);
    const Header& h = c.header;
    if (levelIndex >= h.levels || destinationCount != h.faces)
        return false;
    const uint32_t bpb = CrunchGetBytesPerDXTBlock(h.format);
    const uint32_t w = std::max(h.width >> levelIndex, 1u), hh = std::max(h.height >> levelIndex, 1u);
    const uint32_t rowBytes = (w + 3) / 4 * bpb, rows = (hh + 3) / 4;
    // The last row needs its own bytes and no padding: 2 rows of 16 bytes at pitch 24 need 24 + 16
    // = 40. The product is 64-bit so that a huge pitch cannot wrap.
    if (rowPitch < rowBytes || uint64_t(rowPitch) * (rows - 1) + rowBytes > destinationSize)
        return false;
    uint64_t offset = kHeaderBytes;
    for (uint32_t l = 0; l < levelIndex; ++l)
        offset += uint64_t(StoredCrunchLevelBytes(h.format, h.width, h.height, l)) * h.faces;
    const uint32_t levelBytes = rowBytes * rows;
    for (uint32_t face = 0; face < h.faces; ++face)
    {
        const uint8_t* src = c.data + offset + uint64_t(face) * levelBytes;
        uint8_t* dst = static_cast<uint8_t*>(destinations[face]);
        // A null face ends the call after the faces before it have been written.
        if (!dst)
            return false;
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(dst + uint64_t(r) * rowPitch, src + uint64_t(r) * rowBytes, rowBytes);
    }
    return true;
}

bool StoredEnd(CrunchUnpackContext context)
{
    delete static_cast<Context*>(context);
    --gOpenContexts;
    return true;
}

const CrunchBackend kStoredBackend = {"stored", &StoredBegin, &StoredGetTextureInfo, &StoredUnpackLevel, &StoredEnd};
} // namespace

const CrunchBackend& GetStoredCrunchBackend() { return kStoredBackend; }

int ScopedStoredCrunchBackend::OpenContexts() { return gOpenContexts.load(); }

uint32_t StoredCrunchLevelBytes(uint32_t crunchFormat, uint32_t width, uint32_t height, uint32_t level)
{
    const uint32_t w = std::max(width >> level, 1u), h = std::max(height >> level, 1u);
    // Sides round up to whole blocks: 8 x 8 in format 0 takes 2 * 2 * 8 = 32 bytes at level 0 and
    // 8 at level 1.
    return (w + 3) / 4 * ((h + 3) / 4) * CrunchGetBytesPerDXTBlock(crunchFormat);
}

std::vector<uint8_t> WriteStoredCrunchContainer(uint32_t crunchFormat, uint32_t width, uint32_t height,
                                                const std::vector<std::vector<std::vector<uint8_t>>>& levelData)
{
    std::vector<uint8_t> out;
    auto word = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    word(kMagic);
    word(crunchFormat);
    word(width);
    word(height);
    word(static_cast<uint32_t>(levelData.size()));
    // Taken from the first level alone, so each level must hold the same number of faces.
    word(levelData.empty() ? 0u : static_cast<uint32_t>(levelData[0].size()));
    for (const auto& level : levelData)
        for (const auto& face : level)
            out.insert(out.end(), face.begin(), face.end());
    return out;
}
