/*
 * Serves a file block by block through two buffers, and arbitrary ranges through a third request
 * that is waited for at once. AcquireBlock finds or starts the wanted block, starts the following
 * one in the other slot, then waits for the wanted one; ReleaseBlock unlocks a slot for reuse.
 * Every read goes through Start, and Wait must come before its bytes are used or its request is
 * reused.
 */
#include "Runtime/Serialize/Transfer/FileCacheReader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/FileAccessor.h"

FileCacheReader::FileCacheReader(const char* path, size_t blockSize, size_t) : m_Path(path), m_BlockSize(blockSize)
{
    File probe;
    if (probe.Open(path, kFileOpenRead))
    {
        probe.Close();
        m_IsOpen = true;
        m_Length = static_cast<size_t>(GetFileLength(path));
    }
    for (Slot& slot : m_Slots)
    {
        slot.buffer = static_cast<UInt8*>(VELKA_MALLOC_ALIGNED(kMemFile, blockSize, 16));
        slot.request.path = m_Path;
    }
    m_Uncached.path = m_Path;
}

FileCacheReader::~FileCacheReader()
{
    for (Slot& slot : m_Slots)
    {
        // The read may still be writing into the buffer, so the wait has to come before the free.
        Wait(slot.request);
        VELKA_FREE(kMemFile, slot.buffer);
    }
    // The reader thread keeps the file open otherwise; a closed serialized
    // file holds no handle, and a file written anew under the path is read
    // afresh.
    if (m_IsOpen)
        AsyncReadCloseCachedFile(m_Path.c_str());
}

void FileCacheReader::Start(AsyncReadCommand& request, void* destination, size_t offset, size_t size)
{
    Wait(request);
    request.buffer = destination;
    if (!m_IsOpen || !request.SetRange(offset, size))
    {
        if (m_IsOpen)
            DebugStringToFileFormatted(__FILE__, __LINE__, kError, 0, "Could not read '%s': %zu bytes at %zu lie beyond 4 GiB",
                                       m_Path.c_str(), size, offset);
        memset(destination, 0, size);
        // A size of 0 makes AcquireBlock hand out an empty range for this block; the memset above
        // needs the full size and so comes first.
        request.size = 0;
        request.status.store(AsyncReadCommand::kFailed, std::memory_order_relaxed);
        return;
    }
    AsyncReadRequest(request);
}

void FileCacheReader::Wait(AsyncReadCommand& request)
{
    if (!InFlight(request))
        return;
    AsyncReadWaitDone(request);
    // A file that shrank or failed: deliver zeros rather than stale bytes.
    if (request.GetStatus() == AsyncReadCommand::kFailed)
        memset(request.buffer, 0, request.size);
}

void FileCacheReader::ReadUncached(void* destination, size_t position, size_t size)
{
    // The position is compared first, so the subtraction cannot wrap below zero.
    if (position > m_Length || m_Length - position < size)
        DebugStringToFile("m_FileSize - position < size", 0, __FILE__, __LINE__, kFatalErrorMode);
    Start(m_Uncached, destination, position, size);
    Wait(m_Uncached);
}

// The block must start inside the file, or the remaining length would wrap; both calls in
// AcquireBlock check this first.
void FileCacheReader::StartBlockRead(Slot& slot, size_t block)
{
    Wait(slot.request);
    slot.block = block;
    ++m_BlockReads;
    Start(slot.request, slot.buffer, block * m_BlockSize, std::min(m_BlockSize, m_Length - block * m_BlockSize));
}

void FileCacheReader::AcquireBlock(size_t block, UInt8** start, UInt8** end)
{
    Slot* chosen = nullptr;
    for (Slot& slot : m_Slots)
        if (slot.block == block)
            chosen = &slot;
    if (chosen == nullptr)
    {
        if (!InFlight(m_Slots[1].request) && m_Slots[1].lockCount == 0)
            chosen = &m_Slots[1];
        else if (!InFlight(m_Slots[0].request) && m_Slots[0].lockCount == 0)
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
            // Past the end of the file the slot is marked as holding no block, which leads to the
            // null range below.
            Wait(chosen->request);
            chosen->block = size_t(-1);
            chosen->request.size = 0;
        }
    }
    Slot& other = chosen == &m_Slots[0] ? m_Slots[1] : m_Slots[0];
    // With 4096-byte blocks and a length of 10000, acquiring block 1 reads ahead block 2, which
    // starts at 8192 and has 1808 bytes. Acquiring block 2 reads nothing ahead, since 12288 is
    // past the end.
    if (other.lockCount == 0 && other.block != block + 1 && (block + 1) * m_BlockSize < m_Length)
        StartBlockRead(other, block + 1);
    Wait(chosen->request);
    if (chosen->block != block)
    {
        *start = *end = nullptr;
        return;
    }
    // A flag rather than a count: one ReleaseBlock clears it, however often the block was
    // acquired.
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
