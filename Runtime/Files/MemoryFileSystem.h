#pragma once
// Files held in memory under a root ("mem:/" for the file system's own
// instance), served as a handler named "Memory", and the pieces it is built
// from: reference-counted file contents (block files that grow in 8,192-byte
// blocks, buffer files over one buffer that may belong to someone else) and
// the stream over them.
//
// Threading: one mutex per file system guards its table and every entry's
// state; each file content has its own mutex and an atomic reference count.
// Streams belong to one thread at a time. Lock holds the content's mutex
// until Unlock.
// Ownership: contents live while an entry or a stream references them; a
// stream keeps working on a content whose entry was deleted.
// Errors: by result; a refused Open leaves kFileSystemErrorFailed in the
// entry. Only a path that does not fit an entry or a listing record is logged
// (kFileSystemErrorPathTooLong); reading past the end yields fewer bytes.
#include <atomic>
#include <cstdint>
#include <map>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/FileStream.h"
#include "Runtime/Files/FileSystem.h"

class MemoryFileData
{
public:
    explicit MemoryFileData(MemLabelId label) : m_Label(label), m_RefCount(1) {}
    virtual ~MemoryFileData() {}
    MemoryFileData(const MemoryFileData&) = delete;
    MemoryFileData& operator=(const MemoryFileData&) = delete;

    // Takes the mutex and yields the whole content as one block (null when
    // empty); the mutex stays held until Unlock.
    virtual bool Lock(void** data) = 0;
    virtual void Unlock(void* data) = 0;
    virtual uint64_t Read(uint64_t position, uint64_t size, void* buffer) = 0;
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* buffer) = 0;
    virtual void SetSize(uint64_t size) = 0;
    virtual uint64_t Size() = 0;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the object under its label at zero.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelId GetLabel() const { return m_Label; }

protected:
    MemLabelId m_Label;

private:
    std::atomic<int> m_RefCount;
};

class MemoryBlockFile : public MemoryFileData
{
public:
    static constexpr uint32_t kBlockSize = 8192;
    static constexpr size_t kReservedBlocks = 64;

    explicit MemoryBlockFile(MemLabelId label);
    ~MemoryBlockFile() override;

    bool Lock(void** data) override;
    void Unlock(void* data) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* buffer) override;
    void SetSize(uint64_t size) override;
    uint64_t Size() override;

private:
    using BlockArray = std::vector<uint8_t*, stl_allocator<uint8_t*, MemLabelIdentifier::kMemFile>>;
    uint64_t ReadUnlocked(uint64_t position, uint64_t size, void* buffer);

    BlockArray m_Blocks;
    uint64_t m_Size;
    Mutex m_Mutex;
};

class MemoryBufferFile : public MemoryFileData
{
public:
    // An owned buffer is freed with label when the file dies; an external one
    // is only pointed at and never written beyond its capacity.
    MemoryBufferFile(MemLabelId label, void* buffer, uint64_t size, bool owns);
    ~MemoryBufferFile() override;

    bool Lock(void** data) override;
    void Unlock(void* data) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* buffer) override;
    void SetSize(uint64_t size) override;
    uint64_t Size() override;

private:
    bool Grow(uint64_t capacity);

    uint8_t* m_Data;
    uint64_t m_Size;
    uint64_t m_Capacity;
    bool m_Owns;
    Mutex m_Mutex;
};

class MemoryFileStream : public FileStream
{
public:
    // With a file: holds one more reference to it; without: a new empty
    // block file under label.
    MemoryFileStream(MemLabelId label, MemoryFileData* file, FileOpenMode mode);
    ~MemoryFileStream() override;

    bool Open() override;
    bool Close() override;
    bool Read(uint64_t size, void* buffer, uint64_t* count) override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count) override;
    bool Write(uint64_t size, const void* buffer, uint64_t* count) override;
    bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* count) override;
    bool Seek(int64_t offset, int origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t size) override;
    uint64_t Size() override;

    MemoryFileData* GetFile() { return m_File; }

private:
    MemoryFileData* m_File;
    FileOpenMode m_Mode;
    MemLabelId m_Label;
    uint64_t m_Position;
};

struct MemoryFileEntry
{
    enum State
    {
        kOpenForReading = 1,
        kOpenForWriting = 2,
        kClosed = 8,
    };
    MemoryFileData* file = nullptr; // null for a directory
    DateTime lastModified;
    State state = kClosed;
};

class MemoryFileSystem : public FileSystemHandler
{
public:
    explicit MemoryFileSystem(const char* root);
    ~MemoryFileSystem() override;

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
    // The root at the start of the path only.
    bool IsPathHandled(const char* path) override;
    VelkaStr ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    const char* GetName() const override { return "Memory"; }
    bool GetParentDirectory(const char* path, VelkaStr& parent) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDirectory(FileEntryData& entry) override;
    DateTime GetLastModifiedTime(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool CreateAsFile(FileEntryData& entry) override;
    bool CreateAsDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool MoveToTrash(FileEntryData&) override { return false; }
    bool Reopen(FileEntryData& entry, int mode) override;
    bool Move(FileEntryData& source, FileEntryData& destination) override;
    bool IsAvailable(const char*, bool) override { return false; }
    bool Enumerate(FileEntryData& entry, FileEntryInfoArray& out, bool recursive, uint32_t* passThrough, uint32_t filterFlags) override;
    bool Touch(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;

    bool IsEmpty();
    // Gives the entry (a directory entry when new) a buffer file over buffer.
    bool SetFileData(const char* path, void* buffer, uint64_t size, bool owns);
    MemoryFileEntry* FindOrCreateEntry(const char* path, bool asDirectory);

    // Relative to the root, "\" as "/", ASCII letters lower-cased, no
    // leading or one trailing separator.
    VelkaStr GetKey(const char* path) const;
    const char* GetRoot() const { return m_Root.c_str(); }

private:
    using EntryMap = std::map<VelkaStr, MemoryFileEntry*, std::less<VelkaStr>,
                              stl_allocator<std::pair<const VelkaStr, MemoryFileEntry*>, MemLabelIdentifier::kMemFile>>;

    MemoryFileEntry* FindOrCreateEntryUnlocked(const VelkaStr& key, bool asDirectory);
    MemoryFileEntry* Find(const VelkaStr& key);
    void RemoveEntry(EntryMap::iterator it);

    EntryMap m_Entries;
    Mutex m_Mutex;
    VelkaStr m_Root;
};

// Wraps a buffer into a stream-backed entry that a FileAccessor can open
// without mounting anything.
FileEntryData& CreateMemoryFileEntry(FileEntryData& out, MemLabelId label, FileOpenMode mode, void* buffer, uint64_t size, bool owns);

VelkaStr& ConvertToLowerASCII(VelkaStr& text);
