/*
 * Advances a raw CRC-32 register over a byte range, by carry-less multiplication for long input
 * and by table lookups for the rest. CRC32Update splits the range so that the folding code gets a
 * multiple of 16 bytes and the table code finishes the tail. Both paths take and return the
 * register without the initial or final inversion, so one can continue where the other stops.
 */
#include "Runtime/Core/Utilities/CRC32.h"

#include <array>
#include <cstring>
#include <immintrin.h>

#include "Runtime/Core/Utilities/ByteLoads.h"

namespace
{
// Slicing by 16: table k advances a byte by k further zero bytes, so sixteen
// input bytes fold into the register with sixteen independent lookups.
constexpr int kSlices = 16;
using CRCTables = std::array<std::array<uint32_t, 256>, kSlices>;

constexpr CRCTables MakeTables()
{
    CRCTables t{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        // For i = 128, seven plain shifts leave 1 and the eighth step gives t[0][128] =
        // 0xEDB88320.
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    // Table 0 must be complete before this loop, since the low byte of a previous entry may index
    // any of its 256 values.
    for (uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < kSlices; ++k)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr CRCTables kTables = MakeTables();

// Folding with carry-less multiplication: four 128-bit lanes are folded
// across 64 bytes at a time, then into one lane, then reduced to 32 bits
// (Barrett). The constants are powers of x modulo the reflected polynomial.
#define VELKA_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

VELKA_CLMUL_TARGET inline __m128i Load128(const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }

// Multiplies the low half of x by the low constant and the high half by the high one, which moves
// x forward by the distance the constants encode; next must be the block at that distance.
VELKA_CLMUL_TARGET inline __m128i Fold128(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Takes length >= 64, a multiple of 16; same register convention as the table.
VELKA_CLMUL_TARGET uint32_t FoldCRC32(uint32_t crc, const uint8_t* p, size_t length)
{
    const __m128i k1k2 = _mm_set_epi64x(0x00000001c6e41596ll, 0x0000000154442bd4ll);
    const __m128i k3k4 = _mm_set_epi64x(0x00000000ccaa009ell, 0x00000001751997d0ll);
    const __m128i k5 = _mm_set_epi64x(0, 0x0000000163cd6124ll);
    const __m128i polyMu = _mm_set_epi64x(0x00000001f7011641ll, 0x00000001db710641ll);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);

    // XORing the register into the first four bytes carries the earlier input in, so the other
    // lanes start as plain data.
    __m128i x1 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load128(p + 16), x3 = Load128(p + 32), x4 = Load128(p + 48);
    p += 64;
    length -= 64;
    for (; length >= 64; p += 64, length -= 64)
    {
        x1 = Fold128(x1, k1k2, Load128(p));
        x2 = Fold128(x2, k1k2, Load128(p + 16));
        x3 = Fold128(x3, k1k2, Load128(p + 32));
        x4 = Fold128(x4, k1k2, Load128(p + 48));
    }
    // The lanes join in stream order, because k3k4 moves x1 by 16 bytes, the gap to the lane after
    // it.
    x1 = Fold128(x1, k3k4, x2);
    x1 = Fold128(x1, k3k4, x3);
    x1 = Fold128(x1, k3k4, x4);
    for (; length >= 16; p += 16, length -= 16)
        x1 = Fold128(x1, k3k4, Load128(p));

    // 128 -> 64 bits, then 64 -> 32 bits appending 32 zero bits.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00));
    // Barrett reduction.
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), polyMu, 0x10);
    // The previous product used the upper half of polyMu, this one the lower. Its low 32 bits
    // cancel those of x1 in the XOR below, which leaves the remainder in bits 32 to 63.
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), polyMu, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

#undef VELKA_CLMUL_TARGET

const bool kHasCarryLessMultiply = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

uint32_t CRC32Update(uint32_t crc, const void* bytes, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (length >= 64 && kHasCarryLessMultiply)
    {
        // For length 100, 96 bytes are folded (64 loaded into the lanes, then two steps of 16) and
        // 4 go to the table.
        size_t folded = length & ~size_t(15);
        crc = FoldCRC32(crc, p, folded);
        p += folded;
        length -= folded;
    }
    return CRC32UpdateTable(crc, p, length);
}

uint32_t CRC32UpdateTable(uint32_t crc, const void* bytes, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    const auto& t = kTables;
    while (length >= kSlices)
    {
        // The register overlaps only the first four bytes. The first byte has 15 more after it in
        // the block and so uses t[15], the last uses t[0]; the shifts rely on little-endian loads.
        uint32_t a = byte_loads::Load32(p) ^ crc;
        uint32_t b = byte_loads::Load32(p + 4);
        uint32_t c = byte_loads::Load32(p + 8);
        uint32_t d = byte_loads::Load32(p + 12);
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^ t[11][b & 0xFF] ^
              t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^ t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^
              t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^ t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
        p += kSlices;
        length -= kSlices;
    }
    while (length-- > 0)
        crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
    return crc;
}
