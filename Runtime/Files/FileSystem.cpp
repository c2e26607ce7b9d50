/*
 * Routes each path to the handler that serves it and supplies the refusing defaults that handlers
 * inherit. FileSystem searches its mounted handlers from the newest to the oldest and falls back
 * to the local one, which is not in the list. One mutex guards that list and the current
 * directory; handlers are asked about paths while it is held, so their IsPathHandled and
 * IsAbsolutePath should not call back into FileSystem. CreateFileSystem has to run before anything
 * that goes through GetFileSystem and expects a result. The free functions at the top keep path
 * lengths within the limit and let tests replace the retry sleep.
 */
#include "Runtime/Files/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"

namespace
{
// Null before CreateFileSystem and again after DestroyFileSystem.
FileSystem* s_FileSystem = nullptr;
// Null means that FileRetrySleep really sleeps.
std::atomic<FileRetrySleepFunction> s_RetrySleep{nullptr};
}

// The buffer must hold kFilePathMaxLength characters plus the terminator; a path of exactly that
// length still fits. A longer one gives an empty string and false instead of a cut path, which
// could name another file. A null path counts as empty and succeeds.
bool CopyFilePath(char* buffer, const char* path)
{
    size_t length = path ? strlen(path) : 0;
    if (length > kFilePathMaxLength)
    {
        buffer[0] = 0;
        return false;
    }
    if (length)
        memcpy(buffer, path, length);
    buffer[length] = 0;
    return true;
}

// With a child, the message says that running work stopped at that path; without one, that the
// operation was refused. The length is passed in because the stored path of a refused entry is
// empty.
void LogFilePathTooLong(const char* operation, size_t length, const char* child)
{
    VelkaStr message =
        child
            ? Format("%s stopped: the path '%s' is %zu characters long and the limit is %zu.", operation, child, length, kFilePathMaxLength)
            : Format("%s refused: the path is %zu characters long and the limit is %zu.", operation, length, kFilePathMaxLength);
    DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kError);
}

void SetFileRetrySleepForTests(FileRetrySleepFunction function) { s_RetrySleep.store(function, std::memory_order_release); }

void FileRetrySleep(double seconds)
{
    // Loaded once into a local, so a replacement between the test and the call cannot turn it into
    // null.
    if (FileRetrySleepFunction function = s_RetrySleep.load(std::memory_order_acquire))
        function(seconds);
    else
        Thread::Sleep(seconds);
}

bool SetFileEntryInfoPath(FileEntryInfo& info, const char* path) { return CopyFilePath(info.path, path); }

// The flags name what to leave out, and isDirectory and isHidden pick the one flag that applies: a
// hidden folder is dropped by kEnumerateSkipHiddenDirectories and not by
// kEnumerateSkipHiddenFiles.
bool FileEntryInfoPassesFilter(const FileEntryInfo& info, uint32_t filterFlags)
{
    if (filterFlags == 0)
        return true;
    if (info.isDirectory)
    {
        if (filterFlags & (info.isHidden ? kEnumerateSkipHiddenDirectories : kEnumerateSkipVisibleDirectories))
            return false;
    }
    else if (filterFlags & (info.isHidden ? kEnumerateSkipHiddenFiles : kEnumerateSkipVisibleFiles))
        return false;
    if (filterFlags & kEnumerateSkipDotNames)
    {
        // Only the last component counts: "a/.b" is dropped, while "a/.b/c" passes. This holds for
        // files and folders, whatever isHidden says.
        const char* name = FindLastPathComponent(info.path);
        if (name[0] == '.')
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Interface defaults

FileSystemHandler::~FileSystemHandler() {}

// The defaults refuse, so a handler overrides just what it supports. Reads and writes also set the
// count to 0, so that a caller looking at it after a failure finds a defined value.
bool FileSystemHandler::Open(FileEntryData&, FileOpenMode, uint32_t) { return false; }
bool FileSystemHandler::Read(FileEntryData&, uint64_t, void*, uint64_t* count)
{
    if (count)
        *count = 0;
    return false;
}
bool FileSystemHandler::ReadAt(FileEntryData&, uint64_t, uint64_t, void*, uint64_t* count)
{
    if (count)
        *count = 0;
    return false;
}
bool FileSystemHandler::Write(FileEntryData&, uint64_t, const void*, uint64_t* count)
{
    if (count)
        *count = 0;
    return false;
}
bool FileSystemHandler::WriteAt(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t* count)
{
    if (count)
        *count = 0;
    return false;
}
bool FileSystemHandler::Close(FileEntryData&) { return false; }
bool FileSystemHandler::Seek(FileEntryData&, int64_t, FileSeekOrigin) { return false; }
uint64_t FileSystemHandler::Position(FileEntryData&) { return 0; }
bool FileSystemHandler::SetLength(FileEntryData&, uint64_t) { return false; }
uint64_t FileSystemHandler::Size(FileEntryData&) { return 0; }
// A mounted handler that keeps this default takes every path, hiding the handlers mounted before
// it and the local one.
bool FileSystemHandler::IsPathHandled(const char*) { return true; }

// Without a FileSystem there is no current directory to join with, and the path comes back
// unchanged. IsAbsolutePath is virtual, so a derived handler decides what counts as absolute.
VelkaStr FileSystemHandler::ToAbsolutePath(const char* path)
{
    if (IsAbsolutePath(path))
        return VelkaStr(path);
    FileSystem* fs = GetFileSystem();
    if (fs == nullptr)
        return VelkaStr(path);
    VelkaStr current = fs->GetCurrentDirectory();
    return AppendPathName(current, path);
}

bool FileSystemHandler::IsAbsolutePath(const char*) { return false; }

// Makes this handler serve both the path queries and the open file. An override may bind two
// different ones, which is why SameHandlers compares both.
void FileSystemHandler::InitEntry(FileEntryData& entry)
{
    entry.m_Handler = this;
    entry.m_AccessHandler = this;
}

void FileSystemHandler::ReleaseEntry(FileEntryData&) {}
const char* FileSystemHandler::GetName() const { return ""; }
bool FileSystemHandler::GetParentDirectory(const char*, VelkaStr&) { return false; }
const char* FileSystemHandler::GetLastPathComponent(const char* path) { return FindLastPathComponent(path); }
bool FileSystemHandler::IsDirectory(FileEntryData&) { return false; }
bool FileSystemHandler::IsHidden(FileEntryData&) { return false; }
bool FileSystemHandler::IsSymLink(FileEntryData&) { return false; }
DateTime FileSystemHandler::GetLastModifiedTime(FileEntryData&) { return DateTime(); }
bool FileSystemHandler::IsLocked(FileEntryData&) { return false; }
bool FileSystemHandler::ReservedQuery(FileEntryData&, uint32_t) { return false; }
bool FileSystemHandler::SetFlags(FileEntryData&, uint32_t, uint32_t) { return false; }
bool FileSystemHandler::CreateAsFile(FileEntryData&) { return false; }
bool FileSystemHandler::CreateAsDirectory(FileEntryData&) { return false; }
bool FileSystemHandler::Delete(FileEntryData&, bool) { return false; }

bool FileSystemHandler::MoveToTrash(FileEntryData& entry)
{
    Delete(entry, true);
    return true;
}

bool FileSystemHandler::Canonicalize(const char*, FileEntryData&) { return false; }
bool FileSystemHandler::Reopen(FileEntryData&, int) { return false; }
bool FileSystemHandler::Copy(FileEntryData&, FileEntryData&) { return false; }
bool FileSystemHandler::Move(FileEntryData&, FileEntryData&) { return false; }

FileSystemReservedValue FileSystemHandler::GetReservedValue(uint32_t)
{
    FileSystemReservedValue value;
    memset(value.bytes, 0, sizeof(value.bytes));
    return value;
}

bool FileSystemHandler::IsAvailable(const char* path, bool option)
{
    if (option)
        return false;
    FileEntryData entry;
    // StorePath leaves the binding alone and InitEntry binds this handler, so Exists asks this one
    // and not the one FindHandler would choose for the path.
    entry.StorePath(path);
    InitEntry(entry);
    return Exists(entry);
}

bool FileSystemHandler::Enumerate(FileEntryData&, FileEntryInfoArray&, bool, uint32_t*, uint32_t) { return false; }
bool FileSystemHandler::Touch(FileEntryData&) { return false; }
bool FileSystemHandler::Exists(FileEntryData&) { return false; }

// ---------------------------------------------------------------------------
// FileSystem

FileSystem::FileSystem()
{
    m_CurrentDirectory[0] = 0;
    m_Local = VELKA_NEW(LocalFileSystemHandler, kMemFile)();
    // Created here but not mounted: "mem:/" paths reach it only after MountMemoryFileSystem.
    m_Memory = VELKA_NEW(MemoryFileSystem, kMemFile)("mem:/");
}

// Deletes the two built-in handlers only. The mounted list does not own its entries, so whoever
// mounted another handler has to destroy it.
FileSystem::~FileSystem()
{
    VELKA_DELETE(m_Local, kMemFile);
    m_Local = nullptr;
    VELKA_DELETE(m_Memory, kMemFile);
    m_Memory = nullptr;
}

// A later mount wins over earlier ones in FindHandler. Null is dropped here because the searches
// call through each entry without a check.
void FileSystem::Mount(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return;
    Mutex::AutoLock lock(m_Mutex);
    m_Mounted.push_back(handler);
}

void FileSystem::Unmount(FileSystemHandler* handler)
{
    Mutex::AutoLock lock(m_Mutex);
    // Removes every occurrence, so a single Unmount undoes repeated mounts of the same handler.
    m_Mounted.erase(std::remove(m_Mounted.begin(), m_Mounted.end(), handler), m_Mounted.end());
}

bool FileSystem::IsMounted(FileSystemHandler* handler)
{
    Mutex::AutoLock lock(m_Mutex);
    return std::find(m_Mounted.begin(), m_Mounted.end(), handler) != m_Mounted.end();
}

MemoryFileSystem* FileSystem::MountMemoryFileSystem()
{
    Mutex::AutoLock lock(m_Mutex);
    // Repeated calls neither add a second entry nor change its place in the search order.
    if (std::find(m_Mounted.begin(), m_Mounted.end(), m_Memory) == m_Mounted.end())
        m_Mounted.push_back(m_Memory);
    return m_Memory;
}

FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    // The index is unsigned, so it is tested before it is decremented: three handlers are visited
    // as 2, 1, 0, and an empty list skips the loop.
    for (size_t i = m_Mounted.size(); i-- > 0;)
        if (m_Mounted[i]->IsPathHandled(path))
            return m_Mounted[i];
    return m_Local;
}

bool FileSystem::IsAbsoluteFilePath(const char* path)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        for (size_t i = m_Mounted.size(); i-- > 0;)
            if (m_Mounted[i]->IsAbsolutePath(path))
                return true;
    }
    return m_Local->IsAbsolutePath(path);
}

VelkaStr FileSystem::ToAbsolutePath(const char* path)
{
    {
        Mutex::AutoLock lock(m_Mutex);
        for (size_t i = m_Mounted.size(); i-- > 0;)
            if (m_Mounted[i]->IsAbsolutePath(path))
                return VelkaStr(path);
    }
    // The block above has released the mutex by now. The inherited ToAbsolutePath takes it again
    // through GetCurrentDirectory, so this call has to stay outside.
    return m_Local->ToAbsolutePath(path);
}

VelkaStr FileSystem::GetCurrentDirectory()
{
    Mutex::AutoLock lock(m_Mutex);
    // Returns a copy made under the lock, since the buffer may be rewritten by another thread
    // right after.
    return VelkaStr(m_CurrentDirectory);
}

// Returns the previous folder so that the caller can restore it. Null or an empty path clears the
// current one; a path that is too long leaves it as it was.
VelkaStr FileSystem::SetCurrentDirectory(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    VelkaStr previous(m_CurrentDirectory);
    size_t length = path ? strlen(path) : 0;
    // A cut folder would make every relative path name another file.
    if (length > kFilePathMaxLength)
        LogFilePathTooLong("SetCurrentDirectory", length);
    else
        CopyFilePath(m_CurrentDirectory, path);
    return previous;
}

bool FileSystem::DeleteFileOrDirectory(const char* path, bool recursive)
{
    FileEntryData entry(path);
    if (entry.m_Handler == nullptr)
        return false;
    bool result = entry.m_Handler->Delete(entry, recursive);
    // Has to follow the delete, which may have removed the last thing held in memory.
    ReleaseMemoryFileSystemIfEmpty(entry);
    return result;
}

// Only takes the handler out of the search; the object lives on for the next
// MountMemoryFileSystem. Unmount locks the mutex itself, so this is called without holding it.
void FileSystem::ReleaseMemoryFileSystemIfEmpty(const FileEntryData& entry)
{
    if (entry.m_Handler == m_Memory && m_Memory->IsEmpty())
        Unmount(m_Memory);
}

bool FileSystem::CreateDirectoryRecursive(const char* path)
{
    // Refused whole: creating the prefixes that fit would leave folders behind.
    if (size_t length = path ? strlen(path) : 0; length > kFilePathMaxLength)
    {
        LogFilePathTooLong("CreateDirectoryRecursive", length);
        return false;
    }
    std::vector<VelkaStr> components;
    Split(path, '/', 0, components);

    VelkaStr built;
    if (IsAbsoluteFilePath(path))
    {
        FileEntryData whole(path);
        // Tried in one step first; the walk over the prefixes is needed only when this fails, for
        // instance because a parent is missing.
        if (whole.CreateAsDirectory())
            return true;
        // Keep the leading separators of the path itself ("/" or "//"); a
        // root such as "mem:" or a drive is the first component already.
        for (const char* p = path; *p == '/'; ++p)
            built += '/';
    }

    // Creates one prefix after another: "a/b/c" gives "a", "a/b" and "a/b/c", and "/x/y" starts
    // from "/" to give "/x" and "/x/y".
    for (size_t i = 0; i < components.size(); ++i)
    {
        if (!built.empty() && built.back() != '/')
            built += '/';
        built += components[i];
        FileEntryData prefix(built.c_str());
        // The result is ignored because a prefix may exist already or be a root that cannot be
        // created. The check after the loop decides.
        prefix.CreateAsDirectory();
    }
    FileEntryData whole(path);
    return whole.ExistsAsDirectory();
}

// These three ask the local handler directly, whatever is mounted.
VelkaStr FileSystem::GetApplicationPath() { return m_Local->GetExecutablePath(); }
VelkaStr FileSystem::GetApplicationFolder() { return m_Local->GetApplicationFolder(); }
VelkaStr FileSystem::GetLastErrorText() { return m_Local->GetLastErrorMessage(); }

FileSystem* GetFileSystem() { return s_FileSystem; }

// A second call keeps the existing instance and its mounts.
void CreateFileSystem()
{
    if (s_FileSystem == nullptr)
        s_FileSystem = VELKA_NEW(FileSystem, kMemFile)();
}

void DestroyFileSystem()
{
    VELKA_DELETE(s_FileSystem, kMemFile);
    // Cleared so that GetFileSystem answers null from here on and CreateFileSystem can build a new
    // instance.
    s_FileSystem = nullptr;
}
