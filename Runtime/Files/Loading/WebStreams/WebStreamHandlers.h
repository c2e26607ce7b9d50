#pragma once
// The handlers behind a legacy web stream: they take the stream's payload
// (LZMA-decoded for "VelkaWeb", as stored for "VelkaRaw"), read the stream
// directory at its start and write every contained file into an output
// folder, in memory ("mem:/...") or in a temporary folder of the bundle
// cache, keeping a CRC-32 of the bytes written in payload order.
//
// Threading: a handler runs on its stream's decoder thread (or on the
// feeding thread for a whole stored stream); the main thread reads the
// processed size and, once the stream finished, the file table. The file
// table's mutex is taken while the directory is parsed. The shared LZMA
// dictionary buffer has its own process-wide mutex.
// Ownership: the stream owns its handler; the destructor removes the output
// folder and everything written to it.
// Errors: stored as text (HasError/GetError); only "Processing more than
// expected" is logged.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/Loading/AssetBundles/WebStream.h"

// A contained file's name is joined to the output folder (a folder on disk
// for the cache), so only plain relative names pass: not empty, no leading
// "/", no drive prefix, no "\", no empty, "." or ".." component.
bool IsSafeContainedName(const char* name, size_t length);
inline bool IsSafeContainedName(const std::string& name) { return IsSafeContainedName(name.data(), name.size()); }

// Decoder output piece, and the one dictionary size served from the shared
// buffer.
inline constexpr uint32_t kWebStreamOutputPieceSize = 262144;
inline constexpr size_t kWebStreamSharedDictionarySize = 8388608;

// A payload shorter than its header or its directory promises.
inline constexpr const char* kWebStreamBadFileLength = "Bad file length.";

// Frees the shared dictionary buffer (process shutdown, tests); false while
// a decoder uses it.
bool ReleaseWebStreamSharedDictionary();
// Whether a decoder holds the shared buffer at the moment.
bool IsWebStreamSharedDictionaryInUse();

class WebStreamOutputHandler : public WebStreamHandler
{
public:
    struct FileRange
    {
        VelkaStr name;
        size_t tableIndex = 0; // its place in the file table
        uint32_t start = 0;
        uint64_t end = 0;
    };

    explicit WebStreamOutputHandler(uint32_t expectedCRC);
    ~WebStreamOutputHandler() override;

    virtual void Feed(const void* bytes, size_t length) = 0;
    virtual void Finish();
    virtual void Abort();
    int GetKind() const override = 0;
    // The decoded payload bytes the stream must deliver: what its header
    // promises, or more once the directory parsed and names files that
    // reach further.
    uint64_t GetExpectedSize() const { return std::max(GetPayloadSize(), m_DirectoryEnd.load(std::memory_order_acquire)); }
    // Read on the main thread while the decoder advances it.
    uint64_t GetProcessedSize() const { return m_Processed.load(std::memory_order_acquire); }
    virtual void AddFile(const VelkaStr& name, uint32_t start, uint64_t end);

    const std::vector<WebStreamFileEntry>& GetFileTable() const override { return m_Table; }
    bool HasError() const { return !m_Error.empty(); }
    const std::string& GetError() const { return m_Error; }
    const VelkaStr& GetOutputFolder() const { return m_OutputFolder; }
    bool IsAborted() const { return m_Aborted; }
    // Bytes written into contained files so far (the cached writers add the
    // size of the entry's "__info").
    uint64_t GetTotalWritten() const { return m_TotalWritten; }
    // True before any contained byte was written: a cached handler that fails
    // then may give way to a memory one.
    bool HasWrittenNothing() const { return !m_DirectoryParsed; }

protected:
    // The decoded payload size the stream's header (stored) or the LZMA
    // header promises; 0 while not known.
    virtual uint64_t GetPayloadSize() const = 0;
    void SetError(const std::string& text);
    // The next decoded payload bytes, at payload position = bytes handled.
    bool WriteDecodedData(const uint8_t* bytes, size_t count);
    // Chooses and creates the output folder once the directory parsed.
    virtual bool PrepareOutput() = 0;
    // Run by Finish when everything arrived and the CRC matched.
    virtual bool FinishOutput() = 0;
    // The folder under "mem:/" for the memory kinds.
    bool PrepareMemoryOutput();
    // Closes and deletes the held "__lock".
    void ReleaseLockFile();
    // The cache's output (defined with the bundle cache): a temporary
    // folder now, the entry folder of address and version once finished.
    bool PrepareCachedOutput(const VelkaStr& address, const Hash128& versionHash, VelkaStr& target);
    bool FinishCachedOutput(const VelkaStr& address, const VelkaStr& target);
    // The written files moved from the output folder to another folder.
    void MoveWrittenPaths(const VelkaStr& to);

    VelkaStr m_OutputFolder;
    std::string m_Error;
    std::atomic<uint64_t> m_Processed{0};
    bool m_Aborted = false;
    uint64_t m_TotalWritten = 0;

private:
    bool ParseDirectory(const uint8_t* bytes, size_t length, bool& needMore);
    bool WriteRanges(const uint8_t* bytes, size_t count, uint64_t position);
    bool CreateEmptyFiles();
    void RemoveOutput();

    Mutex m_TableMutex;
    std::vector<FileRange> m_Ranges;
    std::vector<WebStreamFileEntry> m_Table;
    uint32_t m_ExpectedCRC;
    uint32_t m_CRC = 0xffffffffu;
    bool m_DirectoryParsed = false;
    // The end of the furthest contained file, once the directory parsed.
    std::atomic<uint64_t> m_DirectoryEnd{0};
    std::string m_Collected;
    File m_Lock;
    File m_Open;
    int m_OpenIndex = -1;
};

class LzmaWebStreamHandler : public WebStreamOutputHandler
{
public:
    explicit LzmaWebStreamHandler(uint32_t expectedCRC);
    ~LzmaWebStreamHandler() override;

    void Feed(const void* bytes, size_t length) override;
    void Finish() override;
    void Abort() override;

protected:
    uint64_t GetPayloadSize() const override { return m_ExpectedSize; }

private:
    void FreeDecoder();

    struct Decoder;
    Decoder* m_Decoder = nullptr;
    bool m_Initialized = false;
    uint64_t m_ExpectedSize = 0;
    uint64_t m_Decoded = 0;
    std::vector<uint8_t> m_Output;
    // The LZMA header may arrive split; it is collected here.
    std::string m_HeaderBytes;
};

class LzmaMemoryWebStreamHandler : public LzmaWebStreamHandler
{
public:
    using LzmaWebStreamHandler::LzmaWebStreamHandler;
    int GetKind() const override { return kLzmaMemory; }

protected:
    bool PrepareOutput() override { return PrepareMemoryOutput(); }
    bool FinishOutput() override { return true; }
};

class RawMemoryWebStreamHandler : public WebStreamOutputHandler
{
public:
    RawMemoryWebStreamHandler(uint64_t expectedSize, uint32_t expectedCRC);

    void Feed(const void* bytes, size_t length) override;
    int GetKind() const override { return kRawMemory; }

protected:
    uint64_t GetPayloadSize() const override { return m_ExpectedSize; }
    bool PrepareOutput() override { return PrepareMemoryOutput(); }
    bool FinishOutput() override { return true; }

private:
    uint64_t m_ExpectedSize;
};
