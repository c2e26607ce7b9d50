// The batch-delete thread and the debugger prompt.
#include "Runtime/Serialize/BaseClasses/BatchDelete.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
Thread* s_BatchDeleteThread = nullptr;
ThreadedStreamBuffer* s_BatchDeleteStream = nullptr;
// The slots of the batch now open, so that a second one is caught early.
Object** s_OpenBatchSlots = nullptr;

void* BatchDeleteThreadLoop(void* userData)
{
    ThreadedStreamBuffer& stream = *static_cast<ThreadedStreamBuffer*>(userData);
    for (;;)
    {
        const int32_t count = stream.ReadValueType<int32_t>();
        if (count <= 0)
        {
            stream.ReadReleaseData();
            return nullptr;
        }
        Object* const* slots = static_cast<Object* const*>(stream.GetReadDataPointer(size_t(count) * sizeof(Object*), alignof(Object*)));
        for (int32_t i = 0; i < count; ++i)
            if (slots[i] != nullptr)
                DestroyAndFreeObject(slots[i]);
        stream.ReadReleaseData();
    }
}

// Publishes a batch whose objects have been prepared.
void PublishDeletionBatch(DeletionBatch& batch)
{
    s_OpenBatchSlots = nullptr;
    s_BatchDeleteStream->WriteSubmitData();
    batch = DeletionBatch();
}
}

void StartBatchDeleteThread()
{
    if (s_BatchDeleteThread != nullptr)
        return;
    s_BatchDeleteStream =
        VELKA_NEW(ThreadedStreamBuffer, kMemGarbageCollector)(ThreadedStreamBuffer::kModeThreaded, kBatchDeleteStreamSize);
    s_BatchDeleteThread = VELKA_NEW(Thread, kMemGarbageCollector)();
    s_BatchDeleteThread->SetName("BatchDeleteObjects");
    s_BatchDeleteThread->SetPriority(kBelowNormalPriority);
    s_BatchDeleteThread->Run(&BatchDeleteThreadLoop, s_BatchDeleteStream);
}

void StopBatchDeleteThread()
{
    if (s_BatchDeleteThread == nullptr)
        return;
    AssertMsg(s_OpenBatchSlots == nullptr, "A deletion batch was still open when the batch-delete thread stopped");
    s_BatchDeleteStream->WriteValueType<int32_t>(0);
    s_BatchDeleteStream->WriteSubmitData();
    s_BatchDeleteThread->WaitForExit();
    VELKA_DELETE(s_BatchDeleteThread, kMemGarbageCollector);
    VELKA_DELETE(s_BatchDeleteStream, kMemGarbageCollector);
    s_BatchDeleteThread = nullptr;
    s_BatchDeleteStream = nullptr;
    s_OpenBatchSlots = nullptr;
}

DeletionBatch BeginDeletionBatch(int requestedCount)
{
    DeletionBatch batch;
    if (s_BatchDeleteStream == nullptr)
        return batch;
    AssertMsg(s_OpenBatchSlots == nullptr, "A deletion batch was begun while another was open");
    batch.capacity = std::clamp(requestedCount, 1, kMaxDeletionBatchSlots);
    s_BatchDeleteStream->WriteValueType<int32_t>(batch.capacity);
    const size_t bytes = (size_t(batch.capacity) * sizeof(Object*) + 3) & ~size_t(3);
    batch.slots = static_cast<Object**>(s_BatchDeleteStream->GetWriteDataPointer(bytes, alignof(Object*)));
    // Slots that are never filled must read as null, whenever they get published.
    std::memset(static_cast<void*>(batch.slots), 0, bytes);
    s_OpenBatchSlots = batch.slots;
    return batch;
}

void AddToDeletionBatch(DeletionBatch& batch, Object* object)
{
    if (s_BatchDeleteStream == nullptr)
    {
        DeleteObjectLocked(object);
        return;
    }
    if (batch.filled >= batch.capacity)
    {
        SubmitDeletionBatch(batch);
        batch = BeginDeletionBatch(kMaxDeletionBatchSlots);
    }
    batch.slots[batch.filled++] = object;
}

void SubmitDeletionBatch(DeletionBatch& batch)
{
    if (batch.slots == nullptr || s_BatchDeleteStream == nullptr)
    {
        batch = DeletionBatch();
        return;
    }
    LockObjectCreation();
    for (int i = 0; i < batch.filled; ++i)
        if (batch.slots[i] != nullptr)
            PrepareObjectForDeletion(batch.slots[i]);
    UnlockObjectCreation();
    PublishDeletionBatch(batch);
}

void DeleteObjectsInBatches(const int* instanceIDs, int count)
{
    if (instanceIDs == nullptr)
        return;
    if (s_BatchDeleteStream == nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            LockObjectCreation();
            DeleteObjectUnlocked(Object::IDToPointer(instanceIDs[i]));
            UnlockObjectCreation();
        }
        return;
    }
    for (int done = 0; done < count;)
    {
        DeletionBatch batch = BeginDeletionBatch(count - done);
        // Looked up and prepared in one go: a threaded lookup never finds an
        // object on its way out, and a repeated ID finds nothing the second time.
        LockObjectCreation();
        for (int i = 0; i < batch.capacity; ++i)
        {
            Object* object = Object::IDToPointer(instanceIDs[done + i]);
            if (object != nullptr)
                PrepareObjectForDeletion(object);
            batch.slots[i] = object;
        }
        UnlockObjectCreation();
        done += batch.capacity;
        PublishDeletionBatch(batch);
    }
}

bool HasPendingBatchDeletes()
{
    // Both positions are published atomically; the reader's own cursor is
    // its thread's alone.
    return s_BatchDeleteStream != nullptr &&
           s_BatchDeleteStream->GetPublishedReadPosition() != s_BatchDeleteStream->GetPublishedWritePosition();
}

void SetBatchDeleteThreadPriority(ThreadPriority priority)
{
    if (s_BatchDeleteThread != nullptr)
        s_BatchDeleteThread->SetPriority(priority);
}

Thread* GetBatchDeleteThread() { return s_BatchDeleteThread; }
const ThreadedStreamBuffer* GetBatchDeleteStream() { return s_BatchDeleteStream; }

// ---------------------------------------------------------------------------
// Debugger prompt

namespace
{
std::atomic<bool> s_DebuggerPromptShown{false};

// Stands in for a modal text box with one OK button: the text goes to the
// error stream, and Enter on a terminal is the button. Without a terminal
// nobody could press it, so the start-up goes on.
void ShowTextMessageBox(const char* text, const char* caption)
{
    const bool interactive = isatty(STDIN_FILENO) == 1;
    std::fprintf(stderr, "%s: %s\n%s", caption, text, interactive ? "Press Enter to continue.\n" : "");
    std::fflush(stderr);
    if (!interactive)
        return;
    // Byte by byte, so that nothing after the line is taken from the input.
    for (;;)
    {
        char c = 0;
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            return;
    }
}
}

void OfferDebuggerAttach()
{
    if (std::getenv("VELKA_GIVE_CHANCE_TO_ATTACH_DEBUGGER") == nullptr)
        return;
    if (s_DebuggerPromptShown.exchange(true))
        return;
    ShowTextMessageBox("You can attach a debugger now if you want", "Debug");
}
