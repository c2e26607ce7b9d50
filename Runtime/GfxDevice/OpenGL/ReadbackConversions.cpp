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

// One byte shuffle a register where the processor has it: the shifts of the
// plain form take two passes through the shifter.
__attribute__((target("ssse3"))) void TurnRGBA8ToARGB8Ssse3(const uint8_t* from, uint8_t* to, size_t count)
{
    const __m128i turn = _mm_setr_epi8(3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14);
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * 4));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * 4 + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i * 4), _mm_shuffle_epi8(a, turn));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i * 4 + 16), _mm_shuffle_epi8(b, turn));
    }
    TurnRGBA8ToARGB8Plain(from + i * 4, to + i * 4, count - i);
}

// Both loads of a step come before its stores, so `from` may be `to`.
__attribute__((target("avx2"))) void TurnRGBA8ToARGB8Avx2(const uint8_t* from, uint8_t* to, size_t count)
{
    const __m256i turn =
        _mm256_setr_epi8(3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14, 3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14);
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i * 4));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i * 4 + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i * 4), _mm256_shuffle_epi8(a, turn));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i * 4 + 32), _mm256_shuffle_epi8(b, turn));
    }
    TurnRGBA8ToARGB8Ssse3(from + i * 4, to + i * 4, count - i);
}

// A whole 64-byte line a shuffle and a store: twice the AVX2 form's work per
// store on processors with 512-bit registers.
__attribute__((target("avx512f,avx512bw"))) void TurnRGBA8ToARGB8Avx512(const uint8_t* from, uint8_t* to, size_t count)
{
    const __m512i turn = _mm512_set4_epi32(0x0e0d0c0f, 0x0a09080b, 0x06050407, 0x02010003);
    size_t i = 0;
    for (; i + 32 <= count; i += 32)
    {
        const __m512i a = _mm512_loadu_si512(from + i * 4);
        const __m512i b = _mm512_loadu_si512(from + i * 4 + 64);
        _mm512_storeu_si512(to + i * 4, _mm512_shuffle_epi8(a, turn));
        _mm512_storeu_si512(to + i * 4 + 64, _mm512_shuffle_epi8(b, turn));
    }
    TurnRGBA8ToARGB8Avx2(from + i * 4, to + i * 4, count - i);
}

// In order: packing in place reads each pixel before any write reaches it.
void PackRGBA8ToRGB8Plain(const uint8_t* from, uint8_t* to, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        to[i * 3] = from[i * 4];
        to[i * 3 + 1] = from[i * 4 + 1];
        to[i * 3 + 2] = from[i * 4 + 2];
    }
}

// r g b a -> r g b, sixteen pixels a step: each output register takes its
// bytes from two input registers by two shuffles. A step loads all its input
// before it stores, and stores only below the next step's input, so `to`
// may be `from`. Inlined into each form below, so that the AVX2 one runs it
// in VEX encoding.
__attribute__((target("ssse3"), always_inline)) inline void PackRGBA8ToRGB8Shuffles(const uint8_t* from, uint8_t* to, size_t count)
{
    const __m128i m0 = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i m1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, 4);
    const __m128i m2 = _mm_setr_epi8(5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i m3 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9);
    const __m128i m4 = _mm_setr_epi8(10, 12, 13, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i m5 = _mm_setr_epi8(-1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14);
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m128i* in = reinterpret_cast<const __m128i*>(from + i * 4);
        __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1), c = _mm_loadu_si128(in + 2), d = _mm_loadu_si128(in + 3);
        __m128i* out = reinterpret_cast<__m128i*>(to + i * 3);
        _mm_storeu_si128(out, _mm_or_si128(_mm_shuffle_epi8(a, m0), _mm_shuffle_epi8(b, m1)));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_shuffle_epi8(b, m2), _mm_shuffle_epi8(c, m3)));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_shuffle_epi8(c, m4), _mm_shuffle_epi8(d, m5)));
    }
    PackRGBA8ToRGB8Plain(from + i * 4, to + i * 3, count - i);
}

__attribute__((target("ssse3"))) void PackRGBA8ToRGB8Ssse3(const uint8_t* from, uint8_t* to, size_t count)
{
    PackRGBA8ToRGB8Shuffles(from, to, count);
}

// The 128-bit shuffles, not 256-bit ones: packing a 32-byte register needs
// lane-crossing dword permutes, which processors that split 256-bit work
// into halves run at several cycles each (2.6 times slower on a band in the
// cache than these).
__attribute__((target("avx2"))) void PackRGBA8ToRGB8Avx2(const uint8_t* from, uint8_t* to, size_t count)
{
    PackRGBA8ToRGB8Shuffles(from, to, count);
}

// Byte permutes of the 512-bit form: output register k of a 64-pixel step
// takes packed byte p = 64 k + j from input byte 4 (p / 3) + p % 3, which lies
// in input registers k and k + 1 (bit 6 of an index picks the second).
struct PackPermutes
{
    uint8_t index[3][64];
};

constexpr PackPermutes MakePackPermutes()
{
    PackPermutes permutes{};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 64; ++j)
        {
            const int p = 64 * k + j;
            permutes.index[k][j] = uint8_t(4 * (p / 3) + p % 3 - 64 * k);
        }
    return permutes;
}

constexpr PackPermutes kPackPermutes = MakePackPermutes();

// Three two-register byte permutes and three full-line stores for 64
// pixels. All four loads of a step come before its stores, which end below
// the next step's input, so `to` may be `from`.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void PackRGBA8ToRGB8Avx512(const uint8_t* from, uint8_t* to, size_t count)
{
    const __m512i i0 = _mm512_loadu_si512(kPackPermutes.index[0]);
    const __m512i i1 = _mm512_loadu_si512(kPackPermutes.index[1]);
    const __m512i i2 = _mm512_loadu_si512(kPackPermutes.index[2]);
    size_t i = 0;
    for (; i + 64 <= count; i += 64)
    {
        const uint8_t* in = from + i * 4;
        const __m512i a = _mm512_loadu_si512(in), b = _mm512_loadu_si512(in + 64), c = _mm512_loadu_si512(in + 128),
                      d = _mm512_loadu_si512(in + 192);
        uint8_t* out = to + i * 3;
        _mm512_storeu_si512(out, _mm512_permutex2var_epi8(a, i0, b));
        _mm512_storeu_si512(out + 64, _mm512_permutex2var_epi8(b, i1, c));
        _mm512_storeu_si512(out + 128, _mm512_permutex2var_epi8(c, i2, d));
    }
    PackRGBA8ToRGB8Avx2(from + i * 4, to + i * 3, count - i);
}

// The widest form first.
std::vector<ReadbackConversionForm> AvailableForms()
{
    std::vector<ReadbackConversionForm> forms;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))
        forms.push_back({"avx512", &TurnRGBA8ToARGB8Avx512, &PackRGBA8ToRGB8Avx512});
    if (__builtin_cpu_supports("avx2"))
        forms.push_back({"avx2", &TurnRGBA8ToARGB8Avx2, &PackRGBA8ToRGB8Avx2});
    if (__builtin_cpu_supports("ssse3"))
        forms.push_back({"ssse3", &TurnRGBA8ToARGB8Ssse3, &PackRGBA8ToRGB8Ssse3});
    forms.push_back({"sse2", &TurnRGBA8ToARGB8Plain, &PackRGBA8ToRGB8Plain});
    return forms;
}

const ReadbackConversionForm& ChosenReadbackForm()
{
    static const ReadbackConversionForm chosen = AvailableForms().front();
    return chosen;
}
} // namespace

void TurnRGBA8ToARGB8(const uint8_t* from, uint8_t* to, size_t count) { ChosenReadbackForm().turn(from, to, count); }

void PackRGBA8ToRGB8(const uint8_t* from, uint8_t* to, size_t count) { ChosenReadbackForm().pack(from, to, count); }

std::vector<ReadbackConversionForm> ReadbackConversionForms() { return AvailableForms(); }

uint8_t* ReadbackScratchRows(size_t bytes)
{
    thread_local std::vector<uint8_t> scratch;
    if (scratch.size() < bytes)
        scratch.resize(bytes);
    return scratch.data();
}
