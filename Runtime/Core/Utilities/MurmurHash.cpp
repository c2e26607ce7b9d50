/*
 * Hashes a byte range in one call with one of four MurmurHash variants, three giving 32 bits and
 * one 64. Whole words are consumed first, then the few bytes left over, and closing shifts and
 * multiplies spread the last input across the result. The variants treat tail and length
 * differently, so a stored hash can only be compared with one from the same function and seed.
 */
#include "Runtime/Core/Utilities/MurmurHash.h"

#include <cstring>

#include "Runtime/Core/Utilities/ByteLoads.h"

namespace
{
inline uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

constexpr uint32_t kM2 = 0x5bd1e995u;

// Shared by MurmurHash2 and MurmurHash2A: k is scrambled on its own before it is folded into h.
inline void Mix2A(uint32_t& h, uint32_t k)
{
    k *= kM2;
    k ^= k >> 24;
    k *= kM2;
    h *= kM2;
    h ^= k;
}
}

uint32_t MurmurHash2(const void* bytes, size_t length, uint32_t seed)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // The length enters as a 32-bit word, as the algorithm defines it.
    uint32_t h = seed ^ static_cast<uint32_t>(length);
    for (; length >= 4; p += 4, length -= 4)
        Mix2A(h, byte_loads::Load32(p));
    // The cases fall through, gathering the tail as a little-endian number; with no tail, the
    // extra multiply is skipped too.
    switch (length)
    {
    case 3: h ^= uint32_t(p[2]) << 16; [[fallthrough]];
    case 2: h ^= uint32_t(p[1]) << 8; [[fallthrough]];
    case 1: h ^= p[0]; h *= kM2;
    }
    h ^= h >> 13;
    h *= kM2;
    h ^= h >> 15;
    return h;
}

uint32_t MurmurHash2A(const void* bytes, size_t length, uint32_t seed)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // The length enters as a 32-bit word, as the algorithm defines it.
    const uint32_t l = static_cast<uint32_t>(length);
    uint32_t h = seed;
    for (; length >= 4; p += 4, length -= 4)
        Mix2A(h, byte_loads::Load32(p));

    uint32_t t = 0;
    switch (length)
    {
    case 3: t ^= uint32_t(p[2]) << 16; [[fallthrough]];
    case 2: t ^= uint32_t(p[1]) << 8; [[fallthrough]];
    case 1: t ^= p[0];
    }
    // The tail word is mixed in even when it is zero. Tails 61 and 61 00 both give t = 0x61; the
    // length mixed in next tells them apart.
    Mix2A(h, t);
    Mix2A(h, l);

    h ^= h >> 13;
    h *= kM2;
    h ^= h >> 15;
    return h;
}

uint64_t MurmurHash64A(const void* bytes, size_t length, uint64_t seed)
{
    constexpr uint64_t m = 0xc6a4a7935bd1e995ull;
    constexpr int r = 47;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // The length goes in first, as the loop below counts it down.
    uint64_t h = seed ^ (uint64_t(length) * m);

    for (; length >= 8; p += 8, length -= 8)
    {
        uint64_t k = byte_loads::Load64(p);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    // Up to seven tail bytes go straight into h, without the scrambling that whole words get.
    switch (length)
    {
    case 7: h ^= uint64_t(p[6]) << 48; [[fallthrough]];
    case 6: h ^= uint64_t(p[5]) << 40; [[fallthrough]];
    case 5: h ^= uint64_t(p[4]) << 32; [[fallthrough]];
    case 4: h ^= uint64_t(p[3]) << 24; [[fallthrough]];
    case 3: h ^= uint64_t(p[2]) << 16; [[fallthrough]];
    case 2: h ^= uint64_t(p[1]) << 8; [[fallthrough]];
    case 1: h ^= uint64_t(p[0]); h *= m;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

void MurmurHash3_x86_32(const void* bytes, size_t length, uint32_t seed, void* out)
{
    constexpr uint32_t c1 = 0xcc9e2d51u;
    constexpr uint32_t c2 = 0x1b873593u;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // Saved here because the loop consumes length, while the hash needs the total at the end.
    const uint32_t totalLength = static_cast<uint32_t>(length);
    uint32_t h = seed;

    for (; length >= 4; p += 4, length -= 4)
    {
        uint32_t k = byte_loads::Load32(p);
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
        h = Rotl32(h, 13);
        h = h * 5 + 0xe6546b64u;
    }
    uint32_t k = 0;
    switch (length)
    {
    case 3: k ^= uint32_t(p[2]) << 16; [[fallthrough]];
    case 2: k ^= uint32_t(p[1]) << 8; [[fallthrough]];
    case 1:
        k ^= p[0];
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
    }
    h ^= totalLength;
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    // out needs room for 4 bytes but no particular alignment.
    memcpy(out, &h, sizeof(h));
}
