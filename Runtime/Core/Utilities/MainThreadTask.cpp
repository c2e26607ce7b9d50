#include "Runtime/Core/Utilities/MainThreadTask.h"

#include <atomic>
#include <deque>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Threads/Mutex.h"

namespace
{
using TaskQueue = std::deque<MainThreadTask*, stl_allocator<MainThreadTask*, MemLabelIdentifier::kMemDefault>>;

Mutex g_TaskMutex;
// Made on the first queued task: a static deque would allocate during static
// construction.
TaskQueue* g_Tasks = nullptr;
// Set under the lock with the queue; lets the frame skip the lock when
// nothing was queued.
std::atomic<bool> g_HasTasks{false};

void CleanupTasksCallback(void*) { CleanupMainThreadTasks(); }
InitAndCleanupRegistration g_TaskCleanup(ProcessStatic::MainThreadTasks, nullptr, CleanupTasksCallback);
}

void AddMainThreadTask(MainThreadTask* task)
{
    Mutex::AutoLock lock(g_TaskMutex);
    if (g_Tasks == nullptr)
        g_Tasks = VELKA_NEW(TaskQueue, kMemDefault)();
    g_Tasks->push_back(task);
    g_HasTasks.store(true, std::memory_order_release);
}

namespace
{
// Takes the whole queue, so that tasks run outside the lock and tasks queued
// meanwhile start a new queue for the next call.
TaskQueue* TakeQueue()
{
    if (!g_HasTasks.load(std::memory_order_acquire))
        return nullptr;
    Mutex::AutoLock lock(g_TaskMutex);
    g_HasTasks.store(false, std::memory_order_relaxed);
    TaskQueue* tasks = g_Tasks;
    g_Tasks = nullptr;
    return tasks;
}
}

void RunMainThreadTasks()
{
    TaskQueue* tasks = TakeQueue();
    if (tasks == nullptr)
        return;
    for (MainThreadTask* task : *tasks)
    {
        task->Run();
        delete task;
    }
    VELKA_DELETE(tasks, kMemDefault);
}

void CleanupMainThreadTasks()
{
    TaskQueue* tasks = TakeQueue();
    if (tasks == nullptr)
        return;
    for (MainThreadTask* task : *tasks)
        delete task;
    VELKA_DELETE(tasks, kMemDefault);
}
