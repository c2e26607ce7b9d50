#pragma once
// Deleting many objects without stalling the frame. The main thread takes
// each object out of the object model (PrepareObjectForDeletion, under the
// object lock) and hands the pointers to the "BatchDeleteObjects" thread in
// records of at most 256 slots; that thread only runs destructors and frees
// memory, in submission order, and touches no map or lock of the object model.
//
// Record layout in the stream (native order): a 32-bit count, then count
// object pointers aligned to a pointer's size (null slots are skipped). A
// count of 0 ends the thread.
//
// Threading: every function here is main-thread only (the stream's single
// writer). One batch is open at a time; its slots are invisible to the
// thread until it is submitted.
// Ownership: an object added to a batch belongs to the batch from then on; it
// is prepared when the batch is submitted and freed on the thread afterwards.
// Without a running thread (tools, tests that never start it) an added object
// is deleted at once on the calling thread.
// Errors: none are reported; null objects and unloaded IDs give null slots.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Threads/Thread.h"

class Object;
class ThreadedStreamBuffer;

inline constexpr int kMaxDeletionBatchSlots = 256;
inline constexpr size_t kBatchDeleteStreamSize = 0x80000;

// The writer's handle of one record being filled.
struct DeletionBatch
{
    int capacity = 0;         // the record's count
    int filled = 0;           // slots filled so far
    Object** slots = nullptr; // inside the stream; null for an empty handle
};

// Engine start-up and shutdown. Stop returns once everything submitted
// before it has been destroyed and freed. Both are harmless when repeated.
void StartBatchDeleteThread();
void StopBatchDeleteThread();

// Capacity is the requested count clamped to 1…256 (a record of 0 slots would
// end the thread).
DeletionBatch BeginDeletionBatch(int requestedCount);
// A full batch is submitted and replaced by a new one of 256 slots first.
void AddToDeletionBatch(DeletionBatch& batch, Object* object);
// Prepares every added object once, then publishes the record; the handle is
// empty afterwards.
void SubmitDeletionBatch(DeletionBatch& batch);

// Looks up and prepares the loaded objects of the IDs under the object lock,
// 256 at a time; IDs with nothing loaded, and repeats, give null slots.
void DeleteObjectsInBatches(const int* instanceIDs, int count);

// Whether the thread has records it has not finished and released.
bool HasPendingBatchDeletes();
void SetBatchDeleteThreadPriority(ThreadPriority priority);

// Null while the thread is not running.
Thread* GetBatchDeleteThread();
const ThreadedStreamBuffer* GetBatchDeleteStream();

// Once per process, and only when VELKA_GIVE_CHANCE_TO_ATTACH_DEBUGGER is set
// (any value): tells the developer to attach a debugger and, when standard
// input is a terminal, waits for Enter.
void OfferDebuggerAttach();
