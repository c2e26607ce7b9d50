#pragma once
// A byte stream from one writer thread to one reader thread.
//
// Modes: kModeThreaded is a ring reused lap after lap between two threads;
// kModeReadOnly (the default state) wraps memory the caller owns; kModeGrowable
// is a single-thread scratch stream whose buffer grows instead of wrapping.
// Threading: in ring mode exactly one thread writes and one reads; only
// WriteSubmitData / ReadReleaseData (and SendWriteSignal) cross threads. A side
// that finds too little published waits, spinning first, then asleep on its
// semaphore; each side wakes the other before it sleeps, so both never sleep
// waiting for each other. To keep the two threads off each other's cache
// lines, a writer that found the ring full waits for a block of room (woken
// when it is free, when the reader runs out of data, or after a millisecond
// asleep), and a reader that caught up waits a few microseconds for a block
// of data unless the writer has gone quiet. A reader that keeps up drops the
// lines it released from its caches, where the processor can, so that the
// writer coming round a lap later takes them from memory instead of waiting
// for the reader's core to give them up. The other modes are used by one
// thread at a time.
// Ownership: the buffer is allocated under kMemUtility unless the caller gave
// it (CreateFromMemory). Stream positions are 64-bit and count every byte
// ever passed, so long-running streams do not overflow them.
// Errors: none are reported; a side that cannot go on waits. A piece larger
// than the ring, or reading past what a single-thread stream holds, is a
// caller error (asserted in debug builds).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

class Semaphore;

class alignas(64) ThreadedStreamBuffer
{
public:
    enum Mode
    {
        kModeThreaded = 0,
        kModeReadOnly = 1,
        kModeGrowable = 2,
    };

    enum
    {
        kDefaultGrowStepSize = 8192,
        kDefaultSpinCount = 10000,
        kStreamingChunkMarker = 1234,
        // A writer that found the ring full waits for this part of it.
        kWriteRefillDivisor = 16,
        // A reader with less than this part of the ring to read keeps up.
        kEvictBacklogDivisor = 4,
    };

    using WaitHook = void (*)(int waiting); // 1 before sleeping, 0 after

    ThreadedStreamBuffer();
    ThreadedStreamBuffer(Mode mode, size_t size);
    ~ThreadedStreamBuffer();
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    void Create(Mode mode, size_t size);
    void CreateFromMemory(void* memory, size_t size);
    void Destroy();
    void ResetGrowable();

    // Writer side. The common case, a piece that fits before the limit, is
    // inline; the rest (lap change, waiting, growing) is not.
    __attribute__((always_inline)) void* GetWriteDataPointer(size_t size, size_t alignment = 4)
    {
        size_t position = AlignOffset(m_Writer.offset, alignment);
        size_t end = position + size;
        if (__builtin_expect(end > m_Writer.limit, 0))
            return GetWriteDataPointerSlow(position, end);
        m_Writer.offset = end;
        return m_Buffer + position;
    }
    template<class T>
    __attribute__((always_inline)) void WriteValueType(const T& value, size_t alignment = 4)
    {
        std::memcpy(GetWriteDataPointer(sizeof(T), alignment), &value, sizeof(T));
    }
    __attribute__((always_inline)) void WriteData(const void* data, size_t size, size_t alignment = 4)
    {
        std::memcpy(GetWriteDataPointer(size, alignment), data, size);
    }
    // Several values of whole 4-byte units, one after the other at 4-byte
    // alignment. When all fit before the limit they take one reservation
    // (the offset is not stored and reloaded between them); the positions
    // are the same as value by value, which is how the rest is written.
    template<class... T>
    __attribute__((always_inline)) void WriteValues(const T&... values)
    {
        static_assert(((sizeof(T) % 4 == 0) && ...), "values of whole 4-byte units");
        constexpr size_t total = (sizeof(T) + ...);
        const size_t position = AlignOffset(m_Writer.offset, 4);
        if (__builtin_expect(position + total <= m_Writer.limit, 1))
        {
            char* p = m_Buffer + position;
            ((std::memcpy(p, &values, sizeof(T)), p += sizeof(T)), ...);
            m_Writer.offset = position + total;
        }
        else
            (WriteValueType(values), ...);
    }
    // The writer's side of TryGetReadDataPointer, for a record of values
    // whose size is known only at run time: `size` bytes of whole 4-byte
    // units at 4-byte alignment in one step when all fit before the limit,
    // else null with nothing taken; the caller then writes the values one by
    // one, at the positions a reader taking them one by one expects.
    __attribute__((always_inline)) void* TryGetWriteDataPointer(size_t size)
    {
        const size_t position = AlignOffset(m_Writer.offset, 4);
        if (__builtin_expect(position + size > m_Writer.limit, 0))
            return nullptr;
        m_Writer.offset = position + size;
        return m_Buffer + position;
    }
    // The seq_cst store publishes the bytes before it and comes before the
    // load of the reader's flag in the single total order, as the reader's
    // store of its flag comes before its re-check of this position: one of
    // the two sees the other, so no wake-up is lost.
    void WriteSubmitData()
    {
        const uint64_t position = m_Writer.lapBase + m_Writer.offset;
        PrefetchAheadOfWriter(position);
        m_WriterSubmitted = position;
        m_PublishedWritePosition.store(position, std::memory_order_seq_cst);
        if (m_ReaderWaiting.load(std::memory_order_seq_cst) == 1)
            WakeIfWaiting(m_ReaderWaiting, m_ReaderSemaphore);
    }
    // Submits only once at least `batch` bytes were written since the last
    // submit: the publication's full fence, and the reader's look at the
    // position it moves, cost more than many small commands. A writer that
    // then waits for the reader, or may stop writing for a while, submits
    // with WriteSubmitData first.
    // The lines ahead are still asked for on every call.
    __attribute__((always_inline)) void WriteSubmitDataBatched(size_t batch)
    {
        const uint64_t position = m_Writer.lapBase + m_Writer.offset;
        if (position - m_WriterSubmitted >= batch)
            WriteSubmitData();
        else
            PrefetchAheadOfWriter(position);
    }
    void SendWriteSignal();
    void WriteStreamingData(const void* data, size_t size, size_t alignment, size_t chunkSize);

    // Reader side.
    __attribute__((always_inline)) const void* GetReadDataPointer(size_t size, size_t alignment = 4)
    {
        size_t position = AlignOffset(m_Reader.offset, alignment);
        size_t end = position + size;
        if (__builtin_expect(end > m_Reader.limit, 0))
            return GetReadDataPointerSlow(position, end);
        m_Reader.offset = end;
        return m_Buffer + position;
    }
    template<class T>
    __attribute__((always_inline)) T ReadValueType(size_t alignment = 4)
    {
        T value;
        std::memcpy(&value, GetReadDataPointer(sizeof(T), alignment), sizeof(T));
        return value;
    }
    __attribute__((always_inline)) void ReadData(void* data, size_t size, size_t alignment = 4)
    {
        std::memcpy(data, GetReadDataPointer(size, alignment), size);
    }
    // The reader's side of WriteValues: `size` bytes of whole 4-byte units
    // at 4-byte alignment taken in one step when all of them lie before the
    // limit, else null with nothing taken (the caller then reads them one by
    // one, which waits and changes laps as needed). The positions are the
    // same either way.
    __attribute__((always_inline)) const void* TryGetReadDataPointer(size_t size)
    {
        const size_t position = AlignOffset(m_Reader.offset, 4);
        if (__builtin_expect(position + size > m_Reader.limit, 0))
            return nullptr;
        m_Reader.offset = position + size;
        return m_Buffer + position;
    }
    // Reading where the bytes lie through a cursor the caller keeps: from the
    // read position (4-byte aligned) up to what this side may read without
    // waiting or changing laps. Nothing of the stream is loaded or stored per
    // value; EndReadInPlace moves the read position to the cursor, and the
    // usual reads, waits and releases go on from there. A cursor past the
    // end means nothing is there.
    struct InPlaceRun
    {
        const char* cursor;
        const char* end;
    };
    __attribute__((always_inline)) InPlaceRun BeginReadInPlace() const
    {
        return {m_Buffer + AlignOffset(m_Reader.offset, 4), m_Buffer + m_Reader.limit};
    }
    __attribute__((always_inline)) void EndReadInPlace(const char* cursor) { m_Reader.offset = static_cast<size_t>(cursor - m_Buffer); }
    // The mirror of WriteSubmitData. A sleeping writer is woken only once
    // the room it waits for is free (or the reader runs out of data).
    void ReadReleaseData()
    {
        const uint64_t released = m_Reader.lapBase + m_Reader.offset;
        PrefetchAheadOfReader(released);
        PublishRelease(released);
    }
    // Releases only once at least `batch` bytes were read since the last
    // release; the rest is released at the latest when the reader runs out
    // of data. Everything before this point must be done with, as for
    // ReadReleaseData.
    __attribute__((always_inline)) void ReadReleaseDataBatched(size_t batch)
    {
        const uint64_t position = m_Reader.lapBase + m_Reader.offset;
        PrefetchAheadOfReader(position);
        if (position - m_ReaderReleased >= batch)
            PublishRelease(position);
        else
            m_ReaderReleasePending = position;
    }
    bool HasData() const;
    // A null destination skips the bytes.
    void ReadStreamingData(void* data, size_t size, size_t alignment, size_t chunkSize);

    Mode GetMode() const { return m_Mode; }
    const void* GetBuffer() const { return m_Buffer; }
    size_t GetBufferSize() const { return m_BufferSize; }
    size_t GetDataSize() const { return m_Mode == kModeGrowable ? m_Writer.offset : m_BufferSize; }
    size_t GetHalfBufferSize() const { return m_BufferSize / 2; }
    uint64_t GetPublishedWritePosition() const { return m_PublishedWritePosition.load(std::memory_order_acquire); }
    uint64_t GetPublishedReadPosition() const { return m_PublishedReadPosition.load(std::memory_order_acquire); }

    // Tests see the writer go to sleep (1) and wake (0).
    void SetWriterWaitHookForTests(WaitHook hook) { m_WriterWaitHook = hook; }
    double GetReaderWaitTime() const { return m_ReaderWaitTime; }
    double GetWriterWaitTime() const { return m_WriterWaitTime; }

    // Moves both sides, idle and empty, to the given stream position. Only
    // differences of positions matter; long-lived streams pass any value.
    void StartAtPosition(uint64_t position);

private:
    struct SideState
    {
        size_t offset;    // within the current lap
        size_t limit;     // how far this side may go in this lap
        uint64_t lapBase; // total size of the finished laps
    };

    static size_t AlignOffset(size_t value, size_t alignment) { return alignment > 1 ? (value + alignment - 1) & ~(alignment - 1) : value; }
    // Lines a side goes through next are asked for ahead of it, within its
    // limit. The writer's: the submit's full fence waits for every store
    // before it, so their misses are not all waited for there. The reader's:
    // they were last written on the writer's core, so their transfers overlap.
    // The writer asks farther ahead: its lines come from memory.
    enum
    {
        kPrefetchDistance = 2048,
        kWriterPrefetchDistance = 8192,
        kCacheLineSize = 64
    };
    template<bool forWriting>
    void PrefetchAhead(const SideState& side, uint64_t& prefetchEnd, uint64_t position) const
    {
        if (static_cast<int64_t>(prefetchEnd - position) < 0)
            prefetchEnd = position;
        const size_t ahead = side.offset + (forWriting ? kWriterPrefetchDistance : kPrefetchDistance);
        const uint64_t until = side.lapBase + (ahead < side.limit ? ahead : side.limit);
        for (; static_cast<int64_t>(until - prefetchEnd) > 0; prefetchEnd += kCacheLineSize)
        {
            const char* line = m_Buffer + (prefetchEnd - side.lapBase);
            if constexpr (forWriting)
                PrefetchForWriting(line);
            else
                __builtin_prefetch(line, 0, 3);
        }
    }
    void PrefetchAheadOfWriter(uint64_t position) { PrefetchAhead<true>(m_Writer, m_WriterPrefetchEnd, position); }
    void PrefetchAheadOfReader(uint64_t position) { PrefetchAhead<false>(m_Reader, m_ReaderPrefetchEnd, position); }
    static void PrefetchForWriting(const char* line)
    {
#if defined(__x86_64__) || defined(__i386__)
        __asm__ volatile("prefetchw %0" : : "m"(*line));
#else
        __builtin_prefetch(line, 1, 3);
#endif
    }
    void PublishRelease(uint64_t released)
    {
        m_ReaderReleased = released;
        m_ReaderReleasePending = released;
        m_PublishedReadPosition.store(released, std::memory_order_seq_cst);
        const bool writerWaits = m_WriterWaiting.load(std::memory_order_seq_cst) == 1;
        if (writerWaits)
            WakeWriterIfRoom(released);
        // After the publication, whose fence would wait for the evictions;
        // not when the writer waits for room or the reader is far behind:
        // the writer waits for the reader then, whose time is better spent
        // reading.
        if (m_EvictReleasedLines)
            EvictReleasedLines(released, !writerWaits && m_ReaderSeenWritePosition - released < m_BufferSize / kEvictBacklogDivisor);
    }
    void EvictReleasedLines(uint64_t released, bool evict);
    void SetDefaultState();
    void* GetWriteDataPointerSlow(size_t position, size_t end);
    const void* GetReadDataPointerSlow(size_t position, size_t end);
    void HandleWriteOverflow(size_t& position, size_t& end);
    void HandleReadOverflow(size_t& position, size_t& end);
    void WakeWriterIfRoom(uint64_t released);
    static void WakeIfWaiting(std::atomic<int>& waiting, Semaphore* semaphore);

    Mode m_Mode;
    char* m_Buffer;
    size_t m_BufferSize;
    int m_GrowStepSize;
    int m_SpinCount;
    Semaphore* m_WriterSemaphore;
    Semaphore* m_ReaderSemaphore;
    std::atomic<int> m_WriterWaiting;
    std::atomic<int> m_ReaderWaiting;
    // The read position a sleeping writer waits for; read by the reader only
    // after it saw the writer's flag.
    std::atomic<uint64_t> m_WriterWakePosition;
    double m_ReaderWaitTime;
    double m_WriterWaitTime;
    bool m_EvictReleasedLines; // a ring, on a processor that can

    alignas(64) std::atomic<uint64_t> m_PublishedReadPosition;
    alignas(64) std::atomic<uint64_t> m_PublishedWritePosition;
    alignas(64) SideState m_Reader;
    uint64_t m_ReaderPrefetchEnd;       // stream position
    uint64_t m_ReaderReleased;          // stream position of the last release
    uint64_t m_ReaderReleasePending;    // a later one not published yet
    size_t m_ReaderEvictedOffset;       // lines before it, in this lap, are evicted
    uint64_t m_ReaderSeenWritePosition; // the write position it last looked at
    alignas(64) SideState m_Writer;
    uint64_t m_WriterPrefetchEnd; // stream position
    uint64_t m_WriterSubmitted;   // stream position of the last submit

    alignas(64) WaitHook m_WriterWaitHook;
};
