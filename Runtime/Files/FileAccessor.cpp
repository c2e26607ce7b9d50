/*
 * Implements file access in layers: FileEntryData binds a path or a stream to handlers,
 * FileAccessor forwards transfers to the access handler of its entry, and File adds a running
 * position, retries and a message when closing fails. SetPath finds a handler by the path text and
 * leaves the binding to that handler's InitEntry. Stream entries have an access handler but no
 * path handler, and this pair of fields is how the code recognises them. Copying an entry copies
 * its path and binding but not its open file, so an accessor's open state and errors live in its
 * own copy. The path-level functions at the end use short-lived entries or ask the file system
 * directly.
 */
#include "Runtime/Files/FileAccessor.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileStream.h"
#include "Runtime/Files/MemoryFileSystem.h"

namespace
{
// The access handler of an entry made by CreateStreamFileEntry. Every entry
// copy that points at it holds a reference, so no entry is ever left pointing
// at a destroyed handler: the close destroys the stream (one open and close
// per stream) and the last entry reference destroys the handler.
class StreamAccessHandler : public FileSystemHandler
{
public:
    // The count starts at 1 for the entry that CreateStreamFileEntry puts the handler into, which
    // is why that function does not call Retain.
    StreamAccessHandler(MemLabelId label, FileStream* stream, bool owns)
        : m_Stream(stream), m_Label(label), m_OwnsStream(owns), m_References(1)
    {
    }

    ~StreamAccessHandler() override { DestroyStream(); }

    // Relaxed order is enough here because the caller already holds a reference. The release needs
    // acquire-release, so that the thread that destroys the handler sees what the others wrote
    // before they let go.
    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void ReleaseReference()
    {
        // fetch_sub returns the count from before the subtraction, so 1 means that this was the
        // last reference.
        if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            // Copied first because the member is gone once the object is destroyed.
            MemLabelId label = m_Label;
            VELKA_DELETE(this, label);
        }
    }

    // Opens by lending the stream to the entry; mode and flags play no part. It succeeds once per
    // handler, because m_InUse is not reset and Close drops the stream. Copies of an entry share
    // the handler, so once one copy is open, opening another fails.
    bool Open(FileEntryData& entry, FileOpenMode, uint32_t) override
    {
        // One open at a time: the close destroys the stream.
        if (m_Stream == nullptr || m_InUse)
        {
            entry.m_LastError = kFileSystemErrorFailed;
            return false;
        }
        m_InUse = true;
        entry.m_OpenFile = m_Stream;
        return true;
    }

    bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* count) override
    {
        if (FileStream* s = Opened(entry, count))
            return s->Read(size, buffer, count);
        return false;
    }
    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* count) override
    {
        if (FileStream* s = Opened(entry, count))
            return s->ReadAt(position, size, buffer, count);
        return false;
    }
    bool Write(FileEntryData& entry, uint64_t size, const void* buffer, uint64_t* count) override
    {
        if (FileStream* s = Opened(entry, count))
            return s->Write(size, buffer, count);
        return false;
    }
    bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* buffer, uint64_t* count) override
    {
        if (FileStream* s = Opened(entry, count))
            return s->WriteAt(position, size, buffer, count);
        return false;
    }
    bool Seek(FileEntryData& entry, int64_t offset, FileSeekOrigin origin) override
    {
        FileStream* s = Opened(entry, nullptr);
        return s && s->Seek(offset, origin);
    }
    // 0 can mean the start of the stream or an entry that is not open; Size is ambiguous in the
    // same way.
    uint64_t Position(FileEntryData& entry) override
    {
        FileStream* s = Opened(entry, nullptr);
        return s ? s->Position() : 0;
    }
    bool SetLength(FileEntryData& entry, uint64_t size) override
    {
        FileStream* s = Opened(entry, nullptr);
        return s && s->SetLength(size);
    }
    uint64_t Size(FileEntryData& entry) override
    {
        FileStream* s = Opened(entry, nullptr);
        return s ? s->Size() : 0;
    }

    // Closes an owned stream, lets go of it and unbinds the entry, which cannot be opened again
    // afterwards. An entry that is not open counts as closed and keeps its binding. A stream that
    // is not owned is neither closed nor deleted.
    bool Close(FileEntryData& entry) override
    {
        if (entry.m_OpenFile == nullptr)
            return true;
        bool result = true;
        if (m_Stream != nullptr && m_OwnsStream)
            result = m_Stream->Close();
        DestroyStream();
        entry.m_OpenFile = nullptr;
        // Cleared before the reference is given back, so that the entry's destructor finds no
        // stream handler in DropBinding and does not release a second time.
        entry.m_AccessHandler = nullptr;
        ReleaseReference(); // the closed entry's; may destroy this
        // result is a local, so it can be returned even if the handler no longer exists.
        return result;
    }

private:
    // Zeroes the count before anything else, so that a transfer on an entry that is not open
    // reports 0 bytes along with its failure. Seek and the size functions have no count and pass
    // null.
    FileStream* Opened(FileEntryData& entry, uint64_t* count)
    {
        if (count)
            *count = 0;
        return entry.m_OpenFile != nullptr ? static_cast<FileStream*>(entry.m_OpenFile) : nullptr;
    }

    // May run twice, from Close and then from the destructor; clearing m_Stream makes the second
    // run do nothing.
    void DestroyStream()
    {
        if (m_Stream != nullptr && m_OwnsStream)
            VELKA_DELETE(m_Stream, m_Label);
        m_Stream = nullptr;
    }

    FileStream* m_Stream;
    // The handler and an owned stream are both deleted under this label, so a stream that is
    // handed over should be allocated with the label passed along with it.
    MemLabelId m_Label;
    bool m_OwnsStream;
    bool m_InUse = false;
    std::atomic<int> m_References;
};

// Only CreateStreamFileEntry makes entries with an access handler and no handler.
StreamAccessHandler* AsStreamHandler(const FileEntryData& entry)
{
    // The cast rests on this pair of fields alone. Binding an access handler of another kind
    // without a path handler would make the cast wrong and the reference counting with it.
    if (entry.m_Handler == nullptr && entry.m_AccessHandler != nullptr)
        return static_cast<StreamAccessHandler*>(entry.m_AccessHandler);
    return nullptr;
}
}

// ---------------------------------------------------------------------------
// FileEntryData

FileEntryData::FileEntryData()
    : m_Handler(nullptr)
    , m_AccessHandler(nullptr)
    , m_OpenFile(nullptr)
    , m_Descriptor(-1)
    , m_LastError(kFileSystemErrorNone)
    , m_PathLength(0)
{
    m_Path[0] = 0;
}

FileEntryData::FileEntryData(const char* path) : FileEntryData() { SetPath(path); }

// The open file and descriptor are not taken over, so the copy of an open entry has to be opened
// itself.
FileEntryData::FileEntryData(const FileEntryData& other) : FileEntryData()
{
    CopyPathFrom(other);
    CopyBinding(other);
}

FileEntryData& FileEntryData::operator=(const FileEntryData& other)
{
    // Without this test a self-assignment would drop the binding and then copy the emptied one.
    if (this == &other)
        return *this;
    // Has to come before the fields are overwritten, as it needs the old handlers to release them.
    DropBinding();
    m_OpenFile = nullptr;
    m_Descriptor = -1;
    m_LastError = kFileSystemErrorNone;
    CopyPathFrom(other);
    CopyBinding(other);
    return *this;
}

void FileEntryData::CopyPathFrom(const FileEntryData& other)
{
    // The other path always fits; a refused one travels as its length.
    CopyFilePath(m_Path, other.m_Path);
    // This is the length of the path as first given, not of the text in m_Path. Both callers have
    // just reset m_LastError, so the error is derived again from it.
    m_PathLength = other.m_PathLength;
    if (!PathFits())
        m_LastError = kFileSystemErrorPathTooLong;
}

FileEntryData::~FileEntryData() { DropBinding(); }

// Expects an unbound entry, since overwriting the pointers would lose a stream reference. The
// callers copy the path first, so InitEntry already finds it in place.
void FileEntryData::CopyBinding(const FileEntryData& other)
{
    m_Handler = other.m_Handler;
    m_AccessHandler = other.m_AccessHandler;
    // A stream entry has no m_Handler, so at most one of these two steps runs: one more reference
    // for a stream, or InitEntry for a path.
    if (StreamAccessHandler* stream = AsStreamHandler(*this))
        stream->Retain();
    if (m_Handler != nullptr)
        m_Handler->InitEntry(*this);
}

// The counterpart of CopyBinding: a path handler is told through ReleaseEntry, while a stream
// handler loses one reference and may be destroyed by it. With both pointers cleared, a second
// call does nothing.
void FileEntryData::DropBinding()
{
    if (m_Handler != nullptr)
        m_Handler->ReleaseEntry(*this);
    else if (StreamAccessHandler* stream = AsStreamHandler(*this))
        stream->ReleaseReference();
    m_Handler = nullptr;
    m_AccessHandler = nullptr;
}

void FileEntryData::SetPath(const char* path)
{
    // The previous handler is not told; only a stream reference is given back.
    if (StreamAccessHandler* stream = AsStreamHandler(*this))
        stream->ReleaseReference();
    m_Handler = nullptr;
    m_AccessHandler = nullptr;
    m_OpenFile = nullptr;
    m_Descriptor = -1;
    m_LastError = kFileSystemErrorNone;
    StorePath(path);
    // Without a file system the entry keeps its path but stays unbound, and the queries below then
    // answer false or 0.
    FileSystem* fs = GetFileSystem();
    if (fs == nullptr)
        return;
    // Routed on the text as the caller gave it.
    FileSystemHandler* handler = fs->FindHandler(path ? path : "");
    // Both handler pointers are still null here; choosing what to bind is left to the handler.
    handler->InitEntry(*this);
}

// Keeps the full length even for a path that is refused, so that CheckPathFits can log the real
// size. A null path has length 0.
void FileEntryData::StorePath(const char* path)
{
    m_PathLength = path ? strlen(path) : 0;
    if (!CopyFilePath(m_Path, path))
        m_LastError = kFileSystemErrorPathTooLong;
    ConvertBackslashesToSlashes(m_Path);
}

bool FileEntryData::CheckPathFits(const char* operation)
{
    if (PathFits())
        return true;
    m_LastError = kFileSystemErrorPathTooLong;
    LogFilePathTooLong(operation, m_PathLength);
    return false;
}

// Only the first path that does not fit is logged, because the second check is then skipped or was
// passed. Both entries get the error, so the caller may look at either.
bool FileEntryData::CheckPathsFit(FileEntryData& source, FileEntryData& destination, const char* operation)
{
    if (source.CheckPathFits(operation) && destination.CheckPathFits(operation))
        return true;
    source.m_LastError = destination.m_LastError = kFileSystemErrorPathTooLong;
    return false;
}

// Stores the pointers as they are, without InitEntry and without taking a reference.
// CreateStreamFileEntry passes two nulls merely to release the old binding.
void FileEntryData::SetHandlers(FileSystemHandler* handler, FileSystemHandler* accessHandler)
{
    DropBinding();
    m_Handler = handler;
    m_AccessHandler = accessHandler;
}

// These questions go to the path handler, so a stream entry, which has none, answers false to
// them.
bool FileEntryData::Exists() { return m_Handler && m_Handler->Exists(*this); }
bool FileEntryData::IsDirectory() { return m_Handler && m_Handler->IsDirectory(*this); }
bool FileEntryData::ExistsAsDirectory() { return IsDirectory() && Exists(); }
bool FileEntryData::IsLocked() { return m_Handler && m_Handler->IsLocked(*this); }
bool FileEntryData::CreateAsFile() { return m_Handler && m_Handler->CreateAsFile(*this); }
bool FileEntryData::CreateAsDirectory() { return m_Handler && m_Handler->CreateAsDirectory(*this); }
bool FileEntryData::SetFlags(uint32_t mask, uint32_t values) { return m_Handler && m_Handler->SetFlags(*this, mask, values); }
// Goes to the access handler instead. For a stream entry the result is 0 until it is opened,
// because the stream is reached through m_OpenFile.
uint64_t FileEntryData::GetFileLength() { return m_AccessHandler ? m_AccessHandler->Size(*this) : 0; }

// Works only between entries that share both handlers, as a single handler carries out the whole
// move. A stream entry fails too, since its m_Handler is null.
bool FileEntryData::Move(FileEntryData& destination)
{
    if (m_Handler != nullptr && m_Handler == destination.m_Handler && m_AccessHandler == destination.m_AccessHandler)
        return m_Handler->Move(*this, destination);
    m_LastError = kFileSystemErrorNotSameDevice;
    return false;
}

bool FileEntryData::Delete(bool recursive)
{
    if (m_Handler == nullptr)
        return false;
    bool result = m_Handler->Delete(*this, recursive);
    // Runs whether or not the deletion succeeded, and does not change the result.
    if (FileSystem* fs = GetFileSystem())
        fs->ReleaseMemoryFileSystemIfEmpty(*this);
    return result;
}

// ---------------------------------------------------------------------------
// FileAccessor

FileAccessor::FileAccessor() : m_IsOpen(false) {}

// The result of this close is lost. Code that must know whether it worked calls Close itself, as
// WriteBytesToFile does.
FileAccessor::~FileAccessor()
{
    if (m_IsOpen && m_Entry.m_AccessHandler != nullptr && m_Entry.IsOpen())
        m_Entry.m_AccessHandler->Close(m_Entry);
}

// Works on a copy of the entry, so an error from the handler ends up in m_Entry and not in the
// caller's object.
bool FileAccessor::Open(const FileEntryData& entry, FileOpenMode mode, uint32_t flags)
{
    // Never leave a previous file open behind a rebinding.
    if (m_IsOpen)
        Close();
    m_Entry = entry;
    // Set before the attempt and kept if it fails: it says that an entry was bound, while
    // m_Entry.IsOpen() says whether a file is open.
    m_IsOpen = true;
    if (m_Entry.m_AccessHandler == nullptr)
        return false;
    return m_Entry.m_AccessHandler->Open(m_Entry, mode, flags);
}

// Having nothing open counts as success. m_IsOpen stays set after closing, so a repeated call
// depends on the entry no longer counting as open.
bool FileAccessor::Close()
{
    if (!m_IsOpen || !m_Entry.IsOpen())
        return true;
    if (m_Entry.m_AccessHandler == nullptr)
        return false;
    return m_Entry.m_AccessHandler->Close(m_Entry);
}

// Without an access handler nobody else would set the count, so it is zeroed here; count itself
// may be null. ReadAt, Write and WriteAt follow the same rule.
bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* count)
{
    if (m_Entry.m_AccessHandler == nullptr)
    {
        if (count)
            *count = 0;
        return false;
    }
    return m_Entry.m_AccessHandler->Read(m_Entry, size, buffer, count);
}

bool FileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count)
{
    if (m_Entry.m_AccessHandler == nullptr)
    {
        if (count)
            *count = 0;
        return false;
    }
    return m_Entry.m_AccessHandler->ReadAt(m_Entry, position, size, buffer, count);
}

bool FileAccessor::Write(uint64_t size, const void* buffer, uint64_t* count)
{
    if (m_Entry.m_AccessHandler == nullptr)
    {
        if (count)
            *count = 0;
        return false;
    }
    return m_Entry.m_AccessHandler->Write(m_Entry, size, buffer, count);
}

bool FileAccessor::WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* count)
{
    if (m_Entry.m_AccessHandler == nullptr)
    {
        if (count)
            *count = 0;
        return false;
    }
    return m_Entry.m_AccessHandler->WriteAt(m_Entry, position, size, buffer, count);
}

bool FileAccessor::Seek(int64_t offset, FileSeekOrigin origin)
{
    return m_Entry.m_AccessHandler && m_Entry.m_AccessHandler->Seek(m_Entry, offset, origin);
}

uint64_t FileAccessor::Position() { return m_Entry.m_AccessHandler ? m_Entry.m_AccessHandler->Position(m_Entry) : 0; }
uint64_t FileAccessor::Size() { return m_Entry.m_AccessHandler ? m_Entry.m_AccessHandler->Size(m_Entry) : 0; }

// ---------------------------------------------------------------------------
// File

File::File() : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0), m_OpenFlags(0) {}

File::~File() { Close(); }

bool File::Open(const char* path, FileOpenMode mode, uint32_t flags)
{
    FileEntryData entry(path);
    return Open(entry, mode, flags);
}

// The entry and the accessor are heap objects that outlast this call only if it succeeds; a
// failure ends in Close, which deletes both. That is why the functions below take a null
// m_Accessor to mean that no file is open.
bool File::Open(const FileEntryData& entry, FileOpenMode mode, uint32_t flags)
{
    Close();
    m_Position = 0;
    m_Entry = VELKA_NEW(FileEntryData, kMemResource)(entry);
    m_Accessor = VELKA_NEW(FileAccessor, kMemResource)();

    int attempts = (flags & kFileOpenFlagRetry) ? kOpenAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        // The wait comes before each attempt but the first, so n attempts make at most n - 1 waits
        // and none follows the last failure.
        if (attempt > 0)
            FileRetrySleep(0.2);
        // The accessor gets 0 for flags: the caller's flags steer the retries here and are kept in
        // m_OpenFlags.
        if (m_Accessor->Open(*m_Entry, mode, 0))
        {
            m_OpenFlags = flags;
            return true;
        }
        // The accessor failed on its own copy of the entry, so the error has to be fetched from
        // there before it is tested.
        m_Entry->m_LastError = m_Accessor->GetEntry().m_LastError;
        // Waiting cannot make the path fit.
        if (m_Entry->m_LastError == kFileSystemErrorPathTooLong)
            break;
    }
    Close();
    return false;
}

// A failure shows only as a smaller count. If 40 of 100 requested bytes arrive, the result is 40
// and m_Position moves on by 40.
uint64_t File::Read(void* buffer, uint32_t size)
{
    if (m_Accessor == nullptr)
        return 0;
    uint64_t count = 0;
    m_Accessor->Read(size, buffer, &count);
    m_Position += count;
    return count;
}

// Leaves m_Position just behind the bytes read, wherever it was before: 20 bytes read at 100 give
// 120.
uint64_t File::ReadAt(uint64_t position, void* buffer, uint32_t size)
{
    if (m_Accessor == nullptr)
        return 0;
    uint64_t count = 0;
    m_Accessor->ReadAt(position, size, buffer, &count);
    m_Position = position + count;
    return count;
}

// A short write counts as a failure, yet m_Position still moves by the bytes that were written.
bool File::Write(const void* buffer, uint32_t size)
{
    if (m_Accessor == nullptr)
        return false;
    uint64_t count = 0;
    bool ok = m_Accessor->Write(size, buffer, &count);
    m_Position += count;
    return ok && count == size;
}

bool File::WriteAt(uint64_t position, const void* buffer, uint32_t size)
{
    if (m_Accessor == nullptr)
        return false;
    uint64_t count = 0;
    bool ok = m_Accessor->WriteAt(position, size, buffer, &count);
    m_Position = position + count;
    return ok && count == size;
}

// Returns true when no file is open, so Open and the destructor can call it at any time. Both
// objects are deleted even if closing failed, so the close cannot be tried again.
bool File::Close()
{
    bool result = true;
    if (m_Accessor != nullptr)
    {
        result = m_Accessor->Close();
        if (!result)
        {
            // Built before the deletions below, because the path is held by m_Entry.
            VelkaStr message("Closing file ");
            message += m_Entry ? m_Entry->m_Path : "";
            ErrorString(message.c_str());
        }
    }
    VELKA_DELETE(m_Entry, kMemResource);
    m_Entry = nullptr;
    VELKA_DELETE(m_Accessor, kMemResource);
    m_Accessor = nullptr;
    m_OpenFlags = 0;
    return result;
}

// ---------------------------------------------------------------------------
// Stream-backed entries

FileEntryData& CreateStreamFileEntry(FileEntryData& out, MemLabelId label, FileStream* stream, bool ownsStream)
{
    // With ownsStream set, the handler closes and deletes the stream from now on. Otherwise the
    // caller keeps the stream alive for as long as an entry may use it.
    StreamAccessHandler* handler = VELKA_NEW(StreamAccessHandler, label)(label, stream, ownsStream);
    out.SetHandlers(nullptr, nullptr);
    // StorePath touches the path fields alone. SetPath would also look up a path handler, and with
    // m_Handler set AsStreamHandler would no longer recognise the entry.
    out.StorePath("");
    out.m_OpenFile = nullptr;
    out.m_Descriptor = -1;
    out.m_LastError = kFileSystemErrorNone;
    out.m_AccessHandler = handler; // the reference made with the handler
    return out;
}

// ---------------------------------------------------------------------------
// Path-level functions

bool IsFileCreated(const char* path)
{
    VelkaStr absolute = PathToAbsolutePath(path);
    FileEntryData entry(absolute.c_str());
    return entry.Exists() && !entry.IsDirectory();
}

bool IsDirectoryCreated(const char* path)
{
    VelkaStr absolute = PathToAbsolutePath(path);
    FileEntryData entry(absolute.c_str());
    return entry.ExistsAsDirectory();
}

bool IsFileOrDirectoryCreated(const char* path)
{
    // Unlike in the two functions above, the path is used as given and not made absolute first.
    FileEntryData entry(path);
    return entry.Exists();
}

bool IsAbsoluteFilePath(const char* path)
{
    FileSystem* fs = GetFileSystem();
    return fs && fs->IsAbsoluteFilePath(path);
}

VelkaStr PathToAbsolutePath(const char* path)
{
    FileSystem* fs = GetFileSystem();
    return fs ? fs->ToAbsolutePath(path) : VelkaStr(path);
}

uint64_t GetFileLength(const char* path)
{
    FileEntryData entry(path);
    // 0 may mean an empty file or a path that has no access handler.
    return entry.GetFileLength();
}

bool SetFileFlags(const char* path, uint32_t mask, uint32_t values)
{
    FileEntryData entry(path);
    return entry.SetFlags(mask, values);
}

bool IsFileLocked(const char* path)
{
    FileEntryData entry(path);
    return entry.IsLocked();
}

bool DeletePath(const char* path)
{
    FileSystem* fs = GetFileSystem();
    return fs && fs->DeleteFileOrDirectory(path, true);
}

bool CreateDirectorySafe(const char* path)
{
    VelkaStr absolute = PathToAbsolutePath(path);
    FileEntryData entry(absolute.c_str());
    // Comes first because m_Path need not hold the whole of a path that is too long, and the
    // questions below are about the full one.
    if (!entry.CheckPathFits("CreateDirectory"))
        return false;
    // An existing directory is a success and leaves nothing to do; an existing file of that name
    // is a failure.
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateAsDirectory())
        return true;
    VelkaStr reason = GetFileSystem() ? GetFileSystem()->GetLastErrorText() : VelkaStr();
    printf_console("CreateDirectory '%s' failed: %s\n", absolute.c_str(), reason.c_str());
    return false;
}

// If the path does not fit or the open fails, out keeps its old content; after a failed read it is
// emptied.
bool ReadStringFromFile(VelkaStr* out, const char* path)
{
    FileEntryData entry(path);
    if (!entry.CheckPathFits("Open"))
        return false;
    // Taken before the file is opened, and the read must deliver exactly this many bytes. A file
    // that shrinks in between therefore gives false instead of a partly filled string.
    uint64_t length = entry.GetFileLength();
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileOpenRead, 0))
        return false;
    out->resize(length);
    bool ok = true;
    // An empty file needs no read and succeeds with an empty string.
    if (length != 0)
    {
        uint64_t count = 0;
        ok = accessor.Read(length, &(*out)[0], &count) && count == length;
    }
    accessor.Close();
    if (!ok)
    {
        out->clear();
        return false;
    }
    return true;
}

bool ReadFileRange(const char* path, void* buffer, uint64_t position, uint64_t size)
{
    FileEntryData entry(path);
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileOpenRead, 0))
        return false;
    uint64_t count = 0;
    bool ok = accessor.ReadAt(position, size, buffer, &count);
    accessor.Close();
    return ok;
}

bool WriteBytesToFile(const void* buffer, uint64_t size, const char* path)
{
    FileEntryData entry(path);
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileOpenWrite, 0))
        return false;
    uint64_t count = 0;
    bool ok = accessor.Write(size, buffer, &count);
    // A close that fails may have lost written data.
    bool closed = accessor.Close();
    return ok && closed;
}

bool EnumerateDirectory(const char* path, FileEntryInfoArray& out, bool recursive, uint32_t filterFlags)
{
    FileEntryData entry(path);
    if (entry.m_Handler == nullptr)
        return false;
    // Needed as an argument for the handler; what it holds afterwards is not used.
    uint32_t passThrough = 0;
    return entry.m_Handler->Enumerate(entry, out, recursive, &passThrough, filterFlags);
}

// Adds the direct contents of the folder to what paths already holds, without going into
// subfolders. The result is true in every case, so it tells nothing about the folder.
bool GetFolderContentsAtPath(const char* path, FilePathSet& paths)
{
    FileEntryInfoArray records;
    EnumerateDirectory(path, records, false, 0);
    for (const FileEntryInfo& info : records)
        paths.insert(VelkaStr(info.path));
    return true;
}

void SetCurrentDirectory(const char* path)
{
    if (FileSystem* fs = GetFileSystem())
        fs->SetCurrentDirectory(path);
}

void ClearCurrentDirectory()
{
    if (FileSystem* fs = GetFileSystem())
        fs->SetCurrentDirectory("");
}

// Returns a pointer into path, valid only as long as path is. A backslash is looked for only when
// there is no forward slash: "a\b" gives "b", but "a/b\c" gives "b\c". A path that ends in a slash
// gives an empty string.
const char* FindLastPathComponent(const char* path)
{
    const char* slash = strrchr(path, '/');
    if (slash)
        return slash + 1;
    const char* backslash = strrchr(path, '\\');
    if (backslash)
        return backslash + 1;
    return path;
}
