#pragma once
// Paths resolved to their handler (FileEntryData), open files on them
// (FileAccessor), the owning and retrying wrapper (File), stream-backed
// entries, and the path-level functions most of the engine calls.
//
// Threading: entries, accessors and Files belong to one thread at a time;
// different threads open different accessors on the same file. Path-level
// functions may be called from any thread.
// Ownership: an entry points at its handlers without owning them and must
// not outlive them. A File owns its entry and accessor from Open to Close.
// Errors: operations answer false or 0 and leave the reason in the entry's
// last error; a failed File close is logged as "Closing file <path>". A path
// longer than kFilePathMaxLength is kept as its length only, and each
// operation on it is refused with one logged error.
#include <cstddef>
#include <cstdint>
#include <set>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Files/FileSystem.h"

class FileStream;

// Options of CopyTo and the moves.
enum FileCopyOptions : int
{
    kFileCopyDeleteDestination = 1,
    kFileCopyKeepBackup = 2,
    kFileCopySkipExistingSource = 4,
};

class FileEntryData
{
public:
    FileEntryData();
    explicit FileEntryData(const char* path);
    // Copies path and handlers, not the open file or the error, then lets the
    // handler bind the copy.
    FileEntryData(const FileEntryData& other);
    FileEntryData& operator=(const FileEntryData& other);
    ~FileEntryData();

    // Resets the entry, stores the path (StorePath) and binds the handler
    // chosen for the path as given.
    void SetPath(const char* path);
    // Stores the path alone, "\" as "/", binding untouched. A path longer
    // than kFilePathMaxLength is not cut: the stored path is empty, the entry
    // remembers the length and its last error becomes
    // kFileSystemErrorPathTooLong.
    void StorePath(const char* path);
    const char* GetPath() const { return m_Path; }
    // The length of the path as given, also when it did not fit.
    size_t GetPathLength() const { return m_PathLength; }
    bool PathFits() const { return m_PathLength <= kFilePathMaxLength; }
    // False for an entry whose path did not fit, after logging operation's
    // refusal and leaving kFileSystemErrorPathTooLong in the entry. Every
    // operation that acts on the entry's path asks this first.
    bool CheckPathFits(const char* operation);
    // The same for an operation on two entries: one refusal, both entries
    // get the error.
    static bool CheckPathsFit(FileEntryData& source, FileEntryData& destination, const char* operation);
    FileSystemHandler* GetHandler() const { return m_Handler; }
    FileSystemHandler* GetAccessHandler() const { return m_AccessHandler; }
    FileSystemError GetLastError() const { return m_LastError; }
    void SetLastError(FileSystemError error) { m_LastError = error; }
    bool IsOpen() const { return m_Descriptor >= 0 || m_OpenFile != nullptr; }

    bool Exists();
    bool IsDirectory();
    bool ExistsAsDirectory();
    bool IsLocked();
    bool CreateAsFile();
    bool CreateAsDirectory();
    bool SetFlags(uint32_t mask, uint32_t values);
    uint64_t GetFileLength();
    // Same handler and access handler only; otherwise error 10.
    bool Move(FileEntryData& destination);
    bool Delete(bool recursive);

    bool CopyTo(FileEntryData& destination, int options);
    bool MoveByCopy(FileEntryData& destination, int options);
    bool MoveWithBackup(FileEntryData& destination, int options);

    // Binds the entry to a handler directly, path untouched.
    void SetHandlers(FileSystemHandler* handler, FileSystemHandler* accessHandler);

    // Fields the handlers work on.
    char m_Path[kFilePathBufferSize];
    FileSystemHandler* m_Handler;
    FileSystemHandler* m_AccessHandler;
    // The open file: a stream or handler object, null when closed...
    void* m_OpenFile;
    // ...or, for the local handler, a descriptor; negative when closed.
    int m_Descriptor;
    FileSystemError m_LastError;

private:
    void CopyPathFrom(const FileEntryData& other);
    void CopyBinding(const FileEntryData& other);
    void DropBinding();

    size_t m_PathLength;
};

class FileAccessor
{
public:
    FileAccessor();
    virtual ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    bool Open(const FileEntryData& entry, FileOpenMode mode, uint32_t flags);
    bool Close();
    bool Read(uint64_t size, void* buffer, uint64_t* count);
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count);
    bool Write(uint64_t size, const void* buffer, uint64_t* count);
    bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* count);
    bool Seek(int64_t offset, FileSeekOrigin origin);
    uint64_t Position();
    uint64_t Size();

    FileEntryData& GetEntry() { return m_Entry; }

private:
    FileEntryData m_Entry;
    bool m_IsOpen;
};

// Open flags of File.
enum FileOpenFlags : uint32_t
{
    kFileOpenFlagNone = 0,
    kFileOpenFlagRetry = 2,
};

class File
{
public:
    static constexpr int kOpenAttempts = 5;

    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const char* path, FileOpenMode mode, uint32_t flags = kFileOpenFlagNone);
    bool Open(const FileEntryData& entry, FileOpenMode mode, uint32_t flags = kFileOpenFlagNone);
    uint64_t Read(void* buffer, uint32_t size);
    uint64_t ReadAt(uint64_t position, void* buffer, uint32_t size);
    bool Write(const void* buffer, uint32_t size);
    bool WriteAt(uint64_t position, const void* buffer, uint32_t size);
    bool Close();
    bool IsValid() const { return m_Entry != nullptr && m_Accessor != nullptr; }
    uint64_t GetPosition() const { return m_Position; }
    FileEntryData* GetEntry() { return m_Entry; }

private:
    FileEntryData* m_Entry;
    FileAccessor* m_Accessor;
    uint64_t m_Position;
    uint32_t m_OpenFlags;
};

// Makes out an entry with no path and no handler whose access handler serves
// the stream: one open and close through a FileAccessor. The entry stays safe
// to query and to destroy after that close; a second open fails.
FileEntryData& CreateStreamFileEntry(FileEntryData& out, MemLabelId label, FileStream* stream, bool ownsStream);

using FilePathSet = std::set<VelkaStr>;

bool IsFileCreated(const char* path);
bool IsDirectoryCreated(const char* path);
bool IsFileOrDirectoryCreated(const char* path);
bool IsAbsoluteFilePath(const char* path);
VelkaStr PathToAbsolutePath(const char* path);
uint64_t GetFileLength(const char* path);
bool SetFileFlags(const char* path, uint32_t mask, uint32_t values);
bool IsFileLocked(const char* path);
bool DeletePath(const char* path);
bool CreateDirectorySafe(const char* path);
bool ReadStringFromFile(VelkaStr* out, const char* path);
bool ReadFileRange(const char* path, void* buffer, uint64_t position, uint64_t size);
bool WriteBytesToFile(const void* buffer, uint64_t size, const char* path);
bool EnumerateDirectory(const char* path, FileEntryInfoArray& out, bool recursive, uint32_t filterFlags);
bool GetFolderContentsAtPath(const char* path, FilePathSet& paths);
void SetCurrentDirectory(const char* path);
void ClearCurrentDirectory();
const char* FindLastPathComponent(const char* path);
