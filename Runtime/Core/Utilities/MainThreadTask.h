#pragma once
// Work handed to the main thread: any thread queues a task, and the player
// loop runs the queued tasks once per frame, first queued first, each run and
// then deleted. Tasks queued while the queue runs wait for the next frame.
//
// Threading: AddMainThreadTask from any thread; RunMainThreadTasks on the
// main thread only. Ownership: the queue owns a task from AddMainThreadTask
// on and deletes it (plain delete) after running it, or unrun at cleanup.
class MainThreadTask
{
public:
    virtual ~MainThreadTask() = default;
    virtual void Run() = 0;
};

void AddMainThreadTask(MainThreadTask* task);
void RunMainThreadTasks();
// Deletes the tasks still queued without running them and frees the queue.
void CleanupMainThreadTasks();
