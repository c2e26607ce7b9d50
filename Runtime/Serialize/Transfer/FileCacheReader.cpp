#include "Runtime/Serialize/Transfer/FileCacheReader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Files/FileAccessor.h"

#include "Runtime/Core/Logging/LogAssert.h"

FileCacheReader::FileCacheReader(const char* path, size_t blockSize, size_t)
    : m_Path(path), m_BlockSize(blockSize)
{
    File* file = VELKA_NEW(File, kMemFile)();
    if (file->Open(path, kFileOpenRead))
    {
        m_File = file;
        m_Length = static_cast<size_t>(GetFileLength(path));
    }
    else
        VELKA_DELETE(file, kMemFile);
    for (Slot& slot : m_Slots)
        slot.buffer = static_cast<UInt8*>(VELKA_MALLOC_ALIGNED(kMemFile, blockSize, 16));
}

FileCacheReader::~FileCacheReader()
{
    for (Slot& slot : m_Slots)
    {
        Wait(slot.request);
        VELKA_FREE(kMemFile, slot.buffer);
    }
    if (m_File != nullptr)
    {
        m_File->Close();
        VELKA_DELETE(m_File, kMemFile);
    }
}

void FileCacheReader::Start(FileReadRequest& request)
{
    request.state = FileReadRequest::kInFlight;
    size_t done = 0;
    while (m_File != nullptr && done < request.size)
    {
        uint32_t piece = static_cast<uint32_t>(std::min<size_t>(request.size - done, 1u << 30));
        uint64_t n = m_File->ReadAt(request.offset + done, static_cast<UInt8*>(request.destination) + done, piece);
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (done < request.size)
    {
        // A file that shrank or failed: deliver zeros rather than stale bytes.
        memset(static_cast<UInt8*>(request.destination) + done, 0, request.size - done);
        request.state = FileReadRequest::kFailed;
        return;
    }
    request.state = FileReadRequest::kDone;
}

void FileCacheReader::Wait(FileReadRequest&)
{
    // Requests complete when started; nothing to wait for yet.
}

void FileCacheReader::ReadUncached(void* destination, size_t position, size_t size)
{
    if (position > m_Length || m_Length - position < size)
        DebugStringToFile("m_FileSize - position < size", 0, __FILE__, __LINE__, kFatalErrorMode);
    m_Uncached.destination = destination;
    m_Uncached.size = size;
    m_Uncached.offset = position;
    Start(m_Uncached);
    Wait(m_Uncached);
}

void FileCacheReader::StartBlockRead(Slot& slot, size_t block)
{
    slot.block = block;
    slot.request.destination = slot.buffer;
    slot.request.offset = block * m_BlockSize;
    slot.request.size = std::min(m_BlockSize, m_Length - block * m_BlockSize);
    ++m_BlockReads;
    Start(slot.request);
}

void FileCacheReader::AcquireBlock(size_t block, UInt8** start, UInt8** end)
{
    Slot* chosen = nullptr;
    for (Slot& slot : m_Slots)
        if (slot.block == block)
            chosen = &slot;
    if (chosen == nullptr)
    {
        if (m_Slots[1].request.state != FileReadRequest::kInFlight && m_Slots[1].lockCount == 0)
            chosen = &m_Slots[1];
        else if (m_Slots[0].request.state != FileReadRequest::kInFlight && m_Slots[0].lockCount == 0)
            chosen = &m_Slots[0];
        else
        {
            Wait(m_Slots[0].request);
            chosen = &m_Slots[0];
        }
        if (block * m_BlockSize < m_Length)
            StartBlockRead(*chosen, block);
        else
        {
            chosen->block = size_t(-1);
            chosen->request.size = 0;
        }
    }
    Slot& other = chosen == &m_Slots[0] ? m_Slots[1] : m_Slots[0];
    if (other.lockCount == 0 && other.block != block + 1 && (block + 1) * m_BlockSize < m_Length)
        StartBlockRead(other, block + 1);
    Wait(chosen->request);
    if (chosen->block != block)
    {
        *start = *end = nullptr;
        return;
    }
    chosen->lockCount = 1;
    *start = chosen->buffer;
    *end = chosen->buffer + chosen->request.size;
}

void FileCacheReader::ReleaseBlock(size_t block)
{
    for (Slot& slot : m_Slots)
        if (slot.block == block && slot.lockCount == 1)
            slot.lockCount = 0;
}
