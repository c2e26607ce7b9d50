/*
 * Serves the contents of mounted archives as read-only files. A path under "archive:/" first
 * reaches the redirect handler, whose InitEntry binds the entry to the handler of a redirect
 * target, to the archive file system or to the local one. The archive file system finds a path by
 * its key in one sorted map, and Open hangs a stream on the entry that Read, Seek and Close then
 * use. The redirect handler takes its own mutex before the archive file system's, and that order
 * has to be kept.
 */
#include "Runtime/Files/Archive/ArchiveFileSystem.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/LocalFileSystem.h"

namespace
{
bool BeginsWith(const char* text, const VelkaStr& prefix) { return text != nullptr && strncmp(text, prefix.c_str(), prefix.size()) == 0; }

// The cast is unchecked: m_OpenFile must be null (not open) or a stream that this handler's Open
// put there.
ArchiveFileStream* StreamOf(FileEntryData& entry) { return static_cast<ArchiveFileStream*>(entry.m_OpenFile); }
}

// ---------------------------------------------------------------------------
// ArchiveFileStream

bool ArchiveFileStream::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count)
{
    *count = 0;
    // A position equal to the size passes and gives a successful read of 0 bytes; only one beyond
    // it fails. The second test keeps offset + position from wrapping round 64 bits.
    if (position > m_Node.size || m_Node.offset > UINT64_MAX - position)
        return false;
    size = std::min(size, m_Node.size - position);
    uint64_t read = 0;
    bool ok = m_Reader.Read(m_Node.offset + position, size, buffer, &read);
    if (!ok)
    {
        // Even a failed read moves the stream, to the start of the range asked for. ReadAt moves
        // the same position that Read goes on from.
        m_Position = position;
        return false;
    }
    *count = read;
    m_Position = position + read;
    return true;
}

bool ArchiveFileStream::Read(uint64_t size, void* buffer, uint64_t* count) { return ReadAt(m_Position, size, buffer, count); }

bool ArchiveFileStream::Write(uint64_t, const void*, uint64_t* count)
{
    *count = 0;
    return false;
}

bool ArchiveFileStream::WriteAt(uint64_t, uint64_t, const void*, uint64_t* count)
{
    *count = 0;
    return false;
}

bool ArchiveFileStream::Seek(int64_t offset, int origin)
{
    // 128 bits hold any sum of a 64-bit position and a signed offset, so the range test sees the
    // true target and not a wrapped one. From the end the offset counts backwards: with size 100,
    // an offset of 10 leads to 90, and 0 leads to 100, which is refused. An empty file has no
    // position to seek to.
    __int128 target;
    if (origin == kFileSeekCurrent)
        target = __int128(m_Position) + offset;
    else if (origin == kFileSeekEnd)
        target = __int128(m_Node.size) - offset;
    else
        target = offset;
    if (target < 0 || target >= __int128(m_Node.size))
        return false;
    m_Position = static_cast<uint64_t>(target);
    return true;
}

// ---------------------------------------------------------------------------
// ArchiveFileSystem

ArchiveFileSystem::ArchiveFileSystem(const char* prefix) : m_Prefix(prefix ? prefix : ""), m_Archives(kMemDynamicArray)
{
    // GetKey and Enumerate rely on a prefix without its slash: "archive:/" is kept as "archive:",
    // and Enumerate puts the slash back when it builds paths.
    if (!m_Prefix.empty() && m_Prefix.back() == '/')
        m_Prefix.pop_back();
}

ArchiveFileSystem::~ArchiveFileSystem() {}

// The map keeps the addresses of the reader's nodes, not copies, so the reader's node list must
// not move or change until RemoveArchive has run.
bool ArchiveFileSystem::AddArchive(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Archives.push_back(reader);
    for (const ArchiveNode& node : reader->GetNodes())
        m_Nodes[reader->GetName() + node.path] = NodeReference{reader, &node};
    return true;
}

// Removing a reader that is not mounted changes nothing and still answers true.
bool ArchiveFileSystem::RemoveArchive(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    ArchiveStorageReader** it = std::find(m_Archives.begin(), m_Archives.end(), reader);
    if (it == m_Archives.end())
        return true;
    std::set<VelkaStr> erased;
    for (const ArchiveNode& node : reader->GetNodes())
    {
        NodeMap::iterator found = m_Nodes.find(reader->GetName() + node.path);
        if (found != m_Nodes.end() && found->second.reader == reader)
        {
            erased.insert(found->first);
            m_Nodes.erase(found);
        }
    }
    // The reader leaves the list before keys are given back, or the loop below would put its own
    // nodes into the map again.
    m_Archives.erase(it);
    // A key the removed archive had taken over goes back to the archive
    // that held it before (the last added of those still mounted).
    if (!erased.empty())
        for (ArchiveStorageReader* other : m_Archives)
            for (const ArchiveNode& node : other->GetNodes())
            {
                // The list is in the order of adding and a later match overwrites an earlier one:
                // if three archives hold a key and the third is removed, the first one's node is
                // set and then the second's, which stays.
                VelkaStr key = other->GetName() + node.path;
                if (erased.count(key))
                    m_Nodes[key] = NodeReference{other, &node};
            }
    return true;
}

bool ArchiveFileSystem::HasArchives()
{
    Mutex::AutoLock lock(m_Mutex);
    return !m_Archives.empty();
}

// With the prefix "archive:", both "archive:/data/a.bin" and "data/a.bin" give "data/a.bin". Only
// one slash goes, so a doubled one leaves a key that starts with a slash.
VelkaStr ArchiveFileSystem::GetKey(const char* path) const
{
    const char* rest = path ? path : "";
    if (BeginsWith(rest, m_Prefix))
        rest += m_Prefix.size();
    if (*rest == '/')
        ++rest;
    return VelkaStr(rest);
}

// The lock covers the lookup alone. The stream holds references to the reader and the node, so it
// works without the map afterwards, but only while the reader lives.
bool ArchiveFileSystem::Open(FileEntryData& entry, FileOpenMode mode, uint32_t)
{
    if (mode != kFileOpenRead)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    NodeMap::iterator found = m_Nodes.find(GetKey(entry.m_Path));
    if (found == m_Nodes.end())
        return false;
    entry.m_OpenFile = VELKA_NEW(ArchiveFileStream, kMemFile)(*found->second.reader, *found->second.node);
    entry.m_Handler = this;
    entry.m_AccessHandler = this;
    return true;
}

bool ArchiveFileSystem::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* count)
{
    *count = 0;
    ArchiveFileStream* stream = StreamOf(entry);
    return stream && stream->Read(size, buffer, count);
}

bool ArchiveFileSystem::ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* count)
{
    *count = 0;
    ArchiveFileStream* stream = StreamOf(entry);
    return stream && stream->ReadAt(position, size, buffer, count);
}

bool ArchiveFileSystem::Write(FileEntryData& entry, uint64_t size, const void* buffer, uint64_t* count)
{
    *count = 0;
    ArchiveFileStream* stream = StreamOf(entry);
    return stream && stream->Write(size, buffer, count);
}

bool ArchiveFileSystem::WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* buffer, uint64_t* count)
{
    *count = 0;
    ArchiveFileStream* stream = StreamOf(entry);
    return stream && stream->WriteAt(position, size, buffer, count);
}

// Clearing m_OpenFile makes a second Close answer false instead of deleting twice, and sends Size
// back to the key lookup.
bool ArchiveFileSystem::Close(FileEntryData& entry)
{
    ArchiveFileStream* stream = StreamOf(entry);
    if (stream == nullptr)
        return false;
    VELKA_DELETE(stream, kMemFile);
    entry.m_OpenFile = nullptr;
    entry.m_LastError = kFileSystemErrorNone;
    return true;
}

bool ArchiveFileSystem::Seek(FileEntryData& entry, int64_t offset, FileSeekOrigin origin)
{
    ArchiveFileStream* stream = StreamOf(entry);
    return stream && stream->Seek(offset, origin);
}

uint64_t ArchiveFileSystem::Position(FileEntryData& entry)
{
    ArchiveFileStream* stream = StreamOf(entry);
    return stream ? stream->Position() : 0;
}

uint64_t ArchiveFileSystem::Size(FileEntryData& entry)
{
    if (ArchiveFileStream* stream = StreamOf(entry))
        return stream->Size();
    Mutex::AutoLock lock(m_Mutex);
    NodeMap::iterator found = m_Nodes.find(GetKey(entry.m_Path));
    return found == m_Nodes.end() ? 0 : found->second.node->size;
}

bool ArchiveFileSystem::IsPathHandled(const char* path) { return BeginsWith(path, m_Prefix); }

VelkaStr ArchiveFileSystem::ToAbsolutePath(const char* path) { return AppendPathName(m_Prefix, path ? path : ""); }

bool ArchiveFileSystem::IsAbsolutePath(const char* path) { return BeginsWith(path, m_Prefix); }

void ArchiveFileSystem::InitEntry(FileEntryData& entry)
{
    entry.m_Handler = this;
    entry.m_AccessHandler = this;
}

// The parent text is filled in even when the answer is false; the result only tells whether that
// parent is itself a key.
bool ArchiveFileSystem::GetParentDirectory(const char* path, VelkaStr& parent)
{
    parent = DeleteLastPathNameComponent(path ? path : "");
    Mutex::AutoLock lock(m_Mutex);
    return m_Nodes.count(GetKey(parent.c_str())) > 0;
}

bool ArchiveFileSystem::IsDirectory(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    NodeMap::iterator found = m_Nodes.find(GetKey(entry.m_Path));
    return found != m_Nodes.end() && found->second.node->IsDirectory();
}

bool ArchiveFileSystem::Exists(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Nodes.count(GetKey(entry.m_Path)) > 0;
}

// Walks the sorted map, where keys with the same beginning stand together. The path must itself be
// a key, or be empty for the root; a key with nothing below it gives true and adds nothing to out.
bool ArchiveFileSystem::Enumerate(FileEntryData& entry, FileEntryInfoArray& out, bool recursive, uint32_t*, uint32_t filterFlags)
{
    VelkaStr key = GetKey(entry.m_Path);
    if (!key.empty() && (key.back() == '/' || key.back() == '\\'))
        key.pop_back();
    bool withPrefix = BeginsWith(entry.m_Path, m_Prefix);

    Mutex::AutoLock lock(m_Mutex);
    NodeMap::iterator it;
    VelkaStr below;
    if (key.empty())
    {
        if (m_Nodes.empty())
            return false;
        it = m_Nodes.begin();
    }
    else
    {
        if (m_Nodes.count(key) == 0)
            return false;
        // Keys below start with key + "/"; a sibling such as "key-x" sorts
        // between the key and them and is not one of them.
        below = key + "/";
        it = m_Nodes.lower_bound(below);
    }
    for (; it != m_Nodes.end(); ++it)
    {
        const VelkaStr& name = it->first;
        // The first key that does not start with below ends the range. For the root, below is
        // empty and every key matches.
        if (name.compare(0, below.size(), below) != 0)
            break;
        // A slash after the part in below marks a deeper level: under "data/", "data/a" is kept
        // and "data/sub/a" is skipped unless recursive is set.
        if (!recursive && name.find('/', below.size()) != VelkaStr::npos)
            continue;
        VelkaStr path = withPrefix ? m_Prefix + "/" + name : name;
        FileEntryInfo info{};
        if (!SetFileEntryInfoPath(info, path.c_str()))
        {
            LogFilePathTooLong("Enumerate", path.size());
            return false;
        }
        info.isDirectory = it->second.node->IsDirectory();
        if (FileEntryInfoPassesFilter(info, filterFlags))
            out.push_back(info);
    }
    return true;
}

// ---------------------------------------------------------------------------
// ArchiveRedirectFileSystem

ArchiveRedirectFileSystem::ArchiveRedirectFileSystem(const char* root) : m_ArchiveFileSystem(nullptr), m_Root(root ? root : "") {}

// Unmounting comes first, so that the file system no longer leads paths here while the archive
// file system is being deleted.
ArchiveRedirectFileSystem::~ArchiveRedirectFileSystem()
{
    if (FileSystem* fs = GetFileSystem())
        fs->Unmount(this);
    VELKA_DELETE(m_ArchiveFileSystem, kMemFile);
}

bool ArchiveRedirectFileSystem::IsMountedInFileSystem()
{
    // Asked of the file system itself: a file system made anew (tests, a
    // restart of the engine) starts without this handler.
    FileSystem* fs = GetFileSystem();
    return fs != nullptr && fs->IsMounted(this);
}

void ArchiveRedirectFileSystem::MountUnlocked()
{
    FileSystem* fs = GetFileSystem();
    if (fs != nullptr && !fs->IsMounted(this))
        fs->Mount(this);
}

// Unmounts when neither redirects nor archives are left. The archive file system must exist, so a
// handler that has held only redirects stays mounted. HasArchives takes the inner mutex while
// m_Mutex is held.
void ArchiveRedirectFileSystem::ApplyUnmountRuleUnlocked()
{
    FileSystem* fs = GetFileSystem();
    if (fs != nullptr && fs->IsMounted(this) && m_Redirects.empty() && m_ArchiveFileSystem != nullptr &&
        !m_ArchiveFileSystem->HasArchives())
        fs->Unmount(this);
}

ArchiveFileSystem* ArchiveRedirectFileSystem::GetArchiveFileSystem()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_ArchiveFileSystem;
}

bool ArchiveRedirectFileSystem::AddArchive(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    MountUnlocked();
    if (m_ArchiveFileSystem == nullptr)
        m_ArchiveFileSystem = VELKA_NEW(ArchiveFileSystem, kMemFile)(m_Root.c_str());
    return m_ArchiveFileSystem->AddArchive(reader);
}

void ArchiveRedirectFileSystem::RemoveArchive(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_ArchiveFileSystem == nullptr)
        return;
    m_ArchiveFileSystem->RemoveArchive(reader);
    ApplyUnmountRuleUnlocked();
}

VelkaStr ArchiveRedirectFileSystem::GetKey(const char* path) const
{
    const char* rest = path ? path : "";
    if (BeginsWith(rest, m_Root))
        rest += m_Root.size();
    while (*rest == '/' || *rest == '\\')
        ++rest;
    return VelkaStr(rest);
}

void ArchiveRedirectFileSystem::AddRedirect(const char* path, const char* target)
{
    VelkaStr key = GetKey(path);
    Mutex::AutoLock lock(m_Mutex);
    MountUnlocked();
    m_Redirects[key] = target ? target : "";
}

void ArchiveRedirectFileSystem::RemoveRedirect(const char* path)
{
    VelkaStr key = GetKey(path);
    Mutex::AutoLock lock(m_Mutex);
    m_Redirects.erase(key);
    ApplyUnmountRuleUnlocked();
}

// The target is copied under the lock, so the caller's text outlives a change of the table;
// without a redirect, target is left as it was.
bool ArchiveRedirectFileSystem::FindRedirect(const char* path, VelkaStr& target)
{
    VelkaStr key = GetKey(path);
    Mutex::AutoLock lock(m_Mutex);
    RedirectMap::iterator found = m_Redirects.find(key);
    if (found == m_Redirects.end())
        return false;
    target = found->second;
    return true;
}

bool ArchiveRedirectFileSystem::IsPathHandled(const char* path) { return BeginsWith(path, m_Root); }

bool ArchiveRedirectFileSystem::IsAbsolutePath(const char* path) { return BeginsWith(path, m_Root); }

VelkaStr ArchiveRedirectFileSystem::ToAbsolutePath(const char* path)
{
    if (BeginsWith(path, m_Root))
        return VelkaStr(path);
    return AppendPathName(m_Root, path ? path : "");
}

void ArchiveRedirectFileSystem::InitEntry(FileEntryData& entry)
{
    VelkaStr target;
    bool redirected = FindRedirect(entry.m_Path, target);
    FileSystem* fs = GetFileSystem();
    if (redirected)
    {
        // The path is replaced before a handler is sought, since the handler must fit the target
        // and not the "archive:/" path. If none is found, the entry keeps the new path and is not
        // bound here.
        entry.StorePath(target.c_str());
        FileSystemHandler* handler = fs ? fs->FindHandler(entry.m_Path) : nullptr;
        if (handler != nullptr)
            handler->InitEntry(entry);
        return;
    }
    // The archive file system gets the entry even when it does not know the path; the local
    // handler serves only until a first archive has been added.
    if (ArchiveFileSystem* archives = GetArchiveFileSystem())
        archives->InitEntry(entry);
    else if (fs != nullptr)
        fs->GetLocalFileSystem()->InitEntry(entry);
}

bool ArchiveRedirectFileSystem::MoveToTrash(FileEntryData& entry)
{
    Delete(entry, true);
    return true;
}

// ---------------------------------------------------------------------------
// The process-wide instance

namespace
{
std::atomic<ArchiveRedirectFileSystem*> s_ArchiveRedirect{nullptr};

void DestroyArchiveRedirect(void*)
{
    // The pointer is cleared before the delete, so GetArchiveRedirect cannot hand out the instance
    // while it is being destroyed.
    ArchiveRedirectFileSystem* redirect = s_ArchiveRedirect.exchange(nullptr);
    VELKA_DELETE(redirect, kMemFile);
}

InitAndCleanupRegistration s_ArchiveRedirectRegistration(ProcessStatic::ArchiveRedirect, nullptr, DestroyArchiveRedirect);
}

ArchiveRedirectFileSystem* GetArchiveRedirect()
{
    // The acquire load pairs with the release store below: a thread that sees the pointer also
    // sees the finished object, without taking the lock.
    ArchiveRedirectFileSystem* redirect = s_ArchiveRedirect.load(std::memory_order_acquire);
    if (redirect != nullptr)
        return redirect;
    static Mutex creation;
    Mutex::AutoLock lock(creation);
    // Loaded again under the lock, because another thread may have made the instance while this
    // one waited.
    redirect = s_ArchiveRedirect.load(std::memory_order_acquire);
    if (redirect == nullptr)
    {
        redirect = VELKA_NEW(ArchiveRedirectFileSystem, kMemFile)("archive:/");
        s_ArchiveRedirect.store(redirect, std::memory_order_release);
    }
    return redirect;
}
