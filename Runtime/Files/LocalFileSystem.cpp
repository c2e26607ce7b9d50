/*
 * Carries out file, folder and path operations through POSIX calls and reports results as error
 * codes on the entry. An entry's path is first turned into a native path; an open entry then keeps
 * a descriptor on which reads, writes and seeks share one file position. Opening also takes a
 * non-blocking flock, which deletion, copying and the lock query probe to learn whether another
 * open is in the way. Failures pass through RecordErrno, which keeps the raw errno for the whole
 * handler and returns the coarse code that the retry loops of deletion and moving branch on.
 * Folder trees are walked by List, on which enumeration, recursive deletion and the folder lock
 * query build.
 */
#include "Runtime/Files/LocalFileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "External/Win32/RegularFile.h"
#include "External/Win32/WinTypes.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Files/FileAccessor.h"

namespace
{
// One read or write call moves at most this much; larger requests loop.
constexpr size_t kMaxTransferPerCall = size_t(1) << 30;
// Size of the temporary heap buffer Copy allocates once per call; each pass reads at most this
// much and writes it out in full before the next read.
constexpr size_t kCopyBufferSize = 256 * 1024;

// Moves size bytes through transfer(offset, chunk) in pieces, retrying
// interrupted calls; stops at the first error or at a call that moves
// nothing (for writes that is EIO). Returns the bytes moved.
template<class Transfer>
uint64_t TransferAll(uint64_t size, bool zeroIsError, int& error, Transfer transfer)
{
    // Counts the bytes moved so far and doubles as the offset of the next call, so a short
    // transfer simply continues where it stopped. With full transfers, 2.5 GiB goes as pieces of
    // 1, 1 and 0.5 GiB.
    uint64_t total = 0;
    error = 0;
    while (total < size)
    {
        // The minimum is taken in 64 bits before the cast, so the value narrowed to size_t is
        // never above the per-call limit.
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(size - total, kMaxTransferPerCall));
        ssize_t n = transfer(total, chunk);
        if (n < 0)
        {
            // An interrupted call moved nothing, so the same offset and chunk are tried again.
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (n == 0)
        {
            // For a read, zero bytes means the end of the file and error stays 0; the caller
            // learns of it from the smaller total.
            if (zeroIsError)
                error = EIO;
            break;
        }
        total += static_cast<uint64_t>(n);
    }
    return total;
}

// Follows links and so describes the target, while LstatPath below describes the link itself. Both
// leave st unfilled when they return false.
bool StatPath(const VelkaStr& native, struct stat& st) { return !native.empty() && stat(native.c_str(), &st) == 0; }
bool LstatPath(const VelkaStr& native, struct stat& st) { return !native.empty() && lstat(native.c_str(), &st) == 0; }

DateTime ToDateTime(const struct timespec& time)
{
    // Times before 1970 have no form here; they read as the zero date.
    if (time.tv_sec < 0)
        return DateTime();
    return DateTime::FromUnixTime(time.tv_sec, time.tv_nsec);
}

// Adds the owner's write bit and keeps the other permission bits: 0444 becomes 0644. Links are
// skipped because chmod would change the file they point to. A failing chmod is ignored, since the
// callers try their own operation again and report that result.
void MakeWritable(const VelkaStr& native)
{
    struct stat st;
    if (LstatPath(native, st) && !S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
        chmod(native.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

// False only when another open holds a conflicting lock. A file system
// without flock support cannot emulate sharing and is used without it.
bool TakeSharingLock(int fd, int operation)
{
    // LOCK_NB makes a conflict return at once instead of waiting. The lock belongs to the open
    // file description, so two separate opens conflict even inside one process, and closing the
    // descriptor gives the lock back.
    while (flock(fd, operation | LOCK_NB) != 0)
    {
        if (errno == EINTR)
            continue;
        return errno != EWOULDBLOCK;
    }
    return true;
}

// True when an engine writer (an exclusive lock) holds the file.
bool IsHeldByWriter(const VelkaStr& native)
{
    // O_NONBLOCK keeps a named pipe from stalling the probe. O_NOFOLLOW makes a link fail to open,
    // so a link counts as not held, whatever the state of its target.
    int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // A shared request conflicts only with an exclusive lock, so a file that merely has readers is
    // reported as free.
    bool held = !TakeSharingLock(fd, LOCK_SH);
    close(fd);
    return held;
}

void LogNotRegularFile(const VelkaStr& native, mode_t mode) { ErrorString(NotRegularFileMessage(native.c_str(), mode).c_str()); }

// The refusals told so far, each path with the kind of file it was. Readers
// ask again (the persistent manager tries a damaged file at every access),
// and the line is not repeated for them; a path is told again once it has
// opened as a regular file or stands there as another kind.
struct RefusedPaths
{
    // Guards kinds. count repeats the map's size, so that ForgetRefusal can look at it without the
    // mutex.
    std::mutex mutex;
    std::map<std::string, mode_t> kinds;
    std::atomic<size_t> count{0};
};
RefusedPaths& Refused()
{
    // Never destroyed: files may still be opened while the process exits.
    static RefusedPaths* refused = new RefusedPaths();
    return *refused;
}

// True when the refusal should be logged: the path is new, or its kind changed. A pipe refused
// twice gives true, then false; if a character device later takes its place, the result is true
// again.
bool FirstRefusal(const VelkaStr& native, mode_t mode)
{
    RefusedPaths& refused = Refused();
    std::lock_guard<std::mutex> lock(refused.mutex);
    // Masked with S_IFMT so that a change of permissions alone does not count as another kind.
    // emplace leaves an existing entry as it was, so the old kind can still be compared.
    auto [at, inserted] = refused.kinds.emplace(std::string(native.c_str()), mode & S_IFMT);
    if (!inserted && at->second == (mode & S_IFMT))
        return false;
    at->second = mode & S_IFMT;
    refused.count.store(refused.kinds.size(), std::memory_order_relaxed);
    return true;
}

void ForgetRefusal(const VelkaStr& native)
{
    RefusedPaths& refused = Refused();
    // Runs after each successful open, so the usual case of no recorded refusals costs one atomic
    // load, without a lock or a string copy. Relaxed order is enough because the map itself is
    // read and changed only under the mutex.
    if (refused.count.load(std::memory_order_relaxed) == 0)
        return;
    std::lock_guard<std::mutex> lock(refused.mutex);
    refused.kinds.erase(std::string(native.c_str()));
    refused.count.store(refused.kinds.size(), std::memory_order_relaxed);
}

// Opens a file the engine reads or writes as data through the one check of
// outside files (External/Win32/RegularFile.h): a named pipe or a device is
// refused with ENOTSUP, without waiting on it, and logged with its path (once
// while it stays that kind). A folder is EISDIR, as before. -1 with error set
// on failure.
int OpenRegularFile(const VelkaStr& native, int flags, mode_t mode, struct stat& st, int& error)
{
    // The mode in st is used below when the error is ENOTSUP, as it names the kind of file that
    // was refused. Other errors are passed back without a log line.
    const int fd = win32::OpenRegularFile(native.c_str(), flags, mode, st, error);
    if (fd < 0 && error == ENOTSUP)
    {
        if (FirstRefusal(native, st.st_mode))
            LogNotRegularFile(native, st.st_mode);
    }
    else if (fd >= 0)
        ForgetRefusal(native);
    return fd;
}

// Plain ASCII ranges, independent of the locale; bytes from 0x80 up are neither letter nor digit
// here and get escaped.
bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Percent-encodes a path for the trash record, byte by byte, keeping "/" so the components stay
// readable. "/a b" becomes "/a%20b": the space is 0x20, whose high half gives "2" and low half
// "0".
VelkaStr EscapeTrashPath(const VelkaStr& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    VelkaStr result;
    // The bytes must be unsigned: a negative char would make the shift below index outside kHex.
    for (unsigned char c : path)
    {
        if (IsLetterOrDigit(static_cast<char>(c)) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            result += static_cast<char>(c);
        else
        {
            result += '%';
            result += kHex[c >> 4];
            result += kHex[c & 15];
        }
    }
    return result;
}

// Removes "." and ".." steps without touching the disk; keeps a leading
// "/" or "//".
VelkaStr CanonicalizeLexically(const VelkaStr& path)
{
    // Counts at most two leading slashes. In "///a" the third one yields an empty part, which is
    // dropped, and the result is "//a".
    size_t lead = 0;
    while (lead < path.size() && lead < 2 && path[lead] == '/')
        ++lead;
    std::vector<std::string_view> parts;
    // The parts are views into path, which must stay unchanged until the result is built.
    std::string_view rest(path.c_str() + lead, path.size() - lead);
    size_t start = 0;
    // The comparison includes the end, where the last part may be empty; start then becomes size +
    // 1 and the loop stops.
    while (start <= rest.size())
    {
        size_t end = rest.find('/', start);
        if (end == std::string_view::npos)
            end = rest.size();
        std::string_view part = rest.substr(start, end - start);
        if (part == "..")
        {
            // A ".." removes the name before it. With nothing to remove, it is dropped under a
            // root but kept in a relative path: "/a/../../b" gives "/b", while "a/../../b" gives
            // "../b".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (lead == 0)
                parts.push_back(part);
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    VelkaStr result(path.c_str(), lead);
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i > 0)
            result += '/';
        result.append(parts[i]);
    }
    // A relative path whose parts all cancel out, such as "a/..", becomes "." rather than an empty
    // string, which elsewhere means no path.
    if (result.empty())
        result.push_back('.');
    return result;
}

// Finds the user's trash folder, or returns an empty path when there is none. Nothing is created:
// both "files" and "info" must already be directories, otherwise MoveToTrash falls back to
// deleting.
VelkaStr GetTrashFolder()
{
    const char* dataHome = getenv("XDG_DATA_HOME");
    VelkaStr base;
    // A relative XDG_DATA_HOME is ignored and HOME is used instead.
    if (dataHome && dataHome[0] == '/')
        base = dataHome;
    else if (const char* home = getenv("HOME"); home && home[0])
        base = AppendPathName(home, ".local/share");
    else
        return VelkaStr();
    VelkaStr trash = AppendPathName(base, "Trash");
    struct stat files, info;
    if (!StatPath(AppendPathName(trash, "files"), files) || !S_ISDIR(files.st_mode) || !StatPath(AppendPathName(trash, "info"), info) ||
        !S_ISDIR(info.st_mode))
        return VelkaStr();
    return trash;
}
}

VelkaStr NotRegularFileMessage(const char* path, unsigned int mode)
{
    return Format("The file '%s' is %s, not a regular file: it is not opened.", path, win32::SpecialFileKind(mode));
}

// Only Move goes through this pointer; MoveToTrash calls the system's rename directly.
LocalFileSystemHandler::LocalFileSystemHandler() : m_LastErrorCode(0), m_Rename(::rename) {}

LocalFileSystemHandler::~LocalFileSystemHandler() {}

// Passing null puts the system's rename back.
void LocalFileSystemHandler::SetRenameFunctionForTests(RenameFunction function) { m_Rename = function ? function : ::rename; }

// Folds errno values into the few codes callers act on. Access denied is the group that DeleteOne
// and Move retry, so adding a value to it also makes both loops wait and try again. EWOULDBLOCK
// belongs there because a refused sharing lock is reported with it.
FileSystemError LocalFileSystemHandler::MapErrno(int error)
{
    switch (error)
    {
    case 0: return kFileSystemErrorNone;
    case ENOENT:
    case ENOTDIR: return kFileSystemErrorNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: return kFileSystemErrorAccessDenied;
    case EXDEV: return kFileSystemErrorNotSameDevice;
    case ENOTSUP:
    case ENOSYS: return kFileSystemErrorNotSupported;
    default: return kFileSystemErrorFailed;
    }
}

// The stored number is shared by all entries of this handler and is overwritten by the next
// recorded operation, on any thread. The returned code is what a caller keeps in its own entry.
FileSystemError LocalFileSystemHandler::RecordErrno(int error)
{
    m_LastErrorCode.store(error, std::memory_order_relaxed);
    return MapErrno(error);
}

// On failure this reads errno, so it must follow the failing call before anything else can change
// errno. Where other calls come between, the methods copy errno first and use RecordErrno.
FileSystemError LocalFileSystemHandler::Record(bool succeeded) { return RecordErrno(succeeded ? 0 : errno); }

// Null and "" both give an empty native path. Methods that open, create or delete check for it and
// report ENOENT instead of handing "" to the system.
VelkaStr LocalFileSystemHandler::ToNativePath(const char* path)
{
    if (path == nullptr || path[0] == 0)
        return VelkaStr();
    return ToAbsolutePath(path);
}

// Judges the text alone and accepts Windows forms beside the leading "/": any character followed
// by ":" and two backslashes followed by something more. Two backslashes alone are not absolute.
bool LocalFileSystemHandler::IsAbsolutePath(const char* path)
{
    if (path == nullptr || path[0] == 0)
        return false;
    if (path[0] == '/')
        return true;
    if (path[1] == ':')
        return true;
    return (path[0] == '\\' && path[1] == '\\' && path[2] != 0);
}

// ---------------------------------------------------------------------------
// Open files

bool LocalFileSystemHandler::Open(FileEntryData& entry, FileOpenMode mode, uint32_t)
{
    // An entry that is already open succeeds as it is: the requested mode is not looked at, the
    // file is not emptied and its position stays.
    if (entry.m_Descriptor >= 0)
    {
        InitEntry(entry);
        return true;
    }
    if (!entry.CheckPathFits("Open"))
        return false;
    if (mode < kFileOpenRead || mode > kFileOpenAppend)
    {
        entry.m_LastError = RecordErrno(ENOTSUP);
        return false;
    }
    // Only kFileOpenWrite empties the file; read-write and append keep what is there.
    return OpenDescriptor(entry, mode, mode == kFileOpenWrite);
}

// Expects a closed entry, since the descriptor field is overwritten first. The steps run in a
// fixed order: open, lock, truncate, move to the end. The entry receives the descriptor only after
// all of them worked, so after a failure it is still closed and carries the error.
bool LocalFileSystemHandler::OpenDescriptor(FileEntryData& entry, FileOpenMode mode, bool truncate)
{
    entry.m_Descriptor = -1;
    int flags = 0;
    switch (mode)
    {
    // Reading is the one mode without O_CREAT, so a missing file is an error here and is created
    // in the others.
    case kFileOpenRead: flags |= O_RDONLY; break;
    case kFileOpenReadWrite: flags |= O_RDWR | O_CREAT; break;
    // Covers write and append. O_APPEND is not used: append only starts at the end, and a later
    // Seek moves the place where writing continues.
    default: flags |= O_WRONLY | O_CREAT; break;
    }
    VelkaStr native = ToNativePath(entry.m_Path);
    int failure = native.empty() ? ENOENT : 0;
    struct stat st;
    int fd = native.empty() ? -1 : OpenRegularFile(native, flags, 0666, st, failure);
    if (fd < 0)
    {
        entry.m_LastError = RecordErrno(failure);
        return false;
    }
    // Sharing: readers share, a writer excludes everyone. Truncation waits for
    // the lock so a refused writer never empties another's file.
    if (!TakeSharingLock(fd, mode == kFileOpenRead ? LOCK_SH : LOCK_EX))
        failure = EWOULDBLOCK;
    else if (truncate && ftruncate(fd, 0) != 0)
        failure = errno;
    else if (mode == kFileOpenAppend && lseek(fd, 0, SEEK_END) < 0)
        failure = errno;
    // failure holds a copy of errno taken at the failing step, because close may change errno.
    if (failure != 0)
    {
        close(fd);
        entry.m_LastError = RecordErrno(failure);
        return false;
    }
    entry.m_Descriptor = fd;
    entry.m_LastError = RecordErrno(0);
    InitEntry(entry);
    return true;
}

// Returns true as soon as one byte was read, even when an error or the end of the file cut the
// request short. A caller that needs all bytes must compare count with size; m_LastError tells an
// error from the end. Asking for 0 bytes returns false.
bool LocalFileSystemHandler::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* count)
{
    if (count)
        *count = 0;
    if (entry.m_Descriptor < 0)
        return false;
    int error;
    uint64_t total = TransferAll(size, false, error, [&](uint64_t offset, size_t chunk) {
        return ::read(entry.m_Descriptor, static_cast<char*>(buffer) + offset, chunk);
    });
    if (count)
        *count = total;
    entry.m_LastError = RecordErrno(error);
    // At the end of the file: false with no error.
    return total > 0;
}

// Sets count to 0 before seeking, so ReadAt and WriteAt report no bytes moved when the seek itself
// fails.
bool LocalFileSystemHandler::SeekForTransfer(FileEntryData& entry, uint64_t position, uint64_t* count)
{
    if (count)
        *count = 0;
    if (entry.m_Descriptor < 0)
        return false;
    if (lseek(entry.m_Descriptor, static_cast<off_t>(position), SEEK_SET) < 0)
    {
        entry.m_LastError = Record(false);
        return false;
    }
    return true;
}

// Moves the entry's own file position: afterwards it stands behind the bytes read, and a plain
// Read continues there. Threads sharing one entry must therefore take turns, or one seek may land
// between another's seek and read.
bool LocalFileSystemHandler::ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* count)
{
    return SeekForTransfer(entry, position, count) && Read(entry, size, buffer, count);
}

// Stricter than Read: a partial write returns false, with count still telling how much was
// written. If 60 of 100 bytes fit before the disk is full, count is 60, the result is false and
// the error is recorded. Writing 0 bytes succeeds.
bool LocalFileSystemHandler::Write(FileEntryData& entry, uint64_t size, const void* buffer, uint64_t* count)
{
    if (count)
        *count = 0;
    if (entry.m_Descriptor < 0)
        return false;
    int error;
    uint64_t total = TransferAll(size, true, error, [&](uint64_t offset, size_t chunk) {
        return ::write(entry.m_Descriptor, static_cast<const char*>(buffer) + offset, chunk);
    });
    if (count)
        *count = total;
    entry.m_LastError = RecordErrno(error);
    return error == 0 && total == size;
}

bool LocalFileSystemHandler::WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* buffer, uint64_t* count)
{
    return SeekForTransfer(entry, position, count) && Write(entry, size, buffer, count);
}

// Closing a closed entry succeeds and changes nothing. Closing an open one also gives up its
// sharing lock.
bool LocalFileSystemHandler::Close(FileEntryData& entry)
{
    if (entry.m_Descriptor < 0)
        return true;
    bool ok = ::close(entry.m_Descriptor) == 0;
    // Forgotten even when close reports an error: Linux releases the number anyway, and a second
    // close could hit a file opened since.
    entry.m_Descriptor = -1;
    entry.m_LastError = Record(ok);
    return ok;
}

bool LocalFileSystemHandler::Seek(FileEntryData& entry, int64_t offset, FileSeekOrigin origin)
{
    if (entry.m_Descriptor < 0)
        return false;
    // Any origin other than current or end counts from the start of the file.
    int whence = origin == kFileSeekCurrent ? SEEK_CUR : origin == kFileSeekEnd ? SEEK_END : SEEK_SET;
    bool ok = lseek(entry.m_Descriptor, static_cast<off_t>(offset), whence) >= 0;
    entry.m_LastError = Record(ok);
    return ok;
}

// Returns 0 for a closed entry and for a failed query as well as for the real start; m_LastError
// is updated only when the entry is open.
uint64_t LocalFileSystemHandler::Position(FileEntryData& entry)
{
    if (entry.m_Descriptor < 0)
        return 0;
    off_t at = lseek(entry.m_Descriptor, 0, SEEK_CUR);
    entry.m_LastError = Record(at >= 0);
    return at >= 0 ? static_cast<uint64_t>(at) : 0;
}

// Growing fills the new part with zeros. An entry opened here stays open for reading and writing,
// and holds the exclusive lock until it is closed.
bool LocalFileSystemHandler::SetLength(FileEntryData& entry, uint64_t size)
{
    // A closed entry is opened without emptying it: only the length changes.
    if (entry.m_Descriptor < 0)
    {
        if (!entry.CheckPathFits("SetLength") || !OpenDescriptor(entry, kFileOpenReadWrite, false))
            return false;
    }
    if (ftruncate(entry.m_Descriptor, static_cast<off_t>(size)) != 0)
    {
        entry.m_LastError = Record(false);
        return false;
    }
    // The position returns to the start whatever it was before, so a caller that wants to go on
    // elsewhere must seek.
    lseek(entry.m_Descriptor, 0, SEEK_SET);
    entry.m_LastError = RecordErrno(0);
    return true;
}

// An open entry is measured through its descriptor, which stays right even if the path was renamed
// or removed. A closed one is looked up by path, following links. A directory gives 0 without an
// error.
uint64_t LocalFileSystemHandler::Size(FileEntryData& entry)
{
    if (entry.m_Descriptor < 0 && !entry.CheckPathFits("Size"))
        return 0;
    struct stat st;
    bool ok = entry.m_Descriptor >= 0 ? fstat(entry.m_Descriptor, &st) == 0 : StatPath(ToNativePath(entry.m_Path), st);
    entry.m_LastError = Record(ok);
    if (!ok || S_ISDIR(st.st_mode))
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

// Mode 8 only closes and returns that result. Any other value closes and opens again for writing,
// which empties the file.
bool LocalFileSystemHandler::Reopen(FileEntryData& entry, int mode)
{
    bool closed = Close(entry);
    if (mode == 8)
        return closed;
    return Open(entry, kFileOpenWrite, 0);
}

// ---------------------------------------------------------------------------
// Paths and attributes

bool LocalFileSystemHandler::GetParentDirectory(const char* path, VelkaStr& parent)
{
    // Works on the text alone: backslashes become "/" and trailing slashes go, then everything
    // from the last slash on is cut. "a/b/" gives "a", and "/a" gives an empty parent with true.
    // "a" and "/" have no slash left to cut at, so the result is false and parent stays untouched.
    VelkaStr trimmed(path ? path : "");
    for (char& c : trimmed)
        if (c == '\\')
            c = '/';
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    if (slash == VelkaStr::npos)
        return false;
    parent.assign(trimmed.c_str(), slash);
    return parent.size() < trimmed.size();
}

const char* LocalFileSystemHandler::GetLastPathComponent(const char* path) { return FindLastPathComponent(path); }

// Follows links, so a link to a directory counts as one. A negative answer does not tell a missing
// path from a file, and m_LastError is not set by the lookup.
bool LocalFileSystemHandler::IsDirectory(FileEntryData& entry)
{
    if (!entry.CheckPathFits("IsDirectory"))
        return false;
    struct stat st;
    return StatPath(ToNativePath(entry.m_Path), st) && S_ISDIR(st.st_mode);
}

// The path must exist, but lstat lets a link whose target is gone count as present. Hidden then
// means a name that starts with a dot.
bool LocalFileSystemHandler::IsHidden(FileEntryData& entry)
{
    if (!entry.CheckPathFits("IsHidden"))
        return false;
    struct stat st;
    bool ok = LstatPath(ToNativePath(entry.m_Path), st);
    entry.m_LastError = Record(ok);
    return ok && FindLastPathComponent(entry.m_Path)[0] == '.';
}

bool LocalFileSystemHandler::IsSymLink(FileEntryData& entry)
{
    if (!entry.CheckPathFits("IsSymLink"))
        return false;
    struct stat st;
    bool ok = LstatPath(ToNativePath(entry.m_Path), st);
    entry.m_LastError = Record(ok);
    return ok && S_ISLNK(st.st_mode);
}

DateTime LocalFileSystemHandler::GetLastModifiedTime(FileEntryData& entry)
{
    if (!entry.CheckPathFits("GetLastModifiedTime"))
        return DateTime();
    struct stat st;
    bool ok = StatPath(ToNativePath(entry.m_Path), st);
    entry.m_LastError = Record(ok);
    return ok ? ToDateTime(st.st_mtim) : DateTime();
}

// A file is locked when an exclusive lock on it is refused; a folder is locked when anything below
// it is. A path that does not exist is not locked.
bool LocalFileSystemHandler::IsLocked(FileEntryData& entry)
{
    if (!entry.CheckPathFits("IsLocked"))
        return false;
    VelkaStr native = ToNativePath(entry.m_Path);
    struct stat st;
    if (!StatPath(native, st))
        return false;
    if (S_ISDIR(st.st_mode))
    {
        // Listed one level at a time; child.IsLocked() goes deeper, so the walk ends at the first
        // locked file instead of reading the whole tree first.
        FileEntryInfoArray list;
        uint32_t passThrough = 0;
        // A child that cannot be named cannot be shown to be free.
        if (!List("IsLocked", entry, list, false, &passThrough, 0) && entry.m_LastError == kFileSystemErrorPathTooLong)
            return true;
        for (const FileEntryInfo& info : list)
        {
            // What a link names is not in the folder.
            if (info.isSymLink)
                continue;
            FileEntryData child(info.path);
            if (child.IsLocked())
                return true;
        }
        return false;
    }
    // In use when it cannot be had exclusively.
    int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A file that cannot be opened for the test counts as locked.
    if (fd < 0)
    {
        entry.m_LastError = Record(false);
        return true;
    }
    // An exclusive request also conflicts with readers, so a file that is only open for reading is
    // reported as locked, including one opened through this handler.
    bool locked = !TakeSharingLock(fd, LOCK_EX);
    entry.m_LastError = RecordErrno(locked ? EWOULDBLOCK : 0);
    close(fd);
    return locked;
}

bool LocalFileSystemHandler::SetFlags(FileEntryData& entry, uint32_t mask, uint32_t values)
{
    if (!entry.CheckPathFits("SetFlags"))
        return false;
    struct stat st;
    if (!LstatPath(ToNativePath(entry.m_Path), st))
    {
        entry.m_LastError = Record(false);
        return false;
    }
    // The temporary hint is dropped for directories from both mask and values, so the two stay
    // consistent.
    if (S_ISDIR(st.st_mode))
    {
        mask &= ~kFileFlagTemporary;
        values &= ~kFileFlagTemporary;
    }
    // Hidden is the name here, which flags cannot change; the temporary and
    // indexing hints have no counterpart and are accepted as they are.
    if (mask & kFileFlagHidden)
    {
        // Only a request that differs from the name fails. Hiding ".x" or showing "x" is accepted
        // without doing anything, while hiding "x" is refused with ENOTSUP.
        bool hidden = FindLastPathComponent(entry.m_Path)[0] == '.';
        if (hidden != ((values & kFileFlagHidden) != 0))
        {
            entry.m_LastError = RecordErrno(ENOTSUP);
            return false;
        }
    }
    entry.m_LastError = RecordErrno(0);
    return true;
}

// O_EXCL makes an existing path an error instead of opening it, so a file already there is never
// touched.
bool LocalFileSystemHandler::CreateAsFile(FileEntryData& entry)
{
    if (!entry.CheckPathFits("CreateAsFile"))
        return false;
    VelkaStr native = ToNativePath(entry.m_Path);
    int fd = native.empty() ? -1 : open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    entry.m_LastError = native.empty() ? RecordErrno(ENOENT) : Record(fd >= 0);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Succeeds when the directory, or a link to one, is already there. Only the last level is made: a
// missing parent fails as not found, and a file of that name makes mkdir fail.
bool LocalFileSystemHandler::CreateAsDirectory(FileEntryData& entry)
{
    if (!entry.CheckPathFits("CreateAsDirectory"))
        return false;
    VelkaStr native = ToNativePath(entry.m_Path);
    struct stat st;
    if (StatPath(native, st) && S_ISDIR(st.st_mode))
        return true;
    bool ok = !native.empty() && mkdir(native.c_str(), 0777) == 0;
    entry.m_LastError = native.empty() ? RecordErrno(ENOENT) : Record(ok);
    return ok;
}

// Sets the modification time to now and leaves the access time alone through UTIME_OMIT. Nothing
// is created, so a missing file is an error; a link passes the change on to its target.
bool LocalFileSystemHandler::Touch(FileEntryData& entry)
{
    if (!entry.CheckPathFits("Touch"))
        return false;
    VelkaStr native = ToNativePath(entry.m_Path);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = 0;
    times[1].tv_nsec = UTIME_NOW;
    bool ok = !native.empty() && utimensat(AT_FDCWD, native.c_str(), times, 0) == 0;
    entry.m_LastError = native.empty() ? RecordErrno(ENOENT) : Record(ok);
    return ok;
}

// Follows links, so a link whose target is gone does not exist for this query.
bool LocalFileSystemHandler::Exists(FileEntryData& entry)
{
    if (!entry.CheckPathFits("Exists"))
        return false;
    struct stat st;
    return StatPath(ToNativePath(entry.m_Path), st);
}

// Builds a full path without "." and ".." from the text alone; the file need not exist. A result
// longer than an entry can hold is refused rather than cut, and out is then left unchanged.
bool LocalFileSystemHandler::Canonicalize(const char* path, FileEntryData& out)
{
    VelkaStr native = ToNativePath(path);
    if (native.empty())
        return false;
    // Done before the steps are resolved, because only "/" separates components there: "/a\..\b"
    // must become "/a/../b" first to end up as "/b".
    for (char& c : native)
        if (c == '\\')
            c = '/';
    VelkaStr canonical = CanonicalizeLexically(native);
    if (canonical.size() > kFilePathMaxLength)
        return false;
    out.SetPath(canonical.c_str());
    return true;
}

// ---------------------------------------------------------------------------
// Trees

bool LocalFileSystemHandler::Enumerate(FileEntryData& entry, FileEntryInfoArray& out, bool recursive, uint32_t* passThrough,
                                       uint32_t filterFlags)
{
    return List("Enumerate", entry, out, recursive, passThrough, filterFlags);
}

// Appends to out without clearing it, each directory's record ahead of its contents. operation is
// the caller's name for the message about long paths. On failure the records added so far stay in
// out.
bool LocalFileSystemHandler::List(const char* operation, FileEntryData& entry, FileEntryInfoArray& out, bool recursive,
                                  uint32_t* passThrough, uint32_t filterFlags)
{
    if (!entry.CheckPathFits(operation))
        return false;
    // Records are named from the path the entry holds, while native is used for the system calls.
    // The check for a trailing slash keeps "/" from turning into "//".
    VelkaStr prefix(entry.m_Path);
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    VelkaStr native = ToNativePath(entry.m_Path);
    DIR* dir = native.empty() ? nullptr : opendir(native.c_str());
    if (dir == nullptr)
    {
        entry.m_LastError = native.empty() ? RecordErrno(ENOENT) : Record(false);
        return false;
    }
    // All names are read and the folder is closed before any child is entered, so however deep the
    // tree, the recursion holds one open directory at a time.
    std::vector<VelkaStr> names;
    while (dirent* d = readdir(dir))
    {
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0)
            continue;
        names.emplace_back(d->d_name);
    }
    closedir(dir);
    // The system gives no order; byte order keeps listings reproducible.
    std::sort(names.begin(), names.end());

    for (const VelkaStr& name : names)
    {
        FileEntryInfo info{};
        VelkaStr path = prefix + name;
        // The listing ends here: a cut record would name another file (the
        // folder itself, once the folder's path takes the whole buffer).
        if (!SetFileEntryInfoPath(info, path.c_str()))
        {
            LogFilePathTooLong(operation, path.size(), path.c_str());
            entry.m_LastError = kFileSystemErrorPathTooLong;
            return false;
        }
        VelkaStr nativeChild = AppendPathName(native, name);
        struct stat st;
        if (!LstatPath(nativeChild, st))
            continue; // vanished meanwhile
        info.isSymLink = S_ISLNK(st.st_mode);
        struct stat target;
        // For a link, the record describes the target and isSymLink keeps the mark. If the target
        // is gone, the link's own data stays, so it is listed as something other than a directory.
        if (info.isSymLink && StatPath(nativeChild, target))
            st = target;
        info.isDirectory = S_ISDIR(st.st_mode);
        info.isHidden = name[0] == '.';
        info.lastModified = ToDateTime(st.st_mtim);
        // A directory the filter rejects is not entered either, so its contents are missing from
        // the listing too.
        if (!FileEntryInfoPassesFilter(info, filterFlags))
            continue;
        out.push_back(info);
        // A directory link is listed but never entered: it may lead out of the
        // tree or back into it.
        if (recursive && info.isDirectory && !info.isSymLink)
        {
            FileEntryData child;
            child.StorePath(info.path);
            InitEntry(child);
            // A folder below that cannot be read ends the whole listing, and its error is handed
            // up to the entry the caller passed.
            if (!List(operation, child, out, recursive, passThrough, filterFlags))
            {
                entry.m_LastError = child.m_LastError;
                return false;
            }
        }
    }
    entry.m_LastError = RecordErrno(0);
    return true;
}

// Retries only while the error maps to access denied, making the path writable and sleeping
// between attempts. Other errors return at once, such as rmdir on a folder that is not empty.
bool LocalFileSystemHandler::DeleteOne(const VelkaStr& native, bool directory, FileEntryData& entry)
{
    for (int attempt = 0; attempt < kRetryAttempts; ++attempt)
    {
        bool ok;
        int error = 0;
        if (!directory && IsHeldByWriter(native))
        {
            // A writer's open refuses deletion; POSIX alone would allow it.
            ok = false;
            error = EWOULDBLOCK;
        }
        else
        {
            ok = (directory ? rmdir(native.c_str()) : unlink(native.c_str())) == 0;
            if (!ok)
                error = errno;
        }
        entry.m_LastError = RecordErrno(ok ? 0 : error);
        if (ok)
            return true;
        if (entry.m_LastError != kFileSystemErrorAccessDenied)
            return false;
        // No pause after the last attempt, as nothing follows it.
        if (attempt + 1 < kRetryAttempts)
        {
            MakeWritable(native);
            FileRetrySleep(kRetrySleepSeconds);
        }
    }
    return false;
}

// Deletes children before their folder, since rmdir takes only an empty one. Without recursive, a
// folder that still has contents is left alone and the call fails.
bool LocalFileSystemHandler::Delete(FileEntryData& entry, bool recursive)
{
    if (!entry.CheckPathFits("Delete"))
        return false;
    VelkaStr native = ToNativePath(entry.m_Path);
    struct stat st;
    if (!LstatPath(native, st))
    {
        entry.m_LastError = native.empty() ? RecordErrno(ENOENT) : Record(false);
        return false;
    }
    // lstat: a link to a directory is removed as a link, never followed.
    bool directory = S_ISDIR(st.st_mode);
    if (directory && recursive)
    {
        FileEntryInfoArray list;
        uint32_t counter = 0;
        // Nothing is deleted from a folder with a child too long to name:
        // the folder could not go anyway.
        if (!List("Delete", entry, list, false, &counter, 0) && entry.m_LastError == kFileSystemErrorPathTooLong)
            return false;
        // Other listing failures do not stop here: DeleteOne below still tries the folder and
        // reports the result, so an unreadable but empty folder can go.
        for (const FileEntryInfo& info : list)
        {
            FileEntryData child(info.path);
            // The first child that cannot be deleted stops the work. Its siblings earlier in byte
            // order are already gone, and the folder stays with the rest.
            if (child.m_Handler == nullptr || !child.m_Handler->Delete(child, true))
            {
                entry.m_LastError = child.m_LastError;
                return false;
            }
        }
    }
    return DeleteOne(native, directory, entry);
}

// Writes a record into the trash's "info" folder, then renames the item into "files". Without a
// usable trash folder, or when the move fails, for example because the trash is on another file
// system, the item is deleted for good. True means that nothing is left at the path.
bool LocalFileSystemHandler::MoveToTrash(FileEntryData& entry)
{
    if (!entry.CheckPathFits("MoveToTrash"))
        return false;
    VelkaStr path(entry.m_Path);
    if (!IsFileCreated(path.c_str()) && !IsDirectoryCreated(path.c_str()))
        return false;
    VelkaStr native = ToNativePath(entry.m_Path);
    VelkaStr trash = GetTrashFolder();
    if (!trash.empty())
    {
        // Used for the name and the recorded original place only; the rename below works on
        // native.
        VelkaStr absolute = native;
        if (absolute.empty() || absolute[0] != '/')
        {
            char cwd[4096];
            if (getcwd(cwd, sizeof(cwd)))
                absolute = AppendPathName(cwd, absolute);
        }
        absolute = CanonicalizeLexically(absolute);
        VelkaStr name(FindLastPathComponent(absolute.c_str()));
        // Tries "a.txt", then "a.txt.2", "a.txt.3" and so on up to 1000 until a name is free.
        for (int n = 1; n <= 1000 && !name.empty(); ++n)
        {
            VelkaStr candidate = n == 1 ? name : name + "." + VelkaStr(std::to_string(n).c_str());
            VelkaStr infoPath = AppendPathName(AppendPathName(trash, "info"), candidate + ".trashinfo");
            // O_EXCL claims the name in one step, so two processes moving files of the same name
            // cannot both get it. An error other than EEXIST ends the search and leaves the item
            // to the deletion below.
            int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
            {
                if (errno == EEXIST)
                    continue;
                break;
            }
            char date[32];
            time_t now = time(nullptr);
            struct tm local;
            localtime_r(&now, &local);
            strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S", &local);
            VelkaStr text = "[Trash Info]\nPath=" + EscapeTrashPath(absolute) + "\nDeletionDate=" + date + "\n";
            bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            close(fd);
            VelkaStr target = AppendPathName(AppendPathName(trash, "files"), candidate);
            bool moved = written && ::rename(native.c_str(), target.c_str()) == 0;
            entry.m_LastError = Record(moved);
            // Removes the record of an item that never arrived, so the trash does not list
            // something it does not hold.
            if (!moved)
                unlink(infoPath.c_str());
            break;
        }
    }
    struct stat st;
    // lstat again, so a link still standing there is noticed even if its target is gone.
    if (LstatPath(native, st))
        DeletePath(path.c_str());
    return !LstatPath(native, st);
}

// Copies contents, permissions and times of one regular file and never replaces an existing
// destination. Both entries receive the same error code.
bool LocalFileSystemHandler::Copy(FileEntryData& source, FileEntryData& destination)
{
    if (!FileEntryData::CheckPathsFit(source, destination, "Copy"))
        return false;
    VelkaStr from = ToNativePath(source.m_Path);
    VelkaStr to = ToNativePath(destination.m_Path);
    int failure = from.empty() ? ENOENT : 0;
    struct stat st;
    int in = from.empty() ? -1 : OpenRegularFile(from, O_RDONLY, 0, st, failure);
    if (in < 0)
    {
        source.m_LastError = destination.m_LastError = RecordErrno(failure);
        return false;
    }
    // The shared lock is held until in is closed, which keeps out engine writers during the whole
    // copy.
    if (!TakeSharingLock(in, LOCK_SH)) // a writer holds it
        failure = EWOULDBLOCK;
    int out = -1;
    if (failure == 0)
    {
        // O_EXCL makes an existing destination fail here with EEXIST. The permission bits come
        // from the source and are still narrowed by the process's umask.
        out = to.empty() ? -1 : open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
        if (out < 0)
            failure = to.empty() ? ENOENT : errno;
    }
    if (failure == 0)
    {
        char* buffer = static_cast<char*>(VELKA_MALLOC(kMemTempAlloc, kCopyBufferSize));
        for (;;)
        {
            ssize_t n = ::read(in, buffer, kCopyBufferSize);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                failure = errno;
                break;
            }
            if (n == 0)
                break;
            ssize_t done = 0;
            // A write may take less than it was given. If 262144 bytes were read and 100000
            // written, the next call sends the remaining 162144 from that offset.
            while (done < n)
            {
                ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                // A write that moves nothing becomes EIO, as repeating it could loop forever.
                if (w <= 0)
                {
                    failure = w < 0 ? errno : EIO;
                    break;
                }
                done += w;
            }
            // The break inside only left the write loop; this one leaves the copy loop, so the
            // buffer is freed and the files are closed.
            if (failure != 0)
                break;
        }
        VELKA_FREE(kMemTempAlloc, buffer);
        if (failure == 0)
        {
            // Set after the last write, which would otherwise change the modification time again.
            // The result is ignored: a copy without the old times still counts.
            struct timespec times[2] = {st.st_atim, st.st_mtim};
            futimens(out, times);
        }
        // close may be the first call to report a failed write, but it does not replace an earlier
        // error.
        if (close(out) != 0 && failure == 0)
            failure = errno;
        // Reached only when this call created the destination, so removing the partial copy cannot
        // delete a file that was there before.
        if (failure != 0)
            unlink(to.c_str());
    }
    close(in);
    source.m_LastError = destination.m_LastError = RecordErrno(failure);
    return failure == 0;
}

// A rename replaces an existing destination file. Between file systems it fails with
// kFileSystemErrorNotSameDevice at once, and the copying is left to the caller. Only access denied
// is retried, after making both paths writable.
bool LocalFileSystemHandler::Move(FileEntryData& source, FileEntryData& destination)
{
    if (!FileEntryData::CheckPathsFit(source, destination, "Move"))
        return false;
    VelkaStr from = ToNativePath(source.m_Path);
    VelkaStr to = ToNativePath(destination.m_Path);
    for (int attempt = 0; attempt < kRetryAttempts; ++attempt)
    {
        bool ok = !from.empty() && !to.empty() && m_Rename(from.c_str(), to.c_str()) == 0;
        FileSystemError code = (from.empty() || to.empty()) ? RecordErrno(ENOENT) : Record(ok);
        source.m_LastError = destination.m_LastError = code;
        if (ok)
            return true;
        if (code != kFileSystemErrorAccessDenied)
            return false;
        if (attempt + 1 < kRetryAttempts)
        {
            MakeWritable(from);
            FileRetrySleep(kRetrySleepSeconds);
            MakeWritable(to);
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Application paths and error text

VelkaStr LocalFileSystemHandler::GetExecutablePath()
{
    // The same mutex guards both cached paths, and the result is returned by value. A failed
    // lookup leaves the cache empty, so the next call tries again.
    std::lock_guard<std::mutex> lock(m_CacheMutex);
    if (m_ExecutablePath.empty())
    {
        // The link's target is the kernel's canonical path of the file that
        // was executed, however it was started; it has no length limit of
        // its own, so the buffer grows until the target fits.
        std::vector<char> buffer(256);
        for (;;)
        {
            ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (n < 0)
            {
                RecordErrno(errno);
                break;
            }
            // readlink cuts a long target without notice, so a result that fills the buffer may be
            // incomplete. A target of 300 bytes returns 256 at first, then 300 in a buffer of 512
            // and is accepted.
            if (static_cast<size_t>(n) < buffer.size())
            {
                m_ExecutablePath.assign(buffer.data(), static_cast<size_t>(n));
                break;
            }
            // Doubling from 256 bytes reaches 1 MiB after twelve steps; if even that is filled,
            // the path stays empty.
            if (buffer.size() >= (size_t(1) << 20))
                break;
            buffer.resize(buffer.size() * 2);
        }
    }
    return m_ExecutablePath;
}

// The application's folders hang off this one: for "/opt/game/run" it is "/opt/game", the data
// folder "/opt/game/Data" and the managed folder "/opt/game/Data/Managed".
VelkaStr LocalFileSystemHandler::GetApplicationFolder() { return DeleteLastPathNameComponent(GetExecutablePath()); }

VelkaStr LocalFileSystemHandler::GetApplicationManagedFolder() { return AppendPathName(GetApplicationDataFolder(), "Managed"); }

VelkaStr LocalFileSystemHandler::GetApplicationDataFolder() { return AppendPathName(GetApplicationFolder(), "Data"); }

// Asks for the folder to be created on each call and returns its path whether or not that worked.
VelkaStr LocalFileSystemHandler::GetCachesFolder()
{
    VelkaStr base = GetUserAppDataFolder();
    if (base.empty())
        return VelkaStr();
    VelkaStr caches = AppendPathName(base, "Caches");
    CreateDirectorySafe(caches.c_str());
    return caches;
}

// The path is worked out once and kept; only the call that does so also makes the folders. While
// neither variable gives an absolute path, the result is empty and the next call looks again.
VelkaStr LocalFileSystemHandler::GetUserAppDataFolder()
{
    VelkaStr folder;
    bool created = false;
    {
        // The lock covers the cached path only and ends with this block, before the folders are
        // made on disk.
        std::lock_guard<std::mutex> lock(m_CacheMutex);
        if (m_UserAppDataFolder.empty())
        {
            VelkaStr base;
            const char* dataHome = getenv("XDG_DATA_HOME");
            if (dataHome && dataHome[0] == '/')
                base = dataHome;
            else if (const char* home = getenv("HOME"); home && home[0] == '/')
                base = AppendPathName(home, ".local/share");
            if (!base.empty())
            {
                m_UserAppDataFolder = AppendPathName(base, "Velka");
                created = true;
            }
        }
        folder = m_UserAppDataFolder;
    }
    // The base may not exist yet on a fresh account, so missing levels are
    // made first; one that cannot be made shows in the folder's own failure.
    if (created)
    {
        // Starts behind the root slash and visits each parent in turn: for
        // "/home/u/.local/share/Velka" that is "/home", "/home/u", "/home/u/.local" and
        // "/home/u/.local/share". The last level is made after the loop.
        for (size_t slash = folder.find('/', 1); slash != VelkaStr::npos; slash = folder.find('/', slash + 1))
        {
            VelkaStr level = folder.substr(0, slash);
            if (!IsFileOrDirectoryCreated(level.c_str()) && !CreateDirectorySafe(level.c_str()))
                break;
        }
        CreateDirectorySafe(folder.c_str());
    }
    return folder;
}

VelkaStr LocalFileSystemHandler::GetFurtherFolder() { return VelkaStr(); }

// Without inserts to fill in, the flag that ignores them is needed for messages with placeholders.
// A return of 0 means no text was found, and a line such as "Unknown error [5]" takes its place.
VelkaStr LocalFileSystemHandler::ErrorCodeText(int code)
{
    char buffer[256];
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code), 0, buffer,
                       sizeof(buffer), nullptr) == 0)
        snprintf(buffer, sizeof(buffer), "Unknown error [%i]", code);
    return VelkaStr(buffer);
}

VelkaStr LocalFileSystemHandler::GetLastErrorMessage() { return ErrorCodeText(GetLastErrorCode()); }

// Changes separators only; "." and ".." stay, so "a\..\b" becomes "a/../b". Null gives an empty
// string.
VelkaStr LocalFileSystemHandler::NormalizeSeparators(const char* path)
{
    VelkaStr out(path ? path : "");
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}
