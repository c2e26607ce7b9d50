#pragma once
// Path name helpers. Engine paths always use "/"; Windows separators are
// converted at the edges with the Convert functions.
//
// Threading: stateless, callable from any thread. Ownership: text results are
// new engine strings; raw forms return pointers into their argument. Errors:
// none reported; malformed paths give the partial results documented here.
#include <cstddef>
#include <string_view>

#include "Runtime/Core/Containers/VelkaStr.h"

// Joins with exactly one "/" at the joint; an empty side gives the other.
VelkaStr AppendPathName(std::string_view a, std::string_view b);
VelkaStr AppendPathNameWithBackslash(std::string_view a, std::string_view b);
// path + "." + extension, or path when extension is empty.
VelkaStr AppendPathNameExtension(std::string_view path, std::string_view extension);
// The text after the last "." when no "/" follows it.
VelkaStr GetPathNameExtension(std::string_view path);
VelkaStr DeletePathNameExtension(std::string_view path);
// The text after the last "/", or the whole path.
VelkaStr GetLastPathNameComponent(std::string_view path);
const char* GetLastPathNameComponent(const char* path, size_t length);
// Trailing separators are ignored; "/" when only separators precede the last
// component; empty when there is no separator.
VelkaStr DeleteLastPathNameComponent(std::string_view path);
// The same with both "/" and "\" as separators.
VelkaStr DeleteLastPathNameComponentWithAnySlash(std::string_view path);
// Drops one leading "/" unless the path is "/" or begins with "//".
VelkaStr StripLeadingSlash(std::string_view path);
// path begins with prefix (ASCII letters without case) at a component boundary.
bool IsPathEqualOrChild(std::string_view path, std::string_view prefix);
// The position after prefix (at the start, or its first occurrence anywhere),
// or path when not found, then past any "/" or "\".
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStart);
void ConvertBackslashesToSlashes(char* path);
void ConvertSlashesToBackslashes(VelkaStr& path);
// Strips Windows roots, folds "//", resolves "." and ".."; with relative the
// result has no leading "/" and a leading ".." is dropped.
VelkaStr CanonicalizeArchivePath(std::string_view path, bool relative);
