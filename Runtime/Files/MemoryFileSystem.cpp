#include "Runtime/Files/MemoryFileSystem.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Files/FileAccessor.h"

VelkaStr& ConvertToLowerASCII(VelkaStr& text)
{
    for (char& c : text)
        c = ToLowerASCII(c);
    return text;
}

// ---------------------------------------------------------------------------
// MemoryFileData

void MemoryFileData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        MemLabelId label = m_Label;
        VELKA_DELETE(this, label);
    }
}

// ---------------------------------------------------------------------------
// MemoryBlockFile

MemoryBlockFile::MemoryBlockFile(MemLabelId label) : MemoryFileData(label), m_Size(0) { m_Blocks.reserve(kReservedBlocks); }

MemoryBlockFile::~MemoryBlockFile()
{
    for (uint8_t* block : m_Blocks)
        if (block)
            VELKA_FREE(m_Label, block);
}

bool MemoryBlockFile::Lock(void** data)
{
    m_Mutex.Lock();
    if (m_Size == 0)
        *data = nullptr;
    else if (m_Size <= kBlockSize && !m_Blocks.empty() && m_Blocks[0] != nullptr)
        *data = m_Blocks[0];
    else
    {
        void* copy = VELKA_MALLOC_ALIGNED(m_Label, m_Size, 16);
        ReadUnlocked(0, m_Size, copy);
        *data = copy;
    }
    return true;
}

void MemoryBlockFile::Unlock(void* data)
{
    if (data != nullptr && (m_Blocks.empty() || data != m_Blocks[0]))
        VELKA_FREE(m_Label, data);
    m_Mutex.Unlock();
}

// Calls visit(block index, offset in it, byte count, bytes before) for each
// piece of [position, position + size) that lies in one block.
template<class Visit>
static void ForEachBlockPiece(uint64_t position, uint64_t size, uint64_t blockSize, Visit visit)
{
    for (uint64_t done = 0; done < size;)
    {
        uint64_t at = position + done;
        uint64_t offset = at % blockSize;
        uint64_t chunk = std::min<uint64_t>(blockSize - offset, size - done);
        visit(static_cast<size_t>(at / blockSize), offset, chunk, done);
        done += chunk;
    }
}

uint64_t MemoryBlockFile::ReadUnlocked(uint64_t position, uint64_t size, void* buffer)
{
    if (position >= m_Size)
        return 0;
    size = std::min(size, m_Size - position);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    ForEachBlockPiece(position, size, kBlockSize, [&](size_t index, uint64_t offset, uint64_t chunk, uint64_t done) {
        const uint8_t* block = index < m_Blocks.size() ? m_Blocks[index] : nullptr;
        if (block)
            memcpy(out + done, block + offset, chunk);
        else
            memset(out + done, 0, chunk); // a block never written
    });
    return size;
}

uint64_t MemoryBlockFile::Read(uint64_t position, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    return ReadUnlocked(position, size, buffer);
}

uint64_t MemoryBlockFile::Write(uint64_t position, uint64_t size, const void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size == 0)
        return 0;
    size_t needed = static_cast<size_t>((position + size) / kBlockSize + 1);
    if (m_Blocks.size() < needed)
        m_Blocks.resize(needed, nullptr);
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    ForEachBlockPiece(position, size, kBlockSize, [&](size_t index, uint64_t offset, uint64_t chunk, uint64_t done) {
        uint8_t*& block = m_Blocks[index];
        if (block == nullptr)
        {
            block = static_cast<uint8_t*>(VELKA_MALLOC_ALIGNED(m_Label, kBlockSize, 16));
            memset(block, 0, kBlockSize);
        }
        memcpy(block + offset, in + done, chunk);
    });
    m_Size = std::max(m_Size, position + size);
    return size;
}

void MemoryBlockFile::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    size_t keep = static_cast<size_t>((size + kBlockSize - 1) / kBlockSize);
    for (size_t i = keep; i < m_Blocks.size(); ++i)
        if (m_Blocks[i])
            VELKA_FREE(m_Label, m_Blocks[i]);
    if (m_Blocks.size() > keep)
        m_Blocks.resize(keep);
    // Bytes cut off inside the last kept block read as zero if the file grows again.
    uint64_t tail = size % kBlockSize;
    if (size < m_Size && keep > 0 && tail != 0 && keep <= m_Blocks.size() && m_Blocks[keep - 1])
        memset(m_Blocks[keep - 1] + tail, 0, kBlockSize - tail);
    m_Size = size;
}

uint64_t MemoryBlockFile::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

// ---------------------------------------------------------------------------
// MemoryBufferFile

MemoryBufferFile::MemoryBufferFile(MemLabelId label, void* buffer, uint64_t size, bool owns)
    : MemoryFileData(label)
    , m_Data(static_cast<uint8_t*>(buffer))
    , m_Size(buffer ? size : 0)
    , m_Capacity(buffer ? size : 0)
    , m_Owns(owns || buffer == nullptr)
{
}

MemoryBufferFile::~MemoryBufferFile()
{
    if (m_Owns && m_Data)
        VELKA_FREE(m_Label, m_Data);
}

bool MemoryBufferFile::Grow(uint64_t capacity)
{
    if (!m_Owns)
        return false;
    void* grown =
        realloc_internal(m_Data, static_cast<size_t>(capacity), 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (grown == nullptr)
        return false;
    m_Data = static_cast<uint8_t*>(grown);
    m_Capacity = capacity;
    return true;
}

bool MemoryBufferFile::Lock(void** data)
{
    m_Mutex.Lock();
    *data = m_Size ? m_Data : nullptr;
    return true;
}

void MemoryBufferFile::Unlock(void*) { m_Mutex.Unlock(); }

uint64_t MemoryBufferFile::Read(uint64_t position, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Size)
        return 0;
    size = std::min(size, m_Size - position);
    memcpy(buffer, m_Data + position, static_cast<size_t>(size));
    return size;
}

uint64_t MemoryBufferFile::Write(uint64_t position, uint64_t size, const void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (!m_Owns)
    {
        if (position >= m_Capacity)
            return 0;
        size = std::min(size, m_Capacity - position);
    }
    if (size == 0)
        return 0;
    uint64_t end = position + size;
    if (end > m_Size)
    {
        if (end > m_Capacity && !Grow(std::max(m_Capacity * 2, end)))
            return 0;
        // A gap before the write reads as zero.
        if (position > m_Size)
            memset(m_Data + m_Size, 0, static_cast<size_t>(position - m_Size));
        m_Size = end;
    }
    memcpy(m_Data + position, buffer, static_cast<size_t>(size));
    return size;
}

void MemoryBufferFile::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size > m_Capacity && !Grow(size))
        size = m_Capacity;
    if (size > m_Size)
        memset(m_Data + m_Size, 0, static_cast<size_t>(size - m_Size));
    m_Size = size;
}

uint64_t MemoryBufferFile::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

// ---------------------------------------------------------------------------
// MemoryFileStream

MemoryFileStream::MemoryFileStream(MemLabelId label, MemoryFileData* file, FileOpenMode mode)
    : m_File(file), m_Mode(mode), m_Label(label), m_Position(0)
{
    if (m_File)
        m_File->AddRef();
    else
        m_File = VELKA_NEW(MemoryBlockFile, label)(label);
}

MemoryFileStream::~MemoryFileStream() { Close(); }

bool MemoryFileStream::Open() { return m_File != nullptr; }

bool MemoryFileStream::Close()
{
    if (m_File)
        m_File->Release();
    m_File = nullptr;
    return true;
}

bool MemoryFileStream::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count)
{
    if (count)
        *count = 0;
    if (m_File == nullptr || (m_Mode != kFileOpenRead && m_Mode != kFileOpenReadWrite))
        return false;
    if (position >= m_File->Size())
        return true;
    uint64_t n = m_File->Read(position, size, buffer);
    if (count)
        *count = n;
    m_Position = position + n;
    return true;
}

bool MemoryFileStream::Read(uint64_t size, void* buffer, uint64_t* count) { return ReadAt(m_Position, size, buffer, count); }

bool MemoryFileStream::WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* count)
{
    if (count)
        *count = 0;
    if (m_File == nullptr || m_Mode == kFileOpenRead)
        return false;
    uint64_t n = m_File->Write(position, size, buffer);
    if (count)
        *count = n;
    m_Position = position + n;
    return true;
}

bool MemoryFileStream::Write(uint64_t size, const void* buffer, uint64_t* count) { return WriteAt(m_Position, size, buffer, count); }

bool MemoryFileStream::Seek(int64_t offset, int origin)
{
    if (m_File == nullptr)
        return false;
    int64_t size = static_cast<int64_t>(m_File->Size());
    int64_t target;
    if (origin == kFileSeekCurrent)
        target = static_cast<int64_t>(m_Position) + offset;
    else if (origin == kFileSeekEnd)
        target = size - offset;
    else
        target = offset;
    if (target < 0 || target > size)
        return false;
    m_Position = static_cast<uint64_t>(target);
    return true;
}

bool MemoryFileStream::SetLength(uint64_t size)
{
    if (m_File == nullptr || m_Mode == kFileOpenRead)
        return false;
    m_File->SetSize(size);
    return true;
}

uint64_t MemoryFileStream::Size() { return m_File ? m_File->Size() : 0; }

// ---------------------------------------------------------------------------
// MemoryFileSystem

MemoryFileSystem::MemoryFileSystem(const char* root) : m_Root(root ? root : "")
{
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.pop_back();
    FindOrCreateEntryUnlocked(VelkaStr(), true);
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (auto& item : m_Entries)
    {
        if (item.second->file)
            item.second->file->Release();
        VELKA_DELETE(item.second, kMemFile);
    }
    m_Entries.clear();
}

VelkaStr MemoryFileSystem::GetKey(const char* path) const
{
    const char* p = SkipPathPrefix(path ? path : "", m_Root.c_str(), m_Root.size(), true);
    VelkaStr key(p);
    if (!key.empty() && (key.back() == '/' || key.back() == '\\'))
        key.pop_back();
    for (char& c : key)
        c = c == '\\' ? '/' : ToLowerASCII(c);
    return key;
}

MemoryFileEntry* MemoryFileSystem::Find(const VelkaStr& key)
{
    auto it = m_Entries.find(key);
    return it == m_Entries.end() ? nullptr : it->second;
}

MemoryFileEntry* MemoryFileSystem::FindOrCreateEntryUnlocked(const VelkaStr& key, bool asDirectory)
{
    MemoryFileEntry*& slot = m_Entries[key];
    if (slot == nullptr)
    {
        slot = VELKA_NEW(MemoryFileEntry, kMemFile)();
        if (!asDirectory)
            slot->file = VELKA_NEW(MemoryBlockFile, kMemFile)(kMemFile);
    }
    return slot;
}

MemoryFileEntry* MemoryFileSystem::FindOrCreateEntry(const char* path, bool asDirectory)
{
    Mutex::AutoLock lock(m_Mutex);
    return FindOrCreateEntryUnlocked(GetKey(path), asDirectory);
}

void MemoryFileSystem::RemoveEntry(EntryMap::iterator it)
{
    if (it->second->file)
        it->second->file->Release();
    VELKA_DELETE(it->second, kMemFile);
    m_Entries.erase(it);
}

bool MemoryFileSystem::Open(FileEntryData& entry, FileOpenMode mode, uint32_t)
{
    if (!entry.CheckPathFits("Open"))
        return false;
    MemoryFileStream* stream = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        VelkaStr key = GetKey(entry.m_Path);
        if (mode == kFileOpenRead)
        {
            MemoryFileEntry* e = Find(key);
            if (e && !(e->file && e->state == MemoryFileEntry::kOpenForWriting))
            {
                e->state = MemoryFileEntry::kOpenForReading;
                stream = VELKA_NEW(MemoryFileStream, kMemFile)(kMemFile, e->file, mode);
            }
        }
        else if (mode >= kFileOpenWrite && mode <= kFileOpenAppend)
        {
            MemoryFileEntry* e = FindOrCreateEntryUnlocked(key, false);
            if (e->file && e->state != MemoryFileEntry::kOpenForWriting)
            {
                e->state = MemoryFileEntry::kOpenForWriting;
                stream = VELKA_NEW(MemoryFileStream, kMemFile)(kMemFile, e->file, mode);
                bool ok = true;
                if (mode == kFileOpenWrite)
                    ok = stream->SetLength(0);
                else if (mode == kFileOpenAppend)
                    ok = stream->Seek(0, kFileSeekEnd);
                if (!ok)
                    stream->Close();
            }
        }
    }
    if (stream && stream->Open())
    {
        entry.m_OpenFile = stream;
        entry.m_LastError = kFileSystemErrorNone;
        InitEntry(entry);
        return true;
    }
    VELKA_DELETE(stream, kMemFile);
    entry.m_LastError = kFileSystemErrorFailed;
    return false;
}

namespace
{
MemoryFileStream* StreamOf(FileEntryData& entry, uint64_t* count)
{
    if (count)
        *count = 0;
    return static_cast<MemoryFileStream*>(entry.m_OpenFile);
}
}

bool MemoryFileSystem::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* count)
{
    MemoryFileStream* s = StreamOf(entry, count);
    return s && s->Read(size, buffer, count);
}

bool MemoryFileSystem::ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* count)
{
    MemoryFileStream* s = StreamOf(entry, count);
    return s && s->ReadAt(position, size, buffer, count);
}

bool MemoryFileSystem::Write(FileEntryData& entry, uint64_t size, const void* buffer, uint64_t* count)
{
    MemoryFileStream* s = StreamOf(entry, count);
    return s && s->Write(size, buffer, count);
}

bool MemoryFileSystem::WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* buffer, uint64_t* count)
{
    MemoryFileStream* s = StreamOf(entry, count);
    return s && s->WriteAt(position, size, buffer, count);
}

bool MemoryFileSystem::Seek(FileEntryData& entry, int64_t offset, FileSeekOrigin origin)
{
    MemoryFileStream* s = StreamOf(entry, nullptr);
    return s && s->Seek(offset, origin);
}

uint64_t MemoryFileSystem::Position(FileEntryData& entry)
{
    MemoryFileStream* s = StreamOf(entry, nullptr);
    return s ? s->Position() : 0;
}

bool MemoryFileSystem::SetLength(FileEntryData& entry, uint64_t size)
{
    MemoryFileStream* s = StreamOf(entry, nullptr);
    return s && s->SetLength(size);
}

bool MemoryFileSystem::Close(FileEntryData& entry)
{
    MemoryFileStream* s = StreamOf(entry, nullptr);
    if (s == nullptr)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    VELKA_DELETE(s, kMemFile);
    entry.m_OpenFile = nullptr;
    entry.m_LastError = kFileSystemErrorNone;
    MemoryFileEntry* e = Find(GetKey(entry.m_Path));
    if (e && (e->file == nullptr || e->file->GetRefCount() == 1))
        e->state = MemoryFileEntry::kClosed;
    return true;
}

uint64_t MemoryFileSystem::Size(FileEntryData& entry)
{
    if (MemoryFileStream* s = StreamOf(entry, nullptr))
        return s->Size();
    if (!entry.CheckPathFits("Size"))
        return 0;
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* e = Find(GetKey(entry.m_Path));
    return e && e->file ? e->file->Size() : 0;
}

bool MemoryFileSystem::IsPathHandled(const char* path) { return IsAbsolutePath(path); }

VelkaStr MemoryFileSystem::ToAbsolutePath(const char* path)
{
    if (IsAbsolutePath(path))
        return VelkaStr(path);
    return AppendPathName(m_Root, path);
}

bool MemoryFileSystem::IsAbsolutePath(const char* path)
{
    return path != nullptr && !m_Root.empty() && strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

bool MemoryFileSystem::GetParentDirectory(const char* path, VelkaStr& parent)
{
    parent = DeleteLastPathNameComponent(path ? path : "");
    Mutex::AutoLock lock(m_Mutex);
    return Find(GetKey(parent.c_str())) != nullptr;
}

const char* MemoryFileSystem::GetLastPathComponent(const char* path) { return FindLastPathComponent(path); }

bool MemoryFileSystem::IsDirectory(FileEntryData& entry)
{
    if (!entry.CheckPathFits("IsDirectory"))
        return false;
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* e = Find(GetKey(entry.m_Path));
    return e && e->file == nullptr;
}

DateTime MemoryFileSystem::GetLastModifiedTime(FileEntryData& entry)
{
    if (!entry.CheckPathFits("GetLastModifiedTime"))
        return DateTime();
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* e = Find(GetKey(entry.m_Path));
    return e ? e->lastModified : DateTime();
}

bool MemoryFileSystem::IsLocked(FileEntryData& entry)
{
    if (!entry.CheckPathFits("IsLocked"))
        return false;
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* e = Find(GetKey(entry.m_Path));
    return e && e->file && e->state == MemoryFileEntry::kOpenForWriting;
}

bool MemoryFileSystem::CreateAsFile(FileEntryData& entry)
{
    if (!entry.CheckPathFits("CreateAsFile"))
        return false;
    Mutex::AutoLock lock(m_Mutex);
    VelkaStr key = GetKey(entry.m_Path);
    if (Find(key))
        return false;
    FindOrCreateEntryUnlocked(key, false);
    return true;
}

bool MemoryFileSystem::CreateAsDirectory(FileEntryData& entry)
{
    if (!entry.CheckPathFits("CreateAsDirectory"))
        return false;
    const char* path = entry.m_Path[0] == '/' ? entry.m_Path + 1 : entry.m_Path;
    Mutex::AutoLock lock(m_Mutex);
    VelkaStr key = GetKey(path);
    if (Find(key))
        return false;
    FindOrCreateEntryUnlocked(key, true);
    return true;
}

bool MemoryFileSystem::Delete(FileEntryData& entry, bool recursive)
{
    if (!entry.CheckPathFits("Delete"))
        return false;
    VelkaStr key = GetKey(entry.m_Path);
    if (key.empty())
        return false;
    Mutex::AutoLock lock(m_Mutex);
    auto it = m_Entries.find(key);
    if (it == m_Entries.end())
        return false;
    if (it->second->file)
    {
        RemoveEntry(it);
        return true;
    }
    VelkaStr childPrefix = key + "/";
    auto first = m_Entries.lower_bound(childPrefix);
    bool hasChildren = first != m_Entries.end() && first->first.compare(0, childPrefix.size(), childPrefix) == 0;
    if (hasChildren && !recursive)
        return false;
    while (first != m_Entries.end() && first->first.compare(0, childPrefix.size(), childPrefix) == 0)
    {
        auto next = std::next(first);
        RemoveEntry(first);
        first = next;
    }
    RemoveEntry(m_Entries.find(key));
    return true;
}

bool MemoryFileSystem::Reopen(FileEntryData&, int)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Touch(FileEntryData&)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Move(FileEntryData& source, FileEntryData& destination)
{
    if (!FileEntryData::CheckPathsFit(source, destination, "Move"))
        return false;
    VelkaStr from = GetKey(source.m_Path);
    VelkaStr to = GetKey(destination.m_Path);
    Mutex::AutoLock lock(m_Mutex);
    auto src = m_Entries.find(from);
    if (src == m_Entries.end() || src->second->file == nullptr || from == to)
        return false;
    MemoryFileEntry* target = Find(to);
    if (target)
    {
        if (target->file == nullptr || target->state == MemoryFileEntry::kOpenForWriting)
            return false;
        target->file->Release();
    }
    else
        target = FindOrCreateEntryUnlocked(to, true);
    target->file = src->second->file;
    target->state = MemoryFileEntry::kClosed;
    src->second->file = nullptr; // taken over, not released
    RemoveEntry(src);
    return true;
}

bool MemoryFileSystem::Enumerate(FileEntryData& entry, FileEntryInfoArray& out, bool recursive, uint32_t*, uint32_t filterFlags)
{
    if (!entry.CheckPathFits("Enumerate"))
        return false;
    VelkaStr key = GetKey(entry.m_Path);
    bool absolute = IsAbsolutePath(entry.m_Path);
    VelkaStr tooLong;
    {
        Mutex::AutoLock lock(m_Mutex);
        auto it = m_Entries.find(key);
        if (it == m_Entries.end())
            return false;
        VelkaStr childPrefix = key.empty() ? VelkaStr() : key + "/";
        for (++it; it != m_Entries.end(); ++it)
        {
            const VelkaStr& childKey = it->first;
            if (childKey.compare(0, childPrefix.size(), childPrefix) != 0)
                break;
            if (!recursive && childKey.find('/', childPrefix.size()) != VelkaStr::npos)
                continue;
            FileEntryInfo info{};
            VelkaStr path = absolute ? m_Root + "/" + childKey : childKey;
            // Keys have no length limit; a record that cannot hold one ends
            // the listing rather than name another file.
            if (!SetFileEntryInfoPath(info, path.c_str()))
            {
                tooLong = path;
                break;
            }
            info.isDirectory = it->second->file == nullptr;
            info.lastModified = it->second->lastModified;
            // Nothing here is hidden, so the hidden flags never remove a record.
            if (FileEntryInfoPassesFilter(info, filterFlags))
                out.push_back(info);
        }
    }
    if (tooLong.empty())
        return true;
    LogFilePathTooLong("Enumerate", tooLong.size(), tooLong.c_str());
    entry.m_LastError = kFileSystemErrorPathTooLong;
    return false;
}

bool MemoryFileSystem::Exists(FileEntryData& entry)
{
    if (!entry.CheckPathFits("Exists"))
        return false;
    Mutex::AutoLock lock(m_Mutex);
    return Find(GetKey(entry.m_Path)) != nullptr;
}

bool MemoryFileSystem::IsEmpty()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Entries.size() == 1;
}

bool MemoryFileSystem::SetFileData(const char* path, void* buffer, uint64_t size, bool owns)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* e = FindOrCreateEntryUnlocked(GetKey(path), true);
    if (e->file)
        e->file->Release();
    e->file = VELKA_NEW(MemoryBufferFile, kMemFile)(kMemFile, buffer, size, owns);
    return true;
}

FileEntryData& CreateMemoryFileEntry(FileEntryData& out, MemLabelId label, FileOpenMode mode, void* buffer, uint64_t size, bool owns)
{
    MemoryBufferFile* file = VELKA_NEW(MemoryBufferFile, label)(label, buffer, size, owns);
    MemoryFileStream* stream = VELKA_NEW(MemoryFileStream, label)(label, file, mode);
    file->Release();
    return CreateStreamFileEntry(out, label, stream, true);
}
