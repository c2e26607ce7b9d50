#pragma once
// A CacheReaderBase over a file: two block slots that alternate, the block
// after the one asked for read ahead into the free slot. Reads go through a
// request/wait contract (start a request, wait for it); until the engine's
// asynchronous read service exists, requests complete when started, read
// through the virtual file system. One thread at a time; the file is opened
// on construction.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/Transfer/CachedReader.h"

struct FileReadRequest
{
    enum State { kDone = 0, kInFlight = 1, kFailed = 2 };
    void* destination = nullptr;
    size_t size = 0;
    size_t offset = 0;
    int state = kDone;
};

class File;

class FileCacheReader : public CacheReaderBase
{
public:
    // blockCount is accepted for callers; the reader always has two slots.
    FileCacheReader(const char* path, size_t blockSize, size_t blockCount = 2);
    ~FileCacheReader() override;
    FileCacheReader(const FileCacheReader&) = delete;
    FileCacheReader& operator=(const FileCacheReader&) = delete;

    bool IsOpen() const { return m_File != nullptr; }
    void ReadUncached(void* destination, size_t position, size_t size) override;
    void AcquireBlock(size_t block, UInt8** start, UInt8** end) override;
    void ReleaseBlock(size_t block) override;
    size_t BlockSize() const override { return m_BlockSize; }
    const char* PathName() const override { return m_Path.c_str(); }
    size_t Length() const override { return m_Length; }

    // Block reads started so far (read-ahead included).
    size_t GetBlockReadCount() const { return m_BlockReads; }

private:
    struct Slot
    {
        UInt8* buffer = nullptr;
        size_t block = size_t(-1);
        int lockCount = 0;
        FileReadRequest request;
    };
    void StartBlockRead(Slot& slot, size_t block);
    void Start(FileReadRequest& request);
    void Wait(FileReadRequest& request);

    VelkaStr m_Path;
    File* m_File = nullptr;
    size_t m_BlockSize;
    size_t m_Length = 0;
    Slot m_Slots[2];
    FileReadRequest m_Uncached;
    size_t m_BlockReads = 0;
};
