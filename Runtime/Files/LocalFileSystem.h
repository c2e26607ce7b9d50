#pragma once
// The back end for the local disk ("Local"), over POSIX files with 64-bit
// offsets. It takes every path that no mounted handler claims.
//
// Sharing of the engine's open modes is emulated with flock: a reader holds a
// shared lock, a writer an exclusive one, and a conflicting open fails with
// kFileSystemErrorAccessDenied. A file that a writer holds cannot be deleted.
// Locks are advisory: they bind engine opens (in this and other processes),
// not programs that ignore them, and a file system without flock support is
// used without sharing checks.
//
// Threading: the only shared state is the last raw error (a diagnostic
// value), the two folder caches and the paths refused as special files,
// which locks guard. Entries belong to one caller at a time.
// Errors: every operation answers false or 0, stores the mapped code in the
// entry and the raw errno in the handler; only a refused path that does not
// fit is logged (one error per operation), and a file opened or copied that
// is not a regular file (a named pipe, a socket, a device): it is refused
// without waiting for a peer (ENOTSUP, kFileSystemErrorNotSupported), and
// logged the first time only until the path opens as a regular file or
// stands there as another kind.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Files/FileSystem.h"

// The line logged for a path that is neither a regular file nor a folder,
// mode being its st_mode: "The file '<path>' is a named pipe, not a regular
// file: it is not opened." (a socket, a character or block device).
VelkaStr NotRegularFileMessage(const char* path, unsigned int mode);

class LocalFileSystemHandler : public FileSystemHandler
{
public:
    // Delete and Move retry a refused access this often, pausing through
    // FileRetrySleep between attempts.
    static constexpr int kRetryAttempts = 5;
    static constexpr double kRetrySleepSeconds = 0.01;

    LocalFileSystemHandler();
    ~LocalFileSystemHandler() override;

    bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* count) override;
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* count) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* buffer, uint64_t* count) override;
    bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* buffer, uint64_t* count) override;
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, uint64_t size) override;
    uint64_t Size(FileEntryData& entry) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() const override { return "Local"; }
    bool GetParentDirectory(const char* path, VelkaStr& parent) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDirectory(FileEntryData& entry) override;
    bool IsHidden(FileEntryData& entry) override;
    bool IsSymLink(FileEntryData& entry) override;
    DateTime GetLastModifiedTime(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool SetFlags(FileEntryData& entry, uint32_t mask, uint32_t values) override;
    bool CreateAsFile(FileEntryData& entry) override;
    bool CreateAsDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool MoveToTrash(FileEntryData& entry) override;
    bool Canonicalize(const char* path, FileEntryData& out) override;
    bool Reopen(FileEntryData& entry, int mode) override;
    bool Copy(FileEntryData& source, FileEntryData& destination) override;
    bool Move(FileEntryData& source, FileEntryData& destination) override;
    bool Enumerate(FileEntryData& entry, FileEntryInfoArray& out, bool recursive, uint32_t* passThrough, uint32_t filterFlags) override;
    bool Touch(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;

    // The handler's folder queries, in this order after the interface's
    // operations. Folders are UTF-8 with "/" and no trailing separator; a
    // folder that cannot be had is an empty string. The executable path and
    // the user data folder are cached by the first call that succeeds.
    //
    // The running executable's canonical path, from the process's "exe"
    // link read with a buffer that grows until the path fits.
    virtual VelkaStr GetExecutablePath();
    // GetExecutablePath without its last component.
    virtual VelkaStr GetApplicationFolder();
    // GetApplicationDataFolder + "/Managed".
    virtual VelkaStr GetApplicationManagedFolder();
    // GetApplicationFolder + "/Data".
    virtual VelkaStr GetApplicationDataFolder();
    // GetUserAppDataFolder + "/Caches", created; empty without a user folder.
    virtual VelkaStr GetCachesFolder();
    // $XDG_DATA_HOME (an absolute path), else $HOME/.local/share, + "/Velka",
    // created (a failed creation is logged to the console and the path still
    // answered).
    virtual VelkaStr GetUserAppDataFolder();
    // A further folder query the local disk has no answer for: always empty.
    virtual VelkaStr GetFurtherFolder();
    // The system's text for GetLastErrorCode, or "Unknown error [code]".
    virtual VelkaStr GetLastErrorMessage();
    // The last raw error (errno) any operation of the handler recorded.
    virtual int GetLastErrorCode() const { return m_LastErrorCode.load(std::memory_order_relaxed); }
    // A copy of path with every backslash turned into "/".
    virtual VelkaStr NormalizeSeparators(const char* path);

    // The text of a system error code (errno): the system's text, or
    // "Unknown error [code]" when it has none.
    static VelkaStr ErrorCodeText(int code);

    // The path handed to the system: made absolute against the file
    // system's current directory.
    VelkaStr ToNativePath(const char* path);
    static FileSystemError MapErrno(int error);

    // The rename behind Move; tests swap it to stand in for another device.
    using RenameFunction = int (*)(const char* from, const char* to);
    void SetRenameFunctionForTests(RenameFunction function);

private:
    FileSystemError Record(bool succeeded);
    FileSystemError RecordErrno(int error);
    // The common start of ReadAt and WriteAt: count cleared, then the open
    // file placed at position (a failed seek is recorded).
    bool SeekForTransfer(FileEntryData& entry, uint64_t position, uint64_t* count);
    bool OpenDescriptor(FileEntryData& entry, FileOpenMode mode, bool truncate);
    bool DeleteOne(const VelkaStr& native, bool directory, FileEntryData& entry);
    // Enumerate on behalf of operation, which names it in a refusal.
    bool List(const char* operation, FileEntryData& entry, FileEntryInfoArray& out, bool recursive, uint32_t* passThrough,
              uint32_t filterFlags);

    // Written by every call on any thread; only a diagnostic value.
    std::atomic<int> m_LastErrorCode;
    RenameFunction m_Rename;
    std::mutex m_CacheMutex;
    VelkaStr m_ExecutablePath;
    VelkaStr m_UserAppDataFolder;
};
