#pragma once
// Moving script-field text straight between the stream and managed memory:
// the managed string made for a read (the runtime's cheapest constructor
// when the text is plain ASCII, its UTF-8 constructor otherwise) and the
// text of a managed string for a write. Private to the field handler files.
// Threading: any thread attached to the runtime.
#include <cstddef>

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

// The length of string's text, narrowed into out (capacity bytes), when all
// its units are ASCII other than NUL; 0 for a null string; -1 when the
// runtime's conversion has to decide (other units, NUL, too long).
int NarrowAsciiString(MonoString* string, char* out, int capacity);
} // namespace scriptfields
