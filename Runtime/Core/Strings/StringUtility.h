#pragma once
// Text helpers over zero-terminated strings and the engine string: formatting,
// number text, comparison, parsing, splitting, URL escaping, name sanitising
// and numeric versions.
//
// Threading: stateless, callable from any thread. Ownership: every text
// result is a new engine string. Errors: none reported; malformed input gives
// the partial results documented per function.
#include <cstdarg>
#include <cstddef>
#include <string_view>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"

// printf-style into a 10240-byte buffer: longer results keep their first 10239 characters.
inline constexpr size_t kFormatBufferSize = 10240;
VelkaStr Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
VelkaStr VFormat(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

VelkaStr IntToString(int value);
// "NaN", "-Infinity" and "Infinity" whatever the format; else the value as double.
VelkaStr FloatToString(float value, const char* format);

VelkaStr Append(const char* a, const char* b);
VelkaStr Concat(const VelkaStr& a, const char* b);
// The separator only when both sides are non-empty.
VelkaStr Join(std::string_view a, std::string_view separator, std::string_view b);

// Difference of the first differing bytes as unsigned values; 0 when equal.
int StrCmp(const char* a, const char* b);
// As StrCmp with only "A"-"Z" folded to lower case.
int StrICmp(const char* a, const char* b);
bool BeginsWith(const char* s, const char* prefix);
bool BeginsWithCaseInsensitive(const char* s, const char* prefix);
bool EndsWith(const char* s, size_t sLength, const char* suffix, size_t suffixLength);

inline char ToLowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Optional leading sign, digits, at most one "." or ",", at least one digit.
bool IsNumber(const char* text);
int StringToInt(const char* text);
// Sign, digits, optional "." and fraction digits; no exponent. consumed may be null.
float SimpleStringToFloat(const char* text, int* consumed = nullptr);

// The substring from the first to the last character not in characters.
VelkaStr Trim(std::string_view s, const char* characters);
// Appends the non-empty pieces between separators. With maxParts > 1 it stops
// after maxParts - 1 pieces and appends the rest (after the separator that
// ended the last piece) whole.
void Split(std::string_view text, char separator, int maxParts, std::vector<VelkaStr>& parts);
std::vector<VelkaStr> SplitPath(const char* characters, size_t length, char separator);

// Packs "5.2.4f1" into one comparable int (0x05248001).
int GetNumericVersion(const char* version);

// Space to "+"; controls, bytes above 126 and @&;:<>=?"'/\!#%+ to "%xx" in lower-case hex.
VelkaStr EscapeURL(std::string_view text);
// Bytes >= 0x80 and bytes neither alphanumeric nor white space become "_".
VelkaStr SanitizeName(std::string_view name);
// Bytes that follow such a byte become "_"; the offending bytes stay.
VelkaStr SanitizeNameLegacy(std::string_view name);
