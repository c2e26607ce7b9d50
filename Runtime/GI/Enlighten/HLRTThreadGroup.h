#pragma once
// The realtime GI runtime's worker threads: a thread group of "EnlightenWorker"
// threads at below-normal priority, each running one runtime task per release
// of its start semaphore and answering on its done semaphore. The semaphores
// of a worker live from start to stop.
// Threading: the runtime calls start, stop and execute from one thread at a
// time; execute blocks until every worker has finished its task. Each worker
// touches only its own record.
// Ownership: made by CreateHLRTThreadGroup (kMemGI), released through
// Release by the update manager that received it.
// Errors: none; stop on a group that never started does nothing.
#include "External/Enlighten/UpdateManager.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class Semaphore;
class Thread;

class HLRTThreadGroup : public Enlighten::IThreadGroup
{
public:
    struct WorkerRecord
    {
        Thread* thread = nullptr;
        Enlighten::TaskRecord* task = nullptr;
        Semaphore* start = nullptr;
        Semaphore* done = nullptr;
    };

    explicit HLRTThreadGroup(int threadCount);
    ~HLRTThreadGroup() override;
    HLRTThreadGroup(const HLRTThreadGroup&) = delete;
    HLRTThreadGroup& operator=(const HLRTThreadGroup&) = delete;

    void Release() override;
    void Start() override;
    void Stop() override;
    int GetNumThreads() const override { return m_ThreadCount; }
    void Execute(Enlighten::TaskRecord* tasks, void* unused) override;

    // The threads of the last start (empty before it and after a stop).
    const dynamic_array<Thread*>& GetThreads() const { return m_Threads; }

private:
    static void* WorkerMain(void* record);

    int m_ThreadCount;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<WorkerRecord*> m_Records;
};

HLRTThreadGroup* CreateHLRTThreadGroup(int threadCount);
