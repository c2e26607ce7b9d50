// Win32 layer support: opening outside files as regular files only (see
// RegularFile.h; all real, POSIX).
#include "External/Win32/RegularFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32
{
int OpenRegularFileAt(int folder, const char* path, int flags, mode_t mode, struct stat& info, int& error) noexcept
{
    error = 0;
    int fd = -1;
    do
        fd = openat(folder, path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        error = errno;
        // A socket, a pipe without a reader (for writing) or a device without
        // a driver cannot be opened at all; tell what it is all the same.
        const int follow = (flags & O_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0;
        if ((error == ENXIO || error == ENODEV || error == EOPNOTSUPP) && fstatat(folder, path, &info, follow) == 0 &&
            !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
            error = ENOTSUP;
        return -1;
    }
    if (fstat(fd, &info) != 0)
        error = errno;
    else if (S_ISDIR(info.st_mode))
        error = EISDIR;
    else if (!S_ISREG(info.st_mode))
        error = ENOTSUP;
    else
    {
        const int status = fcntl(fd, F_GETFL);
        if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
            error = errno;
    }
    if (error != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

int OpenRegularFile(const char* path, int flags, mode_t mode, struct stat& info, int& error) noexcept
{
    return OpenRegularFileAt(AT_FDCWD, path, flags, mode, info, error);
}

int CreateRegularFileForWriting(const char* path, mode_t mode, struct stat& info, int& error) noexcept
{
    char temporary[PATH_MAX];
    if (path == nullptr || std::snprintf(temporary, sizeof(temporary), "%s.tmp.XXXXXX", path) >= int(sizeof(temporary)))
    {
        error = ENAMETOOLONG;
        return -1;
    }
    const size_t temporaryLength = std::strlen(temporary);
    // Twice: a file made by someone else between the two steps is opened the second time.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        int fd = OpenRegularFile(path, O_WRONLY | O_NOFOLLOW, 0, info, error);
        if (fd >= 0)
        {
            if (ftruncate(fd, 0) == 0)
                return fd;
            error = errno;
            close(fd);
            return -1;
        }
        if (error != ENOENT)
            return -1;
        std::memcpy(temporary + temporaryLength - 6, "XXXXXX", 6);
        fd = mkostemp(temporary, O_CLOEXEC);
        if (fd < 0)
        {
            error = errno;
            return -1;
        }
        int placed = fchmod(fd, mode) == 0 ? renameat2(AT_FDCWD, temporary, AT_FDCWD, path, RENAME_NOREPLACE) : -1;
        if (placed != 0 && errno == EINVAL)
        {
            // A file system without the no-replace rename: a hard link never replaces either.
            placed = link(temporary, path);
            if (placed == 0)
                unlink(temporary);
        }
        if (placed == 0 && fstat(fd, &info) == 0)
            return fd;
        error = errno;
        unlink(temporary);
        close(fd);
        if (error != EEXIST)
            return -1;
    }
    return -1;
}

const char* SpecialFileKind(unsigned int mode) noexcept
{
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "a special file";
}

bool ReadFileBytes(int descriptor, void* buffer, size_t size) noexcept
{
    char* at = static_cast<char*>(buffer);
    while (size > 0)
    {
        const ssize_t got = read(descriptor, at, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}
} // namespace win32
