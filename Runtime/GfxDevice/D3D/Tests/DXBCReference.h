#pragma once
// A plain MD5 compression function and the container checksum built from
// it step by step, written apart from the engine's code so that the tests
// compare the engine against an independent computation.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dxbc_reference
{
struct MD5State
{
    uint32_t words[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
};

// RFC 1321's compression of one 64-byte block, table-driven: the sines give
// the constants, the round index the message word and the shift.
inline void Compress(MD5State& state, const uint8_t block[64])
{
    static const int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] =
            uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 | uint32_t(block[4 * i + 3]) << 24;
    uint32_t a = state.words[0], b = state.words[1], c = state.words[2], d = state.words[3];
    for (int i = 0; i < 64; ++i)
    {
        uint32_t f;
        int g;
        switch (i / 16)
        {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        const uint32_t k = uint32_t(std::floor(std::fabs(std::sin(double(i + 1))) * 4294967296.0));
        const int s = kShifts[i / 16][i % 4];
        const uint32_t sum = a + f + k + m[g];
        a = d;
        d = c;
        c = b;
        b = b + ((sum << s) | (sum >> (32 - s)));
    }
    state.words[0] += a;
    state.words[1] += b;
    state.words[2] += c;
    state.words[3] += d;
}

inline void StoreWord(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

inline std::vector<uint8_t> Digest(const MD5State& state)
{
    std::vector<uint8_t> out(16);
    for (int i = 0; i < 4; ++i)
        StoreWord(out.data() + 4 * i, state.words[i]);
    return out;
}

// Standard MD5 (0x80, zeros, the 64-bit bit length at the end).
inline std::vector<uint8_t> MD5(const uint8_t* bytes, size_t length)
{
    std::vector<uint8_t> message(bytes, bytes + length);
    message.push_back(0x80);
    while (message.size() % 64 != 56)
        message.push_back(0);
    const uint64_t bits = uint64_t(length) * 8;
    for (int i = 0; i < 8; ++i)
        message.push_back(uint8_t(bits >> (8 * i)));
    MD5State state;
    for (size_t at = 0; at < message.size(); at += 64)
        Compress(state, message.data() + at);
    return Digest(state);
}

// The container checksum: the whole blocks, then the closing block(s) with
// the bit length first and (length * 2) | 1 last.
inline std::vector<uint8_t> Checksum(const uint8_t* bytes, size_t length)
{
    MD5State state;
    const size_t whole = length / 64 * 64;
    for (size_t at = 0; at < whole; at += 64)
        Compress(state, bytes + at);
    const size_t r = length - whole;
    const uint32_t bitLength = uint32_t(length * 8);
    const uint32_t tail = uint32_t((length * 2) | 1);
    uint8_t block[64];
    if (r <= 55)
    {
        StoreWord(block, bitLength);
        for (size_t i = 0; i < r; ++i)
            block[4 + i] = bytes[whole + i];
        block[4 + r] = 0x80;
        for (size_t i = 0; i < 55 - r; ++i)
            block[5 + r + i] = 0;
        StoreWord(block + 60, tail);
        Compress(state, block);
    }
    else
    {
        for (size_t i = 0; i < 64; ++i)
            block[i] = i < r ? bytes[whole + i] : i == r ? 0x80 : 0;
        Compress(state, block);
        std::memset(block, 0, sizeof(block));
        StoreWord(block, bitLength);
        StoreWord(block + 60, tail);
        Compress(state, block);
    }
    return Digest(state);
}
} // namespace dxbc_reference
