#include "Runtime/Serialize/Misc/Rand.h"

#include <array>
#include <ctime>

namespace
{
// Plain data: safe to build in a static constructor.
Rand s_ScriptingRand(static_cast<uint32_t>(time(nullptr)));
}

Rand& GetScriptingRand() { return s_ScriptingRand; }

// A step is linear over GF(2) on the 128 state bits (bit 32 * i + b is bit
// b of word i of x, y, z, w), so n steps are the n-th power of its matrix,
// made from the squares of the step's powers of two.
namespace randjump
{
using Bits = std::array<uint32_t, 4>;
// Column j: the image of state bit j.
using Matrix = std::array<Bits, 128>;
constexpr int kPowers = 17;
// Below this many steps stepping is cheaper than the products.
constexpr uint64_t kStepLimit = 1024;

Bits Step(const Bits& s)
{
    const uint32_t t = s[0] ^ (s[0] << 11);
    return Bits{s[1], s[2], s[3], s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8)};
}

Bits Apply(const Matrix& m, const Bits& s)
{
    Bits r = {0, 0, 0, 0};
    for (int j = 0; j < 128; ++j)
    {
        const uint32_t take = 0u - ((s[size_t(j >> 5)] >> (j & 31)) & 1u);
        for (size_t i = 0; i < 4; ++i)
            r[i] ^= m[size_t(j)][i] & take;
    }
    return r;
}

// The step to the powers 2^0 ... 2^(kPowers - 1), made on first use.
struct Powers
{
    std::array<Matrix, kPowers> power;

    Powers()
    {
        for (int j = 0; j < 128; ++j)
        {
            Bits unit = {0, 0, 0, 0};
            unit[size_t(j >> 5)] = 1u << (j & 31);
            power[0][size_t(j)] = Step(unit);
        }
        for (size_t k = 1; k < kPowers; ++k)
            for (size_t j = 0; j < 128; ++j)
                power[k][j] = Apply(power[k - 1], power[k - 1][j]);
    }
};

const Powers& GetPowers()
{
    static const Powers powers;
    return powers;
}
} // namespace randjump

void Rand::Advance(uint64_t steps)
{
    if (steps < randjump::kStepLimit)
    {
        for (; steps > 0; --steps)
            Get();
        return;
    }
    const auto& powers = randjump::GetPowers().power;
    randjump::Bits s = {x, y, z, w};
    for (int k = 0; k < randjump::kPowers - 1; ++k)
        if ((steps >> k) & 1u)
            s = randjump::Apply(powers[size_t(k)], s);
    for (uint64_t high = steps >> (randjump::kPowers - 1); high > 0; --high)
        s = randjump::Apply(powers[randjump::kPowers - 1], s);
    x = s[0];
    y = s[1];
    z = s[2];
    w = s[3];
}
