#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Utilities/Time/HighResolutionTimer.h"

namespace
{
size_t AlignStreamOffset(size_t value, size_t alignment)
{
    return alignment > 1 ? (value + alignment - 1) & ~(alignment - 1) : value;
}

// Bytes between two stream positions, clamped to [0, limit]. Positions are
// 64-bit, so the difference is exact for any stream length.
size_t ClampedDistance(uint64_t to, uint64_t from, size_t limit)
{
    int64_t d = static_cast<int64_t>(to - from);
    if (d <= 0)
        return 0;
    return static_cast<uint64_t>(d) > limit ? limit : static_cast<size_t>(d);
}

double SecondsSince(uint64_t startTicks)
{
    return static_cast<double>(TicksToNanoseconds(GetElapsedTicks(startTicks))) * 1e-9;
}
}

ThreadedStreamBuffer::ThreadedStreamBuffer()
{
    SetDefaultState();
}

ThreadedStreamBuffer::ThreadedStreamBuffer(Mode mode, size_t size)
{
    SetDefaultState();
    Create(mode, size);
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    Destroy();
}

void ThreadedStreamBuffer::SetDefaultState()
{
    m_Mode = kModeReadOnly;
    m_Buffer = nullptr;
    m_BufferSize = 0;
    m_GrowStepSize = kDefaultGrowStepSize;
    m_SpinCount = kDefaultSpinCount;
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    m_WriterWaiting.store(0);
    m_ReaderWaiting.store(0);
    m_ReaderWaitTime = 0.0;
    m_WriterWaitTime = 0.0;
    m_PublishedReadPosition.store(0);
    m_PublishedWritePosition.store(0);
    m_Reader = {0, 0, 0};
    m_Writer = {0, 0, 0};
    m_WriterWaitHook = nullptr;
}

void ThreadedStreamBuffer::Create(Mode mode, size_t size)
{
    m_Mode = mode;
    m_BufferSize = size;
    if (size != 0)
        m_Buffer = static_cast<char*>(malloc_internal(size, 64, kMemUtility, kAllocateOptionNone, __FILE__, __LINE__));
    m_PublishedReadPosition.store(0);
    m_PublishedWritePosition.store(0);
    m_Reader = {0, 0, 0};
    m_Writer = {0, size, 0};
    if (mode == kModeThreaded)
    {
        m_WriterSemaphore = VELKA_NEW(Semaphore, kMemUtility)();
        m_ReaderSemaphore = VELKA_NEW(Semaphore, kMemUtility)();
    }
}

void ThreadedStreamBuffer::CreateFromMemory(void* memory, size_t size)
{
    m_Mode = kModeReadOnly;
    m_Buffer = static_cast<char*>(memory);
    m_BufferSize = size;
    m_PublishedReadPosition.store(0);
    m_PublishedWritePosition.store(0);
    m_Reader = {0, size, 0};
    m_Writer = {0, size, 0};
}

void ThreadedStreamBuffer::Destroy()
{
    if (m_Mode != kModeReadOnly && m_Buffer != nullptr)
        free_alloc_internal(m_Buffer, kMemUtility);
    VELKA_DELETE(m_WriterSemaphore, kMemUtility);
    VELKA_DELETE(m_ReaderSemaphore, kMemUtility);
    SetDefaultState();
}

void ThreadedStreamBuffer::ResetGrowable()
{
    m_Reader = {0, 0, 0};
    m_Writer = {0, m_BufferSize, 0};
    m_PublishedReadPosition.store(0);
    m_PublishedWritePosition.store(0);
}

void ThreadedStreamBuffer::StartAtPosition(uint64_t position)
{
    m_Reader = {0, m_Mode == kModeReadOnly ? m_BufferSize : 0, position};
    m_Writer = {0, m_BufferSize, position};
    m_PublishedReadPosition.store(position, std::memory_order_seq_cst);
    m_PublishedWritePosition.store(position, std::memory_order_seq_cst);
}

void ThreadedStreamBuffer::WakeIfWaiting(std::atomic<int>& waiting, Semaphore* semaphore)
{
    // A load first: a compare-exchange takes the flags' cache line from the
    // other side on every submit and release, even when nobody sleeps. The
    // load is seq_cst like the sleeper's store, so one of the two sides
    // still sees the other.
    if (waiting.load(std::memory_order_seq_cst) != 1)
        return;
    int expected = 1;
    if (waiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
        semaphore->Signal();
}

void* ThreadedStreamBuffer::GetWriteDataPointer(size_t size, size_t alignment)
{
    size_t position = AlignStreamOffset(m_Writer.offset, alignment);
    size_t end = position + size;
    if (end > m_Writer.limit)
        HandleWriteOverflow(position, end);
    m_Writer.offset = end;
    return m_Buffer + position;
}

const void* ThreadedStreamBuffer::GetReadDataPointer(size_t size, size_t alignment)
{
    size_t position = AlignStreamOffset(m_Reader.offset, alignment);
    size_t end = position + size;
    if (end > m_Reader.limit)
        HandleReadOverflow(position, end);
    m_Reader.offset = end;
    return m_Buffer + position;
}

// The seq_cst store publishes the bytes before it and is ordered before the
// seq_cst load of the sleeper flag, as the sleeper's store of the flag is
// before its load of the position: one of the two sides sees the other.
void ThreadedStreamBuffer::WriteSubmitData()
{
    m_PublishedWritePosition.store(m_Writer.lapBase + m_Writer.offset, std::memory_order_seq_cst);
    if (m_ReaderSemaphore)
        WakeIfWaiting(m_ReaderWaiting, m_ReaderSemaphore);
}

void ThreadedStreamBuffer::ReadReleaseData()
{
    m_PublishedReadPosition.store(m_Reader.lapBase + m_Reader.offset, std::memory_order_seq_cst);
    if (m_WriterSemaphore)
        WakeIfWaiting(m_WriterWaiting, m_WriterSemaphore);
}

void ThreadedStreamBuffer::SendWriteSignal()
{
    if (m_ReaderSemaphore)
        WakeIfWaiting(m_ReaderWaiting, m_ReaderSemaphore);
}

bool ThreadedStreamBuffer::HasData() const
{
    uint64_t readPosition = m_Reader.lapBase + m_Reader.offset;
    return static_cast<int64_t>(m_PublishedWritePosition.load(std::memory_order_acquire) - readPosition) > 0;
}

void ThreadedStreamBuffer::HandleWriteOverflow(size_t& position, size_t& end)
{
    if (m_Mode == kModeGrowable)
    {
        size_t grow = end - position;
        if (grow < static_cast<size_t>(m_GrowStepSize))
            grow = static_cast<size_t>(m_GrowStepSize);
        size_t newSize = m_BufferSize + grow;
        if (newSize < end)
            newSize = end;
        m_Buffer = static_cast<char*>(realloc_internal(m_Buffer, newSize, 16, kMemUtility, kAllocateOptionNone, __FILE__, __LINE__));
        m_BufferSize = newSize;
        m_Writer.limit = newSize;
        return;
    }
    AssertMsg(end - position <= m_BufferSize, "ThreadedStreamBuffer: piece larger than the buffer");
    if (end > m_BufferSize)
    {
        end -= position;
        position = 0;
        m_Writer.lapBase += m_BufferSize;
        m_Writer.offset = 0;
    }
    // Once the ring is full the writer waits for a larger block than the
    // piece, so that it does not come back for every few bytes the reader
    // frees and both sides stop trading cache lines per command. It takes
    // what fits when the reader sleeps (it will free nothing more until it
    // gets data) or when the spinning ends.
    const size_t refill = m_BufferSize / kWriteRefillDivisor;
    size_t wanted = end;
    int spins = 0;
    for (;;)
    {
        uint64_t readPosition = m_PublishedReadPosition.load(std::memory_order_seq_cst);
        size_t space = ClampedDistance(m_BufferSize + readPosition, m_Writer.lapBase, m_BufferSize);
        m_Writer.limit = space;
        if (space >= wanted)
            return;
        if (wanted == end && m_WriterSemaphore != nullptr)
            wanted = end + refill < m_BufferSize ? end + refill : m_BufferSize;
        if (space >= end && (spins >= m_SpinCount || m_ReaderWaiting.load(std::memory_order_relaxed) != 0))
            return;
        if (m_WriterSemaphore == nullptr)
        {
            // Nobody else moves this stream; waiting would never end.
            AssertMsg(false, "ThreadedStreamBuffer: write past the end of a single-thread stream");
            return;
        }
        if (++spins < m_SpinCount || space >= end)
        {
            __builtin_ia32_pause();
            continue;
        }

        m_WriterWaiting.store(1, std::memory_order_seq_cst);
        if (m_PublishedReadPosition.load(std::memory_order_seq_cst) != readPosition)
            WakeIfWaiting(m_WriterWaiting, m_WriterSemaphore);
        WakeIfWaiting(m_ReaderWaiting, m_ReaderSemaphore);
        if (m_WriterWaitHook)
            m_WriterWaitHook(1);
        uint64_t start = GetHighResolutionTicks();
        m_WriterSemaphore->WaitForSignal();
        m_WriterWaitTime += SecondsSince(start);
        if (m_WriterWaitHook)
            m_WriterWaitHook(0);
        spins = 0;
    }
}

void ThreadedStreamBuffer::HandleReadOverflow(size_t& position, size_t& end)
{
    AssertMsg(end - position <= m_BufferSize || m_Mode == kModeGrowable, "ThreadedStreamBuffer: piece larger than the buffer");
    if (end > m_BufferSize && m_Mode != kModeGrowable)
    {
        end -= position;
        position = 0;
        m_Reader.lapBase += m_BufferSize;
        m_Reader.offset = 0;
    }
    int spins = 0;
    for (;;)
    {
        uint64_t writePosition = m_PublishedWritePosition.load(std::memory_order_seq_cst);
        size_t available = ClampedDistance(writePosition, m_Reader.lapBase, m_BufferSize);
        m_Reader.limit = available;
        if (available >= end)
            return;
        if (m_ReaderSemaphore == nullptr)
        {
            AssertMsg(false, "ThreadedStreamBuffer: read past what a single-thread stream holds");
            return;
        }
        if (++spins < m_SpinCount)
        {
            __builtin_ia32_pause();
            continue;
        }

        m_ReaderWaiting.store(1, std::memory_order_seq_cst);
        if (m_PublishedWritePosition.load(std::memory_order_seq_cst) != writePosition)
            WakeIfWaiting(m_ReaderWaiting, m_ReaderSemaphore);
        WakeIfWaiting(m_WriterWaiting, m_WriterSemaphore);
        uint64_t start = GetHighResolutionTicks();
        m_ReaderSemaphore->WaitForSignal();
        m_ReaderWaitTime += SecondsSince(start);
        spins = 0;
    }
}

void ThreadedStreamBuffer::WriteStreamingData(const void* data, size_t size, size_t alignment, size_t chunkSize)
{
    if (chunkSize == 0)
        chunkSize = GetHalfBufferSize() > 0 ? GetHalfBufferSize() : size;
    size_t pieceAlignment = alignment > 4 ? alignment : 4;
    WriteValueType<uint32_t>(static_cast<uint32_t>(size));
    const char* source = static_cast<const char*>(data);
    for (size_t done = 0; done < size;)
    {
        size_t n = size - done < chunkSize ? size - done : chunkSize;
        size_t padded = AlignStreamOffset(n, pieceAlignment);
        char* destination = static_cast<char*>(GetWriteDataPointer(padded, pieceAlignment));
        std::memcpy(destination, source + done, n);
        std::memset(destination + n, 0, padded - n);
        WriteValueType<uint32_t>(kStreamingChunkMarker);
        WriteSubmitData();
        done += n;
    }
    WriteSubmitData();
}

void ThreadedStreamBuffer::ReadStreamingData(void* data, size_t size, size_t alignment, size_t chunkSize)
{
    if (chunkSize == 0)
        chunkSize = GetHalfBufferSize() > 0 ? GetHalfBufferSize() : size;
    size_t pieceAlignment = alignment > 4 ? alignment : 4;
    ReadValueType<uint32_t>();
    char* destination = static_cast<char*>(data);
    for (size_t done = 0; done < size;)
    {
        size_t n = size - done < chunkSize ? size - done : chunkSize;
        size_t padded = AlignStreamOffset(n, pieceAlignment);
        const void* source = GetReadDataPointer(padded, pieceAlignment);
        if (destination)
            std::memcpy(destination + done, source, n);
        ReadValueType<uint32_t>();
        ReadReleaseData();
        done += n;
    }
}
