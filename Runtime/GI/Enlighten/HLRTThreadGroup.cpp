// The "EnlightenWorker" thread group; see HLRTThreadGroup.h.
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
// Each record keeps its two semaphores from start to stop: every release is
// matched by one wait, so both are back at 0 between tasks, as new ones would
// be. A semaphore is never destroyed while the other side may still be
// inside its release.
Semaphore* NewSemaphore() { return VELKA_NEW_ALIGNED(Semaphore, kMemGI, 16)(); }
} // namespace

// Runs a batch of runtime tasks across a fixed set of threads, one task per thread. Start gives
// each thread a heap record, which Execute fills and signals and WorkerMain empties and answers.
// Stop joins the threads before it frees the records, since a worker reads its record until it
// exits. The constructor makes no threads, so Execute before Start returns without running
// anything.
HLRTThreadGroup::HLRTThreadGroup(int threadCount) : m_ThreadCount(threadCount), m_Threads(kMemDynamicArray), m_Records(kMemDynamicArray) {}

HLRTThreadGroup::~HLRTThreadGroup()
{
    Stop();
    dynamic_array<Thread*>(kMemDynamicArray).swap(m_Threads);
    dynamic_array<WorkerRecord*>(kMemDynamicArray).swap(m_Records);
}

// The destructor runs Stop, so this blocks until the workers have exited; the group is gone
// afterwards.
void HLRTThreadGroup::Release() { VELKA_DELETE(this, kMemGI); }

void HLRTThreadGroup::Start()
{
    Stop();
    // A negative count becomes 0: no threads are made, and Execute then has nothing to release or
    // wait for.
    const size_t count = size_t(m_ThreadCount > 0 ? m_ThreadCount : 0);
    m_Threads.resize_initialized(count, nullptr);
    m_Records.resize_initialized(count, nullptr);
    for (size_t i = 0; i < count; ++i)
    {
        m_Threads[i] = VELKA_NEW_ALIGNED(Thread, kMemGI, 16)();
        m_Records[i] = VELKA_NEW_ALIGNED(WorkerRecord, kMemGI, 16)();
        m_Records[i]->start = NewSemaphore();
        m_Records[i]->done = NewSemaphore();
    }
    printf_console("Setting up %d worker threads for Enlighten.\n", m_ThreadCount);
    // Threads run after all records have their semaphores, and each record is filled before Run,
    // because WorkerMain reads record.thread first thing.
    for (size_t i = 0; i < count; ++i)
    {
        WorkerRecord& record = *m_Records[i];
        record.task = nullptr;
        record.thread = m_Threads[i];
        record.thread->SetName("EnlightenWorker");
        record.thread->Run(&HLRTThreadGroup::WorkerMain, &record, 0, -1);
    }
}

void HLRTThreadGroup::Stop()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        Thread* thread = m_Threads[i];
        if (thread == nullptr)
            continue;
        // The quit flag is set before the wake-up, and the worker looks at
        // it right after every wake-up.
        thread->SignalQuit();
        // Wakes a worker blocked on its start semaphore, which would otherwise sleep on and leave
        // WaitForExit stuck.
        if (i < m_Records.size() && m_Records[i] != nullptr)
            m_Records[i]->start->Signal();
        thread->WaitForExit();
    }
    for (Thread*& thread : m_Threads)
    {
        if (thread != nullptr)
            VELKA_DELETE(thread, kMemGI);
        thread = nullptr;
    }
    for (WorkerRecord*& record : m_Records)
    {
        if (record == nullptr)
            continue;
        VELKA_DELETE(record->start, kMemGI);
        VELKA_DELETE(record->done, kMemGI);
        VELKA_DELETE(record, kMemGI);
        record = nullptr;
    }
    m_Threads.clear();
    m_Records.clear();
}

// tasks must hold an entry for each record and stay alive until the return: with 4 workers,
// entries 0 to 3 are read.
void HLRTThreadGroup::Execute(Enlighten::TaskRecord* tasks, void*)
{
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        WorkerRecord& record = *m_Records[i];
        record.task = &tasks[i];
        record.start->Signal();
    }
    // The workers are all released before the first wait, so the tasks overlap; waiting in the
    // loop above would run them one after another.
    for (WorkerRecord* record : m_Records)
        record->done->WaitForSignal();
}

void* HLRTThreadGroup::WorkerMain(void* argument)
{
    WorkerRecord& record = *static_cast<WorkerRecord*>(argument);
    Thread& thread = *record.thread;
    thread.SetPriority(kBelowNormalPriority);
    printf_console("  Thread -> id: %lx -> priority: %d \n", static_cast<unsigned long>(Thread::GetCurrentThreadID()),
                   static_cast<int>(thread.GetPriority()));
    while (!thread.IsQuitSignaled())
    {
        record.start->WaitForSignal();
        if (thread.IsQuitSignaled())
            break;
        if (record.task != nullptr)
            Enlighten::RunTask(*record.task);
        // Cleared before the done signal: after it, a next Execute may store a new task, which a
        // later clear would wipe out.
        record.task = nullptr;
        record.done->Signal();
    }
    return nullptr;
}

HLRTThreadGroup* CreateHLRTThreadGroup(int threadCount) { return VELKA_NEW_ALIGNED(HLRTThreadGroup, kMemGI, 16)(threadCount); }
