#pragma once
// Bytes as hex text and back: two digits per byte, high nibble first.
// Output digits are lower case; input accepts either case.
//
// Threading: pure functions, callable from any thread. Errors: none; a
// character that is not a hex digit reads as 0.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"

VelkaStr BytesToHexString(const void* bytes, size_t count);
// Writes 2 * count characters; no terminator.
void BytesToHex(const void* bytes, size_t count, char* out);
// Reads 2 * count characters into count bytes.
void HexToBytes(const char* characters, size_t count, void* out);

// 0-15 for "0"-"9", "a"-"f" and "A"-"F"; 0 for anything else.
int HexDigitValue(char c);
