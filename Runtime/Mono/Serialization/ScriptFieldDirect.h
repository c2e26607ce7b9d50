#pragma once
// Moving script-field text straight between the stream and managed memory:
// the managed string made for a read (the runtime's cheapest constructor
// when the text is plain ASCII, its UTF-8 constructor otherwise) and the
// text of a managed string for a write. Private to the field handler files.
// Threading: any thread attached to the runtime.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "Runtime/Mono/MonoTypes.h"

namespace scriptfields
{
// Text longer than this goes through the runtime's own conversions.
inline constexpr int kDirectStringUnits = 256;

// Whether the lists built now use the direct handlers (see
// SetScriptFieldDirectAccess).
bool DirectAccessEnabled();

// A new managed string holding the UTF-8 text; an empty one when the
// runtime refuses the text.
MonoString* NewManagedString(const char* text, size_t length);
// The same in domain (the calling thread's), for the direct handlers, whose
// lists are built only while direct access is on.
MonoString* NewManagedStringIn(MonoDomain* domain, const char* text, size_t length);
// current itself when it already holds what NewManagedStringIn would make of
// the text, else a new string from it. Strings cannot change, so a field
// read again with the text it holds keeps its string; no other root is
// needed, as the field keeps it alive.
MonoString* KeepOrNewManagedStringIn(MonoDomain* domain, MonoString* current, const char* text, size_t length);

// The number of units of string's text; 0 for a null string.
inline int ManagedStringLength(MonoString* string)
{
    if (string == nullptr)
        return 0;
    int32_t length;
    std::memcpy(&length, reinterpret_cast<const char*>(string) + kMonoStringLengthOffset, sizeof(length));
    return int(length);
}

// Copies bytes (at least 16) from from to to, 16 at a time, the last 16
// ending at the end (over bytes already copied).
inline void CopyRun(void* to, const void* from, size_t bytes)
{
    char* out = static_cast<char*>(to);
    const char* in = static_cast<const char*>(from);
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
    if (i < bytes)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + bytes - 16), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + bytes - 16)));
}

// The length of string's text, narrowed into out (capacity bytes), when all
// its units are ASCII other than NUL; 0 for a null string; -1 when the
// runtime's conversion has to decide (other units, NUL, too long).
// Inlined: a write's whole string costs little more than the call.
__attribute__((always_inline)) inline int NarrowAsciiString(MonoString* string, char* out, int capacity)
{
    const int length = ManagedStringLength(string);
    if (length == 0)
        return 0;
    if (length > capacity)
        return -1;
    const char16_t* units = reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(string) + kMonoStringCharsOffset);
    if (length >= 8)
    {
        // Eight units at a time, the last eight ending at the text's end
        // (over units already done): nothing is read or written outside the
        // text. Units above 255 saturate, but those make the answer -1.
        const __m128i high = _mm_set1_epi16(int16_t(0xFF80));
        const __m128i zero = _mm_setzero_si128();
        __m128i other = zero;
        const auto narrow = [&](int at) __attribute__((always_inline))
        {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
            other = _mm_or_si128(other, _mm_or_si128(_mm_and_si128(v, high), _mm_cmpeq_epi16(v, zero)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + at), _mm_packus_epi16(v, v));
        };
        int i = 0;
        for (; i + 8 <= length; i += 8)
            narrow(i);
        if (i < length)
            narrow(length - 8);
        return _mm_movemask_epi8(_mm_cmpeq_epi16(other, zero)) == 0xFFFF ? length : -1;
    }
    // A unit above 127 sets a bit of 0xFF80; NUL is told apart.
    uint16_t other = 0;
    for (int i = 0; i < length; ++i)
    {
        const uint16_t unit = uint16_t(units[i]);
        other |= uint16_t((unit & 0xFF80u) | (unit == 0 ? 1u : 0u));
        out[i] = char(unit);
    }
    return other != 0 ? -1 : length;
}
} // namespace scriptfields
