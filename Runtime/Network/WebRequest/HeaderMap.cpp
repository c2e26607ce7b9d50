/*
 * Stores HTTP headers under case-folded names and checks or parses the text that goes into them.
 * SetValidated runs the name, value and reserved-name tests before Set, while
 * ParseResponseHeaderBlock hands response bytes to Set without them. HeaderNameLess decides which
 * names are the same, so lookup, replacement and order in the map follow it. The reserved-name
 * list doesn't: it compares letters exactly.
 */
#include "Runtime/Network/WebRequest/HeaderMap.h"

#include <algorithm>
#include <cstring>

namespace
{
// ASCII only and independent of the locale, so the map's order can't change while it holds
// entries.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

constexpr std::string_view kSystemHeaders[] = {
    "Accept-Charset",
    "Accept-Encoding",
    "Access-Control-Request-Headers",
    "Access-Control-Request-Method",
    "Connection",
    "Content-Length",
    "Date",
    "DNT",
    "Expect",
    "Host",
    "Keep-Alive",
    "Origin",
    "Referer",
    "TE",
    "Trailer",
    "Transfer-Encoding",
    "Upgrade",
    "User-Agent",
    "Via",
    "X-Velka-Version",
};
} // namespace

bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        // Unsigned, so bytes from 0x80 up sort after ASCII whether or not char is signed.
        const unsigned char x = static_cast<unsigned char>(Fold(a[i]));
        const unsigned char y = static_cast<unsigned char>(Fold(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// Setting "Content-Type" and then "content-type" leaves one entry, spelled the first way with the
// second value. A header repeated in a response thus keeps its last value.
WebRequestError HeaderMap::Set(std::string_view name, std::string_view value)
{
    auto found = m_Map.find(name);
    if (found != m_Map.end())
        found->second.assign(value.data(), value.size());
    else
        m_Map.emplace(WebString(name.data(), name.size()), WebString(value.data(), value.size()));
    return kWebErrorOK;
}

// The first failing test picks the error: "Host" with a bad value reports the value, not the
// reserved name.
WebRequestError HeaderMap::SetValidated(std::string_view name, std::string_view value)
{
    // The empty test is needed here, as IsValidHeaderName accepts an empty name.
    if (name.empty() || !IsValidHeaderName(name))
        return kWebErrorHeaderNameContainsInvalidCharacters;
    if (!IsValidHeaderValue(value, false))
        return kWebErrorHeaderValueContainsInvalidCharacters;
    if (IsSystemSpecifiedHeader(name))
        return kWebErrorCannotOverrideSystemHeaders;
    return Set(name, value);
}

const WebString* HeaderMap::Find(std::string_view name) const
{
    auto found = m_Map.find(name);
    return found != m_Map.end() ? &found->second : nullptr;
}

bool IsValidHeaderName(std::string_view name)
{
    for (char c : name)
    {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x21 || b > 0x7E || std::strchr("()<>@,;:\\\"/[]?={}", c) != nullptr)
            return false;
    }
    return true;
}

// Walks the value once, tracking an open quote and the comment depth. Parentheses inside quotes
// are plain text and don't count.
bool IsValidHeaderValue(std::string_view value, bool commentsAllowed)
{
    bool quoted = false;
    int depth = 0;
    for (size_t i = 0; i < value.size(); ++i)
    {
        const char c = value[i];
        if (c == '"')
        {
            quoted = !quoted;
            continue;
        }
        if (c == '\\')
        {
            if (!quoted)
                return false;
            // An escaped byte must still be printable: an escaped CR or LF
            // would end the header line and start another.
            ++i;
            if (i < value.size() && (static_cast<unsigned char>(value[i]) < 0x20 || static_cast<unsigned char>(value[i]) > 0x7E))
                return false;
            continue;
        }
        if (!quoted && c == '(')
        {
            if (!commentsAllowed)
                return false;
            ++depth;
            continue;
        }
        if (!quoted && c == ')')
        {
            if (depth == 0)
                return false;
            --depth;
            continue;
        }
        if (c == '\r')
        {
            // Only a folded line: CR LF and then a space or a tab.
            if (i + 2 >= value.size() || value[i + 1] != '\n' || (value[i + 2] != ' ' && value[i + 2] != '\t'))
                return false;
            // Leaves i on the space or tab, which the loop then passes. A tab is accepted only
            // there; elsewhere it fails the printable test.
            i += 2;
            continue;
        }
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E)
            return false;
    }
    return !quoted && depth == 0;
}

bool IsSystemSpecifiedHeader(std::string_view name)
{
    return std::find(std::begin(kSystemHeaders), std::end(kSystemHeaders), name) != std::end(kSystemHeaders);
}

// For "HTTP/1.1 200 OK\r\nServer: x\r\n" the line break moves the name's start to 17, the colon is
// found at 23, and Server is stored with "x"; the answer is 1.
size_t ParseResponseHeaderBlock(const char* bytes, size_t count, HeaderMap& headers)
{
    // Also true for a count of 0 and for the blank line that ends the headers.
    if (std::all_of(bytes, bytes + count, IsWhiteSpace))
        return 0;
    size_t stored = 0;
    size_t at = 0;
    while (at < count)
    {
        // The name runs to the next colon; a line break before it starts
        // the name again after it, so a line without a colon adds nothing.
        size_t nameStart = at;
        size_t colon = at;
        while (colon < count && bytes[colon] != ':')
        {
            if (bytes[colon] == '\r' || bytes[colon] == '\n')
                nameStart = colon + 1;
            ++colon;
        }
        if (colon >= count)
            break;
        size_t valueStart = colon + 1;
        // Stops at a line break, so "A:\r\nB: 1" stores an empty A instead of taking the next line
        // as its value.
        while (valueStart < count && IsWhiteSpace(bytes[valueStart]) && bytes[valueStart] != '\r' && bytes[valueStart] != '\n')
            ++valueStart;
        size_t valueEnd = valueStart;
        // Only a line break ends the value, so later colons stay in it, as do trailing blanks.
        while (valueEnd < count && bytes[valueEnd] != '\r' && bytes[valueEnd] != '\n')
            ++valueEnd;
        headers.Set(std::string_view(bytes + nameStart, colon - nameStart), std::string_view(bytes + valueStart, valueEnd - valueStart));
        ++stored;
        // Lies past the colon just used, so each round advances and the loop ends.
        at = valueEnd;
        while (at < count && (bytes[at] == '\r' || bytes[at] == '\n'))
            ++at;
    }
    return stored;
}
