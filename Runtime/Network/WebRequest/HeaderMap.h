#pragma once
// HTTP header names and values of web requests: the map that orders names
// with ASCII letters folded (a name keeps the spelling it was first set
// with), the validation scripts' headers go through, the names only the
// player sets, and the parse of the response header blocks libcurl delivers.
// Threading: a map is used by one thread at a time (the request's owner
// while it is new, its worker while it runs, scripts once it is done).
// Errors: validation answers a WebRequestError, parsing never fails.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Network/WebRequest/WebRequestError.h"

using WebString = std::basic_string<char, std::char_traits<char>, stl_allocator<char, MemLabelIdentifier::kMemWebRequest>>;

// Byte-wise order after folding A-Z to a-z; a prefix comes first.
struct HeaderNameLess
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

class HeaderMap
{
public:
    using Map = std::map<WebString, WebString, HeaderNameLess,
                         stl_allocator<std::pair<const WebString, WebString>, MemLabelIdentifier::kMemWebRequest>>;

    // Inserts, or replaces the value under the spelling already held; 0.
    WebRequestError Set(std::string_view name, std::string_view value);
    // 32 for an empty or invalid name, 33 for an invalid value, 34 for a
    // name the player sets itself, else Set.
    WebRequestError SetValidated(std::string_view name, std::string_view value);
    // The value under the name, folded; null when absent.
    const WebString* Find(std::string_view name) const;

    bool Empty() const { return m_Map.empty(); }
    size_t Size() const { return m_Map.size(); }
    const Map& Entries() const { return m_Map; }
    void Clear() { m_Map.clear(); }

private:
    Map m_Map;
};

// Bytes 0x21..0x7E, none of the separators ( ) < > @ , ; : \ " / [ ] ? = { }.
bool IsValidHeaderName(std::string_view name);
// Quoted strings with escapes, comments only when allowed, CR LF folds,
// printable bytes; unclosed quotes or comments are invalid.
bool IsValidHeaderValue(std::string_view value, bool commentsAllowed);
// One of the twenty names scripts may not set, compared with letter case.
bool IsSystemSpecifiedHeader(std::string_view name);

// One block of response header bytes into the map: white space alone is
// ignored, a line without a colon adds nothing, the value is trimmed at its
// start and ends at CR or LF. Answers how many pairs were stored.
size_t ParseResponseHeaderBlock(const char* bytes, size_t count, HeaderMap& headers);
