#pragma once
// The asynchronous read service: one thread, "AsyncReadManager", reads byte
// ranges of files into buffers owned by the callers and keeps up to five
// files open between requests (least recently used goes first).
// Threading: any thread may request and wait; each command is waited on by
// one thread at a time. The file cache belongs to the reader thread.
// Ownership: the caller owns the command and its buffer and keeps both alive
// until the command has completed.
// Errors: a file that cannot be opened logs "Could not open file %s for
// read"; it and a short read complete with kFailed.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Threads/Semaphore.h"

struct AsyncReadCommand
{
    enum Status : int
    {
        kDone = 0,
        kQueued = 1,
        kFailed = 2,
        kNotQueued = 3
    };
    enum Kind : int
    {
        kRead = 0,
        kCloseCachedFile = 1,
        kCloseAllCachedFiles = 2
    };

    AsyncReadCommand() = default;
    AsyncReadCommand(const AsyncReadCommand&) = delete;
    AsyncReadCommand& operator=(const AsyncReadCommand&) = delete;

    // The range as 64-bit values: false, leaving the command as it was, when
    // it does not fit the command's 32-bit fields (nothing is ever wrapped).
    bool SetRange(uint64_t position, uint64_t byteCount);
    int GetStatus() const { return status.load(std::memory_order_acquire); }

    VelkaStr path;
    void* buffer = nullptr;
    uint32_t size = 0;
    uint32_t offset = 0;
    std::atomic<int> status{kNotQueued};
    int kind = kRead;
    bool waiting = false; // under the manager's mutex
    Semaphore event;      // set on completion while waiting is set
};

// Starts the reader thread; nothing happens when it already runs. The first
// request starts it too, so the block cache works before engine start-up.
void CreateAsyncReadManager();
// Lets the thread finish what is queued, joins it and closes the cached files.
void DestroyAsyncReadManager();
bool IsAsyncReadManagerCreated();

// Queues the command (status kQueued).
void AsyncReadRequest(AsyncReadCommand& command);
// Returns once the command is no longer queued.
void AsyncReadWaitDone(AsyncReadCommand& command);
// Closes the cached file of the path (if open) and waits for it; nothing
// to do, and no thread started, when the service does not run.
void AsyncReadCloseCachedFile(const char* path);
// Closes every cached file and waits for it; likewise.
void AsyncReadCloseAllCachedFiles();
