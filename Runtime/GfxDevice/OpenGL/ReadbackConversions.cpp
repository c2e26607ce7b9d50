#include "Runtime/GfxDevice/OpenGL/ReadbackConversions.h"

#include <cstring>
#include <vector>

#include <immintrin.h>

namespace
{

// r g b a -> a r g b in memory order; `from` may be `to`.
void TurnRGBA8ToARGB8Plain(const uint8_t* from, uint8_t* to, size_t count)
{
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i * 4), _mm_or_si128(_mm_slli_epi32(v, 8), _mm_srli_epi32(v, 24)));
    }
    for (; i < count; ++i)
    {
        uint32_t v;
        std::memcpy(&v, from + i * 4, 4);
        v = (v << 8) | (v >> 24);
        std::memcpy(to + i * 4, &v, 4);
    }
}

// Twice as fast as the 16-byte form where the processor has it.
__attribute__((target("avx2"))) void TurnRGBA8ToARGB8Avx2(const uint8_t* from, uint8_t* to, size_t count)
{
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i * 4), _mm256_or_si256(_mm256_slli_epi32(v, 8), _mm256_srli_epi32(v, 24)));
    }
    TurnRGBA8ToARGB8Plain(from + i * 4, to + i * 4, count - i);
}

void PackRGBA8ToRGB8Plain(const uint8_t* __restrict from, uint8_t* __restrict to, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        to[i * 3] = from[i * 4];
        to[i * 3 + 1] = from[i * 4 + 1];
        to[i * 3 + 2] = from[i * 4 + 2];
    }
}

// r g b a -> r g b: each lane keeps twelve bytes, the lanes' dwords are
// brought together and 32 bytes stored for 24, so the last group of a row is
// left to the plain loop.
__attribute__((target("avx2"))) void PackRGBA8ToRGB8Avx2(const uint8_t* from, uint8_t* to, size_t count)
{
    const __m256i keep =
        _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i together = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    size_t i = 0;
    for (; i + 11 <= count; i += 8)
    {
        const __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i * 4)), keep);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i * 3), _mm256_permutevar8x32_epi32(v, together));
    }
    PackRGBA8ToRGB8Plain(from + i * 4, to + i * 3, count - i);
}

// Both forms chosen once for the processor.
struct ReadbackConverters
{
    void (*turn)(const uint8_t*, uint8_t*, size_t);
    void (*pack)(const uint8_t*, uint8_t*, size_t);
};

const ReadbackConverters& ChosenReadbackConverters()
{
    static const ReadbackConverters converters = __builtin_cpu_supports("avx2")
                                                     ? ReadbackConverters{&TurnRGBA8ToARGB8Avx2, &PackRGBA8ToRGB8Avx2}
                                                     : ReadbackConverters{&TurnRGBA8ToARGB8Plain, &PackRGBA8ToRGB8Plain};
    return converters;
}
} // namespace

void TurnRGBA8ToARGB8(const uint8_t* from, uint8_t* to, size_t count) { ChosenReadbackConverters().turn(from, to, count); }

void PackRGBA8ToRGB8(const uint8_t* from, uint8_t* to, size_t count) { ChosenReadbackConverters().pack(from, to, count); }

uint8_t* ReadbackScratchRows(size_t bytes)
{
    thread_local std::vector<uint8_t> scratch;
    if (scratch.size() < bytes)
        scratch.resize(bytes);
    return scratch.data();
}
