#pragma once
// Tasks of a simulation and the CPU dispatcher that runs them.
// Real: the layer splits each simulation step into tasks and hands every task
// that is ready to the dispatcher; a light task counts its references and is
// submitted when the count reaches zero; its release then drops the
// reference it holds on its continuation.
// Threading: the dispatcher's submitTask is called from the main thread
// (inside simulate) and from any thread running a task; a task's run and
// release are called once, by whoever the dispatcher hands it to.
// Ownership: the engine owns its dispatcher and its own tasks; the scene owns
// its task manager and its internal tasks.
#include "External/PhysX/PxFoundation.h"

#include <atomic>

namespace physx
{
class PxTaskManager;

class PxBaseTask
{
public:
    virtual ~PxBaseTask() = default;
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    // Called once after run by whoever ran the task.
    virtual void release() = 0;
    virtual void addReference() = 0;
    virtual void removeReference() = 0;
    virtual PxI32 getReference() const = 0;

    PxTaskManager* getTaskManager() const { return mTm; }

protected:
    PxTaskManager* mTm = nullptr;
};

// The task the engine gives simulate as its completion: its reference count
// starts at 1 (setContinuation); simulate adds one that the layer drops when
// the step is done; submitted to the dispatcher when the count reaches zero.
class PxLightCpuTask : public PxBaseTask
{
public:
    // Resets the task for another run, with a reference count of 1.
    void setContinuation(PxTaskManager& tm, PxBaseTask* continuation);
    PxBaseTask* getContinuation() const { return mCont.load(); }

    void addReference() override;
    void removeReference() override;
    PxI32 getReference() const override { return mRefCount.load(); }
    // Drops the reference on the continuation.
    void release() override;

protected:
    // Atomic: the thread that ran the task reads it in release while the
    // owner may already reset the task for the next step.
    std::atomic<PxBaseTask*> mCont{nullptr};
    std::atomic<PxI32> mRefCount{0};
};

class PxCpuDispatcher
{
public:
    virtual ~PxCpuDispatcher() = default;
    // Runs the task soon, on any thread: its run, then its release.
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual PxU32 getWorkerCount() const = 0;
};

// Hands tasks that become ready to the scene's dispatcher; without one,
// runs them at once on the calling thread.
class PxTaskManager
{
public:
    explicit PxTaskManager(PxCpuDispatcher* dispatcher) : mDispatcher(dispatcher) {}
    PxCpuDispatcher* getCpuDispatcher() const { return mDispatcher; }
    void submit(PxBaseTask& task);

private:
    PxCpuDispatcher* mDispatcher;
};
} // namespace physx
