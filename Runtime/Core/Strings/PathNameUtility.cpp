/*
 * Joins, cuts and rewrites path text byte by byte, without asking the file system. The two append
 * functions share AppendWithSeparator and the two delete-last functions share DeleteLastComponent,
 * each pair differing only in what counts as a separator. CanonicalizeArchivePath is the one
 * routine of many steps: it strips Windows roots in a fixed sequence, then resolves the components
 * that Split yields.
 */
#include "Runtime/Core/Strings/PathNameUtility.h"

#include <cstring>
#include <vector>

#include "Runtime/Core/Strings/StringUtility.h"

namespace
{
// With both sides filled, a separator is dropped, kept or added: "a/" with "/b", "a" with "/b" and
// "a" with "b" all give "a/b".
VelkaStr AppendWithSeparator(std::string_view a, std::string_view b, char separator)
{
    if (a.empty())
        return VelkaStr(b);
    if (b.empty())
        return VelkaStr(a);
    bool aEnds = a.back() == separator;
    bool bBegins = b.front() == separator;
    VelkaStr result;
    result.reserve(a.size() + b.size() + 1);
    result.append(a);
    if (aEnds && bBegins)
        result.append(b.substr(1));
    else
    {
        if (!aEnds && !bBegins)
            result += separator;
        result.append(b);
    }
    return result;
}

// Walks backwards over trailing separators, the last component, then the separators before it. For
// "a/b//" end stops at 3 and pos at 2, then 1, which gives "a".
template<class IsSeparator>
VelkaStr DeleteLastComponent(std::string_view path, IsSeparator isSeparator)
{
    size_t end = path.size();
    while (end > 0 && isSeparator(path[end - 1]))
        --end;
    size_t pos = end;
    while (pos > 0 && !isSeparator(path[pos - 1]))
        --pos;
    if (pos == 0)
        return VelkaStr();
    --pos; // the separator before the last component
    while (pos > 0 && isSeparator(path[pos - 1]))
        --pos;
    // Only separators came before the component, so one is kept: "/foo" gives "/", not an empty
    // path.
    if (pos == 0)
        return VelkaStr(path.substr(0, 1));
    return VelkaStr(path.substr(0, pos));
}
}

VelkaStr AppendPathName(std::string_view a, std::string_view b) { return AppendWithSeparator(a, b, '/'); }
VelkaStr AppendPathNameWithBackslash(std::string_view a, std::string_view b) { return AppendWithSeparator(a, b, '\\'); }

VelkaStr AppendPathNameExtension(std::string_view path, std::string_view extension)
{
    if (extension.empty())
        return VelkaStr(path);
    VelkaStr result;
    result.reserve(path.size() + 1 + extension.size());
    result.append(path);
    result += '.';
    result.append(extension);
    return result;
}

VelkaStr GetPathNameExtension(std::string_view path)
{
    // Searching for both characters finds a dot only when it lies in the last component; in
    // "a.b/c" the slash is met first, so there is no extension.
    size_t dot = path.find_last_of("./");
    if (dot == std::string_view::npos || path[dot] != '.')
        return VelkaStr();
    return VelkaStr(path.substr(dot + 1));
}

VelkaStr DeletePathNameExtension(std::string_view path)
{
    size_t dot = path.find_last_of("./");
    if (dot == std::string_view::npos || path[dot] != '.')
        return VelkaStr(path);
    return VelkaStr(path.substr(0, dot));
}

VelkaStr GetLastPathNameComponent(std::string_view path)
{
    size_t slash = path.rfind('/');
    return VelkaStr(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

const char* GetLastPathNameComponent(const char* path, size_t length)
{
    // i is one past the byte tested, so a text ending in "/" gives path + length. No terminator is
    // needed.
    for (size_t i = length; i > 0; --i)
        if (path[i - 1] == '/')
            return path + i;
    return path;
}

VelkaStr DeleteLastPathNameComponent(std::string_view path)
{
    return DeleteLastComponent(path, [](char c) { return c == '/'; });
}

VelkaStr DeleteLastPathNameComponentWithAnySlash(std::string_view path)
{
    return DeleteLastComponent(path, [](char c) { return c == '/' || c == '\\'; });
}

VelkaStr StripLeadingSlash(std::string_view path)
{
    if (path.size() >= 2 && path[0] == '/' && path[1] != '/')
        return VelkaStr(path.substr(1));
    return VelkaStr(path);
}

bool IsPathEqualOrChild(std::string_view path, std::string_view prefix)
{
    if (path.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (ToLowerASCII(path[i]) != ToLowerASCII(prefix[i]))
            return false;
    // The size test comes first so that path[prefix.size()] is read only when path is longer, and
    // prefix.back() only when prefix is not empty. "data" accepts "data/x" but not "database".
    return path.size() == prefix.size() || prefix.empty() || path[prefix.size()] == '/' || prefix.back() == '/';
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStart)
{
    const char* p = path;
    if (atStart)
    {
        // strncmp also reports equality when both texts end before prefixLength; the strnlen test
        // keeps p from passing the terminator.
        if (strncmp(path, prefix, prefixLength) == 0 && strnlen(path, prefixLength) == prefixLength)
            p = path + prefixLength;
    }
    else
    {
        std::string_view haystack(path);
        size_t at = haystack.find(std::string_view(prefix, prefixLength));
        if (at != std::string_view::npos)
            p = path + at + prefixLength;
    }
    while (*p == '/' || *p == '\\')
        ++p;
    return p;
}

void ConvertBackslashesToSlashes(char* path)
{
    for (; *path; ++path)
        if (*path == '\\')
            *path = '/';
}

void ConvertSlashesToBackslashes(VelkaStr& path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
}

// The steps depend on their sequence: backslashes go first so that the root tests need one
// spelling, and "//?/" and "//./" are handled before the plain "//" they also begin with.
VelkaStr CanonicalizeArchivePath(std::string_view input, bool relative)
{
    VelkaStr path(input);
    for (char& c : path)
        if (c == '\\')
            c = '/';

    if (path.compare(0, 4, "//?/") == 0)
    {
        // "//?/C:/data/x" has a colon, so one slash is passed and "data/x" is left.
        // "//?/UNC/srv/share/x" has none, so the slashes after server and share are passed and "x"
        // is left.
        size_t start = path.compare(4, 4, "UNC/") == 0 ? 9 : 5;
        int n = path.find(':', 4) != VelkaStr::npos ? 1 : 2;
        size_t cut = start;
        size_t from = start;
        for (int i = 0; i < n; ++i)
        {
            size_t slash = from <= path.size() ? path.find('/', from) : VelkaStr::npos;
            if (slash == VelkaStr::npos)
                break;
            cut = slash + 1;
            from = slash + 1;
        }
        // When no slash was found, cut can lie beyond the end of a short path.
        path.erase(0, cut < path.size() ? cut : path.size());
    }
    if (path.compare(0, 4, "//./") == 0)
    {
        size_t slash = path.find('/', 5);
        if (slash != VelkaStr::npos)
            path.erase(0, slash + 1);
    }
    if (path.compare(0, 2, "//") == 0)
    {
        size_t first = path.find('/', 3);
        size_t second = first != VelkaStr::npos ? path.find('/', first + 1) : VelkaStr::npos;
        // The slash after the share stays: "//srv/share/x" becomes "/x".
        if (second != VelkaStr::npos)
            path.erase(0, second);
    }
    // Removes everything through the first colon, wherever it stands: "C:/a" becomes "/a".
    size_t colon = path.find(':');
    if (colon != VelkaStr::npos)
        path.erase(0, colon + 1);

    // The search resumes at the same place after an erase, so "///" folds to a single slash.
    for (size_t at = path.find("//"); at != VelkaStr::npos; at = path.find("//", at))
        path.erase(at, 1);

    // Split drops empty parts, so the outer slashes must be noted before it runs.
    bool leadingSlash = !path.empty() && path.front() == '/';
    bool trailingSlash = !path.empty() && path.back() == '/';
    std::vector<VelkaStr> parts;
    Split(path, '/', 0, parts);

    for (size_t i = 0; i < parts.size();)
    {
        if (parts[i] == ".")
            parts.erase(parts.begin() + static_cast<ptrdiff_t>(i));
        else if (parts[i] == "..")
        {
            if (i == 0)
            {
                if (relative)
                    parts.erase(parts.begin());
                else
                    ++i;
            }
            else
            {
                // Removes ".." with the component before it and steps back: "a/b/../c" at i = 2
                // leaves "a" and "c" with i = 1.
                parts.erase(parts.begin() + static_cast<ptrdiff_t>(i - 1), parts.begin() + static_cast<ptrdiff_t>(i + 1));
                --i;
            }
        }
        else
            ++i;
    }

    VelkaStr result;
    // When no component is left the result is empty, even for "/".
    if (parts.empty())
        return result;
    if (leadingSlash && !relative)
        result += '/';
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i)
            result += '/';
        result += parts[i];
    }
    if (trailingSlash)
        result += '/';
    return result;
}
