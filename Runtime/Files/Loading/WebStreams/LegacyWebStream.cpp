/*
 * Decodes a fed web stream on a thread of its own and reports which levels have arrived. Feed
 * copies bytes into pooled chunks and queues them; Run passes them to ProcessChunk, which parses
 * the header, then creates a handler and feeds it the payload. CheckLengthAndFinish closes the
 * stream after the last chunk. The main thread follows along through atomic flags and
 * UpdateProgress. A stored stream that comes whole in one Feed skips the queue and is written by
 * the caller.
 */
#include "Runtime/Files/Loading/WebStreams/LegacyWebStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Files/Loading/Cache/CachedWebStreamHandlers.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Files/Loading/WebStreams/WebStreamHandlers.h"

namespace
{
const char* const kCantParseHeader = "Invalid Velka Web File (Can't parse header).";
constexpr int kPollMilliseconds = 50;

// Live streams, their reference counts and handler creation.
Mutex s_StreamMutex;
std::vector<LegacyWebStream*> s_LiveStreams;

Mutex s_PoolMutex;
std::vector<uint8_t*> s_Pool;

// Shutdown stops what still runs and frees the pool and the shared
// dictionary.
void CleanupWebStreams(void*)
{
    // Streams go first: their threads must have ended before the pool is emptied, and the shared
    // dictionary is only released when no decoder holds it.
    LegacyWebStream::ShutdownAllStreams();
    LegacyWebStream::CleanupShared();
}

uint8_t* TakePoolBuffer()
{
    {
        Mutex::AutoLock lock(s_PoolMutex);
        if (!s_Pool.empty())
        {
            uint8_t* buffer = s_Pool.back();
            s_Pool.pop_back();
            return buffer;
        }
    }
    return static_cast<uint8_t*>(VELKA_MALLOC_ALIGNED(kMemFile, kWebStreamChunkSize, 16));
}

// Keeps up to 4 buffers, 524,288 bytes in all: of 9 handed back to an empty pool, 4 stay and 5 are
// freed.
void ReturnPoolBuffer(uint8_t* buffer)
{
    if (buffer == nullptr)
        return;
    {
        Mutex::AutoLock lock(s_PoolMutex);
        if (s_Pool.size() < size_t(kWebStreamPoolSize))
        {
            s_Pool.push_back(buffer);
            return;
        }
    }
    VELKA_FREE(kMemFile, buffer);
}

int ParseLegacyHeader(const void* bytes, size_t length)
{
    WebStreamHeader header;
    return LegacyWebStream::ParseHeader(header, bytes, length);
}

WebStream* CreateLegacyWebStream(const WebStreamCreateInfo& info) { return VELKA_NEW(LegacyWebStream, kMemFile)(info); }
} // namespace

static InitAndCleanupRegistration s_WebStreamRegistration(ProcessStatic::LegacyWebStreams, nullptr, &CleanupWebStreams);

namespace
{
constexpr HookRow kLegacyWebStreamHookRows[] = {
    VELKA_HOOK_ROW(LoadingHooks, webStreams.parseHeader, &ParseLegacyHeader),
    VELKA_HOOK_ROW(LoadingHooks, webStreams.create, &CreateLegacyWebStream),
};
} // namespace

std::span<const HookRow> LegacyWebStreamHookRows() { return HookRows(kLegacyWebStreamHookRows); }


// Writes into header as it reads, so its content counts only when the result is 0. For a valid
// header with a headerSize of 60, 40 bytes give 1 and 60 bytes give 0, though no payload is there
// yet.
int LegacyWebStream::ParseHeader(WebStreamHeader& header, const void* bytes, size_t length)
{
    ArchiveSource source(bytes, length);
    VelkaStr signature;
    // One past the signature's length: a longer text is no signature.
    if (!source.ReadString(signature, 9))
        return source.Remaining() == 0 ? 1 : 2;
    if (signature == kArchiveSignatureWeb)
        header.compressed = true;
    else if (signature == kArchiveSignatureRaw)
        header.compressed = false;
    else
        return 2;
    const int read = LegacyStreamHeader::Read(source, header.fields);
    if (read != 0)
        return read < 0 ? 2 : 1;
    // The payload cannot start inside the fields just read.
    if (header.fields.headerSize < source.Position())
        return 2;
    // The whole header has to be present, because ProcessChunk skips headerSize bytes of the same
    // buffer.
    if (header.fields.headerSize > length)
        return 1;
    return 0;
}

LegacyWebStream::LegacyWebStream(const WebStreamCreateInfo& info)
    : m_CacheName(info.cacheName), m_VersionHash(info.versionHash), m_ExpectedCRC(info.expectedCRC)
{
    {
        Mutex::AutoLock lock(s_StreamMutex);
        s_LiveStreams.push_back(this);
        m_InLiveList = true;
    }
    m_Thread.SetName("WebStreamDecompression");
    m_Thread.SetPriority(info.decompressionPriority);
    m_Thread.Run(&LegacyWebStream::ThreadEntry, this);
}

// The stop flag is set before the signal so that the woken thread sees it, and the thread is
// joined before the handler and the chunks go, as it uses both until it ends.
LegacyWebStream::~LegacyWebStream()
{
    LeaveLiveList();
    m_StopRequested = true;
    m_DataSignal.Signal();
    m_Thread.WaitForExit();
    VELKA_DELETE(m_Handler, kMemFile);
    m_Handler = nullptr;
    for (Chunk& chunk : m_Queue)
        ReturnChunk(chunk);
    m_Queue.clear();
    ReturnChunk(m_Partial);
}

// May be called repeatedly: UpdateProgress leaves the list when all levels are in, and the
// destructor calls this again. m_InLiveList is guarded by the list's mutex.
void LegacyWebStream::LeaveLiveList()
{
    Mutex::AutoLock lock(s_StreamMutex);
    if (!m_InLiveList)
        return;
    s_LiveStreams.erase(std::remove(s_LiveStreams.begin(), s_LiveStreams.end(), this), s_LiveStreams.end());
    m_InLiveList = false;
}

void* LegacyWebStream::ThreadEntry(void* self)
{
    static_cast<LegacyWebStream*>(self)->Run();
    return nullptr;
}

// Clears the chunk, so a second call or one on an empty m_Partial changes nothing. The count is
// lowered before the signal, so a feeder woken in AcquireChunk finds room.
void LegacyWebStream::ReturnChunk(Chunk& chunk)
{
    if (chunk.data == nullptr)
        return;
    ReturnPoolBuffer(chunk.data);
    chunk.data = nullptr;
    chunk.fill = 0;
    m_ChunkCount.fetch_sub(1, std::memory_order_acq_rel);
    m_BufferSignal.Signal();
}

// Holds one stream to 9 buffers, 1,179,648 bytes, however far the download runs ahead. Only the
// feeder raises the count, so testing and adding in two steps cannot pass the limit. On false,
// chunk is left empty.
bool LegacyWebStream::AcquireChunk(Chunk& chunk)
{
    // A tenth buffer waits for the decoder, unless decoding has stopped.
    while (m_ChunkCount.load(std::memory_order_acquire) >= kWebStreamMaxChunks)
    {
        if (HasError() || m_StopRequested.load(std::memory_order_acquire) || m_ThreadEnded.load(std::memory_order_acquire))
            return false;
        m_BufferSignal.WaitForSignal(kPollMilliseconds);
    }
    chunk.data = TakePoolBuffer();
    chunk.fill = 0;
    m_ChunkCount.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

void LegacyWebStream::Feed(const void* bytes, size_t length, bool last)
{
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    if (last && m_Partial.data == nullptr && !IsHeaderParsed() && !m_HandlerCreated.load())
    {
        Mutex::AutoLock lock(m_QueueMutex);
        WebStreamHeader header;
        if (m_Queue.empty() && ParseHeader(header, bytes, length) == 0 && !header.compressed)
        {
            // A whole stored stream is written on the caller's thread. The
            // decoder thread sees no data and is only told to end.
            if (ProcessChunk(in, length))
                CheckLengthAndFinish();
            // Set before the stop flag: Run aborts the handler of a stream that is stopped but not
            // finished, and this one must be left as it is.
            m_Finished.store(true, std::memory_order_release);
            m_StopRequested = true;
            m_DataSignal.Signal();
            return;
        }
    }
    while (length > 0)
    {
        if (m_Partial.data == nullptr && !AcquireChunk(m_Partial))
            break; // decoding stopped: the rest is dropped
        // With an empty m_Partial, 300,000 bytes fill and queue two chunks (262,144 bytes) and
        // leave 37,856 in m_Partial, which waits for the next Feed or is queued below when last is
        // set.
        const size_t take = std::min(length, kWebStreamChunkSize - m_Partial.fill);
        std::memcpy(m_Partial.data + m_Partial.fill, in, take);
        m_Partial.fill += take;
        in += take;
        length -= take;
        if (m_Partial.fill == kWebStreamChunkSize)
        {
            Mutex::AutoLock lock(m_QueueMutex);
            m_Queue.push_back(m_Partial);
            m_Partial = Chunk();
            m_DataSignal.Signal();
        }
    }
    if (last)
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_Partial.data != nullptr)
        {
            if (m_Partial.fill > 0)
                m_Queue.push_back(m_Partial);
            else
                ReturnChunk(m_Partial);
            m_Partial = Chunk();
        }
        // Set after the remainder is queued, so a decoder that sees the flag also finds the last
        // chunk.
        m_AllDataArrived.store(true, std::memory_order_release);
        m_DataSignal.Signal();
    }
}

void LegacyWebStream::Run()
{
    while (!m_StopRequested.load(std::memory_order_acquire))
    {
        Chunk chunk;
        bool got = false;
        // Read before the queue is looked at. The other way round, the feeder could queue the last
        // chunk and set the flag between the two steps, and the decoder would finish with that
        // chunk unread.
        const bool allArrived = m_AllDataArrived.load(std::memory_order_acquire);
        {
            Mutex::AutoLock lock(m_QueueMutex);
            if (!m_Queue.empty())
            {
                chunk = m_Queue.front();
                m_Queue.pop_front();
                got = true;
            }
        }
        if (got)
        {
            const bool ok = ProcessChunk(chunk.data, chunk.fill);
            ReturnChunk(chunk);
            if (!ok)
            {
                m_Finished.store(true, std::memory_order_release);
                break;
            }
            continue;
        }
        if (allArrived)
        {
            CheckLengthAndFinish();
            break;
        }
        m_DataSignal.WaitForSignal(kPollMilliseconds);
    }
    if (m_StopRequested.load(std::memory_order_acquire) && !m_Finished.load(std::memory_order_acquire) && m_Handler != nullptr)
        m_Handler->Abort();
    // A feeder waiting in AcquireChunk gives up on this flag, as nobody empties the queue from
    // here on.
    m_ThreadEnded.store(true, std::memory_order_release);
    m_BufferSignal.Signal();
}

// Closes the stream after the last byte. A length other than the expected one, such as 900
// processed of 940, fails the stream and aborts the handler; only a matching length reaches
// Finish, whose own error is copied here. No handler means no payload or no readable header. An
// earlier error is kept.
bool LegacyWebStream::CheckLengthAndFinish()
{
    bool ok = true;
    if (!HasError())
    {
        if (m_Handler == nullptr)
            SetError(IsHeaderParsed() ? kWebStreamBadFileLength : kCantParseHeader);
        else if (m_Handler->GetProcessedSize() != m_Handler->GetExpectedSize())
        {
            SetError(kWebStreamBadFileLength);
            m_Handler->Abort();
            ok = false;
        }
        else
        {
            m_Handler->Finish();
            if (m_Handler->HasError())
                SetError(m_Handler->GetError());
        }
    }
    m_Finished.store(true, std::memory_order_release);
    return ok && !HasError();
}

// Keeps the first error. The text is written before the flag is released, so a thread that sees
// HasError reads the whole text.
void LegacyWebStream::SetError(const std::string& text)
{
    if (HasError())
        return;
    m_Error = text;
    m_HasError.store(true, std::memory_order_release);
}

// Called when the first payload bytes are there. A fileSize of 1,000 with a headerSize of 60 gives
// 940 expected bytes; a fileSize no larger than the header, such as 0, falls back to the
// uncompressed end. If no cached handler is to be had, one that writes to memory takes its place.
void LegacyWebStream::CreateHandler(bool cached)
{
    const LegacyStreamHeader& fields = m_Header.fields;
    const uint64_t expected =
        fields.fileSize > fields.headerSize ? uint64_t(fields.fileSize - fields.headerSize) : fields.GetUncompressedEnd();
    WebStreamOutputHandler* handler = nullptr;
    if (cached)
        handler = CreateCachedWebStreamHandler(m_Header.compressed, expected, m_ExpectedCRC, m_CacheName, m_VersionHash);
    if (handler == nullptr)
    {
        if (m_Header.compressed)
            handler = VELKA_NEW(LzmaMemoryWebStreamHandler, kMemFile)(m_ExpectedCRC);
        else
            handler = VELKA_NEW(RawMemoryWebStreamHandler, kMemFile)(expected, m_ExpectedCRC);
    }
    Mutex::AutoLock lock(s_StreamMutex);
    m_Handler = handler;
    m_FirstFeedOfHandler = true;
    m_HandlerCreated.store(true, std::memory_order_release);
}

// Returns false once the stream has failed, with the error stored; true can also mean that the
// header is still incomplete.
bool LegacyWebStream::ProcessChunk(const uint8_t* bytes, size_t length)
{
    if (!IsHeaderParsed())
    {
        // A header longer than the first chunk is collected over chunks.
        const bool collecting = !m_HeaderBytes.empty();
        if (collecting)
        {
            m_HeaderBytes.append(reinterpret_cast<const char*>(bytes), length);
            bytes = reinterpret_cast<const uint8_t*>(m_HeaderBytes.data());
            length = m_HeaderBytes.size();
        }
        const int parsed = ParseHeader(m_Header, bytes, length);
        if (parsed == 1 && !m_AllDataArrived.load(std::memory_order_acquire))
        {
            if (!collecting)
                m_HeaderBytes.assign(reinterpret_cast<const char*>(bytes), length);
            m_BytesReceived.fetch_add(length, std::memory_order_acq_rel);
            return true;
        }
        if (parsed != 0)
        {
            SetError(kCantParseHeader);
            m_StopRequested = true;
            return false;
        }
        // Released after m_Header is filled, so readers that test IsHeaderParsed first see all
        // fields.
        m_HeaderParsed.store(true, std::memory_order_release);
        const size_t skip = m_Header.fields.headerSize;
        // Progress is measured on payload bytes, so those counted while collecting the header are
        // dropped.
        m_BytesReceived.store(0, std::memory_order_release);
        std::string collected;
        collected.swap(m_HeaderBytes);
        if (length > skip)
        {
            const bool ok = ProcessChunk(bytes + skip, length - skip);
            return ok;
        }
        return true;
    }
    if (length == 0)
        return true;
    if (m_Handler == nullptr)
        CreateHandler(!m_CacheName.empty());
    m_Handler->Feed(bytes, length);
    const bool first = m_FirstFeedOfHandler;
    m_FirstFeedOfHandler = false;
    if (m_Handler->HasError())
    {
        // Only the first feed can be repeated, because bytes then holds all that the failed
        // handler was given; later on, the earlier pieces are gone. A memory handler is not
        // replaced by another of its kind.
        if (first && m_Handler->GetKind() != WebStreamHandler::kLzmaMemory && m_Handler->GetKind() != WebStreamHandler::kRawMemory)
        {
            // The cache could not take the entry; the bundle still loads from memory.
            WebStreamOutputHandler* failed = m_Handler;
            {
                Mutex::AutoLock lock(s_StreamMutex);
                m_Handler = nullptr;
            }
            VELKA_DELETE(failed, kMemFile);
            m_CacheName.clear();
            CreateHandler(false);
            m_FirstFeedOfHandler = false;
            m_Handler->Feed(bytes, length);
        }
        if (m_Handler->HasError())
        {
            SetError(m_Handler->GetError());
            m_Handler->Abort();
            return false;
        }
    }
    m_BytesReceived.fetch_add(length, std::memory_order_acq_rel);
    return true;
}

// Joins the thread, so no decoding runs after it returns. A stream stopped midway without an error
// is neither finished nor failed, and GetHandler gives null.
void LegacyWebStream::Abort()
{
    m_StopRequested = true;
    m_DataSignal.Signal();
    m_Thread.WaitForExit();
}

void LegacyWebStream::SetDecompressionPriority(ThreadPriority priority)
{
    if (m_Thread.IsRunning())
        m_Thread.SetPriority(priority);
}

// Run ends only after the last Feed, an error or a stop, so a call before any of these keeps
// waiting.
void LegacyWebStream::WaitAndUpdate()
{
    m_Thread.WaitForExit(false);
    UpdateProgress();
}

// The stream keeps ownership and deletes the handler in its destructor, so the caller needs a
// reference to the stream for as long as it uses the handler.
WebStreamHandler* LegacyWebStream::GetHandler()
{
    if (!IsFinished() || HasError())
        return nullptr;
    return m_Handler;
}

void LegacyWebStream::UpdateProgress()
{
    if (HasError() || !m_HandlerCreated.load(std::memory_order_acquire))
        return;
    const bool finished = IsFinished();
    WebStreamOutputHandler* handler;
    {
        Mutex::AutoLock lock(s_StreamMutex);
        handler = m_Handler;
    }
    if (handler == nullptr)
        return;
    const int kind = handler->GetKind();
    const uint64_t processed = handler->GetProcessedSize();
    const dynamic_array<uint32_t>& ends = m_Header.fields.levelEnds;
    const int levelCount = int(ends.size() / 2);
    int ready = m_LevelsReady;
    // levelEnds holds a pair per level, the compressed end and then the uncompressed one. With
    // ends 100, 300, 250, 900 and 500 bytes processed, level 0 is in (300) and level 1 is not
    // (900).
    while (ready < levelCount && ends[size_t(ready) * 2 + 1] <= processed)
        ++ready;
    const bool cached = kind == WebStreamHandler::kLzmaCached || kind == WebStreamHandler::kRawCached;
    // Levels of a cached stream are held back until the stream is finished.
    if (!cached || finished)
        m_LevelsReady = ready;
    m_Ready = uint32_t(m_LevelsReady) >= m_Header.fields.levelsRequired;
    if (m_LevelsReady == levelCount)
        LeaveLiveList();
}

// A level that has not arrived is measured by received against compressed bytes: 100,000 of an end
// at 400,000 gives 0.25. The clamp is needed because bytes of later levels are counted too.
float LegacyWebStream::GetProgressForScene(int level)
{
    const dynamic_array<uint32_t>& ends = m_Header.fields.levelEnds;
    if (!IsHeaderParsed() || level < 0 || size_t(level) >= ends.size() / 2)
    {
        VELKA_ERROR_RETURN("GetProgressForScene scene index is out of range", 0.0f);
    }
    if (level < m_LevelsReady)
        return 1.0f;
    const uint32_t compressedEnd = ends[size_t(level) * 2];
    if (compressedEnd == 0)
        return 0.0f;
    const float progress = float(double(m_BytesReceived.load(std::memory_order_acquire)) / double(compressedEnd));
    return std::clamp(progress, 0.0f, 1.0f);
}

float LegacyWebStream::GetProgressOfRequiredLevels()
{
    if (!IsHeaderParsed())
        return 0.0f;
    // Nothing required: ready from the start.
    if (m_Header.fields.levelsRequired == 0)
        return 1.0f;
    return GetProgressForScene(int(m_Header.fields.levelsRequired) - 1);
}

void LegacyWebStream::UpdateAllStreams()
{
    std::vector<LegacyWebStream*> streams;
    {
        Mutex::AutoLock lock(s_StreamMutex);
        // A stream whose last reference is going is skipped.
        for (LegacyWebStream* stream : s_LiveStreams)
            if (stream->TryRetain())
                streams.push_back(stream);
    }
    // Done outside the lock, because UpdateProgress and, on a last Release, the destructor take
    // the same mutex and may change the list.
    for (LegacyWebStream* stream : streams)
    {
        stream->UpdateProgress();
        stream->Release();
    }
}

void LegacyWebStream::ShutdownAllStreams()
{
    std::vector<LegacyWebStream*> streams;
    {
        Mutex::AutoLock lock(s_StreamMutex);
        for (LegacyWebStream* stream : s_LiveStreams)
        {
            stream->m_InLiveList = false;
            if (stream->TryRetain())
                streams.push_back(stream);
        }
        s_LiveStreams.clear();
    }
    // Joined outside the lock: a decoder in CreateHandler needs this mutex, and waiting for that
    // thread while holding it would never end.
    for (LegacyWebStream* stream : streams)
    {
        stream->Abort();
        stream->Release();
    }
}

size_t LegacyWebStream::GetLiveStreamCount()
{
    Mutex::AutoLock lock(s_StreamMutex);
    return s_LiveStreams.size();
}

size_t LegacyWebStream::GetPooledBufferCount()
{
    Mutex::AutoLock lock(s_PoolMutex);
    return s_Pool.size();
}

void LegacyWebStream::CleanupShared()
{
    {
        Mutex::AutoLock lock(s_PoolMutex);
        for (uint8_t* buffer : s_Pool)
            VELKA_FREE(kMemFile, buffer);
        s_Pool.clear();
    }
    ReleaseWebStreamSharedDictionary();
}
