#pragma once
// Shader bytecode containers ("DXBC"): a 32-byte header (magic, 16-byte
// checksum, version 1, total size, chunk count), the table of chunk offsets,
// then the chunks, each a four-character tag, a data size and the data. The
// Direct3D runtimes refuse a container whose checksum does not match the
// bytes from offset 20 on.
//
// Pure functions, callable from any thread. The finder takes blobs from
// outside as they come: it returns only chunks that lie wholly inside the
// given size and never reads past it. The builders trust their chunk
// pointers and the total size they are given.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

struct DXBCChunkHeader
{
    uint32_t fourCC;
    uint32_t size; // `size` data bytes follow the header
};
static_assert(sizeof(DXBCChunkHeader) == 8);
static_assert(offsetof(DXBCChunkHeader, size) == 4);

// 'a' in the low byte, as the bytes appear in the file.
constexpr uint32_t MakeDXBCFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr size_t kDXBCHeaderSize = 32;
constexpr size_t kDXBCChecksumOffset = 4;
constexpr size_t kDXBCChecksumSize = 16;
// The checksum covers the bytes from here to the end of the container.
constexpr size_t kDXBCChecksummedOffset = 20;

// The first chunk with the tag, in offset-table order; null when the blob
// is not a container, or no chunk with the tag lies inside `size` bytes (a
// header that is not 4-byte aligned in memory counts as outside).
const DXBCChunkHeader* FindDXBCChunk(const void* container, size_t size, uint32_t fourCC);

// A container of the chunks (each its header and `size` data bytes), in
// order: `out` is resized to 32 + 4 * count + the chunks' sizes. Left empty
// when the container would not fit a 32-bit size or memory runs out.
void BuildDXBCContainerIntoArray(const DXBCChunkHeader* const* chunks, uint32_t count, dynamic_array<uint8_t>& out);
// Writes the container into `destination`, which holds `totalSize` bytes,
// exactly the size the chunks need; the checksum comes last.
void BuildDXBCContainer(uint32_t count, uint8_t* destination, const DXBCChunkHeader* const* chunks, uint32_t totalSize);

// The container checksum of `length` bytes: MD5's state and compression
// function with the bit length at the front of the last block and
// (length * 2) | 1 in its last word.
void ComputeDXBCChecksum(const uint8_t* bytes, size_t length, uint8_t checksum[16]);
