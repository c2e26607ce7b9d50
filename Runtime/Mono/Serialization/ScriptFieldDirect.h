#pragma once
// Moving script-field text straight between the stream and managed memory:
// the managed string made for a read (the runtime's cheapest constructor
// when the text is plain ASCII, its UTF-8 constructor otherwise) and the
// text of a managed string for a write. Private to the field handler files.
// Threading: any thread attached to the runtime.
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The length of string's text, narrowed into out (capacity bytes), when all
// its units are ASCII other than NUL; 0 for a null string; -1 when the
// runtime's conversion has to decide (other units, NUL, too long).
inline int NarrowAsciiString(MonoString* string, char* out, int capacity)
{
    const int length = ManagedStringLength(string);
    if (length == 0)
        return 0;
    if (length > capacity)
        return -1;
    const char16_t* units = reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(string) + kMonoStringCharsOffset);
    // Any unit outside 1…127 sets a bit of 0xFF80 once 1 is taken off it.
    uint16_t other = 0;
    for (int i = 0; i < length; ++i)
    {
        const uint16_t unit = uint16_t(units[i]);
        other |= uint16_t(unit - 1u) & 0xFF80u;
        out[i] = char(unit);
    }
    return other != 0 ? -1 : length;
}
} // namespace scriptfields
