#pragma once
// Opening a file whose bytes come from outside the player (a data folder, a
// cache or store that other programs or users can reach, a path from the
// command line). A named pipe or a device in the file's place would hold the
// open, or every read, for ever: the open does not wait (O_NONBLOCK), never
// makes the file the controlling terminal (O_NOCTTY), and answers only a
// regular file, which then blocks as usual. Every reader of such files in the
// engine and its layers opens them here; a caller whose file is the player's
// own adds O_NOFOLLOW, so a link in its place is refused too.
//
// Real: all of it, over POSIX. It lives in this layer because this is the
// lowest library that every reader links.
// Threading: any thread. Async-signal-safe (open, fstat, fstatat, fcntl,
// close, read and nothing else), so the crash handler uses it as well.
// Errors: -1 with the reason in error and nothing logged: ENOTSUP for what
// is not a regular file (info.st_mode says what it is, also for a socket, a
// pipe without a reader or a device without a driver, which cannot be opened
// at all), EISDIR for a folder, ELOOP for a link under O_NOFOLLOW, else the
// open's own errno.
#include <cstddef>
#include <sys/types.h>

struct stat;

namespace win32
{
// Opens path relative to the folder descriptor (AT_FDCWD: the working
// folder, as open does) with flags and, when it creates the file, mode; info
// receives the file's status. O_CLOEXEC is always added.
int OpenRegularFileAt(int folder, const char* path, int flags, mode_t mode, struct stat& info, int& error) noexcept;
int OpenRegularFile(const char* path, int flags, mode_t mode, struct stat& info, int& error) noexcept;

// Opens a file the player writes for its user (a capture of its sound) from
// its start, as OpenRegularFile does with O_NOFOLLOW: an existing path must
// be a regular file, not a link, and is cut to nothing; a missing one is made
// with mode under a temporary name beside it and renamed into place, never
// over a file that appeared meanwhile (that one is opened instead). Errors
// as OpenRegularFile's (ENOENT: the folder is missing). Any thread; not
// async-signal-safe.
int CreateRegularFileForWriting(const char* path, mode_t mode, struct stat& info, int& error) noexcept;

// "a named pipe", "a socket", "a character device", "a block device" or "a
// special file", for an st_mode that OpenRegularFile refused.
const char* SpecialFileKind(unsigned int mode) noexcept;

// Reads exactly size bytes, retrying interrupted reads; false on an error or
// when the file ends first.
bool ReadFileBytes(int descriptor, void* buffer, size_t size) noexcept;
} // namespace win32
