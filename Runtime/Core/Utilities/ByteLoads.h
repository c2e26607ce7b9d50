#pragma once
// Words read from a byte stream at any alignment, in the target's byte order
// (little-endian), as the hash and checksum functions take their input.
#include <cstdint>
#include <cstring>

namespace byte_loads
{
inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}
} // namespace byte_loads
