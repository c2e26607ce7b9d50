// The block readers; see PrecomputedBlocks.h.
#include "External/Enlighten/PrecomputedBlocks.h"

#include <cstring>
#include <new>

namespace Enlighten
{
namespace
{
// Asks for one element of the whole size, so a short read counts as failure. Size 0 never reaches
// the stream and succeeds.
bool ReadExact(Geo::IGeoStream& stream, void* data, size_t size) { return size == 0 || stream.Read(data, size, 1) == 1; }

uint32_t LoadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The low word comes first.
uint64_t LoadU64(const uint8_t* p) { return uint64_t(LoadU32(p)) | uint64_t(LoadU32(p + 4)) << 32; }

// True when the stream holds size more bytes after position: the last one is
// read, so nothing is allocated for a size the stream cannot back.
bool StreamHolds(Geo::IGeoStream& stream, int64_t position, uint32_t size)
{
    if (size == 0)
        return true;
    uint8_t last = 0;
    // Moves the stream to the end of the section, so callers must seek before they read on. A
    // section of 10 bytes at position 56 is probed by reading byte 65.
    return stream.SetPosition(position + int64_t(size) - 1) && stream.Read(&last, 1, 1) == 1;
}

// The record's size rounded up to a multiple of 16, so the section bytes behind it start on a
// 16-byte boundary: a record of 56 bytes takes 64.
constexpr size_t kRecordSize = (sizeof(RuntimeBlock) + 15) & ~size_t(15);
} // namespace

// The stream must stand at the start of a block. One pass over the sections validates and adds up
// the selected sizes, then a single allocation is made and a second pass copies the bytes. After
// success the stream stands just behind the block; after a failure it stays wherever reading
// stopped.
RuntimeBlock* ReadBlockFromStream(Geo::IGeoStream& stream, BlockKind kind, uint32_t sectionMask)
{
    uint8_t header[kBlockHeaderSize];
    if (!ReadExact(stream, header, sizeof(header)))
        return nullptr;
    const uint32_t sectionCount = LoadU32(header + 12);
    if (LoadU32(header) != kBlockMagic || LoadU32(header + 4) != kind || LoadU32(header + 8) != kBlockVersion ||
        sectionCount > kMaxBlockSections)
        return nullptr;

    // First pass: every section header and size, nothing allocated.
    const int64_t sectionsStart = stream.GetPosition();
    int64_t position = sectionsStart;
    // Up to 32 sections of nearly 4 GiB each can be selected, a sum that needs 64 bits.
    uint64_t keptSize = 0;
    uint32_t keptMask = 0;
    for (uint32_t i = 0; i < sectionCount; ++i)
    {
        uint8_t sectionHeader[8];
        if (!stream.SetPosition(position) || !ReadExact(stream, sectionHeader, sizeof(sectionHeader)))
            return nullptr;
        const uint32_t id = LoadU32(sectionHeader);
        const uint32_t size = LoadU32(sectionHeader + 4);
        // The id is tested before the shift, since shifting a 32-bit value by 32 or more is
        // undefined. Zero marks an id out of range.
        const uint32_t bit = id < kMaxBlockSections ? 1u << id : 0u;
        // Only selected ids enter keptMask, so a repeated id rejects the block when the mask
        // selects it and is skipped over otherwise.
        if (bit == 0 || (keptMask & bit) != 0 || !StreamHolds(stream, position + 8, size))
            return nullptr;
        if ((sectionMask & bit) != 0)
        {
            keptSize += size;
            keptMask |= bit;
        }
        position += 8 + int64_t(size);
    }

    // Record and section bytes share this allocation, so ReleaseBlock frees both at once and data
    // must never be freed by itself.
    void* memory = Geo::GeoAlignedMalloc(kRecordSize + size_t(keptSize), 16, "RuntimeBlock");
    if (memory == nullptr)
        return nullptr;
    RuntimeBlock* block = new (memory) RuntimeBlock{};
    block->kind = kind;
    block->sectionMask = keptMask;
    block->guid.A = LoadU64(header + 16);
    block->guid.B = LoadU64(header + 24);
    for (int v = 0; v < 4; ++v)
        block->values[v] = int32_t(LoadU32(header + 32 + v * 4));
    block->dataSize = keptSize;
    block->data = static_cast<uint8_t*>(memory) + kRecordSize;

    // Second pass: the selected sections' bytes; the others are skipped.
    position = sectionsStart;
    // Advances over kept sections only, so they lie back to back in stream order, not sorted by
    // id. Nothing in the block records where one ends and the next begins.
    uint8_t* out = block->data;
    for (uint32_t i = 0; i < sectionCount; ++i)
    {
        uint8_t sectionHeader[8];
        if (!stream.SetPosition(position) || !ReadExact(stream, sectionHeader, sizeof(sectionHeader)))
        {
            ReleaseBlock(block);
            return nullptr;
        }
        const uint32_t id = LoadU32(sectionHeader);
        const uint32_t size = LoadU32(sectionHeader + 4);
        if (id < kMaxBlockSections && (sectionMask & (1u << id)) != 0)
        {
            if (!ReadExact(stream, out, size))
            {
                ReleaseBlock(block);
                return nullptr;
            }
            out += size;
        }
        position += 8 + int64_t(size);
    }
    // A skipped last section leaves the stream just behind its header, so the position is set past
    // its bytes explicitly.
    stream.SetPosition(position);
    return block;
}

void ReleaseBlock(RuntimeBlock* block)
{
    if (block == nullptr)
        return;
    // Pairs with the placement new in ReadBlockFromStream; the memory itself goes back to the
    // runtime's allocator.
    block->~RuntimeBlock();
    Geo::GeoAlignedFree(block, "RuntimeBlock");
}

InputWorkspace* ReadInputWorkspaceFromStream(Geo::IGeoStream& stream, uint32_t sectionMask)
{
    // The derived block types add no members, and the kind passed here makes the reader refuse a
    // block of any other kind.
    return static_cast<InputWorkspace*>(ReadBlockFromStream(stream, kBlockInputWorkspace, sectionMask));
}

PrecomputedVisibilityData* ReadPrecomputedVisibilityFromStream(Geo::IGeoStream& stream)
{
    return static_cast<PrecomputedVisibilityData*>(ReadBlockFromStream(stream, kBlockVisibility, kAllSections));
}

TextureAlbedoWorkspaceMaterialData* ReadTextureAlbedoWorkspaceFromStream(Geo::IGeoStream& stream, uint32_t sectionMask)
{
    return static_cast<TextureAlbedoWorkspaceMaterialData*>(ReadBlockFromStream(stream, kBlockAlbedoWorkspace, sectionMask));
}

RadSystemCore* ReadRadSystemCoreFromStream(Geo::IGeoStream& stream, uint32_t sectionMask)
{
    RuntimeBlock* block = ReadBlockFromStream(stream, kBlockSystemCore, sectionMask);
    // Sizes a system's textures cannot have are rejected here, so no caller
    // allocates for them.
    if (block != nullptr)
        for (int v = 0; v < 4; ++v)
            if (block->values[v] < 0 || block->values[v] > 4096)
            {
                ReleaseBlock(block);
                return nullptr;
            }
    return static_cast<RadSystemCore*>(block);
}

RadProbeSetCore* ReadRadProbeSetCoreFromStream(Geo::IGeoStream& stream, uint32_t sectionMask)
{
    RuntimeBlock* block = ReadBlockFromStream(stream, kBlockProbeSetCore, sectionMask);
    // The largest count let through is 1 << 20, that is 1048576; 0 is valid too.
    if (block != nullptr && (block->values[kValueProbeCount] < 0 || block->values[kValueProbeCount] > (1 << 20)))
    {
        ReleaseBlock(block);
        return nullptr;
    }
    return static_cast<RadProbeSetCore*>(block);
}

// For a null core the two outputs are left untouched, so callers must look at the answer before
// using them.
bool GetAlbedoTextureSize(const RadSystemCore* core, int& width, int& height)
{
    if (core == nullptr)
        return false;
    width = core->values[kValueAlbedoWidth];
    height = core->values[kValueAlbedoHeight];
    return true;
}

bool GetOutputTextureSize(const RadSystemCore* core, int& width, int& height)
{
    if (core == nullptr)
        return false;
    width = core->values[kValueOutputWidth];
    height = core->values[kValueOutputHeight];
    return true;
}

// A null core reads as a set without probes.
int GetProbeCount(const RadProbeSetCore* core) { return core != nullptr ? core->values[kValueProbeCount] : 0; }
} // namespace Enlighten
