#pragma once
// The legacy "VelkaWeb"/"VelkaRaw" stream: bytes fed piece by piece (by a
// download, or all at once for a bundle made from memory) are cut into
// 131,072-byte chunks and decoded on the stream's own thread
// "WebStreamDecompression" by a handler that writes the contained files
// into memory or the bundle cache. Levels count as arrived once the
// handler processed their uncompressed end.
//
// Threading: Feed on one feeding thread; UpdateProgress, the progress
// queries and the results on the main thread; the chunk queue, the live
// list and the buffer pool each have a mutex; the buffer count is atomic.
// A partly filled chunk belongs to the feeder until it is full or the data
// is complete.
// Ownership: reference counted (WebStream); the destructor stops and joins
// the thread, destroys the handler (which removes its output) and returns
// the chunk buffers.
// Errors: stored as text with the error flag; only the out-of-range
// progress index is logged.
#include <atomic>
#include <cstdint>
#include <deque>
#include <span>
#include <string>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Files/Archive/ArchiveStorageHeader.h"
#include "Runtime/Files/Loading/AssetBundles/WebStream.h"

class WebStreamOutputHandler;

inline constexpr size_t kWebStreamChunkSize = 131072;
inline constexpr int kWebStreamMaxChunks = 9;
inline constexpr int kWebStreamPoolSize = 4;

struct WebStreamHeader
{
    bool compressed = false;
    LegacyStreamHeader fields;
};

class LegacyWebStream : public WebStream
{
public:
    explicit LegacyWebStream(const WebStreamCreateInfo& info);

    // 0 parsed, 1 more bytes needed, 2 not a stream of these formats; the
    // parser the storage reader uses too.
    static int ParseHeader(WebStreamHeader& header, const void* bytes, size_t length);

    WebStreamHandler* GetHandler() override;
    void Feed(const void* bytes, size_t length, bool last) override;
    void WaitAndUpdate() override;
    void UpdateProgress() override;
    float GetProgressOfRequiredLevels() override;
    float GetProgressForScene(int level);

    // Requests stop and waits for the thread.
    void Abort();

    bool HasFailed() const override { return HasError(); }
    bool IsComplete() const override { return IsFinished() && !HasError(); }
    std::string GetFailure() const override { return HasError() ? m_Error : std::string(); }
    bool HasCacheName() const override { return !m_CacheName.empty(); }
    void SetDecompressionPriority(ThreadPriority priority) override;
    void StopAndJoin() override { Abort(); }

    bool IsFinished() const { return m_Finished.load(std::memory_order_acquire); }
    bool HasError() const { return m_HasError.load(std::memory_order_acquire); }
    // Read once finished.
    const std::string& GetError() const { return m_Error; }
    bool IsReady() const { return m_Ready; }
    int GetLevelsReady() const { return m_LevelsReady; }
    bool IsHeaderParsed() const { return m_HeaderParsed.load(std::memory_order_acquire); }
    const WebStreamHeader& GetHeader() const { return m_Header; }
    // The handler whatever its state (tests, the cached download).
    WebStreamOutputHandler* GetOutputHandler() { return m_Handler; }
    const VelkaStr& GetCacheName() const { return m_CacheName; }
    int GetHeldChunkCount() const { return m_ChunkCount.load(std::memory_order_acquire); }

    // Every frame, for every live stream (player loop).
    static void UpdateAllStreams();
    // Stops every live stream, waits for its thread and empties the list.
    static void ShutdownAllStreams();
    static size_t GetLiveStreamCount();
    // Buffers kept for reuse by the shared chunk pool.
    static size_t GetPooledBufferCount();
    // Frees the pool and the shared dictionary (process shutdown).
    static void CleanupShared();

protected:
    ~LegacyWebStream() override;

private:
    struct Chunk
    {
        uint8_t* data = nullptr;
        size_t fill = 0;
    };

    static void* ThreadEntry(void* self);
    void Run();
    bool ProcessChunk(const uint8_t* bytes, size_t length);
    void CreateHandler(bool cached);
    void SetError(const std::string& text);
    bool CheckLengthAndFinish();
    void ReturnChunk(Chunk& chunk);
    bool AcquireChunk(Chunk& chunk);
    void LeaveLiveList();

    VelkaStr m_CacheName;
    Hash128 m_VersionHash;
    uint32_t m_ExpectedCRC;

    WebStreamHeader m_Header;
    std::atomic<bool> m_HeaderParsed{false};
    int m_LevelsReady = 0;
    bool m_Ready = false;
    std::atomic<uint64_t> m_BytesReceived{0};
    std::atomic<int> m_ChunkCount{0};
    std::atomic<bool> m_StopRequested{false};
    std::atomic<bool> m_AllDataArrived{false};
    std::atomic<bool> m_Finished{false};
    std::atomic<bool> m_HasError{false};
    std::atomic<bool> m_ThreadEnded{false};
    std::string m_Error;
    // Created once the header parsed; the thread (or the feeder for a whole
    // stored stream) is its only writer.
    WebStreamOutputHandler* m_Handler = nullptr;
    std::atomic<bool> m_HandlerCreated{false};

    Mutex m_QueueMutex;
    std::deque<Chunk> m_Queue;
    Chunk m_Partial; // the feeder's
    // The header's bytes when the first chunk held only part of it.
    std::string m_HeaderBytes;
    bool m_InLiveList = false;

    bool m_FirstFeedOfHandler = false;
    // Wake the decoder when a chunk is queued and the feeder when a buffer
    // comes back, so the 0.05 s polls are only the upper bound.
    Semaphore m_DataSignal;
    Semaphore m_BufferSignal;

    Thread m_Thread;
};

// The real stream and header parser for asset bundles: the loading table's
// web-stream entries (LoadingHooks::webStreams). The player installs the
// rows from its root; uninstalling empties only what still holds them.
std::span<const HookRow> LegacyWebStreamHookRows();
