#pragma once
// Text at the Windows boundary: engine text is UTF-8 with "/" separators, the
// Windows calls take UTF-16 (char16_t) with backslashes; text is converted
// only at the call. Characters outside the Basic Multilingual Plane are
// surrogate pairs on the UTF-16 side and round-trip.
//
// Threading: any thread; no shared state. Errors: nothing is logged; a
// conversion that cannot be made leaves an empty result. Ill-formed input
// (a lone surrogate, invalid UTF-8) becomes U+FFFD.
#include <string>

#include "Runtime/Core/Containers/VelkaStr.h"

using WideString = std::basic_string<char16_t, std::char_traits<char16_t>, stl_allocator<char16_t, MemLabelIdentifier::kMemString, 16>>;

// Code pages: UTF-8, and the process's ANSI code page, which is UTF-8 here.
constexpr unsigned kCodePageANSI = 0;
constexpr unsigned kCodePageUTF8 = 65001;

// length UTF-16 units of wide into out; empty for a length of 0 or below, a
// null text or a code page other than the two above.
void ConvertWideToCodePage(const char16_t* wide, int length, VelkaStr& out, unsigned codePage);
// Zero-terminated wide text to UTF-8; a null pointer gives an empty string.
void ConvertWideToUTF8(const char16_t* wide, VelkaStr& out);
// As ConvertWideToUTF8, then every backslash becomes "/".
void ConvertWidePathToUTF8(const char16_t* wide, VelkaStr& out);
// byteLength bytes of UTF-8 to UTF-16; empty for a length of 0 or below or a null text.
void ConvertUTF8ToWide(const char* text, int byteLength, WideString& out);
// UTF-8 to UTF-16, then every "/" becomes a backslash; a null text gives an empty result.
void ConvertUTF8ToWidePath(const char* text, WideString& out);
void ConvertUTF8ToWidePath(const VelkaStr& text, WideString& out);
// The whole zero-terminated text, terminator included, into buffer (capacity
// in UTF-16 units); answers the units written with the terminator. When it
// does not fit (or text is null) the buffer gets an empty string and the
// answer is 0.
int ConvertUTF8ToWideBuffer(const char* text, char16_t* buffer, int capacity);
