/*
 * Formats, compares, parses and rewrites text one byte at a time, keeping no state between calls.
 * The small helpers in the unnamed namespace classify characters by ASCII ranges, independent of
 * the C locale, and serve number parsing, version packing and name cleaning. Functions that take a
 * bare const char* expect terminated text; only IsNumber and GetNumericVersion test it for null.
 */
#include "Runtime/Core/Strings/StringUtility.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// args is indeterminate after the call, so a caller that needs it twice passes a va_copy.
VelkaStr VFormat(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    int n = vsnprintf(buffer, sizeof(buffer), format, args);
    if (n < 0)
        return VelkaStr();
    // vsnprintf returns the length the whole text would have had, so longer text is clipped to the
    // kFormatBufferSize - 1 bytes that were written.
    size_t len = static_cast<size_t>(n) < sizeof(buffer) ? static_cast<size_t>(n) : sizeof(buffer) - 1;
    return VelkaStr(buffer, len);
}

VelkaStr Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VelkaStr result = VFormat(format, args);
    va_end(args);
    return result;
}

VelkaStr IntToString(int value)
{
    char buffer[256];
    snprintf(buffer, sizeof(buffer), "%i", value);
    return VelkaStr(buffer);
}

// format must hold one conversion for a double, since the value is passed widened. NaN and the
// infinities bypass it and have fixed spellings.
VelkaStr FloatToString(float value, const char* format)
{
    if (std::isnan(value))
        return VelkaStr("NaN");
    if (std::isinf(value))
        return VelkaStr(value < 0 ? "-Infinity" : "Infinity");
    char buffer[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(buffer, sizeof(buffer), format, static_cast<double>(value));
#pragma GCC diagnostic pop
    return VelkaStr(buffer);
}

VelkaStr Append(const char* a, const char* b)
{
    size_t la = strlen(a), lb = strlen(b);
    VelkaStr result;
    result.reserve(la + lb);
    result.append(a, la);
    result.append(b, lb);
    return result;
}

VelkaStr Concat(const VelkaStr& a, const char* b)
{
    size_t lb = strlen(b);
    VelkaStr result;
    result.reserve(a.size() + lb);
    result.append(a);
    result.append(b, lb);
    return result;
}

VelkaStr Join(std::string_view a, std::string_view separator, std::string_view b)
{
    VelkaStr result;
    // The separator stands only between two filled sides: "a" and "" joined with ", " give "a".
    bool both = !a.empty() && !b.empty();
    result.reserve(a.size() + b.size() + (both ? separator.size() : 0));
    result.append(a);
    if (both)
        result.append(separator);
    result.append(b);
    return result;
}

// Bytes compare as unsigned, so 0x80 and above sort after ASCII whatever the sign of char. The
// result is the difference of the first unequal bytes, not just -1, 0 or 1.
int StrCmp(const char* a, const char* b)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    while (*p && *p == *q)
        ++p, ++q;
    return static_cast<int>(*p) - static_cast<int>(*q);
}

int StrICmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        unsigned char ca = static_cast<unsigned char>(ToLowerASCII(*a));
        unsigned char cb = static_cast<unsigned char>(ToLowerASCII(*b));
        // Equal bytes that are zero mean both texts ended together, and the difference is 0.
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

// strncmp stops at the terminator of s, so a text shorter than prefix simply compares unequal; an
// empty prefix matches.
bool BeginsWith(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

bool BeginsWithCaseInsensitive(const char* s, const char* prefix)
{
    for (; *prefix; ++s, ++prefix)
        if (*s == 0 || ToLowerASCII(*s) != ToLowerASCII(*prefix))
            return false;
    return true;
}

bool EndsWith(const char* s, size_t sLength, const char* suffix, size_t suffixLength)
{
    // Must come before the comparison, whose start would otherwise lie in front of s.
    if (sLength < suffixLength)
        return false;
    return memcmp(s + sLength - suffixLength, suffix, suffixLength) == 0;
}

namespace
{
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnumC(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Blank and the codes 9 to 13, tab through carriage return.
bool IsSpaceC(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsSanitizedAway(unsigned char c) { return c >= 0x80 || !(IsAlnumC(c) || IsSpaceC(c)); }
int DigitValue(char c) { return IsDigit(c) ? c - '0' : 0; }
}

// Takes an optional sign, digits and at most one "." or ",", with at least one digit: "-1,5" and
// "5." pass, while "1.2.3", "1e5" and "-" do not.
bool IsNumber(const char* text)
{
    if (text == nullptr || *text == 0)
        return false;
    const char* p = text;
    if (*p == '+' || *p == '-')
        ++p;
    bool digit = false, separator = false;
    for (; *p; ++p)
    {
        if (IsDigit(*p))
            digit = true;
        else if ((*p == '.' || *p == ',') && !separator)
            separator = true;
        else
            return false;
    }
    return digit;
}

int StringToInt(const char* text) { return static_cast<int>(strtol(text, nullptr, 10)); }

// Reads a sign, digits and a fraction, with "." as the point in every locale; leading blanks and
// exponents are not understood. "-12.5x" gives -12.5 and sets consumed to 5.
float SimpleStringToFloat(const char* text, int* consumed)
{
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    double value = 0.0;
    while (IsDigit(*p))
        value = value * 10.0 + (*p++ - '0');
    if (*p == '.')
    {
        ++p;
        // The place value of the next digit: in ".25" the 2 adds 0.2 and the 5 adds 0.05.
        double weight = 0.1;
        while (IsDigit(*p))
        {
            value += (*p++ - '0') * weight;
            weight *= 0.1;
        }
    }
    if (consumed)
        *consumed = static_cast<int>(p - text);
    return static_cast<float>(negative ? -value : value);
}

VelkaStr Trim(std::string_view s, const char* characters)
{
    std::string_view set(characters);
    size_t first = s.find_first_not_of(set);
    if (first == std::string_view::npos)
        return VelkaStr();
    // Needs no test, because first has already shown that a character outside the set exists.
    size_t last = s.find_last_not_of(set);
    return VelkaStr(s.substr(first, last - first + 1));
}

// Appends to parts without clearing it and skips empty pieces. From 2 upwards maxParts makes the
// last part the unsplit rest: "a,b,c" with 2 gives "a" and "b,c". With 1 or less there is no
// limit.
void Split(std::string_view text, char separator, int maxParts, std::vector<VelkaStr>& parts)
{
    size_t start = 0;
    int added = 0;
    // Runs one step past the last byte, so the end of the text closes the final piece as a
    // separator would.
    for (size_t i = 0; i <= text.size(); ++i)
    {
        if (i < text.size() && text[i] != separator)
            continue;
        if (i > start)
        {
            parts.emplace_back(text.substr(start, i - start));
            if (maxParts > 1 && ++added == maxParts - 1)
            {
                if (i + 1 < text.size())
                    parts.emplace_back(text.substr(i + 1));
                return;
            }
        }
        start = i + 1;
    }
}

std::vector<VelkaStr> SplitPath(const char* characters, size_t length, char separator)
{
    std::vector<VelkaStr> parts;
    Split(std::string_view(characters, length), separator, 0, parts);
    return parts;
}

// Packs decimal digits into hex places: major in bits 24 to 31, minor in 20 to 23, patch in 16 to
// 19, release kind in 13 to 15 and the number in 0 to 11. "12.3.4b15" gives 0x12346015; null or
// empty text gives 0.
int GetNumericVersion(const char* version)
{
    if (version == nullptr || version[0] == 0)
        return 0;
    const char* p = version;
    int major = DigitValue(*p++);
    if (IsDigit(*p))
        major = major * 10 + (*p++ - '0');
    int minor = 0, patch = 0, number = 0;
    // Stays in force when no release letter follows, so "5.6" gives 0x05608000.
    char release = 'r';
    if (*p == '.')
    {
        // A character is consumed only when one is left after the dot, which keeps p from passing
        // the terminator.
        if (*++p)
            minor = DigitValue(*p++);
        if (*p == '.')
        {
            if (*++p)
                patch = DigitValue(*p++);
        }
    }
    if (*p)
    {
        release = *p++;
        for (int i = 0; i < 3 && IsDigit(*p); ++i)
            number = number * 10 + (*p++ - '0');
    }
    // The kinds rise from d over a, b and f or r to p, so with equal digits before the letter a p
    // version compares above an f version. Other letters count as 0.
    int kind = 0;
    switch (release)
    {
    case 'd':
    case 'D': kind = 1; break;
    case 'a':
    case 'A': kind = 2; break;
    case 'b':
    case 'B': kind = 3; break;
    case 'f':
    case 'F':
    case 'r':
    case 'R': kind = 4; break;
    case 'p':
    case 'P': kind = 5; break;
    default: kind = 0; break;
    }
    // Shifted as unsigned because a major tens digit of 8 or 9 reaches the top bit.
    unsigned result = (static_cast<unsigned>(major / 10 % 10) << 28) | (static_cast<unsigned>(major % 10) << 24) |
                      (static_cast<unsigned>(minor % 10) << 20) | (static_cast<unsigned>(patch % 10) << 16) |
                      (static_cast<unsigned>(kind) << 13) | (static_cast<unsigned>(number / 100 % 10) << 8) |
                      (static_cast<unsigned>(number / 10 % 10) << 4) | static_cast<unsigned>(number % 10);
    return static_cast<int>(result);
}

VelkaStr EscapeURL(std::string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    // "+" has to be listed because a blank is written as "+": "a b+c" becomes "a+b%2bc".
    static const char kReserved[] = "@&;:<>=?\"'/\\!#%+";
    VelkaStr result;
    result.reserve(text.size());
    for (char ch : text)
    {
        // As unsigned, c >> 4 stays between 0 and 15 for bytes from 0x80 up and is a valid index
        // into kHex.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ')
            result += '+';
        else if (c < 32 || c > 126 || strchr(kReserved, c) != nullptr)
        {
            result += '%';
            result += kHex[c >> 4];
            result += kHex[c & 15];
        }
        else
            result += ch;
    }
    return result;
}

// Keeps ASCII letters, digits and white space and replaces other bytes one for one, so the length
// is unchanged; a two-byte UTF-8 character becomes "__".
VelkaStr SanitizeName(std::string_view name)
{
    VelkaStr result(name);
    for (char& c : result)
        if (IsSanitizedAway(static_cast<unsigned char>(c)))
            c = '_';
    return result;
}

VelkaStr SanitizeNameLegacy(std::string_view name)
{
    VelkaStr result(name);
    for (size_t i = 1; i < name.size(); ++i)
        if (IsSanitizedAway(static_cast<unsigned char>(name[i - 1])))
            result[i] = '_';
    return result;
}
