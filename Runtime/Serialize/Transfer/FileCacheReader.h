#pragma once
// A CacheReaderBase over a file: two block slots that alternate, the block
// after the one asked for read ahead into the free slot while the caller
// works on the current one. Blocks are fetched by the asynchronous read
// service (its thread holds the file open); a slot's buffer is never handed
// out or refilled while its read is in flight. One thread at a time; the
// constructor only checks that the file can be opened. A failed read
// delivers zeros; so does a range beyond 4 GiB, which the service cannot
// address, with an error.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Serialize/Transfer/CachedReader.h"

class FileCacheReader : public CacheReaderBase
{
public:
    // blockCount is accepted for callers; the reader always has two slots.
    FileCacheReader(const char* path, size_t blockSize, size_t blockCount = 2);
    ~FileCacheReader() override;
    FileCacheReader(const FileCacheReader&) = delete;
    FileCacheReader& operator=(const FileCacheReader&) = delete;

    bool IsOpen() const { return m_IsOpen; }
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
        AsyncReadCommand request;
    };
    void StartBlockRead(Slot& slot, size_t block);
    void Start(AsyncReadCommand& request, void* destination, size_t offset, size_t size);
    void Wait(AsyncReadCommand& request);
    static bool InFlight(const AsyncReadCommand& request) { return request.GetStatus() == AsyncReadCommand::kQueued; }

    VelkaStr m_Path;
    bool m_IsOpen = false;
    size_t m_BlockSize;
    size_t m_Length = 0;
    Slot m_Slots[2];
    AsyncReadCommand m_Uncached;
    size_t m_BlockReads = 0;
};
