#pragma once
// The allocators' main-thread test, on a constant-initialised thread-local
// copy of the thread id (the allocation fast paths ask it on every call).
#include "Runtime/Core/Threads/Thread.h"

inline bool AllocatorOnMainThread()
{
    static thread_local Thread::ThreadID t_ThreadId = 0;
    if (__builtin_expect(t_ThreadId == 0, 0))
        t_ThreadId = Thread::GetCurrentThreadID();
    return t_ThreadId == Thread::mainThreadId;
}
