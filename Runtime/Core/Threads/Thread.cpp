#include "Runtime/Core/Threads/Thread.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/ErrorTiers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

Thread::ThreadID Thread::mainThreadId = 0;

namespace
{
// The Thread object the calling thread runs, so a join can recognise itself
// without reading what its creator may still be writing.
thread_local const Thread* t_CurrentThread = nullptr;

// The crash handler runs on this stack when the thread's own is exhausted.
constexpr size_t kSignalStackSize = 64 * 1024;
constexpr size_t kSignalStackGuard = 4096;

// Gives the calling thread a signal stack of its own unless it has one
// large enough; answers the mapping to release (null when none was made).
void* InstallSignalStack(stack_t& previous)
{
    if (sigaltstack(nullptr, &previous) != 0)
        return nullptr;
    if ((previous.ss_flags & SS_DISABLE) == 0 && previous.ss_size >= kSignalStackSize)
        return nullptr;
    void* mapping =
        mmap(nullptr, kSignalStackGuard + kSignalStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    mprotect(mapping, kSignalStackGuard, PROT_NONE);
    stack_t stack = {};
    stack.ss_sp = static_cast<char*>(mapping) + kSignalStackGuard;
    stack.ss_size = kSignalStackSize;
    if (sigaltstack(&stack, nullptr) != 0)
    {
        munmap(mapping, kSignalStackGuard + kSignalStackSize);
        return nullptr;
    }
    return mapping;
}

// Puts back what the thread had (a sanitizer releases its own at thread exit).
void RemoveSignalStack(void* mapping, const stack_t& previous)
{
    if (mapping == nullptr)
        return;
    stack_t restore = previous;
    if ((restore.ss_flags & SS_DISABLE) != 0)
    {
        restore = stack_t();
        restore.ss_flags = SS_DISABLE;
    }
    restore.ss_flags &= SS_DISABLE;
    sigaltstack(&restore, nullptr);
    munmap(mapping, kSignalStackGuard + kSignalStackSize);
}

// Nice values standing in for the lowest … highest thread priorities.
int NiceValueFor(ThreadPriority priority)
{
    switch (priority)
    {
    case kLowPriority: return 10;
    case kBelowNormalPriority: return 5;
    case kHighPriority: return -10;
    case kNormalPriority:
    default: return 0;
    }
}
}

Thread::~Thread()
{
    if (m_HasHandle)
        WaitForExit(true);
}

Thread::ThreadID Thread::GetCurrentThreadID()
{
    static thread_local ThreadID t_Id = static_cast<ThreadID>(syscall(SYS_gettid));
    return t_Id;
}

void Thread::Run(EntryFunction entry, void* userData, size_t stackSize, int processor)
{
    m_UserData = userData;
    m_EntryPoint = entry;
    m_QuitSignaled.store(false, std::memory_order_relaxed);
    m_EarlyStopped.store(false, std::memory_order_relaxed);
    m_Running.store(true, std::memory_order_release);
    Create(this, stackSize, processor);
}

void Thread::SignalQuit()
{
    m_QuitSignaled.store(true, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();
    Join(this);
    m_Running.store(false, std::memory_order_release);
}

void Thread::SetPriority(ThreadPriority priority)
{
    if (m_Priority.load(std::memory_order_relaxed) == priority)
        return;
    m_Priority.store(priority, std::memory_order_relaxed);
    if (IsRunning())
        UpdatePriority(this);
}

long Thread::SleepMilliseconds(double seconds)
{
    double ms = seconds * 1000.0;
    if (!(ms >= 1.0)) // also NaN
        return 0;
    if (ms >= 1e12)
        return 1000000000000L;
    return static_cast<long>(ms);
}

void Thread::Sleep(double seconds)
{
    long ms = SleepMilliseconds(seconds);
    if (ms <= 0)
    {
        sched_yield();
        return;
    }
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
    {
    }
}

double Thread::GetThreadRunningTime(ThreadID id)
{
    // The kernel's per-thread CPU clock of a thread id (the form
    // pthread_getcpuclockid builds): user plus system time.
    if (id == 0)
        return 0.0;
    const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(id)) << 3) | 6;
    timespec ts;
    if (clock_gettime(clock, &ts) != 0)
        return 0.0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void* Thread::RunThreadWrapper(void* arg)
{
    Thread* thread = static_cast<Thread*>(arg);
    t_CurrentThread = thread;
    thread->m_ThreadId.store(GetCurrentThreadID(), std::memory_order_release);

    MemoryManagerThreadStart(0);
    thread->Enter(thread);
    if (thread->m_Name)
    {
        char name[16];
        strncpy(name, thread->m_Name, 15);
        name[15] = 0;
        pthread_setname_np(pthread_self(), name);
    }

    stack_t previousSignalStack = {};
    void* signalStack = InstallSignalStack(previousSignalStack);
    void* result = thread->m_EntryPoint(thread->m_UserData);
    RemoveSignalStack(signalStack, previousSignalStack);

    // Past this point the owner may free the Thread object.
    thread->m_Running.store(false, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);

    MemoryManagerThreadExit();
    return result;
}

void PlatformThread::Create(Thread* thread, size_t stackSize, int)
{
    m_ThreadId.store(0, std::memory_order_relaxed);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize > 0)
        pthread_attr_setstacksize(&attr,
                                  stackSize < static_cast<size_t>(PTHREAD_STACK_MIN) ? static_cast<size_t>(PTHREAD_STACK_MIN) : stackSize);
    m_HasHandle = pthread_create(&m_Thread, &attr, &Thread::RunThreadWrapper, thread) == 0;
    pthread_attr_destroy(&attr);
    if (!m_HasHandle)
    {
        thread->m_Running.store(false, std::memory_order_release);
        return;
    }
    // The id is the kernel's, known only on the new thread; callers expect it
    // once Run returns.
    while (m_ThreadId.load(std::memory_order_acquire) == 0)
        sched_yield();
}

void PlatformThread::Enter(Thread* thread)
{
    if (thread->GetPriority() != kNormalPriority)
        UpdatePriority(thread);
}

void PlatformThread::UpdatePriority(Thread* thread) const
{
    // Raising priority needs privileges; EPERM leaves the thread as it is.
    setpriority(PRIO_PROCESS, static_cast<id_t>(m_ThreadId.load(std::memory_order_acquire)), NiceValueFor(thread->GetPriority()));
}

void PlatformThread::Join(Thread* thread)
{
    if (t_CurrentThread == thread)
    {
        char msg[256];
        snprintf(msg, sizeof(msg), "***Thread '%s' tried to join itself!***", thread->m_Name ? thread->m_Name : "");
        VELKA_ERROR_RETURN_VOID(msg);
    }
    if (!m_HasHandle)
        return;
    // A thread marked stopped early is not waited for: its handle is released
    // and it finishes on its own.
    if (thread->m_EarlyStopped.load(std::memory_order_acquire))
        pthread_detach(m_Thread);
    else
        pthread_join(m_Thread, nullptr);
    m_HasHandle = false;
}
