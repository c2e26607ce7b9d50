/*
 * Finds chunks in DXBC shader containers, builds containers from chunks and computes their
 * checksum. The array builder works out the size, allocates and hands over to the raw builder,
 * which writes header, offset table and chunks and then calls the checksum over the finished
 * bytes. That call must stay last, since a later change to a covered byte would invalidate the
 * stored value.
 */
#include "Runtime/GfxDevice/D3D/DXBCContainer.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/ByteLoads.h"
#include "Runtime/Core/Utilities/MD5.h"

namespace
{
constexpr uint32_t kDXBCMagic = MakeDXBCFourCC('D', 'X', 'B', 'C');
constexpr uint32_t kDXBCVersion = 1;
constexpr size_t kChunkHeaderSize = sizeof(DXBCChunkHeader);

// Copying with memcpy allows destinations that are not 4-byte aligned, which chunk sizes and
// checksum tails can produce.
void Store32(uint8_t* p, uint32_t value) { memcpy(p, &value, sizeof(value)); }
} // namespace

const DXBCChunkHeader* FindDXBCChunk(const void* container, size_t size, uint32_t fourCC)
{
    if (container == nullptr || size < kDXBCHeaderSize)
        return nullptr;
    const uint8_t* bytes = static_cast<const uint8_t*>(container);
    if (byte_loads::Load32(bytes) != kDXBCMagic)
        return nullptr;
    // The offset table must fit: 32 + 4 * count <= size.
    const size_t count = byte_loads::Load32(bytes + 28);
    // Dividing the space left instead of multiplying the count keeps a huge count from wrapping
    // round.
    if (count > (size - kDXBCHeaderSize) / 4)
        return nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        const size_t offset = byte_loads::Load32(bytes + kDXBCHeaderSize + 4 * i);
        // The first test guards the subtraction in the second: both are unsigned, so an offset
        // past the end would wrap to a large remainder.
        if (offset > size || size - offset < kChunkHeaderSize)
            continue;
        const uint8_t* chunk = bytes + offset;
        if (byte_loads::Load32(chunk) != fourCC)
            continue;
        // A chunk with the right tag whose data runs past the end is passed over, and a later one
        // with the same tag can still be found.
        if (byte_loads::Load32(chunk + 4) > size - offset - kChunkHeaderSize)
            continue;
        // The caller reads the header's fields through the returned type.
        if (reinterpret_cast<uintptr_t>(chunk) % alignof(DXBCChunkHeader) != 0)
            continue;
        return reinterpret_cast<const DXBCChunkHeader*>(chunk);
    }
    return nullptr;
}

void BuildDXBCContainerIntoArray(const DXBCChunkHeader* const* chunks, uint32_t count, dynamic_array<uint8_t>& out)
{
    uint64_t total = kDXBCHeaderSize;
    // The extra 4 bytes for each chunk are its entry in the offset table. The sum is 64-bit so
    // that the limit test below sees the true total.
    for (uint32_t i = 0; i < count; ++i)
        total += uint64_t(chunks[i]->size) + kChunkHeaderSize + 4;
    out.clear();
    if (total > UINT32_MAX)
        return;
    out.resize_uninitialized(size_t(total));
    // A size that differs from the request means the allocation failed.
    if (out.size() != total)
    {
        out.clear();
        return;
    }
    BuildDXBCContainer(count, out.data(), chunks, uint32_t(total));
}

void BuildDXBCContainer(uint32_t count, uint8_t* destination, const DXBCChunkHeader* const* chunks, uint32_t totalSize)
{
    Store32(destination, kDXBCMagic);
    // The field lies outside the checksummed range, so zeroing it does not affect the result.
    memset(destination + kDXBCChecksumOffset, 0, kDXBCChecksumSize);
    Store32(destination + 20, kDXBCVersion);
    Store32(destination + 24, totalSize);
    Store32(destination + 28, count);
    size_t offset = kDXBCHeaderSize + 4 * size_t(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const size_t chunkSize = kChunkHeaderSize + chunks[i]->size;
        AssertMsg(offset + chunkSize <= totalSize, "DXBC chunks larger than the container's total size");
        Store32(destination + kDXBCHeaderSize + 4 * size_t(i), uint32_t(offset));
        memcpy(destination + offset, chunks[i], chunkSize);
        offset += chunkSize;
    }
    ComputeDXBCChecksum(destination + kDXBCChecksummedOffset, totalSize - kDXBCChecksummedOffset, destination + kDXBCChecksumOffset);
}

void ComputeDXBCChecksum(const uint8_t* bytes, size_t length, uint8_t checksum[16])
{
    // The whole blocks go through MD5's own block loop; only the closing
    // blocks differ from MD5's padding. Every update is a multiple of 64
    // bytes, so the context never buffers a partial block.
    MD5Context context;
    MD5Init(&context);
    const size_t whole = length & ~size_t(63);
    if (whole != 0)
        MD5Update(&context, bytes, whole);
    const size_t remaining = length - whole;
    // For 100 bytes one whole block is hashed and 36 bytes remain; the bit length is 800 and the
    // tail word 201.
    const uint32_t bitLength = uint32_t(length * 8);
    const uint32_t tail = uint32_t(length * 2) | 1;
    uint8_t block[64] = {};
    // 55 is the most that fits in one block: 4 length bytes, 55 data bytes and the 0x80 mark end
    // at byte 60, where the tail word starts.
    if (remaining <= 55)
    {
        Store32(block, bitLength);
        if (remaining != 0)
            memcpy(block + 4, bytes + whole, remaining);
        block[4 + remaining] = 0x80;
    }
    else
    {
        // With 56 to 63 bytes left, data and mark fill a block of their own, and the length and
        // tail go into a further block that is otherwise zero.
        memcpy(block, bytes + whole, remaining);
        block[remaining] = 0x80;
        MD5Update(&context, block, sizeof(block));
        memset(block, 0, sizeof(block));
        Store32(block, bitLength);
    }
    Store32(block + 60, tail);
    MD5Update(&context, block, sizeof(block));
    for (int i = 0; i < 4; ++i)
        Store32(checksum + 4 * i, context.state[i]);
}
