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
// waiting for each other. The other modes are used by one thread at a time.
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

    // Writer side.
    void* GetWriteDataPointer(size_t size, size_t alignment = 4);
    template<class T> void WriteValueType(const T& value, size_t alignment = 4)
    {
        std::memcpy(GetWriteDataPointer(sizeof(T), alignment), &value, sizeof(T));
    }
    void WriteData(const void* data, size_t size, size_t alignment = 4)
    {
        std::memcpy(GetWriteDataPointer(size, alignment), data, size);
    }
    void WriteSubmitData();
    void SendWriteSignal();
    void WriteStreamingData(const void* data, size_t size, size_t alignment, size_t chunkSize);

    // Reader side.
    const void* GetReadDataPointer(size_t size, size_t alignment = 4);
    template<class T> T ReadValueType(size_t alignment = 4)
    {
        T value;
        std::memcpy(&value, GetReadDataPointer(sizeof(T), alignment), sizeof(T));
        return value;
    }
    void ReadData(void* data, size_t size, size_t alignment = 4)
    {
        std::memcpy(data, GetReadDataPointer(size, alignment), size);
    }
    void ReadReleaseData();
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
        size_t offset;     // within the current lap
        size_t limit;      // how far this side may go in this lap
        uint64_t lapBase;  // total size of the finished laps
    };

    void SetDefaultState();
    void HandleWriteOverflow(size_t& position, size_t& end);
    void HandleReadOverflow(size_t& position, size_t& end);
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
    double m_ReaderWaitTime;
    double m_WriterWaitTime;

    alignas(64) std::atomic<uint64_t> m_PublishedReadPosition;
    alignas(64) std::atomic<uint64_t> m_PublishedWritePosition;
    alignas(64) SideState m_Reader;
    alignas(64) SideState m_Writer;

    alignas(64) WaitHook m_WriterWaitHook;
};
