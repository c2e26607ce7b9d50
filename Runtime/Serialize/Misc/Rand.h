#pragma once
// Rand: a small deterministic generator (xorshift128 with shifts 11, 8, 19)
// over four 32-bit words; the same seed gives the same sequence everywhere.
// Plain data without locking: each thread or job owns its own.
#include <cstdint>

class Rand
{
public:
    explicit Rand(uint32_t seed = 0) { SetSeed(seed); }

    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    // The first word: the seed only until the first draw.
    uint32_t GetSeed() const { return x; }

    uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // [0, 1] from the low 23 bits, both ends included.
    static float GetFloatFromInt(uint32_t value) { return float(double(value & 0x7FFFFFu) * double(kOneOver8388607)); }
    static uint8_t GetByteFromInt(uint32_t value) { return uint8_t((value >> 15) & 0xFFu); }

    // The state after steps calls of Get, at a cost that grows with the
    // count's bits rather than the count.
    void Advance(uint64_t steps);

    float GetFloat() { return GetFloatFromInt(Get()); }
    // [-1, 1].
    float GetSignedFloat() { return GetFloat() * 2.0f - 1.0f; }

private:
    // The float nearest 1/8388607, which is 2^-23 * (1 + 2^-23).
    static constexpr float kOneOver8388607 = 1.0f / 8388607.0f;

    uint32_t x, y, z, w;
};

// t = 0 gives max, t = 1 gives min.
inline float RandomFloatBetween(Rand& r, float min, float max)
{
    const float t = r.GetFloat();
    return (1.0f - t) * max + t * min;
}

// The generator of the managed random-number API, seeded from the calendar
// time at start-up; lives as long as the process. Main thread.
Rand& GetScriptingRand();
