#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Utilities/Time/HighResolutionTimer.h"

namespace
{
size_t AlignStreamOffset(size_t value, size_t alignment) { return alignment > 1 ? (value + alignment - 1) & ~(alignment - 1) : value; }

// A reader may drop released lines from its caches (clflushopt).
bool CanEvictLines()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool supported = __builtin_cpu_supports("clflushopt") != 0;
    return supported;
#else
    return false;
#endif
}

// A waiting side looks at the other side's position only every few pauses,
// the gap doubling up to this many: each look takes the position's cache
// line from the other side, which then stalls on its next publication.
// Every pause counts as one spin, so a side still sleeps after as long.
constexpr int kMaxPollGap = 32;

// How long a writer waiting for a block of room sleeps at a time.
constexpr int kWriterBlockWaitMs = 1;

// How much a reader that caught up with the writer would rather have
// before it goes on, for how many pauses at most (some 10 us), looking
// every so many pauses; a writer that submitted nothing between two looks
// ends the wait, so a lone command waits one gap (1 to 3 us).
constexpr size_t kReadGatherBytes = 65536;
constexpr int kReadGatherSpins = 512;
constexpr int kReadGatherPollGap = 64;

// A writer waiting for a block of room (the ring was full) waits for
// thousands of commands to be read: it looks even less often.
constexpr int kMaxBlockPollGap = 256;
// ... and spins this much less before it sleeps.
constexpr int kBlockSpinDivisor = 16;

int PauseBeforeNextPoll(int& gap, int spinsLeft, int maxGap = kMaxPollGap)
{
    const int n = gap < spinsLeft ? gap : spinsLeft;
    for (int i = 0; i < n; ++i)
        __builtin_ia32_pause();
    if (gap < maxGap)
        gap *= 2;
    return n > 0 ? n : 1;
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

double SecondsSince(uint64_t startTicks) { return static_cast<double>(TicksToNanoseconds(GetElapsedTicks(startTicks))) * 1e-9; }
}

ThreadedStreamBuffer::ThreadedStreamBuffer() { SetDefaultState(); }

ThreadedStreamBuffer::ThreadedStreamBuffer(Mode mode, size_t size)
{
    SetDefaultState();
    Create(mode, size);
}

ThreadedStreamBuffer::~ThreadedStreamBuffer() { Destroy(); }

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
    m_WriterWakePosition.store(0);
    m_ReaderWaitTime = 0.0;
    m_WriterWaitTime = 0.0;
    m_PublishedReadPosition.store(0);
    m_PublishedWritePosition.store(0);
    m_Reader = {0, 0, 0};
    m_Writer = {0, 0, 0};
    m_WriterPrefetchEnd = 0;
    m_WriterSubmitted = 0;
    m_ReaderPrefetchEnd = 0;
    m_ReaderReleased = 0;
    m_ReaderReleasePending = 0;
    m_ReaderEvictedOffset = 0;
    m_ReaderSeenWritePosition = 0;
    m_EvictReleasedLines = false;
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
    m_WriterPrefetchEnd = 0;
    m_WriterSubmitted = 0;
    m_ReaderPrefetchEnd = 0;
    m_ReaderReleased = 0;
    m_ReaderReleasePending = 0;
    m_ReaderEvictedOffset = 0;
    m_ReaderSeenWritePosition = 0;
    m_EvictReleasedLines = mode == kModeThreaded && size != 0 && CanEvictLines();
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
    m_ReaderReleased = 0;
    m_ReaderReleasePending = 0;
    m_ReaderEvictedOffset = 0;
    m_ReaderSeenWritePosition = 0;
    m_EvictReleasedLines = false;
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
    m_WriterPrefetchEnd = 0;
    m_WriterSubmitted = 0;
    m_ReaderPrefetchEnd = 0;
    m_ReaderReleased = 0;
    m_ReaderReleasePending = 0;
    m_ReaderEvictedOffset = 0;
    m_ReaderSeenWritePosition = 0;
    m_PublishedReadPosition.store(0);
    m_PublishedWritePosition.store(0);
}

// The released lines are used again only by the writer, a lap later;
// clflushopt does not wait, and changes nothing a thread can see but where
// the line lies. Lines passed over without eviction are left as they are.
void ThreadedStreamBuffer::EvictReleasedLines(uint64_t released, bool evict)
{
    if (static_cast<int64_t>(released - m_Reader.lapBase) <= 0)
        return;
    const size_t end = static_cast<size_t>(released - m_Reader.lapBase) & ~size_t(kCacheLineSize - 1);
    if (end <= m_ReaderEvictedOffset)
        return;
    for (size_t line = m_ReaderEvictedOffset; evict && line < end; line += kCacheLineSize)
    {
#if defined(__x86_64__) || defined(__i386__)
        __asm__ volatile("clflushopt %0" : : "m"(m_Buffer[line]));
#endif
    }
    m_ReaderEvictedOffset = end;
}

void ThreadedStreamBuffer::StartAtPosition(uint64_t position)
{
    m_Reader = {0, m_Mode == kModeReadOnly ? m_BufferSize : 0, position};
    m_Writer = {0, m_BufferSize, position};
    m_WriterPrefetchEnd = position;
    m_WriterSubmitted = position;
    m_ReaderPrefetchEnd = position;
    m_ReaderReleased = position;
    m_ReaderReleasePending = position;
    m_ReaderEvictedOffset = 0;
    m_ReaderSeenWritePosition = position;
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

void* ThreadedStreamBuffer::GetWriteDataPointerSlow(size_t position, size_t end)
{
    HandleWriteOverflow(position, end);
    m_Writer.offset = end;
    return m_Buffer + position;
}

const void* ThreadedStreamBuffer::GetReadDataPointerSlow(size_t position, size_t end)
{
    HandleReadOverflow(position, end);
    m_Reader.offset = end;
    return m_Buffer + position;
}

// Called after the release's seq_cst store saw the writer's flag; the wake
// position was stored before the flag, so it belongs to this sleep or a
// later one.
void ThreadedStreamBuffer::WakeWriterIfRoom(uint64_t released)
{
    if (static_cast<int64_t>(released - m_WriterWakePosition.load(std::memory_order_relaxed)) >= 0)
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
    // What was written before this piece: published before any wait, as a
    // batched submit may have left it unpublished, and the reader can free
    // nothing it has not been given.
    const uint64_t written = m_Writer.lapBase + m_Writer.offset;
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
    // what fits when the reader runs out of data (it will free nothing more
    // until it gets some) or after a short sleep.
    const size_t refill = m_BufferSize / kWriteRefillDivisor;
    size_t wanted = end;
    int spins = 0;
    int gap = 1;
    bool woken = false;
    for (;;)
    {
        uint64_t readPosition = m_PublishedReadPosition.load(std::memory_order_seq_cst);
        size_t space = ClampedDistance(m_BufferSize + readPosition, m_Writer.lapBase, m_BufferSize);
        m_Writer.limit = space;
        if (space >= wanted)
            return;
        if (wanted == end && m_WriterSemaphore != nullptr)
            wanted = end + refill < m_BufferSize ? end + refill : m_BufferSize;
        // A wake-up short of the block means the reader ran out of data
        // (or took long): it frees nothing more until the writer goes on.
        if (space >= end && (woken || m_ReaderWaiting.load(std::memory_order_relaxed) != 0))
            return;
        if (m_WriterSemaphore != nullptr && m_WriterSubmitted != written)
        {
            m_WriterSubmitted = written;
            m_PublishedWritePosition.store(written, std::memory_order_seq_cst);
            WakeIfWaiting(m_ReaderWaiting, m_ReaderSemaphore);
            continue;
        }
        if (m_WriterSemaphore == nullptr)
        {
            // Nobody else moves this stream; waiting would never end.
            AssertMsg(false, "ThreadedStreamBuffer: write past the end of a single-thread stream");
            return;
        }
        // A block takes the reader thousands of commands to free while it
        // has most of the ring still to read: the writer goes to sleep soon
        // instead of spinning on a core the reader may need.
        const int spinLimit = wanted > end ? m_SpinCount / kBlockSpinDivisor : m_SpinCount;
        if (spins < spinLimit)
        {
            spins += PauseBeforeNextPoll(gap, spinLimit - spins, wanted > end ? kMaxBlockPollGap : kMaxPollGap);
            continue;
        }

        // The reader wakes this side once the block is free, not on every
        // release; never for more than it can free, which is what was
        // submitted.
        uint64_t wakePosition = m_Writer.lapBase + wanted - m_BufferSize;
        const uint64_t submitted = m_PublishedWritePosition.load(std::memory_order_relaxed);
        if (static_cast<int64_t>(wakePosition - submitted) > 0)
            wakePosition = submitted;
        m_WriterWakePosition.store(wakePosition, std::memory_order_relaxed);
        m_WriterWaiting.store(1, std::memory_order_seq_cst);
        if (static_cast<int64_t>(m_PublishedReadPosition.load(std::memory_order_seq_cst) - wakePosition) >= 0)
            WakeIfWaiting(m_WriterWaiting, m_WriterSemaphore);
        WakeIfWaiting(m_ReaderWaiting, m_ReaderSemaphore);
        if (m_WriterWaitHook)
            m_WriterWaitHook(1);
        // Waiting for a block, the writer sleeps at most a millisecond at a
        // time: the reader does not wake it for room short of the block, and
        // a reader busy with what it has not read yet wakes nobody. (Taking
        // the little room there was after each spin kept the writer polling
        // the reader's position, and the reader stalled on every release.)
        uint64_t start = GetHighResolutionTicks();
        bool signalled = true;
        if (wanted > end)
        {
            signalled = m_WriterSemaphore->WaitForSignal(kWriterBlockWaitMs);
            if (!signalled)
            {
                int expected = 1;
                if (!m_WriterWaiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
                    m_WriterSemaphore->WaitForSignal(); // a wake-up is on its way: take it
            }
        }
        else
            m_WriterSemaphore->WaitForSignal();
        m_WriterWaitTime += SecondsSince(start);
        if (m_WriterWaitHook)
            m_WriterWaitHook(0);
        // After a time-out it goes back to sleep without spinning again.
        spins = signalled ? 0 : m_SpinCount;
        gap = 1;
        woken = true;
    }
}

void ThreadedStreamBuffer::HandleReadOverflow(size_t& position, size_t& end)
{
    // A batched release still waiting is published before the reader may
    // wait: the writer could be waiting for that room.
    if (m_ReaderReleasePending != m_ReaderReleased)
        PublishRelease(m_ReaderReleasePending);
    AssertMsg(end - position <= m_BufferSize || m_Mode == kModeGrowable, "ThreadedStreamBuffer: piece larger than the buffer");
    if (end > m_BufferSize && m_Mode != kModeGrowable)
    {
        end -= position;
        position = 0;
        m_Reader.lapBase += m_BufferSize;
        m_Reader.offset = 0;
        m_ReaderEvictedOffset = 0;
    }
    // A reader that catches up with the writer waits, briefly, for a block
    // rather than taking each command as it is submitted: every look at the
    // published position takes its cache line from the writer, which then
    // stalls on its next submit. It goes on at once after a sleep (the
    // writer woke it) and when the writer waits for room.
    const size_t gather = m_BufferSize / kWriteRefillDivisor < kReadGatherBytes ? m_BufferSize / kWriteRefillDivisor : kReadGatherBytes;
    bool slept = false;
    size_t lastAvailable = ~size_t(0);
    int gatherSpins = 0;
    int spins = 0;
    int gap = 1;
    for (;;)
    {
        uint64_t writePosition = m_PublishedWritePosition.load(std::memory_order_seq_cst);
        m_ReaderSeenWritePosition = writePosition;
        size_t available = ClampedDistance(writePosition, m_Reader.lapBase, m_BufferSize);
        m_Reader.limit = available;
        if (available >= end)
        {
            // A writer that submitted nothing since the last look has gone
            // quiet (a lone command, or it waits for a reply).
            if (slept || m_ReaderSemaphore == nullptr || available - end >= gather || gatherSpins >= kReadGatherSpins ||
                available == lastAvailable || m_WriterWaiting.load(std::memory_order_relaxed) != 0)
                return;
            lastAvailable = available;
            for (int i = 0; i < kReadGatherPollGap; ++i)
                __builtin_ia32_pause();
            gatherSpins += kReadGatherPollGap;
            continue;
        }
        if (m_ReaderSemaphore == nullptr)
        {
            AssertMsg(false, "ThreadedStreamBuffer: read past what a single-thread stream holds");
            return;
        }
        // Out of data: a writer asleep for a block of room takes what is
        // free now, as nothing more is freed until it writes.
        if (m_WriterWaiting.load(std::memory_order_relaxed) == 1)
            WakeIfWaiting(m_WriterWaiting, m_WriterSemaphore);
        if (spins < m_SpinCount)
        {
            spins += PauseBeforeNextPoll(gap, m_SpinCount - spins);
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
        gap = 1;
        slept = true;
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
