#pragma once
// The process-wide path router and the interface of its back ends.
//
// Every path the engine opens, lists, creates or deletes is routed by the one
// FileSystem (GetFileSystem) to a FileSystemHandler: the mounted handlers are
// asked last-mounted first, the local handler takes every path nobody claims.
//
// Threading: any thread may resolve paths while another mounts or unmounts;
// the mounted list and the current directory are guarded by one lock. The
// handlers guard their own tables. Entries are never shared between threads.
// Ownership: the FileSystem owns the local and the memory handler; mounted
// handlers belong to whoever mounted them and must outlive every entry bound
// to them and their own unmounting.
// Errors: routing never fails. Handlers report by result and by the entry's
// last error (FileSystemError). A path longer than kFilePathMaxLength is never
// cut, since the cut text names another file: entries, records and the current
// directory refuse it, and each refused operation logs one error.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/EngineDate.h"

class FileEntryData;
class MemoryFileSystem;
class LocalFileSystemHandler;

// Path buffers hold this many characters plus a terminator.
inline constexpr size_t kFilePathMaxLength = 1039;
inline constexpr size_t kFilePathBufferSize = kFilePathMaxLength + 1;

// Copies path into a kFilePathBufferSize buffer. A longer path is not cut:
// the buffer is left empty and false is returned.
bool CopyFilePath(char* buffer, const char* path);
// The one error logged for an operation refused over a path that does not
// fit; child names the too long path when the refused path belongs to a
// child of the folder being walked (the entry's own path is never stored).
void LogFilePathTooLong(const char* operation, size_t length, const char* child = nullptr);

// Pauses between retries of the file code (File::Open with the retry flag,
// the local back end's delete and move); Thread::Sleep until replaced. Null
// restores it. Any thread may call; tests swap it to count the pauses.
using FileRetrySleepFunction = void (*)(double seconds);
void SetFileRetrySleepForTests(FileRetrySleepFunction function);
void FileRetrySleep(double seconds);

enum FileSystemError : int
{
    kFileSystemErrorNone = 0,
    kFileSystemErrorNotFound = 2,
    kFileSystemErrorAccessDenied = 9,
    kFileSystemErrorNotSameDevice = 10,
    kFileSystemErrorFailed = 14,
    kFileSystemErrorNotSupported = 15,
    // The path is longer than kFilePathMaxLength; nothing was done.
    kFileSystemErrorPathTooLong = 16,
};

// Other values reach the handlers unchanged; each answers them its own way.
enum FileOpenMode : int
{
    kFileOpenRead = 0,
    kFileOpenWrite = 1,
    kFileOpenReadWrite = 2,
    kFileOpenAppend = 3,
};

// Any origin other than current and end counts as the beginning.
enum FileSeekOrigin : int
{
    kFileSeekBegin = 1,
    kFileSeekCurrent = 2,
    kFileSeekEnd = 3,
};

enum FileFlags : uint32_t
{
    kFileFlagTemporary = 0x01,
    kFileFlagDontIndex = 0x02,
    kFileFlagHidden = 0x04,
    kFileFlagReserved = 0x08,
};

// Filter flags of Enumerate; each removes the records it names.
enum FileEnumerateFlags : uint32_t
{
    kEnumerateSkipHiddenFiles = 0x02,
    kEnumerateSkipHiddenDirectories = 0x04,
    kEnumerateSkipVisibleFiles = 0x08,
    kEnumerateSkipVisibleDirectories = 0x10,
    kEnumerateSkipDotNames = 0x20,
};

struct FileEntryInfo
{
    char path[kFilePathBufferSize];
    DateTime lastModified;
    bool isDirectory;
    bool isSymLink;
    bool isHidden;
};

using FileEntryInfoArray = dynamic_array<FileEntryInfo>;

// Tells whether the filter flags keep a record.
bool FileEntryInfoPassesFilter(const FileEntryInfo& info, uint32_t filterFlags);
// False, with the record's path left empty, for a path that does not fit; a
// handler never lists such a record (a listing fails at it instead).
[[nodiscard]] bool SetFileEntryInfoPath(FileEntryInfo& info, const char* path);

struct FileSystemReservedValue
{
    uint8_t bytes[16];
};

// The interface of a back end. Sizes and positions are unsigned 64-bit;
// counts come back through the out-parameter. The defaults answer false, 0 or
// an empty value, so a handler overrides only what it supports. An entry whose
// path did not fit has an empty path; a handler asks
// FileEntryData::CheckPathFits before acting on an entry's path.
class FileSystemHandler
{
public:
    virtual ~FileSystemHandler();

    virtual bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags);
    virtual bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* count);
    virtual bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* count);
    virtual bool Write(FileEntryData& entry, uint64_t size, const void* buffer, uint64_t* count);
    virtual bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* buffer, uint64_t* count);
    virtual bool Close(FileEntryData& entry);
    virtual bool Seek(FileEntryData& entry, int64_t offset, FileSeekOrigin origin);
    virtual uint64_t Position(FileEntryData& entry);
    virtual bool SetLength(FileEntryData& entry, uint64_t size);
    virtual uint64_t Size(FileEntryData& entry);
    // Default: every path.
    virtual bool IsPathHandled(const char* path);
    // Default: an absolute path unchanged, any other joined to the file
    // system's current directory.
    virtual VelkaStr ToAbsolutePath(const char* path);
    virtual bool IsAbsolutePath(const char* path);
    // Default: the entry's handler and access handler become this handler.
    virtual void InitEntry(FileEntryData& entry);
    virtual void ReleaseEntry(FileEntryData& entry);
    virtual const char* GetName() const;
    virtual bool GetParentDirectory(const char* path, VelkaStr& parent);
    virtual const char* GetLastPathComponent(const char* path);
    virtual bool IsDirectory(FileEntryData& entry);
    virtual bool IsHidden(FileEntryData& entry);
    virtual bool IsSymLink(FileEntryData& entry);
    virtual DateTime GetLastModifiedTime(FileEntryData& entry);
    virtual bool IsLocked(FileEntryData& entry);
    virtual bool ReservedQuery(FileEntryData& entry, uint32_t argument);
    virtual bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t values);
    virtual bool CreateAsFile(FileEntryData& entry);
    virtual bool CreateAsDirectory(FileEntryData& entry);
    virtual bool Delete(FileEntryData& entry, bool recursive);
    // Default: a recursive Delete whose result is not looked at; true.
    virtual bool MoveToTrash(FileEntryData& entry);
    virtual bool Canonicalize(const char* path, FileEntryData& out);
    virtual bool Reopen(FileEntryData& entry, int mode);
    virtual bool Copy(FileEntryData& source, FileEntryData& destination);
    virtual bool Move(FileEntryData& source, FileEntryData& destination);
    virtual FileSystemReservedValue GetReservedValue(uint32_t argument);
    // Default: false when option is set, otherwise Exists.
    virtual bool IsAvailable(const char* path, bool option);
    virtual bool Enumerate(FileEntryData& entry, FileEntryInfoArray& out, bool recursive, uint32_t* passThrough, uint32_t filterFlags);
    virtual bool Touch(FileEntryData& entry);
    virtual bool Exists(FileEntryData& entry);
};

class FileSystem
{
public:
    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // Appends; null is ignored, duplicates are kept.
    void Mount(FileSystemHandler* handler);
    // Removes every occurrence, keeping the order of the rest.
    void Unmount(FileSystemHandler* handler);
    bool IsMounted(FileSystemHandler* handler);
    MemoryFileSystem* MountMemoryFileSystem();

    FileSystemHandler* FindHandler(const char* path);
    bool IsAbsoluteFilePath(const char* path);
    VelkaStr ToAbsolutePath(const char* path);

    VelkaStr GetCurrentDirectory();
    // Returns the previous value. A path longer than kFilePathMaxLength is
    // refused with a logged error and the current directory is kept.
    VelkaStr SetCurrentDirectory(const char* path);

    bool DeleteFileOrDirectory(const char* path, bool recursive);
    bool CreateDirectoryRecursive(const char* path);

    VelkaStr GetApplicationPath();
    VelkaStr GetApplicationFolder();
    VelkaStr GetLastErrorText();

    LocalFileSystemHandler* GetLocalFileSystem() { return m_Local; }
    MemoryFileSystem* GetMemoryFileSystem() { return m_Memory; }

    // After a delete through an entry of the memory handler: unmounts it once
    // it holds nothing but its root.
    void ReleaseMemoryFileSystemIfEmpty(const FileEntryData& entry);

private:
    using HandlerList = std::vector<FileSystemHandler*, stl_allocator<FileSystemHandler*, MemLabelIdentifier::kMemFile>>;

    LocalFileSystemHandler* m_Local;
    MemoryFileSystem* m_Memory;
    HandlerList m_Mounted;
    char m_CurrentDirectory[kFilePathBufferSize];
    Mutex m_Mutex;
};

// Null before CreateFileSystem and after DestroyFileSystem.
FileSystem* GetFileSystem();
void CreateFileSystem();
void DestroyFileSystem();
