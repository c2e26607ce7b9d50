#pragma once
// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320). Callers start from
// kCRC32Start, feed any number of ranges and finish with CRC32Finish, so the
// result equals zlib's crc32 of the concatenated data.
//
// Threading: pure functions over the caller's bytes, callable from any thread.
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kCRC32Start = 0xFFFFFFFFu;

uint32_t CRC32Update(uint32_t crc, const void* bytes, size_t length);
inline uint32_t CRC32Finish(uint32_t crc) { return ~crc; }

// Start, one update and finish.
inline uint32_t CRC32(const void* bytes, size_t length) { return CRC32Finish(CRC32Update(kCRC32Start, bytes, length)); }

// The portable table form, which CRC32Update uses where the processor lacks
// carry-less multiplication and for short ranges.
uint32_t CRC32UpdateTable(uint32_t crc, const void* bytes, size_t length);
