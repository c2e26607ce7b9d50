/*
 * Wraps the system's file calls so that work goes from an open folder to a plainly named entry in
 * it, without following a symbolic link there. OpenBaseFolder turns an absolute path into the
 * first descriptor, and the other calls go on from a descriptor. WriteFileAt writes under a
 * temporary name and renames the result into place; MakeTemporaryFolderAt and RenameNewAt let a
 * caller do the same with a whole folder. A returned descriptor is the caller's to close, and -1
 * stands for failure.
 */
#include "Runtime/Network/Cloud/CloudFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "External/Win32/RegularFile.h"

namespace cloudfiles
{
namespace
{
// A view need not end in a zero byte, which the system calls need. The returned string must live
// until the call that uses its c_str() is over.
std::string Terminated(std::string_view name) { return std::string(name); }

// Asks the open descriptor and not the name, so the folder checked is the very one used
// afterwards.
bool IsOwnFolder(int folder)
{
    struct stat info;
    return fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

bool WriteAll(int file, const void* bytes, size_t size)
{
    const char* at = static_cast<const char*>(bytes);
    while (size > 0)
    {
        const ssize_t written = write(file, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        // write may take fewer bytes than asked, hence the loop; a result of 0 counts as failure
        // so that it can't spin. Size 0 succeeds at once.
        if (written <= 0)
            return false;
        at += written;
        size -= size_t(written);
    }
    return true;
}
} // namespace

// Refuses "..", "a/b" and an empty name but lets ".x" through, which the temporary names need. A
// zero byte inside would cut the name short in the system call.
bool IsPlainName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

int OpenFolderAt(int parent, std::string_view name, bool create)
{
    if (parent < 0 || !IsPlainName(name))
        return -1;
    const std::string step = Terminated(name);
    // A folder that is already there is fine here; the open below turns down a file or a link of
    // that name.
    if (create && mkdirat(parent, step.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    const int folder = openat(parent, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return -1;
    if (!IsOwnFolder(folder))
    {
        close(folder);
        return -1;
    }
    return folder;
}

int CreateFolderAt(int parent, std::string_view name)
{
    if (parent < 0 || !IsPlainName(name))
        return -1;
    const std::string step = Terminated(name);
    // Unlike in OpenFolderAt, an existing entry is a failure, so success means that this call made
    // the folder.
    if (mkdirat(parent, step.c_str(), 0700) != 0)
        return -1;
    return openat(parent, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool MakeFolderAt(int parent, std::string_view name)
{
    return parent >= 0 && IsPlainName(name) && mkdirat(parent, Terminated(name).c_str(), 0700) == 0;
}

int OpenBaseFolder(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return -1;
    // For "/a/b/c" the loop makes "/a" and "/a/b", and the call after it "/a/b/c". Starting at 1
    // skips the root.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (mkdir(path.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST)
            return -1;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0 && !IsOwnFolder(folder))
    {
        close(folder);
        return -1;
    }
    return folder;
}

bool EntryExistsAt(int parent, std::string_view name)
{
    struct stat info;
    return parent >= 0 && IsPlainName(name) && fstatat(parent, Terminated(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool IsOwnFolderAt(int parent, std::string_view name)
{
    struct stat info;
    return parent >= 0 && IsPlainName(name) && fstatat(parent, Terminated(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

bool IsOwnFileAt(int parent, std::string_view name)
{
    struct stat info;
    return parent >= 0 && IsPlainName(name) && fstatat(parent, Terminated(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

std::string TemporaryName(std::string_view name)
{
    // A name of its own per use: two writers never share a temporary.
    static std::atomic<unsigned> s_Counter{0};
    // Name "e" in process 42 at count 0 gives ".e.42.0.tmp".
    return "." + std::string(name) + "." + std::to_string(getpid()) + "." + std::to_string(s_Counter.fetch_add(1)) + ".tmp";
}

std::string MakeTemporaryFolderAt(int parent)
{
    if (parent < 0)
        return std::string();
    // Short enough for the kernel to keep the name inline (a longer one
    // costs an allocation at each step); the process id keeps two writers
    // apart, and a leftover of a dead process of the same id is skipped.
    static std::atomic<unsigned> s_Counter{0};
    const unsigned process = unsigned(getpid());
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        // The longest name takes 23 bytes: two dots, two numbers of up to eight hex digits and
        // ".tmp" with its zero byte. Process 42 at count 10 gives ".2a.a.tmp".
        char name[32];
        char* at = name;
        *at++ = '.';
        at = std::to_chars(at, name + sizeof(name), process, 16).ptr;
        *at++ = '.';
        at = std::to_chars(at, name + sizeof(name), s_Counter.fetch_add(1), 16).ptr;
        memcpy(at, ".tmp", 5);
        if (mkdirat(parent, name, 0700) == 0)
            return name;
        // Only a taken name is worth another try with the next count.
        if (errno != EEXIST)
            break;
    }
    return std::string();
}

bool WriteNewFileAt(int folder, std::string_view name, const void* bytes, size_t size)
{
    if (folder < 0 || !IsPlainName(name))
        return false;
    const int file = openat(folder, Terminated(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    const bool written = WriteAll(file, bytes, size);
    // close stands first so that it runs after a failed write too, and its result counts because a
    // late write error can show up there. A part-written file is left for the caller to remove.
    return close(file) == 0 && written;
}

bool WriteNewFileBeneathAt(int parent, std::string_view folder, std::string_view name, const void* bytes, size_t size)
{
    if (parent < 0 || !IsPlainName(folder) || !IsPlainName(name))
        return false;
    // One call instead of opening the folder first; kernels without it take
    // the two-step way.
    static std::atomic<bool> s_NoOpenat2{false};
    if (!s_NoOpenat2.load(std::memory_order_relaxed))
    {
        const std::string path = std::string(folder) + "/" + std::string(name);
        open_how how{};
        how.flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        how.mode = 0600;
        // O_NOFOLLOW covers only the last part of the path; these flags extend the ban on links to
        // the folder step and keep the path under parent.
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
        const int file = int(syscall(SYS_openat2, parent, path.c_str(), &how, sizeof(how)));
        if (file >= 0)
        {
            const bool written = WriteAll(file, bytes, size);
            return close(file) == 0 && written;
        }
        // ENOSYS means that the kernel lacks the call, and EPERM can come from a filter on system
        // calls; both are remembered for the whole process. Another error, such as an existing
        // file, is final.
        if (errno != ENOSYS && errno != EPERM)
            return false;
        s_NoOpenat2 = true;
    }
    int opened = OpenFolderAt(parent, folder, false);
    const bool written = WriteNewFileAt(opened, name, bytes, size);
    CloseFolder(opened);
    return written;
}

bool WriteFileAt(int folder, std::string_view name, const void* bytes, size_t size)
{
    if (folder < 0 || !IsPlainName(name))
        return false;
    const std::string target = Terminated(name);
    const std::string temporary = TemporaryName(name);
    const bool written = WriteNewFileAt(folder, temporary, bytes, size);
    // The rename swaps the new file in at once, so a reader that opens the name finds the old
    // content or the new, not a part.
    if (written && renameat(folder, temporary.c_str(), folder, target.c_str()) == 0)
        return true;
    unlinkat(folder, temporary.c_str(), 0);
    return false;
}

int OpenFileForReadingAt(int folder, std::string_view name)
{
    if (folder < 0 || !IsPlainName(name))
        return -1;
    struct stat info;
    int error = 0;
    const int file = win32::OpenRegularFileAt(folder, Terminated(name).c_str(), O_RDONLY | O_NOFOLLOW, 0, info, error);
    if (file >= 0 && info.st_uid != geteuid())
    {
        close(file);
        return -1;
    }
    return file;
}

bool ReadFileAt(int folder, std::string_view name, std::string& out)
{
    out.clear();
    const int file = OpenFileForReadingAt(folder, name);
    if (file < 0)
        return false;
    char buffer[16384];
    bool ok = true;
    for (;;)
    {
        const ssize_t got = read(file, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        // After a read error out keeps the bytes read so far, though the result is false.
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        out.append(buffer, size_t(got));
    }
    close(file);
    return ok;
}

bool RemoveTreeAt(int parent, std::string_view name)
{
    if (parent < 0 || !IsPlainName(name))
        return false;
    const std::string entry = Terminated(name);
    struct stat info;
    // A missing entry counts as removed; a file or link is unlinked itself, not its target.
    if (fstatat(parent, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return unlinkat(parent, entry.c_str(), 0) == 0;
    const int folder = OpenFolderAt(parent, entry, false);
    if (folder < 0)
        return false;
    bool removed = true;
    // The call stands before removed so that one failure doesn't stop the rest. The names are
    // collected before the first delete, so deleting doesn't disturb the listing.
    for (const std::string& child : ListFolder(folder))
        removed = RemoveTreeAt(folder, child) && removed;
    close(folder);
    return unlinkat(parent, entry.c_str(), AT_REMOVEDIR) == 0 && removed;
}

bool RemoveFolderOfFilesAt(int parent, std::string_view name, std::initializer_list<std::string_view> files)
{
    if (parent < 0 || !IsPlainName(name))
        return false;
    const std::string entry = Terminated(name);
    const int folder = OpenFolderAt(parent, entry, false);
    if (folder < 0)
        return RemoveTreeAt(parent, name);
    // A file that is missing or not a plain entry is left to the walk below.
    for (std::string_view file : files)
        if (IsPlainName(file))
            unlinkat(folder, Terminated(file).c_str(), 0);
    close(folder);
    // This works only on an empty folder; if anything else is left inside, RemoveTreeAt walks it.
    if (unlinkat(parent, entry.c_str(), AT_REMOVEDIR) == 0)
        return true;
    return RemoveTreeAt(parent, name);
}

std::vector<std::string> ListFolder(int folder)
{
    std::vector<std::string> names;
    if (folder < 0)
        return names;
    // The listing gets a descriptor of its own: closedir closes it.
    const int copy = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Opening "." anew, unlike dup, gives a read position of its own, so each listing starts at
    // the beginning. If fdopendir fails, copy is still ours to close.
    DIR* dir = copy < 0 ? nullptr : fdopendir(copy);
    if (dir == nullptr)
    {
        if (copy >= 0)
            close(copy);
        return names;
    }
    while (const dirent* entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(dir);
    // Byte order puts names with a leading dot before those with a digit, and block IDs of equal
    // length in order of time, as the seconds lead the number.
    std::sort(names.begin(), names.end());
    return names;
}

bool RenameAt(int fromParent, std::string_view from, int toParent, std::string_view to)
{
    return IsPlainName(from) && IsPlainName(to) && renameat(fromParent, Terminated(from).c_str(), toParent, Terminated(to).c_str()) == 0;
}

bool RenameNewAt(int folder, std::string_view from, std::string_view to)
{
    if (!IsPlainName(from) || !IsPlainName(to))
        return false;
    const std::string source = Terminated(from), target = Terminated(to);
    // The kernel checks the target and moves in one step; a taken name fails with EEXIST and is
    // not tried again below.
    if (renameat2(folder, source.c_str(), folder, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system without the flag: the check and the move are not one
    // step, which only this user's own processes could come between.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    return !EntryExistsAt(folder, to) && renameat(folder, source.c_str(), folder, target.c_str()) == 0;
}

void CloseFolder(int& folder)
{
    if (folder >= 0)
        close(folder);
    // Cleared through the reference, so a second call does nothing instead of closing a number
    // that may be in use again.
    folder = -1;
}
} // namespace cloudfiles
