#pragma once
// Path-level conveniences over the virtual file system.
//
// Threading: as the file system; any thread may call the path helpers once
// it exists. Errors: false when the file system or a handler for the path is
// missing, or when the operation fails; nothing here logs.
#include <cstdint>

// An existing entry: true when it is not a directory; otherwise creates an
// empty file.
bool EnsureFileExists(const char* path);
// An existing entry: true when it is a directory; otherwise creates it.
bool EnsureDirectoryExists(const char* path);
// False when nothing exists at the path; else the file system's delete. A
// link (dangling or not) is removed itself, never what it names.
bool DeleteFileOrDirectory(const char* path, bool recursive);
// False unless to's parent directory exists, and false when to differs from
// from (ASCII case-insensitively) and is an existing directory; else moves
// from onto to, keeping a backup of an existing to until the move succeeded.
bool MoveReplaceFileOrDirectory(const char* from, const char* to);
// The path without its last component ("/" or "\"): true when that is
// empty, else whether it is an existing directory.
bool ParentDirectoryExists(const char* path);
