#pragma once
// The 128-bit identifier of assets, types and bundles, and its text forms.
// The text form prints the 16 bytes in memory order, two lower-case hex
// digits each; parsing accepts either case and reads at most 16 bytes.
//
// Threading: value type and pure functions, callable from any thread.
// Errors: none; non-hex characters parse as 0.
#include <cstdint>
#include <string_view>

#include "Runtime/Core/Containers/VelkaStr.h"

struct Hash128
{
    union
    {
        uint8_t bytes[16];
        uint64_t u64[2];
        uint32_t u32[4];
    } hashData = {};

    constexpr Hash128() = default;
    Hash128(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        hashData.u32[0] = a;
        hashData.u32[1] = b;
        hashData.u32[2] = c;
        hashData.u32[3] = d;
    }

    bool IsValid() const { return (hashData.u64[0] | hashData.u64[1]) != 0; }

    friend bool operator==(const Hash128& a, const Hash128& b)
    {
        return a.hashData.u64[0] == b.hashData.u64[0] && a.hashData.u64[1] == b.hashData.u64[1];
    }
    friend bool operator!=(const Hash128& a, const Hash128& b) { return !(a == b); }
    friend bool operator<(const Hash128& a, const Hash128& b)
    {
        if (a.hashData.u64[0] != b.hashData.u64[0])
            return a.hashData.u64[0] < b.hashData.u64[0];
        return a.hashData.u64[1] < b.hashData.u64[1];
    }
};
static_assert(sizeof(Hash128) == 16, "Hash128 is stored as 16 bytes");

VelkaStr Hash128ToString(const Hash128& hash);
// Hash128ToString of the four words laid out as a Hash128.
VelkaStr Hash128FromWords(int a, int b, int c, int d);
// Zero hash, then n bytes from 2n digits: n = 16 for texts over 32
// characters, else half the length (rounded down).
Hash128 StringToHash128(std::string_view text);
