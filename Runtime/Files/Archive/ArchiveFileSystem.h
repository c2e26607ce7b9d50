#pragma once
// Contained files of mounted archives served as files ("Archive"), and the
// one process-wide handler of "archive:/" ("ArchiveRedirect") that owns the
// archive file system of that root and a table of redirects from paths below
// it to paths elsewhere (on disk, in memory).
//
// Threading: any thread may resolve and read while another adds or removes
// archives and redirects: the archive file system's mutex guards its archive
// list and key table, the redirect handler's mutex its table. Reads of open
// contained files run outside both and rely on the storage reader's locks.
// Ownership: readers are not owned; a reader must stay alive, and its open
// files closed, until it has been removed. The redirect handler owns its
// archive file system.
// Errors: lookups of unknown paths answer false or 0; nothing here logs.
#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/Archive/ArchiveStorageHeader.h"
#include "Runtime/Files/FileStream.h"
#include "Runtime/Files/FileSystem.h"

class ArchiveStorageReader;

class ArchiveFileStream : public FileStream
{
public:
    ArchiveFileStream(ArchiveStorageReader& reader, const ArchiveNode& node) : m_Reader(reader), m_Node(node), m_Position(0) {}

    bool Open() override { return true; }
    bool Close() override { return true; }
    bool Read(uint64_t size, void* buffer, uint64_t* count) override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count) override;
    bool Write(uint64_t, const void*, uint64_t* count) override;
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t* count) override;
    // A target at or past the size is refused: the end itself is no position
    // of a contained file.
    bool Seek(int64_t offset, int origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override { return m_Node.size; }

private:
    ArchiveStorageReader& m_Reader;
    const ArchiveNode& m_Node;
    uint64_t m_Position;
};

class ArchiveFileSystem : public FileSystemHandler
{
public:
    struct NodeReference
    {
        ArchiveStorageReader* reader;
        const ArchiveNode* node;
    };

    // One trailing "/" of prefix is dropped.
    explicit ArchiveFileSystem(const char* prefix);
    ~ArchiveFileSystem() override;

    // Every node under the reader's name followed by its path; the archive
    // added last wins a key that two archives hold.
    bool AddArchive(ArchiveStorageReader* reader);
    // Erases the keys that point into this reader only, so a key that a
    // later archive took over stays with that archive; a key this reader had
    // taken over goes back to the archive that holds it.
    bool RemoveArchive(ArchiveStorageReader* reader);
    bool HasArchives();

    bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override;
    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* count) override;
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* count) override;
    bool Write(FileEntryData& entry, uint64_t size, const void* buffer, uint64_t* count) override;
    bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* buffer, uint64_t* count) override;
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position(FileEntryData& entry) override;
    bool SetLength(FileEntryData&, uint64_t) override { return false; }
    uint64_t Size(FileEntryData& entry) override;
    // The prefix at the start of the path only: ":" is legal in file names.
    bool IsPathHandled(const char* path) override;
    VelkaStr ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void InitEntry(FileEntryData& entry) override;
    void ReleaseEntry(FileEntryData&) override {}
    const char* GetName() const override { return "Archive"; }
    bool GetParentDirectory(const char* path, VelkaStr& parent) override;
    const char* GetLastPathComponent(const char* path) override { return path; }
    bool IsDirectory(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;
    bool Enumerate(FileEntryData& entry, FileEntryInfoArray& out, bool recursive, uint32_t* passThrough, uint32_t filterFlags) override;

    // The key of a path: the text after the prefix (the whole path when it
    // does not begin with it) without one leading "/".
    VelkaStr GetKey(const char* path) const;
    const char* GetPrefix() const { return m_Prefix.c_str(); }

private:
    using NodeMap = std::map<VelkaStr, NodeReference, std::less<VelkaStr>,
                             stl_allocator<std::pair<const VelkaStr, NodeReference>, MemLabelIdentifier::kMemFile>>;

    VelkaStr m_Prefix;
    dynamic_array<ArchiveStorageReader*> m_Archives;
    NodeMap m_Nodes;
    Mutex m_Mutex;
};

class ArchiveRedirectFileSystem : public FileSystemHandler
{
public:
    explicit ArchiveRedirectFileSystem(const char* root);
    ~ArchiveRedirectFileSystem() override;

    // Mounts the handler when needed and adds the reader to the archive file
    // system of the root, made on the first call.
    bool AddArchive(ArchiveStorageReader* reader);
    void RemoveArchive(ArchiveStorageReader* reader);
    // Mounts the handler when needed; sets or replaces the path's redirect.
    void AddRedirect(const char* path, const char* target);
    void RemoveRedirect(const char* path);
    // The target of the path's redirect; false when it has none.
    bool FindRedirect(const char* path, VelkaStr& target);

    bool IsPathHandled(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    VelkaStr ToAbsolutePath(const char* path) override;
    // Hands the entry to the redirect target's handler, else to the archive
    // file system, else to the local handler: entries never stay bound here.
    void InitEntry(FileEntryData& entry) override;
    const char* GetName() const override { return "ArchiveRedirect"; }
    bool MoveToTrash(FileEntryData& entry) override;

    // The key of a path: the text after the root without the separators
    // that follow it, or the path without leading separators.
    VelkaStr GetKey(const char* path) const;
    ArchiveFileSystem* GetArchiveFileSystem();
    bool IsMountedInFileSystem();

private:
    using RedirectMap =
        std::map<VelkaStr, VelkaStr, std::less<VelkaStr>, stl_allocator<std::pair<const VelkaStr, VelkaStr>, MemLabelIdentifier::kMemFile>>;

    // Under m_Mutex.
    void MountUnlocked();
    void ApplyUnmountRuleUnlocked();

    RedirectMap m_Redirects;
    ArchiveFileSystem* m_ArchiveFileSystem;
    VelkaStr m_Root;
    Mutex m_Mutex;
};

// The process-wide handler of "archive:/", made on first use and destroyed by
// the ordered cleanups at shutdown.
ArchiveRedirectFileSystem* GetArchiveRedirect();
