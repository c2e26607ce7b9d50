/*
 * Hands file reads to one background thread. Callers queue pointers to their commands; the thread
 * takes the whole queue at once, runs the commands in order through a small cache of open files,
 * and publishes each result in the command's status. m_Mutex guards the queue and the handshake
 * with waiting callers, while the file cache needs no lock because the thread alone uses it until
 * it has been joined. The manager is made on first use under s_ManagerMutex, which is also held
 * across a fork.
 */
#include "Runtime/Files/AsyncReadManager.h"

#include <pthread.h>

#include <mutex>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileAccessor.h"

namespace
{
// Five files stay open; the slot with the smallest stamp is reused.
class AsyncReadFileCache
{
public:
    static constexpr int kSlotCount = 5;

    ~AsyncReadFileCache() { CloseAll(); }

    // The File stays owned by the cache, and the pointer holds only until a later Open reuses the
    // slot or a Close hits it.
    File* Open(const VelkaStr& path)
    {
        ++m_UseCounter;
        for (Slot& slot : m_Slots)
            if (slot.file != nullptr && slot.path == path)
            {
                slot.stamp = m_UseCounter;
                return slot.file;
            }
        // Closed slots have stamp 0 and used ones start at 1, so a free slot is taken before an
        // open file is dropped. With stamps 3, 0, 1, 2, 5 the second slot is chosen.
        Slot* victim = &m_Slots[0];
        for (Slot& slot : m_Slots)
            if (slot.stamp < victim->stamp)
                victim = &slot;
        // The old file goes before the new one is opened, so a failed open leaves the slot empty.
        // Failures are not remembered; the next request for the path tries again.
        CloseSlot(*victim);
        File* file = VELKA_NEW(File, kMemFile)();
        if (!file->Open(path.c_str(), kFileOpenRead))
        {
            VELKA_DELETE(file, kMemFile);
            VELKA_ERROR_FORMAT_RETURN(nullptr, "Could not open file %s for read", path.c_str());
        }
        victim->file = file;
        victim->path = path;
        victim->stamp = m_UseCounter;
        return file;
    }

    // Paths are compared as text, so two spellings of one file take two slots and only the given
    // one is closed. Open looks for a match first, so a path has one slot at most.
    void Close(const VelkaStr& path)
    {
        for (Slot& slot : m_Slots)
            if (slot.file != nullptr && slot.path == path)
            {
                CloseSlot(slot);
                return;
            }
    }

    void CloseAll()
    {
        for (Slot& slot : m_Slots)
            CloseSlot(slot);
    }

private:
    struct Slot
    {
        File* file = nullptr;
        VelkaStr path;
        uint32_t stamp = 0;
    };

    static void CloseSlot(Slot& slot)
    {
        if (slot.file != nullptr)
        {
            slot.file->Close();
            VELKA_DELETE(slot.file, kMemFile);
            slot.file = nullptr;
        }
        slot.path.clear();
        slot.stamp = 0;
    }

    Slot m_Slots[kSlotCount];
    uint32_t m_UseCounter = 0;
};

class AsyncReadManager
{
public:
    AsyncReadManager()
    {
        m_Queue.reserve(16);
        m_Thread.SetName("AsyncReadManager");
        m_Thread.Run(&AsyncReadManager::ThreadEntry, this);
    }

    ~AsyncReadManager()
    {
        // The quit flag has to be set before the signal: the thread sleeps on the semaphore, and
        // woken without the flag it would go back to sleep and never be joined.
        m_Thread.SignalQuit();
        m_Semaphore.Signal();
        m_Thread.WaitForExit(false);
        // Only after the join, since until then the cache belongs to the thread.
        m_Cache.CloseAll();
    }

    void Request(AsyncReadCommand& command)
    {
        {
            Mutex::AutoLock lock(m_Mutex);
            // Set under the same lock as the push; stored after it, kQueued could overwrite a
            // result the thread had already published.
            command.status.store(AsyncReadCommand::kQueued, std::memory_order_relaxed);
            m_Queue.push_back(&command);
        }
        // The capped semaphore may drop this signal; every wake-up drains the
        // whole queue, so no command is left behind.
        m_Semaphore.Signal();
    }

    void WaitDone(AsyncReadCommand& command)
    {
        if (command.GetStatus() != AsyncReadCommand::kQueued)
            return;
        {
            // The second check closes a gap. The thread publishes the status and reads waiting
            // under this mutex, so either the result is seen here or the thread sees waiting and
            // signals. Without it a command finishing in between would leave the caller blocked.
            Mutex::AutoLock lock(m_Mutex);
            if (command.GetStatus() != AsyncReadCommand::kQueued)
                return;
            command.waiting = true;
        }
        command.event.WaitForSignal();
        Mutex::AutoLock lock(m_Mutex);
        command.waiting = false;
    }

private:
    static void* ThreadEntry(void* self)
    {
        static_cast<AsyncReadManager*>(self)->Run();
        return nullptr;
    }

    void Run()
    {
        std::vector<AsyncReadCommand*> taken;
        taken.reserve(16);
        while (!m_Thread.IsQuitSignaled())
        {
            m_Semaphore.WaitForSignal();
            {
                Mutex::AutoLock lock(m_Mutex);
                // Swapping keeps file work outside the lock, so requests are accepted while a read
                // runs, and lets both vectors reuse their storage. Later signals for commands
                // already taken just find an empty queue.
                taken.swap(m_Queue);
            }
            for (AsyncReadCommand* command : taken)
            {
                const int result = Execute(*command);
                Mutex::AutoLock lock(m_Mutex);
                // Read before the status is published: a caller that sees the
                // status without waiting may free the command at once. One
                // that waits stays blocked until the signal, and then until
                // this lock is released.
                const bool wake = command->waiting;
                // Pairs with the acquire in GetStatus: whoever sees the result also sees the bytes
                // in the buffer.
                command->status.store(result, std::memory_order_release);
                if (wake)
                    command->event.Signal();
            }
            taken.clear();
        }
    }

    int Execute(AsyncReadCommand& command)
    {
        switch (command.kind)
        {
        case AsyncReadCommand::kRead:
        {
            File* file = m_Cache.Open(command.path);
            if (file == nullptr)
                return AsyncReadCommand::kFailed;
            const uint64_t read = file->ReadAt(command.offset, command.buffer, command.size);
            // A read that runs past the end of the file fails, even if part of the buffer was
            // filled.
            return read == command.size ? AsyncReadCommand::kDone : AsyncReadCommand::kFailed;
        }
        // Closing goes through the queue like a read, so earlier reads finish first. It succeeds
        // even if nothing was open.
        case AsyncReadCommand::kCloseCachedFile: m_Cache.Close(command.path); return AsyncReadCommand::kDone;
        case AsyncReadCommand::kCloseAllCachedFiles: m_Cache.CloseAll(); return AsyncReadCommand::kDone;
        default: return AsyncReadCommand::kFailed;
        }
    }

    Mutex m_Mutex;
    std::vector<AsyncReadCommand*> m_Queue;
    Semaphore m_Semaphore;
    AsyncReadFileCache m_Cache;
    Thread m_Thread; // last: the thread starts once everything else exists
};

std::mutex s_ManagerMutex;
std::atomic<AsyncReadManager*> s_Manager{nullptr};
// A forked child has no read thread: the parent's manager would take its
// commands and never answer. The child sets it aside (kept reachable, since
// its thread cannot be joined there) and makes a new one on first use.
AsyncReadManager* s_ManagerOfTheParent = nullptr;

// Holding the mutex across the fork means that no other thread is halfway through making or
// destroying the manager when memory is copied. Parent and child then each unlock their own copy.
void LockBeforeFork() { s_ManagerMutex.lock(); }
void UnlockInTheParent() { s_ManagerMutex.unlock(); }
void ForgetTheParentsThread()
{
    AsyncReadManager* parents = s_Manager.exchange(nullptr, std::memory_order_acq_rel);
    if (parents != nullptr)
        s_ManagerOfTheParent = parents;
    s_ManagerMutex.unlock();
}
const bool s_ForkHandlersInstalled = pthread_atfork(&LockBeforeFork, &UnlockInTheParent, &ForgetTheParentsThread) == 0;

// The usual path takes no lock. The reference is good until DestroyAsyncReadManager, which
// therefore must not overlap requests or waits.
AsyncReadManager& GetManager()
{
    AsyncReadManager* manager = s_Manager.load(std::memory_order_acquire);
    if (manager != nullptr)
        return *manager;
    CreateAsyncReadManager();
    return *s_Manager.load(std::memory_order_acquire);
}

// The command lives on the caller's stack, so it must be complete before this returns.
void RunAndWait(AsyncReadCommand& command)
{
    AsyncReadRequest(command);
    AsyncReadWaitDone(command);
}
} // namespace

bool AsyncReadCommand::SetRange(uint64_t position, uint64_t byteCount)
{
    constexpr uint64_t kLimit = uint64_t(1) << 32;
    // The first two tests keep the sum from overflowing. The end may be exactly 2^32: position
    // 4294967295 with one byte fits, with two bytes it does not.
    if (position >= kLimit || byteCount >= kLimit || position + byteCount > kLimit)
        return false;
    offset = uint32_t(position);
    size = uint32_t(byteCount);
    return true;
}

void CreateAsyncReadManager()
{
    std::lock_guard<std::mutex> lock(s_ManagerMutex);
    if (s_Manager.load(std::memory_order_relaxed) == nullptr)
        s_Manager.store(VELKA_NEW(AsyncReadManager, kMemFile)(), std::memory_order_release);
}

void DestroyAsyncReadManager()
{
    // Held through the join, so a new manager cannot start until the old thread is gone.
    std::lock_guard<std::mutex> lock(s_ManagerMutex);
    AsyncReadManager* manager = s_Manager.exchange(nullptr, std::memory_order_acq_rel);
    if (manager != nullptr)
        VELKA_DELETE(manager, kMemFile);
}

bool IsAsyncReadManagerCreated() { return s_Manager.load(std::memory_order_acquire) != nullptr; }

void AsyncReadRequest(AsyncReadCommand& command) { GetManager().Request(command); }

void AsyncReadWaitDone(AsyncReadCommand& command)
{
    // A command that was never queued or has already finished returns here, without starting a
    // manager.
    if (command.GetStatus() != AsyncReadCommand::kQueued)
        return;
    GetManager().WaitDone(command);
}

void AsyncReadCloseCachedFile(const char* path)
{
    // Without the thread nothing is cached; do not start one to close nothing.
    if (!IsAsyncReadManagerCreated())
        return;
    AsyncReadCommand command;
    command.path = path;
    command.kind = AsyncReadCommand::kCloseCachedFile;
    RunAndWait(command);
}

void AsyncReadCloseAllCachedFiles()
{
    if (!IsAsyncReadManagerCreated())
        return;
    AsyncReadCommand command;
    command.kind = AsyncReadCommand::kCloseAllCachedFiles;
    RunAndWait(command);
}
