#pragma once
// Shared helpers of the memory tests: the running manager, log and console
// capture, a refusing allocator and failing system requests.
#include "Runtime/Core/Allocator/AllocatorPoison.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/SystemAlloc.h"
#include "Runtime/Core/Threads/Thread.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

#include <pthread.h>

namespace memtest
{
constexpr size_t kKB = 1024;
constexpr size_t kMB = 1024 * 1024;

// The shared captures, under the names the memory tests have long used.
using ::ConsoleCapture;
using ::LogCapture;
using LogEntry = ::LogCapture::Entry;

// The process's manager, started as the player starts it (the test thread
// is the main thread).
inline MemoryManager& StartedManager()
{
    MemoryManager& mm = GetMemoryManager();
    if (!mm.IsInitialized())
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        mm.ThreadInitialize(0);
    }
    return mm;
}

// An allocator that refuses every request; register it with
// AddCustomAllocator to make a label's allocations fail.
struct RefusingAllocator : BaseAllocator
{
    RefusingAllocator() : BaseAllocator("REFUSING") {}
    void* Allocate(size_t, int) override { return nullptr; }
    void* Reallocate(void*, size_t, int) override { return nullptr; }
    void Deallocate(void*) override {}
    bool Contains(const void*) const override { return false; }
    size_t GetPtrSize(const void*) const override { return 0; }
};

// Makes every system request of at least minSize bytes fail for the scope.
class SystemAllocFailureScope
{
public:
    explicit SystemAllocFailureScope(size_t minSize)
    {
        SystemAllocFailure rule;
        rule.minSize = minSize;
        SetSystemAllocFailure(rule);
    }
    ~SystemAllocFailureScope() { ClearSystemAllocFailure(); }
};

inline const char* OwnerName(const void* p)
{
    BaseAllocator* a = GetMemoryManager().GetAllocatorContainingPtr(p);
    return a ? a->GetName() : "(none)";
}

// Threads made without the engine's heap (a std::thread's start-up state
// would be a block of the allocator under test, alive until the thread ends).
template<class Fn>
void* CallOnThread(void* fn)
{
    (*static_cast<Fn*>(fn))();
    return nullptr;
}

template<class Fn>
pthread_t StartThread(Fn& fn)
{
    pthread_t t;
    pthread_create(&t, nullptr, &CallOnThread<Fn>, &fn);
    return t;
}
}
